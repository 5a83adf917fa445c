/*
 * Tests ModalLoop. Run shows a window and spins a nested loop until the window ends, then returns
 * the result. The loops stack, with Innermost and Depth reporting the top. Each test starts its
 * Script before calling Run, so the steps run from timeouts inside the modal loop, each first
 * waiting for its window to be mapped.
 */
#include "platform/ui/ModalLoop.h"
#include "GuiTestKit.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <vector>

namespace {

using namespace Ui;

class ModalLoopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }
};

TEST_F(ModalLoopTest, RunReturnsTheResultTheWindowEndedWith)
{
    // Each case ends the dialog in a different way; the ways that give no explicit result end with
    // mrCancel.
    struct Case {
        const char* what;
        std::function<void(Gtk::Dialog&)> end;
        int expected;
    };
    const std::vector<Case> cases = {
        {"End", [](Gtk::Dialog& d) { ModalLoop::End(d, mrYes); }, mrYes},
        {"button response", [](Gtk::Dialog& d) { d.response(mrOk); }, mrOk},
        {"GTK response id", [](Gtk::Dialog& d) { d.response(Gtk::RESPONSE_NO); }, mrNo},
        {"Escape", [](Gtk::Dialog& d) { GuiTestKit::SendKey(d, GDK_KEY_Escape); }, mrCancel},
        {"closing",
         [](Gtk::Dialog& d) {
             // A delete event is fed straight to GTK, the same event a close request from the
             // window manager produces.
             GdkEvent* event = gdk_event_new(GDK_DELETE);
             event->any.window = GDK_WINDOW(g_object_ref(d.get_window()->gobj()));
             gtk_main_do_event(event);
             gdk_event_free(event);
         },
         mrCancel},
        {"hiding", [](Gtk::Dialog& d) { d.hide(); }, mrCancel},
    };
    for (const Case& c : cases) {
        Gtk::Dialog dialog;
        dialog.add_button("OK", mrOk);
        GuiTestKit::Script script;
        script.When([&] { return dialog.get_mapped(); }, [&] { c.end(dialog); });
        script.Start();
        EXPECT_EQ(ModalLoop::Run(dialog), c.expected) << c.what;
        EXPECT_FALSE(dialog.get_visible()) << c.what;
        // A time-out would mean the watchdog, not the case, had ended the loop.
        EXPECT_FALSE(script.TimedOut()) << c.what;
        EXPECT_EQ(ModalLoop::Depth(), 0);
    }
}

TEST_F(ModalLoopTest, NestedLoopsEndInnermostFirst)
{
    Gtk::Window outer, inner;
    std::vector<std::string> order;
    int innerResult = -1;
    GuiTestKit::Script script;
    script
        .When([&] { return outer.get_mapped(); },
              [&] {
                  EXPECT_EQ(ModalLoop::Innermost(), &outer);
                  // Passing the outer window makes the inner one transient for it, as checked at
                  // the end.
                  innerResult = ModalLoop::Run(inner, &outer);
                  order.push_back("inner returned");
              })
        .When([&] { return inner.get_mapped(); },
              [&] {
                  EXPECT_EQ(ModalLoop::Depth(), 2);
                  // Ending the outer window first: its Run still waits for the inner one.
                  ModalLoop::End(outer, mrOk);
                  ModalLoop::End(inner, mrNo);
              });
    script.Start();
    const int outerResult = ModalLoop::Run(outer);
    order.push_back("outer returned");
    EXPECT_EQ(outerResult, mrOk);
    EXPECT_EQ(innerResult, mrNo);
    EXPECT_EQ(order, (std::vector<std::string>{"inner returned", "outer returned"}));
    EXPECT_EQ(inner.get_transient_for(), &outer);
}

TEST_F(ModalLoopTest, AWindowAlreadyRunningIsNotRunAgain)
{
    Gtk::Window window;
    int second = -1;
    GuiTestKit::Script script;
    script.When([&] { return window.get_mapped(); },
                [&] {
                    // A second Run on a window already in a loop returns mrNone at once, without
                    // nesting.
                    second = ModalLoop::Run(window); // a double click on the command that opens it
                    EXPECT_TRUE(ModalLoop::IsRunning(window));
                    ModalLoop::End(window, mrOk);
                });
    script.Start();
    EXPECT_EQ(ModalLoop::Run(window), mrOk);
    EXPECT_EQ(second, mrNone);
    // Once Run has returned, End finds no loop for the window and returns false.
    EXPECT_FALSE(ModalLoop::End(window, mrOk)); // not running any more
}

TEST_F(ModalLoopTest, AfterCloseRunsOnceTheWindowIsGone)
{
    Gtk::Window first;
    bool firstVisibleThen = true;
    int followUps = 0;
    GuiTestKit::Script script;
    script.When([&] { return first.get_mapped(); },
                [&] {
                    // The callback is held until the loop has ended and the window is hidden, by
                    // which time Depth is back to 0.
                    ModalLoop::AfterClose([&] {
                        firstVisibleThen = first.get_visible();
                        EXPECT_EQ(ModalLoop::Depth(), 0);
                        ++followUps;
                    });
                    ModalLoop::End(first, mrOk);
                });
    script.Start();
    EXPECT_EQ(ModalLoop::Run(first), mrOk);
    EXPECT_EQ(followUps, 1);
    EXPECT_FALSE(firstVisibleThen);

    // With no modal loop running, AfterClose calls the function before returning.
    ModalLoop::AfterClose([&] { ++followUps; }); // nothing modal: at once
    EXPECT_EQ(followUps, 2);
}

TEST_F(ModalLoopTest, AWindowDestroyedWhileRunningEndsItsLoop)
{
    auto* window = new Gtk::Window;
    GuiTestKit::Script script;
    // Deleting the window from inside its loop ends the loop with mrCancel.
    script.When([&] { return window->get_mapped(); }, [&] { delete window; });
    script.Start();
    EXPECT_EQ(ModalLoop::Run(*window), mrCancel);
    EXPECT_EQ(ModalLoop::Depth(), 0);
}

} // namespace

namespace {

TEST_F(ModalLoopTest, EndAllEndsEveryLoop)
{
    Gtk::Window outer, inner;
    int innerResult = -1;
    GuiTestKit::Script script;
    script.When([&] { return outer.get_mapped(); }, [&] { innerResult = Ui::ModalLoop::Run(inner, &outer); })
        .When([&] { return inner.get_mapped(); }, [] { Ui::ModalLoop::EndAll(Ui::mrAbort); });
    script.Start();
    EXPECT_EQ(Ui::ModalLoop::Run(outer), Ui::mrAbort);
    EXPECT_EQ(innerResult, Ui::mrAbort);
    EXPECT_EQ(Ui::ModalLoop::Depth(), 0);
}

} // namespace
