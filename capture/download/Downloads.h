#pragma once

#include "capture/download/DownloadItem.h"
#include "capture/download/InternetOptions.h"
#include "platform/IBTSyncObject.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TConnection;
class TDProcessThread;
class TProcessDownloadThread;

// A collection of download items fetched in parallel by worker threads. Create, use and
// destroy it on the main thread (never from inside its own item event): its events arrive there
// while the worker waits, so that thread must keep iterating its GLib main context during a run
// (see TIBTSyncObject).
class TDownloads {
public:
    enum : std::uint8_t { StateIdle = 0, StateRunning = 1, StateFinished = 2 };
    static constexpr int MaxWorkers = 30;
    static constexpr std::int64_t DefaultMaxDataSize = std::int64_t(256) << 20;
    static constexpr std::chrono::seconds DefaultTimeLimit{300};

    using TItemEvent = std::function<void(void* data, TDownloadItem& item)>;

    TInternetOptions Options;
    // Workers a run may start: at most MaxWorkers, at least one. The first starts with the run; the
    // others as items wait for them (see TDProcessThread::RampUp).
    int WorkerCount = 8;
    // Connections open to one host at once, as browsers keep them: a server that takes one
    // connection at a time has a short listen queue, and connects beyond it wait for a retry.
    // Each worker keeps its connection alive for the next item of the same host, and a run leaves
    // its connections to the next run of the process for a short while (see TConnectionPool).
    int ConnectionsPerHost = 6;
    // Bytes kept per item; an item whose body is larger fails instead of exhausting memory.
    std::int64_t MaxDataSize = DefaultMaxDataSize;
    // The deadline of a whole run, however its servers answer: items still transferring then fail with
    // "Timeout", items not yet begun fail at once. Zero: none.
    std::chrono::seconds TimeLimit{DefaultTimeLimit};
    // Called on the main thread when a run has ended.
    std::function<void()> FinishedEvent;

    TDownloads();
    // Stops a run and waits for its threads.
    ~TDownloads();
    TDownloads(const TDownloads&) = delete;
    TDownloads& operator=(const TDownloads&) = delete;

    TDownloadItem& Add();
    // The same, with the item filled in by fill under the list lock: the workers of a running run see
    // it only complete.
    TDownloadItem& Add(const std::function<void(TDownloadItem&)>& fill);
    int Count() const;
    TDownloadItem& operator[](int index);
    // Stops a run first: items are never freed under a worker (inside an item event of a running
    // run, where the run cannot end yet, nothing is cleared).
    void Clear();

    // The ErrorText of an item whose answer was larger than limit (MaxDataSize).
    static std::string TooMuchData(std::int64_t limit);

    // Workers the items' servers take at once: one per item, at most ConnectionsPerHost for one server.
    // More would only be started to wait for a place and end.
    int WorkersUseful() const;

    // The callback runs on the main thread for each item event, with data as its first argument.
    void SetItemEvent(TItemEvent callback, void* data);

    // Ends the previous run, then starts a new one (not from inside an item event of a running run).
    // Throws std::system_error when no thread can be started.
    void Start();
    // Starts a run and iterates the thread's main context until the run has ended: every event of
    // the run, its end included, wakes the loop, so no polling delay is added. When cancelled says
    // so (asked after each wake-up), the run is stopped; the result is then false.
    bool RunUntilFinished(const std::function<bool()>& cancelled = {});
    // The same in two halves, for a caller with other work meanwhile: StartWatched starts the run,
    // WaitForEnd iterates the main context until that run has ended (at once when it has, or when no
    // run was started so). The FinishedEvent in place is called at the end as well.
    void StartWatched();
    bool WaitForEnd(const std::function<bool()>& cancelled = {});
    // Aborts every item of a running run and waits until its threads have ended (a call from
    // inside an event only requests the stop, since the event's worker waits for it).
    void Stop();
    // Finished becomes idle.
    void Reset();

