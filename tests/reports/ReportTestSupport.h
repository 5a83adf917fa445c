#pragma once

#include "TestEnvironment.h"
#include "core/ReportUtils.h"

#include <filesystem>
#include <string>
#include <vector>

// Notes and templates for the report tests.
namespace ReportTestSupport {

// A note as the system writes it: info block, then the page with <BODY> and </BODY> on lines of
// their own. Returns its path.
inline std::string WriteNote(const std::filesystem::path& folder, const std::string& name, const std::string& body,
                             const std::string& sourceTitle = "Source page",
                             const std::string& sourceUrl = "http://www.example.com/page.html",
                             const std::string& comments = "")
{
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".html")).string();
    TestEnvironment::WriteFile(path, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n"
                                     "<!-- saved from " +
                                         sourceUrl + "-->\n<HTML>\n<HEAD>\n<TITLE>" + name +
                                         "</TITLE><META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; CHARSET=utf-8\">\n"
                                         "<BASE TARGET=\"_TOP\">\n</HEAD>\n<BODY>\n" +
                                         body + "\n</BODY>\n</HTML>");
    ReportUtils::SaveNodeToXML(path, name, sourceTitle, sourceUrl, 46000.5, comments);
    return path;
}

// Everything the report wrote, joined as the file has it.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

inline size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace ReportTestSupport
