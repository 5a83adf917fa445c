#pragma once

#include <filesystem>
#include <string>

// The install and maintenance utility: one command per run, named by the first argument.
namespace QuiUtils {

inline constexpr const char* ButtonText = "Vellumry";
inline constexpr const char* MenuText = "Add to Vellumry";
inline constexpr const char* IntegrationKey = "Software\\Quorvik\\Vellumry\\Integration";

// The program folder, laid out as installed (and mirrored in the build tree): the library beside
// the programs' bin folder, the script page and icons in the data folder (ending in "/").
std::filesystem::path LibraryFile();
std::string DataFolder();

// Runs the command given as the first argument (compared in lower case); the exit status.
int Run(const std::string& argument);

// "/install" and "/uninstall": false after their error box.
bool Install();
bool Uninstall();

} // namespace QuiUtils
