#pragma once

#include "capture/download/CurlLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

class TItemTransfer;

// Fetches an item with libcurl: one easy handle in a multi handle (the worker's connection, or
// handles of its own), so that a stop can wake the transfer at once.
class TCurlTransfer {
public:
    // Throws when libcurl cannot be loaded.
    explicit TCurlTransfer(TItemTransfer& transfer);
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    // Fetches url following at most redirects redirects; sameOrigin: the item's own server, to which
    // its cookie and authorization lines may go.
    void Run(const std::string& url, long redirects, bool sameOrigin);

private:
    enum class Scheme { Http, Ftp, Other };

    bool Prepare(const std::string& url);
    void SetRequestOptions(long redirects, bool sameOrigin);
    CURLcode Perform();
    void Finish(CURLcode result);
    bool TakeAnswer();

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnSocket(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static void Wake(void* multi);

    TItemTransfer& m_transfer;
    const CurlLibrary& m_curl;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    bool m_ownHandles = false;
    curl_slist* m_requestHeaders = nullptr;
    Scheme m_scheme = Scheme::Other;
    std::string m_lastServerLine; // the server's last response line (FTP)
    bool m_sizeOnlyDone = false;
    std::int64_t m_length = -1;
    curl_off_t m_uploaded = 0;
};
