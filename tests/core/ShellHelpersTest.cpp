/*
 * Exercises the shell helpers that hand work to desktop programs, look up the program for a file
 * type, report file facts, copy files and mark text in a page. The fixture writes shell scripts
 * named like the desktop programs into its bin folder and puts that folder first on PATH. Each
 * script leaves its argument vector in a NUL-separated file, and ArgvOf splits that file back into
 * arguments. A test can therefore check exactly which arguments a helper passed, and that no shell
 * interpreted them. Environment variables steer a script's output, exit code and waiting.
 * RecordingDocument collects the editing commands that MarkSelection sends to a page.
 */
#include "TestEnvironment.h"
#include "core/DebugM.h"
#include "core/ReportUtilsShell.h"
#include "core/ReportUtilsStore.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/Registry.h"
#include "platform/htmldoc/HtmlDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ReportUtils;
using TestEnvironment::ReadFile;
using TestEnvironment::Root;
using TestEnvironment::WriteFile;

namespace {

// Programs of the desktop (xdg-open, xdg-email, xdg-mime) are replaced, first on PATH, by scripts
// that record their arguments, print $FAKE_OUTPUT, wait until the file $FAKE_WAIT_FOR exists (at
// most a minute) and exit with $FAKE_EXIT. The test's environment is restored after it.
class ShellHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All scripts and their argv files live under this folder.
        m_dir = TestEnvironment::TestDir();
        m_bin = m_dir / "bin";
        // /usr/bin and /bin stay after the fake folder so the scripts can still find sleep and the
        // other tools. The FAKE_ variables are cleared so one test's settings do not reach the
        // next.
        fs::create_directories(m_bin);
        ::setenv("PATH", (m_bin.string() + ":/usr/bin:/bin").c_str(), 1);
        ::unsetenv("FAKE_EXIT");
        ::unsetenv("FAKE_OUTPUT");
        ::unsetenv("FAKE_WAIT_FOR");
    }
    // Debug mode is switched off so that later tests only log when they turn it on themselves.
    void TearDown() override { DebugM::SetDebugMode(false); }

    fs::path InstallFake(const std::string& name)
    {
        const fs::path script = m_bin / name;
        // The script overwrites its argv file on every run (">"), so ArgvOf sees only the most
        // recent call. When told to wait, it first sends its own output to /dev/null.
        WriteFile(script,
                  "#!/bin/sh\n"
                  "printf '%s\\0' \"$@\" > \"" +
                      ArgvFile(name).string() +
                      "\"\n"
                      "[ -n \"$FAKE_OUTPUT\" ] && printf '%s\\n' \"$FAKE_OUTPUT\"\n"
                      "if [ -n \"$FAKE_WAIT_FOR\" ]; then exec >/dev/null 2>&1; n=0;\n"
                      "  while [ ! -e \"$FAKE_WAIT_FOR\" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done; fi\n"
                      "exit ${FAKE_EXIT:-0}\n");
        // The script must be executable for a PATH lookup to run it.
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    fs::path ArgvFile(const std::string& name) const { return m_dir / (name + ".argv"); }

    // The arguments a fake received; empty when it never ran.
    std::vector<std::string> ArgvOf(const std::string& name) const
    {
        std::vector<std::string> argv;
        const std::string bytes = ReadFile(ArgvFile(name));
        std::size_t begin = 0;
        // Every argument is followed by a NUL, so "a\0\0b\0" splits into "a", "" and "b".
        for (std::size_t nul; (nul = bytes.find('\0', begin)) != std::string::npos; begin = nul + 1)
            argv.push_back(bytes.substr(begin, nul - begin));
        return argv;
    }

    fs::path m_dir;
    fs::path m_bin;
};

std::string LogText()
{
    return ReadFile(DebugM::LogFilePath());
}

// Records the commands sent to a page, in order.
class RecordingDocument : public HtmlDocument {
public:
    // Each pair is the command id and its argument, in call order.
    std::vector<std::pair<int, std::string>> commands;
    bool failing = false;

