/*
 * Picks the temporary report file and writes report lines to it. ChoosePath settles the name
 * first, reusing tmprep.html when it can be cleared. WriteLines joins the lines with CR LF and
 * hands them to one atomic write, and Write chains the two, turning any failure into an empty
 * path.
 */
#include "reports/TempReport.h"

#include "core/DebugM.h"
#include "core/ReportUtils.h"
#include "platform/AtomicFile.h"

#include <filesystem>

namespace TempReport {

std::string ChoosePath()
{
    try {
        const std::string folder = ReportUtils::GetWindowsTempFolder();
        if (folder.empty())
            return {};
        const std::string path = folder + "/tmprep.html";
        std::error_code error;
        // symlink_status also sees a dangling link of that name. A name that exists and cannot be
        // removed sends the report to a fresh name instead.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)) &&
            !std::filesystem::remove(path, error))
            return ReportUtils::FindUnusedFileName(folder + "/tmprep", "html", "");
        return path;
    } catch (...) {
        DebugM::Log("TempReport.ChoosePath");
        return {};
    }
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    try {
        size_t size = 0;
        for (const auto& line : lines)
            size += line.size() + 2;
        std::string bytes;
        bytes.reserve(size);
        for (const auto& line : lines) {
            bytes += line;
            bytes += "\r\n";
        }
        return !path.empty() && AtomicFile::Write(path, bytes);
    } catch (...) {
        DebugM::Log("TempReport.WriteLines");
        return false;
    }
}

std::string Write(const std::vector<std::string>& lines)
{
    const std::string path = ChoosePath();
    return WriteLines(path, lines) ? path : std::string{};
}

} // namespace TempReport
