/*
 * Fills the folder automation object from UTF-8 arguments, shows it, and reads back the user's
 * choice.
 */
#include "capture/notedlg/NoteFolderDialog.h"

#include "automation/ZelnotesLib_TLB.h"
#include "platform/Utf.h"

namespace NoteFolderDialog {

bool Ask(const std::string& folderToStore, const std::string& defFolder, const std::string& title, bool newFolder,
         bool addFromCurrent, const std::string& caption, std::string& chosen)
{
    auto dialog = CoZelnotesAddFolderDlg::Create();
    // With an empty caption the dialog keeps its own.
    if (!caption.empty())
        dialog->put_Caption(Utf::ToUtf16(caption));
    dialog->put_FolderToStore(Utf::ToUtf16(folderToStore));
    dialog->put_DefFolder(Utf::ToUtf16(defFolder));
    dialog->put_Title(Utf::ToUtf16(title));
    dialog->put_AddFromCurrent(addFromCurrent ? VARIANT_TRUE : VARIANT_FALSE);
    dialog->put_NewFolder(newFolder ? VARIANT_TRUE : VARIANT_FALSE);
    dialog->Show();
    VARIANT_BOOL success = VARIANT_FALSE;
    dialog->get_Success(&success);
    // On cancel, chosen is left exactly as the caller passed it.
    if (!success)
        return false;
    std::u16string folder;
    // The chosen folder is read from the Title property.
    dialog->get_Title(&folder);
    chosen = Utf::ToUtf8(folder);
    return true;
}

} // namespace NoteFolderDialog
