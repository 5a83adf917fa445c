/*
 * Tests the history and colour combo boxes. HistoryToStore is checked as a plain function over a
 * table of cases. The HistoryCombo tests drive the widget through set_active to show how choosing
 * the clearing entry rebuilds its list. The ColorCombo tests check which row a colour lands on and
 * when the change signal fires. The last test reaches the colour chooser through a Script that
 * waits for the dialog to become the innermost modal loop, then answers it.
 */
#include "GuiTestKit.h"
#include "platform/ui/ColorCombo.h"
#include "platform/ui/HistoryCombo.h"
#include "platform/ui/ModalLoop.h"

#include <gtest/gtest.h>
#include <gtkmm/colorchooserdialog.h>
#include <gtkmm/window.h>

namespace {

using Ui::HistoryRules;
using Strings = std::vector<std::string>;

// Every widget test needs GTK running, so the fixture stops the test when Init fails.
class CombosTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }
};

TEST(HistoryToStore, CurrentTextOnTopOnceBlanksDroppedLimitKept)
{
    struct Case {
        const char* what;
        Strings earlier;
        std::string text;
        // As the cases use it, the first field says whether case is ignored when matching, and the
        // second caps the list length, with 0 meaning no cap.
        HistoryRules rules;
        Strings expected;
    };
    Strings fifty;
    for (int i = 0; i < 50; ++i)
        fifty.push_back("k" + std::to_string(i));
    // This is the expected result at a limit of 50: "new" goes on top and the oldest entry, "k49",
    // falls off, which leaves 50 entries.
    Strings fiftyAfter = fifty;
    fiftyAfter.insert(fiftyAfter.begin(), "new");
    fiftyAfter.pop_back();

    const std::vector<Case> cases = {
        {"new text goes on top", {"b", "c"}, "a", {}, {"a", "b", "c"}},
        {"present text stays where it is", {"b", "c"}, "c", {}, {"b", "c"}},
        {"case ignored", {"Vellum", "x"}, "vellum", {true, 0}, {"Vellum", "x"}},
        {"case kept", {"Vellum"}, "vellum", {false, 0}, {"vellum", "Vellum"}},
        {"non-ASCII case ignored", {"Ärger"}, "ärger", {true, 0}, {"Ärger"}},
        {"blank text and blank entries dropped", {"a", "  ", "", "b"}, " ", {}, {"a", "b"}},
        {"at most fifty", fifty, "new", {true, 50}, fiftyAfter},
        {"no limit",
         fifty,
         "new",
         {true, 0},
         [&] {
             Strings all = fifty;
             all.insert(all.begin(), "new");
             return all;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ui::HistoryToStore(c.earlier, c.text, c.rules), c.expected) << c.what;
}

TEST_F(CombosTest, ChoosingTheClearingEntryEmptiesTheList)
{
    Ui::HistoryCombo keywords;
    // SetClearing below replaces this label, so the clearing entry sits at row 2, after the two
    // history items, with the newer label.
    keywords.Fill({"jazz", "opera"}, "-CLEAR ALL-");
    keywords.SetClearing("--CLEAR ALL--");
    // Typed text is not part of Earlier; it counts only when the history is stored.
    keywords.SetText("blues");
    EXPECT_EQ(keywords.Earlier(), (Strings{"jazz", "opera"}));
    int cleared = 0;
    keywords.signal_cleared().connect([&] { ++cleared; });

    // Row 2 is the clearing entry. Choosing it leaves only that entry in the list, empties the
    // text and fires signal_cleared once.
    keywords.set_active(2);
    EXPECT_EQ(keywords.Items(), (Strings{"--CLEAR ALL--"}));
    EXPECT_EQ(keywords.Text(), "");
    EXPECT_EQ(cleared, 1);
    // Cleared and then closed: only what was typed afterwards is stored.
    keywords.SetText("swing");
    EXPECT_EQ(keywords.ToStore({true, 50}), (Strings{"swing"}));
}

TEST_F(CombosTest, ClearingCanKeepTheCurrentEntry)
{
    Ui::HistoryCombo urls;
    urls.Fill({"http://a.example/", "http://b.example/"}, "--CLEAR LIST--");
    // The function supplies what survives a clear, here one base address placed before the
    // clearing entry.
    urls.SetClearing("-- CLEAR LIST --", [] { return Strings{"http://base.example/"}; });
    urls.set_active(1);
    EXPECT_EQ(urls.Text(), "http://b.example/");
    urls.set_active(2);
    EXPECT_EQ(urls.Items(), (Strings{"http://base.example/", "-- CLEAR LIST --"}));
    EXPECT_EQ(urls.Text(), "http://base.example/");
    // Choosing the last item of a cleared list clears it again.
    urls.set_active(1);
    EXPECT_EQ(urls.Items(), (Strings{"http://base.example/", "-- CLEAR LIST --"}));
}

TEST_F(CombosTest, ColorComboShowsNamedAndUnnamedColours)
{
    Ui::ColorCombo combo;
    int changes = 0;
    combo.signal_color_changed().connect([&] { ++changes; });
    combo.SetColor(0x0000FFFF);
    EXPECT_EQ(Ui::ColorCombo::ColorName(combo.Color()), "Yellow");
    EXPECT_EQ(combo.get_active_row_number(), 11);
    const int rows = int(combo.get_model()->children().size());
    EXPECT_EQ(rows, 17); // sixteen colours and "Custom..."

    // A colour without a name gets a row of its own, and its name is the hex value with red first.
    combo.SetColor(0x00336699);
    EXPECT_EQ(int(combo.get_model()->children().size()), 18);
    EXPECT_EQ(Ui::ColorCombo::ColorName(combo.Color()), "#996633");
    EXPECT_EQ(changes, 0); // set by the program, not chosen

    // Choosing a row emits signal_color_changed, which SetColor does not.
    combo.set_active(9); // Red
    EXPECT_EQ(combo.Color(), 0x000000FF);
    EXPECT_EQ(changes, 1);
}

TEST_F(CombosTest, CustomColourComesFromTheChooserAndCancelKeepsTheOldOne)
{
    // Runs once accepting the chooser and once cancelling it, each time with a fresh window that
    // holds the combo.
    for (const bool accept : {true, false}) {
        Gtk::Window window;
        Ui::ColorCombo combo;
        window.add(combo);
        window.show_all();
        combo.SetColor(0x00000000);
        GuiTestKit::Script script;
        // The last row is "Custom...". Choosing it opens the chooser inside a modal loop, so the
        // next step waits until that dialog is the innermost loop.
        script.Then([&] { combo.set_active(int(combo.get_model()->children().size()) - 1); })
            .When([] { return dynamic_cast<Gtk::ColorChooserDialog*>(Ui::ModalLoop::Innermost()) != nullptr; },
                  [&] {
                      auto* chooser = dynamic_cast<Gtk::ColorChooserDialog*>(Ui::ModalLoop::Innermost());
                      chooser->set_rgba(Gdk::RGBA("rgb(16,32,48)"));
                      chooser->response(accept ? Gtk::RESPONSE_OK : Gtk::RESPONSE_CANCEL);
                  });
        script.Start();
        // Done alone is not enough, because the chooser's loop must also have ended before the
        // result is read.
        ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return script.Done() && Ui::ModalLoop::Depth() == 0; }));
        GuiTestKit::Flush();
        // rgb(16,32,48) is stored as 0x00302010, with red in the low byte. Row 16 is the new
        // unnamed row after the sixteen named colours, while cancelling leaves black at row 0.
        EXPECT_EQ(combo.Color(), accept ? 0x00302010 : 0x00000000) << accept;
        EXPECT_EQ(combo.get_active_row_number(), 0 + (accept ? 16 : 0)) << accept;
    }
}

} // namespace
