#pragma once

#include "LocaleScope.h"
#include "TestEnvironment.h"
#include "core/DebugM.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace CoreTest {

using TestEnvironment::LocaleScope;

// What changes when a file is rewritten (also atomically, which gives it a new inode).
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp Stamp(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

inline std::string LogText()
{
    return TestEnvironment::ReadFile(DebugM::LogFilePath());
}

// The test's own fresh folder and log, with the debug log switched on so failures can be seen in it.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = TestEnvironment::TestDir() / "t";
        std::filesystem::create_directories(m_dir);
        DebugM::SetDebugMode(true);
    }
    void TearDown() override { DebugM::SetDebugMode(false); }

    // Path inside the test's folder, as the store functions take it.
    std::string P(const std::string& relative) const { return (m_dir / relative).string(); }
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

} // namespace CoreTest
