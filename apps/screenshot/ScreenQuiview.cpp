#include "apps/quiview/TfrmBrowser.h"
#include "apps/screenshot/Screens.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "platform/webdoc/WebViews.h"
#include "tree/gtk/TfrmMain.h"

#include <cstdlib>
#include <webkit2/webkit2.h>

namespace {
// The notes browser as a user first meets it: the store's listing in the pane, a folder of the tree
// open with a note selected.
const ScreenRegistration quiview("quiview", "the notes browser (TfrmBrowser) on the sample store",
                                 [](const Screens::Sample&) -> std::unique_ptr<Gtk::Window> {
                                     ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
                                     ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
                                     auto window = std::make_unique<TfrmBrowser>(Options());
                                     window->set_default_size(960, 640);
                                     NotesTree::TNotesTree& model = window->Notes().Model();
                                     model.Select(model.FindNode("Travel/Italy/Florence in three days"));
                                     // Shown once its page is there: the picture is taken soon after.
                                     window->FormShow();
                                     WebViews::PumpUntil(
                                         [&] {
                                             return !window->Browser().Address().empty() &&
                                                    !webkit_web_view_is_loading(window->Browser().View());
                                         },
                                         std::chrono::seconds(10));
                                     window->show();
                                     return window;
                                 });
} // namespace
