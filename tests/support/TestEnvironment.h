#pragma once

#include <filesystem>
#include <string>

// Every test process runs in a private world: HOME and the XDG folders point into a fresh temporary
// folder that is removed when the process ends. Each test besides gets a folder, registry database
// and debug log of its own, and finds the environment as the test before it found it, so tests pass
// in any order and repeated.
namespace TestEnvironment {

// Creates the private folders, sets the environment and installs the per-test world; called by the
// test main before anything else.
void Setup();
void TearDown();

// The private root folder of this process.
const std::filesystem::path& Root();
// The current test's own folder below Root() (Root() itself outside a test); the registry database
// (VELLUMRY_REGISTRY) and the debug log (VELLUMRY_LOG_DIR) of the test are in it.
const std::filesystem::path& TestDir();

// The source tree, for test data (tests/data/...).
std::filesystem::path SourceDir();
// The build tree, for the programs under test.
std::filesystem::path BinaryDir();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Runs a shell command line; status is its exit code (-1 when it did not exit or could not start),
// output what it wrote to stdout. Its stderr goes where the line sends it ("2>&1" to take it along),
// else to the test's own.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult RunCommand(const std::string& commandLine);

// The text as one shell word: in single quotes, its own single quotes kept.
std::string ShellQuoted(const std::string& text);

// The command-line program of the build tree, quoted as one shell word.
std::string VellumryCommand();

// Lets WebKit run in a test: no sandbox (the test world is not a real session), no compositing
// (Xvfb has no GL), no accessibility bus.
void UseWebKit();

// Registers the automation library at path in this process's registry through its DllRegisterServer,
// so its objects can be created by class id. Empty on success, otherwise what failed.
std::string RegisterComLibrary(const std::string& path);

} // namespace TestEnvironment
