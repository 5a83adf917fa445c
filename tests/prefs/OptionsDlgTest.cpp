/*
 * Drives the GTK preferences dialog TfrmOptions, and the smaller TfrmMiniOptsDlg2 it opens,
 * through GuiTestKit::Script. Each When step pairs a condition with actions that run inside the
 * running modal loop. Results are read back from the registry key of TOptions after the dialog
 * closes. SetUp builds an application folder with two note templates and an empty reports folder,
 * and points AppPath at it. It also resets the shared Options() to defaults and reloads it, so no
 * test sees settings left by another. The tests cover OK saving every page, Cancel discarding
 * changes, and the store-folder checks, with message-box answers scripted in advance.
 */
#include "prefs/gtk/OptionsDlg.h"
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "core/RepMakerOptions.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ui/ModalLoop.h"
#include "prefs/gtk/MiniOptsDlg2.h"
#include "prefs/gtk/PrefsDialog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

class OptionsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here opens real windows, so a display is required.
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        m_app = TestEnvironment::TestDir() / "app";
        // The template files carry only a header marker. The note template combo lists them by
        // file name, so "Clipping" and "Reader" are its two rows.
        TestEnvironment::WriteFile(m_app / "Templates" / "notes" / "Clipping.html", "<!--HEADER_BEGIN-->");
        TestEnvironment::WriteFile(m_app / "Templates" / "notes" / "Reader.html", "<!--HEADER_BEGIN-->");
        fs::create_directories(m_app / "Templates" / "reports");
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, true);
        reg.WriteString("AppPath", m_app.string() + "/");
        // The stored name is lower case, yet the dialog selects "Reader", so template names match
        // without case.
        reg.WriteString("SimpleNoteDefTemplate", "reader");
        // The process-wide settings object outlives a test: each starts from the defaults.
        Options() = TOptions();
        Options().Load();
    }

    // Returns null when no modal loop runs or when another window, such as the mini dialog, is
    // innermost, since the dynamic_cast then fails.
    static TfrmOptions* Dialog() { return dynamic_cast<TfrmOptions*>(Ui::ModalLoop::Innermost()); }
    // Throws RegistryError when the name is missing or isn't an integer, so a check on a value
    // that was never saved fails loudly.
    static std::int32_t Stored(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadInteger(name);
    }
    static std::string StoredText(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadString(name);
    }

    fs::path m_app;
};

// Start page 3 is the e-mail page, and opening it focuses the address entry. Pressing Enter there
// acts as OK and saves every page at once. Checking "show in new window" stores
// ShowSnippetInBrowserWindow as 0, because that box is the inverse of the setting. With the
// reports folder empty, the report template stays "Simple".
TEST_F(OptionsDlgTest, OkSavesEveryPageAndTheEmailPageFocusesTheAddress)
{
    ZelnotesPrefsValues values;
    GuiTestKit::Script script;
    script.When([] { return Dialog() && Dialog()->get_mapped(); },
                [] {
                    TfrmOptions& d = *Dialog();
                    EXPECT_EQ(d.get_title(), "Preferences");
                    EXPECT_EQ(d.Pages().get_current_page(), 3);
                    EXPECT_TRUE(d.EmailEntry().is_focus());
                    EXPECT_EQ(d.NoteTemplateBox().get_active_text(), "Reader");
                    // No report templates: nothing chosen, the setting stays.
                    EXPECT_EQ(d.ReportTemplateBox().get_active_row_number(), -1);
                    EXPECT_FALSE(d.ShowInNewWindowCheck().get_active());
                    d.ShowInNewWindowCheck().set_active(true);
                    d.SaveImagesCheck().set_active(false);
                    // The stored MaxRecentFoldersCount is expected to be 12, as set here.
                    d.MaxRecentSpin().set_value(12);
                    d.SortRuleBox().set_active(2);
                    d.NoteTemplateBox().set_active(0);
                    // The colour 0x000000FF is stored as 0xFF, the value checked after the dialog
                    // closes.
                    d.MarkBgColorBox().SetColor(0x000000FF);
                    d.EmailEntry().set_text("ana@example.org");
                    d.NameEntry().set_text("Ana");
                    d.EmailEntry().activate(); // Enter: OK
                });
    script.Start();
    ShowPreferences(values, 3);
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(values.Success);
    EXPECT_EQ(Stored("ShowSnippetInBrowserWindow"), 0);
    EXPECT_EQ(Stored("SaveImages"), 0);
    EXPECT_EQ(Stored("MaxRecentFoldersCount"), 12);
    EXPECT_EQ(Stored("NoteSortingMode"), 2);
    EXPECT_EQ(Stored("MarkBgColor"), 0xFF);
    EXPECT_EQ(StoredText("SimpleNoteDefTemplate"), "Clipping");
    EXPECT_EQ(StoredText("SimpleReportDefTemplate"), "Simple");
    EXPECT_EQ(StoredText("FromEmail"), "ana@example.org");
    EXPECT_EQ(StoredText("FromName"), "Ana");
}

