/*
 * Imports bookmarks into a new top folder of the note store, as one small HTML note per bookmark.
 * The sources are a folder of .url shortcut files, a Chromium or Chrome Bookmarks JSON file, or a
 * Firefox places.sqlite. FindFavoritesSources and SourceByName produce FavoritesSource entries.
 * Import creates a NoteWriter, which picks the free top folder and counts notes and skipped
 * entries, and hands it to the walker for the source's kind. Each walker goes breadth-first
 * through a growing vector of pending folders under a depth limit, creating sub-folders as it
 * meets them and writing notes through NoteWriter::Note. ImportFavouritesToNotes wraps the whole
 * flow for the Favorites folder and shows a message box.
 */
#include "tree/FavoritesImport.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtilsFileNames.h"
#include "core/ReportUtilsStore.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/UserFolders.h"
#include "platform/Utf.h"

#include <json-glib/json-glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ImportExport {
namespace {

// Bookmark trees are outside data: walked with a depth limit, files read up to a size limit.
constexpr int MaxDepth = 64;
// The limits are one MiB for a shortcut or profiles.ini and 256 MiB for a Chromium bookmarks file;
// ReadBounded refuses anything larger.
constexpr std::uintmax_t MaxShortcutBytes = 1 << 20;
constexpr std::uintmax_t MaxBookmarksBytes = 256u << 20;

// Text from the source as UTF-8: bytes that are not UTF-8 are read as Latin-1.
std::string SafeText(const std::string& bytes)
{
    // Valid UTF-8 is kept whole. Otherwise each byte sequence is checked on its own, so valid
    // sequences inside mixed text are kept.
    if (Utf::IsValidUtf8(bytes))
        return bytes;
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = 1;
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0xC0) {
            // A lead byte from 0xC0 up claims 2, 3 or 4 bytes; if the sequence runs past the end
            // or is not valid, only the lead byte is taken. For "caf\xE9", the 0xE9 claims 3 bytes
            // but only 1 remains, so it becomes U+00E9 as two UTF-8 bytes.
            len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (i + len > bytes.size() || !Utf::IsValidUtf8(std::string_view(bytes).substr(i, len)))
                len = 1;
        }
        // Any lone byte of 0x80 or more is read as a Latin-1 character and re-encoded, while ASCII
        // bytes are copied.
        if (len == 1 && c >= 0x80)
            Utf::AppendUtf8(out, c);
        else
            out.append(bytes, i, len);
        i += len;
    }
    return out;
}

// A name from the source as a name in the store: never empty, ".", ".." or a path, never a
// companion folder's name.
std::string SafeName(const std::string& raw)
{
    // NoteName shapes the text into a store name. The checks after it cover what it can still
    // leave: an empty name, or a companion folder's name, which gets a trailing underscore.
    std::string name = NoteStore::NoteName(SafeText(raw));
    if (name.empty())
        name = "Untitled";
    if (NoteStore::IsCompanionFolderName(name))
        name += "_";
    return name;
}

