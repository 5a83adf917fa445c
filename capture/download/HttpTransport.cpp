/*
 * Fetches one plain http item over a socket the worker keeps. Run loops over redirects, Exchange
 * sends one request and reads its answer, and Connect, Send, ReadHead, ReadLine, ReadBody and Fill
 * do the socket work beneath it. Every blocking step goes through Wait, which polls in short
 * slices so that a stop, the silence limit, the deadlines and the low-speed rule are checked
 * between them. Received bytes collect in the connection's buffer, with m_used marking how far
 * they have been taken, so bytes read past the headers feed the body. Steps return 0, NothingCame
 * for an orderly end of stream, or an error code, and the connection stays open for the next item
 * only when the answer ended exactly where its framing said.
 */
#include "capture/download/HttpTransport.h"

#include "capture/download/DownloadItem.h"
#include "capture/download/HttpDate.h"
#include "capture/download/HttpRequest.h"
#include "capture/download/InternetErrors.h"
#include "capture/download/ItemTransfer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

using namespace AnswerText;
using Clock = std::chrono::steady_clock;

namespace {

// Longest single poll, so a stop or a timeout is noticed within about a tenth of a second.
constexpr auto PollInterval = std::chrono::milliseconds(100);
// libcurl's own limit when the options set none.
constexpr auto DefaultConnectTimeout = std::chrono::seconds(300);
// Bytes asked of each recv, and the largest piece passed to the answer per Body call.
constexpr std::size_t BlockSize = 16384;
// A header line longer than this is no answer of a web server.
constexpr std::size_t MaxLine = 100 * 1024;

constexpr int TimedOut = 12002;
constexpr int Unsupported = 12006; // what libcurl says of an answer that is not HTTP/1.x
constexpr int NotResolved = 12007;
constexpr int CannotConnect = 12029;
constexpr int Aborted = 12030;
constexpr int Reset = 12031;
constexpr int BadAnswer = 12152;
constexpr int TooManyRedirects = 12156;

// Each comma-separated part is trimmed and compared without case, so "Keep-Alive, Upgrade" holds
// "keep-alive".
bool HasToken(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        const auto comma = value.find(',');
        if (IEquals(Trim(value.substr(0, comma)), token))
            return true;
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    return false;
}

// -1 when the value is not a length; -2 when it is too large to hold (read to the close then).
std::int64_t ParseLength(std::string_view value)
{
    // Reads leading digits and stops at the first other character, so "12abc" gives 12. The check
    // before each step keeps length*10+9 within int64.
    value = Trim(value);
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])))
        return -1;
    std::int64_t length = 0;
    for (const char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        if (length > (INT64_MAX - 9) / 10)
            return -2;
        length = length * 10 + (c - '0');
    }
    return length;
}

} // namespace

// The buffer is the connection's own, so Exchange clears it before the first read.
THttpTransport::THttpTransport(TItemTransfer& transfer, THttpConnection& connection)
    : m_transfer(transfer), m_connection(connection), m_buffer(connection.Buffer())
{
}

