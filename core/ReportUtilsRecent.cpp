/*
 * Keeps the recent-folders list as one registry string value under the current user, one folder
 * per line. AddRecentFolder reads the value, moves the folder to the newest end, drops the oldest
 * entries beyond maxCount and writes the value back; GetRecentFolders splits it into lines again.
 * Both catch every failure, log it and leave the list as it was or return an empty list.
 */
#include "core/ReportUtilsRecent.h"

#include "core/DebugM.h"
#include "core/ReportUtilsNoteInfo.h"
#include "platform/Registry.h"

#include <algorithm>
#include <stdexcept>

namespace ReportUtils {
namespace {

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

void AddRecentFolder(const std::string& folder, int maxCount)
{
    try {
        if (maxCount <= 0)
            return;
        // A CR or LF in the name is refused because the stored value is split at line breaks, and
        // such a name would come back as two entries.
        if (HasLineBreak(folder))
            throw std::invalid_argument("a folder name with a line break cannot be listed");
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKey(std::string(RecentFoldersKey), true))
            throw std::runtime_error("cannot open the recent-folders key");
        std::vector<std::string> list;
        if (reg.ValueExists("Folders"))
            list = SplitLines(reg.ReadString("Folders"));
        // Every equal entry is removed before the append, so each folder is listed once and adding
        // it again moves it to the newest end.
        list.erase(std::remove(list.begin(), list.end(), folder), list.end());
        list.push_back(folder);
        // Example: with maxCount 3 and five entries after the push, the first two go and the three
        // newest stay.
        if (list.size() > static_cast<std::size_t>(maxCount))
            list.erase(list.begin(), list.end() - maxCount);
        std::string text;
        for (std::size_t i = 0; i < list.size(); ++i)
            text += (i ? "\r\n" : "") + list[i];
        reg.WriteString("Folders", text);
    } catch (...) {
        DebugM::Log("ReportUtils.AddRecentFolder");
    }
}

std::vector<std::string> GetRecentFolders()
{
    try {
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKeyReadOnly(std::string(RecentFoldersKey)) || !reg.ValueExists("Folders"))
            return {};
        return SplitLines(reg.ReadString("Folders"));
    } catch (...) {
        DebugM::Log("ReportUtils.GetRecentFolders");
        return {};
    }
}

} // namespace ReportUtils
