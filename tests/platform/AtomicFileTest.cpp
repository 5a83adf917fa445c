/*
 * Tests AtomicFile against a real POSIX file system: the whole-file Write, the piecewise Writer
 * with Append, AppendFrom and Commit, and CreateNew. The checks hold that the target changes only
 * when a write or commit succeeds, that no temporary with the module's dot prefix stays behind,
 * that permissions follow the replaced file or the umask, and that a later write in a folder
 * removes temporaries left by a killed writer. Errors come back as a bool with an optional message
 * string, and from CreateNew as an errno value.
 */
#include "platform/AtomicFile.h"
#include "TestEnvironment.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesContentAndKeepsPermissions)
{
    // Every flush mode must give the same visible result.
    for (const auto flush : {AtomicFile::Flush::ToDisk, AtomicFile::Flush::No, AtomicFile::Flush::Never}) {
        SCOPED_TRACE(static_cast<int>(flush));
        const fs::path file = TestEnvironment::TestDir() / "note.html";
        TestEnvironment::WriteFile(file, "old content that is longer");
        ::chmod(file.c_str(), 0640);
        ASSERT_TRUE(AtomicFile::Write(file, "new", nullptr, flush));
        EXPECT_EQ(TestEnvironment::ReadFile(file), "new");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        // A link is replaced by the file; what it pointed to stays.
        const fs::path link = TestEnvironment::TestDir() / "link.html";
        fs::remove(link);
        // The link points at the file, so a write through it could either follow it or replace it;
        // the checks require the link to become a plain file.
        fs::create_symlink(file, link);
        ASSERT_TRUE(AtomicFile::Write(link, "through the link", nullptr, flush));
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(TestEnvironment::ReadFile(link), "through the link");
        EXPECT_EQ(TestEnvironment::ReadFile(file), "new");
        fs::remove(file);
        // With the file gone the same call creates it.
        ASSERT_TRUE(AtomicFile::Write(file, "made", nullptr, flush));
        EXPECT_EQ(TestEnvironment::ReadFile(file), "made");
        for (const auto& entry : fs::directory_iterator(TestEnvironment::TestDir()))
            EXPECT_EQ(entry.path().filename().string().rfind(".vellumry-", 0), std::string::npos) << "temporary left";
    }
}

// A new file gets the permissions the umask leaves, whatever the writer's temporary file started with.
TEST(AtomicFile, NewFileGetsTheModeTheUmaskLeaves)
{
    // umask returns the previous mask, which is restored at the end.
    const mode_t saved = ::umask(022);
    // Expected modes are 0666 & ~mask: 0644 for 022, 0600 for 077 and 0664 for 002.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        ::umask(mask);
        const fs::path file = TestEnvironment::TestDir() / ("new-" + std::to_string(mask) + ".html");
        ASSERT_TRUE(AtomicFile::Write(file, "made"));
        // The Writer path is checked too, on its own new file.
        AtomicFile::Writer pieces(file.string() + ".part");
        ASSERT_TRUE(pieces.Append("made") && pieces.Commit());
        for (const auto& path : {file, fs::path(file.string() + ".part")}) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << path;
        }
    }
    ::umask(saved);
}

TEST(AtomicFile, PiecesCopiedFromAnotherFileLandInPlace)
{
    // From a file beside the target (the kernel copies) and from one in memory (another file system:
    // read and written), a range in the middle, larger than one read.
    std::string source;
    // 3u << 20 is 3145728 bytes, so the source is at least 3 MiB of CRLF-ended lines.
    for (int i = 0; source.size() < (3u << 20); ++i)
        source += "line " + std::to_string(i) + "\r\n";
    const fs::path beside = TestEnvironment::TestDir() / "source.bin";
    TestEnvironment::WriteFile(beside, source);
    const int besideFd = ::open(beside.c_str(), O_RDONLY | O_CLOEXEC);
    // memfd_create gives a file outside the target's file system, so AppendFrom cannot use the
    // same path as for the file beside it.
    const int memoryFd = ::memfd_create("source", MFD_CLOEXEC);
    ASSERT_GE(besideFd, 0);
    ASSERT_GE(memoryFd, 0);
    // The write leaves the memfd offset at the end; AppendFrom receives an explicit offset.
    ASSERT_EQ(::write(memoryFd, source.data(), source.size()), static_cast<ssize_t>(source.size()));
    for (const int fd : {besideFd, memoryFd}) {
        SCOPED_TRACE(fd == besideFd ? "same file system" : "from memory");
        const fs::path target = TestEnvironment::TestDir() / "target.html";
        AtomicFile::Writer writer(target, AtomicFile::Flush::No);
        ASSERT_TRUE(writer.Append("head|"));
        // Offset 7 and length size - 10 take a middle range ending three bytes before the end.
        ASSERT_TRUE(writer.AppendFrom(fd, 7, source.size() - 10));
        ASSERT_TRUE(writer.Append("|tail"));
        ASSERT_TRUE(writer.Commit());
        EXPECT_TRUE(TestEnvironment::ReadFile(target) == "head|" + source.substr(7, source.size() - 10) + "|tail");
    }
    // A source shorter than asked for fails the file; the target is not written.
    const fs::path target = TestEnvironment::TestDir() / "short.html";
    AtomicFile::Writer writer(target, AtomicFile::Flush::No);
    // Only 4 bytes remain at offset size - 4 while 100 are asked for.
    EXPECT_FALSE(writer.AppendFrom(besideFd, static_cast<off_t>(source.size()) - 4, 100));
    // After a failed append the commit fails too, and no target appears.
    EXPECT_FALSE(writer.Commit());
    EXPECT_FALSE(fs::exists(target));
    ::close(besideFd);
    ::close(memoryFd);
}

