#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace TestEnvironment {
namespace {
fs::path g_root;

void SetVar(const char* name, const fs::path& value)
{
    ::setenv(name, value.c_str(), 1);
}
} // namespace

void Setup()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vellumry-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the test folder");
    g_root = pattern;
    for (const char* sub : {"home", "home/Documents", "home/Desktop", "config", "data", "cache", "state", "runtime", "log"})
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
    WriteFile(g_root / "config/user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TearDown()
{
    if (g_root.empty() || std::getenv("VELLUMRY_KEEP_TEST_DIR"))
        return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

const fs::path& Root()
{
    return g_root;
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

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void UseWebKit()
{
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
}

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
