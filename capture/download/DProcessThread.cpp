#include "capture/download/DProcessThread.h"

#include "capture/download/Downloads.h"
#include "capture/download/InternetErrors.h"
#include "capture/download/ProcessDownloadThread.h"

#include <pthread.h>

#include <algorithm>

TDProcessThread::TDProcessThread(TDownloads& owner) : m_owner(owner), m_thread([this] { Execute(); }) {}

void TDProcessThread::StartWorkers(int count)
{
    TDownloads& owner = m_owner;
    owner.m_activeWorkers = count;
    try {
        for (int i = 0; i < count; ++i)
            owner.m_workers.push_back(std::make_unique<TProcessDownloadThread>(owner));
    } catch (const std::exception& failure) {
        // Out of threads: the ones running do the work; with none, every item fails.
        owner.m_activeWorkers = static_cast<int>(owner.m_workers.size());
        if (owner.m_workers.empty()) {
            for (auto& item : owner.m_items) {
                item->ErrorCode = InternetErrors::GeneralFailure;
                item->ErrorText = failure.what();
                item->State = TDownloadItem::StateFailed;
            }
        }
    }
    owner.m_workersStarted = owner.m_activeWorkers;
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
            StartWorkers(std::clamp(owner.WorkerCount, 1, TDownloads::MaxWorkers));
        }
    }
    if (haveItems) {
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
