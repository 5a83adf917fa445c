/*
 * Covers the store helpers: turning titles into file names, finding free names, shortening paths
 * and URL-decoding text, then listing, counting, sorting, dating and deleting files, and keeping
 * the recent-folder list in the registry. The Store fixture works in a test folder reached through
 * P(relative). Its helpers create files and folders, set a file's last-write date to noon local
 * time, and strip the test folder from returned paths so expectations stay short. Folder tests
 * check that listing and deleting do not pass through symbolic links, and that deleting does not
 * leave the folder it was given.
 */
#include "CoreTestSupport.h"
#include "core/ReportUtilsStore.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

#include <ctime>
#include <sys/time.h>

using namespace ReportUtils;
using TestEnvironment::ReadFile;
using TestEnvironment::WriteFile;
namespace fs = std::filesystem;

namespace {
class Store : public CoreTest::StoreFixture {
protected:
    void Touch(const std::string& relative, const std::string& bytes = "x") { WriteFile(P(relative), bytes); }
    void Mkdir(const std::string& relative) { fs::create_directories(P(relative)); }
    // Sets a file's last-write time to the given local date.
    void SetTime(const std::string& relative, int year, int month, int day)
    {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        // -1 lets mktime decide whether daylight saving applies on that date, so the time stays at
        // noon.
        t.tm_isdst = -1;
        // The same time is used for both access and modification.
        const timeval times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
        ASSERT_EQ(::utimes(P(relative).c_str(), times), 0);
    }
    // The entries of list with the test's folder taken off.
    std::vector<std::string> Relative(const std::vector<std::string>& list) const
    {
        std::vector<std::string> out;
        const std::string prefix = P("");
        for (const auto& e : list)
            out.push_back(e.rfind(prefix, 0) == 0 ? e.substr(prefix.size()) : e);
        return out;
    }
};

using Names = std::vector<std::string>;
} // namespace

// --- Names ---

TEST(FileNames, TitlesBecomeUsableNames)
{
    struct Case {
        const char* title;
        const char* name;
    };
    // Slashes, colons, quotes, brackets, &, %, $ and control characters act as separators: runs of
    // them collapse to one space and the ends are trimmed. Plus signs, commas and non-ASCII text
    // stay, and "***" leaves nothing.
    for (const Case& c :
         {Case{"  a/b:c  ", "a b c"}, Case{"x  &  y", "x y"}, Case{"C++ tips", "C++ tips"},
          Case{"What? <Really> \"yes\"|[no]", "What Really yes no"}, Case{"100% $5 & more", "100 5 more"},
          Case{"line\r\nbreak\ttab", "line break tab"}, Case{"\\\\server\\share", "server share"},
          Case{"Grüße, 😀 ok", "Grüße, 😀 ok"}, Case{"***", ""}, Case{"..", ".."}}) {
        EXPECT_EQ(MakeValidFileName(c.title), c.name) << c.title;
        // Only non-empty results are checked, because an empty name is invalid.
        if (*c.name) {
            EXPECT_TRUE(IsValidFileName(c.name)) << c.name;
        }
    }
    const std::string longTitle(300, 'a');
    // There is no length limit: 300 characters pass through unchanged.
    EXPECT_EQ(MakeValidFileName(longTitle), longTitle);
}

TEST(FileNames, ValidNamesAllowWhatTheMakerRemoves)
{
    // IsValidFileName accepts &, % and $ even though MakeValidFileName removes them.
    for (const char* ok : {"a", "x & y", "100%", "$HOME", "a.b.c", "Grüße"})
        EXPECT_TRUE(IsValidFileName(ok)) << ok;
    for (const char* bad : {"", "a/b", "a\\b", "a:b", "a*", "a?", "\"a\"", "<a>", "a|b", "[a]", "a\nb"})
        EXPECT_FALSE(IsValidFileName(bad)) << bad;
    // HasAny is true when any character of the second string occurs in the first; here "c" is
    // shared.
    EXPECT_TRUE(HasAny("abc", "xyc"));
    EXPECT_FALSE(HasAny("abc", "xyz"));
    EXPECT_FALSE(HasAny("", "a"));
}

