#include "FrmAddNote.h"
#include "MessageBox.h"
#include "ReportUtils.h"
#include "Registry.h"
#include "TestEnvironment.h"
#include "Ui.h"
#include "Utf.h"
#include "WebKitDocument.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
class NoteDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
        ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
    }

    void SetUp() override
    {
        if (!Ui::InitGtk())
            GTEST_SKIP() << "no display";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_store = (TestEnvironment::Root() / test->name()).string() + "/";
        fs::create_directories(m_store + "Web");
        m_values.FolderToStore = Utf::ToUtf16(m_store);
        m_values.Folder = u"Web";
        m_values.BaseURL = u"http://example.test/page.html";
        m_values.RefTitle = u"Example page";
        m_values.CharSet = u"utf-8";
        m_values.ConfirmAddNote = true;
        m_values.SaveImages = false;
        m_values.AutoAppendNoteMode = 0;
    }

    // Runs the dialog; once its page is shown, user() plays the user's part.
    bool RunDialog(const std::function<void(TfrmAddNote&)>& user)
    {
        TfrmAddNote form(m_values);
        bool acted = false;
        auto poll = Glib::signal_timeout().connect(
            [&] {
                if (!acted && form.Loaded()) {
                    acted = true;
                    user(form);
                }
                return !acted;
            },
            50);
        const bool saved = form.Execute();
        poll.disconnect();
        EXPECT_TRUE(acted) << "the page was never shown";
        return saved;
    }

    std::string m_store;
    ZelnoteAddDlgValues m_values;
};
} // namespace

TEST_F(NoteDialogTest, ProposesATitleAndSavesWhatTheUserTyped)
{
    m_values.HTML = u"<p>Swallows return to the same nest every spring, often after thousands of kilometres.</p>";
    std::string proposed;
    const bool saved = RunDialog([&](TfrmAddNote& form) {
        proposed = form.TitleEdit().get_text();
        form.CommentsEdit().set_text("check the numbers");
        form.SaveButton().clicked();
    });
    EXPECT_EQ(proposed, "Swallows return to the same nest every spring,");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(m_values.Success);
    EXPECT_EQ(m_values.Title, Utf::ToUtf16(proposed));
    EXPECT_EQ(m_values.Comments, u"check the numbers");
    EXPECT_EQ(m_values.PrevTitle, m_values.Title);
    EXPECT_EQ(m_values.PrevBaseURL, u"http://example.test/page.html");
    const std::string page = TestEnvironment::ReadFile(m_store + "Web/" + proposed + ".html");
    EXPECT_NE(page.find("Swallows return"), std::string::npos);
    EXPECT_NE(page.find("<!-- saved from http://example.test/page.html-->"), std::string::npos);
}

TEST_F(NoteDialogTest, InvalidTitlesAreRefusedAndCancelSavesNothing)
{
    m_values.HTML = u"<p>text</p>";
    MessageBoxScript boxes;
    const bool saved = RunDialog([&](TfrmAddNote& form) {
        form.TitleEdit().set_text("   ");
        form.SaveButton().clicked();
        form.TitleEdit().set_text("a:b");
        form.SaveButton().clicked();
        form.ConfirmBox().set_active(false);
        form.CancelButton().clicked();
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(m_values.Success);
    EXPECT_FALSE(m_values.ConfirmAddNote) << "the box's state is taken on Cancel";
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
    reg.WriteString("NoteDialog.MRUSourceURL", many);
    m_values.HTML = u"<p>x</p>";
    std::size_t shownItems = 0;
    RunDialog([&](TfrmAddNote& form) {
        shownItems = form.UrlBox().Items().size();
        EXPECT_EQ(form.UrlBox().Items().back(), "--CLEAR LIST--");
        form.CancelButton().clicked();
    });
    EXPECT_EQ(shownItems, 61u);
    const auto stored = ReportUtils::SplitLines(reg.ReadString("NoteDialog.MRUSourceURL"));
    EXPECT_EQ(stored.size(), 50u);
    EXPECT_EQ(stored.front(), "http://example.test/page.html");
    EXPECT_GT(reg.ReadInteger("NoteDialog.Width"), 0);
}

TEST_F(NoteDialogTest, ImagesOnlyViewListsEachPictureOnceAndIsWhatGetsSaved)
{
    m_values.HTML = u"<p>a <img src=\"http://img.test/x.png\"> b <img src=\"http://img.test/x.png\">"
                    u"<img src=\"http://img.test/y.png\"> <img src=\"http://img.test/x.png\"></p>";
    m_values.ShowMode = 2;
    m_values.Title = u"Pictures";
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
    EXPECT_EQ(page.find(" b "), std::string::npos);
}
