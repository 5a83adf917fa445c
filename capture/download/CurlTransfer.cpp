/*
 * Fetches one download item through libcurl and reports it to its TItemTransfer. Run calls Prepare
 * to parse the address and get handles (the worker connection's, reset for this item, or a pair of
 * its own), SetRequestOptions to configure them, Perform to drive the multi handle until it is
 * done, stopped or timed out, and Finish to turn libcurl's result into the item's answer or error.
 * libcurl calls the static callbacks with this object as their data pointer, and SetWake lets a
 * stop interrupt multi_poll.
 */
#include "capture/download/CurlTransfer.h"

#include "capture/download/ConnectionPool.h"
#include "capture/download/DownloadItem.h"
#include "capture/download/InternetErrors.h"
#include "capture/download/ItemTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace AnswerText;

namespace {

using Clock = std::chrono::steady_clock;

// Longest single multi_poll wait, so the deadline is checked even when no data and no wake arrive.
constexpr auto PollInterval = std::chrono::milliseconds(100);
constexpr long BlockSize = 16384;

// Schemes opened at all, and those a redirect may lead to: never a local file from a server.
constexpr const char* AllowedSchemes = "http,https,ftp,ftps,file";
constexpr const char* RedirectSchemes = "http,https,ftp,ftps";

const CurlLibrary& LoadedCurl()
{
    const CurlLibrary* curl = CurlLibrary::Get();
    if (!curl)
        throw std::runtime_error("Cannot initialize the Internet client");
    return *curl;
}

} // namespace

TCurlTransfer::TCurlTransfer(TItemTransfer& transfer) : m_transfer(transfer), m_curl(LoadedCurl()) {}

TCurlTransfer::~TCurlTransfer()
{
    // Cleared first, so a stop from another thread no longer calls multi_wakeup on handles about
    // to be reset or freed.
    m_transfer.SetWake(nullptr, nullptr);
    // Perform may have thrown with the easy handle still in the multi handle; it must leave before
    // reset or cleanup.
    if (m_multi && m_easy)
        m_curl.multi_remove_handle(m_multi, m_easy);
    if (!m_ownHandles) {
        // The handle stays with the worker; it must not point at this transfer's headers.
        if (m_easy)
            m_curl.easy_reset(m_easy);
    } else {
        if (m_easy)
            m_curl.easy_cleanup(m_easy);
        if (m_multi)
            m_curl.multi_cleanup(m_multi);
    }
    // Freed only after the handle that pointed at it through CURLOPT_HTTPHEADER was reset or
    // cleaned up.
    m_curl.slist_free_all(m_requestHeaders);
}

void TCurlTransfer::Run(const std::string& url, long redirects, bool sameOrigin)
{
    if (!Prepare(url)) {
        // Prepare has already failed the item; Started is still reported, as on the normal path.
        m_transfer.Started();
        return;
    }
    SetRequestOptions(redirects, sameOrigin);
    CURLcode result = CURLE_OK;
    // Only a failed connect is tried again, up to Attempts times: with 3 attempts, two failed
    // connects and a success make three Perform calls.
    for (int attempt = 0; attempt < m_transfer.Attempts(); ++attempt) {
        result = Perform();
        if (result != CURLE_COULDNT_CONNECT || m_transfer.StopRequested())
            break;
    }
    m_transfer.Started();
    Finish(result);
}

