/*
 * Checks the favorites import end to end: shortcut folders, a Chromium Bookmarks file and a
 * Firefox places.sqlite each become a folder of notes in the store, with note bytes, file names,
 * dates and message boxes compared exactly. The FavoritesImport fixture points VELLUMRY_FAVORITES
 * at a folder below the test root in SetUp and clears it in TearDown. Shortcut fills that folder,
 * while the browser tests write their files into the private home and config folders, where
 * SourceByName finds them. Import or ImportFavouritesToNotes then writes below m_store, and Tree
 * and Field read the result back for comparison.
 */
#include "tree/FavoritesImport.h"
#include "TreeFixture.h"
#include "core/ReportUtilsNoteInfo.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/UserFolders.h"
#include "platform/Utf.h"
#include "tree/TreeCommands.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <cstdlib>
#include <sys/stat.h>
#include <utime.h>

using namespace ImportExport;
using namespace TreeTest;
using TestEnvironment::ReadFile;
using TestEnvironment::WriteFile;
using ::testing::HasSubstr;

namespace {

using Strings = std::vector<std::string>;

class FavoritesImport : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // Set after TreeFixture::SetUp, so the folder lies below this test's own root and no two
        // tests share it.
        m_favorites = m_root / "Favorites";
        ::setenv("VELLUMRY_FAVORITES", m_favorites.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VELLUMRY_FAVORITES");
        // The variable is removed before the base tear-down, so the next test finds the
        // environment as this one did.
        TreeFixture::TearDown();
    }
    // A shortcut as Internet Explorer writes one, last written at time.
    fs::path Shortcut(const std::string& relative, const std::string& url, std::time_t time = 1072879533)
    {
        const fs::path path = m_favorites / relative;
        WriteFile(path, "[DEFAULT]\r\nBASEURL=" + url + "\r\n[InternetShortcut]\r\nURL=" + url +
                            "\r\nModified=E0A1C2D3E4F5C301A0\r\nIconIndex=0\r\n");
        // Access and modification time are both set to time, and the import takes the note's date
        // from it, so a test can predict the DATE and TIME it writes.
        const utimbuf times{time, time};
        ::utime(path.c_str(), &times);
        return path;
    }
    static std::string Field(const std::string& file, std::u16string ReportUtils::NodeInfo::*field)
    {
        ReportUtils::NodeInfo info;
        // EXPECT rather than ASSERT so the helper can still return a value; on a failed load the
        // field of the default-constructed info comes back and the failure names the file.
        EXPECT_TRUE(ReportUtils::LoadNodeFromFile(file, info, false)) << file;
        // field is a pointer to member, so one helper reads any UTF-16 field, such as
        // &NodeInfo::OriginalURL, and returns it as UTF-8.
        return Utf::ToUtf8(info.*field);
    }
    // Every file below the store folder, store-relative, sorted.
    Strings Tree(const std::string& folder = "")
    {
        Strings all;
        // The first m_store.size() characters are cut off, so with folder "Favorites-1" an entry
        // reads "Favorites-1/a b.html"; the folder itself is not listed, only what lies below it.
        for (const auto& entry : fs::recursive_directory_iterator(m_store + folder))
            all.push_back(entry.path().string().substr(m_store.size()));
        // recursive_directory_iterator gives no set order; sorting makes the list comparable with
        // a literal.
        std::sort(all.begin(), all.end());
        return all;
    }
    FavoritesSource Source(FavoritesSource::Kind kind, const fs::path& path, const std::string& top)
    {
        // The path and the same top name fill the aggregate after kind.
        return {kind, path.string(), top, top};
    }

    fs::path m_favorites;
};

