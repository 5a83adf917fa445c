/*
 * Trims, collapses blanks, formats hex and colours, strips HTML tags and comments, extracts
 * attributes, splits URLs and URL-decodes text. The public functions each work on the string they
 * are given and share no state; the helpers in the unnamed namespace are used only inside this
 * file. Every public function except Trim, IsBlank, ByteToHex and StrResetLength wraps its body in
 * a catch-all that logs "ReportUtils.<name>" through DebugM and returns an empty value, except
 * that ParseURL returns the parts filled so far and PosN returns 0. Case-insensitive matching
 * folds ASCII letters only, so other UTF-8 bytes compare as they are.
 */
#include "core/ReportUtilsText.h"

#include "core/DebugM.h"
#include "platform/TextUtil.h"
#include "platform/Utf.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace ReportUtils {

std::string_view Trim(std::string_view text)
{
    std::size_t a = 0, b = text.size();
    // Bytes are compared as unsigned, so UTF-8 bytes of 0x80 and up count as text and are never
    // trimmed.
    while (a < b && static_cast<unsigned char>(text[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ')
        --b;
    return text.substr(a, b - a);
}

// Empty text is blank too, since trimming it leaves it empty.
bool IsBlank(std::string_view text)
{
    return Trim(text).empty();
}
namespace {

bool IsTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// The end is cut first, so the erase that follows shifts only the bytes that stay; "   " becomes
// empty through the resize alone.
void TrimInPlace(std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1]))
        --end;
    text.resize(end);
    std::size_t begin = 0;
    while (begin < text.size() && IsTrimmed(text[begin]))
        ++begin;
    text.erase(0, begin);
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

using TextUtil::AsciiLower;

// Only the first prefix.size() bytes are compared, with ASCII letters folded; an empty prefix
// always matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
            return false;
    return true;
}

// When text[0, end) ends in one of the entities TagKiller blanks, replaces it by one blank and
// returns the new end. Entities begin with "&" and end with ";" and hold neither elsewhere, so
// replacing them as they are written gives what replacing each one everywhere afterwards would.
std::size_t BlankEntityAt(std::string& text, std::size_t end)
{
    static constexpr std::array<std::string_view, 5> entities{"&nbsp;", "&amp;", "&lt;", "&gt;", "&quot;"};
    for (std::string_view entity : entities) {
        if (end < entity.size())
            continue;
        const std::size_t begin = end - entity.size();
        if (StartsWithNoCase(std::string_view(text).substr(begin, entity.size()), entity)) {
            // Example: with output "a&amp;" and end 6, begin is 1, so the "&" becomes a blank and
            // 2 is returned, and later output overwrites the rest of the entity.
            text[begin] = ' ';
            return begin + 1;
        }
    }
    return end;
}

// Colours of the standard desktop scheme for the system colour indices (COLOR_SCROLLBAR = 0 ...
// COLOR_MENUBAR = 30), as 0xRRGGBB. Indices without a colour give black.
constexpr std::array<std::uint32_t, 31> kSystemColors{
    0xC8C8C8, // scroll bar
    0x000000, // desktop
    0x99B4D1, // active caption
    0xBFCDDB, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xF4F7FC, // inactive border
    0xABABAB, // application workspace
    0x0078D7, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // gray text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3D dark shadow
    0xE3E3E3, // 3D light
    0x000000, // info text
    0xFFFFE1, // info background
    0x000000, // (unused)
    0x0066CC, // hot-tracked item
    0xB9D1EA, // gradient active caption
    0xD7E4F2, // gradient inactive caption
    0x3399FF, // menu highlight
    0xF0F0F0, // menu bar
};

// Searches an upper-cased copy so the key matches in any case. ASCII upper-casing keeps every byte
// in place, so positions found there index html itself. Example: <a href="x.htm"> finds " HREF="
// at 2, opens at 8 on the quote, stops at the next quote at 14 and returns ="x.htm".
std::string AttributeAsWritten(const std::string& html, std::string_view key)
{
    std::string upper(html);
    for (char& c : upper)
        c = AsciiUpper(c);
    const std::size_t found = upper.find(key);
    if (found == std::string::npos)
        return {};
    const std::size_t open = found + key.size();
    // The key ends the text, so only "=" comes back.
    if (open >= upper.size())
        return "=";
    const char delimiter = upper[open];
    std::size_t close = open + 1;
    // The value ends at its own delimiter or at any double quote, and that closing byte is
    // included. When none comes, the rest of the text is taken, because substr stops at the end.
    while (close < upper.size() && upper[close] != delimiter && upper[close] != '"')
        ++close;
    return "=" + html.substr(open, close - open + 1);
}

// Example: "a+b%41%%" gives "a bA%". The plus becomes a blank, %41 becomes the byte 0x41 and %%
// becomes one percent sign.
std::string Decode(std::string_view text, const char* logName)
{
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = AsciiLower(c);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            // A stray "%": keep what was decoded before it.
            try {
                throw std::invalid_argument("malformed escape at position " + std::to_string(i));
            } catch (...) {
                DebugM::Log(logName);
            }
            break;
        }
    }
    return out;
}
} // namespace

