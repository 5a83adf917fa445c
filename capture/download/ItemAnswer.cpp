/*
 * Turns the headers and body of an item's answer into the item's fields. HeaderLine collects
 * trimmed header lines and clears them at each status line, so only the latest answer's headers
 * stay. Take then checks that answer once: its status, its content type against the filter or the
 * reject list, its Set-Cookie pairs and its announced length against the owner's cap. Body appends
 * each block to Data or to an atomic file writer and updates Size, Percent and progress events
 * that come at most every 500 ms. Complete commits the file, and Fail keeps only the first error,
 * so a later failure cannot overwrite it.
 */
#include "capture/download/ItemAnswer.h"

#include "capture/download/Downloads.h"
#include "capture/download/InternetErrors.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace AnswerText {

// Compares byte by byte after std::tolower. The sizes must match first, so "Path" equals "path"
// but not "paths".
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

// An empty or all-blank text gives an empty view. The result points into text, so it must not
// outlive it.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// For example, "a=1; Path=/; b=2; flag" adds "a=1" and "b=2". Path is an attribute, and "flag" has
// no '='. A pair that starts with '=' is skipped too. Pairs are appended, so duplicates from
// several lines are all kept.
void AppendCookiePairs(std::string_view line, std::vector<std::string>& pairs)
{
    while (!line.empty()) {
        const auto end = line.find(';');
        const std::string_view pair = Trim(line.substr(0, end));
        // With no ';' left, this pair is the last one.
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

// For example, {"a=1; path=/", "b=2"} gives "Cookie: a=1; b=2". The prefix goes only before the
// first pair.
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

} // namespace AnswerText

using namespace AnswerText;

namespace {

// Progress events during a transfer come at most this often.
constexpr auto EventInterval = std::chrono::milliseconds(500);

} // namespace

TItemAnswer::TItemAnswer(TDownloadItem& item, TDownloads& owner)
    : m_item(item), m_owner(owner), m_lastEvent(std::chrono::steady_clock::now())
{
}

void TItemAnswer::HeaderLine(std::string_view line)
{
    line = Trim(line);
    // The match is case-sensitive. Each status line, including one after a redirect, drops the
    // previous answer's lines.
    if (line.starts_with("HTTP/"))
        m_headers.clear();
    else if (!line.empty())
        m_headers.emplace_back(line);
}

std::string TItemAnswer::Header(std::string_view name) const
{
    for (const auto& line : m_headers) {
        // Matches "name:" at the start of the line, ignoring case. The size check keeps
        // line[name.size()] in range. The first match wins.
        if (line.size() > name.size() && line[name.size()] == ':' && IStartsWith(line, name))
            return std::string(Trim(std::string_view(line).substr(name.size() + 1)));
    }
    return {};
}

bool TItemAnswer::Take(const Head& head)
{
    // Taken reports true even when this answer is refused below.
    m_taken = true;
    m_length = head.length;
    if (head.http) {
        // Any other status fails, even another 2xx. For example, 404 gives "File not found".
        if (head.status != 200) {
            Fail(InternetErrors::GeneralFailure, InternetErrors::HttpStatusText(head.status));
            return false;
        }
        m_item.Location = Header("Location");
        m_item.ContentType = Header("Content-Type");
        // When a filter is set, a mismatch fails only with RaiseOnTypeMismatch, and the reject
        // list is not consulted. Rejected types match by prefix, so "text/" rejects "text/html;
        // charset=utf-8".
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
        for (const auto& line : m_headers)
            if (IStartsWith(line, "Set-Cookie:"))
                AppendCookiePairs(std::string_view(line).substr(11), m_item.CookiesIn);
    }
    if (head.fileTime >= 0)
        m_item.LastModified = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(head.fileTime));

    if (m_item.SizeOnly) {
        // An unknown length (-1) gives 0. That length also passes the cap test below and reserves
        // nothing.
        m_item.Size = std::max<std::int64_t>(0, m_length);
    } else if (m_length > m_owner.MaxDataSize) {
        Fail(InternetErrors::GeneralFailure, TDownloads::TooMuchData(m_owner.MaxDataSize));
        return false;
    } else if (!m_item.SaveToFile && m_length > 0) {
        // Room for the announced body at once (held to the cap above), not a copy per block.
        m_item.Data.reserve(static_cast<std::size_t>(m_length));
    }
    return true;
}

bool TItemAnswer::Body(std::string_view data)
{
    if (m_failed || StopRequested())
        return false;
    const auto bytes = static_cast<std::int64_t>(data.size());
    // The cap is tested before the block is kept, so Size never passes MaxDataSize.
    if (m_item.Size + bytes > m_owner.MaxDataSize) {
        Fail(InternetErrors::GeneralFailure, TDownloads::TooMuchData(m_owner.MaxDataSize));
        return false;
    }
    if (m_item.SaveToFile) {
        if (!m_file)
            m_file = std::make_unique<AtomicFile::Writer>(m_item.FileName, AtomicFile::Flush::No);
        if (!m_file->Append(data)) {
            Fail(InternetErrors::GeneralFailure, "Cannot write " + m_item.FileName);
            return false;
        }
        m_item.Size = m_item.Size + bytes;
    } else {
        m_item.Data.append(data);
        m_item.Size = static_cast<std::int64_t>(m_item.Data.size());
    }
    m_owner.AddReceived(data.size());
    if (m_length > 0) {
        // Rounded and capped at 100, because a body can run past its announced length. For
        // example, 150 of 400 bytes is 37.5, which rounds to 38. With an unknown length, Percent
        // stays as it was.
        const double percent = std::round(static_cast<double>(m_item.Size) * 100.0 / static_cast<double>(m_length));
        m_item.Percent = static_cast<int>(std::min(100.0, percent));
    }
    const auto now = std::chrono::steady_clock::now();
    // m_lastEvent starts at construction, so the first event comes no sooner than 500 ms after it.
    if (now - m_lastEvent >= EventInterval) {
        m_lastEvent = now;
        m_owner.RaiseItemEvent(m_item, true);
    }
    return true;
}

void TItemAnswer::Complete()
{
    std::string error;
    // Only a file body needs this step. A failed item's file is never committed.
    if (!m_failed && m_file && !m_file->Commit(&error))
        Fail(InternetErrors::GeneralFailure, "Cannot write " + m_item.FileName + ": " + error);
}

void TItemAnswer::Fail(int code, std::string text)
{
    // The first failure wins.
    if (m_failed)
        return;
    m_failed = true;
    m_item.ErrorCode = code;
    m_item.ErrorText = std::move(text);
}

bool TItemAnswer::StopRequested() const
{
    // Either this item was aborted or the whole download is stopping.
    return m_item.Aborted || m_owner.Stopping();
}