TEST_F(Store, FreeNamesCountUp)
{
    Touch("Tips.html");
    Touch("Tips-1.html");
    // Tips and Tips-1 are taken, so Tips-2 is next. A name that is still free comes back without a
    // number, and with an empty separator tmprep becomes tmprep1.
    EXPECT_EQ(FindUnusedFileName(P("Tips"), "html", "-"), P("Tips-2.html"));
    EXPECT_EQ(FindUnusedFileName(P("Other"), "html", "-"), P("Other.html"));
    Touch("tmprep.html");
    EXPECT_EQ(FindUnusedFileName(P("tmprep"), "html", ""), P("tmprep1.html"));
    // A folder of that name is in the way as much as a file.
    Mkdir("Dir.html");
    EXPECT_EQ(FindUnusedFileName(P("Dir"), "html", "-"), P("Dir-1.html"));

    Mkdir("Travel");
    Mkdir("Travel-1");
    EXPECT_EQ(FindUnusedDirName(P("Travel"), "-"), P("Travel-2"));
    EXPECT_EQ(FindUnusedDirName(P("Home"), "-"), P("Home"));
    Touch("File");
    // A file named File blocks the folder name just as a folder would.
    EXPECT_EQ(FindUnusedDirName(P("File"), "-"), P("File-1"));
}

TEST(FileNames, ShortenedPathsForDisplay)
{
    struct Case {
        const char* path;
        const char* shortened;
    };
    // The expectations keep the first part and the last two slash-separated parts. "a/b/c/d/e/"
    // splits into a, b, c, d, e and an empty part, giving "a/.../e/"; paths of three parts or
    // fewer stay as they are.
    for (const Case& c :
         {Case{"C:/a/b", "C:/a/b"}, Case{"C:/a/b/c/d", "C:/.../c/d"}, Case{"Work/Drafts", "Work/Drafts"},
          Case{"a/b/c/d/e/", "a/.../e/"}, Case{"/home/u/Notes/x", "/.../Notes/x"}, Case{"", ""}})
        EXPECT_EQ(GetShortenDirName(c.path), c.shortened) << c.path;
}

TEST(FileNames, UrlDecoding)
{
    struct Case {
        const char* text;
        const char* decoded;
        bool logged;
    };
    // "+" becomes a space, "%41" becomes A and "%%" a single "%", and hex digits may be lower
    // case. A truncated or non-hex escape ends the result there and is logged: "x%zzy" gives "x".
    for (const Case& c :
         {Case{"a+b%41%%", "a bA%", false}, Case{"%7e%7E", "~~", false}, Case{"plain", "plain", false},
          Case{"ab%4", "ab", true}, Case{"ab%", "ab", true}, Case{"x%zzy", "x", true}, Case{"%%%", "%", true}}) {
        std::error_code ec;
        // The log is removed before each case so its check sees only that case's lines.
        fs::remove(DebugM::LogFilePath(), ec);
        DebugM::SetDebugMode(true);
        EXPECT_EQ(decodeHTTPstring(c.text), c.decoded) << c.text;
        EXPECT_EQ(HTTPDecode(c.text), c.decoded) << c.text;
        const std::string log = CoreTest::LogText();
        EXPECT_EQ(log.find(",Info: ReportUtils.decodeHTTPstring,Msg: ") != std::string::npos, c.logged) << c.text;
        EXPECT_EQ(log.find(",Info: ReportUtils.HTTPDecode,Msg: ") != std::string::npos, c.logged) << c.text;
        DebugM::SetDebugMode(false);
    }
    // The input is built with length 4 so its bytes are kept exactly; %00 decodes to a NUL byte
    // that stays in the result.
    EXPECT_EQ(decodeHTTPstring(std::string("%00x", 4)), std::string("\0x", 2));
}

// --- Listing ---

