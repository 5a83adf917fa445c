/*
 * Finds the charset of an HTML page and turns its bytes into UTF-8 through GLib's iconv. Decode
 * and TakeDecoded both go through DecodeImpl, which tries, in order, a byte order mark, the
 * transport label, zero-byte sniffing for UTF-16 and UTF-32, and then the META declaration that
 * Declared finds with ReadMeta, before handing off to ToUtf8. Labels are trimmed and lowered, then
 * mapped by Canonical or TransportName before iconv sees them. Each conversion opens and closes
 * its own iconv descriptor, so no state carries over between calls.
 */
#include "platform/htmldoc/HtmlCharset.h"

#include "platform/TextUtil.h"
#include "platform/Utf.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace HtmlCharset {
namespace {

std::string LowerTrimmed(std::string_view text)
{
    // Only the five HTML white-space characters are trimmed from either end, then ASCII letters
    // are lowered.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r' || text.front() == '\f'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\f'))
        text.remove_suffix(1);
    return TextUtil::AsciiLower(text);
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word)
{
    // Callers pass at no greater than text.size(), so this never wraps. word must already be lower
    // case, since only the text side is lowered.
    if (text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (TextUtil::AsciiLower(text[at + i]) != word[i])
            return false;
    return true;
}

// "text/html; charset=windows-1251" -> "windows-1251".
std::string CharsetFromContentType(std::string_view content)
{
    std::string lower = LowerTrimmed(content);
    // The first "charset" in the lowered value counts. For example, "text/html; charset =
    // 'KOI8-R'" skips the blanks and the '=', takes the quoted text, and gives "koi8-r".
    size_t at = lower.find("charset");
    if (at == std::string::npos)
        return {};
    // Seven is the length of "charset", so at now points just past it.
    at += 7;
    while (at < lower.size() && IsSpace(lower[at]))
        ++at;
    if (at >= lower.size() || lower[at] != '=')
        return {};
    ++at;
    while (at < lower.size() && IsSpace(lower[at]))
        ++at;
    if (at < lower.size() && (lower[at] == '"' || lower[at] == '\'')) {
        char quote = lower[at++];
        size_t end = lower.find(quote, at);
        // A quote that never closes gives an empty charset rather than the rest of the value.
        return end == std::string::npos ? std::string{} : lower.substr(at, end - at);
    }
    size_t end = at;
    while (end < lower.size() && !IsSpace(lower[end]) && lower[end] != ';')
        ++end;
    return lower.substr(at, end - at);
}

// Reads the attributes of the tag starting after "<meta"; returns the position after its ">".
size_t ReadMeta(std::string_view page, size_t at, std::string& charset)
{
    std::string httpEquiv;
    std::string content;
    std::string direct;
    // Each pass reads one attribute name and its optional value. The loop ends at '>' or at the
    // end of the page.
    while (at < page.size()) {
        while (at < page.size() && (IsSpace(page[at]) || page[at] == '/'))
            ++at;
        if (at >= page.size() || page[at] == '>')
            break;
        size_t nameStart = at;
        while (at < page.size() && !IsSpace(page[at]) && page[at] != '=' && page[at] != '>' && page[at] != '/')
            ++at;
        std::string name = LowerTrimmed(page.substr(nameStart, at - nameStart));
        while (at < page.size() && IsSpace(page[at]))
            ++at;
        std::string value;
        if (at < page.size() && page[at] == '=') {
            ++at;
            while (at < page.size() && IsSpace(page[at]))
                ++at;
            if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
                char quote = page[at++];
                size_t end = page.find(quote, at);
                // An unclosed quote takes the rest of the page as the value. Clamping keeps at no
                // greater than page.size().
                if (end == std::string_view::npos)
                    end = page.size();
                value = page.substr(at, end - at);
                at = std::min(end + 1, page.size());
            } else {
                size_t start = at;
                while (at < page.size() && !IsSpace(page[at]) && page[at] != '>')
                    ++at;
                value = page.substr(start, at - start);
            }
        }
        // Only the first of each attribute counts, so later duplicates are ignored.
        if (name == "charset" && direct.empty())
            direct = LowerTrimmed(value);
        else if (name == "http-equiv" && httpEquiv.empty())
            httpEquiv = LowerTrimmed(value);
        else if (name == "content" && content.empty())
            content = value;
    }
    // A charset attribute wins over http-equiv Content-Type, whichever comes first in the tag.
    if (!direct.empty())
        charset = direct;
    else if (httpEquiv == "content-type")
        charset = CharsetFromContentType(content);
    // Returns the position just past '>', or the page end when the tag is cut off.
    return at < page.size() ? at + 1 : at;
}

std::string RepairUtf8(std::string_view bytes)
{
    if (Utf::IsValidUtf8(bytes))
        return std::string(bytes);
    // Bytes that are not valid UTF-8 are re-encoded through Utf::ToUtf16 and back.
    return Utf::ToUtf8(Utf::ToUtf16(bytes));
}

// iconv from charset to UTF-8; a byte the charset cannot decode becomes U+FFFD. False when iconv
// does not know the charset.
bool Convert(std::string_view bytes, const std::string& charset, std::string& out)
{
    GIConv converter = g_iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<GIConv>(-1))
        return false;
    out.clear();
    // Reserves room for one and a half times the input as a guess; out grows past this if needed.
    out.reserve(bytes.size() + bytes.size() / 2);
    std::string buffer(16384, '\0');
    auto* in = const_cast<gchar*>(bytes.data());
    gsize inLeft = bytes.size();
    while (inLeft > 0) {
        gchar* outPtr = buffer.data();
        gsize outLeft = buffer.size();
        gsize result = g_iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        // Output written before an error is kept, so a failed call loses nothing already
        // converted.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (result == static_cast<gsize>(-1)) {
            // E2BIG only means the 16 KiB buffer is full. The loop runs again with in and inLeft
            // already advanced.
            if (errno == E2BIG)
                continue;
            // EILSEQ or a sequence cut by the end: replace one byte and go on.
            out += "\xEF\xBF\xBD";
            // Skipping exactly one byte resynchronises on the next one. A multibyte sequence cut
            // by the end therefore gives one U+FFFD per remaining byte.
            ++in;
            --inLeft;
        }
    }
    gchar* outPtr = buffer.data();
    gsize outLeft = buffer.size();
    // A call with null input flushes any shift sequence that a stateful encoding still owes.
    g_iconv(converter, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    g_iconv_close(converter);
    return true;
}

} // namespace