    bool Exec(int commandId, const std::string& argument) override
    {
        // Throwing here lets a test check that MarkSelection logs a failing page and returns,
        // instead of passing the exception on.
        if (failing)
            throw std::runtime_error("the page is gone");
        commands.emplace_back(commandId, argument);
        return true;
    }
    // The remaining overrides give empty or false answers.
    std::string LocationHref() override { return {}; }
    std::string Title() override { return {}; }
    std::string Charset() override { return {}; }
    std::string SelectionHtml() override { return {}; }
    std::string SelectionText() override { return {}; }
    std::string BodyInnerHtml() override { return {}; }
    std::string BodyInnerText() override { return {}; }
    std::string HeadStyles() override { return {}; }
    std::vector<HtmlElementInfo> BodyChildren() override { return {}; }
    std::vector<HtmlLinkedElement> Images() override { return {}; }
    std::vector<HtmlLinkedElement> Links() override { return {}; }
    std::vector<HtmlLinkedElement> ImageInputs() override { return {}; }
    int ImgTagCount() override { return 0; }
    bool DesignMode() override { return false; }
    bool SetDesignMode(bool) override { return false; }
    bool ExecCommand(const std::string&, const std::string&) override { return false; }
    std::string QueryCommandValue(const std::string&) override { return {}; }
    bool QueryCommandSupported(const std::string&) override { return false; }
};

} // namespace

TEST_F(ShellHelpers, FireURLHandsTheAddressOverAsOneArgumentWithoutAShell)
{
    InstallFake("xdg-open");
    // Shell separators, command substitution, backticks, quotes and a newline: any shell that saw
    // this text would create the pwned files.
    const std::string hostile = "x; rm -rf ~ && touch " + (m_dir / "pwned").string() + " $(touch " +
                                (m_dir / "pwned2").string() + ") `id` 'q\" \n";
    EXPECT_TRUE(FireURL(hostile));
    // The whole string arrives as a single argument, byte for byte.
    EXPECT_EQ(ArgvOf("xdg-open"), std::vector<std::string>{hostile});
    EXPECT_FALSE(fs::exists(m_dir / "pwned"));
    EXPECT_FALSE(fs::exists(m_dir / "pwned2"));

    EXPECT_TRUE(FireURL("https://example.org/a b?c=1&d=2"));
    EXPECT_EQ(ArgvOf("xdg-open"), std::vector<std::string>{"https://example.org/a b?c=1&d=2"});

    // A leading "-" would be an option of xdg-open; only a relative file can start that way.
    EXPECT_TRUE(FireURL("--help.html"));
    // The address gets a "./" prefix so xdg-open reads it as a file name rather than an option.
    EXPECT_EQ(ArgvOf("xdg-open"), std::vector<std::string>{"./--help.html"});

    // An empty address is refused.
    EXPECT_FALSE(FireURL(""));
}

TEST_F(ShellHelpers, FireURLReportsFailures)
{
    InstallFake("xdg-open");
    ::setenv("FAKE_EXIT", "3", 1); // xdg-open: no handler found
    // A non-zero exit of the handler counts as a failure.
    EXPECT_FALSE(FireURL("file:///nothing"));

    // With the script removed and PATH reduced to the now empty bin folder, xdg-open cannot be
    // found at all.
    fs::remove(m_bin / "xdg-open");
    ::setenv("PATH", m_bin.c_str(), 1);
    EXPECT_FALSE(FireURL("https://example.org/"));
}

TEST_F(ShellHelpers, FireURLCountsAHandlerStillRunningAsOpened)
{
    InstallFake("xdg-open");
    const fs::path release = m_dir / "release";
    ::setenv("FAKE_WAIT_FOR", release.c_str(), 1);
    ::setenv("FAKE_EXIT", "4", 1); // fails, but only once the test has let it go
    // Waiting for the handler's end would see its failure, and only after the fake gave up waiting.
    EXPECT_TRUE(FireURL("https://example.org/"));
    // Releases the script so it exits now instead of waiting out its minute.
    WriteFile(release, "");
}

