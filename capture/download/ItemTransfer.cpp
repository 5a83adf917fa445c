/*
 * Runs one item. Prepare checks the deadline, the address, the scheme and connectivity, and
 * decides whether the native transport takes the address. Run tries THttpTransport first, over the
 * connection's socket or a local one. When that transport hands over, TCurlTransfer continues from
 * the address it returned, with the redirects left and the same-origin flag. The start callback
 * fires once through Started, early failures included. The helpers below serve both transports:
 * Internet-coded failures, noting the first answer to the connection pool, the wake-up set under
 * the item's lock, and the item's own header lines.
 */
#include "capture/download/ItemTransfer.h"

#include "capture/download/ConnectionPool.h"
#include "capture/download/CurlTransfer.h"
#include "capture/download/Downloads.h"
#include "capture/download/HttpTransport.h"
#include "capture/download/HttpUrl.h"
#include "capture/download/InternetErrors.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstdlib>

using namespace AnswerText;

namespace {

// How long a silent server may keep an item when the options leave the time-out at 0.
constexpr auto DefaultReceiveTimeout = std::chrono::milliseconds(30000);

bool IsLoopbackHost(std::string_view host)
{
    if (IEquals(host, "localhost") || IEquals(host, "localhost."))
        return true;
    if (host == "[::1]" || host == "::1")
        return true;
    in_addr address{};
    const std::string text(host);
    return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The system has a network connection: an interface other than loopback is up with an address.
bool SystemConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return true; // cannot tell: try the address
    bool connected = false;
    for (ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP) ||
            !(entry->ifa_flags & IFF_RUNNING))
            continue;
        // The first non-loopback interface that is up and running with an IPv4 or IPv6 address
        // ends the loop.
        connected = entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return connected;
}

// With the default options libcurl takes its proxy from the environment: such items stay with it.
bool EnvironmentNamesAProxy()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

// The host of an absolute address as libcurl would connect to it (for the connectivity check only).
std::string HostOf(std::string_view url)
{
    const auto start = url.find("://");
    if (start == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.starts_with("["))
        return std::string(authority.substr(0, authority.find(']') + 1));
    return std::string(authority.substr(0, authority.find(':')));
}

} // namespace

TItemTransfer::TItemTransfer(TDownloadItem& item, TDownloads& owner, TConnection* connection,
                             std::function<void()> started)
    : m_item(item), m_owner(owner), m_connection(connection), m_answer(item, owner), m_started(std::move(started)),
      m_lastActivity(Clock::now())
{
    const TInternetOptions& options = m_item.Options;
    // A SearchTimeout of 0, or the default options, leaves 30 seconds.
    m_receiveTimeout = DefaultReceiveTimeout;
    if (!options.UseDefaultOptions && options.SearchTimeout > 0)
        m_receiveTimeout = std::chrono::milliseconds(options.SearchTimeout);
}

TItemTransfer::~TItemTransfer()
{
    // The item keeps no wake pointer to this transfer after it is destroyed.
    SetWake(nullptr, nullptr);
}

void TItemTransfer::Run()
{
    // Started still fires, so the caller's start event runs on every path.
    if (!Prepare()) {
        Started();
        return;
    }
    std::string url = m_url;
    long redirects = MaxRedirects;
    bool sameOrigin = true;
    if (m_native) {
        THttpConnection own;
        THttpConnection& socket = m_connection ? m_connection->Http() : own;
        const auto handOver = THttpTransport(*this, socket).Run(*m_native);
        // An empty hand-over means the native transport has finished the item. Complete runs only
        // if the item has not failed.
        if (!handOver) {
            Started();
            if (!m_answer.Failed())
                m_answer.Complete();
            return;
        }
        url = handOver->url;
        redirects = handOver->redirectsLeft;
        sameOrigin = handOver->sameOrigin;
    }
    // Items that skip the native transport start here with the trimmed address, 20 redirects and
    // sameOrigin true.
    TCurlTransfer(*this).Run(url, redirects, sameOrigin);
}

