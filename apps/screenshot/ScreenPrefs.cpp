/*
 * Registers six screens from the constructor of one static object. Five open the options dialog on
 * successive notebook pages, and one opens the auto-processing dialog with its mode box switched.
 * Each dialog is shown rather than run modally and is returned, so it lives in the caller's
 * pointer until the picture is taken.
 */
#include "apps/screenshot/Screens.h"
#include "prefs/gtk/MiniOptsDlg2.h"
#include "prefs/gtk/OptionsDlg.h"

// The preferences dialog on each of its pages, and the small auto-processing dialog.
namespace {

struct PrefsScreens {
    PrefsScreens()
    {
        const char* pages[] = {"general", "notes", "view", "email", "marker"};
        // The loop index is both the name's slot and the notebook page number, so the names must
        // stay in tab order. The bound 5 must match the array's length.
        for (int page = 0; page < 5; ++page)
            Screens::Register({std::string("prefs-") + pages[page],
                               std::string("preferences (TfrmOptions), page ") + pages[page],
                               [page](const Screens::Sample&) -> std::unique_ptr<Gtk::Window> {
                                   auto dialog = std::make_unique<TfrmOptions>();
                                   dialog->Pages().set_current_page(page);
                                   dialog->show();
                                   return dialog;
                               }});
        Screens::Register({"prefs-append", "auto-processing options (TfrmMiniOptsDlg2)",
                           [](const Screens::Sample&) -> std::unique_ptr<Gtk::Window> {
                               auto dialog = std::make_unique<TfrmMiniOptsDlg2>();
                               // Index 1 selects the second entry of the mode box.
                               dialog->ModeBox().set_active(1);
                               dialog->show();
                               return dialog;
                           }});
    }
};
// Constructing this object during static initialisation is what registers the screens.
const PrefsScreens prefsScreens;

} // namespace
