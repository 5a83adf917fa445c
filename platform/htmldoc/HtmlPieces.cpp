#include "platform/htmldoc/HtmlPieces.h"

#include "platform/TextUtil.h"
#include "platform/htmldoc/GumboTree.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace HtmlPieces {
namespace {

constexpr std::string_view Probe = "<span></span>";
constexpr std::size_t NoPosition = std::string_view::npos;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsVoidName(std::string_view name)
{
    for (std::string_view v : {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                               "image", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"})
        if (name == v)
            return true;
    return false;
}

// Elements whose content the tokenizer reads as text up to their end tag.
bool IsRawTextName(std::string_view name)
{
    for (std::string_view r : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})
        if (name == r)
            return true;
    return false;
}

// Elements that change how the page around them is read; where they stand, no part is cut.
bool IsStructureName(std::string_view name)
{
    for (std::string_view s : {"html", "head", "body", "frameset", "plaintext"})
        if (name == s)
            return true;
    return false;
}

struct Tag {
    std::string name; // lower case
    bool end = false;
    bool selfClosing = false;
    std::size_t start = NoPosition; // its '<'
    std::size_t after = NoPosition; // just past the '>'
};

// Reads the tags of a text as the tokenizer reads them in its data state. Whatever it is unsure of
// ends the reading: a part is never cut after it.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // The next tag at or after at, skipping text and comments; false when there is none or the text
    // holds something the reader does not follow.
    bool Next(std::size_t& at, Tag& tag)
    {
        for (;;) {
            const std::size_t lt = m_text.find('<', at);
            if (lt == NoPosition || lt + 1 >= m_text.size())
                return false;
            const char c = m_text[lt + 1];
            if (c == '!') {
                if (m_text.substr(lt, 4) != "<!--")
                    return false;
                const std::string_view after = m_text.substr(lt + 4);
                if (after.starts_with(">") || after.starts_with("->"))
                    return false;
                const std::size_t end = m_text.find("-->", lt + 4);
                if (end == NoPosition || m_text.substr(lt + 4, end - lt - 4).find("--!>") != NoPosition)
                    return false;
                at = end + 3;
                continue;
            }
            if (c == '/') {
                if (lt + 2 >= m_text.size() || !IsAsciiLetter(m_text[lt + 2]))
                    return false;
                tag.end = true;
                tag.start = lt;
                return ReadTag(lt + 2, tag) && (at = tag.after, true);
            }
            if (IsAsciiLetter(c)) {
                tag.end = false;
                tag.start = lt;
                return ReadTag(lt + 1, tag) && (at = tag.after, true);
            }
            if (c == '?')
                return false;
            at = lt + 1; // a '<' of the text
        }
    }

    // The tag that begins at at, if one does.
    bool TagAt(std::size_t at, Tag& tag)
    {
        if (at + 2 >= m_text.size() || m_text[at] != '<')
            return false;
        tag.start = at;
        tag.end = m_text[at + 1] == '/';
        const std::size_t name = tag.end ? at + 2 : at + 1;
        return IsAsciiLetter(m_text[name]) && ReadTag(name, tag);
    }

    // Past the end tag of a raw text element, from at; NoPosition when it does not end.
    std::size_t SkipRawText(std::size_t at, const std::string& name) const
    {
        for (std::size_t p = m_text.find("</", at); p != NoPosition; p = m_text.find("</", p + 2)) {
            const std::string_view candidate = m_text.substr(p + 2, name.size());
            if (candidate.size() == name.size() && TextUtil::AsciiLower(std::string(candidate)) == name) {
                const std::size_t next = p + 2 + name.size();
                if (next < m_text.size() && (IsSpace(m_text[next]) || m_text[next] == '/' || m_text[next] == '>')) {
                    const std::size_t close = m_text.find('>', next);
                    // The end tag must be a plain one; quoted attributes in it would need reading.
                    if (close == NoPosition || m_text.substr(next, close - next).find_first_of("\"'=") != NoPosition)
                        return NoPosition;
                    return close + 1;
                }
            }
        }
        return NoPosition;
    }

private:
    bool ReadTag(std::size_t at, Tag& tag)
    {
        const std::size_t size = m_text.size();
        std::size_t p = at;
        while (p < size && !IsSpace(m_text[p]) && m_text[p] != '/' && m_text[p] != '>')
            ++p;
        tag.name = TextUtil::AsciiLower(std::string(m_text.substr(at, p - at)));
        tag.selfClosing = false;
        for (;;) {
            while (p < size && IsSpace(m_text[p]))
                ++p;
            if (p >= size)
                return false;
            if (m_text[p] == '>') {
                tag.after = p + 1;
                return true;
            }
            if (m_text[p] == '/') {
                if (p + 1 < size && m_text[p + 1] == '>') {
                    tag.selfClosing = true;
                    tag.after = p + 2;
                    return true;
                }
                ++p;
                continue;
            }
            // An attribute: its name (a first '=' belongs to it), then maybe a value.
            ++p;
            while (p < size && !IsSpace(m_text[p]) && m_text[p] != '/' && m_text[p] != '>' && m_text[p] != '=')
                ++p;
            std::size_t q = p;
            while (q < size && IsSpace(m_text[q]))
                ++q;
            if (q >= size || m_text[q] != '=')
                continue;
            ++q;
            while (q < size && IsSpace(m_text[q]))
                ++q;
            if (q >= size)
                return false;
            if (m_text[q] == '"' || m_text[q] == '\'') {
                const std::size_t close = m_text.find(m_text[q], q + 1);
                if (close == NoPosition)
                    return false;
                p = close + 1;
            } else {
                while (q < size && !IsSpace(m_text[q]) && m_text[q] != '>')
                    ++q;
                p = q;
            }
        }
    }

    std::string_view m_text;
};

} // namespace