// Escapes &, < and > for text inside the note's XML info block; quotes are left as they are.
std::string XmlText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Characters that would end the attribute or open a tag are encoded as in an address.
std::string AttributeAddress(const std::string& url)
{
    std::string out;
    for (const char c : url) {
        switch (c) {
        case '"':
            out += "%22";
            break;
        case '<':
            out += "%3C";
            break;
        case '>':
            out += "%3E";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A name shown as page text: markup characters as entities.
std::string PageText(const std::string& text)
{
    // Uses the same escaping as XmlText, for the note's visible title and body text.
    return XmlText(text);
}

// Where the notes go: the new top folder and the counts.
class NoteWriter {
public:
    // The store folder must already exist. The new top folder is named after the source, made
    // unique through ReportUtils with a "-" separator, then created. Both paths end in "/", which
    // Relative and StaysInside rely on.
    NoteWriter(std::string storeFolder, const std::string& topName) : m_store(NoteStore::WithTrailingSlash(storeFolder))
    {
        if (!fs::is_directory(m_store))
            throw std::runtime_error("the store folder " + m_store + " does not exist");
        m_top = ReportUtils::FindUnusedDirName(m_store + SafeName(topName), "-");
        if (m_top.empty())
            throw std::runtime_error("no free name for the new folder");
        fs::create_directories(m_top);
        m_top = NoteStore::WithTrailingSlash(m_top);
    }

    const std::string& Top() const { return m_top; }
    // Gives the top folder as a store-relative path without the trailing slash: store "/s/" and
    // top "/s/Trip/" give "Trip".
    std::string Relative() const { return m_top.substr(m_store.size(), m_top.size() - m_store.size() - 1); }

    // A sub-folder (folder ends in "/") for a source folder's name, inside the new folder.
    std::string SubFolder(const std::string& folder, const std::string& rawName)
    {
        const std::string dir = folder + SafeName(rawName) + "/";
        // Names pass through SafeName first, but any folder that would resolve outside the new top
        // folder is still refused. That exception ends the whole import.
        if (!NoteStore::StaysInside(dir, m_top))
            throw std::runtime_error("a folder name leaves the new folder");
        fs::create_directories(dir);
        return dir;
    }

    void Note(const std::string& folder, const std::string& rawName, const std::string& url, double dateTime,
              bool freeName)
    {
        // The title inside the note keeps the name as text; only the file name goes through
        // SafeName.
        const std::string name = SafeText(rawName);
        std::string file = NoteStore::NoteFile(folder, SafeName(rawName));
        if (freeName)
            file = ReportUtils::FindUnusedFileName(file.substr(0, file.size() - 5), "html", "-");
        // A note that cannot get a name, or would leave the top folder, is counted as skipped
        // instead of aborting the import.
        if (file.empty() || !NoteStore::StaysInside(file, m_top)) {
            ++skipped;
            return;
        }
        std::string error;
        // AtomicFile writes the whole note or reports why not; a failed write is logged and
        // counted as skipped.
        if (!AtomicFile::Write(file, ShortcutNote(name, SafeText(url), dateTime), &error)) {
            DebugM::LogMessage("ImportExport.ImportFavouritesToNotes: " + error);
            ++skipped;
            return;
        }
        ++notes;
    }

    // These are public counters; the walkers also add to skipped for unreadable folders and for
    // folders past the depth limit.
    int notes = 0;
    int skipped = 0;

private:
    std::string m_store;
    std::string m_top;
};

std::string ReadBounded(const fs::path& path, std::uintmax_t limit)
{
    std::error_code ec;
    // The size is taken first, so a file can be refused before any reading, and it sizes the
    // buffer.
    const auto size = fs::file_size(path, ec);
    if (ec || size > limit)
        throw std::runtime_error("cannot read " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank, or could not be read in full, is refused rather than returned short.
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// The value key of section in INI text (names compared without case); "" when missing.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key)
{
    bool inSection = false;
    std::size_t start = 0;
    // The <= lets a last line without a newline be read. Text ending in a newline yields one empty
    // line, then start passes the size and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Trailing CR, blanks and tabs are removed so CRLF files and padded lines compare alike.
        // Leading blanks go next, and blank lines are skipped.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        line.erase(0, first);
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header matches only when the text between the brackets has exactly the section's
            // length and equals it ignoring case. "[InternetShortcut]" has its ']' at 17, and 17 -
            // 1 = 16 is the length of InternetShortcut. Any other header ends the section.
            inSection = close != std::string::npos && close - 1 == section.size() &&
                        strncasecmp(line.c_str() + 1, section.c_str(), section.size()) == 0;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        // The key before '=' is compared without case; the value is everything after the first
        // '=', as written.
        if (strcasecmp(name.c_str(), key.c_str()) == 0)
            return line.substr(eq + 1);
    }
    return {};
}

bool EndsWithUrl(const std::string& name)
{
    // Matches ".url" in any case; a name of exactly ".url" passes here and is dropped later for
    // its empty name.
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".url") == 0;
}

void ImportShortcuts(const fs::path& favorites, NoteWriter& writer)
{
    struct Pending {
        fs::path dir;
        std::string target;
        int depth;
    };
    // Folders first, as they are in the source, then the shortcuts in them.
    std::vector<Pending> folders{{favorites, writer.Top(), 0}};
    std::vector<std::pair<fs::path, std::string>> shortcuts;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Copied, not referenced, because pushing sub-folders may reallocate the vector.
        const Pending current = folders[i];
        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        // An error while listing ends the listing, and the whole folder then counts as one skipped
        // entry.
        for (fs::directory_iterator it(current.dir, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        if (ec) {
            ++writer.skipped;
            continue;
        }
        // Sorting by name makes folders and notes come out in the same order on every run.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            std::error_code typeError;
            if (entry.is_symlink(typeError))
                continue; // a link may lead anywhere, a loop included
            if (entry.is_directory(typeError)) {
                // Sub-folders stop at depth 63; deeper ones are each counted as skipped and not
                // entered.
                if (current.depth + 1 >= MaxDepth) {
                    ++writer.skipped;
                    continue;
                }
                // The store folder is created right away, so empty source folders still appear.
                folders.push_back({entry.path(), writer.SubFolder(current.target, name), current.depth + 1});
            } else if (EndsWithUrl(name) && entry.is_regular_file(typeError)) {
                shortcuts.emplace_back(entry.path(), current.target);
            }
        }
    }
    for (const auto& [path, target] : shortcuts) {
        const std::string fileName = path.filename().string();
        // Drops the 4-character ".url" that the name was matched by.
        const std::string name = fileName.substr(0, fileName.size() - 4);
        if (name.empty())
            continue; // a shortcut without a name is left out, as the Part of the store has no such note
        struct stat st {};
        std::string text;
        try {
            // stat supplies the modification time used as the note's date.
            if (::stat(path.c_str(), &st) != 0)
                throw std::runtime_error("cannot read " + path.string());
            text = ReadBounded(path, MaxShortcutBytes);
        } catch (const std::exception& e) {
            DebugM::LogMessage(std::string("ImportExport.ImportFavouritesToNotes: ") + e.what());
            ++writer.skipped;
            continue;
        }
        // A shortcut without a URL key in its InternetShortcut section still gets a note, with an
        // empty address.
        writer.Note(target, name, IniValue(text, "InternetShortcut", "URL"), RegionalFormats::FromTimeT(st.st_mtime),
                    true);
    }
}

// Chromium counts microseconds since 1601-01-01 UTC.
double ChromiumTime(const char* text)
{
    if (!text || !*text)
        return RegionalFormats::Now();
    // atoll yields 0 for text that is not a number, which falls back to now, as does any value up
    // to zero.
    const long long micro = std::atoll(text);
    if (micro <= 0)
        return RegionalFormats::Now();
    // Whole seconds since 1601, less the 11644473600 seconds from 1601 to 1970, give a Unix time.
    // For example, 13000000000000000 microseconds becomes 13000000000 - 11644473600 = 1355526400.
    return RegionalFormats::FromTimeT(static_cast<std::time_t>(micro / 1000000 - 11644473600LL));
}

void ImportChromium(const fs::path& bookmarks, NoteWriter& writer)
{
    const std::string bytes = ReadBounded(bookmarks, MaxBookmarksBytes);
    JsonParser* parser = json_parser_new();
    // Releases the parser on every way out, including the throws below.
    struct Free {
        JsonParser* p;
        ~Free() { g_object_unref(p); }
    } freeParser{parser};
    GError* error = nullptr;
    // A parse failure is thrown with json-glib's message when there is one.
    if (!json_parser_load_from_data(parser, bytes.data(), static_cast<gssize>(bytes.size()), &error)) {
        const std::string why = error ? error->message : "not JSON";
        g_clear_error(&error);
        throw std::runtime_error(bookmarks.string() + ": " + why);
    }
    JsonNode* root = json_parser_get_root(parser);
    if (!root || !JSON_NODE_HOLDS_OBJECT(root))
        throw std::runtime_error(bookmarks.string() + ": no bookmarks");
    JsonObject* top = json_node_get_object(root);
    if (!json_object_has_member(top, "roots") || !JSON_NODE_HOLDS_OBJECT(json_object_get_member(top, "roots")))
        throw std::runtime_error(bookmarks.string() + ": no bookmark roots");
    JsonObject* roots = json_object_get_object_member(top, "roots");

    // Returns a member's string value, or "" when it is missing or not a string, so malformed
    // entries read as empty.
    auto text = [](JsonObject* object, const char* member) -> std::string {
        if (!json_object_has_member(object, member))
            return {};
        JsonNode* node = json_object_get_member(object, member);
        if (!JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != G_TYPE_STRING)
            return {};
        return json_node_get_string(node);
    };
    struct Pending {
        JsonObject* folder;
        std::string target;
        int depth;
    };
    std::vector<Pending> pending;
    // The three usual roots come first in this order, then any other root member in the file's
    // order.
    std::vector<std::string> order{"bookmark_bar", "other", "synced"};
    GList* members = json_object_get_members(roots);
    for (GList* m = members; m; m = m->next)
        if (std::find(order.begin(), order.end(), static_cast<const char*>(m->data)) == order.end())
            order.emplace_back(static_cast<const char*>(m->data));
    g_list_free(members);
    for (const std::string& name : order) {
        if (!json_object_has_member(roots, name.c_str()))
            continue;
        JsonNode* node = json_object_get_member(roots, name.c_str());
        if (!JSON_NODE_HOLDS_OBJECT(node))
            continue;
        JsonObject* folder = json_node_get_object(node);
        // Only root members typed as folders become top-level folders at depth 1, named by their
        // name member or else by their key.
        if (text(folder, "type") != "folder")
            continue;
        const std::string title = text(folder, "name");
        pending.push_back({folder, writer.SubFolder(writer.Top(), title.empty() ? name : title), 1});
    }
    // An index loop is used because the vector grows during the walk, and each element is copied
    // for the same reason.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Pending current = pending[i];
        if (!json_object_has_member(current.folder, "children"))
            continue;
        JsonNode* childrenNode = json_object_get_member(current.folder, "children");
        if (!JSON_NODE_HOLDS_ARRAY(childrenNode))
            continue;
        JsonArray* children = json_node_get_array(childrenNode);
        for (guint c = 0; c < json_array_get_length(children); ++c) {
            JsonNode* childNode = json_array_get_element(children, c);
            if (!JSON_NODE_HOLDS_OBJECT(childNode))
                continue;
            JsonObject* child = json_node_get_object(childNode);
            const std::string type = text(child, "type");
            if (type == "folder") {
                if (current.depth + 1 >= MaxDepth) {
                    ++writer.skipped;
                    continue;
                }
                pending.push_back({child, writer.SubFolder(current.target, text(child, "name")), current.depth + 1});
            } else if (type == "url") {
                // Entries of other types are ignored; a url entry becomes a note named and dated
                // from its own members.
                writer.Note(current.target, text(child, "name"), text(child, "url"),
                            ChromiumTime(text(child, "date_added").c_str()), true);
            }
        }
    }
}

// A copy of places.sqlite (with its write-ahead log) in the private temporary folder, removed again.
struct PlacesCopy {
    fs::path dir;
    explicit PlacesCopy(const fs::path& places)
    {
        const fs::path temp = UserFolders::Temp();
        // The folder name holds the process id, so concurrent processes use separate copies. A
        // leftover from an earlier run with the same id is cleared first.
        dir = temp / ("places-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Only the owner may enter the folder.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        // copy_file throws if the copy fails, which ends the import with that error.
        fs::copy_file(places, dir / "places.sqlite");
        std::error_code ec;
        const fs::path wal = places.string() + "-wal";
        // The write-ahead log may hold bookmarks not yet in the main file, so it is copied beside
        // the copy when present. A failure to copy it is ignored.
        if (fs::is_regular_file(wal, ec))
            fs::copy_file(wal, dir / "places.sqlite-wal", ec);
    }
    ~PlacesCopy()
    {
        std::error_code ec;
        // Removal errors are swallowed, so the destructor never throws.
        fs::remove_all(dir, ec);
    }
};

void ImportFirefox(const fs::path& places, NoteWriter& writer)
{
    // The copy lives until the function returns, and its folder is removed even when a throw ends
    // the import.
    const PlacesCopy copy(places);
    sqlite3* db = nullptr;
    const std::string file = (copy.dir / "places.sqlite").string();
    // Only the copy is opened, so the browser's own file is never touched.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        throw std::runtime_error(places.string() + ": " + why);
    }
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close(db); }
    } closeDb{db};
    sqlite3_stmt* statement = nullptr;
    // Rows come ordered by parent and position, so each parent's list below is already in the
    // browser's order. The LEFT JOIN keeps folders, which have no place.
    const char* query = "SELECT b.id, b.type, b.parent, b.title, b.dateAdded, b.guid, p.url FROM moz_bookmarks b "
                        "LEFT JOIN moz_places p ON b.fk = p.id ORDER BY b.parent, b.position, b.id";
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(places.string() + ": " + sqlite3_errmsg(db));
    struct Row {
        sqlite3_int64 id = 0;
        int type = 0;
        std::string title, guid, url;
        double date = 0;
    };
    std::map<sqlite3_int64, std::vector<Row>> children;
    sqlite3_int64 rootId = -1;
    auto column = [&](int i) {
        const auto* t = sqlite3_column_text(statement, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        row.id = sqlite3_column_int64(statement, 0);
        row.type = sqlite3_column_int(statement, 1);
        const sqlite3_int64 parent = sqlite3_column_int64(statement, 2);
        row.title = column(3);
        const sqlite3_int64 added = sqlite3_column_int64(statement, 4);
        row.date =
            added > 0 ? RegionalFormats::FromTimeT(static_cast<std::time_t>(added / 1000000)) : RegionalFormats::Now();
        row.guid = column(5);
        row.url = column(6);
        // The root is the row with the root GUID, or else the first row whose parent is 0. A root
        // GUID met later overrides such a guess.
        if (row.guid == "root________" || (rootId < 0 && parent == 0))
            rootId = row.id;
        // Rows are grouped by parent id, so the walk finds each folder's children with one map
        // lookup.
        children[parent].push_back(std::move(row));
    }
    // Any step result other than DONE is an error. The statement is finalized before throwing, and
    // the message still comes from the open handle.
    const bool failed = step != SQLITE_DONE;
    sqlite3_finalize(statement);
    if (failed)
        throw std::runtime_error(places.string() + ": " + sqlite3_errmsg(db));
    if (rootId < 0)
        throw std::runtime_error(places.string() + ": no bookmark root");

    // Folders directly under the root take these names by GUID instead of their stored titles.
    const std::map<std::string, std::string> rootNames{{"menu________", "Bookmarks Menu"},
                                                       {"toolbar_____", "Bookmarks Toolbar"},
                                                       {"unfiled_____", "Other Bookmarks"},
                                                       {"mobile______", "Mobile Bookmarks"}};
    struct Pending {
        sqlite3_int64 id;
        std::string target;
        int depth;
    };
    std::vector<Pending> pending{{rootId, writer.Top(), 0}};
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Pending current = pending[i];
        const auto found = children.find(current.id);
        if (found == children.end())
            continue;
        for (const Row& row : found->second) {
            // Type 2 rows are walked as folders and type 1 rows written as bookmarks; other rows
            // are ignored.
            if (row.type == 2) {
                if (row.guid == "tags________")
                    continue; // tags are not folders of bookmarks
                if (current.depth + 1 >= MaxDepth) {
                    ++writer.skipped;
                    continue;
                }
                const auto named = rootNames.find(row.guid);
                const std::string title = current.id == rootId && named != rootNames.end() ? named->second : row.title;
                pending.push_back({row.id, writer.SubFolder(current.target, title), current.depth + 1});
            } else if (row.type == 1 && !row.url.starts_with("place:")) {
                writer.Note(current.target, row.title.empty() ? row.url : row.title, row.url, row.date, true);
            }
        }
    }
}

