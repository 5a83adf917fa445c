#pragma once

#include "platform/AtomicFile.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDownloads;
class TDownloadItem;

// What every transport does with an answer: keeps the header lines of the latest one, checks it once
// its headers are in (status, type filter, cookies, length, date) and takes its body into Data or
// the item's file. Fills the item's answer fields, or ErrorCode and ErrorText.
class TItemAnswer {
public:
    struct Head {
        bool http = false;
        int status = 0;
        std::int64_t length = -1;   // announced; -1 when unknown
        std::int64_t fileTime = -1; // seconds since the epoch; -1 when unknown
    };

    TItemAnswer(TDownloadItem& item, TDownloads& owner);

    // A header line of an HTTP answer; a status line starts the next answer (of a redirect or an
    // authentication round).
    void HeaderLine(std::string_view line);
    void ClearHeaders() { m_headers.clear(); }
    // The value of the latest answer's header name; empty when it has none.
    std::string Header(std::string_view name) const;
    // Once the headers are in; false when the answer is refused (the item has failed).
    bool Take(const Head& head);
    bool Taken() const { return m_taken; }
    // A block of the body; false when the transfer must end (the item failed or is stopped).
    bool Body(std::string_view data);
    // The transfer has ended well: a body on its way to a file is put in place.
    void Complete();
    void Fail(int code, std::string text);
    bool Failed() const { return m_failed; }
    bool StopRequested() const;

private:
    TDownloadItem& m_item;
    TDownloads& m_owner;
    std::unique_ptr<AtomicFile::Writer> m_file;
    std::vector<std::string> m_headers;
    std::int64_t m_length = -1;
    bool m_taken = false;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_lastEvent;
};

namespace AnswerText {
bool IEquals(std::string_view a, std::string_view b);
bool IStartsWith(std::string_view text, std::string_view prefix);
std::string_view Trim(std::string_view text);
// name=value pairs of a cookie line, without the attributes that only steer the browser.
void AppendCookiePairs(std::string_view line, std::vector<std::string>& pairs);
// "Cookie: a=1; b=2" of the item's cookies; empty when there are none.
std::string CookieHeader(const std::vector<std::string>& cookies);
} // namespace AnswerText
