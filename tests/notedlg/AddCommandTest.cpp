/*
 * Runs the vellumry add command as a child process and checks what it leaves behind: its exit
 * status, the note path it prints, the files under the store in home/Documents/My Notes, and the
 * settings it records. The AddCommand fixture points HOME and VELLUMRY_REGISTRY at a fresh test
 * directory in SetUp. All commands of one test therefore share one store and registry, while
 * separate tests never do. The cases cover pictures and the info block, append modes, plain text
 * and foreign charsets, refused input with status 2, turning titles into file names, and files
 * taken as if dropped.
 */
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "core/ReportUtils.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using TestEnvironment::ShellQuoted;

namespace {
// Holds the child's exit status and its standard output only; stderr never reaches out, so
// comparing out with a path plus newline is exact.
struct CommandRun {
    int status;
    std::string out;
};

// Runs the command line with the test's private HOME and registry; stderr goes to the test log.
CommandRun Vellumry(const std::string& arguments)
{
    // Arguments enter the shell line as they stand, so callers pass paths through ShellQuoted
    // where they may hold blanks or quotes.
    const auto run = TestEnvironment::RunCommand(TestEnvironment::VellumryCommand() + " " + arguments);
    return {run.status, run.output};
}

// Each test gets its own home and registry, so that one test's settings never steer another's.
class AddCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path root = TestEnvironment::TestDir();
        // Documents is created up front, and Store() names a folder beneath it; the variables set
        // next are inherited by every command this test runs.
        fs::create_directories(root / "home/Documents");
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("VELLUMRY_REGISTRY", (root / "registry.sqlite").c_str(), 1);
        // Kept so that Store() and the symlink case in the title test work under the same root
        // that SetUp exported.
        m_root = root;
    }
    // With no FolderToStore set, this is the store the tests expect the command to write into
    // under the HOME exported above.
    std::string Store() const { return (m_root / "home/Documents/My Notes").string(); }

    fs::path m_root;
};
} // namespace

// A page on disk links a picture served over loopback, so one add exercises downloading, the
// folder option, comments and the info block together.
TEST_F(AddCommand, SavesAPageWithItsImagesAndInfoBlock)
{
    auto server = LoopbackServer::Http();
    ASSERT_TRUE(server.Available());
    const fs::path page = TestEnvironment::Root() / "page.html";
    TestEnvironment::WriteFile(page, "<html><head><title>Bird migration</title></head><body><h1>Birds</h1>"
                                     "<img src=\"" +
                                         server.Url("/file/swallow.jpg") + "\"></body></html>");
    // The folder is a two-level path inside the store, and --comments is expected back in the info
    // block's Comments field.
    const CommandRun run = Vellumry("add --folder Nature/Birds --comments 'seen in May' " + ShellQuoted(page.string()));
    ASSERT_EQ(run.status, 0);
    // The note's file name comes from the page's title element, and it sits in the requested
    // folder under the store.
    const std::string note = Store() + "/Nature/Birds/Bird migration.html";
    EXPECT_EQ(run.out, note + "\n");
    // The picture's size shows that it was downloaded whole into the note's companion folder,
    // which is named after the note with .files.
    EXPECT_EQ(fs::file_size(Store() + "/Nature/Birds/Bird migration.files/swallow.jpg"), 20480u);

    ReportUtils::NodeInfo info;
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(note, info, false));
    EXPECT_EQ(info.OriginalTitle, u"Bird migration");
    EXPECT_EQ(info.OriginalURL, u"file://" + std::u16string(page.u16string()));
    EXPECT_EQ(info.Comments, u"seen in May");
    // A successful add with --folder appends that folder to the recent-folders list, and it ends
    // up as the last entry.
    EXPECT_EQ(ReportUtils::GetRecentFolders().back(), "Nature/Birds");
}

