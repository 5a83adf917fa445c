/*
 * Tests the tree's command layer over a note store built by TreeFixture, with every outside effect
 * (shell opens, letters, program starts, the note dialog) replaced by lambdas that record their
 * arguments into member vectors. Each test writes notes and folders, calls LoadTree, focuses a
 * node by path, runs an act*Execute command or a helper like MakeReport or Search, then checks the
 * records, the files on disk and the options. Progress windows and message boxes are scripted so
 * cancel paths and yes/no answers can be driven. Searching adds a fixed set of four notes in two
 * folders.
 */
#include "tree/TreeCommands.h"
#include "TreeFixture.h"
#include "capture/note/NoteSession.h"
#include "capture/note/object/NoteCaptureObjects.h"
#include "core/NoteStore.h"
#include "core/ReportUtilsNoteInfo.h"
#include "core/ReportUtilsRecent.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/Registry.h"
#include "platform/Utf.h"
#include "platform/htmldoc/OfflineDocument.h"

#include <gmock/gmock.h>

using namespace NotesTree;
using namespace TreeTest;
using TestEnvironment::ReadFile;
using ::testing::HasSubstr;
using ::testing::Not;
using Strings = std::vector<std::string>;

namespace {

// The host's browser as the commands see it: what it was asked to show, and the page it shows.
class RecordingBrowser : public WebBrowser {
public:
    // Each navigation is kept in order with its new-window flag, so a test can compare the whole
    // sequence at once.
    void Navigate(const std::string& url, bool newWindow) override { shown.emplace_back(url, newWindow); }
    // Null until a test sets page; the capture test gives it a parsed document so page-based
    // capture modes have something to read.
    HtmlDocument* Document() override { return page.get(); }
    std::vector<std::pair<std::string, bool>> shown;
    std::unique_ptr<OfflineDocument> page;
};

// A progress window that is cancelled after a number of steps.
class CancellingProgress : public Progress {
public:
    // With steps = 1 the first Step brings m_left to 0 and Cancelled then answers true, so the
    // command stops after one unit of work.
    explicit CancellingProgress(int steps) : m_left(steps) {}
    void Step() override { --m_left; }
    bool Cancelled() override { return m_left <= 0; }

private:
    int m_left;
};

// The commands over the fixture's store, with an outside world that records instead of starting
// programs: nothing here opens a browser or a mail program.
class TreeCommands : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        fs::create_directories(m_root / "app");
        fs::copy(TestEnvironment::SourceDir() / "data/Templates", m_root / "app/Templates",
                 fs::copy_options::recursive);
        // Templates off makes a plain open hand the note file itself to the shell; the first test
        // relies on this before switching them on.
        m_options.UseTemplatesForNotes = false;
        // A sender address is preset so sending does not stop to ask for one; the send test clears
        // it to drive that question.
        m_options.FromEmail = "me@example.org";
        Outside& world = m_commands.World();
        world.OpenWithShell = [this](const std::string& target) {
            m_shell.push_back(target);
            return true;
        };
        world.SendLetter = [this](const Letter& letter) {
            m_letters.push_back(letter);
            return true;
        };
        world.StartProgram = [this](const std::string& program, const std::vector<std::string>& args,
                                    const std::string& dir) {
            m_started.push_back({program, args, dir});
            return true;
        };
        // The values are recorded before the test's handler runs, so m_dialogs holds what the
        // command passed in, not what the handler changed; with no handler the values come back
        // untouched and the command sees a cancelled dialog.
        world.RunNoteDialog = [this](ZelnoteAddDlgValues& values) {
            m_dialogs.push_back(values);
            if (m_dialog)
                m_dialog(values);
        };
        // Left empty here; tests that reach these commands install their own handler first.
        world.ShowPrefs = nullptr;
        world.ShowReporter = nullptr;
        world.ShowAbout = nullptr;
    }
    // Resolves a store-relative path such as "A/Tips" and makes that node the focused one, which
    // the act*Execute commands act on.
    NodeId Focus(const std::string& path)
    {
        const NodeId node = m_tree.FindNode(path);
        m_tree.SetFocused(node);
        return node;
    }
    // Returns the absolute file path; m_store ends with a separator, so Note("A/Tips.html") gives
    // m_store + "A/Tips.html".
    std::string Note(const std::string& relative, const std::string& page = "<p>x</p>",
                     const std::string& url = "http://u/", const std::string& comments = "")
    {
        TreeFixture::Note(relative, page, url, comments);
        return m_store + relative;
    }
    // Flattens a note's info block to "name|url|comments|date" so one equality checks all four
    // fields; the date goes through the regional format, so expected strings follow that format. A
    // failed load is reported with the file name.
    static std::string Block(const std::string& file)
    {
        ReportUtils::NodeInfo info;
        EXPECT_TRUE(ReportUtils::LoadNodeFromFile(file, info, false)) << file;
        return Utf::ToUtf8(info.Name) + "|" + Utf::ToUtf8(info.OriginalURL) + "|" + Utf::ToUtf8(info.Comments) + "|" +
               RegionalFormats::FormatDate(info.DateTime);
    }

    // One recorded StartProgram call: the program, its arguments and its working directory.
    struct Started {
        std::string program;
        std::vector<std::string> args;
        std::string dir;
    };
    // Built over m_tree, which belongs to the base fixture and is therefore constructed first.
    TTreeCommands m_commands{m_tree};
    std::vector<std::string> m_shell;
    std::vector<Letter> m_letters;
    std::vector<Started> m_started;
    std::vector<ZelnoteAddDlgValues> m_dialogs;
    // Optional behaviour of the note dialog; tests set it to fill in or save values, or reset it
    // to null to cancel.
    std::function<void(ZelnoteAddDlgValues&)> m_dialog;
};

