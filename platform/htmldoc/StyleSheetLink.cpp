/*
 * Recognises the head links that load a style sheet and writes each one back in a single uniform
 * link form, with href and media escaped through HtmlText.
 */
#include "platform/htmldoc/StyleSheetLink.h"

#include "platform/TextUtil.h"
#include "platform/htmldoc/HtmlText.h"

namespace StyleSheetLink {

bool Applies(std::string_view rel)
{
    const std::string lower = TextUtil::AsciiLower(rel);
    // Substring tests on the lower-cased rel: "StyleSheet" and "icon stylesheet" qualify, while
    // any rel that also mentions "alternate" (such as "alternate stylesheet") is refused.
    return lower.find("stylesheet") != std::string::npos && lower.find("alternate") == std::string::npos;
}

std::string Markup(std::string_view href, std::string_view media)
{
    std::string link = "<link rel=\"stylesheet\" href=\"";
    HtmlText::AppendEscaped(link, href);
    link += '"';
    if (!media.empty()) {
        link += " media=\"";
        HtmlText::AppendEscaped(link, media);
        link += '"';
    }
    return link + ">\n";
}

} // namespace StyleSheetLink
