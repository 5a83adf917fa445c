#pragma once

#include <string>
#include <vector>

// The temporary page where rendered notes and reports go before they are shown: "tmprep.html" in the
// per-user temporary folder; when a file of that name is there and cannot be removed, the first free
// name of tmprep1.html, tmprep2.html, ...
namespace TempReport {

// The path to write the next report to (removing an old tmprep.html); empty when the temporary
// folder is unavailable.
std::string ChoosePath();

// Writes the entries, each followed by CR LF, atomically to path.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);

// ChoosePath and WriteLines: the written file's path, empty on failure.
std::string Write(const std::vector<std::string>& lines);

} // namespace TempReport
