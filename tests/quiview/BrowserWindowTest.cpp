/*
 * Drives the notes browser window through GTK and WebKit on a real display. SetUp builds a fresh
 * store folder and a fresh set of options. Open then shows the window, runs FormShow and waits for
 * the store's listing page. Each test acts on the tree, the address box, the actions or the real
 * pointer. WaitForPage and WaitForAddress poll until the pane shows a given address and WebKit has
 * stopped loading, so every check after them reads a finished page. NoteFile gives each page a
 * script that renames it, so PageTitle tells whether scripts ran.
 */
#include "GuiTestKit.h"
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "apps/quiview/BrowserLogic.h"
#include "apps/quiview/TfrmBrowser.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "platform/Registry.h"
#include "platform/ui/Artwork.h"
#include "platform/webdoc/WebKitDocument.h"
#include "platform/webdoc/WebViews.h"
#include "tree/gtk/TfrmMain.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using NotesTree::NodeId;

namespace {
// A web page with a script, from a server of the test's own.
const LoopbackServer& WebServer()
{
    // Built once, on first use, as a function-local static. It runs a Python HTTP server that
    // serves the test root's web folder on 127.0.0.1. Binding to port 0 lets the system pick a
    // free port, and the server prints that number, flushed at once, before it starts serving.
    static const LoopbackServer server(
        {"python3", "-c",
         "import functools, http.server, sys\n"
         "h = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
         "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
         "print(s.server_address[1], flush=True)\n"
         "s.serve_forever()\n",
         (TestEnvironment::Root() / "web").string()});
    return server;
}

// Builds a page whose title is the given one until its trailing script runs and replaces it with
// 'scripts ran'. A title still equal to the argument after loading therefore shows that scripts
// were off. Title and body are pasted in without escaping, so both are read as HTML.
std::string NoteFile(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body +
           "<script>document.title = 'scripts ran';</script></body></html>";
}

class BrowserWindow : public ::testing::Test {
protected:
    // Runs once before the suite's tests. It sets up WebKit for the process and writes page.html
    // into the web folder, so the server finds that page whenever a test first starts it.
    static void SetUpTestSuite()
    {
        TestEnvironment::UseWebKit();
        TestEnvironment::WriteFile(TestEnvironment::Root() / "web/page.html", NoteFile("Web page", "<p>web</p>"));
    }

    void SetUp() override
    {
        // Without an X display Init fails, and the fatal assertion in SetUp keeps gtest from
        // running the test body.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        m_store = TestEnvironment::TestDir() / "My Notes";
        // The store is removed and rebuilt, so every test starts from exactly two top folders, A
        // and B, with one note in A.
        fs::remove_all(m_store);
        fs::create_directories(m_store / "A");
        fs::create_directories(m_store / "B/Sub");
        TestEnvironment::WriteFile(m_store / "A/Tips.html", NoteFile("Tips", "<p>a tip</p>"));
        // Deleting the options key drops any saved splitter width and placement, so each window
        // opens as on a first start, with the splitter at 200.
        TRegistry().DeleteKey(TOptions::RegistryKey);
        // The trailing slash matters: Open waits for the file URI of this path, and the address
        // box is expected to show the store URI ending in a slash.
        m_options.FolderToStore = m_store.string() + "/";
        m_options.AppPath = (TestEnvironment::TestDir() / "app").string() + "/";
        m_options.DefFolder.clear();
        m_options.UseTemplatesForNotes = false; // notes open as they are, not rendered
        m_options.ShowSnippetInBrowserWindow = true;
    }

    void TearDown() override { m_window.reset(); }

    // The window as the program opens it, its start page loaded.
    void Open()
    {
        m_window = std::make_unique<TfrmBrowser>(m_options);
        m_window->show();
        // FormShow is called after show, so the start page is requested from a window that is
        // already mapped; WaitForPage then holds until the store listing has loaded.
        m_window->FormShow();
        WaitForPage(fs::path(m_options.FolderToStore));
    }

