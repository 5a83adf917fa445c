/*
 * Drives a NoteEditor against a real WebKit page shown in a GTK window and checks what actually
 * reaches that page. SetUp builds the window, the web view, a WebKitDocument for it and a
 * RecordingDocument wrapping that document, then hands the recorder to the editor. Every
 * ExecCommand or Exec the editor issues is therefore both logged and carried out. Each test first
 * calls Show, which loads a body, marks the editor ready, visible and editable, and selects
 * element #t. The test then compares the recorder's log and the page's HTML with what the editor
 * should have done.
 */
#include "capture/note/NoteEditor.h"
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "platform/ui/Ui.h"
#include "platform/webdoc/WebKitDocument.h"
#include "platform/webdoc/WebViews.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

namespace {
// The real page, with every command that changes it written down.
class RecordingDocument : public HtmlDocument {
public:
    explicit RecordingDocument(HtmlDocument& page) : m_page(page) {}
    // Entries are "command=value" for ExecCommand, for example "Bold=false", and the decimal
    // command id for Exec.
    std::vector<std::string> sent;

    std::string LocationHref() override { return m_page.LocationHref(); }
    std::string Title() override { return m_page.Title(); }
    std::string Charset() override { return m_page.Charset(); }
    std::string SelectionHtml() override { return m_page.SelectionHtml(); }
    std::string SelectionText() override { return m_page.SelectionText(); }
    std::string BodyInnerHtml() override { return m_page.BodyInnerHtml(); }
    std::string BodyInnerText() override { return m_page.BodyInnerText(); }
    std::string HeadStyles() override { return m_page.HeadStyles(); }
    std::vector<HtmlElementInfo> BodyChildren() override { return m_page.BodyChildren(); }
    std::vector<HtmlLinkedElement> Images() override { return m_page.Images(); }
    std::vector<HtmlLinkedElement> Links() override { return m_page.Links(); }
    std::vector<HtmlLinkedElement> ImageInputs() override { return m_page.ImageInputs(); }
    int ImgTagCount() override { return m_page.ImgTagCount(); }
    bool DesignMode() override { return m_page.DesignMode(); }
    bool SetDesignMode(bool on) override { return m_page.SetDesignMode(on); }
    bool ExecCommand(const std::string& command, const std::string& value) override
    {
        // Logs before forwarding, so a command the page rejects still shows up in the log.
        sent.push_back(command + "=" + value);
        return m_page.ExecCommand(command, value);
    }
    std::string QueryCommandValue(const std::string& command) override { return m_page.QueryCommandValue(command); }
    bool QueryCommandSupported(const std::string& command) override { return m_page.QueryCommandSupported(command); }
    bool Exec(int commandId, const std::string& argument) override
    {
        sent.push_back(std::to_string(commandId));
        return m_page.Exec(commandId, argument);
    }

private:
    HtmlDocument& m_page;
};

class NoteEditorTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first SetUp.
    static void SetUpTestSuite() { TestEnvironment::UseWebKit(); }

    void SetUp() override
    {
        // The X server of this process alone: no other test owns the clipboard in between.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        // The view goes into a shown window first; the document and recorder are built afterwards
        // because each wraps the one before it.
        m_window = std::make_unique<Gtk::Window>();
        m_view = WebViews::Create();
        // Glib::wrap gives the raw WebKit widget a gtkmm wrapper so the window can take it as a
        // child.
        m_window->add(*Glib::wrap(GTK_WIDGET(m_view)));
        m_window->set_default_size(400, 300);
        m_window->show_all();
        m_page = std::make_unique<WebKitDocument>(m_view);
        m_recorder = std::make_unique<RecordingDocument>(*m_page);
        // The editor gets the recorder, not the page, so nothing it sends escapes the log.
        m_editor.SetDocument(m_recorder.get());
    }

    // Shows body in design mode with the contents of the element #t selected.
    void Show(const std::string& body)
    {
        // Wraps the body in a minimal page and waits for the load; asserting here stops a test
        // before it edits a half-loaded page.
        ASSERT_TRUE(WebViews::LoadHtmlAndWait(m_view, "<html><body>" + body + "</body></html>", "about:blank"));
        // Sets the two flags the editor checks before it reads or sends anything, then leaves
        // browse mode, which puts the page into design mode.
        m_editor.DocumentReady = true;
        m_editor.Visible = true;
        ASSERT_TRUE(m_editor.SetBrowseMode(false));
        // Selects the contents of #t with a DOM Range and checks that the selection text equals
        // #t's textContent. The different fallbacks "" and "?" make a failed evaluation on either
        // side a mismatch rather than a false match.
        ASSERT_EQ(m_page
                      ->EvaluateString("var r = document.createRange();"
                                       "r.selectNodeContents(document.getElementById('t'));"
                                       "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
                                       "return s.toString();")
                      .value_or(""),
                  m_page->EvaluateString("return document.getElementById('t').textContent;").value_or("?"));
    }

    std::unique_ptr<Gtk::Window> m_window;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<WebKitDocument> m_page;
    std::unique_ptr<RecordingDocument> m_recorder;
    NoteEditor m_editor;
};
} // namespace

