/*
 * Locates the built programs and test data the COM tests use, gives each test its own registry
 * file, runs a program as a child process with no display, and reads registry values back as
 * comparable text. Paths come from the COM_TEST_* macros and the TestEnvironment roots.
 * UseFreshRegistry sets VELLUMRY_REGISTRY, which both this process and the children it starts
 * inherit, so it has to run before any registry access or Run in a test. ReadValue, KeyExists and
 * SubKeys each open their own TRegistry per call, so no registry state is held between them.
 */
#include "ComTestSupport.h"

#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace ComTest {

fs::path LibraryFile()
{
    return COM_TEST_LIBRARY;
}

fs::path QuiutilsFile()
{
    return COM_TEST_QUIUTILS;
}

fs::path ClientFile()
{
    return COM_TEST_CLIENT;
}

fs::path DataFolder()
{
    // weakly_canonical resolves ".." without requiring the folder to exist, and appending "" adds
    // a trailing separator so callers can join file names as plain strings, as in data +
    // "quinote.ico".
    return fs::weakly_canonical(TestEnvironment::BinaryDir() / COM_TEST_DATADIR / "vellumry") / "";
}

fs::path TestData(const std::string& name)
{
    return TestEnvironment::SourceDir() / "tests" / "data" / "com" / name;
}

void UseFreshRegistry()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The counter is process-wide and never reset, so a test that asks twice gets two files, e.g.
    // "Suite.Case.1.sqlite" then "Suite.Case.2.sqlite", and never reopens the first.
    static int calls = 0;
    std::string name =
        std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(++calls) + ".sqlite";
    // A '/' in a suite or test name would otherwise be taken as a directory below Root().
    for (char& c : name)
        if (c == '/')
            c = '_';
    ::setenv("VELLUMRY_REGISTRY", (TestEnvironment::Root() / name).c_str(), 1);
}

RunResult Run(const fs::path& program, const std::vector<std::string>& args)
{
    // Unsetting both display variables makes the program find no display, so its message boxes
    // print instead of opening; every argument is shell-quoted separately.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + TestEnvironment::ShellQuoted(program.string());
    for (const auto& arg : args)
        command += " " + TestEnvironment::ShellQuoted(arg);
    // Standard error is merged into the captured output, so message-box text shows up in
    // RunResult::output.
    return TestEnvironment::RunCommand(command + " 2>&1");
}

std::optional<Value> ReadValue(Hive hive, const std::string& key, const std::string& name)
{
    TRegistry reg(hive);
    // A key that cannot be opened and a missing value both give nullopt, so callers cannot tell
    // the two apart.
    if (!reg.OpenKeyReadOnly(key))
        return std::nullopt;
    const auto type = reg.GetDataType(name);
    if (!type)
        return std::nullopt;
    Value value{*type, {}};
    switch (*type) {
    case RegDataType::DWord:
        value.text = std::to_string(reg.ReadInteger(name));
        break;
    case RegDataType::Binary:
        // Bytes are joined with single spaces and no trailing one, e.g. {1,0,0,0} becomes "01 00
        // 00 00"; an empty value gives "".
        for (std::uint8_t byte : reg.ReadBinaryData(name)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", byte);
            value.text += (value.text.empty() ? "" : " ") + std::string(hex);
        }
        break;
    // Every type other than DWORD and Binary is read as a string.
    default:
        value.text = reg.ReadString(name);
    }
    return value;
}

bool KeyExists(Hive hive, const std::string& key)
{
    return TRegistry(hive).KeyExists(key);
}

std::vector<std::string> SubKeys(Hive hive, const std::string& key)
{
    TRegistry reg(hive);
    // An unopenable key gives an empty list, the same as a key with no subkeys.
    if (!reg.OpenKeyReadOnly(key))
        return {};
    return reg.GetKeyNames();
}

} // namespace ComTest