TEST_F(TreeCommands, OpensNotesDirectlyOrThroughTheirTemplateAndFoldersAsDirectories)
{
    const std::string file = Note("A/Tips.html", "<p>the body of tips</p>", "http://site/tips");
    m_tree.LoadTree(false);
    const NodeId note = Focus("A/Tips");

    // No browser: the shell opens the file itself.
    m_commands.actOpenNodeExecute();
    // Neither browser nor templates: the shell receives the note's path unchanged.
    EXPECT_EQ(m_shell, (std::vector<std::string>{file}));

    // Through the chosen note template, or Simple.html when that one is missing.
    m_options.UseTemplatesForNotes = true;
    Strings pages;
    // "Reader" exists in the copied templates and "NoSuchTemplate" does not, so the second pass
    // exercises the fallback; both render into the same tmprep.html.
    for (const std::string name : {"Reader", "NoSuchTemplate"}) {
        m_options.SimpleNoteDefTemplate = name;
        const std::string page = m_commands.OpenNodeWindow(note, false);
        EXPECT_EQ(fs::path(page).filename(), "tmprep.html") << "each rendering replaces the last";
        EXPECT_EQ(m_shell.back(), page);
        pages.push_back(ReadFile(page));
        EXPECT_THAT(pages.back(), HasSubstr("the body of tips"));
    }
    EXPECT_NE(pages[0], pages[1]) << "the chosen template, then Simple.html";

    // With a browser the page goes there, in a new window when asked; a folder is its directory.
    RecordingBrowser browser;
    m_tree.SetBrowser(&browser);
    m_options.UseTemplatesForNotes = false;
    m_options.ShowSnippetInBrowserWindow = false;
    // A click opens the note in the browser in a new window, as the first recorded navigation
    // shows.
    EXPECT_EQ(m_tree.Click(note), TNotesTree::ClickResult::Opened);
    m_commands.OpenNodeWindow(m_tree.FindNode("A"), false);
    ASSERT_EQ(browser.shown.size(), 2u);
    EXPECT_EQ(browser.shown[0], std::make_pair("file://" + file, true));
    // A folder goes to its directory URL with a trailing slash, in the same window.
    EXPECT_EQ(browser.shown[1], std::make_pair("file://" + m_store + "A/", false));
    // One shell open from the plain open plus two template renderings; navigations through the
    // browser add none.
    EXPECT_EQ(m_shell.size(), 3u);
}