std::optional<THttpTransport::HandOver> THttpTransport::Run(const THttpUrl& first)
{
    // The wake-up is made or emptied first, so a wake rung during an earlier item does not end
    // this one at once.
    if (!m_connection.Rearm()) {
        Failed(12001);
        return std::nullopt;
    }
    // From here a stop rings the connection's wake-up and ends any poll; the Unwake guard removes
    // the hook on every return.
    m_transfer.SetWake(&THttpConnection::Wake, &m_connection);
    struct Unwake {
        TItemTransfer& transfer;
        ~Unwake() { transfer.SetWake(nullptr, nullptr); }
    } unwake{m_transfer};

    THttpUrl url = first;
    for (long redirects = 0;;) {
        // Custom headers, and a custom Host, go only where host and port match the first URL.
        const bool sameOrigin = IEquals(url.host, first.host) && url.port == first.port;
        Head head;
        if (const int code = Exchange(url, sameOrigin, head); code != Ok) {
            Failed(code);
            return std::nullopt;
        }
        // No location means Exchange has delivered the answer or failed; it clears location for
        // anything that is not a redirect to follow.
        if (head.location.empty())
            return std::nullopt;
        // Checked before counting, so MaxRedirects redirects are followed and one more fails.
        if (redirects == TItemTransfer::MaxRedirects) {
            Failed(TooManyRedirects);
            return std::nullopt;
        }
        ++redirects;
        std::string next = HttpUrl::Resolve(url, head.location);
        const std::string scheme = HttpUrl::SchemeOf(next);
        // An http target that parses is followed here. One that fails to parse, and https and
        // ftp(s) targets, are handed back with the redirects not yet used.
        if (scheme == "http") {
            if (auto parsed = THttpUrl::Parse(next)) {
                url = std::move(*parsed);
                continue;
            }
        } else if (scheme != "https" && scheme != "ftp" && scheme != "ftps") {
            // Never a local file, nor a scheme nobody fetches, because a server says so.
            Failed(Unsupported);
            return std::nullopt;
        }
        // After 2 redirects, redirectsLeft is MaxRedirects - 2.
        return HandOver{std::move(next), TItemTransfer::MaxRedirects - redirects, false};
    }
}

// Closes first because a failed step leaves the socket at an unknown place in the stream. A stop
// replaces whatever code the step gave, and Ok passes through without failing the item.
int THttpTransport::Failed(int code)
{
    m_connection.Close();
    if (m_transfer.StopRequested())
        code = InternetErrors::Stopped;
    if (code != Ok)
        m_transfer.Fail(code);
    return code;
}

int THttpTransport::Exchange(const THttpUrl& url, bool sameOrigin, Head& head)
{
    // A reused socket may have been closed by the server while idle, which only shows when sending
    // or reading; reused allows one retry for that.
    bool reused = m_connection.CanReuse(url.name, url.port);
    if (!reused) {
        if (const int code = Connect(url); code != Ok)
            return code;
    }
    const std::string request = HttpRequest::Get(url, m_transfer.Item().Options.UserAgent, m_transfer.Referrer(),
                                                 m_transfer.CustomHeaders(sameOrigin), sameOrigin);
    // Each pass starts from an empty buffer and an empty Head, so a retry over a new socket sees
    // none of the failed one's bytes.
    for (;;) {
        m_buffer.clear();
        m_used = 0;
        m_answerStarted = false;
        head = Head();
        int code = Send(request);
        if (code == Ok) {
            m_transfer.Started();
            code = ReadHead(head);
        }
        // A kept connection the server closed meanwhile: once more over a new one.
        const bool stale = code == NothingCame || code == Aborted || code == Reset;
        // Retried only once, because reused is cleared, and only if no byte of the answer came: a
        // server that had begun to answer has really failed.
        if (reused && stale && !m_answerStarted && !m_transfer.StopRequested()) {
            reused = false;
            m_connection.Close();
            if (const int again = Connect(url); again != Ok)
                return again;
            continue;
        }
        if (code != Ok)
            return code == NothingCame ? Aborted : code;
        break;
    }
    m_connection.Used();

    // 204 and 304 carry no body whatever their headers say. Chunked wins over Content-Length, and
    // with neither the body runs to the close. A length of -2 (too large) also reads to the close.
    const bool bodyless = head.status == 204 || head.status == 304;
    Framing framing = Framing::UntilClose;
    if (bodyless)
        framing = Framing::None;
    else if (head.chunked)
        framing = Framing::Chunked;
    else if (head.length >= 0)
        framing = Framing::Length;
    // Kept only when the server did not say close, when an HTTP/1.0 answer asked for keep-alive,
    // and when the body has an end of its own. For example, an HTTP/1.0 answer with Content-Length
    // and no Connection header is not kept.
    const bool keep = !head.close && (!head.http10 || head.keepAlive) && framing != Framing::UntilClose;

    if (head.status >= 300 && head.status < 400 && !head.location.empty()) {
        // The redirect's own body is read past, unless only the close would end it.
        if (framing == Framing::UntilClose) {
            m_connection.Close();
            return Ok;
        }
        // The redirect's body goes through ReadBody with discard, so the socket can carry the next
        // hop.
        return ReadBody(framing, head.length, keep, true);
    }
    // Cleared so that Run treats the item as done; a 3xx without Location is delivered like any
    // other answer.
    head.location.clear();

    TItemAnswer& answer = m_transfer.Answer();
    TItemAnswer::Head taken;
    taken.http = true;
    taken.status = head.status;
    // The length given to the answer is the header's length, 0 when there is no body, and -1 when
    // unknown (chunked or to the close).
    taken.length = framing == Framing::Length ? head.length : framing == Framing::None ? 0 : -1;
    if (const std::string date = answer.Header("Last-Modified"); !date.empty())
        taken.fileTime = HttpDate::Parse(date);
    if (!answer.Take(taken)) {
        m_connection.Close(); // its body is not read
        return Ok;
    }
    if (m_transfer.Item().SizeOnly) {
        // The headers are all that was asked for: a body still on its way ends the connection.
        if (framing != Framing::None && !(framing == Framing::Length && head.length == 0))
            m_connection.Close();
        return Ok;
    }
    return ReadBody(framing, head.length, keep, false);
}