TEST_F(ShellHelpers, SendLetterPassesEveryValueAsItsOwnArgument)
{
    InstallFake("xdg-email");
    const fs::path report = m_dir / "My Note.html";
    const fs::path picture = m_dir / "-odd name.png";
    WriteFile(report, "<p>x</p>");
    WriteFile(picture, "png");
    MessageBoxScript boxes;
    // The recipients include a shell-looking string, an empty one and two addresses joined by
    // CRLF.
    const std::vector<std::string> recipients{"a@example.org", "x; rm -rf ~", "", "b@example.org\r\nc@example.org"};
    EXPECT_TRUE(SendLetter("me@example.org", "Me; rm -rf ~", recipients, "Subject \"quoted\"", "Line 1\r\nLine 2 $(id)",
                           {report.string(), picture.string()}));
    // The sender never reaches the command line: xdg-email has no place for it.
    const std::vector<std::string> expected{
        "--utf8",        "--subject", "Subject \"quoted\"", "--body", "Line 1\r\nLine 2 $(id)", "--attach",
        report.string(), "--attach",  picture.string(),     "--to",   "a@example.org",          "--to",
        "x; rm -rf ~",   "--to",      "b@example.org",      "--to",   "c@example.org"};
    // The expected order is --utf8, the subject, the body, each attachment, then each recipient.
    // The empty recipient is dropped, and the CRLF-joined one becomes two --to arguments.
    EXPECT_EQ(ArgvOf("xdg-email"), expected);
    // Success shows no message box.
    EXPECT_TRUE(boxes.Boxes().empty());

    // Empty subject and body are left out: xdg-email refuses empty values.
    EXPECT_TRUE(SendLetter("", "", {"@"}, "", "", {}));
    // With no subject, body or attachments, only --utf8 and the single recipient remain.
    EXPECT_EQ(ArgvOf("xdg-email"), (std::vector<std::string>{"--utf8", "--to", "@"}));
}

TEST_F(ShellHelpers, SendLetterShowsTheErrorBoxWhenMailCannotBeSent)
{
    MessageBoxScript boxes;
    ::setenv("PATH", m_bin.c_str(), 1); // no xdg-email at all
    // Each failure, whether the program is missing or exits non-zero, shows one box.
    EXPECT_FALSE(SendLetter("", "", {"a@example.org"}, "s", "b", {}));

    InstallFake("xdg-email");
    ::setenv("FAKE_EXIT", "2", 1); // an attachment is missing
    EXPECT_FALSE(SendLetter("", "", {"a@example.org"}, "s", "b", {"/nonexistent"}));

    const auto shown = boxes.Boxes();
    // Two failures give two boxes, identical and without an owner window.
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown) {
        EXPECT_EQ(box.text, "Error with Simple MAPI configuration.\r\nMail can not be sent.");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.flags, MB_OK | MB_ICONERROR);
        EXPECT_EQ(box.owner, nullptr);
    }
}