fs::path FirefoxDefaultProfile()
{
    const fs::path base = UserFolders::Home() / ".mozilla/firefox";
    std::error_code ec;
    const fs::path ini = base / "profiles.ini";
    if (!fs::is_regular_file(ini, ec))
        return {};
    const std::string text = ReadBounded(ini, MaxShortcutBytes);
    // The profile the installation uses, else the one marked default, else the first.
    std::vector<std::string> sections;
    // Section names are only taken from a '[' at the start of the text or of a line.
    for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        if (at != 0 && text[at - 1] != '\n')
            continue;
        const std::size_t close = text.find(']', at);
        if (close == std::string::npos)
            break;
        sections.push_back(text.substr(at + 1, close - at - 1));
    }
    auto profilePath = [&](const std::string& section) -> fs::path {
        const std::string path = IniValue(text, section, "Path");
        if (path.empty())
            return {};
        // IsRelative "0" means Path is absolute; any other value, a missing one included, joins
        // Path under the Firefox folder.
        return IniValue(text, section, "IsRelative") == "0" ? fs::path(path) : base / path;
    };
    // An Install section's Default is tried first, and only if that profile holds a places.sqlite.
    for (const std::string& section : sections)
        if (section.starts_with("Install")) {
            const std::string path = IniValue(text, section, "Default");
            if (!path.empty() && fs::is_regular_file(base / path / "places.sqlite", ec))
                return base / path;
        }
    fs::path first;
    // Then come the Profile sections: one marked Default=1 wins, or else the first that has a
    // places.sqlite.
    for (const std::string& section : sections) {
        if (!section.starts_with("Profile"))
            continue;
        const fs::path path = profilePath(section);
        if (path.empty() || !fs::is_regular_file(path / "places.sqlite", ec))
            continue;
        if (IniValue(text, section, "Default") == "1")
            return path;
        if (first.empty())
            first = path;
    }
    return first;
}

} // namespace

