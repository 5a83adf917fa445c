/*
 * Runs whole captures of a WebKit page through the add-note object registered from the library,
 * then checks the saved note files, the settings written back to the registry and the marking left
 * in the page. Each SetUp registers the library, points the store settings at a fresh test folder
 * and loads a small page whose second paragraph is selected. The note dialog is modal and runs
 * inside the Capture call, so each test queues its answer on the main loop before calling Capture,
 * with AnswerNoteDialog or a GuiTestKit::Script. StyledPageCapture keeps this setup but swaps in a
 * page served on loopback, then compares the companion folder's contents and the note's head.
 */
#include "GuiTestKit.h"
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "automation/HtmlDocumentObject.h"
#include "automation/PageStyles.h"
#include "automation/ZelnotesLib_TLB.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/Registry.h"
#include "platform/Utf.h"
#include "platform/com/ComRuntime.h"
#include "platform/ui/Ui.h"
#include "platform/webdoc/WebKitDocument.h"
#include "platform/webdoc/WebViews.h"
#include "tree/TreeCommands.h"
#include "tree/WebBrowser.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <set>
#include <webkit2/webkit2.h>

namespace fs = std::filesystem;

// The road of a capture from the page's context menu: ZelnoteAdd made through the registry from the
// library, Capture with the page, the note dialog inside the library answered like a user would.
namespace {
class CaptureTest : public ::testing::Test {
protected:
    // Chooses WebKit once for the suite, before any SetUp creates a web view.
    static void SetUpTestSuite() { TestEnvironment::UseWebKit(); }

    void SetUp() override
    {
        // Init fails without a display, so every test of the fixture stops here instead of failing
        // later inside GTK.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        // An empty string means the registration worked; any other text fails the test and is
        // printed as the mismatch.
        ASSERT_EQ(TestEnvironment::RegisterComLibrary(QUINOTES_LIBRARY), "");

        // The trailing slash matters because notes are found by plain concatenation, such as
        // m_store + "Web/" + title + ".html".
        m_store = (TestEnvironment::TestDir() / "store").string() + "/";
        // The Web folder must exist because DefFolder names it as the folder where captures go.
        fs::create_directories(m_store + "Web");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
        reg.WriteString("FolderToStore", m_store);
        reg.WriteString("DefFolder", "Web");
        // ConfirmAddNote 1 makes a capture open the note dialog that AnswerNoteDialog answers; the
        // folder-only test switches it to 0.
        reg.WriteInteger("ConfirmAddNote", 1);
        // MarkSelection 1 is why the first test finds the yellow marking in the page body after
        // saving.
        reg.WriteInteger("MarkSelection", 1);
        // SaveImages is off here and StyledPageCapture turns it on.
        reg.WriteInteger("SaveImages", 0);
        // The cancel test checks that this value of 2 survives a cancelled capture.
        reg.WriteInteger("AutoAppendNoteMode", 2);
        // Starts empty so the tests can tell whether a capture wrote it.
        reg.WriteString("PrevTitle", "");

        // The offscreen window lets the view lay out and run scripts without anything appearing on
        // screen.
        m_window = std::make_unique<Gtk::OffscreenWindow>();
        m_view = WebViews::Create();
        // Glib::wrap hands the C WebKit widget to gtkmm so the window can hold it.
        m_window->add(*Glib::wrap(GTK_WIDGET(m_view)));
        m_window->show_all();
        // The address passed here is what the saved note must record as OriginalURL and
        // PrevBaseURL.
        ASSERT_TRUE(WebViews::LoadHtmlAndWait(m_view,
                                              "<html><head><title>Swift facts</title></head><body><p>Intro</p>"
                                              "<p id=s>Swifts sleep on the wing during long flights.</p></body></html>",
                                              "http://birds.example.org/swifts.html"));
        // The wrapped view is the document that Capture hands over and that the assertions read
        // back.
        m_document = std::make_shared<WebKitDocument>(m_view);
        // Selects the whole paragraph s, so the capture takes only that sentence and never Intro.
        m_document->EvaluateString("var r = document.createRange(); r.selectNodeContents(document.getElementById('s'));"
                                   "getSelection().removeAllRanges(); getSelection().addRange(r); return '';");
    }

