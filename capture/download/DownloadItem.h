#pragma once

#include "capture/download/InternetOptions.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

// One address to fetch and, once fetched, what came back. The caller fills the request fields
// before Start; the engine fills the answer fields. During a run the caller reads an item only
// inside the item event (the worker waits meanwhile) or through the atomic fields.
class TDownloadItem {
public:
    enum : std::uint8_t { MethodGet = 0, MethodPost = 1 };
    enum : std::uint8_t { StateWaiting = 0, StateRunning = 1, StateDone = 2, StateFailed = 3 };

    // Request.
    std::string URL;
    std::string FileName; // carried for the caller, and written with SaveToFile
    // The body goes to FileName as it arrives (a temporary file beside it, put in place when the item
    // is done and removed when it fails); Data stays empty, so large answers never sit in memory.
    bool SaveToFile = false;
    std::uint8_t Method = MethodGet;
    std::variant<std::monostate, std::string, std::vector<unsigned char>> PostData;
    std::string Headers; // extra request header lines
    std::string UserName;
    std::string Password;
    std::string Referrer; // empty: the address's path
    bool NoCache = false;
    bool SizeOnly = false;
    std::string ContentTypeFilter;
    bool RaiseOnTypeMismatch = true;
    std::vector<std::string> RejectTypes;
    std::vector<std::string> CookiesOut; // name=value
    bool RemoveWhenDone = false;

    // Answer.
    std::atomic<std::uint8_t> State{StateWaiting};
    int ErrorCode = 0;
    std::string ErrorText;
    std::atomic<int> Percent{0};
    std::atomic<std::int64_t> Size{0}; // bytes received, or the announced length with SizeOnly
    std::string Data;                  // the bytes received; Data.c_str() ends in a zero byte
    std::string ContentType;
    std::string Location;
    std::chrono::system_clock::time_point LastModified{}; // the epoch when unknown
    std::vector<std::string> CookiesIn;                   // name=value
    std::atomic<bool> Aborted{false};
    TInternetOptions Options; // the collection's options, copied when the item is started

    TDownloadItem() = default;
    TDownloadItem(const TDownloadItem&) = delete;
    TDownloadItem& operator=(const TDownloadItem&) = delete;

    // Sets Aborted and wakes the item's transfer so it ends at once with "Stopped".
    void Abort();

private:
    friend class TDProcessThread;
    friend class TItemTransfer;
    friend class TDownloads;
    friend class TProcessDownloadThread;

    // The scheme, host and port the item connects to, and whether this run handed it to a worker.
    std::string m_hostKey;
    bool m_handedOut = false;

    // Back to waiting for a new run: answer fields cleared.
    void Reset();

    // The transfer's wake-up while the item runs: m_wake(m_transfer), called under m_handleLock.
    std::mutex m_handleLock;
    void (*m_wake)(void*) = nullptr;
    void* m_transfer = nullptr;
};