bool TCurlTransfer::Prepare(const std::string& address)
{
    struct UrlDeleter {
        const CurlLibrary& curl;
        void operator()(CURLU* url) const { curl.url_cleanup(url); }
    };
    std::unique_ptr<CURLU, UrlDeleter> url(m_curl.url(), UrlDeleter{m_curl});
    if (!url)
        throw std::bad_alloc();
    // Spaces are accepted in the address; an address libcurl cannot parse fails the item with
    // 12005 and sends nothing.
    if (m_curl.url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) {
        m_transfer.Fail(12005);
        return false;
    }
    // Fragments name a place in a page; they are never part of the request.
    m_curl.url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    const auto part = [&](CURLUPart which) {
        char* raw = nullptr;
        if (m_curl.url_get(url.get(), which, &raw, 0) != CURLUE_OK || !raw)
            return std::string();
        std::string text = raw;
        m_curl.free(raw);
        return text;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    // Chosen by prefix: https counts as Http, ftps as Ftp, and file or anything else as Other.
    m_scheme = scheme.starts_with("http") ? Scheme::Http : scheme.starts_with("ftp") ? Scheme::Ftp : Scheme::Other;

    TConnection* connection = m_transfer.Connection();
    if (connection) {
        // Open makes the handles when they are missing; the reset drops the previous item's
        // options while the multi handle keeps the connection.
        if (connection->Open()) {
            m_multi = connection->Multi();
            m_easy = connection->Easy();
            m_curl.easy_reset(m_easy);
        }
    } else {
        m_ownHandles = true;
        m_multi = m_curl.multi_init();
        m_easy = m_curl.easy_init();
    }
    if (!m_multi || !m_easy) {
        m_transfer.Fail(12001);
        return false;
    }
    const std::string request = part(CURLUPART_URL);
    m_curl.easy_setopt(m_easy, CURLOPT_URL, request.c_str());
    m_transfer.DefaultReferrer(part(CURLUPART_PATH));
    return true;
}

void TCurlTransfer::SetRequestOptions(long redirects, bool sameOrigin)
{
    TDownloadItem& item = m_transfer.Item();
    const TInternetOptions& options = item.Options;
    CURL* easy = m_easy;
    const auto set = m_curl.easy_setopt;
    set(easy, CURLOPT_NOSIGNAL, 1L);
    set(easy, CURLOPT_PROTOCOLS_STR, AllowedSchemes);
    set(easy, CURLOPT_REDIR_PROTOCOLS_STR, RedirectSchemes);
    set(easy, CURLOPT_FOLLOWLOCATION, 1L);
    set(easy, CURLOPT_MAXREDIRS, redirects);
    set(easy, CURLOPT_FILETIME, 1L);
    set(easy, CURLOPT_BUFFERSIZE, BlockSize);
    set(easy, CURLOPT_USERAGENT, options.UserAgent.c_str());
    set(easy, CURLOPT_HEADERFUNCTION, &TCurlTransfer::OnHeader);
    set(easy, CURLOPT_HEADERDATA, this);
    set(easy, CURLOPT_WRITEFUNCTION, &TCurlTransfer::OnBody);
    set(easy, CURLOPT_WRITEDATA, this);
    set(easy, CURLOPT_NOPROGRESS, 0L);
    set(easy, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::OnProgress);
    set(easy, CURLOPT_XFERINFODATA, this);
    if (m_transfer.Connection()) {
        set(easy, CURLOPT_SOCKOPTFUNCTION, &TCurlTransfer::OnSocket);
        set(easy, CURLOPT_SOCKOPTDATA, this);
    }

    if (options.LowSpeedLimit > 0 && options.LowSpeedTime > 0) {
        set(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.LowSpeedLimit));
        set(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.LowSpeedTime));
    }
    // With the default options none of these are set, so libcurl's own connect timeout and its
    // environment proxy apply.
    if (!options.UseDefaultOptions) {
        if (options.ConnectTimeout > 0)
            set(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.ConnectTimeout));
        // Direct unless a proxy is named: the environment's proxy is used only with the default options.
        const std::string proxy = options.UseProxy ? options.ProxyName + ":" + std::to_string(options.ProxyPort) : "";
        set(easy, CURLOPT_PROXY, proxy.c_str());
        if (options.UseProxy && options.UseProxyAuth) {
            set(easy, CURLOPT_PROXYUSERNAME, options.ProxyUserName.c_str());
            set(easy, CURLOPT_PROXYPASSWORD, options.ProxyPassword.c_str());
        }
    }

    if (!item.UserName.empty()) {
        set(easy, CURLOPT_USERNAME, item.UserName.c_str());
        set(easy, CURLOPT_PASSWORD, item.Password.c_str());
        if (m_scheme == Scheme::Http)
            set(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }

    // FTP, file and other schemes end here: referrer, custom headers and method apply to HTTP
    // only.
    if (m_scheme != Scheme::Http) {
        // Size and date only: no transfer of the file itself.
        if (item.SizeOnly)
            set(easy, CURLOPT_NOBODY, 1L);
        return;
    }

    set(easy, CURLOPT_REFERER, m_transfer.Referrer().c_str());
    for (const std::string& line : m_transfer.CustomHeaders(sameOrigin)) {
        // slist_append returns the new list or null; on null the old list stays in
        // m_requestHeaders for the destructor to free.
        if (curl_slist* list = m_curl.slist_append(m_requestHeaders, line.c_str()))
            m_requestHeaders = list;
        else
            throw std::bad_alloc();
    }
    // The body comes from whichever alternative PostData holds; its size is set before
    // COPYPOSTFIELDS so libcurl copies exactly that many bytes.
    if (item.Method == TDownloadItem::MethodPost) {
        std::string body;
        if (const auto* text = std::get_if<std::string>(&item.PostData))
            body = *text;
        else if (const auto* bytes = std::get_if<std::vector<unsigned char>>(&item.PostData))
            body.assign(bytes->begin(), bytes->end());
        set(easy, CURLOPT_POST, 1L);
        set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else {
        set(easy, CURLOPT_HTTPGET, 1L);
    }
    if (m_requestHeaders)
        set(easy, CURLOPT_HTTPHEADER, m_requestHeaders);
}

CURLcode TCurlTransfer::Perform()
{
    m_transfer.Touch();
    if (m_curl.multi_add_handle(m_multi, m_easy) != CURLM_OK)
        throw std::runtime_error("Cannot start the transfer");
    m_transfer.SetWake(&TCurlTransfer::Wake, m_multi);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        // A failing multi call throws with the handle still added; the destructor takes it out.
        const CURLMcode code = m_curl.multi_perform(m_multi, &running);
        if (code != CURLM_OK)
            throw std::runtime_error(m_curl.multi_strerror(code));
        m_transfer.Started();
        // No transfer is left running, so the result comes from the DONE message in libcurl's
        // queue.
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = m_curl.multi_info_read(m_multi, &queued))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            break;
        }
        // Wake interrupts multi_poll, so a stop is seen on the next turn rather than after a full
        // interval.
        if (m_transfer.StopRequested()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const auto now = Clock::now();
        const auto silent = now - m_transfer.LastActivity();
        // Two limits: silence since the last activity reaching ReceiveTimeout, or the item's
        // overall deadline.
        if (silent >= m_transfer.ReceiveTimeout() || now >= m_transfer.Deadline()) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Never waits past the remaining silence: with a 30 s timeout and 29.95 s silent, the wait
        // is 50 ms; at least 1 ms is used.
        const auto wait = std::min<Clock::duration>(PollInterval, m_transfer.ReceiveTimeout() - silent);
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        m_curl.multi_poll(m_multi, nullptr, 0, static_cast<int>(std::max<long long>(1, waitMs)), nullptr);
    }
    m_transfer.SetWake(nullptr, nullptr);
    m_curl.multi_remove_handle(m_multi, m_easy);
    return result;
}