TEST_F(TreeCommands, FolderReportGathersTheNotesAndCancelOpensNothing)
{
    Note("A/One.html", "<p>first note</p>");
    Note("A/Two.html", "<p>second note</p>");
    Folder("Empty");
    m_tree.LoadTree(false);
    Focus("A");
    // A focused folder is opened as a generated report, and the shell gets that report's path.
    m_commands.actOpenNodeExecute();
    ASSERT_EQ(m_shell.size(), 1u);
    const std::string report = ReadFile(m_shell[0]);
    EXPECT_THAT(report, HasSubstr("first note"));
    EXPECT_THAT(report, HasSubstr("second note"));

    // A folder without notes: the template's header and footer only.
    const std::string empty = m_commands.MakeReport("Empty", "Empty", false);
    ASSERT_FALSE(empty.empty());
    EXPECT_THAT(ReadFile(empty), Not(HasSubstr("first note")));
    EXPECT_EQ(m_shell.size(), 1u) << "not asked to open";

    // Cancel during the report: no page, nothing opened.
    m_commands.World().ShowProgress = [](const std::string& caption, const std::string&) {
        EXPECT_EQ(caption, "Generating report...");
        return std::make_unique<CancellingProgress>(1);
    };
    EXPECT_EQ(m_commands.MakeReport("A", "A", true), "");
    EXPECT_EQ(m_shell.size(), 1u);
}

