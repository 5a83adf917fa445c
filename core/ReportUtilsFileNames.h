#pragma once

#include <string>
#include <string_view>

// How titles become file names, and free names for new notes and folders.
namespace ReportUtils {

// A title made usable as a file name (no extension): / \ : * ? " < > | [ ] & $ % and control
// characters become blanks, runs of blanks one blank, trimmed. No length limit.
std::string MakeValidFileName(const std::string& title);
// Not empty and free of [ ] \ / : * ? " < > | and control characters.
bool IsValidFileName(const std::string& name);
bool HasAny(std::string_view text, std::string_view characters);

// base + "." + ext, else base + sep + n + "." + ext for n = 1, 2, ...: the first that names nothing
// on disk (Tips.html, Tips-1.html).
std::string FindUnusedFileName(const std::string& base, const std::string& ext, const std::string& sep);
// base, else base + sep + n: the first that names nothing on disk (Travel, Travel-1).
std::string FindUnusedDirName(const std::string& base, const std::string& sep);

// For display: with three or more "/" the text up to the first "/", "..." and the text from the
// second-to-last "/" on (a/b/c/d/e gives a/.../d/e); otherwise unchanged.
std::string GetShortenDirName(const std::string& path);

} // namespace ReportUtils
