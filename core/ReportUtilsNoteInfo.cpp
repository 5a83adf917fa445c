/*
 * Reads and writes the metadata block of a note: an XML NOTE element between a begin and an end
 * marker line in the note's HTML. LoadNodeFromFile opens a note, finds the block with
 * ReadHeadBlock (streaming in chunks, or from the whole file when KeptNoteReads is active), and
 * parses it with pugixml into NodeInfo; with create set, it first writes a fresh block into a note
 * that has none. Writing runs GenerateNodeXML, then NodeInfoBlock, then addXMLInfoToHTML, which
 * uses WithInfoBlock to drop the old block with its adjacent warning lines and put the new one at
 * the top. A thread-local KeptRead holds the last whole note read while any KeptNoteReads lives on
 * the thread, and Take hands those bytes over once, only when path and file facts still match.
 */
#include "core/ReportUtilsNoteInfo.h"

#include "core/DebugM.h"
#include "core/ReportUtilsInternal.h"
#include "core/ReportUtilsText.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/RegionalFormats.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ReportUtils {
namespace {

using FileIo::FileHandle;
using FileIo::ReadMore;
using FileIo::ReadWholeFile;
using FileIo::ThrowErrno;
using Internal::FileNamePart;
using Internal::WithoutExtension;

// A note is rewritten in memory; beyond this size a missing block is not added.
constexpr std::size_t MaxRewriteSize = 64u << 20;

// Line numbers of the first line holding begin and the first later line holding end.
template <class Line>
std::optional<std::pair<std::size_t, std::size_t>> FindBlockLines(const std::vector<Line>& lines,
                                                                  std::string_view begin, std::string_view end)
{
    // Markers are matched as substrings, so they may sit anywhere in a line. Example: {"x", "<b>",
    // "<a/>", "<e>"} with begin "<b>" and end "<e>" gives (1, 3).
    std::size_t b = 0;
    while (b < lines.size() && lines[b].find(begin) == std::string::npos)
        ++b;
    if (b == lines.size())
        return std::nullopt;
    // The end search starts on the next line, so a line holding both markers does not close the
    // block; a begin line with no later end line gives nullopt, and no later begin line is tried.
    for (std::size_t e = b + 1; e < lines.size(); ++e)
        if (lines[e].find(end) != std::string::npos)
            return std::make_pair(b, e);
    return std::nullopt;
}

// Missing means no begin marker was read; Unterminated means a begin marker without a line end
// after it or without a later end marker.
enum class HeadState { Found, Missing, Unterminated };

struct Head {
    HeadState state = HeadState::Missing;
    std::string block; // the lines between the markers, with their own line ends
    // Set when any byte read so far is NUL, not just a byte of the block; when no begin marker
    // exists, that is the whole file.
    bool binary = false;
};

// Finds the block by reading as little of the note as needed: the lines between the first line that
// holds the begin marker and the first later line that holds the end marker, as GetByTemplate cuts
// them. Without a block the whole file is scanned in chunks and nothing of it is kept. When buf
// already holds the whole file (more false), nothing is read.
Head ReadHeadBlock(int fd, std::string& buf, bool more)
{
    // more holds what ReadMore last returned; the loops treat false as having nothing more to
    // read.
    constexpr std::size_t FirstChunk = 8192;
    constexpr std::size_t Chunk = 1 << 16;
    Head head;
    auto read = [&](std::size_t want) {
        const std::size_t old = buf.size();
        more = ReadMore(fd, buf, want);
        // Only the newly appended bytes are scanned, so each byte is checked once.
        if (!head.binary && std::memchr(buf.data() + old, '\0', buf.size() - old))
            head.binary = true;
    };

    if (more)
        read(FirstChunk);
    else
        head.binary = std::memchr(buf.data(), '\0', buf.size()) != nullptr;
    std::size_t b;
    for (;;) {
        // The search restarts at 0 because buf holds at most the kept tail plus the new chunk.
        b = buf.find(NoteInfoBegin);
        if (b != std::string::npos)
            break;
        if (!more)
            return head;
        // Keep only what could be the start of a marker cut by the chunk border.
        const std::size_t keep = std::min(buf.size(), NoteInfoBegin.size() - 1);
        // Only runs while streaming: with a whole-file buffer, more is false and the function
        // returns first, so kept bytes are never cut. Example: with a 20-byte marker and an
        // 8192-byte buffer, the last 19 bytes stay, enough to hold every split marker.
        buf.erase(0, buf.size() - keep);
        read(Chunk);
    }

    std::size_t lineEnd;
    for (;;) {
        // The block starts on the line after the begin marker, so any text following the marker on
        // its own line is ignored.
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
    // A CR LF counts as one line break, as in LineViews.
    if (buf[lineEnd] == '\r' && inside < buf.size() && buf[inside] == '\n')
        ++inside;

    std::size_t from = inside;
    for (;;) {
        const std::size_t e = buf.find(NoteInfoEnd, from);
        if (e != std::string::npos) {
            // The block stops at the last break before the end marker, so text before the marker
            // on its own line is left out, as FindBlockLines cuts it; an end marker on the first
            // line after begin leaves the block empty.
            const std::size_t lastBreak = buf.find_last_of("\r\n", e);
            if (lastBreak != std::string::npos && lastBreak >= inside)
                head.block = buf.substr(inside, lastBreak + 1 - inside);
            head.state = HeadState::Found;
            return head;
        }
        if (!more) {
            head.state = HeadState::Unterminated;
            return head;
        }
        // The next search reaches back just far enough to find an end marker split by the read
        // border, but never before inside. Nothing is erased here, because the block must stay in
        // buf. Example: buf of 8192 bytes and a 3-byte marker give from 8190.
        from = std::max(inside, buf.size() - std::min(buf.size(), NoteInfoEnd.size() - 1));
        read(Chunk);
    }
}

// All text below an element, as the DOM's text property gives it. Walked without recursion: the
// block is outside data and may nest deeper than the stack would allow.
void AppendText(const pugi::xml_node& node, std::string& out)
{
    // Pre-order walk: descend into an element's first child, otherwise climb until a sibling
    // exists. Only text and CDATA nodes add to out, so comments and processing instructions are
    // skipped.
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata)
            out += current.value();
        if (current.type() == pugi::node_element && current.first_child()) {
            current = current.first_child();
            continue;
        }
        // Climbing stops at node, so node's own siblings are never visited.
        while (current != node && !current.next_sibling())
            current = current.parent();
        if (current == node)
            break;
        current = current.next_sibling();
    }
}

