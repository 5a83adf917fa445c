/*
 * Drives the built vellumry program through a shell, one process per call, and checks what its
 * tree, info, settings, help, report and add commands print, return and leave in the store and the
 * registry. Every test here uses the CommandLine fixture, which gives it a fresh folder, deletes
 * the settings key and points FolderToStore at a Store folder inside that fresh folder, so
 * settings read later see only what that test wrote. Notes are built as raw bytes with NoteBytes
 * and written straight into the store. Exit code 0 means done, 1 means nothing was found, and 2
 * means a usage or settings error. Standard error is captured to a file and read back.
 */
#include "CoreTestSupport.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "platform/Registry.h"

using TestEnvironment::ReadFile;
using TestEnvironment::ShellQuoted;
using TestEnvironment::WriteFile;
namespace fs = std::filesystem;

namespace {
// The exit status and both output streams of one run.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the built program in the C locale with the test's private HOME, XDG folders and registry.
Result Vellumry(const std::vector<std::string>& args)
{
    const fs::path program = TestEnvironment::BinaryDir() / "apps/vellumry/vellumry";
    // All calls share one stderr file, so each run overwrites the errors of the one before it.
    const fs::path errFile = TestEnvironment::Root() / "stderr.txt";
    // The tree order checked below depends on the C locale, where names sort by bytes.
    std::string command = "LC_ALL=C " + ShellQuoted(program.string());
    for (const auto& a : args)
        command += " " + ShellQuoted(a);
    const auto run = TestEnvironment::RunCommand(command + " 2>" + ShellQuoted(errFile.string()));
    return {run.status, run.output, ReadFile(errFile)};
}

// Builds a note file the way the store holds one: warning line, begin marker, a one-line NOTE
// element, end marker, each ending in CR LF, then the page. url and comments are pasted in as they
// stand, so callers pass text that is already escaped, such as "&amp;".
std::string NoteBytes(const std::string& url, const std::string& comments, const std::string& page)
{
    return std::string(ReportUtils::NoteInfoWarning) + "\r\n" + std::string(ReportUtils::NoteInfoBegin) +
           "\r\n<NOTE><ORIGINAL_TITLE>t</ORIGINAL_TITLE><ORIGINAL_URL>" + url +
           "</ORIGINAL_URL><TITLE>t</TITLE><DATE>12/31/03</DATE><TIME>14:05:33</TIME><COMMENTS>" + comments +
           "</COMMENTS></NOTE>\r\n" + std::string(ReportUtils::NoteInfoEnd) + "\r\n" + page;
}

class CommandLine : public CoreTest::StoreFixture {
protected:
    void SetUp() override
    {
        CoreTest::StoreFixture::SetUp();
        TRegistry reg;
        // Removes settings left by an earlier test before this one writes its own.
        reg.DeleteKey(TOptions::RegistryKey);
        // m_store ends in "/". The setting is written without it, because substr drops the last
        // character, and the listing is expected to show it with the slash again.
        m_store = (Dir() / "Store").string() + "/";
        ASSERT_EQ(Vellumry({"settings", "--set", "FolderToStore=" + m_store.substr(0, m_store.size() - 1)}).code, 0);
    }
    std::string m_store;
};
} // namespace

