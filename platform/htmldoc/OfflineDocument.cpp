/*
 * Answers HtmlDocument's questions about a page from gumbo trees of its UTF-8 text. A page of at
 * most twice HtmlPieces::DefaultPartSize is parsed whole in the constructor into an arena. A
 * larger one is parsed only when asked: HeadTree parses the text up to the body for title and base
 * address, BodyHtml and BodyInnerTextStart walk it part by part through HtmlPieces::Visit, and
 * anything else falls back to Tree, which parses it whole without an arena. The destructor frees
 * each tree that no arena holds. VisitBodyChildren works apart from any instance, reading a file
 * in growing chunks and parsing again after each.
 */
#include "platform/htmldoc/OfflineDocument.h"

#include <strings.h>

#include "platform/TextUtil.h"
#include "platform/htmldoc/GumboTree.h"
#include "platform/htmldoc/HtmlBounds.h"
#include "platform/htmldoc/HtmlCharset.h"
#include "platform/htmldoc/HtmlPieces.h"
#include "platform/htmldoc/HtmlScripts.h"
#include "platform/htmldoc/HtmlText.h"
#include "platform/htmldoc/StyleSheetLink.h"
#include "platform/htmldoc/UriReference.h"

#include "platform/htmldoc/GumboArena.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

GumboOutput* Parse(const std::string& text, GumboArena* arena = nullptr)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // parse errors are of no use here and cost time
    // With an arena the tree lives in it and is not handed to gumbo_destroy_output; see the
    // destructor.
    if (arena)
        arena->Use(options);
    return gumbo_parse_with_options(&options, text.data(), text.size());
}

