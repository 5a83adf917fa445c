#include "apps/screenshot/Screens.h"
#include "core/RepMakerOptions.h"
#include "tree/gtk/TfrmMain.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace {
// The panel in a window of its own, as the notes browser shows it: a folder expanded, a note selected.
std::unique_ptr<Gtk::Window> ShowPanel(bool toolsMenu)
{
    auto window = std::make_unique<Gtk::Window>();
    window->set_title("Vellumry");
    window->set_default_size(300, 420);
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
                panel->MenuBar().select_item(*static_cast<Gtk::MenuItem*>(items.at(2)));
            },
            200);
    }
    return window;
}

const ScreenRegistration tree("tree", "notes tree panel (TfrmMain), a folder expanded and a note selected",
                              [](const Screens::Sample&) { return ShowPanel(false); });
const ScreenRegistration treeMenu("tree-menu", "notes tree panel (TfrmMain) with its Tools menu open",
                                  [](const Screens::Sample&) { return ShowPanel(true); });
} // namespace
