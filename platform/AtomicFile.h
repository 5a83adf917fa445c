#pragma once

#include <filesystem>
#include <string_view>

// Whole-file replacement that never leaves a half-written file: the bytes go to a temporary file in
// the same folder, are flushed to disk and renamed over the target. On failure the old file is
// untouched and the temporary file removed.
namespace AtomicFile {

// Returns false (and sets errno-style text in *error when given) when the file could not be written.
bool Write(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

} // namespace AtomicFile
