#include "capture/note/NoteCapture.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/FolderLock.h"
#include "platform/RegionalFormats.h"
#include "platform/Utf.h"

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

bool StoreResults(const ZelnoteAddDlgValues& values, TOptions& options, bool addRecentFolder)
{
    bool infoWritten = true;
    if (values.Success) {
        const NoteStore store(Utf::ToUtf8(values.FolderToStore));
        const std::string folder = Utf::ToUtf8(values.Folder);
        const std::string note = store.NotePath(folder, Utf::ToUtf8(values.Title));
        if (NoteStore::StaysInside(note, store.Root())) {
            // The block is rewritten from the note as it is now, while no other capture appends to it.
            const FolderLock lock(store.FolderPath(folder));
            infoWritten = ReportUtils::SaveNodeToXML(note, Utf::ToUtf8(values.Title), Utf::ToUtf8(values.RefTitle),
                                                     Utf::ToUtf8(values.BaseURL), RegionalFormats::Now(),
                                                     Utf::ToUtf8(values.Comments));
        } else {
            infoWritten = false;
            DebugM::LogMessage("NoteCapture.StoreResults: " + note + " lies outside the store");
        }
        options.DefFolder = folder;
        options.ConfirmAddNote = values.ConfirmAddNote;
        options.PrevFolder = Utf::ToUtf8(values.PrevFolder);
        options.PrevTitle = Utf::ToUtf8(values.PrevTitle);
        options.PrevBaseURL = Utf::ToUtf8(values.PrevBaseURL);
        if (addRecentFolder)
            ReportUtils::AddRecentFolder(folder, options.MaxRecentFoldersCount);
    }
    options.AutoAppendNoteMode = static_cast<TAutoAppendNoteMode>(values.AutoAppendNoteMode & 3);
    options.Save();
    return infoWritten;
}

void HandTo(IZelnoteAddDlg& dialog, const ZelnoteAddDlgValues& v)
{
    auto flag = [](bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; };
    dialog.put_PasteFromClipboard(flag(v.PasteFromClipboard));
    dialog.put_BaseURL(v.BaseURL);
    dialog.put_RefTitle(v.RefTitle);
    dialog.put_CharSet(v.CharSet);
    dialog.put_HTML(v.HTML);
    dialog.put_Title(v.Title);
    dialog.put_ShowMode(v.ShowMode);
    dialog.put_Folder(v.Folder);
    dialog.put_AutoEditOnAppend(flag(v.AutoEditOnAppend));
    dialog.put_FolderToStore(v.FolderToStore);
    dialog.put_MarkBgColor(v.MarkBgColor);
    dialog.put_MarkColor(v.MarkColor);
    dialog.put_SaveImages(flag(v.SaveImages));
    dialog.put_ConfirmAddNote(flag(v.ConfirmAddNote));
    dialog.put_AutoAppendNoteMode(v.AutoAppendNoteMode);
    dialog.put_PrevFolder(v.PrevFolder);
    dialog.put_PrevTitle(v.PrevTitle);
    dialog.put_NewNote(flag(v.NewNote));
    dialog.put_PrevBaseURL(v.PrevBaseURL);
    dialog.put_Comments(v.Comments);
    dialog.put_ForceConfirmAddNote(flag(v.ForceConfirmAddNote));
}

void TakeFrom(IZelnoteAddDlg& dialog, ZelnoteAddDlgValues& v)
{
    auto flag = [](IZelnoteAddDlg& d, HRESULT (IZelnoteAddDlg::*get)(VARIANT_BOOL*)) {
        VARIANT_BOOL value = VARIANT_FALSE;
        (d.*get)(&value);
        return value != VARIANT_FALSE;
    };
    v.Success = flag(dialog, &IZelnoteAddDlg::get_Success);
    v.FolderAdded = flag(dialog, &IZelnoteAddDlg::get_FolderAdded);
    v.ConfirmAddNote = flag(dialog, &IZelnoteAddDlg::get_ConfirmAddNote);
    v.WasAdded = flag(dialog, &IZelnoteAddDlg::get_WasAdded);
    dialog.get_Title(&v.Title);
    dialog.get_Comments(&v.Comments);
    dialog.get_Folder(&v.Folder);
    dialog.get_RefTitle(&v.RefTitle);
    dialog.get_BaseURL(&v.BaseURL);
    dialog.get_PrevTitle(&v.PrevTitle);
    dialog.get_PrevFolder(&v.PrevFolder);
    dialog.get_PrevBaseURL(&v.PrevBaseURL);
    dialog.get_AutoAppendNoteMode(&v.AutoAppendNoteMode);
}

void Capture(HtmlDocument* document)
{
    try {
        TOptions& options = Options();
        options.Load();
        auto dialog = CoZelnoteAddDlg::Create();
        ZelnoteAddDlgValues values;
        if (document)
            FillFromDocument(values, *document);
        FillFromSettings(values, options);
        HandTo(*dialog.Get(), values);
        dialog->Show();
        TakeFrom(*dialog.Get(), values);
        if (values.Success && options.MarkSelection && document)
            ReportUtils::MarkSelection(document, options.MarkBgColor, options.MarkColor);
        StoreResults(values, options, false);
    } catch (...) {
        DebugM::Log("TZelnoteAdd.Capture");
    }
}

} // namespace NoteCapture