    // True once WebKit reports no load in progress. It is paired with the address check in
    // WaitForAddress, because the address can change before the new page has finished loading.
    bool Loaded() { return !webkit_web_view_is_loading(m_window->Browser().View()); }

    // Waits until the pane shows the page of a file or folder (its address) and has loaded it.
    void WaitForPage(const fs::path& path) { WaitForAddress(Quiview::FileUri(path)); }
    void WaitForAddress(const std::string& address)
    {
        // Polls both conditions for up to 20 seconds, and on timeout the message prints the
        // address the pane shows instead. Flush then runs pending GTK events, so widgets updated
        // by the load are current for the checks that follow.
        ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return m_window->Browser().Address() == address && Loaded(); },
                                          std::chrono::seconds(20)))
            << "shown: " << m_window->Browser().Address();
        GuiTestKit::Flush();
    }

    std::string PageTitle()
    {
        // Document is null while a folder listing is shown, so a marker string is returned instead
        // of dereferencing it.
        HtmlDocument* document = m_window->Browser().Document();
        return document ? document->Title() : "(no document)";
    }

    // The tree model of the notes panel; tests find, click and expand nodes through it by
    // store-relative paths.
    NotesTree::TNotesTree& Model() { return m_window->Notes().Model(); }

    // The options handed to each new window. SetUp fills them, and a test may change them before
    // calling Open.
    TOptions m_options;
    fs::path m_store;
    // Owns the window. It is reset in TearDown and before a reopen, which destroys the old window
    // before a new one is built.
    std::unique_ptr<TfrmBrowser> m_window;
};

TEST_F(BrowserWindow, StartsWithTheTreeAndTheStoreListing)
{
    // Checks the first-start state: two top nodes with A first, the splitter at 200, the tree
    // wired to the browser pane and marked standalone, and a listing with no HtmlDocument, so
    // print and back are off.
    Open();
    EXPECT_EQ(m_window->get_title(), "Vellumry Browser " + Ui::Artwork::ProductVersion());
    ASSERT_EQ(Model().Children(NotesTree::RootNode).size(), 2u);
    EXPECT_EQ(Model().GetText(Model().Children(NotesTree::RootNode)[0]), "A");
    EXPECT_TRUE(m_window->Notes().get_mapped());
    EXPECT_EQ(m_window->Splitter().get_position(), 200) << "first start";
    EXPECT_EQ(Model().GetBrowser(), &m_window->Browser());
    EXPECT_TRUE(Model().Standalone());

    // The store folder as a listing: no document for the tree's page commands, nothing to print.
    EXPECT_EQ(m_window->Browser().Document(), nullptr);
    EXPECT_FALSE(m_window->actPrint.Enabled());
    EXPECT_FALSE(m_window->actBack.Enabled());
    EXPECT_EQ(m_window->AddressBox().get_entry()->get_text(), Quiview::FileUri(m_store) + "/");
    // The listing's text is read through a second document wrapper on the same WebKit view; both
    // folder names only need to occur somewhere in it.
    WebKitDocument listing(m_window->Browser().View());
    const std::string text = listing.BodyInnerText();
    EXPECT_NE(text.find("A"), std::string::npos);
    EXPECT_NE(text.find("B"), std::string::npos);

    // A folder link of the listing shows that folder's listing, with its note.
    ASSERT_TRUE(listing.EvaluateString("document.querySelector('a').click(); return 'clicked';"));
    WaitForPage(m_store / "A/");
    EXPECT_NE(WebKitDocument(m_window->Browser().View()).BodyInnerText().find("Tips"), std::string::npos);
}

