/*
 * Tests that FormPlacement saves a window's size, position and show state under a registry key and
 * restores them onto a new window. It also tests that stored values which cannot make a window are
 * rejected. SetUp deletes the key so each test starts with nothing stored. The Write helper puts
 * raw values straight into the Form Placement subkey.
 */
#include "platform/ui/FormPlacement.h"
#include "GuiTestKit.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

namespace {

constexpr const char* Key = "Quorvik\\Vellumry\\Vellumry Browser";

class FormPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        TRegistry(Hive::CurrentUser).DeleteKey(Key);
    }

    // Opens the subkey with creation allowed, so it also works after the key was deleted.
    static void Write(int left, int top, int width, int height)
    {
        TRegistry reg(Hive::CurrentUser);
        ASSERT_TRUE(reg.OpenKey(std::string(Key) + "\\Form Placement", true));
        reg.WriteInteger("Left", left);
        reg.WriteInteger("Top", top);
        reg.WriteInteger("Width", width);
        reg.WriteInteger("Height", height);
    }
};

TEST_F(FormPlacementTest, AWindowComesBackWhereItWasLeft)
{
    {
        Gtk::Window window;
        Ui::FormPlacement placement(Key);
        window.set_default_size(300, 200);
        window.move(40, 30);
        window.show();
        // The test waits for the window to be mapped before resizing, and flushes afterwards, so
        // Save reads the new size.
        ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return window.get_mapped(); }));
        window.resize(320, 210);
        GuiTestKit::Flush();
        placement.Save(window);
    }
    TRegistry reg(Hive::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(Key) + "\\Form Placement"));
    EXPECT_EQ(reg.ReadInteger("Width"), 320);
    EXPECT_EQ(reg.ReadInteger("Height"), 210);
    // The test expects ShowCmd 1 for a window that was shown normally.
    EXPECT_EQ(reg.ReadInteger("ShowCmd"), 1);

    Gtk::Window again;
    Ui::FormPlacement placement(Key);
    // Restore is called before show, so the stored size and position apply when the window is
    // first mapped.
    EXPECT_TRUE(placement.Restore(again));
    again.show();
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return again.get_mapped(); }));
    GuiTestKit::Flush();
    int x = 0, y = 0, w = 0, h = 0;
    again.get_position(x, y);
    again.get_size(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 210);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
}

TEST_F(FormPlacementTest, StoredValuesThatMakeNoWindowAreIgnored)
{
    struct Case {
        const char* what;
        std::function<void()> store;
        bool restored;
    };
    const std::vector<Case> cases = {
        {"nothing stored", [] {}, false},
        {"zero width", [] { Write(10, 10, 0, 100); }, false},
        {"huge height", [] { Write(10, 10, 100, 1 << 30); }, false},
        {"text instead of a number",
         [] {
             Write(10, 10, 100, 100);
             TRegistry reg(Hive::CurrentUser);
             reg.OpenKey(std::string(Key) + "\\Form Placement", true);
             reg.WriteString("Width", "wide");
         },
         false},
        {"off every monitor", [] { Write(-50000, 90000, 250, 150); }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty key, so the previous case's values do not carry over.
        TRegistry(Hive::CurrentUser).DeleteKey(Key);
        c.store();
        Gtk::Window window;
        window.set_default_size(123, 77);
        Ui::FormPlacement placement(Key);
        EXPECT_EQ(placement.Restore(window), c.restored) << c.what;
        window.show();
        ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return window.get_mapped(); }));
        GuiTestKit::Flush();
        int x = 0, y = 0, w = 0, h = 0;
        window.get_position(x, y);
        window.get_size(w, h);
        EXPECT_GE(x, 0) << c.what;
        EXPECT_GE(y, 0) << c.what;
        // A rejected placement leaves the window at its default width of 123.
        if (c.restored)
            EXPECT_EQ(w, 250) << c.what;
        else
            EXPECT_EQ(w, 123) << c.what;
    }
}

} // namespace
