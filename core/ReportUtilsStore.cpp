/*
 * Reads and writes the NOTE metadata block at the head of note files, lists and sorts files and
 * folders, makes and checks file names, deletes folder trees, and keeps the recent-folders list
 * and the special folders. LoadNodeFromFile reads only the head of a note through ReadHeadBlock
 * and, when asked, adds a missing block through GenerateNodeXML and addXMLInfoToHTML;
 * SaveNodeToXML goes the same way. addXMLInfoToHTML reads the whole note, cuts out the old block
 * found by FindBlockLines, and writes the result through AtomicFile. MyAdvBuildFileList walks
 * directories with ListDirectory, MatchesPattern and PassesAttributes, and GetCurFOlders,
 * GetCurTemplates and DeleteDir build on it. Public functions catch every exception, log it and
 * return a neutral value.
 */
#include "ReportUtilsStore.h"

#include "AtomicFile.h"
#include "DebugM.h"
#include "MessageBox.h"
#include "RegionalFormats.h"
#include "ReportUtilsText.h"
#include "Registry.h"
#include "UserFolders.h"
#include "Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <numeric>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ReportUtils {
namespace {

// A note is rewritten in memory; beyond this size a missing block is not added.
constexpr std::size_t MaxRewriteSize = 64u << 20;

// errno is read here, so this must be called straight after the failing call, before anything else
// can change errno.
[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Owns one descriptor and closes it when it leaves scope, so every throw between open and return
// closes the file. A negative descriptor is held but never closed.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Reads up to want more bytes into buf; false at the end of the file.
bool ReadMore(int fd, std::string& buf, std::size_t want)
{
    // The buffer first grows by want and is then shrunk to what read returned, so the caller sees
    // only real bytes. On an error it goes back to its old size before the throw.
    const std::size_t old = buf.size();
    buf.resize(old + want);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data() + old, want);
        // A read interrupted by a signal is repeated and not taken as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            buf.resize(old);
            ThrowErrno("cannot read the note");
        }
        buf.resize(old + static_cast<std::size_t>(n));
        // Only a zero-byte read means end of file; a short read still reports more, so callers
        // loop until read returns zero.
        return n > 0;
    }
}

std::string ReadWholeFile(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK keeps open from blocking on a FIFO; the S_ISREG check below then rejects anything
    // that is not a regular file.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0)
        ThrowErrno("cannot open " + path);
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0)
        ThrowErrno("cannot examine " + path);
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(path + " is not a regular file");
    // The size is checked once against fstat and again while reading, because the file can grow
    // between the two.
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        throw std::runtime_error(path + " is too large to rewrite");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    // Reads in 64 KiB steps until read returns zero.
    while (ReadMore(file.Get(), bytes, 1 << 16)) {
        if (bytes.size() > limit)
            throw std::runtime_error(path + " is too large to rewrite");
    }
    return bytes;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

