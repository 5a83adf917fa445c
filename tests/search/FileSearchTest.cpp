/*
 * Runs TOndrakFileSearch over notes written into a fresh folder for each test and checks what it
 * reports. The fixture sets the public fields, hooks OnFileFound, OnFolder and OnFinish to record
 * paths relative to that folder, and calls Start. An unthreaded Start returns with the run over. A
 * threaded Start returns at once, and its handlers arrive on the owner's thread only as
 * Ui::ProcessMessages is pumped. Several tests use the one-shot FileFormats::StripHtml with a
 * SearchKeywords::Matcher as the oracle for what the engine, with its shortcuts, must find.
 */
#include "TestEnvironment.h"
#include "platform/RegionalFormats.h"
#include "platform/ui/Ui.h"
#include "search/FileFormats.h"
#include "search/OndrakFileSearch.h"
#include "search/SearchKeywords.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = TestEnvironment::Root() / (std::string(info->test_suite_name()) + "." + info->name());
        // Removing what an earlier run left keeps stale notes from adding hits.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }

    void Write(const std::string& relative, const std::string& bytes)
    {
        // Creates any missing parent folders, so nested paths such as B/C/c.html can be written
        // directly.
        fs::create_directories((m_dir / relative).parent_path());
        TestEnvironment::WriteFile(m_dir / relative, bytes);
    }

    // A search of the test folder for "*.html" that records what it reports.
    void Prepare(TOndrakFileSearch& search, const std::string& keywords, const std::string& mask = "*.html")
    {
        search.SearchPaths = {m_dir.string() + "/" + mask};
        search.ContainingText = keywords;
        search.OnFileFound = [this](TOndrakFileSearch&, const std::string& folder, const TSearchRec& entry) {
            // Paths are stored relative to the test folder in report order. The entries keep
            // attributes, size and times for later checks.
            m_found.push_back(fs::path(folder + "/" + entry.Name).lexically_relative(m_dir).string());
            m_entries.push_back(entry);
        };
        search.OnFinish = [this](TOndrakFileSearch&) { ++m_finished; };
    }

    std::vector<std::string> Find(const std::string& keywords, const std::string& mask = "*.html")
    {
        TOndrakFileSearch search;
        Prepare(search, keywords, mask);
        return Run(search);
    }

    std::vector<std::string> Run(TOndrakFileSearch& search)
    {
        // Both lists are cleared so each run's results stand alone. The unsorted m_found keeps
        // report order for tests that check order.
        m_found.clear();
        m_entries.clear();
        search.Start();
        // This holds only for unthreaded runs, where Start returns after the run is over.
        EXPECT_FALSE(search.Busy());
        auto found = m_found;
        std::sort(found.begin(), found.end());
        return found;
    }

    // Lets the owner's main context run until the condition holds (or 20 seconds pass).
    template <class F> bool PumpUntil(F&& condition)
    {
        // The deadline turns a hang into a failed ASSERT instead of a stuck test run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Ui::ProcessMessages(1);
        }
        return true;
    }

    // count folders of perFolder notes each; every note holds "needle".
    void WriteManyNotes(int count, int perFolder)
    {
        // For example, 200 folders of 10 give 2000 notes, the bound the stop tests check against.
        for (int f = 0; f < count; ++f)
            for (int n = 0; n < perFolder; ++n)
                Write("F" + std::to_string(f) + "/n" + std::to_string(n) + ".html", "<p>a needle here</p>");
    }

    fs::path m_dir;
    std::vector<std::string> m_found;
    std::vector<TSearchRec> m_entries;
    int m_finished = 0;
};

using Found = std::vector<std::string>;

TEST_F(FileSearchTest, ValuesAfterConstruction)
{
    TOndrakFileSearch s;
    EXPECT_TRUE(s.SearchPaths.empty());
    EXPECT_EQ(s.Folders, "");
    EXPECT_EQ(s.FileMask, "*.*");
    EXPECT_TRUE(s.IncludeSubfolders);
    EXPECT_EQ(s.ContainingText, "");
    EXPECT_EQ(s.SearchLogic, 0);
    EXPECT_TRUE(s.IgnoreCase);
    EXPECT_TRUE(s.UseFileFormats);
    EXPECT_FALSE(s.Threaded);
    EXPECT_TRUE(s.ExcludeMasks.empty());
    EXPECT_EQ(s.NamePattern, "");
    EXPECT_EQ(s.Attributes, saArchive | saReadOnly | saHidden | saSystem);
    EXPECT_FALSE(s.ExactAttributes);
    EXPECT_EQ(s.CreatedFrom + s.CreatedTo + s.ModifiedFrom + s.ModifiedTo + s.AccessedFrom + s.AccessedTo, 0);
    EXPECT_EQ(s.MinSize + s.MaxSize, 0);
    EXPECT_FALSE(s.UnicodeSearch);
    EXPECT_FALSE(s.Busy());
}

