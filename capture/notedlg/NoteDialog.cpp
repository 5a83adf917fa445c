/*
 * Chooses between asking only for a folder and showing the full note dialog. It logs any failure
 * so that none leaves ShowNoteDialog.
 */
#include "capture/notedlg/NoteDialog.h"

#include "automation/AskFolder.h"
#include "capture/note/NoteSession.h"
#include "capture/notedlg/FrmAddNote.h"
#include "core/DebugM.h"
#include "platform/ui/Ui.h"

void ShowNoteDialog(NoteRequest& request)
{
    // Set first so that every early return and every caught failure leaves Success false.
    request.Success = false;
    try {
        // The full dialog is shown when appending to an existing note, or when confirmation is on
        // or forced.
        const bool dialogMode = !request.NewNote || request.ConfirmAddNote || request.ForceConfirmAddNote;
        if (!dialogMode) {
            // Only the folder is asked for; the capture is saved at once.
            std::string folder;
            // Cancelling the folder question returns at once. "Untitled" is offered when the page
            // has no title.
            if (!ZelnotesLib::AskFolder({request.FolderToStore, request.Folder,
                                         request.RefTitle.empty() ? "Untitled" : request.RefTitle, false, false,
                                         "Choose folder to save to..."},
                                        folder))
                return;
            request.Folder = folder;
            // The page styles are passed along, with the flag true only when there are any.
            SaveNoteSilently(request, nullptr, request.PageStyles, !request.PageStyles.empty());
            return;
        }
        // Without a display, the failure is logged and nothing is saved.
        if (!Ui::InitGtk()) {
            DebugM::LogMessage("TZelnoteAddDlg.Show: no display for the note dialog");
            return;
        }
        TfrmAddNote form(request);
        form.Execute();
    } catch (...) {
        DebugM::Log("TZelnoteAddDlg.Show");
    }
}