// In document order; visit returning false skips the element's descendants. Walked with a stack of
// our own, since pages nest as deep as they like.
template <class F> void ForEachElement(const GumboNode* root, F&& visit)
{
    // Children are pushed last first, so the first child is popped next: a pre-order walk. The
    // document node itself is never passed to visit, and text, comment and other non-element nodes
    // are skipped.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE && node->type != GUMBO_NODE_DOCUMENT)
            continue;
        if (node->type != GUMBO_NODE_DOCUMENT && !visit(node))
            continue;
        // document.images and document.links do not look into template contents.
        if (node->type == GUMBO_NODE_TEMPLATE)
            continue;
        const GumboVector& children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

const GumboNode* FindFirst(const GumboNode* root, GumboTag tag, const char* withAttribute = nullptr)
{
    // Once an element matches, visit returns false for it and for every node popped after it, so
    // nothing more is pushed and the walk only drains the stack. The match is the first in
    // document order; withAttribute asks only that GumboTree::Attribute find the attribute.
    const GumboNode* found = nullptr;
    ForEachElement(root, [&](const GumboNode* node) {
        if (found)
            return false;
        if (GumboTree::IsHtml(node, tag) && (!withAttribute || GumboTree::Attribute(node, withAttribute)))
            found = node;
        return !found;
    });
    return found;
}

const GumboNode* BodyOf(const GumboOutput* output)
{
    // Only the root element's direct children are searched; a null or non-element root gives null.
    const GumboNode* root = output->root;
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    for (unsigned i = 0; i < root->v.element.children.length; ++i) {
        auto* child = static_cast<const GumboNode*>(root->v.element.children.data[i]);
        if (GumboTree::IsHtml(child, GUMBO_TAG_BODY))
            return child;
    }
    return nullptr;
}

HtmlElementInfo InfoOf(const GumboNode* element)
{
    return {GumboTree::TagName(element), GumboTree::InnerText(element), GumboTree::OuterHtml(element)};
}

bool IsElementNode(const GumboNode* node)
{
    // Template elements count as elements among the body's children, as ForEachElement also visits
    // them.
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool ContainsBodyTag(std::string_view bytes)
{
    // A case-insensitive "<body" prefix: "<BODY class" counts, "</body>" does not. Near the end
    // substr gives fewer than four bytes and the test fails.
    for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
        std::string_view rest = bytes.substr(at + 1, 4);
        if (rest.size() == 4 && (rest[0] | 0x20) == 'b' && (rest[1] | 0x20) == 'o' && (rest[2] | 0x20) == 'd' &&
            (rest[3] | 0x20) == 'y')
            return true;
    }
    return false;
}

bool ContainsBaseTag(std::string_view text)
{
    // The same prefix test for "<base", made on a lower-cased copy of up to four bytes.
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if (TextUtil::AsciiLower(std::string(text.substr(at + 1, 4))) == "base")
            return true;
    return false;
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// document.title: white space stripped and collapsed.
std::string StripAndCollapse(const std::string& text)
{
    // space records white space seen after some text; it is written only before the next other
    // character, so leading and trailing runs vanish: "  a \n b  " gives "a b".
    std::string out;
    bool space = false;
    for (char c : text) {
        if (IsAsciiSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

} // namespace

OfflineDocument::OfflineDocument(std::string text, std::string address, std::string charset)
    : m_text(std::move(text)), m_address(std::move(address)), m_charset(std::move(charset)),
      m_large(m_text.size() > 2 * HtmlPieces::DefaultPartSize)
{
    // A large page gets no tree here; its trees come later from HeadTree, HtmlPieces or Tree.
    if (!m_large) {
        m_arena = std::make_unique<GumboArena>();
        m_output = Parse(m_text, m_arena.get());
    }
}

OfflineDocument::~OfflineDocument()
{
    // A tree made with an arena goes with the arena; one made by Tree without it, and the head
    // tree, are gumbo's to free.
    if (m_output && !m_arena)
        gumbo_destroy_output(&kGumboDefaultOptions, m_output);
    if (m_head)
        gumbo_destroy_output(&kGumboDefaultOptions, m_head);
}

const GumboOutput* OfflineDocument::Tree() const
{
    if (!m_output) {
        // Dropping any arena first keeps the destructor's rule that an output with no arena beside
        // it is freed with gumbo_destroy_output. A failed parse throws; callers inside try blocks
        // turn that into an empty answer.
        m_arena.reset();
        if (!(m_output = Parse(m_text)))
            throw std::bad_alloc();
    }
    return m_output;
}

const GumboOutput* OfflineDocument::HeadTree() const
{
    // Null also when no body start is found; callers then use Tree.
    if (m_output || !m_large)
        return nullptr;
    // Tried at most once, even when it yields nothing. m_bodyStart is set only when a body start
    // is found, and BaseUrl reads it only when m_head is non-null.
    if (!m_headParsed) {
        m_headParsed = true;
        const std::size_t start = HtmlPieces::BodyStart(m_text);
        if (start != std::string::npos) {
            GumboOptions options = kGumboDefaultOptions;
            options.max_errors = 0;
            // Only the bytes before the body start are parsed, with no arena, so the destructor
            // frees this tree.
            m_head = gumbo_parse_with_options(&options, m_text.data(), start);
            m_bodyStart = start;
        }
    }
    return m_head;
}

std::unique_ptr<OfflineDocument> OfflineDocument::FromString(std::string bytes, std::string address,
                                                             std::string charset)
{
    try {
        std::string used;
        // TakeDecoded gives UTF-8 and sets used to the charset it went by, which Charset later
        // reports.
        std::string text = HtmlBounds::Limit(HtmlCharset::TakeDecoded(std::move(bytes), charset, &used));
        auto document =
            std::unique_ptr<OfflineDocument>(new OfflineDocument(std::move(text), std::move(address), std::move(used)));
        // A small page whose parse failed yields null; a large one is kept, since it is parsed
        // only on demand.
        return document->m_output || document->m_large ? std::move(document) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<OfflineDocument> OfflineDocument::FromFile(const std::filesystem::path& path, std::string charset)
{
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return nullptr;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // bad() tells a failed read apart from reaching the end of the file.
        if (in.bad())
            return nullptr;
        return FromString(std::move(bytes), UriReference::FileUrlFromPath(path), std::move(charset));
    } catch (...) {
        return nullptr;
    }
}

const GumboNode* OfflineDocument::Body() const
{
    return BodyOf(Tree());
}

bool OfflineDocument::VisitBodyChildren(const std::filesystem::path& path,
                                        const std::function<bool(const HtmlElementInfo&)>& visit, std::string* title)
{
    try {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file)
            return false;
        std::string bytes;
        bool complete = false;
        size_t chunk = 2048; // the head of a note and its first paragraphs, mostly
        // Each call reads a chunk four times the last: after reads of 2048, 8192 and 32768 bytes
        // the text holds 2048, 10240 and 43008 bytes. A short read marks the file complete; a
        // stream error makes it return false.
        auto readMore = [&] {
            size_t old = bytes.size();
            bytes.resize(old + chunk);
            size_t got = std::fread(bytes.data() + old, 1, chunk, file.get());
            bytes.resize(old + got);
            if (got < chunk)
                complete = true;
            chunk *= 4;
            return !std::ferror(file.get());
        };
        if (!readMore())
            return false;
        // The charset is decided by the head, so read on until the body has begun.
        while (!complete && !ContainsBodyTag(bytes))
            if (!readMore())
                return false;

        size_t handedOut = 0; // body child elements already visited
        bool titleTaken = false;
        for (;;) {
            // Every round decodes and parses all the bytes read so far from the start, by the
            // charset they declare; handedOut keeps elements visited in an earlier round from
            // being handed out again.
            std::string text = HtmlBounds::Limit(HtmlCharset::ToUtf8(bytes, HtmlCharset::Declared(bytes)));
            std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
                Parse(text), [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
            // The title comes from the first parse only, which already holds the head, since
            // reading went on until a body tag appeared or the file ended.
            if (title && !titleTaken) {
                const GumboNode* titleNode = FindFirst(output->document, GUMBO_TAG_TITLE);
                *title = titleNode ? StripAndCollapse(GumboTree::TextContent(titleNode)) : std::string{};
                titleTaken = true;
            }
            const GumboNode* body = BodyOf(output.get());
            // A page with no body has nothing more to visit; that is no failure.
            if (!body)
                return true;
            const GumboVector& nodes = body->v.element.children;
            size_t elementIndex = 0;
            for (unsigned i = 0; i < nodes.length; ++i) {
                auto* node = static_cast<const GumboNode*>(nodes.data[i]);
                if (!IsElementNode(node))
                    continue;
                if (elementIndex++ < handedOut)
                    continue;
                // Past the end of what was read, an element may still be open or be changed by what
                // follows, and its text depends on whether anything shown follows it.
                bool closed = i + 1 < nodes.length && node->v.element.end_pos.offset < text.size() &&
                              GumboTree::IsShownAfter(node);
                // An element not yet known to be final ends this round; more bytes are read and
                // the page is parsed again. Once the file is complete, every element is handed
                // out.
                if (!complete && !closed)
                    break;
                ++handedOut;
                // A visit returning false ends the walk with success.
                if (!visit(InfoOf(node)))
                    return true;
            }
            if (complete)
                return true;
            if (!readMore())
                return false;
        }
    } catch (...) {
        return false;
    }
}

std::string OfflineDocument::BaseUrl() const
{
    const GumboNode* base = nullptr;
    // For a large page the head tree is asked first. The whole page is parsed only when the head
    // has no <base href> and the text after it holds "<base".
    if (const GumboOutput* head = HeadTree()) {
        base = FindFirst(head->document, GUMBO_TAG_BASE, "href");
        // Past the head only a <base> in the body could name another address.
        if (!base && !ContainsBaseTag(std::string_view(m_text).substr(m_bodyStart)))
            return m_address;
    }
    if (!base)
        base = FindFirst(Tree()->document, GUMBO_TAG_BASE, "href");
    if (!base)
        return m_address;
    // The first <base href> in document order wins, resolved against the page's own address.
    return UriReference::Resolve(m_address, GumboTree::Attribute(base, "href"));
}

std::string OfflineDocument::HeadStyles()
{
    std::string styles;
    try {
        const GumboOutput* headTree = HeadTree();
        const GumboNode* head = FindFirst((headTree ? headTree : Tree())->document, GUMBO_TAG_HEAD);
        if (!head)
            return {};
        const std::string base = BaseUrl();
        // Only direct children of the first <head> count, in their order. A <style> is copied as
        // written with a line break after it; a <link> whose rel StyleSheetLink::Applies accepts
        // and whose href is not empty becomes StyleSheetLink markup, its address resolved against
        // the base.
        const GumboVector& children = head->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            auto* node = static_cast<const GumboNode*>(children.data[i]);
            if (GumboTree::IsHtml(node, GUMBO_TAG_STYLE)) {
                styles += GumboTree::OuterHtml(node) + "\n";
                continue;
            }
            if (!GumboTree::IsHtml(node, GUMBO_TAG_LINK))
                continue;
            const char* rel = GumboTree::Attribute(node, "rel");
            const char* href = GumboTree::Attribute(node, "href");
            if (!rel || !href || !*href || !StyleSheetLink::Applies(rel))
                continue;
            const char* media = GumboTree::Attribute(node, "media");
            styles += StyleSheetLink::Markup(UriReference::Resolve(base, href), media ? media : "");
        }
    } catch (...) {
        return {};
    }
    return styles;
}

std::string OfflineDocument::LocationHref()
{
    // The address as given to FromString, or the file: URL, even when a <base> names another;
    // BaseUrl is what addresses resolve against.
    return m_address;
}

std::string OfflineDocument::Title()
{
    try {
        const GumboOutput* head = HeadTree();
        const GumboNode* title = head ? FindFirst(head->document, GUMBO_TAG_TITLE) : nullptr;
        // A page without a title in its head may have one further on.
        if (!title)
            title = FindFirst(Tree()->document, GUMBO_TAG_TITLE);
        return title ? StripAndCollapse(GumboTree::TextContent(title)) : std::string{};
    } catch (...) {
        return {};
    }
}

std::string OfflineDocument::Charset()
{
    return m_charset;
}

std::string OfflineDocument::SelectionHtml()
{
    return {};
}
std::string OfflineDocument::SelectionText()
{
    return {};
}

std::string OfflineDocument::BodyInnerHtml()
{
    return BodyHtml(nullptr);
}

std::string OfflineDocument::BodyInnerHtmlWithoutScripts()
{
    return BodyHtml(&HtmlScripts::Filter());
}

std::string OfflineDocument::BodyHtml(const GumboTree::SerializeFilter* filter)
{
    try {
        // A large page not yet parsed whole is written part by part: HtmlPieces::Visit calls back
        // for runs of children, start tags and end tags, each appended as it comes with the same
        // filter. When Visit returns false, the whole tree is parsed instead.
        if (m_large && !m_output) {
            std::string html;
            // About the page's size: growing a large string by doubling holds it one and a half times
            // over while it is copied; room never written to takes no memory.
            html.reserve(m_text.size() + m_text.size() / 4);
            HtmlPieces::Visitor visitor;
            visitor.children = [&](const GumboNode* parent, unsigned first, unsigned count) {
                GumboTree::AppendChildrenHtml(html, parent, first, count, filter);
            };
            visitor.open = [&](const GumboNode* element) { GumboTree::AppendStartTag(html, element, filter); };
            visitor.close = [&](const std::string& localName) { GumboTree::AppendEndTag(html, localName); };
            if (HtmlPieces::Visit(m_text, HtmlPieces::Kind::Document, HtmlPieces::DefaultPartSize, visitor))
                return html;
        }
        const GumboNode* body = Body();
        return body ? GumboTree::InnerHtml(body, filter) : std::string{};
    } catch (...) {
        return {};
    }
}

std::string OfflineDocument::BodyInnerText()
{
    try {
        const GumboNode* body = Body();
        return body ? GumboTree::InnerText(body) : std::string{};
    } catch (...) {
        return {};
    }
}

std::string OfflineDocument::BodyInnerTextStart(std::size_t length)
{
    try {
        if (m_large && !m_output) {
            // Nodes made before a part that leaves the parser as it found it never change after it: the
            // text of the page up to the first part with text is that part's, up to its last few
            // characters, which depend on what follows.
            constexpr std::size_t Margin = 256;
            std::string text;
            bool answered = false;
            HtmlPieces::Visitor visitor;
            // Climbs from the parent it is given to the enclosing body and takes that body's whole
            // inner text; done then stops the walk once that text is not empty.
            visitor.children = [&](const GumboNode* parent, unsigned, unsigned) {
                if (answered)
                    return;
                const GumboNode* body = parent;
                while (body && !GumboTree::IsHtml(body, GUMBO_TAG_BODY))
                    body = body->parent;
                if (body)
                    text = GumboTree::InnerText(body);
                answered = !text.empty();
            };
            visitor.open = [](const GumboNode*) {};
            visitor.close = [](const std::string&) {};
            visitor.done = [&] { return answered; };
            // The partial text is used only when it runs Margin past length. It is then cut to
            // length plus half the Margin, dropping the tail that later parts could change: for
            // length 1000 it needs 1256 bytes and gives 1128.
            if (HtmlPieces::Visit(m_text, HtmlPieces::Kind::Document, HtmlPieces::DefaultPartSize, visitor) &&
                text.size() >= length + Margin) {
                text.resize(length + Margin / 2);
                return text;
            }
        }
        // Otherwise, and for every small page, the text comes from the whole tree.
        return BodyInnerText();
    } catch (...) {
        return {};
    }
}

std::vector<HtmlElementInfo> OfflineDocument::BodyChildren()
{
    std::vector<HtmlElementInfo> children;
    try {
        const GumboNode* body = Body();
        if (!body)
            return children;
        const GumboVector& nodes = body->v.element.children;
        for (unsigned i = 0; i < nodes.length; ++i) {
            auto* node = static_cast<const GumboNode*>(nodes.data[i]);
            // Text and comment children are left out.
            if (!IsElementNode(node))
                continue;
            children.push_back(InfoOf(node));
        }
    } catch (...) {
        children.clear();
    }
    return children;
}

std::vector<HtmlLinkedElement> OfflineDocument::Images()
{
    std::vector<HtmlLinkedElement> images;
    try {
        std::string base = BaseUrl();
        // Every img outside template contents is listed; one without src gets an empty address.
        ForEachElement(Tree()->document, [&](const GumboNode* node) {
            if (GumboTree::IsHtml(node, GUMBO_TAG_IMG)) {
                const char* src = GumboTree::Attribute(node, "src");
                images.push_back({src ? UriReference::Resolve(base, src) : std::string{}, GumboTree::OuterHtml(node)});
            }
            return true;
        });
    } catch (...) {
        images.clear();
    }
    return images;
}

std::vector<HtmlLinkedElement> OfflineDocument::Links()
{
    std::vector<HtmlLinkedElement> links;
    try {
        std::string base = BaseUrl();
        ForEachElement(Tree()->document, [&](const GumboNode* node) {
            // Only a and area elements that have an href are listed.
            if (GumboTree::IsHtml(node, GUMBO_TAG_A) || GumboTree::IsHtml(node, GUMBO_TAG_AREA))
                if (const char* href = GumboTree::Attribute(node, "href"))
                    links.push_back({UriReference::Resolve(base, href), GumboTree::OuterHtml(node)});
            return true;
        });
    } catch (...) {
        links.clear();
    }
    return links;
}

std::vector<HtmlLinkedElement> OfflineDocument::ImageInputs()
{
    std::vector<HtmlLinkedElement> inputs;
    try {
        std::string base = BaseUrl();
        ForEachElement(Tree()->document, [&](const GumboNode* node) {
            const char* type = GumboTree::IsHtml(node, GUMBO_TAG_INPUT) ? GumboTree::Attribute(node, "type") : nullptr;
            // type is compared without regard to case, so type="IMAGE" counts too.
            if (type && strcasecmp(type, "image") == 0) {
                const char* src = GumboTree::Attribute(node, "src");
                inputs.push_back({src ? UriReference::Resolve(base, src) : std::string{}, GumboTree::OuterHtml(node)});
            }
            return true;
        });
    } catch (...) {
        inputs.clear();
    }
    return inputs;
}

int OfflineDocument::ImgTagCount()
{
    int count = 0;
    // Counts by the same walk as Images, so img elements inside template contents are not counted.
    ForEachElement(Tree()->document, [&](const GumboNode* node) {
        count += GumboTree::IsHtml(node, GUMBO_TAG_IMG) ? 1 : 0;
        return true;
    });
    return count;
}

bool OfflineDocument::DesignMode()
{
    // These change nothing in the document: each command is reported as not done or not supported.
    return false;
}
bool OfflineDocument::SetDesignMode(bool)
{
    return false;
}
bool OfflineDocument::ExecCommand(const std::string&, const std::string&)
{
    return false;
}
std::string OfflineDocument::QueryCommandValue(const std::string&)
{
    return {};
}
bool OfflineDocument::QueryCommandSupported(const std::string&)
{
    return false;
}
bool OfflineDocument::Exec(int, const std::string&)
{
    return false;
}