TEST_F(FileSearchTest, PlainRequiredAndExcludedWords)
{
    Write("both.html", "<p>An apple and a pear.</p>");
    Write("pear.html", "<p>A pear only.</p>");
    Write("all.html", "<p>Apple, pear and plum.</p>");
    Write("apple-plum.html", "<p>apple plum</p>");
    // A plus marks a required word and a minus an excluded one, and at least one plain word must
    // also appear. So only both.html qualifies: all.html and apple-plum.html hold plum, and
    // pear.html lacks apple.
    EXPECT_EQ(Find("apple +pear -plum"), (Found{"both.html"}));
    // Plain words alone match a note holding any of them.
    EXPECT_EQ(Find("apple pear"), (Found{"all.html", "apple-plum.html", "both.html", "pear.html"}));
    // A query made only of excluded words matches every note without that word.
    EXPECT_EQ(Find("-apple"), (Found{"pear.html"}));
}

TEST_F(FileSearchTest, QuotedPhraseAndLogic)
{
    Write("phrase.html", "<p>a red apple</p>");
    Write("apart.html", "<p>red wine, green apple</p>");
    // Quotes require the words side by side, which only phrase.html has.
    EXPECT_EQ(Find("\"red apple\""), (Found{"phrase.html"}));
    EXPECT_EQ(Find("red apple"), (Found{"apart.html", "phrase.html"}));

    TOndrakFileSearch all;
    Prepare(all, "wine apple");
    // SearchLogic 2 demands every word: apart.html has wine and apple, while phrase.html has no
    // wine.
    all.SearchLogic = 2;
    EXPECT_EQ(Run(all), (Found{"apart.html"}));
    TOndrakFileSearch phrase;
    Prepare(phrase, "red apple");
    // SearchLogic 3 takes the unquoted words as one phrase.
    phrase.SearchLogic = 3;
    EXPECT_EQ(Run(phrase), (Found{"phrase.html"}));
}

TEST_F(FileSearchTest, IgnoreCaseFoldsEveryLetter)
{
    Write("mueller.html", "<p>HERR MÜLLER</p>");
    Write("apple.html", "<p>APPLE</p>");
    // Folding covers letters outside ASCII, so Müller finds MÜLLER.
    EXPECT_EQ(Find("Müller"), (Found{"mueller.html"}));
    EXPECT_EQ(Find("Apple"), (Found{"apple.html"}));

    TOndrakFileSearch exact;
    Prepare(exact, "Müller Apple");
    exact.IgnoreCase = false;
    // With exact case, neither capitalised note holds either word.
    EXPECT_EQ(Run(exact), Found{});
}

TEST_F(FileSearchTest, MarkupIsNotSearchedAndEntitiesAreText)
{
    Write("link.html", "<a href=\"orchard.html\" title=\"quince\">fruit</a>");
    Write("amp.html", "<p>Fish &amp; chips</p>");
    // Link targets and attribute values are markup, not text.
    EXPECT_EQ(Find("orchard"), Found{});
    EXPECT_EQ(Find("quince"), Found{});
    // &amp; is decoded before matching, so the phrase containing & is found.
    EXPECT_EQ(Find("\"fish & chips\""), (Found{"amp.html"}));

    TOndrakFileSearch raw;
    Prepare(raw, "orchard");
    // Without file formats the raw bytes are searched, markup included.
    raw.UseFileFormats = false;
    EXPECT_EQ(Run(raw), (Found{"link.html"}));
}

