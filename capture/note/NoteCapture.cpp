/*
 * Fills a NoteRequest before the note dialog runs and writes its outcome back into the settings
 * afterwards. FillFromDocument copies the page's address, title, charset and selected HTML, and
 * FillFromSettings copies the stored options and marks the request as a new note. StoreResults
 * runs after the dialog. On success it writes the note's info block unless the save already did,
 * then copies the previous-note values and folder back into the options.
 */
#include "capture/note/NoteCapture.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/FolderLock.h"
#include "platform/RegionalFormats.h"

namespace NoteCapture {

void FillFromDocument(NoteRequest& request, HtmlDocument& document)
{
    request.BaseURL = document.LocationHref();
    request.RefTitle = document.Title();
    request.CharSet = document.Charset();
    request.HTML = document.SelectionHtml();
}

void FillFromSettings(NoteRequest& request, const TOptions& options)
{
    // Mode 0 is the HTML view, so every capture opens there whatever view was used last.
    request.ShowMode = 0;
    request.Folder = options.DefFolder;
    request.AutoEditOnAppend = options.AutoEditOnAppend;
    request.FolderToStore = options.FolderToStore;
    request.MarkBgColor = options.MarkBgColor;
    request.MarkColor = options.MarkColor;
    request.SaveImages = options.SaveImages;
    request.ConfirmAddNote = options.ConfirmAddNote;
    request.AutoAppendNoteMode = options.AutoAppendNoteMode;
    request.PrevFolder = options.PrevFolder;
    request.PrevTitle = options.PrevTitle;
    request.NewNote = true;
    request.PrevBaseURL = options.PrevBaseURL;
}

bool StoreResults(const NoteRequest& request, TOptions& options, bool addRecentFolder)
{
    // Starts true so that a cancelled capture, or one whose save already wrote the block, reports
    // no failure.
    bool infoWritten = true;
    if (request.Success) {
        const NoteStore store(request.FolderToStore);
        const std::string& folder = request.Folder;
        const std::string note = store.NotePath(folder, request.Title);
        if (request.InfoWritten) {
            // The save put the block into the note with its one write.
        } else if (NoteStore::StaysInside(note, store.Root())) {
            // The block is rewritten from the note as it is now, while no other capture appends to it.
            const FolderLock lock(store.FolderPath(folder));
            infoWritten = ReportUtils::SaveNodeToXML(note, request.Title, request.RefTitle, request.BaseURL,
                                                     RegionalFormats::Now(), request.Comments);
        } else {
            infoWritten = false;
            DebugM::LogMessage("NoteCapture.StoreResults: " + note + " lies outside the store");
        }
        options.DefFolder = folder;
        options.ConfirmAddNote = request.ConfirmAddNote;
        options.PrevFolder = request.PrevFolder;
        options.PrevTitle = request.PrevTitle;
        options.PrevBaseURL = request.PrevBaseURL;
        if (addRecentFolder)
            ReportUtils::AddRecentFolder(folder, options.MaxRecentFoldersCount);
    }
    // Keeps only the low two bits, so the stored mode is 0 to 3; a reported 5 is stored as 1.
    options.AutoAppendNoteMode = static_cast<TAutoAppendNoteMode>(request.AutoAppendNoteMode & 3);
    // Runs on failure too, so a mode changed in a cancelled dialog still persists.
    options.Save();
    return infoWritten;
}

} // namespace NoteCapture
