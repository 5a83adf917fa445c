#pragma once

#include <string>
#include <string_view>

namespace GumboTree {
struct SerializeFilter;
}

// Captured pages are stored without anything that runs: a note shown in a report or in the user's
// browser must not act for the page it came from.
namespace HtmlScripts {

// The content of a page's body without script elements, event handler attributes (on...),
// javascript: and vbscript: addresses, srcdoc documents, data: documents in frames and objects, and
// refresh META elements. The content as it stands when it holds none of them.
std::string WithoutScripts(std::string bodyHtml);

// What WithoutScripts leaves out, for a serialization that writes a parsed page without scripts at once.
const GumboTree::SerializeFilter& Filter();

// A javascript:, vbscript: or livescript: address, as a browser reads its scheme.
bool IsScriptAddress(std::string_view value);

} // namespace HtmlScripts