std::string Canonical(std::string_view charset)
{
    std::string name = LowerTrimmed(charset);
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii" || name == "l1" ||
        name == "iso8859-1" || name == "cp1252")
        return "windows-1252";
    if (name == "unicode" || name == "utf8" || name == "utf-16" || name == "utf-16le" || name == "utf-16be" ||
        name == "unicode-1-1-utf-8")
        return "utf-8";
    return name;
}

bool IsUtf8(std::string_view charset)
{
    return Canonical(charset) == "utf-8";
}

std::string Declared(std::string_view page)
{
    size_t at = 0;
    while (at < page.size()) {
        size_t lt = page.find('<', at);
        if (lt == std::string_view::npos)
            break;
        // A comment is skipped whole. One that never closes ends the search, since a META inside
        // it would not count.
        if (page.compare(lt, 4, "<!--") == 0) {
            size_t end = page.find("-->", lt + 4);
            if (end == std::string_view::npos)
                break;
            at = end + 3;
            continue;
        }
        // "<meta" must be followed by blank space or '/', so longer tag names beginning with
        // "meta" are passed over.
        if (StartsWithNoCase(page, lt + 1, "meta") && lt + 5 < page.size() &&
            (IsSpace(page[lt + 5]) || page[lt + 5] == '/')) {
            std::string charset;
            at = ReadMeta(page, lt + 5, charset);
            if (!charset.empty())
                return charset;
            // A META without a charset does not end the search; the search goes on after its '>'.
            continue;
        }
        // Any tag name beginning with "body" ends the search.
        if (StartsWithNoCase(page, lt + 1, "body"))
            break;
        at = lt + 1;
    }
    return {};
}

