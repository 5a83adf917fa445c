#pragma once

#include <functional>

namespace Gtk {
class Window;
}

namespace Ui {

// Modal results, with the values of the message box's ID* results so one vocabulary serves every
// window. Dialog buttons are added with these as response ids.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// The one place where windows run modally. The automation calls of the system return only when
// their dialog has closed, so nested loops are part of the contract: a modal window may open
// another, and each Run returns when its own window ends, innermost first.
namespace ModalLoop {

// Shows the window modally (transient for owner when given) and runs a nested main loop until
// End(window, result), a dialog response, closing the window or hiding it. Closing counts as
// mrCancel; GTK's own response ids map to their mr* values. The window is hidden again on return.
// A window that is already running modally is not run a second time: the call returns mrNone at once.
int Run(Gtk::Window& window, Gtk::Window* owner = nullptr);

// Ends the modal run of the window with the result; false when the window is not running modally.
bool End(Gtk::Window& window, int result);
// Ends every modal run with the result (each Run returns as its inner ones have returned).
void EndAll(int result);

bool IsRunning(const Gtk::Window& window);
int Depth();
// The window of the innermost modal run, or nullptr.
Gtk::Window* Innermost();

// Runs action after the innermost modal window has closed, just before its Run returns (at once
// when none runs): a handler of one dialog that opens another does it through this, so the first
// dialog is gone before the second appears.
void AfterClose(std::function<void()> action);

// Maps a GTK response id (Gtk::RESPONSE_OK, ...) or an mr* value to the mr* value.
int ResultOf(int response);

} // namespace ModalLoop
} // namespace Ui
