/*
 * Tests the comments dialog's text handling: LinesOf splits comment text into lines and drops
 * blank ones at the end, TextOf joins lines with CRLF, and Execute shows the text and returns what
 * was typed.
 */
#include "GuiTestKit.h"
#include "capture/notedlg/FrmCommentsDlg.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

TEST(CommentsDlgLines, BlankLinesAtTheEndAreDroppedAndEveryLineEndsInCrLf)
{
    struct Case {
        std::string comments;
        std::vector<std::string> lines;
    };
    // A line with only spaces or tabs counts as blank at the end, and a bare LF splits like CRLF.
    const Case cases[] = {
        {"", {}},
        {"one line", {"one line"}},
        {"first\r\nsecond\r\n", {"first", "second"}},
        {"first\nsecond\r\n  \r\n\t\r\n", {"first", "second"}},
        {"first\r\n\r\nthird", {"first", "", "third"}},
        {"  \r\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmCommentsDlg::LinesOf(c.comments), c.lines) << c.comments;
    // Every line, the last one included, ends in CRLF, and no lines give an empty string.
    EXPECT_EQ(TfrmCommentsDlg::TextOf({"first", "", "third"}), "first\r\n\r\nthird\r\n");
    EXPECT_EQ(TfrmCommentsDlg::TextOf({}), "");
}

TEST(CommentsDlg, ClosingWithTheWindowButtonKeepsWhatWasTyped)
{
    ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
    TfrmCommentsDlg dialog;
    std::string shown;
    Glib::signal_timeout().connect_once(
        [&] {
            auto buffer = dialog.Memo().get_buffer();
            shown = buffer->get_text();
            buffer->insert(buffer->end(), "\nsecond thought");
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(dialog.get_window()->gobj()));
            gtk_main_do_event(event);
            gdk_event_free(event);
        },
        100);
    // Execute blocks in the dialog's loop; the timeout queued before it reads the shown text, adds
    // a line and closes the window as its title-bar button would.
    const std::string text = dialog.Execute("first thought\r\n\r\n", nullptr);
    EXPECT_EQ(shown, "first thought");
    EXPECT_EQ(text, "first thought\r\nsecond thought\r\n");
    EXPECT_EQ(dialog.get_title(), "Comments");
}