TEST_F(BrowserWindow, PointingAtALinkShowsItsAddressInTheStatusBar)
{
    Open();
    WebKitDocument listing(m_window->Browser().View());
    // The centre of the first link in page coordinates, rounded and returned as "x y" so sscanf
    // can read both numbers.
    const auto at =
        listing.EvaluateString("var r = document.querySelector('a').getBoundingClientRect();"
                               "return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2);");
    ASSERT_TRUE(at);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(at->c_str(), "%d %d", &x, &y), 2);
    int originX = 0, originY = 0;
    // Converts page coordinates to screen coordinates. It starts from the screen origin of the
    // widget's GDK window and adds the widget's allocation when the widget draws inside its
    // parent's window. Example: origin (100, 50), allocation (10, 20) and link centre (30, 40) put
    // the pointer at (140, 110).
    m_window->Browser().Widget().get_window()->get_origin(originX, originY);
    const auto allocation = m_window->Browser().Widget().get_allocation();
    if (!m_window->Browser().Widget().get_has_window()) {
        originX += allocation.get_x();
        originY += allocation.get_y();
    }
    // The real pointer, moved as a user's hand would move it.
    ASSERT_EQ(TestEnvironment::RunCommand("xdotool mousemove " + std::to_string(originX + x) + " " +
                                          std::to_string(originY + y))
                  .status,
              0);
    // The first link is folder A, and its address in the status bar ends in a slash.
    EXPECT_TRUE(GuiTestKit::WaitUntil([&] { return m_window->StatusText() == Quiview::FileUri(m_store / "A") + "/"; }))
        << m_window->StatusText();
    // Moving to the screen corner leaves the link, which must empty the status bar.
    TestEnvironment::RunCommand("xdotool mousemove 0 0");
    EXPECT_TRUE(GuiTestKit::WaitUntil([&] { return m_window->StatusText().empty(); }));
}

TEST_F(BrowserWindow, ANoteShowsWithoutItsScriptsAWebPageWithThemAndBackReturns)
{
    // Fails early when the Python server could not start, so later waits do not time out for an
    // unrelated reason.
    ASSERT_TRUE(WebServer().Available());
    Open();
    // FindNode takes a store-relative path without the .html ending; NoNode means the note is not
    // in the tree.
    const NodeId tips = Model().FindNode("A/Tips");
    ASSERT_NE(tips, NotesTree::NoNode);
    // A click on the note in the tree shows it in the pane, in place of the listing.
    ASSERT_EQ(Model().Click(tips), NotesTree::TNotesTree::ClickResult::Opened);
    WaitForPage(m_store / "A/Tips.html");
    EXPECT_EQ(PageTitle(), "Tips") << "a note's scripts must not run";
    EXPECT_TRUE(m_window->actPrint.Enabled());
    EXPECT_TRUE(m_window->actSaveTo.Enabled());
    EXPECT_TRUE(m_window->actBack.Enabled());
    EXPECT_FALSE(m_window->actForward.Enabled());

    // The address box takes an address as the user types it.
    const std::string web = WebServer().Url("/page.html");
    // Setting the text and then activating the entry stands in for typing the address and pressing
    // Enter.
    m_window->AddressBox().get_entry()->set_text(web);
    m_window->AddressBox().get_entry()->activate();
    WaitForAddress(web);
    EXPECT_EQ(PageTitle(), "scripts ran") << "a page of the web runs its scripts";

    // Going back must switch scripts off again. The address box must show the note's URI, and
    // forward becomes available.
    m_window->actBack.Execute();
    WaitForPage(m_store / "A/Tips.html");
    EXPECT_EQ(PageTitle(), "Tips") << "scripts are off again for the note";
    EXPECT_EQ(m_window->AddressBox().get_entry()->get_text(), Quiview::FileUri(m_store / "A/Tips.html"));
    EXPECT_TRUE(m_window->actForward.Enabled());
    // Both addresses are offered by the address box from now on.
    const auto offered = Quiview::LoadAddressHistory();
    EXPECT_TRUE(offered.empty()) << "kept when the window closes";
    // FormDestroy is the step that writes the address history; only after it may the typed address
    // appear in the stored list.
    m_window->FormDestroy();
    const auto kept = Quiview::LoadAddressHistory();
    EXPECT_NE(std::find(kept.begin(), kept.end(), web), kept.end());
}

