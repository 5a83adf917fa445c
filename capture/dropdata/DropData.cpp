/*
 * Turns dropped or pasted data into HTML content with an optional title, URL and raw source.
 * GetDataFromDataObject tries formats in a fixed order (mail, HTML, rich text, link, bookmark,
 * text), each through FetchFormat, and the first that yields content wins. Content is kept as
 * UTF-8 until HTML() is read, when it is converted once to UTF-16 and the UTF-8 copy freed; m_Wide
 * tells which form is current. Each entry point catches errors, logs a step name and answers false
 * or empty. GetDataFromFile sends a single file through the same path.
 */
#include "capture/dropdata/DropData.h"

#include "capture/dropdata/MailMessage.h"
#include "capture/dropdata/RtfReader.h"
#include "core/DebugM.h"
#include "core/ReportUtils.h"
#include "platform/RegionalFormats.h"
#include "platform/Utf.h"
#include "platform/htmldoc/HtmlText.h"

#include <stdexcept>

namespace {

// The name field of the first descriptor in a FileGroupDescriptor: 260 bytes after the 4-byte count
// and the 72 bytes of the descriptor's other fields.
constexpr std::size_t DescriptorNameOffset = 4 + 72;
constexpr std::size_t DescriptorNameSize = 260;

// Reads only the first descriptor's name, cut at its first zero byte, or at the end of the data
// when it is shorter than 260 bytes.
std::string DescriptorFileName(std::string_view descriptor)
{
    // At least one byte past the offset is needed; the throw reaches TryLink, which then stops the
    // whole fetch.
    if (descriptor.size() <= DescriptorNameOffset)
        throw std::runtime_error("file group descriptor too short");
    std::string_view name = descriptor.substr(DescriptorNameOffset, DescriptorNameSize);
    name = name.substr(0, name.find('\0'));
    return std::string(name);
}

// Drops the last four characters (the ".url" of an Internet shortcut).
std::u16string WithoutExtension(std::u16string name)
{
    // Names of fewer than four characters become empty, and TryLink then uses the URL instead.
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    return name;
}

// Decimal digits right after a header key; anything else (a blank, a sign) ends the number. Huge
// values saturate instead of wrapping around.
std::size_t HeaderNumber(std::string_view text, std::size_t at)
{
    std::size_t value = 0;
    constexpr std::size_t limit = std::size_t(1) << 62;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Once the value reaches 2^62 it stays there and later digits are ignored; Selection
        // clamps the result to the data size anyway.
        value = value >= limit ? limit : value * 10 + static_cast<std::size_t>(text[at] - '0');
        ++at;
    }
    return value;
}

std::string MailboxLinks(const std::vector<MailMessage::TAddress>& addresses)
{
    std::string html;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Addresses are joined by semicolons, each linked to its mailto address, with the name as
        // text when there is one.
        if (i > 0)
            html += ";";
        const auto& a = addresses[i];
        html += "<a href=\"mailto:" + HtmlText::Escape(a.Address) + "\">" +
                HtmlText::Escape(a.Name.empty() ? a.Address : a.Name) + "</a>";
    }
    return html;
}

const char* const RowStart = "<tr><td><div align=\"right\">";
const char* const RowMiddle = "</div></td><td width=\"99%\"><div align=\"left\">";
const char* const RowEnd = "</div></td></tr>";

} // namespace

void TDropData::SetURL(std::string_view utf8)
{
    m_URL = ReportUtils::UTF8ToWideString(utf8);
}

const std::u16string& TDropData::HTML() const
{
    if (!m_Wide) {
        m_HTML = ReportUtils::UTF8ToWideString(m_Content);
        // Swapping with an empty string frees the buffer, which clear would keep.
        std::string().swap(m_Content);
        m_Wide = true;
    }
    return m_HTML;
}

void TDropData::SetHTML(std::u16string html)
{
    m_HTML = std::move(html);
    std::string().swap(m_Content);
    m_Wide = true;
}