std::string ShortcutNote(const std::string& name, const std::string& url, double dateTime)
{
    const std::string crlf = "\r\n";
    std::string note;
    // The header comment block holds the note's metadata as XML between the NOTEXMLINFOBEGIN and
    // NOTEXMLINFOEND markers, with CRLF line ends throughout.
    note += "<!--WARNING: DO NOT MODIFY THIS COMMENTS BLOCK-->" + crlf;
    note += "<!--NOTEXMLINFOBEGIN" + crlf;
    note += "<NOTE><ORIGINAL_TITLE>" + XmlText(name) + "</ORIGINAL_TITLE><ORIGINAL_URL>" + XmlText(url) +
            "</ORIGINAL_URL><TITLE>" + XmlText(name) + "</TITLE><DATE>" + RegionalFormats::FormatDate(dateTime) +
            "</DATE><TIME>" + RegionalFormats::FormatTime(dateTime) + "</TIME><COMMENTS></COMMENTS></NOTE>" + crlf;
    note += "NOTEXMLINFOEND-->" + crlf;
    note += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">" + crlf;
    // "--" would end the comment early.
    std::string commentUrl = url;
    // Searching resumes at the replaced spot, which now starts with %. So "a--b" becomes
    // "a%2D%2Db" and "---" becomes "%2D%2D-".
    for (std::size_t at = commentUrl.find("--"); at != std::string::npos; at = commentUrl.find("--", at))
        commentUrl.replace(at, 2, "%2D%2D");
    note += "<!-- saved from " + commentUrl + "-->" + crlf;
    note += "<HTML>" + crlf + "<HEAD>" + crlf + "<TITLE>" + PageText(name) + "</TITLE>" + crlf;
    note += "<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML\">" + crlf;
    note += "<BASE TARGET=\"_TOP\">" + crlf + "</HEAD>" + crlf + "<BODY>" + crlf;
    note += PageText(name) + "<BR>" + crlf;
    // The address goes into the href percent-encoded where it would break the attribute, and into
    // the link's label as entity-escaped text.
    note += "<A HREF=\"" + AttributeAddress(url) + "\">" + PageText(url) + "</A>" + crlf;
    note += "</BODY>" + crlf + "</HTML> " + crlf;
    return note;
}

