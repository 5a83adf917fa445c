/*
 * Exercises the add-note dialog directly with a NoteRequest: each test fills the request, runs the
 * modal dialog, acts as the user once the page has loaded, then checks the request's result
 * fields, the files in the store and the saved settings. RunDialog polls from a timeout because
 * Execute blocks in the dialog's own loop; the user callback runs inside that loop and must end
 * the dialog with Save, Cancel or a close. Pictures come from one loopback server shared by all
 * tests, and one test uses a listening socket that never answers.
 */
#include "GuiTestKit.h"
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "capture/notedlg/FrmAddNote.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Ui.h"
#include "platform/webdoc/WebKitDocument.h"

#include <arpa/inet.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Pictures of the notes are asked for here, never outside the machine.
const LoopbackServer& Pictures()
{
    // A function-local static: started on first use and kept for the rest of the test binary.
    static const LoopbackServer server = LoopbackServer::Http();
    return server;
}

class NoteDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestEnvironment::UseWebKit(); }

    void SetUp() override
    {
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        m_store = (TestEnvironment::TestDir() / "store").string() + "/";
        fs::create_directories(m_store + "Web");
        // Each test starts from a request aimed at the empty Web folder, with confirmation on,
        // images off and append mode 0; tests change only the fields they need.
        m_request.FolderToStore = m_store;
        m_request.Folder = "Web";
        m_request.BaseURL = "http://example.test/page.html";
        m_request.RefTitle = "Example page";
        m_request.CharSet = "utf-8";
        m_request.ConfirmAddNote = true;
        m_request.SaveImages = false;
        m_request.AutoAppendNoteMode = 0;
    }

    // Runs the dialog; once its page is shown, user() plays the user's part.
    bool RunDialog(const std::function<void(TfrmAddNote&)>& user)
    {
        // The form writes its results back into m_request, which the tests read after Execute
        // returns.
        TfrmAddNote form(m_request);
        bool acted = false;
        // Polls every 50 ms until the page reports loaded, then calls user exactly once; returning
        // !acted removes the timer after that call.
        auto poll = Glib::signal_timeout().connect(
            [&] {
                if (!acted && form.Loaded()) {
                    acted = true;
                    user(form);
                }
                return !acted;
            },
            50);
        // Blocks in the dialog's modal loop while the timer above keeps firing inside it.
        const bool saved = form.Execute();
        // Needed if the dialog ended before the page loaded, so the timer cannot fire on a
        // destroyed form.
        poll.disconnect();
        EXPECT_TRUE(acted) << "the page was never shown";
        return saved;
    }

    static bool WaitUntil(const std::function<bool()>& done) { return GuiTestKit::WaitUntil(done); }

    // Combo index 0, 1, 2 gives CurrentView 1, 2, 3; it waits until the newly chosen view has
    // loaded.
    static bool ShowView(TfrmAddNote& form, int index)
    {
        form.ViewBox().set_active(index);
        return WaitUntil([&] { return form.Loaded() && form.CurrentView() == index + 1; });
    }

    static void Select(TfrmAddNote& form, const std::string& id)
    {
        // The id is pasted straight into the script, so it must be a plain id without quotes.
        form.Document().EvaluateString(
            "var r = document.createRange(); r.selectNodeContents(document.getElementById('" + id +
            "')); var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
            " return '';");
    }

    static std::vector<std::string> FolderItems(TfrmAddNote& form)
    {
        std::vector<std::string> items;
        // Reads column 0 of each row, the text the box shows.
        for (const auto& row : form.FolderBox().get_model()->children()) {
            Glib::ustring text;
            row.get_value(0, text);
            items.push_back(text);
        }
        return items;
    }

    std::string m_store;
    NoteRequest m_request;
};
} // namespace