std::string TDropData::TakeHTML()
{
    // The current form is returned as UTF-8, converted if wide or moved out otherwise; afterwards
    // both forms are empty.
    std::string html = m_Wide ? Utf::ToUtf8(m_HTML) : std::move(m_Content);
    std::u16string().swap(m_HTML);
    std::string().swap(m_Content);
    m_Wide = false;
    return html;
}

// Kept as UTF-16 would read it: malformed bytes become U+FFFD.
void TDropData::SetContent(std::string utf8)
{
    std::u16string().swap(m_HTML);
    m_Wide = false;
    // Valid UTF-8 is moved in without conversion.
    m_Content = Utf::IsValidUtf8(utf8) ? std::move(utf8) : Utf::ToValidUtf8(utf8);
}

bool TDropData::CheckValidFormats(TDataObject& dataObject)
{
    try {
        // The file descriptor alone does not make data acceptable.
        for (const auto format : {ClipFormat::Rfc822, ClipFormat::Html, ClipFormat::Rtf, ClipFormat::Url,
                                  ClipFormat::Bookmark, ClipFormat::Text})
            if (dataObject.QueryGetData(format))
                return true;
        return false;
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.CheckValidFormats");
        return false;
    }
}

// Nothing from GetData means NotOffered; any medium other than global memory means WrongMedium,
// and callers end the fetch on it.
TDropData::Fetch TDropData::FetchFormat(TDataObject& dataObject, std::string_view format, std::string& data,
                                        bool zeroTerminated)
{
    auto medium = dataObject.GetData(format);
    if (!medium)
        return Fetch::NotOffered;
    if (medium->Tymed != TTymed::HGlobal)
        return Fetch::WrongMedium;
    data = std::move(medium->Data);
    // Global memory is read as a zero-terminated 8-bit string.
    if (zeroTerminated)
        if (const auto zero = data.find('\0'); zero != std::string::npos)
            data.resize(zero);
    return Fetch::Delivered;
}

bool TDropData::GetDataFromDataObject(TDataObject& dataObject)
{
    int step = 0;
    try {
        // Every field is reset first, so a failed fetch keeps nothing from an earlier one.
        SetContent({});
        m_Title.clear();
        m_URL.clear();
        m_IsHTML = false;
        m_Source.clear();
        std::string data;

        step = 1; // e-mail message
        switch (FetchFormat(dataObject, ClipFormat::Rfc822, data)) {
        case Fetch::WrongMedium:
            return false;
        case Fetch::Delivered: {
            m_Source = std::move(data);
            SetContent(m_Source);
            m_URL.clear();
            // The subject becomes the title even when there is no HTML body, and m_IsHTML is set
            // either way.
            const bool converted = ProccessRFC822();
            m_IsHTML = true;
            if (converted)
                return true;
            break; // a message without an HTML body: later formats may still serve, the subject stays
        }
        case Fetch::NotOffered:
            break;
        }

        step = 2; // HTML
        switch (FetchFormat(dataObject, ClipFormat::Html, data)) {
        case Fetch::WrongMedium:
            return false;
        case Fetch::Delivered:
            // Selection also sets m_URL from a SourceURL header when there is one.
            SetContent(Selection(data));
            m_IsHTML = true;
            return true;
        case Fetch::NotOffered:
            break;
        }

        step = 3; // rich text
        switch (FetchFormat(dataObject, ClipFormat::Rtf, data)) {
        case Fetch::WrongMedium:
            return false;
        case Fetch::Delivered:
            // Until converted, the content is the rich text itself; the source alone holds it meanwhile.
            m_Source = std::move(data);
            SetContent({});
            if (ConvertRTFToHTML()) {
                m_IsHTML = true;
                return true;
            }
            // Failed conversion puts the raw rich text back as content; a later format may still
            // replace it.
            SetContent(m_Source);
            break;
        case Fetch::NotOffered:
            break;
        }

        step = 6; // URL, with the file descriptor as step 5
        switch (FetchFormat(dataObject, ClipFormat::Url, data)) {
        case Fetch::WrongMedium:
            return false;
        case Fetch::Delivered: {
            bool stop = false;
            const bool linked = TryLink(dataObject, data, stop);
            // TryLink sets stop when the descriptor is in the wrong medium or could not be read.
            if (stop)
                return false;
            if (linked)
                return true;
            break;
        }
        case Fetch::NotOffered:
            break;
        }

        step = 3; // bookmark
        switch (FetchFormat(dataObject, ClipFormat::Bookmark, data)) {
        case Fetch::WrongMedium:
            return false;
        case Fetch::Delivered:
            SetContent(std::move(data));
            // An empty bookmark falls through to plain text.
            if (!ContentEmpty())
                return true;
            break;
        case Fetch::NotOffered:
            break;
        }

        step = 7; // text
        switch (FetchFormat(dataObject, ClipFormat::Text, data)) {
        case Fetch::WrongMedium:
            return false;
        case Fetch::Delivered:
            // The text is escaped into HTML by PlainTextToHTML.
            SetContent(ReportUtils::PlainTextToHTML(ReportUtils::UTF8ToWideString(data)));
            m_IsHTML = true;
            return true;
        case Fetch::NotOffered:
            break;
        }
        return false;
    } catch (...) {
        SetContent({});
        // Step 0 means the failure came during the reset, before any format was tried.
        DebugM::Log(step == 0 ? std::string("TQuinotesDropTarget.GetDataFromDataObject")
                              : "TQuinotesDropTarget.GetDataFromDataObject." + std::to_string(step));
        return false;
    }
}