TEST_F(CommandLine, TreeListsFoldersAndNotesInTreeOrder)
{
    // The 300-byte and 100-byte pages make the notes differ in size for the sorting check.
    // plain.html has no info block. Neither the Pics.files folder nor root.html at the store root
    // shows up in either listing.
    WriteFile(m_store + "Beta/n2.html", NoteBytes("http://b/", "", std::string(300, 'x')));
    WriteFile(m_store + "Beta/a1.html", NoteBytes("http://a/", "", std::string(100, 'x')));
    WriteFile(m_store + "Beta/plain.html", "<p>no block</p>\n");
    WriteFile(m_store + "Beta/Pics.files/img.png", "png");
    WriteFile(m_store + "alpha/Sub/deep.html", NoteBytes("", "", ""));
    WriteFile(m_store + "root.html", NoteBytes("http://root/", "", ""));
    // The stamp is taken first so the test can prove that listing with --notes does not add a
    // block to a page that lacks one.
    const auto plainBefore = CoreTest::Stamp(m_store + "Beta/plain.html");

    // In the C locale the name order is byte order, so "Beta" comes before "alpha".
    Result r = Vellumry({"tree", "--notes"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Each note line holds the name, a tab, the date and time, a tab and the URL. A page without a
    // block keeps both fields empty. Folders end in "/" and nest by two spaces.
    EXPECT_EQ(r.out, "Beta/\n"
                     "  a1\t12/31/03 14:05:33\thttp://a/\n"
                     "  n2\t12/31/03 14:05:33\thttp://b/\n"
                     "  plain\t\t\n"
                     "alpha/\n"
                     "  Sub/\n"
                     "    deep\t12/31/03 14:05:33\t\n");
    EXPECT_EQ(CoreTest::Stamp(m_store + "Beta/plain.html"), plainBefore) << "listing wrote into a note";

    r = Vellumry({"tree"});
    EXPECT_EQ(r.code, 0);
    // Without --notes only folders are printed.
    EXPECT_EQ(r.out, "Beta/\nalpha/\n  Sub/\n");

    // By size, largest first.
    ASSERT_EQ(Vellumry({"settings", "--set", "NoteSortingMode=1"}).code, 0);
    ASSERT_EQ(Vellumry({"settings", "--set", "InversedSorting=1"}).code, 0);
    r = Vellumry({"tree", "--notes"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(
        r.out.find("Beta/\n  n2\t12/31/03 14:05:33\thttp://b/\n  a1\t12/31/03 14:05:33\thttp://a/\n  plain\t\t\n"),
        std::string::npos)
        << r.out;

    // An unknown option is a usage error.
    EXPECT_EQ(Vellumry({"tree", "--bogus"}).code, 2);
}

TEST_F(CommandLine, TreeOfAnEmptyStoreFindsNothing)
{
    // A store with no folders and no notes gives status 1 and prints nothing.
    const Result r = Vellumry({"tree", "--notes"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(CommandLine, InfoShowsTheFieldsOfANoteOrFolder)
{
    // URL and comments are stored XML-escaped, and the comments hold a CR LF. info prints them
    // unescaped, with the line break shown as a literal "\n" so that each field stays on one line.
    WriteFile(m_store + "Work/Report.html", NoteBytes("http://x/?a=1&amp;b=2", "two\r\nlines &amp; more", "<p/>"));
    Result r = Vellumry({"info", m_store + "Work/Report.html"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Name: Report\n"
                     "OriginalURL: http://x/?a=1&b=2\n"
                     "OriginalTitle: t\n"
                     "Comments: two\\nlines & more\n"
                     "DateTime: 12/31/03 14:05:33\n"
                     "IsFolder: 0\n");

    r = Vellumry({"info", m_store + "Work/"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Name: Work\n"), std::string::npos);
    EXPECT_NE(r.out.find("IsFolder: 1\n"), std::string::npos);

    WriteFile(m_store + "Work/Bare.html", "<p>bare</p>\n");
    // Without --create a page without a block gives 1 and is left untouched. With --create a block
    // is written, with the file name as TITLE and "Unknown site" as the original title.
    r = Vellumry({"info", m_store + "Work/Bare.html"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ReadFile(m_store + "Work/Bare.html"), "<p>bare</p>\n");
    r = Vellumry({"info", m_store + "Work/Bare.html", "--create"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("OriginalTitle: Unknown site\n"), std::string::npos);
    EXPECT_NE(ReadFile(m_store + "Work/Bare.html").find("<TITLE>Bare</TITLE>"), std::string::npos);

    EXPECT_EQ(Vellumry({"info", m_store + "Work/None.html"}).code, 1);
    // A usage error writes exactly one stderr line, starting with "vellumry: "; too few or too
    // many paths both count.
    r = Vellumry({"info"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("vellumry: ", 0), 0u);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(Vellumry({"info", "a", "b"}).code, 2);
}

TEST_F(CommandLine, SettingsAreListedReadAndChanged)
{
    Result r = Vellumry({"settings"});
    EXPECT_EQ(r.code, 0);
    // One NAME=VALUE line per setting, 31 in all. The listing starts with these four in a fixed
    // order that is not alphabetical.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 31);
    EXPECT_EQ(r.out.rfind("AutoAppendNoteMode=1\nExportWizardMode=0\nMarkColor=0\nMarkBgColor=65535\n", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("\nFolderToStore=" + m_store + "\n"), std::string::npos) << "a folder gains its \"/\"";

    // Setting names match without regard to case. A hex value is accepted, stored as 255 and read
    // back in decimal.
    r = Vellumry({"settings", "--get", "markbgcolor"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "65535\n");
    EXPECT_EQ(Vellumry({"settings", "--set", "MarkBgColor=0xFF"}).code, 0);
    EXPECT_EQ(Vellumry({"settings", "--get", "MarkBgColor"}).out, "255\n");
    EXPECT_EQ(Vellumry({"settings", "--set", "DefFolder=Work/Drafts"}).code, 0);
    // Checked straight in the registry: DefFolder is kept as a string and MarkBgColor as an
    // integer.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TOptions::RegistryKey, false));
    EXPECT_EQ(reg.ReadString("DefFolder"), "Work/Drafts");
    EXPECT_EQ(reg.ReadInteger("MarkBgColor"), 255);

    struct Bad {
        std::vector<std::string> args;
    };
    // Each of these is refused with 2 and an error starting with "vellumry: settings: ": AppPath,
    // which cannot be set, unknown names, --get without a name, a value ShowHints does not accept,
    // an out-of-range mode, trailing characters after a number, an entry without "=", a newline in
    // a value, and an unknown option.
    for (const Bad& b :
         {Bad{{"settings", "--set", "AppPath=/x/"}}, Bad{{"settings", "--set", "Nope=1"}},
          Bad{{"settings", "--get", "Nope"}}, Bad{{"settings", "--get"}}, Bad{{"settings", "--set", "ShowHints=maybe"}},
          Bad{{"settings", "--set", "AutoAppendNoteMode=4"}}, Bad{{"settings", "--set", "MarkColor=12abc"}},
          Bad{{"settings", "--set", "NoValue"}}, Bad{{"settings", "--set", "DefFolder=a\nb"}},
          Bad{{"settings", "--frob"}}}) {
        r = Vellumry(b.args);
        EXPECT_EQ(r.code, 2) << b.args.back();
        EXPECT_EQ(r.err.rfind("vellumry: settings: ", 0), 0u) << r.err;
    }
    // None of the refused calls changed the value set before.
    EXPECT_EQ(reg.ReadString("DefFolder"), "Work/Drafts");

    // A folder every later capture would refuse is refused when set.
    for (const char* folder : {"../../x", "/tmp/x", "Work/../../x", "./Work", ""}) {
        r = Vellumry({"settings", "--set", std::string("DefFolder=") + folder});
        EXPECT_EQ(r.code, 2) << folder;
        EXPECT_NE(r.err.find("DefFolder must be a folder inside the store"), std::string::npos) << r.err;
    }
    EXPECT_EQ(reg.ReadString("DefFolder"), "Work/Drafts");

    // A value of the wrong type is named and left as it is; the others are still read and changed,
    // and setting that value itself replaces it.
    reg.WriteString("NoteSortingMode", "two");
    // Setting another name still works. The bad value is named on stderr but not replaced.
    r = Vellumry({"settings", "--set", "FromName=X"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("NoteSortingMode: stored as REG_SZ where a number (REG_DWORD) is expected"), std::string::npos)
        << r.err;
    EXPECT_EQ(reg.ReadString("FromName"), "X");
    EXPECT_EQ(reg.ReadString("NoteSortingMode"), "two");
    // The full listing leaves the bad value out and returns 2 while still printing the rest.
    // Reading it alone fails, and setting it anew replaces it, after which the listing returns 0
    // again.
    r = Vellumry({"settings"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out.find("NoteSortingMode="), std::string::npos);
    EXPECT_NE(r.out.find("\nFromName=X\n"), std::string::npos);
    EXPECT_EQ(Vellumry({"settings", "--get", "NoteSortingMode"}).code, 2);
    EXPECT_EQ(Vellumry({"settings", "--set", "NoteSortingMode=2"}).code, 0);
    EXPECT_EQ(reg.ReadInteger("NoteSortingMode"), 2);
    EXPECT_EQ(Vellumry({"settings"}).code, 0);
}

TEST_F(CommandLine, EveryCommandDescribesItselfAndEveryProgramTellsItsVersion)
{
    const fs::path bin = TestEnvironment::BinaryDir();
    // Each command is asked for help in three ways, and each must exit 0 and print usage starting
    // with "Usage: vellumry " and the command name.
    for (const std::string& command : {"add", "info", "report", "search", "settings", "tree", "registry"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "-h"},
              std::vector<std::string>{"help", command}}) {
            const Result r = Vellumry(args);
            EXPECT_EQ(r.code, 0) << args[0] << ' ' << args[1] << ": " << r.err;
            EXPECT_EQ(r.out.rfind("Usage: vellumry " + command, 0), 0u) << r.out;
        }
    }
    // --help stands for itself also after other arguments; after "--" it is a search word.
    EXPECT_EQ(Vellumry({"add", "--folder", "Work", "--help"}).code, 0);
    EXPECT_EQ(Vellumry({"search", "--", "--help"}).out.find("Usage:"), std::string::npos);
    // Help for a command that does not exist is a usage error.
    EXPECT_EQ(Vellumry({"help", "nope"}).code, 2);

    // Each of the three programs answers --version with its own file name and the build's version
    // text.
    const std::string version = PROJECT_VERSION_TEXT;
    for (const fs::path& program :
         {bin / "apps/vellumry/vellumry", bin / "apps/vellumry/vellumry-add-dropped", bin / "bin/quiutils"}) {
        const auto run = TestEnvironment::RunCommand(ShellQuoted(program.string()) + " --version");
        EXPECT_EQ(run.status, 0) << program;
        EXPECT_EQ(run.output, program.filename().string() + " " + version + "\n");
    }
}

TEST_F(CommandLine, NotesAndFoldersMayBeNamedInsideTheStore)
{
    WriteFile(m_store + "Trip/Ferry.html", NoteBytes("http://ferry/", "", "<p>Boats</p>"));
    // A name relative to the store is found with or without ".html".
    for (const char* name : {"Trip/Ferry.html", "Trip/Ferry"}) {
        const Result r = Vellumry({"info", name});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out.rfind("Name: Ferry\nOriginalURL: http://ferry/\n", 0), 0u) << r.out;
    }
    Result r = Vellumry({"info", "Trip"});
    EXPECT_NE(r.out.find("IsFolder: 1\n"), std::string::npos) << r.err;
    const std::string out = (Dir() / "report.html").string();
    // report -o writes its output to the given file, and that output holds the note's page text.
    r = Vellumry({"report", "-o", out, "Trip/Ferry.html"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadFile(out).find("Boats"), std::string::npos);
    EXPECT_EQ(Vellumry({"info", "Trip/Boat.html"}).code, 1);
}

TEST_F(CommandLine, AddRefusesSettingsItCannotReadAndChangesNone)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TOptions::RegistryKey, false));
    // Strings written where a number is expected make the settings unreadable for add.
    reg.WriteString("SaveImages", "1");
    reg.WriteString("FromName", "Ann");
    const fs::path page = Dir() / "page.html";
    WriteFile(page, "<html><head><title>Ferry</title></head><body><p>Boats</p></body></html>");

    // add reads every setting before doing anything. It fails with 2 and one line that names the
    // value and the command that rewrites it.
    const Result r = Vellumry({"add", "--folder", "Trip", page.string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vellumry: add: the settings cannot be read: SaveImages: stored as REG_SZ where a number "
                     "(REG_DWORD) is expected (vellumry settings --set NAME=VALUE writes a value anew)\n");
    // Nothing was written back. FolderToStore still holds the form with the trailing slash that
    // the settings command stored.
    EXPECT_EQ(reg.ReadString("FolderToStore"), m_store);
    EXPECT_EQ(reg.ReadString("FromName"), "Ann");
    EXPECT_EQ(reg.ReadString("SaveImages"), "1");
    // No folder was made, neither in the store nor under the test home's Documents/My Notes.
    EXPECT_FALSE(fs::exists(m_store + "Trip"));
    EXPECT_FALSE(fs::exists(TestEnvironment::Root() / "home/Documents/My Notes/Trip"));
}
