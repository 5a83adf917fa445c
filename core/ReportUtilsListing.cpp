/*
 * Lists, filters, sorts, counts and deletes store files with POSIX directory calls. ListDirectory
 * reads one folder into entries sorted by name. MyAdvBuildFileList joins that with a wildcard
 * matcher and an attribute filter, and can first walk every subfolder breadth-first; folder and
 * template names, recursive deletion and counting build on it. SortFileList orders paths by a
 * locale collation key, by size or by packed modification time, using one stable index sort. The
 * public functions catch their failures, log them and return a neutral result.
 */
#include "core/ReportUtilsListing.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtilsInternal.h"
#include "core/ReportUtilsText.h"
#include "platform/MessageBox.h"
#include "platform/TextUtil.h"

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
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ReportUtils {
namespace {

using Internal::FileNamePart;
using Internal::WithoutExtension;
using TextUtil::AsciiLower;

// A file name: its name within a folder, whether it is a real directory (links are never taken for
// one) and whether it is hidden.
struct DirEntry {
    std::string name;
    bool isDir = false;
    // A name beginning with "." counts as hidden.
    bool hidden = false;
};

std::string CaseKey(const std::string& text)
{
    // Lowers ASCII letters only.
    return AsciiLower(text);
}

// The entries of one directory in name order (without regard to case first), "." and ".." left out.
std::vector<DirEntry> ListDirectory(const std::string& dir)
{
    std::vector<DirEntry> entries;
    // An empty dir means the current directory; a folder that cannot be opened gives no entries.
    const std::string open = dir.empty() ? "." : dir;
    DIR* d = ::opendir(open.c_str());
    if (!d)
        return entries;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems report no type; fstatat without following links keeps a link to a
        // folder from counting as a folder (DT_LNK is never DT_DIR either).
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, isDir, name[0] == '.'});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const std::string ka = CaseKey(a.name), kb = CaseKey(b.name);
        // Equal keys fall back to the exact bytes, so "A" comes before "a" and the order never
        // depends on input order.
        return ka != kb ? ka < kb : a.name < b.name;
    });
    return entries;
}

// Wildcards as the file search knows them: "*" any run, "?" one character, letters without regard to
// case; a pattern ending in ".*" also matches a name without a dot ("*.*" every name, "Drafts*.*" Drafts).
bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // "Drafts*.*" against "Drafts" retries with "Drafts*". A name that holds a dot goes on to the
    // general loop, where ".*" must match a dot.
    if (pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
        MatchesPattern(pattern.substr(0, pattern.size() - 2), name))
        return true;
    // star holds the last "*" seen and mark the name position it began to cover; on a mismatch the
    // star covers one more character. "a*c" against "abbc": "a" matches, "*" sets mark 1, "c"
    // fails at "b" twice while mark moves to 3, then "c" matches, and true follows.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Hidden entries need faHidden and folders need faDirectory; the other bits are not checked here.
