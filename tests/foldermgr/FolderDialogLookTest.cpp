/*
 * Checks the folder dialog as a user meets it through the FolderDialogTest fixture: its caption,
 * size, position, toolbar and popup menu, folders that load only when opened with their
 * placeholders and icons, and Enter in the tree. Each test builds folders in its own store. A
 * GuiTestKit::Script then inspects and drives the dialog while Run has it open, closing it with
 * Cancel or Enter so that Run returns.
 */
#include "FolderDialogFixture.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/menu.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbutton.h>

namespace {

// Gives the labels in toolbar order and a dash for each separator. A button that is not mapped is
// marked as reachable only through the overflow arrow, and other kinds of items are left out.
std::vector<std::string> ToolbarItems(Gtk::Toolbar& toolbar)
{
    std::vector<std::string> items;
    for (int i = 0; i < toolbar.get_n_items(); ++i) {
        Gtk::ToolItem* item = toolbar.get_nth_item(i);
        if (auto* button = dynamic_cast<Gtk::ToolButton*>(item))
            items.push_back(button->get_label() + (button->get_mapped() ? "" : " (only behind the overflow arrow)"));
        else if (dynamic_cast<Gtk::SeparatorToolItem*>(item))
            items.push_back("-");
    }
    return items;
}

// Same shape for the popup menu: a dash per separator and the label for every other menu item.
std::vector<std::string> MenuItems(Gtk::Menu& menu)
{
    std::vector<std::string> items;
    for (Gtk::Widget* child : menu.get_children()) {
        if (dynamic_cast<Gtk::SeparatorMenuItem*>(child))
            items.push_back("-");
        else if (auto* item = dynamic_cast<Gtk::MenuItem*>(child))
            items.push_back(item->get_label());
    }
    return items;
}

TEST_F(FolderDialogTest, TheDialogAsTheUserSeesIt)
{
    Mkdirs({"About music/Jazz", "Work"});
    std::string caption;
    int width = 0, height = 0, x = 0, y = 0;
    int widthAfterResize = 0, heightAfterResize = 0;
    std::vector<std::string> toolbar, menu;
    GuiTestKit::Script script;
    script.When(Shown, [&] {
        TfrmNewReport& form = *Form();
        GuiTestKit::Flush();
        caption = form.get_title();
        form.get_size(width, height);
        form.get_position(x, y);
        // Asks for 600 by 500; the size read after the next flush shows whether the dialog allowed
        // the resize.
        form.resize(600, 500);
        GuiTestKit::Flush();
        form.get_size(widthAfterResize, heightAfterResize);
        toolbar = ToolbarItems(form.tbMain());
        menu = MenuItems(form.PopupMenu());
        Press("Cancel");
    });
    auto values = Values("", "", false);
    Run(values, script);
    EXPECT_EQ(caption, "Folders");
    EXPECT_EQ(width, 358);
    EXPECT_EQ(height, 245);
    EXPECT_EQ(widthAfterResize, 358); // a fixed border
    EXPECT_EQ(heightAfterResize, 245);
    Gdk::Rectangle screen;
    Gdk::Display::get_default()->get_monitor(0)->get_geometry(screen);
    // Centred on the first monitor within a pixel: on a 1280 by 1024 monitor, x is near
    // (1280-358)/2 = 461 and y near (1024-245)/2 = 389.
    EXPECT_NEAR(x, (screen.get_width() - 358) / 2, 1);
    EXPECT_NEAR(y, (screen.get_height() - 245) / 2, 1);
    EXPECT_EQ(toolbar, (std::vector<std::string>{"Add Folder", "Add Sub-Folder", "-", "Rename", "-", "Delete"}));
    EXPECT_EQ(menu, (std::vector<std::string>{"Add Sub-Folder", "Add Folder", "Rename", "-", "Delete"}));

    script = GuiTestKit::Script();
    // A fresh Script for a second run. With Caption set, the title shows the caption instead of
    // Folders.
    script.When(Shown, [&] {
        caption = Form()->get_title();
        Press("Cancel");
    });
    values = Values("", "", false);
    values.Caption = "Choose folder to save to...";
    Run(values, script);
    EXPECT_EQ(caption, "Choose folder to save to...");
}

TEST_F(FolderDialogTest, FoldersLoadWhenOpenedAndShowTheirState)
{
    // A folder under "About music" once that folder is loaded.
    static const auto MusicChild = [](std::size_t index) -> FolderNode& {
        return *Form()->Manager().Root().Children[0]->Children[index];
    };
    Mkdirs({"About music/Jazz/Bebop", "About music/Opera", "Work", "Pics.files"});
    GuiTestKit::Script script;
    script
        .When(Shown,
              [] {
                  TfrmNewReport& form = *Form();
                  FolderNode& root = form.Manager().Root();
                  // The two left are About music then Work, in that order, so index 0 is music and
                  // index 1 is work.
                  ASSERT_EQ(root.Children.size(), 2u); // the picture folder of a note is no folder of notes
                  FolderNode& music = *root.Children[0];
                  FolderNode& work = *root.Children[1];
                  EXPECT_EQ(music.Data.Name, "About music");
                  // Not loaded yet, but it shows that it can be opened.
                  EXPECT_FALSE(music.ChildrenLoaded);
                  EXPECT_TRUE(music.HasChildren);
                  auto musicRow = form.treeFolders().get_model()->get_iter(form.PathOf(music));
                  EXPECT_EQ(musicRow->children().size(), 1u); // the expand button's placeholder
                  EXPECT_FALSE(work.HasChildren);

                  // Closed folder, open when selected, open when expanded.
                  auto workRow = form.treeFolders().get_model()->get_iter(form.PathOf(work));
                  EXPECT_EQ(form.IconOf(musicRow), form.ClosedFolderIcon());
                  // Moving the cursor to Work gives Work the open icon and leaves About music
                  // closed. Expanding About music then loads Jazz and Opera and switches its icon
                  // to open.
                  form.treeFolders().set_cursor(form.PathOf(work));
                  EXPECT_EQ(form.IconOf(workRow), form.OpenFolderIcon());
                  EXPECT_EQ(form.IconOf(musicRow), form.ClosedFolderIcon());
                  form.treeFolders().expand_row(form.PathOf(music), false);
                  EXPECT_TRUE(music.ChildrenLoaded);
                  ASSERT_EQ(music.Children.size(), 2u);
                  EXPECT_EQ(music.Children[0]->Data.Name, "Jazz");
                  EXPECT_TRUE(music.Children[0]->HasChildren);
                  EXPECT_EQ(form.IconOf(musicRow), form.OpenFolderIcon());
              })
        .When([] { return GuiTestKit::RowReady(Form()->treeFolders(), Form()->PathOf(MusicChild(1))); },
              [] {
                  // A right click selects the folder under the mouse and opens the menu.
                  GuiTestKit::RightClickRow(Form()->treeFolders(), Form()->PathOf(MusicChild(1)));
              })
        .When([] { return Form()->PopupMenu().get_visible(); },
              [] {
                  EXPECT_EQ(FocusedPath(), "About music/Opera");
                  Form()->PopupMenu().popdown();
              })
        .When([] { return GuiTestKit::RowReady(Form()->treeFolders(), Form()->PathOf(MusicChild(0))); },
              [] {
                  // A double click opens and closes a folder.
                  TfrmNewReport& form = *Form();
                  FolderNode& jazz = MusicChild(0);
                  Gdk::Rectangle cell;
                  form.treeFolders().get_cell_area(form.PathOf(jazz), *form.treeFolders().get_column(0), cell);
                  // Sent as a synthetic double click on the tree's bin window, 30 pixels into
                  // Jazz's cell and halfway down it. The window is referenced because
                  // gdk_event_free releases the event's window, and the default seat's pointer is
                  // attached as the device.
                  GdkEvent* event = gdk_event_new(GDK_2BUTTON_PRESS);
                  event->button.window = GDK_WINDOW(g_object_ref(form.treeFolders().get_bin_window()->gobj()));
                  event->button.button = 1;
                  event->button.x = cell.get_x() + 30;
                  event->button.y = cell.get_y() + cell.get_height() / 2.0;
                  gdk_event_set_device(event,
                                       gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
                  gtk_main_do_event(event);
                  gdk_event_free(event);
                  EXPECT_TRUE(form.treeFolders().row_expanded(form.PathOf(jazz)));
                  // Jazz now has its one child, Bebop, loaded.
                  EXPECT_EQ(jazz.Children.size(), 1u);
                  Press("Cancel");
              });
    auto values = Values("", "", false);
    Run(values, script);
}

TEST_F(FolderDialogTest, EnterInTheTreeChoosesTheFolder)
{
    Mkdirs({"Work/Drafts"});
    GuiTestKit::Script script;
    script.When(Shown, [] {
        EXPECT_EQ(Form()->get_focus(), &Form()->treeFolders()); // the tree has the keyboard
        // With the tree focused, Return chooses the cursor's folder, Work/Drafts, and the dialog
        // writes the outcome back into values.
        GuiTestKit::SendKey(*Form(), GDK_KEY_Return);
    });
    auto values = Values("Work", "Drafts", false);
    Run(values, script);
    EXPECT_TRUE(values.Success);
    EXPECT_EQ(values.Title, "Work/Drafts");
}

} // namespace