int THttpTransport::Connect(const THttpUrl& url)
{
    int code = Ok;
    // Repeats only on CannotConnect. A failed lookup, a timeout or a stop ends the loop at once.
    for (int attempt = 0; attempt < m_transfer.Attempts(); ++attempt) {
        code = ConnectOnce(url);
        if (code != CannotConnect || m_transfer.StopRequested())
            break;
    }
    return code;
}

int THttpTransport::ConnectOnce(const THttpUrl& url)
{
    // Touch counts as activity, so the silence limit in Wait runs from the start of this attempt.
    m_transfer.Touch();
    m_connection.Close();
    // A numeric address is connected to directly; names go to the resolver.
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    addrinfo numeric{};
    numeric.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // inet_pton takes only full dotted IPv4 or IPv6 text, so other names go to getaddrinfo.
    if (inet_pton(AF_INET, url.name.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(url.port));
        numeric.ai_family = AF_INET;
        numeric.ai_addr = reinterpret_cast<sockaddr*>(&v4);
        numeric.ai_addrlen = sizeof v4;
        found = &numeric;
    } else if (inet_pton(AF_INET6, url.name.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(url.port));
        numeric.ai_family = AF_INET6;
        numeric.ai_addr = reinterpret_cast<sockaddr*>(&v6);
        numeric.ai_addrlen = sizeof v6;
        found = &numeric;
    }
    // Owns the resolver's list, so freeaddrinfo runs on every return; the numeric case points at
    // stack structures and is never freed.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> resolved(nullptr, &freeaddrinfo);
    if (!found) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        const std::string port = std::to_string(url.port);
        if (getaddrinfo(url.name.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            return NotResolved;
        resolved.reset(found);
    }

    const TInternetOptions& options = m_transfer.Item().Options;
    // The item's connect limit is used only when default options are off and the limit is
    // positive. One deadline covers all the addresses of the name together.
    const auto limit = !options.UseDefaultOptions && options.ConnectTimeout > 0
                           ? std::chrono::seconds(options.ConnectTimeout)
                           : DefaultConnectTimeout;
    const auto connectDeadline = Clock::now() + limit;
    // Addresses are tried in resolver order. One whose connect cannot even start is skipped, and
    // one that refuses moves on to the next, but a timeout or stop in Wait ends the whole attempt.
    for (const addrinfo* address = found; address; address = address->ai_next) {
        if (!m_connection.StartConnect(address->ai_addr, address->ai_addrlen, url.name, url.port))
            continue;
        if (const int code = Wait(POLLOUT, connectDeadline); code != Ok) {
            m_connection.Close();
            return code;
        }
        // Once the socket is writable, 0 from ConnectResult means the connection was made.
        if (m_connection.ConnectResult() == 0) {
            m_transfer.SocketOpened(m_connection.Socket());
            return Ok;
        }
        m_connection.Close();
    }
    return CannotConnect;
}

int THttpTransport::Send(const std::string& request)
{
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL keeps a peer's close from raising SIGPIPE; the send then fails and the
        // result is Aborted.
        const ssize_t n = ::send(m_connection.Socket(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full send buffer waits for room, with no connect deadline. A return of 0 or any other
        // error gives Aborted.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const int code = Wait(POLLOUT); code != Ok)
                return code;
            continue;
        }
        return Aborted;
    }
    return Ok;
}

int THttpTransport::ReadHead(Head& head)
{
    TItemAnswer& answer = m_transfer.Answer();
    for (;;) {
        std::string line;
        if (const int code = ReadLine(line); code != Ok)
            return code == NothingCame && m_answerStarted ? Aborted : code;
        // HTTP/1.0 and 1.1 only: libcurl refuses anything else as a scheme it does not speak.
        const bool known = line.starts_with("HTTP/1.1 ") || line.starts_with("HTTP/1.0 ");
        // Needs "HTTP/1.x " then three digits, then either the end of the line or a space.
        // "HTTP/1.1 200 OK" and "HTTP/1.1 200" pass, while "HTTP/1.1 20" gives Unsupported.
        if (!known || line.size() < 12 || !std::isdigit(static_cast<unsigned char>(line[9])) ||
            !std::isdigit(static_cast<unsigned char>(line[10])) ||
            !std::isdigit(static_cast<unsigned char>(line[11])) || (line.size() > 12 && line[12] != ' '))
            return Unsupported;
        // Reset for each status line, so the headers of an interim 1xx answer do not carry into
        // the final one.
        head = Head();
        head.status = std::stoi(line.substr(9, 3));
        head.http10 = line[7] == '0';
        answer.HeaderLine(line);
        // 1xx, 204 and 304 ignore Content-Length, since they have no body to measure.
        const bool bodyless = head.status < 200 || head.status == 204 || head.status == 304;
        for (;;) {
            if (const int code = ReadLine(line); code != Ok)
                return code == NothingCame ? Aborted : code;
            if (line.empty())
                break;
            answer.HeaderLine(line);
            if (line[0] == ' ' || line[0] == '\t')
                continue; // the rest of the line before
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                return BadAnswer;
            const std::string_view name = std::string_view(line).substr(0, colon);
            const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
            // A Content-Length that does not start with a digit fails the answer. An oversized one
            // gives -2, and a later Content-Length replaces an earlier one.
            if (IEquals(name, "Content-Length") && !bodyless) {
                const std::int64_t length = ParseLength(value);
                if (length == -1)
                    return BadAnswer;
                head.length = length;
            } else if (IEquals(name, "Transfer-Encoding")) {
                // Transfer-Encoding and Connection may repeat; each flag stays set once any of
                // them carries its token.
                head.chunked = head.chunked || HasToken(value, "chunked");
            } else if (IEquals(name, "Connection")) {
                head.close = head.close || HasToken(value, "close");
                head.keepAlive = head.keepAlive || HasToken(value, "keep-alive");
            } else if (IEquals(name, "Location") && head.location.empty() && head.status >= 300 && head.status < 400) {
                head.location = value;
            }
        }
        // An interim answer (100 Continue and the like): the real one follows.
        if (head.status >= 200)
            return Ok;
    }
}

// Returns the next line from the buffer without its '\n' or the '\r' before it, refilling until a
// line is whole.
int THttpTransport::ReadLine(std::string& line)
{
    for (;;) {
        const auto end = m_buffer.find('\n', m_used);
        if (end != std::string::npos) {
            line.assign(m_buffer, m_used, end - m_used);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_used = end + 1;
            return Ok;
        }
        // A partial line over MaxLine with no newline yet fails as BadAnswer instead of growing
        // the buffer without limit.
        if (m_buffer.size() - m_used > MaxLine)
            return BadAnswer;
        if (const int code = Fill(); code != Ok)
            return code;
    }
}

int THttpTransport::ReadBody(Framing framing, std::int64_t length, bool keep, bool discard)
{
    TItemAnswer& answer = m_transfer.Answer();
    // Takes count bytes from the buffer and counts them for the speed check even when discarding.
    // Kept bytes go to the answer in BlockSize pieces, and a false from Body stops the transfer.
    const auto deliver = [&](std::size_t count) {
        std::string_view data(m_buffer.data() + m_used, count);
        m_used += count;
        m_bodyBytes += static_cast<std::int64_t>(count);
        while (!discard && !data.empty()) {
            if (!answer.Body(data.substr(0, BlockSize)))
                return false;
            data.remove_prefix(std::min(BlockSize, data.size()));
        }
        return true;
    };
    // Exactly count bytes of body.
    const auto take = [&](std::int64_t count) {
        // Uses what the buffer already holds before reading more, so body bytes that arrived with
        // the headers are not lost. An end of stream before count bytes gives Aborted.
        while (count > 0) {
            if (m_used == m_buffer.size()) {
                const int code = Fill();
                if (code != Ok)
                    return code == NothingCame ? Aborted : code;
            }
            const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(count, m_buffer.size() - m_used));
            if (!deliver(piece))
                return InternetErrors::Stopped;
            count -= static_cast<std::int64_t>(piece);
        }
        return Ok;
    };

    int code = Ok;
    switch (framing) {
    case Framing::None:
        break;
    case Framing::Length:
        code = take(length);
        break;
    // Delivers what is buffered, then reads more; here the orderly close is the normal end and
    // becomes Ok.
    case Framing::UntilClose:
        for (;;) {
            if (!deliver(m_buffer.size() - m_used)) {
                code = InternetErrors::Stopped;
                break;
            }
            code = Fill();
            if (code == NothingCame) {
                code = Ok;
                break;
            }
            if (code != Ok)
                break;
        }
        break;
    case Framing::Chunked:
        for (std::string line;;) {
            if ((code = ReadLine(line)) != Ok)
                break;
            // Reads at most 16 hex digits and ignores what follows them, such as a chunk
            // extension: "1a;name=x" gives 26.
            std::size_t digits = 0;
            std::int64_t size = 0;
            while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])) && digits < 16) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[digits])));
                size = size * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
                ++digits;
            }
            if (digits == 0 || size < 0) {
                code = Reset; // libcurl fails a bad chunk as a receive error
                break;
            }
            // A zero-size chunk ends the body.
            if (size == 0) {
                // Trailer lines up to the empty one.
                while ((code = ReadLine(line)) == Ok && !line.empty()) {
                }
                break;
            }
            if ((code = take(size)) != Ok)
                break;
            // A chunk's data must be followed by an empty line; anything else there is a broken
            // chunk.
            if ((code = ReadLine(line)) != Ok)
                break;
            if (!line.empty()) {
                code = Reset;
                break;
            }
        }
        // An end of stream is never a normal end inside chunked framing.
        if (code == NothingCame)
            code = Aborted;
        break;
    }
    // Bytes beyond the answer were not asked for: the connection is not used again.
    if (code != Ok || !keep || m_used != m_buffer.size())
        m_connection.Close();
    return code;
}