char AsciiLower(char c)
{
    // ASCII only and independent of the locale; bytes of UTF-8 sequences pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const auto tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::string_view FileNamePart(std::string_view path)
{
    // Everything after the last slash; a path that ends in a slash gives an empty name.
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name without its last extension ("a.b.html" gives "a.b", ".html" gives "").
std::string_view WithoutExtension(std::string_view name)
{
    // Callers pass only the file-name part, so a dot in a folder name never cuts the name.
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Line numbers of the first line holding begin and the first later line holding end.
std::optional<std::pair<std::size_t, std::size_t>> FindBlockLines(const std::vector<std::string>& lines,
                                                                  std::string_view begin, std::string_view end)
{
    // The end marker is looked for only after the begin line, so a line that holds both markers
    // never closes the block on itself.
    std::size_t b = 0;
    while (b < lines.size() && lines[b].find(begin) == std::string::npos)
        ++b;
    if (b == lines.size())
        return std::nullopt;
    for (std::size_t e = b + 1; e < lines.size(); ++e)
        if (lines[e].find(end) != std::string::npos)
            return std::make_pair(b, e);
    return std::nullopt;
}

// Unterminated covers a begin marker with no line end after it and a begin marker with no later
// end marker; callers treat both as an unreadable note.
enum class HeadState { Found, Missing, Unterminated };

struct Head {
    HeadState state = HeadState::Missing;
    std::string block; // the lines between the markers, with their own line ends
    // Set when any byte read so far is a NUL. Only the bytes actually read are checked, so for a
    // note with a block it covers the head alone.
    bool binary = false;
};

// Finds the block by reading as little of the note as needed: the lines between the first line that
// holds the begin marker and the first later line that holds the end marker, as GetByTemplate cuts
// them. Without a block the whole file is scanned in chunks and nothing of it is kept.
Head ReadHeadBlock(int fd)
{
    // Example: a note whose begin marker lies in the first 8192 bytes and whose block ends soon
    // after is served by one or two reads.
    constexpr std::size_t FirstChunk = 8192;
    constexpr std::size_t Chunk = 1 << 16;
    Head head;
    std::string buf;
    bool more = true;
    auto read = [&](std::size_t want) {
        const std::size_t old = buf.size();
        more = ReadMore(fd, buf, want);
        // Only the newly read bytes are scanned for NUL, so each byte is checked once.
        if (!head.binary && std::memchr(buf.data() + old, '\0', buf.size() - old))
            head.binary = true;
    };

    read(FirstChunk);
    std::size_t b;
    for (;;) {
        b = buf.find(NoteInfoBegin);
        if (b != std::string::npos)
            break;
        if (!more)
            return head;
        // Keep only what could be the start of a marker cut by the chunk border.
        const std::size_t keep = std::min(buf.size(), NoteInfoBegin.size() - 1);
        // The last size-minus-one bytes stay: enough to hold a marker split across the chunk
        // border, never a whole marker, which the find above would have found.
        buf.erase(0, buf.size() - keep);
        read(Chunk);
    }

    std::size_t lineEnd;
    for (;;) {
        // The block starts on the line after the begin marker; any text after the marker on its
        // own line is skipped.
        lineEnd = buf.find_first_of("\r\n", b + NoteInfoBegin.size());
        if (lineEnd != std::string::npos)
            break;
        if (!more) {
            head.state = HeadState::Unterminated;
            return head;
        }
        read(Chunk);
    }
    // When a CR LF is cut by the read border, the LF stays at the start of the block: white space
    // that neither the XML nor the blank test sees.
    std::size_t inside = lineEnd + 1;
    if (buf[lineEnd] == '\r' && inside < buf.size() && buf[inside] == '\n')
        ++inside;

    std::size_t from = inside;
    for (;;) {
        const std::size_t e = buf.find(NoteInfoEnd, from);
        if (e != std::string::npos) {
            // The block ends at the last line break before the end marker, so text that shares the
            // end marker's line is left out, as GetByTemplate drops the end line.
            const std::size_t lastBreak = buf.find_last_of("\r\n", e);
            // When the end marker comes right after the begin line's break, no break lies at or
            // after inside and the block stays empty, still Found.
            if (lastBreak != std::string::npos && lastBreak >= inside)
                head.block = buf.substr(inside, lastBreak + 1 - inside);
            head.state = HeadState::Found;
            return head;
        }
        if (!more) {
            head.state = HeadState::Unterminated;
            return head;
        }
        // The next search starts just early enough to catch an end marker cut by the read border,
        // never before the start of the block.
        from = std::max(inside, buf.size() - std::min(buf.size(), NoteInfoEnd.size() - 1));
        read(Chunk);
    }
}

// All text below an element, as the DOM's text property gives it.
void AppendText(const pugi::xml_node& node, std::string& out)
{
    // Text and CDATA are joined in document order, descending into nested elements; comments and
    // processing instructions add nothing.
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            AppendText(child, out);
    }
}

// Collects pugixml's output in memory for GenerateNodeXML.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// A file name: its name within a folder, whether it is a real directory (links are never taken for
// one) and whether it is hidden.
struct DirEntry {
    std::string name;
    bool isDir = false;
    bool hidden = false;
};

// An ASCII lower-case copy, used as the first name-sort key and as the case fold for text that is
// not valid UTF-8.
std::string CaseKey(const std::string& text)
{
    std::string key = text;
    std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
    return key;
}

// The entries of one directory in name order (without regard to case first), "." and ".." left out.
std::vector<DirEntry> ListDirectory(const std::string& dir)
{
    std::vector<DirEntry> entries;
    // An empty dir means the current directory, matching the empty prefix MyAdvBuildFileList uses
    // for a mask without a slash.
    const std::string open = dir.empty() ? "." : dir;
    DIR* d = ::opendir(open.c_str());
    if (!d)
        return entries;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // readdir reports a link with its own type and not DT_DIR, so a link to a folder counts as
        // a file; DT_UNKNOWN falls back to fstatat without following links.
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        // Hidden means the name starts with a dot; readdir never gives an empty name, so name[0]
        // exists.
        entries.push_back({name, isDir, name[0] == '.'});
    }
    ::closedir(d);
    // Names equal without regard to case fall back to byte order, so the order is total and
    // repeatable. Example: B, a, A sort as A, a, B.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const std::string ka = CaseKey(a.name), kb = CaseKey(b.name);
        return ka != kb ? ka < kb : a.name < b.name;
    });
    return entries;
}

// Wildcards as the file search knows them: "*" any run, "?" one character, letters without regard to
// case; a pattern ending in ".*" also matches a name without a dot ("*.*" every name, "Drafts*.*" Drafts).
bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    // Both catch-all forms match every name, including names without a dot.
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Example: Drafts*.* against Drafts2, which has no dot, is tried again as Drafts* and matches.
    if (pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
        MatchesPattern(pattern.substr(0, pattern.size() - 2), name))
        return true;
    // Greedy matching with one backtrack point: star is the last * seen, and mark is the name
    // position up to which that * currently reaches.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last * swallows one more character and matching resumes right
            // after it.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so a* matches a.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool PassesAttributes(const DirEntry& entry, int attributes)
{
    // Files pass unless they are hidden and faHidden is absent; directories also need faDirectory.
    if (entry.hidden && !(attributes & faHidden))
        return false;
    if (entry.isDir && !(attributes & faDirectory))
        return false;
    return true;
}

