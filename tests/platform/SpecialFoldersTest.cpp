/*
 * Checks that SpecialFolders maps the Documents, Desktop and Favorites ids to folders under the
 * test root's home, and ids 0, 5 and 6 to paths without a trailing slash. The unknown id 42 gives
 * an empty path. Temp() must be a mode-0700 folder under XDG_RUNTIME_DIR, or under the cache
 * folder when that variable is unset. ModuleDirectory() must be a writable directory.
 */
#include "SpecialFolders.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(SpecialFolders, UserFoldersComeFromTheXdgDirectories)
{
    const fs::path home = TestEnvironment::Root() / "home";
    EXPECT_EQ(SpecialFolders::Get(SpecialFolders::Documents), home / "Documents");
    EXPECT_EQ(SpecialFolders::Get(SpecialFolders::Desktop), home / "Desktop");
    EXPECT_EQ(SpecialFolders::Get(SpecialFolders::Favorites), home / "Favorites");
    EXPECT_TRUE(SpecialFolders::Get(42).empty());
    for (int id : {0, 5, 6})
        EXPECT_NE(SpecialFolders::Get(id).string().back(), '/');
}

TEST(SpecialFolders, TemporaryFolderIsPrivateAndPerUser)
{
    const fs::path temp = SpecialFolders::Temp();
    EXPECT_EQ(temp, TestEnvironment::Root() / "runtime" / "vellumry");
    struct stat st{};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::unsetenv("XDG_RUNTIME_DIR");
    // The variable is set back afterwards so later tests see the runtime folder again.
    EXPECT_EQ(SpecialFolders::Temp(), TestEnvironment::Root() / "cache" / "vellumry" / "tmp");
    ::setenv("XDG_RUNTIME_DIR", (TestEnvironment::Root() / "runtime").c_str(), 1);
}

TEST(SpecialFolders, ModuleDirectoryIsWritable)
{
    const fs::path dir = SpecialFolders::ModuleDirectory();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(::access(dir.c_str(), W_OK), 0);
}