// Through the real xdg-email with a recording mail program: hostile recipients stay recipients.
TEST_F(ShellHelpers, SendLetterThroughXdgEmailKeepsRecipientsOutOfItsOptions)
{
    // This test needs the system's xdg-email and is skipped where it is absent.
    if (!fs::exists("/usr/bin/xdg-email"))
        GTEST_SKIP() << "xdg-email is not installed";
    // The script records the one argument that xdg-email passes to the mail program named by
    // MAILER.
    const fs::path mailer = InstallFake("fake-mailer");
    ::setenv("MAILER", mailer.c_str(), 1);
    const fs::path secret = m_dir / "secret.txt";
    const fs::path note = m_dir / "note.html";
    WriteFile(secret, "secret");
    WriteFile(note, "<p>note</p>");
    MessageBoxScript boxes;
    // "--attach" and the secret's path are given as recipients; they must not turn into an attach
    // option.
    EXPECT_TRUE(
        SendLetter("", "", {"a@example.org", "--attach", secret.string()}, "Hi & bye", "Body", {note.string()}));
    ::unsetenv("MAILER");

    const std::vector<std::string> argv = ArgvOf("fake-mailer");
    ASSERT_EQ(argv.size(), 1u);
    const std::string& mailto = argv[0];
    // rfind at position 0 checks that the string starts with "mailto:?".
    EXPECT_EQ(mailto.rfind("mailto:?", 0), 0u) << mailto;
    EXPECT_NE(mailto.find("subject=Hi%20%26%20bye"), std::string::npos) << mailto;
    EXPECT_NE(mailto.find("to=a@example.org"), std::string::npos) << mailto;
    // The would-be option ends up as an address.
    EXPECT_NE(mailto.find("to=--attach"), std::string::npos) << mailto;
    const std::size_t attach = mailto.find("attach=");
    ASSERT_NE(attach, std::string::npos) << mailto;
    // A second search after the first hit finds no further attach= field. So only the note is
    // attached, and the secret is not.
    EXPECT_EQ(mailto.find("attach=", attach + 1), std::string::npos) << mailto;
    EXPECT_NE(mailto.find("note.html", attach), std::string::npos) << mailto;
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ShellHelpers, ProgramAssociationFromTheRegistryIsCleaned)
{
    TRegistry classes(Hive::ClassesRoot);
    // Pairs of a stored command line and the expected program. A quoted program loses its quotes
    // and everything after it. "%1", with or without quotes, is dropped. Trailing spaces go, while
    // other words stay.
    const std::pair<const char*, const char*> commands[] = {
        {"\"/opt/Office 11/WINWORD.EXE\" /n \"%1\"", "/opt/Office 11/WINWORD.EXE"},
        {"/usr/bin/abiword %1", "/usr/bin/abiword"},
        {"/usr/bin/abiword \"%1\"", "/usr/bin/abiword"},
        {"\"/opt/x y/prog\"", "/opt/x y/prog"},
        {"/usr/bin/prog --new-window   ", "/usr/bin/prog --new-window"},
    };
    int n = 0;
    for (const auto& [command, expected] : commands) {
        // A fresh extension per case (.t0, .t1, ...) keeps the cases apart.
        const std::string name = ".t" + std::to_string(n++);
        ASSERT_TRUE(classes.OpenKey(name + "\\shell\\open\\command", true));
        classes.WriteString("", command);
        classes.CloseKey();
        EXPECT_EQ(GetProgramAssociation(name), expected) << command;
    }

    // An extension naming its class.
    ASSERT_TRUE(classes.OpenKey(".doc", true));
    classes.WriteString("", "Word.Document.8");
    ASSERT_TRUE(classes.OpenKey("\\Word.Document.8\\shell\\open\\command", true));
    classes.WriteString("", "\"/opt/Office/WINWORD.EXE\" /n /dde");
    classes.CloseKey();
    InstallFake("xdg-mime");
    // The extension's default value names a class, and that class's command gives the program; the
    // class name also works on its own.
    EXPECT_EQ(GetProgramAssociation(".doc"), "/opt/Office/WINWORD.EXE");
    EXPECT_EQ(GetProgramAssociation("Word.Document.8"), "/opt/Office/WINWORD.EXE");
    EXPECT_FALSE(fs::exists(ArgvFile("xdg-mime"))); // the registry answered
}

TEST_F(ShellHelpers, ProgramAssociationFallsBackToTheDesktopDefault)
{
    InstallFake("xdg-mime");
    // The entry's Exec line gives the program: the quoted path without its quotes, with the option
    // and %U left off.
    WriteFile(Root() / "data/applications/fake-writer.desktop", "[Desktop Entry]\nType=Application\nName=Fake Writer\n"
                                                                "Exec=\"/opt/Fake Writer/fw\" --new %U\n");
    ::setenv("FAKE_OUTPUT", "fake-writer.desktop", 1);
    EXPECT_EQ(GetProgramAssociation(".odt"), "/opt/Fake Writer/fw");
    // .odt is mapped to its MIME type before xdg-mime is asked for the default handler.
    EXPECT_EQ(ArgvOf("xdg-mime"),
              (std::vector<std::string>{"query", "default", "application/vnd.oasis.opendocument.text"}));

    ::setenv("FAKE_OUTPUT", "../../../fake-writer.desktop", 1);
    // A reply that climbs out of the applications folder with "../" yields no program.
    EXPECT_EQ(GetProgramAssociation(".odt"), "");
    ::setenv("FAKE_OUTPUT", "", 1); // nothing registered
    EXPECT_EQ(GetProgramAssociation(".odt"), "");
    ::setenv("FAKE_OUTPUT", "missing.desktop", 1);
    EXPECT_EQ(GetProgramAssociation(".odt"), "");

    // A class name has no MIME type, an unknown extension none worth asking about.
    fs::remove(ArgvFile("xdg-mime"));
    // The argv file was removed above, so the final check proves that none of these three lookups
    // ran xdg-mime.
    EXPECT_EQ(GetProgramAssociation("htmlfile"), "");
    EXPECT_EQ(GetProgramAssociation(".zz-nothing-known"), "");
    EXPECT_EQ(GetProgramAssociation(""), "");
    EXPECT_FALSE(fs::exists(ArgvFile("xdg-mime")));
}

