// vellumry add where saving meets the world: what it refuses, what its errors say, and what several
// captures running at once leave in the store.
#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;
using TestEnvironment::RunCommand;
using TestEnvironment::ShellQuoted;

namespace {

// Each test gets its own home, registry and store, so that one test's previous note never steers
// another's captures.
class AddCommandSave : public ::testing::Test {
protected:
    // HOME and the registry path are set before the settings command runs, so the setting lands in
    // this test's registry. A failed ASSERT here skips the test body.
    void SetUp() override
    {
        const fs::path root = TestEnvironment::TestDir();
        store = root / "store";
        fs::create_directories(root / "home");
        fs::create_directories(store);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("VELLUMRY_REGISTRY", (root / "registry.sqlite").c_str(), 1);
        // FolderToStore points the program at this test's store, and every later add writes its
        // notes there.
        const auto set = RunCommand(TestEnvironment::VellumryCommand() + " settings --set " +
                                    ShellQuoted("FolderToStore=" + store.string()));
        ASSERT_EQ(set.status, 0);
    }

    // The notes (".html") in a folder of the store, by name.
    std::set<std::string> Notes(const std::string& folder) const
    {
        std::set<std::string> names;
        // With the error_code overload, a folder that does not exist yields an empty set instead
        // of an exception, which the refusal checks rely on.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(store / folder, ec))
            if (entry.path().extension() == ".html")
                names.insert(entry.path().filename().string());
        return names;
    }

    // How often each marker stands in the text.
    static std::map<std::string, int> Count(const std::string& text, const std::set<std::string>& markers)
    {
        std::map<std::string, int> counts;
        for (const auto& marker : markers)
            for (std::size_t p = text.find(marker); p != std::string::npos; p = text.find(marker, p + 1))
                ++counts[marker];
        return counts;
    }

