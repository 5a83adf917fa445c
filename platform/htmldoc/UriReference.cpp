/*
 * Resolves src and href values the way a browser does: both texts are cleaned, then split into
 * scheme, authority, path, query and fragment. The reference parts are then combined with the base
 * parts by the rules of RFC 3986 5.2, and the result is recomposed with unsafe bytes
 * percent-encoded. Backslash conversion must run on the reference before it is split, because
 * Split only sees an authority after a literal "//". RemoveDotSegments and FileUrlFromPath are
 * also used on their own.
 */
#include "platform/htmldoc/UriReference.h"

#include "platform/TextUtil.h"

#include <algorithm>
#include <optional>

namespace UriReference {
namespace {

// Each optional field records presence separately from emptiness. For example, "a?" has an empty
// query that is kept, while "a" has no query, and Compose writes the "?" only when one is present.
struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns the index of the ':' that ends a valid scheme, or 0 when there is none. "mailto:x" gives
// 6. "1http:" and "a b:" give 0, as does text with no colon. A single letter before a colon, as in
// "c:\dir", gives 1.
size_t SchemeLength(std::string_view text)
{
    if (text.empty() || !IsAlpha(text[0]))
        return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

bool IsSpecialScheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file" || scheme == "ws" ||
           scheme == "wss";
}

// What a browser does before parsing an attribute value as an address: leading and trailing blanks
// and control characters go, tabs and line breaks inside are dropped.
std::string Clean(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The unsigned cast keeps UTF-8 bytes (0x80 and above) from counting as blanks. Only bytes
    // from 0x00 to 0x20 are trimmed.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            out += text[i];
    return out;
}

Parts Split(std::string_view text)
{
    Parts parts;
    if (size_t n = SchemeLength(text); n > 0) {
        parts.scheme = TextUtil::AsciiLower(text.substr(0, n));
        text.remove_prefix(n + 1);
    }
    if (size_t hash = text.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (size_t question = text.find('?'); question != std::string_view::npos) {
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        size_t slash = text.find('/');
        parts.authority = std::string(text.substr(0, slash));
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
    }
    parts.path = std::string(text);
    return parts;
}

// Relative paths are merged as in RFC 3986 5.2.3. Base "/a/b/c" with "d" gives "/a/b/d". A base
// with an authority but no path gives "/d". A base path with no slash at all, as in "mailto:x",
// gives just "d".
std::string Merge(const Parts& base, std::string_view referencePath)
{
    if (base.authority && base.path.empty())
        return "/" + std::string(referencePath);
    size_t last = base.path.rfind('/');
    if (last == std::string::npos)
        return std::string(referencePath);
    return base.path.substr(0, last + 1) + std::string(referencePath);
}

// Bytes a URI cannot carry literally; "%" stays as it is because the text may already be encoded.
bool NeedsEncoding(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}';
}

// Each byte is written as "%" plus two uppercase hex digits. A blank becomes "%20", and the UTF-8
// byte 0xC3 becomes "%C3".
void AppendEncoded(std::string& out, std::string_view text, bool (*needs)(unsigned char))
{
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (needs(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

// The scheme is written unencoded because Split has already lower-cased it and SchemeLength admits
// only letters, digits, "+", "-" and ".".
std::string Compose(const Parts& parts)
{
    std::string out;
    if (parts.scheme)
        out += *parts.scheme + ":";
    if (parts.authority) {
        out += "//";
        AppendEncoded(out, *parts.authority, NeedsEncoding);
    }
    AppendEncoded(out, parts.path, NeedsEncoding);
    if (parts.query) {
        out += '?';
        AppendEncoded(out, *parts.query, NeedsEncoding);
    }
    if (parts.fragment) {
        out += '#';
        AppendEncoded(out, *parts.fragment, NeedsEncoding);
    }
    return out;
}

// Only the part before the first '?' or '#' is changed. "a\b?x\y" becomes "a/b?x\y".
void SlashesForBackslashes(std::string& text)
{
    size_t end = text.find_first_of("?#");
    std::replace(text.begin(), end == std::string::npos ? text.end() : text.begin() + end, '\\', '/');
}

} // namespace

bool HasScheme(std::string_view text)
{
    return SchemeLength(text) > 0;
}

bool IsWebAddress(std::string_view text)
{
    for (const std::string_view scheme : {"http://", "https://", "ftp://"})
        if (text.substr(0, scheme.size()) == scheme)
            return true;
    return false;
}

std::string Resolve(std::string_view baseText, std::string_view referenceText)
{
    std::string referenceClean = Clean(referenceText);
    std::string baseClean = Clean(baseText);
    Parts base = Split(baseClean);

    // SchemeLength gives 0 without a scheme, so referenceScheme is then empty and the base scheme
    // decides. For example, "\\cdn\x.js" against an http base becomes "//cdn/x.js" and gets an
    // authority.
    std::string referenceScheme = TextUtil::AsciiLower(referenceClean.substr(0, SchemeLength(referenceClean)));
    const std::string& effectiveScheme = referenceScheme.empty() ? base.scheme.value_or("") : referenceScheme;
    if (IsSpecialScheme(effectiveScheme))
        SlashesForBackslashes(referenceClean);

    Parts reference = Split(referenceClean);
    // The non-strict reading of RFC 3986 5.2.2, as browsers apply it: "http:page.html" against an http
    // base is relative.
    if (reference.scheme && base.scheme && *reference.scheme == *base.scheme && IsSpecialScheme(*base.scheme) &&
        !reference.authority)
        reference.scheme.reset();

    if (reference.scheme) {
        reference.path = RemoveDotSegments(reference.path);
        if (reference.authority && reference.path.empty() && IsSpecialScheme(*reference.scheme))
            reference.path = "/";
        return Compose(reference);
    }
    // Without a base scheme, nothing can be resolved against. The reference is composed as it was
    // split, with its dot segments left in place.
    if (!base.scheme)
        return Compose(reference);

    Parts target;
    target.scheme = base.scheme;
    // A network-path reference such as "//cdn/x" keeps only the base scheme.
    if (reference.authority) {
        target.authority = reference.authority;
        target.path = RemoveDotSegments(reference.path);
        target.query = reference.query;
    } else {
        target.authority = base.authority;
        if (reference.path.empty()) {
            target.path = base.path;
            target.query = reference.query ? reference.query : base.query;
        } else {
            // Trace: "../img/a.png" against base path "/doc/sub/page.html" merges to
            // "/doc/sub/../img/a.png", which becomes "/doc/img/a.png" once the dot segments are
            // removed.
            std::string merged = reference.path.starts_with('/') ? reference.path : Merge(base, reference.path);
            target.path = RemoveDotSegments(merged);
            target.query = reference.query;
        }
    }
    target.fragment = reference.fragment;
    if (target.authority && target.path.empty() && IsSpecialScheme(*target.scheme))
        target.path = "/";
    return Compose(target);
}

std::string FileUrlFromPath(const std::filesystem::path& path)
{
    // A relative path is resolved against the process's current directory. A path that starts with
    // '/' yields three slashes after "file:".
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    std::string out = "file://";
    AppendEncoded(out, absolute.string(), [](unsigned char c) {
        bool plain = IsAlpha(static_cast<char>(c)) || IsDigit(static_cast<char>(c));
        return !plain && std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) == std::string_view::npos;
    });
    return out;
}

// Works as RFC 3986 5.2.4, moving one segment at a time from input to output. Leading "../" and
// "./" are dropped, and "/./" collapses to "/".
std::string RemoveDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // "/.." leaves "/", while "/../x" leaves "/x". The last output segment is then
            // removed; if output has no slash left, it is cleared. Example: output "/a/b" becomes
            // "/a".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // A segment runs from the current position to the next '/'. A leading '/' belongs to
            // the segment being copied.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output.append(input.substr(0, next));
            input = next == std::string_view::npos ? std::string_view{} : input.substr(next);
        }
    }
    return output;
}

} // namespace UriReference
