#pragma once

#include <string>

// The settings and lists that name store folders by their store-relative path.
namespace FolderReferences {

// After the folder oldPath was renamed to newPath: DefFolder, PrevFolder and the recent-folders
// list are moved along where they point to it or into it, and saved at once.
void Renamed(const std::string& oldPath, const std::string& newPath);

// path with its leading folder oldPath replaced by newPath; unchanged when it does not lie there.
std::string Moved(const std::string& path, const std::string& oldPath, const std::string& newPath);

} // namespace FolderReferences
