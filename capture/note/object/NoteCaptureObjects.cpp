/*
 * Moves note request fields between the COM dialog interface and NoteRequest in both directions,
 * converting booleans to VARIANT_BOOL and texts between UTF-8 and UTF-16. HandTo and TakeFrom
 * serve a caller holding a dialog object, while RequestFrom and ReportBack serve the dialog
 * object's own property values. Capture ties the first pair together: it loads the options, fills
 * a request from the document and the settings, shows the dialog and reads back its answers. It
 * then marks the selection after a success and stores the results.
 */
#include "capture/note/object/NoteCaptureObjects.h"

#include "automation/PageStyles.h"
#include "core/DebugM.h"
#include "core/ReportUtils.h"
#include "platform/Utf.h"

namespace NoteCapture {

void HandTo(IZelnoteAddDlg& dialog, const NoteRequest& r)
{
    // VARIANT_TRUE is -1, not 1, so each bool is mapped explicitly.
    auto flag = [](bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; };
    auto text = [](const std::string& s) { return Utf::ToUtf16(s); };
    dialog.put_PasteFromClipboard(flag(r.PasteFromClipboard));
    dialog.put_BaseURL(text(r.BaseURL));
    dialog.put_RefTitle(text(r.RefTitle));
    dialog.put_CharSet(text(r.CharSet));
    dialog.put_HTML(text(r.HTML));
    dialog.put_Title(text(r.Title));
    dialog.put_ShowMode(r.ShowMode);
    dialog.put_Folder(text(r.Folder));
    dialog.put_AutoEditOnAppend(flag(r.AutoEditOnAppend));
    dialog.put_FolderToStore(text(r.FolderToStore));
    dialog.put_MarkBgColor(r.MarkBgColor);
    dialog.put_MarkColor(r.MarkColor);
    dialog.put_SaveImages(flag(r.SaveImages));
    dialog.put_ConfirmAddNote(flag(r.ConfirmAddNote));
    dialog.put_AutoAppendNoteMode(r.AutoAppendNoteMode);
    dialog.put_PrevFolder(text(r.PrevFolder));
    dialog.put_PrevTitle(text(r.PrevTitle));
    dialog.put_NewNote(flag(r.NewNote));
    dialog.put_PrevBaseURL(text(r.PrevBaseURL));
    dialog.put_Comments(text(r.Comments));
    dialog.put_ForceConfirmAddNote(flag(r.ForceConfirmAddNote));
    dialog.put_PageStyles(text(r.PageStyles));
}

void TakeFrom(IZelnoteAddDlg& dialog, NoteRequest& r)
{
    // Each getter is passed as a member pointer; value starts as VARIANT_FALSE, so a failing
    // getter reads as false.
    auto flag = [&dialog](HRESULT (IZelnoteAddDlg::*get)(VARIANT_BOOL*)) {
        VARIANT_BOOL value = VARIANT_FALSE;
        (dialog.*get)(&value);
        // Any nonzero VARIANT_BOOL counts as true.
        return value != VARIANT_FALSE;
    };
    // A text field is overwritten only when its getter succeeds; on failure the request keeps its
    // earlier value.
    auto text = [&dialog](HRESULT (IZelnoteAddDlg::*get)(BSTR*), std::string& field) {
        BSTR value;
        if (SUCCEEDED((dialog.*get)(&value)))
            field = Utf::ToUtf8(value);
    };
    // Only the results and the texts the dialog can change are read back; HTML, CharSet, the
    // styles and the other inputs stay as they were sent.
    r.Success = flag(&IZelnoteAddDlg::get_Success);
    r.FolderAdded = flag(&IZelnoteAddDlg::get_FolderAdded);
    r.ConfirmAddNote = flag(&IZelnoteAddDlg::get_ConfirmAddNote);
    r.WasAdded = flag(&IZelnoteAddDlg::get_WasAdded);
    text(&IZelnoteAddDlg::get_Title, r.Title);
    text(&IZelnoteAddDlg::get_Comments, r.Comments);
    text(&IZelnoteAddDlg::get_Folder, r.Folder);
    text(&IZelnoteAddDlg::get_RefTitle, r.RefTitle);
    text(&IZelnoteAddDlg::get_BaseURL, r.BaseURL);
    text(&IZelnoteAddDlg::get_PrevTitle, r.PrevTitle);
    text(&IZelnoteAddDlg::get_PrevFolder, r.PrevFolder);
    text(&IZelnoteAddDlg::get_PrevBaseURL, r.PrevBaseURL);
    dialog.get_AutoAppendNoteMode(&r.AutoAppendNoteMode);
}

NoteRequest RequestFrom(const ZelnoteAddDlgValues& v)
{
    NoteRequest r;
    r.Success = v.Success;
    r.PasteFromClipboard = v.PasteFromClipboard;
    r.BaseURL = Utf::ToUtf8(v.BaseURL);
    r.Title = Utf::ToUtf8(v.Title);
    r.CharSet = Utf::ToUtf8(v.CharSet);
    r.ShowMode = v.ShowMode;
    r.HTML = Utf::ToUtf8(v.HTML);
    r.Folder = Utf::ToUtf8(v.Folder);
    r.RefTitle = Utf::ToUtf8(v.RefTitle);
    r.Comments = Utf::ToUtf8(v.Comments);
    r.FolderAdded = v.FolderAdded;
    r.MarkColor = v.MarkColor;
    r.MarkBgColor = v.MarkBgColor;
    r.AutoEditOnAppend = v.AutoEditOnAppend;
    r.SaveImages = v.SaveImages;
    r.FolderToStore = Utf::ToUtf8(v.FolderToStore);
    r.ConfirmAddNote = v.ConfirmAddNote;
    r.NewNote = v.NewNote;
    r.PrevFolder = Utf::ToUtf8(v.PrevFolder);
    r.PrevTitle = Utf::ToUtf8(v.PrevTitle);
    r.PrevBaseURL = Utf::ToUtf8(v.PrevBaseURL);
    r.AutoAppendNoteMode = v.AutoAppendNoteMode;
    r.WasAdded = v.WasAdded;
    r.ForceConfirmAddNote = v.ForceConfirmAddNote;
    r.PageStyles = Utf::ToUtf8(v.PageStyles);
    return r;
}

void ReportBack(const NoteRequest& r, ZelnoteAddDlgValues& v)
{
    // A text that cannot round-trip (a lone surrogate) stays as the caller put it unless the dialog
    // changed it.
    auto text = [](const std::string& answered, std::u16string& property) {
        // The strings are compared in UTF-8, and the property is rewritten only when they differ,
        // so an unchanged text keeps its exact UTF-16 form.
        if (answered != Utf::ToUtf8(property))
            property = Utf::ToUtf16(answered);
    };
    // As in TakeFrom, only the results and the editable texts are written back.
    v.Success = r.Success;
    v.FolderAdded = r.FolderAdded;
    v.ConfirmAddNote = r.ConfirmAddNote;
    v.WasAdded = r.WasAdded;
    v.AutoAppendNoteMode = r.AutoAppendNoteMode;
    text(r.Title, v.Title);
    text(r.Comments, v.Comments);
    text(r.Folder, v.Folder);
    text(r.BaseURL, v.BaseURL);
    text(r.PrevTitle, v.PrevTitle);
    text(r.PrevFolder, v.PrevFolder);
    text(r.PrevBaseURL, v.PrevBaseURL);
}

void Capture(HtmlDocument* document)
{
    try {
        TOptions& options = Options();
        // The options are reloaded on every capture, so the dialog works from the current
        // settings.
        options.Load();
        auto dialog = CoZelnoteAddDlg::Create();
        NoteRequest request;
        // Without a document the request carries only the settings: no page facts, no styles and
        // no marking afterwards.
        if (document) {
            FillFromDocument(request, *document);
            request.PageStyles =
                ZelnotesLib::PageStylesFor(document, ZelnotesLib::CaptureSelection, options.KeepPageStyles);
        }
        FillFromSettings(request, options);
        HandTo(*dialog.Get(), request);
        dialog->Show();
        TakeFrom(*dialog.Get(), request);
        // Marking uses the colours from the options, not those the dialog returned.
        if (request.Success && options.MarkSelection && document)
            ReportUtils::MarkSelection(document, options.MarkBgColor, options.MarkColor);
        // The results are stored whether or not the dialog reported success.
        StoreResults(request, options, false);
    } catch (...) {
        // Any failure in creating the object, in Show or in storing is only logged, so Capture
        // never throws.
        DebugM::Log("TZelnoteAdd.Capture");
    }
}

} // namespace NoteCapture
