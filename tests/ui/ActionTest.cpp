/*
 * Tests Ui::Action, which binds any number of menu items, tool buttons and buttons and keeps their
 * label, tooltip, accelerator, sensitivity, visibility and check state in step with itself.
 * Activating any bound widget runs signal_execute unless the action is disabled. Destroyed widgets
 * drop out of the bindings. An ActionList attached to a window routes shortcuts from whichever
 * child has focus to its actions.
 */
#include "platform/ui/Action.h"
#include "GuiTestKit.h"

#include <gtest/gtest.h>
#include <gtkmm/accellabel.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/entry.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/window.h>

namespace {

class ActionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; }
};

TEST_F(ActionTest, EveryBoundWidgetFollowsTheAction)
{
    // An ampersand marks the mnemonic and a doubled one stands for a literal &, turned into GTK's
    // underscore form.
    Ui::Action action("&Save && close", "Saves the note", "<Control>s");
    Gtk::MenuItem item;
    Gtk::ToolButton tool;
    Gtk::Button button;
    action.Bind(item);
    action.Bind(tool);
    action.Bind(button);

    for (const Glib::ustring& label : {item.get_label(), tool.get_label(), button.get_label()})
        EXPECT_EQ(label, "_Save & close");
    EXPECT_TRUE(item.get_use_underline());
    EXPECT_EQ(button.get_tooltip_text(), "Saves the note");
    auto* accel = dynamic_cast<Gtk::AccelLabel*>(item.get_child());
    ASSERT_NE(accel, nullptr);
    guint key = 0;
    Gdk::ModifierType mods{};
    accel->get_accel(key, mods);
    EXPECT_EQ(key, GDK_KEY_s);
    EXPECT_EQ(mods, Gdk::CONTROL_MASK);

    action.SetEnabled(false);
    action.SetVisible(false);
    // SetCaption takes the text as it is, so the literal underscore is doubled for GTK.
    action.SetCaption("Save _as");
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&item, &tool, &button}) {
        EXPECT_FALSE(widget->get_sensitive());
        EXPECT_FALSE(widget->get_visible());
    }
    EXPECT_EQ(tool.get_label(), "Save __as");
}

TEST_F(ActionTest, ActivatingAWidgetExecutesUnlessDisabled)
{
    Ui::Action action("Delete");
    Gtk::MenuItem item;
    Gtk::Button button;
    action.Bind(item);
    action.Bind(button);
    int runs = 0;
    action.signal_execute().connect([&] { ++runs; });

    item.activate();
    button.clicked();
    EXPECT_EQ(runs, 2);
    action.SetEnabled(false);
    // Execute on a disabled action returns false and emits nothing.
    EXPECT_FALSE(action.Execute());
    EXPECT_EQ(runs, 2);
}

TEST_F(ActionTest, CheckItemsShowTheActionsStateWhateverTheClick)
{
    Ui::Action autoCheck("Visible Save Dialog");
    autoCheck.SetAutoCheck(true);
    Gtk::CheckMenuItem first, second;
    autoCheck.Bind(first);
    autoCheck.Bind(second);
    // With AutoCheck, activating one item flips the action's check, and every bound item shows it.
    first.activate();
    EXPECT_TRUE(autoCheck.Checked());
    EXPECT_TRUE(first.get_active());
    EXPECT_TRUE(second.get_active());

    // Without AutoCheck only the handler decides; the click alone does not tick the item.
    Ui::Action manual("Manual");
    Gtk::CheckMenuItem item;
    manual.Bind(item);
    int runs = 0;
    manual.signal_execute().connect([&] { ++runs; });
    item.activate();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(item.get_active());
}

TEST_F(ActionTest, DestroyedWidgetsUnbindThemselves)
{
    Ui::Action action("Rename");
    {
        Gtk::Button gone;
        action.Bind(gone);
        EXPECT_EQ(action.BoundCount(), 1u);
    }
    // The destroyed button has removed itself from the action.
    EXPECT_EQ(action.BoundCount(), 0u);
    action.SetCaption("Rename..."); // would touch the destroyed button
    Gtk::Button kept;
    action.Bind(kept);
    // Binding the same widget twice keeps a single binding.
    action.Bind(kept);
    EXPECT_EQ(action.BoundCount(), 1u);
}

TEST_F(ActionTest, ShortcutsRunFromAnywhereInTheWindow)
{
    Gtk::Window window;
    Gtk::Entry entry;
    window.add(entry);
    Ui::Action del("Delete", "", "Delete");
    Ui::Action save("Save", "", "<Control>s");
    Ui::ActionList actions;
    actions.Add(del);
    actions.Add(save);
    // Attaching lets the window handle the listed shortcuts before the focused entry sees the key.
    actions.AttachTo(window);
    int deletes = 0, saves = 0;
    del.signal_execute().connect([&] { ++deletes; });
    save.signal_execute().connect([&] { ++saves; });
    window.show_all();
    entry.grab_focus();
    GuiTestKit::Flush();

    GuiTestKit::SendKey(entry, GDK_KEY_s, GDK_CONTROL_MASK);
    GuiTestKit::SendKey(entry, GDK_KEY_S, GDK_CONTROL_MASK | GDK_SHIFT_MASK); // another shortcut
    GuiTestKit::SendKey(entry, GDK_KEY_Delete);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(deletes, 1);

    del.SetEnabled(false);
    // A disabled action's shortcut does nothing.
    GuiTestKit::SendKey(entry, GDK_KEY_Delete);
    EXPECT_EQ(deletes, 1);
    GuiTestKit::SendKey(entry, GDK_KEY_x);
    EXPECT_EQ(entry.get_text(), "x"); // other keys still reach the control
}

} // namespace
