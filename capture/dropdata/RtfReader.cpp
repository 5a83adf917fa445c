#include "capture/dropdata/RtfReader.h"

#include "capture/dropdata/MetafilePicture.h"
#include "platform/AtomicFile.h"
#include "platform/Utf.h"
#include "platform/htmldoc/HtmlText.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

namespace RtfReader {
namespace {

// ---------------------------------------------------------------- state

struct CharFormat {
    // Index into the font table. It stays -1 until \deff or \f sets it, and while it is -1
    // CharStyle adds no font-family.
    int Font = -1;
    int HalfPoints = 24; // the size rich text assumes when none is given
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool Hidden = false;
    int Foreground = 0; // colour table index; 0 is the automatic colour
    int Background = 0;
    int Vertical = 0; // 1 superscript, -1 subscript
    // The defaulted equality lets HtmlBuilder see when a run or span must be split: any differing
    // field ends it.
    bool operator==(const CharFormat&) const = default;
};

// Indents and spacing are in twips, clamped by Twips. InTable sends the paragraph into the current
// table cell instead of the body.
struct ParaFormat {
    char Align = 'l';   // l, c, r, j
    int LeftIndent = 0; // twips
    int RightIndent = 0;
    int FirstIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    bool InTable = false;
};

// Where decoded text goes. Text reaches HtmlBuilder, FontTable builds font names, ColorTable
// counts entries at each ';', Picture collects hex bytes, FieldInstruction builds a field's
// instruction, and Skip drops everything.
enum class Dest { Text, Skip, FontTable, ColorTable, Picture, FieldInstruction };

// One Group per open brace. It is copied whole from the enclosing group, so formatting,
// destination and link are inherited and are undone by the matching '}'.
struct Group {
    CharFormat Chr;
    ParaFormat Para;
    Dest Destination = Dest::Text;
    int UnicodeSkip = 1; // \ucN
    int LinkField = -1;  // index of the hyperlink field whose result this group shows
    bool OwnsPicture = false;
    bool OwnsField = false;
};

// NameDone turns true at the first ';', so later text in the same entry is not appended to the
// name.
struct Font {
    std::string Name;
    int CodePage = 0; // 0: the document's
    bool NameDone = false;
};

struct Color {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    // Defined separates an entry with \red, \green or \blue from an entry without any of them;
    // ColorText gives no colour for the latter.
    bool Defined = false;
};

struct Field {
    std::string Instruction;
    std::string Href;
};

enum class PictureKind { None, Wmf, Png, Jpeg, Other };

struct Picture {
    PictureKind Kind = PictureKind::None;
    int Width = 0; // \picw, \pich
    int Height = 0;
    int GoalWidth = 0; // twips
    int GoalHeight = 0;
    int ScaleX = 100;
    int ScaleY = 100;
    std::string Data;
    // Holds the first hex digit of a byte still being read, or -1 when none is pending.
    int HighNibble = -1;
};

// ---------------------------------------------------------------- text helpers

int CodePageOfCharset(int charset, int documentCodePage)
{
    // Maps \fcharset values to Windows code pages. 0, 1 and unknown values keep the document's
    // code page, so \fcharset128 gives 932, and \fcharset0 after \ansicpg1251 gives 1251.
    switch (charset) {
    case 0:
    case 1:
        return documentCodePage;
    case 2:
        return 1252; // Symbol: no better mapping exists without the font
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return documentCodePage;
    }
}

// Only these code pages make PendingByte wait for a trail byte after a lead byte.
bool IsDoubleByteCodePage(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

// Code page 932 has two lead ranges, 0x81-0x9F and 0xE0-0xFC. The other double-byte pages accept
// any byte from 0x81 to 0xFE. For example, 0x83 in 932 ties the next byte to the same character.
bool IsLeadByte(int codePage, unsigned char byte)
{
    if (codePage == 932)
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    return byte >= 0x81 && byte <= 0xFE;
}

// 8-bit text of a Windows code page to UTF-8; bytes the code page lacks become U+FFFD.
class CodePageDecoder {
public:
    // Closes every converter that opened. Failed opens are cached as (GIConv)-1 and are skipped
    // here.
    ~CodePageDecoder()
    {
        for (auto& [codePage, conv] : m_Converters)
            if (conv != reinterpret_cast<GIConv>(-1))
                g_iconv_close(conv);
    }

    std::string Decode(int codePage, std::string_view bytes)
    {
        std::string out;
        GIConv conv = Converter(codePage);
        // There is no converter, not even for CP1252, so each byte is taken as its own code point.
        if (conv == reinterpret_cast<GIConv>(-1)) {
            for (const char c : bytes)
                Utf::AppendUtf8(out, static_cast<unsigned char>(c)); // ISO-8859-1
            return out;
        }
        // Resets the converter's shift state so that a previous call cannot affect this one.
        g_iconv(conv, nullptr, nullptr, nullptr, nullptr);
        std::string input(bytes);
        char* in = input.data();
        gsize inLeft = input.size();
        char buffer[1024];
        // Converts in chunks of 1 KiB. E2BIG only means the buffer is full: the output is appended
        // and the loop resumes where iconv stopped.
        while (inLeft > 0) {
            char* outPtr = buffer;
            gsize outLeft = sizeof buffer;
            const gsize rc = g_iconv(conv, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<gsize>(-1)) {
                if (errno == E2BIG)
                    continue;
                // An invalid or cut-short sequence: one replacement character per byte skipped.
                Utf::AppendUtf8(out, 0xFFFD);
                ++in;
                --inLeft;
                // The state is reset after the skipped byte so that conversion restarts from the
                // next byte. A lone lead byte at the end of the input becomes one replacement
                // character this way.
                g_iconv(conv, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    // Opens one iconv converter per code page and caches it, failures included. A code page iconv
    // does not know falls back to CP1252. Only when CP1252 fails as well is -1 returned.
    GIConv Converter(int codePage)
    {
        if (auto it = m_Converters.find(codePage); it != m_Converters.end())
            return it->second;
        std::string name;
        switch (codePage) {
        case 65001:
            name = "UTF-8";
            break;
        case 10000:
            name = "MACINTOSH";
            break;
        case 1361:
            name = "JOHAB";
            break;
        case 20127:
            name = "ASCII";
            break;
        case 28591:
            name = "ISO-8859-1";
            break;
        default:
            // Other code pages use iconv's CPnnnn names; 1251 becomes "CP1251".
            name = "CP" + std::to_string(codePage);
        }
        GIConv conv = g_iconv_open("UTF-8", name.c_str());
        if (conv == reinterpret_cast<GIConv>(-1) && codePage != 1252)
            conv = g_iconv_open("UTF-8", "CP1252");
        m_Converters.emplace(codePage, conv);
        return conv;
    }

    std::map<int, GIConv> m_Converters;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return g_ascii_tolower(a) == g_ascii_tolower(b);
           });
}

bool IsMailAddress(std::string_view word)
{
    const auto at = word.find('@');
    if (at == 0 || at == std::string_view::npos || word.find('@', at + 1) != std::string_view::npos)
        return false;
    const auto local = word.substr(0, at);
    const auto domain = word.substr(at + 1);
    const auto localOk = std::all_of(local.begin(), local.end(), [](char c) {
        return g_ascii_isalnum(c) || std::string_view("._%+-").find(c) != std::string_view::npos;
    });
    const auto domainOk =
        std::all_of(domain.begin(), domain.end(), [](char c) { return g_ascii_isalnum(c) || c == '.' || c == '-'; });
    const auto dot = domain.find('.');
    return localOk && domainOk && dot != std::string_view::npos && dot > 0 && domain.back() != '.';
}

// Escaped text, with web and mail addresses made links when asked. Runs of blanks keep their width.
void AppendText(std::string& out, std::string_view text, bool linkify)
{
    // Splits the text into blanks and words. A blank after another blank becomes &nbsp; so that
    // HTML does not collapse it, and a tab becomes four &nbsp; plus a space. For example, "a", two
    // spaces, "b" gives "a &nbsp;b".
    std::size_t i = 0;
    bool lastWasBlank = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            out += lastWasBlank ? "&nbsp;" : " ";
            lastWasBlank = true;
            ++i;
            continue;
        }
        lastWasBlank = false;
        if (c == '\t') {
            out += "&nbsp;&nbsp;&nbsp;&nbsp; ";
            lastWasBlank = true;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        const std::string_view word = text.substr(i, end - i);
        i = end;
        if (!linkify) {
            out += HtmlText::Escape(word);
            continue;
        }
        std::size_t lead = 0;
        while (lead < word.size() && std::string_view("([<\"'").find(word[lead]) != std::string_view::npos)
            ++lead;
        std::size_t tail = word.size();
        while (tail > lead && std::string_view(".,;:!?)]>\"'").find(word[tail - 1]) != std::string_view::npos)
            --tail;
        const std::string_view core = word.substr(lead, tail - lead);
        std::string href;
        if (StartsWithNoCase(core, "http://") || StartsWithNoCase(core, "https://") ||
            StartsWithNoCase(core, "ftp://") || StartsWithNoCase(core, "mailto:")) {
            if (core.find(':') + 3 < core.size() || StartsWithNoCase(core, "mailto:"))
                href = std::string(core);
        } else if (StartsWithNoCase(core, "www.") && core.size() > 4) {
            href = "http://" + std::string(core);
        } else if (IsMailAddress(core)) {
            href = "mailto:" + std::string(core);
        }
        if (href.empty()) {
            out += HtmlText::Escape(word);
            continue;
        }
        out += HtmlText::Escape(word.substr(0, lead));
        out += "<a href=\"" + HtmlText::Escape(href) + "\">" + HtmlText::Escape(core) + "</a>";
        out += HtmlText::Escape(word.substr(tail));
    }
}

// Turns twips into points and drops trailing zeros: 30 gives 1.5pt, 240 gives 12pt and -10 gives
// -0.5pt. g_ascii_formatd writes '.' whatever the locale.
std::string FormatPoints(int twips)
{
    // Twentieths of a point, written with at most two decimals.
    const double points = twips / 20.0;
    char buffer[32];
    g_ascii_formatd(buffer, sizeof buffer, "%.2f", points);
    std::string text = buffer;
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.'))
        text.pop_back();
    return text + "pt";
}

// Removes control characters and every character that could end the quoted CSS value or the style
// attribute, then trailing spaces, so the result can stand inside font-family:'...'.
std::string CssFontName(std::string_view name)
{
    std::string clean;
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && std::string_view("'\"\\;{}<>&").find(c) == std::string_view::npos)
            clean += c;
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    return clean;
}

// ---------------------------------------------------------------- output

class HtmlBuilder {
public:
    // Keeps references to the Reader's font and colour tables, which fill while parsing. In
    // Reader, m_Fonts and m_Colors are declared before m_Out, so both exist when the builder binds
    // to them.
    HtmlBuilder(const TOptions& options, const std::vector<Font>& fonts, const std::vector<Color>& colors)
        : m_Options(options), m_Fonts(fonts), m_Colors(colors)
    {
    }

    // Text collects into one run while format and link stay the same, so many Emit calls end up in
    // one span. A change flushes the run first.
    void Text(std::string_view utf8, const CharFormat& format, const std::string& link)
    {
        if (m_RunText.empty() || !(format == m_RunFormat) || link != m_RunLink) {
            FlushRun();
            m_RunFormat = format;
            m_RunLink = link;
        }
        m_RunText += utf8;
    }

    // Markup that stands in the text flow (a line break, a picture).
    void Inline(const std::string& html, const CharFormat& format, const std::string& link)
    {
        // The pending run is flushed first so that the markup lands after the text that came
        // before it.
        FlushRun();
        Sync(format, link);
        m_Para += html;
        m_ParaHasContent = true;
    }

    // A paragraph outside a table first closes any open table. A paragraph inside a table goes to
    // the current cell. An empty paragraph becomes <br> so that it keeps a line.
    void EndParagraph(const ParaFormat& para)
    {
        FlushRun();
        CloseInline();
        if (!para.InTable)
            CloseTable();
        std::string& out = para.InTable ? m_Cell : m_Body;
        out += "<div";
        out += ParagraphStyle(para);
        out += ">";
        out += m_ParaHasContent ? std::string_view(m_Para) : std::string_view("<br>");
        out += "</div>\n";
        m_Para.clear();
        m_ParaHasContent = false;
    }

    // Paragraphs already ended by \par are in m_Cell; only text still open is closed here, marked
    // InTable so that it cannot close the table.
    void EndCell(const ParaFormat& para)
    {
        FlushRun();
        if (m_ParaHasContent) {
            ParaFormat inCell = para;
            inCell.InTable = true;
            EndParagraph(inCell);
        }
        m_RowCells.push_back(std::move(m_Cell));
        m_Cell.clear();
    }

    void StartRowDefinition() { m_CellRight.clear(); }
    void CellBoundary(int twips) { m_CellRight.push_back(twips); }

    // Text after the last \cell and before \row becomes one more cell. Widths come from the \cellx
    // right edges at 15 twips per pixel: edges 1440 and 4320 give 96 and 192. A cell whose edge is
    // not beyond the previous edge gets no width.
    void EndRow()
    {
        FlushRun();
        if (m_ParaHasContent || !m_Cell.empty()) {
            ParaFormat inCell;
            inCell.InTable = true;
            if (m_ParaHasContent)
                EndParagraph(inCell);
            m_RowCells.push_back(std::move(m_Cell));
            m_Cell.clear();
        }
        // A \row without cells writes nothing and leaves an open table as it is.
        if (m_RowCells.empty())
            return;
        if (!m_TableOpen) {
            m_Body += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse:collapse\">\n";
            m_TableOpen = true;
        }
        m_Body += "<tr>";
        int left = 0;
        for (std::size_t i = 0; i < m_RowCells.size(); ++i) {
            m_Body += "<td valign=\"top\"";
            if (i < m_CellRight.size() && m_CellRight[i] > left) {
                m_Body += " width=\"" + std::to_string((m_CellRight[i] - left) / 15) + "\"";
                left = m_CellRight[i];
            }
            m_Body += ">" + (m_RowCells[i].empty() ? std::string("&nbsp;") : m_RowCells[i]) + "</td>";
        }
        m_Body += "</tr>\n";
        m_RowCells.clear();
    }

    // Closes whatever is open when the input ends. The last paragraph counts as a table paragraph
    // only if a table, row or cell is under way; otherwise a trailing \intbl would put the text
    // into m_Cell, and EndRow would then wrap it in a table of one cell.
    std::string Finish(const ParaFormat& para)
    {
        FlushRun();
        if (m_ParaHasContent) {
            ParaFormat last = para;
            last.InTable = para.InTable && (m_TableOpen || !m_RowCells.empty() || !m_Cell.empty());
            EndParagraph(last);
        }
        if (!m_Cell.empty() || !m_RowCells.empty())
            EndRow();
        CloseTable();
        // The default font stays on the converted block: a style sheet for the body would restyle
        // every page the note is shown in (reports gather many notes in one page).
        std::string html = "<html><head></head><body>\n<div style=\"font-family:'" +
                           CssFontName(m_Options.DefaultFontName) +
                           "'; font-size:" + std::to_string(m_Options.DefaultFontSize) + "pt;\">\n";
        html.reserve(html.size() + m_Body.size() + 32);
        html += m_Body;
        html += "</div></body></html>\n";
        return html;
    }

private:
    // Automatic links are made only in text outside a field link, so links never nest.
    void FlushRun()
    {
        if (m_RunText.empty())
            return;
        Sync(m_RunFormat, m_RunLink);
        AppendText(m_Para, m_RunText, m_RunLink.empty());
        m_ParaHasContent = true;
        m_RunText.clear();
    }

    // Opens the link and span the next piece of the paragraph stands in.
    void Sync(const CharFormat& format, const std::string& link)
    {
        // A change of link also closes the span, because a span opened inside the <a> has to end
        // before it. The span is reopened below, since m_SpanOpen is then false.
        if (link != m_OpenLink) {
            CloseInline();
            if (!link.empty())
                m_Para += "<a href=\"" + HtmlText::Escape(link) + "\">";
            m_OpenLink = link;
        }
        // An empty style opens no span. m_SpanFormat still records the format, so a following
        // equal format opens nothing either.
        if (!m_SpanOpen || !(format == m_SpanFormat)) {
            if (m_SpanOpen)
                m_Para += "</span>";
            m_SpanOpen = false;
            const std::string style = CharStyle(format);
            if (!style.empty()) {
                m_Para += "<span style=\"" + style + "\">";
                m_SpanOpen = true;
            }
            m_SpanFormat = format;
        }
    }

    // Closes the span before the link, the reverse of the order in which Sync opens them.
    void CloseInline()
    {
        if (m_SpanOpen)
            m_Para += "</span>";
        m_SpanOpen = false;
        if (!m_OpenLink.empty())
            m_Para += "</a>";
        m_OpenLink.clear();
    }

    void CloseTable()
    {
        if (m_TableOpen)
            m_Body += "</table>\n";
        m_TableOpen = false;
    }

    // Index 0, out-of-range indices and entries without Defined give no colour, leaving the text
    // to the page's colours. Each value is masked to 0-255, so \red300 gives 2C.
    std::string ColorText(int index) const
    {
        if (index <= 0 || static_cast<std::size_t>(index) >= m_Colors.size() || !m_Colors[index].Defined)
            return {};
        char buffer[8];
        g_snprintf(buffer, sizeof buffer, "#%02X%02X%02X", m_Colors[index].Red & 0xFF, m_Colors[index].Green & 0xFF,
                   m_Colors[index].Blue & 0xFF);
        return buffer;
    }

    // Only properties that differ from the defaults are written. The cleaned font name is compared
    // with DefaultFontName, and the size in half-points with twice DefaultFontSize, so \fs22 with
    // a default of 11 pt adds no font-size. pop_back removes only the last space and keeps the
    // ';'.
    std::string CharStyle(const CharFormat& f) const
    {
        std::string style;
        if (f.Font >= 0 && static_cast<std::size_t>(f.Font) < m_Fonts.size()) {
            const std::string name = CssFontName(m_Fonts[f.Font].Name);
            if (!name.empty() && name != m_Options.DefaultFontName)
                style += "font-family:'" + name + "'; ";
        }
        if (f.HalfPoints != m_Options.DefaultFontSize * 2)
            style += "font-size:" + FormatPoints(f.HalfPoints * 10) + "; ";
        if (f.Bold)
            style += "font-weight:bold; ";
        if (f.Italic)
            style += "font-style:italic; ";
        if (f.Underline || f.Strike)
            style += std::string("text-decoration:") + (f.Underline ? " underline" : "") +
                     (f.Strike ? " line-through" : "") + "; ";
        if (const auto color = ColorText(f.Foreground); !color.empty())
            style += "color:" + color + "; ";
        if (const auto color = ColorText(f.Background); !color.empty())
            style += "background-color:" + color + "; ";
        if (f.Vertical != 0)
            style += f.Vertical > 0 ? "vertical-align:super; " : "vertical-align:sub; ";
        if (!style.empty())
            style.pop_back();
        return style;
    }

    // Returns the whole attribute with its leading space, or nothing when every value is the
    // default.
    static std::string ParagraphStyle(const ParaFormat& p)
    {
        std::string style;
        if (p.Align == 'c')
            style += "text-align:center; ";
        else if (p.Align == 'r')
            style += "text-align:right; ";
        else if (p.Align == 'j')
            style += "text-align:justify; ";
        if (p.LeftIndent != 0)
            style += "margin-left:" + FormatPoints(p.LeftIndent) + "; ";
        if (p.RightIndent != 0)
            style += "margin-right:" + FormatPoints(p.RightIndent) + "; ";
        if (p.FirstIndent != 0)
            style += "text-indent:" + FormatPoints(p.FirstIndent) + "; ";
        if (p.SpaceBefore != 0)
            style += "margin-top:" + FormatPoints(p.SpaceBefore) + "; ";
        if (p.SpaceAfter != 0)
            style += "margin-bottom:" + FormatPoints(p.SpaceAfter) + "; ";
        if (style.empty())
            return {};
        style.pop_back();
        return " style=\"" + style + "\"";
    }

    const TOptions& m_Options;
    const std::vector<Font>& m_Fonts;
    const std::vector<Color>& m_Colors;

    std::string m_Body;
    // The paragraph being built; it ends up in m_Body or in m_Cell, depending on InTable.
    std::string m_Para;
    bool m_ParaHasContent = false;
    std::string m_RunText;
    CharFormat m_RunFormat;
    std::string m_RunLink;
    std::string m_OpenLink;
    bool m_SpanOpen = false;
    CharFormat m_SpanFormat;

    bool m_TableOpen = false;
    // m_Cell holds the finished paragraphs of the current cell, m_RowCells the finished cells of
    // the row, and m_CellRight the \cellx edges of the last row definition.
    std::string m_Cell;
    std::vector<std::string> m_RowCells;
    std::vector<int> m_CellRight;
};

// ---------------------------------------------------------------- reader

bool IsSkippedDestination(std::string_view word)
{
    // Destinations whose content is never shown. Their group becomes Skip, and everything inside
    // it is ignored until it closes.
    static const std::string_view words[] = {
        "stylesheet", "info",         "header",    "headerl",
        "headerr",    "headerf",      "footer",    "footerl",
        "footerr",    "footerf",      "footnote",  "annotation",
        "xe",         "nonshppict",   "themedata", "colorschememapping",
        "datastore",  "latentstyles", "listtable", "listoverridetable",
        "rsidtbl",    "generator",    "xmlnstbl",  "pgdsctbl",
        "revtbl",     "filetbl",      "ftnsep",    "ftnsepc",
        "ftncn",      "aftnsep",      "aftnsepc",  "aftncn",
        "template",   "userprops",    "objdata",   "bkmkstart",
        "bkmkend",    "private",      "mmathPr",   "wgrffmtfilter",
    };
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

class Reader {
public:
    Reader(std::string_view rtf, const TOptions& options)
        : m_Rtf(rtf), m_Options(options), m_Out(options, m_Fonts, m_Colors)
    {
    }

    // Whitespace may come before {\rtf; any other start throws std::runtime_error. After parsing,
    // bytes still waiting for decoding are flushed. The last paragraph format comes from the open
    // group, or from m_LastPara once the document group has closed.
    TResult Run()
    {
        std::size_t pos = 0;
        while (pos < m_Rtf.size() &&
               (m_Rtf[pos] == ' ' || m_Rtf[pos] == '\r' || m_Rtf[pos] == '\n' || m_Rtf[pos] == '\t'))
            ++pos;
        if (m_Rtf.substr(pos, 5) != "{\\rtf")
            throw std::runtime_error("not rich text");
        m_Pos = pos;
        Parse();
        FlushPending();
        TResult result;
        result.Html = m_Out.Finish(m_Stack.empty() ? m_LastPara : Top().Para);
        result.Pictures = std::move(m_Pictures);
        return result;
    }

private:
    Group& Top() { return m_Stack.back(); }

    // Stops at the '}' that closes the outermost group, so anything after the document is ignored.
    // Bare CR and LF are not text in rich text and are skipped.
    void Parse()
    {
        while (m_Pos < m_Rtf.size()) {
            const char c = m_Rtf[m_Pos];
            if (c == '{') {
                ++m_Pos;
                OpenGroup();
            } else if (c == '}') {
                ++m_Pos;
                if (!CloseGroup())
                    return; // the document's own group has ended
            } else if (c == '\\') {
                ++m_Pos;
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                ++m_Pos;
            } else {
                ++m_Pos;
                Character(static_cast<unsigned char>(c));
            }
        }
    }

    void OpenGroup()
    {
        FlushPending();
        m_SkipChars = 0;
        m_StarPending = false;
        if (m_Stack.size() >= MaxDepth + 1) {
            ++m_Overflow;
            return;
        }
        Group group = m_Stack.empty() ? Group{} : Top();
        group.OwnsPicture = false;
        group.OwnsField = false;
        m_Stack.push_back(group);
    }

    // False when the outermost group closes.
    bool CloseGroup()
    {
        FlushPending();
        m_SkipChars = 0;
        m_StarPending = false;
        if (m_Overflow > 0) {
            --m_Overflow;
            return true;
        }
        if (m_Stack.empty())
            return false;
        const Group closing = Top();
        // The picture and the field are finished while the closing group is still on the stack, so
        // FinishPicture can read its parent at size()-2.
        if (closing.OwnsPicture)
            FinishPicture(closing);
        if (closing.OwnsField && !m_Fields.empty())
            m_Fields.pop_back();
        // The document group's paragraph format is saved so that Run can close the last paragraph
        // after the stack has emptied.
        if (m_Stack.size() == 1)
            m_LastPara = closing.Para;
        // Leaving the font table itself, not one of the entry groups inside it, ends the current
        // entry, so later text cannot extend the last font's name.
        if (closing.Destination == Dest::FontTable && m_Stack.size() >= 2 &&
            m_Stack[m_Stack.size() - 2].Destination != Dest::FontTable)
            m_FontEntry = -1;
        m_Stack.pop_back();
        return !m_Stack.empty();
    }

    // ---- characters

    int CurrentCodePage()
    {
        const Group& g = Top();
        if (g.Destination == Dest::FontTable && m_FontEntry >= 0 && m_Fonts[m_FontEntry].CodePage > 0)
            return m_Fonts[m_FontEntry].CodePage;
        if (g.Chr.Font >= 0 && static_cast<std::size_t>(g.Chr.Font) < m_Fonts.size() &&
            m_Fonts[g.Chr.Font].CodePage > 0)
            return m_Fonts[g.Chr.Font].CodePage;
        return m_CodePage;
    }

    void Character(unsigned char c)
    {
        if (m_Stack.empty())
            return;
        if (m_SkipChars > 0) {
            --m_SkipChars;
            return;
        }
        const Dest dest = Top().Destination;
        if (dest == Dest::Skip)
            return;
        if (dest == Dest::Picture) {
            PictureHex(c);
            return;
        }
        // Bytes from 0x80 up, and the trail byte of a double-byte character even below 0x80, are
        // collected for decoding. Other characters flush the collected bytes first, which keeps
        // the text order.
        if (c >= 0x80 || (m_ExpectTrail && !m_Pending.empty())) {
            PendingByte(c);
            return;
        }
        FlushPending();
        if (c == '\t') {
            Emit("\t");
            return;
        }
        if (c < 0x20)
            return;
        const char ch = static_cast<char>(c);
        Emit(std::string_view(&ch, 1));
    }

    // Bytes are decoded together so that a double-byte character is never split, and a change of
    // code page flushes first. m_ExpectTrail toggles: in 932, 0x83 sets it and the following byte
    // clears it.
    void PendingByte(unsigned char byte)
    {
        const int codePage = CurrentCodePage();
        if (!m_Pending.empty() && codePage != m_PendingCodePage)
            FlushPending();
        m_PendingCodePage = codePage;
        m_Pending += static_cast<char>(byte);
        if (IsDoubleByteCodePage(codePage))
            m_ExpectTrail = m_ExpectTrail ? false : IsLeadByte(codePage, byte);
        else
            m_ExpectTrail = false;
    }

    void FlushPending()
    {
        m_ExpectTrail = false;
        if (m_Pending.empty())
            return;
        const std::string text = m_Decoder.Decode(m_PendingCodePage, m_Pending);
        m_Pending.clear();
        Emit(text);
    }

    void UnicodeChar(long value)
    {
        FlushPending();
        std::string text;
        if (value > 0xFFFF) {
            Utf::AppendUtf8(text, static_cast<char32_t>(value));
            Emit(text);
            m_SkipChars = Top().UnicodeSkip;
            return;
        }
        auto unit = static_cast<char32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (m_HighSurrogate)
                Utf::AppendUtf8(text, 0xFFFD);
            m_HighSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (m_HighSurrogate)
                Utf::AppendUtf8(text, 0x10000 + ((m_HighSurrogate - 0xD800) << 10) + (unit - 0xDC00));
            else
                Utf::AppendUtf8(text, 0xFFFD);
            m_HighSurrogate = 0;
        } else {
            if (m_HighSurrogate)
                Utf::AppendUtf8(text, 0xFFFD);
            m_HighSurrogate = 0;
            Utf::AppendUtf8(text, unit);
        }
        if (!text.empty())
            Emit(text);
        m_SkipChars = Top().UnicodeSkip;
    }

    // Decoded text for the current destination.
    void Emit(std::string_view text)
    {
        if (m_Stack.empty())
            return;
        Group& g = Top();
        switch (g.Destination) {
        case Dest::Text:
            if (!g.Chr.Hidden)
                m_Out.Text(text, g.Chr, Link());
            break;
        case Dest::FontTable:
            // Font names may arrive in pieces: ASCII bytes one at a time and decoded bytes in one
            // piece. Each piece is appended up to the ';' that ends the entry, and the name is
            // capped at 256 bytes.
            if (m_FontEntry >= 0 && !m_Fonts[m_FontEntry].NameDone) {
                Font& font = m_Fonts[m_FontEntry];
                const auto semicolon = text.find(';');
                font.Name += text.substr(0, semicolon);
                if (semicolon != std::string_view::npos)
                    font.NameDone = true;
                if (font.Name.size() > 256)
                    font.Name.resize(256);
            }
            break;
        case Dest::ColorTable:
            // Each ';' finishes one entry, the one without values included, so list positions
            // match the \cf and \cb numbers.
            for (const char c : text) {
                if (c == ';') {
                    m_Colors.push_back(m_NextColor);
                    m_NextColor = Color{};
                }
            }
            break;
        case Dest::FieldInstruction:
            // Instructions are capped at 64 KiB.
            if (!m_Fields.empty() && m_Fields.back().Instruction.size() < 65536)
                m_Fields.back().Instruction += text;
            break;
        case Dest::Skip:
        case Dest::Picture:
            break;
        }
    }

    // Returns the href of the field result the top group lies in, or empty. A field without a
    // hyperlink target never sets LinkField.
    std::string Link() const
    {
        const int index = m_Stack.back().LinkField;
        if (index < 0 || static_cast<std::size_t>(index) >= m_Fields.size())
            return {};
        return m_Fields[index].Href;
    }

    // ---- control words

    void ControlWord()
    {
        // Reads the letters (at most 32 are kept), then an optional '-' followed by digits, then
        // one delimiting space. Digits after the twelfth are read but not added, and the value is
        // clamped to the int range: \fs99999999999999 ends up as 2147483647.
        if (m_Pos >= m_Rtf.size())
            return;
        const char c = m_Rtf[m_Pos];
        if (!g_ascii_isalpha(c)) {
            ++m_Pos;
            ControlSymbol(c);
            return;
        }
        const std::size_t start = m_Pos;
        while (m_Pos < m_Rtf.size() && g_ascii_isalpha(m_Rtf[m_Pos]))
            ++m_Pos;
        const std::string_view word = m_Rtf.substr(start, std::min<std::size_t>(m_Pos - start, 32));
        bool hasParam = false;
        long param = 0;
        bool negative = false;
        if (m_Pos < m_Rtf.size() && m_Rtf[m_Pos] == '-' && m_Pos + 1 < m_Rtf.size() &&
            g_ascii_isdigit(m_Rtf[m_Pos + 1])) {
            negative = true;
            ++m_Pos;
        }
        while (m_Pos < m_Rtf.size() && g_ascii_isdigit(m_Rtf[m_Pos])) {
            if (param < 100000000000L)
                param = param * 10 + (m_Rtf[m_Pos] - '0');
            hasParam = true;
            ++m_Pos;
        }
        if (negative)
            param = -param;
        param = std::clamp<long>(param, -2147483647L, 2147483647L);
        if (m_Pos < m_Rtf.size() && m_Rtf[m_Pos] == ' ')
            ++m_Pos;

        // \bin is handled before any state check, because its byte count has to be consumed even
        // in skipped groups; otherwise the binary bytes would be read as rich text.
        if (word == "bin") {
            Binary(hasParam ? param : 0);
            return;
        }
        if (m_Stack.empty())
            return;
        if (m_SkipChars > 0) {
            --m_SkipChars;
            return;
        }
        const bool starred = m_StarPending;
        m_StarPending = false;
        if (Top().Destination == Dest::Skip)
            return;
        // After \*, an unknown destination is skipped as a whole. \fldinst and \shppict are
        // exceptions, because their text and pictures are handled here.
        if (starred && word != "fldinst" && word != "shppict") {
            FlushPending();
            Top().Destination = Dest::Skip;
            return;
        }
        if (word != "u")
            FlushPending();
        Word(word, hasParam, static_cast<int>(param));
    }

    // \'hh takes up to two hex digits as one byte of the current code page. The digits are
    // consumed before the skip checks, so a skipped \'hh still moves the position past them.
    void ControlSymbol(char c)
    {
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_Pos < m_Rtf.size() && g_ascii_isxdigit(m_Rtf[m_Pos])) {
                value = value * 16 + g_ascii_xdigit_value(m_Rtf[m_Pos]);
                ++m_Pos;
                ++digits;
            }
            if (m_Stack.empty())
                return;
            if (m_SkipChars > 0) {
                --m_SkipChars;
                return;
            }
            if (digits == 0 || Top().Destination == Dest::Skip || Top().Destination == Dest::Picture)
                return;
            // Control characters are no text, unless the byte completes a double-byte character.
            if (value < 0x20 && !m_ExpectTrail)
                return;
            PendingByte(static_cast<unsigned char>(value));
            return;
        }
        if (m_Stack.empty())
            return;
        // \* only marks the next control word, and a brace clears the mark.
        if (c == '*') {
            m_StarPending = true;
            return;
        }
        if (m_SkipChars > 0) {
            --m_SkipChars;
            return;
        }
        if (Top().Destination == Dest::Skip)
            return;
        // A double-byte character whose second byte is written escaped ("\\'83\\\\" for U+30BD).
        if (m_ExpectTrail && (c == '\\' || c == '{' || c == '}') && Top().Destination != Dest::Picture) {
            PendingByte(static_cast<unsigned char>(c));
            return;
        }
        FlushPending();
        switch (c) {
        case '\\':
        case '{':
        case '}': {
            if (Top().Destination == Dest::Picture)
                return;
            const char ch = c;
            Emit(std::string_view(&ch, 1));
            break;
        }
        case '~':
            Emit("\xC2\xA0");
            break;
        case '_':
            Emit("\xE2\x80\x91");
            break;
        // A backslash before a line break means the same as \par.
        case '\r':
        case '\n':
            Paragraph();
            break;
        default:
            break; // \- optional hyphen, \: index entry, \| formula
        }
    }

