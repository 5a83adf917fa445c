#include "DebugM.h"
#include "Registry.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::string LogText()
{
    return TestEnvironment::ReadFile(DebugM::LogFilePath());
}
} // namespace

TEST(DebugM, SwitchMissingIsWrittenAsZeroAndNothingIsLogged)
{
    DebugM::Initialize();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", false));
    EXPECT_EQ(reg.ReadInteger("DebugMode"), 0);
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        DebugM::Log("ReportUtils.LoadNodeFromFile");
    }
    EXPECT_FALSE(fs::exists(DebugM::LogFilePath()));
}

TEST(DebugM, FailureAndPlainEntriesHaveTheirFormats)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
    reg.WriteInteger("DebugMode", 1);
    DebugM::Initialize();
    ASSERT_TRUE(DebugM::DebugModeOn());
    EXPECT_EQ(DebugM::LogFilePath(), (TestEnvironment::Root() / "log/DEBUG.LOG").string());

    try {
        throw std::runtime_error("cannot read");
    } catch (...) {
        DebugM::Log("ReportUtils.LoadNodeFromFile");
    }
    DebugM::LogMessage("hello");
    DebugM::Guarded("TfrmMain", [] { throw std::logic_error("x"); });

    const std::string text = LogText();
    const std::regex failure(R"(\[\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3}\],Info: ReportUtils\.LoadNodeFromFile,Msg: )"
                             R"(cannot read,ExptAdrs: \$[0-9A-F]{8}\r\n)");
    const std::regex plain(R"(\[\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3}\] \d+: hello\r\n)");
    EXPECT_TRUE(std::regex_search(text, failure)) << text;
    EXPECT_TRUE(std::regex_search(text, plain)) << text;
    EXPECT_NE(text.find(": Application Error on TfrmMain E: std::logic_error\r\n"), std::string::npos) << text;
}

TEST(DebugM, EntriesFromManyThreadsStayWhole)
{
    DebugM::SetDebugMode(true);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                DebugM::LogMessage("thread " + std::to_string(t) + " entry " + std::to_string(i));
        });
    threads.clear();
    const std::string text = LogText();
    const std::regex line(R"(\[[^\]]+\] \d+: thread \d entry \d+\r\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 400);
}

TEST(DebugM, UnwritableLogIsIgnored)
{
    DebugM::SetDebugMode(true);
    ::setenv("VELLUMRY_LOG_DIR", "/proc/nonexistent", 1);
    EXPECT_NO_THROW(DebugM::LogMessage("lost"));
    ::setenv("VELLUMRY_LOG_DIR", (TestEnvironment::Root() / "log").c_str(), 1);
}