// Before each poll it checks for a stop, for ReceiveTimeout of silence since LastActivity, for the
// item's Deadline, for the connect deadline, and for the low-speed rule. A zero time_point means
// there is no connect deadline.
int THttpTransport::Wait(short events, Clock::time_point connectDeadline)
{
    for (;;) {
        if (m_transfer.StopRequested())
            return InternetErrors::Stopped;
        const auto now = Clock::now();
        const auto silent = now - m_transfer.LastActivity();
        const auto deadline = m_transfer.Deadline();
        if (silent >= m_transfer.ReceiveTimeout() || now >= deadline ||
            (connectDeadline != Clock::time_point() && now >= connectDeadline) || TooSlow(now))
            return TimedOut;
        // The slice is the shortest of 100 ms and each remaining limit. For example, with 40 ms of
        // silence allowance left, the poll lasts 40 ms.
        Clock::duration wait = std::min<Clock::duration>(PollInterval, m_transfer.ReceiveTimeout() - silent);
        wait = std::min<Clock::duration>(wait, deadline - now);
        if (connectDeadline != Clock::time_point())
            wait = std::min<Clock::duration>(wait, connectDeadline - now);
        // Rounded up and kept at least 1 ms, so a few microseconds left never make a zero-timeout
        // poll that spins.
        const auto waitMs = std::max<std::chrono::milliseconds>(std::chrono::milliseconds(1),
                                                                std::chrono::ceil<std::chrono::milliseconds>(wait));
        switch (m_connection.WaitFor(events, waitMs)) {
        case THttpConnection::Wait::Ready:
            return Ok;
        case THttpConnection::Wait::Woken:
            // Woken without a stop: the wake-up is emptied so the next poll does not return at
            // once, and the wait goes on. With a stop, the next pass returns Stopped.
            if (!m_transfer.StopRequested())
                m_connection.Rearm();
            break;
        case THttpConnection::Wait::TimedOut:
            break;
        case THttpConnection::Wait::Failed:
            return 12004;
        }
    }
}

