/*
 * Removes runnable content from a body's HTML. A cheap scan of the raw text first returns content
 * that cannot hold any of it, unparsed. Otherwise the content, bounded by HtmlBounds, is parsed
 * with Gumbo as a body fragment and walked for script elements, refresh META elements and script
 * attributes. Only when something is found is it written again through Filter, which hands
 * IsScriptElement and IsScriptAttribute to GumboTree; otherwise the input string comes back as it
 * was. Bodies over DefaultPartSize go through HtmlPieces, whose visitor lambdas both check each
 * part and append its filtered HTML to one shared buffer.
 */
#include "platform/htmldoc/HtmlScripts.h"

#include "platform/TextUtil.h"
#include "platform/htmldoc/GumboTree.h"
#include "platform/htmldoc/HtmlBounds.h"
#include "platform/htmldoc/HtmlPieces.h"

#include <gumbo.h>

#include <memory>
#include <string_view>
#include <vector>

namespace HtmlScripts {
namespace {

// Only the text side is lowered, so prefix must be written in lower case: "OnClick" matches "on",
// but "On" as a prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (TextUtil::AsciiLower(text[i]) != prefix[i])
            return false;
    return true;
}

// Tries every start where word still fits, comparing the first character before the whole word;
// word is expected in lower case.
bool ContainsNoCase(std::string_view text, std::string_view word)
{
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (TextUtil::AsciiLower(text[at]) == word[0] && StartsWithNoCase(text.substr(at), word))
            return true;
    return false;
}

// The scheme of an address as a browser reads it: leading blanks and control characters go, tabs and
// line breaks anywhere are ignored.
std::string SchemeOf(std::string_view value)
{
    // Example: " \tJava\nScript:x" skips the space and tab, drops the line break and gives
    // "javascript". With no colon among the first 16 kept characters, or none at all (a relative
    // path such as "a/b"), the result is empty.
    std::size_t at = 0;
    while (at < value.size() && static_cast<unsigned char>(value[at]) <= 0x20)
        ++at;
    std::string scheme;
    for (; at < value.size() && scheme.size() < 16; ++at) {
        const char c = value[at];
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ':')
            return scheme;
        scheme += TextUtil::AsciiLower(c);
    }
    return {};
}

// Attributes whose value the browser follows or loads as an address (SVG animations set one).
bool IsAddressAttribute(std::string_view name)
{
    for (std::string_view address :
         {"href",     "src",    "action",   "formaction", "data",     "background", "lowsrc",
          "dynsrc",   "poster", "codebase", "cite",       "longdesc", "usemap",     "ping",
          "manifest", "icon",   "to",       "from",       "values",   "by",         "xlink:href"})
        if (name == address)
            return true;
    return false;
}

bool IsScriptElement(const GumboNode* element)
{
    // A meta element counts only when its http-equiv begins with "refresh" in any case; other meta
    // elements are kept.
    const std::string name = GumboTree::LocalName(element);
    if (name == "script")
        return true;
    if (name != "meta")
        return false;
    const char* httpEquiv = GumboTree::Attribute(element, "http-equiv");
    return httpEquiv && StartsWithNoCase(httpEquiv, "refresh");
}

bool IsScriptAttribute(const GumboNode* element, const GumboAttribute* attribute)
{
    // Any name beginning "on" or "srcdoc" counts, with no check of the rest of the name.
    const std::string_view name = attribute->name;
    if (StartsWithNoCase(name, "on") || StartsWithNoCase(name, "srcdoc"))
        return true;
    if (!IsAddressAttribute(name))
        return false;
    if (IsScriptAddress(attribute->value))
        return true;
    // A data: address is dropped only from src or data on frames, objects and embeds, so a data:
    // image on an img stays.
    const std::string scheme = SchemeOf(attribute->value);
    if (scheme == "data" && (name == "src" || name == "data")) {
        const std::string tag = GumboTree::LocalName(element);
        return tag == "iframe" || tag == "frame" || tag == "object" || tag == "embed";
    }
    return false;
}

