#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the search dialog remembers between uses, under the settings key with the prefix
// "SearchDlg.", and the rules of its keyword list. Holds no widget, so it is tested without a display.
class TSearchDlgSettings {
public:
    // The keyword list's last entry when the dialog opens, and after the list was cleared by it.
    static constexpr const char* OpeningClearEntry = "-CLEAR ALL-";
    static constexpr const char* ClearEntry = "--CLEAR ALL--";
    static constexpr std::size_t MaxKeywordEntries = 50;

    static const std::vector<std::string>& PlaceItems();
    static const std::vector<std::string>& LogicItems();
    static const std::vector<std::string>& MaxResultsItems();
    // The hit limit of a "Max results" item; the first for an index out of range.
    static int MaxResults(int index);
    // Whether a word-logic item asks for every plain word ("all words").
    static bool AllWords(int logicIndex);

    // Reads every value; one that is missing is written with its default. A value of another type
    // keeps the default; an item index out of range counts as the first item.
    void Load();
    // Writes the keyword entries (earlier entries of the list without its clearing entry, and the
    // current text at the top when it is not among them yet; at most 50), the check box states and
    // the item indexes.
    void Save(const std::vector<std::string>& earlier, const std::string& text, bool searchIE);

    std::vector<std::string> Keywords; // newest first
    bool IgnoreCase = true;
    int MaxResultsIndex = 0;
    int SearchPlaceMode = 0;
    int SearchLogic = 0;
    bool SearchIE = true;
    bool SearchVellumry = true; // read only; nothing depends on it
};