TEST_F(FileSearchTest, WordAcrossInternalBlockBordersIsFound)
{
    // The words straddle byte 4096 of the text and lie deep in a large note.
    std::string text(4093, 'x');
    text += " borderword ";
    text += std::string(200000, 'y') + " deepword";
    // The 12 bytes of opening tags are stripped, so the text starts with the x run and borderword
    // covers text bytes 4094 to 4103.
    Write("long.html", "<html><body>" + text + "</body></html>");
    EXPECT_EQ(Find("borderword"), (Found{"long.html"}));
    EXPECT_EQ(Find("deepword"), (Found{"long.html"}));
    // Both required words must be found even though about 200 KB of text lies between them.
    EXPECT_EQ(Find("+borderword +deepword -nowhere"), (Found{"long.html"}));
}

TEST_F(FileSearchTest, RealPageFromDebian)
{
    Write("zlib.html", TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc/zlib-how.html"));
    EXPECT_EQ(Find("\"deflateInit(&strm, level)\""), (Found{"zlib.html"}));
    // bgcolor stands only in markup, so excluding it does not drop the page.
    EXPECT_EQ(Find("Z_STREAM_END +inflate -bgcolor"), (Found{"zlib.html"}));
    EXPECT_EQ(Find("bgcolor"), Found{});
    EXPECT_EQ(Find("\"zlib Technical Details\""), (Found{"zlib.html"}));
}

// Pages are passed over by their bytes only when their text cannot hold the words: words cut by
// tags, letters folded from outside ASCII, words standing in markup only.
TEST_F(FileSearchTest, PagesPassedOverOnlyWhenTheirTextLacksTheWords)
{
    // A word cut by tags is whole in the stripped text, so cut.html holds orchard and, when case
    // is ignored, harvest.
    Write("cut.html", "<p>or<b>ch</b>ard and H<i>ARVEST</i></p>");
    Write("in-link.html", "<p><a href=\"orchard.html\">harvest</a></p>");
    Write("excluded-in-markup.html", "<p>orchard harvest <img alt=\"drought\" src=\"drought.png\"></p>");
    Write("excluded-cut.html", "<p>orchard harvest dro<b>ught</b></p>");
    Write("entity.html", "<p>orchard&nbsp;harvest&amp;more</p>");
    // The Kelvin sign and the long s fold to k and s, so only a case-ignoring search reads kiwi
    // and sloe.
    Write("kelvin.html", "<p>\u212Aiwi and \u017Floe</p>");
    // A page whose text is empty is not reported, not even for a query of excluded words only.
    Write("markup-only.html", "<html><head><title></title></head><body><img alt=\"kiwi\"></body></html>");

    // in-link.html holds orchard only in its link, so it is not found when the query has a plain
    // word and a required one. excluded-in-markup.html keeps drought in attributes and is not
    // excluded, while excluded-cut.html is excluded.
    const struct {
        const char* query;
        bool ignoreCase;
        Found found;
    } cases[] = {
        {"orchard +harvest -drought", true, {"cut.html", "entity.html", "excluded-in-markup.html"}},
        {"orchard +harvest -drought", false, {"entity.html", "excluded-in-markup.html"}},
        {"-drought", true, {"cut.html", "entity.html", "excluded-in-markup.html", "in-link.html", "kelvin.html"}},
        {"kiwi sloe", true, {"kelvin.html"}},
        {"kiwi sloe", false, {}},
        {"+harvest&more", true, {"entity.html"}},
        {"\"orchard harvest\" -kiwi", true, {"entity.html", "excluded-cut.html", "excluded-in-markup.html"}},
    };
    for (const auto& c : cases) {
        TOndrakFileSearch search;
        Prepare(search, c.query);
        search.IgnoreCase = c.ignoreCase;
        EXPECT_EQ(Run(search), c.found) << c.query << (c.ignoreCase ? "" : " (case)");
    }
}

// A large page is first read in part (8 KiB); what that part's text says decides only where the
// bytes after it cannot change it: an entity cut by the border is not yet text.
TEST_F(FileSearchTest, FirstPartOfAPageDecidesOnlyOnTextThatCannotChange)
{
    // The 8 KiB border is byte 8192, so moving the start of &amp; from 8180 to 8196 makes the
    // entity end before, straddle and begin after that border.
    for (std::size_t at = 8180; at <= 8196; ++at) {
        std::string page = "<p>alpha ";
        while (page.size() < at)
            page += page.size() % 2 ? ' ' : 'x';
        // The 20000 spaces push omega well past the first part, so finding it means the rest was
        // read.
        page += "&amp;p Stra&szlig;e <b>end</b></p>" + std::string(20000, ' ') + "<p>omega</p>";
        Write("big.html", page);
        const std::string where = " (entity at byte " + std::to_string(at) + ")";
        // The raw bytes hold amp but the text holds &p, so neither am nor amp may be found,
        // whatever the first part showed.
        EXPECT_EQ(Find("+alpha +am"), Found{}) << where;
        EXPECT_EQ(Find("+alpha +amp"), Found{}) << where;
        EXPECT_EQ(Find("alpha"), (Found{"big.html"})) << where;
        EXPECT_EQ(Find("+alpha +end +omega"), (Found{"big.html"})) << where;
        // The phrase &p exists only once the entity is decoded, wherever the border cut it.
        EXPECT_EQ(Find("\"&p\" -nothing"), (Found{"big.html"})) << where;
    }
}

// The engine, which passes pages over by their bytes and stops reading text once the verdict is
// known, finds on real pages exactly what matching the whole stripped text finds.
TEST_F(FileSearchTest, FindsWhatTheWholeTextHoldsOnRealPages)
{
    const char* names[] = {"zlib-how.html", "valgrind-quick-start.html", "libxslt-tutorial.html",
                           "gettext-gnome-teams.html", "base-passwd-users-and-groups.html"};
    std::vector<std::string> pages, words;
    for (const char* name : names) {
        pages.push_back(TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc" / name));
        Write(name, pages.back());
        // Words from early, middle and late in each page's text.
        std::string text(pages.back().size() * 3 / 2 + FileFormats::Padding, '\0');
        std::size_t start = 0;
        text.resize(FileFormats::StripHtml(pages.back(), false, text.data(), &start) + start);
        std::vector<std::string> all;
        std::istringstream in(text.substr(start));
        // Words with a quote are skipped, because a quote in a query opens a phrase.
        for (std::string word; in >> word;)
            if (word.find('"') == std::string::npos)
                all.push_back(word);
        ASSERT_GT(all.size(), 50u) << name;
        // Picks a word about a twentieth of the way in, one in the middle and the next to last, so
        // hits depend on text read both early and late.
        for (const std::size_t at : {all.size() / 20, all.size() / 2, all.size() - 2})
            words.push_back(all[at]);
    }
    std::vector<std::string> queries = {"Memcheck", "-zlib", "\"Jordi Mallach\"", "+users -groups", "Mallach"};
    // Neighbouring picks may come from adjacent pages, giving any-word, required-with-excluded and
    // excluded-only queries.
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        queries.push_back(words[i] + " " + words[i + 2]);
        queries.push_back("+" + words[i] + " -" + words[i + 1]);
        queries.push_back("-" + words[i] + " -" + words[i + 2]);
    }
    for (const auto& query : queries) {
        for (const bool ignoreCase : {true, false}) {
            Found expected;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                std::string out(pages[p].size() * 3 / 2 + FileFormats::Padding, '\0');
                std::size_t start = 0;
                const std::size_t length = FileFormats::StripHtml(pages[p], ignoreCase, out.data(), &start);
                SearchKeywords::Matcher whole(SearchKeywords::Parse(query, 0), ignoreCase);
                // Pages with empty text are left out, matching the engine, which does not report
                // them.
                if (length > 0 && whole.Matches(out.data() + start, length))
                    expected.push_back(names[p]);
            }
            std::sort(expected.begin(), expected.end());
            TOndrakFileSearch search;
            Prepare(search, query);
            search.IgnoreCase = ignoreCase;
            EXPECT_EQ(Run(search), expected) << query << (ignoreCase ? "" : " (case)");
        }
    }
}

