#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bounds on a page before the HTML parser sees it. The parser's work grows with the square of the
// nesting depth and of the attributes of one element, so a small hostile page could hold a capture
// for minutes; browsers cap both in the same way (elements past a depth become siblings).
namespace HtmlBounds {

// Elements are nested at most this deep; deeper start tags are dropped with their end tags, so
// their content joins the deepest element kept.
constexpr std::size_t MaxDepth = 512;
// Attributes after this many on one element are dropped.
constexpr std::size_t MaxAttributes = 256;
// Formatting elements (b, i, font, ...) left open, which the parser opens again in every following
// block: at most this many at a time, and this many openings in all; later ones are ended where they
// would be opened again.
constexpr std::size_t MaxOpenFormatting = 16;
constexpr std::size_t MaxReopened = 100000;

// The page (UTF-8) with what lies beyond the bounds taken out; the page itself when it stays inside
// them. The depth is the nesting the parser builds, told from the tags alone: open elements that an
// end tag or a new start tag closes implicitly are counted as the parser counts them, and where the
// tags leave it open the deeper reading is taken.
std::string Limit(std::string page, bool* changed = nullptr);
// The same for a page the caller keeps: false when it stays inside the bounds (limited is then left
// empty), else true with the bounded page in limited.
bool Bounded(std::string_view page, std::string& limited);

} // namespace HtmlBounds