// Only the space character counts: tabs are kept, and a leading or trailing run still leaves one
// space, so "a   b " gives "a b ".
std::string DelSpace1(const std::string& text)
{
    try {
        std::string result;
        result.reserve(text.size());
        for (char c : text)
            if (c != ' ' || result.empty() || result.back() != ' ')
                result += c;
        return result;
    } catch (...) {
        DebugM::Log("ReportUtils.DelSpace1");
        return {};
    }
}

// High nibble first: 0xAF gives "AF".
std::string ByteToHex(std::uint8_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 0x0F]};
}

std::string ColorToRGB(std::int32_t color)
{
    try {
        std::uint8_t red, green, blue;
        // A negative value picks a system colour by its low byte alone. A negative value whose low
        // byte is 15 gives entry 15, 0xF0F0F0, so "F0F0F0"; a low byte beyond the 31 entries gives
        // black.
        if (color < 0) {
            const std::size_t index = static_cast<std::uint32_t>(color) & 0xFF;
            const std::uint32_t rgb = index < kSystemColors.size() ? kSystemColors[index] : 0;
            red = static_cast<std::uint8_t>(rgb >> 16);
            green = static_cast<std::uint8_t>(rgb >> 8);
            blue = static_cast<std::uint8_t>(rgb);
        } else {
            // A non-negative value holds red in its low byte: 0x00336699 gives red 0x99, green
            // 0x66 and blue 0x33, so "996633". The top byte is ignored.
            red = static_cast<std::uint8_t>(color);
            green = static_cast<std::uint8_t>(color >> 8);
            blue = static_cast<std::uint8_t>(color >> 16);
        }
        return ByteToHex(red) + ByteToHex(green) + ByteToHex(blue);
    } catch (...) {
        DebugM::Log("ReportUtils.ColorToRGB");
        return {};
    }
}

std::string PlainTextToHTML(const std::u16string& text)
{
    try {
        // The text becomes UTF-8 first. CR and LF never occur inside a multi-byte sequence, so the
        // byte scan below meets only real line ends.
        const std::string ansi = Utf::ToUtf8(text);
        std::string result;
        result.reserve(ansi.size());
        for (std::size_t i = 0; i < ansi.size(); ++i) {
            // Only the CR LF pair is replaced; a lone CR or LF is copied as it stands.
            if (ansi[i] == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') {
                result += "<BR>";
                ++i;
            } else {
                result += ansi[i];
            }
        }
        return result;
    } catch (...) {
        DebugM::Log("ReportUtils.PlainTextToHTML");
        return {};
    }
}

std::string GetLasDirNameInPath(const std::string& path)
{
    try {
        // Only one trailing "/" is removed, so "a/b//" gives an empty name and "/" gives an empty
        // text.
        const std::string trimmed = PathRemoveSeparator(path);
        const std::size_t slash = trimmed.rfind('/');
        return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    } catch (...) {
        DebugM::Log("ReportUtils.GetLasDirNameInPath");
        return {};
    }
}

void StrResetLength(std::string& text)
{
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
}

std::string PathRemoveSeparator(const std::string& path)
{
    try {
        // "/" never occurs inside a multi-byte UTF-8 sequence, so the last byte is the last character.
        if (!path.empty() && path.back() == '/')
            return path.substr(0, path.size() - 1);
        return path;
    } catch (...) {
        DebugM::Log("ReportUtils.PathRemoveSeparator");
        return {};
    }
}