    // Consumes count raw bytes, clamped to what is left of the input. They join the picture data
    // only inside a picture group and are dropped elsewhere.
    void Binary(long count)
    {
        const std::size_t n =
            count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), m_Rtf.size() - m_Pos) : 0;
        if (!m_Stack.empty() && Top().Destination == Dest::Picture && m_Picture)
            m_Picture->Data.append(m_Rtf.substr(m_Pos, n));
        m_Pos += n;
    }

    void Paragraph()
    {
        if (Top().Destination == Dest::Text)
            m_Out.EndParagraph(Top().Para);
    }

    void Word(std::string_view w, bool hasParam, int param)
    {
        Group& g = Top();
        // on is true for a bare word and for a non-zero parameter, so \b turns bold on and \b0
        // turns it off.
        const bool on = !hasParam || param != 0;

        if (g.Destination == Dest::FontTable) {
            // Each \fN in the table starts a fresh entry and grows the table to N+1 slots. N from
            // 32768 up is ignored, which bounds the table's size.
            if (w == "f" && hasParam && param >= 0 && param < 32768) {
                if (static_cast<std::size_t>(param) >= m_Fonts.size())
                    m_Fonts.resize(static_cast<std::size_t>(param) + 1);
                m_FontEntry = param;
                m_Fonts[param] = Font{};
            } else if (w == "fcharset" && m_FontEntry >= 0) {
                m_Fonts[m_FontEntry].CodePage = CodePageOfCharset(param, m_CodePage);
            } else if (w == "cpg" && m_FontEntry >= 0 && param > 0) {
                m_Fonts[m_FontEntry].CodePage = param;
            }
            return;
        }
        if (g.Destination == Dest::ColorTable) {
            if (w == "red")
                m_NextColor.Red = param, m_NextColor.Defined = true;
            else if (w == "green")
                m_NextColor.Green = param, m_NextColor.Defined = true;
            else if (w == "blue")
                m_NextColor.Blue = param, m_NextColor.Defined = true;
            return;
        }
        if (g.Destination == Dest::Picture) {
            PictureWord(w, hasParam, param, g);
            return;
        }

        // Destinations
        if (w == "fonttbl") {
            g.Destination = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            g.Destination = Dest::ColorTable;
            // A new colour table replaces the previous one, and the colour being built starts
            // again.
            m_Colors.clear();
            m_NextColor = Color{};
            return;
        }
        if (w == "pict") {
            g.Destination = Dest::Picture;
            g.OwnsPicture = true;
            // Any picture still pending is replaced.
            m_Picture = Picture{};
            return;
        }
        if (w == "field") {
            // Fields nest. Past MaxDepth a \field is not tracked and its group owns none, so its
            // closing brace pops nothing.
            if (m_Fields.size() < MaxDepth) {
                m_Fields.push_back(Field{});
                g.OwnsField = true;
            }
            return;
        }
        if (w == "fldinst") {
            // An instruction belongs to the innermost field; without any open field it is skipped.
            g.Destination = g.OwnsField || !m_Fields.empty() ? Dest::FieldInstruction : Dest::Skip;
            return;
        }
        if (w == "fldrslt") {
            if (!m_Fields.empty()) {
                Field& field = m_Fields.back();
                // At the result the instruction is complete and is parsed once. Groups inside this
                // one inherit LinkField when they are copied, so all of the result's text carries
                // the link.
                field.Href = HyperlinkTarget(field.Instruction);
                if (!field.Href.empty())
                    g.LinkField = static_cast<int>(m_Fields.size()) - 1;
            }
            return;
        }
        if (IsSkippedDestination(w)) {
            g.Destination = Dest::Skip;
            return;
        }
        // Document and formatting words count only in body text and field instructions; every
        // other destination has already returned or is ignored here.
        if (g.Destination != Dest::Text && g.Destination != Dest::FieldInstruction)
            return;

        // Document
        if (w == "ansi") {
            m_CodePage = 1252;
            return;
        }
        if (w == "mac") {
            m_CodePage = 10000;
            return;
        }
        if (w == "pc") {
            m_CodePage = 437;
            return;
        }
        if (w == "pca") {
            m_CodePage = 850;
            return;
        }
        if (w == "ansicpg") {
            if (param > 0)
                m_CodePage = param;
            return;
        }
        if (w == "deff") {
            m_DefaultFont = param;
            // \deff also sets the font that \plain returns to.
            g.Chr.Font = param;
            return;
        }
        if (w == "uc") {
            g.UnicodeSkip = std::clamp(param, 0, 16);
            return;
        }
        if (w == "u") {
            UnicodeChar(param);
            return;
        }

        // Characters
        if (w == "par" || w == "sect" || w == "page" || w == "column") {
            // Sections, pages and columns end the paragraph as well, since the HTML has no page
            // layout.
            Paragraph();
            return;
        }
        if (w == "line") {
            // \line is a break inside the paragraph, written as <br> with the current formatting
            // and link.
            if (g.Destination == Dest::Text && !g.Chr.Hidden)
                m_Out.Inline("<br>", g.Chr, Link());
            return;
        }
        if (w == "tab") {
            Emit("\t");
            return;
        }
        if (w == "emdash") {
            Emit("\xE2\x80\x94");
            return;
        }
        if (w == "endash") {
            Emit("\xE2\x80\x93");
            return;
        }
        if (w == "emspace") {
            Emit("\xE2\x80\x83");
            return;
        }
        if (w == "enspace") {
            Emit("\xE2\x80\x82");
            return;
        }
        if (w == "qmspace") {
            Emit("\xE2\x80\x85");
            return;
        }
        if (w == "bullet") {
            Emit("\xE2\x80\xA2");
            return;
        }
        if (w == "lquote") {
            Emit("\xE2\x80\x98");
            return;
        }
        if (w == "rquote") {
            Emit("\xE2\x80\x99");
            return;
        }
        if (w == "ldblquote") {
            Emit("\xE2\x80\x9C");
            return;
        }
        if (w == "rdblquote") {
            Emit("\xE2\x80\x9D");
            return;
        }

        // Character formatting
        if (w == "plain") {
            // \plain resets character formatting but keeps the document's default font.
            g.Chr = CharFormat{};
            g.Chr.Font = m_DefaultFont;
            return;
        }
        if (w == "b") {
            g.Chr.Bold = on;
            return;
        }
        if (w == "i") {
            g.Chr.Italic = on;
            return;
        }
        if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulwave" || w == "uldash" || w == "uldashd" ||
            w == "uldashdd" || w == "ulth" || w == "ulhwave" || w == "ululdbwave") {
            g.Chr.Underline = on;
            return;
        }
        if (w == "ulnone") {
            g.Chr.Underline = false;
            return;
        }
        if (w == "strike" || w == "striked") {
            g.Chr.Strike = on;
            return;
        }
        if (w == "v") {
            g.Chr.Hidden = on;
            return;
        }
        if (w == "f") {
            if (hasParam)
                g.Chr.Font = param;
            return;
        }
        if (w == "fs") {
            if (hasParam && param > 0)
                g.Chr.HalfPoints = std::min(param, 3276);
            return;
        }
        if (w == "cf") {
            g.Chr.Foreground = param;
            return;
        }
        if (w == "cb" || w == "highlight" || w == "chcbpat") {
            g.Chr.Background = param;
            return;
        }
        if (w == "super") {
            g.Chr.Vertical = 1;
            return;
        }
        if (w == "sub") {
            g.Chr.Vertical = -1;
            return;
        }
        if (w == "nosupersub") {
            g.Chr.Vertical = 0;
            return;
        }

        // Paragraph formatting
        if (w == "pard") {
            // \pard also clears InTable, so the next paragraph without \intbl closes the table.
            g.Para = ParaFormat{};
            return;
        }
        if (w == "ql") {
            g.Para.Align = 'l';
            return;
        }
        if (w == "qc") {
            g.Para.Align = 'c';
            return;
        }
        if (w == "qr") {
            g.Para.Align = 'r';
            return;
        }
        if (w == "qj" || w == "qd") {
            g.Para.Align = 'j';
            return;
        }
        if (w == "li" || w == "lin") {
            g.Para.LeftIndent = Twips(param);
            return;
        }
        if (w == "ri" || w == "rin") {
            g.Para.RightIndent = Twips(param);
            return;
        }
        if (w == "fi") {
            g.Para.FirstIndent = Twips(param);
            return;
        }
        if (w == "sb") {
            g.Para.SpaceBefore = Twips(param);
            return;
        }
        if (w == "sa") {
            g.Para.SpaceAfter = Twips(param);
            return;
        }
        if (w == "intbl") {
            g.Para.InTable = true;
            return;
        }

        // Tables
        if (w == "trowd") {
            // \trowd starts a new list of cell edges for the row that follows.
            m_Out.StartRowDefinition();
            return;
        }
        if (w == "cellx") {
            m_Out.CellBoundary(Twips(param));
            return;
        }
        if (w == "cell") {
            if (g.Destination == Dest::Text)
                m_Out.EndCell(g.Para);
            return;
        }
        if (w == "nestcell") {
            // A nested cell only ends a paragraph, so nested tables come out as their paragraphs
            // inside the outer cell.
            if (g.Destination == Dest::Text)
                m_Out.EndParagraph(g.Para);
            return;
        }
        if (w == "row") {
            if (g.Destination == Dest::Text)
                m_Out.EndRow();
            return;
        }
    }

    // Clamped to plus or minus 31680 twips, which keeps FormatPoints and the pixel widths within
    // bounds.
    static int Twips(int value) { return std::clamp(value, -31680, 31680); }

    // ---- fields

    // The address of a HYPERLINK field: HYPERLINK "url" [\l "anchor"] [other switches].
    static std::string HyperlinkTarget(std::string_view instruction)
    {
        // Splits the instruction at blanks and keeps quoted strings whole, turning doubled
        // backslashes inside them into one. Quoted tokens are marked with a leading 0x01 byte so
        // that a quoted "\l" is not read as a switch. At most 32 tokens are read.
        std::vector<std::string> tokens;
        std::size_t i = 0;
        while (i < instruction.size() && tokens.size() < 32) {
            while (i < instruction.size() && (instruction[i] == ' ' || instruction[i] == '\t'))
                ++i;
            if (i >= instruction.size())
                break;
            std::string token;
            if (instruction[i] == '"') {
                ++i;
                while (i < instruction.size() && instruction[i] != '"') {
                    if (instruction[i] == '\\' && i + 1 < instruction.size() && instruction[i + 1] == '\\')
                        ++i;
                    token += instruction[i++];
                }
                // Steps past the closing quote; an unclosed quote takes the rest of the
                // instruction.
                ++i;
                tokens.push_back("\x01" + token); // quoted
            } else {
                while (i < instruction.size() && instruction[i] != ' ' && instruction[i] != '\t')
                    token += instruction[i++];
                tokens.push_back(token);
            }
        }
        const auto text = [](const std::string& token) {
            return token.rfind('\x01', 0) == 0 ? token.substr(1) : token;
        };
        if (tokens.empty() || !StartsWithNoCase(text(tokens[0]), "HYPERLINK") || text(tokens[0]).size() != 9)
            return {};
        std::string url;
        std::string anchor;
        for (std::size_t t = 1; t < tokens.size(); ++t) {
            const std::string& token = tokens[t];
            if (token == "\\l" && t + 1 < tokens.size()) {
                anchor = text(tokens[++t]);
            } else if (token.size() == 2 && token[0] == '\\') {
                if (token == "\\o" || token == "\\t")
                    ++t; // tooltip or target frame
            } else if (url.empty()) {
                url = text(token);
            }
        }
        if (!anchor.empty())
            url += "#" + anchor;
        return url;
    }

    // ---- pictures

    void PictureWord(std::string_view w, bool hasParam, int param, Group& g)
    {
        // Picture words count only while a picture is pending. A known skipped destination inside
        // the picture, such as \bkmkstart, is skipped as a whole.
        if (!m_Picture)
            return;
        Picture& p = *m_Picture;
        if (w == "wmetafile")
            p.Kind = PictureKind::Wmf;
        else if (w == "pngblip")
            p.Kind = PictureKind::Png;
        else if (w == "jpegblip")
            p.Kind = PictureKind::Jpeg;
        else if (w == "emfblip" || w == "dibitmap" || w == "wbitmap" || w == "macpict" || w == "pmmetafile")
            p.Kind = PictureKind::Other;
        else if (w == "picw")
            p.Width = param;
        else if (w == "pich")
            p.Height = param;
        else if (w == "picwgoal")
            p.GoalWidth = param;
        else if (w == "pichgoal")
            p.GoalHeight = param;
        else if (w == "picscalex" && hasParam)
            p.ScaleX = param;
        else if (w == "picscaley" && hasParam)
            p.ScaleY = param;
        else if (IsSkippedDestination(w))
            g.Destination = Dest::Skip;
    }

    void PictureHex(unsigned char c)
    {
        // Two hex digits make one byte, high digit first. Blanks and other characters between the
        // digits are ignored, and an odd digit left at the end is dropped.
        if (!m_Picture || !g_ascii_isxdigit(static_cast<char>(c)))
            return;
        const int nibble = g_ascii_xdigit_value(static_cast<char>(c));
        if (m_Picture->HighNibble < 0) {
            m_Picture->HighNibble = nibble;
        } else {
            m_Picture->Data += static_cast<char>(m_Picture->HighNibble << 4 | nibble);
            m_Picture->HighNibble = -1;
        }
    }

    // Converts twips into 96-dpi pixels with a percentage scale: 1440 twips at 50% gives 48.
    static int Pixels(long twips, int scale) { return static_cast<int>(std::lround(twips / 15.0 * scale / 100.0)); }

    // Runs when the \pict group closes. The picture is moved out of m_Picture first, so every
    // return leaves nothing pending. It is written only when saving is enabled, the picture limit
    // is not reached, the picture is visible and its parent is body text. The display size comes
    // from the goal size and the scale, or else from a size that depends on the kind.
    void FinishPicture(const Group& owner)
    {
        std::optional<Picture> picture;
        picture.swap(m_Picture);
        if (!picture || !m_Options.SavePictures || m_Options.PictureFolder.empty() || m_PictureCount >= MaxPictures ||
            owner.Chr.Hidden || m_Stack.size() < 2)
            return;
        const Group& parent = m_Stack[m_Stack.size() - 2];
        if (parent.Destination != Dest::Text)
            return;
        const int scaleX = std::clamp(picture->ScaleX, 1, 1000);
        const int scaleY = std::clamp(picture->ScaleY, 1, 1000);
        int width = picture->GoalWidth > 0 ? Pixels(picture->GoalWidth, scaleX) : 0;
        int height = picture->GoalHeight > 0 ? Pixels(picture->GoalHeight, scaleY) : 0;

        std::string bytes;
        std::string extension;
        const std::string_view data = picture->Data;
        switch (picture->Kind) {
        case PictureKind::Wmf: {
            // For example, \picw2540 at 100% gives 96 pixels.
            if (width <= 0 || height <= 0) {
                // \picw and \pich of a metafile are in hundredths of a millimetre.
                width = static_cast<int>(
                    std::lround(std::clamp(picture->Width, 0, 1000000) * 96.0 / 2540.0 * scaleX / 100.0));
                height = static_cast<int>(
                    std::lround(std::clamp(picture->Height, 0, 1000000) * 96.0 / 2540.0 * scaleY / 100.0));
            }
            // m_PixelBudget caps the total area drawn from metafiles in one document; once it is
            // spent, further metafiles are left out. It is checked before drawing, so the last
            // metafile drawn can take it below zero.
            if (m_PixelBudget <= 0)
                return;
            auto bitmap = MetafilePicture::Draw(data, width, height);
            if (!bitmap)
                return;
            m_PixelBudget -= static_cast<long long>(bitmap->Width) * bitmap->Height;
            bytes = std::move(bitmap->BmpFile);
            width = bitmap->Width;
            height = bitmap->Height;
            extension = ".bmp";
            break;
        }
        case PictureKind::Png:
            if (data.size() < 24 || data.substr(0, 8) != "\x89PNG\r\n\x1A\n")
                return;
            if (width <= 0 || height <= 0) {
                // Reads the width and height of the image header, big-endian at bytes 16 and 20,
                // each capped at 1000000.
                const auto be32 = [&](std::size_t at) {
                    return static_cast<int>(std::min<std::uint32_t>(
                        static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3])),
                        1000000));
                };
                width = be32(16) * scaleX / 100;
                height = be32(20) * scaleY / 100;
            }
            bytes = std::string(data);
            extension = ".png";
            break;
        case PictureKind::Jpeg:
            if (data.size() < 4 || data.substr(0, 2) != "\xFF\xD8")
                return;
            if (width <= 0 || height <= 0) {
                // For JPEG, \picw and \pich are taken as pixels.
                width = std::clamp(picture->Width, 0, 1000000) * scaleX / 100;
                height = std::clamp(picture->Height, 0, 1000000) * scaleY / 100;
            }
            bytes = std::string(data);
            extension = ".jpg";
            break;
        default:
            return; // other kinds of pictures are left out
        }

        // Names run prefix0, prefix1, and so on, in document order. A failed write does not
        // advance the count, so the names have no gaps.
        const std::string name = m_Options.PicturePrefix + std::to_string(m_PictureCount) + extension;
        std::error_code ec;
        // Errors from creating the folder are ignored here; a missing folder then shows up as a
        // failed write.
        std::filesystem::create_directories(m_Options.PictureFolder, ec);
        if (!AtomicFile::Write(m_Options.PictureFolder / name, bytes))
            return;
        ++m_PictureCount;
        m_Pictures.push_back(name);
        std::string img = "<img src=\"" + HtmlText::Escape(name) + "\"";
        if (width > 0 && height > 0)
            img += " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
        img += ">";
        // The img takes the parent's formatting and link, so a picture inside a hyperlink field's
        // result is part of the link.
        m_Out.Inline(img, parent.Chr, LinkOf(parent));
    }

    std::string LinkOf(const Group& g) const
    {
        if (g.LinkField < 0 || static_cast<std::size_t>(g.LinkField) >= m_Fields.size())
            return {};
        return m_Fields[g.LinkField].Href;
    }

    // Reader only views the input, so the text must outlive it.
    std::string_view m_Rtf;
    std::size_t m_Pos = 0;
    const TOptions& m_Options;

    std::vector<Group> m_Stack;
    ParaFormat m_LastPara; // of the document's own group, once it has closed
    // The number of braces opened beyond MaxDepth whose closing braces are still to come.
    std::size_t m_Overflow = 0;
    bool m_StarPending = false;
    int m_SkipChars = 0;
    // A high surrogate half waiting for its low half, or 0.
    char32_t m_HighSurrogate = 0;

    int m_CodePage = 1252;
    int m_DefaultFont = -1;
    // Bytes of one code page waiting to be decoded together with the following ones.
    std::string m_Pending;
    int m_PendingCodePage = 1252;
    bool m_ExpectTrail = false;
    CodePageDecoder m_Decoder;

    std::vector<Font> m_Fonts;
    int m_FontEntry = -1;
    std::vector<Color> m_Colors;
    Color m_NextColor;
    std::vector<Field> m_Fields;

    std::optional<Picture> m_Picture;
    int m_PictureCount = 0;
    // 64 Mi pixels in total for the metafiles drawn from one document.
    long long m_PixelBudget = 64LL * 1024 * 1024;
    std::vector<std::string> m_Pictures;

    HtmlBuilder m_Out;
};

} // namespace

// Pictures are written to PictureFolder during the call, and the names of the saved files are
// returned along with the HTML.
TResult ToHtml(std::string_view rtf, const TOptions& options)
{
    Reader reader(rtf, options);
    return reader.Run();
}

} // namespace RtfReader