TEST_F(BrowserWindow, ShowHideNotesHidesTheTreeAndBringsItBackAsItWas)
{
    Open();
    const NodeId b = Model().FindNode("B");
    Model().Expand(b);
    GuiTestKit::Flush();
    // The row path is taken after Flush, so the tree view already shows the expanded node.
    const Gtk::TreePath row = m_window->Notes().PathOf(b);
    ASSERT_TRUE(m_window->Notes().treeNotes().row_expanded(row));

    m_window->actHideNotes.Execute();
    GuiTestKit::Flush();
    EXPECT_FALSE(m_window->actHideNotes.Checked());
    EXPECT_FALSE(m_window->NotesPanel().get_visible());
    // Two pixels of slack are allowed between the browser's allocated width and the window's.
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] {
        return m_window->Browser().Widget().get_allocated_width() >= m_window->get_allocated_width() - 2;
    })) << "the browser takes the whole width";

    m_window->actHideNotes.Execute();
    GuiTestKit::Flush();
    EXPECT_TRUE(m_window->actHideNotes.Checked());
    EXPECT_TRUE(m_window->NotesPanel().get_visible());
    // The path is looked up again, and the row must still be expanded after the panel comes back.
    EXPECT_TRUE(m_window->Notes().treeNotes().row_expanded(m_window->Notes().PathOf(b)));
    EXPECT_EQ(m_window->Splitter().get_position(), 200);
}

TEST_F(BrowserWindow, SplitterWidthAndPlacementSurviveARestart)
{
    Open();
    // A splitter at 260 and a width of 820 are the values that must be saved and restored.
    m_window->Splitter().set_position(260);
    m_window->resize(820, 600);
    // resize only requests a size, so the wait holds until GTK has allocated it and the saved
    // width is the new one.
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return m_window->get_allocated_width() == 820; }));
    m_window->close(); // as the title bar's close button
    // close runs the window's close handling, which writes the settings; reset then destroys the
    // window, so the next Open builds a new one.
    m_window.reset();

    TRegistry reg;
    // The tree width is stored under the options key, and the placement under a
    // backslash-separated subkey of the placement key.
    ASSERT_TRUE(reg.OpenKeyReadOnly(TOptions::RegistryKey));
    EXPECT_EQ(reg.ReadInteger(Quiview::NotesTreeWidthValue), 260);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(Quiview::PlacementKey) + "\\Form Placement"));
    EXPECT_EQ(reg.ReadInteger("Width"), 820);

    Open();
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return m_window->get_allocated_width() == 820; }));
    EXPECT_EQ(m_window->Splitter().get_position(), 260);
    // The notes panel's width equals the splitter position, so it fills the whole left pane.
    EXPECT_EQ(m_window->Notes().get_allocated_width(), 260);
}

TEST_F(BrowserWindow, FavoritesDialogAcceptsOnlyAShortcutAndFollowsIt)
{
    // Builds a favorites folder holding a folder named like a shortcut, a text file and one .URL
    // shortcut. An environment variable points the window at it, and a script then drives the file
    // dialog: it selects each entry, records whether OK is sensitive, and accepts the shortcut.
    const fs::path favorites = TestEnvironment::TestDir() / "Favorites";
    fs::create_directories(favorites / "Linux.url.d");
    const fs::path target = TestEnvironment::TestDir() / "target.html";
    TestEnvironment::WriteFile(target, "<title>Target</title><p>here</p>");
    // An Internet Shortcut in INI form with CR LF lines; its URL is the file URI of target.html,
    // which the window must open after OK.
    TestEnvironment::WriteFile(favorites / "Target.URL",
                               "[InternetShortcut]\r\nURL=" + Quiview::FileUri(target) + "\r\n");
    TestEnvironment::WriteFile(favorites / "notes.txt", "x");
    ::setenv("VELLUMRY_FAVORITES", favorites.c_str(), 1);
    Open();

    Gtk::FileChooserDialog* dialog = nullptr;
    // Dereferences dialog, so it is used only after the first When has found the mapped dialog.
    auto okSensitive = [&] { return dialog->get_widget_for_response(Gtk::RESPONSE_OK)->get_sensitive(); };
    bool folderRefused = false, textRefused = false, shortcutTaken = false;
    // The path is copied into each returned lambda, because the argument is a temporary that is
    // gone before the script runs.
    auto select = [&](const fs::path& path) { return [&, path] { dialog->select_filename(path.string()); }; };
    auto selected = [&](const fs::path& path) { return [&, path] { return dialog->get_filename() == path.string(); }; };
    GuiTestKit::Script script;
    // Each When waits for its condition before its action. Waiting for get_filename to report a
    // selection makes the OK state read only after the dialog has taken that selection.
    script.When([&] { return (dialog = m_window->FavoritesDialog()) != nullptr && dialog->get_mapped(); })
        .Then([&] { EXPECT_EQ(dialog->get_title(), "Internet Favorites"); })
        .Then(select(favorites / "Linux.url.d"))
        .When(selected(favorites / "Linux.url.d"), [&] { folderRefused = !okSensitive(); })
        .Then(select(favorites / "notes.txt"))
        .When(selected(favorites / "notes.txt"), [&] { textRefused = !okSensitive(); })
        .Then(select(favorites / "Target.URL"))
        .When(selected(favorites / "Target.URL"), [&] { shortcutTaken = okSensitive(); })
        .Then([&] { dialog->response(Gtk::RESPONSE_OK); });
    // Started before Execute, so the script is already watching when the dialog appears; its
    // results are read once Execute has returned.
    script.Start();
    m_window->actFavorites.Execute();
    ::unsetenv("VELLUMRY_FAVORITES");
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(folderRefused);
    EXPECT_TRUE(textRefused);
    EXPECT_TRUE(shortcutTaken);
    WaitForPage(target);
    EXPECT_EQ(PageTitle(), "Target");
}

