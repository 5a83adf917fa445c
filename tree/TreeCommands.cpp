/*
 * Runs the notes tree's commands that reach past the model: opening notes, folders and help pages,
 * building reports, editing a note's properties, sending, opening in a word processor, adding
 * notes, searching, preferences and favourites import. TTreeCommands works on a TNotesTree and on
 * m_outside, a table of callbacks for the shell, program start, mail, dialogs and progress; the
 * constructor fills it with defaults and also installs OpenNode, AddNote and GetDocTitle into the
 * tree's Commands. Each action reads the focused node's record and works through NoteStore paths
 * and TOptions. Actions that change the store then save the options and call LoadTree so the view
 * follows. Every action catches all exceptions, logs them and returns false or "".
 */
#include "tree/TreeCommands.h"

#include "automation/PageStyles.h"
#include "automation/ZelnotesLib_TLB.h"
#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsFileNames.h"
#include "core/ReportUtilsListing.h"
#include "core/ReportUtilsNoteInfo.h"
#include "core/ReportUtilsRecent.h"
#include "core/ReportUtilsShell.h"
#include "core/ReportUtilsText.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/Utf.h"
#include "platform/htmldoc/HtmlDocument.h"
#include "platform/ui/Ui.h"
#include "reports/RepGenerator.h"
#include "reports/TempReport.h"
#include "search/NoteSearch.h"
#include "search/OndrakFileSearch.h"
#include "tree/FavoritesImport.h"

#include <gio/gio.h>
#include <glib.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace NotesTree {
namespace {

// Fields read by the store (NodeInfo, dialog values) are UTF-16; the tree keeps UTF-8, so each
// field crosses here once.
std::string U8(const std::u16string& text)
{
    return Utf::ToUtf8(text);
}
std::u16string U16(const std::string& text)
{
    return Utf::ToUtf16(text);
}
// The day count TMyNode uses, shown as the regional date and time joined by one blank.
std::string DateTimeText(double dateTime)
{
    return RegionalFormats::FormatDate(dateTime) + " " + RegionalFormats::FormatTime(dateTime);
}

// The headless progress: nothing shown, never cancelled, the main context kept running so that a
// search on its worker can report.
class QuietProgress : public Progress {
public:
    // Only the pump is overridden. Pumping the main context is what lets Search see OnFinish fire
    // while it waits on the search.
    void ProcessMessages(int sleepMs) override { Ui::ProcessMessages(sleepMs); }
};

// A file or folder as an address for the browser; addresses stay as they are.
std::string BrowserAddress(const std::string& target)
{
    // Only absolute paths (a leading "/") become file: URIs. Relative paths, addresses that
    // already have a scheme, and "" are returned unchanged.
    if (target.empty() || target.front() != '/')
        return target;
    // g_filename_to_uri returns NULL when it cannot convert the path; the raw path is then used as
    // the address.
    char* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    std::string address = uri ? uri : target;
    g_free(uri);
    // A folder target such as "/store/Work/" keeps its trailing "/" even when the URI dropped it,
    // so a folder address still ends the way NodeFile gives folders.
    if (!target.empty() && target.back() == '/' && (address.empty() || address.back() != '/'))
        address += '/';
    return address;
}

// Builds argv with program first, then args, then a terminating null, and starts the program with
// g_spawn_async. It searches PATH, runs in workDir (or the current folder when workDir is empty)
// and does not wait for the child.
bool StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& workDir)
{
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which stay alive until g_spawn_async has returned.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    const bool started = g_spawn_async(workDir.empty() ? nullptr : workDir.c_str(), argv.data(), nullptr,
                                       G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
    // A failure is logged and the error freed; the result only tells whether the child was
    // started.
    if (error) {
        DebugM::LogMessage("TfrmMain.StartProgram: " + std::string(error->message));
        g_clear_error(&error);
    }
    return started;
}

// Copies the input values into the note dialog object, shows it, then reads back success and each
// field the dialog may have changed.
void RunNoteDialogObject(ZelnoteAddDlgValues& v)
{
    auto dialog = CoZelnoteAddDlg::Create();
    auto flag = [](bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; };
    dialog->put_NewNote(flag(v.NewNote));
    dialog->put_PasteFromClipboard(flag(v.PasteFromClipboard));
    dialog->put_BaseURL(v.BaseURL);
    dialog->put_ForceConfirmAddNote(flag(v.ForceConfirmAddNote));
    dialog->put_Folder(v.Folder);
    dialog->put_RefTitle(v.RefTitle);
    dialog->put_Title(v.Title);
    dialog->put_Comments(v.Comments);
    dialog->put_HTML(v.HTML);
    dialog->put_CharSet(v.CharSet);
    dialog->put_ShowMode(v.ShowMode);
    dialog->put_AutoEditOnAppend(flag(v.AutoEditOnAppend));
    dialog->put_FolderToStore(v.FolderToStore);
    dialog->put_MarkBgColor(v.MarkBgColor);
    dialog->put_MarkColor(v.MarkColor);
    dialog->put_SaveImages(flag(v.SaveImages));
    dialog->put_ConfirmAddNote(flag(v.ConfirmAddNote));
    dialog->put_AutoAppendNoteMode(v.AutoAppendNoteMode);
    dialog->put_PrevBaseURL(v.PrevBaseURL);
    dialog->put_PrevFolder(v.PrevFolder);
    dialog->put_PrevTitle(v.PrevTitle);
    dialog->put_PageStyles(v.PageStyles);
    dialog->Show();
    // One VARIANT_BOOL is reused for Success, ConfirmAddNote and WasAdded; any value other than
    // VARIANT_FALSE counts as true.
    VARIANT_BOOL b = VARIANT_FALSE;
    dialog->get_Success(&b);
    v.Success = b != VARIANT_FALSE;
    dialog->get_Title(&v.Title);
    dialog->get_Folder(&v.Folder);
    dialog->get_BaseURL(&v.BaseURL);
    dialog->get_RefTitle(&v.RefTitle);
    dialog->get_Comments(&v.Comments);
    dialog->get_ConfirmAddNote(&b);
    v.ConfirmAddNote = b != VARIANT_FALSE;
    dialog->get_AutoAppendNoteMode(&v.AutoAppendNoteMode);
    dialog->get_PrevFolder(&v.PrevFolder);
    dialog->get_PrevTitle(&v.PrevTitle);
    dialog->get_PrevBaseURL(&v.PrevBaseURL);
    dialog->get_WasAdded(&b);
    v.WasAdded = b != VARIANT_FALSE;
}

// Shows the preferences object at the given page; the result is its Success flag.
bool ShowPrefsObject(int page)
{
    auto prefs = CoZelnotesPrefs::Create();
    prefs->Show(page);
    VARIANT_BOOL success = VARIANT_FALSE;
    prefs->get_Success(&success);
    return success != VARIANT_FALSE;
}

// The reporter object gets the store-relative folder and the title that actRepWizardExecute chose.
bool ShowReporterObject(const std::string& folder, const std::string& title)
{
    auto reporter = CoZelnotesReporter::Create();
    reporter->put_Folder(U16(folder));
    reporter->put_Title(U16(title));
    reporter->Show();
    VARIANT_BOOL success = VARIANT_FALSE;
    reporter->get_Success(&success);
    return success != VARIANT_FALSE;
}

void ShowAboutObject()
{
    CoZelnotesPrefs::Create()->ShowAbout();
}

// The references a note makes to its companion folder, moved from oldNote's to newNote's (both
// note files): its absolute file: addresses and its relative ones.
void RelinkCompanion(std::string& html, const std::string& oldNote, const std::string& newNote)
{
    // The stems name the companion folders: "/s/Work/Trip.html" gives "Trip".
    const std::string oldName = fs::path(oldNote).stem().string();
    const std::string newName = fs::path(newNote).stem().string();
    // The replacement is relative to the note's own folder: the new note's companion folder name
    // plus "/".
    const std::string newRelative = NoteStore::CompanionName(newName) + "/";
    const std::string oldDir = NoteStore::CompanionFolder(oldNote).string() + "/";
    for (const std::string& absolute : {BrowserAddress(oldDir), "file://" + oldDir}) {
        // The search resumes after the inserted text, so a replacement is never scanned again,
        // even if it contains the searched string.
        for (std::size_t at = html.find(absolute); at != std::string::npos; at = html.find(absolute, at)) {
            html.replace(at, absolute.size(), newRelative);
            at += newRelative.size();
        }
    }
    // The relative references left over are renamed from the old stem to the new one. Example:
    // moving /s/A/Trip.html to /s/B/Trip2.html turns absolute references into
    // CompanionName("Trip2") + "/", then renames the references made relative with "Trip" to
    // "Trip2".
    RewriteCompanionReferences(html, oldName, newName);
}

// Moves a note's pictures to the companion folder of its new file: the folder renamed when the new
// one does not exist, else each picture it lacks moved in. The old folder goes once it is empty.
void MoveCompanion(const std::string& oldNote, const std::string& newNote)
{
    // Filesystem errors go into ec and are not thrown; only a failed shell copy throws.
    std::error_code ec;
    const fs::path from = NoteStore::CompanionFolder(oldNote);
    const fs::path to = NoteStore::CompanionFolder(newNote);
    // Nothing happens when the old note has no companion folder or both notes share the same one.
    if (!fs::is_directory(from, ec) || from == to)
        return;
    // When the target does not exist, a plain rename is tried first. If it fails, the folder is
    // copied with the shell and then the old one is removed.
    if (!fs::exists(to, ec)) {
        fs::rename(from, to, ec);
        if (!ec)
            return;
        ec.clear();
        if (!ReportUtils::CopyWithShell(from.string(), to.string()))
            throw std::runtime_error("cannot move the pictures to " + to.string());
        fs::remove_all(from, ec);
        return;
    }
    // When the target folder already exists, each entry it lacks is moved in. Entries whose name
    // is already there stay in the old folder.
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const fs::path target = to / entry.path().filename();
        if (!fs::exists(target, ec))
            fs::rename(entry.path(), target, ec);
    }
    ReportUtils::DeleteDir(from.string() + "/");
}

} // namespace

