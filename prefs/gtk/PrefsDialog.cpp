/*
 * Opens the preferences dialog for the automation caller and reports whether it was saved.
 */
#include "prefs/gtk/PrefsDialog.h"

#include "platform/ui/Ui.h"
#include "prefs/gtk/OptionsDlg.h"

#include <stdexcept>

void ShowPreferences(ZelnotesPrefsValues& values, int page, Gtk::Window* owner)
{
    // Cleared first, so a throw leaves Success false.
    values.Success = false;
    if (!Ui::InitGtk())
        throw std::runtime_error("the preferences dialog needs a display");
    TfrmOptions dialog;
    values.Success = dialog.ShowModal(page, owner);
}