TEST_F(NoteDialogTest, ProposesATitleAndSavesWhatTheUserTyped)
{
    m_request.HTML = "<p>Swallows return to the same nest every spring, often after thousands of kilometres.</p>";
    std::string proposed;
    const bool saved = RunDialog([&](TfrmAddNote& form) {
        proposed = form.TitleEdit().get_text();
        form.CommentsEdit().set_text("check the numbers");
        form.SaveButton().clicked();
    });
    // The text runs past 50 characters, so it is cut at the last blank within the limit: the blank
    // after "spring," leaves 46 characters.
    EXPECT_EQ(proposed, "Swallows return to the same nest every spring,");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(m_request.Success);
    EXPECT_EQ(m_request.Title, proposed);
    EXPECT_EQ(m_request.Comments, "check the numbers");
    EXPECT_EQ(m_request.PrevTitle, m_request.Title);
    EXPECT_EQ(m_request.PrevBaseURL, "http://example.test/page.html");
    const std::string page = TestEnvironment::ReadFile(m_store + "Web/" + proposed + ".html");
    EXPECT_NE(page.find("Swallows return"), std::string::npos);
    // The saved file records its source address in a leading comment.
    EXPECT_NE(page.find("<!-- saved from http://example.test/page.html-->"), std::string::npos);
}

