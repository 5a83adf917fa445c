#pragma once

#include <filesystem>
#include <string>

namespace Quiview {

// The automation library beside this program: <prefix>/lib when installed, the build tree's lib
// folder when run from there. Empty when neither exists.
std::filesystem::path AutomationLibrary();

// The dialogs are reached through the automation objects; a first start on a machine where they
// were never registered registers the library beside the program (its DllRegisterServer), so the
// tree's commands work without a separate install step. Empty on success, else what failed.
std::string EnsureAutomationRegistered();

} // namespace Quiview
