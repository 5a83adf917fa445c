#pragma once

#include <string>

namespace Gtk {
class Window;
}

// What the folder manager is asked and what it answers, in UTF-8; the automation object converts its
// properties to this once around Show.
struct FolderRequest {
    bool Success = false;
    std::string Title;
    bool NewFolder = true;
    std::string FolderToStore;
    bool AddFromCurrent = false;
    std::string DefFolder;
    std::string Caption = "Folders";
};

// The folder manager behind TZelnotesAddFolderDlg.Show: nothing happens while FolderToStore is
// empty; otherwise the dialog opens on the folder the request names (DefFolder and Title), in create
// mode when NewFolder is set, and Success tells whether it closed with "OK", in which case Title is
// the chosen folder's store-relative path. Raises when no window can open (no display); the
// automation object logs that and hands the caller its error code.
void ShowFolderDialog(FolderRequest& request, Gtk::Window* owner = nullptr);