// Collation key for the name sort: locale-aware, optionally without regard to case.
std::string CollationKey(const std::string& text, bool ignoreCase)
{
    std::string source = text;
    if (ignoreCase) {
        // g_utf8_casefold needs valid UTF-8; other text is folded for ASCII letters only.
        if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
            source = folded;
            g_free(folded);
        } else {
            source = CaseKey(text);
        }
    }
    // strxfrm returns the needed length without the terminator; when the first guess is too small,
    // the buffer grows to that length plus one and the call is repeated.
    std::string key(source.size() * 4 + 16, '\0');
    for (;;) {
        const std::size_t n = ::strxfrm(key.data(), source.c_str(), key.size());
        if (n < key.size()) {
            key.resize(n);
            return key;
        }
        key.resize(n + 1);
    }
}

void StableSortByKeys(std::vector<std::string>& list, std::vector<std::string> keys, bool descending)
{
    // The indices are sorted by their keys, so keys and entries stay paired, and stable_sort keeps
    // the list order for equal keys; descending swaps the comparison, which keeps that order for
    // ties too.
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return descending ? keys[b] < keys[a] : keys[a] < keys[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(list.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

bool EntryExists(const std::string& path)
{
    struct stat st {};
    // lstat, so a dangling link counts as existing.
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    // Any error other than a missing path throws, so callers never take a path they cannot examine
    // as free.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    ThrowErrno("cannot examine " + path);
}

std::string Decode(std::string_view text, const char* logName)
{
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = AsciiLower(c);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    // A plus sign becomes a space, %% one percent sign and %hh one byte; every other character
    // passes through.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            // A stray "%": keep what was decoded before it.
            try {
                throw std::invalid_argument("malformed escape at position " + std::to_string(i));
            } catch (...) {
                DebugM::Log(logName);
            }
            // Decoding stops at the stray percent sign and the rest of the text is dropped.
            break;
        }
    }
    return out;
}
} // namespace

bool LoadNodeFromFile(const std::string& path, NodeInfo& info, bool create)
{
    try {
        // Opened non-blocking, so a FIFO at the path cannot stall the open; it fails the
        // regular-file check below.
        FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        // A missing path, or one that runs through a non-directory, is the quiet false: no log
        // entry, IsFolder cleared.
        if (file.Get() < 0 && (errno == ENOENT || errno == ENOTDIR)) {
            info.IsFolder = false;
            return false;
        }
        if (file.Get() < 0)
            ThrowErrno("cannot open " + path);
        struct stat st {};
        if (::fstat(file.Get(), &st) != 0)
            ThrowErrno("cannot examine " + path);

        if (S_ISDIR(st.st_mode)) {
            std::string_view dir = path;
            // Trailing slashes go first, so notes/drafts/ names the folder drafts; a lone "/"
            // stays and gives an empty name.
            while (dir.size() > 1 && dir.back() == '/')
                dir.remove_suffix(1);
            info.Name = Utf::ToUtf16(FileNamePart(dir));
            info.DateTime = RegionalFormats::FromTimeT(st.st_mtime);
            info.IsFolder = true;
            return true;
        }
        // IsFolder is cleared before any throw below, so a note that fails never reads as a
        // folder.
        info.IsFolder = false;
        if (!S_ISREG(st.st_mode))
            throw std::runtime_error(path + " is not a regular file");

        // Example: /a/b/Trip.notes.html gives the name Trip.notes.
        const std::string name(WithoutExtension(FileNamePart(path)));
        Head head = ReadHeadBlock(file.Get());
        // A begin marker without an end throws even with create set, so such a note is never
        // rewritten here.
        if (head.state == HeadState::Unterminated)
            throw std::runtime_error(path + ": note info block without its end");

        std::string block = std::move(head.block);
        // A block of only white space is treated like a missing one.
        if (head.state == HeadState::Missing || IsBlank(block)) {
            if (!create)
                return false;
            // The NUL and size tests here use what ReadHeadBlock read and the fstat size;
            // addXMLInfoToHTML checks both again on the whole file.
            if (head.binary)
                throw std::runtime_error(path + " is not a text file");
            if (static_cast<std::uint64_t>(st.st_size) > MaxRewriteSize)
                throw std::runtime_error(path + " is too large to rewrite");
            // The new block has the file's own name as TITLE, the unknown-site title, an empty URL
            // and empty comments, and the current time.
            block =
                WideStringToURF8(GenerateNodeXML(name, std::string(UnknownSiteTitle), "", "", RegionalFormats::Now()));
            // block stays as generated, so the fields below are read from it without reading the
            // file again.
            if (block.empty() || !addXMLInfoToHTML(path, block))
                throw std::runtime_error("cannot write an info block into " + path);
        }

        // These fields are reset only at this point, so a note that fails earlier leaves the text
        // fields of info as they were.
        info.Name = Utf::ToUtf16(name);
        info.OriginalTitle.clear();
        info.OriginalURL.clear();
        info.Comments.clear();
        std::string date, time;

        // The UTF-8 block is widened and parsed as UTF-16; a failed conversion gives an empty
        // buffer, which fails to parse and is logged.
        const std::u16string wide = UTF8ToWideString(block);
        pugi::xml_document doc;
        const auto parsed =
            doc.load_buffer(wide.data(), wide.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16);
        // A parse failure is logged but the call still returns true, with empty text fields and
        // the current time.
        if (!parsed) {
            DebugM::LogMessage("ReportUtils.LoadNodeFromFile: " + path + ": " + parsed.description());
        } else if (const auto root = doc.document_element(); std::strcmp(root.name(), "NOTE") == 0) {
            for (const auto& child : root.children()) {
                if (child.type() != pugi::node_element)
                    continue;
                std::string text;
                AppendText(child, text);
                const std::string_view tag = child.name();
                if (tag == "ORIGINAL_TITLE")
                    info.OriginalTitle = Utf::ToUtf16(text);
                else if (tag == "ORIGINAL_URL")
                    info.OriginalURL = Utf::ToUtf16(text);
                else if (tag == "DATE")
                    date = std::move(text);
                else if (tag == "TIME")
                    time = std::move(text);
                else if (tag == "COMMENTS")
                    info.Comments = Utf::ToUtf16(text);
            }
        }

        std::optional<double> when;
        // Both DATE and TIME are needed; they are joined with one space for the regional parser.
        if (!date.empty() && !time.empty())
            when = RegionalFormats::ParseDateTime(date + " " + time);
        info.DateTime = when ? *when : RegionalFormats::Now();
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.LoadNodeFromFile");
        return false;
    }
}