std::string TagKiller(std::string html)
{
    try {
        TrimInPlace(html);
        // The output never outruns the input, so it is written over the text already read.
        std::size_t out = 0;
        int depth = 0;
        for (std::size_t in = 0; in < html.size(); ++in) {
            char c = html[in];
            // The depth counts nested "<", so "<a<b>>" is dropped whole; a "<" that is never
            // closed drops everything after it.
            if (c == '<') {
                ++depth;
                continue;
            }
            // A ">" outside every tag is text ("a > b"), not the end of a tag.
            if (c == '>' && depth > 0) {
                --depth;
                continue;
            }
            // A line feed vanishes without leaving a blank, unlike CR, so a CR LF line end leaves
            // exactly one blank.
            if (depth > 0 || c == '\n')
                continue;
            if (c == '\r' || c == '\t')
                c = ' ';
            html[out++] = c;
            // The entity check runs on the output, after tags are gone. Example: "<b>x</b>&lt;y"
            // gives "x y".
            if (c == ';')
                out = BlankEntityAt(html, out);
        }
        html.resize(out);
        // This second trim removes blanks that CR, TAB or a blanked entity left at the ends.
        TrimInPlace(html);
        return html;
    } catch (...) {
        DebugM::Log("ReportUtils.TagKiller");
        return {};
    }
}

std::size_t PosN(const std::string& sub, const std::string& text, int n)
{
    try {
        if (n == 0)
            return 0;
        const std::size_t notFound = n > 0 ? text.size() + 1 : 0;
        // An empty or over-long sub is never found. This check also keeps text.size() - sub.size()
        // below from wrapping.
        if (sub.empty() || sub.size() > text.size())
            return notFound;
        // llabs works on a long long, so n = INT_MIN does not overflow.
        long long remaining = std::llabs(static_cast<long long>(n));
        std::size_t hit = std::string::npos;
        if (n > 0) {
            std::size_t from = 0;
            while (remaining-- > 0) {
                hit = text.find(sub, from);
                if (hit == std::string::npos)
                    return notFound;
                // Searching again from one past the hit counts overlapping matches: PosN("aa",
                // "aaa", 2) finds 0, then 1, and returns 2.
                from = hit + 1;
            }
        } else {
            std::size_t from = text.size() - sub.size();
            while (remaining-- > 0) {
                hit = text.rfind(sub, from);
                // A hit at 0 with occurrences still to find means no earlier one exists, and the
                // check keeps hit - 1 from wrapping. Example: PosN("aa", "aaa", -2) finds 1, then
                // 0, and returns 1.
                if (hit == std::string::npos || (hit == 0 && remaining > 0))
                    return notFound;
                from = hit - 1;
            }
        }
        return hit + 1;
    } catch (...) {
        DebugM::Log("ReportUtils.PosN");
        return 0;
    }
}

URLParts ParseURL(const std::string& url)
{
    URLParts parts;
    try {
        if (url.empty())
            return parts;
        std::string rest;
        if (const std::size_t scheme = url.find("://"); scheme != std::string::npos) {
            parts.Protocol = url.substr(0, scheme);
            rest = url.substr(scheme + 3);
        } else if (url[0] == '/') {
            parts.Protocol = "http";
            if (url.size() < 2 || url[1] != '/') {
                parts.Path = url;
                return parts;
            }
            rest = url.substr(1);
        } else if (StartsWithNoCase(url, "http:")) {
            parts.Protocol = "http";
            // Index 6 is the second byte after "http:". When it is not "/", Path is everything
            // after the colon and Host stays empty.
            if (url.size() > 6 && url[6] != '/') {
                parts.Path = url.substr(5);
                return parts;
            }
            rest = url.size() > 6 ? url.substr(6) : std::string();
        } else if (StartsWithNoCase(url, "mailto:")) {
            parts.Protocol = "mailto";
            rest = url.substr(url.find(':') + 1);
        } else {
            rest = url;
        }

        // The authority ends at the first "/" or "?", which stays as the start of Path. Without
        // either, the rest is all authority and Path stays empty.
        const std::size_t authorityEnd = rest.find_first_of("/?");
        const std::string authority = rest.substr(0, authorityEnd);
        if (authorityEnd != std::string::npos)
            parts.Path = rest.substr(authorityEnd);

        const std::size_t colon = authority.rfind(':');
        const std::size_t at = authority.rfind('@');
        if (colon == std::string::npos && at == std::string::npos) {
            parts.Host = authority;
        } else if (at == std::string::npos || (colon != std::string::npos && at < colon)) {
            const std::size_t hostBegin = at == std::string::npos ? 0 : at + 1;
            parts.Port = authority.substr(colon + 1);
            parts.Host = authority.substr(hostBegin, colon - hostBegin);
        } else {
            parts.Host = authority.substr(at + 1);
        }
        if (at != std::string::npos) {
            const std::string userInfo = authority.substr(0, at);
            // User is the text before the first colon of the user part, and Password is what
            // follows that colon, if there is one.
            const std::size_t split = userInfo.find(':');
            parts.User = userInfo.substr(0, split);
            if (split != std::string::npos)
                parts.Password = userInfo.substr(split + 1);
        }
        return parts;
    } catch (...) {
        DebugM::Log("ReportUtils.ParseURL");
        return parts;
    }
}