std::size_t BodyStart(std::string_view text)
{
    Reader reader(text);
    std::size_t at = 0;
    // The document type line comes first (its first '>' ends it, quoted or not); the reader takes no
    // other "<!" than comments.
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\xEF\xBB\xBF");
    if (first != NoPosition && text.substr(first, 2) == "<!" && text.substr(first, 4) != "<!--") {
        const std::size_t close = text.find('>', first);
        if (close == NoPosition)
            return NoPosition;
        at = close + 1;
    }
    Tag tag;
    while (reader.Next(at, tag)) {
        if (!tag.end && tag.name == "body")
            return tag.after;
        if (!tag.end && IsRawTextName(tag.name)) {
            at = reader.SkipRawText(at, tag.name);
            if (at == NoPosition)
                return NoPosition;
        } else if (tag.name == "frameset" || tag.name == "plaintext") {
            return NoPosition;
        }
    }
    return NoPosition;
}

namespace {

// Elements a part may stay inside: closing them, or opening what they may hold, never reaches past
// them, and the parser neither moves nor reopens them (no formatting, table or paragraph element).
// A list item closes an open item only up to its list.
bool IsWrapperName(std::string_view name)
{
    for (std::string_view w : {"div", "section", "article", "main", "aside", "header", "footer", "nav", "blockquote",
                               "center", "figure", "address", "details", "ul", "ol", "dl"})
        if (name == w)
            return true;
    return false;
}

// Wrappers entered one inside the other, at most.
constexpr std::size_t MaxNesting = 32;

// What stands between two places the content may be cut: everything after the previous cut up to
// the end of a top-level end tag or void element, with nothing left open.
struct Unit {
    std::size_t end = NoPosition; // the cut; NoPosition: no more
    // When the unit is one element after nothing but white space: its start tag, its content and its
    // end tag.
    bool single = false;
    std::string name;
    std::size_t start = NoPosition;
    std::size_t contentStart = NoPosition;
    std::size_t contentEnd = NoPosition;
    // The element is still open where the reading ends: its content runs to the end of the text.
    bool unclosed = false;
};

// Finds the units of a stretch of content, reading tags with a stack of its own. Stops at the first
// thing it does not follow, and at an end tag of an element opened before the stretch.
class Cuts {
public:
    // documentTop: the stretch is the content of a page's body, so that the page may end and another
    // begin in it.
    Cuts(std::string_view text, std::size_t from, bool documentTop)
        : m_text(text), m_reader(text), m_at(from), m_unitStart(from), m_documentTop(documentTop)
    {
    }

