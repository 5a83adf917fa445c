#pragma once

#include <string>
#include <string_view>

// Plain text made safe to stand in HTML text or in a double-quoted attribute value.
namespace HtmlText {

// & < > " become entity references; nothing else changes.
std::string Escape(std::string_view text);

} // namespace HtmlText
