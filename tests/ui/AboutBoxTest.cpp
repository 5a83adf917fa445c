/*
 * Tests the about box shown by Ui::ShowAbout. Scripts wait until its modal window is mapped, then
 * measure it, click it or press keys in it; a click makes ShowAbout return true and Escape makes
 * it return false.
 */
#include "platform/ui/AboutBox.h"
#include "GuiTestKit.h"
#include "platform/ui/ModalLoop.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

namespace {

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }
};

TEST_F(AboutBoxTest, ABorderlessCentredPictureThatAClickClosesWithOk)
{
    int x = -1, y = -1, width = 0, height = 0;
    bool decorated = true;
    GuiTestKit::Script script;
    script.When([] { return Ui::ModalLoop::Innermost() && Ui::ModalLoop::Innermost()->get_mapped(); },
                [&] {
                    Gtk::Window& about = *Ui::ModalLoop::Innermost();
                    GuiTestKit::Flush();
                    // Measured before the click, since the click closes the window.
                    about.get_position(x, y);
                    about.get_size(width, height);
                    decorated = about.get_decorated();
                    GuiTestKit::SendClick(about, 100, 120);
                });
    script.Start();
    EXPECT_TRUE(Ui::ShowAbout());
    EXPECT_FALSE(script.TimedOut());
    // The box is an undecorated 325-pixel square, centred on the first monitor to within one
    // pixel.
    EXPECT_EQ(width, 325);
    EXPECT_EQ(height, 325);
    EXPECT_FALSE(decorated);
    Gdk::Rectangle screen;
    Gdk::Display::get_default()->get_monitor(0)->get_geometry(screen);
    EXPECT_NEAR(x, screen.get_x() + (screen.get_width() - 325) / 2, 1);
    EXPECT_NEAR(y, screen.get_y() + (screen.get_height() - 325) / 2, 1);
}

TEST_F(AboutBoxTest, EscapeClosesWithCancel)
{
    GuiTestKit::Script script;
    script.When([] { return Ui::ModalLoop::Innermost() && Ui::ModalLoop::Innermost()->get_mapped(); },
                [] {
                    GuiTestKit::SendKey(*Ui::ModalLoop::Innermost(), GDK_KEY_a); // other keys leave it open
                    GuiTestKit::Flush();
                    // An ASSERT here leaves only this callback if the box closed early.
                    ASSERT_NE(Ui::ModalLoop::Innermost(), nullptr);
                    GuiTestKit::SendKey(*Ui::ModalLoop::Innermost(), GDK_KEY_Escape);
                });
    script.Start();
    EXPECT_FALSE(Ui::ShowAbout());
    EXPECT_FALSE(script.TimedOut());
}

} // namespace
