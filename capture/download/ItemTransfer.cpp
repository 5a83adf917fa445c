#include "capture/download/ItemTransfer.h"

#include "capture/download/Downloads.h"
#include "capture/download/InternetErrors.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// Progress events during a transfer come at most this often.
constexpr auto EventInterval = std::chrono::milliseconds(500);
// How long a silent server may keep an item when the options leave the time-out at 0.
constexpr auto DefaultReceiveTimeout = std::chrono::milliseconds(30000);
constexpr auto PollInterval = std::chrono::milliseconds(100);
constexpr long BlockSize = 16384;
constexpr long MaxRedirects = 20;

// Schemes opened at all, and those a redirect may lead to: never a local file from a server.
constexpr const char* AllowedSchemes = "http,https,ftp,ftps,file";
constexpr const char* RedirectSchemes = "http,https,ftp,ftps";

bool IEquals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool IStartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && IEquals(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The scheme of an absolute address in lower case; empty when there is none.
std::string SchemeOf(std::string_view url)
{
    url = Trim(url);
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.')
            return {};
        scheme += static_cast<char>(std::tolower(u));
    }
    return scheme;
}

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
        connected = entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return connected;
}

// name=value pairs of a cookie line, without the attributes that only steer the browser.
void AppendCookiePairs(std::string_view line, std::vector<std::string>& pairs)
{
    while (!line.empty()) {
        const auto end = line.find(';');
        const std::string_view pair = Trim(line.substr(0, end));
        line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        const std::string_view name = Trim(pair.substr(0, equals));
        if (IEquals(name, "expires") || IEquals(name, "path") || IEquals(name, "domain"))
            continue;
        // A line break would end the Cookie header and start another of the sender's choosing.
        if (pair.find_first_of("\r\n") != std::string_view::npos)
            continue;
        pairs.emplace_back(pair);
    }
}

std::string TooMuchData(std::int64_t limit)
{
    return "Too much data: more than " + std::to_string(limit) + " bytes";
}

std::string CookieHeader(const std::vector<std::string>& cookies)
{
    std::vector<std::string> pairs;
    for (const auto& line : cookies)
        AppendCookiePairs(line, pairs);
    std::string header;
    for (const auto& pair : pairs)
        header += (header.empty() ? "Cookie: " : "; ") + pair;
    return header;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::string UrlPart(CURLU* url, CURLUPart part)
{
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw)
        return {};
    std::unique_ptr<char, CurlTextDeleter> text(raw);
    return text.get();
}

} // namespace

TItemTransfer::TItemTransfer(TDownloadItem& item, TDownloads& owner, TConnection* connection,
                             std::function<void()> started)
    : m_item(item), m_owner(owner), m_connection(connection), m_started(std::move(started)),
      m_lastActivity(Clock::now()), m_lastEvent(Clock::now())
{
    if (!TConnection::LibraryReady())
        throw std::runtime_error("Cannot initialize the Internet client");
}

TItemTransfer::~TItemTransfer()
{
    {
        std::lock_guard lock(m_item.m_handleLock);
        m_item.m_transfer = nullptr;
    }
    if (m_multi && m_easy)
        curl_multi_remove_handle(m_multi, m_easy);
    if (m_connection) {
        // The handle stays with the worker; it must not point at this transfer's headers.
        if (m_easy)
            curl_easy_reset(m_easy);
    } else {
        if (m_easy)
            curl_easy_cleanup(m_easy);
        if (m_multi)
            curl_multi_cleanup(m_multi);
    }
    curl_slist_free_all(m_requestHeaders);
}

void TItemTransfer::Run()
{
    if (!Prepare()) {
        Started();
        return;
    }
    const TInternetOptions& options = m_item.Options;
    const int attempts = options.UseDefaultOptions ? 1 : std::max(1, options.ConnectRetries);
    CURLcode result = CURLE_OK;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        result = Perform();
        if (result != CURLE_COULDNT_CONNECT || StopRequested())
            break;
    }
    Started();
    Finish(result);
}

void TItemTransfer::Started()
{
    if (!m_started)
        return;
    const auto started = std::move(m_started);
    m_started = nullptr;
    started();
    // The event may have kept the worker waiting: that was not the server's silence.
    Touch();
}

