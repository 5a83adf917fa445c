/*
 * Maps what a Linux clipboard or drag source offers onto the registered format names a drop target
 * asks for. TTargetDataObject asks its TTargetSource once for the offered targets and caches them.
 * For each format it tries targets in a fixed order, richest first, and falls back to a dropped
 * file with a matching extension, read whole from disk. Text that may come as UTF-16 is turned
 * into UTF-8, plain text gets CR LF line ends, and a link without a FileGroupDescriptor gets one
 * built from its title. TMemoryDataObject simply stores formats set by hand.
 */
#include "capture/dropdata/DataObject.h"

#include "platform/Utf.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace {

// Lengths must match first; only ASCII letters fold, so "FILE:" equals "file:" while non-ASCII
// bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

// Firefox and Chromium put text/x-moz-url (and Firefox at times text/html) on the clipboard as
// UTF-16; everything else arrives as UTF-8.
std::string TextFromTarget(const std::string& bytes)
{
    // Builds code units two bytes at a time from the given offset; an odd trailing byte is dropped
    // because the loop needs both bytes. For example "h\0i\0" read little-endian from 0 gives
    // "hi".
    const auto u16 = [&](std::size_t from, bool bigEndian) {
        std::u16string wide;
        wide.reserve((bytes.size() - from) / 2);
        for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
            const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
            const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
            wide.push_back(static_cast<char16_t>(hi << 8 | lo));
        }
        return Utf::ToUtf8(wide);
    };
    // FF FE marks little-endian and FE FF big-endian; both marks are skipped and not copied into
    // the text.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return u16(2, false);
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return u16(2, true);
    // Without a byte-order mark: ASCII characters in UTF-16LE leave every second byte zero.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[0] != '\0' && bytes[1] == '\0')
        return u16(0, false);
    // Anything else, odd lengths included, is taken as UTF-8 unchanged.
    return bytes;
}

std::string_view FirstLine(std::string_view text)
{
    // Stops at the first CR or LF; with neither, find_first_of gives npos and the whole text is
    // kept.
    return text.substr(0, text.find_first_of("\r\n"));
}

// Lines of a text/uri-list without comments and blank lines.
std::vector<std::string> UriListEntries(std::string_view list)
{
    std::vector<std::string> entries;
    while (!list.empty()) {
        const auto end = list.find_first_of("\r\n");
        std::string_view line = list.substr(0, end);
        // For CR LF the LF begins an empty line, which the blank-line check then drops.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // The '#' test runs after trimming, so an indented comment is dropped too.
        if (!line.empty() && line.front() != '#')
            entries.emplace_back(line);
    }
    return entries;
}

