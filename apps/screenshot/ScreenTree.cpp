/*
 * Registers four screens built on one helper, ShowPanel. The helper hosts the notes tree panel in
 * a plain window, selects a sample note and shows the window. Any further work is queued on 200 ms
 * timeouts so that it runs in the main loop after the window is up: opening the Tools menu, or a
 * callback that fires a panel command which opens a dialog. For the search screen, a second
 * timeout finds that dialog through the innermost modal loop and types its keywords.
 */
#include "apps/screenshot/Screens.h"
#include "core/RepMakerOptions.h"
#include "platform/ui/ModalLoop.h"
#include "search/SearchDlg.h"
#include "tree/gtk/TfrmMain.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace {
// The panel in a window of its own, as the notes browser shows it: a folder expanded, a note selected.
// then runs once the window is up (a command that opens a dialog).
std::unique_ptr<Gtk::Window> ShowPanel(bool toolsMenu, std::function<void(TfrmMain&)> then = {})
{
    auto window = std::make_unique<Gtk::Window>();
    window->set_title("Vellumry");
    window->set_default_size(300, 420);
    // make_managed hands ownership to the window once it is added, so the raw panel pointer
    // captured by the timeouts is valid only while the returned window lives.
    auto* panel = Gtk::make_managed<TfrmMain>(Options());
    window->add(*panel);
    panel->FormCreate();
    NotesTree::TNotesTree& model = panel->Model();
    model.Select(model.FindNode("Travel/Italy/Florence in three days"));
    window->show_all();
    if (toolsMenu) {
        Glib::signal_timeout().connect_once(
            [panel] {
                auto items = panel->MenuBar().get_children();
                // items.at(2) is the third top-level item of the menu bar. at throws if the bar
                // has fewer than three items.
                panel->MenuBar().select_item(*static_cast<Gtk::MenuItem*>(items.at(2)));
            },
            200);
    }
    if (then)
        Glib::signal_timeout().connect_once([panel, then] { then(*panel); }, 200);
    return window;
}

const ScreenRegistration tree("tree", "notes tree panel (TfrmMain), a folder expanded and a note selected",
                              [](const Screens::Sample&) { return ShowPanel(false); });
const ScreenRegistration treeMenu("tree-menu", "notes tree panel (TfrmMain) with its Tools menu open",
                                  [](const Screens::Sample&) { return ShowPanel(true); });
const ScreenRegistration
    treeOpenUrl("tree-openurl", "\"Open source URL\" of the notes tree (TfrmOpenURL)", [](const Screens::Sample&) {
        return ShowPanel(false, [](TfrmMain& panel) {
            panel.Model().SetFocused(panel.Model().FindNode("Travel/Italy/Florence in three days"));
            panel.actOpenSourceURL.Execute();
        });
    });
const ScreenRegistration treeSearch("tree-search", "\"Search...\" of the notes tree: the search dialog over the panel",
                                    [](const Screens::Sample&) {
                                        return ShowPanel(false, [](TfrmMain& panel) {
                                            // The keywords are typed once the dialog is up.
                                            Glib::signal_timeout().connect_once(
                                                [] {
                                                    if (auto* dialog =
                                                            dynamic_cast<TfrmSearchDlg*>(Ui::ModalLoop::Innermost()))
                                                        dialog->KeywordsBox().get_entry()->set_text("ferries");
                                                },
                                                200);
                                            // The keyword timeout is queued before this call
                                            // because Execute may not return while the dialog is
                                            // open. A timeout connected afterwards would only run
                                            // once the dialog had closed.
                                            panel.actSearch.Execute();
                                        });
                                    });
} // namespace