TEST_F(BrowserWindow, SavesThePageAsAWebArchive)
{
    // Loads a note, saves it through SavePage, and polls the file until it holds the note's text,
    // because the write may finish after SavePage returns. The MIME headers then identify an MHTML
    // archive.
    Open();
    m_window->Browser().Navigate((m_store / "A/Tips.html").string());
    WaitForPage(m_store / "A/Tips.html");
    const fs::path archive = TestEnvironment::TestDir() / "Tips.mhtml";
    m_window->SavePage(archive.string());
    std::string bytes;
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] {
        bytes = fs::exists(archive) ? TestEnvironment::ReadFile(archive) : "";
        return bytes.find("a tip") != std::string::npos;
    })) << bytes;
    EXPECT_NE(bytes.find("MIME-Version: 1.0"), std::string::npos);
    EXPECT_NE(bytes.find("multipart/related"), std::string::npos);
}

TEST_F(BrowserWindow, PrintsTheNoteToAPdfFile)
{
    Open();
    // A listing has no document, so PrintPage refuses it before any print settings are given.
    EXPECT_FALSE(m_window->PrintPage(false)) << "a listing is not printed";
    std::string body;
    for (int i = 0; i < 120; ++i)
        body += "<p>Line " + std::to_string(i) + " of a long note.</p>";
    TestEnvironment::WriteFile(m_store / "A/Long.html", NoteFile("Long", body));
    m_window->Browser().Navigate((m_store / "A/Long.html").string());
    WaitForPage(m_store / "A/Long.html");

    const fs::path pdf = TestEnvironment::TestDir() / "note.pdf";
    // GTK's file printer is set to write PDF to a file URI. The test owns the settings object from
    // gtk_print_settings_new and drops its reference after PrintPage.
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, Quiview::FileUri(pdf).c_str());
    const bool printed = m_window->PrintPage(false, settings);
    g_object_unref(settings);
    ASSERT_TRUE(printed);
    const std::string bytes = TestEnvironment::ReadFile(pdf);
    // rfind starting at 0 checks that the file begins with %PDF.
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    int pages = 0;
    // Counts page objects. A match for '/Type /Page' is skipped when it is really the start of
    // '/Type /Pages', the page tree node. The step of 11 is the length of '/Type /Page'.
    for (std::size_t at = 0; (at = bytes.find("/Type /Page", at)) != std::string::npos; at += 11)
        if (bytes.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    EXPECT_GE(pages, 2) << "120 paragraphs fill more than one page";
}

} // namespace