std::vector<FavoritesSource> FindFavoritesSources()
{
    std::vector<FavoritesSource> sources;
    // A failure while looking is logged, and the sources found so far are returned.
    try {
        std::error_code ec;
        const fs::path favorites = UserFolders::Get(UserFolders::Favorites);
        if (!favorites.empty() && fs::is_directory(favorites, ec))
            sources.push_back({FavoritesSource::Kind::Shortcuts, favorites.string(),
                               "Favorites (" + favorites.string() + ")", favorites.filename().string()});
        const fs::path config = UserFolders::Config();
        // Each profile folder of Chromium or Google Chrome that holds a Bookmarks file is one
        // source, sorted by path.
        for (const auto& [dir, label, top] : {std::tuple{"chromium", "Chromium", "Chromium Bookmarks"},
                                              std::tuple{"google-chrome", "Google Chrome", "Chrome Bookmarks"}}) {
            std::vector<fs::path> profiles;
            for (fs::directory_iterator it(config / dir, ec), end; !ec && it != end; it.increment(ec))
                if (fs::is_regular_file(it->path() / "Bookmarks"))
                    profiles.push_back(it->path());
            std::sort(profiles.begin(), profiles.end());
            for (const fs::path& profile : profiles)
                sources.push_back({FavoritesSource::Kind::Chromium, (profile / "Bookmarks").string(),
                                   std::string(label) + " (" + profile.filename().string() + ")", top});
            // The error from one browser's listing is cleared before the next browser is listed.
            ec.clear();
        }
        const fs::path firefox = FirefoxDefaultProfile();
        if (!firefox.empty())
            sources.push_back({FavoritesSource::Kind::Firefox, (firefox / "places.sqlite").string(),
                               "Firefox (" + firefox.filename().string() + ")", "Firefox Bookmarks"});
    } catch (...) {
        DebugM::Log("ImportExport.FindFavoritesSources");
    }
    return sources;
}