TEST_F(FileSearchTest, DotNamesAreNeverSearched)
{
    Write("visible.html", "<p>secret</p>");
    Write(".hidden.html", "<p>secret</p>");
    Write(".trash/note.html", "<p>secret</p>");
    Write("Work/.cache/note.html", "<p>secret</p>");
    Write("Work/note.html", "<p>secret</p>");
    // Names starting with a dot are skipped at any depth, files and folders alike, even when every
    // file is wanted.
    EXPECT_EQ(Find("secret"), (Found{"Work/note.html", "visible.html"}));
    EXPECT_EQ(Find(""), (Found{"Work/note.html", "visible.html"}));
}

TEST_F(FileSearchTest, ReadOnlyNotesFoundDirectoriesNotReported)
{
    Write("locked.html", "<p>keyword</p>");
    // Dropping every write bit makes the note read-only without hiding it.
    fs::permissions(m_dir / "locked.html", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(m_dir / "folder.html");
    Write("folder.html/inner.html", "<p>keyword</p>");
    // folder.html matches the mask but is a folder, so only the note inside it is reported.
    EXPECT_EQ(Find("keyword"), (Found{"folder.html/inner.html", "locked.html"}));
    EXPECT_EQ(Find(""), (Found{"folder.html/inner.html", "locked.html"}));
    const auto locked =
        std::find_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e.Name == "locked.html"; });
    ASSERT_NE(locked, m_entries.end());
    // Without write permission the note reads as archive plus read-only, and 14 is the byte length
    // of <p>keyword</p>.
    EXPECT_EQ(locked->Attr, saArchive | saReadOnly);
    EXPECT_EQ(locked->Size, 14);

    // A read-only folder shares a bit with the default set, so it is reported like a file would be.
    fs::permissions(m_dir / "folder.html", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(Find(""), (Found{"folder.html", "folder.html/inner.html", "locked.html"}));
    // Write permission is restored so the next SetUp can remove the folder's contents.
    fs::permissions(m_dir / "folder.html", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(FileSearchTest, FoldersDepthFirstWithSkipAndWithoutSubfolders)
{
    Write("a.html", "x");
    Write("B/b.html", "x");
    Write("B/C/c.html", "x");
    Write("D/d.html", "x");
    TOndrakFileSearch search;
    Prepare(search, "");
    std::vector<std::string> folders;
    // Setting skip for a folder leaves its notes out of the run.
    search.OnFolder = [&](TOndrakFileSearch&, const std::string& folder, bool& skip) {
        folders.push_back(fs::path(folder).lexically_relative(m_dir).string());
        skip = folder.ends_with("/D");
    };
    Run(search);
    // The start folder is reported as ".", and each folder's notes come before those of its
    // subfolders, depth first.
    EXPECT_EQ(folders, (std::vector<std::string>{".", "B", "B/C", "D"}));
    // m_found is compared unsorted, so this also checks the order of the reports.
    EXPECT_EQ(m_found, (Found{"a.html", "B/b.html", "B/C/c.html"}));

    folders.clear();
    search.IncludeSubfolders = false;
    // Without subfolders, only the start folder is visited.
    EXPECT_EQ(Run(search), (Found{"a.html"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"."}));
}

TEST_F(FileSearchTest, LargeFoldersReportInOrder)
{
    // Folders this large are tested by several threads; what they report keeps the walk's order.
    std::vector<std::string> expected, folders;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "note" + std::to_string(1000 + i) + ".html";
        // Every third note in Big and every seventh in Big/Sub holds match, giving 20 and 9 hits.
        Write("Big/" + name, i % 3 == 0 ? "<p>match</p>" : "<p>other</p>");
        Write("Big/Sub/" + name, i % 7 == 0 ? "<p>match</p>" : "<p>other</p>");
    }
    for (int i = 0; i < 60; i += 3)
        expected.push_back("Big/note" + std::to_string(1000 + i) + ".html");
    // The folder event for Big/Sub must come after all of Big's hits and before its own.
    expected.push_back("Big/Sub");
    for (int i = 0; i < 60; i += 7)
        expected.push_back("Big/Sub/note" + std::to_string(1000 + i) + ".html");
    TOndrakFileSearch search;
    Prepare(search, "match");
    std::vector<std::string> events;
    search.OnFileFound = [&](TOndrakFileSearch&, const std::string& folder, const TSearchRec& entry) {
        events.push_back(fs::path(folder + "/" + entry.Name).lexically_relative(m_dir).string());
    };
    search.OnFolder = [&](TOndrakFileSearch&, const std::string& folder, bool&) {
        if (folder.ends_with("/Sub"))
            events.push_back(fs::path(folder).lexically_relative(m_dir).string());
    };
    search.Start();
    // The comparison is unsorted, so hits and folder events must keep the walk's order across
    // threads.
    EXPECT_EQ(events, expected);

    // The same component's next runs, on the same threads, seek their own words and case rule.
    events.clear();
    search.ContainingText = "other";
    search.SearchPaths = {(m_dir / "Big").string() + "/*.html"};
    search.IncludeSubfolders = false;
    search.Start();
    // Big alone holds 40 notes without match, and each of them holds other.
    EXPECT_EQ(events.size(), 40u);
    events.clear();
    search.ContainingText = "MATCH";
    search.IgnoreCase = false;
    search.Start();
    // With exact case, MATCH is in no note, which shows the new case rule is used.
    EXPECT_EQ(events, std::vector<std::string>{});
}

TEST_F(FileSearchTest, WorkingListFromFoldersAndMask)
{
    Write("A/note.html", "x");
    Write("A/note.txt", "x");
    Write("A/other.html", "x");
    Write("B/note.htm", "x");
    TOndrakFileSearch search;
    Prepare(search, "");
    search.SearchPaths.clear();
    // The same folder twice (once with a slash) is searched once; a mask without a dot gets ".*".
    search.Folders = (m_dir / "A").string() + ";" + (m_dir / "A").string() + "/;" + (m_dir / "B").string();
    // note has no dot, so the search uses note.* and finds the .html, .txt and .htm notes but not
    // other.html.
    search.FileMask = "note";
    EXPECT_EQ(Run(search), (Found{"A/note.html", "A/note.txt", "B/note.htm"}));
    search.FileMask = "";
    // An empty mask takes every file, so all four notes are found.
    EXPECT_EQ(Run(search).size(), 4u);
}

TEST_F(FileSearchTest, NameAttributeSizeAndDateFilters)
{
    Write("keep.html", "<p>12345</p>");
    Write("skip.bak.html", "<p>1234567890</p>");
    Write("Sub/deep.html", "<p>1</p>");
    TOndrakFileSearch search;
    Prepare(search, "");

    // An exclude mask drops matching names in any folder of the walk.
    search.ExcludeMasks = {"*.bak.html"};
    EXPECT_EQ(Run(search), (Found{"Sub/deep.html", "keep.html"}));
    // Masks may hold a folder part, and sub matches Sub, so case is ignored there.
    search.ExcludeMasks = {"sub/*.*"};
    EXPECT_EQ(Run(search), (Found{"keep.html", "skip.bak.html"}));
    search.ExcludeMasks.clear();

    // The pattern replaces the masks; it sees the full path when sub-folders are searched.
    search.NamePattern = "sub";
    // Sub/deep.html is found through its folder name, matched without regard to case.
    EXPECT_EQ(Run(search), (Found{"Sub/deep.html"}));
    search.IncludeSubfolders = false;
    // Without subfolders only names are tested, and no name in the top folder holds sub.
    EXPECT_EQ(Run(search), Found{});
    search.NamePattern = "keep";
    EXPECT_EQ(Run(search), (Found{"keep.html"}));
    search.IncludeSubfolders = true;
    search.NamePattern.clear();

    // The notes are 12, 17 and 8 bytes for keep, skip and deep, so a minimum of 13 leaves only
    // skip.
    search.MinSize = 13;
    EXPECT_EQ(Run(search), (Found{"skip.bak.html"}));
    search.MinSize = 0;
    // MaxSize is inclusive, so the 12-byte keep.html stays.
    search.MaxSize = 12;
    EXPECT_EQ(Run(search), (Found{"Sub/deep.html", "keep.html"}));
    search.MaxSize = 0;

    search.ExactAttributes = true;
    // With ExactAttributes the set must match exactly, and no note is read-only.
    search.Attributes = saArchive | saReadOnly;
    EXPECT_EQ(Run(search), Found{});
    search.Attributes = saArchive;
    EXPECT_EQ(Run(search).size(), 3u);
    search.ExactAttributes = false;
    // Without ExactAttributes a file needs a bit in common with Attributes, and no note shares one
    // with saDirectory.
    search.Attributes = saDirectory;
    EXPECT_EQ(Run(search), Found{});
    search.Attributes = saArchive | saReadOnly | saHidden | saSystem;

    // keep.html was last written on 2001-02-03 at 10:00 local time.
    std::tm tm{};
    tm.tm_year = 101, tm.tm_mon = 1, tm.tm_mday = 3, tm.tm_hour = 10;
    // FromTm gives a day number whose whole part is the day and whose fraction is the time of day,
    // as the floor and the 11/24 below rely on.
    const double written = RegionalFormats::FromTm(tm);
    const timespec times[2] = {{RegionalFormats::ToTimeT(written), 0}, {RegionalFormats::ToTimeT(written), 0}};
    // Sets both the access and modification times of keep.html to that moment.
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir / "keep.html").c_str(), times, 0), 0);
    const double day = std::floor(written);
    search.ModifiedFrom = day;
    // Equal bounds on the whole day number take in that entire day, while the other notes were
    // written during the test.
    search.ModifiedTo = day;
    EXPECT_EQ(Run(search), (Found{"keep.html"}));
    // A lower bound an hour after keep.html's time leaves out keep.html alone.
    search.ModifiedFrom = day + 11.0 / 24;
    search.ModifiedTo = 0;
    EXPECT_EQ(Run(search), (Found{"Sub/deep.html", "skip.bak.html"}));
    search.ModifiedFrom = 0;
    // An upper bound an hour before that time finds nothing, and one half an hour after it finds
    // keep.html.
    search.ModifiedTo = day + 9.0 / 24;
    EXPECT_EQ(Run(search), Found{});
    search.ModifiedTo = day + 10.5 / 24;
    EXPECT_EQ(Run(search), (Found{"keep.html"}));
    EXPECT_EQ(m_entries.at(0).LastWriteTime, written);
}