TEST_F(NoteDialogTest, InvalidTitlesAreRefusedAndCancelSavesNothing)
{
    m_request.HTML = "<p>text</p>";
    // Records the message boxes the dialog raises, so the refusals below can be checked and don't
    // block.
    MessageBoxScript boxes;
    const bool saved = RunDialog([&](TfrmAddNote& form) {
        // A blank title and a title with a colon are each refused with their own message; neither
        // ends the dialog, so the callback goes on to Cancel.
        form.TitleEdit().set_text("   ");
        form.SaveButton().clicked();
        form.TitleEdit().set_text("a:b");
        form.SaveButton().clicked();
        // Cleared just before Cancel to show that Cancel still writes the box's state into the
        // request.
        form.ConfirmBox().set_active(false);
        form.CancelButton().clicked();
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(m_request.Success);
    EXPECT_FALSE(m_request.ConfirmAddNote) << "the box's state is taken on Cancel";
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Please, enter note title!");
    EXPECT_EQ(boxes.Boxes()[0].caption, "No title");
    EXPECT_EQ(boxes.Boxes()[1].text, "Please, change note title! Entered title can not be used.");
    EXPECT_EQ(boxes.Boxes()[1].caption, "Incorrect title");
    EXPECT_TRUE(fs::is_empty(m_store + "Web"));
}

TEST_F(NoteDialogTest, AddressListIsRememberedAndNeverGrowsPastFifty)
{
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += "http://site" + std::to_string(i) + ".test/\r\n";
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
    // Sixty stored addresses, ten past the limit the dialog writes back.
    reg.WriteString("NoteDialog.MRUSourceURL", many);
    m_request.HTML = "<p>x</p>";
    std::size_t shownItems = 0;
    RunDialog([&](TfrmAddNote& form) {
        shownItems = form.UrlBox().Items().size();
        EXPECT_EQ(form.UrlBox().Items().back(), "--CLEAR LIST--");
        form.CancelButton().clicked();
    });
    // All sixty are offered plus the clear entry, 61 items, but only 50 are written back, with the
    // current page's address first.
    EXPECT_EQ(shownItems, 61u);
    const auto stored = ReportUtils::SplitLines(reg.ReadString("NoteDialog.MRUSourceURL"));
    EXPECT_EQ(stored.size(), 50u);
    EXPECT_EQ(stored.front(), "http://example.test/page.html");
    // A width above zero shows the dialog also saved its size on closing.
    EXPECT_GT(reg.ReadInteger("NoteDialog.Width"), 0);
}

TEST_F(NoteDialogTest, ImagesOnlyViewListsEachPictureOnceAndIsWhatGetsSaved)
{
    const std::string x = Pictures().Url("/x.png"), y = Pictures().Url("/y.png");
    // Three references to x and one to y should collapse to two pictures in the images-only view.
    m_request.HTML =
        "<p>a <img src=\"" + x + "\"> b <img src=\"" + x + "\"><img src=\"" + y + "\"> <img src=\"" + x + "\"></p>";
    // ShowMode 2 opens the images-only view, which CurrentView counts as 3.
    m_request.ShowMode = 2;
    m_request.Title = "Pictures";
    int images = -1;
    const bool saved = RunDialog([&](TfrmAddNote& form) {
        EXPECT_EQ(form.CurrentView(), 3);
        images = form.Document().ImgTagCount();
        form.SaveButton().clicked();
    });
    EXPECT_EQ(images, 2);
    ASSERT_TRUE(saved);
    const std::string page = TestEnvironment::ReadFile(m_store + "Web/Pictures.html");
    EXPECT_NE(page.find("<table cellspacing=\"5\">"), std::string::npos) << page;
    // Text between the pictures is absent, so the images-only view is what got saved.
    EXPECT_EQ(page.find(" b "), std::string::npos);
}

TEST_F(NoteDialogTest, ViewsTakeBackWhatWasTypedAndImagesOnlyKeepsTheContent)
{
    m_request.HTML =
        "<p><b>Barn swallows</b> return to the same nest.</p><p><img src=\"" + Pictures().Url("/x.png") + "\"></p>";
    // AutoEditOnAppend starts the dialog in edit mode, so typing works in the plain-text view.
    m_request.AutoEditOnAppend = true;
    m_request.Title = "Swallows";
    std::string backInHtml, afterImages;
    bool editableInPlainText = false;
    const bool saved = RunDialog([&](TfrmAddNote& form) {
        ASSERT_TRUE(ShowView(form, 1));
        editableInPlainText = form.Document().DesignMode();
        // Puts the caret at the end of the body before inserting text.
        form.Document().EvaluateString("var s = window.getSelection(); s.selectAllChildren(document.body);"
                                       " s.collapseToEnd(); return '';");
        form.Document().ExecCommand("insertText", " Typed in plain text.");
        ASSERT_TRUE(ShowView(form, 0));
        backInHtml = form.Document().BodyInnerHtml();
        // A detour through images-only and back must leave the HTML view's content as it was.
        ASSERT_TRUE(ShowView(form, 2));
        EXPECT_EQ(form.Document().BodyInnerText().find("Barn swallows"), std::string::npos);
        ASSERT_TRUE(ShowView(form, 0));
        afterImages = form.Document().BodyInnerHtml();
        form.SaveButton().clicked();
    });
    EXPECT_TRUE(editableInPlainText) << "a view switch keeps edit mode";
    EXPECT_NE(backInHtml.find("Typed in plain text."), std::string::npos) << backInHtml;
    EXPECT_NE(backInHtml.find("Barn swallows"), std::string::npos);
    EXPECT_EQ(backInHtml.find("<b>"), std::string::npos) << "the plain-text view drops the formatting";
    EXPECT_EQ(afterImages, backInHtml) << "the images-only view never replaces the content";
    ASSERT_TRUE(saved);
    EXPECT_NE(TestEnvironment::ReadFile(m_store + "Web/Swallows.html").find("Typed in plain text."), std::string::npos);
}

TEST_F(NoteDialogTest, BrowseModeHidesTheFormattingAndEditNoteSwitchesItOn)
{
    m_request.HTML = "<p><b id=\"t\">strong</b> words</p>";
    RunDialog([&](TfrmAddNote& form) {
        EXPECT_FALSE(form.Document().DesignMode());
        EXPECT_TRUE(form.actEdit.Visible());
        EXPECT_FALSE(form.actEdit.Checked());
        EXPECT_FALSE(form.MainToolbar().get_visible());
        EXPECT_FALSE(form.FormatToolbar().get_visible());
        EXPECT_FALSE(form.actBold.Enabled());
        EXPECT_FALSE(form.actMark.Visible());
        for (Ui::Action* action : {&form.actCut, &form.actCopy, &form.actPaste})
            EXPECT_FALSE(action->Visible());

        // actEdit switches design mode together with both toolbars and the editing actions.
        form.actEdit.Execute();
        EXPECT_TRUE(form.Document().DesignMode());
        EXPECT_TRUE(form.actEdit.Checked());
        EXPECT_TRUE(form.MainToolbar().get_visible());
        EXPECT_TRUE(form.FormatToolbar().get_visible());
        EXPECT_TRUE(form.actBold.Enabled());
        EXPECT_TRUE(form.actMark.Visible());
        for (Ui::Action* action : {&form.actCut, &form.actCopy, &form.actPaste})
            EXPECT_TRUE(action->Visible());

        // Bold on a bold selection shows checked; a click takes the bold away, the next one gives it back.
        Select(form, "t");
        // Called by hand because the selection was changed by script, and UpdateDisplay takes the
        // actions' checked state from the current selection.
        form.UpdateDisplay();
        EXPECT_TRUE(form.actBold.Checked());
        form.actBold.Execute();
        EXPECT_FALSE(form.actBold.Checked());
        EXPECT_EQ(form.Document().BodyInnerHtml().find("<b"), std::string::npos) << form.Document().BodyInnerHtml();
        form.actBold.Execute();
        EXPECT_TRUE(form.actBold.Checked());
        EXPECT_NE(form.Document().BodyInnerHtml().find("<b"), std::string::npos);

        ASSERT_TRUE(ShowView(form, 1));
        EXPECT_TRUE(form.Document().DesignMode()) << "a view switch does not leave edit mode";
        form.actEdit.Execute();
        EXPECT_FALSE(form.Document().DesignMode());
        EXPECT_FALSE(form.MainToolbar().get_visible());
        form.CancelButton().clicked();
    });
}

TEST_F(NoteDialogTest, EditModeFromTheStartOffersNoEditNoteAndShowsTheFontInEffectAtTheSelection)
{
    m_request.HTML = "<p><font face=\"DejaVu Sans Mono\" size=\"5\" id=\"t\">code</font></p><p id=\"plain\">plain</p>"
                     "<p style=\"font-size:24px\" id=\"big\">big</p><p><small id=\"small\">small</small></p>"
                     "<p style=\"font-family:monospace\" id=\"mono\">mono</p>";
    m_request.AutoEditOnAppend = true;
    RunDialog([&](TfrmAddNote& form) {
        EXPECT_TRUE(form.Document().DesignMode());
        EXPECT_FALSE(form.actEdit.Visible());
        EXPECT_TRUE(form.actEdit.Checked());
        // Where the page names no font, the boxes show the font drawn (an installed family, not a
        // generic name) and its HTML size.
        struct Case {
            const char* id;
            const char* size;
        };
        std::map<std::string, std::string> names;
        // Before the user places the caret there is no selection: the page's own font is shown.
        ASSERT_TRUE(form.Document().Exec(HtmlDocument::CmdClearSelection));
        form.UpdateDisplay();
        EXPECT_EQ(form.FontSizeBox().get_active_text(), "3");
        EXPECT_GE(form.FontNameBox().get_active_row_number(), 0);
        for (const Case& c :
             {Case{"t", "5"}, Case{"plain", "3"}, Case{"big", "5"}, Case{"small", "2"}, Case{"mono", "3"}}) {
            Select(form, c.id);
            form.UpdateDisplay();
            EXPECT_EQ(form.FontSizeBox().get_active_text(), c.size) << c.id;
            EXPECT_GE(form.FontNameBox().get_active_row_number(), 0) << c.id;
            names[c.id] = form.FontNameBox().get_active_text();
        }
        EXPECT_EQ(names["t"], "DejaVu Sans Mono");
        // The monospace paragraph must resolve to a different installed family than plain text.
        EXPECT_NE(names["plain"], names["mono"]);
        form.CancelButton().clicked();
    });
}

TEST_F(NoteDialogTest, ClearingTheAddressListKeepsTheCurrentAddressEachTime)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
    reg.WriteString("NoteDialog.MRUSourceURL", "http://a.test/\r\nhttp://b.test/\r\n");
    m_request.HTML = "<p>x</p>";
    std::vector<std::vector<std::string>> lists;
    RunDialog([&](TfrmAddNote& form) {
        for (int round = 0; round < 2; ++round) {
            // The last item is the clear entry; choosing it leaves the current address plus the
            // entry, and choosing it again gives the same two items.
            form.UrlBox().set_active(static_cast<int>(form.UrlBox().Items().size()) - 1);
            lists.push_back(form.UrlBox().Items());
        }
        form.CancelButton().clicked();
    });
    const std::vector<std::string> cleared{"http://example.test/page.html", "-- CLEAR LIST --"};
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], cleared);
    EXPECT_EQ(lists[1], cleared);
}

