#include "platform/htmldoc/HtmlPieces.h"

#include "platform/TextUtil.h"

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
                return ReadTag(lt + 2, tag) && (at = tag.after, true);
            }
            if (IsAsciiLetter(c)) {
                tag.end = false;
                return ReadTag(lt + 1, tag) && (at = tag.after, true);
            }
            if (c == '?')
                return false;
            at = lt + 1; // a '<' of the text
        }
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

// Where the body's content begins: just past its <body> tag, read through the head. NoPosition when
// the page does not go that way.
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

// The places after which the content may be cut: past an end tag or a void element that leaves the
// reader's stack of open elements empty. Stops at the first thing it does not follow.
class Cuts {
public:
    Cuts(std::string_view text, std::size_t from) : m_reader(text), m_at(from) {}

    // The next cut at least minimum bytes on; NoPosition when there is none.
    std::size_t Next(std::size_t minimum)
    {
        Tag tag;
        while (!m_stopped && m_reader.Next(m_at, tag)) {
            if (IsStructureName(tag.name))
                break;
            const bool foreign = m_foreign > 0;
            if (tag.end) {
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
                m_open.push_back(tag.name);
                continue;
            }
            if (m_open.empty() && m_at >= minimum)
                return m_at;
        }
        m_stopped = true;
        return NoPosition;
    }

private:
    Reader m_reader;
    std::size_t m_at;
    std::vector<std::string> m_open;
    int m_foreign = 0;
    bool m_stopped = false;
};

using Output = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

Output Parse(const std::string& text, Kind kind)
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

// The probe stands last and alone in the parent, as the parser put it there with nothing reopened
// around it and nothing left open above it.
bool ProbeIsLast(const GumboNode* parent)
{
    const GumboVector& children = parent->v.element.children;
    if (children.length == 0)
        return false;
    auto* last = static_cast<const GumboNode*>(children.data[children.length - 1]);
    return last->type == GUMBO_NODE_ELEMENT && last->v.element.tag == GUMBO_TAG_SPAN &&
           last->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && last->parse_flags == GUMBO_INSERTION_NORMAL &&
           last->v.element.children.length == 0 && last->v.element.attributes.length == 0;
}

} // namespace

bool Visit(std::string_view text, Kind kind, std::size_t partSize,
           const std::function<void(const GumboNode* parent, unsigned count)>& visit)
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
        if (!parent || parent->v.element.children.length != 1 || !ProbeIsLast(parent))
            return false;
    }
    Cuts cuts(text, start);
    std::string part;
    for (;;) {
        const std::size_t cut = cuts.Next(start + partSize);
        const bool last = cut == NoPosition || cut >= text.size();
        part.assign(head);
        part.append(text.substr(start, last ? NoPosition : cut - start));
        if (!last)
            part.append(Probe);
        const Output output = Parse(part, kind);
        const GumboNode* parent = PartParent(output.get(), kind);
        if (!last && (!parent || !ProbeIsLast(parent))) {
            // The parser does not end this part as it began it: the rest is read in one.
            part.assign(head);
            part.append(text.substr(start));
            const Output rest = Parse(part, kind);
            if (const GumboNode* restParent = PartParent(rest.get(), kind))
                visit(restParent, restParent->v.element.children.length);
            return true;
        }
        if (parent)
            visit(parent, parent->v.element.children.length - (last ? 0 : 1));
        if (last)
            return true;
        start = cut;
    }
}

} // namespace HtmlPieces
