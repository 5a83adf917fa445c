/*
 * Tests drive the folder dialog through GuiTestKit scripts and then check what it returned
 * (Success, Title) and which directories it left under m_store. Each script step runs either when
 * the dialog reaches a state (Shown, Editing, Renaming) or right after the step before it. The
 * steps type names, select folders and press buttons. MessageBoxScript records every box shown and
 * gives the queued answers. Table-driven tests clear and rebuild the store for each case, and
 * SCOPED_TRACE names the case.
 */
#include "FolderDialogFixture.h"

#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/MessageBox.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using DirSet = std::set<std::string>;

namespace {

// With an empty store, the dialog opens already naming a new folder built from the title. In
// "News: a/b" the slash becomes a space and no colon is left. An empty or dot-only title becomes
// "Untitled". A typed name replaces the suggestion unless it is refused, and then the suggestion
// is made instead.
TEST_F(FolderDialogTest, AStoreWithoutFoldersOpensWithANewFolderBeingNamed)
{
    struct Case {
        std::string title;
        std::optional<std::string> typed;
        std::string suggested;
        std::string made;
    };
    // Slashes in a typed name become spaces, so "a/../../escape" stays one name. "../../escape"
    // would start with a dot after the same change, so it is refused.
    const std::vector<Case> cases = {
        {"Trip", {}, "Trip", "Trip"},
        {"", {}, "Untitled", "Untitled"},
        {"News: a/b", {}, "News a b", "News a b"},
        {"..", {}, "Untitled", "Untitled"},
        {"Trip", "Travel notes", "Trip", "Travel notes"},
        {"Trip", "a/../../escape", "Trip", "a .. .. escape"},
        {"Trip", "../../escape", "Trip", "Trip"}, // would be a hidden folder: refused
        {"Trip", "..", "Trip", "Trip"},           // refused: the suggestion stays
        {"Trip", ".secret", "Trip", "Trip"},      // would be a hidden folder the tree never shows
        {"Trip", "Pics.files", "Trip", "Trip"},   // would pass for a note's picture folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.typed.value_or("-"));
        // Removing and remaking the store for each case leaves Dirs() showing only what that case
        // made.
        fs::remove_all(m_store);
        fs::create_directories(m_store);
        std::string shownName;
        GuiTestKit::Script script;
        script
            .When(Editing,
                  [&] {
                      // The name is read before anything is typed, so it is the suggestion itself.
                      shownName = Form()->Manager().FocusedNode()->Data.Name;
                      if (c.typed)
                          Type(*c.typed);
                  })
            .Then([] { Press("OK"); });
        auto values = Values("", c.title, false);
        Run(values, script);
        EXPECT_EQ(shownName, c.suggested);
        EXPECT_TRUE(values.Success);
        EXPECT_EQ(values.Title, c.made);
        EXPECT_EQ(Dirs(), DirSet{c.made});
        // The store's parent must hold the store first, so no folder has escaped beside it through
        // "..".
        EXPECT_EQ(fs::directory_iterator(m_store.parent_path())->path(), m_store); // nothing beside the store
    }
}

// An existing folder of the suggested name gets the first free number: "Travel" and "Travel-1"
// give "Travel-2". With the fourth argument true, the folder goes beside the default folder
// ("Work/Ideas" leads to "Work/Ideas-1"). With it false, the folder goes under the default folder
// ("Work" leads to "Work/Ideas").
TEST_F(FolderDialogTest, ASuggestedNameThatExistsBesideTheTargetGetsANumber)
{
    struct Case {
        std::vector<std::string> existing;
        std::string defFolder, title;
        bool addFromCurrent;
        std::string made;
    };
    const std::vector<Case> cases = {
        {{"Travel"}, "", "Travel", true, "Travel-1"},
        {{"Travel", "Travel-1"}, "", "Travel", true, "Travel-2"},
        {{"Work"}, "Work", "Ideas", false, "Work/Ideas"},
        {{"Work/Ideas"}, "Work/Ideas", "Ideas", true, "Work/Ideas-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        fs::remove_all(m_store);
        // create_directories also makes m_store again, so no separate call is needed.
        for (const auto& folder : c.existing)
            fs::create_directories(m_store / folder);
        GuiTestKit::Script script;
        // OK is pressed at once, accepting the numbered suggestion as it stands.
        script.When(Editing, [] { Press("OK"); });
        auto values = Values(c.defFolder, c.title, true, c.addFromCurrent);
        Run(values, script);
        EXPECT_TRUE(values.Success);
        EXPECT_EQ(values.Title, c.made);
        EXPECT_TRUE(fs::is_directory(m_store / c.made));
    }
}

// A rename reaches the disk as soon as the name is typed, before OK. "Trips" clashes with the
// sibling and becomes "Trips-1". Blank, dot, hidden and ".files" names leave "Travel" as it was.
// Typing the folder's own name adds no number.
TEST_F(FolderDialogTest, RenamingAnExistingFolderRenamesItsDirectoryAtOnce)
{
    struct Case {
        std::string typed;
        std::string name; // the node's name afterwards
    };
    const std::vector<Case> cases = {
        {"Trips", "Trips-1"}, {"Voyages", "Voyages"}, {"a/b", "a b"},           {"..", "Travel"},
        {"   ", "Travel"},    {".hidden", "Travel"},  {"Trip.files", "Travel"}, {"Travel", "Travel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fs::remove_all(m_store);
        // "Italy" shows that the sub-folder moves along with its renamed parent.
        Mkdirs({"Travel/Italy", "Trips"});
        DirSet onDisk;
        std::string nodeName;
        GuiTestKit::Script script;
        // The node name and the disk are read while the dialog is still open, which proves the
        // rename did not wait for OK.
        script.When(Renaming, [&] { Type(c.typed); }).Then([&] {
            nodeName = Form()->Manager().FocusedNode()->Data.Name;
            onDisk = Dirs();
            Press("Cancel");
        });
        auto values = Values("", "Travel", false);
        Run(values, script);
        EXPECT_EQ(nodeName, c.name);
        // Done at once, and "Cancel" keeps it.
        const DirSet expected = {c.name, c.name + "/Italy", "Trips"};
        EXPECT_EQ(onDisk, expected);
        EXPECT_EQ(Dirs(), expected);
        // Cancel reports failure, yet the rename already done stays in place.
        EXPECT_FALSE(values.Success);
        EXPECT_EQ(fs::directory_iterator(m_store.parent_path())->path(), m_store);
    }
}

// Settings and recent folders lying in or under the renamed folder follow the new name, and the
// recent list keeps its order. "Travelogue" only shares the leading letters and is left alone, so
// matching is by whole path parts.
TEST_F(FolderDialogTest, RenamingAFolderMovesTheSettingsThatPointIntoIt)
{
    Mkdirs({"Travel/Italy", "Work"});
    Options().DefFolder = "Travel/Italy";
    Options().PrevFolder = "Travel";
    // Saving first lets the test compare against storage, which it reads back through a fresh
    // TOptions afterwards.
    Options().Save();
    for (const char* folder : {"Travel/Italy", "Travelogue", "Work", "Travel"})
        ReportUtils::AddRecentFolder(folder, 5);

    GuiTestKit::Script script;
    script.When(Renaming, [] { Type("Voyages"); }).Then([] { Press("Cancel"); });
    auto values = Values("", "Travel", false);
    Run(values, script);

    // A freshly loaded TOptions shows what the dialog wrote to storage, not what it held in
    // memory.
    TOptions stored;
    stored.Load();
    EXPECT_EQ(stored.DefFolder, "Voyages/Italy");
    EXPECT_EQ(stored.PrevFolder, "Voyages");
    EXPECT_EQ(ReportUtils::GetRecentFolders(),
              (std::vector<std::string>{"Voyages/Italy", "Travelogue", "Work", "Voyages"}));
}

// After a delete, focus moves to the previous sibling ("B" to "A"). With no previous sibling it
// moves to the next one ("A" to "B"), and for "Work/Drafts" it moves to the parent. Answering No
// or Cancel keeps the folder and shows the delete error box.
TEST_F(FolderDialogTest, DeletingAsksAndReportsWhatWasNotDeleted)
{
    struct Case {
        std::string selected;
        bool confirm;
        std::optional<int> answer;
        bool deleted;
        std::string selectedAfter;
    };
    const std::vector<Case> cases = {
        {"B", true, IDYES, true, "A"},     {"A", true, IDYES, true, "B"}, {"B", true, IDNO, false, "B"},
        {"B", true, IDCANCEL, false, "B"}, {"B", false, {}, true, "A"},   {"Work/Drafts", true, IDYES, true, "Work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected + " " + (c.answer ? std::to_string(*c.answer) : "no question"));
        fs::remove_all(m_store);
        // "B/inner" makes B non-empty, so its deletion must take the contents as well.
        Mkdirs({"A", "B/inner", "C", "Work/Drafts"});
        Options().ConfirmDelFolder = c.confirm;
        MessageBoxScript boxes;
        if (c.answer)
            boxes.Answer(*c.answer);
        std::string after;
        GuiTestKit::Script script;
        // The focus is recorded after the delete and before Cancel, so the deletion itself decides
        // it.
        script.When(Shown, [&] { Select(c.selected); }).Then([] { Press("Delete"); }).Then([&] {
            after = FocusedPath();
            Press("Cancel");
        });
        auto values = Values("", "", false);
        Run(values, script);

        // Cancel does not bring back a deleted folder, because the delete happened on disk at
        // once.
        EXPECT_EQ(fs::exists(m_store / c.selected), !c.deleted);
        EXPECT_EQ(after, c.selectedAfter);
        std::vector<std::string> shown;
        for (const auto& box : boxes.Boxes())
            shown.push_back(box.caption + ": " + box.text);
        std::vector<std::string> expected;
        // The question names only the last path part, e.g. "Drafts" for "Work/Drafts".
        const std::string name = fs::path(c.selected).filename().string();
        if (c.confirm)
            expected.push_back("Delete: Are you sure to delete folder\n\"" + name + "\"\nand all it's content?");
        if (!c.deleted)
            expected.push_back("Delete error: Cannot delete selected folder");
        EXPECT_EQ(shown, expected);
        if (!c.deleted) {
            // MB_ICONMASK isolates the icon bits of the box flags.
            EXPECT_EQ(boxes.Boxes().back().flags & MB_ICONMASK, MB_ICONERROR);
        }
    }
}

// Renaming a new folder after an existing one and then deleting it only drops the pending node.
// The "Travel" directory stays, and OK then returns that existing folder.
TEST_F(FolderDialogTest, DeletingANewFolderLeavesTheDirectoryOfTheSameNameAlone)
{
    Mkdirs({"Travel"});
    MessageBoxScript boxes;
    GuiTestKit::Script script;
    script
        .When(Editing, [] { Type("Travel"); }) // the new folder takes the name of its neighbour
        .Then([] { Press("Delete"); })
        .Then([] { Press("OK"); });
    auto values = Values("", "Trip", true, true);
    Run(values, script);
    EXPECT_TRUE(boxes.Boxes().empty()); // nothing on disk to lose, nothing to ask
    EXPECT_EQ(Dirs(), DirSet{"Travel"});
    EXPECT_TRUE(values.Success);
    EXPECT_EQ(values.Title, "Travel");
}

// The pending "Child" is dropped along with its deleted parent "Work". OK on the now empty tree
// shows the information box and starts naming a new folder suggested from the title. The final OK
// then makes a new, empty "Work".
TEST_F(FolderDialogTest, OkOnAnEmptyTreeAsksForAFolderAndStaysOpen)
{
    Mkdirs({"Work"});
    MessageBoxScript boxes;
    // The one queued answer serves the delete question.
    boxes.Answer(IDYES);
    bool stayedOpen = false;
    GuiTestKit::Script script;
    // A new sub-folder that is pending, then its parent goes: the pending folder must go with it.
    script.When(Shown, [] { Press("Add Sub-Folder"); })
        .When(Editing, [] { Type("Child"); })
        .Then([] { Select("Work"); })
        .Then([] { Press("Delete"); })
        .Then([] { Press("OK"); })
        .When(Editing, [&] {
            // Reaching this step while Shown() holds proves the first OK left the dialog open.
            stayedOpen = Shown();
            Press("OK");
        });
    auto values = Values("", "Work", false);
    Run(values, script);
    EXPECT_TRUE(stayedOpen);
    // Exactly two boxes appear: the delete question, then the empty-tree message.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    const auto box = boxes.Boxes()[1];
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, "There are no folders, please create at least one");
    EXPECT_EQ(box.flags & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_TRUE(values.Success);
    EXPECT_EQ(values.Title, "Work");
    EXPECT_EQ(Dirs(), DirSet{"Work"});
}

// Three pending folders (the one started at opening, plus the ones from Add Folder and Add
// Sub-Folder) are dropped by each way of leaving. The title keeps the value passed in.
TEST_F(FolderDialogTest, LeavingWithoutOkMakesNoNewFolder)
{
    struct Case {
        const char* how;
        std::function<void()> leave;
    };
    const std::vector<Case> cases = {
        {"Cancel", [] { Press("Cancel"); }},
        {"Escape in the tree",
         [] {
             // The first Escape only ends the name editing.
             GuiTestKit::SendKey(*Form(), GDK_KEY_Escape);
             // A failed ASSERT only returns from this lambda, so the second Escape is then never
             // sent.
             ASSERT_TRUE(Shown());
             EXPECT_FALSE(Form()->IsEditing());
             // This second Escape goes to the tree widget rather than the form, since the form's
             // Escape only ended the editing.
             GuiTestKit::SendKey(Form()->treeFolders(), GDK_KEY_Escape);
         }},
        {"closing the window",
         [] {
             // A GDK_DELETE event stands for a window-close request. The window gets its own
             // reference because gdk_event_free releases the event's window.
             GdkEvent* event = gdk_event_new(GDK_DELETE);
             event->any.window = GDK_WINDOW(g_object_ref(Form()->get_window()->gobj()));
             gtk_main_do_event(event);
             gdk_event_free(event);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove_all(m_store);
        Mkdirs({"A"});
        GuiTestKit::Script script;
        script.When(Editing, [] { Press("Add Folder"); })
            .When(Editing, [] { Press("Add Sub-Folder"); })
            .When(Editing, [&] {
                // All three pending nodes exist just before leaving, so the check on disk
                // afterwards covers each of them.
                EXPECT_EQ(Form()->Manager().PendingNodes().size(), 3u);
                c.leave();
            });
        auto values = Values("", "New", true);
        Run(values, script);
        EXPECT_FALSE(values.Success);
        EXPECT_EQ(values.Title, "New");
        EXPECT_EQ(Dirs(), DirSet{"A"});
    }
}

// The default folder and title are joined into one path, and the deepest part found is focused.
// Its ancestors are expanded, so Work opens only when the focus lies below it. For "Gone/Travel"
// the missing "Gone" is skipped and "Travel" is found at the top level.
TEST_F(FolderDialogTest, AFolderThatIsGoneSelectsTheDeepestExistingFolderOnItsPath)
{
    struct Case {
        std::string defFolder, title;
        std::string selected;
        bool workExpanded;
    };
    const std::vector<Case> cases = {
        {"Work/Drafts/Gone", "", "Work/Drafts", true},
        {"Work/Drafts", "Gone", "Work/Drafts", true},
        {"Work", "", "Work", false},
        {"Gone/Travel", "", "Travel", false}, // a missing part is looked for again one level down
        {"Nowhere", "", "<none>", false},
    };
    // The store is built once, because every case only looks and then cancels.
    Mkdirs({"Work/Drafts/Old", "Travel"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defFolder + " + " + c.title);
        std::string selected;
        bool workExpanded = false;
        GuiTestKit::Script script;
        script.When(Shown, [&] {
            selected = FocusedPath();
            TfrmNewReport& form = *Form();
            // The last child is Work only because the children are sorted and Travel comes first.
            FolderNode& work = *form.Manager().Root().Children.back(); // sorted: Travel, Work
            workExpanded = form.treeFolders().row_expanded(form.PathOf(work));
            Press("Cancel");
        });
        auto values = Values(c.defFolder, c.title, false);
        Run(values, script);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(workExpanded, c.workExpanded);
    }
}

// OK creates every pending folder, parents before children. The focused "First" meets an existing
// "First" at that moment and becomes "First-1", and "Second" is made under the new name.
TEST_F(FolderDialogTest, OkMakesEveryNewFolderAndReturnsTheFocusedOne)
{
    Mkdirs({"A"});
    GuiTestKit::Script script;
    script.When(Shown, [] { Press("Add Folder"); })
        .When(Editing, [] { Type("First"); })
        .Then([] { Press("Add Sub-Folder"); })
        .When(Editing, [] { Type("Second"); })
        .Then([&] {
            Select("First");
            // Making the directory only after naming shows the clash is settled at OK time.
            fs::create_directories(m_store / "First"); // made by someone else meanwhile
        })
        .Then([] { Press("OK"); });
    auto values = Values("", "A", false);
    Run(values, script);
    EXPECT_TRUE(values.Success);
    // The new folder keeps its sub-folder under the name it finally got.
    EXPECT_EQ(Dirs(), (DirSet{"A", "First", "First-1", "First-1/Second"}));
    EXPECT_EQ(values.Title, "First-1");
}

// Work is removed from disk right after the dialog shows. Renaming it makes an empty directory
// under the typed name. OK with it focused makes it again, empty. Expanding it finds no children
// on disk.
TEST_F(FolderDialogTest, FoldersDeletedOnDiskWhileTheDialogIsOpen)
{
    struct Case {
        const char* what;
        std::function<void()> act; // after Work is gone from the disk
        bool ok;
        std::string title;
        DirSet after;
    };
    const std::vector<Case> cases = {
        {"renamed", [] { Press("Rename"); }, false, "Work", DirSet{"Jobs"}},
        {"chosen", [] {}, true, "Work", DirSet{"Work"}},
        {"expanded",
         [] {
             TfrmNewReport& form = *Form();
             const Gtk::TreePath path = form.PathOf(*form.Manager().FocusedNode());
             form.treeFolders().expand_row(path, false);
             EXPECT_TRUE(form.Manager().FocusedNode()->Children.empty());
         },
         true, "Work", DirSet{"Work"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_store);
        Mkdirs({"Work/Drafts"});
        GuiTestKit::Script script;
        script
            .When(Shown,
                  [&] {
                      fs::remove_all(m_store / "Work");
                      c.act();
                  })
            .Then([&] {
                // Only the rename case is left editing; the other cases skip typing.
                if (Editing())
                    Type("Jobs");
            })
            .Then([&] { Press(c.ok ? "OK" : "Cancel"); });
        auto values = Values("", "Work", false);
        Run(values, script);
        EXPECT_EQ(values.Success, c.ok);
        EXPECT_EQ(values.Title, c.title);
        EXPECT_EQ(Dirs(), c.after);
    }
}

// Root obeys file permissions too while this lives, so a folder without write permission is one.
class PermissionsObeyed {
public:
    // Non-root processes already obey permission bits. For root, version 3 of capget fills two
    // data words. The three capabilities that let it ignore or change permission bits all lie
    // below 32, so they are cleared from the first word's effective set.
    PermissionsObeyed()
    {
        if (::geteuid() != 0)
            return;
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    // The saved set is restored only when lowering worked, so a failed capset changes nothing
    // twice.
    ~PermissionsObeyed()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A root run that could not lower its capabilities reports false, and the test then stops
    // before trusting read-only folders.
    bool Ok() const { return ::geteuid() != 0 || m_lowered; }

private:
    // The header's version selects the two-word layout that m_saved holds.
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// Read-only store and "A" directories make creating "B", renaming "A" and deleting "A" all fail.
// Creating and deleting show error boxes, while the failed rename shows none and keeps the name
// "A". Cancel then leaves everything as it was.
TEST_F(FolderDialogTest, AStoreThatCannotBeWrittenKeepsEverythingAsItWas)
{
    Mkdirs({"A/inner"});
    // Read and execute allow listing and entering, but not creating, renaming or removing entries.
    fs::permissions(m_store, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(m_store / "A", fs::perms::owner_read | fs::perms::owner_exec);
    {
        PermissionsObeyed obeyed;
        ASSERT_TRUE(obeyed.Ok());
        MessageBoxScript boxes;
        boxes.Answer(IDYES); // the delete question
        std::string nameAfterRename;
        bool openAfterOk = false;
        GuiTestKit::Script script;
        script.When(Editing, [] { Type("B"); })
            .Then([] { Press("OK"); })
            .Then([&] {
                // The failed create must leave the dialog open, so this step reads Shown() right
                // after OK.
                openAfterOk = Shown();
                Select("A");
                Press("Rename");
            })
            .When(Editing, [] { Type("Z"); })
            .Then([&] {
                nameAfterRename = Form()->Manager().FocusedNode()->Data.Name;
                Press("Delete");
            })
            .Then([] { Press("Cancel"); });
        auto values = Values("", "New", true, true);
        Run(values, script);
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(nameAfterRename, "A");
        EXPECT_FALSE(values.Success);
        std::vector<std::string> shown;
        for (const auto& box : boxes.Boxes())
            shown.push_back(box.caption + ": " + box.text);
        EXPECT_EQ(shown,
                  (std::vector<std::string>{"Error: Cannot create folder\n\"B\"",
                                            "Delete: Are you sure to delete folder\n\"A\"\nand all it's content?",
                                            "Delete error: Cannot delete selected folder"}));
    }
    // Full owner permissions again let the fixture clear the store for later tests.
    fs::permissions(m_store, fs::perms::owner_all);
    fs::permissions(m_store / "A", fs::perms::owner_all);
    EXPECT_EQ(Dirs(), (DirSet{"A", "A/inner"}));
}

} // namespace