std::u16string GenerateNodeXML(const std::string& title, const std::string& originalTitle,
                               const std::string& originalURL, const std::string& comments, double dateTime)
{
    try {
        pugi::xml_document doc;
        pugi::xml_node note = doc.append_child("NOTE");
        const std::string date = RegionalFormats::FormatDate(dateTime);
        const std::string time = RegionalFormats::FormatTime(dateTime);
        // The children are written in this fixed order; pointers avoid copying the values.
        const std::pair<const char*, const std::string*> children[] = {
            {"ORIGINAL_TITLE", &originalTitle},
            {"ORIGINAL_URL", &originalURL},
            {"TITLE", &title},
            {"DATE", &date},
            {"TIME", &time},
            {"COMMENTS", &comments},
        };
        for (const auto& [tag, value] : children) {
            pugi::xml_node element = note.append_child(tag);
            // An empty value gets no text node, and format_no_empty_element_tags then writes an
            // open and a close tag rather than a self-closing tag.
            if (!value->empty())
                element.append_child(pugi::node_pcdata).set_value(value->c_str());
        }
        StringWriter writer;
        // format_raw puts everything on one line without indentation and no XML declaration is
        // written; pugixml escapes markup characters in the values.
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
                 pugi::encoding_utf8);
        // pugixml writes UTF-8, which is widened for the caller; SaveNodeToXML and
        // LoadNodeFromFile narrow it back.
        return Utf::ToUtf16(writer.text);
    } catch (...) {
        DebugM::Log("ReportUtils.GenerateNodeXML");
        return {};
    }
}

bool SaveNodeToXML(const std::string& fileName, const std::string& title, const std::string& originalTitle,
                   const std::string& originalURL, double dateTime, const std::string& comments)
{
    try {
        const std::string block =
            WideStringToURF8(GenerateNodeXML(title, originalTitle, originalURL, comments, dateTime));
        // An empty block would only wipe the metadata the note has.
        if (block.empty())
            return false;
        return addXMLInfoToHTML(fileName, block);
    } catch (...) {
        DebugM::Log("ReportUtils.SaveNodeToXML");
        return false;
    }
}

