#pragma once

#include <string>
#include <string_view>

// Text put into HTML.
namespace HtmlText {

// Escaped for element text and for quoted attribute values alike: & < > " and no-break space become
// &amp; &lt; &gt; &quot; &nbsp;. Every other character stays.
std::string Escape(std::string_view text);
void AppendEscaped(std::string& out, std::string_view text);

} // namespace HtmlText
