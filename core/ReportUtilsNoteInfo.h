#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// The note info block: the NOTE XML at the head of every note file, read and written.
namespace ReportUtils {

// The lines of the note info block around the NOTE XML.
inline constexpr std::string_view NoteInfoWarning = "<!--WARNING: DO NOT MODIFY THIS COMMENTS BLOCK-->";
inline constexpr std::string_view NoteInfoBegin = "<!--NOTEXMLINFOBEGIN";
inline constexpr std::string_view NoteInfoEnd = "NOTEXMLINFOEND-->";
// ORIGINAL_TITLE of a note that was found without a block.
inline constexpr std::string_view UnknownSiteTitle = "Unknown site";

// One folder or note as read from disk.
struct NodeInfo {
    std::u16string Name;          // folder: the directory's name; note: the file name without ".html"
    std::u16string OriginalURL;   // note: address of the source page
    std::u16string OriginalTitle; // note: title of the source page
    std::u16string Comments;      // note: the user's comments
    double DateTime = 0;          // local days since 1899-12-30 (RegionalFormats.h)
    bool IsFolder = false;
};

// Reads a directory or a note file. A folder gets Name, DateTime (its last-write time) and IsFolder;
// its other fields are left as they were. A note is read from the block at its head (only the head
// is read); with create set, a note without a block gains one (ORIGINAL_TITLE "Unknown site", date
// and time now; a note that cannot be written is read all the same). False when nothing exists at the
// path, when the entry cannot be read (not a regular file, unreadable, a begin line without its end
// line) and, with create, for a note without a block that is binary or larger than 64 MB. A block
// that is not valid XML reads as empty metadata with the current time, and a DATE and TIME that do
// not parse as the current time.
bool LoadNodeFromFile(const std::string& path, NodeInfo& info, bool create);

// While one of these lives, LoadNodeFromFile keeps on this thread the whole bytes of the last note it
// read (notes up to KeptNoteLimit bytes) with the facts that identify that version of the file, so
// that a report that reads each note's info block and then adds the note reads the note once.
// Nothing outlives the last keeper.
class KeptNoteReads {
public:
    static constexpr std::size_t KeptNoteLimit = 4u << 20;

    KeptNoteReads();
    ~KeptNoteReads();
    KeptNoteReads(const KeptNoteReads&) = delete;
    KeptNoteReads& operator=(const KeptNoteReads&) = delete;

    // True, with the bytes swapped into bytes, when the last note read on this thread was path and
    // facts (a stat of path now) show the same file: device, inode, size, modification and change
    // times. The kept read is given up either way.
    static bool Take(const std::string& path, const struct stat& facts, std::string& bytes);
};

// The NOTE XML: <NOTE><ORIGINAL_TITLE>..</ORIGINAL_TITLE><ORIGINAL_URL>..</ORIGINAL_URL><TITLE>..
// </TITLE><DATE>..</DATE><TIME>..</TIME><COMMENTS>..</COMMENTS></NOTE> on one line, without an XML
// declaration. Values are stored exactly as given; DATE and TIME use the regional formats.
std::u16string GenerateNodeXML(const std::string& title, const std::string& originalTitle,
                               const std::string& originalURL, const std::string& comments, double dateTime);

// Writes a fresh block into the note (creating the file and its folders when missing). True when the
// block was written; on failure the file is as it was.
bool SaveNodeToXML(const std::string& fileName, const std::string& title, const std::string& originalTitle,
                   const std::string& originalURL, double dateTime, const std::string& comments);

// The NOTE XML in UTF-8 ("" when it cannot be made).
std::string NodeInfoBlock(const std::string& title, const std::string& originalTitle, const std::string& originalURL,
                          double dateTime, const std::string& comments);
// The page as addXMLInfoToHTML leaves it: the block (UTF-8 NOTE XML) in front, the old block gone,
// every line ending in CR LF.
std::string WithInfoBlock(std::string_view page, const std::string& block);

// Puts the block (UTF-8 NOTE XML) in front of the page: WARNING line, begin line, block, end line,
// then the page without its old block; every line ends in CR LF. The file is replaced atomically:
// false (and the file untouched) when it cannot be written, is binary or is larger than 64 MB.
bool addXMLInfoToHTML(const std::string& fileName, const std::string& block);

enum class TemplateMode { Inside, Outside };

// Finds the first line containing beginMarker and the first later line containing endMarker
// (case-sensitive substrings) and appends to *out the lines between them (Inside), or line 0 when the
// block does not start there and the lines after the end line (Outside; the end line itself when it
// is the last line). *out is appended to, never cleared. True when both markers were found and the
// appended text is not blank; false without an output list.
bool GetByTemplate(std::string_view beginMarker, std::string_view endMarker, const std::vector<std::string>& lines,
                   TemplateMode mode, std::vector<std::string>* out);

// Lines of a text: CR, LF and CR LF each end a line; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines as views into text.
std::vector<std::string_view> LineViews(std::string_view text);
// The text of a list as stored in the settings: each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// UTF-16 to UTF-8 and back (real UTF-8; the reader also takes the six-byte surrogate form, and a
// malformed or cut-short sequence becomes U+FFFD).
std::string WideStringToURF8(std::u16string_view text);
std::u16string UTF8ToWideString(std::string_view bytes);

} // namespace ReportUtils