TEST_F(ShellHelpers, FoldersAndFileInformation)
{
    // The temp folder lies under the test root's runtime folder and exists after the call.
    EXPECT_EQ(GetWindowsTempFolder(), (Root() / "runtime/vellumry").string());
    EXPECT_TRUE(fs::is_directory(GetWindowsTempFolder()));
    EXPECT_EQ(GetDesktopFolder(), (Root() / "home/Desktop").string());

    const fs::path file = m_dir / "notes/Tips.html";
    // Five bytes are written, so Size is 5.
    WriteFile(file, "12345");
    const auto info = GetFileInformation(file.string());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Name, "Tips.html");
    EXPECT_EQ(info->Size, 5);
    // A plain file carries the archive attribute.
    EXPECT_EQ(info->Attr, faArchive);
    EXPECT_EQ(info->Time, FileGetTime(file.string()));
    // LastWriteTime is a day-number double, so 1/24 of a day allows an hour of slack.
    EXPECT_NEAR(info->LastWriteTime, RegionalFormats::Now(), 1.0 / 24);

    // The trailing slash does not leave the name empty: the folder's own name is reported.
    const auto folder = GetFileInformation((m_dir / "notes/").string());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Name, "notes");
    EXPECT_EQ(folder->Attr, faDirectory);

    WriteFile(m_dir / "notes/.hidden", "");
    const auto hidden = GetFileInformation((m_dir / "notes/.hidden").string());
    ASSERT_TRUE(hidden);
    // A name starting with a dot counts as hidden.
    EXPECT_EQ(hidden->Attr, faArchive | faHidden);

    if (::geteuid() != 0) { // root may write anything
        ::chmod(file.c_str(), 0444);
        // Mode 0444 removes write permission, which shows up as read-only.
        EXPECT_EQ(GetFileInformation(file.string())->Attr, faArchive | faReadOnly);
    }
}

TEST_F(ShellHelpers, MissingFileInformationIsALoggedFailure)
{
    DebugM::SetDebugMode(true);
    // A missing path and an empty path both fail and leave a log line naming the helper.
    EXPECT_FALSE(GetFileInformation((m_dir / "no such file").string()));
    EXPECT_FALSE(GetFileInformation(""));
    EXPECT_NE(LogText().find(",Info: ReportUtils.GetFileInformation,Msg: "), std::string::npos) << LogText();
}

