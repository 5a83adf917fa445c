#include "platform/htmldoc/GumboTree.h"

#include "platform/TextUtil.h"
#include "platform/htmldoc/HtmlText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace GumboTree {
namespace {

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool IsHtmlTag(const GumboNode* node, std::initializer_list<GumboTag> tags)
{
    if (!IsElement(node) || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    return std::find(tags.begin(), tags.end(), node->v.element.tag) != tags.end();
}

bool IsVoid(const GumboNode* node)
{
    return IsHtmlTag(node, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
                            GUMBO_TAG_COL, GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMG,
                            GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM,
                            GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR});
}

// Elements whose text the serializer writes as it stands.
bool IsRawTextParent(const GumboNode* node)
{
    return node && IsHtmlTag(node, {GUMBO_TAG_STYLE, GUMBO_TAG_SCRIPT, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME,
                                    GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_PLAINTEXT});
}

// Element text keeps its quotes as they are; attribute values have theirs escaped.
void AppendTextEscaped(std::string& out, std::string_view text)
{
    size_t start = 0;
    for (size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', start)) {
        HtmlText::AppendEscaped(out, text.substr(start, quote - start));
        out += '"';
        start = quote + 1;
    }
    HtmlText::AppendEscaped(out, text.substr(start));
}

void AppendAttributeName(std::string& out, const GumboAttribute* attribute)
{
    switch (attribute->attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
        out += "xlink:";
        break;
    case GUMBO_ATTR_NAMESPACE_XML:
        out += "xml:";
        break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        if (std::strcmp(attribute->name, "xmlns") != 0)
            out += "xmlns:";
        break;
    default:
        break;
    }
    out += attribute->name;
}

const GumboVector& ChildrenOf(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// Writes what comes before a node's children; true when it has children to walk and an end to write.
bool OpenNode(const GumboNode* node, std::string& out, const SerializeFilter* filter)
{
    if (filter && IsElement(node) && filter->skipElement && filter->skipElement(node))
        return false;
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return true;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        out += '<';
        out += LocalName(node);
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            if (filter && filter->skipAttribute && filter->skipAttribute(node, attribute))
                continue;
            out += ' ';
            AppendAttributeName(out, attribute);
            out += "=\"";
            HtmlText::AppendEscaped(out, attribute->value);
            out += '"';
        }
        out += '>';
        return !IsVoid(node);
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        if (IsRawTextParent(node->parent))
            out += node->v.text.text;
        else
            AppendTextEscaped(out, node->v.text.text);
        return false;
    case GUMBO_NODE_COMMENT:
        out += "<!--";
        out += node->v.text.text;
        out += "-->";
        return false;
    }
    return false;
}

void CloseNode(const GumboNode* node, std::string& out)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return;
    out += "</";
    out += LocalName(node);
    out += '>';
}

// Pages of outside data nest as deep as they like: trees are walked with a stack of our own, never
// by recursion.
struct WalkFrame {
    const GumboNode* node;
    unsigned next;
};

void Serialize(const GumboNode* root, bool withRoot, std::string& out, const SerializeFilter* filter = nullptr)
{
    std::vector<WalkFrame> stack;
    if (!withRoot || OpenNode(root, out, filter))
        stack.push_back({root, 0});
    while (!stack.empty()) {
        WalkFrame& frame = stack.back();
        const GumboVector& children = ChildrenOf(frame.node);
        if (frame.next < children.length) {
            auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
            if (OpenNode(child, out, filter))
                stack.push_back({child, 0});
            continue;
        }
        if (withRoot || frame.node != root)
            CloseNode(frame.node, out);
        stack.pop_back();
    }
}

void AppendTextContent(const GumboNode* root, std::string& out)
{
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out += node->v.text.text;
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
        case GUMBO_NODE_DOCUMENT: {
            const GumboVector& children = ChildrenOf(node);
            for (unsigned i = children.length; i > 0; --i)
                stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
            break;
        }
        case GUMBO_NODE_COMMENT:
            break;
        }
    }
}

std::string LowerNoSpace(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f')
            out += TextUtil::AsciiLower(*p);
    return out;
}

bool StyleSays(const GumboNode* element, std::string_view declaration)
{
    const char* style = Attribute(element, "style");
    return style && LowerNoSpace(style).find(declaration) != std::string::npos;
}

// Not rendered by the browser's default style sheet, or hidden by the page itself.
bool IsHidden(const GumboNode* element)
{
    if (element->type == GUMBO_NODE_TEMPLATE)
        return true;
    if (element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        switch (element->v.element.tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_META:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_TEMPLATE:
            return true;
        case GUMBO_TAG_INPUT: {
            const char* type = Attribute(element, "type");
            return type && LowerNoSpace(type) == "hidden";
        }
        case GUMBO_TAG_UNKNOWN:
            // gumbo has no tag of its own for <dialog>, which is hidden until opened.
            if (LocalName(element) == "dialog" && !Attribute(element, "open"))
                return true;
            break;
        default:
            break;
        }
        if (Attribute(element, "hidden"))
            return true;
    }
    return StyleSays(element, "display:none");
}

