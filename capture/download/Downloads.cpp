#include "capture/download/Downloads.h"

#include "capture/download/ConnectionPool.h"
#include "capture/download/DProcessThread.h"
#include "capture/download/ProcessDownloadThread.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <set>

TDownloads::TDownloads() = default;

TDownloads::~TDownloads()
{
    Stop();
}

TDownloadItem& TDownloads::Add()
{
    return Add([](TDownloadItem&) {});
}

TDownloadItem& TDownloads::Add(const std::function<void(TDownloadItem&)>& fill)
{
    auto item = std::make_unique<TDownloadItem>();
    fill(*item);
    std::lock_guard lock(m_listLock);
    return *m_items.emplace_back(std::move(item));
}

int TDownloads::Count() const
{
    std::lock_guard lock(m_listLock);
    return static_cast<int>(m_items.size());
}

TDownloadItem& TDownloads::operator[](int index)
{
    std::lock_guard lock(m_listLock);
    return *m_items.at(static_cast<std::size_t>(index));
}

bool TDownloads::RunActive() const
{
    std::lock_guard lock(m_runLock);
    return m_runActive;
}

void TDownloads::Clear()
{
    Stop();
    // Inside an event the stop is only requested: the workers still hold their items.
    if (RunActive())
        return;
    std::lock_guard lock(m_listLock);
    m_items.clear();
    m_removals.clear();
    m_cursor = -1;
}

void TDownloads::SetItemEvent(TItemEvent callback, void* data)
{
    std::lock_guard lock(m_eventLock);
    m_itemEvent = std::move(callback);
    m_itemEventData = data;
}

bool TDownloads::RunUntilFinished(const std::function<bool()>& cancelled)
{
    StartWatched();
    return WaitForEnd(cancelled);
}

void TDownloads::StartWatched()
{
    m_watchedEnded = false;
    m_watchedPrevious = FinishedEvent;
    FinishedEvent = [this, previous = m_watchedPrevious] {
        m_watchedEnded = true;
        if (previous)
            previous();
    };
    m_watching = true;
    try {
        Start();
    } catch (...) {
        EndWatch();
        throw;
    }
}

bool TDownloads::WaitForEnd(const std::function<bool()>& cancelled)
{
    // The caller's handler is put back however the wait ends.
    struct End {
        TDownloads& downloads;
        ~End() { downloads.EndWatch(); }
    } end{*this};
    while (m_watching && !m_watchedEnded) {
        g_main_context_iteration(nullptr, TRUE);
        if (cancelled && cancelled()) {
            Stop();
            return false;
        }
    }
    return true;
}

void TDownloads::EndWatch()
{
    if (!m_watching)
        return;
    m_watching = false;
    FinishedEvent = std::move(m_watchedPrevious);
}

void TDownloads::Start()
{
    Stop();
    // Inside an event of a running run: that run cannot end before the event returns.
    if (RunActive())
        return;
    {
        std::lock_guard lock(m_listLock);
        m_bytesReceived = 0;
        m_firstDataMs = -1;
        m_cursor = -1;
        m_stopping = false;
        m_removals.clear();
        m_hostConnections.clear();
        m_runStart = std::chrono::steady_clock::now();
        m_deadline = TimeLimit.count() > 0 ? m_runStart + TimeLimit : std::chrono::steady_clock::time_point::max();
    }
    {
        std::lock_guard lock(m_runLock);
        m_runActive = true;
    }
    // At once, so that a caller waiting for the end never sees the previous run's.
    m_state = StateRunning;
    try {
        m_runThread = std::make_unique<TDProcessThread>(*this);
    } catch (...) {
        // No thread for the run: nothing runs, and a waiting caller must not wait for it.
        {
            std::lock_guard lock(m_runLock);
            m_runActive = false;
        }
        m_state = StateFinished;
        throw;
    }
}

void TDownloads::Stop()
{
    RequestStop();
    // The worker that raised the event we are called from waits for us: only ask.
    if (!m_sync.InCall())
        WaitForRunEnd();
}

void TDownloads::Reset()
{
    std::uint8_t finished = StateFinished;
    m_state.compare_exchange_strong(finished, StateIdle);
}

int TDownloads::Cursor() const
{
    std::lock_guard lock(m_listLock);
    return m_cursor;
}

