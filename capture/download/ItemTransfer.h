#pragma once

#include "capture/download/ConnectionPool.h"
#include "platform/AtomicFile.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDownloads;
class TDownloadItem;

// Fetches one item with libcurl: one easy handle in a multi handle (the worker's connection, or
// handles of its own), so that a stop can wake the transfer at once. Fills the item's answer
// fields, or ErrorCode and ErrorText.
class TItemTransfer {
public:
    // started is called once, when the request is on its way (or has failed before): the caller's
    // event for the start then runs while the server works.
    TItemTransfer(TDownloadItem& item, TDownloads& owner, TConnection* connection = nullptr,
                  std::function<void()> started = {});
    ~TItemTransfer();
    TItemTransfer(const TItemTransfer&) = delete;
    TItemTransfer& operator=(const TItemTransfer&) = delete;

    void Run();

private:
    enum class Scheme { Http, Ftp, Other };

    bool Prepare();
    void SetRequestOptions(const std::string& path);
    CURLcode Perform();
    void Finish(CURLcode result);
    // Status, type filter, cookies, length and date of the answer, once its headers are in.
    bool TakeAnswer();
    std::string AnswerHeader(std::string_view name) const;
    void Fail(int code, std::string text);
    bool StopRequested() const;
    // The server answers: the connection is no longer waiting in its listen queue.
    void Answered();
    void Started();
    void Touch() { m_lastActivity = std::chrono::steady_clock::now(); }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnSocket(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

    TDownloadItem& m_item;
    TDownloads& m_owner;
    TConnection* m_connection = nullptr;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_requestHeaders = nullptr;
    std::unique_ptr<AtomicFile::Writer> m_file; // the body on its way to the item's file
    Scheme m_scheme = Scheme::Other;
    std::vector<std::string> m_answerHeaders; // of the latest answer, when redirects are followed
    std::string m_lastServerLine;             // the server's last response line (FTP)
    bool m_failed = false;
    bool m_answerTaken = false;
    bool m_sizeOnlyDone = false;
    bool m_answered = false;
    std::function<void()> m_started;
    std::int64_t m_length = -1;
    curl_off_t m_uploaded = 0;
    std::chrono::milliseconds m_receiveTimeout{0};
    std::chrono::steady_clock::time_point m_lastActivity;
    std::chrono::steady_clock::time_point m_lastEvent;
};
