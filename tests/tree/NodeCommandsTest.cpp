/*
 * Runs the built vellumry program through a shell and checks its exit codes, stdout and stderr for
 * the folder and note commands, open, send and import-favorites. The NodeCommands fixture points
 * the program's FolderToStore setting at the test store and lays out Work/Trip with a picture, a
 * second Trip in Work/Drafts, a note without an info block and an Archive folder. Snapshot shows
 * that refused commands leave the store as it was. RecordingDesktop puts scripts named xdg-open
 * and xdg-email first on PATH so that the arguments handed to the desktop can be read back.
 */
#include "TreeFixture.h"

#include <algorithm>

using namespace TreeTest;
using TestEnvironment::ReadFile;
using TestEnvironment::ShellQuoted;
using TestEnvironment::WriteFile;

namespace {
// One run of the program; code stays -1 when it did not exit normally.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// The store's contents, one line per entry with file bytes, to show that a refusal changed nothing.
std::string Snapshot(const std::string& store)
{
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(store)) {
        // Paths are relative to the store, and folders appear without bytes, so even an added
        // empty folder changes the text.
        std::string line = entry.path().string().substr(store.size());
        if (entry.is_regular_file())
            line += " " + ReadFile(entry.path());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

class NodeCommands : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // m_store ends in "/", which substr drops before the path is handed to the setting.
        ASSERT_EQ(Vellumry({"settings", "--set", "FolderToStore=" + m_store.substr(0, m_store.size() - 1)}).code, 0);
        // Trip refers to its picture in Trip.files, so any move that renames the note must rewrite
        // that reference.
        Note("Work/Trip.html", "<img src=\"Trip.files/p.png\">");
        WriteFile(m_store + "Work/Trip.files/p.png", "png");
        Note("Work/Drafts/Trip.html");
        WriteFile(m_store + "Work/plain.html", "<p>a note without its block</p>\n");
        Folder("Archive");
    }

    // environment: assignments put in front of the command ("PATH=...").
    Result Vellumry(const std::vector<std::string>& args, const std::string& environment = {}) const
    {
        const fs::path program = TestEnvironment::BinaryDir() / "apps/vellumry/vellumry";
        const fs::path errFile = m_root / "stderr.txt";
        // LC_ALL=C follows the caller's assignments; the program and each argument are quoted as
        // single shell words, so names with blanks or ":" reach it unchanged.
        std::string command = environment + " LC_ALL=C " + ShellQuoted(program.string());
        for (const auto& a : args)
            command += " " + ShellQuoted(a);
        // stderr goes to a file below the test root, which each run overwrites and which is read
        // back as err.
        const auto run = TestEnvironment::RunCommand(command + " 2>" + ShellQuoted(errFile.string()));
        return {run.status, run.output, ReadFile(errFile)};
    }
};
} // namespace

TEST_F(NodeCommands, MakeRenameMoveAndDeleteFoldersAndNotesPrintingTheResultingPath)
{
    struct Step {
        std::vector<std::string> args;
        std::string out;
    } steps[] = {
        {{"mkdir", "Work/Ideas/2024"}, "Work/Ideas/2024\n"},
        {{"rename", "Work/Ideas", "Archive"}, "Work/Archive\n"},
        {{"move", "Work/Trip", "Work/Drafts"}, "Work/Drafts/Trip-1\n"},
        {{"move", "Work/Archive", "/"}, "Archive-1\n"},
        {{"move", m_store + "Archive-1", "Archive"}, "Archive/Archive-1\n"},
        {{"delete", "Work/Drafts/Trip.html", "--yes"}, "Work/Drafts/Trip\n"},
        {{"delete", "Archive", "--yes"}, "Archive\n"},
        {{"move", "Work/plain", "Work/Drafts"}, "Work/Drafts/plain\n"},
    };
    // Steps run in order and build on each other. "Work/Ideas" renamed "Archive" stays in Work;
    // Trip moved into Drafts meets Drafts/Trip and becomes Trip-1; Work/Archive moved to the top
    // meets Archive and becomes Archive-1; an absolute path inside the store is accepted; delete
    // takes a name with ".html" and prints it without.
    for (const auto& step : steps) {
        const Result r = Vellumry(step.args);
        EXPECT_EQ(r.code, 0) << step.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, step.out) << step.args[0];
        EXPECT_EQ(r.err, "");
    }
    // The picture folder moved under the note's new name, and the img reference in the page
    // followed it.
    EXPECT_EQ(ReadFile(m_store + "Work/Drafts/Trip-1.files/p.png"), "png");
    EXPECT_NE(ReadFile(m_store + "Work/Drafts/Trip-1.html").find("<img src=\"Trip-1.files/p.png\">"),
              std::string::npos);
    EXPECT_FALSE(Exists("Work/Drafts/Trip.html"));
    EXPECT_FALSE(Exists("Archive"));
    EXPECT_FALSE(Exists("Work/Trip.html"));
    // A note without its info block moves with its bytes unchanged.
    EXPECT_EQ(ReadFile(m_store + "Work/Drafts/plain.html"), "<p>a note without its block</p>\n");
    EXPECT_EQ(Stored().DefFolder, "About music") << "a script's delete selects nothing for the next capture";
}

