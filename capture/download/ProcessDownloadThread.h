#pragma once

#include "capture/download/ConnectionPool.h"

#include <thread>

class TDownloads;
class TDownloadItem;

// A worker of a run: takes the next item of the collection and fetches it, until none is left
// or the run is stopped. Joined when destroyed.
class TProcessDownloadThread {
public:
    explicit TProcessDownloadThread(TDownloads& owner);

    void Terminate() { m_thread.request_stop(); }
    void WaitFor();
    // What the collection knows of the worker's connection is read under its list lock.
    const TConnection& Connection() const { return m_connection; }

private:
    void Execute(std::stop_token stop);
    void ProcessItem(TDownloadItem& item);

    TDownloads& m_owner;
    TConnection m_connection; // made before the thread starts, closed after it has ended
    std::jthread m_thread;
};