TEST_F(FavoritesImport, WritesTheNoteBytesOfTheTable)
{
    // The title holds "&" and the address "&", "<" and ">", so each escaping rule in the expected
    // bytes is exercised.
    Shortcut("Links/Search & find.url", "http://www.example.com/q?a=1&b=<2>");
    MessageBoxScript boxes;
    // Returns the name of the new top folder and reports success in one message box, which
    // MessageBoxScript records instead of showing.
    EXPECT_EQ(ImportFavouritesToNotes(m_store), "Favorites");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Import");
    EXPECT_EQ(boxes.Boxes()[0].text, "Your Favorites were successfully imported into \"Favorites\" sub-folder");
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONINFORMATION);

    // Date and time go through the regional formatting routines, so the expected text follows the
    // regional settings in force rather than a fixed format.
    const double written = RegionalFormats::FromTimeT(1072879533);
    const std::string date = RegionalFormats::FormatDate(written), time = RegionalFormats::FormatTime(written);
    const std::string url = "http://www.example.com/q?a=1&b=<2>";
    // In the XML block "&", "<" and ">" become entities; the "saved from" comment keeps the
    // address raw; the HREF percent-encodes "<" and ">" as %3C and %3E but leaves "&"; the link
    // text uses entities again.
    const std::string expected =
        "<!--WARNING: DO NOT MODIFY THIS COMMENTS BLOCK-->\r\n"
        "<!--NOTEXMLINFOBEGIN\r\n"
        "<NOTE><ORIGINAL_TITLE>Search &amp; "
        "find</ORIGINAL_TITLE><ORIGINAL_URL>http://www.example.com/q?a=1&amp;b=&lt;2&gt;"
        "</ORIGINAL_URL><TITLE>Search &amp; find</TITLE><DATE>" +
        date + "</DATE><TIME>" + time +
        "</TIME><COMMENTS></COMMENTS></NOTE>\r\n"
        "NOTEXMLINFOEND-->\r\n"
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
        "<!-- saved from " +
        url +
        "-->\r\n"
        "<HTML>\r\n<HEAD>\r\n<TITLE>Search &amp; find</TITLE>\r\n"
        "<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML\">\r\n"
        "<BASE TARGET=\"_TOP\">\r\n</HEAD>\r\n<BODY>\r\n"
        "Search &amp; find<BR>\r\n"
        "<A HREF=\"http://www.example.com/q?a=1&b=%3C2%3E\">http://www.example.com/q?a=1&amp;b=&lt;2&gt;</A>\r\n"
        "</BODY>\r\n</HTML> \r\n";
    // "&" is no character of a note's file name; the note's title keeps it.
    const std::string note = m_store + "Favorites/Links/Search find.html";
    // The comparison is byte for byte, so the CRLF line ends and the blank after </HTML> count.
    EXPECT_EQ(ReadFile(note), expected);
    // The address reads back complete and the date is the shortcut's, not the import's.
    EXPECT_EQ(Field(note, &ReportUtils::NodeInfo::OriginalURL), url);
    ReportUtils::NodeInfo info;
    // Loading the note again shows that the block written above also parses, not only that its
    // text matches.
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(note, info, false));
    EXPECT_EQ(RegionalFormats::FormatDate(info.DateTime), date);
}