bool addXMLInfoToHTML(const std::string& fileName, const std::string& block)
{
    try {
        std::string target = fileName;
        struct stat st {};
        // Only a link at the path itself is resolved; fs::canonical throws on a dangling link,
        // which ends in false.
        if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            target = fs::canonical(target).string(); // rewrite the note the link points to, keep the link

        std::vector<std::string> kept;
        // A missing note is written fresh after its folders are made; an existing note must be
        // readable text within the size limit.
        if (EntryExists(target)) {
            const std::string bytes = ReadWholeFile(target, MaxRewriteSize);
            if (bytes.find('\0') != std::string::npos)
                throw std::runtime_error(target + " is not a text file");
            // Splitting drops every line ending; all lines are written back with CR LF below.
            std::vector<std::string> lines = SplitLines(bytes);
            if (const auto found = FindBlockLines(lines, NoteInfoBegin, NoteInfoEnd)) {
                // Everything outside the old block, without the WARNING lines that belonged to it, so
                // that rewriting never piles them up (older files may hold several after the block).
                auto [b, e] = *found;
                std::size_t before = b;
                // Example: with W the WARNING line, the lines W, W, BEGIN, x, END, W, body keep
                // only body.
                while (before > 0 && lines[before - 1] == NoteInfoWarning)
                    --before;
                std::size_t after = e + 1;
                while (after < lines.size() && lines[after] == NoteInfoWarning)
                    ++after;
                kept.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.begin() + before));
                kept.insert(kept.end(), std::make_move_iterator(lines.begin() + after),
                            std::make_move_iterator(lines.end()));
            } else {
                kept = std::move(lines);
            }
        } else {
            const auto folder = fs::path(target).parent_path();
            if (!folder.empty())
                fs::create_directories(folder);
        }

        std::string out;
        // The reserve counts two bytes of CR LF per kept line plus room for the marker lines.
        out.reserve(block.size() + 128 +
                    std::accumulate(kept.begin(), kept.end(), std::size_t{0},
                                    [](std::size_t n, const std::string& l) { return n + l.size() + 2; }));
        auto line = [&out](std::string_view text) {
            out += text;
            out += "\r\n";
        };
        line(NoteInfoWarning);
        line(NoteInfoBegin);
        // The block is written line by line so that each line gets CR LF; an empty block still
        // leaves one empty line between the markers.
        const auto blockLines = SplitLines(block);
        if (blockLines.empty())
            line("");
        for (const auto& l : blockLines)
            line(l);
        line(NoteInfoEnd);
        for (const auto& l : kept)
            line(l);

        std::string error;
        // AtomicFile either replaces the whole file or reports an error; that text becomes the
        // logged exception.
        if (!AtomicFile::Write(target, out, &error))
            throw std::runtime_error(error);
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.addXMLInfoToHTML");
        return false;
    }
}

bool GetByTemplate(std::string_view beginMarker, std::string_view endMarker, const std::vector<std::string>& lines,
                   TemplateMode mode, std::vector<std::string>* out)
{
    try {
        if (!out)
            return false;
        const auto found = FindBlockLines(lines, beginMarker, endMarker);
        if (!found)
            return false;
        const auto [b, e] = *found;
        // first marks where this call's lines begin, so the blank test ignores whatever out
        // already held.
        const std::size_t first = out->size();
        if (mode == TemplateMode::Inside) {
            out->insert(out->end(), lines.begin() + static_cast<std::ptrdiff_t>(b + 1),
                        lines.begin() + static_cast<std::ptrdiff_t>(e));
        } else {
            if (b > 0)
                out->push_back(lines[0]);
            // When the end line is the last line, that end line itself is appended, so the result
            // is never empty for that reason.
            const std::size_t from = e + 1 < lines.size() ? e + 1 : e;
            out->insert(out->end(), lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
        }
        // True only when at least one appended line is not blank.
        for (std::size_t i = first; i < out->size(); ++i)
            if (!IsBlank((*out)[i]))
                return true;
        return false;
    } catch (...) {
        DebugM::Log("ReportUtils.GetByTemplate");
        return false;
    }
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final break ends the loop with start at the end, so no empty last line is added; empty
    // lines inside stay. Example: a CR LF CR LF b gives a, an empty line and b.
    while (start < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, brk - start));
        start = brk + 1;
        // CR LF counts as one break, while a lone CR or a lone LF ends a line too.
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::string WideStringToURF8(std::u16string_view text)
{
    try {
        return Utf::ToUtf8(text);
    } catch (...) {
        DebugM::Log("ReportUtils.WideStringToURF8");
        return {};
    }
}

std::u16string UTF8ToWideString(std::string_view bytes)
{
    try {
        return Utf::ToUtf16(bytes);
    } catch (...) {
        DebugM::Log("ReportUtils.UTF8ToWideString");
        return {};
    }
}

std::string MakeValidFileName(const std::string& title)
{
    try {
        // Runs of spaces become one space and both ends are trimmed; this runs before and after
        // the replacement, because replaced characters turn into spaces.
        auto collapseAndTrim = [](const std::string& text) {
            std::string out;
            out.reserve(text.size());
            for (const char c : text)
                if (!(c == ' ' && !out.empty() && out.back() == ' '))
                    out += c;
            return std::string(Trim(out));
        };
        std::string name = collapseAndTrim(title);
        for (char& c : name) {
            const auto u = static_cast<unsigned char>(c);
            // Control characters are kept out too: a line break in a name would split every list of names.
            if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|[]&$%", c))
                c = ' ';
        }
        return collapseAndTrim(name);
    } catch (...) {
        DebugM::Log("ReportUtils.MakeValidFileName");
        return {};
    }
}

bool IsValidFileName(const std::string& name)
{
    try {
        // Empty names and names holding any of these characters or a control character are
        // refused; & $ % are accepted here.
        if (name.empty() || HasAny(name, "[]\\/:*?\"<>|"))
            return false;
        return std::none_of(name.begin(), name.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7F;
        });
    } catch (...) {
        DebugM::Log("ReportUtils.IsValidFileName");
        return false;
    }
}