TEST_F(TreeCommands, OpenSourceURLAsksWhereAndPagesGoToTheBrowserOrTheShell)
{
    Note("A/Tips.html", "<p>x</p>", "http://site/page?a=1&b=2");
    m_tree.LoadTree(false);
    Focus("A/Tips");
    // One answer is consumed per call, in order: cancel, same window, new window.
    std::vector<OpenURLChoice> answers{OpenURLChoice::Cancel, OpenURLChoice::SameWindow, OpenURLChoice::NewWindow};
    // The address, query string included, reaches the question unchanged.
    m_commands.World().AskOpenURL = [&](const std::string& url) {
        EXPECT_EQ(url, "http://site/page?a=1&b=2");
        const OpenURLChoice answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    RecordingBrowser browser;
    m_tree.SetBrowser(&browser);
    m_commands.actOpenSourceURLExecute(); // Cancel
    m_commands.actOpenSourceURLExecute(); // "Open" (also Escape): the same window
    m_tree.SetBrowser(nullptr);
    // The new-window answer has no browser to go to, so the address goes to the shell.
    m_commands.actOpenSourceURLExecute(); // no browser: the shell
    EXPECT_EQ(browser.shown, (std::vector<std::pair<std::string, bool>>{{"http://site/page?a=1&b=2", false}}));
    EXPECT_EQ(m_shell, (std::vector<std::string>{"http://site/page?a=1&b=2"}));

    // The program's pages open only when they exist.
    EXPECT_FALSE(m_commands.OpenURL(m_root.string() + "/app/rindex.html", true));
    // Writing the help page lets both the help index and the movie command find it.
    TestEnvironment::WriteFile(m_root / "app/Help/quihelp.html", "<p>help</p>");
    m_commands.actHelpIndexExecute();
    m_commands.actMovieExecute(1);
    ASSERT_EQ(m_shell.size(), 3u);
    EXPECT_EQ(m_shell[1], m_root.string() + "/app/Help/quihelp.html");
    // The movie command opens the same help page with an anchor appended.
    EXPECT_THAT(m_shell[2], HasSubstr("quihelp.html#capture"));
}

// The note dialog as the user leaves it: a new title and folder typed, then its own save of the page.
void SaveUnder(ZelnoteAddDlgValues& values, const std::string& title, const std::string& folder)
{
    // Rebuilds a request and a session from the dialog's values, as the dialog would before
    // saving.
    NoteRequest request = NoteCapture::RequestFrom(values);
    NoteSession session(request);
    // The page as the dialog loaded it, from the note's own folder.
    const std::string base = "file://" + session.FolderToStore() + session.Folder() + "/";
    auto page = OfflineDocument::FromString(session.ShownPage(session.FirstContent()), base, "utf-8");
    // The folder changes only after the page is loaded from the old place; ReportBack then carries
    // the saved result back into the dialog's values.
    request.Folder = folder;
    NoteSaveProgress quiet;
    ASSERT_TRUE(session.Save(*page, title, "new comment", false, false, quiet).success);
    NoteCapture::ReportBack(request, values);
}

TEST_F(TreeCommands, EditRewritesTheBlockKeepingTheDateAndARenamedMovedNoteTakesItsPictures)
{
    const std::string old = Note("A/Tips.html", "<p>tips</p><img src=\"Tips.files/p.png\">", "http://site/", "c");
    TestEnvironment::WriteFile(m_store + "A/Tips.files/p.png", "png-bytes");
    Folder("B");
    m_tree.LoadTree(false);
    Focus("A/Tips");

    // OK without changes: only the block changes; the creation date stays.
    m_dialog = [](ZelnoteAddDlgValues& values) {
        values.Comments = u"kept";
        values.Success = true;
    };
    ASSERT_TRUE(m_commands.actShowPropsExecute());
    ASSERT_EQ(m_dialogs.size(), 1u);
    // An edit passes NewNote false with the note's current folder, title and HTML, picture
    // references included.
    EXPECT_FALSE(m_dialogs[0].NewNote);
    EXPECT_EQ(Utf::ToUtf8(m_dialogs[0].Folder), "A");
    EXPECT_EQ(Utf::ToUtf8(m_dialogs[0].Title), "Tips");
    EXPECT_THAT(Utf::ToUtf8(m_dialogs[0].HTML), HasSubstr("Tips.files/p.png"));
    EXPECT_EQ(Block(old), "Tips|http://site/|kept|12/31/03");

    // A new title in another folder: the note moves with its pictures and their references.
    m_dialog = [](ZelnoteAddDlgValues& values) { SaveUnder(values, "Trip", "B"); };
    Focus("A/Tips");
    ASSERT_TRUE(m_commands.actShowPropsExecute());
    EXPECT_FALSE(Exists("A/Tips.html"));
    EXPECT_FALSE(Exists("A/Tips.files"));
    EXPECT_EQ(ReadFile(m_store + "B/Trip.files/p.png"), "png-bytes");
    const std::string moved = ReadFile(m_store + "B/Trip.html");
    EXPECT_THAT(moved, HasSubstr("\"Trip.files/p.png\""));
    EXPECT_THAT(moved, Not(HasSubstr("Tips.files")));
    EXPECT_EQ(Block(m_store + "B/Trip.html"), "Trip|http://site/|new comment|12/31/03");
    // The target folder becomes the default one, and the reloaded tree focuses it.
    EXPECT_EQ(m_options.DefFolder, "B");
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "B") << "the tree was reloaded";

    // A cancelled dialog changes nothing.
    Focus("B/Trip");
    // Without a handler Success stays unset, so the command returns false and the note is left
    // where it is.
    m_dialog = nullptr;
    EXPECT_FALSE(m_commands.actShowPropsExecute());
    EXPECT_TRUE(Exists("B/Trip.html"));
}

