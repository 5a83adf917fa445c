#include "HtmlCharset.h"

#include "Utf.h"
#include "TextUtil.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>

namespace HtmlCharset {
namespace {

std::string LowerTrimmed(std::string_view text)
{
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
    size_t at = lower.find("charset");
    if (at == std::string::npos)
        return {};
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
        if (name == "charset" && direct.empty())
            direct = LowerTrimmed(value);
        else if (name == "http-equiv" && httpEquiv.empty())
            httpEquiv = LowerTrimmed(value);
        else if (name == "content" && content.empty())
            content = value;
    }
    if (!direct.empty())
        charset = direct;
    else if (httpEquiv == "content-type")
        charset = CharsetFromContentType(content);
    return at < page.size() ? at + 1 : at;
}

std::string RepairUtf8(std::string_view bytes)
{
    if (Utf::IsValidUtf8(bytes))
        return std::string(bytes);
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
    out.reserve(bytes.size() + bytes.size() / 2);
    std::string buffer(16384, '\0');
    auto* in = const_cast<gchar*>(bytes.data());
    gsize inLeft = bytes.size();
    while (inLeft > 0) {
        gchar* outPtr = buffer.data();
        gsize outLeft = buffer.size();
        gsize result = g_iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (result == static_cast<gsize>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or a sequence cut by the end: replace one byte and go on.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
        }
    }
    gchar* outPtr = buffer.data();
    gsize outLeft = buffer.size();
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
        if (page.compare(lt, 4, "<!--") == 0) {
            size_t end = page.find("-->", lt + 4);
            if (end == std::string_view::npos)
                break;
            at = end + 3;
            continue;
        }
        if (StartsWithNoCase(page, lt + 1, "meta") && lt + 5 < page.size() &&
            (IsSpace(page[lt + 5]) || page[lt + 5] == '/')) {
            std::string charset;
            at = ReadMeta(page, lt + 5, charset);
            if (!charset.empty())
                return charset;
            continue;
        }
        if (StartsWithNoCase(page, lt + 1, "body"))
            break;
        at = lt + 1;
    }
    return {};
}

std::string ToUtf8(std::string_view bytes, std::string_view charset)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return RepairUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        std::string out;
        if (Convert(bytes.substr(2), bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE", out))
            return out;
    }
    std::string name = Canonical(charset);
    if (name.empty())
        name = Utf::IsValidUtf8(bytes) ? "utf-8" : "windows-1252";
    if (name == "utf-8")
        return RepairUtf8(bytes);
    std::string out;
    if (Convert(bytes, name, out))
        return out;
    if (Utf::IsValidUtf8(bytes) || !Convert(bytes, "windows-1252", out))
        return RepairUtf8(bytes);
    return out;
}

} // namespace HtmlCharset
