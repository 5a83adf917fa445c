#pragma once

#include "capture/download/HttpConnection.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// A worker's connection, kept from one item to the next so that the next item of the same host goes
// over it again: its plain http socket, and libcurl's handles once an item needed them (the multi
// handle keeps libcurl's connection alive). Closing drops both.
// The worker owns the handles; host, inUse and served are the collection's, changed under its list
// lock (other workers read them there).
class TConnection {
public:
    TConnection() = default;
    ~TConnection() { Close(); }
    TConnection(TConnection&& other) noexcept;
    TConnection& operator=(TConnection&& other) noexcept;
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // libcurl's handles, made when missing (libcurl is loaded then); false when they cannot be made.
    bool Open();
    // The socket and handles only: what the collection knows of the connection stays until it lets it go.
    void Close();
    bool IsOpen() const { return m_multi != nullptr || m_http.IsOpen(); }
    CURLM* Multi() const { return m_multi; }
    CURL* Easy() const { return m_easy; }
    THttpConnection& Http() { return m_http; }
    // At the exit: libcurl's handles are left as they are (its set-up may be gone already).
    void Abandon();

    // The server's answer has arrived, whether or not the worker has read it yet.
    bool Answered() const;

    std::string host;            // the host the connection goes to
    bool inUse = false;          // holds one of the host's places in the current run
    bool served = false;         // the server has answered over it: it is not waiting in the listen queue
    std::atomic<int> socket{-1}; // of the connection last opened, for others to look at

private:
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    THttpConnection m_http;
};

// Connections the workers of ended runs left open, for the next run of the process to go on with
// (a capture fetches pictures, then style sheets, then what they import, each in a run of its own).
// Only connections to hosts seen answering two or more of them at once are kept, and only for a short
// while: an idle connection would hold a server that serves one connection at a time away from its
// other clients.
class TConnectionPool {
public:
    static constexpr std::chrono::seconds IdleLimit{5};

    static TConnectionPool& Instance();
    ~TConnectionPool();
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    int Parked(const std::string& host) const;
    // Keeps an open connection idle until a run takes it or IdleLimit has passed.
    void Park(TConnection&& connection);
    // Moves the most recently parked connection to host into into (which must be closed); false
    // when there is none.
    bool Take(const std::string& host, TConnection& into);
    // count connections to host, parked ones included, have been answered at once.
    void NoteAnsweredAtOnce(const std::string& host, int count);
    // The most connections host was seen answering at once.
    int Capacity(const std::string& host) const;
    // host answered a request wait after it went out.
    void NoteAnswerWait(const std::string& host, std::chrono::steady_clock::duration wait);
    // How long host took to answer last time; none when it has not answered in this process.
    std::optional<std::chrono::steady_clock::duration> AnswerWait(const std::string& host) const;
    void CloseAll();

private:
    TConnectionPool();
    void Expire(std::stop_token stop);

    using Clock = std::chrono::steady_clock;
    struct Entry {
        TConnection connection;
        Clock::time_point since;
    };

    mutable std::mutex m_lock;
    std::condition_variable_any m_parked;
    std::multimap<std::string, Entry> m_entries;
    std::map<std::string, int> m_capacity;
    std::map<std::string, Clock::duration> m_wait;
    // Runs while connections are parked; joined before another is started.
    std::jthread m_expiry;
    bool m_expiring = false;
};