// The last note read whole on this thread, while a KeptNoteReads lives.
struct KeptRead {
    // Number of live KeptNoteReads objects on this thread; bytes are kept only while it is above
    // zero.
    int keepers = 0;
    bool valid = false;
    std::string path;
    struct stat facts {};
    std::string bytes;
};
thread_local KeptRead kept;

// Compares identity (device and inode), size, and modification and status-change times to the
// nanosecond.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Collects pugixml's output into one string.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

// True for a directory (name and modification time) or a note whose block was read or created;
// false when nothing is there (IsFolder false), when there is no block and create is off, or on
// any error, which is logged.
bool LoadNodeFromFile(const std::string& path, NodeInfo& info, bool create)
{
    try {
        // O_NONBLOCK keeps the open of a FIFO or device from waiting; such files are then refused
        // as not regular.
        FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        // ENOTDIR arises when a path part is a file; it counts as not found, not as an error.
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
            // Trailing slashes go so FileNamePart yields the folder's own name; a lone "/" stays.
            while (dir.size() > 1 && dir.back() == '/')
                dir.remove_suffix(1);
            info.Name = Utf::ToUtf16(FileNamePart(dir));
            info.DateTime = RegionalFormats::FromTimeT(st.st_mtime);
            info.IsFolder = true;
            return true;
        }
        info.IsFolder = false;
        if (!S_ISREG(st.st_mode))
            throw std::runtime_error(path + " is not a regular file");

        const std::string name(WithoutExtension(FileNamePart(path)));
        // A report that keeps reads gets the whole note now and need not read it again.
        kept.valid = false;
        const bool keep = kept.keepers > 0 && static_cast<std::uint64_t>(st.st_size) <= KeptNoteReads::KeptNoteLimit;
        std::string headBuffer;
        std::string& buf = keep ? kept.bytes : headBuffer;
        buf.clear();
        // The whole note is read up front, and ReadHeadBlock gets more false, so it only scans
        // buf.
        if (keep)
            FileIo::ReadAll(file.Get(), buf, st.st_size);
        Head head = ReadHeadBlock(file.Get(), buf, !keep);
        // Kept only as read from the file, never when the read saw another size than fstat.
        auto keepRead = [&] {
            // A size other than fstat's means the file changed during the read, so nothing is
            // kept.
            if (!keep || buf.size() != static_cast<std::size_t>(st.st_size))
                return;
            kept.valid = true;
            kept.path = path;
            kept.facts = st;
        };
        // Thrown errors are caught below, logged and turned into false.
        if (head.state == HeadState::Unterminated)
            throw std::runtime_error(path + ": note info block without its end");

        std::string block = std::move(head.block);
        // A block of only white space counts as missing.
        if (head.state == HeadState::Missing || IsBlank(block)) {
            if (!create) {
                keepRead();
                return false;
            }
            // When streaming, a missing block means the whole file was scanned, so binary covers
            // every byte.
            if (head.binary)
                throw std::runtime_error(path + " is not a text file");
            if (static_cast<std::uint64_t>(st.st_size) > MaxRewriteSize)
                throw std::runtime_error(path + " is too large to rewrite");
            // The new block titles the note after its file name, with UnknownSiteTitle, empty URL
            // and comments, and the current time; it is then parsed like a read one. keepRead is
            // not called, since the file has just changed.
            block =
                WideStringToURF8(GenerateNodeXML(name, std::string(UnknownSiteTitle), "", "", RegionalFormats::Now()));
            if (block.empty() || !addXMLInfoToHTML(path, block))
                throw std::runtime_error("cannot write an info block into " + path);
        } else {
            keepRead();
        }

        // Cleared so that a reused NodeInfo keeps nothing from an earlier note when tags are
        // absent.
        info.Name = Utf::ToUtf16(name);
        info.OriginalTitle.clear();
        info.OriginalURL.clear();
        info.Comments.clear();
        std::string date, time;

        pugi::xml_document doc;
        // Well-formed UTF-8 reads the same either way; other bytes get the UTF-16 reader's repairs.
        pugi::xml_parse_result parsed;
        if (Utf::IsValidUtf8(block)) {
            parsed = doc.load_buffer(block.data(), block.size(), pugi::parse_default, pugi::encoding_utf8);
        } else {
            const std::u16string wide = UTF8ToWideString(block);
            parsed =
                doc.load_buffer(wide.data(), wide.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16);
        }
        // A parse failure is logged but still gives true, with the file name and the current time.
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
        if (!date.empty() && !time.empty())
            when = RegionalFormats::ParseDateTime(date + " " + time);
        // Missing date or time, or a pair ParseDateTime rejects, gives the current time.
        info.DateTime = when ? *when : RegionalFormats::Now();
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.LoadNodeFromFile");
        return false;
    }
}

