#pragma once

namespace Gtk {
class Window;
}

// The one window call of the ReportUtils shell helpers, in a library of its own: programs without
// windows use the rest of the core without loading GTK.
namespace ReportUtils {

// When the window is enabled and shown: when restore is set and the window is not maximised, it is
// de-iconified; then it is raised and given the focus.
void SwitchToWindow(Gtk::Window& window, bool restore);

} // namespace ReportUtils