TEST_F(NodeCommands, RefusalsExitOneWithTheReasonAndChangeNothing)
{
    fs::create_directories(m_root / "Outside");
    const std::string before = Snapshot(m_store);
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"mkdir", "Work"}, "already exists"},
        {{"mkdir", "../Outside/x"}, "is not a folder name"},
        {{"mkdir", "a:b"}, "not a valid folder name"},
        {{"rename", "Work/Trip", "Other"}, "only folders are renamed"},
        {{"rename", "Nowhere", "Other"}, "no folder or note \"Nowhere\""},
        {{"rename", "Work", ".."}, "is not a folder name"},
        {{"move", "Work/Trip", "/"}, "a note cannot go to the top level"},
        {{"move", "Work", "Work/Drafts"}, "into itself or into one of its own folders"},
        {{"move", "Work/Drafts", "Work/Trip"}, "is a note, not a folder"},
        {{"move", "../Outside", "Archive"}, "no folder or note"},
        {{"move", "Work/Trip", "Work"}, "already in that folder"},
        {{"delete", "Work/Trip"}, "was not deleted"},
        {{"delete", "Work"}, "was not deleted"},
        {{"delete", "/"}, "no folder or note"},
    };
    // Each refusal exits 1, prints nothing to stdout and puts "vellumry: <command>: " before its
    // reason; delete without --yes is refused.
    for (const auto& c : cases) {
        const Result r = Vellumry(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("vellumry: " + c.args[0] + ": "), std::string::npos) << r.err;
    }
    // Compared once, after all cases: none of them changed a file or folder, and nothing was made
    // in Outside.
    EXPECT_EQ(Snapshot(m_store), before);
    EXPECT_TRUE(fs::is_empty(m_root / "Outside"));
}

TEST_F(NodeCommands, BadUsageExitsTwo)
{
    // Missing or extra arguments and an unknown option each exit 2 with a usage line for that
    // command.
    for (const auto& args : std::vector<std::vector<std::string>>{{"mkdir"},
                                                                  {"mkdir", "a", "b"},
                                                                  {"rename", "Work"},
                                                                  {"move", "Work/Trip"},
                                                                  {"delete"},
                                                                  {"delete", "Work", "--force"}}) {
        const Result r = Vellumry(args);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_NE(r.err.find("usage: vellumry " + args[0]), std::string::npos) << r.err;
    }
}

namespace {
// Stand-ins for xdg-open and xdg-email that write their arguments, one a line, to a file: the test
// sees what the desktop was handed and no browser or mail program starts.
std::string RecordingDesktop(const fs::path& dir)
{
    // Each script writes its arguments, one per line, to <name>.args beside itself, replacing the
    // file on every call.
    for (const char* name : {"xdg-open", "xdg-email"}) {
        const fs::path script = dir / name;
        WriteFile(script,
                  std::string("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/") +
                      name + ".args\"\n");
        // owner_all sets read, write and execute for the owner only, which is enough for the shell
        // to run the script.
        fs::permissions(script, fs::perms::owner_all);
    }
    // The folder goes in front of PATH so these scripts are found first; $PATH stays in double
    // quotes for the shell to expand when the command runs.
    return "PATH=" + ShellQuoted(dir.string()) + ":\"$PATH\"";
}
} // namespace