KeptNoteReads::KeptNoteReads()
{
    // Nested KeptNoteReads share one kept buffer on this thread.
    ++kept.keepers;
}

KeptNoteReads::~KeptNoteReads()
{
    if (--kept.keepers == 0) {
        kept.valid = false;
        // Swapping with an empty string gives up the buffer's memory, not just its contents.
        std::string().swap(kept.bytes);
        kept.path.clear();
    }
}

bool KeptNoteReads::Take(const std::string& path, const struct stat& facts, std::string& bytes)
{
    // One use only: valid is cleared whether or not it matches, so a second Take for the same note
    // fails. On a match the caller's old string goes into kept.bytes.
    const bool same = kept.valid && kept.path == path && SameFile(kept.facts, facts);
    kept.valid = false;
    if (same)
        bytes.swap(kept.bytes);
    return same;
}

std::u16string GenerateNodeXML(const std::string& title, const std::string& originalTitle,
                               const std::string& originalURL, const std::string& comments, double dateTime)
{
    try {
        pugi::xml_document doc;
        pugi::xml_node note = doc.append_child("NOTE");
        const std::string date = RegionalFormats::FormatDate(dateTime);
        const std::string time = RegionalFormats::FormatTime(dateTime);
        // Elements are written in this fixed order; format_raw puts the block on one line, and
        // empty values give <TAG></TAG> instead of <TAG/>.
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
            if (!value->empty())
                element.append_child(pugi::node_pcdata).set_value(value->c_str());
        }
        StringWriter writer;
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
                 pugi::encoding_utf8);
        return Utf::ToUtf16(writer.text);
    } catch (...) {
        DebugM::Log("ReportUtils.GenerateNodeXML");
        return {};
    }
}

std::string NodeInfoBlock(const std::string& title, const std::string& originalTitle, const std::string& originalURL,
                          double dateTime, const std::string& comments)
{
    // Parameters come in another order than GenerateNodeXML takes them; dateTime precedes
    // comments.
    return WideStringToURF8(GenerateNodeXML(title, originalTitle, originalURL, comments, dateTime));
}

bool SaveNodeToXML(const std::string& fileName, const std::string& title, const std::string& originalTitle,
                   const std::string& originalURL, double dateTime, const std::string& comments)
{
    try {
        const std::string block = NodeInfoBlock(title, originalTitle, originalURL, dateTime, comments);
        // An empty block would only wipe the metadata the note has.
        if (block.empty())
            return false;
        return addXMLInfoToHTML(fileName, block);
    } catch (...) {
        DebugM::Log("ReportUtils.SaveNodeToXML");
        return false;
    }
}