// Help anchors for the movie numbers: 1 and 2 have their own anchors, and any other number falls
// to "#dialog".
std::string MovieHelpPage(int movie)
{
    switch (movie) {
    case 1:
        return "#capture";
    case 2:
        return "#views";
    default:
        return "#dialog";
    }
}

// AskOpenURL, GetClipboard and RunSearchDialog are not assigned here; until the host sets them,
// the actions that need them do nothing.
TTreeCommands::TTreeCommands(TNotesTree& tree) : m_tree(tree)
{
    m_outside.OpenWithShell = [](const std::string& target) { return ReportUtils::FireURL(target); };
    m_outside.StartProgram = StartDetached;
    m_outside.SendLetter = [](const Letter& l) {
        return ReportUtils::SendLetter(l.FromAddress, l.FromName, l.Recipients, l.Subject, l.Body, l.Attachments);
    };
    m_outside.RunNoteDialog = RunNoteDialogObject;
    m_outside.ShowPrefs = ShowPrefsObject;
    m_outside.ShowReporter = ShowReporterObject;
    m_outside.ShowAbout = ShowAboutObject;
    m_outside.ShowProgress = [](const std::string&, const std::string&) -> std::unique_ptr<Progress> {
        return std::make_unique<QuietProgress>();
    };
    // A click on a note opens it in a new window unless ShowSnippetInBrowserWindow is set. These
    // lambdas capture this, so the tree must not call them after this object is gone.
    m_tree.Cmds().OpenNode = [this](NodeId node) {
        OpenNodeWindow(node, !m_tree.Options().ShowSnippetInBrowserWindow);
    };
    // Dropped content carries no charset, so AddNote gets an empty one.
    m_tree.Cmds().AddNote = [this](int mode, const std::string& html, const std::string& title, const std::string& url,
                                   const std::string& folder) { AddNote(mode, html, {}, title, url, folder); };
    // The host's own GetDocTitle is kept when set. The default reads the browser document's title
    // and gives "Untitled" when there is no document or its title is empty.
    if (!m_tree.Cmds().GetDocTitle)
        m_tree.Cmds().GetDocTitle = [this] {
            HtmlDocument* doc = m_tree.GetDoc();
            const std::string title = doc ? doc->Title() : std::string();
            return title.empty() ? std::string("Untitled") : title;
        };
}

