#include "capture/note/NoteComposer.h"

#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/TextUtil.h"
#include "platform/Utf.h"
#include "platform/htmldoc/CssReferences.h"
#include "platform/htmldoc/HtmlCharset.h"
#include "platform/htmldoc/HtmlTagRewriter.h"
#include "platform/htmldoc/HtmlText.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/htmldoc/UriReference.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <strings.h>

namespace NoteComposer {
namespace {
using TextUtil::ReplaceAll;
} // namespace

const char* AutoAppendCaption(int mode)
{
    switch (mode) {
    case DoNotAppend:
        return "Do not add to the previously saved note";
    case AppendPerServer:
        return "Add to the previously saved note and create new note on every new server";
    case AppendPerPage:
        return "Add to the previously saved note and create new note on every new page";
    case AppendAlways:
        return "Add to the previously saved note always";
    default:
        return "";
    }
}

bool ModeAppends(int mode, const std::string& prevBaseUrl, const std::string& baseUrl)
{
    switch (mode) {
    case AppendPerServer:
        return strcasecmp(ReportUtils::GetShortURL(prevBaseUrl).c_str(), ReportUtils::GetShortURL(baseUrl).c_str()) ==
               0;
    case AppendPerPage:
        return strcasecmp(prevBaseUrl.c_str(), baseUrl.c_str()) == 0;
    case AppendAlways:
        return true;
    default:
        return false;
    }
}

std::string PreviousFolderUrl(const PreviousNote& prev)
{
    return UriReference::FileUrlFromPath(NoteStore(prev.folderToStore).FolderPath(prev.folder));
}

std::string PreviousBody(PreviousNote& prev, std::string* headStyles)
{
    if (headStyles)
        headStyles->clear();
    const std::string path = NoteStore(prev.folderToStore).NotePath(prev.folder, prev.title);
    std::ifstream in;
    // The previous note's names come from the settings: only a note inside the store is read.
    if (NoteStore::StaysInside(path, prev.folderToStore))
        in.open(path, std::ios::binary);
    if (!in) {
        prev.title.clear();
        prev.folder.clear();
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    if (body.empty())
        return {};
    if (const auto begin = body.find("<BODY>"); begin != std::string::npos) {
        if (headStyles)
            if (auto head = OfflineDocument::FromString(body.substr(0, begin), PreviousFolderUrl(prev)))
                *headStyles = head->HeadStyles();
        body.erase(0, begin + 6);
    }
    if (const auto end = body.find("</BODY>"); end != std::string::npos)
        body.erase(end);
    return body + "<BR>";
}

std::string WithAbsolutePreviousImages(const std::string& body, const PreviousNote& prev)
{
    const std::string folder = NoteStore(prev.folderToStore).FolderPath(prev.folder);
    const std::string absolute = UriReference::FileUrlFromPath(folder + NoteStore::CompanionName(prev.title)) + "/";
    std::vector<std::string> prefixes;
    // Both the "\" of notes made elsewhere and our own "/" name the companion folder.
    for (const std::string& companion : NoteStore::CompanionReferenceNames(prev.title))
        for (const char* separator : {"\\", "/"})
            prefixes.push_back(companion + separator);
    const auto change = [&](const std::string& value) -> std::optional<std::string> {
        for (const std::string& prefix : prefixes)
            if (value.size() > prefix.size() && strncasecmp(value.c_str(), prefix.c_str(), prefix.size()) == 0)
                return absolute + value.substr(prefix.size());
        return std::nullopt;
    };
    const auto css = [&](std::string& text) {
        text = CssReferences::Rewrite(text,
                                      [&](CssReferences::Kind, const std::string& address) { return change(address); });
    };
    // Every place the saver stores a file from: pictures, posters, sources, objects, backgrounds and
    // the url() of style attributes and elements.
    return HtmlTagRewriter::Rewrite(
        body,
        [&](HtmlTagRewriter::Tag& tag) {
            for (const char* attribute : {"src", "srcset", "poster", "data", "background"})
                if (const auto* a = tag.Find(attribute))
                    if (auto value = change(a->value))
                        tag.Set(attribute, std::move(*value));
            if (const auto* a = tag.Find("style")) {
                std::string text = a->value;
                css(text);
                if (text != a->value)
                    tag.Set("style", std::move(text));
            }
        },
        css);
}

std::string ShownPage(const std::string& title, const std::string& charset, const std::string& baseHref,
                      const std::string& content)
{
    // The page's own title, charset and address are outside data: escaped, they stay values.
    std::string shownCharset = charset.empty() ? "unicode" : charset;
    // The text handed over is UTF-8; a charset that is no superset of ASCII cannot be what it is in.
    if (!HtmlCharset::IsAsciiCompatible(shownCharset))
        shownCharset = "utf-8";
    std::string head = "<HTML><HEAD><TITLE>" + HtmlText::Escape(title) + "</TITLE>";
    head += "<meta http-equiv=Content-Type content=\"text/html; charset=" + HtmlText::Escape(shownCharset) + "\">";
    head += "<BASE TARGET=\"_TOP\">";
    if (!baseHref.empty())
        head += "<BASE HREF=\"" + HtmlText::Escape(baseHref) + "\">";
    head += "</HEAD><BODY>";
    // Sized once: a large content is not copied again as the page grows.
    constexpr std::string_view end = "</BODY></HTML>";
    std::string page;
    page.reserve(head.size() + content.size() + end.size());
    page += head;
    page += content;
    page += end;
    return page;
}

std::string PlainTextView(const std::string& innerText)
{
    // innerText ends lines in CR LF: each CR becomes "<BR>", then each "<BR>" gets a line feed in front.
    std::string text = innerText;
    ReplaceAll(text, "\r", "<BR>");
    ReplaceAll(text, "<BR>", "\n<BR>");
    return text;
}

std::string ImagesOnlyView(const std::vector<HtmlLinkedElement>& images)
{
    std::string table = "<TABLE CELLSPACING=5>";
    std::set<std::string> seen;
    for (const auto& image : images) {
        if (!seen.insert(image.url).second)
            continue;
        table += "\r\n<TR><TD>" + image.outerHtml + "</TR></TD>";
    }
    return table + "\r\n</TABLE>";
}

std::string ProposeTitle(const std::string& innerText)
{
    // Counted in characters, not bytes.
    std::u16string text = Utf::ToUtf16(innerText);
    if (text.size() > 50) {
        text.resize(50);
        // Back to the last blank between positions 10 and 50, so that no word is cut in half.
        const auto blank = text.find_last_of(u' ');
        if (blank != std::u16string::npos && blank >= 9)
            text.resize(blank);
    }
    const std::string title(ReportUtils::Trim(
        ReportUtils::MakeValidFileName(ReportUtils::DelSpace1(ReportUtils::TagKiller(Utf::ToUtf8(text))))));
    return title.empty() ? "New note" : title;
}

} // namespace NoteComposer
