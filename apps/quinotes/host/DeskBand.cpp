/*
 * Turns the toolbar button's requests into the tree's capture, folder and report actions. Handle
 * dispatches on "action". The capture items collect HTML, address and charset from the bridge's
 * current page document, which is null when no page came with the request. They pass these to
 * AddNote, which fills an automation dialog, shows it and hands what it returns to NoteCapture.
 * The capture, folder and report actions catch every exception, log a name and answer false or "".
 * An unknown action instead reaches the answer as a BadRequest.
 */
#include "apps/quinotes/host/DeskBand.h"

#include "apps/quinotes/host/Automation.h"
#include "apps/quinotes/host/Bridge.h"
#include "apps/quinotes/host/SidePanel.h"
#include "automation/PageStyles.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "capture/note/NoteCapture.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/MessageBox.h"
#include "platform/Utf.h"
#include "platform/ui/Ui.h"

#include <glib.h>

using namespace ReportUtils;

// The band holds a reference, so the bridge must outlive it. Each method asks m_bridge.Document()
// at call time, so it always sees the page of the request being handled.
TDeskBand::TDeskBand(Bridge& bridge) : m_bridge(bridge) {}

JsonValue TDeskBand::Handle(const JsonValue& request)
{
    // Only "action" and "page" may appear. The page itself is read through m_bridge.Document(),
    // not from this object.
    RequireMembers(request, {"action", "page"});
    const std::string& action = RequireString(request, "action");
    // "state" only reports and changes no option.
    if (action == "state")
        return popFoldersPopup();
    // Both answer the report's path, or "" when no report was made.
    if (action == "click" || action == "show")
        return JsonValue(MakeReport());
    // The capture tags follow the header's table, and each answers whether a note was stored.
    if (action == "empty")
        return JsonValue(miSelectionClick(10));
    if (action == "selection")
        return JsonValue(miSelectionClick(20));
    if (action == "images")
        return JsonValue(miSelectionClick(30));
    if (action == "page")
        return JsonValue(miSelectionClick(40));
    if (action == "clipboard")
        return JsonValue(miClipboardClick());
    // Toggles the stored flag, then answers the fresh state, so the menu can show the new check
    // without a second request.
    if (action == "confirm") {
        ConfirmClick();
        return popFoldersPopup();
    }
    if (action == "folders")
        return JsonValue(AddNewFolder(false));
    // The text of BadRequest becomes the answer's "error".
    throw BadRequest{"unknown band action " + action};
}

std::string TDeskBand::UpdateHint()
{
    return "Current folder: \"" + GetShortenDirName(Options().DefFolder) +
           "\"\n\rLeft-click to view content of the folder, Right-click for more";
}

JsonValue TDeskBand::popFoldersPopup()
{
    TOptions& options = Options();
    options.Load();
    // "pageItems" is true only when the request brought a page; without one the menu hides the
    // page items.
    JsonValue state;
    state.Set("hint", UpdateHint());
    state.Set("confirm", options.ConfirmAddNote);
    state.Set("pageItems", m_bridge.Document() != nullptr);
    return state;
}

void TDeskBand::ConfirmClick()
{
    TOptions& options = Options();
    options.Load();
    // A toggle between Load and Save, so two "confirm" requests leave the stored flag as it was.
    options.ConfirmAddNote = !options.ConfirmAddNote;
    options.Save();
}

std::string TDeskBand::PageTitle()
{
    HtmlDocument* document = m_bridge.Document();
    // With no page, the reference title and the folder suggestion fall back to "Untitled".
    return document ? document->Title() : "Untitled";
}

