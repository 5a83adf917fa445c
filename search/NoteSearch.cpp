/*
 * Picks the note folders for a search place and sets the search engine the way the notes tree
 * does.
 */
#include "search/NoteSearch.h"

#include "core/ReportUtils.h"
#include "search/OndrakFileSearch.h"
#include "search/SearchKeywords.h"

namespace NoteSearch {

std::vector<std::string> FoldersForPlace(const std::string& storeFolder, const std::string& defFolder, int place)
{
    // Place 2 leaves defFolder out. With storeFolder "/s/" and defFolder "Work", places 0 and 1
    // list "/s/Work*.*".
    const std::string mask = storeFolder + (place == AllNotes ? std::string() : defFolder) + "*.*";
    std::vector<std::string> folders;
    ReportUtils::MyAdvBuildFileList(mask, ReportUtils::faDirectory, folders, true, true,
                                    place == CurrentTreeWithSubtrees);
    return folders;
}

void Configure(TOndrakFileSearch& search, const std::string& folder, const std::string& keywords, bool ignoreCase,
               bool allWords, bool threaded)
{
    search.SearchPaths = {folder + "*.html"};
    search.ContainingText = keywords;
    search.IgnoreCase = ignoreCase;
    search.SearchLogic = allWords ? SearchKeywords::AllWords : SearchKeywords::AnyWord;
    search.Threaded = threaded;
    search.UseFileFormats = true;
    // With no name pattern, the engine applies its exclusion masks instead.
    search.NamePattern.clear();
    // Keywords go to the plain matcher rather than the regular-expression one.
    search.UnicodeSearch = false;
}

} // namespace NoteSearch