TEST(AtomicFile, FailedRenameLeavesTheTargetAndNoTemporary)
{
    // A non-empty folder in the file's place cannot be replaced, even by root.
    const fs::path folder = TestEnvironment::TestDir() / "store";
    const fs::path target = folder / "note.html";
    // The target path is a folder holding a file, so the final replace must fail.
    TestEnvironment::WriteFile(target / "inside.txt", "precious");
    for (const auto flush : {AtomicFile::Flush::ToDisk, AtomicFile::Flush::Never}) {
        std::string error;
        EXPECT_FALSE(AtomicFile::Write(target, "new", &error, flush));
        EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
        EXPECT_EQ(TestEnvironment::ReadFile(target / "inside.txt"), "precious");
        // Only the note.html folder remains: the failed write left no temporary.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

TEST(AtomicFile, NamesAsLongAsTheFileSystemAllows)
{
    // 250 characters plus ".html" make 255, a common file name limit; the second write must
    // replace an existing file of that length.
    const fs::path file = TestEnvironment::TestDir() / (std::string(250, 'n') + ".html");
    ASSERT_TRUE(AtomicFile::Write(file, "first"));
    ASSERT_TRUE(AtomicFile::Write(file, "second"));
    EXPECT_EQ(TestEnvironment::ReadFile(file), "second");
}

TEST(AtomicFile, MissingFolderFailsCleanly)
{
    // The missing folders are not created; the write simply fails.
    EXPECT_FALSE(AtomicFile::Write(TestEnvironment::TestDir() / "no/such/folder/x.html", "x"));
}

// What a killed save leaves is removed at the next write into the folder; nothing else is.
TEST(AtomicFile, NextWriteRemovesOnlyStaleTemporariesNobodyHolds)
{
    const fs::path folder = TestEnvironment::TestDir() / "leftovers";
    fs::create_directories(folder);
    // The child dies by SIGKILL in the middle of a write, so its temporary is never committed or
    // removed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile::Writer writer(folder / "big.html");
        writer.Append(std::string(1 << 20, 'x'));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    fs::path killed;
    // The folder was empty, so the one entry left is the child's temporary.
    for (const auto& entry : fs::directory_iterator(folder))
        killed = entry.path();
    ASSERT_EQ(killed.filename().string().rfind(".vellumry-", 0), 0u) << killed;

    // Four more temporaries that must survive: one locked, one recent, two whose names do not
    // match the module's form.
    const fs::path held = folder / ".vellumry-Held01";   // a live writer's
    const fs::path fresh = folder / ".vellumry-Fresh1";  // just created, not yet locked
    const fs::path foreign = folder / ".vellumry-notes"; // not a name this module makes
    const fs::path other = folder / ".vellumry-a.html";  // neither
    for (const auto& file : {held, fresh, foreign, other})
        TestEnvironment::WriteFile(file, "x");
    const int holder = ::open(held.c_str(), O_RDONLY);
    // This process holds the lock through the next write, as a live writer would.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Everything except fresh is backdated an hour, so age alone would make them all stale.
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const auto& file : {killed, held, foreign, other})
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), hourAgo, 0), 0);

    // This write into the folder runs the cleanup.
    ASSERT_TRUE(AtomicFile::Write(folder / "next.html", "next"));
    ::close(holder);
    EXPECT_FALSE(fs::exists(killed));
    for (const auto& file : {held, fresh, foreign, other})
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(TestEnvironment::ReadFile(folder / "next.html"), "next");
}

TEST(AtomicFile, CreateNewNeverReplacesAndNamesItsFailure)
{
    const fs::path file = TestEnvironment::TestDir() / "taken.html";
    // CreateNew reports 0 on success and an errno value otherwise.
    EXPECT_EQ(AtomicFile::CreateNew(file), 0);
    TestEnvironment::WriteFile(file, "mine");
    EXPECT_EQ(AtomicFile::CreateNew(file), EEXIST);
    EXPECT_EQ(TestEnvironment::ReadFile(file), "mine");
    EXPECT_EQ(AtomicFile::CreateNew(TestEnvironment::TestDir() / "none/x.html"), ENOENT);

    std::string error;
    // A 300-character name exceeds the limit, and the error carries the system's text for it.
    EXPECT_FALSE(AtomicFile::Write(TestEnvironment::TestDir() / std::string(300, 'n'), "x", &error));
    EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
}
