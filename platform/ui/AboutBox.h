#pragma once

namespace Gtk {
class Window;
}

namespace Ui {

// The About box: a borderless 325 × 325 picture with the product name and version, centred on the
// screen, shown modally. A click closes it with OK (true), the Escape key with Cancel (false).
bool ShowAbout(Gtk::Window* owner = nullptr);

} // namespace Ui
