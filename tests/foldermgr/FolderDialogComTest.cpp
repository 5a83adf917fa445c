// The folder manager as every caller reaches it: the library's automation object, created by ProgID.
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "automation/ZelnotesLib_TLB.h"
#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Only mapped windows count, so a window built earlier but hidden does not match; the title must
// be equal, and nullptr means none is shown.
Gtk::Window* WindowTitled(const std::string& title)
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->get_mapped() && window->get_title() == title)
            return window;
    return nullptr;
}

// Loads and registers the library, then resolves the ProgID. The || chain skips the steps after
// the first failure, and any failure marks the test failed but still returns the zeroed clsid.
CLSID RegisteredFolderDialog()
{
    const InprocServerModule* module = nullptr;
    CLSID clsid{};
    if (LoadInprocServer(FOLDERMGR_TEST_LIBRARY, &module) != S_OK || module->registerServer() != S_OK ||
        CLSIDFromProgID("ZelnotesLib.ZelnotesAddFolderDlg", &clsid) != S_OK)
        ADD_FAILURE() << "the library's folder dialog cannot be created";
    return clsid;
}

// Gives the tree cursor as a GTK path string, for example 0:0 for the first child of the first
// top-level row, or no tree when the window has no tree view.
std::string CursorPath(Gtk::Window& window)
{
    auto* tree = GuiTestKit::Find<Gtk::TreeView>(window);
    if (!tree)
        return "no tree";
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    tree->get_cursor(path, column);
    return path.to_string();
}

TEST(FolderDialogCom, ShowRunsTheDialogAndHandsBackTheChosenFolder)
{
    ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
    const fs::path store = TestEnvironment::Root() / "com-store";
    fs::create_directories(store / "Work" / "Drafts");
    const CLSID clsid = RegisteredFolderDialog();

    struct Case {
        const char* button;
        bool success;
        std::u16string title;
    };
    // Each case uses a new object set up the same way. Cancel leaves Title as it was set (Drafts),
    // while OK gives the chosen folder relative to FolderToStore.
    for (const Case& c : {Case{"OK", true, u"Work/Drafts"}, Case{"Cancel", false, u"Drafts"}}) {
        SCOPED_TRACE(c.button);
        auto dialog = CreateComObject<IZelnotesAddFolderDlg>(clsid);
        ASSERT_EQ(dialog->put_Caption(u"Choose folder to save to..."), S_OK);
        ASSERT_EQ(dialog->put_FolderToStore(store.u16string() + u"/"), S_OK);
        ASSERT_EQ(dialog->put_DefFolder(u"Work"), S_OK);
        ASSERT_EQ(dialog->put_Title(u"Drafts"), S_OK);
        ASSERT_EQ(dialog->put_NewFolder(false), S_OK);

        std::string selected;
        GuiTestKit::Script script;
        script.When([] { return WindowTitled("Choose folder to save to...") != nullptr; },
                    [&] {
                        Gtk::Window& window = *WindowTitled("Choose folder to save to...");
                        selected = CursorPath(window);
                        auto* button = dynamic_cast<Gtk::Button*>(GuiTestKit::FindByLabel(window, c.button));
                        ASSERT_NE(button, nullptr);
                        button->clicked();
                    });
        // Started before Show, which returns only after the script's click has closed the dialog,
        // so the cursor is recorded while the dialog is running.
        script.Start();
        EXPECT_EQ(dialog->Show(), S_OK);
        EXPECT_FALSE(script.TimedOut());
        // Row 0 is Work, the only top-level folder, and Drafts is its first child; DefFolder and
        // Title together put the cursor there.
        EXPECT_EQ(selected, "0:0"); // Work/Drafts
        VARIANT_BOOL success = 0;
        ASSERT_EQ(dialog->get_Success(&success), S_OK);
        EXPECT_EQ(success != 0, c.success);
        std::u16string title;
        ASSERT_EQ(dialog->get_Title(&title), S_OK);
        EXPECT_EQ(title, c.title);
    }
}

// Captures ask the question one after another: each is answered by the window the first one built,
// and each time it shows the question asked now, on the store as it is now.
TEST(FolderDialogCom, LaterQuestionsReuseTheWindowAndShowTheStoreAsItIsThen)
{
    ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
    const fs::path store = TestEnvironment::Root() / "reuse-store";
    fs::create_directories(store / "Work");
    const CLSID clsid = RegisteredFolderDialog();

    struct Asked {
        Gtk::Window* window = nullptr;
        std::string cursor;
        bool otherCaptionShown = false;
        std::u16string chosen;
    };
    // The setters go unchecked because gtest's ASSERT macros work only in functions returning
    // void, and this lambda returns the answers.
    const auto ask = [&](const std::u16string& caption, const std::u16string& defFolder, const std::u16string& title,
                         const std::string& otherCaption) {
        Asked asked;
        auto dialog = CreateComObject<IZelnotesAddFolderDlg>(clsid);
        dialog->put_Caption(caption);
        dialog->put_FolderToStore(store.u16string() + u"/");
        dialog->put_DefFolder(defFolder);
        dialog->put_Title(title);
        dialog->put_NewFolder(false);
        // Converts char by char, which holds for the ASCII captions used here.
        const std::string shown(caption.begin(), caption.end());
        GuiTestKit::Script script;
        script.When([&] { return WindowTitled(shown) != nullptr; },
                    [&] {
                        asked.window = WindowTitled(shown);
                        asked.cursor = CursorPath(*asked.window);
                        // Records whether a window with the other question's caption is still
                        // shown. For the second question this shows that the first window took the
                        // new caption and no second window was made.
                        asked.otherCaptionShown = WindowTitled(otherCaption) != nullptr;
                        if (auto* ok = dynamic_cast<Gtk::Button*>(GuiTestKit::FindByLabel(*asked.window, "OK")))
                            ok->clicked();
                    });
        script.Start();
        EXPECT_EQ(dialog->Show(), S_OK);
        EXPECT_FALSE(script.TimedOut());
        dialog->get_Title(&asked.chosen);
        return asked;
    };

    const Asked first = ask(u"First", u"", u"Work", "Second");
    // With DefFolder empty and Title Work, the cursor lands on the top-level Work, row 0.
    EXPECT_EQ(first.cursor, "0");
    EXPECT_EQ(first.chosen, u"Work");
    fs::create_directories(store / "Archive" / "Old");
    const Asked second = ask(u"Second", u"Archive", u"Old", "First");
    EXPECT_EQ(second.window, first.window);
    EXPECT_FALSE(second.otherCaptionShown);
    EXPECT_EQ(second.cursor, "0:0"); // Archive/Old, made after the first question, sorted before Work
    EXPECT_EQ(second.chosen, u"Archive/Old");
}

} // namespace