TEST_F(TreeCommands, AnEditedNoteKeepsTheStyleSheetsOfItsHeadWhenItMoves)
{
    Note("A/Tips.html",
         "<html><head><link rel=\"stylesheet\" href=\"Tips.files/s.css\"><style>p { margin: 0 }</style></head>"
         "<body><p class=\"x\">tips</p></body></html>");
    TestEnvironment::WriteFile(m_store + "A/Tips.files/s.css", ".x { color: red }");
    Folder("B");
    m_tree.LoadTree(false);
    Focus("A/Tips");
    m_dialog = [](ZelnoteAddDlgValues& values) { SaveUnder(values, "Trip", "B"); };
    ASSERT_TRUE(m_commands.actShowPropsExecute());
    EXPECT_EQ(ReadFile(m_store + "B/Trip.files/s.css"), ".x { color: red }");
    const std::string moved = ReadFile(m_store + "B/Trip.html");
    // The head is everything before the saver's upper-case closing tag; the linked sheet must be
    // renamed and the inline style kept.
    const std::string head = moved.substr(0, moved.find("</HEAD>"));
    EXPECT_THAT(head, HasSubstr("<link rel=\"stylesheet\" href=\"Trip.files/s.css\">"));
    EXPECT_THAT(head, HasSubstr("<style>p { margin: 0 }</style>"));
    EXPECT_THAT(moved, Not(HasSubstr("Tips.files")));
}

TEST_F(TreeCommands, SendAsksForTheSenderAndComposesTheBodyByTheSettings)
{
    Note("A/Tips.html", "<p>x</p>", "http://site/", "my comment");
    m_tree.LoadTree(false);
    Focus("A/Tips");

    // No address yet: No ends the command; Yes opens the e-mail page until one is given.
    m_options.FromEmail.clear();
    {
        // Scripted answers are given in order and each box is recorded; the script ends with this
        // block.
        MessageBoxScript boxes;
        // No ends the command at the first question, so no letter is sent.
        boxes.Answer(IDNO);
        m_commands.World().ShowPrefs = [](int) { return true; };
        EXPECT_FALSE(m_commands.actSendExecute());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "E-mail");
        EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    }
    EXPECT_TRUE(m_letters.empty());
    {
        MessageBoxScript boxes;
        // The first Yes opens preferences without an address, so the question comes again; on the
        // second opening the handler stores the address, and sending goes on.
        boxes.Answer({IDYES, IDYES});
        std::vector<int> pages;
        m_commands.World().ShowPrefs = [&](int page) {
            pages.push_back(page);
            if (pages.size() == 2) {
                TOptions other;
                other.Load();
                other.FromEmail = "me@example.org";
                other.Save();
            }
            return true;
        };
        EXPECT_TRUE(m_commands.actSendExecute());
        // The same preferences page is requested both times.
        EXPECT_EQ(pages, (std::vector<int>{3, 3}));
    }
    ASSERT_EQ(m_letters.size(), 1u);
    const Letter& letter = m_letters[0];
    EXPECT_EQ(letter.Subject, "Tips");
    EXPECT_EQ(letter.Attachments, (std::vector<std::string>{m_store + "A/Tips.html"}));
    // The note's facts, one per line joined by newlines, in the order title, address, original
    // title, date and time, comments.
    EXPECT_EQ(letter.Body, "Title: Tips\nOriginal URL: http://site/\nOriginal title: t\nDate: 12/31/03 " +
                               RegionalFormats::FormatTime(m_tree.Record(m_tree.Focused())->DateTime) +
                               "\nComments: my comment");

    // Without the note's facts the body is empty; a folder's body keeps its title line.
    m_options.IncludeNoteInfoInEmail = false;
    m_commands.actSendExecute();
    EXPECT_EQ(m_letters.back().Body, "");
    // A folder is sent as its generated report, and its body keeps a title line with the creation
    // date.
    Focus("A");
    m_commands.actSendExecute();
    EXPECT_THAT(m_letters.back().Body, HasSubstr("Title: A Created on "));
    EXPECT_EQ(fs::path(m_letters.back().Attachments.at(0)).filename(), "tmprep.html");
    // With neither setting on, the folder's body is empty as well.
    m_options.SendAsAttach = false;
    m_commands.actSendExecute();
    EXPECT_EQ(m_letters.back().Body, "");
}