TEST_F(FileSearchTest, FileFormatsDecideWhatIsSearched)
{
    Write("plain.txt", "keyword");
    Write("letter.rtf", "{\\rtf1 keyword}");
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 7, "Keyword");
    tag[127] = static_cast<char>(84);
    // The tag follows 1000 filler bytes, so it sits in the file's last 128 bytes.
    Write("song.mp3", std::string(1000, '\x55') + tag);
    // short.mp3 is too short to hold a 128-byte tag, so its keyword is not seen.
    Write("short.mp3", "TAG keyword");
    EXPECT_EQ(Find("keyword", "*.*"), (Found{"song.mp3"}));
    // The genre name is searchable text too.
    EXPECT_EQ(Find("bebob", "*.*"), (Found{"song.mp3"}));

    TOndrakFileSearch raw;
    Prepare(raw, "keyword", "*.*");
    raw.UseFileFormats = false;
    // Raw matching finds keyword in every file, in the tag as Keyword, since case is ignored.
    EXPECT_EQ(Run(raw), (Found{"letter.rtf", "plain.txt", "short.mp3", "song.mp3"}));
}

TEST_F(FileSearchTest, UnicodeSearchTakesExpressions)
{
    Write("a.html", "<p>Colour of the\r\nSEA</p>");
    Write("b.html", "<p>colours</p>");
    TOndrakFileSearch search;
    Prepare(search, "colou?r \"the sea\"");
    search.UnicodeSearch = true;
    // With UnicodeSearch the words are expressions, and the quoted one is matched across the line
    // break regardless of case.
    EXPECT_EQ(Run(search), (Found{"a.html"}));
    search.ContainingText = "colou?rs?";
    EXPECT_EQ(Run(search), (Found{"a.html", "b.html"}));
    // An expression that does not compile: the run ends at once.
    search.ContainingText = "(colour";
    m_finished = 0;
    EXPECT_EQ(Run(search), Found{});
    // The finish handler still runs once.
    EXPECT_EQ(m_finished, 1);
}