    std::uint8_t State() const { return m_state; }
    bool Stopping() const { return m_stopping; }
    // Index of the last item handed to a worker; -1 before a run.
    int Cursor() const;
    // Statistics of the current or last run.
    std::int64_t BytesReceived() const { return m_bytesReceived; }
    // Time from the start of the run to the first data; negative when none came.
    std::chrono::milliseconds TimeToFirstData() const { return std::chrono::milliseconds(m_firstDataMs.load()); }
    // Workers started by the current or last run.
    int WorkersStarted() const { return m_workersStarted; }
    // Closes the connections that ended runs left open for the next one.
    static void CloseIdleConnections();

private:
    friend class TDProcessThread;
    friend class TProcessDownloadThread;
    friend class TItemTransfer;
    friend class TItemAnswer;

    // Called by the threads.
    void Run();
    // The worker is done with the item it fetched over connection (if any). The next item to
    // fetch: one of the connection's host when one waits, else the first whose host has a
    // connection to spare, over a connection an earlier run left open when there is one. Waits
    // while every waiting item's host is busy. Null when none is left or the run stops.
    TDownloadItem* NextItem(TConnection& connection);
    // Under the list lock: connection's place is given up; the connection is parked when its server
    // serves connections side by side and no other worker of the run waits for that server,
    // otherwise moved to dropped.
    void LetGo(TConnection& connection, TConnection& dropped);
    // The server of connection has answered over it.
    void ConnectionServed(TConnection& connection);
    // Under the list lock: tells the pool how many connections to connection's host have their
    // answer at once (this one, the parked ones and other workers' that have theirs).
    void NoteAnswering(const TConnection& connection);
    bool WorkerEnded();
    // Under the list lock: the "scheme://host:port" of the item's address, worked out once.
    static const std::string& HostOf(TDownloadItem& item);
    // Under the list lock: the waiting items a new worker could take now (their hosts have places).
    int ReadyItems();
    // How far the servers of the run's items are, by how long they took to answer before.
    enum class Distance { Unknown, Near, Far };
    Distance ServersDistance();
    void RemoveQueuedItems();
    void QueueRemoval(TDownloadItem& item);
    void AddReceived(std::size_t bytes);
    // throttled: a progress event, dropped while an earlier one is still waiting for the main thread.
    void RaiseItemEvent(TDownloadItem& item, bool throttled);

    // The end of the current run's time; the largest time point when it has no limit.
    std::chrono::steady_clock::time_point Deadline() const { return m_deadline; }

    void RequestStop();
    void WaitForRunEnd();
    bool RunActive() const;

    mutable std::mutex m_listLock; // items, cursor, removal list, workers
    std::vector<std::unique_ptr<TDownloadItem>> m_items;
    std::vector<TDownloadItem*> m_removals;
    int m_cursor = -1;
    std::map<std::string, int> m_hostConnections;
    std::condition_variable m_hostFreed;
    std::vector<std::unique_ptr<TProcessDownloadThread>> m_workers;
    int m_activeWorkers = 0;
    std::condition_variable m_workerEnded; // the last worker ended, or the run stops
    std::atomic<int> m_itemsEnded{0};
    std::atomic<int> m_requestsSent{0}; // items whose request went out (or that ended before it could)

    std::mutex m_eventLock; // the callback and its datum
    TItemEvent m_itemEvent;
    void* m_itemEventData = nullptr;

    std::atomic<std::uint8_t> m_state{StateIdle};
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_bytesReceived{0};
    std::atomic<std::int64_t> m_firstDataMs{-1};
    std::atomic<int> m_workersStarted{0};
    std::chrono::steady_clock::time_point m_runStart;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();

    TIBTSyncObject m_sync;
    mutable std::mutex m_runLock;
    std::condition_variable m_runEnded;
    bool m_runActive = false;
    std::unique_ptr<TDProcessThread> m_runThread;

    // The watched run of StartWatched (main thread only); EndWatch puts the caller's FinishedEvent back.
    void EndWatch();
    bool m_watching = false;
    bool m_watchedEnded = false;
    std::function<void()> m_watchedPrevious;
};
