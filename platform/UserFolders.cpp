/*
 * Works out the per-user folders from environment variables and GLib, falling back to fixed names
 * under the home folder. It also finds the program's read-only data next to its binary, its
 * library or its build tree. Returned paths carry no trailing slash, except the data folder, which
 * ends in one. Temp, Config and ModuleDirectory create the folder they return; ConfigPath and Get
 * do not.
 */
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace UserFolders {
namespace {
// Unset and empty variables both give an empty path, which callers treat as absent.
fs::path FromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

// Strips trailing slashes but keeps a lone "/": "/home/u//" gives "/home/u", and "/" stays "/".
fs::path WithoutTrailingSlash(fs::path p)
{
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Mode 0700 gives only the owner access. Failures of both steps are ignored, and the path is
// returned either way.
fs::path EnsurePrivateFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

// A folder equal to the home folder itself is treated as unset, and the fallback name under home
// is used instead.
fs::path UserDir(GUserDirectory which, const char* fallback)
{
    // GLib reads user-dirs.dirs once per process; honour a changed XDG_CONFIG_HOME in tests by reloading.
    g_reload_user_special_dirs_cache();
    const char* dir = g_get_user_special_dir(which);
    if (dir && *dir && fs::path(dir) != Home())
        return WithoutTrailingSlash(dir);
    return Home() / fallback;
}
} // namespace

fs::path Home()
{
    fs::path home = FromEnv("HOME");
    return home.empty() ? WithoutTrailingSlash(g_get_home_dir()) : WithoutTrailingSlash(home);
}

// Ids other than the three handled give an empty path.
fs::path Get(int id)
{
    switch (id) {
    case Desktop:
        return UserDir(G_USER_DIRECTORY_DESKTOP, "Desktop");
    case Documents:
        return UserDir(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    case Favorites: {
        fs::path favorites = FromEnv("VELLUMRY_FAVORITES");
        return favorites.empty() ? Home() / "Favorites" : WithoutTrailingSlash(favorites);
    }
    default:
        return {};
    }
}

// The runtime folder is used only when it is writable; otherwise the temp folder goes under the
// cache folder (XDG_CACHE_HOME, else ~/.cache).
fs::path Temp()
{
    fs::path runtime = FromEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty() && ::access(runtime.c_str(), W_OK) == 0)
        return EnsurePrivateFolder(runtime / "vellumry");
    fs::path cache = FromEnv("XDG_CACHE_HOME");
    if (cache.empty())
        cache = Home() / ".cache";
    return EnsurePrivateFolder(cache / "vellumry" / "tmp");
}

fs::path ConfigPath()
{
    fs::path config = FromEnv("XDG_CONFIG_HOME");
    if (config.empty())
        config = Home() / ".config";
    return config / "vellumry";
}

fs::path Config()
{
    fs::path folder = ConfigPath();
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

// Falls back to the working directory when /proc/self/exe cannot be read.
fs::path ExecutableDirectory()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

// Returns the module's folder only when it is writable; otherwise it returns a folder under
// XDG_STATE_HOME (else ~/.local/state), created on demand.
fs::path ModuleDirectory()
{
    // The module that holds this code: the program, or the library when a browser host loaded it.
    Dl_info info{};
    fs::path module;
    if (::dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) && info.dli_fname) {
        std::error_code ec;
        module = fs::canonical(info.dli_fname, ec).parent_path();
    }
    if (module.empty())
        module = ExecutableDirectory();
    if (::access(module.c_str(), W_OK) == 0)
        return module;
    fs::path state = FromEnv("XDG_STATE_HOME");
    if (state.empty())
        state = Home() / ".local" / "state";
    fs::path folder = state / "vellumry";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

namespace {
// The first candidate holding a Templates folder wins. Candidates are checked relative to the
// module, then the program, then the build tree's staged data when a candidate lies inside that
// tree. The compiled-in install path is the last resort and is returned without a check.
fs::path FindInstalledDataDirectory()
{
    std::error_code ec;
    auto holdsData = [&ec](const fs::path& folder) { return fs::is_directory(folder / "Templates", ec); };
    // Appending an empty part gives the path its trailing slash.
    auto withSlash = [](const fs::path& folder) { return folder.lexically_normal() / ""; };
    std::vector<fs::path> places;
    // The module holding this code (a program, or the library a browser host loaded) and the program.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&FindInstalledDataDirectory), &info) && info.dli_fname)
        places.push_back(fs::weakly_canonical(info.dli_fname, ec).parent_path());
    places.push_back(ExecutableDirectory());
    for (const fs::path& place : places)
        for (const char* relative : {VELLUMRY_DATA_FROM_BIN, VELLUMRY_DATA_FROM_LIB})
            if (holdsData(place / relative))
                return withSlash(place / relative);
    // Programs and tests run from anywhere in the build tree use its staged copy.
    const fs::path tree = fs::weakly_canonical(VELLUMRY_BUILD_TREE, ec);
    for (const fs::path& place : places) {
        // mismatch reaching the end of tree means tree is a leading part of place, that is, place
        // lies inside the build tree.
        const auto [end, rest] = std::mismatch(tree.begin(), tree.end(), place.begin(), place.end());
        if (end == tree.end() && holdsData(VELLUMRY_BUILD_DATA_DIR))
            return withSlash(VELLUMRY_BUILD_DATA_DIR);
    }
    return VELLUMRY_DATA_DIR;
}
} // namespace

fs::path InstalledDataDirectory()
{
    // Where the running code lies does not change while it runs.
    static const fs::path found = FindInstalledDataDirectory();
    return found;
}

} // namespace UserFolders
