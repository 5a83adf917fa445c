#include "RepGenerator.h"

#include "DebugM.h"
#include "HtmlCharset.h"
#include "HtmlText.h"
#include "OfflineDocument.h"
#include "RegionalFormats.h"
#include "ReportUtils.h"
#include "TempReport.h"
#include "UriReference.h"
#include "Utf.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LineBreak = "\r\n";

bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlankChar(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankChar(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

// Every occurrence of placeholder replaced by value; the text is copied only when it holds one.
void ReplaceAll(std::string& text, std::string_view placeholder, std::string_view value)
{
    size_t at = text.find(placeholder);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size() + value.size());
    size_t start = 0;
    for (; at != std::string::npos; at = text.find(placeholder, start)) {
        out.append(text, start, at - start);
        out += value;
        start = at + placeholder.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

std::string Escaped(const std::string& value) { return HtmlText::Escape(value); }

// Plain text in HTML: escaped, its line breaks made <BR>.
std::string PlainToHtml(const std::string& text)
{
    std::string escaped = HtmlText::Escape(text);
    if (escaped.find("\r\n") == std::string::npos)
        return escaped;
    return ReportUtils::PlainTextToHTML(Utf::ToUtf16(escaped));
}

std::string CaseFolded(const std::string& text)
{
    std::unique_ptr<gchar, decltype(&g_free)> folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())),
                                                     &g_free);
    return folded ? std::string(folded.get()) : text;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// Lines of a text as views: CR, LF and CR LF each end a line; a final line break adds no line.
std::vector<std::string_view> LineViews(std::string_view text)
{
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 40 + 1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// A relative reference begins at the start of an attribute value or of a word.
bool StartsReference(const std::string& text, size_t at)
{
    if (at == 0)
        return true;
    char before = text[at - 1];
    return before == '"' || before == '\'' || before == '=' || before == '(' || before == ',' || before == '>' ||
           IsBlankChar(before);
}

// "Trip.files/a.jpg" (or with a backslash) becomes the same reference with the note folder's address
// in front of it, so that the images show from a report written elsewhere.
void MakeImagePathsAbsolute(std::string& block, const fs::path& notePath)
{
    fs::path companion = notePath;
    companion.replace_extension(".files");
    std::error_code error;
    if (!fs::is_directory(companion, error))
        return;
    const std::string folderAddress =
        HtmlText::Escape(UriReference::FileUrlFromPath(notePath.parent_path()) + "/");
    const std::string name = notePath.stem().string() + ".files";
    for (char delimiter : {'/', '\\'}) {
        const std::string relative = name + delimiter;
        std::string out;
        size_t start = 0;
        for (size_t at = block.find(relative); at != std::string::npos; at = block.find(relative, at + 1)) {
            if (!StartsReference(block, at))
                continue;
            out.append(block, start, at - start);
            out += folderAddress;
            start = at;
        }
        if (start > 0) {
            out.append(block, start, std::string::npos);
            block = std::move(out);
        }
    }
}

} // namespace

TRepGenerator::TRepGenerator() = default;

void TRepGenerator::Cancel() { m_cancelled = true; }

void TRepGenerator::UseFolderReportSettings()
{
    WordsLimit = 0;
    CommentsWordLimit = 0;
    LimitTextSize = false;
    LimitComments = false;
    GenerateToc = true;
    TocPos = 0;
    GenerateRefList = true;
    RefListPos = 1;
    RemoveHTMLFormatting = false;
    IncludeImages = true;
}

std::string TRepGenerator::TemplatePath(const std::string& appPath, ReportUtils::TemplateKind kind,
                                        const std::string& name)
{
    const std::string folder =
        appPath + (kind == ReportUtils::TemplateKind::Notes ? "Templates/notes/" : "Templates/reports/");
    std::error_code error;
    if (!name.empty() && fs::is_regular_file(folder + name + ".html", error))
        return folder + name + ".html";
    return folder + "Simple.html";
}

bool TRepGenerator::IsSeparator(char c)
{
    switch (c) {
    case '\n':
    case '\r':
    case ' ':
    case '!':
    case '"':
    case '\'':
    case ',':
    case '-':
    case '.':
    case '/':
    case ';':
    case '?': return true;
    default: return false;
    }
}

std::string TRepGenerator::Section::Text() const
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += LineBreak;
        text += lines[i];
    }
    return text;
}