bool SourceByName(const std::string& name, FavoritesSource& source)
{
    // The words chromium and firefox pick the first source of that kind. The Chromium kind also
    // covers Google Chrome, which is listed after Chromium.
    if (name == "chromium" || name == "firefox") {
        const auto kind = name == "chromium" ? FavoritesSource::Kind::Chromium : FavoritesSource::Kind::Firefox;
        for (const FavoritesSource& found : FindFavoritesSources())
            if (found.kind == kind) {
                source = found;
                return true;
            }
        return false;
    }
    std::error_code ec;
    if (name.empty() || !fs::is_directory(name, ec))
        return false;
    const fs::path path = fs::absolute(fs::path(name)).lexically_normal();
    // A trailing slash leaves an empty file name after normalizing, so the parent's name is used:
    // "notes/Favs/" gives "Favs".
    std::string top = (path.has_filename() ? path : path.parent_path()).filename().string();
    source = {FavoritesSource::Kind::Shortcuts, path.string(), "Favorites (" + path.string() + ")", top};
    return true;
}

ImportResult Import(const FavoritesSource& source, const std::string& storeFolder)
{
    ImportResult result;
    try {
        std::error_code ec;
        // A missing source gives an error result before any folder is made in the store.
        if (source.path.empty() || !fs::exists(source.path, ec)) {
            result.error = "there is nothing at " + source.path;
            return result;
        }
        // The NoteWriter constructor creates the top folder and throws if the store is missing;
        // that lands in the outer catch.
        NoteWriter writer(storeFolder, source.topName.empty() ? "Favorites" : source.topName);
        try {
            switch (source.kind) {
            case FavoritesSource::Kind::Shortcuts:
                ImportShortcuts(source.path, writer);
                break;
            case FavoritesSource::Kind::Chromium:
                ImportChromium(source.path, writer);
                break;
            case FavoritesSource::Kind::Firefox:
                ImportFirefox(source.path, writer);
                break;
            }
        } catch (const std::exception& e) {
            // A walker's failure keeps the counts of what was written before it failed.
            result.error = e.what();
        }
        result.notes = writer.notes;
        result.skipped = writer.skipped;
        // The folders stay, but without a note nothing was imported.
        if (writer.notes > 0)
            result.folder = writer.Relative();
        else if (result.error.empty())
            result.error = "no bookmark was found in " + source.path;
        // Every failure is logged, whether a walker threw or nothing was found.
        if (!result.error.empty())
            DebugM::LogMessage("ImportExport.ImportFavouritesToNotes: " + result.error);
    } catch (const std::exception& e) {
        result.error = e.what();
        DebugM::Log("ImportExport.ImportFavouritesToNotes");
    }
    return result;
}

