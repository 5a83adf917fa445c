/*
 * Appends timestamped entries to DEBUG.LOG, but only while a DebugMode registry switch (or
 * SetDebugMode) is on. The switch is read once per process through call_once before any check.
 * Initialize also installs a terminate handler that logs the failure and then chains to the
 * previous handler. Log records the current exception with its caller's address, and LogMessage
 * writes plain lines tagged with the thread id. Failures inside the log are swallowed.
 */
#include "core/DebugM.h"

#include "platform/Registry.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace DebugM {
namespace {
constexpr const char* SettingsKey = "Software\\Quorvik\\Vellumry";
constexpr int MinimumLevel = 0;

std::atomic<bool> g_debugMode{false};
std::once_flag g_switchRead;
std::mutex g_plainEntries; // serialises plain entries of this process
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;

void ReadSwitch()
{
    try {
        TRegistry reg(Hive::CurrentUser);
        // The key is created if it is missing; if it cannot be opened, the switch stays off.
        if (!reg.OpenKey(SettingsKey, true))
            return;
        // The value is written as 0 on first use, so it exists for someone to switch on.
        if (!reg.ValueExists("DebugMode"))
            reg.WriteInteger("DebugMode", 0);
        g_debugMode = reg.ReadInteger("DebugMode") != 0;
    } catch (...) {
        g_debugMode = false; // the log never reports its own failures
    }
}

void EnsureSwitchRead()
{
    std::call_once(g_switchRead, ReadSwitch);
}

std::string TimeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Only the millisecond part of the current second is kept: an epoch count ending in 1234 gives
    // 234.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    std::snprintf(buf, sizeof buf, "[%02d.%02d.%02d %02d:%02d:%02d.%03d]", local.tm_mday, local.tm_mon + 1,
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return buf;
}

// One write call per entry, so entries of several processes appending at once never interleave.
void WriteLine(std::string line)
{
    try {
        line += "\r\n";
        // The file is opened per entry with O_APPEND, so each write lands at the current end. It
        // is created with mode 0644 when missing.
        const int fd = ::open(LogFilePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (...) {
    }
}

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    // The raw mangled name is returned when demangling fails.
    return status == 0 && demangled ? demangled.get() : name;
}

// Class name and message of a failure.
std::pair<std::string, std::string> Describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return {Demangle(typeid(e).name()), e.what()};
    } catch (...) {
        // For a non-std exception only the ABI type name is known, and the message is fixed.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type ? Demangle(type->name()) : "unknown", "unknown failure"};
    }
}

[[noreturn]] void OnTerminate()
{
    if (auto failure = std::current_exception())
        LogMessage("System Error on " + Describe(failure).first);
    else
        LogMessage("System Error on std::terminate");
    // Control passes to the earlier handler if there is one; abort ends the process if that
    // handler returns or none exists.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}
} // namespace

void Initialize()
{
    EnsureSwitchRead();
    // The guard stops a second call from recording OnTerminate as its own previous handler.
    if (!g_installed) {
        g_previousTerminate = std::set_terminate(OnTerminate);
        g_installed = true;
    }
}

void Finalize()
{
    // The earlier handler is put back only if Initialize installed ours.
    if (g_installed) {
        std::set_terminate(g_previousTerminate);
        g_installed = false;
    }
}

bool DebugModeOn()
{
    EnsureSwitchRead();
    return g_debugMode;
}

void SetDebugMode(bool on)
{
    EnsureSwitchRead();
    g_debugMode = on;
}

std::string LogFilePath()
{
    // Tests keep their log in their private folder.
    if (const char* dir = std::getenv("VELLUMRY_LOG_DIR"); dir && *dir)
        return std::string(dir) + "/DEBUG.LOG";
    return (UserFolders::ModuleDirectory() / "DEBUG.LOG").string();
}

// noinline keeps __builtin_return_address(0) pointing into Log's caller rather than into a
// function it was inlined into.
__attribute__((noinline)) void Log(std::string_view name)
{
    if (!DebugModeOn())
        return;
    auto failure = std::current_exception();
    // When called outside a catch, the name is written as a plain message.
    if (!failure) {
        LogMessage(name);
        return;
    }
    char address[16];
    // The address is cut to 32 bits and printed as eight hex digits.
    std::snprintf(address, sizeof address, "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))));
    WriteLine(TimeStamp() + ",Info: " + std::string(name) + ",Msg: " + Describe(failure).second + ",ExptAdrs: $" +
              address);
}

void LogMessage(std::string_view message, int level)
{
    // Levels below 0 are dropped.
    if (level < MinimumLevel || !DebugModeOn())
        return;
    // The lock orders entries within this process; O_APPEND handles other processes.
    std::lock_guard lock(g_plainEntries);
    WriteLine(TimeStamp() + " " + std::to_string(::syscall(SYS_gettid)) + ": " + std::string(message));
}

void LogApplicationError(std::string_view senderClass, std::exception_ptr failure) noexcept
{
    try {
        // Any failure while building or writing the entry is swallowed, as noexcept requires.
        LogMessage("Application Error on " + std::string(senderClass) + " E: " + Describe(failure).first);
    } catch (...) {
    }
}

} // namespace DebugM