namespace {

// The charset a byte order mark names, and its length; empty when there is none.
std::pair<std::string, std::size_t> ByteOrderMark(std::string_view bytes)
{
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xEF\xBB\xBF"sv))
        return {"utf-8", 3};
    // The UTF-32LE mark begins with the UTF-16LE one, so it must be checked first.
    if (bytes.starts_with("\xFF\xFE\0\0"sv))
        return {"utf-32le", 4};
    if (bytes.starts_with("\0\0\xFE\xFF"sv))
        return {"utf-32be", 4};
    if (bytes.starts_with("\xFF\xFE"sv))
        return {"utf-16le", 2};
    if (bytes.starts_with("\xFE\xFF"sv))
        return {"utf-16be", 2};
    return {};
}

// UTF-16 or UTF-32 without a mark: the first characters of a page are ASCII ("<", blanks, letters),
// so their zero bytes tell the width and the order.
std::string SniffWide(std::string_view bytes)
{
    // The sample is at most 64 bytes, cut down to a multiple of four. For example, 30 bytes gives
    // 28, and fewer than 8 sampled bytes give no guess.
    const std::size_t n = std::min<std::size_t>(bytes.size(), 64) & ~std::size_t(3);
    if (n < 8)
        return {};
    // Every code unit in the sample must have its only nonzero byte at position at. For example,
    // "<" in UTF-16LE is 3C 00, which matches width 2 at 0.
    auto pattern = [&](std::size_t width, std::size_t at) {
        for (std::size_t i = 0; i < n; i += width)
            for (std::size_t b = 0; b < width; ++b)
                if ((bytes[i + b] == '\0') != (b != at))
                    return false;
        return true;
    };
    if (pattern(4, 0))
        return "utf-32le";
    if (pattern(4, 3))
        return "utf-32be";
    if (pattern(2, 0))
        return "utf-16le";
    if (pattern(2, 1))
        return "utf-16be";
    return {};
}

// The transport's label as iconv reads it: "utf-16" and "utf-32" without a mark are little-endian
// on the web.
std::string TransportName(std::string_view charset)
{
    std::string name = LowerTrimmed(charset);
    // Unlike Canonical, which treats these page-declared labels as UTF-8, a transport's "utf-16"
    // or "unicode" means real little-endian UTF-16.
    if (name == "utf-16" || name == "unicode" || name == "utf-16le")
        return "utf-16le";
    if (name == "utf-16be")
        return "utf-16be";
    if (name == "utf-32")
        return "utf-32le";
    if (name.starts_with("utf-32"))
        return name;
    return Canonical(name);
}

} // namespace

bool IsAsciiCompatible(std::string_view charset)
{
    const std::string name = LowerTrimmed(charset);
    // An empty label, "unicode" and any UTF-8 label count as compatible without asking iconv.
    if (name.empty() || name == "unicode" || TransportName(name) == "utf-8")
        return true;
    // The converter goes from UTF-8 into the charset, so the test encodes the probe rather than
    // decoding it.
    GIConv converter = g_iconv_open(TransportName(name).c_str(), "UTF-8");
    if (converter == reinterpret_cast<GIConv>(-1))
        return true;
    std::string probe;
    // The probe is printable ASCII (0x20 to 0x7E) plus CR, LF and tab.
    for (char c = ' '; c < 0x7F; ++c)
        probe += c;
    probe += "\r\n\t";
    // Eight output bytes per input character leave room for wide or escaped encodings.
    std::string out(probe.size() * 8, '\0');
    auto* in = probe.data();
    gsize inLeft = probe.size();
    gchar* outPtr = out.data();
    gsize outLeft = out.size();
    const gsize result = g_iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    // Flushing appends any trailing shift bytes, so a stateful encoding produces output that
    // differs from the probe.
    g_iconv(converter, nullptr, nullptr, &outPtr, &outLeft);
    g_iconv_close(converter);
    out.resize(out.size() - outLeft);
    // Compatible only when every probe byte came out unchanged.
    return result != static_cast<gsize>(-1) && out == probe;
}

