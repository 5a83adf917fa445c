#pragma once

#include <gumbo.h>

#include <cstddef>
#include <functional>
#include <string_view>

// A large page parsed a part at a time, so that no tree of the whole page is held: a parsed tree
// takes ten times the page. The body's content is cut after complete top-level elements into parts
// of about partSize bytes; each part is parsed behind the page's head (or as a body fragment), with
// an empty probe element after it that shows whether the parser ends the part as it began: nothing
// left open, no formatting element waiting to be opened again. Where it does not, the rest of the
// content is parsed in one piece. Either way each node comes out as parsing the whole text gives it.
namespace HtmlPieces {

enum class Kind {
    Document,     // a whole page: the parts are the content of its <body>
    BodyFragment, // the content of a body, parsed as a fragment in a body
};

// Calls visit(parent, count) for each part in order: the part's nodes are the first count children of
// parent (the part's body, or the fragment's root element). The tree is gone after the call. False
// (and nothing visited) when a Document has no <body> tag the parts can follow; the caller then
// parses the page whole.
bool Visit(std::string_view text, Kind kind, std::size_t partSize,
           const std::function<void(const GumboNode* parent, unsigned count)>& visit);

// Parts of this size keep a part's tree small against the page and its parse fast.
constexpr std::size_t DefaultPartSize = 512 * 1024;

} // namespace HtmlPieces