TEST_F(ShellHelpers, CopyWithShellCopiesFilesAndFolders)
{
    const fs::path store = m_dir / "store";
    WriteFile(store / "a.html", "A");
    WriteFile(store / "a.files/img/1.png", "1");
    WriteFile(store / "a.files/2.png", "2");
    fs::create_directories(store / "target");

    // File to a new name, creating missing folders; file into an existing folder.
    EXPECT_TRUE(CopyWithShell((store / "a.html").string(), (store / "new/b.html").string()));
    // The copy created the missing folder "new" on its way.
    EXPECT_EQ(ReadFile(store / "new/b.html"), "A");
    // A trailing slash on an existing folder copies into it, under the source's name.
    EXPECT_TRUE(CopyWithShell((store / "a.html").string(), (store / "target/").string()));
    EXPECT_EQ(ReadFile(store / "target/a.html"), "A");

    // Folder to a new name; folder into an existing folder.
    EXPECT_TRUE(CopyWithShell((store / "a.files").string(), (store / "b.files").string()));
    EXPECT_EQ(ReadFile(store / "b.files/img/1.png"), "1");
    EXPECT_EQ(ReadFile(store / "b.files/2.png"), "2");
    // A folder copied into an existing folder lands as target/a.files.
    EXPECT_TRUE(CopyWithShell((store / "a.files/").string(), (store / "target").string()));
    EXPECT_EQ(ReadFile(store / "target/a.files/img/1.png"), "1");

    // Nothing is overwritten: a single file fails, a folder copy keeps what is there.
    WriteFile(store / "keep.html", "mine");
    // An existing file at the target makes a single-file copy fail, and the file keeps its
    // content.
    EXPECT_FALSE(CopyWithShell((store / "a.html").string(), (store / "keep.html").string()));
    EXPECT_EQ(ReadFile(store / "keep.html"), "mine");
    fs::create_directories(store / "d");
    WriteFile(store / "d/a.files/2.png", "mine");
    // Merging into an existing tree succeeds, but it leaves existing files alone and adds only
    // what is missing.
    EXPECT_TRUE(CopyWithShell((store / "a.files").string(), (store / "d").string()));
    EXPECT_EQ(ReadFile(store / "d/a.files/2.png"), "mine");
    EXPECT_EQ(ReadFile(store / "d/a.files/img/1.png"), "1");

    // Never into itself, never from nothing.
    EXPECT_FALSE(CopyWithShell((store / "a.files").string(), (store / "a.files/img").string()));
    EXPECT_FALSE(CopyWithShell(store.string(), (store / "a.files/deeper/x").string()));
    EXPECT_FALSE(fs::exists(store / "a.files/img/a.files"));
    EXPECT_FALSE(fs::exists(store / "a.files/deeper"));
    // Missing and empty sources fail without creating the target.
    EXPECT_FALSE(CopyWithShell((store / "missing").string(), (store / "x").string()));
    EXPECT_FALSE(CopyWithShell("", (store / "x").string()));
    EXPECT_FALSE(fs::exists(store / "x"));
}

TEST_F(ShellHelpers, MarkSelectionSendsTextColourBackgroundThenClearsTheSelection)
{
    using Doc = HtmlDocument;
    RecordingDocument page;
    // The first number is the background and the second the text colour, each with red in the
    // lowest byte. 0x0000FFFF has red FF, green FF and blue 00, so it is sent as "FFFF00", and 0
    // is sent as "000000".
    ReportUtils::MarkSelection(&page, 0x0000FFFF, 0);
    const std::vector<std::pair<int, std::string>> expected{
        {Doc::CmdForeColor, "000000"}, {Doc::CmdBackColor, "FFFF00"}, {Doc::CmdClearSelection, ""}};
    EXPECT_EQ(page.commands, expected);

    page.commands.clear();
    // Text 0x000000FF is red only and is sent as "FF0000"; the highlight value is turned into a
    // fixed colour before it is sent.
    ReportUtils::MarkSelection(&page, static_cast<std::int32_t>(0xFF00000D), 0x000000FF); // highlight, red
    const std::vector<std::pair<int, std::string>> system{
        {Doc::CmdForeColor, "FF0000"}, {Doc::CmdBackColor, "0078D7"}, {Doc::CmdClearSelection, ""}};
    EXPECT_EQ(page.commands, system);

    // Without a page there is nothing to mark and nothing went wrong; a failing page is logged.
    DebugM::SetDebugMode(true);
    // A null page is no error, so the log file is never created.
    ReportUtils::MarkSelection(nullptr, 0x0000FFFF, 0);
    EXPECT_FALSE(fs::exists(DebugM::LogFilePath()));
    page.failing = true;
    // The page throws; the call still returns and the failure lands in the log.
    ReportUtils::MarkSelection(&page, 0x0000FFFF, 0);
    EXPECT_NE(LogText().find(",Info: ReportUtils.MarkSelection,Msg: "), std::string::npos) << LogText();
}