bool TItemTransfer::Prepare()
{
    if (Clock::now() >= m_owner.Deadline()) {
        Fail(12002, InternetErrors::InternetErrorText(12002));
        return false;
    }
    const std::string scheme = SchemeOf(m_item.URL);
    if (Trim(m_item.URL).empty()) {
        Fail(12005, InternetErrors::InternetErrorText(12005));
        return false;
    }
    if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "ftps" && scheme != "file") {
        Fail(12006, InternetErrors::InternetErrorText(12006));
        return false;
    }
    m_scheme = scheme.starts_with("http") ? Scheme::Http : scheme.starts_with("ftp") ? Scheme::Ftp : Scheme::Other;

    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        throw std::bad_alloc();
    const std::string address(Trim(m_item.URL));
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) {
        Fail(12005, InternetErrors::InternetErrorText(12005));
        return false;
    }
    // Fragments name a place in a page; they are never part of the request.
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);

    const std::string host = UrlPart(url.get(), CURLUPART_HOST);
    const TInternetOptions& options = m_item.Options;
    const bool viaLoopbackProxy = options.UseProxy && IsLoopbackHost(options.ProxyName);
    if (m_scheme != Scheme::Other && !IsLoopbackHost(host) && !viaLoopbackProxy && !SystemConnected()) {
        Fail(InternetErrors::GeneralFailure, "Not connected");
        return false;
    }

    if (m_connection) {
        if (m_connection->Open()) {
            m_multi = m_connection->Multi();
            m_easy = m_connection->Easy();
            curl_easy_reset(m_easy);
        }
    } else {
        m_multi = curl_multi_init();
        m_easy = curl_easy_init();
    }
    if (!m_multi || !m_easy) {
        Fail(12001, InternetErrors::InternetErrorText(12001));
        return false;
    }
    const std::string request = UrlPart(url.get(), CURLUPART_URL);
    curl_easy_setopt(m_easy, CURLOPT_URL, request.c_str());
    SetRequestOptions(UrlPart(url.get(), CURLUPART_PATH));
    return true;
}

void TItemTransfer::SetRequestOptions(const std::string& path)
{
    const TInternetOptions& options = m_item.Options;
    CURL* easy = m_easy;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, AllowedSchemes);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, RedirectSchemes);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, BlockSize);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.UserAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TItemTransfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TItemTransfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TItemTransfer::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    if (m_connection) {
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &TItemTransfer::OnSocket);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    }

    m_receiveTimeout = DefaultReceiveTimeout;
    if (options.LowSpeedLimit > 0 && options.LowSpeedTime > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.LowSpeedLimit));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.LowSpeedTime));
    }
    if (!options.UseDefaultOptions) {
        if (options.ConnectTimeout > 0)
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.ConnectTimeout));
        if (options.SearchTimeout > 0)
            m_receiveTimeout = std::chrono::milliseconds(options.SearchTimeout);
        // Direct unless a proxy is named: the environment's proxy is used only with the default options.
        const std::string proxy = options.UseProxy ? options.ProxyName + ":" + std::to_string(options.ProxyPort) : "";
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
        if (options.UseProxy && options.UseProxyAuth) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, options.ProxyUserName.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, options.ProxyPassword.c_str());
        }
    }

    if (!m_item.UserName.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_item.UserName.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_item.Password.c_str());
        if (m_scheme == Scheme::Http)
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }

    if (m_scheme != Scheme::Http) {
        // Size and date only: no transfer of the file itself.
        if (m_item.SizeOnly)
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }

    const std::string referrer = m_item.Referrer.empty() ? path : m_item.Referrer;
    curl_easy_setopt(easy, CURLOPT_REFERER, referrer.c_str());

    auto addHeader = [this](const std::string& line) {
        if (curl_slist* list = curl_slist_append(m_requestHeaders, line.c_str()))
            m_requestHeaders = list;
        else
            throw std::bad_alloc();
    };
    if (m_item.NoCache) {
        addHeader("Pragma: no-cache");
        addHeader("Cache-Control: no-cache");
    }
    if (const std::string cookies = CookieHeader(m_item.CookiesOut); !cookies.empty())
        addHeader(cookies);

    if (m_item.Method == TDownloadItem::MethodPost) {
        std::string body;
        if (const auto* text = std::get_if<std::string>(&m_item.PostData))
            body = *text;
        else if (const auto* bytes = std::get_if<std::vector<unsigned char>>(&m_item.PostData))
            body.assign(bytes->begin(), bytes->end());
        if (!body.empty())
            addHeader("CONTENT-TYPE:application/x-www-form-urlencoded");
        // The body goes at once, without waiting for a "100 Continue" the server may never send.
        addHeader("Expect:");
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    std::string_view extra = m_item.Headers;
    while (!extra.empty()) {
        const auto end = extra.find('\n');
        const std::string_view line = Trim(extra.substr(0, end));
        extra = end == std::string_view::npos ? std::string_view() : extra.substr(end + 1);
        if (!line.empty())
            addHeader(std::string(line));
    }
    if (m_requestHeaders)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_requestHeaders);
}