void TDownloads::RequestStop()
{
    if (!RunActive())
        return;
    m_stopping = true;
    {
        std::lock_guard lock(m_listLock);
        for (auto& item : m_items)
            item->Abort();
        for (auto& worker : m_workers)
            worker->Terminate();
    }
    m_hostFreed.notify_all();
    m_workerEnded.notify_all();
}

void TDownloads::WaitForRunEnd()
{
    std::unique_lock lock(m_runLock);
    while (m_runActive) {
        // Workers may be waiting for the main thread: serve them while we wait.
        lock.unlock();
        m_sync.ProcessPending();
        lock.lock();
        m_runEnded.wait_for(lock, std::chrono::milliseconds(2), [this] { return !m_runActive; });
    }
    lock.unlock();
    m_runThread.reset();
}

namespace {
// "scheme://host:port" of an address, in lower case; the connection an item needs.
std::string HostKey(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    std::string authority = url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - scheme - 3);
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string key = url.substr(0, scheme + 3) + authority;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}
} // namespace

const std::string& TDownloads::HostOf(TDownloadItem& item)
{
    if (item.m_hostKey.empty())
        item.m_hostKey = HostKey(item.URL);
    return item.m_hostKey;
}

std::string TDownloads::TooMuchData(std::int64_t limit)
{
    return "Too much data: more than " + std::to_string(limit) + " bytes";
}

int TDownloads::WorkersUseful() const
{
    std::lock_guard lock(m_listLock);
    const int perHost = std::max(1, ConnectionsPerHost);
    std::map<std::string, int> perServer;
    int useful = 0;
    for (const auto& item : m_items) {
        const std::string host = HostKey(item->URL);
        if (host.empty() || ++perServer[host] <= perHost)
            ++useful;
    }
    return useful;
}