std::string SuccessText(const ImportResult& result)
{
    std::string text = "Your Favorites were successfully imported into \"" + result.folder + "\" sub-folder";
    // Skipped entries add a second line: 1 gives "1 entry could not be read and was skipped.", 2
    // gives "2 entries could not be read and were skipped."
    if (result.skipped > 0)
        text += "\r\n" + std::to_string(result.skipped) +
                (result.skipped == 1 ? " entry could not be read and was skipped."
                                     : " entries could not be read and were skipped.");
    return text;
}

std::string ImportFavouritesToNotes(const std::string& storeFolder)
{
    try {
        const fs::path favorites = UserFolders::Get(UserFolders::Favorites);
        std::error_code ec;
        // Without a Favorites folder nothing is imported and no message is shown.
        if (favorites.empty() || !fs::is_directory(favorites, ec))
            return {};
        const FavoritesSource source{FavoritesSource::Kind::Shortcuts, favorites.string(), "",
                                     favorites.filename().string()};
        const ImportResult result = Import(source, storeFolder);
        // The message appears only on success; the empty string tells the caller nothing was
        // imported.
        if (!result.folder.empty())
            MessageBox(nullptr, SuccessText(result), "Import", MB_OK | MB_ICONINFORMATION);
        return result.folder;
    } catch (...) {
        DebugM::Log("ImportExport.ImportFavouritesToNotes");
        return {};
    }
}

} // namespace ImportExport
