#pragma once

#include "TestEnvironment.h"
#include "platform/Registry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the COM tests share: where the built programs are, running one as a separate process without a
// display, and reading the registry back.
namespace ComTest {

std::filesystem::path LibraryFile();                     // libquinotes.so of the build tree
std::filesystem::path QuiutilsFile();                    // quiutils of the build tree
std::filesystem::path ClientFile();                      // com_client
std::filesystem::path DataFolder();                      // the build tree's share/vellumry, ending in "/"
std::filesystem::path TestData(const std::string& name); // tests/data/com/<name>

// Points this process (and the programs it starts) at a new, empty registry.
void UseFreshRegistry();

using RunResult = TestEnvironment::CommandResult;
// Runs a program without a display, so message boxes go to standard error.
RunResult Run(const std::filesystem::path& program, const std::vector<std::string>& args);

// A value as text: strings as they are, REG_DWORD as decimal, REG_BINARY as hex bytes "01 00".
struct Value {
    RegDataType type;
    std::string text;
};
std::optional<Value> ReadValue(Hive hive, const std::string& key, const std::string& name);
bool KeyExists(Hive hive, const std::string& key);
std::vector<std::string> SubKeys(Hive hive, const std::string& key);

} // namespace ComTest
