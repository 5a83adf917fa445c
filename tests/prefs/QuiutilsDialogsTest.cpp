// The dialogs as the maintenance utility opens them: quiutils in its own process, the user answering
// with the real keyboard (xdotool on the same display).
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/Registry.h"
#include "reports/wizard/RepWizardSettings.h"
#include "tests/reports/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace fs = std::filesystem;

namespace {
using GuiTestKit::WindowNamed;
using GuiTestKit::Xdotool;

// Runs quiutils as its own process and answers its dialogs with xdotool key presses on the shared
// display, then checks the registry and files it left. SetUp needs xdotool and a display. It
// registers PREFS_TEST_LIBRARY, where an empty result means success, and points AppPath at the
// source data folder.
class QuiutilsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        ASSERT_EQ(TestEnvironment::RegisterComLibrary(PREFS_TEST_LIBRARY), "");
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, true);
        reg.WriteString("AppPath", (TestEnvironment::SourceDir() / "data").string() + "/");
    }

    // Runs the command on another thread so the test can send keys while it is running. stderr is
    // merged into the output, and timeout ends a hung dialog after 60 seconds.
    static std::future<TestEnvironment::CommandResult> Quiutils(const std::string& command)
    {
        return std::async(std::launch::async, [command] {
            return TestEnvironment::RunCommand("timeout 60 " + TestEnvironment::ShellQuoted(PREFS_TEST_QUIUTILS) + " " +
                                               command + " 2>&1");
        });
    }
    static std::int32_t Stored(const char* name)
    {
        TRegistry reg;
        reg.OpenKey(TOptions::RegistryKey, false);
        return reg.ReadInteger(name);
    }
};

TEST_F(QuiutilsDialogsTest, OptionsSavesOnOkAndEscapeCancels)
{
    struct Case {
        const char* close;
        int saveImages;
    };
    // Escape cancels, so SaveImages keeps its stored 1. alt+o is OK, so the box toggled by alt+i
    // is saved as 0.
    for (const Case& c : {Case{"Escape", 1}, Case{"alt+o", 0}}) {
        SCOPED_TRACE(c.close);
        auto run = Quiutils("/options");
        // Keys are sent only after a window with this title has been found, so they reach the
        // dialog.
        ASSERT_FALSE(WindowNamed("Preferences").empty());
        Xdotool("key alt+i"); // "Save images"
        Xdotool("key " + std::string(c.close));
        const auto result = run.get();
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(Stored("SaveImages"), c.saveImages);
    }
}

// With RepOpenReport off and RepCreateShortCut on, a finished wizard is expected to leave
// tmprep.html in the desktop folder. Leaving the wizard with Escape must leave no such file.
TEST_F(QuiutilsDialogsTest, RepwizardIsWalkedWithTheKeyboardOrLeftWithEscape)
{
    const fs::path store = TestEnvironment::TestDir() / "store";
    ReportTestSupport::WriteNote(store, "Lisbon", "<P>trams</P>", "Lisbon guide");
    {
        TOptions options;
        options.Load();
        options.FolderToStore = store.string() + "/";
        options.Save();
        TRegistry reg;
        reg.OpenKey(TRepWizardSettings::RegistryKey, true);
        reg.WriteBool("RepOpenReport", false);
        reg.WriteBool("RepCreateShortCut", true);
    }
    const fs::path desktop = ReportUtils::GetDesktopFolder();
    // The desktop folder is emptied first, so a report found later can only come from this run.
    fs::remove_all(desktop);

    auto left = Quiutils("/repwizard");
    ASSERT_FALSE(WindowNamed("Report Wizard").empty());
    Xdotool("key Escape");
    EXPECT_EQ(left.get().status, 0);
    EXPECT_FALSE(fs::exists(desktop / "tmprep.html"));

    auto walked = Quiutils("/repwizard");
    ASSERT_FALSE(WindowNamed("Report Wizard").empty());
    // "Next" until the report is made on the way into the last step, whose "Finish" closes; a key
    // that comes while a step is still changing is simply pressed again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // Sends alt+n then alt+f every 200 ms until the process ends or 40 seconds have passed.
    while (walked.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        Xdotool("key --delay 150 alt+n alt+f");
    const auto result = walked.get();
    EXPECT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(fs::exists(desktop / "tmprep.html"));
    const std::string report = TestEnvironment::ReadFile(desktop / "tmprep.html");
    EXPECT_NE(report.find("Lisbon guide"), std::string::npos);
    EXPECT_NE(report.find("Untitled"), std::string::npos);
}

} // namespace