bool PassesAttributes(const DirEntry& entry, int attributes)
{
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
        // Valid UTF-8 is case-folded with GLib; any other text falls back to ASCII lowering.
        if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
            source = folded;
            g_free(folded);
        } else {
            source = CaseKey(text);
        }
    }
    std::string key(source.size() * 4 + 16, '\0');
    for (;;) {
        // strxfrm returns the full length it needs without the terminator; when that does not fit,
        // the key grows to n + 1 and the second pass fits.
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
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting indices with stable_sort keeps equal keys in input order, in descending order too.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return descending ? keys[b] < keys[a] : keys[a] < keys[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(list.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

} // namespace

bool MyAdvBuildFileList(const std::string& mask, int attributes, std::vector<std::string>& list, bool clear,
                        bool withDirs, bool recursive)
{
    try {
        const std::size_t slash = mask.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : mask.substr(0, slash + 1);
        const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
        if (attributes == faAnyFile)
            attributes = faReadOnly | faHidden | faSysFile | faArchive;
        // With withDirs, clearing waits until after the search.
        if (clear && !withDirs)
            list.clear();

        std::vector<std::string> dirs{dir};
        if (recursive) {
            // Indexing by number, because push_back can invalidate iterators while dirs grows.
            // Every real subfolder is added, hidden ones too.
            for (std::size_t i = 0; i < dirs.size(); ++i)
                for (const auto& entry : ListDirectory(dirs[i]))
                    if (entry.isDir)
                        dirs.push_back(dirs[i] + entry.name + "/");
        }
        // Folders matched below are appended to dirs but are not searched themselves.
        const std::size_t searched = dirs.size();
        for (std::size_t i = 0; i < searched; ++i) {
            // A mask ending in "/" leaves an empty pattern, so nothing is searched.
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
            // dirs[0] is the starting folder itself. With clear, the files found are dropped and
            // the list holds only folders, each ending in "/".
            dirs.erase(dirs.begin());
            if (clear)
                list.clear();
            list.insert(list.end(), dirs.begin(), dirs.end());
        }
        // Blank entries are removed from the whole list, including entries the caller passed in.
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
        // dir must end in "/". Without faHidden, hidden folders are skipped; withDirs with clear
        // leaves only the matched folders.
        MyAdvBuildFileList(dir + "*", faDirectory, entries, true, true, false);
        std::vector<std::string> names;
        for (auto& entry : entries) {
            // Strips the dir prefix, leaving the folder's own name.
            std::string name = entry.substr(std::min(dir.size(), entry.size()));
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            if (name.empty() || NoteStore::IsCompanionFolderName(name))
                continue;
            names.push_back(std::move(name));
        }
        if (sort) {
            std::vector<std::string> keys;
            keys.reserve(names.size());
            for (const auto& n : names)
                keys.push_back(CollationKey(n, true));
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
        const std::string folder = appPath + (kind == TemplateKind::Notes ? "Templates/notes" : "Templates/reports");
        std::vector<std::string> files;
        // appPath must end in "/". faAnyFile leaves folders out, even ones ending in ".html".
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

// Refuses an empty path and any path that is or resolves to a file-system root: "/tmp/.." resolves
// to "/" and is refused.
bool RefusedForDeletion(const std::string& dir)
{
    if (dir.empty())
        return true;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(dir), error);
    // When the path cannot be resolved, only its spelling can be judged.
    const fs::path judged = error ? fs::path(dir).lexically_normal() : resolved;
    return judged == judged.root_path();
}

bool DeleteDir(const std::string& dir)
{
    try {
        std::string bare = dir;
        // Strips trailing slashes but leaves "/" itself as "/".
        while (bare.size() > 1 && bare.back() == '/')
            bare.pop_back();
        if (RefusedForDeletion(bare))
            throw std::invalid_argument("refusing to delete \"" + dir + "\"");
        struct stat st {};
        if (::lstat(bare.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A link to a folder goes, never what it points to.
            if (::stat(bare.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                ::unlink(bare.c_str());
            return !IsDirectory(bare);
        }
        // A missing path or a plain file counts as deleted, and nothing is removed.
        if (!IsDirectory(bare))
            return true;
        const std::string root = bare + "/";
        std::vector<std::string> entries;
        // "*.*" matches every name, and hidden files pass faAnyFile; with withDirs and recursive
        // the list holds every file and every subfolder (subfolders end in "/").
        MyAdvBuildFileList(root + "*.*", faAnyFile, entries, false, true, true);
        // A path within a folder is always longer than that folder's path, so sorting by length
        // and walking in reverse removes contents before their folder.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        // Longest first, so every entry goes before the folder holding it.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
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
        if (relative.empty() || relative.front() == '/')
            throw std::invalid_argument("not a folder below the parent: \"" + name + "\"");
        // Each part between "/" must be non-empty and not "." or "..": "Work//Drafts" and
        // "Work/../x" throw and give false.
        for (std::size_t start = 0; start <= relative.size();) {
            const std::size_t end = std::min(relative.find('/', start), relative.size());
            const std::string_view part = std::string_view(relative).substr(start, end - start);
            if (part.empty() || part == "." || part == "..")
                throw std::invalid_argument("not a folder below the parent: \"" + name + "\"");
            start = end + 1;
        }
        if (ask) {
            const std::string display(FileNamePart(relative));
            const int answer =
                MessageBox(nullptr, "Are you sure to delete folder\n\"" + display + "\"\nand all it's content?",
                           "Delete", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            // No and Cancel both give false.
            if (answer != IDYES)
                return false;
        }
        // parent must end in "/".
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
        // Hidden entries and folders are counted too, because no attribute filter is applied.
        for (const auto& entry : ListDirectory(dir))
            if (MatchesPattern(pattern, entry.name))
                ++count;
        // Zero matches gives -1, the same result as a path that is not a folder.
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
        // stat follows links, so a link to a folder counts here, unlike in ListDirectory.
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
        if (mode < smName || mode > smDate)
            mode = smName;
        std::vector<std::string> keys;
        keys.reserve(list.size());
        for (const auto& path : list) {
            if (mode == smName) {
                // Name keys use only the file-name part and keep case.
                keys.push_back(CollationKey(std::string(FileNamePart(path)), false));
            } else {
                // Fixed-width keys, so that text order is number order (-1 first).
                const std::int64_t value = mode == smSize ? FileGetSize(path) : FileGetTime(path);
                char key[24];
                // Adding 1 turns -1 (unreadable) into 0; size 1234 gives "00000000000000001235".
                std::snprintf(key, sizeof key, "%020llu", static_cast<unsigned long long>(value + 1));
                keys.emplace_back(key);
            }
        }
        StableSortByKeys(list, std::move(keys), descending);
    } catch (...) {
        DebugM::Log("ReportUtils.SortFileList");
    }
}

std::int64_t FileGetSize(const std::string& path)
{
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return -1;
        // A folder has size 0.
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
        if (!::localtime_r(&st.st_mtime, &local))
            return -1;
        // The packed form holds the years 1980 to 2107.
        const int year = local.tm_year + 1900;
        if (year < 1980)
            return 0x00210000; // 1980-01-01 00:00:00
        if (year > 2107)
            return 0xFF9FBF7D; // 2107-12-31 23:59:58
        // Years since 1980 go in bits 25 to 31, the month in bits 21 to 24, the day in 16 to 20,
        // the hour in 11 to 15, the minute in 5 to 10 and seconds halved in 0 to 4, so 45 seconds
        // are stored as 22.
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

} // namespace ReportUtils
