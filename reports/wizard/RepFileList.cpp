/*
 * Keeps the ordered list of report files and the edits the wizard makes to it. Every addition goes
 * through Add, which refuses empty and duplicate paths, so AddAll and AddFolder keep that rule
 * too. Duplicates are judged on folded paths. Reordering works by index on the same vector, and
 * Resort reads sizes and write times from the file system through the helpers above.
 */
#include "reports/wizard/RepFileList.h"

#include "core/DebugM.h"
#include "core/ReportUtilsListing.h"
#include "platform/TextUtil.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The key every path comparison in this file uses, so Contains and HtmlFilesToAdd agree on what a
// duplicate is.
std::string Folded(const std::string& path)
{
    return TextUtil::AsciiLower(path);
}

// The last-write time in nanoseconds; the day only when dayOnly (local days, as the list compares them).
long long WriteTime(const std::string& path, bool dayOnly)
{
    struct stat info {};
    // A file that cannot be stat'ed gives 0, so it sorts before every readable file in ascending
    // order.
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    if (!dayOnly)
        return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    std::time_t t = info.st_mtime;
    std::tm local{};
    localtime_r(&t, &local);
    // Year times 1000 plus day of year: tm_yday stays below 366, so a later day always gives a
    // larger number, across year ends too.
    return (local.tm_year + 1900LL) * 1000 + local.tm_yday;
}

long long SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A size that cannot be read counts as 0.
    return error ? 0 : static_cast<long long>(size);
}

} // namespace

std::string TRepFileList::DisplayName(const std::string& path)
{
    // The stem drops only the last extension: "notes/a.b.html" shows as "a.b".
    return fs::path(path).stem().string();
}

std::vector<std::string> TRepFileList::Names() const
{
    std::vector<std::string> names;
    for (const auto& path : m_paths)
        names.push_back(DisplayName(path));
    return names;
}

bool TRepFileList::Contains(const std::string& path) const
{
    const std::string key = Folded(path);
    // A linear scan that folds each stored path on every call.
    return std::any_of(m_paths.begin(), m_paths.end(), [&](const std::string& p) { return Folded(p) == key; });
}

bool TRepFileList::Add(const std::string& path)
{
    if (path.empty() || Contains(path))
        return false;
    m_paths.push_back(path);
    return true;
}

int TRepFileList::AddAll(const std::vector<std::string>& paths)
{
    int added = 0;
    for (const auto& path : paths)
        added += Add(path) ? 1 : 0;
    return added;
}

int TRepFileList::AddFolder(const std::string& folder, const std::string& mask)
{
    std::string dir = folder;
    // The separator is added only when missing, so "dir" and "dir/" give the same pattern.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    std::vector<std::string> files;
    ReportUtils::MyAdvBuildFileList(dir + mask, ReportUtils::faAnyFile, files, true, false, false);
    return AddAll(files);
}

std::vector<std::string> TRepFileList::HtmlFilesToAdd(const std::vector<std::string>& dropped) const
{
    std::vector<std::string> result;
    for (const auto& path : dropped) {
        const std::string ext = Folded(fs::path(path).extension().string());
        std::error_code error;
        // The extension is compared folded, so ".HTML" passes; a missing path or a folder fails
        // is_regular_file and is dropped.
        if ((ext != ".htm" && ext != ".html") || !fs::is_regular_file(path, error) || Contains(path))
            continue;
        const std::string key = Folded(path);
        // Duplicates within the drop itself are kept out too, the first occurrence winning.
        if (std::none_of(result.begin(), result.end(), [&](const std::string& p) { return Folded(p) == key; }))
            result.push_back(path);
    }
    return result;
}

bool TRepFileList::Remove(std::size_t index)
{
    if (index >= m_paths.size())
        return false;
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::size_t TRepFileList::MoveUp(std::size_t index)
{
    // Index 0 cannot move up, and an index past the end comes back unchanged.
    if (index == 0 || index >= m_paths.size())
        return index;
    std::swap(m_paths[index], m_paths[index - 1]);
    return index - 1;
}

std::size_t TRepFileList::MoveDown(std::size_t index)
{
    // The last entry, or any index beyond it, stays put.
    if (index + 1 >= m_paths.size())
        return index;
    std::swap(m_paths[index], m_paths[index + 1]);
    return index + 1;
}

bool TRepFileList::MoveTo(std::size_t from, std::size_t to)
{
    if (from >= m_paths.size() || to >= m_paths.size() || from == to)
        return false;
    std::string moved = std::move(m_paths[from]);
    // Erase, then insert at to: with A B C D, moving 0 to 2 gives B C A D, and moving 3 to 1 gives
    // A D B C, so the moved entry lands at index to either way.
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(from));
    m_paths.insert(m_paths.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    return true;
}

void TRepFileList::Resort(int style)
{
    try {
        if (style < 1 || style > 8)
            return;
        // Styles 5 to 8 mirror 1 to 4: style 6 gives key 2, sizes in descending order.
        const bool descending = style > 4;
        const int key = descending ? style - 4 : style;
        // Sizes and times are read at each comparison: the files may change while the list is open.
        auto greater = [key](const std::string& a, const std::string& b) {
            switch (key) {
            case 1:
                return DisplayName(a) > DisplayName(b);
            case 2:
                return SizeOf(a) > SizeOf(b);
            case 3:
                return WriteTime(a, true) > WriteTime(b, true);
            default:
                // Key 4: the full last-write time, to the nanosecond.
                return WriteTime(a, false) > WriteTime(b, false);
            }
        };
        // A stable sort: only strictly out-of-order neighbours change places.
        std::stable_sort(m_paths.begin(), m_paths.end(), [&](const std::string& a, const std::string& b) {
            // Ascending swaps the arguments of greater, giving a strict less-than. Equal keys are
            // never less, so stable_sort keeps their order.
            return descending ? greater(a, b) : greater(b, a);
        });
    } catch (...) {
        // A failure while sorting is only logged; the call returns normally.
        DebugM::Log("TfrmRepWizard.ResortFileList");
    }
}
