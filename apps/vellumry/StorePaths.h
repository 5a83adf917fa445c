#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// How the command line names places in the store.
namespace StorePaths {

// A note or folder named on the command line: the path as given when it exists, else the same path
// inside the store (store ends in "/"), also without its ".html"; as given when neither exists.
inline std::string Resolve(const std::string& path, const std::string& store)
{
    std::error_code error;
    if (path.empty() || path.front() == '/' || std::filesystem::exists(path, error) || store.empty())
        return path;
    for (const std::string& candidate : {store + path, store + path + ".html"})
        if (std::filesystem::exists(candidate, error))
            return candidate;
    return path;
}

// A path given in full inside the store folder (store ends in "/") as a store-relative one; other
// paths as given.
inline std::string Relative(const std::string& path, const std::string& store)
{
    if (!store.empty() && path.size() >= store.size() && path.compare(0, store.size(), store) == 0)
        return path.substr(store.size());
    if (!store.empty() && path + "/" == store)
        return {};
    return path;
}

} // namespace StorePaths