bool TRepGenerator::Initialize(const std::string& templatePath, const std::string& title, const std::string& author,
                               const std::string& authorUrl, const std::string& authorOrganization,
                               const std::string& keywords, const std::string& comments, const std::string& date,
                               const std::string& time)
{
    try {
        std::error_code error;
        if (!fs::is_regular_file(templatePath, error))
            return false;
        const std::string bytes = ReadBytes(templatePath);
        const std::vector<std::string> lines =
            ReportUtils::SplitLines(HtmlCharset::ToUtf8(bytes, HtmlCharset::Declared(bytes)));
        if (lines.empty())
            return false;

        auto cut = [&](Section& section, std::string_view begin, std::string_view end) {
            section.found = ReportUtils::GetByTemplate(begin, end, lines, ReportUtils::TemplateMode::Inside,
                                                       &section.lines);
            return section.found;
        };
        bool any = cut(m_header, "<!--HEADER_BEGIN-->", "<!--HEADER_END-->");
        any = cut(m_note, "<!--NOTE_BEGIN-->", "<!--NOTE_END-->") || any;
        if (!NoteOnly) {
            any = cut(m_footer, "<!--FOOTER_BEGIN-->", "<!--FOOTER_END-->") || any;
            if (cut(m_refHead, "<!--REFLIST_BEGIN-->", "<!--REFLISTITEM_BEGIN-->")) {
                any = true;
                any = cut(m_refItem, "<!--REFLISTITEM_BEGIN-->", "<!--REFLISTITEM_END-->") || any;
                any = cut(m_refTail, "<!--REFLISTITEM_END-->", "<!--REFLIST_END-->") || any;
            }
            if (cut(m_tocHead, "<!--TOCBEGIN-->", "<!--TOCITEMBEGIN-->")) {
                any = true;
                any = cut(m_tocItem, "<!--TOCITEMBEGIN-->", "<!--TOCITEMEND-->") || any;
                any = cut(m_tocTail, "<!--TOCITEMEND-->", "<!--TOCEND-->") || any;
            }
        }
        if (!m_refHead.found || NoteOnly)
            GenerateRefList = false;
        if (!m_tocHead.found || NoteOnly)
            GenerateToc = false;
        if (!any)
            return false;

        auto fill = [&](const Section& section) {
            std::string text = section.Text();
            ReplaceAll(text, "#HEADER_TITLE#", Escaped(title));
            ReplaceAll(text, "#HEADER_AUTHOR#", Escaped(author));
            ReplaceAll(text, "#HEADER_AUTHORORG#", Escaped(authorOrganization));
            ReplaceAll(text, "#HEADER_AUTHORURL#", Escaped(authorUrl));
            ReplaceAll(text, "#HEADER_KEYWORDS#", Escaped(keywords));
            ReplaceAll(text, "#HEADER_COMMENTS#", Escaped(comments));
            ReplaceAll(text, "#HEADER_DATE#", Escaped(date));
            ReplaceAll(text, "#HEADER_TIME#", Escaped(time));
            return text;
        };
        m_filledHeader = fill(m_header);
        m_filledFooter = fill(m_footer);
        m_noteTemplate = m_note.Text();
        return true;
    } catch (...) {
        DebugM::Log("TRepGenerator.Initialize");
        return false;
    }
}

std::string TRepGenerator::TextPathContent(const std::string& notePath)
{
    const std::string bytes = ReadBytes(notePath);
    const std::string text = HtmlCharset::ToUtf8(bytes, HtmlCharset::Declared(bytes));
    const std::vector<std::string_view> lines = LineViews(text);

    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (EqualsNoCase(Trimmed(lines[i]), "<BODY>")) {
            start = i;
            break;
        }
    if (start + 1 == lines.size())
        start = lines.size(); // the start tag on the last line: no body
    size_t end = lines.size();
    for (size_t i = lines.size(); i-- > 1;)
        if (EqualsNoCase(Trimmed(lines[i]), "</BODY>")) {
            end = i;
            break;
        }

    std::string content;
    content.reserve(text.size());
    if (start < lines.size() && end < lines.size() && start < end) {
        for (size_t i = start + 1; i < end; ++i) {
            content += '\n';
            content += lines[i];
        }
    } else {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                content += LineBreak;
            content += lines[i];
        }
    }
    return content;
}