TEST_F(FileSearchTest, FilesThatVanishDuringTheSearchAreSkipped)
{
    Write("a.html", "<p>word</p>");
    Write("b.html", "<p>word</p>");
    Write("c.html", "<p>word</p>");
    TOndrakFileSearch search;
    Prepare(search, "word");
    search.OnFileFound = [this](TOndrakFileSearch&, const std::string& folder, const TSearchRec& entry) {
        m_found.push_back(entry.Name);
        if (entry.Name == "a.html")
            fs::remove(fs::path(folder) / "b.html");
    };
    Run(search);
    EXPECT_EQ(m_found, (Found{"a.html", "c.html"}));
}

TEST_F(FileSearchTest, FailingHandlerEndsTheRun)
{
    Write("a.html", "<p>word</p>");
    Write("b.html", "<p>word</p>");
    TOndrakFileSearch search;
    Prepare(search, "word");
    int calls = 0;
    search.OnFileFound = [&](TOndrakFileSearch&, const std::string&, const TSearchRec&) {
        ++calls;
        // The exception does not leave Start: the run ends after the first note, and OnFinish is
        // still called once.
        throw std::runtime_error("handler failed");
    };
    Run(search);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(FileSearchTest, ThreadedRunReportsOnTheOwnersThread)
{
    WriteManyNotes(5, 4);
    TOndrakFileSearch search;
    Prepare(search, "needle");
    search.Threaded = true;
    const auto owner = std::this_thread::get_id();
    bool allOnOwner = true;
    search.OnFileFound = [&](TOndrakFileSearch&, const std::string&, const TSearchRec& entry) {
        allOnOwner = allOnOwner && std::this_thread::get_id() == owner;
        m_found.push_back(entry.Name);
    };
    search.OnFolder = [&](TOndrakFileSearch&, const std::string&, bool&) {
        allOnOwner = allOnOwner && std::this_thread::get_id() == owner;
    };
    search.OnFinish = [&](TOndrakFileSearch&) {
        allOnOwner = allOnOwner && std::this_thread::get_id() == owner;
        ++m_finished;
    };
    search.Start();
    // A threaded Start returns while the run goes on.
    EXPECT_TRUE(search.Busy());
    search.Start(); // ignored while busy
    // Handlers arrive only as messages are pumped on this thread.
    ASSERT_TRUE(PumpUntil([&] { return m_finished > 0; }));
    EXPECT_FALSE(search.Busy());
    // Twenty hits and a single finish show that the second Start began nothing.
    EXPECT_EQ(m_found.size(), 20u);
    EXPECT_EQ(m_finished, 1);
    EXPECT_TRUE(allOnOwner);

    // The component serves another run.
    m_found.clear();
    // Every note holds needle, so this run must find nothing.
    search.ContainingText = "-needle";
    search.Start();
    ASSERT_TRUE(PumpUntil([&] { return m_finished > 1; }));
    EXPECT_TRUE(m_found.empty());
}

TEST_F(FileSearchTest, StopDuringLongThreadedSearchReturnsAfterTheFinish)
{
    WriteManyNotes(200, 10);
    TOndrakFileSearch search;
    Prepare(search, "needle");
    search.Threaded = true;
    search.Start();
    ASSERT_TRUE(PumpUntil([&] { return m_found.size() >= 5; }));
    // Stop returns only after the finish was reported, and no hits arrive later.
    search.Stop();
    EXPECT_FALSE(search.Busy());
    EXPECT_EQ(m_finished, 1);
    const std::size_t atStop = m_found.size();
    // Fewer than all 2000 notes were reported, so the run was cut short.
    EXPECT_LT(atStop, 2000u);
    for (int i = 0; i < 20; ++i)
        Ui::ProcessMessages(1);
    EXPECT_EQ(m_found.size(), atStop);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(FileSearchTest, StopFromInsideAHandlerLimitsTheHits)
{
    WriteManyNotes(20, 10);
    TOndrakFileSearch search;
    Prepare(search, "needle");
    search.Threaded = true;
    search.OnFileFound = [&](TOndrakFileSearch& sender, const std::string&, const TSearchRec& entry) {
        m_found.push_back(entry.Name);
        // A Stop called from inside a handler ends the run before any further hit.
        if (m_found.size() == 3)
            sender.Stop();
    };
    search.Start();
    ASSERT_TRUE(PumpUntil([&] { return m_finished > 0; }));
    EXPECT_EQ(m_found.size(), 3u);
    EXPECT_FALSE(search.Busy());
}

TEST_F(FileSearchTest, DestroyDuringThreadedRunCallsNoMoreHandlers)
{
    WriteManyNotes(200, 10);
    auto search = std::make_unique<TOndrakFileSearch>();
    Prepare(*search, "needle");
    search->Threaded = true;
    search->Start();
    ASSERT_TRUE(PumpUntil([&] { return !m_found.empty(); }));
    // Destroying the search mid-run ends it without OnFinish or further hits, even as messages are
    // pumped.
    search.reset();
    const std::size_t atDestroy = m_found.size();
    for (int i = 0; i < 20; ++i)
        Ui::ProcessMessages(1);
    EXPECT_EQ(m_found.size(), atDestroy);
    EXPECT_EQ(m_finished, 0);
}

} // namespace
