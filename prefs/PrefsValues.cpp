/*
 * Moves the preferences between the settings object and the dialog's plain values, holding each
 * number to its range on the way, and checks or creates the store folder that OK accepts.
 * FromOptions and ToOptions mirror each other field by field: "show in new window" is inverted
 * both ways, and the folder gets its trailing slash on the way back.
 */
#include "prefs/PrefsValues.h"

#include "platform/TextUtil.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Prefs {

int StartPage(int page)
{
    // Any page number outside 0 to PageCount - 1 falls back to General: 7 and -1 both give 0.
    return page >= 0 && page < PageCount ? page : PageGeneral;
}

const std::vector<std::string>& AppendModeNames()
{
    static const std::vector<std::string> names{
        "Do not add to the last note", "Add to last note and create new note on every new server",
        "Add to last note and create new note on every new page", "Add to last note and never create new note"};
    return names;
}

const std::vector<std::string>& SortRuleNames()
{
    static const std::vector<std::string> names{"Alphabetically", "By size", "By date & time"};
    return names;
}

Values FromOptions(const TOptions& o)
{
    Values v;
    v.folderToStore = o.FolderToStore;
    v.saveImages = o.SaveImages;
    v.confirmDelNote = o.ConfirmDelNote;
    v.confirmDelFolder = o.ConfirmDelFolder;
    // Out-of-range counts are pulled to the nearest end, so 150 reads as 99 and -3 as 0.
    v.maxRecentFolders = std::clamp(o.MaxRecentFoldersCount, 0, 99);
    v.showSnippetOnClick = o.ShowSnippetOnClick;
    v.showInNewWindow = !o.ShowSnippetInBrowserWindow;
    v.showHints = o.ShowHints;
    v.autoEditOnAppend = o.AutoEditOnAppend;
    v.noteTemplate = o.SimpleNoteDefTemplate;
    v.reportTemplate = o.SimpleReportDefTemplate;
    // Only the three sort rules are kept; any other stored number reads as the first,
    // "Alphabetically".
    v.sortingMode = o.NoteSortingMode >= 0 && o.NoteSortingMode <= 2 ? o.NoteSortingMode : 0;
    v.inversedSorting = o.InversedSorting;
    v.sendAsAttach = o.SendAsAttach;
    v.fromEmail = o.FromEmail;
    v.fromName = o.FromName;
    v.includeNoteInfo = o.IncludeNoteInfoInEmail;
    v.markBgColor = o.MarkBgColor;
    v.markColor = o.MarkColor;
    v.markSelection = o.MarkSelection;
    return v;
}

void ToOptions(const Values& v, TOptions& o)
{
    o.FolderToStore = WithTrailingSlash(v.folderToStore);
    o.SaveImages = v.saveImages;
    o.ConfirmDelNote = v.confirmDelNote;
    o.ConfirmDelFolder = v.confirmDelFolder;
    o.MaxRecentFoldersCount = std::clamp(v.maxRecentFolders, 0, 99);
    o.ShowSnippetOnClick = v.showSnippetOnClick;
    o.ShowSnippetInBrowserWindow = !v.showInNewWindow;
    o.ShowHints = v.showHints;
    o.AutoEditOnAppend = v.autoEditOnAppend;
    if (!v.noteTemplate.empty())
        o.SimpleNoteDefTemplate = v.noteTemplate;
    if (!v.reportTemplate.empty())
        o.SimpleReportDefTemplate = v.reportTemplate;
    o.NoteSortingMode = v.sortingMode;
    o.InversedSorting = v.inversedSorting;
    o.SendAsAttach = v.sendAsAttach;
    o.FromEmail = v.fromEmail;
    o.FromName = v.fromName;
    o.IncludeNoteInfoInEmail = v.includeNoteInfo;
    o.MarkBgColor = v.markBgColor;
    o.MarkColor = v.markColor;
    o.MarkSelection = v.markSelection;
}

int TemplateIndex(const std::vector<std::string>& names, const std::string& current)
{
    // Compares in ASCII lower case: with names "Simple" and "Blue", "BLUE" gives 1, and a name not
    // among them gives 0, the first entry.
    if (names.empty())
        return -1;
    const std::string key = TextUtil::AsciiLower(current);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (TextUtil::AsciiLower(names[i]) == key)
            return static_cast<int>(i);
    return 0;
}

FolderState CheckStoreFolder(const std::string& folder)
{
    if (folder.empty() || folder.front() != '/')
        return FolderState::Invalid;
    // "file/" names nothing; "file" names something the store cannot be.
    std::string path = folder;
    // Trailing slashes go, but a lone "/" stays: "/home/u/notes//" is checked as "/home/u/notes".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::error_code error;
    // The error code keeps a failed look-up from throwing; its type is then neither not_found nor
    // directory, so it counts as not writable.
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return FolderState::Missing;
    if (status.type() != fs::file_type::directory)
        return FolderState::NotWritable;
    // Both write and search permission are needed to create notes inside the folder.
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? FolderState::Usable : FolderState::NotWritable;
}

bool CreateStoreFolder(const std::string& folder)
{
    std::error_code error;
    // An existing folder is no error here; the check after it makes the result say whether the
    // folder can take notes, not only whether it exists.
    fs::create_directories(folder, error);
    return !error && CheckStoreFolder(folder) == FolderState::Usable;
}

std::string WithTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace Prefs
