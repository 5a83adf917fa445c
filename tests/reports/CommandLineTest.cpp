/*
 * Runs the report command of the program's command line through a shell, then checks its exit
 * status, its standard output and the file it writes. Report joins the quoted arguments after
 * 'report', drops standard error and returns the status and output. Notes are written with
 * WriteNote into folders under the test root, and the two templates come from the source tree's
 * data folder.
 */
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace ReportTestSupport;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out;
};

Outcome Report(const std::vector<std::string>& args)
{
    // Each argument is shell-quoted, so a name with blanks such as 'No such folder' reaches the
    // program as one argument.
    std::string command = TestEnvironment::VellumryCommand() + " report";
    for (const auto& arg : args)
        command += " " + TestEnvironment::ShellQuoted(arg);
    const auto run = TestEnvironment::RunCommand(command + " 2>/dev/null");
    return {run.status, run.output};
}

const std::string SimpleReport = (TestEnvironment::SourceDir() / "data/Templates/reports/Simple.html").string();
const std::string SimpleNote = (TestEnvironment::SourceDir() / "data/Templates/notes/Simple.html").string();

} // namespace

TEST(CommandLineTest, FolderReportInTheTreesOrder)
{
    const fs::path folder = TestEnvironment::Root() / "Store" / "Alps";
    // The notes are written b before a, yet the report lists Alpha first, so the order comes from
    // the tree and not from writing order. On success the program prints the output path on a line
    // of its own.
    WriteNote(folder, "b second", "<P>Bravo text</P>");
    WriteNote(folder, "a first", "<P>Alpha text</P>");
    const std::string out = (TestEnvironment::Root() / "report.html").string();
    const Outcome run = Report({"--template", SimpleReport, "-o", out, folder.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, out + "\n");
    const std::string report = TestEnvironment::ReadFile(out);
    EXPECT_NE(report.find("<title>Alps</title>"), std::string::npos) << "the folder's name is the title";
    EXPECT_LT(report.find("Alpha text"), report.find("Bravo text"));
    // One anchor per note.
    EXPECT_EQ(Count(report, "<A NAME="), 2u);

    // Plain text with a limit, contents at the end, no sources.
    const Outcome plain = Report({"--template", SimpleReport, "--plain", "--limit", "0", "--toc", "end", "--refs",
                                  "none", "--title", "Short", "-o", out, folder.string()});
    // With --limit 0 the text is cut after its first separator, leaving 'Alpha ' just before its
    // anchor. --plain leaves no <P> tags, and --toc end puts the contents after the notes.
    EXPECT_EQ(plain.status, 0);
    const std::string limited = TestEnvironment::ReadFile(out);
    EXPECT_NE(limited.find("<title>Short</title>"), std::string::npos);
    EXPECT_NE(limited.find("Alpha <A NAME="), std::string::npos) << "cut after the first blank";
    EXPECT_EQ(limited.find("<P>"), std::string::npos);
    EXPECT_LT(limited.find("Bravo"), limited.find("class=\"toc\""));
}

TEST(CommandLineTest, NotesInTheGivenOrderAndOneNoteOnly)
{
    const fs::path folder = TestEnvironment::Root() / "Store" / "Given";
    const std::string a = WriteNote(folder, "a", "<P>Alpha</P>", "Alpha page", "http://a.test/");
    const std::string b = WriteNote(folder, "b", "<P>Bravo</P>");
    const std::string out = (TestEnvironment::Root() / "given.html").string();
    // Notes given as files keep the order given: b before a.
    ASSERT_EQ(Report({"--template", SimpleReport, "-o", out, b, a}).status, 0);
    const std::string report = TestEnvironment::ReadFile(out);
    EXPECT_LT(report.find("Bravo"), report.find("Alpha"));

    // --note-only with the note template makes a single note's view. It is titled by the source
    // title given to WriteNote and has no contents list.
    ASSERT_EQ(Report({"--note-only", "--template", SimpleNote, "-o", out, a}).status, 0);
    const std::string view = TestEnvironment::ReadFile(out);
    EXPECT_NE(view.find("<title>Alpha page</title>"), std::string::npos) << "a note's view is titled by its source";
    EXPECT_EQ(view.find("class=\"toc\""), std::string::npos);
}

TEST(CommandLineTest, FailuresAreReported)
{
    const fs::path folder = TestEnvironment::Root() / "Store" / "Failing";
    const std::string a = WriteNote(folder, "a", "<P>Alpha</P>");
    const std::string out = (TestEnvironment::Root() / "failing.html").string();

    // Status 2 marks refused input: a missing template, an unknown --toc value, a negative limit,
    // no notes, or a folder that does not exist. In none of these cases is an output file left
    // behind.
    EXPECT_EQ(Report({"--template", (folder / "missing.html").string(), "-o", out, a}).status, 2);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Report({"--toc", "middle", a}).status, 2);
    EXPECT_EQ(Report({"--limit", "-3", a}).status, 2);
    EXPECT_EQ(Report({"--template", SimpleReport}).status, 2);
    EXPECT_EQ(Report({"--template", SimpleReport, "-o", out, "No such folder"}).status, 2);
    EXPECT_FALSE(fs::exists(out));

    // A note that is gone ends the report there; what came before it is written.
    const Outcome run = Report({"--template", SimpleReport, "-o", out, a, (folder / "gone.html").string(), a});
    // Status 1 marks a note that failed during the run. The report keeps only the note before the
    // gap, not the repeat of a after it.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Count(TestEnvironment::ReadFile(out), "<A NAME="), 1u);
}