const TMyNode* TTreeCommands::FocusedRecord() const
{
    return m_tree.Record(m_tree.Focused());
}

std::string TTreeCommands::NoteFileOf(NodeId note) const
{
    return m_tree.NodeFile(note);
}

// Falls back to a QuietProgress when the host supplies none or returns null, so callers use the
// result without checking it.
std::unique_ptr<Progress> TTreeCommands::StartProgress(const std::string& caption, const std::string& text)
{
    std::unique_ptr<Progress> progress;
    if (m_outside.ShowProgress)
        progress = m_outside.ShowProgress(caption, text);
    return progress ? std::move(progress) : std::make_unique<QuietProgress>();
}

// With a browser, the target goes as a browser address. Otherwise the shell gets the raw target,
// and with neither nothing happens.
void TTreeCommands::Show(const std::string& target, bool newWindow)
{
    if (WebBrowser* browser = m_tree.GetBrowser())
        browser->Navigate(BrowserAddress(target), newWindow);
    else if (m_outside.OpenWithShell)
        m_outside.OpenWithShell(target);
}

// A folder opens as its generated report; a note opens as its page.
void TTreeCommands::actOpenNodeExecute()
{
    try {
        const NodeId node = m_tree.Focused();
        const TMyNode* record = m_tree.Record(node);
        if (!record)
            return;
        if (record->IsFolder)
            MakeReport(record->Name, m_tree.GetNodePath(node), true);
        else
            OpenNodeWindow(node, !m_tree.Options().ShowSnippetInBrowserWindow);
    } catch (...) {
        DebugM::Log("TfrmMain.actOpenNodeExcute");
    }
}

// Picks what to show. A folder shows its directory (NodeFile ends in "/"). A node whose parent
// path is "" shows the store root. Any other note shows its file, or a templated temporary page
// when UseTemplatesForNotes is set. Returns the shown target, or "" on failure.
std::string TTreeCommands::OpenNodeWindow(NodeId node, bool newWindow)
{
    try {
        const TMyNode* record = m_tree.Record(node);
        if (!record)
            return {};
        std::string target;
        if (record->IsFolder) {
            target = m_tree.NodeFile(node);
        } else if (m_tree.GetNodePath(m_tree.Parent(node)).empty()) {
            target = NoteStore(m_tree.Options().FolderToStore).Root();
        } else {
            const std::string file = NoteFileOf(node);
            target = m_tree.Options().UseTemplatesForNotes ? MakeNoteForViewUsingTemplate(file) : file;
        }
        if (target.empty())
            return {};
        Show(target, newWindow);
        return target;
    } catch (...) {
        DebugM::Log("TfrmMain.OpenNodeWindow");
        return {};
    }
}

// Renders one note through the default notes template into a temporary page and returns that
// page's path. Returns "" when the info block, the template or the output fails.
std::string TTreeCommands::MakeNoteForViewUsingTemplate(const std::string& file)
{
    try {
        const TOptions& options = m_tree.Options();
        TRepGenerator generator;
        generator.UseFolderReportSettings();
        generator.NoteOnly = true;
        const std::string templatePath = TRepGenerator::TemplatePath(options.AppPath, ReportUtils::TemplateKind::Notes,
                                                                     options.SimpleNoteDefTemplate);
        ReportUtils::NodeInfo info;
        if (!ReportUtils::LoadNodeFromFile(file, info, true))
            return {};
        const std::string date = RegionalFormats::FormatDate(info.DateTime);
        const std::string time = RegionalFormats::FormatTime(info.DateTime);
        if (!generator.Initialize(templatePath, U8(info.OriginalTitle), {}, {}, {}, {}, {}, date, time))
            return {};
        generator.AddNote(file, U8(info.Name), U8(info.OriginalTitle), U8(info.OriginalURL), U8(info.Comments), date,
                          time);
        std::vector<std::string> lines;
        if (!generator.FinalizeToStrings(lines))
            return {};
        return TempReport::Write(lines);
    } catch (...) {
        DebugM::Log("TfrmMain.MakeNoteForViewUsingTemplate");
        return {};
    }
}

