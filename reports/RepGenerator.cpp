#include "reports/RepGenerator.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/RegionalFormats.h"
#include "platform/TextUtil.h"
#include "platform/Utf.h"
#include "platform/htmldoc/HtmlCharset.h"
#include "platform/htmldoc/HtmlText.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/htmldoc/UriReference.h"
#include "reports/TempReport.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LineBreak = "\r\n";

bool IsBlankChar(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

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
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

using TextUtil::ReplaceAll;

std::string Escaped(const std::string& value)
{
    return HtmlText::Escape(value);
}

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
    // Folding changes nothing in ASCII text but A to Z.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return TextUtil::AsciiLower(text);
    std::unique_ptr<gchar, decltype(&g_free)> folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())),
                                                     &g_free);
    return folded ? std::string(folded.get()) : text;
}

// The rest of the open file into bytes (whose capacity is reused); throws when it cannot be read.
void ReadBytes(const fs::path& path, std::string& bytes)
{
    FileIo::FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        FileIo::ThrowErrno("cannot open " + path.string());
    FileIo::ReadAll(file.Get(), bytes);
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
    // Notes name their folder encoded ("C%23 tips.files") or, written before, plain ("C# tips.files");
    // as part of an address it is always the encoded name.
    const auto names = NoteStore::CompanionReferenceNames(notePath.stem().string());
    // Most notes have no pictures: the folder is looked for only when the block names it.
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        for (size_t at = block.find(name); at != std::string::npos; at = block.find(name, at + 1)) {
            const size_t after = at + name.size();
            if (after < block.size() && (block[after] == '/' || block[after] == '\\'))
                return true;
        }
        return false;
    });
    std::error_code error;
    if (!named || !fs::is_directory(NoteStore::CompanionFolder(notePath), error))
        return;
    const std::string folderAddress = HtmlText::Escape(UriReference::FileUrlFromPath(notePath.parent_path()) + "/");
    for (const std::string& name : names)
        for (char delimiter : {'/', '\\'}) {
            const std::string relative = name + delimiter;
            std::string out;
            size_t start = 0;
            bool replaced = false;
            for (size_t at = block.find(relative); at != std::string::npos; at = block.find(relative, at + 1)) {
                if (!StartsReference(block, at))
                    continue;
                out.append(block, start, at - start);
                out += folderAddress + HtmlText::Escape(names.front()) + delimiter;
                start = at + relative.size();
                replaced = true;
            }
            if (replaced) {
                out.append(block, start, std::string::npos);
                block = std::move(out);
            }
        }
}

} // namespace

TRepGenerator::TRepGenerator() = default;
TRepGenerator::~TRepGenerator() = default;

void TRepGenerator::Cancel()
{
    m_cancelled = true;
}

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

bool TRepGenerator::UsesTextPath() const
{
    return !RemoveHTMLFormatting && !LimitTextSize && IncludeImages;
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
    case '?':
        return true;
    default:
        return false;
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
        std::string bytes;
        ReadBytes(templatePath, bytes);
        const std::vector<std::string> lines =
            ReportUtils::SplitLines(HtmlCharset::ToUtf8(bytes, HtmlCharset::Declared(bytes)));
        if (lines.empty())
            return false;

        auto cut = [&](Section& section, std::string_view begin, std::string_view end) {
            section.found =
                ReportUtils::GetByTemplate(begin, end, lines, ReportUtils::TemplateMode::Inside, &section.lines);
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
        m_filledHeader = HtmlText::WithScriptPolicy(fill(m_header));
        m_filledFooter = fill(m_footer);
        m_noteTemplate = m_note.Text();
        if (UsesTextPath())
            m_keptReads = std::make_unique<ReportUtils::KeptNoteReads>();
        m_tocItemTemplate = m_tocItem.Text();
        m_refItemTemplate = m_refItem.Text();
        return true;
    } catch (...) {
        DebugM::Log("TRepGenerator.Initialize");
        return false;
    }
}

