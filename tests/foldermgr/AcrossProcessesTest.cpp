// The dialogs as another program reaches them: a caller in its own process creates the automation
// object by ProgID and uses it by member names; the user answers with the real keyboard and mouse
// (xdotool on the same display).
#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
using GuiTestKit::WindowNamed;
using GuiTestKit::Xdotool;

// A program started with its output and its diagnostics going to files, so it never blocks on a
// full pipe.
class Process {
public:
    // Forks; the child drops DISPLAY when withDisplay is false, sends standard output and errors
    // to client-output.txt and client-output.txt.err under the test root, and execs args[0] with
    // args as argv, exiting 127 if exec fails. The argv pointers point into the child's copy of
    // args. Every Process uses the same two files, so one process's output must be read before the
    // next one starts.
    explicit Process(std::vector<std::string> args, bool withDisplay = true)
        : m_output(TestEnvironment::Root() / "client-output.txt")
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (!withDisplay)
                ::unsetenv("DISPLAY");
            ::dup2(::open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open((m_output.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Kills and reaps a child that Wait never saw end, as after a time-out; m_pid stays -1 when
    // fork failed, so nothing is signalled then.
    ~Process()
    {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit status, or -1 when the program had to be stopped after the time-out.
    int Wait(std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        // Polls every 20 ms instead of blocking, so an unanswered dialog fails the test rather
        // than hanging it; a child ended by a signal also gives -1.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output() const { return TestEnvironment::ReadFile(m_output); }
    std::string Errors() const { return TestEnvironment::ReadFile(m_output.string() + ".err"); }

private:
    pid_t m_pid = -1;
    bool m_done = false;
    fs::path m_output;
};

class DialogsAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)"; // the callers share it
        const InprocServerModule* module = nullptr;
        // The library is registered before any client starts, since the client creates the object
        // by ProgID.
        ASSERT_EQ(LoadInprocServer(FOLDERMGR_TEST_LIBRARY, &module), S_OK);
        ASSERT_EQ(module->registerServer(), S_OK);
        m_store = TestEnvironment::Root() / "process-store";
        // Rebuilt for each test, so folders one test makes never show up in the next.
        fs::remove_all(m_store);
        fs::create_directories(m_store / "Work" / "Drafts");
        fs::create_directories(m_store / "Travel" / "Italy");
    }

    Process FolderDialog(const std::string& defFolder, const std::string& title, bool newFolder,
                         bool withDisplay = true)
    {
        // Each argument is one step for the client: Name=value sets a property, NewFolder:bool=
        // sets a typed boolean, Show() calls the method and ?Name prints Name=value on its own
        // line, which the tests compare. The Title printed back is relative to FolderToStore, as
        // in Work/Drafts.
        return Process({FOLDERMGR_TEST_CLIENT, "ZelnotesLib.ZelnotesAddFolderDlg", "Caption=Pick a folder",
                        "FolderToStore=" + m_store.string() + "/", "DefFolder=" + defFolder, "Title=" + title,
                        std::string("NewFolder:bool=") + (newFolder ? "true" : "false"), "Show()", "?Success",
                        "?Title"},
                       withDisplay);
    }

    fs::path m_store;
};

TEST_F(DialogsAcrossProcesses, EnterChoosesTheSelectedFolder)
{
    Process client = FolderDialog("Work", "Drafts", false);
    ASSERT_FALSE(WindowNamed("Pick a folder").empty());
    // DefFolder Work and Title Drafts put the cursor on Work/Drafts, so Return alone accepts it.
    Xdotool("key Return");
    EXPECT_EQ(client.Wait(), 0) << client.Errors();
    EXPECT_EQ(client.Output(), "Success=True\nTitle=Work/Drafts\n");
}

TEST_F(DialogsAcrossProcesses, ANewFolderIsNamedWithTheKeyboardAndMadeOnOk)
{
    Process client = FolderDialog("Travel", "Lisbon", true);
    ASSERT_FALSE(WindowNamed("Pick a folder").empty());
    // NewFolder starts the dialog editing a new folder named after Title; ctrl+a selects that name
    // so the typed text replaces it.
    Xdotool("key ctrl+a");
    Xdotool("type --delay 20 Porto");
    Xdotool("key Return"); // ends the name editing
    Xdotool("key Return"); // "OK"
    EXPECT_EQ(client.Wait(), 0) << client.Errors();
    EXPECT_EQ(client.Output(), "Success=True\nTitle=Travel/Porto\n");
    EXPECT_TRUE(fs::is_directory(m_store / "Travel" / "Porto"));
    EXPECT_FALSE(fs::exists(m_store / "Travel" / "Lisbon"));
}

TEST_F(DialogsAcrossProcesses, EscapeLeavesTheStoreAsItWas)
{
    Process client = FolderDialog("Travel", "Lisbon", true);
    ASSERT_FALSE(WindowNamed("Pick a folder").empty());
    Xdotool("key Escape"); // ends the name editing
    Xdotool("key Escape"); // closes the dialog
    EXPECT_EQ(client.Wait(), 0) << client.Errors();
    // On cancel Success is False and Title keeps the caller's value.
    EXPECT_EQ(client.Output(), "Success=False\nTitle=Lisbon\n");
    EXPECT_FALSE(fs::exists(m_store / "Travel" / "Lisbon"));
}

TEST_F(DialogsAcrossProcesses, TheAboutBoxClosesWithOkOnAClickAndWithCancelOnEscape)
{
    struct Case {
        const char* how;
        const char* input;
        const char* success;
    };
    for (const Case& c : {Case{"click", "click 1", "True"}, Case{"Escape", "key Escape", "False"}}) {
        SCOPED_TRACE(c.how);
        Process client({FOLDERMGR_TEST_CLIENT, "ZelnotesLib.ZelnotesPrefs", "ShowAbout()", "?Success"});
        const std::string window = WindowNamed("About Vellumry");
        ASSERT_FALSE(window.empty());
        // Checks the 325 by 325 size so that the point 160,160, where the pointer goes next, lies
        // inside the window.
        EXPECT_EQ(Xdotool("getwindowgeometry --shell " + window + " | grep -E 'WIDTH|HEIGHT'"),
                  "WIDTH=325\nHEIGHT=325");
        Xdotool("mousemove --window " + window + " 160 160");
        Xdotool(c.input);
        EXPECT_EQ(client.Wait(), 0) << client.Errors();
        EXPECT_EQ(client.Output(), std::string("Success=") + c.success + "\n");
    }
}

TEST_F(DialogsAcrossProcesses, WithoutADisplayTheFolderDialogFailsAndTheAboutBoxOnlyReportsNoSuccess)
{
    Process folders = FolderDialog("Work", "Drafts", false, false);
    // Without a display Show() itself fails: the client prints the call with the HRESULT text,
    // exits with 1 and prints no queried values. The about box instead returns normally with
    // Success False.
    EXPECT_EQ(folders.Wait(), 1) << folders.Errors();
    EXPECT_EQ(folders.Output(), "Show(): " + HResultText(SAFECALL_E_FAILURE) + "\n");

    Process about({FOLDERMGR_TEST_CLIENT, "ZelnotesLib.ZelnotesPrefs", "ShowAbout()", "?Success"}, false);
    EXPECT_EQ(about.Wait(), 0) << about.Errors();
    EXPECT_EQ(about.Output(), "Success=False\n");
}

} // namespace
