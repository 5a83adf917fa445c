/*
 * Tests the GTK main panel, TfrmMain, shown in a real window over the fixture's store. The cases
 * cover lazy row expansion with placeholders, in-place rename, drags from inside and drops from
 * outside the tree, menus and their enabled state, modal dialogs, and commands handed to the
 * desktop. Each test calls Open, which runs FormCreate and waits until the tree widget is mapped
 * before any row is touched. Helpers map between model NodeIds and GTK rows and paths through the
 * panel's PathOf and NodeOf, and RowPoint gives drop coordinates. Modal dialogs are answered by
 * GuiTestKit::Script callbacks that fire once the expected window is the innermost modal one.
 */
#include "GuiTestKit.h"
#include "TreeFixture.h"
#include "platform/MessageBox.h"
#include "platform/ui/ModalLoop.h"
#include "search/SearchDlg.h"
#include "tree/gtk/TfrmMain.h"
#include "tree/gtk/TfrmOpenURL.h"

#include <gmock/gmock.h>
#include <gtkmm/entry.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

using namespace NotesTree;
using namespace TreeTest;
using TestEnvironment::ReadFile;

namespace {
// The panel in a shown window over the fixture's store.
class TreePanel : public TreeFixture {
protected:
    void SetUp() override
    {
        // Init must succeed before any widget is made; without a display the test stops here.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        // The base SetUp runs before the notes are written because it wipes and recreates the
        // store.
        TreeFixture::SetUp();
        // The page refers to a picture in the Tips.files companion folder, so the drag test can
        // check that the folder moves with the note.
        Note("A/Tips.html", "<img src=\"Tips.files/p.png\">");
        TestEnvironment::WriteFile(m_store + "A/Tips.files/p.png", "png");
        Note("B/Other.html");
        Folder("B/Sub");
        m_window = std::make_unique<Gtk::Window>();
        // The panel is only constructed here; Open loads it.
        m_panel = std::make_unique<TfrmMain>(m_options);
        m_window->add(*m_panel);
        m_window->set_default_size(300, 400);
    }
    void TearDown() override
    {
        // The panel is detached from the window before either is destroyed, so the window never
        // keeps a child that has already been freed.
        if (m_window)
            m_window->remove();
        m_panel.reset();
        m_window.reset();
        TreeFixture::TearDown();
    }
    void Open()
    {
        m_panel->FormCreate();
        m_window->show_all();
        // Rows have no geometry until the bin window exists and the tree is mapped, and RowPoint
        // and key events depend on that geometry.
        ASSERT_TRUE(GuiTestKit::WaitUntil(
            [&] { return bool(m_panel->treeNotes().get_bin_window()) && m_panel->treeNotes().get_mapped(); }));
        GuiTestKit::Flush();
    }
    NodeId Node(const std::string& path) { return m_panel->Model().FindNode(path); }
    // The middle of a node's row, in the tree widget's coordinates (those of a drop).
    std::pair<int, int> RowPoint(NodeId node)
    {
        Gdk::Rectangle area;
        // Takes the row's background area in bin-window coordinates and converts a point 40 pixels
        // in, at mid-height, into widget coordinates, which DropAt takes.
        m_panel->treeNotes().get_background_area(m_panel->PathOf(node), *m_panel->treeNotes().get_column(0), area);
        int x = 0, y = 0;
        m_panel->treeNotes().convert_bin_window_to_widget_coords(area.get_x() + 40,
                                                                 area.get_y() + area.get_height() / 2, x, y);
        return {x, y};
    }
    std::vector<std::string> RowLabels(const Gtk::TreeModel::Children& rows)
    {
        std::vector<std::string> labels;
        for (const auto& row : rows) {
            const NodeId node = NodeOf(row);
            // Rows without a node are the placeholders under folders that were never expanded.
            labels.push_back(node == NoNode ? "(placeholder)" : m_panel->Model().GetText(node));
        }
        return labels;
    }
    NodeId NodeOf(const Gtk::TreeModel::Row& row)
    {
        return m_panel->NodeOf(m_panel->treeNotes().get_model()->get_path(row));
    }
    Gtk::TreeModel::Children Rows(NodeId node)
    {
        auto model = m_panel->treeNotes().get_model();
        // The root has no GTK row, so its rows are the model's top level.
        return node == RootNode ? model->children() : model->get_iter(m_panel->PathOf(node))->children();
    }