CURLcode TItemTransfer::Perform()
{
    Touch();
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        throw std::runtime_error("Cannot start the transfer");
    {
        std::lock_guard lock(m_item.m_handleLock);
        m_item.m_transfer = m_multi;
    }
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(m_multi, &running);
        if (code != CURLM_OK)
            throw std::runtime_error(curl_multi_strerror(code));
        Started();
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            break;
        }
        if (StopRequested()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const auto now = Clock::now();
        const auto silent = now - m_lastActivity;
        if (silent >= m_receiveTimeout || now >= m_owner.Deadline()) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        const auto wait = std::min<Clock::duration>(PollInterval, m_receiveTimeout - silent);
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(std::max<long long>(1, waitMs)), nullptr);
    }
    {
        std::lock_guard lock(m_item.m_handleLock);
        m_item.m_transfer = nullptr;
    }
    curl_multi_remove_handle(m_multi, m_easy);
    return result;
}

void TItemTransfer::Finish(CURLcode result)
{
    if (m_failed)
        return;
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && m_sizeOnlyDone)) {
        if (!m_answerTaken) {
            m_answerTaken = true;
            TakeAnswer();
        }
        std::string error;
        if (!m_failed && m_file && !m_file->Commit(&error))
            Fail(InternetErrors::GeneralFailure, "Cannot write " + m_item.FileName + ": " + error);
        return;
    }
    if (StopRequested()) {
        Fail(InternetErrors::Stopped, InternetErrors::InternetErrorText(InternetErrors::Stopped));
        return;
    }
    const int code = InternetErrors::FromCurlCode(result);
    if (code == InternetErrors::ExtendedError && !m_lastServerLine.empty())
        Fail(code, m_lastServerLine);
    else
        Fail(code, InternetErrors::InternetErrorText(code));
}

bool TItemTransfer::TakeAnswer()
{
    curl_off_t length = -1;
    if (m_length < 0 && curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        m_length = length;

    if (m_scheme == Scheme::Http) {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            Fail(InternetErrors::GeneralFailure, InternetErrors::HttpStatusText(static_cast<int>(status)));
            return false;
        }
        m_item.Location = AnswerHeader("Location");
        m_item.ContentType = AnswerHeader("Content-Type");
        if (!m_item.ContentTypeFilter.empty()) {
            if (m_item.RaiseOnTypeMismatch && !IEquals(m_item.ContentType, m_item.ContentTypeFilter)) {
                Fail(InternetErrors::GeneralFailure,
                     "Content type " + m_item.ContentType + " is not " + m_item.ContentTypeFilter);
                return false;
            }
        } else {
            for (const auto& rejected : m_item.RejectTypes) {
                if (!rejected.empty() && IStartsWith(m_item.ContentType, rejected)) {
                    Fail(InternetErrors::GeneralFailure, "Content type " + m_item.ContentType + " is rejected");
                    return false;
                }
            }
        }
        for (const auto& line : m_answerHeaders)
            if (IStartsWith(line, "Set-Cookie:"))
                AppendCookiePairs(std::string_view(line).substr(11), m_item.CookiesIn);
    }

    curl_off_t fileTime = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_FILETIME_T, &fileTime) == CURLE_OK && fileTime >= 0)
        m_item.LastModified = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(fileTime));

    if (m_item.SizeOnly) {
        m_item.Size = std::max<std::int64_t>(0, m_length);
    } else if (m_length > m_owner.MaxDataSize) {
        Fail(InternetErrors::GeneralFailure, TooMuchData(m_owner.MaxDataSize));
        return false;
    }
    return true;
}

