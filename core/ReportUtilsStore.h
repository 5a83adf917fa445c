#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The notes store: folders are directories under the store folder (setting FolderToStore, ending in
// "/"), notes are ".html" files whose head carries the note info block, a note's images lie in its
// companion folder "<note>.files". Paths are UTF-8 and use "/"; a directory argument documented as
// "ends in /" is joined to names without adding one. Every function catches its own failures, logs
// "ReportUtils.<name>" (DoDeleteFolder and GetFileCountInDir: the bare name) and returns its neutral
// result: false, an empty text or list, -1.
namespace ReportUtils {

// The lines of the note info block around the NOTE XML.
inline constexpr std::string_view NoteInfoWarning = "<!--WARNING: DO NOT MODIFY THIS COMMENTS BLOCK-->";
inline constexpr std::string_view NoteInfoBegin = "<!--NOTEXMLINFOBEGIN";
inline constexpr std::string_view NoteInfoEnd = "NOTEXMLINFOEND-->";
// ORIGINAL_TITLE of a note that was found without a block.
inline constexpr std::string_view UnknownSiteTitle = "Unknown site";
// Key of the recent-folders list (value "Folders") under HKEY_CURRENT_USER.
inline constexpr std::string_view RecentFoldersKey = "Software\\Quorvik\\Vellumry\\Recent";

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

// The NOTE XML: <NOTE><ORIGINAL_TITLE>..</ORIGINAL_TITLE><ORIGINAL_URL>..</ORIGINAL_URL><TITLE>..
// </TITLE><DATE>..</DATE><TIME>..</TIME><COMMENTS>..</COMMENTS></NOTE> on one line, without an XML
// declaration. Values are stored exactly as given; DATE and TIME use the regional formats.
std::u16string GenerateNodeXML(const std::string& title, const std::string& originalTitle,
                               const std::string& originalURL, const std::string& comments, double dateTime);

// Writes a fresh block into the note (creating the file and its folders when missing). True when the
// block was written; on failure the file is as it was.
bool SaveNodeToXML(const std::string& fileName, const std::string& title, const std::string& originalTitle,
                   const std::string& originalURL, double dateTime, const std::string& comments);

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

// UTF-16 to UTF-8 and back (real UTF-8; the reader also takes the six-byte surrogate form, and a
// malformed or cut-short sequence becomes U+FFFD).
std::string WideStringToURF8(std::u16string_view text);
std::u16string UTF8ToWideString(std::string_view bytes);

// A title made usable as a file name (no extension): / \ : * ? " < > | [ ] & $ % and control
// characters become blanks, runs of blanks one blank, trimmed. No length limit.
std::string MakeValidFileName(const std::string& title);
// Not empty and free of [ ] \ / : * ? " < > | and control characters.
bool IsValidFileName(const std::string& name);
bool HasAny(std::string_view text, std::string_view characters);

// base + "." + ext, else base + sep + n + "." + ext for n = 1, 2, ...: the first that names nothing
// on disk (Tips.html, Tips-1.html).
std::string FindUnusedFileName(const std::string& base, const std::string& ext, const std::string& sep);
// base, else base + sep + n: the first that names nothing on disk (Travel, Travel-1).
std::string FindUnusedDirName(const std::string& base, const std::string& sep);

// For display: with three or more "/" the text up to the first "/", "..." and the text from the
// second-to-last "/" on (a/b/c/d/e gives a/.../d/e); otherwise unchanged.
std::string GetShortenDirName(const std::string& path);

// Attribute bits of the listing functions: directory = a directory; read-only = no write permission;
// hidden = name begins with "."; system = never; archive = every regular file. Entries that are
// hidden or directories are found only when the set asks for them; the others always.
enum FileAttributes : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// Lists mask (directory + wildcard pattern; "*" and "?", case-insensitive, "*.*" matches every name)
// into list: files as directory + name; with withDirs also the folders searched and found, as
// directory + name + "/" (the starting folder excepted). Recursive searches every real subfolder at
// any depth, breadth-first (symbolic links are never followed). faAnyFile counts as every attribute
// but the directory. clear empties list first; with withDirs it keeps only the folders. Entries of
// one folder come in name order. Always true.
bool MyAdvBuildFileList(const std::string& mask, int attributes, std::vector<std::string>& list, bool clear,
                        bool withDirs, bool recursive);

// Names of the folders of notes directly in dir (ends in "/"): companion folders (names of seven or
// more characters ending in ".files") and hidden folders left out; sorted without regard to case
// when sort is set.
std::vector<std::string> GetCurFOlders(const std::string& dir, bool sort);

enum class TemplateKind { Notes, Reports };
// Names (without ".html") of the templates in appPath (ends in "/") + "Templates/notes" or
// "Templates/reports".
std::vector<std::string> GetCurTemplates(const std::string& appPath, TemplateKind kind);

// True for a path DeleteDir refuses: empty, or the file-system root however it is spelt ("/.",
// "/usr/..", a link to "/" followed by "/.").
bool RefusedForDeletion(const std::string& dir);

// Removes dir (ends in "/") with everything in it; entries that cannot be removed are skipped.
// True when the directory no longer exists (also when it never did).
bool DeleteDir(const std::string& dir);

// Deletes the folder parent (ends in "/") + name, after asking "Are you sure to delete folder..."
// when ask is set; only Yes proceeds. name is a store-relative path without "." or ".." parts.
bool DoDeleteFolder(bool ask, const std::string& parent, const std::string& name);

// Entries (files and directories, "." and ".." excepted) matching dir (ends in "/") + pattern;
// -1 when there are none or the directory does not exist.
int GetFileCountInDir(const std::string& dir, const std::string& pattern);

// True for a directory (or a link to one); false when nothing exists at the path.
bool IsDirectory(const std::string& path);

// Sort modes of SortFileList (setting NoteSortingMode); a mode above 2 counts as name.
enum SortMode : int { smName = 0, smSize = 1, smDate = 2 };
// Sorts paths by file name (case-sensitive, locale-aware), file size or last-write time; descending
// reverses. Equal keys keep their order.
void SortFileList(std::vector<std::string>& list, int mode, bool descending);

// Moves folder (store-relative) to the end of the recent-folders list, keeping at most maxCount
// entries (oldest dropped first). Nothing happens when maxCount <= 0 or the name holds a line break.
void AddRecentFolder(const std::string& folder, int maxCount);
// The recent-folders list, oldest first.
std::vector<std::string> GetRecentFolders();

// The user's documents folder, without a trailing "/"; empty when unavailable.
std::string GetPersonalFolder();
// A special folder by its number (0 desktop, 5 documents, 6 favorites); empty when unknown.
std::string GetSpecialFolderLocation(int folder);

// Size in bytes; -1 when nothing is found.
std::int64_t FileGetSize(const std::string& path);
// Last-write time as a packed file-system (DOS) date-time, local time, an unsigned 32-bit value;
// -1 when nothing is found.
std::int64_t FileGetTime(const std::string& path);

// URL-decoding: "+" becomes a blank, "%%" a "%", "%" and two hexadecimal digits the byte they give.
// A "%" followed by anything else, or at the end, stops the decoding: what was decoded before it is
// returned and the stop is logged.
std::string decodeHTTPstring(std::string_view text);
std::string HTTPDecode(std::string_view text);

} // namespace ReportUtils