TEST_F(TreeCommands, WordProcessorOpensTheNoteFileFromItsFolder)
{
    Note("A/Tips.html");
    m_tree.LoadTree(false);
    Focus("A/Tips");
    // Registers an open command for .odt whose quoted program is "true"; FindWordProcessor takes
    // the quoted path, which here is also its name.
    TRegistry reg(Hive::ClassesRoot);
    ASSERT_TRUE(reg.OpenKey(".odt\\shell\\open\\command", true));
    reg.WriteString("", "\"true\" --writer \"%1\"");
    const WordProcessor& word = m_commands.FindWordProcessor();
    EXPECT_EQ(word.Path, "true");
    EXPECT_EQ(word.Name, "true");
    ASSERT_TRUE(m_commands.actOpenWithMSWordExecute());
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].program, "true");
    EXPECT_EQ(m_started[0].args, (Strings{m_store + "A/Tips.html"}));
    // The program starts in the note's folder, given without a trailing separator.
    EXPECT_EQ(m_started[0].dir, m_store + "A");
    // A folder goes as its report.
    Focus("A");
    ASSERT_TRUE(m_commands.actOpenWithMSWordExecute());
    // A folder is handed over as its generated report file.
    EXPECT_EQ(fs::path(m_started.back().args.at(0)).filename(), "tmprep.html");
}

TEST_F(TreeCommands, CapturesGoThroughTheNoteDialogWithTheValuesOfTheirMode)
{
    Folder("Work/Drafts");
    m_options.DefFolder = "Work/Drafts";
    // Off in the options, so the true seen in mode 20 comes from the mode and not from the
    // settings.
    m_options.AutoEditOnAppend = false;
    m_tree.LoadTree(false);
    RecordingBrowser browser;
    // A page with a title and an image, so the image mode can propose a title from it.
    browser.page = OfflineDocument::FromString("<html><head><title>Page T</title></head><body><p>body text</p>"
                                               "<img src=\"a.png\"></body></html>",
                                               "http://site/page.html");
    m_tree.SetBrowser(&browser);

    // "Empty" forces the dialog and edit mode; nothing is saved when it is cancelled, but its
    // append mode is kept.
    m_dialog = [](ZelnoteAddDlgValues& values) { values.AutoAppendNoteMode = 3; };
    EXPECT_FALSE(m_commands.actAddSelectionExecute(20));
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_TRUE(m_dialogs[0].ForceConfirmAddNote);
    EXPECT_TRUE(m_dialogs[0].AutoEditOnAppend);
    EXPECT_TRUE(m_dialogs[0].HTML.empty());
    EXPECT_EQ(Stored().AutoAppendNoteMode, 3);

    // "All Images": the page's body, the images view and a proposed title; saved by the dialog.
    m_dialog = [](ZelnoteAddDlgValues& values) {
        values.Success = true;
        values.Comments = u"about images";
        NoteRequest request = NoteCapture::RequestFrom(values);
        ASSERT_TRUE(SaveNoteSilently(request));
        NoteCapture::ReportBack(request, values);
    };
    ASSERT_TRUE(m_commands.actAddSelectionExecute(50));
    const ZelnoteAddDlgValues& images = m_dialogs[1];
    // The proposed title is "Images from " followed by the page's title.
    EXPECT_EQ(Utf::ToUtf8(images.RefTitle), "Images from Page T");
    EXPECT_EQ(Utf::ToUtf8(images.Title), "Images from Page T");
    EXPECT_EQ(images.ShowMode, 2);
    EXPECT_FALSE(images.AutoEditOnAppend);
    EXPECT_FALSE(images.ForceConfirmAddNote);
    EXPECT_EQ(Utf::ToUtf8(images.BaseURL), "http://site/page.html");
    EXPECT_THAT(Utf::ToUtf8(images.HTML), HasSubstr("body text"));
    EXPECT_EQ(Utf::ToUtf8(images.Folder), "Work/Drafts");
    // The block is the tree's: the dialog's title, the page's address and title.
    EXPECT_THAT(Block(m_store + "Work/Drafts/Images from Page T.html"),
                HasSubstr("Images from Page T|http://site/page.html|"));
    EXPECT_EQ(m_options.DefFolder, "Work/Drafts");
    // After the save the capture folder heads the recent folders and is focused and expanded.
    ASSERT_TRUE(m_tree.LoadRecentFolders());
    EXPECT_EQ(m_tree.RecentFolders().at(0).Path, "Work/Drafts");
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "Work/Drafts");
    EXPECT_TRUE(m_tree.IsExpanded(m_tree.Focused()));

    // Without a page the page items take empty values and still open the dialog.
    m_tree.SetBrowser(nullptr);
    m_dialog = nullptr;
    m_commands.actAddSelectionExecute(10);
    EXPECT_TRUE(m_dialogs.back().HTML.empty());
    EXPECT_TRUE(m_dialogs.back().BaseURL.empty());

    // The clipboard: mode 80 with the clipboard's address; nothing without usable content.
    m_commands.World().GetClipboard = [](std::string&, std::string&) { return false; };
    const std::size_t before = m_dialogs.size();
    EXPECT_FALSE(m_commands.actAddSelectionExecute(30));
    EXPECT_EQ(m_dialogs.size(), before);
    m_commands.World().GetClipboard = [](std::string& html, std::string& url) {
        html = "<b>copied</b>";
        url = "http://copied/";
        return true;
    };
    m_commands.actAddSelectionExecute(30);
    EXPECT_EQ(Utf::ToUtf8(m_dialogs.back().HTML), "<b>copied</b>");
    EXPECT_EQ(Utf::ToUtf8(m_dialogs.back().BaseURL), "http://copied/");
    // Clipboard content comes without a proposed title.
    EXPECT_TRUE(m_dialogs.back().Title.empty());
}

