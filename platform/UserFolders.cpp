#include "UserFolders.h"

#include <cstdlib>
#include <dlfcn.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace UserFolders {
namespace {
fs::path FromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

fs::path WithoutTrailingSlash(fs::path p)
{
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

fs::path EnsurePrivateFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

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

fs::path Config()
{
    fs::path config = FromEnv("XDG_CONFIG_HOME");
    if (config.empty())
        config = Home() / ".config";
    fs::path folder = config / "vellumry";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

fs::path ExecutableDirectory()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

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

fs::path InstalledDataDirectory()
{
    return VELLUMRY_DATA_DIR;
}

} // namespace UserFolders
