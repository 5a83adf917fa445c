#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Resolving addresses as a browser's DOM does for src and href: RFC 3986 reference resolution,
// with the two habits of browsers that pages rely on: backslashes count as slashes in http, https,
// ftp and file addresses, and characters a URI cannot hold (blanks, quotes, non-ASCII bytes) are
// percent-encoded.
namespace UriReference {

// The absolute form of reference against base. When base is not absolute and reference is relative,
// the reference comes back cleaned but unresolved, as a browser would leave it for lack of a base.
std::string Resolve(std::string_view base, std::string_view reference);

// path without its "." and ".." segments (RFC 3986 5.2.4).
std::string RemoveDotSegments(std::string_view path);

// True when text starts with a scheme ("http:", "file:", "mailto:").
bool HasScheme(std::string_view text);

// True for an address the download engine fetches from the network: http, https or ftp.
bool IsWebAddress(std::string_view text);

// file:///abs/path with every byte a URI path cannot hold percent-encoded ("%20" for a blank, "%23"
// for "#"). A relative path is made absolute first.
std::string FileUrlFromPath(const std::filesystem::path& path);

} // namespace UriReference