bool HasAny(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

std::string FindUnusedFileName(const std::string& base, const std::string& ext, const std::string& sep)
{
    try {
        // Example: base Trip, ext html and sep _ try Trip.html, then Trip_1.html, Trip_2.html and
        // so on.
        std::string candidate = base + "." + ext;
        for (long n = 1; EntryExists(candidate); ++n) {
            // After a million taken names the search gives up; a stat error in EntryExists also
            // ends in an empty result through the handler.
            if (n > 1'000'000)
                throw std::runtime_error("no free name for " + base);
            candidate = base + sep + std::to_string(n) + "." + ext;
        }
        return candidate;
    } catch (...) {
        DebugM::Log("ReportUtils.FindUnusedFileName");
        return {};
    }
}

std::string FindUnusedDirName(const std::string& base, const std::string& sep)
{
    try {
        std::string candidate = base;
        // Same numbering as FindUnusedFileName without an extension: base, then base plus sep plus
        // 1, 2 and so on.
        for (long n = 1; EntryExists(candidate); ++n) {
            if (n > 1'000'000)
                throw std::runtime_error("no free name for " + base);
            candidate = base + sep + std::to_string(n);
        }
        return candidate;
    } catch (...) {
        DebugM::Log("ReportUtils.FindUnusedDirName");
        return {};
    }
}

std::string GetShortenDirName(const std::string& path)
{
    try {
        // Paths with fewer than three slashes come back unchanged.
        if (std::count(path.begin(), path.end(), '/') < 3)
            return path;
        const std::size_t first = path.find('/');
        const std::size_t last = path.rfind('/');
        const std::size_t secondLast = path.rfind('/', last - 1);
        // Keeps everything up to the first slash and the last two components. Example:
        // /home/me/notes/a/b gives /.../a/b.
        return path.substr(0, first + 1) + "..." + path.substr(secondLast);
    } catch (...) {
        DebugM::Log("ReportUtils.GetShortenDirName");
        return {};
    }
}

bool MyAdvBuildFileList(const std::string& mask, int attributes, std::vector<std::string>& list, bool clear,
                        bool withDirs, bool recursive)
{
    try {
        const std::size_t slash = mask.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : mask.substr(0, slash + 1);
        const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
        if (attributes == faAnyFile)
            attributes = faReadOnly | faHidden | faSysFile | faArchive;
        // With withDirs the clear waits until after the matching pass, so a clearing call with
        // withDirs returns folders only.
        if (clear && !withDirs)
            list.clear();

        std::vector<std::string> dirs{dir};
        // Breadth-first walk: dirs grows while it is scanned, so every folder below dir is
        // reached, each with a trailing slash; links to folders are not followed.
        if (recursive) {
            for (std::size_t i = 0; i < dirs.size(); ++i)
                for (const auto& entry : ListDirectory(dirs[i]))
                    if (entry.isDir)
                        dirs.push_back(dirs[i] + entry.name + "/");
        }
        // Only the folders known before the matching pass are searched; folders appended during it
        // are not searched themselves.
        const std::size_t searched = dirs.size();
        for (std::size_t i = 0; i < searched; ++i) {
            if (pattern.empty())
                break;
            for (const auto& entry : ListDirectory(dirs[i])) {
                if (!PassesAttributes(entry, attributes) || !MatchesPattern(pattern, entry.name))
                    continue;
                if (entry.isDir)
                    dirs.push_back(dirs[i] + entry.name + "/");
                else
                    list.push_back(dirs[i] + entry.name);
            }
        }
        if (withDirs) {
            // The first entry is the starting folder itself and is left out.
            dirs.erase(dirs.begin());
            if (clear)
                list.clear();
            list.insert(list.end(), dirs.begin(), dirs.end());
        }
        // Blank entries are removed, whatever their source.
        list.erase(std::remove_if(list.begin(), list.end(), [](const std::string& s) { return IsBlank(s); }),
                   list.end());
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.MyAdvBuildFileList");
        return false;
    }
}

std::vector<std::string> GetCurFOlders(const std::string& dir, bool sort)
{
    try {
        std::vector<std::string> entries;
        // Lists the folders directly below dir, each with the dir prefix and a trailing slash,
        // which are cut off below.
        MyAdvBuildFileList(dir + "*", faDirectory, entries, true, true, false);
        std::vector<std::string> names;
        for (auto& entry : entries) {
            std::string name = entry.substr(std::min(dir.size(), entry.size()));
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            // A folder ending in .files in any case is left out only when something precedes the
            // suffix, so a folder named just .files stays.
            if (name.empty() || (name.size() >= 7 && EndsWithNoCase(name, ".files")))
                continue;
            names.push_back(std::move(name));
        }
        if (sort) {
            std::vector<std::string> keys;
            keys.reserve(names.size());
            for (const auto& n : names)
                keys.push_back(CollationKey(n, true));
            // Locale order without regard to case; equal keys keep the listing order.
            StableSortByKeys(names, std::move(keys), false);
        }
        return names;
    } catch (...) {
        DebugM::Log("ReportUtils.GetCurFOlders");
        return {};
    }
}

std::vector<std::string> GetCurTemplates(const std::string& appPath, TemplateKind kind)
{
    try {
        // appPath is used as a plain prefix, so it must end in a slash.
        const std::string folder = appPath + (kind == TemplateKind::Notes ? "Templates/notes" : "Templates/reports");
        std::vector<std::string> files;
        MyAdvBuildFileList(folder + "/*.html", faAnyFile, files, true, false, false);
        std::vector<std::string> names;
        for (const auto& f : files)
            names.emplace_back(WithoutExtension(FileNamePart(f)));
        return names;
    } catch (...) {
        DebugM::Log("ReportUtils.GetCurTemplates");
        return {};
    }
}

bool RefusedForDeletion(const std::string& dir)
{
    // An empty path is refused; so is any path that resolves to a filesystem root.
    if (dir.empty())
        return true;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(dir), error);
    // When the path cannot be resolved, only its spelling can be judged.
    const fs::path judged = error ? fs::path(dir).lexically_normal() : resolved;
    // Example: /, /// and /tmp/.. are all refused, the last once it is resolved.
    return judged == judged.root_path();
}