TEST_F(FavoritesImport, OddNamesStayInTheNewFolderAndUnreadableShortcutsAreCounted)
{
    // 200 'n' characters plus ".url"; the expected note keeps all 200 in its name.
    const std::string longName(200, 'n');
    Shortcut("...url", "http://dots/");          // named ".."
    Shortcut("a\\b.url", "http://backslash/");   // a backslash is no separator here
    Shortcut(".url", "http://nameless/");        // no name: left out
    Shortcut(longName + ".url", "http://long/"); // 200 bytes
    Shortcut("caf\xe9.url", "http://latin1/");   // not UTF-8
    Shortcut("No address.url", "");
    // Overwrites the shortcut just written with one that has an IconIndex but no URL key; it still
    // becomes a note, with an empty OriginalURL.
    WriteFile(m_favorites / "No address.url", "[InternetShortcut]\r\nIconIndex=1\r\n");
    // 2 << 20 is 2,097,152 bytes with no section header. Of the two shortcuts missing from the
    // tree below, this one and the nameless ".url", only one is counted in result.skipped.
    WriteFile(m_favorites / "Huge.url", std::string(2 << 20, 'x'));
    fs::create_directories(m_favorites / "Empty folder");
    // A folder whose name starts with ".." is kept under a changed name, "__x", together with its
    // contents.
    fs::create_directories(m_favorites / "..x" / "Deeper");
    Shortcut("..x/Deeper/In.url", "http://deeper/");
    Folder("Favorites"); // taken: the import goes to Favorites-1

    // The source is built by hand rather than found by SourceByName, with "Favorites" as the top
    // name.
    const ImportResult result = Import(Source(FavoritesSource::Kind::Shortcuts, m_favorites, "Favorites"), m_store);
    EXPECT_EQ(result.folder, "Favorites-1");
    // The six notes are "..", "a\b", the long name, "café", "No address" and "..x/Deeper/In".
    EXPECT_EQ(result.notes, 6);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_THAT(SuccessText(result), HasSubstr("1 entry could not be read and was skipped."));
    // Leading dots become underscores ("..", "..x"), the backslash becomes a blank, the Latin-1
    // byte 0xE9 is stored as UTF-8 C3 A9, and the empty folder is kept.
    EXPECT_EQ(Tree("Favorites-1"),
              (Strings{"Favorites-1/Empty folder", "Favorites-1/No address.html", "Favorites-1/__.html",
                       "Favorites-1/__x", "Favorites-1/__x/Deeper", "Favorites-1/__x/Deeper/In.html",
                       "Favorites-1/a b.html", "Favorites-1/caf\xc3\xa9.html", "Favorites-1/" + longName + ".html"}));
    // Titles keep what the file names could not: "café" in UTF-8, "..", and the backslash.
    EXPECT_EQ(Field(m_store + "Favorites-1/caf\xc3\xa9.html", &ReportUtils::NodeInfo::OriginalTitle), "caf\xc3\xa9");
    EXPECT_EQ(Field(m_store + "Favorites-1/__.html", &ReportUtils::NodeInfo::OriginalTitle), "..");
    EXPECT_EQ(Field(m_store + "Favorites-1/No address.html", &ReportUtils::NodeInfo::OriginalURL), "");
    EXPECT_EQ(Field(m_store + "Favorites-1/a b.html", &ReportUtils::NodeInfo::OriginalTitle), "a\\b");
}

TEST_F(FavoritesImport, FavoritesWithoutShortcutsLeaveTheirFoldersAndSayNothing)
{
    fs::create_directories(m_favorites / "Only folders");
    MessageBoxScript boxes;
    // With no shortcut there is no message box and an empty return, yet the folder structure is
    // still written below Favorites.
    EXPECT_EQ(ImportFavouritesToNotes(m_store), "");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(Exists("Favorites/Only folders"));
    ::setenv("VELLUMRY_FAVORITES", (m_root / "absent").c_str(), 1);
    EXPECT_EQ(ImportFavouritesToNotes(m_store), "");
}

// A Bookmarks file as Chromium writes it.
const char* const ChromiumBookmarks = R"({
   "checksum": "5f1b5a8f0b3c9e4f2d7e6a1c0b9d8e7f",
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "date_added": "13245678901234567", "date_last_used": "0", "guid": "0b0e3f8e-1d2c-4c9a-9a63-2d1e6f7a8b9c",
            "id": "5", "meta_info": { "power_bookmark_meta": "" }, "name": "Debian", "type": "url",
            "url": "https://www.debian.org/"
         }, {
            "children": [ {
               "date_added": "13245678901234568", "guid": "1c1f4a9f-2e3d-4dab-8b74-3e2f7a8b9cad", "id": "7",
               "name": "GTK \"docs\" <3", "type": "url", "url": "https://docs.gtk.org/gtk3/"
            } ],
            "date_added": "13245678901234500", "date_modified": "13245678901234600",
            "guid": "2d2a5b0a-3f4e-4ebc-9c85-4f3a8b9cadbe", "id": "6", "name": "Linux/GTK", "type": "folder"
         } ],
         "date_added": "13245678900000000", "date_modified": "0", "guid": "0bc5d13f-2cba-5d74-951f-3f233fe6c908",
         "id": "1", "name": "Bookmarks bar", "type": "folder"
      },
      "other": {
         "children": [ ], "date_added": "13245678900000000", "date_modified": "0",
         "guid": "82b081ec-3dd3-529c-8475-ab6c344590dd", "id": "2", "name": "Other bookmarks", "type": "folder"
      },
      "synced": {
         "children": [ ], "date_added": "13245678900000000", "date_modified": "0",
         "guid": "4cf2e351-0e85-532b-bb37-df045d8f8d0f", "id": "3", "name": "Mobile bookmarks", "type": "folder"
      }
   },
   "version": 1
})";

