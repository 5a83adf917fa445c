/*
 * Registers an "about" screen that opens the about box and returns no window.
 */
#include "apps/screenshot/Screens.h"
#include "platform/ui/AboutBox.h"

#include <gtkmm/window.h>

static const ScreenRegistration about("about", "About box", [](const auto&) -> std::unique_ptr<Gtk::Window> {
    Ui::ShowAbout();
    return nullptr;
});