bool DeleteDir(const std::string& dir)
{
    try {
        std::string bare = dir;
        // Trailing slashes go, so lstat sees a link itself and not the folder behind it.
        while (bare.size() > 1 && bare.back() == '/')
            bare.pop_back();
        if (RefusedForDeletion(bare))
            throw std::invalid_argument("refusing to delete \"" + dir + "\"");
        struct stat st {};
        if (::lstat(bare.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A link to a folder goes, never what it points to.
            if (::stat(bare.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                ::unlink(bare.c_str());
            // Success means no folder can be reached at the path any more.
            return !IsDirectory(bare);
        }
        // A path with no folder counts as already deleted.
        if (!IsDirectory(bare))
            return true;
        const std::string root = bare + "/";
        std::vector<std::string> entries;
        // Recursive with folders: files come with their full paths, folders with a trailing slash.
        MyAdvBuildFileList(root + "*.*", faAnyFile, entries, false, true, true);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        // Longest first, so every entry goes before the folder holding it.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            // A trailing slash marks a folder from the walk; single rmdir and unlink results are
            // not checked, and the final test decides.
            if (!it->empty() && it->back() == '/')
                ::rmdir(it->c_str());
            else
                ::unlink(it->c_str());
        }
        ::rmdir(bare.c_str());
        return !IsDirectory(bare);
    } catch (...) {
        DebugM::Log("ReportUtils.DeleteDir");
        return false;
    }
}

bool DoDeleteFolder(bool ask, const std::string& parent, const std::string& name)
{
    try {
        std::string relative = name;
        while (!relative.empty() && relative.back() == '/')
            relative.pop_back();
        // name must be relative, and every part must be a real name: empty parts, . and .. throw,
        // so the target stays below parent. Example: a//b, ./a and a/../b are refused.
        if (relative.empty() || relative.front() == '/')
            throw std::invalid_argument("not a folder below the parent: \"" + name + "\"");
        for (std::size_t start = 0; start <= relative.size();) {
            const std::size_t end = std::min(relative.find('/', start), relative.size());
            const std::string_view part = std::string_view(relative).substr(start, end - start);
            if (part.empty() || part == "." || part == "..")
                throw std::invalid_argument("not a folder below the parent: \"" + name + "\"");
            start = end + 1;
        }
        if (ask) {
            // Only the last component of the name is shown in the question.
            const std::string display(FileNamePart(relative));
            const int answer =
                MessageBox(nullptr, "Are you sure to delete folder\n\"" + display + "\"\nand all it's content?",
                           "Delete", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            // No and Cancel both leave everything as it is and return false.
            if (answer != IDYES)
                return false;
        }
        // parent is used as a plain prefix, so it must end in a slash.
        return DeleteDir(parent + relative + "/");
    } catch (...) {
        DebugM::Log("DoDeleteFolder");
        return false;
    }
}

int GetFileCountInDir(const std::string& dir, const std::string& pattern)
{
    try {
        if (!IsDirectory(dir))
            return -1;
        int count = 0;
        // Files and folders count alike, hidden ones included, matched without regard to case.
        for (const auto& entry : ListDirectory(dir))
            if (MatchesPattern(pattern, entry.name))
                ++count;
        // No match and a missing folder both give -1.
        return count > 0 ? count : -1;
    } catch (...) {
        DebugM::Log("GetFileCountInDir");
        return -1;
    }
}

bool IsDirectory(const std::string& path)
{
    try {
        struct stat st {};
        // stat follows links, so a link to a folder counts as one.
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } catch (...) {
        DebugM::Log("ReportUtils.IsDirectory");
        return false;
    }
}

void SortFileList(std::vector<std::string>& list, int mode, bool descending)
{
    try {
        if (list.empty())
            return;
        // A mode outside the known range sorts by name.
        if (mode < smName || mode > smDate)
            mode = smName;
        std::vector<std::string> keys;
        keys.reserve(list.size());
        for (const auto& path : list) {
            if (mode == smName) {
                // By name only the file-name part is compared, in locale order and with regard to
                // case.
                keys.push_back(CollationKey(std::string(FileNamePart(path)), false));
            } else {
                // Fixed-width keys, so that text order is number order (-1 first).
                const std::int64_t value = mode == smSize ? FileGetSize(path) : FileGetTime(path);
                char key[24];
                // Example: size 9 gives the key 00000000000000000010, and a failed stat (-1) gives
                // all zeros, so it sorts first.
                std::snprintf(key, sizeof key, "%020llu", static_cast<unsigned long long>(value + 1));
                keys.emplace_back(key);
            }
        }
        StableSortByKeys(list, std::move(keys), descending);
    } catch (...) {
        DebugM::Log("ReportUtils.SortFileList");
    }
}

void AddRecentFolder(const std::string& folder, int maxCount)
{
    try {
        if (maxCount <= 0)
            return;
        // A CR or LF in the name is refused because the stored value is split at line breaks.
        if (HasLineBreak(folder))
            throw std::invalid_argument("a folder name with a line break cannot be listed");
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKey(std::string(RecentFoldersKey), true))
            throw std::runtime_error("cannot open the recent-folders key");
        std::vector<std::string> list;
        if (reg.ValueExists("Folders"))
            list = SplitLines(reg.ReadString("Folders"));
        // Every equal entry goes before the append, so each folder is listed once and adding it
        // again moves it to the newest end.
        list.erase(std::remove(list.begin(), list.end(), folder), list.end());
        list.push_back(folder);
        // Example: with maxCount 3 and five entries, the first two go and the three newest stay.
        if (list.size() > static_cast<std::size_t>(maxCount))
            list.erase(list.begin(), list.end() - maxCount);
        std::string text;
        for (std::size_t i = 0; i < list.size(); ++i)
            text += (i ? "\r\n" : "") + list[i];
        reg.WriteString("Folders", text);
    } catch (...) {
        DebugM::Log("ReportUtils.AddRecentFolder");
    }
}

std::vector<std::string> GetRecentFolders()
{
    try {
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKeyReadOnly(std::string(RecentFoldersKey)) || !reg.ValueExists("Folders"))
            return {};
        return SplitLines(reg.ReadString("Folders"));
    } catch (...) {
        DebugM::Log("ReportUtils.GetRecentFolders");
        return {};
    }
}

std::string GetPersonalFolder()
{
    try {
        std::string folder = GetSpecialFolderLocation(UserFolders::Documents);
        // A lone "/" is kept; any other trailing slashes are removed.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    } catch (...) {
        DebugM::Log("ReportUtils.GetPersonalFolder");
        return {};
    }
}

std::string GetSpecialFolderLocation(int folder)
{
    try {
        return UserFolders::Get(folder).string();
    } catch (...) {
        DebugM::Log("ReportUtils.GetSpecialFolderLocation");
        return {};
    }
}

std::int64_t FileGetSize(const std::string& path)
{
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return -1;
        // Folders give 0 and a failed stat gives -1.
        return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    } catch (...) {
        DebugM::Log("ReportUtils.FileGetSize");
        return -1;
    }
}