// Two pages share the title Tips, so the name clash and the append behaviour show up in the
// printed paths.
TEST_F(AddCommand, AppendModesDecideBetweenNewNotesAndAppending)
{
    const fs::path first = TestEnvironment::Root() / "a.html";
    const fs::path second = TestEnvironment::Root() / "b.html";
    TestEnvironment::WriteFile(first, "<title>Tips</title><p>first capture</p>");
    TestEnvironment::WriteFile(second, "<title>Tips</title><p>second capture</p>");

    // Mode 0 always creates a new note, and without --folder it lands in About music. The first
    // run writes Tips.html, so the second one becomes Tips-1.html.
    ASSERT_EQ(Vellumry("add --mode 0 " + ShellQuoted(first.string())).status, 0);
    EXPECT_EQ(Vellumry("add --mode 0 " + ShellQuoted(second.string())).out, Store() + "/About music/Tips-1.html\n");
    // Always appending: the next capture goes into the previous note, Tips-1.
    EXPECT_EQ(Vellumry("add --mode 3 --url http://other.test/ " + ShellQuoted(first.string())).out,
              Store() + "/About music/Tips-1.html\n");
    const std::string appended = TestEnvironment::ReadFile(Store() + "/About music/Tips-1.html");
    // The appended capture follows the text already in the note, so the older "second capture"
    // comes before the newly added "first capture".
    EXPECT_LT(appended.find("second capture"), appended.find("first capture"));
    // The --mode value given on the command line is stored as the AutoAppendNoteMode setting and
    // can be read back.
    EXPECT_EQ(Vellumry("settings --get AutoAppendNoteMode").out, "3\n");
}

TEST_F(AddCommand, TextAndCharsetsAreKept)
{
    const fs::path text = TestEnvironment::Root() / "plain.txt";
    TestEnvironment::WriteFile(text, "if a < b && c\nthen done\n");
    // --title overrides the name, so the note is Rule.html, and a .txt source is taken as plain
    // text.
    const CommandRun plain = Vellumry("add --mode 0 --title Rule " + ShellQuoted(text.string()));
    ASSERT_EQ(plain.status, 0);
    // Plain text is HTML-escaped, and each newline becomes a br tag; for example, < and & turn
    // into their entity forms.
    EXPECT_NE(TestEnvironment::ReadFile(Store() + "/About music/Rule.html").find("if a &lt; b &amp;&amp; c<br>"),
              std::string::npos);

    const fs::path cyrillic = TestEnvironment::Root() / "ru.html";
    TestEnvironment::WriteFile(cyrillic, "<meta charset=windows-1251><title>\xCD\xEE\xE2\xEE\xF1\xF2\xE8</title>"
                                         "<p>\xD2\xE5\xEA\xF1\xF2</p>");
    // The page declares windows-1251, and its title bytes are not UTF-8.
    ASSERT_EQ(Vellumry("add --mode 0 " + ShellQuoted(cyrillic.string())).status, 0);
    // The note's file name is the title converted to UTF-8, while the checks below show that the
    // body keeps its original bytes and a matching charset declaration.
    const std::string saved = TestEnvironment::ReadFile(
        Store() + "/About music/\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8.html");
    EXPECT_NE(saved.find("CHARSET=windows-1251"), std::string::npos);
    EXPECT_NE(saved.find("<p>\xD2\xE5\xEA\xF1\xF2</p>"), std::string::npos);
}

TEST_F(AddCommand, BadInputIsRefusedAndWritesNothing)
{
    const fs::path page = TestEnvironment::Root() / "p.html";
    TestEnvironment::WriteFile(page, "<p>x</p>");
    // In order: no source, a mode outside the accepted values, a folder climbing out with .., an
    // absolute folder, a missing file, an address on port 1 where nothing is expected to listen,
    // and --title with no value.
    for (const std::string& args : std::vector<std::string>{
             std::string("add"), "add --mode 7 " + page.string(), "add --folder ../out " + page.string(),
             "add --folder /etc " + page.string(), std::string("add /no/such/file.html"),
             std::string("add http://127.0.0.1:1/refused.html"), std::string("add --title")}) {
        EXPECT_EQ(Vellumry(args).status, 2) << args;
    }
    // None of the refused runs may create anything, neither outside the store nor a note named
    // after the page's file.
    EXPECT_FALSE(fs::exists(TestEnvironment::Root() / "out"));
    EXPECT_FALSE(fs::exists(Store() + "/About music/p.html"));
}

