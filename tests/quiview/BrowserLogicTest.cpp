/*
 * Tests the quiview browser's helpers. They decide which addresses run scripts, and turn typed
 * text into URIs and file URIs back into paths. They keep a bounded, newest-first address history,
 * and read and write the tree width and home and search addresses under TOptions::RegistryKey.
 * They write HTML listings of note folders, and read the address out of .url shortcut files.
 */
#include "apps/quiview/BrowserLogic.h"
#include "TestEnvironment.h"
#include "core/RepMakerOptions.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace Quiview;

namespace {
// Reads a written listing page back as text, so it can be compared with freshly built HTML.
std::string Page(const fs::path& path)
{
    return TestEnvironment::ReadFile(path);
}
} // namespace

TEST(QuiviewAddresses, ScriptsAddressesAndTypedText)
{
    // Only http and https addresses, in any case, run scripts. file, about, data, ftp, javascript
    // and the empty string don't.
    for (const char* uri : {"http://example.org/", "HTTPS://example.org/a?b"})
        EXPECT_TRUE(RunsScripts(uri)) << uri;
    for (const char* uri : {"file:///home/u/Documents/My%20Notes/Trip.html", "about:blank", "data:text/html,x",
                            "ftp://example.org/", "javascript:alert(1)", ""})
        EXPECT_FALSE(RunsScripts(uri)) << uri;

    // Scheme and host compare without case, but a different path makes addresses differ.
    EXPECT_FALSE(AddressDiffers("HTTP://Example.ORG/", "http://example.org/"));
    EXPECT_TRUE(AddressDiffers("http://example.org/a", "http://example.org/b"));

    const std::pair<const char*, std::string> typed[] = {
        {"example.org", "https://example.org"},
        {"  localhost:8080/x ", "https://localhost:8080/x"},
        {"http://example.org/", "http://example.org/"},
        {"about:blank", "about:blank"},
        {"", "about:blank"},
        {"/home/u/My Notes/#1.html", "file:///home/u/My%20Notes/%231.html"},
    };
    for (const auto& [text, uri] : typed)
        EXPECT_EQ(AddressToUri(text), uri) << text;
    EXPECT_EQ(LocalPath("file:///home/u/My%20Notes/%231.html"), "/home/u/My Notes/#1.html");
    // LocalPath gives an empty string for any address that isn't a file URI.
    EXPECT_EQ(LocalPath("http://example.org/x"), "");
}

// about:blank and blank text aren't remembered, and a repeated address moves to the front instead
// of being added twice. After 60 more pages the list is cut to MaxAddresses, with page59 first.
TEST(QuiviewAddresses, HistoryKeepsNewestFirstWithoutDuplicatesAndSurvivesARestart)
{
    std::vector<std::string> history;
    for (const char* address : {"https://a.example/", "about:blank", "  ", "https://b.example/", "https://a.example/"})
        RememberAddress(history, address);
    EXPECT_EQ(history, (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
    for (int i = 0; i < 60; ++i)
        RememberAddress(history, "https://page" + std::to_string(i) + ".example/");
    ASSERT_EQ(history.size(), MaxAddresses);
    EXPECT_EQ(history.front(), "https://page59.example/");

    // The history saved here must load back unchanged, as after a restart.
    SaveAddressHistory(history);
    EXPECT_EQ(LoadAddressHistory(), history);
}

// The width reads as 200 when unset, when stored as a string, or when negative. Only a valid
// written integer such as 314 comes back.
TEST(QuiviewSettings, TreeWidthDefaultsTo200AndIsKept)
{
    EXPECT_EQ(ReadNotesTreeWidth(), 200);
    WriteNotesTreeWidth(314);
    EXPECT_EQ(ReadNotesTreeWidth(), 314);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TOptions::RegistryKey, true));
    reg.WriteString(NotesTreeWidthValue, "wide");
    EXPECT_EQ(ReadNotesTreeWidth(), 200) << "a value of the wrong type";
    reg.WriteInteger(NotesTreeWidthValue, -5);
    EXPECT_EQ(ReadNotesTreeWidth(), 200);
}

// The first read creates both values, empty, in the registry. Spaces around a stored search
// address are trimmed on read.
TEST(QuiviewSettings, HomeAndSearchAreEmptyUntilSetAndWrittenOnFirstRead)
{
    const Addresses first = ReadAddresses();
    EXPECT_EQ(first.home, "");
    EXPECT_EQ(first.search, "");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TOptions::RegistryKey, false));
    EXPECT_TRUE(reg.ValueExists(HomeValue));
    EXPECT_TRUE(reg.ValueExists(SearchValue));
    reg.WriteString(SearchValue, " https://search.example/ ");
    EXPECT_EQ(ReadAddresses().search, "https://search.example/");
}

