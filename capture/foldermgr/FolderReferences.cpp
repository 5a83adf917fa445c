/*
 * Keeps the saved settings and the recent-folders list pointing at the right place after a store
 * folder is renamed. Moved rewrites one store-relative path by whole leading components. Renamed
 * applies it to DefFolder, PrevFolder and each recent entry, and writes back only what actually
 * changed.
 */
#include "capture/foldermgr/FolderReferences.h"

#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/Registry.h"

#include <algorithm>

namespace FolderReferences {

std::string Moved(const std::string& path, const std::string& oldPath, const std::string& newPath)
{
    // With no old path, nothing is moved.
    if (oldPath.empty())
        return path;
    if (path == oldPath)
        return newPath;
    // Only whole components match. With oldPath "a/b" and newPath "x", "a/b/c" becomes "x/c",
    // while "a/bc" stays as it is.
    if (path.size() > oldPath.size() && path.compare(0, oldPath.size(), oldPath) == 0 && path[oldPath.size()] == '/')
        return newPath + path.substr(oldPath.size());
    return path;
}

void Renamed(const std::string& oldPath, const std::string& newPath)
{
    try {
        TOptions& options = Options();
        options.Load(); // another process may have changed them since
        const std::string defFolder = Moved(options.DefFolder, oldPath, newPath);
        const std::string prevFolder = Moved(options.PrevFolder, oldPath, newPath);
        if (defFolder != options.DefFolder || prevFolder != options.PrevFolder) {
            options.DefFolder = defFolder;
            options.PrevFolder = prevFolder;
            options.Save();
        }

        const std::vector<std::string> recent = ReportUtils::GetRecentFolders();
        std::vector<std::string> moved;
        for (const std::string& folder : recent) {
            const std::string target = Moved(folder, oldPath, newPath);
            // Example: with "a/b" renamed to "x", the list {"x/c", "a/b/c"} becomes {"x/c"}, a
            // single entry at the later position.
            moved.erase(std::remove(moved.begin(), moved.end(), target), moved.end()); // the newest stays
            moved.push_back(target);
        }
        // The registry is left untouched when no entry moved and none merged into another.
        if (moved != recent) {
            TRegistry reg(Hive::CurrentUser);
            if (reg.OpenKey(std::string(ReportUtils::RecentFoldersKey), true)) {
                std::string text;
                for (std::size_t i = 0; i < moved.size(); ++i)
                    text += (i ? "\r\n" : "") + moved[i];
                reg.WriteString("Folders", text);
            }
        }
    } catch (...) {
        DebugM::Log("FolderReferences.Renamed");
    }
}

} // namespace FolderReferences
