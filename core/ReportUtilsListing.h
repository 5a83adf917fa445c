#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Listing, sorting, counting and deleting the folders and files of the store.
namespace ReportUtils {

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

// Size in bytes; -1 when nothing is found.
std::int64_t FileGetSize(const std::string& path);
// Last-write time as a packed file-system (DOS) date-time, local time, an unsigned 32-bit value;
// -1 when nothing is found.
std::int64_t FileGetTime(const std::string& path);

} // namespace ReportUtils
