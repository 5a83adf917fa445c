/*
 * Loads and saves the search dialog's remembered state under the options registry key. Load opens
 * the key, creating it if needed, and reads each value through LoadValue, which writes the
 * member's current value as the default when the value is missing. It then clamps the three item
 * indexes into the range of their item lists. Save first rebuilds the keyword history from the
 * dialog's list and text, then writes the values back. The static item lists serve both the dialog
 * and the MaxResults and AllWords lookups.
 */
#include "search/SearchDlgSettings.h"

#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsNoteInfo.h"
#include "platform/Registry.h"
#include "platform/ui/HistoryList.h"

namespace {

// Value names under TOptions::RegistryKey; the keyword list is stored as one string of joined
// lines.
constexpr const char* KeywordsValue = "SearchDlg.MRUSearchKeywords";
constexpr const char* IgnoreCaseValue = "SearchDlg.IgnoreCase";
constexpr const char* MaxResultsValue = "SearchDlg.MaxResultsIndex";
constexpr const char* PlaceValue = "SearchDlg.SearchPlaceMode";
constexpr const char* LogicValue = "SearchDlg.SearchLogic";
constexpr const char* SearchIEValue = "SearchDlg.SearchIE";
constexpr const char* SearchVellumryValue = "SearchDlg.SearchVellumry";

// Reads one value, writing the default when it is missing; a value of another type keeps the default.
template <class T, class Read, class Write>
void LoadValue(TRegistry& reg, const char* name, T& value, Read read, Write write)
{
    // If the read throws, the assignment never happens, so value keeps its default, and the error
    // is logged here so that Load goes on with the next value.
    try {
        if (reg.ValueExists(name))
            value = (reg.*read)(name);
        else
            (reg.*write)(name, value);
    } catch (const RegistryError&) {
        DebugM::Log("TfrmSearchDlg.FormCreate");
    }
}

// Maps any index outside [0, count) to 0: with 5 items, -1 and 5 both give 0, while 4 stays 4.
int ItemIndex(int index, std::size_t count)
{
    // The sign is tested before the cast, so a negative index cannot wrap to a huge unsigned value
    // and pass the range test.
    return index >= 0 && static_cast<std::size_t>(index) < count ? index : 0;
}

} // namespace

// Each list is built once, on the first call, and an item's position in it is the index stored in
// the registry.
const std::vector<std::string>& TSearchDlgSettings::PlaceItems()
{
    static const std::vector<std::string> items{
        "search in the current tree only", "search in the current tree including sub-trees", "search in all notes"};
    return items;
}

const std::vector<std::string>& TSearchDlgSettings::LogicItems()
{
    static const std::vector<std::string> items{"all words", "any word"};
    return items;
}

const std::vector<std::string>& TSearchDlgSettings::MaxResultsItems()
{
    static const std::vector<std::string> items{"10", "25", "50", "100", "250"};
    return items;
}

int TSearchDlgSettings::MaxResults(int index)
{
    // The index is clamped before the lookup, so index 3 gives 100 and index 9 gives the first
    // item, 10.
    return std::stoi(MaxResultsItems()[static_cast<std::size_t>(ItemIndex(index, MaxResultsItems().size()))]);
}

bool TSearchDlgSettings::AllWords(int logicIndex)
{
    // Only item 0 means all words; index 1 gives false, and an out-of-range index such as 7 clamps
    // to 0 and gives true.
    return ItemIndex(logicIndex, LogicItems().size()) == 0;
}

void TSearchDlgSettings::Load()
{
    try {
        TRegistry reg;
        // If the key cannot be opened or created, the members keep their in-memory defaults.
        if (!reg.OpenKey(TOptions::RegistryKey, true))
            return;
        // The current list is joined so it can serve as the default written when the value is
        // missing; the text read back is then split into entries again.
        std::string keywords = ReportUtils::JoinLines(Keywords);
        LoadValue(reg, KeywordsValue, keywords, &TRegistry::ReadString, &TRegistry::WriteString);
        Keywords = ReportUtils::SplitLines(keywords);
        LoadValue(reg, IgnoreCaseValue, IgnoreCase, &TRegistry::ReadBool, &TRegistry::WriteBool);
        LoadValue(reg, MaxResultsValue, MaxResultsIndex, &TRegistry::ReadInteger, &TRegistry::WriteInteger);
        LoadValue(reg, PlaceValue, SearchPlaceMode, &TRegistry::ReadInteger, &TRegistry::WriteInteger);
        LoadValue(reg, LogicValue, SearchLogic, &TRegistry::ReadInteger, &TRegistry::WriteInteger);
        LoadValue(reg, SearchIEValue, SearchIE, &TRegistry::ReadBool, &TRegistry::WriteBool);
        LoadValue(reg, SearchVellumryValue, SearchVellumry, &TRegistry::ReadBool, &TRegistry::WriteBool);
        // Clamping after the reads covers stored indexes that are out of range, as well as the
        // defaults.
        MaxResultsIndex = ItemIndex(MaxResultsIndex, MaxResultsItems().size());
        SearchPlaceMode = ItemIndex(SearchPlaceMode, PlaceItems().size());
        SearchLogic = ItemIndex(SearchLogic, LogicItems().size());
    } catch (...) {
        DebugM::Log("TfrmSearchDlg.FormCreate");
    }
}

void TSearchDlgSettings::Save(const std::vector<std::string>& earlier, const std::string& text, bool searchIE)
{
    try {
        // The history is rebuilt before the key is opened, so the members are updated even when
        // the registry write is skipped.
        Keywords = Ui::HistoryToStore(earlier, text, {true, MaxKeywordEntries});
        SearchIE = searchIE;
        TRegistry reg;
        if (!reg.OpenKey(TOptions::RegistryKey, true))
            return;
        // The entries are written as one joined string, the form Load splits back into lines.
        reg.WriteString(KeywordsValue, ReportUtils::JoinLines(Keywords));
        reg.WriteBool(IgnoreCaseValue, IgnoreCase);
        reg.WriteBool(SearchIEValue, SearchIE);
        reg.WriteInteger(MaxResultsValue, MaxResultsIndex);
        reg.WriteInteger(PlaceValue, SearchPlaceMode);
        reg.WriteInteger(LogicValue, SearchLogic);
    } catch (...) {
        DebugM::Log("TfrmSearchDlg.FormDestroy");
    }
}
