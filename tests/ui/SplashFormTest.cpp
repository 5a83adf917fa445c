/*
 * Checks the splash form shown while a long operation runs. It covers where its icon, message,
 * progress bar and Cancel button land, and how Step, SetMax and Complete move the bar. It also
 * checks that each way of cancelling only raises a flag, which the operation's own loop reads
 * between steps. Every test first needs a display through GuiTestKit.
 */
#include "GuiTestKit.h"
#include "platform/ui/MySplshWnd.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>
#include <gtkmm/fixed.h>

namespace {

class SplashFormTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }
};

// The allocation is the box GTK gave the widget; it only holds real sizes once the window is
// mapped and layout has run.
Gdk::Rectangle Place(Gtk::Widget& widget)
{
    return widget.get_allocation();
}

TEST_F(SplashFormTest, ShowsItsMessageLaidOutAnew)
{
    TSplashForm splash("Generating report...", "Generating report... \nPlease, wait....");
    // Sizes are only allocated once the window is mapped; Flush then lets the pending layout run
    // before anything is measured.
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return splash.get_mapped(); }));
    GuiTestKit::Flush();
    EXPECT_EQ(splash.get_title(), "Generating report...");
    EXPECT_EQ(splash.Text(), "Generating report... \nPlease, wait....");
    EXPECT_FALSE(splash.get_modal());

    auto* label = GuiTestKit::Find<Gtk::Label>(splash);
    auto* image = GuiTestKit::Find<Gtk::Image>(splash);
    ASSERT_TRUE(label && image);
    // The layout has an 8-pixel margin, and the message starts 36 pixels right of the icon. The
    // bar sits at y 56 and is 344 pixels wide, so its right edge at 8 + 344 = 352 lines up with
    // the button's.
    EXPECT_EQ(Place(*image).get_x(), 8);
    EXPECT_EQ(Place(*image).get_y(), 8);
    EXPECT_EQ(Place(*label).get_x(), 44);
    EXPECT_EQ(Place(*label).get_y(), 8);
    EXPECT_EQ(Place(splash.ProgressBar()).get_x(), 8);
    EXPECT_EQ(Place(splash.ProgressBar()).get_y(), 56);
    EXPECT_EQ(Place(splash.ProgressBar()).get_width(), 344);
    const Gdk::Rectangle button = Place(splash.CancelButton());
    EXPECT_EQ(button.get_y(), 81);
    EXPECT_EQ(button.get_x() + button.get_width(), 352);
    int width = 0, height = 0;
    splash.get_size(width, height);
    // With the button's right edge at 352 the window is 360 wide. Its height is the button's top
    // at 81, plus the button's height, plus an 8-pixel margin, hence the 89.
    EXPECT_EQ(width, button.get_x() + button.get_width() + 8);
    EXPECT_EQ(height, button.get_height() + 89);
    EXPECT_LE(Place(*label).get_x() + Place(*label).get_width(), width - 8); // the message is not cut off
}

TEST_F(SplashFormTest, StepsStopAtTheMaximumAndCompleteFillsTheBar)
{
    TSplashForm splash("Searching...", "Searching for \"x\"");
    splash.SetMax(3);
    // Five steps against a maximum of 3 stop at 3, a full bar. Raising the maximum to 10 keeps the
    // position, giving 3 / 10 = 0.3.
    for (int i = 0; i < 5; ++i)
        splash.Step();
    EXPECT_EQ(splash.Position(), 3);
    EXPECT_DOUBLE_EQ(splash.ProgressBar().get_fraction(), 1.0);
    splash.SetMax(10);
    EXPECT_DOUBLE_EQ(splash.ProgressBar().get_fraction(), 0.3);
    splash.Complete();
    EXPECT_EQ(splash.Position(), 10);
    // With a maximum of 0 a step leaves the position at 0.
    splash.SetMax(0);
    splash.Step();
    EXPECT_EQ(splash.Position(), 0);
}

TEST_F(SplashFormTest, CancelIsSeenByTheOperationBetweenSteps)
{
    struct Case {
        const char* what;
        std::function<void(TSplashForm&)> cancel;
    };
    const std::vector<Case> cases = {
        {"Cancel button", [](TSplashForm& s) { s.CancelButton().clicked(); }},
        {"Escape", [](TSplashForm& s) { GuiTestKit::SendKey(s, GDK_KEY_Escape); }},
        {"closing the window",
         [](TSplashForm& s) {
             GdkEvent* event = gdk_event_new(GDK_DELETE);
             // The event takes its own reference on the window, since gdk_event_free releases the
             // one it holds.
             event->any.window = GDK_WINDOW(g_object_ref(s.get_window()->gobj()));
             gtk_main_do_event(event);
             gdk_event_free(event);
         }},
    };
    for (const Case& c : cases) {
        TSplashForm splash("Searching...", "Please, wait...");
        splash.SetMax(1000);
        GuiTestKit::Script script;
        // The cancel fires from the script once five steps are done, in the middle of the loop.
        // This shows the flag is read between steps and not just before the loop starts.
        script.When([&] { return splash.Position() >= 5; }, [&] { c.cancel(splash); });
        script.Start();
        // The operation's loop: a step, the window's messages, a short sleep, the flag.
        int steps = 0;
        while (!splash.Cancelled() && steps < 1000) {
            splash.Step();
            ++steps;
            Ui::ProcessMessages(1);
        }
        EXPECT_TRUE(splash.Cancelled()) << c.what;
        EXPECT_LT(steps, 1000) << c.what;
        EXPECT_TRUE(splash.get_visible()) << c.what; // the operation closes it, not the click
    }
}

} // namespace
