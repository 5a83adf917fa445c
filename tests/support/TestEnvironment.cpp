/*
 * Gives the test binary a private world. Setup makes a fresh temporary root, points HOME, the XDG
 * folders and the program's registry, log and favourites variables into it, and installs
 * TestWorld. TestWorld gives each test a numbered folder with its own registry and log, and
 * afterwards puts the environment back as it was. The other functions are helpers for files, for
 * running the built program through a shell and for registering a shared library.
 */
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

extern char** environ;

namespace TestEnvironment {
namespace {
fs::path g_root;
fs::path g_testDir;

void SetVar(const char* name, const fs::path& value)
{
    ::setenv(name, value.c_str(), 1);
}

// Takes a snapshot of the environment as name to value, split at the first '='. Entries without
// one are skipped, and a repeated name keeps its first value.
std::map<std::string, std::string> Environment()
{
    std::map<std::string, std::string> vars;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            vars.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return vars;
}

// Before each test: a fresh folder with its registry and log; after it, the environment as it was
// (a test that changes PATH or HOME and fails half-way leaves nothing behind).
class TestWorld : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        m_saved = Environment();
        // The counter keeps folder names unique, and '/' in parameterised names is replaced. For
        // example, test 3 named Keywords/ParseTest.SplitsWordsAndKinds/0 gets the folder
        // 3-Keywords_ParseTest.SplitsWordsAndKinds_0.
        std::string name = std::to_string(++m_count) + "-" + test.test_suite_name() + "." + test.name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        g_testDir = g_root / "tests" / name;
        fs::create_directories(g_testDir / "log");
        SetVar("VELLUMRY_REGISTRY", g_testDir / "registry.sqlite");
        SetVar("VELLUMRY_LOG_DIR", g_testDir / "log");
    }

    // Removes the variables the test added, then restores each saved one that is missing or
    // changed. TestDir falls back to the root between tests.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const auto now = Environment();
        for (const auto& [name, value] : now)
            if (!m_saved.contains(name))
                ::unsetenv(name.c_str());
        for (const auto& [name, value] : m_saved) {
            const auto current = now.find(name);
            if (current == now.end() || current->second != value)
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        g_testDir = g_root;
    }

private:
    std::map<std::string, std::string> m_saved;
    int m_count = 0;
};
} // namespace

void Setup()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp rewrites the X's in place, which is why the pattern
    // is passed as writable data.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vellumry-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the test folder");
    g_root = pattern;
    for (const char* sub :
         {"home", "home/Documents", "home/Desktop", "config", "data", "cache", "state", "runtime", "log"})
        fs::create_directories(g_root / sub);
    ::chmod((g_root / "runtime").c_str(), 0700);
    SetVar("HOME", g_root / "home");
    SetVar("XDG_CONFIG_HOME", g_root / "config");
    SetVar("XDG_DATA_HOME", g_root / "data");
    SetVar("XDG_CACHE_HOME", g_root / "cache");
    SetVar("XDG_STATE_HOME", g_root / "state");
    SetVar("XDG_RUNTIME_DIR", g_root / "runtime");
    SetVar("VELLUMRY_REGISTRY", g_root / "config/registry.sqlite");
    SetVar("VELLUMRY_LOG_DIR", g_root / "log");
    SetVar("VELLUMRY_FAVORITES", g_root / "home/Favorites");
    // Makes lookups of the user's Documents and Desktop folders resolve inside the private home.
    WriteFile(g_root / "config/user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    g_testDir = g_root;
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestWorld);
}

void TearDown()
{
    // Setting VELLUMRY_KEEP_TEST_DIR leaves the whole tree for inspection, and removal errors are
    // ignored.
    if (g_root.empty() || std::getenv("VELLUMRY_KEEP_TEST_DIR"))
        return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

const fs::path& Root()
{
    return g_root;
}

const fs::path& TestDir()
{
    return g_testDir;
}

fs::path SourceDir()
{
    return VELLUMRY_SOURCE_DIR;
}

fs::path BinaryDir()
{
    return VELLUMRY_BINARY_DIR;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Only standard output is captured. The status is the exit code, or -1 when the command did not
// exit normally, for example when a signal ended it.
CommandResult RunCommand(const std::string& commandLine)
{
    CommandResult result;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps text in single quotes for the shell and turns each quote inside into '\''. For example,
// it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string VellumryCommand()
{
    return ShellQuoted((BinaryDir() / "apps/vellumry/vellumry").string());
}

void UseWebKit()
{
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
}

// Returns an empty string when DllRegisterServer returns 0; otherwise it returns the dlerror text
// or a message that names the failure.
std::string RegisterComLibrary(const std::string& path)
{
    void* library = ::dlopen(path.c_str(), RTLD_NOW);
    if (!library)
        return ::dlerror();
    auto registerServer = reinterpret_cast<int (*)()>(::dlsym(library, "DllRegisterServer"));
    if (!registerServer)
        return path + " has no DllRegisterServer";
    const int result = registerServer();
    return result == 0 ? std::string() : "DllRegisterServer failed with " + std::to_string(result);
}

} // namespace TestEnvironment