    // Plays the user: once the note dialog shows its proposed title, presses the key.
    void AnswerNoteDialog(guint key, GdkModifierType modifiers, const std::string& title = "Swifts")
    {
        // Polls every 100 ms from the main loop, which keeps running inside the modal dialog;
        // returning false removes the timer after the one key press, and true keeps polling.
        Glib::signal_timeout().connect(
            [key, modifiers, title] {
                for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                    // The dialog is found as a mapped modal window whose title begins with the
                    // given text; "Swifts sleep on the wing..." matches the default "Swifts", and
                    // a window titled exactly "Note" is skipped.
                    if (window->get_mapped() && window->get_modal() && window->get_title() != "Note" &&
                        window->get_title().find(title) == 0) {
                        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
                        // The event takes its own reference on the GdkWindow because
                        // gdk_event_free releases the window stored in it.
                        event->key.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
                        event->key.keyval = key;
                        // Tests pass Ctrl+S to save and Escape with no modifiers to cancel.
                        event->key.state = modifiers;
                        event->key.time = GDK_CURRENT_TIME;
                        // Delivered straight to the dialog's widget, so the key reaches its
                        // handlers without keyboard focus or the display's input queue.
                        gtk_widget_event(GTK_WIDGET(window->gobj()), event);
                        gdk_event_free(event);
                        return false;
                    }
                }
                return true;
            },
            100);
    }

    // Resolves the ProgID through the registration made in SetUp, creates the in-process object
    // and gives it the fixture's page as an HTML document object; the call returns once the note
    // dialog has closed.
    void Capture()
    {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID("ZelnotesLib.ZelnoteAdd", &clsid), S_OK);
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZelnoteAdd, &raw), S_OK);
        // Attach takes over the reference CoCreateInstance returned, so no extra AddRef is made.
        auto capture = ComPtr<IZelnoteAdd>::Attach(static_cast<IZelnoteAdd*>(raw));
        auto page = CreateHtmlDocumentObject(m_document);
        // EXPECT rather than ASSERT lets the file and settings checks still run and report after a
        // failed Capture.
        EXPECT_EQ(capture->Capture(page.Get()), S_OK);
    }

    // Reads a setting back as text whatever its registry type: DWORD values become decimal
    // strings, so AutoAppendNoteMode 2 reads as "2".
    std::string Setting(const std::string& name)
    {
        TRegistry reg;
        reg.OpenKey("Software\\Quorvik\\Vellumry", false);
        return reg.GetDataType(name) == RegDataType::DWord ? std::to_string(reg.ReadInteger(name))
                                                           : reg.ReadString(name);
    }

    std::string m_store;
    // Declared before m_document; members are destroyed in reverse order, so the document wrapper
    // goes before the window that holds the view.
    std::unique_ptr<Gtk::OffscreenWindow> m_window;
    WebKitWebView* m_view = nullptr;
    std::shared_ptr<WebKitDocument> m_document;
};
} // namespace

// Ctrl+S saves the selected paragraph; the expectations cover the file, its info block, the
// settings written back and the marking in the page.
TEST_F(CaptureTest, SavedSelectionGetsItsInfoBlockMarkingAndSettings)
{
    AnswerNoteDialog(GDK_KEY_s, GDK_CONTROL_MASK);
    Capture();

    // The selection is 45 characters, so it is proposed whole as the title and names the file as
    // well.
    const std::string title = "Swifts sleep on the wing during long flights.";
    const std::string note = m_store + "Web/" + title + ".html";
    ASSERT_TRUE(fs::exists(note));
    ReportUtils::NodeInfo info;
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(note, info, false));
    EXPECT_EQ(info.OriginalURL, u"http://birds.example.org/swifts.html");
    EXPECT_EQ(info.OriginalTitle, u"Swift facts");
    // Intro lies outside the selection, so finding it would mean the whole page was saved.
    EXPECT_EQ(TestEnvironment::ReadFile(note).find("Intro"), std::string::npos) << "only the selection is saved";

    // The Prev settings are written only by a saved capture; the cancel test checks that PrevTitle
    // stays empty.
    EXPECT_EQ(Setting("PrevTitle"), title);
    EXPECT_EQ(Setting("PrevFolder"), "Web");
    EXPECT_EQ(Setting("PrevBaseURL"), "http://birds.example.org/swifts.html");
    EXPECT_EQ(Setting("DefFolder"), "Web");
    // The saved selection is marked in the page with the marking colours (yellow on black).
    EXPECT_NE(m_document->BodyInnerHtml().find("background-color: rgb(255, 255, 0)"), std::string::npos);
    // Marking leaves no selection behind in the page.
    EXPECT_EQ(m_document->SelectionText(), "");
}

TEST_F(CaptureTest, CancellingStoresOnlyTheAppendMode)
{
    // Escape ends the dialog without saving: no file, PrevTitle still empty and no marking, while
    // the append mode keeps the 2 written in SetUp.
    AnswerNoteDialog(GDK_KEY_Escape, GdkModifierType(0));
    Capture();
    EXPECT_TRUE(fs::is_empty(m_store + "Web"));
    EXPECT_EQ(Setting("PrevTitle"), "");
    EXPECT_EQ(Setting("AutoAppendNoteMode"), "2");
    EXPECT_EQ(m_document->BodyInnerHtml().find("background-color"), std::string::npos) << "nothing is marked";
}