void TRepGenerator::TextPathContent(std::string& text, std::string& out)
{
    // The page goes in as it stands unless its META names a charset other than UTF-8.
    const std::string declared = HtmlCharset::Declared(text);
    if (!declared.empty() && !HtmlCharset::IsUtf8(declared))
        text = HtmlCharset::ToUtf8(text, declared);

    // CR, LF and CR LF end a line, so a line's text is a run between those characters. The first
    // "<BODY>" line is looked for from the start, the last "</BODY>" line (not the first line) from
    // the end.
    struct Line {
        size_t begin = 0, end = 0, next = 0; // text, and where the following line starts
    };
    const char* data = text.data();
    auto lineAt = [&](size_t begin) {
        const size_t rest = text.size() - begin;
        const auto* lf = static_cast<const char*>(std::memchr(data + begin, '\n', rest));
        const size_t lfAt = lf ? static_cast<size_t>(lf - data) : text.size();
        const auto* cr = static_cast<const char*>(std::memchr(data + begin, '\r', lfAt - begin));
        Line line{begin, lfAt, lf ? lfAt + 1 : lfAt};
        if (cr) {
            line.end = static_cast<size_t>(cr - data);
            line.next = line.end + 1 == lfAt ? lfAt + 1 : line.end + 1;
        }
        return line;
    };
    auto isMarker = [&](size_t begin, size_t end, std::string_view marker) {
        return EqualsNoCase(Trimmed(std::string_view(data + begin, end - begin)), marker);
    };
    std::optional<Line> bodyStart;
    for (size_t at = 0; at < text.size() && !bodyStart;) {
        const Line line = lineAt(at);
        if (isMarker(line.begin, line.end, "<BODY>"))
            bodyStart = line;
        at = line.next;
    }
    std::optional<size_t> bodyEnd; // where the end line begins
    for (size_t end = text.size(); bodyStart && end > 0;) {
        while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r'))
            --end;
        const auto* lf = static_cast<const char*>(::memrchr(data, '\n', end));
        const size_t afterLf = lf ? static_cast<size_t>(lf - data) + 1 : 0;
        const auto* cr = static_cast<const char*>(::memrchr(data + afterLf, '\r', end - afterLf));
        const size_t begin = cr ? static_cast<size_t>(cr - data) + 1 : afterLf;
        if (begin > 0 && isMarker(begin, end, "</BODY>")) {
            bodyEnd = begin;
            break;
        }
        end = begin;
    }

    // The lines between the two, each after a line feed (an end line before the start line does not
    // close the body); otherwise the whole file, CR LF between lines.
    const bool body = bodyStart && bodyEnd && *bodyEnd > bodyStart->begin && bodyStart->next < text.size();
    out.clear();
    if (body) {
        const size_t to = *bodyEnd;
        out.reserve(to - bodyStart->next + 1);
        out += '\n';
        for (size_t at = bodyStart->next; at < to;) {
            const auto* cr = static_cast<const char*>(std::memchr(data + at, '\r', to - at));
            const size_t crAt = cr ? static_cast<size_t>(cr - data) : to;
            out.append(data + at, crAt - at);
            if (crAt == to)
                break;
            out += '\n';
            at = crAt + 1 < to && data[crAt + 1] == '\n' ? crAt + 2 : crAt + 1;
        }
        // The line break before the end line ends no line of the body.
        out.pop_back();
        return;
    }
    out.reserve(text.size() + text.size() / 16 + 1);
    for (size_t at = 0; at < text.size();) {
        const Line line = lineAt(at);
        if (at > 0)
            out += LineBreak;
        out.append(text, line.begin, line.end - line.begin);
        at = line.next;
    }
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

bool TRepGenerator::AddNote(const std::string& notePath, const std::string& titleIn, const std::string& sourceTitle,
                            const std::string& sourceUrlIn, const std::string& commentsIn, const std::string& dateIn,
                            const std::string& timeIn)
{
    try {
        m_cancelled = false;
        const bool textPath = UsesTextPath();
        // The note as the caller's read of its info block left it, when the file is still that one:
        // each note is read once.
        struct stat facts {};
        const bool kept = textPath && ::stat(notePath.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
                          ReportUtils::KeptNoteReads::Take(notePath, facts, m_readBuffer);
        if (!kept) {
            std::error_code error;
            // The text path reads the file it opened for the check: one look-up of the path (a FIFO or
            // device is not waited for: it is no note).
            FileIo::FileHandle note(textPath ? ::open(notePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
            if (note.Get() >= 0 ? ::fstat(note.Get(), &facts) == 0 && !S_ISREG(facts.st_mode)
                                : !fs::is_regular_file(notePath, error))
                return false;
            if (textPath && note.Get() < 0)
                FileIo::ThrowErrno("cannot open " + notePath);
            if (textPath)
                FileIo::ReadAll(note.Get(), m_readBuffer, facts.st_size);
        }
        std::string title = titleIn, sourceUrl = sourceUrlIn, comments = commentsIn, date = dateIn, time = timeIn;

        // The big texts of a note live in buffers kept from note to note: fresh memory for each note
        // costs more than reading it.
        std::string& text = m_textBuffer;
        if (textPath)
            TextPathContent(m_readBuffer, text);
        else
            text = HtmlEngineContent(notePath, title, sourceUrl, date, time);

        if (LimitComments) {
            int counter = 0;
            LimitToWordsCount(comments, CommentsWordLimit, counter);
        }
        if (m_cancelled)
            return false;

        const std::string anchor = std::to_string(m_anchor);
        text += "<A NAME=\"" + anchor + "\"></A>";
        AddToTOC(title, "#" + anchor);
        ++m_anchor;

        const std::string shownSourceTitle =
            Trimmed(sourceTitle).empty() ? ReportUtils::GetShortURL(sourceUrl) : sourceTitle;
        std::string& block =
            RenderBlock(text, {{"#NOTE_TITLE#", Escaped(title)},
                               {"#NOTE_REFERRERTITLE#", Escaped(shownSourceTitle)},
                               {"#NOTE_REFERRERSHORTURL#", Escaped(ReportUtils::GetShortURL(sourceUrl))},
                               {"#NOTE_REFERRERURL#", Escaped(sourceUrl)},
                               {"#NOTE_DATE#", Escaped(date)},
                               {"#NOTE_TIME#", Escaped(time)},
                               {"#NOTE_COMMENTS#", Escaped(comments)}});
        MakeImagePathsAbsolute(block, notePath);
        m_notes.Add(block);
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
        std::string item = m_tocItemTemplate;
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
        std::string item = m_refItemTemplate;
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

// The note section with "#NOTE_TEXT#" filled by text, then the other placeholders filled in order over
// the whole block, the note's own text included. Each pass runs over the template's pieces and over
// the note's text apart, so the text is not copied for every placeholder; a placeholder cannot span a
// border between them when the text has no "#" near its ends (else the block is filled as one text).
std::string& TRepGenerator::RenderBlock(std::string& text,
                                        const std::vector<std::pair<const char*, std::string>>& values)
{
    constexpr size_t edge = 48;
    const std::string_view view(text);
    const bool apart = view.substr(0, edge).find('#') == std::string_view::npos &&
                       view.substr(view.size() - std::min(edge, view.size())).find('#') == std::string_view::npos;
    std::string& block = m_blockBuffer;
    if (!apart) {
        block = m_noteTemplate;
        ReplaceAll(block, "#NOTE_TEXT#", text);
        for (const auto& [placeholder, value] : values)
            ReplaceAll(block, placeholder, value);
        return block;
    }
    std::vector<std::string> pieces; // the template around each "#NOTE_TEXT#"
    size_t start = 0;
    for (size_t at = m_noteTemplate.find("#NOTE_TEXT#"); at != std::string::npos;
         at = m_noteTemplate.find("#NOTE_TEXT#", start)) {
        pieces.push_back(m_noteTemplate.substr(start, at - start));
        start = at + 11;
    }
    pieces.push_back(m_noteTemplate.substr(start));
    // Every placeholder begins so; a text without it is left as it is by every pass.
    const bool textHasPlaceholders = text.find("#NOTE_") != std::string::npos;
    for (const auto& [placeholder, value] : values) {
        for (auto& piece : pieces)
            ReplaceAll(piece, placeholder, value);
        if (pieces.size() > 1 && textHasPlaceholders)
            ReplaceAll(text, placeholder, value);
    }
    size_t size = 0;
    for (const auto& piece : pieces)
        size += piece.size() + text.size();
    block.clear();
    block.reserve(size);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            block += text;
        block += pieces[i];
    }
    return block;
}

bool TRepGenerator::Assemble(const std::function<bool(std::string_view)>& out, const std::function<bool()>& notes) const
{
    bool going = true;
    auto emit = [&](std::string_view entry) { return going = going && out(entry); };
    auto list = [&](const Section& head, const std::vector<std::string>& items, const Section& tail) {
        if (items.empty())
            return;
        for (const auto& line : head.lines)
            emit(line);
        for (const auto& item : items)
            emit(item);
        for (const auto& line : tail.lines)
            emit(line);
    };
    if (m_header.found)
        emit(m_filledHeader);
    else
        emit(HtmlText::ScriptPolicyMeta);
    if (!NoteOnly) {
        if (TocPos == 0)
            list(m_tocHead, m_tocItems, m_tocTail);
        if (RefListPos == 0)
            list(m_refHead, m_refItems, m_refTail);
    }
    if (going && !notes())
        return false;
    if (!NoteOnly) {
        if (TocPos == 1)
            list(m_tocHead, m_tocItems, m_tocTail);
        if (RefListPos == 1)
            list(m_refHead, m_refItems, m_refTail);
        if (m_footer.found)
            emit(m_filledFooter);
    }
    return going;
}

bool TRepGenerator::FinalizeToStrings(std::vector<std::string>& lines)
{
    try {
        const auto add = [&](std::string_view entry) {
            lines.emplace_back(entry);
            return true;
        };
        return Assemble(add, [&] { return m_notes.ForEach(add); });
    } catch (...) {
        DebugM::Log("TRepGenerator.FinalizeToStrings");
        return false;
    }
}

bool TRepGenerator::Finlize(const std::string& outputPath)
{
    try {
        // Written in pieces: a report of many notes is never held in memory whole.
        AtomicFile::Writer writer(outputPath, AtomicFile::Flush::Never); // a rendering, made again at will
        std::string buffer;
        buffer.reserve(1 << 18);
        const auto entry = [&](std::string_view text) {
            if (buffer.size() + text.size() + 2 > buffer.capacity()) {
                if (!writer.Append(buffer))
                    return false;
                buffer.clear();
            }
            if (text.size() + 2 > buffer.capacity())
                return writer.Append(text) && writer.Append("\r\n");
            buffer += text;
            buffer += "\r\n";
            return true;
        };
        // The note blocks go over as they lie in the scratch file and in memory, line breaks included.
        const auto flushed = [&] {
            const bool written = writer.Append(buffer);
            buffer.clear();
            return written;
        };
        const auto fileRun = [&](int fd, off_t size) {
            return flushed() && writer.AppendFrom(fd, 0, static_cast<std::size_t>(size));
        };
        const auto bytes = [&](std::string_view run) { return flushed() && writer.Append(run); };
        const bool assembled = Assemble(entry, [&] { return m_notes.WriteOut(fileRun, bytes); });
        return assembled && writer.Append(buffer) && writer.Commit();
    } catch (...) {
        DebugM::Log("TRepGenerator.Finlize");
        return false;
    }
}
