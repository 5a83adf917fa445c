#pragma once

#include "automation/ZelnotesValues.h"

namespace Gtk {
class Window;
}

// The folder manager behind TZelnotesAddFolderDlg.Show: nothing happens while FolderToStore is
// empty; otherwise the dialog opens on the folder the values name (DefFolder and Title), in create
// mode when NewFolder is set, and Success tells whether it closed with "OK", in which case Title is
// the chosen folder's store-relative path. Raises when no window can open (no display); the
// automation object logs that and hands the caller its error code.
void ShowFolderDialog(ZelnotesAddFolderDlgValues& values, Gtk::Window* owner = nullptr);