// With the dialog switched off only the folder is asked for, through the folder manager object, and
// the capture is saved at once into the folder chosen there.
TEST_F(CaptureTest, WithTheDialogOffTheNoteGoesIntoTheFolderChosen)
{
    fs::create_directories(m_store + "Web/Swift facts"); // where the question opens: DefFolder and the page title
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
    // With ConfirmAddNote 0 the note dialog is skipped and only the folder question appears.
    reg.WriteInteger("ConfirmAddNote", 0);
    // Looks the question up by its exact title each time it is called, so it finds the window only
    // while it is mapped.
    auto question = [] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels())
            if (window->get_mapped() && window->get_title() == "Choose folder to save to...")
                return window;
        return static_cast<Gtk::Window*>(nullptr);
    };
    GuiTestKit::Script script;
    // Once the question shows, its OK button is clicked, which accepts the folder it opened at;
    // Start must come before Capture because Capture returns only after the question is answered.
    script.When([&] { return question() != nullptr; },
                [&] {
                    auto* ok = dynamic_cast<Gtk::Button*>(GuiTestKit::FindByLabel(*question(), "OK"));
                    ASSERT_NE(ok, nullptr);
                    ok->clicked();
                });
    script.Start();
    Capture();
    // TimedOut means the condition never held, so no folder question was shown.
    EXPECT_FALSE(script.TimedOut()) << "the folder was not asked for";

    // The title ends in a full stop, so the file name has two dots before html.
    const std::string note = m_store + "Web/Swift facts/Swifts sleep on the wing during long flights..html";
    ASSERT_TRUE(fs::exists(note));
    ReportUtils::NodeInfo info;
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(note, info, false));
    EXPECT_EQ(info.OriginalURL, u"http://birds.example.org/swifts.html");
    // Choosing the folder also makes it the default for the next capture.
    EXPECT_EQ(Setting("DefFolder"), "Web/Swift facts");
    EXPECT_EQ(Setting("PrevFolder"), "Web/Swift facts");
}

namespace {
// quiview's pane as the tree's commands see it.
class PaneBrowser : public NotesTree::WebBrowser {
public:
    // Hands the tree the fixture's page; Navigate does nothing because the tests never change
    // pages through the tree.
    explicit PaneBrowser(HtmlDocument* page) : m_page(page) {}
    void Navigate(const std::string&, bool) override {}
    HtmlDocument* Document() override { return m_page; }

private:
    // Not owned: the fixture's m_document keeps the page alive for the whole test.
    HtmlDocument* m_page;
};

// Captures of a real page with style sheets (a Debian documentation page served on loopback): the
// page's sheets, with what they import and name, go into the note's companion folder and are
// linked from its head.
class StyledPageCapture : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        // A failed ASSERT in CaptureTest::SetUp returns only from that function, so this check
        // stops the rest of this SetUp.
        if (HasFatalFailure())
            return;
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
        // Pictures on, so downloaded files land in the note's companion folder.
        reg.WriteInteger("SaveImages", 1);
        // With appending off, the second capture in the tree test cannot join the first note.
        reg.WriteInteger("AutoAppendNoteMode", 0); // every capture a note of its own
        // If the loopback site could not start, the test stops rather than capture an empty view.
        ASSERT_TRUE(m_site.Available());
        // Replaces the small page loaded by CaptureTest::SetUp, and the selection made there goes
        // with it.
        ASSERT_TRUE(WebViews::LoadUriAndWait(m_view, m_site.Url("/cmake/command/break.html")));
    }

    // The notes of the folder Web.
    std::set<fs::path> Notes() const
    {
        // Only .html files count, so the companion .files folders are left out.
        std::set<fs::path> notes;
        for (const auto& entry : fs::directory_iterator(m_store + "Web"))
            if (entry.path().extension() == ".html")
                notes.insert(entry.path());
        return notes;
    }
    // The one note that a capture added.
    fs::path Added(const std::set<fs::path>& before) const
    {
        // Compares against the set taken before the capture and expects exactly one new note; with
        // none, an empty path comes back so the caller's checks fail instead of crashing.
        std::vector<fs::path> added;
        for (const fs::path& note : Notes())
            if (!before.count(note))
                added.push_back(note);
        EXPECT_EQ(added.size(), 1u);
        return added.empty() ? fs::path() : added[0];
    }
    static std::set<std::string> Files(const fs::path& note)
    {
        std::set<std::string> names;
        // The companion folder is named after the note's stem: Web/X.html keeps its files in
        // Web/X.files.
        const fs::path companion = note.parent_path() / (note.stem().string() + ".files");
        // A note without a companion folder gives an empty set.
        if (fs::exists(companion))
            for (const auto& entry : fs::directory_iterator(companion))
                names.insert(entry.path().filename().string());
        return names;
    }
    static std::string Head(const fs::path& note)
    {
        const std::string html = TestEnvironment::ReadFile(note);
        // Looks for the upper-case tags the saved notes use; with no <HEAD> the result is empty,
        // and with no </HEAD> npos - start makes substr run to the end of the file.
        const std::size_t start = html.find("<HEAD>");
        return start == std::string::npos ? std::string() : html.substr(start, html.find("</HEAD>") - start);
    }

    // The files every styled capture of the served page must store; file.png is expected even when
    // only a paragraph is selected.
    const std::set<std::string> m_sheets{"pygments.css", "cmake.css", "default.css",
                                         "classic.css",  "basic.css", "file.png"};
    // Serves the files under tests/data/capture on loopback; built with the fixture, before SetUp
    // runs.
    LoopbackServer m_site = LoopbackServer::Site((TestEnvironment::SourceDir() / "tests/data/capture").string());
};
} // namespace

