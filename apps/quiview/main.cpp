// quiview, the notes browser: the notes tree and a web browser in one window.
#include "apps/quiview/AutomationSetup.h"
#include "apps/quiview/TfrmBrowser.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "platform/ui/Ui.h"

#include <glib.h>
#include <glibmm/main.h>

#include <clocale>
#include <cstring>
#include <iostream>

namespace {
void PrintHelp(std::ostream& out)
{
    out << "Usage: quiview [--help | --version]\n\n"
           "The Vellumry notes browser: the tree of your notes on the left and a web browser on the\n"
           "right. Notes open in the browser pane; the store folder is the setting FolderToStore\n"
           "(by default ~/Documents/My Notes).\n\n"
           "  --help     show this help and exit\n"
           "  --version  print the version and exit\n";
}
} // namespace

int main(int argc, char** argv)
{
    // The locale is taken from the environment before anything formats text.
    std::setlocale(LC_ALL, "");
    // Only the first argument is read; any argument other than the help or version flags prints
    // the help to stderr and exits with status 2.
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            PrintHelp(std::cout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::cout << "quiview " << VELLUMRY_VERSION << "\n";
            return 0;
        }
        std::cerr << "quiview: unknown argument \"" << argv[1] << "\"\n";
        PrintHelp(std::cerr);
        return 2;
    }
    g_set_prgname("quiview");
    g_set_application_name("Vellumry");
    // Without a display the program exits with status 1 before any options are loaded.
    if (!Ui::InitGtk()) {
        std::cerr << "quiview: cannot open the display\n";
        return 1;
    }
    DebugM::Initialize();
    InitializeOptions();
    // A failed registration is reported but not fatal, and the window still opens.
    if (const std::string failure = Quiview::EnsureAutomationRegistered(); !failure.empty())
        std::cerr << "quiview: the dialogs are not available: " << failure << "\n";
    {
        auto loop = Glib::MainLoop::create();
        TfrmBrowser window(Options());
        // Returning false lets the window's own delete handler run and the window close, while
        // quit() makes run() return.
        window.signal_delete_event().connect(
            [&](GdkEventAny*) {
                loop->quit();
                return false;
            },
            false);
        window.show();
        // FormShow comes after show(), because it raises the window only when the window is
        // visible.
        window.FormShow();
        loop->run();
    }
    FinalizeOptions();
    DebugM::Finalize();
    return 0;
}