    Unit Next()
    {
        Tag tag;
        Unit unit;
        while (!m_stopped && m_reader.Next(m_at, tag)) {
            const bool foreign = m_foreign > 0;
            // Start tags of the page's own html, head and body inside its content (as a whole page
            // pasted into another gives) are passed over by the parser: they open nothing.
            const bool ignored = !foreign && (tag.end ? tag.name == "head"
                                                      : tag.name == "html" || tag.name == "head" || tag.name == "body");
            if (IsStructureName(tag.name) && !ignored) {
                if (!tag.end || foreign || !m_open.empty() || !m_documentTop ||
                    (tag.name != "body" && tag.name != "html"))
                    break;
                // The page ends and (as pages joined one after the other give) maybe another begins: the
                // parser puts what follows into the same body. Cut only where it reads on in the body as a
                // part does: after the comments, document types and html tags it places outside the body
                // or passes over, before a tag (text would join the text before it; anything else the
                // reader does not take might be a comment).
                m_at = PastPageEnd(m_at);
                if (Tag next; m_at < m_text.size() && !m_reader.TagAt(m_at, next))
                    continue;
                unit.end = m_at;
                m_first = Tag();
                m_unitStart = m_at;
                return unit;
            }
            if (ignored) {
                // neither opens nor closes
            } else if (tag.end) {
                if (m_open.empty() || m_open.back() != tag.name)
                    break;
                if (tag.name == "svg" || tag.name == "math")
                    --m_foreign;
                m_open.pop_back();
            } else if (IsRawTextName(tag.name)) {
                if (foreign || tag.selfClosing)
                    break;
                m_at = m_reader.SkipRawText(m_at, tag.name);
                if (m_at == NoPosition)
                    break;
            } else if (!IsVoidName(tag.name) && !(foreign && tag.selfClosing)) {
                if (tag.name == "svg" || tag.name == "math") {
                    if (tag.selfClosing)
                        continue;
                    ++m_foreign;
                }
                if (m_open.empty()) {
                    m_first = tag;
                    m_firstAlone = m_text.substr(m_unitStart, tag.start - m_unitStart).find_first_not_of(" \t\r\n\f") ==
                                   NoPosition;
                }
                m_open.push_back(tag.name);
                continue;
            }
            if (!m_open.empty())
                continue;
            unit.end = m_at;
            unit.single = tag.end && m_firstAlone && m_first.start != NoPosition;
            if (unit.single) {
                unit.name = m_first.name;
                unit.start = m_first.start;
                unit.contentStart = m_first.after;
                unit.contentEnd = tag.start;
            }
            m_first = Tag();
            m_unitStart = m_at;
            return unit;
        }
        m_stopped = true;
        // An element alone in its unit and open where the reading ends (never closed, or holding what
        // the reader does not follow) is entered all the same: each part inside it is proved by its
        // probe, and what its end tag is followed by is read in one with its last part.
        if (!m_open.empty() && m_foreign == 0 && m_firstAlone && m_first.start != NoPosition) {
            unit.end = m_text.size();
            unit.single = unit.unclosed = true;
            unit.name = m_first.name;
            unit.start = m_first.start;
            unit.contentStart = m_first.after;
            unit.contentEnd = m_text.size();
            m_open.clear(); // handed out once
        }
        return unit;
    }

private:
    std::string_view m_text;
    Reader m_reader;
    std::size_t m_at;
    std::size_t m_unitStart;
    std::vector<std::string> m_open;
    Tag m_first; // the start tag of the unit's first element
    bool m_firstAlone = false;
    int m_foreign = 0;
    bool m_stopped = false;
    bool m_documentTop = false;

