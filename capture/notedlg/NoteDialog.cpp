#include "capture/notedlg/NoteDialog.h"

#include "capture/note/NoteSession.h"
#include "capture/notedlg/FrmAddNote.h"
#include "capture/notedlg/NoteFolderDialog.h"
#include "core/DebugM.h"
#include "platform/Utf.h"
#include "platform/ui/Ui.h"

void ShowNoteDialog(ZelnoteAddDlgValues& values)
{
    values.Success = false;
    try {
        const bool dialogMode = !values.NewNote || values.ConfirmAddNote || values.ForceConfirmAddNote;
        if (!dialogMode) {
            // Only the folder is asked for; the capture is saved at once.
            const std::string refTitle = Utf::ToUtf8(values.RefTitle);
            std::string folder;
            if (!NoteFolderDialog::Ask(Utf::ToUtf8(values.FolderToStore), Utf::ToUtf8(values.Folder),
                                       refTitle.empty() ? "Untitled" : refTitle, false, false,
                                       "Choose folder to save to...", folder))
                return;
            values.Folder = Utf::ToUtf16(folder);
            SaveNoteSilently(values);
            return;
        }
        if (!Ui::InitGtk()) {
            DebugM::LogMessage("TZelnoteAddDlg.Show: no display for the note dialog");
            return;
        }
        TfrmAddNote form(values);
        form.Execute();
    } catch (...) {
        DebugM::Log("TZelnoteAddDlg.Show");
    }
}