TEST_F(Store, ChildFoldersLeaveOutCompanionAndHiddenFolders)
{
    // Folders ending in .files in any case, including ".files" itself, and folders starting with a
    // dot are left out. "x.filesy" does not end in .files and stays. The sorted list ignores case.
    for (const char* d : {"beta", "Alpha", "Trip.files", "Scan.FILES", ".files", ".git", "gamma", "x.filesy"})
        Mkdir(d);
    Touch("note.html");
    EXPECT_EQ(GetCurFOlders(P(""), true), (Names{"Alpha", "beta", "gamma", "x.filesy"}));
    Names unsorted = GetCurFOlders(P(""), false);
    std::sort(unsorted.begin(), unsorted.end());
    EXPECT_EQ(unsorted, (Names{"Alpha", "beta", "gamma", "x.filesy"}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(GetCurFOlders(P("missing/"), true).empty());
}

TEST_F(Store, ListingFollowsMaskAttributesAndFlags)
{
    Touch("A.html");
    Touch("b.HTML");
    Touch("c.txt");
    Touch(".hidden.html");
    Touch("Sub/d.html");
    Touch("Sub/Deep/e.html");
    Mkdir("Sub/Trip.files");
    Mkdir("Sub/Empty");

    Names list{"before"};
    // With the fourth argument false the list keeps its "before" entry; with true it is emptied
    // first. The mask ignores case, and faAnyFile includes hidden names.
    ASSERT_TRUE(MyAdvBuildFileList(P("*.html"), faAnyFile, list, false, false, false));
    EXPECT_EQ(Relative(list), (Names{"before", ".hidden.html", "A.html", "b.HTML"}));

    list = {"before"};
    MyAdvBuildFileList(P("*.html"), faArchive, list, true, false, false);
    EXPECT_EQ(Relative(list), (Names{"A.html", "b.HTML"})) << "hidden files need the hidden attribute";

    list.clear();
    // Recursion adds files from subfolders, but with these flags no folders are listed.
    MyAdvBuildFileList(P("*.html"), faAnyFile, list, false, false, true);
    EXPECT_EQ(Relative(list), (Names{".hidden.html", "A.html", "b.HTML", "Sub/d.html", "Sub/Deep/e.html"}));

    // Folders only, at every depth, breadth-first.
    list = {"before"};
    MyAdvBuildFileList(P("*"), faDirectory, list, true, true, true);
    // Folder entries end with "/".
    EXPECT_EQ(Relative(list), (Names{"Sub/", "Sub/Deep/", "Sub/Empty/", "Sub/Trip.files/", "Sub/", "Sub/Deep/",
                                     "Sub/Empty/", "Sub/Trip.files/"}))
        << "folders found by the pattern come once more, as described";

    // Everything below a folder, as a recursive delete needs it.
    list.clear();
    MyAdvBuildFileList(P("Sub/*.*"), faAnyFile, list, false, true, true);
    // Here files come before folders, and the companion .files folder is listed, unlike in
    // GetCurFOlders.
    EXPECT_EQ(Relative(list), (Names{"Sub/d.html", "Sub/Deep/e.html", "Sub/Deep/", "Sub/Empty/", "Sub/Trip.files/"}));

    // A name before ".*" also matches a folder without a dot, as the search of one folder needs it.
    list.clear();
    MyAdvBuildFileList(P("Sub/Deep*.*"), faDirectory, list, true, true, false);
    // "Deep*.*" matches the folder Deep.
    EXPECT_EQ(Relative(list), (Names{"Sub/Deep/"}));
}

TEST_F(Store, ListingNeverFollowsLinks)
{
    Touch("Outside/secret.html");
    Touch("Store/a.html");
    // Store/Link points to a folder outside the store.
    ASSERT_EQ(::symlink(P("Outside").c_str(), P("Store/Link").c_str()), 0);
    Names list;
    MyAdvBuildFileList(P("Store/*.*"), faAnyFile, list, false, true, true);
    // The link is listed once, without a trailing slash, and nothing behind it is listed.
    EXPECT_EQ(Relative(list), (Names{"Store/a.html", "Store/Link"}));
    EXPECT_TRUE(GetCurFOlders(P("Store/"), true).empty());
}

TEST_F(Store, TemplatesByKind)
{
    Touch("App/Templates/notes/Simple.html");
    Touch("App/Templates/notes/Fancy.html");
    Touch("App/Templates/notes/readme.txt");
    Touch("App/Templates/reports/Simple.html");
    // The names are the .html files in Templates/notes or Templates/reports, without extension and
    // sorted; readme.txt is not a template.
    EXPECT_EQ(GetCurTemplates(P("App/"), TemplateKind::Notes), (Names{"Fancy", "Simple"}));
    EXPECT_EQ(GetCurTemplates(P("App/"), TemplateKind::Reports), (Names{"Simple"}));
    EXPECT_TRUE(GetCurTemplates(P("Nowhere/"), TemplateKind::Notes).empty());
}

TEST_F(Store, CountingEntries)
{
    Mkdir("Empty");
    // An empty result is -1, not 0, whether the folder is empty, missing or holds no match.
    EXPECT_EQ(GetFileCountInDir(P("Empty/"), "*.html"), -1);
    EXPECT_EQ(GetFileCountInDir(P("Empty/"), "*.*"), -1);
    EXPECT_EQ(GetFileCountInDir(P("Missing/"), "*.*"), -1);
    Touch("Full/a.html");
    Touch("Full/B.HTML");
    Touch("Full/c.txt");
    Mkdir("Full/d.html");
    // The mask ignores case and also counts the folder d.html: a.html, B.HTML and d.html make 3.
    EXPECT_EQ(GetFileCountInDir(P("Full/"), "*.html"), 3);
    EXPECT_EQ(GetFileCountInDir(P("Full/"), "*.*"), 4);
    EXPECT_EQ(GetFileCountInDir(P("Full/"), "*.doc"), -1);
    EXPECT_TRUE(IsDirectory(P("Full")));
    EXPECT_TRUE(IsDirectory(P("Full/")));
    EXPECT_FALSE(IsDirectory(P("Full/a.html")));
    EXPECT_FALSE(IsDirectory(P("Missing")));
}

TEST_F(Store, SortingByNameSizeAndDate)
{
    Touch("b.html", std::string(30, 'x'));
    Touch("a.html", std::string(20, 'x'));
    Touch("C.html", std::string(10, 'x'));
    SetTime("a.html", 2010, 5, 1);
    SetTime("b.html", 2003, 12, 31);
    SetTime("C.html", 2050, 1, 1); // beyond 2043 the packed time no longer fits a signed number
    const Names files{P("b.html"), P("Sub/a.html"), P("C.html")};
    Touch("Sub/a.html", std::string(20, 'x'));
    SetTime("Sub/a.html", 2010, 5, 1);

    struct Case {
        int mode;
        bool descending;
        Names expected;
    };
    // The C locale compares bytes, so "C.html" sorts before "Sub/a.html" and "b.html".
    CoreTest::LocaleScope locale("C");
    // Mode 7 gives the same order as smName. By date, C.html from 2050 still sorts last ascending,
    // even though its packed time does not fit a signed number.
    for (const Case& c :
         {Case{smName, false, {"C.html", "Sub/a.html", "b.html"}},
          Case{smName, true, {"b.html", "Sub/a.html", "C.html"}}, Case{7, false, {"C.html", "Sub/a.html", "b.html"}},
          Case{smSize, false, {"C.html", "Sub/a.html", "b.html"}},
          Case{smSize, true, {"b.html", "Sub/a.html", "C.html"}},
          Case{smDate, false, {"b.html", "Sub/a.html", "C.html"}},
          Case{smDate, true, {"C.html", "Sub/a.html", "b.html"}}}) {
        Names list = files;
        SortFileList(list, c.mode, c.descending);
        EXPECT_EQ(Relative(list), c.expected) << c.mode << c.descending;
    }
    Names withMissing{P("b.html"), P("gone.html")};
    SortFileList(withMissing, smSize, false);
    // A file that no longer exists comes first in ascending size order.
    EXPECT_EQ(Relative(withMissing), (Names{"gone.html", "b.html"}));
    Names empty;
    SortFileList(empty, smDate, true);
    EXPECT_TRUE(empty.empty());
}

TEST_F(Store, FileFacts)
{
    Touch("f.html", "12345");
    SetTime("f.html", 2003, 12, 31);
    EXPECT_EQ(FileGetSize(P("f.html")), 5);
    EXPECT_EQ(FileGetSize(P("none")), -1);
    // 2003-12-31 12:00:00: year 23, month 12, day 31, hour 12.
    EXPECT_EQ(FileGetTime(P("f.html")), (23 << 25) | (12 << 21) | (31 << 16) | (12 << 11));
    EXPECT_EQ(FileGetTime(P("none")), -1);
    SetTime("f.html", 1975, 6, 1);
    // The layout counts years from 1980 (2003 is 23), so 1975 cannot be stored. It comes out as
    // 0x00210000, which is month 1 (1 << 21) and day 1 (1 << 16), with year and hour 0.
    EXPECT_EQ(FileGetTime(P("f.html")), 0x00210000);
}

// --- Deleting ---

TEST_F(Store, DeleteDirRemovesTheTreeButNothingBehindLinks)
{
    Touch("Outside/keep.html", "keep");
    Touch("Folder/a.html");
    Touch("Folder/.hidden");
    Touch("Folder/Sub/Deeper/b.html");
    Touch("Folder/Sub/.cache/c");
    Touch("Folder/Note.files/img.png");
    ::chmod(P("Folder/a.html").c_str(), 0444);
    // Neither the read-only file nor the link to a folder outside may stop or widen the delete.
    ASSERT_EQ(::symlink(P("Outside").c_str(), P("Folder/Sub/Link").c_str()), 0);

    EXPECT_TRUE(DeleteDir(P("Folder/")));
    EXPECT_FALSE(fs::exists(P("Folder")));
    // The link was removed, not followed, so Outside keeps its file.
    EXPECT_EQ(ReadFile(P("Outside/keep.html")), "keep");
    // A folder that does not exist counts as deleted.
    EXPECT_TRUE(DeleteDir(P("Never/")));

    // A folder that is itself a link goes as a link.
    ASSERT_EQ(::symlink(P("Outside").c_str(), P("Alias").c_str()), 0);
    EXPECT_TRUE(DeleteDir(P("Alias/")));
    EXPECT_FALSE(fs::is_symlink(P("Alias")));
    EXPECT_EQ(ReadFile(P("Outside/keep.html")), "keep");
}

// The root is never handed to DeleteDir itself: the refusal is shown on the path rule it applies.
TEST_F(Store, DeleteDirRefusesTheRootHoweverItIsSpelt)
{
    ASSERT_EQ(::symlink("/", P("ToRoot").c_str()), 0);
    // Every spelling that resolves to "/", including through a link, is refused, and so is the
    // empty path.
    for (const std::string& path :
         {std::string(""), std::string("/"), std::string("//"), std::string("/."), std::string("/.."),
          std::string("/usr/.."), std::string("/./usr/../"), P("ToRoot"), P("ToRoot/."), P("ToRoot/usr/..")})
        EXPECT_TRUE(RefusedForDeletion(path)) << path;
    Touch("Folder/a.html");
    // Ordinary folders are allowed, whether they exist or not.
    for (const std::string& path : {P("Folder"), P("Folder/"), P("Never/"), std::string("/usr")})
        EXPECT_FALSE(RefusedForDeletion(path)) << path;

    DebugM::SetDebugMode(true);
    // DeleteDir refuses the empty path and logs it.
    EXPECT_FALSE(DeleteDir(""));
    EXPECT_NE(CoreTest::LogText().find(",Info: ReportUtils.DeleteDir,Msg: "), std::string::npos);
    DebugM::SetDebugMode(false);
}

TEST_F(Store, DeletingAFolderAsksFirst)
{
    Touch("Store/Work/Drafts/a.html");
    MessageBoxScript boxes;
    // The answers are handed out in order: No, then Cancel, then Yes.
    boxes.Answer({IDNO, IDCANCEL, IDYES});
    EXPECT_FALSE(DoDeleteFolder(true, P("Store/"), "Work/Drafts"));
    EXPECT_FALSE(DoDeleteFolder(true, P("Store/"), "Work/Drafts"));
    EXPECT_TRUE(fs::exists(P("Store/Work/Drafts/a.html")));
    // Only the last part, Drafts, goes; its parent Work stays.
    EXPECT_TRUE(DoDeleteFolder(true, P("Store/"), "Work/Drafts"));
    EXPECT_FALSE(fs::exists(P("Store/Work/Drafts")));
    EXPECT_TRUE(fs::exists(P("Store/Work")));

    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 3u);
    // The question names only the last folder.
    EXPECT_EQ(shown[0].text, "Are you sure to delete folder\n\"Drafts\"\nand all it's content?");
    EXPECT_EQ(shown[0].caption, "Delete");
    EXPECT_EQ(shown[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(shown[0].owner, nullptr);

    Touch("Store/Quick/b.html");
    // With asking turned off, no box is shown.
    EXPECT_TRUE(DoDeleteFolder(false, P("Store/"), "Quick"));
    EXPECT_EQ(boxes.Boxes().size(), 3u);
}

TEST_F(Store, DeletingAFolderStaysBelowItsParent)
{
    Touch("Store/Work/a.html");
    Touch("Elsewhere/b.html");
    MessageBoxScript boxes;
    // Each of these fails without asking and without deleting: an empty name, "/", ".", paths
    // using "..", a "." part and an absolute path.
    for (const std::string& name :
         {std::string(""), std::string("/"), std::string("../Elsewhere"), std::string("Work/../../Elsewhere"),
          std::string("."), std::string("Work/./"), P("Elsewhere")})
        EXPECT_FALSE(DoDeleteFolder(false, P("Store/"), name)) << name;
    EXPECT_TRUE(fs::exists(P("Elsewhere/b.html")));
    EXPECT_TRUE(fs::exists(P("Store/Work/a.html")));
    EXPECT_TRUE(boxes.Boxes().empty());
    // The refusals are logged.
    EXPECT_NE(CoreTest::LogText().find(",Info: DoDeleteFolder,Msg: "), std::string::npos);
}

// --- Recent folders and special folders ---

TEST(RecentFolders, NewestLastWithoutDuplicates)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry\\Recent", true));
    // The list is one string of names joined by CRLF, oldest first.
    reg.WriteString("Folders", "A\r\nB\r\nC");
    // With a limit of 3, adding D drops the oldest entry, A.
    AddRecentFolder("D", 3);
    EXPECT_EQ(reg.ReadString("Folders"), "B\r\nC\r\nD");
    // A name already present moves to the end instead of appearing twice.
    AddRecentFolder("B", 3);
    EXPECT_EQ(reg.ReadString("Folders"), "C\r\nD\r\nB");
    // Names compare case-sensitively, so b is new and C falls off.
    AddRecentFolder("b", 3);
    EXPECT_EQ(GetRecentFolders(), (Names{"D", "B", "b"}));
    // A limit of zero or below adds nothing.
    AddRecentFolder("E", 0);
    AddRecentFolder("E", -1);
    AddRecentFolder("Work/Drafts", 5);
    EXPECT_EQ(GetRecentFolders(), (Names{"D", "B", "b", "Work/Drafts"}));

    // A name with a line break would become two entries: nothing changes.
    DebugM::SetDebugMode(true);
    AddRecentFolder("Bad\nName", 5);
    DebugM::SetDebugMode(false);
    EXPECT_EQ(reg.ReadString("Folders"), "D\r\nB\r\nb\r\nWork/Drafts");
    // The refused name leaves a log line naming AddRecentFolder.
    EXPECT_NE(CoreTest::LogText().find(",Info: ReportUtils.AddRecentFolder,Msg: "), std::string::npos);
}

TEST(RecentFolders, StartsTheListWhenMissing)
{
    TRegistry reg;
    // Without the key there are no recent folders; the first add creates the key with one entry.
    reg.DeleteKey("Software\\Quorvik\\Vellumry\\Recent");
    EXPECT_TRUE(GetRecentFolders().empty());
    AddRecentFolder("First", 5);
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry\\Recent", false));
    EXPECT_EQ(reg.ReadString("Folders"), "First");
}

TEST(SpecialFolderLookup, DocumentsWithoutTrailingSlash)
{
    EXPECT_EQ(GetPersonalFolder(), (TestEnvironment::Root() / "home/Documents").string());
    // Ids 0 and 6 give Desktop and Favorites below the test home, and 42 gives an empty string.
    EXPECT_EQ(GetSpecialFolderLocation(0), (TestEnvironment::Root() / "home/Desktop").string());
    EXPECT_EQ(GetSpecialFolderLocation(6), (TestEnvironment::Root() / "home/Favorites").string());
    EXPECT_EQ(GetSpecialFolderLocation(42), "");
}