void TCurlTransfer::Finish(CURLcode result)
{
    TItemAnswer& answer = m_transfer.Answer();
    // An error already recorded by Prepare or a callback is kept as it is.
    if (answer.Failed())
        return;
    // A size-only HTTP item ends on purpose in OnBody, which libcurl reports as a write error;
    // m_sizeOnlyDone makes that a success.
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && m_sizeOnlyDone)) {
        // No body arrived, as for an empty body or a no-body request, so the head was not taken
        // yet.
        if (!answer.Taken())
            TakeAnswer();
        answer.Complete();
        return;
    }
    if (m_transfer.StopRequested()) {
        m_transfer.Fail(InternetErrors::Stopped);
        return;
    }
    const int code = InternetErrors::FromCurlCode(result);
    if (code == InternetErrors::ExtendedError && !m_lastServerLine.empty())
        answer.Fail(code, m_lastServerLine);
    else
        m_transfer.Fail(code);
}

bool TCurlTransfer::TakeAnswer()
{
    TItemAnswer::Head head;
    head.http = m_scheme == Scheme::Http;
    curl_off_t length = -1;
    // A length from the FTP Content-Length line wins; otherwise libcurl's count is used, which is
    // -1 when unknown.
    if (m_length < 0 && m_curl.easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        m_length = length;
    head.length = m_length;
    long status = 0;
    m_curl.easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    curl_off_t fileTime = -1;
    if (m_curl.easy_getinfo(m_easy, CURLINFO_FILETIME_T, &fileTime) == CURLE_OK)
        head.fileTime = fileTime;
    return m_transfer.Answer().Take(head);
}

std::size_t TCurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& curl = *static_cast<TCurlTransfer*>(self);
    const std::size_t bytes = size * count;
    curl.m_transfer.Started();
    curl.m_transfer.Touch();
    curl.m_transfer.Answered();
    const std::string_view line = Trim(std::string_view(data, bytes));
    // HTTP header lines go to the answer; for other schemes a line starting with a digit is kept
    // as the server's reply, and the size is read after the 15 characters of "Content-Length:".
    if (curl.m_scheme == Scheme::Http) {
        curl.m_transfer.Answer().HeaderLine(line);
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        curl.m_lastServerLine = line;
    } else if (IStartsWith(line, "Content-Length:")) {
        // Size only: libcurl tells the FTP size in a header line of its own making.
        curl.m_length = std::strtoll(std::string(line.substr(15)).c_str(), nullptr, 10);
    }
    return bytes;
}