// Shown as a box of its own without text of its own in innerText.
bool IsAtomicInline(const GumboNode* element)
{
    if (element->v.element.tag_namespace == GUMBO_NAMESPACE_SVG)
        return element->v.element.tag == GUMBO_TAG_SVG;
    return IsHtmlTag(element, {GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_TEXTAREA, GUMBO_TAG_IFRAME, GUMBO_TAG_VIDEO,
                               GUMBO_TAG_AUDIO, GUMBO_TAG_CANVAS, GUMBO_TAG_EMBED, GUMBO_TAG_OBJECT, GUMBO_TAG_METER,
                               GUMBO_TAG_PROGRESS, GUMBO_TAG_APPLET, GUMBO_TAG_KEYGEN});
}

bool IsBlock(const GumboNode* element)
{
    if (element->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (element->v.element.tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_XMP:
        return true;
    case GUMBO_TAG_UNKNOWN:
        return LocalName(element) == "dialog";
    default:
        return false;
    }
}

// The browser ends a paragraph or a heading with an empty line (their default bottom margins are
// large enough), and the report's word limit counts it.
bool EndsWithEmptyLine(const GumboNode* element)
{
    return IsHtmlTag(element,
                     {GUMBO_TAG_P, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
}

bool IsPreformatted(const GumboNode* element)
{
    return IsHtmlTag(element, {GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_XMP, GUMBO_TAG_PLAINTEXT}) ||
           StyleSays(element, "white-space:pre");
}

const GumboNode* Child(const GumboNode* node, unsigned i)
{
    return static_cast<const GumboNode*>(node->v.element.children.data[i]);
}

bool HasEarlierCell(const GumboNode* cell)
{
    const GumboNode* row = cell->parent;
    if (!row || !IsElement(row))
        return false;
    for (unsigned i = 0; i < cell->index_within_parent; ++i) {
        const GumboNode* sibling = Child(row, i);
        if (IsHtmlTag(sibling, {GUMBO_TAG_TD, GUMBO_TAG_TH}) && !IsHidden(sibling))
            return true;
    }
    return false;
}

bool IsCollapsible(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// innerText as the browser engine of this system (WebKit) produces it: a block begins and ends a
// line, a paragraph or heading is followed by an empty line, table cells are separated by a tab and
// rows by a line break, blank runs collapse across element borders and blanks at the start and end
// of a line go. Line breaks owed at the very start or end of the text are not written; a <br> is.
class TextCollector {
public:
    // Collects the children of element; elements inside are walked with a stack of our own.
    void CollectChildren(const GumboNode* element, bool childPreformatted)
    {
        std::vector<Frame> stack{Frame{element, childPreformatted, ClosedDetails(element)}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const GumboNode* child = NextChild(frame);
            if (!child) {
                if (frame.ownsEnd)
                    EndElement(frame);
                stack.pop_back();
                continue;
            }
            Frame opened{};
            if (Begin(child, frame.childPreformatted, opened))
                stack.push_back(opened);
        }
    }

private:
    struct Frame {
        const GumboNode* element = nullptr;
        bool childPreformatted = false;
        bool closedDetails = false; // only the first <summary> of a closed <details> is shown
        unsigned next = 0;
        bool ownsEnd = false; // the element's own end is owed when its children are done
        bool block = false;
        unsigned shownBefore = 0;
    };

    static bool ClosedDetails(const GumboNode* element)
    {
        return IsHtmlTag(element, {GUMBO_TAG_DETAILS}) && !Attribute(element, "open");
    }

    static const GumboNode* NextChild(Frame& frame)
    {
        const GumboVector& children = frame.element->v.element.children;
        while (frame.next < children.length) {
            auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
            if (!frame.closedDetails)
                return child;
            if (IsHtmlTag(child, {GUMBO_TAG_SUMMARY})) {
                frame.next = children.length;
                return child;
            }
        }
        return nullptr;
    }

    // Text and leaves are collected at once; an element with children to walk fills opened.
    bool Begin(const GumboNode* node, bool preformatted, Frame& opened)
    {
        switch (node->type) {
        case GUMBO_NODE_WHITESPACE:
            // Blanks between the parts of a table are no content of any cell.
            if (node->parent && IsHtmlTag(node->parent, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD,
                                                         GUMBO_TAG_TFOOT, GUMBO_TAG_TR}))
                return false;
            [[fallthrough]];
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            if (preformatted)
                Preformatted(node->v.text.text);
            else
                Normal(node->v.text.text);
            return false;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_DOCUMENT:
            return false;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        }
        if (IsHidden(node))
            return false;
        if (IsHtmlTag(node, {GUMBO_TAG_BR})) {
            LineItem("\r\n", 1);
            return false;
        }
        if (IsAtomicInline(node)) {
            Atom();
            return false;
        }
        opened = Frame{node, preformatted || IsPreformatted(node), ClosedDetails(node)};
        opened.ownsEnd = true;
        opened.block = IsBlock(node) || IsHtmlTag(node, {GUMBO_TAG_TR});
        if (opened.block)
            LineBoundary(m_shown > 0);
        opened.shownBefore = m_shown;
        if (IsHtmlTag(node, {GUMBO_TAG_TD, GUMBO_TAG_TH})) {
            if (HasEarlierCell(node) && m_shown > 0)
                LineItem("\t", 0);
            // A cell is a box of its own: its leading blanks go.
            m_pendingSpace = false;
            m_atLineStart = true;
        }
        return true;
    }

    void EndElement(const Frame& frame)
    {
        // An empty paragraph has no height, so no margin to stand for.
        if (frame.block && EndsWithEmptyLine(frame.element) && m_shown != frame.shownBefore)
            EmptyLineAfter();
        else if (frame.block)
            LineBoundary(m_anyText);
    }

public:
    // The browser writes the line breaks owed after the last text only when something is shown after
    // the element.
    std::string Take(bool shownAfter)
    {
        if (shownAfter)
            for (; m_owedNewlines > 0; --m_owedNewlines)
                m_out += "\r\n";
        return std::move(m_out);
    }

private:
    // trailingNewlines: how many line breaks the text ends with.
    void Emit(std::string_view text, int trailingNewlines)
    {
        if (text.empty())
            return;
        ++m_shown;
        for (; m_owedNewlines > 0; --m_owedNewlines)
            m_out += "\r\n";
        m_out += text;
        m_trailingNewlines = trailingNewlines == static_cast<int>(text.size() / 2) && trailingNewlines > 0
                                 ? m_trailingNewlines + trailingNewlines
                                 : trailingNewlines;
    }

    // A line ends before a block when anything was shown, and after it when text was shown.
    void LineBoundary(bool afterContent)
    {
        m_pendingSpace = false;
        m_atLineStart = true;
        if (afterContent && m_trailingNewlines + m_owedNewlines == 0)
            m_owedNewlines = 1;
    }

    void EmptyLineAfter()
    {
        m_pendingSpace = false;
        m_atLineStart = true;
        if (m_anyText)
            m_owedNewlines += m_trailingNewlines + m_owedNewlines == 0 ? 2 : 1;
    }

    // A <br> or a cell's tab: text of its own that ends the blanks before it.
    void LineItem(std::string_view text, int newlines)
    {
        m_pendingSpace = false;
        Emit(text, newlines);
        m_atLineStart = true;
    }

    // An image or a control: shown, but without text; blanks on both sides of it make one.
    void Atom() { ++m_shown; }

    void EmitText(std::string_view text)
    {
        Emit(text, 0);
        m_anyText = m_anyText || !text.empty();
    }

    void Normal(std::string_view text)
    {
        m_buffer.clear();
        for (char c : text) {
            if (IsCollapsible(c)) {
                if (!m_atLineStart)
                    m_pendingSpace = true;
                continue;
            }
            if (m_pendingSpace)
                m_buffer += ' ';
            m_pendingSpace = false;
            m_atLineStart = false;
            m_buffer += c;
        }
        EmitText(m_buffer);
    }

    void Preformatted(std::string_view text)
    {
        if (text.empty())
            return;
        m_buffer.clear();
        if (m_pendingSpace)
            m_buffer += ' ';
        m_pendingSpace = false;
        int trailing = 0;
        for (char c : text) {
            if (c == '\n') {
                m_buffer += "\r\n";
                ++trailing;
            } else if (c != '\r') {
                m_buffer += c;
                trailing = 0;
            }
        }
        for (; m_owedNewlines > 0; --m_owedNewlines)
            m_out += "\r\n";
        m_out += m_buffer;
        ++m_shown;
        m_trailingNewlines =
            trailing == static_cast<int>(m_buffer.size() / 2) ? m_trailingNewlines + trailing : trailing;
        m_anyText = true;
        m_atLineStart = trailing > 0;
    }

    std::string m_out;
    std::string m_buffer;
    unsigned m_shown = 0;       // pieces shown so far: text, line breaks, images
    int m_owedNewlines = 0;     // line breaks to write before the next text
    int m_trailingNewlines = 0; // line breaks the text written so far ends with
    bool m_anyText = false;
    bool m_pendingSpace = false;
    bool m_atLineStart = true;
};

// True when node or anything inside it would be shown.
bool ShowsAnything(const GumboNode* root, bool rootPreformatted)
{
    std::vector<std::pair<const GumboNode*, bool>> stack{{root, rootPreformatted}};
    while (!stack.empty()) {
        const auto [node, preformatted] = stack.back();
        stack.pop_back();
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            return true;
        case GUMBO_NODE_WHITESPACE:
            if (preformatted)
                return true;
            continue;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_DOCUMENT:
            continue;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        }
        if (IsHidden(node))
            continue;
        if (IsAtomicInline(node) || IsHtmlTag(node, {GUMBO_TAG_BR}))
            return true;
        const bool childPreformatted = preformatted || IsPreformatted(node);
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.emplace_back(static_cast<const GumboNode*>(children.data[i - 1]), childPreformatted);
    }
    return false;
}

} // namespace

bool IsShownAfter(const GumboNode* element)
{
    for (const GumboNode* node = element; node && node->parent && IsElement(node->parent); node = node->parent) {
        const GumboNode* parent = node->parent;
        for (unsigned i = node->index_within_parent + 1; i < parent->v.element.children.length; ++i)
            if (ShowsAnything(Child(parent, i), IsPreformatted(parent)))
                return true;
    }
    return false;
}

namespace {

bool IsRendered(const GumboNode* element)
{
    for (const GumboNode* node = element; node && IsElement(node); node = node->parent)
        if (IsHidden(node))
            return false;
    return true;
}

} // namespace

const char* Attribute(const GumboNode* element, const char* name)
{
    if (!IsElement(element))
        return nullptr;
    const GumboAttribute* attribute = gumbo_get_attribute(&element->v.element.attributes, name);
    return attribute ? attribute->value : nullptr;
}

bool IsHtml(const GumboNode* node, GumboTag tag)
{
    return IsHtmlTag(node, {tag});
}

std::string LocalName(const GumboNode* element)
{
    if (!IsElement(element))
        return {};
    const GumboElement& e = element->v.element;
    GumboStringPiece original = e.original_tag;
    if (original.data && original.length > 0)
        gumbo_tag_from_original_text(&original);
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG && original.length > 0)
        if (const char* svgName = gumbo_normalize_svg_tagname(&original))
            return svgName;
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(e.tag);
    std::string name(original.data ? original.data : "", original.length);
    if (e.tag_namespace == GUMBO_NAMESPACE_HTML)
        name = TextUtil::AsciiLower(name);
    return name;
}