std::int64_t FileGetTime(const std::string& path)
{
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return -1;
        std::tm local{};
        // Local time is used, so the packed value depends on the time zone.
        if (!::localtime_r(&st.st_mtime, &local))
            return -1;
        // The packed form holds the years 1980 to 2107.
        const int year = local.tm_year + 1900;
        if (year < 1980)
            return 0x00210000; // 1980-01-01 00:00:00
        if (year > 2107)
            return 0xFF9FBF7D; // 2107-12-31 23:59:58
        // The fields from the top are years since 1980 (7 bits), month, day, hour, minute and
        // halved seconds, so odd seconds round down. Example: 45 seconds is stored as 22.
        const auto packed =
            static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(local.tm_mon + 1) << 21 |
            static_cast<std::uint32_t>(local.tm_mday) << 16 | static_cast<std::uint32_t>(local.tm_hour) << 11 |
            static_cast<std::uint32_t>(local.tm_min) << 5 | static_cast<std::uint32_t>(local.tm_sec / 2);
        return packed;
    } catch (...) {
        DebugM::Log("ReportUtils.FileGetTime");
        return -1;
    }
}

std::string decodeHTTPstring(std::string_view text)
{
    try {
        // Same decoding as HTTPDecode; only the log name differs.
        return Decode(text, "ReportUtils.decodeHTTPstring");
    } catch (...) {
        DebugM::Log("ReportUtils.decodeHTTPstring");
        return {};
    }
}

std::string HTTPDecode(std::string_view text)
{
    try {
        return Decode(text, "ReportUtils.HTTPDecode");
    } catch (...) {
        DebugM::Log("ReportUtils.HTTPDecode");
        return {};
    }
}

} // namespace ReportUtils
