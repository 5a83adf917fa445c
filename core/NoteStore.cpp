/*
 * Builds the store's paths by joining strings onto a root that always ends in "/", turns titles
 * into note names, and percent-encodes the companion-folder names that notes refer to. Paths that
 * come from outside input are checked by resolving them with std::filesystem and comparing them
 * lexically with the folder they must stay in. NameStaysInside tries one lstat first and falls
 * back to the full StaysInside check only for links and names that are not one plain component.
 */
#include "core/NoteStore.h"

#include "core/ReportUtilsFileNames.h"
#include "core/ReportUtilsText.h"
#include "platform/TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The path with its links resolved as far as it exists, the rest taken lexically.
bool Resolve(const fs::path& path, fs::path& resolved)
{
    // The error_code overload keeps a path that cannot be resolved from throwing; the caller then
    // treats it as not inside.
    std::error_code error;
    resolved = fs::weakly_canonical(path, error);
    if (error)
        return false;
    // Folds any "." or ".." left in the tail that does not exist, so the later comparison sees
    // plain components.
    resolved = resolved.lexically_normal();
    return true;
}

} // namespace

// The trailing slash lets FolderPath join names with plain concatenation and still get a single
// separator.
NoteStore::NoteStore(std::string root) : m_root(WithTrailingSlash(std::move(root))) {}

std::string NoteStore::FolderPath(const std::string& folder) const
{
    // Root "/home/u/My Notes/" and "Work/Drafts" give "/home/u/My Notes/Work/Drafts/"; folder is
    // not checked here, ContainsFolder does that.
    return m_root + folder + "/";
}

std::string NoteStore::NotePath(const std::string& folder, const std::string& title) const
{
    return NoteFile(FolderPath(folder), title);
}

bool NoteStore::ContainsFolder(const std::string& folder) const
{
    if (folder.empty() || folder.front() == '/')
        return false;
    // A "." or ".." part is refused before anything is resolved, so even "a/../b", which would
    // stay inside, is refused.
    for (const auto& part : fs::path(folder))
        if (part == ".." || part == ".")
            return false;
    // Resolving also catches a link inside the store that points out of it; with the default
    // Containment::Below the root itself does not count.
    return StaysInside(m_root + folder, m_root);
}

std::vector<std::string> NoteStore::PathParts(const std::string& relative)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The test is "<=" so a trailing "/" yields a final empty part: "Work/Drafts" gives "Work" and
    // "Drafts", "a/" gives "a" and "", and "" gives one empty part.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string NoteStore::WithTrailingSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

std::string NoteStore::NoteFile(const std::string& folderPath, const std::string& name)
{
    return folderPath + name + std::string(NoteExtension);
}

std::string NoteStore::CompanionName(const std::string& name)
{
    return name + std::string(CompanionExtension);
}

std::string NoteStore::EncodeReference(std::string_view name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes 0x80 and above (UTF-8) pass unchanged. '#' (0x23) becomes "%" + hex[2] + hex[3],
        // that is "%23".
        if (c == '%' || c == '#' || c == '?' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string NoteStore::CompanionReference(const std::string& name, const std::string& fileName)
{
    return EncodeReference(CompanionName(name)) + "/" + EncodeReference(fileName);
}

std::vector<std::string> NoteStore::CompanionReferenceNames(const std::string& name)
{
    std::vector<std::string> names{EncodeReference(CompanionName(name))};
    // The plain name is added only when encoding changed it, so "Trip" gives the single entry
    // "Trip.files".
    if (names.front() != CompanionName(name))
        names.push_back(CompanionName(name));
    return names;
}

fs::path NoteStore::CompanionFolder(const fs::path& notePath)
{
    // stem() drops only the last extension, so ".../a.b.html" gives ".../a.b.files".
    return notePath.parent_path() / CompanionName(notePath.stem().string());
}

bool NoteStore::IsCompanionFolderName(std::string_view name)
{
    // ".files" alone (6 characters) is not a companion name; at least one character must come
    // before it.
    if (name.size() <= CompanionExtension.size())
        return false;
    const auto tail = name.substr(name.size() - CompanionExtension.size());
    // Only the name's side is lowered, because CompanionExtension is already lower case;
    // "Trip.FILES" matches.
    return std::equal(tail.begin(), tail.end(), CompanionExtension.begin(),
                      [](char a, char b) { return TextUtil::AsciiLower(a) == b; });
}

std::string NoteStore::NoteName(const std::string& title)
{
    std::string name = ReportUtils::MakeValidFileName(title);
    // Only the leading run of dots is replaced: "..a.b" gives "__a.b".
    for (char& c : name) {
        if (c != '.')
            break;
        c = '_';
    }
    // MaxNoteNameBytes is 255 - 5 - 8 = 242.
    if (name.size() > MaxNoteNameBytes) {
        std::size_t cut = MaxNoteNameBytes;
        // Back to the first byte of the character that would be cut in half.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        // Trimming again removes a blank that the cut may have left at the end.
        name = std::string(ReportUtils::Trim(name.substr(0, cut)));
    }
    return name;
}

bool NoteStore::StaysInside(const fs::path& path, const fs::path& folder, Containment containment)
{
    if (path.empty() || folder.empty())
        return false;
    fs::path inner, outer;
    if (!Resolve(path, inner) || !Resolve(folder, outer))
        return false;
    const fs::path relative = inner.lexically_relative(outer);
    // An empty relative path means the two paths cannot be related (for example different roots);
    // a leading ".." means path lies outside folder.
    if (relative.empty() || *relative.begin() == "..")
        return false;
    if (relative == ".")
        return containment == Containment::BelowOrAt;
    return true;
}

bool NoteStore::NameStaysInside(const fs::path& folder, const std::string& name)
{
    if (folder.empty())
        return false;
    const fs::path path = folder / name;
    // A single plain component that exists and is not a link, or that does not exist (ENOENT),
    // cannot lead outside folder. Any other lstat error, and any link, goes to the full check.
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) == 0 ? !S_ISLNK(entry.st_mode) : errno == ENOENT)
            return true;
    }
    // Empty names, ".", "..", names holding "/" and links are all resolved in full.
    return StaysInside(path, folder);
}
