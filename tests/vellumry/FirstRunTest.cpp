/*
 * Runs the built and the installed vellumry programs as a new user would, with an empty store and
 * registry. It checks that adding a page and building reports work with the templates shipped
 * beside the program. Each run goes through Program, which keeps standard output and standard
 * error apart. The fixture writes one sample page, and ReportsWorkOutOfTheBox holds the steps both
 * tests share once the binary folder is known.
 */
#include "TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using TestEnvironment::ReadFile;
using TestEnvironment::RunCommand;
using TestEnvironment::ShellQuoted;
using TestEnvironment::WriteFile;

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

// Runs a program with the test's private HOME and registry, which start without any settings.
Outcome Program(const fs::path& program, const std::string& arguments)
{
    const fs::path err = TestEnvironment::Root() / "stderr.txt";
    // Standard error goes to a file under the test root, overwritten by every run, and is read
    // back after the command finishes; standard output is what RunCommand captures.
    const auto run = RunCommand(ShellQuoted(program.string()) + " " + arguments + " 2>" + ShellQuoted(err.string()));
    return {run.status, run.output, ReadFile(err)};
}

class FirstRun : public ::testing::Test {
protected:
    // Clearing the store before each test lets the first add find no note and make a new one.
    void SetUp() override
    {
        // The test's own registry is empty: the programs start without any settings.
        fs::remove_all(Store());
        WriteFile(m_page, "<html><head><title>Ferry times</title></head><body><p>Boats at nine</p></body></html>");
    }
    static fs::path Store() { return TestEnvironment::Root() / "home/Documents/My Notes"; }

    // A fresh user adds two pages and builds reports with the templates the installation brings.
    void ReportsWorkOutOfTheBox(const fs::path& bin)
    {
        const fs::path vellumry = bin / "vellumry";
        // The first add finds no note in Trip and makes one named from the page title, printing
        // its full path on standard output.
        Outcome r = Program(vellumry, "add --folder Trip " + ShellQuoted(m_page.string()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, (Store() / "Trip/Ferry times.html").string() + "\n");
        EXPECT_EQ(r.err, "vellumry: add: made a new note Trip/Ferry times.html\n");
        // The default rule appends a capture from the same server, and says so.
        r = Program(vellumry, "add --folder Trip " + ShellQuoted(m_page.string()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "vellumry: add: appended to the existing note Trip/Ferry times.html (auto-append mode 1; "
                         "--mode 0 makes a new note)\n");

        const fs::path out = TestEnvironment::Root() / "report.html";
        // The empty choice takes the default template; each report must carry the page's text.
        for (const char* choice : {"", "--template Cards ", "--template Journal "}) {
            r = Program(vellumry, std::string("report ") + choice + "-o " + ShellQuoted(out.string()) + " Trip");
            EXPECT_EQ(r.status, 0) << choice << r.err;
            EXPECT_NE(ReadFile(out).find("Boats at nine"), std::string::npos) << choice;
        }
        r = Program(vellumry, "report --template Nope Trip");
        EXPECT_EQ(r.status, 2);
        // The message names the path it tried: share/vellumry beside the binary folder, passed
        // through weakly_canonical so the .. is resolved away.
        EXPECT_NE(
            r.err.find("there is no template \"Nope\" (looked for \"" +
                       (fs::weakly_canonical(bin / "../share/vellumry") / "Templates/reports/Nope.html").string() +
                       "\")"),
            std::string::npos)
            << r.err;
    }

    fs::path m_page = TestEnvironment::Root() / "page.html";
};

} // namespace

TEST_F(FirstRun, ReportsWorkFromTheBuildTree)
{
    const fs::path bin = fs::path(VELLUMRY_PROGRAM).parent_path();
    // Run from the build tree, AppPath resolves to the share folder of the build directory,
    // trailing slash included.
    const fs::path data = TestEnvironment::BinaryDir() / "share/vellumry/";
    const Outcome r = Program(bin / "vellumry", "settings --get AppPath");
    EXPECT_EQ(r.out, data.string() + "\n");
    fs::path out = TestEnvironment::Root() / "report.html";
    // A bare note written straight into the store is enough for the default report.
    WriteFile(Store() / "Trip/Bare.html", "<p>Boats at nine</p>");
    const Outcome report = Program(bin / "vellumry", "report -o " + ShellQuoted(out.string()) + " Trip");
    EXPECT_EQ(report.status, 0) << report.err;
    const Outcome unknown = Program(bin / "vellumry", "report --template Nope Trip");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("(looked for \"" + data.string() + "Templates/reports/Nope.html\")"), std::string::npos)
        << unknown.err;
}

TEST_F(FirstRun, ReportsWorkFromAnInstalledCopyWhateverAppPathWasLeftBehind)
{
    const fs::path prefix = TestEnvironment::Root() / "prefix";
    // Installs the two components into a private prefix, so the programs and their shared files
    // sit in one tree as they would on a user's system.
    for (const char* component : {"quinotes", "Unspecified"}) {
        const auto install = RunCommand(ShellQuoted(VELLUMRY_CMAKE) + " --install " +
                                        ShellQuoted(TestEnvironment::BinaryDir().string()) + " --component " +
                                        component + " --prefix " + ShellQuoted(prefix.string()) + " 2>&1");
        ASSERT_EQ(install.status, 0) << install.output;
    }
    const fs::path bin = prefix / VELLUMRY_BINDIR;
    // An AppPath stored by an installation since removed is not trusted over the running one.
    const Outcome set = Program(bin / "vellumry", "registry --set 'HKCU\\Software\\Quorvik\\Vellumry' AppPath REG_SZ "
                                                  "/gone/share/vellumry/");
    ASSERT_EQ(set.status, 0) << set.err;
    ReportsWorkOutOfTheBox(bin);
}