    std::unique_ptr<Gtk::Window> m_window;
    std::unique_ptr<TfrmMain> m_panel;
};

using Strings = std::vector<std::string>;
} // namespace

TEST_F(TreePanel, ExpandsLazilyAndRenamesAFolderInPlace)
{
    Open();
    EXPECT_EQ(RowLabels(Rows(RootNode)), (Strings{"A", "B"}));
    // A folder never expanded holds a placeholder until the user opens it.
    const NodeId b = Node("B");
    // Until expansion the GTK row holds one placeholder child while the model node has none, which
    // gives GTK a child to draw an expander for.
    EXPECT_EQ(RowLabels(Rows(b)), (Strings{"(placeholder)"}));
    EXPECT_TRUE(m_panel->Model().Children(b).empty());
    // Expanding the GTK row makes the model read B for the first time.
    m_panel->treeNotes().expand_row(m_panel->PathOf(b), false);
    GuiTestKit::Flush();
    EXPECT_EQ(RowLabels(Rows(b)), (Strings{"Sub", "Other"}));
    EXPECT_TRUE(m_panel->treeNotes().row_expanded(m_panel->PathOf(b)));
    m_panel->treeNotes().collapse_row(m_panel->PathOf(b));
    // Collapsing the GTK row also collapses the model node.
    EXPECT_FALSE(m_panel->Model().IsExpanded(b));
    m_panel->treeNotes().expand_row(m_panel->PathOf(b), false);
    EXPECT_EQ(RowLabels(Rows(b)), (Strings{"Sub", "Other"})) << "read once";

    // F2 on the focused folder edits its label; Enter renames the directory.
    const NodeId a = Node("A");
    m_panel->treeNotes().set_cursor(m_panel->PathOf(a));
    GuiTestKit::Flush();
    EXPECT_EQ(m_panel->Model().Focused(), a);
    // F2 edits the focused row, hence the set_cursor above.
    GuiTestKit::SendKey(m_panel->treeNotes(), GDK_KEY_F2);
    Gtk::Entry* entry = nullptr;
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] {
        entry = GuiTestKit::Find<Gtk::Entry>(m_panel->treeNotes());
        return entry != nullptr;
    }));
    entry->set_text("Alpha");
    // Activating the entry commits the edit: the directory is renamed on disk and saved as the
    // default folder.
    entry->activate();
    GuiTestKit::Flush();
    EXPECT_TRUE(fs::is_directory(m_store + "Alpha"));
    EXPECT_FALSE(Exists("A"));
    EXPECT_EQ(RowLabels(Rows(RootNode)), (Strings{"Alpha", "B"}));
    EXPECT_EQ(Stored().DefFolder, "Alpha");
}

