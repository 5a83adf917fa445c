#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A fuzzer never touches the user's files: HOME, the XDG folders and the registry point into a
// private folder made at start.
namespace FuzzEnvironment {

inline std::filesystem::path Setup()
{
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellumry-fuzz-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        const std::filesystem::path dir = made ? made : pattern;
        for (const char* sub : {"home", "config", "cache", "runtime", "state", "data"})
            std::filesystem::create_directories(dir / sub);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("VELLUMRY_REGISTRY", (dir / "registry.sqlite").c_str(), 1);
        return dir;
    }();
    return root;
}

} // namespace FuzzEnvironment
