/*
 * Checks UserFolders against the test root's home: the Documents, Desktop and Favorites ids map to
 * folders there, and ids 0, 5 and 6 give paths with no trailing slash. Unknown id 42 gives an
 * empty path. Temp() must be a private 0700 folder under XDG_RUNTIME_DIR, falling back to the
 * cache folder when that variable is unset. ModuleDirectory() must be a writable directory.
 */
#include "platform/UserFolders.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(UserFolders, UserFoldersComeFromTheXdgDirectories)
{
    const fs::path home = TestEnvironment::Root() / "home";
    EXPECT_EQ(UserFolders::Get(UserFolders::Documents), home / "Documents");
    EXPECT_EQ(UserFolders::Get(UserFolders::Desktop), home / "Desktop");
    EXPECT_EQ(UserFolders::Get(UserFolders::Favorites), home / "Favorites");
    EXPECT_TRUE(UserFolders::Get(42).empty());
    for (int id : {0, 5, 6})
        EXPECT_NE(UserFolders::Get(id).string().back(), '/');
}

TEST(UserFolders, TemporaryFolderIsPrivateAndPerUser)
{
    const fs::path temp = UserFolders::Temp();
    EXPECT_EQ(temp, TestEnvironment::Root() / "runtime" / "vellumry");
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::unsetenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is restored on the next line so the tests that follow see the runtime folder
    // again.
    EXPECT_EQ(UserFolders::Temp(), TestEnvironment::Root() / "cache" / "vellumry" / "tmp");
    ::setenv("XDG_RUNTIME_DIR", (TestEnvironment::Root() / "runtime").c_str(), 1);
}

TEST(UserFolders, ModuleDirectoryIsWritable)
{
    const fs::path dir = UserFolders::ModuleDirectory();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(::access(dir.c_str(), W_OK), 0);
}