TEST(QuiviewListing, ListsFoldersAndNotesEscapedWithoutScripts)
{
    const fs::path store = TestEnvironment::TestDir() / "My Notes";
    fs::create_directories(store / "Trips & <Tours>");
    // A folder named after a note with .files added holds that note's companion files, and is left
    // out of the listing.
    fs::create_directories(store / "Italy.files"); // a companion folder is no folder of notes
    TestEnvironment::WriteFile(store / "Italy.html", "<p>x</p>");
    TestEnvironment::WriteFile(store / "Fish \"&\" <chips>.html", "<p>x</p>");
    TestEnvironment::WriteFile(store / "readme.txt", "x");

    // Folder and note names are HTML-escaped in the link text. Links are percent-encoded URIs,
    // with & then written as &amp;. Other files, companion folders and any script tag are left
    // out, and the page carries a script-src 'none' policy.
    const std::string html = FolderListingHtml(store);
    EXPECT_NE(html.find("script-src 'none'"), std::string::npos);
    EXPECT_NE(html.find(">Trips &amp; &lt;Tours&gt;</a>"), std::string::npos) << html;
    EXPECT_NE(html.find(">Fish &quot;&amp;&quot; &lt;chips&gt;</a>"), std::string::npos);
    EXPECT_NE(html.find("href=\"" + FileUri(store / "Italy.html") + "\""), std::string::npos);
    EXPECT_NE(html.find("Trips%20&amp;%20%3CTours%3E/\""), std::string::npos) << "links are URIs, escaped";
    EXPECT_EQ(html.find("Italy.files"), std::string::npos);
    EXPECT_EQ(html.find("readme"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);

    const fs::path temp = TestEnvironment::TestDir() / "tmp";
    const fs::path page = WriteFolderListing(store, temp);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(Page(page), FolderListingHtml(store));
    // Writing the same folder again gives the same page path, while another folder gets its own
    // page.
    EXPECT_EQ(WriteFolderListing(store, temp), page) << "one page per folder";
    EXPECT_NE(WriteFolderListing(store / "Trips & <Tours>", temp), page);
    // ListedFolder maps a listing page back to its folder, and gives an empty path for a file that
    // isn't a listing.
    EXPECT_EQ(ListedFolder(page).lexically_normal(), (store / "").lexically_normal());
    EXPECT_EQ(ListedFolder(store / "Italy.html"), fs::path());

    // A folder with nothing to list shows the empty-folder message.
    EXPECT_NE(FolderListingHtml(store / "Trips & <Tours>").find("This folder is empty."), std::string::npos);
}

// The address is taken only from the URL key of the [InternetShortcut] section, so the BASEURL of
// another section is ignored. CRLF line ends, a UTF-8 byte order mark, key case, and spaces around
// = and the value are all tolerated. A missing key or section, or a missing file, gives an empty
// string.
TEST(QuiviewFavorites, ReadsTheAddressOfAShortcut)
{
    const fs::path dir = TestEnvironment::TestDir() / "Favorites";
    // As Windows writes them: CRLF, a [DEFAULT] section with its own base address first.
    TestEnvironment::WriteFile(dir / "Debian.url", "[DEFAULT]\r\nBASEURL=https://base.example/\r\n"
                                                   "[InternetShortcut]\r\nURL=https://www.debian.org/\r\n"
                                                   "IDList=\r\nHotKey=0\r\n");
    TestEnvironment::WriteFile(dir / "Bom.URL", "\xEF\xBB\xBF[InternetShortcut]\nurl = http://bom.example/ \n");
    TestEnvironment::WriteFile(dir / "NoUrl.url", "[InternetShortcut]\r\nIconIndex=0\r\n");
    TestEnvironment::WriteFile(dir / "Other.url", "[Other]\r\nURL=http://wrong.example/\r\n");
    fs::create_directories(dir / "Folder.url");

    EXPECT_EQ(ReadShortcutUrl(dir / "Debian.url"), "https://www.debian.org/");
    EXPECT_EQ(ReadShortcutUrl(dir / "Bom.URL"), "http://bom.example/");
    EXPECT_EQ(ReadShortcutUrl(dir / "NoUrl.url"), "");
    EXPECT_EQ(ReadShortcutUrl(dir / "Other.url"), "");
    EXPECT_EQ(ReadShortcutUrl(dir / "missing.url"), "");

    // IsShortcutFile accepts an existing regular file ending in .url in any case. It rejects a
    // directory with that name, a missing file, and a directory without that ending.
    EXPECT_TRUE(IsShortcutFile(dir / "Debian.url"));
    EXPECT_TRUE(IsShortcutFile(dir / "Bom.URL"));
    EXPECT_FALSE(IsShortcutFile(dir / "Folder.url")) << "a folder";
    EXPECT_FALSE(IsShortcutFile(dir / "missing.url"));
    EXPECT_FALSE(IsShortcutFile(dir));
}
