#pragma once

#include <string>
#include <string_view>

// Text put into HTML.
namespace HtmlText {

// Escaped for element text and for quoted attribute values alike: & < > " and no-break space become
// &amp; &lt; &gt; &quot; &nbsp;. Every other character stays.
std::string Escape(std::string_view text);
void AppendEscaped(std::string& out, std::string_view text);

// Forbids scripts and plug-ins in a page the system writes for viewing (reports, rendered notes):
// whatever a captured page carried does not run there.
inline constexpr const char* ScriptPolicyMeta =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'\">";

// The page with ScriptPolicyMeta first in its head: after the <head> start tag, else after <html>,
// else after the document type line, else in front.
std::string WithScriptPolicy(std::string page);

} // namespace HtmlText
