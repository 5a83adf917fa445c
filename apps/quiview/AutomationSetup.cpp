/*
 * Finds the automation library and registers it when needed. EnsureAutomationRegistered first
 * checks that all five automation classes name an existing server file; only when any is missing
 * does it locate the library with AutomationLibrary, load it and call its registration entry.
 */
#include "apps/quiview/AutomationSetup.h"

#include "automation/ZelnotesLib_TLB.h"
#include "core/DebugM.h"
#include "platform/UserFolders.h"
#include "platform/com/ComRuntime.h"

namespace fs = std::filesystem;

namespace Quiview {

fs::path AutomationLibrary()
{
    const fs::path bin = UserFolders::ExecutableDirectory();
    // The installed layout is tried before the build tree; the first path that is a regular file
    // wins.
    for (const char* relative : {QUIVIEW_LIBRARY_FROM_BIN, QUIVIEW_LIBRARY_FROM_BUILD}) {
        const fs::path library = (bin / relative / "libquinotes.so").lexically_normal();
        std::error_code error;
        if (fs::is_regular_file(library, error))
            return library;
    }
    return {};
}

std::string EnsureAutomationRegistered()
{
    try {
        bool registered = true;
        for (const CLSID& clsid : {CLASS_ZelnotesPrefs, CLASS_ZelnoteAddDlg, CLASS_ZelnotesAddFolderDlg,
                                   CLASS_ZelnotesReporter, CLASS_ZelnoteAdd}) {
            const std::string path = InprocServerPath(clsid);
            std::error_code error;
            // One missing or dangling class registration is enough to register the whole library
            // again.
            if (path.empty() || !fs::is_regular_file(path, error))
                registered = false;
        }
        if (registered)
            return {};
        const fs::path library = AutomationLibrary();
        if (library.empty())
            return "libquinotes.so is not beside the program";
        const InprocServerModule* module = nullptr;
        std::string error;
        if (FAILED(LoadInprocServer(library.string(), &module, &error)))
            return error;
        // A module without a registration entry counts as a failure, like one whose entry fails.
        if (!module->registerServer || FAILED(module->registerServer()))
            return "the automation library could not be registered";
        return {};
    } catch (const std::exception& e) {
        DebugM::Log("quiview.EnsureAutomationRegistered");
        return e.what();
    }
}

} // namespace Quiview
