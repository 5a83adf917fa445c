#include "capture/download/DProcessThread.h"

#include "capture/download/Downloads.h"
#include "capture/download/InternetErrors.h"
#include "capture/download/ProcessDownloadThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

TDProcessThread::TDProcessThread(TDownloads& owner) : m_owner(owner), m_thread([this] { Execute(); }) {}

namespace {
// How often the run looks whether its items wait for another worker: longer than a near server
// takes to answer, far shorter than a distant one's round trip.
constexpr auto RampStep = std::chrono::milliseconds(3);
} // namespace

int TDProcessThread::StartWorkers(int count)
{
    TDownloads& owner = m_owner;
    {
        std::lock_guard lock(owner.m_listLock);
        if (owner.m_stopping)
            return 0;
        owner.m_activeWorkers += count;
    }
    // The list lock is not held while a thread starts: each worker takes its first item while the
    // next one is being made.
    int started = 0;
    std::string failure;
    for (; started < count; ++started) {
        std::unique_ptr<TProcessDownloadThread> worker;
        try {
            worker = std::make_unique<TProcessDownloadThread>(owner);
        } catch (const std::exception& error) {
            failure = error.what();
            break;
        }
        std::lock_guard lock(owner.m_listLock);
        owner.m_workers.push_back(std::move(worker));
    }
    owner.m_workersStarted += started;
    if (started < count) {
        // Out of threads: the ones running do the work; with none at all, every item fails.
        std::lock_guard lock(owner.m_listLock);
        owner.m_activeWorkers -= count - started;
        if (owner.m_workers.empty()) {
            for (auto& item : owner.m_items) {
                item->ErrorCode = InternetErrors::GeneralFailure;
                item->ErrorText = failure;
                item->State = TDownloadItem::StateFailed;
            }
        } else if (owner.m_activeWorkers == 0) {
            owner.m_stopping = true; // the others all ended before the count was mended
        }
    }
    return started;
}

void TDProcessThread::RampUp(int wanted)
{
    TDownloads& owner = m_owner;
    std::int64_t bytes = owner.m_bytesReceived;
    int ended = owner.m_itemsEnded;
    TDownloads::Distance distance;
    int more = 0;
    {
        std::lock_guard lock(owner.m_listLock);
        distance = owner.ServersDistance();
        // Servers known to be far: their items wait for the way there and back, so all start at once.
        if (distance == TDownloads::Distance::Far)
            more = std::min(owner.ReadyItems(), wanted - owner.m_workersStarted);
    }
    if (more > 0 && StartWorkers(more) < more)
        return;
    while (owner.m_workersStarted < wanted) {
        more = 0;
        {
            std::unique_lock lock(owner.m_listLock);
            if (owner.m_workerEnded.wait_for(lock, RampStep,
                                             [&] { return owner.m_activeWorkers == 0 || owner.m_stopping; }))
                return;
            const int ready = owner.ReadyItems();
            const std::int64_t bytesNow = owner.m_bytesReceived;
            const int endedNow = owner.m_itemsEnded;
            if (owner.m_requestsSent == 0)
                more = 0; // no request is out yet: the wait is this process's own, not a server's
            else if (bytesNow == bytes && distance != TDownloads::Distance::Near)
                more = ready; // nothing arrived: the workers wait for their servers, so all start
            else if (ready > 2 * (endedNow - ended))
                more = 1; // the waiting items would outlast two more steps of the workers there are
            bytes = bytesNow;
            ended = endedNow;
            more = std::min(more, wanted - owner.m_workersStarted);
        }
        if (more > 0 && StartWorkers(more) < more)
            return;
    }
}

void TDProcessThread::Execute()
{
    pthread_setname_np(pthread_self(), "download-run");
    TDownloads& owner = m_owner;
    bool haveItems = false;
    {
        std::lock_guard lock(owner.m_listLock);
        haveItems = !owner.m_items.empty();
        if (haveItems) {
            owner.m_state = TDownloads::StateRunning;
            for (auto& item : owner.m_items)
                item->Reset();
            owner.m_activeWorkers = 0;
            owner.m_workersStarted = 0;
            owner.m_itemsEnded = 0;
            owner.m_requestsSent = 0;
        }
    }
    if (haveItems) {
        if (StartWorkers(1) == 1)
            RampUp(std::clamp(owner.WorkerCount, 1, TDownloads::MaxWorkers));
        // Only this thread changes the worker list, and not before all have ended.
        for (auto& worker : owner.m_workers)
            worker->WaitFor();
        std::lock_guard lock(owner.m_listLock);
        owner.RemoveQueuedItems();
        owner.m_workers.clear();
    }
    owner.m_state = TDownloads::StateFinished;
    if (owner.FinishedEvent) {
        try {
            owner.m_sync.Synchronize(owner.FinishedEvent);
        } catch (...) {
            // A failing handler does not keep the run from ending.
        }
    }
    {
        std::lock_guard lock(owner.m_runLock);
        owner.m_runActive = false;
        owner.m_runEnded.notify_all();
    }
}