TEST_F(StyledPageCapture, EntirePageFromTheTreeKeepsTheStyleSheetsUnlessSwitchedOff)
{
    // The tree is built from options loaded from the settings and given the fixture's page as its
    // browser pane, where its add command reads the page from.
    TOptions options;
    ASSERT_TRUE(options.Load());
    NotesTree::TNotesTree tree(options);
    NotesTree::TTreeCommands commands(tree);
    PaneBrowser pane(m_document.get());
    tree.SetBrowser(&pane);
    tree.LoadTree(false);

    // The dialog is answered as a window whose title begins with "break".
    AnswerNoteDialog(GDK_KEY_s, GDK_CONTROL_MASK, "break");
    // CaptureEntirePage takes the whole page, so the picture in the body is stored beside the
    // sheets.
    ASSERT_TRUE(commands.actAddSelectionExecute(ZelnotesLib::CaptureEntirePage));
    // With an empty set every note counts as new, and Web starts empty in this test.
    const fs::path note = Added({});
    std::set<std::string> sheets = m_sheets;
    sheets.insert("cmake-logo-16.png"); // the body's picture
    EXPECT_EQ(Files(note), sheets);
    const std::string head = Head(note);
    // Each of the two sheets must be linked through a relative href into the companion folder,
    // such as href="X.files/pygments.css".
    for (const char* sheet : {"pygments.css", "cmake.css"})
        EXPECT_THAT(head, ::testing::ContainsRegex(std::string("<link rel=\"stylesheet\" href=\"[^\"]+\\.files/") +
                                                   sheet + "\">"));
    EXPECT_EQ(head.find("127.0.0.1"), std::string::npos) << "no sheet is left on the server";
    EXPECT_EQ(TestEnvironment::ReadFile(note).find("<script"), std::string::npos);

    // Changed on the object the tree was built from; the second capture must then store no sheets
    // and link none.
    options.KeepPageStyles = false;
    AnswerNoteDialog(GDK_KEY_s, GDK_CONTROL_MASK, "break");
    ASSERT_TRUE(commands.actAddSelectionExecute(ZelnotesLib::CaptureEntirePage));
    // Passing the first note as "before" picks out the note of the second capture.
    const fs::path plain = Added({note});
    EXPECT_EQ(Files(plain), std::set<std::string>{"cmake-logo-16.png"});
    EXPECT_EQ(TestEnvironment::ReadFile(plain).find("stylesheet"), std::string::npos);
}

TEST_F(StyledPageCapture, SelectionFromTheContextMenuKeepsTheStyleSheets)
{
    // Selects the paragraph whose text begins with "Break from", so only that part of the page is
    // captured.
    m_document->EvaluateString("var p = Array.from(document.querySelectorAll('p')).find(function (e) {"
                               "  return e.textContent.indexOf('Break from') == 0; });"
                               "var r = document.createRange(); r.selectNodeContents(p);"
                               "getSelection().removeAllRanges(); getSelection().addRange(r); return '';");
    AnswerNoteDialog(GDK_KEY_s, GDK_CONTROL_MASK, "Break from");
    Capture();
    const fs::path note = Added({});
    // No body picture is expected here: a selection stores only the sheets and file.png.
    EXPECT_EQ(Files(note), m_sheets);
    EXPECT_THAT(Head(note), ::testing::ContainsRegex("<link rel=\"stylesheet\" href=\"[^\"]+\\.files/cmake\\.css\">"));
}