int THttpTransport::Fill()
{
    // Taken bytes are dropped only when all are taken or 64 KiB or more are taken, so erase does
    // not run on every read.
    if (m_used == m_buffer.size()) {
        m_buffer.clear();
        m_used = 0;
    } else if (m_used >= BlockSize * 4) {
        m_buffer.erase(0, m_used);
        m_used = 0;
    }
    for (;;) {
        const std::size_t old = m_buffer.size();
        // Grows the string by one block, reads into its tail, then shrinks it back to what
        // arrived, keeping the capacity for later reads.
        m_buffer.resize(old + BlockSize);
        const ssize_t n = ::recv(m_connection.Socket(), m_buffer.data() + old, BlockSize, 0);
        m_buffer.resize(old + static_cast<std::size_t>(std::max<ssize_t>(0, n)));
        if (n > 0) {
            // Any received byte marks the answer as started, which rules out the stale-connection
            // retry in Exchange, and counts as activity for the silence limit.
            m_answerStarted = true;
            m_transfer.Touch();
            m_transfer.Answered();
            return Ok;
        }
        // 0 from recv is the peer's orderly close.
        if (n == 0)
            return NothingCame;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Reset;
        // Polls only when recv would block, then tries recv again.
        if (const int code = Wait(POLLIN); code != Ok)
            return code;
    }
}