TEST_F(FavoritesImport, ReadsChromiumBookmarksFoldersAndDates)
{
    // UserFolders::Config() is the private XDG config folder, so SourceByName("chromium") finds
    // this file under the profile "Default", which appears in the label.
    WriteFile(UserFolders::Config() / "chromium/Default/Bookmarks", ChromiumBookmarks);
    FavoritesSource source;
    ASSERT_TRUE(SourceByName("chromium", source));
    EXPECT_EQ(source.label, "Chromium (Default)");
    const ImportResult result = Import(source, m_store);
    // All three roots become folders, the empty "Other bookmarks" and "Mobile bookmarks" too; the
    // "/" in "Linux/GTK" and the quotes and "<" in the title are kept out of the file names.
    EXPECT_EQ(result.folder, "Chromium Bookmarks");
    EXPECT_EQ(result.notes, 2);
    EXPECT_EQ(Tree("Chromium Bookmarks"),
              (Strings{"Chromium Bookmarks/Bookmarks bar", "Chromium Bookmarks/Bookmarks bar/Debian.html",
                       "Chromium Bookmarks/Bookmarks bar/Linux GTK",
                       "Chromium Bookmarks/Bookmarks bar/Linux GTK/GTK docs 3.html",
                       "Chromium Bookmarks/Mobile bookmarks", "Chromium Bookmarks/Other bookmarks"}));
    const std::string debian = m_store + "Chromium Bookmarks/Bookmarks bar/Debian.html";
    EXPECT_EQ(Field(debian, &ReportUtils::NodeInfo::OriginalURL), "https://www.debian.org/");
    // 13245678901234567 microseconds after 1601-01-01 is 2020-09-28 (UTC).
    ReportUtils::NodeInfo info;
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(debian, info, false));
    const std::time_t seconds = RegionalFormats::ToTimeT(info.DateTime);
    // Chromium counts microseconds from 1601-01-01, and 11644473600 is the number of seconds from
    // then to 1970-01-01, so 13245678901234567 µs gives 13245678901 − 11644473600 = 1601205301 as
    // time_t; the tolerance of 1 covers the dropped fraction.
    EXPECT_NEAR(static_cast<double>(seconds), 13245678901.0 - 11644473600.0, 1.0);
    const std::string gtk = ReadFile(m_store + "Chromium Bookmarks/Bookmarks bar/Linux GTK/GTK docs 3.html");
    // In the body the quotes stay as they are and only "<" becomes an entity.
    EXPECT_THAT(gtk, HasSubstr("GTK \"docs\" &lt;3<BR>"));
}

