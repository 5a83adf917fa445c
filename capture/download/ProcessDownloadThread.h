#pragma once

#include <string>
#include <thread>

class TDownloads;
class TDownloadItem;
class TConnection;

// A worker of a run: takes the next item of the collection and fetches it, until none is left
// or the run is stopped. Joined when destroyed.
class TProcessDownloadThread {
public:
    explicit TProcessDownloadThread(TDownloads& owner);

    void Terminate() { m_thread.request_stop(); }
    void WaitFor();

private:
    void Execute(std::stop_token stop);
    void ProcessItem(TDownloadItem& item, TConnection& connection);

    TDownloads& m_owner;
    std::jthread m_thread;
};