TEST_F(TreePanel, DragsANoteOntoAFolderAndTakesADropFromOutsideIntoTheFolderUnderIt)
{
    std::vector<std::pair<std::string, std::string>> added; // folder, html
    // Replacing AddNote records what an outside drop would save instead of creating a note.
    m_panel->Model().Cmds().AddNote = [&](int mode, const std::string& html, const std::string&, const std::string&,
                                          const std::string& folder) {
        EXPECT_EQ(mode, 80);
        added.emplace_back(folder, html);
    };
    Open();
    // FindNode expands A and B so that the rows used for dragging and dropping exist.
    Node("A/Tips");
    Node("B/Other");
    GuiTestKit::Flush();

    // The tree's own drag: picked up on a note, dropped on the row of a sub-folder.
    const NodeId tips = Node("A/Tips");
    // BeginDrag marks the note as the source of the tree's own drag, and DropAt with the tree's
    // own data type then moves it to the folder under the point.
    m_panel->BeginDrag(tips);
    const auto [subX, subY] = RowPoint(Node("B/Sub"));
    ASSERT_TRUE(m_panel->DropAt("Virtual Tree Data", "", subX, subY));
    GuiTestKit::Flush();
    EXPECT_EQ(m_panel->Model().GetNodePath(tips), "B/Sub/Tips");
    // The companion folder moves with the note, picture included.
    EXPECT_EQ(ReadFile(m_store + "B/Sub/Tips.files/p.png"), "png");
    EXPECT_FALSE(Exists("A/Tips.html"));
    // A is left without rows, not even a placeholder.
    EXPECT_EQ(RowLabels(Rows(Node("A"))), Strings{});
    EXPECT_EQ(RowLabels(Rows(Node("B/Sub"))), (Strings{"Tips"}));

    // A note dropped on the empty area below the tree would go to the top level: refused.
    m_panel->BeginDrag(tips);
    // In the 400-pixel-tall window, the point (5, 390) lies below the last row, so the target
    // would be the root.
    EXPECT_FALSE(m_panel->DropAt("Virtual Tree Data", "", 5, 390));
    EXPECT_TRUE(Exists("B/Sub/Tips.html"));

    // A page from another program, dropped on a note of B: the note is made in B once the posted
    // message arrives, not during the drop.
    m_panel->EnableOutsideDrops();
    // The drop lands on a note, so the note is to be made in that note's folder, B.
    const auto [otherX, otherY] = RowPoint(Node("B/Other"));
    ASSERT_TRUE(m_panel->DropAt("text/html", "<p>dropped <b>text</b></p>", otherX, otherY));
    EXPECT_TRUE(added.empty());
    // Waits until the posted message reaches AddNote.
    ASSERT_TRUE(GuiTestKit::WaitUntil([&] { return !added.empty(); }));
    EXPECT_EQ(added[0].first, "B");
    EXPECT_NE(added[0].second.find("dropped <b>text</b>"), std::string::npos) << added[0].second;
    // A data type the panel does not handle is refused.
    EXPECT_FALSE(m_panel->DropAt("application/x-unknown", "zz", otherX, otherY));
}

TEST_F(TreePanel, MenusShowEveryCommandAndEnableThoseOfTheFocusedNode)
{
    Open();
    // Gathers each visible, labelled menu item with its enabled state; separators have no label
    // and hidden items are skipped.
    auto labels = [](Gtk::Menu& menu) {
        std::vector<std::pair<std::string, bool>> items;
        for (Gtk::Widget* child : menu.get_children())
            if (auto* item = dynamic_cast<Gtk::MenuItem*>(child);
                item && !item->get_label().empty() && item->get_visible())
                items.emplace_back(item->get_label(), item->get_sensitive());
        return items;
    };
    using Items = std::vector<std::pair<std::string, bool>>;
    // Every Tools item is enabled, whatever has focus.
    EXPECT_EQ(labels(m_panel->ToolsMenu()), (Items{{"Search...", true},
                                                   {"Generate report...", true},
                                                   {"Import Favorites...", true},
                                                   {"Refresh tree", true},
                                                   {"Visible Save Dialog", true},
                                                   {"Preferences...", true},
                                                   {"Help", true},
                                                   {"About", true}}));
    // The word processor's item names the program found, and is absent without one.
    const NotesTree::WordProcessor& word = m_panel->Commands().FindWordProcessor();
    Items node{{"Open", true}, {"Open source URL", true}, {"Send", true}, {"Delete", true}, {"Edit...", true}};
    if (!word.Path.empty())
        node.insert(node.begin() + 1, {"Open With " + word.Name, true});
    m_panel->Model().SetFocused(Node("B/Other"));
    EXPECT_EQ(labels(m_panel->popTree()), node);
    m_panel->Model().SetFocused(NoNode);
    // With no focus, the same items stay visible but are disabled.
    for (auto& item : node)
        item.second = false;
    EXPECT_EQ(labels(m_panel->popTree()), node) << "nothing to act on";

    // "Refresh tree" rereads the store.
    Folder("C");
    // Executing the action directly runs the same handler that a menu click would.
    m_panel->actRefresh.Execute();
    GuiTestKit::Flush();
    EXPECT_EQ(RowLabels(Rows(RootNode)), (Strings{"A", "B", "C"}));
}

namespace {
// The host's browser: what the panel's commands asked it to show.
class RecordingBrowser : public WebBrowser {
public:
    // Records each request and its new-window flag instead of showing a page; Document always
    // returns null.
    void Navigate(const std::string& url, bool newWindow) override { shown.emplace_back(url, newWindow); }
    HtmlDocument* Document() override { return nullptr; }
    std::vector<std::pair<std::string, bool>> shown;
};

template <class T> T* Modal()
{
    // Gives null when no modal loop is running or the innermost window is of another type, so a
    // When condition can wait for one specific dialog.
    return dynamic_cast<T*>(Ui::ModalLoop::Innermost());
}
} // namespace

