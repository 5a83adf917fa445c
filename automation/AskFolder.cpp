/*
 * Asks the user for a folder through the folder dialog's automation object. It copies each
 * question field into the object as UTF-16, shows the dialog, and on success reads the answer back
 * as UTF-8.
 */
#include "automation/AskFolder.h"

#include "automation/ZelnotesLib_TLB.h"
#include "platform/Utf.h"

namespace ZelnotesLib {

bool AskFolder(const FolderQuestion& question, std::string& chosen)
{
    auto dialog = CoZelnotesAddFolderDlg::Create();
    // An empty caption is not sent, so the object keeps its own default caption.
    if (!question.Caption.empty())
        dialog->put_Caption(Utf::ToUtf16(question.Caption));
    dialog->put_FolderToStore(Utf::ToUtf16(question.FolderToStore));
    dialog->put_DefFolder(Utf::ToUtf16(question.DefFolder));
    dialog->put_Title(Utf::ToUtf16(question.Title));
    dialog->put_AddFromCurrent(question.AddFromCurrent ? VARIANT_TRUE : VARIANT_FALSE);
    dialog->put_NewFolder(question.NewFolder ? VARIANT_TRUE : VARIANT_FALSE);
    dialog->Show();
    // Success starts false, so a getter that writes nothing reads as a cancel.
    VARIANT_BOOL success = VARIANT_FALSE;
    dialog->get_Success(&success);
    if (!success)
        return false;
    std::u16string folder;
    // The answer comes back through Title, the same property that carried the suggested name in.
    dialog->get_Title(&folder);
    chosen = Utf::ToUtf8(folder);
    return true;
}

} // namespace ZelnotesLib
