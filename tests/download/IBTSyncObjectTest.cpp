/*
 * Tests TIBTSyncObject, which runs a callable passed to Synchronize on the thread that created the
 * object. From a worker thread the call is queued and blocks until the owner either iterates the
 * GLib default main context or calls ProcessPending; on the owner thread it runs at once.
 * PumpUntil plays the owner's main loop, and exceptions thrown by the callable are expected to
 * reach the caller of Synchronize. Destroying the object is expected to fail queued requests with
 * runtime_error. With SetMessageLoop(false), calls are expected to run directly on the calling
 * thread, never two at a time.
 */
#include "platform/IBTSyncObject.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Iterates the default main context until done() or the time is up, as a main loop would.
template <class Done> bool PumpUntil(Done done, std::chrono::milliseconds limit = 5000ms)
{
    // The deadline is fixed once, so the total wait stays bounded however long each pass takes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // With may_block FALSE each iteration returns at once, and returns false once nothing was
        // dispatched, so this drains every ready source and then stops.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // The short sleep keeps the outer loop from spinning flat out while the worker has not yet
        // queued anything.
        std::this_thread::sleep_for(1ms);
    }
    // done() is checked again so that running out of time returns false, which ASSERT_TRUE then
    // reports.
    return done();
}

// The destructor restores the running state whatever the test set, even when an assertion returns
// early, so later tests in the process see a message loop.
class MessageLoopSwitch {
public:
    explicit MessageLoopSwitch(bool running) { TIBTSyncObject::SetMessageLoop(running); }
    ~MessageLoopSwitch() { TIBTSyncObject::SetMessageLoop(true); }
};

} // namespace

TEST(IBTSyncObject, RunsOnOwnerThreadAndCarriesExceptionBack)
{
    TIBTSyncObject sync;
    const auto owner = std::this_thread::get_id();
    std::thread::id ranOn;
    std::string caught;
    std::atomic<bool> finished = false;
    // The worker is declared last, so it is joined first at scope end, before the locals it
    // captures by reference are destroyed.
    std::jthread worker([&] {
        sync.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            sync.Synchronize([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error& failure) {
            caught = failure.what();
        }
        finished = true;
    });
    // Both Synchronize calls wait for this pumping, and finished is set only after the second has
    // returned, so both checks below see their final values.
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    EXPECT_EQ(ranOn, owner);
    EXPECT_EQ(caught, "handler failed");
}

TEST(IBTSyncObject, OwnerThreadCallsDirectly)
{
    TIBTSyncObject sync;
    int calls = 0;
    sync.Synchronize([&] { ++calls; }); // no main loop needed on the owner thread
    EXPECT_EQ(calls, 1);
    // On the owner thread the exception comes straight out of the direct call.
    EXPECT_THROW(sync.Synchronize([] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(IBTSyncObject, PendingUntilOwnerProcessesTheQueue)
{
    TIBTSyncObject sync;
    std::atomic<bool> ran = false;
    // Nothing pumps the main context here, so the request stays queued and the worker stays
    // blocked inside Synchronize.
    std::jthread worker([&] { sync.Synchronize([&] { ran = true; }); });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!sync.Pending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(sync.Pending());
    EXPECT_FALSE(ran);
    // Served without iterating the main context, as a waiting owner does.
    EXPECT_EQ(sync.ProcessPending(), 1);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(sync.Pending());
    // The worker returns only once its request has been served, so the join cannot hang here.
    worker.join();
    // The idle source left behind finds an empty queue.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(IBTSyncObject, DestroyingCancelsQueuedRequests)
{
    auto sync = std::make_unique<TIBTSyncObject>();
    std::atomic<bool> cancelled = false;
    std::atomic<bool> ran = false;
    std::jthread worker([&] {
        try {
            sync->Synchronize([&] { ran = true; });
        } catch (const std::runtime_error&) {
            cancelled = true;
        }
    });
    // The object is destroyed only after the request is really queued, so it is the cancelling of
    // a queued request that is tested.
    while (!sync->Pending())
        std::this_thread::sleep_for(1ms);
    // Destruction happens on the owner thread while the worker is still blocked; the test expects
    // the worker's Synchronize to throw runtime_error without running the callable.
    sync.reset();
    worker.join();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(ran);
    // Drains what the cancelled request left on the default context, so that nothing is dispatched
    // during a later test.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(IBTSyncObject, WithoutMessageLoopCallsDirectlyOneAtATime)
{
    MessageLoopSwitch noLoop(false);
    TIBTSyncObject sync;
    const auto owner = std::this_thread::get_id();
    std::atomic<int> inside = 0;
    std::atomic<int> mostInside = 0;
    std::atomic<int> onOwner = 0;
    {
        // The workers are joined at the closing brace of this scope, so all 80 calls (4 threads
        // times 20) have returned before the expectations below.
        std::vector<std::jthread> workers;
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([&] {
                for (int n = 0; n < 20; ++n) {
                    sync.Synchronize([&] {
                        // inside counts the callables running at this moment; mostInside keeps the
                        // highest count seen.
                        const int now = ++inside;
                        mostInside = std::max(mostInside.load(), now);
                        if (std::this_thread::get_id() == owner)
                            ++onOwner;
                        // The sleep widens each call so that any overlap between two threads would
                        // push mostInside above 1.
                        std::this_thread::sleep_for(100us);
                        --inside;
                    });
                }
            });
        }
    } // nobody pumps: the calls must still complete
    EXPECT_EQ(mostInside, 1);
    // The owner thread sits blocked joining the workers, so a call run on it would only be
    // possible through queuing, which this test rules out.
    EXPECT_EQ(onOwner, 0);
}