std::string GetShortURL(const std::string& url)
{
    try {
        std::string lower(url);
        for (char& c : lower)
            c = AsciiLower(c);
        const std::size_t scheme = lower.find("://");
        const std::size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
        const std::size_t end = lower.find('/', begin);
        std::string server = lower.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (const std::size_t www = server.find("www."); www != std::string::npos)
            server.erase(0, www + 4);
        return server;
    } catch (...) {
        DebugM::Log("ReportUtils.GetShortURL");
        return {};
    }
}

std::string GetLinkSrcFromHTMLCode(const std::string& html)
{
    try {
        return AttributeAsWritten(html, " HREF=");
    } catch (...) {
        DebugM::Log("ReportUtils.GetLinkSrcFromHTMLCode");
        return {};
    }
}

std::string GetImgSrcFromHTMLCode(const std::string& html)
{
    try {
        return AttributeAsWritten(html, " SRC=");
    } catch (...) {
        DebugM::Log("ReportUtils.GetImgSrcFromHTMLCode");
        return {};
    }
}

std::u16string RemoveCommentsFromHTML(const std::u16string& html)
{
    try {
        static constexpr std::u16string_view open = u"<!--";
        static constexpr std::u16string_view close = u"-->";
        // Same result as cutting the first complete comment again and again, in one pass: after a
        // cut, the text kept so far and the text after the cut may join into a new "<!--".
        std::u16string kept;
        // kept holds the result so far, and in is the next unread position of html.
        std::size_t in = 0;
        for (;;) {
            std::size_t keptOpen = kept.size();
            std::size_t openEnd = std::u16string::npos;
            // Up to three bytes at the end of kept may begin a "<!--" that html completes at in.
            // This is checked before html is searched, so an opener joined across an earlier cut,
            // which starts first, wins.
            for (std::size_t k = std::min<std::size_t>(3, kept.size()); k > 0; --k) {
                if (std::u16string_view(kept).substr(kept.size() - k) == open.substr(0, k) &&
                    std::u16string_view(html).substr(in, open.size() - k) == open.substr(k)) {
                    keptOpen = kept.size() - k;
                    openEnd = in + open.size() - k;
                    break;
                }
            }
            std::size_t inOpen = std::u16string::npos;
            if (openEnd == std::u16string::npos) {
                inOpen = html.find(open, in);
                if (inOpen == std::u16string::npos)
                    break;
                openEnd = inOpen + open.size();
            }
            // The close is searched from after the opener, so "<!-->" does not close itself.
            // Without a close the loop ends and the rest of the text is kept.
            const std::size_t closeAt = html.find(close, openEnd);
            if (closeAt == std::u16string::npos)
                break;
            // An opener that reaches into kept has its start cut from kept; otherwise the text
            // before the opener is kept. Example: "<!<!--x-->--y-->z" first keeps "<!" and moves
            // to "--y-->z", where "<!" and "--" form a new opener, so the result is "z".
            if (inOpen == std::u16string::npos)
                kept.resize(keptOpen);
            else
                kept.append(html, in, inOpen - in);
            in = closeAt + close.size();
        }
        kept.append(html, in);
        return kept;
    } catch (...) {
        DebugM::Log("ReportUtils.RemoveCommentsFromHTML");
        return {};
    }
}

// This decodes exactly as HTTPDecode does; only the name logged at a stray "%" differs.
std::string decodeHTTPstring(std::string_view text)
{
    try {
        return Decode(text, "ReportUtils.decodeHTTPstring");
    } catch (...) {
        DebugM::Log("ReportUtils.decodeHTTPstring");
        return {};
    }
}

// This decodes exactly as decodeHTTPstring does; only the name logged at a stray "%" differs.
std::string HTTPDecode(std::string_view text)
{
    try {
        return Decode(text, "ReportUtils.HTTPDecode");
    } catch (...) {
        DebugM::Log("ReportUtils.HTTPDecode");
        return {};
    }
}

} // namespace ReportUtils