TEST_F(TreeCommands, CaptureIntoAnEmptyTreeAsksForAFolderFirst)
{
    m_tree.LoadTree(false);
    MessageBoxScript boxes;
    // An empty tree asks for a folder first; No ends the capture before any dialog.
    boxes.Answer(IDNO);
    EXPECT_FALSE(m_commands.actAddSelectionExecute(20));
    EXPECT_TRUE(m_dialogs.empty());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Folders");

    boxes.Answer(IDYES);
    // Yes runs the folder dialog with "Untitled" as its title, and the chosen folder is handed to
    // the note dialog.
    m_tree.Cmds().RunFolderDialog = [](const FolderDialogRequest& request, std::string& chosen) {
        EXPECT_EQ(request.Title, "Untitled");
        chosen = "New";
        return true;
    };
    m_commands.actAddSelectionExecute(20);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(Utf::ToUtf8(m_dialogs[0].Folder), "New");
}

class Searching : public TreeCommands {
protected:
    // "word" occurs in One, Two and Four, but Four lies in Other and not in the default folder
    // Work.
    void SetUp() override
    {
        TreeCommands::SetUp();
        Note("Work/One.html", "<p>a word here</p><img src=\"One.files/p.png\">");
        TestEnvironment::WriteFile(m_store + "Work/One.files/p.png", "png");
        Note("Work/Two.html", "<p>another word</p>");
        Note("Work/Three.html", "<p>nothing</p>");
        Note("Other/Four.html", "<p>word elsewhere</p>");
        m_options.DefFolder = "Work";
        m_tree.LoadTree(false);
    }
    // Sorted names of a folder's direct entries, so results compare independent of directory
    // order.
    std::vector<std::string> Files(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_store + folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Searching, CopiesTheHitsIntoANewResultsFolderThatBecomesTheDefault)
{
    // The result holds only One and Two from Work; One.files comes along so the copy keeps its
    // picture.
    const std::string folder = m_commands.Search({"word", true, 0});
    ASSERT_EQ(folder, "Search results for 'word'");
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"One.files", "One.html", "Two.html"}));
    EXPECT_EQ(ReadFile(m_store + folder + "/One.files/p.png"), "png");
    EXPECT_EQ(m_options.DefFolder, folder);
    EXPECT_EQ(Stored().DefFolder, folder);
    EXPECT_EQ(Names(m_tree.Focused()), (Strings{"One", "Two"}));
    // The hits are copies.
    fs::remove(m_store + folder + "/One.html");
    EXPECT_TRUE(Exists("Work/One.html"));

    // The same search from the same folder again: a new folder beside the first.
    m_options.DefFolder = "Work";
    // A second search with the same text cannot reuse the name, so "-1" is appended.
    EXPECT_EQ(m_commands.Search({"word", true, 0}), "Search results for 'word'-1");
}

