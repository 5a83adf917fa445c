/*
 * Rewrites an HTML page so that the tree a parser builds from it stays within fixed bounds. It
 * does this by following the parts of HTML tree construction that decide nesting: the stack of
 * open elements, scope boundaries, implied ends, implied table parts, foreign SVG and MathML
 * content, and the list of active formatting elements with its re-opening. Limiter walks the page
 * once from left to right, skipping comments, raw text and bogus markup, and updates its model at
 * each start and end tag. A start tag that would pass the depth or formatting-list bound is cut,
 * together with the next end tag of the same name; attributes past the count bound are cut; once
 * the re-opening budget is spent, the pending formatting elements are ended by inserted end tags.
 * The output is built by copying untouched spans between edits, so edits must arrive in page
 * order.
 */
#include "platform/htmldoc/HtmlBounds.h"

#include "platform/TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace HtmlBounds {
namespace {

// The HTML tokenizer's whitespace: space, tab, LF, CR and form feed; vertical tab is not among
// them.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Linear search; the lists are short and fixed.
bool In(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

// Only "h1" to "h6" exactly; "h7" or "h10" fail.
bool IsHeading(std::string_view name)
{
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Elements that never hold others, or that the parser keeps once (html, head, body).
bool IsNeverOpen(std::string_view name)
{
    return In(name, {"area",   "base",  "basefont", "bgsound", "br",     "col",  "embed", "frame",
                     "hr",     "img",   "image",    "input",   "keygen", "link", "meta",  "param",
                     "source", "track", "wbr",      "isindex", "html",   "head", "body",  "frameset"});
}

// Elements whose content is text up to their end tag (in HTML, not in SVG or MathML).
bool IsRawText(std::string_view name)
{
    return In(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
}

// Where an end tag or an implied end stops looking for the element it closes.
bool IsScopeBoundary(std::string_view name)
{
    return In(name, {"applet", "caption", "table", "td", "th", "marquee", "object", "template", "button", "select",
                     "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc"});
}

// Elements whose own end removes the formatting elements opened inside them from re-opening.
bool IsMarker(std::string_view name)
{
    return In(name, {"applet", "caption", "td", "th", "marquee", "object", "template"});
}

bool ClosesParagraph(std::string_view name)
{
    return IsHeading(name) ||
           In(name,
              {"address",   "article",  "aside",      "blockquote", "center",  "details", "dialog", "dir",     "div",
               "dl",        "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup", "main",    "menu",
               "nav",       "ol",       "p",          "section",    "summary", "ul",      "pre",    "listing", "form",
               "plaintext", "table",    "hr",         "xmp",        "li",      "dd",      "dt"});
}

bool IsFormatting(std::string_view name)
{
    return In(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

// HTML start tags that end SVG or MathML content.
bool BreaksOutOfForeign(std::string_view name)
{
    return IsHeading(name) ||
           In(name, {"b",      "big",  "blockquote", "body",  "br",  "center", "code", "dd",    "div",     "dl",
                     "dt",     "em",   "embed",      "head",  "hr",  "i",      "img",  "li",    "listing", "menu",
                     "meta",   "nobr", "ol",         "p",     "pre", "ruby",   "s",    "small", "span",    "strong",
                     "strike", "sub",  "sup",        "table", "tt",  "u",      "ul",   "var"});
}

// Keeps a model of the parser's state while scanning m_page and writes edits to m_out; one
// instance serves one Run.
class Limiter {
public:
    explicit Limiter(std::string_view page) : m_page(page) {}

    // Returns the rewritten page, or an empty string with *changed false when no edit was needed,
    // so the caller can keep the original.
    std::string Run(bool* changed)
    {
        const std::size_t size = m_page.size();
        std::size_t at = 0;
        while (at < size) {
            // A '<' as the last byte cannot begin markup, so the scan ends there as well.
            const std::size_t lt = m_page.find('<', at);
            if (lt == std::string_view::npos || lt + 1 >= size)
                break;
            // Text that is not only whitespace makes the parser re-open closed formatting elements
            // before it; whitespace alone does not.
            if (m_offStack > 0 && HasText(at, lt))
                Reconstruct(at);
            at = Markup(lt);
        }
        *changed = m_changed;
        if (!m_changed)
            return {};
        // Everything after the last edit is copied unchanged.
        m_out.append(m_page.substr(m_copied));
        return std::move(m_out);
    }

private:
    // One entry of the open-element stack.
    struct Open {
        std::string name;
        std::size_t formattingMark = 0; // for markers: the formatting list's length when opened
        std::uint64_t formattingId = 0; // for formatting elements: their entry in the list
    };

    // An entry of the parser's list of active formatting elements.
    struct Formatting {
        std::string signature; // name and attributes
        std::string name;
        std::uint64_t id = 0;
        // False once the element was popped while its entry stayed on the list; such entries are
        // the ones Reconstruct opens again, and m_offStack counts them.
        bool onStack = true;
    };

    // True when [from, to) holds a non-whitespace byte; an empty range gives false.
    bool HasText(std::size_t from, std::size_t to) const
    {
        for (std::size_t i = from; i < to; ++i)
            if (!IsSpace(m_page[i]))
                return true;
        return false;
    }

    // Handles the markup starting at lt; returns where the scan goes on.
    std::size_t Markup(std::size_t lt)
    {
        // Order matters: "<!--" must be tested before the general "<!" bogus-comment case.
        const char next = m_page[lt + 1];
        if (m_page.compare(lt, 4, "<!--") == 0)
            return CommentEnd(lt + 4);
        if (next == '!' || next == '?')
            return BogusEnd(lt + 2);
        if (next == '/') {
            if (lt + 2 < m_page.size() && IsAlpha(m_page[lt + 2]))
                return EndTag(lt);
            return BogusEnd(lt + 2);
        }
        if (IsAlpha(next))
            return StartTag(lt);
        // A '<' followed by anything else (a digit, a space) is plain text; the scan resumes just
        // after it.
        return lt + 1;
    }

    std::size_t CommentEnd(std::size_t from)
    {
        // "<!-->" and "<!--->" are whole comments; "--!>" ends one as "-->" does.
        if (m_page.compare(from, 1, ">") == 0)
            return from + 1;
        if (m_page.compare(from, 2, "->") == 0)
            return from + 2;
        // Each "--" is tried in turn, so in "a--b-->" the first pair fails and the second ends the
        // comment.
        for (std::size_t dash = m_page.find("--", from); dash != std::string_view::npos;
             dash = m_page.find("--", dash + 1)) {
            if (m_page.compare(dash + 2, 1, ">") == 0)
                return dash + 3;
            if (m_page.compare(dash + 2, 2, "!>") == 0)
                return dash + 4;
        }
        // An unclosed comment runs to the end of the page, and nothing after it is markup.
        return m_page.size();
    }

    std::size_t BogusEnd(std::size_t from)
    {
        // Bogus markup ends at the next '>', or at the end of the page when there is none.
        const std::size_t gt = m_page.find('>', from);
        return gt == std::string_view::npos ? m_page.size() : gt + 1;
    }

    std::size_t ReadName(std::size_t at, std::string& name)
    {
        // Reads lower-cased up to whitespace, '/' or '>'; it may read nothing, and reading stops
        // at the end of the page.
        while (at < m_page.size() && !IsSpace(m_page[at]) && m_page[at] != '/' && m_page[at] != '>')
            name += TextUtil::AsciiLower(m_page[at++]);
        return at;
    }

    std::size_t EndTag(std::size_t lt)
    {
        std::string name;
        // Anything between the name and the next '>' is ignored, as for end-tag attributes.
        const std::size_t after = BogusEnd(ReadName(lt + 2, name));
        // End tags pair with dropped start tags by name count, not by position: after two dropped
        // "div" tags, the next two "</div>" are cut as well.
        if (auto dropped = m_dropped.find(name); dropped != m_dropped.end() && dropped->second > 0) {
            --dropped->second;
            Cut(lt, after);
            return after;
        }
        // A formatting end tag removes the latest list entry of that name even when the element is
        // no longer open, so it is not re-opened later.
        if (IsFormatting(name))
            ForgetFormatting(name);
        // An end tag whose element is hidden behind a scope boundary, or not open at all, changes
        // nothing.
        if (const int open = InScope(name); open >= 0)
            PopTo(static_cast<std::size_t>(open));
        return after;
    }

    std::size_t StartTag(std::size_t lt)
    {
        std::string name;
        std::size_t at = ReadName(lt + 1, name);
        std::string attributes;
        bool selfClosing = false;
        bool fontAttribute = false;
        std::size_t count = 0;
        // Spans are collected in page order and cut only after the tag itself has been handled.
        std::vector<std::pair<std::size_t, std::size_t>> cuts; // attributes past the bound
        const std::size_t size = m_page.size();
        for (;;) {
            while (at < size && IsSpace(m_page[at]))
                ++at;
            if (at >= size)
                return size; // a tag cut by the end of the page is no tag
            if (m_page[at] == '>') {
                ++at;
                break;
            }
            if (m_page[at] == '/') {
                ++at;
                if (at < size && m_page[at] == '>') {
                    selfClosing = true;
                    ++at;
                    break;
                }
                continue;
            }
            const std::size_t start = at;
            std::string attribute;
            attribute += TextUtil::AsciiLower(m_page[at++]); // a first "=" belongs to the name
            while (at < size && !IsSpace(m_page[at]) && m_page[at] != '/' && m_page[at] != '>' && m_page[at] != '=')
                attribute += TextUtil::AsciiLower(m_page[at++]);
            // When no "=" follows, the attribute ends at its name, and the whitespace after it is
            // scanned again as separator.
            std::size_t valueEnd = at;
            std::size_t look = at;
            while (look < size && IsSpace(m_page[look]))
                ++look;
            if (look < size && m_page[look] == '=') {
                ++look;
                while (look < size && IsSpace(m_page[look]))
                    ++look;
                if (look < size && (m_page[look] == '"' || m_page[look] == '\'')) {
                    const std::size_t close = m_page.find(m_page[look], look + 1);
                    // An unclosed quote makes the rest of the page part of the tag, so the scan
                    // stops.
                    if (close == std::string_view::npos)
                        return size;
                    look = close + 1;
                } else {
                    while (look < size && !IsSpace(m_page[look]) && m_page[look] != '>')
                        ++look;
                }
                valueEnd = look;
            }
            at = valueEnd;
            // With a bound of, say, 2, the third and later attributes are cut, but their names and
            // values are still parsed to find where the tag ends.
            if (++count > MaxAttributes) {
                cuts.emplace_back(start, valueEnd);
                continue;
            }
            // A font start tag with color, face or size leaves SVG or MathML content.
            if (attribute == "color" || attribute == "face" || attribute == "size")
                fontAttribute = true;
            // The signature holds each attribute as written, value and quotes included, so equal
            // attributes written differently count as different.
            if (IsFormatting(name))
                attributes.append(m_page.substr(start, valueEnd - start)).push_back(' ');
        }
        // Opened may insert end tags at lt, so the attribute cuts, which lie further on, must come
        // after it; a dropped tag is already cut whole.
        if (Opened(lt, at, name, attributes, selfClosing, fontAttribute))
            for (const auto& [from, to] : cuts)
                Cut(from, to);
        // Inside svg or math, a title or style is an ordinary element, not raw text.
        if (!InForeign() && IsRawText(name) && !selfClosing)
            return RawTextEnd(at, name);
        // Everything after a plaintext start tag is text, so the scan ends.
        if (!InForeign() && name == "plaintext")
            return size;
        return at;
    }

    std::size_t RawTextEnd(std::size_t from, const std::string& name)
    {
        // Looks for "</" plus the name in any case, followed by whitespace, '/', '>' or the end of
        // the page; "</scripts" does not match "script".
        for (std::size_t at = m_page.find("</", from); at != std::string_view::npos; at = m_page.find("</", at + 2)) {
            bool same = at + 2 + name.size() <= m_page.size();
            for (std::size_t i = 0; same && i < name.size(); ++i)
                same = TextUtil::AsciiLower(m_page[at + 2 + i]) == name[i];
            if (!same)
                continue;
            const std::size_t after = at + 2 + name.size();
            if (after >= m_page.size() || IsSpace(m_page[after]) || m_page[after] == '/' || m_page[after] == '>')
                return at;
        }
        return m_page.size();
    }

    // False when the tag is dropped.
    bool Opened(std::size_t lt, std::size_t after, const std::string& name, const std::string& attributes,
                bool selfClosing, bool fontAttribute)
    {
        // InForeign can only be true with svg or math open, so Topmost is never -1 here; the pop
        // includes that svg or math element.
        if (InForeign()) {
            if (BreaksOutOfForeign(name) || (name == "font" && fontAttribute))
                PopTo(static_cast<std::size_t>(Topmost({"svg", "math"})));
            else if (selfClosing)
                return true;
        }
        // Void elements and html, head and body never go on the stack, so they neither add depth
        // nor close implied elements.
        if (IsNeverOpen(name)) {
            if (Reconstructs(name))
                Reconstruct(lt);
            return true;
        }
        // Implied ends come first, so that implied table parts and the depth check see the stack
        // as the parser would have it.
        CloseImplied(name);
        OpenImpliedTableParts(name);
        if (Reconstructs(name))
            Reconstruct(lt);
        // The depth is checked after the implied ends, so a tag that first closes its sibling (a
        // second li, say) is not counted as nesting.
        if (m_stack.size() >= MaxDepth) {
            Drop(lt, after, name);
            return false;
        }
        std::uint64_t id = 0;
        // AddFormatting never returns 0 for an entry it added, since ids count from 1.
        if (IsFormatting(name) && (id = AddFormatting(name, name + ' ' + attributes)) == 0) {
            Drop(lt, after, name);
            return false;
        }
        Push(name, id);
        return true;
    }

    // Start tags before which the parser re-opens the formatting elements that blocks closed.
    static bool Reconstructs(const std::string& name)
    {
        return !ClosesParagraph(name) &&
               !In(name, {"table", "caption", "colgroup", "col",  "tbody",    "thead",    "tfoot",    "tr",
                          "td",    "th",      "html",     "head", "body",     "frameset", "script",   "style",
                          "title", "meta",    "link",     "base", "template", "textarea", "noscript", "noframes"});
    }

    // Before the markup or text at "at": the closed formatting elements open again. Past the budget
    // they are ended there instead, by an end tag of their own, which takes them off the list.
    void Reconstruct(std::size_t at)
    {
        // Only entries after the latest open marker are re-opened or ended; those before it belong
        // to an enclosing cell or object.
        const std::size_t from = m_markerMarks.empty() ? 0 : m_markerMarks.back();
        // The budget counts every re-opening in the page, so once it is spent each later
        // reconstruction ends the elements instead.
        if (m_reconstructed >= MaxReopened) {
            std::string ends;
            for (std::size_t i = m_formatting.size(); i > from; --i) {
                const Formatting& entry = m_formatting[i - 1];
                // An end tag reaches only the latest entry of its name; going from the end, an
                // entry is ended only when no later entry shares its name, and removing it lets an
                // earlier one of that name qualify further down.
                if (entry.onStack || LastNamed(entry.name) != i - 1)
                    continue;
                ends += "</" + entry.name + ">";
                RemoveFormattingAt(i - 1);
            }
            // The inserted end tags go into the output only; they are not scanned, so the model is
            // updated here directly.
            Insert(at, ends);
            return;
        }
        // Entries are re-opened in list order, oldest first, with their ids, so a later pop can
        // find them again.
        for (std::size_t i = from; i < m_formatting.size() && m_offStack > 0; ++i) {
            Formatting& entry = m_formatting[i];
            if (entry.onStack)
                continue;
            entry.onStack = true;
            --m_offStack;
            ++m_reconstructed;
            Push(entry.name, entry.id);
        }
    }

    // Returns m_formatting.size() when no entry has the name.
    std::size_t LastNamed(const std::string& name) const
    {
        for (std::size_t i = m_formatting.size(); i > 0; --i)
            if (m_formatting[i - 1].name == name)
                return i - 1;
        return m_formatting.size();
    }

    // A row outside a row group, or a cell outside a row, opens the part the parser supplies.
    void OpenImpliedTableParts(const std::string& name)
    {
        // Example: "<table><td>" leaves table, tbody, tr and td open.
        const bool cell = name == "td" || name == "th";
        if (!cell && name != "tr")
            return;
        const int table = Topmost({"table"});
        if (table < 0)
            return;
        // Topmost returns -1 when there is none, which is below any table index.
        if (Topmost({"tbody", "thead", "tfoot"}) < table)
            Push("tbody");
        if (cell && Topmost({"tr"}) < table)
            Push("tr");
    }

    // Start tags that end open elements of their own kind.
    void CloseImplied(const std::string& name)
    {
        // A block closes an open p only when no scope boundary lies above that p.
        if (ClosesParagraph(name))
            CloseIfAbove("p", Boundary());
        // The floor keeps a li in a nested list from closing the outer list's li.
        if (name == "li")
            CloseIfAbove("li", std::max(Boundary(), Topmost({"ul", "ol"})));
        else if (name == "dd" || name == "dt")
            CloseNearestAbove({"dd", "dt"}, std::max(Boundary(), Topmost({"dl"})));
        else if (IsHeading(name) && !m_stack.empty() && IsHeading(m_stack.back().name))
            PopTo(m_stack.size() - 1);
        else if (name == "option" || name == "optgroup") {
            if (!m_stack.empty() && m_stack.back().name == "option")
                PopTo(m_stack.size() - 1);
            if (name == "optgroup" && !m_stack.empty() && m_stack.back().name == "optgroup")
                PopTo(m_stack.size() - 1);
        } else if (name == "tr")
            CloseNearestAbove({"tr"}, Topmost({"table"}));
        else if (name == "td" || name == "th")
            CloseNearestAbove({"td", "th"}, std::max(Topmost({"table"}), Topmost({"tr"})));
        else if (name == "tbody" || name == "thead" || name == "tfoot")
            CloseNearestAbove({"tbody", "thead", "tfoot"}, Topmost({"table"}));
        else if (name == "a" || name == "nobr" || name == "button") {
            // A new a, nobr or button first ends an open one of the same kind, so these never nest
            // in each other.
            ForgetFormatting(name);
            if (const int open = InScope(name); open >= 0)
                PopTo(static_cast<std::size_t>(open));
        }
    }

    // Pops the latest element named name, with everything above it, when it lies above floor; -1
    // as floor means no limit.
    void CloseIfAbove(const char* name, int floor)
    {
        const int open = Topmost({name});
        if (open >= 0 && open > floor)
            PopTo(static_cast<std::size_t>(open));
    }

    // Closes the nearest element among names, for example the latest dd or dt, when it lies above
    // floor.
    void CloseNearestAbove(std::initializer_list<const char*> names, int floor)
    {
        int open = -1;
        for (const char* n : names)
            open = std::max(open, Topmost({n}));
        if (open >= 0 && open > floor)
            PopTo(static_cast<std::size_t>(open));
    }

    // The open element an end tag closes: the nearest of that name not hidden behind a scope boundary.
    int InScope(const std::string& name)
    {
        const int open = Topmost({name.c_str()});
        if (open < 0)
            return -1;
        // An element that is itself the boundary is still in scope: "</td>" reaches the open td.
        return open >= Boundary() ? open : -1;
    }

    // Index of the latest open scope boundary, svg and math included, or -1 when none.
    int Boundary() const { return m_boundaries.empty() ? -1 : m_boundaries.back(); }

    // Index of the latest open element with any of these names, or -1; reads m_positions, so no
    // stack walk is needed.
    int Topmost(std::initializer_list<const char*> names) const
    {
        int top = -1;
        for (const char* n : names)
            if (auto found = m_positions.find(n); found != m_positions.end() && !found->second.empty())
                top = std::max(top, found->second.back());
        return top;
    }

    bool InForeign() const
    {
        // The counter lets the common case of no open svg or math skip the lookups.
        if (m_foreignOpen == 0)
            return false;
        const int foreign = Topmost({"svg", "math"});
        if (foreign < 0)
            return false;
        // Inside an HTML integration point the HTML rules hold again.
        return Topmost({"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}) < foreign;
    }

    // Every structure indexed by stack position is updated here and unwound in PopTo; both must
    // stay in step.
    void Push(const std::string& name, std::uint64_t formattingId = 0)
    {
        const int index = static_cast<int>(m_stack.size());
        // A marker records the list's length, so that when it is popped the entries opened inside
        // it can be removed.
        m_stack.push_back({name, IsMarker(name) ? m_formatting.size() : 0, formattingId});
        if (IsMarker(name))
            m_markerMarks.push_back(m_formatting.size());
        m_positions[name].push_back(index);
        if (IsScopeBoundary(name) || name == "svg" || name == "math")
            m_boundaries.push_back(index);
        if (name == "svg" || name == "math")
            ++m_foreignOpen;
    }

    // Pops the element at index and everything above it.
    void PopTo(std::size_t index)
    {
        // An index past the top is ignored, so callers can pass -1 cast to size_t.
        if (index >= m_stack.size())
            return;
        while (m_stack.size() > index) {
            Open& top = m_stack.back();
            const int position = static_cast<int>(m_stack.size()) - 1;
            // Indices in each name's vector rise with the stack, so the last one is the top
            // element.
            m_positions[top.name].pop_back();
            if (!m_boundaries.empty() && m_boundaries.back() == position)
                m_boundaries.pop_back();
            if (top.name == "svg" || top.name == "math")
                --m_foreignOpen;
            // A popped formatting element keeps its list entry but is marked off the stack,
            // waiting to be re-opened.
            if (top.formattingId != 0)
                for (Formatting& entry : m_formatting)
                    if (entry.id == top.formattingId && entry.onStack) {
                        entry.onStack = false;
                        ++m_offStack;
                    }
            // Popping a marker removes every entry added since it was opened, open or not.
            if (IsMarker(top.name)) {
                while (m_formatting.size() > top.formattingMark)
                    RemoveFormattingAt(m_formatting.size() - 1);
                if (!m_markerMarks.empty())
                    m_markerMarks.pop_back();
            }
            m_stack.pop_back();
        }
    }

    // The parser re-opens formatting elements left open in every new block, at most three alike.
    // Returns the new entry's id; 0 when the list is full.
    std::uint64_t AddFormatting(const std::string& name, const std::string& signature)
    {
        // Only entries after the latest marker count as alike.
        const std::size_t from = m_markerMarks.empty() ? 0 : m_markerMarks.back();
        std::size_t alike = 0, earliest = 0;
        for (std::size_t i = m_formatting.size(); i > from; --i)
            if (m_formatting[i - 1].signature == signature) {
                ++alike;
                earliest = i - 1;
            }
        // Example: after three "<b class=x>" entries, a fourth removes the earliest, so the list
        // keeps at most three alike.
        if (alike >= 3)
            RemoveFormattingAt(earliest);
        // The alike entry is removed first, so a full list can still take a fourth copy of an
        // element.
        if (m_formatting.size() >= MaxOpenFormatting)
            return 0;
        // Ids start at 1, so 0 stays free to mean no entry.
        m_formatting.push_back({signature, name, ++m_nextId, true});
        return m_nextId;
    }

    // Removes only the latest entry with the name, searching the whole list, markers included.
    void ForgetFormatting(const std::string& name)
    {
        for (std::size_t i = m_formatting.size(); i > 0; --i)
            if (m_formatting[i - 1].name == name) {
                RemoveFormattingAt(i - 1);
                return;
            }
    }

    void RemoveFormattingAt(std::size_t i)
    {
        // Removing an off-stack entry must lower m_offStack, or Run would keep looking for text to
        // reconstruct before.
        if (!m_formatting[i].onStack)
            --m_offStack;
        m_formatting.erase(m_formatting.begin() + static_cast<std::ptrdiff_t>(i));
    }

    void Drop(std::size_t from, std::size_t to, const std::string& name)
    {
        // The count lets EndTag cut as many later end tags of this name.
        ++m_dropped[name];
        Cut(from, to);
    }

    // Copies the page up to at and then the text; at must not come before m_copied.
    void Insert(std::size_t at, std::string_view text)
    {
        if (text.empty())
            return;
        m_changed = true;
        m_out.append(m_page.substr(m_copied, at - m_copied));
        m_out.append(text);
        m_copied = at;
    }

    // Copies the page up to from and skips to to; spans must come in page order and not overlap.
    void Cut(std::size_t from, std::size_t to)
    {
        m_changed = true;
        m_out.append(m_page.substr(m_copied, from - m_copied));
        m_copied = to;
    }

    std::string_view m_page;
    std::string m_out;
    // How much of m_page has been copied or skipped into m_out.
    std::size_t m_copied = 0;
    bool m_changed = false;
    std::vector<Open> m_stack;
    std::unordered_map<std::string, std::vector<int>> m_positions; // name -> its indices in the stack
    int m_foreignOpen = 0;                                         // svg and math elements open
    std::vector<int> m_boundaries;                                 // indices of scope boundaries
    std::unordered_map<std::string, int> m_dropped;                // start tags dropped, by name
    std::vector<Formatting> m_formatting;                          // active formatting elements
    std::vector<std::size_t> m_markerMarks;                        // the list's length when each open marker was opened
    std::size_t m_offStack = 0;                                    // entries of the list whose element was closed
    // Last id handed out; ids rise from 1 and are never reused.
    std::uint64_t m_nextId = 0;
    std::size_t m_reconstructed = 0; // formatting elements opened again so far
};

} // namespace

// The Limiter views page, which stays alive until Run returns; when nothing changes, the original
// string is returned as it came.
std::string Limit(std::string page, bool* changed)
{
    bool limited = false;
    std::string out = Limiter(page).Run(&limited);
    if (changed)
        *changed = limited;
    return limited ? std::move(out) : std::move(page);
}

// Leaves limited empty when the page needed no change, and returns whether it did.
bool Bounded(std::string_view page, std::string& limited)
{
    bool changed = false;
    limited = Limiter(page).Run(&changed);
    return changed;
}

} // namespace HtmlBounds
