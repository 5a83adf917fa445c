#pragma once

#include <string>

namespace ZelnotesLib {

// What a caller asks the folder manager; unset values are the object's own defaults.
struct FolderQuestion {
    std::string FolderToStore;
    std::string DefFolder; // the folder selected when the dialog opens
    std::string Title;     // the suggested name
    bool NewFolder = true;
    bool AddFromCurrent = false;
    std::string Caption; // empty: the dialog's own
};

// The folder manager, reached as every caller reaches it: through its automation object
// (ZelnotesAddFolderDlg). True when the user chose a folder; chosen then holds it (store-relative).
// Raises when the object cannot be made.
bool AskFolder(const FolderQuestion& question, std::string& chosen);

} // namespace ZelnotesLib
