/*
 * Tests MessageQueue. Post only queues a message with its two values, and the handlers registered
 * with Handle run later from the main loop, in posting order. The tests let the queue run through
 * Flush, ProcessMessages or a modal loop.
 */
#include "platform/ui/PostedMessages.h"
#include "GuiTestKit.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Ui.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

class PostedMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }
};

TEST_F(PostedMessagesTest, PostReturnsFirstAndHandlersRunInPostingOrder)
{
    Ui::MessageQueue queue;
    std::vector<std::pair<unsigned, std::intptr_t>> seen;
    for (unsigned message : {Ui::MsgNoteCompose, Ui::MsgNoteLoad})
        queue.Handle(message, [&, message](std::intptr_t w, std::intptr_t) { seen.emplace_back(message, w); });

    queue.Post(Ui::MsgNoteLoad, 7);
    queue.Post(Ui::MsgNoteCompose, 2);
    queue.Post(Ui::MsgBandDrop); // nobody handles it: dropped
    // Post never calls a handler itself; handlers run only once the main loop turns.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(queue.IsPending(Ui::MsgNoteCompose));
    GuiTestKit::Flush();
    // The handlers ran in posting order: first the value 7, then 2.
    const std::vector<std::pair<unsigned, std::intptr_t>> expected = {{1026u, 7}, {1025u, 2}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST_F(PostedMessagesTest, AMessagePostedByAHandlerWaitsForTheNextPass)
{
    Ui::MessageQueue queue;
    std::vector<int> order;
    queue.Handle(Ui::MsgTreeDrop, [&](std::intptr_t w, std::intptr_t) {
        order.push_back(int(w));
        if (w == 1)
            queue.Post(Ui::MsgTreeDrop, 3);
    });
    queue.Post(Ui::MsgTreeDrop, 1);
    queue.Post(Ui::MsgTreeDrop, 2);
    GuiTestKit::Flush();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(PostedMessagesTest, DestroyingTheQueueInsideAHandlerDropsTheRest)
{
    auto queue = std::make_unique<Ui::MessageQueue>();
    int runs = 0;
    queue->Handle(Ui::MsgBandShowDefFolder, [&](std::intptr_t, std::intptr_t) {
        ++runs;
        // Resetting frees the queue from inside its own handler, and the second posted message is
        // then never handled.
        queue.reset(); // the window closes itself
    });
    queue->Post(Ui::MsgBandShowDefFolder);
    queue->Post(Ui::MsgBandShowDefFolder);
    GuiTestKit::Flush();
    EXPECT_EQ(runs, 1);
}

TEST_F(PostedMessagesTest, HandlersRunInsideANestedModalLoop)
{
    Ui::MessageQueue queue;
    Gtk::Window dialog;
    queue.Handle(Ui::MsgNoteLoad, [&](std::intptr_t, std::intptr_t) { Ui::ModalLoop::End(dialog, Ui::mrOk); });
    // The post comes from a timeout while Run is in its nested loop, so the handler must run there
    // to end the dialog.
    Glib::signal_timeout().connect_once([&] { queue.Post(Ui::MsgNoteLoad); }, 10);
    EXPECT_EQ(Ui::ModalLoop::Run(dialog), Ui::mrOk);
}

TEST_F(PostedMessagesTest, ProcessMessagesRunsPendingWorkAndCannotBeHeldByABusySource)
{
    Ui::MessageQueue queue;
    bool handled = false;
    queue.Handle(Ui::MsgWizardMakeReport, [&](std::intptr_t, std::intptr_t) { handled = true; });
    queue.Post(Ui::MsgWizardMakeReport);
    int spins = 0;
    sigc::connection busy = Glib::signal_idle().connect([&] {
        ++spins;
        return true; // ready for ever
    });
    // The idle source keeps returning true, yet ProcessMessages(1) still returns, and the posted
    // message has been handled by then.
    Ui::ProcessMessages(1);
    busy.disconnect();
    EXPECT_TRUE(handled);
    EXPECT_GT(spins, 0);
}

} // namespace