// A dragged link: the URL, with the shortcut name of the file descriptor as its text.
bool TDropData::TryLink(TDataObject& dataObject, const std::string& url, bool& stop)
{
    // The bare URL is the content until the link is built.
    SetContent(url);
    std::u16string name;
    std::string descriptor;
    Fetch fetched = Fetch::NotOffered;
    try {
        // Not cut at zero: the descriptor is binary, with zero bytes before the name field.
        fetched = FetchFormat(dataObject, ClipFormat::FileGroupDescriptor, descriptor, false);
        if (fetched == Fetch::Delivered) {
            name = WithoutExtension(ReportUtils::UTF8ToWideString(DescriptorFileName(descriptor)));
            if (name.empty())
                name = ReportUtils::UTF8ToWideString(url);
        }
    } catch (...) {
        name.clear();
        DebugM::Log("TQuinotesDropTarget.GetDataFromDataObject.5");
        stop = true;
        return false;
    }
    // A descriptor in the wrong medium ends the whole fetch, as any other format would.
    if (fetched == Fetch::WrongMedium) {
        stop = true;
        return false;
    }
    // Both pieces come from outside: the address must stay inside its attribute and the name is text.
    SetContent("<A HREF=\"" + HtmlText::Escape(Utf::ToValidUtf8(url)) + "\">" +
               HtmlText::Escape(ReportUtils::WideStringToURF8(name)) + "</A>");
    m_IsHTML = true;
    return true;
}

bool TDropData::GetDataFromFile(const std::filesystem::path& file)
{
    try {
        // The file is offered only as a uri-list, so only the file fallbacks (.eml, .html, .htm,
        // .rtf, .txt) can match it.
        TFileSource source(file);
        TTargetDataObject dataObject(source);
        return GetDataFromDataObject(dataObject);
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.GetDataFromFile");
        return false;
    }
}

std::u16string TDropData::GetHTMLSelection(std::string_view data)
{
    return ReportUtils::UTF8ToWideString(Selection(data));
}

