#pragma once

#include <optional>
#include <string>
#include <string_view>

// A plain http address as the native transport sends it, made the way libcurl makes it of the usual
// forms (dot segments removed, fragment and empty query dropped, numeric IPv6 written short).
// Addresses in other forms (user names, spaces or non-ASCII bytes, IPv4 shorthand, zone ids) are not
// taken: libcurl fetches them, so that they go out exactly as before.
struct THttpUrl {
    std::string host; // as written, IPv6 in brackets: for the Host header
    std::string name; // what is resolved or connected to: host without brackets
    int port = 80;
    std::string target; // path and query, as in the request line
    std::string path;   // the path alone

    static std::optional<THttpUrl> Parse(std::string_view url);
    // "http://host[:port]" + target.
    std::string Url() const;
    // The Host header's value: the host, with the port unless it is 80.
    std::string HostHeader() const;
};

namespace HttpUrl {
// The scheme of an absolute address in lower case; empty when there is none.
std::string SchemeOf(std::string_view url);
// The absolute address a redirect's location leads to from base, with spaces and bytes outside
// ASCII percent-encoded as libcurl encodes them (a space in the query becomes "+").
std::string Resolve(const THttpUrl& base, std::string_view location);
} // namespace HttpUrl
