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

} // namespace StorePaths