// Reads the HTML Format header: byte offsets after StartFragment and EndFragment, or after
// StartHTML and EndHTML when either fragment key is missing; "StartFragment:0000000100" gives 100.
std::string TDropData::Selection(std::string_view data)
{
    try {
        m_URL.clear();
        std::string_view text = data;
        std::string_view startKey = "StartFragment:";
        std::string_view endKey = "EndFragment:";
        auto start = text.find(startKey);
        auto end = text.find(endKey);
        if (start == std::string_view::npos || end == std::string_view::npos) {
            startKey = "StartHTML:";
            endKey = "EndHTML:";
            start = text.find(startKey);
            end = text.find(endKey);
        }
        std::string_view selection = text;
        if (start != std::string_view::npos && end != std::string_view::npos) {
            if (const auto source = text.find("SourceURL:"); source != std::string_view::npos) {
                // 10 is the length of "SourceURL:"; the value runs to a zero byte, CR or LF, or to
                // the end.
                const auto from = source + 10;
                const auto to = text.find_first_of(std::string_view("\0\r\n", 3), from);
                SetURL(text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
            }
            // Offsets beyond the data are cut to it; an end before the start leaves nothing.
            const std::size_t first = std::min(HeaderNumber(text, start + startKey.size()), text.size());
            const std::size_t last = std::min(HeaderNumber(text, end + endKey.size()), text.size());
            selection = last > first ? text.substr(first, last - first) : std::string_view();
        }
        // Without both header keys the whole data is taken as the selection.
        std::string result = Utf::ToValidUtf8(selection);
        // Data with no '<' is treated as plain text and converted to HTML.
        if (result.find('<') == std::string::npos)
            result = Utf::ToValidUtf8(ReportUtils::PlainTextToHTML(ReportUtils::UTF8ToWideString(result)));
        return result;
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.GetHTMLSelection");
        return {};
    }
}

bool TDropData::ConvertRTFToHTML()
{
    try {
        // Pictures are saved into the temp folder with the "qxtmp" prefix, and that folder is then
        // stored as the URL.
        const std::string folder = ReportUtils::GetWindowsTempFolder() + "/";
        RtfReader::TOptions options;
        options.PictureFolder = folder;
        options.PicturePrefix = "qxtmp";
        options.DefaultFontName = "Times New Roman";
        options.DefaultFontSize = 8;
        options.SavePictures = true;
        auto result = RtfReader::ToHtml(m_Source, options);
        SetContent(std::move(result.Html));
        SetURL(folder);
        return true;
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.ConvertRTFToHTML");
        return false;
    }
}

bool TDropData::ProccessRFC822()
{
    try {
        // The title is set before the body is checked, so it survives when false is returned.
        const MailMessage::TContent mail = MailMessage::Parse(m_Source);
        m_Title = ReportUtils::UTF8ToWideString(mail.Subject);
        if (mail.Html.empty()) {
            SetContent({});
            return false;
        }
        std::string table = "<table width=\"99%\" border=\"0\">";
        // The sender's address is escaped both in the href and, when there is no name, as the link
        // text.
        table += std::string(RowStart) + "From:" + RowMiddle +
                 "<a href=\"mailto:" + HtmlText::Escape(mail.From.Address) + "\">" +
                 HtmlText::Escape(mail.From.Name.empty() ? mail.From.Address : mail.From.Name) + "</a>" + RowEnd;
        table += std::string(RowStart) + "To:" + RowMiddle + MailboxLinks(mail.To) + RowEnd;
        if (!mail.Cc.empty())
            table += std::string(RowStart) + "CC:" + RowMiddle + MailboxLinks(mail.Cc) + RowEnd;
        table += std::string(RowStart) + "Subject:" + RowMiddle + HtmlText::Escape(mail.Subject) + RowEnd;
        std::string date;
        // Without a date the row is still written, with an empty cell.
        if (mail.Date) {
            const double when = RegionalFormats::FromTimeT(*mail.Date);
            date = RegionalFormats::FormatDate(when) + " " + RegionalFormats::FormatTime(when);
        }
        // This row also closes the table before the message body follows it.
        table += std::string(RowStart) + "Date:" + RowMiddle + HtmlText::Escape(date) + "</div></td></tr></table>";
        SetContent(table + mail.Html);
        return !ContentEmpty();
    } catch (...) {
        DebugM::Log("TQuinotesDropTarget.ProccessRFC822");
        return false;
    }
}
