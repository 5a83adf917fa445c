#include "core/window/ReportUtilsWindow.h"

#include "core/DebugM.h"

#include <gtkmm/window.h>

namespace ReportUtils {

void SwitchToWindow(Gtk::Window& window, bool restore)
{
    try {
        // A hidden window cannot come to the front; showing it is the caller's decision.
        if (!window.is_sensitive() || !window.get_visible())
            return;
        if (restore && !window.is_maximized())
            window.deiconify();
        window.present();
    } catch (...) {
        DebugM::Log("ReportUtils.SwitchToWindow");
    }
}

} // namespace ReportUtils
