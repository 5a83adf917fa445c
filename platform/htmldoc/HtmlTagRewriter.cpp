/*
 * Rewrites the attributes of start tags in HTML text without building a tree. Rewrite scans for
 * "<", reads each start tag into a Tag whose attributes carry decoded values plus the index of
 * their written text, and hands it to visitTag. It writes a tag again only when an attribute was
 * set or removed; all other text is copied through lazily by flushTo, so untouched input comes
 * back unchanged. Comments and declarations are skipped, and the content of raw-text elements is
 * skipped to its end tag, with style content offered to visitStyle. Remove only marks attributes,
 * so their source indices stay valid.
 */
#include "platform/htmldoc/HtmlTagRewriter.h"

#include "platform/TextUtil.h"
#include "platform/Utf.h"
#include "platform/htmldoc/HtmlText.h"

#include <algorithm>
#include <array>

namespace HtmlTagRewriter {
namespace {

// The five HTML blanks; a vertical tab is not one of them.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A tag name runs over these characters, so "<svg:rect" is read whole; any other character ends
// the name and starts the attributes.
bool IsNameChar(char c)
{
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

// Elements whose content is text up to their end tag, not markup.
bool IsRawText(std::string_view name)
{
    // Their content is skipped up to the matching end tag, so a "<" inside script text is never
    // read as a tag.
    static constexpr std::array<std::string_view, 8> names = {"script", "style",  "textarea", "title",
                                                              "xmp",    "iframe", "noembed",  "noframes"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// what must be lower case; the text side is lowered, so "</SCRIPT" is found by "</script".
std::size_t FindCaseless(std::string_view text, std::string_view what, std::size_t from)
{
    for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < what.size() && TextUtil::AsciiLower(text[at + k]) == what[k])
            ++k;
        if (k == what.size())
            return at;
    }
    return std::string_view::npos;
}

// Zero, values past U+10FFFF and surrogates become U+FFFD. Above the BMP a surrogate pair is
// built: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
void AppendCodePoint(std::string& out, unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    std::u16string wide;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        wide += static_cast<char16_t>(0xD800 + (cp >> 10));
        wide += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        wide += static_cast<char16_t>(cp);
    }
    out += Utf::ToUtf8(wide);
}

} // namespace

// Names are stored in lower case by Rewrite, so callers pass lower case; the first attribute not
// marked removed wins.
const Attribute* Tag::Find(std::string_view attributeName) const
{
    for (const auto& a : attributes)
        if (a.name == attributeName && !a.removed)
            return &a;
    return nullptr;
}

// Gives an empty string both for a missing attribute and for an empty value.
std::string Tag::Value(std::string_view attributeName) const
{
    const Attribute* a = Find(attributeName);
    return a ? a->value : std::string();
}

// changed is set only when the value differs, so setting the same value leaves the tag as written.
// A removed attribute is skipped, so setting one after Remove appends a new attribute with no
// source text.
void Tag::Set(std::string_view attributeName, std::string value)
{
    for (auto& a : attributes)
        if (a.name == attributeName && !a.removed) {
            if (a.value != value) {
                a.value = std::move(value);
                a.changed = true;
            }
            return;
        }
    attributes.push_back({std::string(attributeName), std::move(value), true, false, std::string::npos});
}

// Marks every attribute of that name, duplicates included.
void Tag::Remove(std::string_view attributeName)
{
    for (auto& a : attributes)
        if (a.name == attributeName)
            a.removed = true;
}

// Decodes only these six named references, each of which needs its semicolon, plus numeric ones,
// where the semicolon may be left out; any other "&name;" stays as written. Example: "&#x41;b"
// reads hex digits 4 and 1, giving 0x41, steps past the ';' and yields "Ab".
std::string DecodeReferences(std::string_view value)
{
    if (value.find('&') == std::string_view::npos)
        return std::string(value);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> named = {
        {{"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"apos;", "'"}, {"nbsp;", "\xC2\xA0"}}};
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        const std::string_view rest = value.substr(i + 1);
        bool done = false;
        for (const auto& [name, text] : named)
            if (rest.substr(0, name.size()) == name) {
                out += text;
                i += name.size();
                done = true;
                break;
            }
        if (!done && !rest.empty() && rest[0] == '#') {
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            std::size_t k = hex ? 2 : 1;
            unsigned long cp = 0;
            const std::size_t digitsFrom = k;
            // At most eight digits are read, so cp cannot overflow; values out of range become
            // U+FFFD in AppendCodePoint.
            while (k < rest.size() && k < digitsFrom + 8) {
                const char c = rest[k];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    break;
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
                ++k;
            }
            if (k > digitsFrom) {
                AppendCodePoint(out, cp);
                i += k + (k < rest.size() && rest[k] == ';' ? 1 : 0);
                done = true;
            }
        }
        // "&#" with no digits, or an unknown name, keeps the '&' and copies what follows as text.
        if (!done)
            out += '&';
    }
    return out;
}

std::string Rewrite(std::string_view html, const std::function<void(Tag&)>& visitTag,
                    const std::function<void(std::string&)>& visitStyle)
{
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    // Copies the input from copied up to to; the buffer is reserved on first use, since unchanged
    // input never fills it.
    const auto flushTo = [&](std::size_t to) {
        if (out.empty())
            out.reserve(html.size() + html.size() / 8);
        out.append(html.substr(copied, to - copied));
    };
    while ((i = html.find('<', i)) != std::string_view::npos) {
        // A comment runs to "-->", or to the end when unclosed; nothing inside it is read as a
        // tag.
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (i + 1 >= html.size())
            break;
        // Declarations, "<![CDATA[" and processing instructions are skipped to the next '>'.
        if (html[i + 1] == '!' || html[i + 1] == '?') {
            const std::size_t end = html.find('>', i);
            i = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        // End tags and stray "<" land here, since '/' is not a letter; they are copied unchanged.
        if (!IsAlpha(html[i + 1])) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < html.size() && IsNameChar(html[j]))
            ++j;
        Tag tag;
        const std::string_view writtenName = html.substr(i + 1, j - i - 1);
        tag.name = TextUtil::AsciiLower(writtenName);
        std::size_t tagEnd = std::string_view::npos;
        while (j < html.size()) {
            // Slashes between attributes are skipped like blanks, so "<br/>" gives no attribute.
            while (j < html.size() && (IsSpace(html[j]) || html[j] == '/'))
                ++j;
            if (j >= html.size())
                break;
            if (html[j] == '>') {
                tagEnd = j;
                break;
            }
            const std::size_t start = j;
            ++j; // a name may begin with any character, "=" included
            while (j < html.size() && !IsSpace(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=')
                ++j;
            std::string name = TextUtil::AsciiLower(html.substr(start, j - start));
            std::size_t k = j;
            while (k < html.size() && IsSpace(html[k]))
                ++k;
            std::string_view raw;
            // An attribute written without "=" gets an empty value; an unquoted value runs to a
            // blank or '>'.
            if (k < html.size() && html[k] == '=') {
                ++k;
                while (k < html.size() && IsSpace(html[k]))
                    ++k;
                if (k < html.size() && (html[k] == '"' || html[k] == '\'')) {
                    const std::size_t close = html.find(html[k], k + 1);
                    // An unclosed quote leaves tagEnd at npos, so the scan stops and the rest is
                    // copied as written.
                    if (close == std::string_view::npos) {
                        j = html.size();
                        break;
                    }
                    raw = html.substr(k + 1, close - k - 1);
                    j = close + 1;
                } else {
                    const std::size_t from = k;
                    while (k < html.size() && !IsSpace(html[k]) && html[k] != '>')
                        ++k;
                    raw = html.substr(from, k - from);
                    j = k;
                }
            }
            // The source text spans from the name to the end of the value, e.g. the whole of
            // `class = "a"`.
            tag.attributes.push_back({std::move(name), DecodeReferences(raw), false, false, tag.sourceTexts.size()});
            tag.sourceTexts.emplace_back(html.substr(start, j - start));
        }
        if (tagEnd == std::string_view::npos)
            break; // an unfinished tag ends the markup
        visitTag(tag);
        const bool changed = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                         [](const Attribute& a) { return a.changed || a.removed; });
        // The written name keeps its case; unchanged attributes are copied verbatim, and changed
        // ones are written as lower-case name="escaped value".
        if (changed) {
            flushTo(i);
            out += '<';
            out.append(writtenName);
            for (const auto& a : tag.attributes) {
                if (a.removed)
                    continue;
                out += ' ';
                if (a.changed) {
                    out += a.name + "=\"";
                    HtmlText::AppendEscaped(out, a.value);
                    out += '"';
                } else {
                    out += tag.sourceTexts[a.source];
                }
            }
            // Keeps a self-closing slash written just before '>'.
            if (html[tagEnd - 1] == '/')
                out += " /";
            out += '>';
            copied = tagEnd + 1;
        }
        i = tagEnd + 1;
        if (IsRawText(tag.name)) {
            // An unclosed raw-text element runs to the end of the input.
            std::size_t close = FindCaseless(html, "</" + tag.name, i);
            if (close == std::string_view::npos)
                close = html.size();
            if (tag.name == "style" && visitStyle) {
                std::string text(html.substr(i, close - i));
                const std::string before = text;
                visitStyle(text);
                // Style text is replaced only when visitStyle changed it; the end tag is copied
                // later from close.
                if (text != before) {
                    flushTo(i);
                    out += text;
                    copied = close;
                }
            }
            i = close;
        }
    }
    // copied stays zero only when nothing was rewritten, since every rewrite moves it past the tag
    // or text it replaced.
    if (copied == 0)
        return std::string(html);
    out.append(html.substr(copied));
    return out;
}

} // namespace HtmlTagRewriter