std::string WithInfoBlock(std::string_view page, const std::string& block)
{
    // The lines kept are views into the page: a large note is held once, not twice.
    std::vector<std::string_view> kept = LineViews(page);
    // The output always starts with the warning, begin marker, block lines and end marker,
    // followed by the remaining lines; every line ends in CR LF, the last included. An empty page
    // gives only that section.
    if (const auto found = FindBlockLines(kept, NoteInfoBegin, NoteInfoEnd)) {
        // Everything outside the old block, without the WARNING lines that belonged to it, so that
        // rewriting never piles them up (older files may hold several after the block).
        auto [b, e] = *found;
        // Only warning lines directly next to the block go. Example: W, W, begin, x, end, W, body
        // keeps only body.
        std::size_t before = b;
        while (before > 0 && kept[before - 1] == NoteInfoWarning)
            --before;
        std::size_t after = e + 1;
        while (after < kept.size() && kept[after] == NoteInfoWarning)
            ++after;
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(before),
                   kept.begin() + static_cast<std::ptrdiff_t>(after));
    }
    std::string out;
    // A reserve estimate: the block plus 128 for the fixed lines, and each kept line plus 2 for
    // its CR LF.
    out.reserve(block.size() + 128 +
                std::accumulate(kept.begin(), kept.end(), std::size_t{0},
                                [](std::size_t n, std::string_view l) { return n + l.size() + 2; }));
    auto line = [&out](std::string_view text) {
        out += text;
        out += "\r\n";
    };
    line(NoteInfoWarning);
    line(NoteInfoBegin);
    const auto blockLines = SplitLines(block);
    if (blockLines.empty())
        line("");
    for (const auto& l : blockLines)
        line(l);
    line(NoteInfoEnd);
    for (const auto& l : kept)
        line(l);
    return out;
}

bool addXMLInfoToHTML(const std::string& fileName, const std::string& block)
{
    try {
        std::string target = fileName;
        struct stat st {};
        // canonical resolves every link in the path; a dangling link makes it throw, which is
        // logged and gives false.
        if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            target = fs::canonical(target).string(); // rewrite the note the link points to, keep the link

        std::string bytes;
        if (FileIo::Exists(target)) {
            bytes = ReadWholeFile(target, MaxRewriteSize);
            // A NUL byte makes the file count as binary, and it is left untouched.
            if (bytes.find('\0') != std::string::npos)
                throw std::runtime_error(target + " is not a text file");
        } else {
            // A missing note gets its folders created and will hold only the block section.
            const auto folder = fs::path(target).parent_path();
            if (!folder.empty())
                fs::create_directories(folder);
        }
        std::string error;
        // AtomicFile's error text becomes the exception, logged and turned into false.
        if (!AtomicFile::Write(target, WithInfoBlock(bytes, block), &error))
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
        // Lines are appended after what out already holds; Inside takes the lines strictly between
        // the markers.
        if (!out)
            return false;
        const auto found = FindBlockLines(lines, beginMarker, endMarker);
        if (!found)
            return false;
        const auto [b, e] = *found;
        const std::size_t first = out->size();
        if (mode == TemplateMode::Inside) {
            out->insert(out->end(), lines.begin() + static_cast<std::ptrdiff_t>(b + 1),
                        lines.begin() + static_cast<std::ptrdiff_t>(e));
        } else {
            if (b > 0)
                out->push_back(lines[0]);
            const std::size_t from = e + 1 < lines.size() ? e + 1 : e;
            out->insert(out->end(), lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
        }
        // Only the appended lines are tested; they stay in out even when false is returned.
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
    const std::vector<std::string_view> lines = LineViews(text);
    return {lines.begin(), lines.end()};
}

// CR, LF and CR LF each end a line; a final break adds no empty line and empty text gives none.
// Example: "a\r\n\r\nb" gives "a", "", "b". The views point into text, which must outlive them.
std::vector<std::string_view> LineViews(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, brk - start));
        start = brk + 1;
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

// Every line, the last included, gets CR LF, the line end WithInfoBlock writes.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text.append(line).append("\r\n");
    return text;
}

std::string WideStringToURF8(std::u16string_view text)
{
    try {
        // A failed conversion is logged and gives an empty string, so empty output can mean either
        // empty input or failure.
        return Utf::ToUtf8(text);
    } catch (...) {
        DebugM::Log("ReportUtils.WideStringToURF8");
        return {};
    }
}

std::u16string UTF8ToWideString(std::string_view bytes)
{
    try {
        // As above: failure is logged and yields an empty string.
        return Utf::ToUtf16(bytes);
    } catch (...) {
        DebugM::Log("ReportUtils.UTF8ToWideString");
        return {};
    }
}

} // namespace ReportUtils
