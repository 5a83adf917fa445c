#pragma once

#include <string>
#include <vector>

// Copies the user's bookmarks into the store as notes: a folder of Internet shortcuts (".url", INI
// files: the Favorites folder), the Bookmarks file of Chromium or Google Chrome (JSON), or the
// bookmarks of Firefox (places.sqlite, read through a copy since Firefox locks it while it runs).
// The bookmark folders become folders under one new top folder of the store; every bookmark a small
// note whose page shows its name and a link to its address. The sources are only read.
namespace ImportExport {

struct FavoritesSource {
    enum class Kind { Shortcuts, Chromium, Firefox };
    Kind kind = Kind::Shortcuts;
    std::string path;    // the folder of shortcuts, the Bookmarks file or places.sqlite
    std::string label;   // for a choice: "Favorites (~/Favorites)"
    std::string topName; // the new top folder's name before it is made unique
};

struct ImportResult {
    std::string folder; // store-relative path of the new folder; "" when nothing was imported
    int notes = 0;
    int skipped = 0;   // entries that could not be read or written
    std::string error; // why nothing was imported
};

// The sources found for this user: the Favorites folder ($VELLUMRY_FAVORITES, else ~/Favorites),
// each Chromium and Chrome profile with a Bookmarks file, Firefox's default profile.
std::vector<FavoritesSource> FindFavoritesSources();
// A source named on the command line: a folder path, "chromium" or "firefox" (the first found).
bool SourceByName(const std::string& name, FavoritesSource& source);

// Imports source into the store folder. Names from the source never leave the new folder.
ImportResult Import(const FavoritesSource& source, const std::string& storeFolder);

// The Favorites folder into the store; shows the success box. Returns the new folder or "".
std::string ImportFavouritesToNotes(const std::string& storeFolder);

// The note file written for one bookmark (name, address, date-time as local days).
std::string ShortcutNote(const std::string& name, const std::string& url, double dateTime);

// The text of the success box for a result.
std::string SuccessText(const ImportResult& result);

} // namespace ImportExport
