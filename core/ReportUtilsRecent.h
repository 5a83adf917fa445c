#pragma once

#include <string>
#include <string_view>
#include <vector>

// The recent-folders list in the registry.
namespace ReportUtils {

// Key of the recent-folders list (value "Folders") under HKEY_CURRENT_USER.
inline constexpr std::string_view RecentFoldersKey = "Software\\Quorvik\\Vellumry\\Recent";

// Moves folder (store-relative) to the end of the recent-folders list, keeping at most maxCount
// entries (oldest dropped first). Nothing happens when maxCount <= 0 or the name holds a line break.
void AddRecentFolder(const std::string& folder, int maxCount);
// The recent-folders list, oldest first.
std::vector<std::string> GetRecentFolders();

} // namespace ReportUtils