std::string TRepGenerator::HtmlEngineContent(const std::string& notePath, std::string& title, std::string& sourceUrl,
                                             std::string& date, std::string& time)
{
    std::string collected;
    int counter = 0;
    std::string documentTitle;
    const bool needFacts = title.empty();
    bool loaded = false;
    try {
        loaded = OfflineDocument::VisitBodyChildren(
            notePath, [&](const HtmlElementInfo& element) { return WalkElement(element, collected, counter); },
            needFacts ? &documentTitle : nullptr);
        if (!loaded)
            throw std::runtime_error("the note could not be read: " + notePath);
    } catch (...) {
        DebugM::Log("TRepGenerator.LoadURLFromMoniker");
    }
    // A note that cannot be loaded is added with an empty text.
    if (!loaded)
        collected.clear();
    if (needFacts) {
        title = documentTitle;
        sourceUrl = UriReference::FileUrlFromPath(notePath);
        const auto information = ReportUtils::GetFileInformation(notePath);
        const double stamp = information ? information->LastWriteTime : RegionalFormats::Now();
        date = RegionalFormats::FormatDate(stamp);
        time = RegionalFormats::FormatTime(stamp);
    }
    return collected;
}

// One direct child element of the note's body; false when the walk stops.
bool TRepGenerator::WalkElement(const HtmlElementInfo& element, std::string& collected, int& counter)
{
    try {
        if (m_cancelled)
            return false;
        std::string piece;
        bool exceeded = false;
        if (IncludeImages && EqualsNoCase(element.tagName, "IMG")) {
            piece = element.outerHtml;
        } else {
            std::string counted;
            if (LimitTextSize) {
                // Counted as the text stands in the report, where each line break has become <BR>.
                if (RemoveHTMLFormatting) {
                    counted = element.innerText;
                    exceeded = LimitToWordsCount(counted, WordsLimit, counter, false);
                } else {
                    exceeded = CheckWordsCount(element.innerText, WordsLimit, counter);
                    if (exceeded)
                        return false;
                }
            }
            if (!RemoveHTMLFormatting)
                piece = element.outerHtml;
            else
                piece = PlainToHtml(LimitTextSize ? counted : element.innerText);
        }
        if (!collected.empty() && !piece.empty() && collected.back() != ' ' && piece.back() != ' ')
            collected += ' ';
        collected += piece;
        return !exceeded;
    } catch (...) {
        DebugM::Log("TRepGenerator.WalkCollection");
        return false;
    }
}

namespace {

// The position just after the separator that makes the running counter exceed limit, or npos.
// Without lineBreaksCount a CR LF pair counts nothing (it stands for a <BR>).
size_t FindLimit(std::string_view text, int limit, int& counter, bool lineBreaksCount,
                 const std::atomic<bool>& cancelled)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if ((i & 0xFFF) == 0 && cancelled)
            return std::string_view::npos;
        if (!lineBreaksCount && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (TRepGenerator::IsSeparator(text[i]) && ++counter > limit)
            return i + 1;
    }
    return std::string_view::npos;
}

} // namespace

bool TRepGenerator::CheckWordsCount(std::string_view text, int limit, int& counter)
{
    try {
        return FindLimit(text, limit, counter, false, m_cancelled) != std::string_view::npos;
    } catch (...) {
        DebugM::Log("TRepGenerator.CheckWordsCount");
        return false;
    }
}

bool TRepGenerator::LimitToWordsCount(std::string& text, int limit, int& counter, bool lineBreaksCount)
{
    try {
        size_t cut = FindLimit(text, limit, counter, lineBreaksCount, m_cancelled);
        if (cut == std::string::npos)
            return false;
        text.resize(cut);
        return true;
    } catch (...) {
        DebugM::Log("TRepGenerator.LimitToWordsCount");
        return false;
    }
}

