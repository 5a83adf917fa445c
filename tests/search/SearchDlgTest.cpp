/*
 * Checks TSearchDlgSettings against the registry it stores to: first use writes the defaults,
 * saved keywords follow the history rules, and stored values that make no sense fall back to
 * defaults on Load. The static helpers read values straight from TOptions::RegistryKey, so the
 * tests check what was actually written and not only what the settings object holds.
 */
#include "core/RepMakerOptions.h"
#include "platform/Registry.h"
#include "search/SearchDlgSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The dialog's settings; every test starts from an empty registry of its own.
class SearchDlgTest : public ::testing::Test {
protected:
    static std::string ReadString(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadString(name);
    }
    static int ReadInteger(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadInteger(name);
    }
    static bool ReadBool(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadBool(name);
    }
};

// A fresh Load must both return the defaults and write them. That includes SearchIE and
// SearchVellumry, which only the registry read-back checks here.
TEST_F(SearchDlgTest, FirstUseWritesTheDefaults)
{
    TSearchDlgSettings settings;
    settings.Load();
    EXPECT_TRUE(settings.Keywords.empty());
    EXPECT_TRUE(settings.IgnoreCase);
    EXPECT_EQ(settings.MaxResultsIndex, 0);
    EXPECT_EQ(settings.SearchPlaceMode, 0);
    EXPECT_EQ(settings.SearchLogic, 0);
    EXPECT_EQ(ReadString("SearchDlg.MRUSearchKeywords"), "");
    EXPECT_TRUE(ReadBool("SearchDlg.IgnoreCase"));
    EXPECT_EQ(ReadInteger("SearchDlg.MaxResultsIndex"), 0);
    EXPECT_EQ(ReadInteger("SearchDlg.SearchPlaceMode"), 0);
    EXPECT_EQ(ReadInteger("SearchDlg.SearchLogic"), 0);
    EXPECT_TRUE(ReadBool("SearchDlg.SearchIE"));
    EXPECT_TRUE(ReadBool("SearchDlg.SearchVellumry"));
}

// The history rules themselves are the combo's (HistoryToStore); here: the dialog keeps its keywords
// by them with case ignored and at most fifty, and reads back what it stored.
TEST_F(SearchDlgTest, KeywordsAreStoredByTheHistoryRules)
{
    Strings fifty;
    for (int i = 0; i < 50; ++i)
        fifty.push_back("word" + std::to_string(i));
    // With fifty already stored, "new" goes first and word49 falls off, so the list stays at
    // fifty.
    Strings fiftyWithNew = fifty;
    fiftyWithNew.insert(fiftyWithNew.begin(), "new");
    fiftyWithNew.pop_back();
    const struct {
        Strings earlier;
        std::string text;
        Strings stored;
    } cases[] = {
        {{"b", "Müller"}, "MÜLLER", {"b", "Müller"}},
        {fifty, "new", fiftyWithNew},
    };
    for (const auto& c : cases) {
        TSearchDlgSettings settings;
        settings.Save(c.earlier, c.text, false);
        TSearchDlgSettings again;
        again.Load();
        EXPECT_EQ(again.Keywords, c.stored) << c.text;
    }
}

// Index 9 is out of range and "yes" is a string where a bool belongs, so both revert to defaults,
// while place mode 2 is valid and stays. The keyword list splits on both CRLF and LF and drops the
// trailing empty line. MaxResults maps index 3 to 100 and -1 to 10.
TEST_F(SearchDlgTest, OddStoredValuesFallBackToDefaults)
{
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, true);
        reg.WriteInteger("SearchDlg.MaxResultsIndex", 9);
        reg.WriteString("SearchDlg.IgnoreCase", "yes");
        reg.WriteInteger("SearchDlg.SearchPlaceMode", 2);
        reg.WriteString("SearchDlg.MRUSearchKeywords", "one\r\ntwo\nthree\r\n");
    }
    TSearchDlgSettings settings;
    settings.Load();
    EXPECT_EQ(settings.MaxResultsIndex, 0);
    EXPECT_TRUE(settings.IgnoreCase);
    EXPECT_EQ(settings.SearchPlaceMode, 2);
    EXPECT_EQ(settings.Keywords, (Strings{"one", "two", "three"}));
    EXPECT_EQ(TSearchDlgSettings::MaxResults(3), 100);
    EXPECT_EQ(TSearchDlgSettings::MaxResults(-1), 10);
    EXPECT_TRUE(TSearchDlgSettings::AllWords(0));
    EXPECT_FALSE(TSearchDlgSettings::AllWords(1));
}

} // namespace
