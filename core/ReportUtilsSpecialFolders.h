#pragma once

#include <string>

// The user's special folders.
namespace ReportUtils {

// The user's documents folder, without a trailing "/"; empty when unavailable.
std::string GetPersonalFolder();
// A special folder by its number (0 desktop, 5 documents, 6 favorites); empty when unknown.
std::string GetSpecialFolderLocation(int folder);

} // namespace ReportUtils