bool IsFileUri(std::string_view uri)
{
    return uri.size() >= 5 && EqualsNoCase(uri.substr(0, 5), "file:");
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    std::error_code ec;
    // is_regular_file also gives false on error, so missing paths and directories yield nothing.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    // Files over MaxFileSize (256 MiB) are refused, not read in part.
    if (ec || size > DataObjectUtil::MaxFileSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The read may stop short if the file shrank; gcount trims the buffer to the bytes actually
    // read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace

// ---- TMemoryDataObject

void TMemoryDataObject::Set(std::string_view format, std::string data, TTymed tymed)
{
    // A format already present is replaced in place, so each name appears once and keeps its first
    // position; new names go at the end.
    for (auto& [name, medium] : m_Formats) {
        if (name == format) {
            medium = {tymed, std::move(data)};
            return;
        }
    }
    m_Formats.emplace_back(std::string(format), TStgMedium{tymed, std::move(data)});
}

bool TMemoryDataObject::QueryGetData(std::string_view format)
{
    return std::any_of(m_Formats.begin(), m_Formats.end(), [&](const auto& f) { return f.first == format; });
}

std::optional<TStgMedium> TMemoryDataObject::GetData(std::string_view format)
{
    for (const auto& [name, medium] : m_Formats)
        if (name == format)
            return medium;
    return std::nullopt;
}

// ---- TSnapshotSource

void TSnapshotSource::Add(std::string target, std::optional<std::string> data)
{
    // A target without data is one whose bytes have not arrived yet; duplicates are kept and Read
    // returns the first.
    m_Targets.emplace_back(std::move(target), std::move(data));
}

std::vector<std::string> TSnapshotSource::Targets()
{
    std::vector<std::string> names;
    for (const auto& target : m_Targets)
        names.push_back(target.first);
    return names;
}

std::optional<std::string> TSnapshotSource::Read(const std::string& target)
{
    for (const auto& [name, data] : m_Targets)
        if (name == target)
            return data;
    return std::nullopt;
}

// ---- TFileSource

TFileSource::TFileSource(const std::filesystem::path& file)
{
    GError* error = nullptr;
    const auto absolute = std::filesystem::absolute(file).lexically_normal();
    // g_filename_to_uri needs an absolute path; on failure m_UriList stays empty and the source
    // offers no targets.
    if (char* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error)) {
        // The entry ends in CR LF, as text/uri-list lines do.
        m_UriList = std::string(uri) + "\r\n";
        g_free(uri);
    } else {
        g_clear_error(&error);
    }
}

std::vector<std::string> TFileSource::Targets()
{
    if (m_UriList.empty())
        return {};
    return {"text/uri-list"};
}

std::optional<std::string> TFileSource::Read(const std::string& target)
{
    if (target != "text/uri-list" || m_UriList.empty())
        return std::nullopt;
    return m_UriList;
}

// ---- TTargetDataObject

TTargetDataObject::TTargetDataObject(TTargetSource& source) : m_Source(source) {}

const std::vector<std::string>& TTargetDataObject::KnownTargets()
{
    static const std::vector<std::string> targets = {
        "message/rfc822",      "HTML Format",       "text/html",      "text/rtf",
        "application/rtf",     "text/richtext",     "text/x-moz-url", "_NETSCAPE_URL",
        "FileGroupDescriptor", "Netscape Bookmark", "text/uri-list",  "text/plain;charset=utf-8",
        "UTF8_STRING",         "text/plain",
    };
    return targets;
}

bool TTargetDataObject::Offers(const std::string& target)
{
    // The target list is fetched once per object; targets the source adds later are not seen.
    if (!m_Targets)
        m_Targets = m_Source.Targets();
    return std::find(m_Targets->begin(), m_Targets->end(), target) != m_Targets->end();
}

// An offered target whose Read gives nothing does not end the search; the next target is tried.
std::optional<std::string> TTargetDataObject::FirstOf(std::initializer_list<const char*> targets)
{
    for (const char* target : targets)
        if (Offers(target))
            if (auto data = m_Source.Read(target))
                return data;
    return std::nullopt;
}

// Gives the first file: entry whose extension, dot included, matches one given; unknown becomes
// true only when the list is offered but not readable yet.
std::optional<std::filesystem::path> TTargetDataObject::DroppedFile(std::initializer_list<const char*> extensions,
                                                                    bool* unknown)
{
    if (unknown)
        *unknown = false;
    if (!Offers("text/uri-list"))
        return std::nullopt;
    const auto list = m_Source.Read("text/uri-list");
    if (!list) {
        // A drag in motion: the list comes only with the drop, so any file may be the one asked for.
        if (unknown)
            *unknown = true;
        return std::nullopt;
    }
    for (const auto& uri : UriListEntries(*list)) {
        if (!IsFileUri(uri))
            continue;
        GError* error = nullptr;
        char* name = g_filename_from_uri(uri.c_str(), nullptr, &error);
        // Entries that do not convert to a local file name are skipped.
        if (!name) {
            g_clear_error(&error);
            continue;
        }
        std::filesystem::path path(name);
        g_free(name);
        const std::string ext = path.extension().string();
        for (const char* wanted : extensions)
            if (EqualsNoCase(ext, wanted))
                return path;
    }
    return std::nullopt;
}

std::optional<std::string> TTargetDataObject::ReadUrl()
{
    // Order: text/x-moz-url (possibly UTF-16), then _NETSCAPE_URL taken as UTF-8, then the first
    // non-file entry of the uri-list; an empty first line moves on to the next target.
    if (Offers("text/x-moz-url"))
        if (auto data = m_Source.Read("text/x-moz-url"))
            if (auto url = std::string(FirstLine(TextFromTarget(*data))); !url.empty())
                return url;
    if (Offers("_NETSCAPE_URL"))
        if (auto data = m_Source.Read("_NETSCAPE_URL"))
            if (auto url = std::string(FirstLine(*data)); !url.empty())
                return url;
    if (Offers("text/uri-list"))
        if (auto data = m_Source.Read("text/uri-list"))
            for (const auto& uri : UriListEntries(*data))
                if (!IsFileUri(uri))
                    return uri;
    return std::nullopt;
}

// The title that text/x-moz-url and _NETSCAPE_URL carry on their second line.
std::optional<std::string> TTargetDataObject::UrlTitle()
{
    // Only the first offered, readable target is used; with no second line the title is empty
    // rather than absent, so a one-line URL still yields a descriptor.
    for (const char* target : {"text/x-moz-url", "_NETSCAPE_URL"}) {
        if (!Offers(target))
            continue;
        const auto data = m_Source.Read(target);
        if (!data)
            continue;
        const std::string text = TextFromTarget(*data);
        const auto lineEnd = text.find('\n');
        if (lineEnd == std::string::npos)
            return std::string();
        return std::string(FirstLine(std::string_view(text).substr(lineEnd + 1)));
    }
    return std::nullopt;
}

bool TTargetDataObject::QueryGetData(std::string_view format)
{
    bool unknown = false;
    // DroppedFile resets unknown on each call; during a drag the list cannot be read, so the
    // format counts as offered in case the drop brings a matching file.
    const auto offeredFile = [&](std::initializer_list<const char*> extensions) {
        return DroppedFile(extensions, &unknown).has_value() || unknown;
    };
    if (format == ClipFormat::Rfc822)
        return Offers("message/rfc822") || offeredFile({".eml"});
    if (format == ClipFormat::Html)
        return Offers("HTML Format") || Offers("text/html") || offeredFile({".html", ".htm"});
    if (format == ClipFormat::Rtf)
        return Offers("text/rtf") || Offers("application/rtf") || Offers("text/richtext") || offeredFile({".rtf"});
    if (format == ClipFormat::Url) {
        if (Offers("text/x-moz-url") || Offers("_NETSCAPE_URL"))
            return true;
        if (!Offers("text/uri-list"))
            return false;
        const auto list = m_Source.Read("text/uri-list");
        // As with files, a list that cannot be read yet may still hold a web address.
        if (!list)
            return true;
        const auto entries = UriListEntries(*list);
        return std::any_of(entries.begin(), entries.end(), [](const auto& uri) { return !IsFileUri(uri); });
    }
    // Offered with a URL target too, because GetData builds a descriptor from its title.
    if (format == ClipFormat::FileGroupDescriptor)
        return Offers("FileGroupDescriptor") || Offers("text/x-moz-url") || Offers("_NETSCAPE_URL");
    if (format == ClipFormat::Bookmark)
        return Offers("Netscape Bookmark");
    if (format == ClipFormat::Text)
        return Offers("text/plain;charset=utf-8") || Offers("UTF8_STRING") || Offers("text/plain") ||
               offeredFile({".txt"});
    return false;
}

std::optional<TStgMedium> TTargetDataObject::GetData(std::string_view format)
{
    // Every result is delivered as global memory.
    const auto global = [](std::string data) { return TStgMedium{TTymed::HGlobal, std::move(data)}; };
    const auto fromFile = [&](std::initializer_list<const char*> extensions) -> std::optional<std::string> {
        if (const auto path = DroppedFile(extensions, nullptr))
            return ReadWholeFile(*path);
        return std::nullopt;
    };

    std::optional<std::string> data;
    if (format == ClipFormat::Rfc822) {
        data = FirstOf({"message/rfc822"});
        if (!data)
            data = fromFile({".eml"});
    } else if (format == ClipFormat::Html) {
        data = FirstOf({"HTML Format"});
        if (!data)
            if ((data = FirstOf({"text/html"})))
                data = TextFromTarget(*data);
        if (!data)
            data = fromFile({".html", ".htm"});
    } else if (format == ClipFormat::Rtf) {
        data = FirstOf({"text/rtf", "application/rtf", "text/richtext"});
        if (!data)
            data = fromFile({".rtf"});
    } else if (format == ClipFormat::Url) {
        data = ReadUrl();
    } else if (format == ClipFormat::FileGroupDescriptor) {
        data = FirstOf({"FileGroupDescriptor"});
        // Built only when UrlTitle found a URL target; a plain uri-list link gets no descriptor.
        if (!data)
            if (const auto title = UrlTitle())
                data = DataObjectUtil::MakeUrlFileGroupDescriptor(*title);
    } else if (format == ClipFormat::Bookmark) {
        data = FirstOf({"Netscape Bookmark"});
    } else if (format == ClipFormat::Text) {
        data = FirstOf({"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"});
        if (!data)
            data = fromFile({".txt"});
        // CR LF applies both to clipboard text and to text read from a .txt file.
        if (data)
            data = DataObjectUtil::ToCrLf(*data);
    }
    if (!data)
        return std::nullopt;
    return global(std::move(*data));
}

// ---- helpers

std::string DataObjectUtil::ToCrLf(std::string_view text)
{
    std::string out;
    // Leaves room for about one added CR per 16 characters.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR LF pair stays one pair and a lone CR or LF becomes CR LF: "a\rb\nc\r\n" gives
        // "a\r\nb\r\nc\r\n".
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string DataObjectUtil::MakeUrlFileGroupDescriptor(std::string_view title)
{
    constexpr std::size_t nameOffset = 4 + 72;
    constexpr std::size_t nameSize = 260;
    // 336 zero bytes, so every other field of the descriptor is zero.
    std::string descriptor(nameOffset + nameSize, '\0');
    descriptor[0] = 1; // one file, little-endian count
    // The title keeps room for ".url" and the terminating zero and is not cut inside a UTF-8 sequence.
    std::size_t length = std::min(title.size(), nameSize - 5);
    // Only when the title is cut: steps back while title[length] is a continuation byte
    // (10xxxxxx), so the cut falls before the lead byte of a character.
    while (length > 0 && length < title.size() && (static_cast<unsigned char>(title[length]) & 0xC0) == 0x80)
        --length;
    const std::string name = std::string(title.substr(0, length)) + ".url";
    std::copy(name.begin(), name.end(), descriptor.begin() + nameOffset);
    return descriptor;
}
