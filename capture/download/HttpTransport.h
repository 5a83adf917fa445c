#pragma once

#include "capture/download/HttpConnection.h"
#include "capture/download/HttpUrl.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TItemTransfer;

// Fetches a plain http item over the worker's kept-alive socket, as libcurl would: the same request,
// the answer's headers, its body by length, in chunks or up to the close, and the http redirects
// that follow. A redirect to another scheme is handed back for libcurl.
class THttpTransport {
public:
    struct HandOver {
        std::string url;
        long redirectsLeft = 0;
        bool sameOrigin = false;
    };

    THttpTransport(TItemTransfer& transfer, THttpConnection& connection);
    THttpTransport(const THttpTransport&) = delete;
    THttpTransport& operator=(const THttpTransport&) = delete;

    // Empty when the item is done or has failed.
    std::optional<HandOver> Run(const THttpUrl& url);

private:
    struct Head {
        int status = 0;
        bool http10 = false;
        bool close = false;
        bool keepAlive = false;
        bool chunked = false;
        std::int64_t length = -1; // -1: none; -2: too large to tell
        std::string location;
    };
    enum class Framing { None, Length, Chunked, UntilClose };
    // Outcomes of a step besides the Internet error codes.
    static constexpr int Ok = 0;
    static constexpr int NothingCame = -1;

    int Exchange(const THttpUrl& url, bool sameOrigin, Head& head);
    int Connect(const THttpUrl& url);
    int ConnectOnce(const THttpUrl& url);
    int Send(const std::string& request);
    int ReadHead(Head& head);
    int ReadLine(std::string& line);
    int ReadBody(Framing framing, std::int64_t length, bool keep, bool discard);
    // Waits for the socket; 0, or the error of a stop, the silence, the deadline or a slow transfer.
    int Wait(short events, std::chrono::steady_clock::time_point connectDeadline = {});
    // More bytes into the buffer: 0, NothingCame at the end of the stream, or an error.
    int Fill();
    bool TooSlow(std::chrono::steady_clock::time_point now);
    int Failed(int code);

    TItemTransfer& m_transfer;
    THttpConnection& m_connection;
    std::string& m_buffer;        // the connection's, kept with its room from one item to the next
    std::size_t m_used = 0;       // bytes of m_buffer already taken
    std::int64_t m_bodyBytes = 0; // received so far, redirects' included
    bool m_answerStarted = false;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::int64_t>> m_samples;
    std::chrono::steady_clock::time_point m_slowSince{};
};
