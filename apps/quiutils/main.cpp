/*
 * Entry point of the utility. It answers --help and --version itself, before the debug log is
 * started; any other call starts the log, hands the first argument (or "" when there is none) to
 * QuiUtils::Run and returns its status.
 */
#include "apps/quiutils/QuiUtils.h"
#include "core/DebugM.h"

#include <clocale>
#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    // Takes the locale from the environment instead of the default "C" locale.
    std::setlocale(LC_ALL, "");
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << "Usage: quiutils [/install | /uninstall | /options | /about | /repwizard | /convertbeta]\n\n"
                     "Installs and removes Vellumry's browser integration and opens its dialogs.\n\n"
                     "  /install      register the automation library and the browser integration\n"
                     "  /uninstall    remove them again\n"
                     "  /options      open the preferences\n"
                     "  /about        show the About box\n"
                     "  /repwizard    run the report wizard\n"
                     "  /convertbeta  convert the settings of a beta version\n"
                     "  --help        show this help;  --version  print the version\n";
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "quiutils " << VELLUMRY_VERSION << "\n";
        return 0;
    }
    DebugM::Initialize();
    // Stays 1 when Run throws, so a failed command exits non-zero.
    int status = 1;
    try {
        status = QuiUtils::Run(argc > 1 ? argv[1] : "");
    } catch (const std::exception& e) {
        // A failed automation command (say, the library not registered) ends the run with its reason.
        DebugM::Log("quiutils.main");
        std::cerr << "quiutils: " << e.what() << "\n";
    }
    // Reached both after a normal return and after a caught std::exception.
    DebugM::Finalize();
    return status;
}
