#pragma once

#include "capture/download/HttpUrl.h"
#include "capture/download/ItemAnswer.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TConnection;
class TDownloads;
class TDownloadItem;

// Fetches one item: a plain http GET without proxy or credentials over the worker's own socket
// (THttpTransport), everything else with libcurl (TCurlTransfer), which is loaded only then. Holds what both share: the
// item's answer, the start event, the time-outs and the wake-up.
class TItemTransfer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int MaxRedirects = 20;

    // started is called once, when the request is on its way (or has failed before): the caller's
    // event for the start then runs while the server works.
    TItemTransfer(TDownloadItem& item, TDownloads& owner, TConnection* connection = nullptr,
                  std::function<void()> started = {});
    ~TItemTransfer();
    TItemTransfer(const TItemTransfer&) = delete;
    TItemTransfer& operator=(const TItemTransfer&) = delete;

    void Run();

    TDownloadItem& Item() { return m_item; }
    TItemAnswer& Answer() { return m_answer; }
    TConnection* Connection() { return m_connection; }
    bool StopRequested() const { return m_answer.StopRequested(); }
    void Fail(int code);
    void Started();
    void Touch() { m_lastActivity = Clock::now(); }
    // The server answers: the connection is no longer waiting in its listen queue.
    void Answered();
    void SocketOpened(int socket);
    // How a stop wakes the transfer while it waits; null when it waits no more.
    void SetWake(void (*wake)(void*), void* target);

    Clock::time_point LastActivity() const { return m_lastActivity; }
    std::chrono::milliseconds ReceiveTimeout() const { return m_receiveTimeout; }
    Clock::time_point Deadline() const;
    // Connect attempts while the server refuses.
    int Attempts() const;
    // The request's Referer: the item's, or the first address's path.
    const std::string& Referrer() const { return m_referrer; }
    // The path of the first address fetched, unless a referrer is known already.
    void DefaultReferrer(const std::string& path);
    // Header lines of the item's own (no-cache, cookies, post type, extra lines), in the order sent;
    // cookies and authorization are left out for another server than the item's.
    std::vector<std::string> CustomHeaders(bool sameOrigin) const;

private:
    bool Prepare();

    TDownloadItem& m_item;
    TDownloads& m_owner;
    TConnection* m_connection = nullptr;
    TItemAnswer m_answer;
    std::function<void()> m_started;
    std::chrono::steady_clock::time_point m_sentAt{}; // when the request went out
    std::string m_url;
    std::string m_referrer;
    std::optional<THttpUrl> m_native; // the address, when the native transport takes it
    bool m_answered = false;
    std::chrono::milliseconds m_receiveTimeout{0};
    Clock::time_point m_lastActivity;
};