TEST_F(NoteDialogTest, FolderBoxOffersExistingRecentFoldersAndMoreFoldersCancelledKeepsTheFolder)
{
    // The folder manager opened from the box's last item is made through the registered library.
    ASSERT_EQ(TestEnvironment::RegisterComLibrary(QUINOTES_LIBRARY), "");
    fs::create_directories(m_store + "Trips/Italy");
    fs::create_directories(m_store + "Soon gone");
    for (const char* folder : {"Gone", "Trips/Italy", "Soon gone", "Web"})
        ReportUtils::AddRecentFolder(folder, 10);
    m_request.HTML = "<p>x</p>";
    std::vector<std::string> offered, afterVanished;
    std::string afterCancel;
    bool managerShown = false;
    RunDialog([&](TfrmAddNote& form) {
        offered = FolderItems(form);
        // A folder deleted while the dialog is open is dropped when chosen.
        fs::remove(m_store + "Soon gone");
        const auto items = FolderItems(form);
        // Chooses "Soon gone" after its folder was removed; the box drops it and falls back to
        // Web.
        form.FolderBox().set_active(
            static_cast<int>(std::find(items.begin(), items.end(), "Soon gone") - items.begin()));
        afterVanished = FolderItems(form);
        EXPECT_EQ(form.FolderBox().get_active_text(), "Web");

        // Closes the first mapped modal window other than the form, the folder manager, as a user
        // cancelling it would.
        auto closer = Glib::signal_timeout().connect(
            [&] {
                for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                    if (window != &form && window->get_mapped() && window->get_modal()) {
                        managerShown = true;
                        window->close();
                        return false;
                    }
                }
                return true;
            },
            100);
        // The last item opens the folder manager.
        form.FolderBox().set_active(static_cast<int>(afterVanished.size()) - 1);
        WaitUntil([&] { return managerShown; });
        // Waits until the manager's loop has ended, with the depth back to the dialog's own 1, and
        // the box shows Web again.
        WaitUntil([&] { return form.FolderBox().get_active_text() == "Web" && Ui::ModalLoop::Depth() == 1; });
        closer.disconnect();
        afterCancel = form.FolderBox().get_active_text();
        form.CancelButton().clicked();
    });
    // Newest first; the missing folder is not offered.
    EXPECT_EQ(offered, (std::vector<std::string>{"Web", "Soon gone", "Trips/Italy", "--MORE FOLDERS--"}));
    EXPECT_EQ(afterVanished, (std::vector<std::string>{"Web", "Trips/Italy", "--MORE FOLDERS--"}));
    EXPECT_TRUE(managerShown);
    EXPECT_EQ(afterCancel, "Web");
    EXPECT_EQ(m_request.Folder, "Web");
}