// name is the report's title and path the folder's store-relative path ("" for the root). The
// report is written to a temporary file whose path is returned; open also shows it.
std::string TTreeCommands::MakeReport(std::string name, std::string path, bool open)
{
    try {
        TOptions& options = m_tree.Options();
        const auto progress = StartProgress("Generating report...", "Generating report... \nPlease, wait....");
        std::string out;
        // Every exit completes the progress. out is still "" on the early exits, so those return
        // an empty path.
        auto finish = [&] {
            progress->Complete();
            return out;
        };
        TRepGenerator generator;
        generator.UseFolderReportSettings();
        const NoteStore store(options.FolderToStore);
        const std::string dir = path.empty() ? store.Root() : store.FolderPath(path);
        ReportUtils::NodeInfo folder;
        // A directory that does not load as a folder record yields no report.
        if (!ReportUtils::LoadNodeFromFile(dir, folder, true) || !folder.IsFolder)
            return finish();
        progress->ProcessMessages(1);
        if (progress->Cancelled())
            return finish();
        const std::string templatePath = TRepGenerator::TemplatePath(
            options.AppPath, ReportUtils::TemplateKind::Reports, options.SimpleReportDefTemplate);
        if (!generator.Initialize(templatePath, name, {}, {}, {}, {}, {}, RegionalFormats::FormatDate(folder.DateTime),
                                  RegionalFormats::FormatTime(folder.DateTime)))
            return finish();
        std::vector<std::string> files;
        // The folder's own .html notes, put into the order the note sorting settings give.
        ReportUtils::MyAdvBuildFileList(dir + "*.html", ReportUtils::faAnyFile, files, true, false, false);
        ReportUtils::SortFileList(files, options.NoteSortingMode, options.InversedSorting);
        // One step per note plus one for writing the report: 4 notes give a maximum of 5.
        progress->SetMax(static_cast<int>(files.size()) + 1);
        for (const std::string& file : files) {
            ReportUtils::NodeInfo info;
            // The first note that fails to load or to be added ends the loop; the notes before it
            // still go into the report.
            if (!ReportUtils::LoadNodeFromFile(file, info, true))
                break;
            const std::string date = RegionalFormats::FormatDate(info.DateTime);
            const std::string time = RegionalFormats::FormatTime(info.DateTime);
            if (!generator.AddNote(file, U8(info.Name), U8(info.OriginalTitle), U8(info.OriginalURL), U8(info.Comments),
                                   date, time))
                break;
            progress->ProcessMessages(1);
            if (progress->Cancelled())
                break;
            progress->Step();
        }
        // A cancelled report writes no file and returns "".
        if (progress->Cancelled())
            return finish();
        std::vector<std::string> lines;
        if (generator.FinalizeToStrings(lines)) {
            out = TempReport::Write(lines);
            progress->Step();
        }
        finish();
        // Shown in the browser when there is one, else handed to the shell.
        if (open && !out.empty()) {
            if (m_tree.GetBrowser())
                Show(out, !options.ShowSnippetInBrowserWindow);
            else if (m_outside.OpenWithShell)
                m_outside.OpenWithShell(out);
        }
        return out;
    } catch (...) {
        DebugM::Log("TfrmMain.MakeReport");
        return {};
    }
}

// A folder opens its directory in a new window. For a note, the host's AskOpenURL decides: Cancel
// stops, NewWindow opens a new browser window, and any other answer uses the current one. The
// shell ignores the choice.
void TTreeCommands::actOpenSourceURLExecute()
{
    try {
        const NodeId node = m_tree.Focused();
        const TMyNode* record = m_tree.Record(node);
        if (!record)
            return;
        if (record->IsFolder) {
            OpenNodeWindow(node, true);
            return;
        }
        if (!m_outside.AskOpenURL)
            return;
        const std::string url = record->OriginalURL;
        const OpenURLChoice choice = m_outside.AskOpenURL(url);
        if (choice == OpenURLChoice::Cancel)
            return;
        if (WebBrowser* browser = m_tree.GetBrowser())
            browser->Navigate(url, choice == OpenURLChoice::NewWindow);
        else if (m_outside.OpenWithShell)
            m_outside.OpenWithShell(url);
    } catch (...) {
        DebugM::Log("TfrmMain.actOpenSourceURLExecute");
    }
}

// Splits off a "#fragment": "/app/Help/quihelp.html#capture" checks that "/app/Help/quihelp.html"
// exists, then navigates to its URI plus "#capture". The shell gets the plain file when there is
// no fragment. Returns false when the file is missing.
bool TTreeCommands::OpenURL(const std::string& path, bool newWindow)
{
    try {
        const std::size_t hash = path.find('#');
        const std::string file = path.substr(0, hash);
        std::error_code ec;
        if (file.empty() || !fs::exists(file, ec))
            return false;
        const std::string address = BrowserAddress(file) + (hash == std::string::npos ? "" : path.substr(hash));
        if (WebBrowser* browser = m_tree.GetBrowser())
            browser->Navigate(address, newWindow);
        else if (m_outside.OpenWithShell)
            return m_outside.OpenWithShell(hash == std::string::npos ? file : address);
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.OpenURL");
        return false;
    }
}

void TTreeCommands::actHelpIndexExecute()
{
    // The help page lives under AppPath.
    OpenURL(NoteStore::WithTrailingSlash(m_tree.Options().AppPath) + "Help/quihelp.html", false);
}

void TTreeCommands::actOpenNIndexExecute()
{
    // The index page is looked for where IndexFolder says UpdateIndex writes it. If it was never
    // written, OpenURL returns false and nothing opens.
    OpenURL(m_tree.IndexFolder() + "index.html", !m_tree.Options().ShowSnippetInBrowserWindow);
}

void TTreeCommands::actOpenRIndexExecute()
{
    OpenURL(NoteStore::WithTrailingSlash(m_tree.Options().AppPath) + "rindex.html",
            !m_tree.Options().ShowSnippetInBrowserWindow);
}

