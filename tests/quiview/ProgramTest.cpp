/*
 * Runs the built programs as separate processes through a shell. One test checks that each program
 * answers --version with its file name and a blank, and --help with a usage line, and that an
 * unknown option exits with 2. The other starts the browser program in the background on the test
 * display and finds its window with xdotool. It resizes the window and quits by keyboard, then
 * reads the saved placement and tree width from the registry store. It also looks for the listing
 * page the program left in the temp folder and checks that the automation library was registered.
 */
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "apps/quiview/BrowserLogic.h"
#include "automation/ZelnotesLib_TLB.h"
#include "core/RepMakerOptions.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using TestEnvironment::RunCommand;
using TestEnvironment::ShellQuoted;

namespace {
// Paths are relative to the build's binary folder.
std::string Program(const std::string& relative)
{
    return (TestEnvironment::BinaryDir() / relative).string();
}

// Strips trailing line feeds and blanks only, the ones command output leaves behind.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Polls every 100 ms for at most 200 tries, about 20 seconds. kill with signal 0 sends nothing,
// and it fails once the process no longer exists.
bool Exited(int pid)
{
    for (int i = 0; i < 200; ++i) {
        if (::kill(pid, 0) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
} // namespace

TEST(Programs, AnswerHelpAndVersion)
{
    for (const char* program :
         {"apps/quiview/quiview", "bin/quiutils", "apps/vellumry/vellumry", "apps/vellumry/vellumry-add-dropped"}) {
        const std::string name = fs::path(program).filename().string();
        const auto version = RunCommand(ShellQuoted(Program(program)) + " --version");
        EXPECT_EQ(version.status, 0) << program;
        // rfind from position 0 is a starts-with check.
        EXPECT_EQ(version.output.rfind(name + " ", 0), 0u) << version.output;
        const auto help = RunCommand(ShellQuoted(Program(program)) + " --help");
        EXPECT_EQ(help.status, 0) << program;
        EXPECT_NE(help.output.find("Usage: "), std::string::npos) << program << ": " << help.output;
    }
    // Standard error is discarded; only the exit status 2 for an unknown option is checked.
    EXPECT_EQ(RunCommand(ShellQuoted(Program("apps/quiview/quiview")) + " --bogus 2>/dev/null").status, 2);
}

// The real program on a display of its own, driven from outside as a user's desktop would.
TEST(QuiviewProgram, OpensOnTheStoreAndKeepsItsPlacementWhenClosed)
{
    ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
    TestEnvironment::UseWebKit();
    TOptions options;
    options.FolderToStore = (TestEnvironment::TestDir() / "My Notes").string() + "/";
    fs::create_directories(fs::path(options.FolderToStore) / "Travel");
    ASSERT_TRUE(options.Save());
    // Precondition: the automation class is not yet registered, so the last check shows that the
    // program registered it.
    ASSERT_TRUE(InprocServerPath(CLASS_ZelnotesPrefs).empty());

    const fs::path log = TestEnvironment::TestDir() / "quiview.log";
    const auto started =
        RunCommand(ShellQuoted(Program("apps/quiview/quiview")) + " >" + ShellQuoted(log.string()) + " 2>&1 & echo $!");
    const int pid = std::stoi(started.output);
    // Waits up to 60 seconds for a visible window whose title begins with the browser prefix; the
    // first output line is the window id.
    const auto found = RunCommand("timeout 60 xdotool search --sync --onlyvisible --name '^Vellumry Browser '");
    const std::string window = Trimmed(found.output.substr(0, found.output.find('\n')));
    // With no window, the background process is terminated before failing, so it does not outlive
    // the test; the log shows what the program printed.
    if (window.empty()) {
        ::kill(pid, SIGTERM);
        FAIL() << "no window; the program said: " << TestEnvironment::ReadFile(log);
    }
    EXPECT_EQ(Trimmed(RunCommand("xdotool getwindowname " + window).output), "Vellumry Browser " VELLUMRY_VERSION);

    // Resized as a window manager would, then closed from the keyboard.
    RunCommand("xdotool windowsize --sync " + window + " 780 560");
    // The half-second pause leaves time for the resize to reach the program before the quit key is
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RunCommand("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+q");
    ASSERT_TRUE(Exited(pid)) << "the program did not close";

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(Quiview::PlacementKey) + "\\Form Placement"));
    EXPECT_EQ(reg.ReadInteger("Width"), 780);
    EXPECT_EQ(reg.ReadInteger("Height"), 560);
    ASSERT_TRUE(reg.OpenKeyReadOnly(TOptions::RegistryKey));
    EXPECT_EQ(reg.ReadInteger(Quiview::NotesTreeWidthValue), 200);
    // It showed the store: the listing page of the store folder was made for the pane.
    bool listed = false;
    std::error_code error;
    // Each temp file is passed to ListedFolder. The error_code overload of fs::equivalent returns
    // false instead of throwing when a path does not exist.
    for (const auto& entry : fs::directory_iterator(UserFolders::Temp()))
        listed = listed || fs::equivalent(Quiview::ListedFolder(entry.path()), options.FolderToStore, error);
    EXPECT_TRUE(listed);
    // A first start makes the dialogs reachable: the automation library is registered.
    EXPECT_TRUE(fs::exists(InprocServerPath(CLASS_ZelnotesPrefs))) << TestEnvironment::ReadFile(log);
}