TEST_F(NoteDialogTest, PicturesThatNeverArriveDoNotHoldTheNoteBack)
{
    // A server that takes the connection and never answers.
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 from the zeroed address lets the system pick a free port, which getsockname then
    // reads back.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The backlog completes connections in the kernel without accept, so the picture request
    // connects and then waits forever.
    ASSERT_EQ(::listen(server, 8), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string image = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow.png";

    m_request.HTML = "<p>Swifts sleep on the wing.</p><img src=\"" + image + "\">";
    m_request.Title = "Swifts";
    // Without the bounded wait the page would never count as shown; give up long before the test's limit.
    auto giveUp = Glib::signal_timeout().connect_seconds(
        [] {
            // Ends every open modal loop with Cancel after 20 s, so a hang fails the test instead
            // of blocking it.
            Ui::ModalLoop::EndAll(Ui::mrCancel);
            return false;
        },
        20);
    std::string text;
    const bool saved = RunDialog([&](TfrmAddNote& form) {
        text = form.Document().BodyInnerText();
        form.SaveButton().clicked();
    });
    giveUp.disconnect();
    ::close(server);
    EXPECT_NE(text.find("Swifts sleep on the wing."), std::string::npos);
    ASSERT_TRUE(saved);
    // The picture never arrived, so the note keeps its original address.
    EXPECT_NE(TestEnvironment::ReadFile(m_store + "Web/Swifts.html").find(image), std::string::npos);
}

TEST_F(NoteDialogTest, HelpIndexOpensOurHelpPage)
{
    // xdg-open is replaced by a script that writes down what it was asked to open.
    const fs::path bin = TestEnvironment::TestDir() / "fake-bin";
    const fs::path opened = TestEnvironment::TestDir() / "opened.txt";
    // The fake script writes its first argument, without a newline, to opened.txt.
    TestEnvironment::WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    // Help pages are looked up under AppPath, here the build's share folder.
    Options().AppPath = (TestEnvironment::BinaryDir() / "share/vellumry").string() + "/";
    m_request.HTML = "<p>x</p>";
    RunDialog([&](TfrmAddNote& form) {
        form.actHelpIndex.Execute();
        WaitUntil([&] { return fs::exists(opened); });
        form.CancelButton().clicked();
    });
    ::setenv("PATH", path.c_str(), 1);
    const std::string page = TestEnvironment::ReadFile(opened);
    EXPECT_EQ(page, Options().AppPath + "Help/quihelp.html");
    EXPECT_NE(TestEnvironment::ReadFile(page).find("<title>Vellumry Help"), std::string::npos);
}

// Appended from the dialog, a capture keeps the previous note's look: its style sheet and the files
// of its earlier content stay, and the page's sheet is stored beside them.
TEST_F(NoteDialogTest, AnAppendedCaptureKeepsTheStylesOfThePreviousNote)
{
    const fs::path site = TestEnvironment::TestDir() / "site";
    TestEnvironment::WriteFile(site / "look.css", "h1 { color: blue }");
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    // The previous note Look, with its own sheet and a background picture in Look.files.
    TestEnvironment::WriteFile(m_store + "Web/Look.files/look.css", "p { color: red }");
    TestEnvironment::WriteFile(m_store + "Web/Look.files/tile.png", "tile");
    TestEnvironment::WriteFile(
        m_store + "Web/Look.html",
        "<HTML>\n<HEAD>\n<TITLE>Look</TITLE><link rel=\"stylesheet\" href=\"Look.files/look.css\">\n"
        "</HEAD>\n<BODY>\n<p style=\"background: url(&quot;Look.files/tile.png&quot;)\">earlier</p>\n"
        "</BODY>\n</HTML>");
    m_request.SaveImages = true;
    // Append mode 3 with the previous note named, so the capture joins Web/Look.html.
    m_request.AutoAppendNoteMode = 3;
    m_request.PrevFolder = "Web";
    m_request.PrevTitle = "Look";
    m_request.BaseURL = server.Url("/page.html");
    m_request.HTML = "<h1>later</h1>";
    m_request.PageStyles = "<link rel=\"stylesheet\" href=\"" + server.Url("/look.css") + "\">\n";
    ASSERT_TRUE(RunDialog([&](TfrmAddNote& form) { form.SaveButton().clicked(); }));
    EXPECT_TRUE(m_request.WasAdded);

    const std::string page = TestEnvironment::ReadFile(m_store + "Web/Look.html");
    const std::string head = page.substr(0, page.find("</HEAD>"));
    const auto earlierSheet = head.find("href=\"Look.files/look.css\"");
    // The page's sheet has the same name as the earlier one, so it is stored as look-1.css and the
    // earlier file keeps its content.
    const auto laterSheet = head.find("href=\"Look.files/look-1.css\"");
    ASSERT_NE(laterSheet, std::string::npos) << head;
    // The earlier sheet stays first in the head, ahead of the added one.
    EXPECT_LT(earlierSheet, laterSheet) << head;
    EXPECT_NE(page.find("url(&quot;Look.files/tile.png&quot;)"), std::string::npos) << page;
    ASSERT_NE(page.find("<h1>later</h1>"), std::string::npos);
    EXPECT_LT(page.find("earlier"), page.find("<h1>later</h1>"));
    EXPECT_EQ(TestEnvironment::ReadFile(m_store + "Web/Look.files/look.css"), "p { color: red }");
    EXPECT_EQ(TestEnvironment::ReadFile(m_store + "Web/Look.files/look-1.css"), "h1 { color: blue }");
}