// places.sqlite with the tables and columns Firefox has and the import reads.
void MakePlaces(const fs::path& file)
{
    // sqlite3_open creates the file but not its folder.
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // In moz_bookmarks, type 1 is a bookmark, 2 a folder and 3 a separator. Rows 1 to 5 are the
    // root and its four roots; row 9 points at a "place:" query, rows 10 and 11 sit under tags,
    // and row 12 is a separator, so only rows 6 and 8 are plain bookmarks.
    const char* sql = R"(
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
  visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
  frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL,
  url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT, preview_image_url TEXT, site_name TEXT,
  origin_id INTEGER, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,
  recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
  lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
INSERT INTO moz_places (id, url, title, guid) VALUES
  (1, 'https://www.mozilla.org/', 'Mozilla', 'p1'), (2, 'https://www.sqlite.org/lang.html', 'SQL', 'p2'),
  (3, 'place:sort=8&maxResults=10', NULL, 'p3'), (4, 'https://tagged.example/', 'Tagged', 'p4');
INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, dateAdded, lastModified, guid) VALUES
  (1, 2, NULL, 0, 0, '', 1600000000000000, 0, 'root________'),
  (2, 2, NULL, 1, 0, 'menu', 1600000000000000, 0, 'menu________'),
  (3, 2, NULL, 1, 1, 'toolbar', 1600000000000000, 0, 'toolbar_____'),
  (4, 2, NULL, 1, 2, 'tags', 1600000000000000, 0, 'tags________'),
  (5, 2, NULL, 1, 3, 'unfiled', 1600000000000000, 0, 'unfiled_____'),
  (6, 1, 1, 2, 0, 'Mozilla', 1600000001000000, 0, 'b1'),
  (7, 2, NULL, 3, 0, 'Reference', 1600000002000000, 0, 'f1'),
  (8, 1, 2, 7, 0, 'SQL syntax', 1600000003000000, 0, 'b2'),
  (9, 1, 3, 3, 1, 'Most Visited', 1600000004000000, 0, 'b3'),
  (10, 2, NULL, 4, 0, 'a-tag', 1600000005000000, 0, 't1'),
  (11, 1, 4, 10, 0, NULL, 1600000006000000, 0, 't2'),
  (12, 3, NULL, 2, 1, NULL, 1600000007000000, 0, 's1');
)";
    char* error = nullptr;
    // error stays null on success; the stream then gets "", and sqlite3_free of null does nothing.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST_F(FavoritesImport, ReadsFirefoxBookmarksThroughACopyOfTheDefaultProfile)
{
    const fs::path firefox = UserFolders::Home() / ".mozilla/firefox";
    // Two profiles, Profile1 listed first; only Profile0 carries Default=1.
    WriteFile(firefox / "profiles.ini",
              "[Profile1]\r\nName=other\r\nIsRelative=1\r\nPath=abc.other\r\n\r\n"
              "[Profile0]\r\nName=default-release\r\nIsRelative=1\r\nPath=xyz.default-release\r\n"
              "Default=1\r\n\r\n[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n");
    MakePlaces(firefox / "abc.other/places.sqlite");
    const fs::path places = firefox / "xyz.default-release/places.sqlite";
    MakePlaces(places);
    // The file's bytes before the import, to show afterwards that nothing was written to it.
    const std::string before = ReadFile(places);

    FavoritesSource source;
    ASSERT_TRUE(SourceByName("firefox", source));
    // The source is the Default=1 profile's file, not the one under abc.other.
    EXPECT_EQ(source.path, places.string());
    const ImportResult result = Import(source, m_store);
    EXPECT_EQ(result.folder, "Firefox Bookmarks");
    EXPECT_EQ(result.notes, 2) << "no tags, separators or queries";
    // The roots map to "Bookmarks Menu", "Bookmarks Toolbar" and "Other Bookmarks" (the unfiled
    // root); the tags root gets no folder.
    EXPECT_EQ(Tree("Firefox Bookmarks"),
              (Strings{"Firefox Bookmarks/Bookmarks Menu", "Firefox Bookmarks/Bookmarks Menu/Mozilla.html",
                       "Firefox Bookmarks/Bookmarks Toolbar", "Firefox Bookmarks/Bookmarks Toolbar/Reference",
                       "Firefox Bookmarks/Bookmarks Toolbar/Reference/SQL syntax.html",
                       "Firefox Bookmarks/Other Bookmarks"}));
    EXPECT_EQ(Field(m_store + "Firefox Bookmarks/Bookmarks Toolbar/Reference/SQL syntax.html",
                    &ReportUtils::NodeInfo::OriginalURL),
              "https://www.sqlite.org/lang.html");
    EXPECT_EQ(ReadFile(places), before) << "Firefox's own file is only read";
    // No rollback journal appears beside the file either.
    EXPECT_FALSE(fs::exists(places.string() + "-journal"));
}

TEST_F(FavoritesImport, TheTreeCommandSelectsTheNewFolder)
{
    Shortcut("Top.url", "http://top/");
    NotesTree::TTreeCommands commands(m_tree);
    m_tree.LoadTree(false);
    MessageBoxScript boxes;
    FavoritesSource source;
    // SourceByName also accepts a folder path and returns a source for the shortcuts in it.
    ASSERT_TRUE(SourceByName(m_favorites.string(), source));
    EXPECT_EQ(commands.actImportFavoritesExecute(source), "Favorites");
    // The command stores the new folder as the default folder and focuses it; its only note is
    // "Top".
    EXPECT_EQ(Stored().DefFolder, "Favorites");
    EXPECT_EQ(m_tree.GetNodePath(m_tree.Focused()), "Favorites");
    EXPECT_EQ(Names(m_tree.Focused()), (Strings{"Top"}));
}

} // namespace
