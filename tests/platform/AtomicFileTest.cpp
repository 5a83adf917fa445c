#include "AtomicFile.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesContentAndKeepsPermissions)
{
    const fs::path file = TestEnvironment::Root() / "note.html";
    TestEnvironment::WriteFile(file, "old content that is longer");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(AtomicFile::Write(file, "new"));
    EXPECT_EQ(TestEnvironment::ReadFile(file), "new");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    for (const auto& entry : fs::directory_iterator(TestEnvironment::Root()))
        EXPECT_EQ(entry.path().filename().string().rfind(".vellumry-", 0), std::string::npos) << "temporary left";
}

TEST(AtomicFile, FailedRenameLeavesTheTargetAndNoTemporary)
{
    // A non-empty folder in the file's place cannot be replaced, even by root.
    const fs::path folder = TestEnvironment::Root() / "store";
    const fs::path target = folder / "note.html";
    TestEnvironment::WriteFile(target / "inside.txt", "precious");
    std::string error;
    EXPECT_FALSE(AtomicFile::Write(target, "new", &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_EQ(TestEnvironment::ReadFile(target / "inside.txt"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AtomicFile, NamesAsLongAsTheFileSystemAllows)
{
    const fs::path file = TestEnvironment::Root() / (std::string(250, 'n') + ".html");
    ASSERT_TRUE(AtomicFile::Write(file, "first"));
    ASSERT_TRUE(AtomicFile::Write(file, "second"));
    EXPECT_EQ(TestEnvironment::ReadFile(file), "second");
}

TEST(AtomicFile, MissingFolderFailsCleanly)
{
    EXPECT_FALSE(AtomicFile::Write(TestEnvironment::Root() / "no/such/folder/x.html", "x"));
}