TEST_F(TreePanel, OpenSourceURLAsksInItsDialogWhereToShowThePage)
{
    Open();
    RecordingBrowser browser;
    // The browser lives on this test's stack, so it is cleared at the end.
    m_panel->Model().SetBrowser(&browser);
    m_panel->Model().SetFocused(Node("A/Tips"));
    // Escape opens in the same window, the default button in a new one, Cancel nothing.
    GuiTestKit::Script script;
    // Each script answers one dialog; Start arms it before Execute, which runs the dialog modally.
    script.When([] { return Modal<TfrmOpenURL>() != nullptr; },
                [] {
                    EXPECT_EQ(Modal<TfrmOpenURL>()->get_title(), "URL");
                    // The box is filled with the note's source URL from its info block, which the
                    // fixture's default sets.
                    EXPECT_EQ(Modal<TfrmOpenURL>()->URLBox().get_text(), "http://u/");
                    GuiTestKit::SendKey(*Modal<TfrmOpenURL>(), GDK_KEY_Escape);
                });
    script.Start();
    m_panel->actOpenSourceURL.Execute();
    GuiTestKit::Script second;
    second.When([] { return Modal<TfrmOpenURL>() != nullptr; },
                [] { Modal<TfrmOpenURL>()->NewWindowButton()->clicked(); });
    second.Start();
    m_panel->actOpenSourceURL.Execute();
    GuiTestKit::Script third;
    third.When([] { return Modal<TfrmOpenURL>() != nullptr; },
               [] { GuiTestKit::FindByLabel(*Modal<TfrmOpenURL>(), "Cancel")->activate(); });
    third.Start();
    m_panel->actOpenSourceURL.Execute();
    // TimedOut reports a script whose dialog never appeared.
    EXPECT_FALSE(script.TimedOut() || second.TimedOut() || third.TimedOut());
    EXPECT_EQ(browser.shown, (std::vector<std::pair<std::string, bool>>{{"http://u/", false}, {"http://u/", true}}));
    m_panel->Model().SetBrowser(nullptr);
}

TEST_F(TreePanel, SearchRunsTheDialogThenShowsTheResultsFolder)
{
    // The note is written before Open so that the tree and the search both see it.
    Note("A/Words.html", "<p>a searched word</p>");
    Open();
    m_options.DefFolder = "A";
    // Saving makes A the stored default folder before the search runs.
    m_options.Save();
    GuiTestKit::Script script;
    script.When([] { return Modal<TfrmSearchDlg>() != nullptr; },
                [] {
                    auto* dialog = Modal<TfrmSearchDlg>();
                    dialog->KeywordsBox().get_entry()->set_text("searched");
                    // Picks the first entry of the place list, then closes the dialog with OK.
                    dialog->PlaceBox().set_active(0);
                    dialog->response(Ui::mrOk);
                });
    script.Start();
    m_panel->actSearch.Execute();
    EXPECT_FALSE(script.TimedOut());
    // The results folder is added at the top level and gets focus.
    EXPECT_EQ(RowLabels(Rows(RootNode)), (Strings{"A", "B", "Search results for 'searched'"}));
    const NodeId results = Node("Search results for 'searched'");
    EXPECT_EQ(m_panel->Model().Focused(), results);
    GuiTestKit::Flush();
    EXPECT_EQ(RowLabels(Rows(results)), (Strings{"Words"}));
    EXPECT_TRUE(Exists("A/Words.html")) << "the hit is copied";
}