bool TDeskBand::CheckFolders()
{
    const std::string store = Options().FolderToStore;
    bool empty = true;
    // A folder counts only if its name is non-blank after Trim. A list holding nothing but blank
    // names is treated as empty.
    for (const std::string& folder : GetCurFOlders(store, false))
        if (!std::string(Trim(folder)).empty())
            empty = false;
    if (!empty)
        return true;
    Ui::InitGtk();
    // Any answer but Yes ends the capture with false. Yes opens the add-folder dialog in
    // new-folder mode, and that dialog's success decides the result.
    if (MessageBox(nullptr, "There are no existing folders. \r\nWould you like to create a new one?", "Folders",
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    return AddNewFolder(true);
}

bool TDeskBand::miSelectionClick(int tag)
{
    try {
        // The folder check runs before anything is read, so a user who declines to create a folder
        // never sees the note dialog.
        if (!CheckFolders())
            return false;
        int showMode = 0;
        bool editOnAppend = false, selectAll = false;
        std::string charset, baseURL, html;
        HtmlDocument* document = m_bridge.Document();
        switch (tag) {
        case 10:
            editOnAppend = true;
            break;
        case 20:
            // With no page, html stays empty. AddNote then sets PasteFromClipboard, so the dialog
            // takes the clipboard instead.
            if (document)
                html = document->SelectionHtml();
            editOnAppend = Options().AutoEditOnAppend;
            break;
        case 30:
        case 40:
            if (document)
                html = document->BodyInnerHtml();
            // Images set show mode 2 and entire page sets 0. Both set selectAll, so the page is
            // selected after a successful save.
            showMode = tag == 30 ? 2 : 0;
            selectAll = true;
            break;
        default:
            // An unknown tag answers false without any dialog.
            return false;
        }
        // The empty note never carries a base address or charset, even when a page is present.
        if (tag != 10 && document) {
            baseURL = document->LocationHref();
            charset = document->Charset();
        }
        // The band's items as the tree's capture kinds.
        const int kind = tag == 20   ? ZelnotesLib::CaptureSelection
                         : tag == 30 ? ZelnotesLib::CaptureImages
                         : tag == 40 ? ZelnotesLib::CaptureEntirePage
                                     : ZelnotesLib::CaptureEmpty;
        // The document may be null here; it is passed on as it is.
        const std::string styles = ZelnotesLib::PageStylesFor(document, kind, Options().KeepPageStyles);
        // Only the empty note forces the confirm step. isHTML is true, so the collected html
        // reaches the dialog unchanged.
        return AddNote(showMode, editOnAppend, selectAll, charset, PageTitle(), baseURL, html, tag == 10, true, styles);
    } catch (...) {
        DebugM::Log("TfrmNewReport.miSelectionClick");
        return false;
    }
}

bool TDeskBand::miClipboardClick()
{
    try {
        Ui::InitGtk();
        TQuinotesDropTarget target;
        // The clipboard is read before the folder check, so an empty or unreadable clipboard ends
        // with false without asking about folders.
        if (!target.ClipboardGetData())
            return false;
        if (!CheckFolders())
            return false;
        // Title and address come from the clipboard data, while AddNote still takes the reference
        // title from the page. Non-HTML data is converted to HTML in AddNote.
        return AddNote(0, Options().AutoEditOnAppend, false, "", Utf::ToUtf8(target.Title()), Utf::ToUtf8(target.URL()),
                       Utf::ToUtf8(target.HTML()), false, target.IsHTML());
    } catch (...) {
        DebugM::Log("TfrmDeskBandForm.Clipboard1Click");
        return false;
    }
}

bool TDeskBand::AddNote(int showMode, bool editOnAppend, bool selectAllAfterSave, const std::string& charset,
                        const std::string& title, const std::string& baseURL, const std::string& html,
                        bool forceConfirm, bool isHTML, const std::string& pageStyles)
{
    try {
        TOptions& options = Options();
        options.Load();
        const std::string refTitle = PageTitle();
        // Plain text goes through PlainTextToHTML. Empty content (from either path) makes
        // PasteFromClipboard true below.
        const std::string content = isHTML ? html : PlainTextToHTML(Utf::ToUtf16(html));
        auto text = [](const std::string& s) { return VARIANT::String(Utf::ToUtf16(s)); };

        ComPtr<IDispatch> dialog = Automation::Create("ZelnotesLib.ZelnoteAddDlg");
        IDispatch* d = dialog.Get();
        Automation::Put(d, "ForceConfirmAddNote", VARIANT::Bool(forceConfirm));
        Automation::Put(d, "PasteFromClipboard", VARIANT::Bool(content.empty()));
        Automation::Put(d, "BaseURL", text(baseURL));
        Automation::Put(d, "Folder", text(options.DefFolder));
        Automation::Put(d, "RefTitle", text(refTitle));
        Automation::Put(d, "Title", text(title));
        Automation::Put(d, "HTML", text(content));
        Automation::Put(d, "CharSet", text(charset));
        Automation::Put(d, "ShowMode", VARIANT::Int(showMode));
        Automation::Put(d, "AutoEditOnAppend", VARIANT::Bool(editOnAppend));
        Automation::Put(d, "FolderToStore", text(options.FolderToStore));
        Automation::Put(d, "MarkBgColor", VARIANT::Int(options.MarkBgColor));
        Automation::Put(d, "MarkColor", VARIANT::Int(options.MarkColor));
        Automation::Put(d, "SaveImages", VARIANT::Bool(options.SaveImages));
        Automation::Put(d, "AutoAppendNoteMode", VARIANT::Int(options.AutoAppendNoteMode));
        Automation::Put(d, "ConfirmAddNote", VARIANT::Bool(options.ConfirmAddNote));
        Automation::Put(d, "PrevFolder", text(options.PrevFolder));
        Automation::Put(d, "PrevTitle", text(options.PrevTitle));
        Automation::Put(d, "NewNote", VARIANT::Bool(true));
        Automation::Put(d, "PrevBaseURL", text(options.PrevBaseURL));
        Automation::Put(d, "PageStyles", text(pageStyles));
        // Every property is set before Show, and all results are read after it returns.
        Automation::Call(d, "Show");

        NoteRequest values;
        // Success and AutoAppendNoteMode are read whatever the outcome; the other fields only when
        // the note was accepted.
        values.Success = Automation::GetBool(d, "Success");
        values.AutoAppendNoteMode = Automation::GetInt(d, "AutoAppendNoteMode");
        values.FolderToStore = options.FolderToStore;
        if (values.Success) {
            values.Title = Automation::GetString(d, "Title");
            values.Folder = Automation::GetString(d, "Folder");
            values.RefTitle = Automation::GetString(d, "RefTitle");
            values.Comments = Automation::GetString(d, "Comments");
            values.BaseURL = Automation::GetString(d, "BaseURL");
            values.ConfirmAddNote = Automation::GetBool(d, "ConfirmAddNote");
            values.PrevFolder = Automation::GetString(d, "PrevFolder");
            values.PrevTitle = Automation::GetString(d, "PrevTitle");
            values.PrevBaseURL = Automation::GetString(d, "PrevBaseURL");
            if (HtmlDocument* document = m_bridge.Document()) {
                // Select-all runs before marking, so for image and page captures the marking
                // covers the whole body, not the user's selection.
                if (selectAllAfterSave)
                    document->Exec(HtmlDocument::CmdSelectAll);
                if (options.MarkSelection)
                    MarkSelection(document, options.MarkBgColor, options.MarkColor);
            }
        }
        // Results are stored on failure too, with Success false, the mode and the folder store.
        NoteCapture::StoreResults(values, options, false);
        return values.Success;
    } catch (...) {
        DebugM::Log("TfrmDeskBandForm.AddNote");
        return false;
    }
}

std::string TDeskBand::FolderSuggestion(const std::string& title)
{
    // Example: a 70-unit title with a space at index 55 is cut to 60 units, then back to 56,
    // keeping the space, which Trim later drops.
    std::u16string text = Utf::ToUtf16(title);
    if (text.size() > 60) {
        text.resize(60);
        std::size_t cut = 0;
        // Scans indices 59 down to 49 for a space. cut is one past the first space found.
        for (std::size_t i = 60; i-- > 49;)
            if (text[i] == u' ') {
                cut = i + 1;
                break;
            }
        // When none of those indices holds a space, cut stays 0, the text becomes empty and the
        // result is "Untitled".
        text.resize(cut);
    }
    // Tags are stripped, then DelSpace1, MakeValidFileName and Trim run in that order; an empty
    // result falls back to "Untitled".
    std::string name = std::string(Trim(MakeValidFileName(DelSpace1(TagKiller(Utf::ToUtf8(text))))));
    return name.empty() ? "Untitled" : name;
}

bool TDeskBand::AddNewFolder(bool newFolder)
{
    try {
        TOptions& options = Options();
        ComPtr<IDispatch> dialog = Automation::Create("ZelnotesLib.ZelnotesAddFolderDlg");
        IDispatch* d = dialog.Get();
        // The dialog starts from the current default folder and a name suggested from the page
        // title.
        Automation::Put(d, "DefFolder", VARIANT::String(Utf::ToUtf16(options.DefFolder)));
        Automation::Put(d, "Title", VARIANT::String(Utf::ToUtf16(FolderSuggestion(PageTitle()))));
        Automation::Put(d, "NewFolder", VARIANT::Bool(newFolder));
        Automation::Put(d, "FolderToStore", VARIANT::String(Utf::ToUtf16(options.FolderToStore)));
        Automation::Put(d, "AddFromCurrent", VARIANT::Bool(false));
        Automation::Call(d, "Show");
        const bool success = Automation::GetBool(d, "Success");
        if (success) {
            // Load runs right before the change, so Save writes the new DefFolder onto freshly
            // loaded options. The dialog's Title becomes that default folder.
            options.Load();
            options.DefFolder = Automation::GetString(d, "Title");
            options.Save();
        }
        return success;
    } catch (...) {
        DebugM::Log("TfrmDeskBandForm.NewClick");
        return false;
    }
}

std::string TDeskBand::MakeReport()
{
    try {
        TOptions& options = Options();
        options.Load();
        // The tree's folder report, shown in a new tab.
        const std::string report =
            m_bridge.Panel().Commands().MakeReport(GetLasDirNameInPath(options.DefFolder), options.DefFolder, false);
        // An empty path means no report, so nothing is opened. Otherwise the file: address is
        // opened in a new tab through the bridge, which sends it back in the answer's "open".
        if (!report.empty())
            m_bridge.Navigate(FileUrl(report), true);
        return report;
    } catch (...) {
        DebugM::Log("TfrmDeskBandForm.MakeReport");
        return {};
    }
}
