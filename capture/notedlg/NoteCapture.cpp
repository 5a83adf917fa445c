/*
 * Moves note-capture values between an HTML document, the stored options and a values record that
 * holds UTF-16 text. FillFromDocument and FillFromSettings fill the record before the dialog runs.
 * StoreResults writes the saved note and copies the user's choices back into the options,
 * converting to UTF-8 on the way out.
 */
#include "NoteCapture.h"

#include "RegionalFormats.h"
#include "ReportUtils.h"
#include "Utf.h"

namespace NoteCapture {

void FillFromDocument(ZelnoteAddDlgValues& values, HtmlDocument& document)
{
    values.BaseURL = Utf::ToUtf16(document.LocationHref());
    values.RefTitle = Utf::ToUtf16(document.Title());
    values.CharSet = Utf::ToUtf16(document.Charset());
    values.HTML = Utf::ToUtf16(document.SelectionHtml());
}

void FillFromSettings(ZelnoteAddDlgValues& values, const TOptions& options)
{
    // Every record filled here starts as a new note in mode 0, whatever the options hold.
    values.ShowMode = 0;
    values.Folder = Utf::ToUtf16(options.DefFolder);
    values.AutoEditOnAppend = options.AutoEditOnAppend;
    values.FolderToStore = Utf::ToUtf16(options.FolderToStore);
    values.MarkBgColor = options.MarkBgColor;
    values.MarkColor = options.MarkColor;
    values.SaveImages = options.SaveImages;
    values.ConfirmAddNote = options.ConfirmAddNote;
    values.AutoAppendNoteMode = options.AutoAppendNoteMode;
    values.PrevFolder = Utf::ToUtf16(options.PrevFolder);
    values.PrevTitle = Utf::ToUtf16(options.PrevTitle);
    values.NewNote = true;
    values.PrevBaseURL = Utf::ToUtf16(options.PrevBaseURL);
}

void StoreResults(const ZelnoteAddDlgValues& values, TOptions& options, bool addRecentFolder)
{
    if (values.Success) {
        std::string store = Utf::ToUtf8(values.FolderToStore);
        // A slash is added only when it is missing, so "notes" and "notes/" both give
        // "notes/<folder>/<title>.html". An empty store stays empty, and the path then starts with
        // the folder.
        if (!store.empty() && store.back() != '/')
            store += '/';
        const std::string folder = Utf::ToUtf8(values.Folder);
        ReportUtils::SaveNodeToXML(store + folder + "/" + Utf::ToUtf8(values.Title) + ".html", Utf::ToUtf8(values.Title),
                                   Utf::ToUtf8(values.RefTitle), Utf::ToUtf8(values.BaseURL), RegionalFormats::Now(),
                                   Utf::ToUtf8(values.Comments));
        // The folder, the confirmation choice and the previous values reach the options only when
        // the note was saved.
        options.DefFolder = folder;
        options.ConfirmAddNote = values.ConfirmAddNote;
        options.PrevFolder = Utf::ToUtf8(values.PrevFolder);
        options.PrevTitle = Utf::ToUtf8(values.PrevTitle);
        options.PrevBaseURL = Utf::ToUtf8(values.PrevBaseURL);
        if (addRecentFolder)
            ReportUtils::AddRecentFolder(folder, options.MaxRecentFoldersCount);
    }
    // The append mode is stored even when the note was not saved. The mask keeps only the two low
    // bits, so 6 becomes 2.
    options.AutoAppendNoteMode = static_cast<TAutoAppendNoteMode>(values.AutoAppendNoteMode & 3);
    // The options are saved in both cases.
    options.Save();
}

} // namespace NoteCapture