TEST_F(Searching, NamesStayInTheStoreAndMissesOrCancelMakeNoFolder)
{
    // A query carrying path parts, searched with these arguments, yields no folder and an empty
    // name.
    EXPECT_EQ(m_commands.Search({"word/../x:y", true, 2}), "");
    {
        MessageBoxScript boxes;
        // A miss shows a "Not Found" box naming the text and creates no folder.
        EXPECT_EQ(m_commands.Search({"absentword", true, 0}), "");
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Not Found");
        EXPECT_EQ(boxes.Boxes()[0].text, "absentword");
    }
    Note("Work/Five.html", "<p>x/../y: z</p>");
    const std::string odd = m_commands.Search({"x/../y:", true, 0});
    // Slashes and the colon become spaces: "x/../y:" gives "x .. y ", so the folder stays inside
    // the store.
    EXPECT_EQ(odd, "Search results for 'x .. y '");
    EXPECT_TRUE(fs::is_directory(m_store + odd));

    // Cancelled during the run.
    m_commands.World().ShowProgress = [](const std::string& caption, const std::string& text) {
        EXPECT_EQ(caption, "Searching...");
        EXPECT_EQ(text, "Searching for \"word\"\n\rPlease, wait...");
        return std::make_unique<CancellingProgress>(1);
    };
    // The store's top level is listed before the run so a cancelled search can be shown to leave
    // nothing behind.
    const auto before = Files("");
    EXPECT_EQ(m_commands.Search({"word", true, 1}), "");
    EXPECT_EQ(Files(""), before);
}

TEST_F(TreeCommands, ToolsCallTheirObjectsAndTheConfirmSwitchFollowsTheSetting)
{
    Note("A/Tips.html");
    m_tree.LoadTree(false);
    Focus("A/Tips");
    std::vector<std::pair<std::string, std::string>> reports;
    m_commands.World().ShowReporter = [&](const std::string& folder, const std::string& title) {
        reports.emplace_back(folder, title);
        return true;
    };
    EXPECT_TRUE(m_commands.actRepWizardExecute());
    // With nothing focused the report wizard gets an empty folder and the title "Untitled".
    m_tree.SetFocused(NoNode);
    m_commands.actRepWizardExecute();
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, std::string>>{{"A", "A"}, {"", "Untitled"}}));

    // Preferences: the settings are saved before and reloaded after a confirmed dialog.
    m_options.NoteSortingMode = 2;
    m_commands.World().ShowPrefs = [](int page) {
        EXPECT_EQ(page, 0);
        TOptions other;
        other.Load();
        EXPECT_EQ(other.NoteSortingMode, 2);
        other.ShowHints = false;
        other.Save();
        return true;
    };
    EXPECT_TRUE(m_commands.actShowPrefsExecute());
    EXPECT_FALSE(m_options.ShowHints);

    m_options.ConfirmAddNote = true;
    // Turning the confirmation off writes the setting to the stored options.
    m_commands.actShowConfirmDlgExecute(false);
    EXPECT_FALSE(Stored().ConfirmAddNote);

    m_commands.actWebPageExecute();
    m_commands.actEmailExecute();
    // Both commands open their fixed addresses through the shell, in call order.
    EXPECT_EQ(m_shell, (std::vector<std::string>{WebPageAddress, FeedbackAddress}));
}

} // namespace
