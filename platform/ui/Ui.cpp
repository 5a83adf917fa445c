#include "Ui.h"

#include <gtkmm/main.h>

namespace Ui {

bool InitGtk()
{
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
}

} // namespace Ui