TEST_F(NodeCommands, OpenRendersAsTheTreeDoesAndHandsTheFileToTheDesktop)
{
    {
        // Where the installer puts the program folder (the note templates).
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TOptions::RegistryKey, true));
        // AppPath ends in "/" and names the source tree's data folder; reg is out of scope before
        // the program runs.
        reg.WriteString("AppPath", (TestEnvironment::SourceDir() / "data").string() + "/");
    }
    const Result rendered = Vellumry({"open", "Work/Trip", "--print-path"});
    ASSERT_EQ(rendered.code, 0) << rendered.err;
    // out ends in a newline, so the file name is compared with it, and the newline is cut off
    // before the file is read.
    ASSERT_EQ(fs::path(rendered.out).filename(), "tmprep.html\n");
    EXPECT_NE(ReadFile(rendered.out.substr(0, rendered.out.size() - 1)).find("Trip.files/p.png"), std::string::npos);

    ASSERT_EQ(Vellumry({"settings", "--set", "UseTemplatesForNotes=0"}).code, 0);
    // With templates off the note file itself is opened, and an absolute path inside the store is
    // accepted too.
    EXPECT_EQ(Vellumry({"open", m_store + "Work/Trip.html", "--print-path"}).out, m_store + "Work/Trip.html\n");
    const Result folder = Vellumry({"open", "Work", "--print-path"});
    EXPECT_EQ(fs::path(folder.out).filename(), "tmprep.html\n") << "a folder is shown as its report";
    EXPECT_EQ(Vellumry({"open", "Nowhere"}).code, 1);

    const std::string desktop = RecordingDesktop(m_root);
    // Without --print-path the file goes to xdg-open and nothing is printed.
    const Result opened = Vellumry({"open", "Work/Trip"}, desktop);
    EXPECT_EQ(opened.code, 0) << opened.err;
    EXPECT_EQ(opened.out, "");
    EXPECT_EQ(ReadFile(m_root / "xdg-open.args"), m_store + "Work/Trip.html\n");
}

TEST_F(NodeCommands, SendComposesAMailWithTheNoteAttached)
{
    const std::string desktop = RecordingDesktop(m_root);
    // Without FromEmail, send is a usage error with exit 2, and xdg-email never runs.
    const Result unset = Vellumry({"send", "Work/Trip"}, desktop);
    EXPECT_EQ(unset.code, 2);
    EXPECT_NE(unset.err.find("FromEmail"), std::string::npos) << unset.err;
    EXPECT_FALSE(fs::exists(m_root / "xdg-email.args"));

    ASSERT_EQ(Vellumry({"settings", "--set", "FromEmail=me@example.org"}).code, 0);
    ASSERT_EQ(Vellumry({"settings", "--set", "UseTemplatesForNotes=0"}).code, 0);
    const Result sent = Vellumry({"send", "Work/Trip"}, desktop);
    EXPECT_EQ(sent.code, 0) << sent.err;
    // The arguments as xdg-email receives them: the subject is the title, the body lists the
    // note's info fields, and the note file is attached.
    EXPECT_EQ(ReadFile(m_root / "xdg-email.args"),
              "--utf8\n--subject\nTrip\n--body\nTitle: Trip\nOriginal URL: http://u/\nOriginal title: t\n"
              "Date: 12/31/03 14:05:33\nComments: \n--attach\n" +
                  m_store + "Work/Trip.html\n");
}

TEST_F(NodeCommands, ImportFavoritesFromAFolderOfShortcuts)
{
    WriteFile(m_root / "Links/Debian.url", "[InternetShortcut]\r\nURL=https://www.debian.org/\r\n");
    // The new folder takes the source folder's name, and that name is printed.
    const Result imported = Vellumry({"import-favorites", "--from", (m_root / "Links").string()});
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "Links\n");
    EXPECT_TRUE(Exists("Links/Debian.html"));
    // A second import of the same folder gets Links-1, and a missing folder exits 1.
    EXPECT_EQ(Vellumry({"import-favorites", "--from", (m_root / "Links").string()}).out, "Links-1\n");
    EXPECT_EQ(Vellumry({"import-favorites", "--from", (m_root / "absent").string()}).code, 1);
    // With no --from, VELLUMRY_FAVORITES names the source; this third import gets Links-2.
    EXPECT_EQ(Vellumry({"import-favorites"}, "VELLUMRY_FAVORITES=" + ShellQuoted((m_root / "Links").string())).out,
              "Links-2\n");
}