bool TItemTransfer::Prepare()
{
    if (Clock::now() >= m_owner.Deadline()) {
        // Past the owner's deadline, the item fails with 12002 "Timeout".
        Fail(12002);
        return false;
    }
    const std::string scheme = HttpUrl::SchemeOf(m_item.URL);
    m_url = std::string(Trim(m_item.URL));
    if (m_url.empty()) {
        Fail(12005);
        return false;
    }
    if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "ftps" && scheme != "file") {
        Fail(12006);
        return false;
    }
    const TInternetOptions& options = m_item.Options;
    // With the default options, the proxy is whatever the environment names.
    const bool proxy = options.UseDefaultOptions ? EnvironmentNamesAProxy() : options.UseProxy;
    // The native transport takes only a plain http GET with no user name and no proxy, and only if
    // Parse accepts the address. Otherwise m_native stays empty and libcurl takes the item.
    if (scheme == "http" && m_item.Method == TDownloadItem::MethodGet && m_item.UserName.empty() && !proxy)
        m_native = THttpUrl::Parse(m_url);
    std::string host;
    if (m_native) {
        host = m_native->host;
        DefaultReferrer(m_native->path);
    } else {
        host = HostOf(m_url);
    }
    const bool viaLoopbackProxy = options.UseProxy && IsLoopbackHost(options.ProxyName);
    // The check is skipped for file: addresses, an empty host, a loopback host or a loopback
    // proxy.
    if (scheme != "file" && !host.empty() && !IsLoopbackHost(host) && !viaLoopbackProxy && !SystemConnected()) {
        m_answer.Fail(InternetErrors::GeneralFailure, "Not connected");
        return false;
    }
    return true;
}

void TItemTransfer::Fail(int code)
{
    m_answer.Fail(code, InternetErrors::InternetErrorText(code));
}

void TItemTransfer::Started()
{
    if (!m_started)
        return;
    // The moved-from function is set to null explicitly, so a second call returns early. m_sentAt
    // is set before the event runs.
    const auto started = std::move(m_started);
    m_started = nullptr;
    m_sentAt = std::chrono::steady_clock::now();
    started();
    // The event may have kept the worker waiting: that was not the server's silence.
    Touch();
}

void TItemTransfer::Answered()
{
    // This runs once per transfer. With no connection, nothing is noted.
    if (m_answered)
        return;
    m_answered = true;
    if (!m_connection)
        return;
    m_owner.ConnectionServed(*m_connection);
    // The wait is noted only if Started recorded a send time and the connection has a host.
    if (m_sentAt != std::chrono::steady_clock::time_point{} && !m_connection->host.empty())
        TConnectionPool::Instance().NoteAnswerWait(m_connection->host, std::chrono::steady_clock::now() - m_sentAt);
}

void TItemTransfer::SocketOpened(int socket)
{
    if (m_connection)
        m_connection->socket = socket;
}

void TItemTransfer::SetWake(void (*wake)(void*), void* target)
{
    // Both fields change under one lock, so a stop sees the wake function and its target together.
    std::lock_guard lock(m_item.m_handleLock);
    m_item.m_wake = wake;
    m_item.m_transfer = target;
}

TItemTransfer::Clock::time_point TItemTransfer::Deadline() const
{
    return m_owner.Deadline();
}

void TItemTransfer::DefaultReferrer(const std::string& path)
{
    if (m_referrer.empty())
        m_referrer = m_item.Referrer.empty() ? path : m_item.Referrer;
}

int TItemTransfer::Attempts() const
{
    const TInternetOptions& options = m_item.Options;
    // ConnectRetries 0 gives one attempt, and 2 gives two. With the default options there is
    // always one.
    return options.UseDefaultOptions ? 1 : std::max(1, options.ConnectRetries);
}

std::vector<std::string> TItemTransfer::CustomHeaders(bool sameOrigin) const
{
    std::vector<std::string> lines;
    if (m_item.NoCache) {
        lines.emplace_back("Pragma: no-cache");
        lines.emplace_back("Cache-Control: no-cache");
    }
    if (const std::string cookies = CookieHeader(m_item.CookiesOut); !cookies.empty())
        lines.push_back(cookies);
    if (m_item.Method == TDownloadItem::MethodPost) {
        const auto* text = std::get_if<std::string>(&m_item.PostData);
        const auto* bytes = std::get_if<std::vector<unsigned char>>(&m_item.PostData);
        // The content type goes only with a non-empty body. The empty "Expect:" goes with every
        // POST.
        if ((text && !text->empty()) || (bytes && !bytes->empty()))
            lines.emplace_back("CONTENT-TYPE:application/x-www-form-urlencoded");
        // The body goes at once, without waiting for a "100 Continue" the server may never send.
        lines.emplace_back("Expect:");
    }
    std::string_view extra = m_item.Headers;
    // Extra lines are split on '\n' and trimmed, so "\r\n" endings work and blank lines are
    // dropped.
    while (!extra.empty()) {
        const auto end = extra.find('\n');
        const std::string_view line = Trim(extra.substr(0, end));
        extra = end == std::string_view::npos ? std::string_view() : extra.substr(end + 1);
        if (!line.empty())
            lines.emplace_back(line);
    }
    if (!sameOrigin)
        std::erase_if(lines, [](const std::string& line) {
            return IStartsWith(line, "Cookie:") || IStartsWith(line, "Authorization:");
        });
    return lines;
}