    // Past white space, comments, document types, </body>, </html> and <html> tags from at.
    std::size_t PastPageEnd(std::size_t at)
    {
        for (;;) {
            while (at < m_text.size() && IsSpace(m_text[at]))
                ++at;
            const std::string_view rest = m_text.substr(at);
            if (rest.starts_with("<!--")) {
                const std::string_view after = rest.substr(4);
                const std::size_t end = rest.find("-->", 4);
                if (after.starts_with(">") || after.starts_with("->") || end == NoPosition ||
                    rest.substr(4, end - 4).find("--!>") != NoPosition)
                    return at;
                at += end + 3;
                continue;
            }
            if (rest.size() > 9 && TextUtil::AsciiLower(std::string(rest.substr(0, 9))) == "<!doctype") {
                // The first '>' ends it, quoted or not.
                const std::size_t close = rest.find('>');
                if (close == NoPosition)
                    return at;
                at += close + 1;
                continue;
            }
            Tag tag;
            if (!m_reader.TagAt(at, tag) || (tag.end ? tag.name != "body" && tag.name != "html" : tag.name != "html"))
                return at;
            at = tag.after;
        }
    }
};

using Output = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

Output Parse(std::string_view text, Kind kind)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    if (kind == Kind::BodyFragment) {
        options.fragment_context = GUMBO_TAG_BODY;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    return Output(gumbo_parse_with_options(&options, text.data(), text.size()),
                  [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
}

// The element the parts' nodes go into: the body, or the fragment's root.
const GumboNode* PartParent(const GumboOutput* output, Kind kind)
{
    const GumboNode* root = output ? output->root : nullptr;
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    if (kind == Kind::BodyFragment)
        return root;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

const GumboNode* Child(const GumboNode* parent, unsigned index)
{
    const GumboVector& children = parent->v.element.children;
    return index < children.length ? static_cast<const GumboNode*>(children.data[index]) : nullptr;
}

unsigned ChildCount(const GumboNode* parent)
{
    return parent->v.element.children.length;
}

// An element the parser made from its start tag as it stands. An ancestor of a part is ended by the
// end of the part's text, which the flags tell as well.
bool IsPlainElement(const GumboNode* node, std::string_view name, bool endedByText = false)
{
    const int allowed = endedByText ? GUMBO_INSERTION_IMPLICIT_END_TAG : 0;
    if (!node || node->type != GUMBO_NODE_ELEMENT || (node->parse_flags & ~allowed) != 0 ||
        node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    const char* tagName = gumbo_normalized_tagname(node->v.element.tag);
    return tagName && name == tagName;
}

// The probe stands last and alone in the parent, as the parser put it there with nothing reopened
// around it and nothing left open above it.
bool ProbeIsLast(const GumboNode* parent)
{
    const unsigned count = ChildCount(parent);
    const GumboNode* last = count ? Child(parent, count - 1) : nullptr;
    return IsPlainElement(last, "span") && ChildCount(last) == 0 && last->v.element.attributes.length == 0;
}

class Splitter {
public:
    Splitter(std::string_view text, Kind kind, std::size_t partSize, const Visitor& visitor)
        : m_text(text), m_kind(kind), m_partSize(std::max<std::size_t>(partSize, 1)), m_visitor(visitor)
    {
    }

    // Visits the content from start on behind head; false when the page cannot be read in parts.
    bool Run(std::string_view head, std::size_t start)
    {
        m_start = start;
        m_chain.push_back({std::string(head), {}, {}, true});
        try {
            Level(start, m_text.size());
        } catch (const Done&) {
        }
        return true;
    }

private:
    struct Done {};

    struct Ancestor {
        std::string prefix; // the head and the start tags of the ancestors down to this one
        std::string name;
        std::string localName; // as the serializer writes its end tag
        bool opened = false;
    };

    // The stretch [from, to) inside the innermost ancestor. False when the rest of the page was read
    // in one (all is visited then).
    bool Level(std::size_t from, std::size_t to)
    {
        const bool top = m_chain.size() == 1;
        Cuts cuts(m_text, from, top && m_kind == Kind::Document);
        std::size_t at = from;
        for (;;) {
            const Unit unit = cuts.Next();
            // An element left open is worth entering only when large; otherwise the rest is read in one.
            const bool more = unit.end != NoPosition && unit.end <= to && (!unit.unclosed || Large(unit));
            if (more && unit.end - at < m_partSize && !Large(unit))
                continue;
            if (more && Large(unit)) {
                if (unit.start > at && !Part(at, unit.start, true))
                    return Rest(at);
                const Ancestor& parent = m_chain.back();
                m_chain.push_back(
                    {parent.prefix + std::string(m_text.substr(unit.start, unit.contentStart - unit.start)),
                     unit.name,
                     {},
                     false});
                if (!Level(unit.contentStart, unit.contentEnd))
                    return false;
                Close();
                at = unit.end;
                continue;
            }
            if (!more) {
                if (top) {
                    // The rest of the page, its end included, as the whole parse reads it.
                    Rest(at);
                    return false;
                }
                return Part(at, to, true) || Rest(at);
            }
            if (!Part(at, unit.end, true))
                return Rest(at);
            at = unit.end;
        }
    }

    // A single element of many parts' size that a part may stay inside.
    bool Large(const Unit& unit) const
    {
        return unit.single && IsWrapperName(unit.name) && m_chain.size() <= MaxNesting &&
               unit.contentEnd - unit.contentStart > 2 * m_partSize;
    }

    // Parses [from, to) inside the chain with the probe after it; visits its nodes when the parser
    // ends it as it began it.
    bool Part(std::size_t from, std::size_t to, bool probe)
    {
        std::string text = m_chain.back().prefix;
        text.append(m_text.substr(from, to - from));
        if (probe)
            text.append(Probe);
        const Output output = Parse(text, m_kind);
        const GumboNode* node = PartParent(output.get(), m_kind);
        // Each ancestor stands last in its parent, as the parser made it from its start tag.
        for (std::size_t i = 1; node && i < m_chain.size(); ++i) {
            const unsigned count = ChildCount(node);
            node = count ? Child(node, count - 1) : nullptr;
            if (!IsPlainElement(node, m_chain[i].name, true))
                node = nullptr;
        }
        if (!node || !ProbeIsLast(node))
            return false;
        Open(node);
        m_visitor.children(node, 0, ChildCount(node) - 1);
        if (m_visitor.done && m_visitor.done())
            throw Done();
        return true;
    }

    // The page from position from to its end in one, behind the chain: the ancestors are the first
    // children each of the one before, and what follows an ancestor's end comes after it.
    bool Rest(std::size_t from)
    {
        std::string text;
        // From the body's start the page is its own text.
        const bool whole = m_chain.size() == 1 && from == m_start;
        if (!whole) {
            text = m_chain.back().prefix;
            text.append(m_text.substr(from));
        }
        const Output output = Parse(whole ? m_text : std::string_view(text), m_kind);
        std::vector<const GumboNode*> nodes{PartParent(output.get(), m_kind)};
        for (std::size_t i = 1; nodes.back() && i < m_chain.size(); ++i)
            nodes.push_back(Child(nodes.back(), 0));
        if (!nodes.back())
            return false;
        const std::size_t depth = m_chain.size();
        for (std::size_t i = depth; i-- > 0;) {
            Open(nodes[i]);
            const unsigned first = i + 1 < depth ? 1 : 0;
            m_visitor.children(nodes[i], first, ChildCount(nodes[i]) - std::min(first, ChildCount(nodes[i])));
            if (i > 0)
                Close();
        }
        return false;
    }

    // Opens the ancestors not opened yet, from the outermost in, given the innermost's node.
    void Open(const GumboNode* node)
    {
        std::vector<const GumboNode*> nodes;
        for (std::size_t i = m_chain.size(); i-- > 0 && node; node = node->parent)
            nodes.insert(nodes.begin(), node);
        for (std::size_t i = 0; i < m_chain.size() && i < nodes.size(); ++i) {
            Ancestor& ancestor = m_chain[m_chain.size() - nodes.size() + i];
            if (ancestor.opened)
                continue;
            ancestor.opened = true;
            ancestor.localName = GumboTree::LocalName(nodes[i]);
            m_visitor.open(nodes[i]);
        }
    }

    void Close()
    {
        m_visitor.close(m_chain.back().localName);
        m_chain.pop_back();
    }

    std::string_view m_text;
    Kind m_kind;
    std::size_t m_partSize;
    const Visitor& m_visitor;
    std::vector<Ancestor> m_chain;
    std::size_t m_start = 0;
};

} // namespace

bool Visit(std::string_view text, Kind kind, std::size_t partSize, const Visitor& visitor)
{
    std::string_view head;
    std::size_t start = 0;
    if (kind == Kind::Document) {
        start = BodyStart(text);
        if (start == NoPosition)
            return false;
        head = text.substr(0, start);
        // The head alone must give an empty body: text or elements before the <body> tag go into it.
        const Output output = Parse(std::string(head) + std::string(Probe), kind);
        const GumboNode* parent = PartParent(output.get(), kind);
        if (!parent || ChildCount(parent) != 1 || !ProbeIsLast(parent))
            return false;
    }
    return Splitter(text, kind, partSize, visitor).Run(head, start);
}

} // namespace HtmlPieces