// Edits a note's properties through the note dialog; folders are refused. When the title or folder
// changes, the note is expected under its new path after the dialog, and the old file, its
// pictures and its references follow it there.
bool TTreeCommands::actShowPropsExecute()
{
    try {
        const NodeId node = m_tree.Focused();
        const TMyNode* record = m_tree.Record(node);
        if (!record || record->IsFolder || !m_outside.RunNoteDialog)
            return false;
        TOptions& options = m_tree.Options();
        const NoteStore store(options.FolderToStore);
        const std::string oldFolder = m_tree.GetNodePath(m_tree.Parent(node));
        const std::string file = NoteFileOf(node);
        // The record is refreshed from the file first, so the dialog starts from what is stored
        // rather than from a stale tree.
        TMyNode refreshed = *record;
        ReportUtils::NodeInfo info;
        if (ReportUtils::LoadNodeFromFile(file, info, true)) {
            refreshed.Comments = U8(info.Comments);
            refreshed.DateTime = info.DateTime;
            refreshed.OriginalTitle = U8(info.OriginalTitle);
            refreshed.OriginalURL = U8(info.OriginalURL);
            m_tree.UpdateRecord(node, refreshed);
        }

        ZelnoteAddDlgValues values;
        values.NewNote = false;
        values.Folder = U16(oldFolder);
        values.BaseURL = U16(refreshed.OriginalURL);
        values.Title = U16(refreshed.Name);
        values.RefTitle = U16(refreshed.OriginalTitle);
        values.PasteFromClipboard = false;
        values.Comments = U16(refreshed.Comments);
        values.FolderToStore = U16(store.Root());
        values.CharSet.clear();
        values.AutoEditOnAppend = true;
        values.MarkBgColor = options.MarkBgColor;
        values.MarkColor = options.MarkColor;
        values.SaveImages = options.SaveImages;
        try {
            // The note's HTML is read up to 64 MiB (64 << 20 = 67,108,864 bytes). A read failure
            // is logged and the dialog gets empty HTML.
            values.HTML = U16(FileIo::ReadWholeFile(file, std::size_t(64) << 20));
        } catch (...) {
            DebugM::Log("TfrmMain.ActShowPropsExecute.1");
        }
        values.ShowMode = 0;
        values.ConfirmAddNote = options.ConfirmAddNote;
        values.AutoAppendNoteMode = options.AutoAppendNoteMode;
        values.PrevFolder = U16(options.PrevFolder);
        values.PrevTitle = U16(options.PrevTitle);
        values.PrevBaseURL = U16(options.PrevBaseURL);
        m_outside.RunNoteDialog(values);
        if (!values.Success)
            return false;

        const std::string title = U8(values.Title);
        const std::string folder = U8(values.Folder);
        // A change of either title or folder counts as a move.
        const bool moved = title != refreshed.Name || folder != oldFolder;
        std::string target = file;
        if (moved) {
            target = store.NotePath(folder, title);
            std::error_code ec;
            // The old note goes only once the dialog has written the new one.
            if (target != file && fs::is_regular_file(target, ec)) {
                MoveCompanion(file, target);
                std::string html = FileIo::ReadWholeFile(target, std::size_t(64) << 20);
                const std::string before = html;
                RelinkCompanion(html, file, target);
                if (html != before && !AtomicFile::Write(target, html))
                    DebugM::LogMessage("TfrmMain.actShowPropsExecute: the picture references could not be rewritten");
                // The old note and its companion folder go only after the pictures were moved and
                // relinked.
                fs::remove(file, ec);
                ReportUtils::DeleteDir(NoteStore::CompanionFolder(file).string() + "/");
            } else if (target != file) {
                DebugM::LogMessage("TfrmMain.actShowPropsExecute: the note was not written under its new name");
                target = file;
            }
        }
        // The info block takes its name from the stem of the file it ends up in, keeps the
        // original title and date, and takes the address and comments from the dialog.
        ReportUtils::SaveNodeToXML(target, fs::path(target).stem().string(), refreshed.OriginalTitle,
                                   U8(values.BaseURL), refreshed.DateTime, U8(values.Comments));
        // DefFolder follows the dialog's folder even when it did not change.
        options.DefFolder = folder;
        options.ConfirmAddNote = values.ConfirmAddNote;
        options.AutoAppendNoteMode = static_cast<TAutoAppendNoteMode>(values.AutoAppendNoteMode);
        options.PrevFolder = U8(values.PrevFolder);
        options.PrevTitle = U8(values.PrevTitle);
        options.PrevBaseURL = U8(values.PrevBaseURL);
        options.Save();
        // A moved note changes its place in the tree, so the whole tree is reloaded. Otherwise
        // only the record is updated in place.
        if (moved) {
            m_tree.LoadTree(true);
        } else {
            refreshed.OriginalURL = U8(values.BaseURL);
            refreshed.Comments = U8(values.Comments);
            m_tree.UpdateRecord(node, refreshed);
        }
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.actShowPropsExecute");
        return false;
    }
}

// Mails the focused node as an attachment: a folder as its report, a note as its file or templated
// page.
bool TTreeCommands::actSendExecute()
{
    try {
        const NodeId node = m_tree.Focused();
        const TMyNode* record = m_tree.Record(node);
        if (!record || !m_outside.SendLetter)
            return false;
        const TMyNode current = *record;
        TOptions& options = m_tree.Options();
        // The loop repeats until FromEmail is not blank. Each round asks; any answer other than
        // Yes, or no preferences dialog, ends the send with false.
        while (ReportUtils::IsBlank(options.FromEmail)) {
            const int answer = MessageBox(m_owner,
                                          "You have to enter your e-mail address to be used for replies.\r\n"
                                          "Would you like to enter it now?",
                                          "E-mail", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer != IDYES || !m_outside.ShowPrefs)
                return false;
            // Saved before the dialog so it sees the current settings, and loaded after it
            // succeeds so the address it stored is read back.
            options.Save();
            if (m_outside.ShowPrefs(3))
                options.Load();
        }
        std::string file, body;
        // The folder's report is built but not opened. The body is filled only when SendAsAttach
        // is set.
        if (current.IsFolder) {
            file = MakeReport(current.Name, m_tree.GetNodePath(node), false);
            if (options.SendAsAttach)
                body = "Title: " + current.Name + " " + "Created on " + DateTimeText(RegionalFormats::Now());
        } else {
            // A note's details go into the body only when both SendAsAttach and
            // IncludeNoteInfoInEmail are set.
            if (options.SendAsAttach && options.IncludeNoteInfoInEmail) {
                body = "Title: " + current.Name + "\n" + "Original URL: " + current.OriginalURL + "\n";
                if (!current.OriginalTitle.empty())
                    body += "Original title: " + current.OriginalTitle + "\n";
                body += "Date: " + DateTimeText(current.DateTime) + "\n" + "Comments: " + current.Comments;
            }
            file = NoteFileOf(node);
            if (options.UseTemplatesForNotes)
                file = MakeNoteForViewUsingTemplate(file);
        }
        Letter letter;
        letter.FromAddress = options.FromEmail;
        letter.FromName = options.FromName;
        letter.Subject = current.Name;
        letter.Body = body;
        // An empty path (a report or template that failed) sends the letter without an attachment.
        if (!file.empty())
            letter.Attachments.push_back(file);
        return m_outside.SendLetter(letter);
    } catch (...) {
        DebugM::Log("frmMain.actSendExecute");
        return false;
    }
}

