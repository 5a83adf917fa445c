#include "capture/download/ProcessDownloadThread.h"

#include "capture/download/Downloads.h"
#include "capture/download/InternetErrors.h"
#include "capture/download/ItemTransfer.h"

#include <pthread.h>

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
    m_owner.RaiseItemEvent(item, false);

    try {
        TItemTransfer(item, m_owner, &m_connection).Run();
    } catch (const std::exception& failure) {
        item.ErrorCode = InternetErrors::GeneralFailure;
        item.ErrorText = failure.what();
    } catch (...) {
        item.ErrorCode = InternetErrors::GeneralFailure;
        item.ErrorText = "Unknown failure";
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
}
