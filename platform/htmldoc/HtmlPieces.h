#pragma once

#include <gumbo.h>

#include <cstddef>
#include <functional>
#include <string>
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

// What a page read in parts hands out, in document order. children: nodes of a part, the count
// children of parent from first on; the tree is gone after the call. open: an element that stays
// open across parts (a wrapper around most of the page), whose children follow; close: its end,
// by the name its end tag is written with.
struct Visitor {
    std::function<void(const GumboNode* parent, unsigned first, unsigned count)> children;
    std::function<void(const GumboNode* element)> open;
    std::function<void(const std::string& localName)> close;
    // Asked after each part: true ends the reading there.
    std::function<bool()> done;
};

// Visits the body's content part by part. False (and nothing visited) when a Document has no <body>
// tag the parts can follow; the caller then parses the page whole.
bool Visit(std::string_view text, Kind kind, std::size_t partSize, const Visitor& visitor);

// Where a page's body content begins: just past its <body> tag, found by reading through the head;
// npos when the page does not go that way (no such tag, or markup before it the reader does not follow).
std::size_t BodyStart(std::string_view page);

// Parts of this size keep a part's tree small against the page and its parse fast.
constexpr std::size_t DefaultPartSize = 512 * 1024;

} // namespace HtmlPieces