// The result is cached in m_wordProcessor on the first call, even when nothing is found (Path
// stays ""), so later calls do not search again. emplace comes first, so a throw also leaves an
// empty entry cached.
const WordProcessor& TTreeCommands::FindWordProcessor()
{
    if (m_wordProcessor)
        return *m_wordProcessor;
    m_wordProcessor.emplace();
    try {
        // .odt is tried before .doc; the first association whose program is found in PATH wins.
        for (const char* extension : {".odt", ".doc"}) {
            const std::string command = ReportUtils::GetProgramAssociation(extension);
            gchar** argv = nullptr;
            // The association command is parsed shell-style; its first word is the program.
            if (command.empty() || !g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr))
                continue;
            const std::string program = argv[0] ? argv[0] : "";
            g_strfreev(argv);
            gchar* found = program.empty() ? nullptr : g_find_program_in_path(program.c_str());
            const bool exists = found != nullptr;
            g_free(found);
            if (!exists)
                continue;
            // Path keeps the whole command line. Name starts as the program's file name and is
            // replaced by GIO's display name of the default application for that MIME type, when
            // one exists.
            m_wordProcessor->Path = command;
            m_wordProcessor->Name = fs::path(program).filename().string();
            gchar* type = g_content_type_from_mime_type(
                std::string(extension) == ".odt" ? "application/vnd.oasis.opendocument.text" : "application/msword");
            if (GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr) {
                if (const char* name = g_app_info_get_name(app))
                    m_wordProcessor->Name = name;
                g_object_unref(app);
            }
            g_free(type);
            break;
        }
    } catch (...) {
        DebugM::Log("TfrmMain.actOpenWithMSWord");
    }
    return *m_wordProcessor;
}

// Opens the focused note's file, or a folder's generated report, in the word processor
// FindWordProcessor found.
bool TTreeCommands::actOpenWithMSWordExecute()
{
    try {
        const WordProcessor& word = FindWordProcessor();
        const NodeId node = m_tree.Focused();
        const TMyNode* record = m_tree.Record(node);
        if (word.Path.empty() || !record || !m_outside.StartProgram)
            return false;
        const std::string file =
            record->IsFolder ? MakeReport(record->Name, m_tree.GetNodePath(node), false) : NoteFileOf(node);
        std::error_code ec;
        if (file.empty() || !fs::is_regular_file(file, ec))
            return false;
        gchar** argv = nullptr;
        // The command is split again: its extra words are kept and the file goes last, run in the
        // file's folder. Example: "soffice --writer" with /s/Work/Trip.html gives program
        // "soffice", args {"--writer", "/s/Work/Trip.html"} and workDir /s/Work.
        if (!g_shell_parse_argv(word.Path.c_str(), nullptr, &argv, nullptr))
            return false;
        std::vector<std::string> args;
        for (gchar** a = argv + 1; *a; ++a)
            args.emplace_back(*a);
        const std::string program = argv[0];
        g_strfreev(argv);
        args.push_back(file);
        return m_outside.StartProgram(program, args, fs::path(file).parent_path().string());
    } catch (...) {
        DebugM::Log("TfrmMain.actOpenWithMSWord");
        return false;
    }
}

// Any tag but 30 is passed on as the capture mode with no content. Tag 30 takes HTML and address
// from the host's clipboard callback and adds them as mode 80, the mode the tree gives dropped
// content.
bool TTreeCommands::actAddSelectionExecute(int tag)
{
    try {
        if (tag != 30)
            return AddNote(tag, {}, {}, {}, {}, {});
        std::string html, url;
        if (!m_outside.GetClipboard || !m_outside.GetClipboard(html, url))
            return false;
        return AddNote(80, html, {}, {}, url, {});
    } catch (...) {
        DebugM::Log("TfrmMain.actAddSelectionExecute");
        return false;
    }
}