TEST_F(TreePanel, ConfirmSwitchFollowsTheSettingAndPageItemsNeedAPage)
{
    Open();
    m_options.ConfirmAddNote = false;
    m_panel->ToolsMenu().show();
    // Showing the menu updates the check mark from ConfirmAddNote, which is false here.
    EXPECT_FALSE(m_panel->actShowConfirmDlg.Checked());
    // Executing the action flips the setting and saves it.
    m_panel->actShowConfirmDlg.Execute();
    EXPECT_TRUE(m_panel->actShowConfirmDlg.Checked());
    EXPECT_TRUE(Stored().ConfirmAddNote);
    m_panel->ToolsMenu().hide();

    // Without a page only "Empty" and "Clipboard" are offered.
    auto& saveMenu =
        *dynamic_cast<Gtk::Menu*>(static_cast<Gtk::MenuItem*>(m_panel->MenuBar().get_children().at(1))->get_submenu());
    // Showing the submenu updates which save items are visible.
    saveMenu.show();
    EXPECT_FALSE(m_panel->actAddSelection.Visible());
    EXPECT_FALSE(m_panel->actAddPage.Visible());
    EXPECT_TRUE(m_panel->actAddEmpty.Visible());
    EXPECT_TRUE(m_panel->actAddClipboard.Visible());
    saveMenu.hide();
}

TEST_F(TreePanel, ImportFavoritesTakesTheOnlySourceAndShowsTheNewFolder)
{
    const fs::path favorites = m_root / "Favorites";
    // A single .url shortcut file, and the environment variable points the import at this folder.
    TestEnvironment::WriteFile(favorites / "Debian.url", "[InternetShortcut]\r\nURL=https://www.debian.org/\r\n");
    ::setenv("VELLUMRY_FAVORITES", favorites.c_str(), 1);
    Open();
    // Collects the message boxes shown while it lives.
    MessageBoxScript boxes;
    m_panel->actImportFavorites.Execute();
    ::unsetenv("VELLUMRY_FAVORITES");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Your Favorites were successfully imported into \"Favorites\" sub-folder");
    GuiTestKit::Flush();
    EXPECT_EQ(RowLabels(Rows(RootNode)), (Strings{"A", "B", "Favorites"}));
    // The shortcut's file name, without .url, becomes the note name.
    EXPECT_EQ(RowLabels(Rows(Node("Favorites"))), (Strings{"Debian"}));
}

TEST_F(TreePanel, PageAndMailItemsHandTheirWorkToTheDesktop)
{
    TestEnvironment::WriteFile(m_root / "app/Help/quihelp.html", "<p>help</p>");
    // The templates are copied under the app folder, which m_options.AppPath points to.
    fs::copy(TestEnvironment::SourceDir() / "data/Templates", m_root / "app/Templates", fs::copy_options::recursive);
    m_options.FromEmail = "me@example.org";
    m_options.UseTemplatesForNotes = false;
    Open();
    std::vector<std::string> shell;
    std::vector<Letter> letters;
    // World holds the hooks for shell opening and mail; replacing them records the targets and
    // letters instead.
    Outside& world = m_panel->Commands().World();
    world.OpenWithShell = [&](const std::string& target) {
        shell.push_back(target);
        return true;
    };
    world.SendLetter = [&](const Letter& letter) {
        letters.push_back(letter);
        return true;
    };
    // "Open" on a folder builds its report behind the real progress window.
    m_panel->Model().SetFocused(Node("B"));
    // Opening a folder writes a report page and opens that page.
    m_panel->actOpenNode.Execute();
    m_panel->Model().SetFocused(Node("B/Other"));
    // Opening a note hands its html file to the shell directly.
    m_panel->actOpenNode.Execute();
    m_panel->actSend.Execute();
    for (Ui::Action* action : {&m_panel->actHelpIndex, &m_panel->actMovie_2, &m_panel->actWebPage, &m_panel->actEmail})
        action->Execute();
    // Six shell calls in order: report, note, help, help at an anchor, web page, feedback address;
    // Send made the one letter.
    ASSERT_EQ(shell.size(), 6u);
    EXPECT_EQ(fs::path(shell[0]).filename(), "tmprep.html");
    EXPECT_EQ(shell[1], m_store + "B/Other.html");
    EXPECT_EQ(shell[2], m_root.string() + "/app/Help/quihelp.html");
    EXPECT_THAT(shell[3], ::testing::EndsWith("quihelp.html#views"));
    EXPECT_EQ(shell[4], WebPageAddress);
    EXPECT_EQ(shell[5], FeedbackAddress);
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters[0].Subject, "Other");
    // The letter takes the note's name as its subject and attaches the note file.
    EXPECT_EQ(letters[0].Attachments, (Strings{m_store + "B/Other.html"}));
}
