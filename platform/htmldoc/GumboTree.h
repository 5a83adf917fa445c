#pragma once

#include <gumbo.h>

#include <string>

// What the DOM answers for a gumbo node: tag names, outerHTML / innerHTML (the HTML fragment
// serialization) and innerText (the rendered-text rules, without a style sheet: the browser's
// default display of each element, the hidden attribute and inline "display: none").
namespace GumboTree {

// Lower-case local name as HTML serializes it ("p", "linearGradient" in SVG, "my-widget").
std::string LocalName(const GumboNode* element);
// DOM tagName: upper case for HTML elements.
std::string TagName(const GumboNode* element);

// What a serialization leaves out: elements with all they hold, and single attributes.
struct SerializeFilter {
    bool (*skipElement)(const GumboNode* element) = nullptr;
    bool (*skipAttribute)(const GumboNode* element, const GumboAttribute* attribute) = nullptr;
};

std::string OuterHtml(const GumboNode* node);
std::string InnerHtml(const GumboNode* element, const SerializeFilter* filter = nullptr);
// count children of parent from first on as InnerHtml writes them, appended to out.
void AppendChildrenHtml(std::string& out, const GumboNode* parent, unsigned first, unsigned count,
                        const SerializeFilter* filter = nullptr);
// An element's start tag and an end tag as OuterHtml writes them.
void AppendStartTag(std::string& out, const GumboNode* element, const SerializeFilter* filter = nullptr);
void AppendEndTag(std::string& out, const std::string& localName);

// Lines end in CR LF.
std::string InnerText(const GumboNode* element);
std::string TextContent(const GumboNode* node);
// True when something after the element in the document would be shown (its innerText then keeps
// the line breaks owed at its end).
bool IsShownAfter(const GumboNode* element);

const char* Attribute(const GumboNode* element, const char* name);
bool IsHtml(const GumboNode* node, GumboTag tag);

} // namespace GumboTree
