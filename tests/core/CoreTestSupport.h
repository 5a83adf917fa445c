#pragma once

#include "DebugM.h"
#include "TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace CoreTest {

// Switches the whole process locale for one test and restores it afterwards. A locale the system
// lacks is compiled into the test's private folder with localedef (glibc's locale sources, Debian
// package "locales") and found there through LOCPATH; Available() is false when that fails too.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_old(std::setlocale(LC_ALL, nullptr))
    {
        m_available = std::setlocale(LC_ALL, name) != nullptr || (Generate(name) && std::setlocale(LC_ALL, name));
    }
    ~LocaleScope()
    {
        std::setlocale(LC_ALL, m_old.c_str());
        ::unsetenv("LOCPATH");
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool Available() const { return m_available; }

private:
    // "de_DE.UTF-8" from the sources de_DE and UTF-8.
    static bool Generate(const std::string& name)
    {
        const auto dot = name.find('.');
        if (dot == std::string::npos)
            return false;
        const std::filesystem::path dir = TestEnvironment::Root() / "locales";
        std::filesystem::create_directories(dir);
        const std::string command = "localedef -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " '" +
                                    (dir / name).string() + "' >/dev/null 2>&1";
        if (!std::filesystem::exists(dir / name) && std::system(command.c_str()) != 0 &&
            !std::filesystem::exists(dir / name))
            return false;
        ::setenv("LOCPATH", dir.c_str(), 1);
        return true;
    }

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
    struct stat st {};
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
