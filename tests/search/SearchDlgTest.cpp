#include "ModalLoop.h"
#include "Registry.h"
#include "RepMakerOptions.h"
#include "SearchDlg.h"
#include "SearchDlgSettings.h"
#include "Ui.h"

#include <gtest/gtest.h>

#include <glibmm/main.h>
#include <gtkmm/entry.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class SearchDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRegistry reg;
        reg.DeleteKey(TOptions::RegistryKey);
    }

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

TEST_F(SearchDlgTest, KeywordListRules)
{
    struct Case {
        Strings earlier;
        std::string text;
        Strings stored;
    };
    Strings fifty;
    for (int i = 0; i < 50; ++i)
        fifty.push_back("word" + std::to_string(i));
    Strings fiftyWithNew = fifty;
    fiftyWithNew.insert(fiftyWithNew.begin(), "new");
    fiftyWithNew.pop_back();
    const Case cases[] = {
        {{"b", "a"}, "new", {"new", "b", "a"}},
        // Typed again in another case: neither doubled nor moved.
        {{"b", "Apple Pie"}, "apple PIE", {"b", "Apple Pie"}},
        {{"b", "Müller"}, "MÜLLER", {"b", "Müller"}},
        {{"b", "  ", ""}, "", {"b"}},
        {fifty, "new", fiftyWithNew},
        // After the clearing entry was chosen, only what was typed afterwards is left.
        {{}, "", {}},
        {{}, "typed later", {"typed later"}},
    };
    for (const auto& c : cases) {
        TSearchDlgSettings settings;
        settings.Save(c.earlier, c.text, false);
        TSearchDlgSettings again;
        again.Load();
        EXPECT_EQ(again.Keywords, c.stored) << c.text;
    }
}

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

// The dialog itself, with real widgets (a display is needed: the test run provides one).
class SearchDlgWindowTest : public SearchDlgTest {
protected:
    void SetUp() override
    {
        SearchDlgTest::SetUp();
        if (!Ui::InitGtk())
            GTEST_SKIP() << "no display";
    }

    // Runs the dialog modally; action runs once it shows.
    static int RunModal(TfrmSearchDlg& dialog, std::function<void()> action)
    {
        Glib::signal_idle().connect_once(std::move(action));
        return Ui::ModalLoop::Run(dialog);
    }
};

TEST_F(SearchDlgWindowTest, FirstUseShowsTheDefaults)
{
    TfrmSearchDlg dialog;
    EXPECT_EQ(dialog.get_title(), "Search");
    EXPECT_FALSE(dialog.get_resizable());
    EXPECT_TRUE(dialog.IgnoreCaseBox().get_active());
    EXPECT_EQ(dialog.PlaceBox().get_active_text(), "search in the current tree only");
    EXPECT_EQ(dialog.LogicBox().get_active_text(), "all words");
    EXPECT_EQ(dialog.MaxResultsBox().get_active_text(), "10");
    EXPECT_EQ(dialog.KeywordsBox().Items(), Strings{"-CLEAR ALL-"});
    EXPECT_EQ(dialog.Keywords(), "");
    EXPECT_TRUE(dialog.AllWords());
    EXPECT_EQ(dialog.MaxResults(), 10);
}

TEST_F(SearchDlgWindowTest, EnterClosesWithOkAndChoicesAreRemembered)
{
    {
        TfrmSearchDlg dialog;
        const int result = RunModal(dialog, [&] {
            dialog.KeywordsBox().SetText("apple +pear");
            dialog.IgnoreCaseBox().set_active(false);
            dialog.PlaceBox().set_active(2);
            dialog.LogicBox().set_active(1);
            dialog.MaxResultsBox().set_active(3);
            dialog.KeywordsBox().get_entry()->activate(); // Enter
        });
        EXPECT_EQ(result, Ui::mrOk);
        EXPECT_EQ(dialog.Keywords(), "apple +pear");
        EXPECT_FALSE(dialog.IgnoreCase());
        EXPECT_EQ(dialog.SearchPlace(), 2);
        EXPECT_FALSE(dialog.AllWords());
        EXPECT_EQ(dialog.MaxResults(), 100);
    }
    EXPECT_FALSE(ReadBool("SearchDlg.SearchIE")); // saved from the hidden, unticked box
    TfrmSearchDlg again;
    EXPECT_FALSE(again.IgnoreCaseBox().get_active());
    EXPECT_EQ(again.PlaceBox().get_active_row_number(), 2);
    EXPECT_EQ(again.LogicBox().get_active_row_number(), 1);
    EXPECT_EQ(again.MaxResultsBox().get_active_row_number(), 3);
    EXPECT_EQ(again.KeywordsBox().Items(), (Strings{"apple +pear", "-CLEAR ALL-"}));
}

TEST_F(SearchDlgWindowTest, ClearingEntryThenCancelStoresWhatWasTypedAfterwards)
{
    TSearchDlgSettings().Save({"old one", "old two"}, "", true);
    {
        TfrmSearchDlg dialog;
        EXPECT_EQ(dialog.KeywordsBox().Items(), (Strings{"old one", "old two", "-CLEAR ALL-"}));
        const int result = RunModal(dialog, [&] {
            dialog.KeywordsBox().set_active(2);
            EXPECT_EQ(dialog.KeywordsBox().Items(), Strings{"--CLEAR ALL--"});
            EXPECT_EQ(dialog.Keywords(), "");
            dialog.KeywordsBox().SetText("fresh");
            dialog.response(Ui::mrCancel);
        });
        EXPECT_EQ(result, Ui::mrCancel);
    }
    EXPECT_EQ(ReadString("SearchDlg.MRUSearchKeywords"), "fresh\r\n");
}

} // namespace
