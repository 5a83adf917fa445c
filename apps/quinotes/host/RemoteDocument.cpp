/*
 * Builds a read-only HtmlDocument from the page object the extension sends, checking every member
 * strictly, and records commands for the tab to replay. FromJson walks the object's members and
 * hands each one to a FactsReader method. Any unknown member or wrong kind stops it, with the
 * first reason left in the error string. Selection and body text are then converted to CR LF. Exec
 * accepts only a few commands and queues them, and CommandsJson turns that queue into the array
 * sent back with the answer.
 */
#include "apps/quinotes/host/RemoteDocument.h"

#include "platform/htmldoc/StyleSheetLink.h"

#include <cctype>

namespace {
// The browser's innerText ends lines with LF; the document interface promises CR LF.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Inserts CR only before an LF that has none, so "a\nb" becomes "a\r\nb" while an existing
        // "\r\n" is kept; running it twice changes nothing.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Needs exactly six hex digits with no leading '#': "ff00Aa" passes, "#ff00a" and "fff" fail. The
// cast to unsigned char keeps isxdigit defined for bytes above 127.
bool IsHexColour(const std::string& argument)
{
    if (argument.size() != 6)
        return false;
    for (char c : argument)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Holds only the caller's error pointer, which may be null; then a failure shows only as the false
// result. Every method returns false at the first problem, so the reason kept is always the first
// one met.
class FactsReader {
public:
    explicit FactsReader(std::string* error) : m_error(error) {}

    // Returns false so that callers can write return Fail(...) in a single step.
    bool Fail(const std::string& why)
    {
        if (m_error)
            *m_error = why;
        return false;
    }

    bool String(const JsonValue& value, const std::string& name, std::string& out)
    {
        if (!value.IsString())
            return Fail("page." + name + " must be a string");
        out = value.AsString();
        return true;
    }

    // Both members of an item are optional and stay empty when absent, but any other member
    // rejects the whole page. Errors name the path, e.g. "page.images.url must be a string". Items
    // are appended to out.
    bool Linked(const JsonValue& value, const std::string& name, std::vector<HtmlLinkedElement>& out)
    {
        if (!value.IsArray())
            return Fail("page." + name + " must be an array");
        for (const JsonValue& item : value.AsArray()) {
            if (!item.IsObject())
                return Fail("page." + name + " holds objects");
            HtmlLinkedElement element;
            for (const auto& [member, v] : item.AsObject()) {
                if (member == "url") {
                    if (!String(v, name + ".url", element.url))
                        return false;
                } else if (member == "outerHtml") {
                    if (!String(v, name + ".outerHtml", element.outerHtml))
                        return false;
                } else {
                    return Fail("unknown member page." + name + "." + member);
                }
            }
            out.push_back(std::move(element));
        }
        return true;
    }

    bool Children(const JsonValue& value, std::vector<HtmlElementInfo>& out)
    {
        if (!value.IsArray())
            return Fail("page.children must be an array");
        for (const JsonValue& item : value.AsArray()) {
            if (!item.IsObject())
                return Fail("page.children holds objects");
            HtmlElementInfo element;
            for (const auto& [member, v] : item.AsObject()) {
                // The pointer picks which field the string lands in; null means the member is not
                // one of the three allowed.
                std::string* field = member == "tagName"     ? &element.tagName
                                     : member == "innerText" ? &element.innerText
                                     : member == "outerHtml" ? &element.outerHtml
                                                             : nullptr;
                if (!field)
                    return Fail("unknown member page.children." + member);
                if (!String(v, "children." + member, *field))
                    return false;
            }
            // Converted per child once all its members are read, so the child's text matches the
            // CR LF of the body text.
            element.innerText = ToCrLf(element.innerText);
            out.push_back(std::move(element));
        }
        return true;
    }

    // The head's style elements as the tab lists them: {"style": outerHTML} or {"rel", "href" (absolute),
    // "media"} of a link; the markup is made here, in the form of every document.
    bool HeadStyles(const JsonValue& value, std::string& out)
    {
        if (!value.IsArray())
            return Fail("page.headStyles must be an array");
        for (const JsonValue& item : value.AsArray()) {
            if (!item.IsObject())
                return Fail("page.headStyles holds objects");
            // An item may mix members in any order, so they are collected first and the markup is
            // built after the member loop.
            std::string style, rel, href, media;
            bool isStyle = false;
            for (const auto& [member, v] : item.AsObject()) {
                std::string* field = member == "style"   ? &style
                                     : member == "rel"   ? &rel
                                     : member == "href"  ? &href
                                     : member == "media" ? &media
                                                         : nullptr;
                if (!field)
                    return Fail("unknown member page.headStyles." + member);
                if (!String(v, "headStyles." + member, *field))
                    return false;
                // Set by the presence of "style" alone, so {"style": ""} still counts as a style
                // element and adds an empty line.
                isStyle = isStyle || member == "style";
            }
            if (isStyle && (!rel.empty() || !href.empty() || !media.empty()))
                return Fail("page.headStyles: a style element has no rel, href or media");
            if (isStyle)
                out += style + "\n";
            else if (!href.empty() && StyleSheetLink::Applies(rel))
                out += StyleSheetLink::Markup(href, media);
        }
        return true;
    }

private:
    std::string* m_error;
};
} // namespace

std::unique_ptr<RemoteDocument> RemoteDocument::FromJson(const JsonValue& page, std::string* error)
{
    // The reader is created before the kind check so that even this first failure fills in the
    // error string.
    FactsReader read(error);
    if (!page.IsObject()) {
        read.Fail("page must be an object");
        return nullptr;
    }
    auto document = std::unique_ptr<RemoteDocument>(new RemoteDocument);
    RemoteDocument& d = *document;
    // Members are read in the object's order, and absent ones keep their defaults: empty strings
    // and a count of 0. A failure returns null, and the partly filled document is destroyed with
    // its unique_ptr.
    for (const auto& [name, value] : page.AsObject()) {
        bool ok;
        if (name == "url")
            ok = read.String(value, name, d.m_url);
        else if (name == "title")
            ok = read.String(value, name, d.m_title);
        else if (name == "charset")
            ok = read.String(value, name, d.m_charset);
        else if (name == "selectionHtml")
            ok = read.String(value, name, d.m_selectionHtml);
        else if (name == "selectionText")
            ok = read.String(value, name, d.m_selectionText);
        else if (name == "bodyHtml")
            ok = read.String(value, name, d.m_bodyHtml);
        else if (name == "bodyText")
            ok = read.String(value, name, d.m_bodyText);
        else if (name == "images")
            ok = read.Linked(value, name, d.m_images);
        else if (name == "links")
            ok = read.Linked(value, name, d.m_links);
        else if (name == "imageInputs")
            ok = read.Linked(value, name, d.m_imageInputs);
        else if (name == "children")
            ok = read.Children(value, d.m_children);
        else if (name == "headStyles")
            ok = read.HeadStyles(value, d.m_headStyles);
        else if (name == "imgCount") {
            // Must be a non-negative 32-bit integer: 3 is kept, while -1 or "3" fail.
            ok = value.IsInt32() && value.AsInt32() >= 0;
            if (ok)
                d.m_imgCount = value.AsInt32();
            else
                read.Fail("page.imgCount must be a count");
        } else {
            // Fail returns false, so ok is false and the loop returns null just below.
            ok = read.Fail("unknown member page." + name);
        }
        if (!ok)
            return nullptr;
    }
    // The children's innerText was already converted inside Children, so only these two fields
    // remain.
    d.m_selectionText = ToCrLf(d.m_selectionText);
    d.m_bodyText = ToCrLf(d.m_bodyText);
    return document;
}

// Only the colour commands check their argument, which must pass IsHexColour; select-all and
// clear-selection keep whatever argument they are given. A rejected command is not recorded, so
// the tab never sees it.
bool RemoteDocument::Exec(int commandId, const std::string& argument)
{
    switch (commandId) {
    case CmdForeColor:
    case CmdBackColor:
        if (!IsHexColour(argument))
            return false;
        break;
    case CmdSelectAll:
    case CmdClearSelection:
        break;
    default:
        return false;
    }
    m_commands.push_back({commandId, argument});
    return true;
}

// Each item is {"command": id, "argument": text}, in the order Exec accepted them; with no
// commands the result is an empty array.
JsonValue RemoteDocument::CommandsJson() const
{
    JsonValue list(JsonValue::Array{});
    for (const Command& command : m_commands) {
        JsonValue item;
        item.Set("command", command.id);
        item.Set("argument", command.argument);
        list.Push(std::move(item));
    }
    return list;
}