TEST_F(AddCommand, TitlesBecomeVisibleNamesThatFitTheFileSystem)
{
    const fs::path page = TestEnvironment::Root() / "p.html";
    TestEnvironment::WriteFile(page, "<p>x</p>");
    std::string cjk;
    // Each of the three-byte sequences counts as one character, so the title is 270 bytes long.
    for (int i = 0; i < 90; ++i)
        cjk += "\xE6\xBC\xA2"; // 90 CJK characters, 270 bytes
    struct Case {
        std::string title;
        std::string name;
    };
    // A leading dot becomes an underscore, so ".." gives "__". The 270-byte title is cut to 240
    // bytes, which is a whole number of three-byte characters, and repeating it in the same Long
    // folder adds -1.
    for (const Case& c : {Case{".NET 8 release notes", "_NET 8 release notes"}, Case{"..", "__"},
                          Case{cjk, cjk.substr(0, 240)}, Case{cjk, cjk.substr(0, 240) + "-1"},
                          // a Latin-1 shell's title: the stray byte is replaced, the name stays UTF-8
                          Case{"Caf\xE9 menu", "Caf\xEF\xBF\xBD menu"}}) {
        // Mode 0 makes each run create a new note, so a repeated title collides with the earlier
        // file instead of being appended.
        const CommandRun run =
            Vellumry("add --mode 0 --folder Long --title " + ShellQuoted(c.title) + " " + ShellQuoted(page.string()));
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.out, Store() + "/Long/" + c.name + ".html\n");
        EXPECT_TRUE(fs::is_regular_file(Store() + "/Long/" + c.name + ".html")) << c.name;
    }
    // A folder that leads out of the store through a link is refused like "../out".
    fs::create_directories(m_root / "elsewhere");
    // The link sits inside the store, but its target lies outside it, so the folder check must
    // look at where the path really leads.
    fs::create_directory_symlink(m_root / "elsewhere", Store() + "/Escape");
    EXPECT_EQ(Vellumry("add --folder Escape " + ShellQuoted(page.string())).status, 2);
    // The refused run must not have written anything through the link.
    EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
}

TEST_F(AddCommand, FilesTakenAsIfDroppedUseTheDropTarget)
{
    const fs::path mail = TestEnvironment::Root() / "message.eml";
    // A raw message with headers, an RFC 2047 encoded Subject and an HTML body; --from takes it as
    // if it had been dropped.
    TestEnvironment::WriteFile(mail, "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\n"
                                     "Subject: =?ISO-8859-1?Q?Caf=E9_plans?=\r\nMIME-Version: 1.0\r\n"
                                     "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Meet at <b>noon</b>.</p>\r\n");
    const CommandRun run = Vellumry("add --mode 0 --from " + ShellQuoted(mail.string()));
    ASSERT_EQ(run.status, 0);
    // The encoded Subject becomes the title, and so the file name, in UTF-8, with the underscore
    // read as a blank.
    EXPECT_EQ(run.out, Store() + "/About music/Caf\xC3\xA9 plans.html\n");
    const std::string note = TestEnvironment::ReadFile(Store() + "/About music/Caf\xC3\xA9 plans.html");
    EXPECT_NE(note.find("<b>noon</b>"), std::string::npos);
    EXPECT_NE(note.find("ann@example.org"), std::string::npos) << "the header table goes with the message";

    const fs::path junk = TestEnvironment::Root() / "junk.eml";
    TestEnvironment::WriteFile(junk, "no headers, no html");
    // A .eml file with no headers and no HTML is refused with status 2, the same status as the
    // other bad input.
    EXPECT_EQ(Vellumry("add --from " + ShellQuoted(junk.string())).status, 2);
}