namespace {
// Decode for bytes held in *owned (when given): bytes that come out as they went in are handed back
// without a copy, so a large page is not held twice.
std::string DecodeImpl(std::string_view bytes, std::string_view transport, std::string* used, std::string* owned)
{
    std::string name;
    std::string out;
    if (auto [mark, length] = ByteOrderMark(bytes); !mark.empty()) {
        name = mark;
        bytes.remove_prefix(length);
        // After the mark is stripped, a UTF-8 page is only repaired. For other marks, a charset
        // iconv lacks falls back to repair.
        if (name == "utf-8")
            out = RepairUtf8(bytes);
        else if (!Convert(bytes, name, out))
            out = RepairUtf8(bytes);
    } else if (const std::string given = TransportName(transport);
               !given.empty() && given != "utf-8" && given != "utf8" && Convert(bytes, given, out)) {
        name = given;
    } else if (const std::string wide = given.empty() ? SniffWide(bytes) : std::string();
               !wide.empty() && Convert(bytes, wide, out)) {
        name = wide;
    } else {
        // Worked case: no transport label, no mark, no zero bytes, and a page declaring
        // windows-1251. Here name becomes "windows-1251" and ToUtf8 converts the page. When a
        // transport label is present, META is never read.
        name = !given.empty() ? given : Declared(bytes);
        const std::string canonical = Canonical(name);
        // The owned string is moved out only when it is already valid UTF-8 and no other charset
        // is named. At this point no mark can be present, because the first branch took every
        // marked page.
        if (owned && (canonical.empty() || canonical == "utf-8") && ByteOrderMark(bytes).first.empty() &&
            Utf::IsValidUtf8(bytes))
            out = std::move(*owned);
        else
            out = ToUtf8(bytes, name);
    }
    if (used)
        *used = name;
    return out;
}
} // namespace

std::string Decode(std::string_view bytes, std::string_view transport, std::string* used)
{
    return DecodeImpl(bytes, transport, used, nullptr);
}

std::string TakeDecoded(std::string bytes, std::string_view transport, std::string* used)
{
    // view points into bytes. DecodeImpl reads it fully before the last branch moves bytes out
    // through owned.
    const std::string_view view = bytes;
    return DecodeImpl(view, transport, used, &bytes);
}

std::string ToUtf8(std::string_view bytes, std::string_view charset)
{
    // A mark decides first. If iconv cannot convert a non-UTF-8 mark, the charset below decides,
    // and the mark stays in the bytes.
    if (auto [mark, length] = ByteOrderMark(bytes); !mark.empty()) {
        if (mark == "utf-8")
            return RepairUtf8(bytes.substr(length));
        std::string out;
        if (Convert(bytes.substr(length), mark, out))
            return out;
    }
    std::string name = Canonical(charset);
    // With no label, valid UTF-8 is taken as UTF-8 and anything else as windows-1252.
    if (name.empty())
        name = Utf::IsValidUtf8(bytes) ? "utf-8" : "windows-1252";
    if (name == "utf-8")
        return RepairUtf8(bytes);
    std::string out;
    if (Convert(bytes, name, out))
        return out;
    // When iconv does not know the named charset, valid UTF-8 is returned through RepairUtf8, and
    // other bytes are read as windows-1252 or repaired if that fails too.
    if (Utf::IsValidUtf8(bytes) || !Convert(bytes, "windows-1252", out))
        return RepairUtf8(bytes);
    return out;
}

} // namespace HtmlCharset
