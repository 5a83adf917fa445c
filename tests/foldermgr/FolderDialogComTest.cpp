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

Gtk::Window* WindowTitled(const std::string& title)
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->get_mapped() && window->get_title() == title)
            return window;
    return nullptr;
}

TEST(FolderDialogCom, ShowRunsTheDialogAndHandsBackTheChosenFolder)
{
    ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
    const fs::path store = TestEnvironment::Root() / "com-store";
    fs::create_directories(store / "Work" / "Drafts");

    const InprocServerModule* module = nullptr;
    ASSERT_EQ(LoadInprocServer(FOLDERMGR_TEST_LIBRARY, &module), S_OK);
    ASSERT_EQ(module->registerServer(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID("ZelnotesLib.ZelnotesAddFolderDlg", &clsid), S_OK);

    struct Case {
        const char* button;
        bool success;
        std::u16string title;
    };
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
                        auto* tree = GuiTestKit::Find<Gtk::TreeView>(window);
                        ASSERT_NE(tree, nullptr);
                        Gtk::TreePath path;
                        Gtk::TreeViewColumn* column = nullptr;
                        tree->get_cursor(path, column);
                        selected = path.to_string();
                        auto* button = dynamic_cast<Gtk::Button*>(GuiTestKit::FindByLabel(window, c.button));
                        ASSERT_NE(button, nullptr);
                        button->clicked();
                    });
        script.Start();
        EXPECT_EQ(dialog->Show(), S_OK);
        EXPECT_FALSE(script.TimedOut());
        EXPECT_EQ(selected, "0:0"); // Work/Drafts
        VARIANT_BOOL success = 0;
        ASSERT_EQ(dialog->get_Success(&success), S_OK);
        EXPECT_EQ(success != 0, c.success);
        std::u16string title;
        ASSERT_EQ(dialog->get_Title(&title), S_OK);
        EXPECT_EQ(title, c.title);
    }
}

} // namespace
