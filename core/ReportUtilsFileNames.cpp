/*
 * Turns titles into file names and finds names that are still free on disk. MakeValidFileName
 * collapses runs of blanks, replaces forbidden and control characters with blanks, then collapses
 * again. FindUnusedFileName and FindUnusedDirName count upward with FileIo::Exists and give up
 * after a million tries. Each function except HasAny catches its own failures, logs them and
 * returns an empty or false result.
 */
#include "core/ReportUtilsFileNames.h"

#include "core/DebugM.h"
#include "core/ReportUtilsText.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ReportUtils {

std::string MakeValidFileName(const std::string& title)
{
    try {
        // Keeps one blank of each run of blanks, then trims. It runs twice because the
        // replacements can form new runs: "a / b" becomes "a   b", then "a b".
        auto collapseAndTrim = [](const std::string& text) {
            std::string out;
            out.reserve(text.size());
            for (const char c : text)
                if (!(c == ' ' && !out.empty() && out.back() == ' '))
                    out += c;
            return std::string(Trim(out));
        };
        std::string name = collapseAndTrim(title);
        for (char& c : name) {
            const auto u = static_cast<unsigned char>(c);
            // Control characters are kept out too: a line break in a name would split every list of names.
            if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|[]&$%", c))
                c = ' ';
        }
        return collapseAndTrim(name);
    } catch (...) {
        DebugM::Log("ReportUtils.MakeValidFileName");
        return {};
    }
}

bool IsValidFileName(const std::string& name)
{
    try {
        // Unlike MakeValidFileName, this check accepts "&", "$" and "%".
        if (name.empty() || HasAny(name, "[]\\/:*?\"<>|"))
            return false;
        return std::none_of(name.begin(), name.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7F;
        });
    } catch (...) {
        DebugM::Log("ReportUtils.IsValidFileName");
        return false;
    }
}

bool HasAny(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

std::string FindUnusedFileName(const std::string& base, const std::string& ext, const std::string& sep)
{
    try {
        std::string candidate = base + "." + ext;
        // The unnumbered name is tried first; if Tips.html exists, Tips-1.html is tried next, then
        // Tips-2.html.
        for (long n = 1; FileIo::Exists(candidate); ++n) {
            // Past a million tries the throw is caught below and the result is an empty string.
            if (n > 1'000'000)
                throw std::runtime_error("no free name for " + base);
            candidate = base + sep + std::to_string(n) + "." + ext;
        }
        return candidate;
    } catch (...) {
        DebugM::Log("ReportUtils.FindUnusedFileName");
        return {};
    }
}

std::string FindUnusedDirName(const std::string& base, const std::string& sep)
{
    try {
        std::string candidate = base;
        for (long n = 1; FileIo::Exists(candidate); ++n) {
            if (n > 1'000'000)
                throw std::runtime_error("no free name for " + base);
            candidate = base + sep + std::to_string(n);
        }
        return candidate;
    } catch (...) {
        DebugM::Log("ReportUtils.FindUnusedDirName");
        return {};
    }
}

std::string GetShortenDirName(const std::string& path)
{
    try {
        if (std::count(path.begin(), path.end(), '/') < 3)
            return path;
        const std::size_t first = path.find('/');
        const std::size_t last = path.rfind('/');
        // With at least three "/" there are two of them before the last, so last - 1 is a valid
        // start. "a/b/c/d/e" gives first 1 and secondLast 5, hence "a/" + "..." + "/d/e".
        const std::size_t secondLast = path.rfind('/', last - 1);
        return path.substr(0, first + 1) + "..." + path.substr(secondLast);
    } catch (...) {
        DebugM::Log("ReportUtils.GetShortenDirName");
        return {};
    }
}

} // namespace ReportUtils