std::string TItemTransfer::AnswerHeader(std::string_view name) const
{
    for (const auto& line : m_answerHeaders) {
        if (line.size() > name.size() && line[name.size()] == ':' && IStartsWith(line, name))
            return std::string(Trim(std::string_view(line).substr(name.size() + 1)));
    }
    return {};
}

void TItemTransfer::Fail(int code, std::string text)
{
    if (m_failed)
        return;
    m_failed = true;
    m_item.ErrorCode = code;
    m_item.ErrorText = std::move(text);
}

bool TItemTransfer::StopRequested() const
{
    return m_item.Aborted || m_owner.Stopping();
}

void TItemTransfer::Answered()
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_connection)
        m_owner.ConnectionServed(*m_connection);
}

std::size_t TItemTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<TItemTransfer*>(self);
    const std::size_t bytes = size * count;
    transfer.Started();
    transfer.Touch();
    transfer.Answered();
    const std::string_view line = Trim(std::string_view(data, bytes));
    if (transfer.m_scheme == Scheme::Http) {
        // A new status line starts the next answer of a redirect or authentication round.
        if (line.starts_with("HTTP/"))
            transfer.m_answerHeaders.clear();
        else if (!line.empty())
            transfer.m_answerHeaders.emplace_back(line);
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        transfer.m_lastServerLine = line;
    } else if (IStartsWith(line, "Content-Length:")) {
        // Size only: libcurl tells the FTP size in a header line of its own making.
        transfer.m_length = std::strtoll(std::string(line.substr(15)).c_str(), nullptr, 10);
    }
    return bytes;
}

std::size_t TItemTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<TItemTransfer*>(self);
    TDownloadItem& item = transfer.m_item;
    const std::size_t bytes = size * count;
    transfer.Started();
    transfer.Touch();
    transfer.Answered();
    // Without a body libcurl passes its own header lines for FTP and files here as well.
    if (item.SizeOnly && transfer.m_scheme != Scheme::Http)
        return bytes;
    if (!transfer.m_answerTaken) {
        transfer.m_answerTaken = true;
        if (!transfer.TakeAnswer())
            return 0;
        if (item.SizeOnly) {
            // The headers are all that was asked for: end before the body.
            transfer.m_sizeOnlyDone = true;
            return 0;
        }
        // Room for the announced body at once (TakeAnswer has held it to the cap), not a copy per block.
        if (!item.SaveToFile && transfer.m_length > 0)
            item.Data.reserve(static_cast<std::size_t>(transfer.m_length));
    }
    if (transfer.StopRequested())
        return 0;
    if (item.Size + static_cast<std::int64_t>(bytes) > transfer.m_owner.MaxDataSize) {
        transfer.Fail(InternetErrors::GeneralFailure, TooMuchData(transfer.m_owner.MaxDataSize));
        return 0;
    }
    if (item.SaveToFile) {
        if (!transfer.m_file)
            transfer.m_file = std::make_unique<AtomicFile::Writer>(item.FileName, AtomicFile::Flush::No);
        if (!transfer.m_file->Append(std::string_view(data, bytes))) {
            transfer.Fail(InternetErrors::GeneralFailure, "Cannot write " + item.FileName);
            return 0;
        }
        item.Size = item.Size + static_cast<std::int64_t>(bytes);
    } else {
        item.Data.append(data, bytes);
        item.Size = static_cast<std::int64_t>(item.Data.size());
    }
    transfer.m_owner.AddReceived(bytes);
    if (transfer.m_length > 0) {
        const double percent =
            std::round(static_cast<double>(item.Size) * 100.0 / static_cast<double>(transfer.m_length));
        item.Percent = static_cast<int>(std::min(100.0, percent));
    }
    const auto now = Clock::now();
    if (now - transfer.m_lastEvent >= EventInterval) {
        transfer.m_lastEvent = now;
        transfer.m_owner.RaiseItemEvent(item, true);
    }
    return bytes;
}

int TItemTransfer::OnSocket(void* self, curl_socket_t socket, curlsocktype)
{
    static_cast<TItemTransfer*>(self)->m_connection->socket = socket;
    return CURL_SOCKOPT_OK;
}

int TItemTransfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<TItemTransfer*>(self);
    if (uploaded != transfer.m_uploaded) {
        transfer.m_uploaded = uploaded;
        transfer.Touch();
    }
    return transfer.StopRequested() ? 1 : 0;
}
