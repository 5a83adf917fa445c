#pragma once

#include <filesystem>

// The folders the system relies on, resolved for the current user. None ends in "/".
namespace UserFolders {

// Special-folder numbers as the callers know them.
enum Id { Desktop = 0, Documents = 5, Favorites = 6 };

// Documents and Desktop from the XDG user directories (falling back to $HOME/Documents and
// $HOME/Desktop); Favorites is $VELLUMRY_FAVORITES, else ~/Favorites. Empty for an unknown id.
std::filesystem::path Get(int id);

std::filesystem::path Home();

// Per-user private temporary folder: $XDG_RUNTIME_DIR/vellumry, else $XDG_CACHE_HOME/vellumry/tmp,
// created with mode 0700 when missing.
std::filesystem::path Temp();

// $XDG_CONFIG_HOME/vellumry (created when missing).
std::filesystem::path Config();
// The same path, not created (for callers that only compare it or create it themselves).
std::filesystem::path ConfigPath();

// Where DEBUG.LOG goes: the directory of the running program or library when the user may write
// there, else $XDG_STATE_HOME/vellumry (created when missing).
std::filesystem::path ModuleDirectory();

// The directory of the running executable.
std::filesystem::path ExecutableDirectory();

// The data folder (templates, help pages, icons) of the running installation, ending in "/": the
// default AppPath. Found from the folder of this program or library (<prefix>/bin/../share/vellumry),
// else the build tree's staged copy when running from the build tree, else the configured prefix.
std::filesystem::path InstalledDataDirectory();

} // namespace UserFolders
