#pragma once

#include <string>

// The folder manager, reached as every caller reaches it: through its automation object.
namespace NoteFolderDialog {

// Shows the folder dialog for the store folder with defFolder selected. True when the user chose a
// folder; chosen then holds it (store-relative). caption empty: the dialog's own.
bool Ask(const std::string& folderToStore, const std::string& defFolder, const std::string& title, bool newFolder,
         bool addFromCurrent, const std::string& caption, std::string& chosen);

} // namespace NoteFolderDialog
