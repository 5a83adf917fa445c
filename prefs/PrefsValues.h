#pragma once

#include "core/RepMakerOptions.h"

#include <string>
#include <vector>

// What the preferences dialog shows and edits, apart from its widgets: the settings it binds, read
// from and written to the settings object, and the checks OK makes.
namespace Prefs {

inline constexpr int PageGeneral = 0, PageNotes = 1, PageView = 2, PageEMail = 3, PageMarker = 4;
inline constexpr int PageCount = 5;
// The page Show opens on: page numbers outside 0 to 4 open "General".
int StartPage(int page);

// The four modes of the small "Options" dialog, in the order of their numbers.
const std::vector<std::string>& AppendModeNames();
// "Alphabetically", "By size", "By date & time".
const std::vector<std::string>& SortRuleNames();

struct Values {
    // General
    std::string folderToStore; // ends in "/"
    bool saveImages = true;
    bool confirmDelNote = true;
    bool confirmDelFolder = true;
    int maxRecentFolders = 5; // 0 to 99
    // Notes
    bool showSnippetOnClick = true;
    bool showInNewWindow = false; // the inverse of ShowSnippetInBrowserWindow
    bool showHints = true;
    bool autoEditOnAppend = false;
    // View: empty template names leave their settings as they are
    std::string noteTemplate;
    std::string reportTemplate;
    int sortingMode = 0;
    bool inversedSorting = false;
    // E-mail
    bool sendAsAttach = true;
    std::string fromEmail;
    std::string fromName;
    bool includeNoteInfo = true;
    // Marker
    std::int32_t markBgColor = 0x0000FFFF;
    std::int32_t markColor = 0;
    bool markSelection = false;
};

Values FromOptions(const TOptions& options);
// Copies every value into options; an empty template name leaves its setting unchanged.
void ToOptions(const Values& values, TOptions& options);

// The entry of names equal to current without regard to case, else the first; -1 for no names.
int TemplateIndex(const std::vector<std::string>& names, const std::string& current);

// What OK finds at the store folder the user chose.
enum class FolderState {
    Usable,      // a folder the user may write to
    Missing,     // nothing there yet: OK asks to create it
    NotWritable, // a folder the user may not write to, or a file: refused
    Invalid,     // empty or not an absolute path: refused
};
FolderState CheckStoreFolder(const std::string& folder);
// Creates the folder with its missing parents; false when that failed.
bool CreateStoreFolder(const std::string& folder);
// The folder as the setting keeps it: ending in "/".
std::string WithTrailingSlash(std::string folder);

} // namespace Prefs
