#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What the notes browser decides without a window: where its values live in the registry, which
// pages may run scripts, what the address box offers, the folder listing it shows for a folder, and
// the shortcut files of the favorites dialog.
namespace Quiview {

// Window placement, directly below the current user's root.
inline constexpr const char* PlacementKey = "Quorvik\\Vellumry\\Vellumry Browser";
inline constexpr const char* NotesTreeWidthValue = "_NotesTreeWidth";
inline constexpr int DefaultNotesTreeWidth = 200;
// Home and search addresses, in the settings key; empty until the user sets them.
inline constexpr const char* HomeValue = "Browser.HomePage";
inline constexpr const char* SearchValue = "Browser.SearchPage";
// Typed and visited addresses, newest first.
inline constexpr const char* AddressHistoryKey = "Software\\Quorvik\\Vellumry\\Browser";
inline constexpr const char* AddressHistoryValue = "Addresses";
inline constexpr std::size_t MaxAddresses = 50;

// The notes panel's width; the default when missing, unreadable or not positive.
int ReadNotesTreeWidth();
void WriteNotesTreeWidth(int width);

struct Addresses {
    std::string home;
    std::string search;
};
// Missing values are written with their (empty) defaults, as every setting is.
Addresses ReadAddresses();

std::vector<std::string> LoadAddressHistory();
void SaveAddressHistory(const std::vector<std::string>& history);
// Puts address at the top (moving it when present), drops blanks and the browser's own pages, cuts
// the list to MaxAddresses.
void RememberAddress(std::vector<std::string>& history, const std::string& address);

// Pages of the web run their scripts; notes, rendered pages, listings and everything else local do not.
bool RunsScripts(const std::string& uri);
// The address box follows a top-level navigation when the address differs other than in case.
bool AddressDiffers(const std::string& boxText, const std::string& uri);
// What the user typed as an address to load: a path becomes a file: URI, a text without a scheme a
// web address ("example.org" -> "https://example.org").
std::string AddressToUri(const std::string& text);
// The local path of a file: URI, or "" for any other URI.
std::string LocalPath(const std::string& uri);
std::string FileUri(const std::filesystem::path& path);

// A page listing a folder's subfolders and notes (each a link), names HTML-escaped, scripts
// forbidden: the browser shows it where a file manager view would be.
std::string FolderListingHtml(const std::filesystem::path& folder);
// Writes the listing of folder into tempFolder and gives the page's path ("" when it failed). The
// same folder always gets the same page.
std::filesystem::path WriteFolderListing(const std::filesystem::path& folder, const std::filesystem::path& tempFolder);
// The folder a listing page written by WriteFolderListing shows, or "" when path is no such page.
std::filesystem::path ListedFolder(const std::filesystem::path& page);

// The favorites dialog accepts a file whose extension is ".url" in any case.
bool IsShortcutFile(const std::filesystem::path& path);
// The "URL" value of the "InternetShortcut" section of a shortcut file; "" when missing.
std::string ReadShortcutUrl(const std::filesystem::path& path);

} // namespace Quiview