// Samples are taken at most once a second and only while Wait polls.
bool THttpTransport::TooSlow(Clock::time_point now)
{
    const TInternetOptions& options = m_transfer.Item().Options;
    if (options.LowSpeedLimit <= 0 || options.LowSpeedTime <= 0)
        return false;
    // The body's rate over the last five seconds, from a sample a second, as libcurl measures it.
    if (m_samples.empty() || now - m_samples.back().first >= std::chrono::seconds(1)) {
        // At most six samples are kept, so the front one is about five seconds old. With a limit
        // of 1000 bytes per second, 3000 bytes over 5 s is 600 per second, which starts the slow
        // clock.
        m_samples.emplace_back(now, m_bodyBytes);
        if (m_samples.size() > 6)
            m_samples.erase(m_samples.begin());
    }
    const auto& [since, bytes] = m_samples.front();
    // At least 1 ms, so a front sample taken just now does not divide by zero.
    const double seconds = std::max(0.001, std::chrono::duration<double>(now - since).count());
    const double rate = static_cast<double>(m_bodyBytes - bytes) / seconds;
    // Any reading at or above the limit restarts the slow clock; below it, TimedOut follows after
    // LowSpeedTime seconds.
    if (rate >= options.LowSpeedLimit) {
        m_slowSince = {};
        return false;
    }
    if (m_slowSince == Clock::time_point())
        m_slowSince = now;
    return now - m_slowSince >= std::chrono::seconds(options.LowSpeedTime);
}