bool TRepGenerator::AddNote(const std::string& notePath, const std::string& titleIn,
                            const std::string& sourceTitle, const std::string& sourceUrlIn,
                            const std::string& commentsIn, const std::string& dateIn, const std::string& timeIn)
{
    try {
        m_cancelled = false;
        std::error_code error;
        if (!fs::is_regular_file(notePath, error))
            return false;
        std::string title = titleIn, sourceUrl = sourceUrlIn, comments = commentsIn, date = dateIn, time = timeIn;

        const bool textPath = !RemoveHTMLFormatting && !LimitTextSize && IncludeImages;
        std::string text = textPath ? TextPathContent(notePath) : HtmlEngineContent(notePath, title, sourceUrl, date, time);

        if (LimitComments) {
            int counter = 0;
            LimitToWordsCount(comments, CommentsWordLimit, counter);
        }
        if (m_cancelled)
            return false;

        const std::string anchor = std::to_string(m_anchor);
        text += "<A NAME=\"" + anchor + "\"></A>";
        std::string block = m_noteTemplate;
        ReplaceAll(block, "#NOTE_TEXT#", text);
        AddToTOC(title, "#" + anchor);
        ++m_anchor;

        const std::string shownSourceTitle =
            Trimmed(sourceTitle).empty() ? ReportUtils::GetShortURL(sourceUrl) : sourceTitle;
        ReplaceAll(block, "#NOTE_TITLE#", Escaped(title));
        ReplaceAll(block, "#NOTE_REFERRERTITLE#", Escaped(shownSourceTitle));
        ReplaceAll(block, "#NOTE_REFERRERSHORTURL#", Escaped(ReportUtils::GetShortURL(sourceUrl)));
        ReplaceAll(block, "#NOTE_REFERRERURL#", Escaped(sourceUrl));
        ReplaceAll(block, "#NOTE_DATE#", Escaped(date));
        ReplaceAll(block, "#NOTE_TIME#", Escaped(time));
        ReplaceAll(block, "#NOTE_COMMENTS#", Escaped(comments));

        MakeImagePathsAbsolute(block, notePath);
        m_notes.push_back(std::move(block));
        AddToRefList(sourceTitle, sourceUrl);
        return true;
    } catch (...) {
        DebugM::Log("TRepGenerator.AddNote");
        return false;
    }
}

void TRepGenerator::AddToTOC(const std::string& title, const std::string& link)
{
    try {
        if (!GenerateToc)
            return;
        std::string item = m_tocItem.Text();
        ReplaceAll(item, "#TOCITEM_TITLE#", Escaped(title));
        ReplaceAll(item, "#TOCITEM_URL#", Escaped(link));
        if (m_tocKeys.insert(CaseFolded(item)).second)
            m_tocItems.push_back(std::move(item));
    } catch (...) {
        DebugM::Log("TRepGenerator.AddToTOC");
    }
}

void TRepGenerator::AddToRefList(const std::string& sourceTitle, const std::string& sourceUrl)
{
    try {
        if (!GenerateRefList || Trimmed(sourceUrl).empty())
            return;
        std::string item = m_refItem.Text();
        ReplaceAll(item, "#REFERRER_TITLE#",
                   Escaped(Trimmed(sourceTitle).empty() ? ReportUtils::GetShortURL(sourceUrl) : sourceTitle));
        ReplaceAll(item, "#REFERRER_URL#", Escaped(sourceUrl));
        // Without a protocol and a host there is no site to name: the placeholder goes empty.
        const ReportUtils::URLParts parts = ReportUtils::ParseURL(sourceUrl);
        const std::string site =
            !parts.Protocol.empty() && !parts.Host.empty() ? parts.Protocol + "://" + parts.Host : std::string{};
        ReplaceAll(item, "#REFERRER_SHORTURL#", Escaped(site));
        if (m_refKeys.insert(CaseFolded(item)).second)
            m_refItems.push_back(std::move(item));
    } catch (...) {
        DebugM::Log("TRepGenerator.AddToRefList");
    }
}

void TRepGenerator::AppendList(std::vector<std::string>& lines, const Section& head,
                               const std::vector<std::string>& items, const Section& tail) const
{
    if (items.empty())
        return;
    lines.insert(lines.end(), head.lines.begin(), head.lines.end());
    lines.insert(lines.end(), items.begin(), items.end());
    lines.insert(lines.end(), tail.lines.begin(), tail.lines.end());
}

bool TRepGenerator::FinalizeToStrings(std::vector<std::string>& lines)
{
    try {
        if (m_header.found)
            lines.push_back(m_filledHeader);
        if (!NoteOnly) {
            if (TocPos == 0)
                AppendList(lines, m_tocHead, m_tocItems, m_tocTail);
            if (RefListPos == 0)
                AppendList(lines, m_refHead, m_refItems, m_refTail);
        }
        lines.insert(lines.end(), m_notes.begin(), m_notes.end());
        if (!NoteOnly) {
            if (TocPos == 1)
                AppendList(lines, m_tocHead, m_tocItems, m_tocTail);
            if (RefListPos == 1)
                AppendList(lines, m_refHead, m_refItems, m_refTail);
            if (m_footer.found)
                lines.push_back(m_filledFooter);
        }
        return true;
    } catch (...) {
        DebugM::Log("TRepGenerator.FinalizeToStrings");
        return false;
    }
}

bool TRepGenerator::Finlize(const std::string& outputPath)
{
    try {
        std::vector<std::string> lines;
        return FinalizeToStrings(lines) && TempReport::WriteLines(outputPath, lines);
    } catch (...) {
        DebugM::Log("TRepGenerator.Finlize");
        return false;
    }
}
