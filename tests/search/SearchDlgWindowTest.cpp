/*
 * Drives the real TfrmSearchDlg with live widgets. The tests check the first-use state, check that
 * Enter in the keyword entry closes the dialog with mrOk and that a new dialog shows the saved
 * choices, and check that the clear-all item empties the history. RunModal queues a test's steps
 * on the idle loop before it enters the modal loop, because the steps must run while the dialog is
 * up and the loop returns only once the dialog closes.
 */
#include "GuiTestKit.h"
#include "core/RepMakerOptions.h"
#include "platform/Registry.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Ui.h"
#include "search/SearchDlg.h"
#include "search/SearchDlgSettings.h"

#include <gtest/gtest.h>

#include <glibmm/main.h>
#include <gtkmm/entry.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The dialog itself, with real widgets, on the process's own X server.
class SearchDlgWindowTest : public ::testing::Test {
protected:
    // Every test here needs widgets, so without a display each test stops in SetUp.
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }

    static std::string ReadString(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadString(name);
    }
    static bool ReadBool(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadBool(name);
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
    // "-CLEAR ALL-" is the last item of the keyword list even when the history is empty.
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
            // Row 3 of the result counts is 100 and row 1 of the logic list is not all words, as
            // the checks after the run expect.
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
    // A new dialog loads what the closed one saved, with the typed keywords now first in the
    // history.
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
            // Row 2 is the clear-all item after the two old entries. Picking it empties the
            // history, leaves "--CLEAR ALL--" as the only item and blanks the text.
            dialog.KeywordsBox().set_active(2);
            EXPECT_EQ(dialog.KeywordsBox().Items(), Strings{"--CLEAR ALL--"});
            EXPECT_EQ(dialog.Keywords(), "");
            dialog.KeywordsBox().SetText("fresh");
            dialog.response(Ui::mrCancel);
        });
        EXPECT_EQ(result, Ui::mrCancel);
    }
    // Cancel still saves, and the store holds only what was typed after clearing, ending in CRLF.
    EXPECT_EQ(ReadString("SearchDlg.MRUSearchKeywords"), "fresh\r\n");
}

} // namespace