std::string TagName(const GumboNode* element)
{
    std::string name = LocalName(element);
    if (IsElement(element) && element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML)
        std::transform(name.begin(), name.end(), name.begin(), Upper);
    return name;
}

std::string OuterHtml(const GumboNode* node)
{
    std::string out;
    Serialize(node, true, out);
    return out;
}

std::string InnerHtml(const GumboNode* element, const SerializeFilter* filter)
{
    std::string out;
    if (IsElement(element)) {
        // About as long as its source: room for it at once spares the copies of a growing string.
        const GumboElement& source = element->v.element;
        if (source.end_pos.offset > source.start_pos.offset)
            out.reserve(source.end_pos.offset - source.start_pos.offset + 1024);
    }
    if (IsElement(element) || element->type == GUMBO_NODE_DOCUMENT)
        Serialize(element, false, out, filter);
    return out;
}

void AppendChildrenHtml(std::string& out, const GumboNode* parent, unsigned first, unsigned count,
                        const SerializeFilter* filter)
{
    if (!IsElement(parent) && parent->type != GUMBO_NODE_DOCUMENT)
        return;
    const GumboVector& children = ChildrenOf(parent);
    for (unsigned i = first; i - first < count && i < children.length; ++i)
        Serialize(static_cast<const GumboNode*>(children.data[i]), true, out, filter);
}

void AppendStartTag(std::string& out, const GumboNode* element, const SerializeFilter* filter)
{
    if (IsElement(element))
        OpenNode(element, out, filter);
}

void AppendEndTag(std::string& out, const std::string& localName)
{
    out += "</";
    out += localName;
    out += '>';
}

std::string TextContent(const GumboNode* node)
{
    std::string out;
    AppendTextContent(node, out);
    return out;
}

std::string InnerText(const GumboNode* element)
{
    if (!IsElement(element))
        return {};
    // An element the browser does not render answers its text content.
    if (!IsRendered(element))
        return TextContent(element);
    TextCollector collector;
    collector.CollectChildren(
        element, IsPreformatted(element) || [&] {
            for (const GumboNode* p = element->parent; p && IsElement(p); p = p->parent)
                if (IsPreformatted(p))
                    return true;
            return false;
        }());
    return collector.Take(IsShownAfter(element));
}

} // namespace GumboTree
