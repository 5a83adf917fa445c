/*
 * Tests the debug log: a separate probe program reads the debug switch once per process, so the
 * switch and the entry formats are checked through it, while in-process tests turn the mode on
 * directly and the fixture turns it off again. The remaining tests check that entries from many
 * threads stay whole and that a log folder that cannot be written drops one entry without breaking
 * the next.
 */
#include "core/DebugM.h"
#include "TestEnvironment.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::string LogText()
{
    // The whole log file, wherever LogFilePath points at the time of reading.
    return TestEnvironment::ReadFile(DebugM::LogFilePath());
}

// The switch is read once per process, so reading it is seen in a program of its own.
std::string RunProbe()
{
    // The probe is run through the shell, so its path is quoted.
    const auto probe = TestEnvironment::BinaryDir() / "tests/platform/debugm_probe";
    const auto run = TestEnvironment::RunCommand(TestEnvironment::ShellQuoted(probe.string()));
    EXPECT_EQ(run.status, 0);
    return run.output;
}

// Tests in this process switch the log on; none leaves it on for the next.
class DebugMInProcess : public ::testing::Test {
protected:
    void TearDown() override { DebugM::SetDebugMode(false); }
};
} // namespace

TEST(DebugM, SwitchMissingIsWrittenAsZeroAndNothingIsLogged)
{
    EXPECT_EQ(RunProbe(), "off");
    TRegistry reg;
    // Opened without creating it: the key has to exist because the probe wrote the missing switch
    // as 0.
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", false));
    EXPECT_EQ(reg.ReadInteger("DebugMode"), 0);
    EXPECT_FALSE(fs::exists(DebugM::LogFilePath()));
}

TEST(DebugM, FailureAndPlainEntriesHaveTheirFormats)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry", true));
    // The switch is set before the probe starts, since a running process never reads it again.
    reg.WriteInteger("DebugMode", 1);
    EXPECT_EQ(RunProbe(), "on");
    EXPECT_EQ(DebugM::LogFilePath(), (TestEnvironment::TestDir() / "log/DEBUG.LOG").string());

    const std::string text = LogText();
    // A failure entry: a bracketed time with milliseconds, the place, the exception text and an
    // eight-digit uppercase hex address, ending in CRLF.
    const std::regex failure(R"(\[\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3}\],Info: ReportUtils\.LoadNodeFromFile,Msg: )"
                             R"(cannot read,ExptAdrs: \$[0-9A-F]{8}\r\n)");
    const std::regex plain(R"(\[\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3}\] \d+: hello\r\n)");
    EXPECT_TRUE(std::regex_search(text, failure)) << text;
    EXPECT_TRUE(std::regex_search(text, plain)) << text;
    EXPECT_NE(text.find(": Application Error on TfrmMain E: std::logic_error\r\n"), std::string::npos) << text;
}

TEST_F(DebugMInProcess, EntriesFromManyThreadsStayWhole)
{
    DebugM::SetDebugMode(true);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                DebugM::LogMessage("thread " + std::to_string(t) + " entry " + std::to_string(i));
        });
    // Clearing the vector joins each jthread, so all entries are written before the log is read.
    threads.clear();
    const std::string text = LogText();
    const std::regex line(R"(\[[^\]]+\] \d+: thread \d entry \d+\r\n)");
    // 8 threads times 50 entries give 400; a torn or mixed line would fail the pattern and lower
    // the count.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 400);
}

TEST_F(DebugMInProcess, UnwritableLogIsIgnored)
{
    DebugM::SetDebugMode(true);
    const std::string writable = TestEnvironment::TestDir() / "log";
    ::setenv("VELLUMRY_LOG_DIR", "/proc/nonexistent", 1);
    DebugM::LogMessage("lost");
    // The failed entry leaves nothing behind that stops the next one.
    ::setenv("VELLUMRY_LOG_DIR", writable.c_str(), 1);
    DebugM::LogMessage("kept");
    const std::string text = LogText();
    EXPECT_EQ(text.find("lost"), std::string::npos) << text;
    EXPECT_NE(text.find(": kept\r\n"), std::string::npos) << text;
}
