#pragma once

#include "DebugM.h"
#include "TestEnvironment.h"

#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace CoreTest {

// Switches the whole process locale for one test and restores it afterwards; Available() is false
// when the system has no such locale.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_old(std::setlocale(LC_ALL, nullptr))
    {
        m_available = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, m_old.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool Available() const { return m_available; }

private:
    std::string m_old;
    bool m_available = false;
};

// What changes when a file is rewritten (also atomically, which gives it a new inode).
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp Stamp(const std::filesystem::path& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

inline std::string LogText()
{
    return TestEnvironment::ReadFile(DebugM::LogFilePath());
}

// A fresh folder per test, with the debug log switched on so failures can be seen in it.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = TestEnvironment::Root() / "t" / (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::create_directories(m_dir);
        DebugM::SetDebugMode(true);
        std::error_code ec;
        std::filesystem::remove(DebugM::LogFilePath(), ec);
    }
    void TearDown() override { DebugM::SetDebugMode(false); }

    // Path inside the test's folder, as the store functions take it.
    std::string P(const std::string& relative) const { return (m_dir / relative).string(); }
    const std::filesystem::path& Dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

} // namespace CoreTest
