#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "automation/HtmlDocumentObject.h"
#include "automation/ZelnotesLib_TLB.h"
#include "core/ReportUtils.h"
#include "platform/Registry.h"
#include "platform/Utf.h"
#include "platform/com/ComRuntime.h"
#include "platform/ui/Ui.h"
#include "platform/webdoc/WebKitDocument.h"
#include "platform/webdoc/WebViews.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

namespace fs = std::filesystem;

// The road of a capture from the page's context menu: ZelnoteAdd made through the registry from the
// library, Capture with the page, the note dialog inside the library answered like a user would.
namespace {
class CaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestEnvironment::UseWebKit(); }

    void SetUp() override
    {
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        ASSERT_EQ(TestEnvironment::RegisterComLibrary(QUINOTES_LIBRARY), "");

        m_store = (TestEnvironment::TestDir() / "store").string() + "/";
        fs::create_directories(m_store + "Web");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
        reg.WriteString("FolderToStore", m_store);
        reg.WriteString("DefFolder", "Web");
        reg.WriteInteger("ConfirmAddNote", 1);
        reg.WriteInteger("MarkSelection", 1);
        reg.WriteInteger("SaveImages", 0);
        reg.WriteInteger("AutoAppendNoteMode", 2);
        reg.WriteString("PrevTitle", "");

        m_window = std::make_unique<Gtk::OffscreenWindow>();
        m_view = WebViews::Create();
        m_window->add(*Glib::wrap(GTK_WIDGET(m_view)));
        m_window->show_all();
        ASSERT_TRUE(WebViews::LoadHtmlAndWait(m_view,
                                              "<html><head><title>Swift facts</title></head><body><p>Intro</p>"
                                              "<p id=s>Swifts sleep on the wing during long flights.</p></body></html>",
                                              "http://birds.example.org/swifts.html"));
        m_document = std::make_shared<WebKitDocument>(m_view);
        m_document->EvaluateString("var r = document.createRange(); r.selectNodeContents(document.getElementById('s'));"
                                   "getSelection().removeAllRanges(); getSelection().addRange(r); return '';");
    }

    // Plays the user: once the note dialog shows its proposed title, presses the key.
    void AnswerNoteDialog(guint key, GdkModifierType modifiers)
    {
        Glib::signal_timeout().connect(
            [key, modifiers] {
                for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
                    if (window->get_mapped() && window->get_modal() && window->get_title() != "Note" &&
                        window->get_title().find("Swifts") == 0) {
                        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
                        event->key.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
                        event->key.keyval = key;
                        event->key.state = modifiers;
                        event->key.time = GDK_CURRENT_TIME;
                        gtk_widget_event(GTK_WIDGET(window->gobj()), event);
                        gdk_event_free(event);
                        return false;
                    }
                }
                return true;
            },
            100);
    }

    void Capture()
    {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID("ZelnotesLib.ZelnoteAdd", &clsid), S_OK);
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZelnoteAdd, &raw), S_OK);
        auto capture = ComPtr<IZelnoteAdd>::Attach(static_cast<IZelnoteAdd*>(raw));
        auto page = CreateHtmlDocumentObject(m_document);
        EXPECT_EQ(capture->Capture(page.Get()), S_OK);
    }

    std::string Setting(const std::string& name)
    {
        TRegistry reg;
        reg.OpenKey("Software\\Quorvik\\Vellumry", false);
        return reg.GetDataType(name) == RegDataType::DWord ? std::to_string(reg.ReadInteger(name))
                                                           : reg.ReadString(name);
    }

    std::string m_store;
    std::unique_ptr<Gtk::OffscreenWindow> m_window;
    WebKitWebView* m_view = nullptr;
    std::shared_ptr<WebKitDocument> m_document;
};
} // namespace

TEST_F(CaptureTest, SavedSelectionGetsItsInfoBlockMarkingAndSettings)
{
    AnswerNoteDialog(GDK_KEY_s, GDK_CONTROL_MASK);
    Capture();

    const std::string title = "Swifts sleep on the wing during long flights.";
    const std::string note = m_store + "Web/" + title + ".html";
    ASSERT_TRUE(fs::exists(note));
    ReportUtils::NodeInfo info;
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(note, info, false));
    EXPECT_EQ(info.OriginalURL, u"http://birds.example.org/swifts.html");
    EXPECT_EQ(info.OriginalTitle, u"Swift facts");
    EXPECT_EQ(TestEnvironment::ReadFile(note).find("Intro"), std::string::npos) << "only the selection is saved";

    EXPECT_EQ(Setting("PrevTitle"), title);
    EXPECT_EQ(Setting("PrevFolder"), "Web");
    EXPECT_EQ(Setting("PrevBaseURL"), "http://birds.example.org/swifts.html");
    EXPECT_EQ(Setting("DefFolder"), "Web");
    // The saved selection is marked in the page with the marking colours (yellow on black).
    EXPECT_NE(m_document->BodyInnerHtml().find("background-color: rgb(255, 255, 0)"), std::string::npos);
    EXPECT_EQ(m_document->SelectionText(), "");
}

TEST_F(CaptureTest, CancellingStoresOnlyTheAppendMode)
{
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
    reg.WriteInteger("ConfirmAddNote", 0);
    auto question = [] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels())
            if (window->get_mapped() && window->get_title() == "Choose folder to save to...")
                return window;
        return static_cast<Gtk::Window*>(nullptr);
    };
    GuiTestKit::Script script;
    script.When([&] { return question() != nullptr; },
                [&] {
                    auto* ok = dynamic_cast<Gtk::Button*>(GuiTestKit::FindByLabel(*question(), "OK"));
                    ASSERT_NE(ok, nullptr);
                    ok->clicked();
                });
    script.Start();
    Capture();
    EXPECT_FALSE(script.TimedOut()) << "the folder was not asked for";

    const std::string note = m_store + "Web/Swift facts/Swifts sleep on the wing during long flights..html";
    ASSERT_TRUE(fs::exists(note));
    ReportUtils::NodeInfo info;
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(note, info, false));
    EXPECT_EQ(info.OriginalURL, u"http://birds.example.org/swifts.html");
    EXPECT_EQ(Setting("DefFolder"), "Web/Swift facts");
    EXPECT_EQ(Setting("PrevFolder"), "Web/Swift facts");
}