// The mini dialog shows anmPerServer as row 1. The user picks row 3, the window manager closes the
// mini dialog, and the main dialog is cancelled. The mode still ends as anmAlways, both in
// Options() and stored as 1, while the unchecked "Save images" is discarded and stays 1.
TEST_F(OptionsDlgTest, CancelSavesNothingButKeepsAModeTakenByChange)
{
    Options().AutoAppendNoteMode = anmPerServer;
    ZelnotesPrefsValues values;
    GuiTestKit::Script script;
    script.When([] { return Dialog() && Dialog()->get_mapped(); }, [] { Dialog()->ChangeButton().clicked(); })
        .When([] { return dynamic_cast<TfrmMiniOptsDlg2*>(Ui::ModalLoop::Innermost()) != nullptr; },
              [] {
                  auto* mini = dynamic_cast<TfrmMiniOptsDlg2*>(Ui::ModalLoop::Innermost());
                  EXPECT_EQ(mini->get_title(), "Options");
                  EXPECT_EQ(mini->ModeBox().get_active_row_number(), 1);
                  mini->ModeBox().set_active(3);
                  // GTK reports GTK_RESPONSE_DELETE_EVENT when a dialog is closed from its title
                  // bar rather than by one of its buttons.
                  mini->response(GTK_RESPONSE_DELETE_EVENT); // closed by the window manager
              })
        .When([] { return Dialog() && Dialog()->get_mapped(); },
              [] {
                  Dialog()->SaveImagesCheck().set_active(false);
                  Dialog()->response(Ui::mrCancel);
              });
    script.Start();
    ShowPreferences(values, 1);
    EXPECT_FALSE(script.TimedOut());
    EXPECT_FALSE(values.Success);
    EXPECT_EQ(Options().AutoAppendNoteMode, anmAlways);
    EXPECT_EQ(Stored("AutoAppendNoteMode"), 1);
    EXPECT_EQ(Stored("SaveImages"), 1);
}

// The three scripted answers are used in the order the boxes appear. No declines to create the
// missing folder, so the dialog stays open. OK dismisses the not-writable notice for a path that
// is a file. Yes creates the folder on the third try, which then saves it with a trailing slash.
TEST_F(OptionsDlgTest, ANewStoreFolderIsCreatedWhenTheUserAgreesAndAFileIsRefused)
{
    const fs::path fresh = TestEnvironment::TestDir() / "fresh notes";
    const fs::path file = TestEnvironment::TestDir() / "a file";
    TestEnvironment::WriteFile(file, "x");
    const std::string before = StoredText("FolderToStore");
    MessageBoxScript boxes;
    boxes.Answer({IDNO, IDOK, IDYES});
    TfrmOptions dialog;
    GuiTestKit::Script script;
    script.When([&] { return dialog.get_mapped(); },
                [&] {
                    dialog.FolderEntry().set_text(fresh.string());
                    dialog.OkButton().clicked(); // No: stays open, nothing made
                    EXPECT_FALSE(fs::exists(fresh));
                    dialog.FolderEntry().set_text(file.string());
                    dialog.OkButton().clicked(); // refused
                    EXPECT_EQ(StoredText("FolderToStore"), before);
                    EXPECT_TRUE(dialog.get_mapped());
                    dialog.FolderEntry().set_text(fresh.string());
                    dialog.OkButton().clicked(); // Yes: made and saved
                });
    script.Start();
    // ShowModal returns true only after the third OK click closes the dialog as accepted.
    EXPECT_TRUE(dialog.ShowModal(0));
    EXPECT_FALSE(script.TimedOut());
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    // The first box asks a yes/no question about the missing folder. The second box's text,
    // checked next, names a path the user may not write to.
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_NE(boxes.Boxes()[1].text.find("You may not write to"), std::string::npos) << boxes.Boxes()[1].text;
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(StoredText("FolderToStore"), fresh.string() + "/");
}

} // namespace
