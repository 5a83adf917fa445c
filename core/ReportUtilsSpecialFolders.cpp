/*
 * Maps special-folder numbers to paths through UserFolders. GetPersonalFolder takes the documents
 * folder and strips trailing slashes, keeping a lone "/" as it is. Failures are logged and give an
 * empty string.
 */
#include "core/ReportUtilsSpecialFolders.h"

#include "core/DebugM.h"
#include "platform/UserFolders.h"

namespace ReportUtils {

std::string GetPersonalFolder()
{
    try {
        std::string folder = GetSpecialFolderLocation(UserFolders::Documents);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    } catch (...) {
        DebugM::Log("ReportUtils.GetPersonalFolder");
        return {};
    }
}

std::string GetSpecialFolderLocation(int folder)
{
    try {
        return UserFolders::Get(folder).string();
    } catch (...) {
        DebugM::Log("ReportUtils.GetSpecialFolderLocation");
        return {};
    }
}

} // namespace ReportUtils
