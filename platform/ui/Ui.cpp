#include "platform/ui/Ui.h"

#include "platform/MessageBoxDialog.h"
#include "platform/ui/MessageBoxGtk.h"

#include <gtkmm/main.h>

namespace Ui {

bool InitGtk()
{
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    Gtk::Main::init_gtkmm_internals();
    // From now on message boxes are real dialogs.
    MessageBoxDialog::Register(ShowMessageBoxDialog);
    return true;
}

} // namespace Ui