std::size_t TCurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& curl = *static_cast<TCurlTransfer*>(self);
    TDownloadItem& item = curl.m_transfer.Item();
    const std::size_t bytes = size * count;
    curl.m_transfer.Started();
    curl.m_transfer.Touch();
    curl.m_transfer.Answered();
    // Without a body libcurl passes its own header lines for FTP and files here as well.
    if (item.SizeOnly && curl.m_scheme != Scheme::Http)
        return bytes;
    // The first body data fixes the head; for a size-only HTTP item, returning 0 then makes
    // libcurl stop before the body.
    if (!curl.m_transfer.Answer().Taken()) {
        if (!curl.TakeAnswer())
            return 0;
        if (item.SizeOnly) {
            // The headers are all that was asked for: end before the body.
            curl.m_sizeOnlyDone = true;
            return 0;
        }
    }
    // A false from Body returns 0, which makes libcurl abort the transfer.
    return curl.m_transfer.Answer().Body(std::string_view(data, bytes)) ? bytes : 0;
}

int TCurlTransfer::OnSocket(void* self, curl_socket_t socket, curlsocktype)
{
    // CURL_SOCKOPT_OK lets libcurl go on connecting with the socket.
    static_cast<TCurlTransfer*>(self)->m_transfer.SocketOpened(socket);
    return CURL_SOCKOPT_OK;
}

int TCurlTransfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto& curl = *static_cast<TCurlTransfer*>(self);
    // Only a change in uploaded bytes counts as activity, so a long POST upload does not run into
    // the silence timeout.
    if (uploaded != curl.m_uploaded) {
        curl.m_uploaded = uploaded;
        curl.m_transfer.Touch();
    }
    return curl.m_transfer.StopRequested() ? 1 : 0;
}

void TCurlTransfer::Wake(void* multi)
{
    // Given only the multi handle, it looks up the table again; multi_wakeup ends a waiting
    // multi_poll at once.
    if (const CurlLibrary* curl = CurlLibrary::Get())
        curl->multi_wakeup(static_cast<CURLM*>(multi));
}