TDownloadItem* TDownloads::NextItem(TConnection& connection)
{
    TConnection dropped; // closed once the lock is given back
    std::unique_lock lock(m_listLock);
    TConnectionPool& pool = TConnectionPool::Instance();
    const int perHost = std::max(1, ConnectionsPerHost);
    // Given back and taken again under one lock, so that another worker cannot take the place of
    // a connection that is there to be used again.
    std::string released;
    if (connection.inUse) {
        connection.inUse = false;
        released = connection.host;
        --m_hostConnections[released];
    }
    const auto notifyReleased = [&](const std::string& taken) {
        if (!released.empty() && taken != released)
            m_hostFreed.notify_all();
    };
    for (;;) {
        if (m_stopping) {
            notifyReleased({});
            LetGo(connection, dropped);
            return nullptr;
        }
        RemoveQueuedItems();
        int chosen = -1;
        bool waiting = false;
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
            TDownloadItem& item = *m_items[static_cast<std::size_t>(i)];
            if (item.m_handedOut)
                continue;
            waiting = true;
            const std::string& host = HostOf(item);
            // A parked connection is taken before a new one is opened, so the host's connections
            // never outnumber its places.
            if (!host.empty() && m_hostConnections[host] >= perHost)
                continue;
            if (!connection.host.empty() && host == connection.host) {
                chosen = i;
                break;
            }
            if (chosen < 0)
                chosen = i;
        }
        if (chosen >= 0) {
            TDownloadItem& item = *m_items[static_cast<std::size_t>(chosen)];
            item.m_handedOut = true;
            m_cursor = std::max(m_cursor, chosen);
            item.Options.Assign(Options);
            const std::string& host = item.m_hostKey;
            if (connection.host != host || !connection.IsOpen()) {
                LetGo(connection, dropped);
                if (host.empty() || !pool.Take(host, connection))
                    connection.served = false;
                connection.host = host;
            }
            if (!host.empty()) {
                ++m_hostConnections[host];
                connection.inUse = true;
            }
            notifyReleased(host);
            return &item;
        }
        notifyReleased({});
        released.clear();
        if (!waiting) {
            LetGo(connection, dropped);
            return nullptr;
        }
        // Every waiting item's host is busy: this worker's idle connection must not hold a server
        // that serves one connection at a time, so it is let go (kept only for one that does not).
        LetGo(connection, dropped);
        if (dropped.IsOpen()) {
            lock.unlock();
            dropped.Close();
            lock.lock();
        }
        m_hostFreed.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void TDownloads::LetGo(TConnection& connection, TConnection& dropped)
{
    const std::string host = connection.host;
    TConnectionPool& pool = TConnectionPool::Instance();
    bool keep = connection.IsOpen() && connection.served && !host.empty() && !m_stopping;
    if (keep) {
        // Only a server seen answering two connections at once is left one idle: a server that
        // serves one connection at a time would wait for it to close before taking the next.
        NoteAnswering(connection);
        keep = pool.Capacity(host) >= 2;
    }
    if (keep)
        pool.Park(std::move(connection));
    else if (connection.IsOpen())
        dropped = std::move(connection);
    connection.host.clear();
    connection.inUse = false;
    connection.served = false;
}

void TDownloads::ConnectionServed(TConnection& connection)
{
    std::lock_guard lock(m_listLock);
    if (connection.served)
        return;
    connection.served = true;
    NoteAnswering(connection);
}

void TDownloads::NoteAnswering(const TConnection& connection)
{
    TConnectionPool& pool = TConnectionPool::Instance();
    int answering = 1 + pool.Parked(connection.host);
    for (const auto& worker : m_workers) {
        const TConnection& other = worker->Connection();
        if (&other != &connection && other.inUse && other.host == connection.host && other.Answered())
            ++answering;
    }
    pool.NoteAnsweredAtOnce(connection.host, answering);
}

void TDownloads::CloseIdleConnections()
{
    TConnectionPool::Instance().CloseAll();
}

bool TDownloads::WorkerEnded()
{
    std::lock_guard lock(m_listLock);
    if (--m_activeWorkers > 0)
        return false;
    // The last worker out ends the run for everybody.
    m_stopping = true;
    m_workerEnded.notify_all();
    return true;
}

TDownloads::Distance TDownloads::ServersDistance()
{
    // An answer within this time comes from a server near enough that its items wait for its work,
    // not for the way there and back: more connections at once would not bring them sooner.
    constexpr auto NearWait = std::chrono::milliseconds(10);
    TConnectionPool& pool = TConnectionPool::Instance();
    Distance distance = Distance::Near;
    std::set<std::string> seen;
    for (const auto& item : m_items) {
        const std::string& host = HostOf(*item);
        if (host.empty() || !seen.insert(host).second)
            continue;
        const auto wait = pool.AnswerWait(host);
        if (wait && *wait >= NearWait)
            return Distance::Far;
        if (!wait)
            distance = Distance::Unknown;
    }
    return distance;
}

int TDownloads::ReadyItems()
{
    const int perHost = std::max(1, ConnectionsPerHost);
    std::map<std::string, int> places;
    int ready = 0;
    for (const auto& item : m_items) {
        if (item->m_handedOut)
            continue;
        const std::string& host = HostOf(*item);
        if (host.empty()) {
            ++ready;
            continue;
        }
        auto [place, fresh] = places.try_emplace(host, 0);
        if (fresh)
            place->second = perHost - m_hostConnections[host];
        if (place->second > 0) {
            --place->second;
            ++ready;
        }
    }
    return ready;
}

void TDownloads::RemoveQueuedItems()
{
    for (TDownloadItem* removal : m_removals) {
        auto found =
            std::find_if(m_items.begin(), m_items.end(), [removal](const auto& item) { return item.get() == removal; });
        if (found == m_items.end())
            continue;
        if (found - m_items.begin() <= m_cursor)
            --m_cursor;
        m_items.erase(found);
    }
    m_removals.clear();
}

void TDownloads::QueueRemoval(TDownloadItem& item)
{
    std::lock_guard lock(m_listLock);
    m_removals.push_back(&item);
}

void TDownloads::AddReceived(std::size_t bytes)
{
    m_bytesReceived += static_cast<std::int64_t>(bytes);
    if (m_firstDataMs < 0) {
        std::int64_t none = -1;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_runStart);
        m_firstDataMs.compare_exchange_strong(none, elapsed.count());
    }
}

void TDownloads::RaiseItemEvent(TDownloadItem& item, bool throttled)
{
    if (throttled && m_sync.Pending())
        return;
    TItemEvent callback;
    void* data = nullptr;
    {
        std::lock_guard lock(m_eventLock);
        callback = m_itemEvent;
        data = m_itemEventData;
    }
    if (!callback || m_stopping)
        return;
    // The main thread runs the queued events one after the other, all in one wake-up when several
    // workers raise theirs together; a stop asked for by an earlier one drops the rest.
    try {
        m_sync.Synchronize([&] {
            if (!m_stopping)
                callback(data, item);
        });
    } catch (...) {
        // The caller's handler failed; the download goes on.
    }
}
