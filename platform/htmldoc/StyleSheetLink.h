#pragma once

#include <string>
#include <string_view>

// A <link rel=stylesheet> of a page's head in the one form every document gives for its head
// styles, so that the saver treats pages read offline, in WebKit and in the user's browser alike.
namespace StyleSheetLink {

// Whether a link with this rel is a style sheet the page opens with (an alternate one is not).
bool Applies(std::string_view rel);

// <link rel="stylesheet" href="..."> with the address as given (absolute) and media="..." when the
// link names media, followed by a line end.
std::string Markup(std::string_view href, std::string_view media);

} // namespace StyleSheetLink