// Most content holds none of the words a script needs; it is not parsed at all.
bool MayHoldScripts(std::string_view html)
{
    // Words are searched anywhere, in text as well as in markup, so a false hit only costs a
    // parse, while content with none of them is never parsed.
    for (std::string_view word : {"script", "srcdoc", "refresh", "data:"})
        if (ContainsNoCase(html, word))
            return true;
    // An event handler attribute: "on" after a blank, "/" or a quote.
    for (std::size_t at = 1; at + 2 <= html.size(); ++at) {
        const char before = html[at - 1];
        if ((html[at] | 0x20) == 'o' && (html[at + 1] | 0x20) == 'n' &&
            (before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '\f' || before == '/' ||
             before == '"' || before == '\''))
            return true;
    }
    return false;
}

bool HoldsScripts(const GumboNode* root)
{
    // An explicit stack instead of recursion keeps deeply nested pages from deepening the call
    // stack; the walk stops at the first find, and visiting order does not matter for a yes/no
    // answer.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (IsScriptElement(node))
            return true;
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i)
            if (IsScriptAttribute(node, static_cast<const GumboAttribute*>(attributes.data[i])))
                return true;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
    return false;
}

} // namespace

bool IsScriptAddress(std::string_view value)
{
    const std::string scheme = SchemeOf(value);
    return scheme == "javascript" || scheme == "vbscript" || scheme == "livescript";
}

const GumboTree::SerializeFilter& Filter()
{
    // Built once, on the first call, and shared by every serialization that uses it.
    static const GumboTree::SerializeFilter filter{IsScriptElement, IsScriptAttribute};
    return filter;
}

std::string WithoutScripts(std::string bodyHtml)
{
    if (!MayHoldScripts(bodyHtml))
        return bodyHtml;
    // The page itself is parsed unless bounding changed it; it is what comes back when it holds no script.
    std::string limited;
    // Bounded reports true when it wrote a changed copy into limited; otherwise the input is
    // parsed as it is.
    const std::string& text = HtmlBounds::Bounded(bodyHtml, limited) ? limited : bodyHtml;
    const GumboTree::SerializeFilter& filter = Filter();
    if (text.size() > HtmlPieces::DefaultPartSize) {
        // A large body is read a part at a time: its tree would take many times its size.
        bool holdsScripts = false;
        std::string cleaned;
        cleaned.reserve(text.size() + text.size() / 4); // see OfflineDocument::BodyInnerHtml
        HtmlPieces::Visitor visitor;
        // Once a script is found the check stops, but each part is still appended, so cleaned
        // holds the whole filtered body.
        visitor.children = [&](const GumboNode* parent, unsigned first, unsigned count) {
            for (unsigned i = first; i - first < count && !holdsScripts; ++i)
                holdsScripts = HoldsScripts(static_cast<const GumboNode*>(parent->v.element.children.data[i]));
            GumboTree::AppendChildrenHtml(cleaned, parent, first, count, &filter);
        };
        // Only the attributes of a wrapper left open are checked here; its children arrive through
        // children.
        visitor.open = [&](const GumboNode* element) {
            const GumboVector& attributes = element->v.element.attributes;
            for (unsigned i = 0; i < attributes.length && !holdsScripts; ++i)
                holdsScripts = IsScriptAttribute(element, static_cast<const GumboAttribute*>(attributes.data[i]));
            GumboTree::AppendStartTag(cleaned, element, &filter);
        };
        visitor.close = [&](const std::string& localName) { GumboTree::AppendEndTag(cleaned, localName); };
        HtmlPieces::Visit(text, HtmlPieces::Kind::BodyFragment, HtmlPieces::DefaultPartSize, visitor);
        // Each moved out: a conditional of the two would copy one.
        if (holdsScripts)
            return cleaned;
        return bodyHtml;
    }
    GumboOptions options = kGumboDefaultOptions;
    // Gumbo keeps no list of parse errors, which nothing here reads.
    options.max_errors = 0;
    // The content is parsed as it would be inside a body, the same context the part-wise path
    // uses.
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // The deleter frees the tree on every return path, including the early one below.
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&options, text.data(), text.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output || !output->root || !HoldsScripts(output->root))
        return bodyHtml;
    return GumboTree::InnerHtml(output->root, &filter);
}

} // namespace HtmlScripts