    fs::path store;
};

// Splits at the first separator only. Without one, the whole text is the first part and the second
// is empty; for example, "a---\nb" with "---\n" gives {"a", "b"}.
std::pair<std::string, std::string> SplitAt(const std::string& text, const std::string& separator)
{
    const auto at = text.find(separator);
    if (at == std::string::npos)
        return {text, ""};
    return {text.substr(0, at), text.substr(at + separator.size())};
}

// Whether this test may mount file systems in a private mount namespace (root in a plain container).
bool CanMountPrivately()
{
    // The probe mounts tmpfs inside a throwaway mount namespace, so success leaves the host's
    // mounts alone. Any failure, including a missing unshare, gives false.
    return RunCommand("unshare -m sh -c 'mount -t tmpfs tmpfs /mnt' >/dev/null 2>&1").status == 0;
}

TEST_F(AddCommandSave, RefusesFilesThatAreNoTextHtmlMailOrRichText)
{
    const fs::path data = TestEnvironment::SourceDir() / "tests/data/droptarget/rtf";
    const fs::path pdf = TestEnvironment::Root() / "paper.pdf";
    // A small PDF file is made here, so the refusal is checked for a format that is neither text
    // nor rich text.
    TestEnvironment::WriteFile(pdf, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    const fs::path controls = TestEnvironment::Root() / "page.html";
    // An .html file whose body is 200 control characters must also be refused, so the check looks
    // at content rather than the file extension.
    TestEnvironment::WriteFile(controls, "<p>" + std::string(200, '\x01') + "</p>");
    for (const fs::path& file : {data / "python.png", data / "python.jpg", pdf, controls}) {
        // The plain argument and --from must both give a nonzero status and the same message.
        for (const std::string how : {" ", " --from "}) {
            const auto run = RunCommand(TestEnvironment::VellumryCommand() + " add --folder In" + how +
                                        ShellQuoted(file.string()) + " 2>&1");
            EXPECT_NE(run.status, 0) << file << how;
            EXPECT_EQ(run.output,
                      "vellumry: add: " + file.string() + " is not a text, HTML, e-mail or rich-text file\n");
        }
    }
    // No refused file may leave a note behind.
    EXPECT_TRUE(Notes("In").empty());

    // Text with tabs, form feeds and escapes, and rich text, are still taken.
    const fs::path text = TestEnvironment::Root() / "notes.txt";
    // Tabs, form feeds and escape sequences are control characters too, yet this text must be
    // taken, which limits what the check may treat as binary.
    TestEnvironment::WriteFile(text, "col\tcol\f\x1b[1mbold\x1b[0m caf\xC3\xA9\n");
    EXPECT_EQ(RunCommand(TestEnvironment::VellumryCommand() + " add --mode 0 --folder In --title Text " +
                         ShellQuoted(text.string()))
                  .status,
              0);
    const fs::path rtf = data / "format-corpus-testRTF.rtf";
    EXPECT_EQ(RunCommand(TestEnvironment::VellumryCommand() + " add --mode 0 --folder In --title Rich --from " +
                         ShellQuoted(rtf.string()))
                  .status,
              0);
    // --title names the file, so the two captures must appear as Rich.html and Text.html.
    EXPECT_EQ(Notes("In"), (std::set<std::string>{"Rich.html", "Text.html"}));
}

TEST_F(AddCommandSave, EmptyInputIsRefusedAsEmpty)
{
    const fs::path empty = TestEnvironment::Root() / "empty.html";
    TestEnvironment::WriteFile(empty, "");
    auto run =
        RunCommand(TestEnvironment::VellumryCommand() + " add --folder In " + ShellQuoted(empty.string()) + " 2>&1");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.output, "vellumry: add: " + empty.string() + " is empty\n");
    // "-" reads the standard input, and the message then names it instead of a path.
    run = RunCommand("printf '' | " + TestEnvironment::VellumryCommand() + " add --folder In - 2>&1");
    EXPECT_EQ(run.output, "vellumry: add: the standard input is empty\n");
}

// A read-only store and a full disk, made in a private mount namespace (root ignores permissions).
TEST_F(AddCommandSave, ReadOnlyStoreAndFullDiskAreErrors)
{
    if (!CanMountPrivately())
        GTEST_SKIP() << "no private mount namespace here";
    // An existing note gives info a file to fail on, and its content is checked afterwards.
    TestEnvironment::WriteFile(store / "In/Old.html", "<html><body>old</body></html>");
    const std::string inStore = ShellQuoted(store.string());
    // The read-only bind mount exists only inside each unshared namespace, so the store outside
    // stays writable.
    const std::string readOnly = "mount --bind -o ro " + inStore + " " + inStore + " && ";
    auto run = RunCommand("echo words | unshare -m sh -c " + ShellQuoted(readOnly + TestEnvironment::VellumryCommand() +
                                                                         " add --mode 0 --folder In - 2>&1"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("Read-only file system"), std::string::npos) << run.output;

    run =
        RunCommand("unshare -m sh -c " + ShellQuoted(readOnly + TestEnvironment::VellumryCommand() + " info " +
                                                     ShellQuoted((store / "In/Old.html").string()) + " --create 2>&1"));
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.output, "vellumry: info: cannot write an info block into \"" + (store / "In/Old.html").string() +
                              "\": Read-only file system\n");
    // The failed info write must leave the note exactly as it was.
    EXPECT_EQ(TestEnvironment::ReadFile(store / "In/Old.html"), "<html><body>old</body></html>");

    // 64 KiB of room for a page of 256 KiB.
    const fs::path big = TestEnvironment::Root() / "big.txt";
    // 256 KiB of text cannot fit into the 64 KiB tmpfs, so the write must fail for lack of space.
    TestEnvironment::WriteFile(big, std::string(256 * 1024, 'x'));
    // The echo runs after ";" whatever add returns, and the ls runs inside the same namespace, so
    // it lists what the failed add left on the small file system.
    run = RunCommand("unshare -m sh -c " +
                     ShellQuoted("mount -t tmpfs -o size=64k tmpfs " + inStore + " && " +
                                 TestEnvironment::VellumryCommand() + " add --mode 0 --folder In " +
                                 ShellQuoted(big.string()) + " 2>&1; echo ---; ls -A " + inStore + "/In"));
    const auto [message, left] = SplitAt(run.output, "---\n");
    EXPECT_NE(message.find("the note could not be saved: "), std::string::npos) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    // Neither the page's temporary file nor the name taken for the note stays behind.
    EXPECT_EQ(left, "");
}

// Several processes each capture a few texts at once: every capture ends up exactly once.
TEST_F(AddCommandSave, ConcurrentAppendsToOneNoteKeepEveryCapture)
{
    // Mode 0 creates Log.html first. The appends that follow use mode 3, which, by the
    // expectations below, must add to that one note instead of making new ones.
    ASSERT_EQ(RunCommand("echo start | " + TestEnvironment::VellumryCommand() +
                         " add --mode 0 --folder Log --title Log - >/dev/null")
                  .status,
              0);
    constexpr int processes = 3, captures = 5;
    // Each subshell runs its captures in turn while the subshells run in parallel. echo $? prints
    // one line per capture, so full success gives 15 lines of 0 in any order.
    const auto run =
        RunCommand("for p in $(seq " + std::to_string(processes) + "); do (for c in $(seq " + std::to_string(captures) +
                   "); do echo capture-$p-$c. | " + TestEnvironment::VellumryCommand() +
                   " add --mode 3 --folder Log - >/dev/null; echo $?; done) & done; wait");
    std::string allSucceeded;
    for (int i = 0; i < processes * captures; ++i)
        allSucceeded += "0\n";
    EXPECT_EQ(run.output, allSucceeded);
    EXPECT_EQ(Notes("Log"), std::set<std::string>{"Log.html"});
    std::set<std::string> markers;
    for (int p = 1; p <= processes; ++p)
        for (int c = 1; c <= captures; ++c)
            markers.insert("capture-" + std::to_string(p) + "-" + std::to_string(c) + ".");
    // Each of the 15 markers must appear exactly once: a lost update would give 0 and a doubled
    // write 2.
    const auto counts = Count(TestEnvironment::ReadFile(store / "Log/Log.html"), markers);
    for (const auto& marker : markers)
        EXPECT_EQ(counts.count(marker) ? counts.at(marker) : 0, 1) << marker;
}

// Several processes save new notes of one title at once: each gets a name of its own.
TEST_F(AddCommandSave, ConcurrentNewNotesOfOneTitleEachGetTheirOwnName)
{
    constexpr int processes = 3, captures = 6;
    // "failed" is printed only when a save returns nonzero, so empty output means all 18 saves
    // succeeded.
    const auto run =
        RunCommand("for p in $(seq " + std::to_string(processes) + "); do (for c in $(seq " + std::to_string(captures) +
                   "); do echo note-$p-$c. | " + TestEnvironment::VellumryCommand() +
                   " add --mode 0 --folder Same --title Same - >/dev/null || echo failed; done) & "
                   "done; wait");
    EXPECT_EQ(run.output, "");
    const auto notes = Notes("Same");
    // 18 files are expected for one title, so concurrent saves must each claim a different name.
    EXPECT_EQ(notes.size(), static_cast<std::size_t>(processes * captures));
    std::set<std::string> markers;
    for (int p = 1; p <= processes; ++p)
        for (int c = 1; c <= captures; ++c)
            markers.insert("note-" + std::to_string(p) + "-" + std::to_string(c) + ".");
    std::string all;
    // Joining all the notes lets Count check that each capture landed in exactly one of them.
    for (const auto& note : notes)
        all += TestEnvironment::ReadFile(store / "Same" / note);
    const auto counts = Count(all, markers);
    for (const auto& marker : markers)
        EXPECT_EQ(counts.count(marker) ? counts.at(marker) : 0, 1) << marker;
}

TEST_F(AddCommandSave, RichTextPicturesGoIntoTheCompanionFolder)
{
    const fs::path data = TestEnvironment::SourceDir() / "tests/data/droptarget/rtf";
    const auto run = RunCommand(TestEnvironment::VellumryCommand() + " add --folder R --title Pics --from " +
                                ShellQuoted((data / "libreoffice-7.4-notes.rtf").string()) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string note = TestEnvironment::ReadFile(store / "R/Pics.html");
    // The picture's reference must point into Pics.files, and no reference to the bare temporary
    // name may remain.
    EXPECT_NE(note.find("src=\"Pics.files/qxtmp2.png\""), std::string::npos) << note;
    EXPECT_EQ(note.find("src=\"qxtmp"), std::string::npos) << note;
    // The stored picture must match python.png from the same data folder byte for byte.
    EXPECT_EQ(TestEnvironment::ReadFile(store / "R/Pics.files/qxtmp2.png"),
              TestEnvironment::ReadFile(data / "python.png"));
}

TEST_F(AddCommandSave, NoEmptyCompanionFolderWhenNoPictureIsStored)
{
    // Port 1 on the loopback refuses at once: the picture keeps its address.
    const fs::path page = TestEnvironment::Root() / "page.html";
    TestEnvironment::WriteFile(page, "<html><body><p>text</p><img src=\"http://127.0.0.1:1/a.png\"></body></html>");
    // --url gives the page's address. The picture cannot be fetched, so the note must keep its
    // original address.
    const auto run =
        RunCommand(TestEnvironment::VellumryCommand() + " add --folder P --title Lost --url http://127.0.0.1:1/ " +
                   ShellQuoted(page.string()) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(TestEnvironment::ReadFile(store / "P/Lost.html").find("http://127.0.0.1:1/a.png"), std::string::npos);
    // Since no picture was stored, the companion folder must not be created at all.
    EXPECT_FALSE(fs::exists(store / "P/Lost.files"));
}

} // namespace