// The selection is already bold, so SetBold(true) must log nothing and must not fire
// OnUpdateDisplay. SetBold(false) then logs exactly one "Bold=false", fires one update and leaves
// no <b> tag.
TEST_F(NoteEditorTest, AFormatTheSelectionAlreadyHasIsNotSentAgain)
{
    Show("<p><b id=t>strong words</b> and plain ones</p>");
    int updates = 0;
    m_editor.OnUpdateDisplay = [&] { ++updates; };
    ASSERT_TRUE(m_editor.GetBold());
    m_editor.SetBold(true);
    EXPECT_TRUE(m_recorder->sent.empty());
    EXPECT_EQ(updates, 0);

    m_editor.SetBold(false);
    EXPECT_EQ(m_recorder->sent, std::vector<std::string>{"Bold=false"});
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(m_editor.GetBold());
    EXPECT_EQ(m_page->BodyInnerHtml().find("<b>"), std::string::npos) << m_page->BodyInnerHtml();
}

TEST_F(NoteEditorTest, FormatsAreAppliedToTheSelectionAndReadBack)
{
    Show("<p id=t>Swallows return to the same nest</p><p>every spring</p>");
    m_editor.SetItalic(true);
    m_editor.SetUnderline(true);
    EXPECT_TRUE(m_editor.GetItalic());
    EXPECT_TRUE(m_editor.GetUnderline());
    EXPECT_FALSE(m_editor.GetBold());

    // Each alignment is read back straight after it is set, so a getter that lagged one step
    // behind would fail on the second value.
    for (int alignment : {NoteEditor::AlignCenter, NoteEditor::AlignRight, NoteEditor::AlignLeft}) {
        m_editor.SetTextAlignment(alignment);
        EXPECT_EQ(m_editor.GetTExtAlignment(), alignment);
    }

    m_editor.SetFontName("DejaVu Serif");
    EXPECT_EQ(m_editor.GetFontName(), "DejaVu Serif");
    m_editor.SetFontSize(6);
    EXPECT_EQ(m_editor.GetFontSize(), 6);
    // The font name must appear in the body HTML, and the second paragraph, which lies outside the
    // selection, must still be there.
    const std::string html = m_page->BodyInnerHtml();
    EXPECT_NE(html.find("DejaVu Serif"), std::string::npos) << html;
    EXPECT_NE(html.find("every spring"), std::string::npos);
}

TEST_F(NoteEditorTest, MarkingColoursTheSelectionWithBothColours)
{
    Show("<p>Ringing records show <span id=t>birds over eleven years old</span>.</p>");
    // The page must end up with the foreground written as "#ff0000" and the background as
    // "rgb(255, 255, 0)". Reading ForeColor back through the editor gives the rgb() form.
    m_editor.MarkSelection(0x000000FF, 0x0000FFFF); // red on yellow
    const std::string html = m_page->BodyInnerHtml();
    EXPECT_NE(html.find("#ff0000"), std::string::npos) << html;
    EXPECT_NE(html.find("rgb(255, 255, 0)"), std::string::npos) << html;
    EXPECT_EQ(m_editor.GetProprty("ForeColor"), "rgb(255, 0, 0)");
}

// GetProprty returns "" while the editor is hidden and again in browse mode, and no command is
// logged once DocumentReady is false.
TEST_F(NoteEditorTest, NothingIsReadOrSentWithoutAnEditableShownDocument)
{
    Show("<p><b id=t>strong</b></p>");
    m_editor.Visible = false;
    EXPECT_EQ(m_editor.GetProprty("Bold"), "");
    m_editor.Visible = true;
    m_editor.SetBrowseMode(true);
    EXPECT_FALSE(m_page->DesignMode());
    EXPECT_EQ(m_editor.GetProprty("Bold"), "");
    m_editor.DocumentReady = false;
    m_editor.SetBold(false);
    EXPECT_TRUE(m_recorder->sent.empty());

    // This editor has its flags set but no document. SpecialCommand returns E_FAIL, reads give "",
    // SetBold has nothing to send, and SetBrowseMode reports failure.
    NoteEditor empty;
    empty.DocumentReady = true;
    empty.Visible = true;
    empty.BrowseMode = false;
    EXPECT_EQ(empty.SpecialCommand(HtmlDocument::CmdCopy), E_FAIL);
    EXPECT_EQ(empty.GetProprty("Bold"), "");
    empty.SetBold(true);
    EXPECT_FALSE(empty.SetBrowseMode(false));
}

TEST_F(NoteEditorTest, ClipboardCommandsGoToThePage)
{
    Show("<p>keep <span id=t>cut me</span></p>");
    m_editor.Cut();
    m_editor.Paste();
    m_editor.Paste();
    // Cut and both Pastes go through Exec, so the log holds three command ids in call order.
    const auto id = [](int command) { return std::to_string(command); };
    EXPECT_EQ(m_recorder->sent, (std::vector<std::string>{id(HtmlDocument::CmdCut), id(HtmlDocument::CmdPaste),
                                                          id(HtmlDocument::CmdPaste)}));
    // The web process edits the page in its own time.
    GuiTestKit::WaitUntil([&] { return m_page->BodyInnerText().find("cut mecut me") != std::string::npos; });
    // "keep " directly before the doubled text shows the cut removed the original once and each
    // paste put one copy back.
    EXPECT_NE(m_page->BodyInnerText().find("keep cut mecut me"), std::string::npos) << m_page->BodyInnerText();
}
