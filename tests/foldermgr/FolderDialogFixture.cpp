/*
 * Implements the fixture: SetUp gives each test an empty store of its own, Run shows the folder
 * dialog with a request while a GuiTestKit::Script acts inside it, and the static helpers reach
 * the open dialog through the innermost modal loop. Steps pair a condition such as Shown, Editing
 * or Renaming with actions such as Press, Type or Select, and these all assume that Form() is the
 * dialog being run.
 */
#include "FolderDialogFixture.h"

#include "core/RepMakerOptions.h"

#include <gtkmm/button.h>
#include <gtkmm/toolbutton.h>

namespace fs = std::filesystem;

void FolderDialogTest::SetUp()
{
    ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The store sits under stores/<suite>.<test>/My Notes. Removing the parent first clears what
    // an earlier run left. ConfirmDelFolder is reset here so that a test which changes it does not
    // affect the next one.
    m_store =
        TestEnvironment::Root() / "stores" / (std::string(info->test_suite_name()) + "." + info->name()) / "My Notes";
    fs::remove_all(m_store.parent_path());
    fs::create_directories(m_store);
    Options().ConfirmDelFolder = true;
}

void FolderDialogTest::Mkdirs(std::initializer_list<std::string> folders)
{
    for (const std::string& folder : folders)
        fs::create_directories(m_store / folder);
}

std::set<std::string> FolderDialogTest::Dirs() const
{
    std::set<std::string> dirs;
    // Every level is included, so Work/Drafts yields both Work and Work/Drafts.
    for (const auto& entry : fs::recursive_directory_iterator(m_store))
        if (entry.is_directory())
            dirs.insert(fs::relative(entry.path(), m_store).string());
    return dirs;
}

FolderRequest FolderDialogTest::Values(const std::string& defFolder, const std::string& title, bool newFolder,
                                       bool addFromCurrent)
{
    FolderRequest values;
    values.DefFolder = defFolder;
    values.Title = title;
    values.NewFolder = newFolder;
    values.AddFromCurrent = addFromCurrent;
    return values;
}

void FolderDialogTest::Run(FolderRequest& values, GuiTestKit::Script& script)
{
    // FolderToStore is filled here so tests give only the other values. The script is started
    // before ShowFolderDialog, which runs the dialog and returns once it closes.
    values.FolderToStore = StoreFolder();
    script.Start();
    ShowFolderDialog(values);
    EXPECT_FALSE(script.TimedOut()) << "the dialog did not get through its steps";
    EXPECT_TRUE(script.Done());
}

TfrmNewReport* FolderDialogTest::Form()
{
    // nullptr when no modal loop runs or when its window is not the folder dialog.
    return dynamic_cast<TfrmNewReport*>(Ui::ModalLoop::Innermost());
}

bool FolderDialogTest::Shown()
{
    // Without a window manager the focus comes late; a name edit ends when the window loses the
    // focus, so the steps wait until it has it.
    TfrmNewReport* form = Form();
    if (!form || !form->get_mapped())
        return false;
    if (!form->has_toplevel_focus())
        form->present();
    return form->has_toplevel_focus();
}

bool FolderDialogTest::Editing()
{
    return Shown() && Form()->IsEditing();
}

bool FolderDialogTest::Renaming()
{
    // Otherwise Rename is pressed and false is returned, so the condition is checked again until
    // an edit has held; it is true only once an edit is in progress.
    if (Editing())
        return true;
    if (Shown())
        Press("Rename");
    return false;
}

void FolderDialogTest::Type(const std::string& text)
{
    auto* entry = GuiTestKit::Find<Gtk::Entry>(Form()->treeFolders());
    ASSERT_NE(entry, nullptr) << "no name is being edited";
    entry->set_text(text);
    GuiTestKit::SendKey(*entry, GDK_KEY_Return);
}

void FolderDialogTest::Press(const std::string& label)
{
    Gtk::Widget* widget = GuiTestKit::FindByLabel(*Form(), label);
    ASSERT_NE(widget, nullptr) << label;
    // A ToolButton is no Gtk::Button: its clickable part is the GtkButton inside it, which is
    // clicked through the C API.
    if (auto* tool = dynamic_cast<Gtk::ToolButton*>(widget))
        gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(tool->gobj()))));
    else if (auto* button = dynamic_cast<Gtk::Button*>(widget))
        button->clicked();
}

std::string FolderDialogTest::FocusedPath()
{
    FolderManager& manager = Form()->Manager();
    return manager.FocusedNode() ? manager.GetNodePath(manager.FocusedNode()) : "<none>";
}

void FolderDialogTest::Select(const std::string& path)
{
    // Walks the rows as the user would click through them.
    TfrmNewReport& form = *Form();
    FolderNode* node = &form.Manager().Root();
    // Splits on slashes: for a/b, part a ends at 1 and start moves to 2; part b ends at the path's
    // size, start becomes 4 and the loop stops. Each folder but the root is expanded before its
    // children are searched, so they are loaded. An empty part matches no folder and fails.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (!node->IsRoot())
            form.treeFolders().expand_row(form.PathOf(*node), false);
        FolderNode* next = nullptr;
        for (auto& child : node->Children)
            if (child->Data.Name == part)
                next = child.get();
        ASSERT_NE(next, nullptr) << path;
        node = next;
        start = end + 1;
    }
    form.treeFolders().set_cursor(form.PathOf(*node));
}
