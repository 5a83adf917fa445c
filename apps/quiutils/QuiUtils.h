#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The install and maintenance utility: one command per run, named by the first argument.
namespace QuiUtils {

inline constexpr const char* ButtonText = "Vellumry";
inline constexpr const char* MenuText = "Add to Vellumry";
inline constexpr const char* IntegrationKey = "Software\\Quorvik\\Vellumry\\Integration";

// The program folder, laid out as installed (and mirrored in the build tree): the library beside
// the programs' bin folder, the script page and icons in the data folder (ending in "/").
std::filesystem::path LibraryFile();
std::string DataFolder();

// The browsers' native-messaging host of the extension: its name, the extension's identities (the
// fixed key of its Chromium manifest gives the ID), the program and the manifests /install writes
// for the user (Chromium, Google Chrome, Firefox).
inline constexpr const char* NativeHostName = "org.vellumry.host";
inline constexpr const char* ChromiumExtensionId = "eeeenmpklepbkmclijbbiibjdnnoklek";
inline constexpr const char* FirefoxExtensionId = "vellumry@vellumry.org";
std::filesystem::path HostProgram();
std::vector<std::filesystem::path> HostManifestPaths();
// The manifest text for the browser whose folder holds path.
std::string HostManifest(const std::filesystem::path& path);
bool WriteHostManifests();
bool RemoveHostManifests();

// Runs the command given as the first argument (compared in lower case); the exit status.
int Run(const std::string& argument);

// "/install" and "/uninstall": false after their error box.
bool Install();
bool Uninstall();

} // namespace QuiUtils