// Runs the note dialog for a capture. The capture mode picks the content, and an empty folder
// means DefFolder. On success, the info block is written and the tree reloaded.
bool TTreeCommands::AddNote(int mode, const std::string& html, const std::string& charset, const std::string& refTitle,
                            const std::string& baseURL, const std::string& folder)
{
    try {
        if (!m_outside.RunNoteDialog)
            return false;
        TOptions& options = m_tree.Options();
        std::string target = folder;
        // With no top-level folder there is nowhere to store a note, so the user is offered a new
        // folder named after the page.
        if (m_tree.Children(RootNode).empty()) {
            if (MessageBox(m_owner, "There are no existing folders. \r\nWould you like to create a new one?", "Folders",
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
                return false;
            const std::string title = m_tree.Cmds().GetDocTitle ? m_tree.Cmds().GetDocTitle() : "Untitled";
            if (!m_tree.DoADdNewFolder(title, false))
                return false;
            // The capture goes into the folder just made.
            target = options.DefFolder;
        }
        if (target.empty())
            target = options.DefFolder;

        std::string content = html, title = refTitle, address = baseURL, pageCharset = charset;
        // The browser's page is read only for modes below 70. For those modes, its address, title
        // and charset replace the given ones; modes from 70 up, such as drops, keep what they were
        // given.
        HtmlDocument* doc = mode < 70 ? m_tree.GetDoc() : nullptr;
        if (doc) {
            address = doc->LocationHref();
            title = doc->Title();
            pageCharset = doc->Charset();
        }
        // Mode 10 takes the page selection (empty if reading it throws), 20 stores no content, 50
        // and 60 take the body HTML with 50 renaming the title, and other modes keep the given
        // HTML.
        switch (mode) {
        case 10:
            try {
                content = doc ? doc->SelectionHtml() : std::string();
            } catch (...) {
                content.clear();
                DebugM::Log("TfrmMain.AddNote.1");
            }
            break;
        case 20:
            content.clear();
            break;
        case 50:
            title = "Images from " + title;
            content = doc ? doc->BodyInnerHtml() : std::string();
            break;
        case 60:
            content = doc ? doc->BodyInnerHtml() : std::string();
            break;
        default:
            break;
        }

        ZelnoteAddDlgValues values;
        values.PasteFromClipboard = false;
        values.BaseURL = U16(address);
        values.ForceConfirmAddNote = mode == 20;
        values.Folder = U16(target);
        // DefFolder is set before the dialog and saved at the end, even when the dialog is
        // cancelled.
        options.DefFolder = target;
        values.RefTitle = U16(title);
        // Only modes 50, 60 and 80 prefill the note's title; the others give the dialog only the
        // reference title.
        if (mode == 50 || mode == 60 || mode == 80)
            values.Title = U16(title);
        values.HTML = U16(content);
        values.PageStyles = U16(ZelnotesLib::PageStylesFor(doc, mode, options.KeepPageStyles));
        values.CharSet = U16(pageCharset);
        values.ShowMode = mode == 50 ? 2 : 0;
        // Mode 20 always edits on append, modes 50 and 60 never do, and the rest follow the
        // option.
        values.AutoEditOnAppend = mode == 20 ? true : (mode == 50 || mode == 60) ? false : options.AutoEditOnAppend;
        values.FolderToStore = U16(NoteStore(options.FolderToStore).Root());
        values.MarkBgColor = options.MarkBgColor;
        values.MarkColor = options.MarkColor;
        values.SaveImages = options.SaveImages;
        values.ConfirmAddNote = options.ConfirmAddNote;
        values.AutoAppendNoteMode = options.AutoAppendNoteMode;
        values.PrevBaseURL = U16(options.PrevBaseURL);
        values.PrevFolder = U16(options.PrevFolder);
        values.PrevTitle = U16(options.PrevTitle);
        m_outside.RunNoteDialog(values);

        if (values.Success) {
            // The new note's path comes from the folder and title the dialog returned; the info
            // block is written with the current time.
            const std::string file = NoteStore(options.FolderToStore).NotePath(U8(values.Folder), U8(values.Title));
            UpdateNode(file, U8(values.Title), RegionalFormats::Now(), U8(values.Comments), U8(values.BaseURL),
                       U8(values.RefTitle));
            // For modes 50 and 60 the whole page is selected first, so marking covers it all.
            if (HtmlDocument* page = m_tree.GetDoc()) {
                if (mode == 50 || mode == 60)
                    page->Exec(HtmlDocument::CmdSelectAll);
                if (options.MarkSelection)
                    ReportUtils::MarkSelection(page, options.MarkBgColor, options.MarkColor);
            }
            // The chosen folder becomes DefFolder and the newest recent folder. Reloading the
            // recent list and then the tree (expanded) shows the new note's folder.
            options.DefFolder = U8(values.Folder);
            ReportUtils::AddRecentFolder(options.DefFolder, options.MaxRecentFoldersCount);
            m_tree.LoadRecentFolders();
            options.ConfirmAddNote = values.ConfirmAddNote;
            options.PrevFolder = U8(values.PrevFolder);
            options.PrevTitle = U8(values.PrevTitle);
            options.PrevBaseURL = U8(values.PrevBaseURL);
            m_tree.LoadTree(true);
        }
        // AutoAppendNoteMode is kept and saved even when the dialog was cancelled.
        options.AutoAppendNoteMode = static_cast<TAutoAppendNoteMode>(values.AutoAppendNoteMode);
        options.Save();
        return values.Success;
    } catch (...) {
        DebugM::Log("TfrmMain.AddNote");
        return false;
    }
}

// Writes the note's info block; an exception counts as failure.
bool TTreeCommands::UpdateNode(const std::string& file, const std::string& title, double dateTime,
                               const std::string& comments, const std::string& baseURL, const std::string& refTitle)
{
    try {
        return ReportUtils::SaveNodeToXML(file, title, refTitle, baseURL, dateTime, comments);
    } catch (...) {
        DebugM::Log("TfrmMain.UpdateNode");
        return false;
    }
}

// Returns the results folder Search made, or "" when there is no dialog or it is cancelled.
std::string TTreeCommands::actSearchExecute()
{
    try {
        SearchRequest request;
        if (!m_outside.RunSearchDialog || !m_outside.RunSearchDialog(request))
            return {};
        return Search(request);
    } catch (...) {
        DebugM::Log("TfrmMain.actSearch");
        return {};
    }
}

// Searches the folders request.Place selects and copies each hit, with its pictures, into a new
// results folder inside the store. That folder becomes DefFolder and its store-relative path is
// returned, or "" when cancelled, without hits or when the folder cannot be made.
std::string TTreeCommands::Search(const SearchRequest& request)
{
    try {
        TOptions& options = m_tree.Options();
        const NoteStore store(options.FolderToStore);
        std::vector<std::string> hits;
        bool cancelled = false;
        {
            // The block ends the progress before the message box and the copying.
            const auto progress =
                StartProgress("Searching...", "Searching for \"" + request.Keywords + "\"\n\rPlease, wait...");
            progress->SetMax(2);
            const std::vector<std::string> folders =
                NoteSearch::FoldersForPlace(store.Root(), options.DefFolder, request.Place);
            // One step per folder searched.
            progress->SetMax(static_cast<int>(folders.size()));
            TOndrakFileSearch search;
            // done is cleared before each Start and set by OnFinish. The loop pumps messages every
            // 5 ms until the search finishes or the user cancels.
            bool done = true;
            search.OnFinish = [&done](TOndrakFileSearch&) { done = true; };
            search.OnFileFound = [&hits](TOndrakFileSearch&, const std::string& folder, const TSearchRec& entry) {
                hits.push_back(NoteStore::WithTrailingSlash(folder) + entry.Name);
            };
            for (const std::string& folder : folders) {
                NoteSearch::Configure(search, folder, request.Keywords, request.IgnoreCase, false, true);
                done = false;
                search.Start();
                progress->Step();
                while (!done && !progress->Cancelled())
                    progress->ProcessMessages(5);
                done = true;
                // A cancel stops the running search and drops every hit found so far.
                if (progress->Cancelled()) {
                    search.Stop();
                    cancelled = true;
                    break;
                }
            }
            progress->Complete();
        }
        if (cancelled)
            return {};
        if (hits.empty()) {
            MessageBox(m_owner, request.Keywords, "Not Found", MB_OK | MB_ICONINFORMATION);
            return {};
        }
        // The folder name is made valid from the keywords. FindUnusedDirName picks a name not yet
        // taken, and a path that would leave the store is refused.
        const std::string name = NoteStore::NoteName("Search results for '" + request.Keywords + "'");
        const std::string dir = ReportUtils::FindUnusedDirName(store.Root() + name, "-");
        std::error_code ec;
        if (dir.empty() || !NoteStore::StaysInside(dir, store.Root()))
            return {};
        fs::create_directories(dir, ec);
        if (!fs::is_directory(dir, ec))
            return {};
        // DefFolder is store-relative: the root prefix is cut off, so root "/s/" and dir "/s/X"
        // give "X".
        options.DefFolder = dir.substr(store.Root().size());
        options.Save();
        m_tree.LoadTree(false);
        const std::string target = NoteStore::WithTrailingSlash(dir);
        for (const std::string& hit : hits) {
            if (!fs::is_regular_file(hit, ec))
                continue;
            const std::string stem = fs::path(hit).stem().string();
            // Each hit gets a free name in the results folder, so two notes named Trip from
            // different folders do not overwrite each other.
            const std::string copy = ReportUtils::FindUnusedFileName(target + stem, "html", "-");
            if (copy.empty() || !NoteStore::StaysInside(copy, dir) || !ReportUtils::CopyWithShell(hit, copy))
                continue;
            const fs::path companion = NoteStore::CompanionFolder(hit);
            if (!fs::is_directory(companion, ec))
                continue;
            ReportUtils::CopyWithShell(companion.string(), NoteStore::CompanionFolder(copy).string());
            // A copy under another name keeps its pictures in view.
            if (fs::path(copy).stem().string() != stem) {
                std::string html = FileIo::ReadWholeFile(copy, std::size_t(64) << 20);
                if (RewriteCompanionReferences(html, stem, fs::path(copy).stem().string()) > 0)
                    AtomicFile::Write(copy, html);
            }
        }
        m_tree.LoadTree(true);
        return options.DefFolder;
    } catch (...) {
        DebugM::Log("TfrmMain.actSearch");
        return {};
    }
}

// Needs at least one top-level folder. A focused note stands for its parent folder; with nothing
// focused, the reporter gets "" and "Untitled".
bool TTreeCommands::actRepWizardExecute()
{
    try {
        if (m_tree.Children(RootNode).empty() || !m_outside.ShowReporter)
            return false;
        NodeId node = m_tree.Focused();
        const TMyNode* record = m_tree.Record(node);
        if (record && !record->IsFolder) {
            node = m_tree.Parent(node);
            record = m_tree.Record(node);
        }
        const std::string folder = record ? m_tree.GetNodePath(node) : std::string();
        const std::string title = record ? record->Name : std::string("Untitled");
        return m_outside.ShowReporter(folder, title);
    } catch (...) {
        DebugM::Log("TfrmMain.actRepWizardExceute");
        return false;
    }
}

bool TTreeCommands::actShowPrefsExecute()
{
    try {
        if (!m_outside.ShowPrefs)
            return false;
        TOptions& options = m_tree.Options();
        // Saved so the dialog starts from the current settings. After it succeeds they are loaded
        // back and the tree reloaded, so the tree reflects what the dialog stored.
        options.Save();
        if (!m_outside.ShowPrefs(0))
            return false;
        options.Load();
        m_tree.LoadTree(false);
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.actShowPropsExecute");
        return false;
    }
}

void TTreeCommands::actShowConfirmDlgExecute(bool checked)
{
    try {
        TOptions& options = m_tree.Options();
        // Saves only when the value actually changes.
        if (checked != options.ConfirmAddNote) {
            options.ConfirmAddNote = checked;
            options.Save();
        }
    } catch (...) {
        DebugM::Log("TfrmMain.actShowConfirmDlgExecute(");
    }
}

void TTreeCommands::actMovieExecute(int movie)
{
    // The help page with the anchor MovieHelpPage picks.
    OpenURL(NoteStore::WithTrailingSlash(m_tree.Options().AppPath) + "Help/quihelp.html" + MovieHelpPage(movie), false);
}

void TTreeCommands::actWebPageExecute()
{
    // Handed to the shell only; without a shell callback nothing opens.
    if (m_outside.OpenWithShell)
        m_outside.OpenWithShell(WebPageAddress);
}

void TTreeCommands::actEmailExecute()
{
    // Also shell-only, like the web page.
    if (m_outside.OpenWithShell)
        m_outside.OpenWithShell(FeedbackAddress);
}

void TTreeCommands::actAboutExecute()
{
    try {
        if (m_outside.ShowAbout)
            m_outside.ShowAbout();
    } catch (...) {
        DebugM::Log("TfrmMain.actAboutExecute");
    }
}

// Imports favourites into the store. An empty result folder means nothing was imported and nothing
// changes. On success, the imported folder becomes DefFolder and the tree reloads expanded to it;
// the message box has no owner window.
std::string TTreeCommands::actImportFavoritesExecute(const ImportExport::FavoritesSource& source)
{
    try {
        TOptions& options = m_tree.Options();
        const ImportExport::ImportResult result = ImportExport::Import(source, options.FolderToStore);
        if (result.folder.empty())
            return {};
        MessageBox(nullptr, ImportExport::SuccessText(result), "Import", MB_OK | MB_ICONINFORMATION);
        options.DefFolder = result.folder;
        options.Save();
        m_tree.LoadTree(true);
        return result.folder;
    } catch (...) {
        DebugM::Log("TfrmMain.actImportFavoritesExecute");
        return {};
    }
}

} // namespace NotesTree
