/*
 * Keeps idle libcurl connections for reuse, filed by host, together with facts learned per host
 * while downloading. A TConnection owns a multi and an easy handle, made lazily by Open and
 * released by Close, and moving one hands its handles and socket to the target. Park files a
 * connection under its host with the time it went idle and makes sure one expiry thread runs; Take
 * hands back the one parked last for that host. The expiry thread sleeps until the oldest entry
 * has been idle for IdleLimit, drops every entry past that age, and ends once the pool is empty or
 * a stop is requested, so the next Park starts a new one. One mutex guards the parked entries and
 * the per-host maps of capacity and answer wait.
 */
#include "capture/download/ConnectionPool.h"

#include "capture/download/CurlLibrary.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <utility>
#include <vector>

// Delegates to move assignment, which closes nothing here since this object starts with no
// handles.
TConnection::TConnection(TConnection&& other) noexcept
{
    *this = std::move(other);
}

TConnection& TConnection::operator=(TConnection&& other) noexcept
{
    // Without this check a self-move would Close the handles it is about to keep.
    if (this == &other)
        return *this;
    // Releases this object's own handles before taking over the other's, so none leak.
    Close();
    m_multi = std::exchange(other.m_multi, nullptr);
    m_easy = std::exchange(other.m_easy, nullptr);
    m_http = std::move(other.m_http);
    host = std::exchange(other.host, {});
    inUse = std::exchange(other.inUse, false);
    served = std::exchange(other.served, false);
    // The other's socket becomes -1, so Answered on it can no longer poll the descriptor.
    socket = other.socket.exchange(-1);
    return *this;
}

// Makes whichever handle is still missing; returns false when libcurl cannot be loaded or either
// handle could not be made, and calling it again is harmless.
bool TConnection::Open()
{
    const CurlLibrary* curl = CurlLibrary::Get();
    if (!curl)
        return false;
    if (!m_multi)
        m_multi = curl->multi_init();
    if (!m_easy)
        m_easy = curl->easy_init();
    return m_multi && m_easy;
}

// True once marked served; otherwise polls the socket with a zero timeout, so it never blocks and
// reports whether data is waiting to be read.
bool TConnection::Answered() const
{
    if (served)
        return true;
    pollfd entry{socket.load(), POLLIN, 0};
    return entry.fd >= 0 && ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

void TConnection::Close()
{
    // The socket is forgotten first, so Answered stops polling it.
    socket = -1;
    m_http.Close();
    // Handles exist only once libcurl is loaded.
    if (m_easy)
        CurlLibrary::Get()->easy_cleanup(m_easy);
    if (m_multi)
        CurlLibrary::Get()->multi_cleanup(m_multi);
    m_easy = nullptr;
    m_multi = nullptr;
}

// Forgets the handles without cleaning them up, for the pool's destructor.
void TConnection::Abandon()
{
    m_easy = nullptr;
    m_multi = nullptr;
}

TConnectionPool& TConnectionPool::Instance()
{
    // Made on the first call and shared for the rest of the process.
    static TConnectionPool pool;
    return pool;
}

TConnectionPool::TConnectionPool() = default;

// libcurl may have been loaded after the pool was made: its TLS library's clean-up at the exit then
// runs first, and libcurl's connections kept here must not be closed after it.
TConnectionPool::~TConnectionPool()
{
    // Assigning an empty jthread requests a stop and joins the expiry thread before the entries
    // are touched.
    m_expiry = {};
    for (auto& entry : m_entries)
        entry.second.connection.Abandon();
}

int TConnectionPool::Parked(const std::string& host) const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_entries.count(host));
}

void TConnectionPool::Park(TConnection&& connection)
{
    std::lock_guard lock(m_lock);
    // m_expiring is cleared only by the expiry thread while it holds m_lock, so under this lock
    // the flag tells whether a thread still serves the entries.
    if (!m_expiring) {
        // The previous expiry thread has left its loop: it only returns now.
        if (m_expiry.joinable())
            m_expiry.join();
        try {
            m_expiry = std::jthread([this](std::stop_token stop) { Expire(stop); });
        } catch (...) {
            // m_expiring stays false, so the next Park tries to start the thread again.
            connection.Close(); // no thread to end the wait: not kept
            return;
        }
        m_expiring = true;
    }
    connection.inUse = false;
    // Copied before the connection is moved into the entry, so the key is not read from a
    // moved-from object.
    std::string host = connection.host;
    m_entries.emplace(std::move(host), Entry{std::move(connection), Clock::now()});
}

bool TConnectionPool::Take(const std::string& host, TConnection& into)
{
    std::lock_guard lock(m_lock);
    auto [first, last] = m_entries.equal_range(host);
    if (first == last)
        return false;
    // A multimap keeps equal keys in insertion order, so this is the connection parked last for
    // the host.
    auto newest = std::prev(last);
    into = std::move(newest->second.connection);
    m_entries.erase(newest);
    return true;
}

void TConnectionPool::NoteAnsweredAtOnce(const std::string& host, int count)
{
    std::lock_guard lock(m_lock);
    // operator[] starts an unknown host at 0; only a larger count raises it, e.g. 3 then 2 keeps
    // 3.
    int& capacity = m_capacity[host];
    capacity = std::max(capacity, count);
}

int TConnectionPool::Capacity(const std::string& host) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_capacity.find(host);
    return found == m_capacity.end() ? 0 : found->second;
}

// Each call replaces the host's previous wait.
void TConnectionPool::NoteAnswerWait(const std::string& host, Clock::duration wait)
{
    std::lock_guard lock(m_lock);
    m_wait[host] = wait;
}

std::optional<TConnectionPool::Clock::duration> TConnectionPool::AnswerWait(const std::string& host) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_wait.find(host);
    if (found == m_wait.end())
        return std::nullopt;
    return found->second;
}

void TConnectionPool::CloseAll()
{
    // The entries are swapped out under the lock and destroyed with the local map after the lock
    // is released.
    std::multimap<std::string, Entry> closing;
    {
        std::lock_guard lock(m_lock);
        closing.swap(m_entries);
    }
}

void TConnectionPool::Expire(std::stop_token stop)
{
    pthread_setname_np(pthread_self(), "idle-links");
    std::unique_lock lock(m_lock);
    while (!stop.stop_requested() && !m_entries.empty()) {
        // The entries are unordered by time, so the oldest idle time is found by a full scan.
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                                return a.second.since < b.second.since;
                            })->second.since;
        const auto due = oldest + IdleLimit;
        if (Clock::now() < due) {
            // The predicate never holds, so this waits until due or a stop request, then the loop
            // looks at the entries again; entries taken meanwhile may leave an empty pool, which
            // ends the loop.
            m_parked.wait_until(lock, stop, due, [] { return false; });
            continue;
        }
        std::vector<TConnection> expired;
        const auto now = Clock::now();
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            if (entry->second.since + IdleLimit <= now) {
                expired.push_back(std::move(entry->second.connection));
                entry = m_entries.erase(entry);
            } else {
                ++entry;
            }
        }
        // Expired connections are destroyed with the lock released, so Park and Take can go on
        // meanwhile.
        lock.unlock();
        expired.clear();
        lock.lock();
    }
    // Set with the lock held; Park, seeing it false, joins this thread, which by then only
    // returns.
    m_expiring = false;
}
