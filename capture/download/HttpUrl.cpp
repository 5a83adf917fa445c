/*
 * Parses and resolves plain http URLs into the parts a request needs: host as written for the Host
 * header, name for connecting, port, path and target. SchemeOf picks out a lowercased scheme.
 * Resolve makes a Location value absolute against the URL it came from. THttpUrl::Parse accepts
 * only http URLs whose every piece it can check, and returns nothing for the rest.
 */
#include "capture/download/HttpUrl.h"

#include "platform/htmldoc/UriReference.h"

#include <arpa/inet.h>

#include <cctype>

namespace {

// Host names may hold only letters, digits, '-', '.' and '_'; anything else, such as '@', refuses
// the URL.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Control characters, space, DEL and higher bytes refuse the path, since they would break the
// request line.
bool IsPlain(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

} // namespace

namespace HttpUrl {

// Leading whitespace is skipped. The scheme must start with a letter and hold only letters,
// digits, '+', '-' and '.', or the result is empty, so "/a:b" gives an empty scheme.
std::string SchemeOf(std::string_view url)
{
    const auto first = url.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    url.remove_prefix(first);
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.')
            return {};
        scheme += static_cast<char>(std::tolower(u));
    }
    return scheme;
}

std::string Resolve(const THttpUrl& base, std::string_view location)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string encoded;
    bool query = false;
    // Percent-encodes control and non-ASCII bytes, and writes spaces as %20 before a '?' and '+'
    // after it: "a b?c d" becomes "a%20b?c+d".
    for (const char c : location) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            encoded += query ? "+" : "%20";
        } else if (u < 0x20 || u >= 0x7f) {
            encoded += '%';
            encoded += Hex[u >> 4];
            encoded += Hex[u & 0xf];
        } else {
            encoded += c;
            query = query || c == '?';
        }
    }
    // A Location with a scheme of its own is used as it stands.
    if (!SchemeOf(encoded).empty())
        return encoded;
    const std::string origin = "http://" + base.HostHeader();
    // Relative forms in order: "//host/x" keeps http, "/x" keeps the origin, "?q" keeps the path,
    // and "#f" keeps the path and query. Anything else replaces the last path segment, so base
    // path /a/b with "c" gives /a/c.
    if (encoded.starts_with("//"))
        return "http:" + encoded;
    if (encoded.starts_with("/"))
        return origin + encoded;
    if (encoded.starts_with("?"))
        return origin + base.path + encoded;
    if (encoded.starts_with("#"))
        return origin + base.target + encoded;
    return origin + base.path.substr(0, base.path.rfind('/') + 1) + encoded;
}

} // namespace HttpUrl

std::optional<THttpUrl> THttpUrl::Parse(std::string_view url)
{
    constexpr std::string_view Prefix = "http://";
    // The scheme check ignores case, and the three characters after it must be "://".
    if (url.size() < Prefix.size() || HttpUrl::SchemeOf(url) != "http" || url.substr(4, 3) != "://")
        return std::nullopt;
    url.remove_prefix(Prefix.size());
    const auto authorityEnd = url.find_first_of("/?#");
    const std::string_view authority = url.substr(0, authorityEnd);
    std::string_view rest = authorityEnd == std::string_view::npos ? std::string_view() : url.substr(authorityEnd);

    THttpUrl result;
    std::string_view port;
    // A bracketed IPv6 literal is rewritten in inet_ntop's form. host keeps the brackets for the
    // Host header, while name goes without them for connecting.
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string literal(authority.substr(1, close - 1));
        in6_addr address{};
        char text[INET6_ADDRSTRLEN] = {};
        if (inet_pton(AF_INET6, literal.c_str(), &address) != 1 || !inet_ntop(AF_INET6, &address, text, sizeof text))
            return std::nullopt;
        result.name = text;
        result.host = "[" + result.name + "]";
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(":"))
            return std::nullopt;
        port = after.empty() ? after : after.substr(1);
    } else {
        const auto colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
        if (host.empty() || host.back() == '.')
            return std::nullopt;
        for (const char c : host)
            if (!IsNameChar(c))
                return std::nullopt;
        result.host = host;
        result.name = host;
        // Numbers in a shorter or octal form: libcurl writes them as four decimal parts.
        in_addr address{};
        // inet_aton takes forms such as "127.1" that inet_pton refuses, and such names are refused
        // here.
        if (inet_aton(result.name.c_str(), &address) == 1 && inet_pton(AF_INET, result.name.c_str(), &address) != 1)
            return std::nullopt;
    }
    // Up to five digits, from 1 to 65535; an empty port after ':' keeps the port THttpUrl starts
    // with.
    if (!port.empty()) {
        if (port.size() > 5)
            return std::nullopt;
        int number = 0;
        for (const char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > 65535)
            return std::nullopt;
        result.port = number;
    }

    // The fragment is never sent, so it is cut off before the path is checked and split.
    rest = rest.substr(0, rest.find('#'));
    if (!IsPlain(rest))
        return std::nullopt;
    const auto question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    // An empty path, or one that RemoveDotSegments leaves empty, becomes "/".
    result.path = path.empty() ? std::string("/") : UriReference::RemoveDotSegments(path);
    if (result.path.empty())
        result.path = "/";
    // target is what follows GET, with the query kept as written.
    result.target = result.path;
    if (!query.empty())
        result.target += "?" + std::string(query);
    return result;
}

std::string THttpUrl::Url() const
{
    return "http://" + HostHeader() + target;
}

std::string THttpUrl::HostHeader() const
{
    // Port 80 is left out of the Host header and of Url.
    return port == 80 ? host : host + ":" + std::to_string(port);
}
