#pragma once

#include <string>
#include <vector>

class TOndrakFileSearch;

// The note search as the notes tree runs it: which folders a search place covers, and how the
// engine is set for them. The command line uses the same, so both find the same notes.
namespace NoteSearch {

// Items of the search dialog's place list.
enum Place {
    CurrentTree = 0,             // "search in the current tree only"
    CurrentTreeWithSubtrees = 1, // "search in the current tree including sub-trees"
    AllNotes = 2,                // "search in all notes"
};

// The folders (each ending in "/") to search for a place: the store's listing of store folder +
// defFolder + "*.*" (recursive for place 1), or of store folder + "*.*" for place 2. As the
// pattern is the default folder's last name followed by "*.*", the folders beside it whose names
// begin with that name come too, and place 1 may list a folder twice.
std::vector<std::string> FoldersForPlace(const std::string& storeFolder, const std::string& defFolder, int place);

// Sets the engine as a search of the notes tree does: the notes ("*.html") of one folder and its
// sub-folders, the page text without markup, the keywords with the chosen case rule; allWords takes
// plain words as all required.
void Configure(TOndrakFileSearch& search, const std::string& folder, const std::string& keywords, bool ignoreCase,
               bool allWords, bool threaded);

} // namespace NoteSearch
