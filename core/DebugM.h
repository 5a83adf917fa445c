#pragma once

#include <exception>
#include <string_view>

// The debug log DEBUG.LOG: written only when the registry value "DebugMode" under
// HKEY_CURRENT_USER\Software\Quorvik\Vellumry is non-zero. Nothing here ever throws.
namespace DebugM {

// Reads "DebugMode" (writing 0 when missing) and installs the handlers for unhandled failures.
// Each deliverable calls it once at start; calling it again only re-reads the switch.
void Initialize();
// Restores the previous handlers.
void Finalize();

bool DebugModeOn();
// For tests and tools that change the switch within a process.
void SetDebugMode(bool on);

// The single entry point: inside a catch block it writes the failure entry
// ("<stamp>,Info: <name>,Msg: <message>,ExptAdrs: $XXXXXXXX"); otherwise a plain entry with name.
void Log(std::string_view name);

// Plain entry "<stamp> <thread id>: <message>" when level >= the minimum level (0).
void LogMessage(std::string_view message, int level = 0);

// Where the log goes: DEBUG.LOG in the module directory.
std::string LogFilePath();

void LogApplicationError(std::string_view senderClass, std::exception_ptr failure) noexcept;

// Top-level catch around a GTK callback or other event handler: a failure is logged as
// "Application Error on <senderClass> E: <failure class>" and never reaches the main loop.
template <class F> void Guarded(std::string_view senderClass, F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        LogApplicationError(senderClass, std::current_exception());
    }
}

} // namespace DebugM
