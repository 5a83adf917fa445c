/*
 * Runs one download worker on its own thread, pulling items from the owning collection one at a
 * time and fetching each one that is not aborted. The worker's connection is passed to the
 * collection with each request and to each transfer, so one connection can be reused across items.
 * After each item, its state, percent and error are set and the owner's counters are raised. When
 * the collection has nothing left or a stop is requested, the connection is closed and the owner
 * is told the worker has ended.
 */
#include "capture/download/ProcessDownloadThread.h"

#include "capture/download/Downloads.h"
#include "capture/download/InternetErrors.h"
#include "capture/download/ItemTransfer.h"

#include <pthread.h>

#include <optional>
#include <string>

TProcessDownloadThread::TProcessDownloadThread(TDownloads& owner)
    : m_owner(owner), m_thread([this](std::stop_token stop) { Execute(stop); })
{
}

void TProcessDownloadThread::WaitFor()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TProcessDownloadThread::Execute(std::stop_token stop)
{
    pthread_setname_np(pthread_self(), "download");
    while (!stop.stop_requested()) {
        TDownloadItem* item = m_owner.NextItem(m_connection);
        if (!item)
            break;
        if (!item->Aborted)
            ProcessItem(*item);
    }
    m_connection.Close();
    m_owner.WorkerEnded();
}

void TProcessDownloadThread::ProcessItem(TDownloadItem& item)
{
    item.Aborted = false;
    item.State = TDownloadItem::StateRunning;
    // The start is told once the request is on its way, so the caller's event overlaps the server's work.
    bool started = false;
    const auto start = [&] {
        started = true;
        ++m_owner.m_requestsSent;
        m_owner.RaiseItemEvent(item, false);
    };
    std::optional<std::string> failure;
    try {
        TItemTransfer(item, m_owner, &m_connection, start).Run();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Unknown failure";
    }
    // A transfer that threw before sending still counts as a sent request and raises the start
    // event, so every processed item gets a start event before its end event.
    if (!started)
        start();
    if (failure) {
        item.ErrorCode = InternetErrors::GeneralFailure;
        item.ErrorText = *failure;
    }

    // A connection that failed is not tried again.
    if (item.ErrorCode != 0)
        m_connection.Close();
    item.State = item.ErrorCode == 0 ? TDownloadItem::StateDone : TDownloadItem::StateFailed;
    item.Percent = 100;
    if (!item.Aborted)
        m_owner.RaiseItemEvent(item, false);
    if (item.RemoveWhenDone)
        m_owner.QueueRemoval(item);
    ++m_owner.m_itemsEnded;
}
