/*
 * Tests the note file layer of ReportUtils: splitting text into lines and cutting lines by
 * markers, building and reading the one-line NOTE XML block at the head of a saved page, and
 * rewriting a page to add or replace that block. Most tests write raw bytes with WriteFile into
 * the fixture's fresh folder, call LoadNodeFromFile or SaveNodeToXML, and then compare bytes, a
 * FileStamp taken before and after, and the debug log that StoreFixture switches on. On disk a
 * note is the warning line, the begin marker, the XML, the end marker, each ending in CR LF, then
 * the page. The last test covers KeptNoteReads, which passes a file's read bytes to the next
 * caller only while a keeper object lives and the file is unchanged.
 */
#include "CoreTestSupport.h"
#include "core/ReportUtilsStore.h"
#include "platform/RegionalFormats.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ReportUtils;
using CoreTest::LocaleScope;
using CoreTest::Stamp;
using TestEnvironment::ReadFile;
using TestEnvironment::WriteFile;

namespace {
// The marker texts are copied into std::string so they can be joined and searched. The tests never
// depend on what they contain.
const std::string Warning(NoteInfoWarning);
const std::string Begin(NoteInfoBegin);
const std::string End(NoteInfoEnd);

// A note as the system writes it.
std::string Note(const std::string& xml, const std::string& page)
{
    // The order in which the system lays out a note. Each piece ends in CR LF and the page follows
    // unchanged.
    return Warning + "\r\n" + Begin + "\r\n" + xml + "\r\n" + End + "\r\n" + page;
}

// Gives the page as a rewrite leaves it, with each line ending in CR LF, the final line included.
std::string JoinCrLf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// Counts overlapping hits, because each search restarts one past the last one: Count("aaa", "aa")
// is 2.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

std::string DataFile(const char* name)
{
    // Pages from Debian packages, shared with the document tests (sources in tests/data/htmldoc).
    return ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc" / name);
}

class NoteFile : public CoreTest::StoreFixture {};
} // namespace

// --- Cutting lines by markers ---

struct TemplateCase {
    const char* what;
    // The lines handed to GetByTemplate. appended is what the call is expected to add after the
    // existing "kept".
    std::vector<std::string> lines;
    TemplateMode mode;
    bool result;
    std::vector<std::string> appended;
};

// Lets gtest name a failing case by its what text instead of dumping the struct.
void PrintTo(const TemplateCase& c, std::ostream* os)
{
    *os << c.what;
}

class GetByTemplateCases : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(GetByTemplateCases, AppendsTheLinesOfItsMode)
{
    const TemplateCase& c = GetParam();
    // out starts non-empty to show that GetByTemplate appends and never clears.
    std::vector<std::string> out{"kept"};
    EXPECT_EQ(GetByTemplate("<!--B", "E-->", c.lines, c.mode, &out), c.result);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(out, expected);
}

// Inside gives the lines strictly between the first line holding the begin marker and the next
// line holding the end marker. Markers may sit anywhere in a line, letter case counts, an end
// marker on the begin line does not close the block, and only the first block is used. Outside
// keeps only line zero from before the block, plus every line after it. The result is false when
// nothing or only blank lines lie between the markers, though blank lines are still appended. It
// is false with nothing appended when either marker is missing.
INSTANTIATE_TEST_SUITE_P(
    Markers, GetByTemplateCases,
    ::testing::Values(
        TemplateCase{"inside", {"w", "<!--B", "x", "y", "E-->", "p"}, TemplateMode::Inside, true, {"x", "y"}},
        TemplateCase{
            "outside", {"w", "<!--B", "x", "E-->", "p1", "p2"}, TemplateMode::Outside, true, {"w", "p1", "p2"}},
        TemplateCase{
            "outsideOnlyLineZero", {"l0", "l1", "<!--B", "x", "E-->", "p"}, TemplateMode::Outside, true, {"l0", "p"}},
        TemplateCase{"outsideBlockFirst", {"<!--B", "x", "E-->", "p"}, TemplateMode::Outside, true, {"p"}},
        TemplateCase{"outsideEndIsLast", {"w", "<!--B", "x", "E-->"}, TemplateMode::Outside, true, {"w", "E-->"}},
        TemplateCase{"nothingBetween", {"<!--B", "E-->", "p"}, TemplateMode::Inside, false, {}},
        TemplateCase{"blankBetween", {"<!--B", "  ", "\t", "E-->"}, TemplateMode::Inside, false, {"  ", "\t"}},
        TemplateCase{"noEnd", {"<!--B", "x", "p"}, TemplateMode::Inside, false, {}},
        TemplateCase{"noBegin", {"x", "E-->"}, TemplateMode::Inside, false, {}},
        TemplateCase{"markersInsideLines", {"a <!--B b", "x", "c E--> d"}, TemplateMode::Inside, true, {"x"}},
        TemplateCase{"endOnBeginLineDoesNotCount", {"<!--B E-->", "x", "E-->", "y"}, TemplateMode::Inside, true, {"x"}},
        TemplateCase{"caseMatters", {"<!--b", "x", "E-->"}, TemplateMode::Inside, false, {}},
        TemplateCase{
            "firstBlockWins", {"<!--B", "1", "E-->", "<!--B", "2", "E-->"}, TemplateMode::Inside, true, {"1"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(GetByTemplate, NoOutputListIsFalse)
{
    // Without an output list the result is false even though the block is there.
    EXPECT_FALSE(GetByTemplate("<!--B", "E-->", {"<!--B", "x", "E-->"}, TemplateMode::Inside, nullptr));
}

TEST(SplitLines, EveryKindOfLineEnd)
{
    // CR LF, LF and a lone CR each end a line. A final line end adds no empty line, so "\n" gives
    // one empty line and "" gives none.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLines("\n"), (std::vector<std::string>{""}));
    EXPECT_TRUE(SplitLines("").empty());
}

// --- The info block ---

TEST_F(NoteFile, GeneratedXmlIsOneLineWithoutDeclaration)
{
    LocaleScope c("C");
    // The fraction (14*3600+5*60+33)/86400 of a day is the time part and is written as TIME
    // 14:05:33. LocaleScope pins the C locale so the date text is fixed.
    const double when = 37986.0 + (14 * 3600 + 5 * 60 + 33) / 86400.0;
    // &, < and > are escaped in every field, an empty comment still gives an empty element, and
    // there is no XML declaration.
    EXPECT_EQ(GenerateNodeXML("T", "Site <&>", "http://a/?x=1&y=2", "", when),
              u"<NOTE><ORIGINAL_TITLE>Site &lt;&amp;&gt;</ORIGINAL_TITLE>"
              u"<ORIGINAL_URL>http://a/?x=1&amp;y=2</ORIGINAL_URL><TITLE>T</TITLE><DATE>12/31/03</DATE>"
              u"<TIME>14:05:33</TIME><COMMENTS></COMMENTS></NOTE>");
}

struct MetadataCase {
    const char* what;
    std::string title, originalTitle, url, comments;
    std::u16string commentsRead; // the XML reader turns CR LF into LF
};

void PrintTo(const MetadataCase& c, std::ostream* os)
{
    *os << c.what;
}

class SavedMetadata : public CoreTest::StoreFixture, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(SavedMetadata, IsStoredAsGivenAndReadBack)
{
    const MetadataCase& c = GetParam();
    const std::string file = P("Folder/Note.html");
    const double when = 44985.0 + 37230.0 / 86400; // 2023-02-27 10:20:30
    // Folder does not exist yet, so this also shows that saving creates it.
    ASSERT_TRUE(SaveNodeToXML(file, c.title, c.originalTitle, c.url, when, c.comments));

    const std::string bytes = ReadFile(file);
    EXPECT_EQ(bytes.rfind(Warning + "\r\n" + Begin + "\r\n<NOTE><ORIGINAL_TITLE>", 0), 0u) << bytes;
    std::string escaped;
    // The expected TITLE escapes only &, < and >, the same characters the writer escapes.
    for (const char ch : c.title)
        escaped += ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
    EXPECT_NE(bytes.find("<TITLE>" + escaped + "</TITLE>"), std::string::npos) << "title not as given";

    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(file, info, false));
    // Name comes from the file name without ".html", not from TITLE.
    EXPECT_EQ(info.Name, u"Note");
    EXPECT_FALSE(info.IsFolder);
    EXPECT_EQ(WideStringToURF8(info.OriginalTitle), c.originalTitle);
    EXPECT_EQ(WideStringToURF8(info.OriginalURL), c.url);
    EXPECT_EQ(info.Comments, c.commentsRead);
    // The stored time is checked to within half a second.
    EXPECT_NEAR(info.DateTime, when, 0.5 / 86400);
}

// In the markerText case, field text that looks like marker text is read back intact and does not
// cut the block.
INSTANTIATE_TEST_SUITE_P(Values, SavedMetadata,
                         ::testing::Values(
                             // No URL-decoding: "+" and "%" stay, a stray "%" cuts nothing.
                             MetadataCase{"plusAndPercent", "C++ tips", "100% pure", "http://s/?q=a+b&p=%41%zz",
                                          "50% off + more", u"50% off + more"},
                             MetadataCase{"markup", "<b>&amp;</b>", "A & B <c>", "", "x < y > z & w", u"x < y > z & w"},
                             MetadataCase{"lines", "t", "", "", "first\r\nsecond\nthird", u"first\nsecond\nthird"},
                             MetadataCase{"nonAscii", "Grüße 😀", "Ελληνικά", "http://例え.jp/", "€ 😀", u"€ 😀"},
                             MetadataCase{"markerText", "t", "NOTEXMLINFOEND-->", "", "<!--NOTEXMLINFOBEGIN",
                                          u"<!--NOTEXMLINFOBEGIN"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(NoteFile, CharactersBeyondTheBmpAreRealUtf8AndTheOldFormStillReads)
{
    const std::string file = P("Emoji.html");
    // A character outside the BMP must be written as its four UTF-8 bytes, not as two three-byte
    // sequences, one for each surrogate.
    ASSERT_TRUE(SaveNodeToXML(file, "t", "", "", RegionalFormats::Now(), "\xF0\x9F\x98\x80"));
    const std::string bytes = ReadFile(file);
    EXPECT_NE(bytes.find("\xF0\x9F\x98\x80"), std::string::npos);
    EXPECT_EQ(bytes.find("\xED\xA0\xBD"), std::string::npos) << "surrogates written as two sequences";
    EXPECT_EQ(WideStringToURF8(u"\U0001F600"), "\xF0\x9F\x98\x80");

    // Notes from before hold each surrogate as its own three-byte sequence.
    WriteFile(file, Note("<NOTE><COMMENTS>\xED\xA0\xBD\xED\xB8\x80</COMMENTS></NOTE>", "<html></html>"));
    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(file, info, false));
    // The reader joins the two old sequences back into the one character.
    EXPECT_EQ(info.Comments, u"\U0001F600");
}

TEST_F(NoteFile, TruncatedUtf8InTheBlockBecomesAReplacementCharacter)
{
    const std::string file = P("Cut.html");
    // Each field ends in an incomplete UTF-8 sequence. The reader keeps the text before it and
    // turns the fragment into one U+FFFD.
    WriteFile(file, Note("<NOTE><ORIGINAL_TITLE>ab\xE2\x82</ORIGINAL_TITLE><COMMENTS>\xF0\x9F</COMMENTS></NOTE>", ""));
    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(file, info, false));
    EXPECT_EQ(info.OriginalTitle, u"ab\uFFFD");
    EXPECT_EQ(info.Comments, u"\uFFFD");
    EXPECT_EQ(UTF8ToWideString("x\xE2"), u"x\uFFFD");
    EXPECT_EQ(UTF8ToWideString("\xC3"), u"\uFFFD");
}

TEST_F(NoteFile, ChildrenAreTakenByExactNameAndTheLastDuplicateWins)
{
    LocaleScope c("C");
    const std::string file = P("Odd.html");
    // Elements are matched by exact name. TITLE is ignored for Name. The lowercase original_title
    // does not count, so OriginalTitle is cleared rather than left as "stale". The second
    // ORIGINAL_URL wins. COMMENTS keeps CDATA text and the text of child elements, with their tags
    // dropped.
    WriteFile(file, Note("<NOTE><TITLE>Not the name</TITLE><ORIGINAL_URL>a</ORIGINAL_URL><ORIGINAL_URL>b"
                         "</ORIGINAL_URL><original_title>lower</original_title><COMMENTS><![CDATA[<raw>]]> and "
                         "<i>text</i></COMMENTS><DATE>12/31/03</DATE><TIME>14:05:33</TIME></NOTE>",
                         ""));
    NodeInfo info;
    info.OriginalTitle = u"stale";
    ASSERT_TRUE(LoadNodeFromFile(file, info, false));
    EXPECT_EQ(info.Name, u"Odd");
    EXPECT_EQ(info.OriginalURL, u"b");
    EXPECT_EQ(info.OriginalTitle, u"");
    EXPECT_EQ(info.Comments, u"<raw> and text");
    EXPECT_NEAR(info.DateTime, 37986.0 + (14 * 3600 + 5 * 60 + 33) / 86400.0, 1e-6);
}

TEST_F(NoteFile, DeeplyNestedMetadataIsReadWithoutExhaustingTheStack)
{
    // 70000 nested elements inside COMMENTS. The text of every level is gathered in order, and the
    // read finishes without exhausting the stack.
    constexpr int Depth = 70000;
    std::string nested;
    for (int i = 0; i < Depth; ++i)
        nested += "<b>";
    nested += "deep";
    for (int i = 0; i < Depth; ++i)
        nested += "</b>";
    const std::string file = P("Deep.html");
    WriteFile(file,
              Note("<NOTE><ORIGINAL_URL>u</ORIGINAL_URL><COMMENTS>a" + nested + "z</COMMENTS></NOTE>", "<p>x</p>"));
    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(file, info, false));
    EXPECT_EQ(info.OriginalURL, u"u");
    EXPECT_EQ(info.Comments, u"adeepz");
}

TEST_F(NoteFile, UnreadableMetadataGivesEmptyFieldsAndTheCurrentTime)
{
    LocaleScope c("C");
    struct Case {
        const char* what;
        std::string xml;
    };
    // A block that does not parse, or has another root element, gives empty fields. A date in
    // another format, or a missing time, still yields the comments. In every case DateTime falls
    // back to the current time, and the file is not rewritten even though create is true.
    for (const Case& c :
         {Case{"malformed", "<NOTE><COMMENTS>x</NOTE"}, Case{"otherRoot", "<NOTES><COMMENTS>x</COMMENTS></NOTES>"},
          Case{"dateOfAnotherLocale",
               "<NOTE><COMMENTS>x</COMMENTS><DATE>31.12.2003</DATE><TIME>14:05:33</TIME></NOTE>"},
          Case{"timeMissing", "<NOTE><COMMENTS>x</COMMENTS><DATE>12/31/03</DATE></NOTE>"}}) {
        const std::string file = P(std::string(c.what) + ".html");
        WriteFile(file, Note(c.xml, "<p>page</p>"));
        const auto before = Stamp(file);
        const double start = RegionalFormats::Now();
        NodeInfo info;
        ASSERT_TRUE(LoadNodeFromFile(file, info, true)) << c.what;
        EXPECT_GE(info.DateTime, start - 1e-9) << c.what;
        EXPECT_LE(info.DateTime, RegionalFormats::Now() + 1e-9) << c.what;
        const bool unread = std::string(c.what) == "malformed" || std::string(c.what) == "otherRoot";
        EXPECT_EQ(info.Comments, unread ? u"" : u"x") << c.what;
        EXPECT_EQ(Stamp(file), before) << c.what << " was rewritten";
    }
}

TEST_F(NoteFile, APageWithoutBlockGainsOneOnlyWithTheCreateFlag)
{
    // A real page from the data folder. The emptiness check stops a missing data file from letting
    // the test pass with nothing to test.
    const std::string page = DataFile("base-passwd-users-and-groups.html");
    ASSERT_FALSE(page.empty());
    const std::string file = P("Store/Debian/Users and groups.html");
    WriteFile(file, page);
    const auto before = Stamp(file);

    NodeInfo info;
    // Without the create flag the result is false and the file is not touched.
    EXPECT_FALSE(LoadNodeFromFile(file, info, false));
    EXPECT_EQ(Stamp(file), before);

    const double start = RegionalFormats::Now();
    ASSERT_TRUE(LoadNodeFromFile(file, info, true));
    EXPECT_EQ(info.Name, u"Users and groups");
    EXPECT_EQ(info.OriginalTitle, u"Unknown site");
    EXPECT_EQ(info.OriginalURL, u"");
    EXPECT_EQ(info.Comments, u"");
    // Allows one second of slack between the clock read here and the time stored in the block.
    EXPECT_GE(info.DateTime, start - 1.0 / 86400);

    // The page follows the block unchanged but for its line ends, which are now CR LF.
    const std::string bytes = ReadFile(file);
    const std::string xml =
        WideStringToURF8(GenerateNodeXML("Users and groups", "Unknown site", "", "", info.DateTime));
    // The whole file is rebuilt: a block made from the same fields and time, then each page line
    // ending in CR LF.
    EXPECT_EQ(bytes, Note(xml, JoinCrLf(SplitLines(page))));

    // Read again: same metadata, file untouched.
    const auto written = Stamp(file);
    NodeInfo again;
    // The second read with create finds the block it wrote and rewrites nothing.
    ASSERT_TRUE(LoadNodeFromFile(file, again, true));
    EXPECT_EQ(again.OriginalTitle, u"Unknown site");
    EXPECT_NEAR(again.DateTime, info.DateTime, 1.0 / 86400);
    EXPECT_EQ(Stamp(file), written);
}

TEST_F(NoteFile, PageBytesThatAreNotUtf8SurviveTheBlock)
{
    const std::string page = DataFile("libxslt-tutorial.html");
    const std::string file = P("Tutorial.html");
    WriteFile(file, page);
    ASSERT_TRUE(SaveNodeToXML(file, "Tutorial", "libxslt", "http://xmlsoft.org/", RegionalFormats::Now(), ""));
    const std::string bytes = ReadFile(file);
    // The page starts two bytes past the end marker, after its CR LF. Bytes that are not UTF-8
    // come through byte for byte, apart from line ends.
    EXPECT_EQ(bytes.substr(bytes.find(End + "\r\n") + End.size() + 2), JoinCrLf(SplitLines(page)));
}

TEST_F(NoteFile, RewritingTheBlockKeepsOneWarningLine)
{
    const std::string file = P("Again.html");
    const std::string page = "<html>\r\n<body>text</body>\r\n</html>\r\n";
    WriteFile(file, page);
    // Four saves in a row each replace the block instead of stacking new ones on top.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(SaveNodeToXML(file, "Again", "Site " + std::to_string(i), "", RegionalFormats::Now(), ""));
    std::string bytes = ReadFile(file);
    EXPECT_EQ(Count(bytes, Warning), 1u);
    EXPECT_EQ(Count(bytes, Begin), 1u);
    EXPECT_EQ(bytes.substr(bytes.find(End) + End.size() + 2), page);
    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(file, info, false));
    EXPECT_EQ(info.OriginalTitle, u"Site 3");

    // A file from before, with WARNING lines piled up after the block, is cleaned by the next save.
    WriteFile(file, Note("<NOTE/>", Warning + "\r\n" + Warning + "\r\n" + page));
    ASSERT_TRUE(SaveNodeToXML(file, "Again", "Site", "", RegionalFormats::Now(), ""));
    bytes = ReadFile(file);
    EXPECT_EQ(Count(bytes, Warning), 1u);
    EXPECT_EQ(bytes.substr(bytes.find(End) + End.size() + 2), page);
}

TEST_F(NoteFile, LinesAroundAnOldBlockAreKept)
{
    // A block that does not start the file: nothing before or after it is lost.
    const std::string file = P("Deep.html");
    // The old block sits after two lines and uses LF. After saving, the new block leads the file,
    // and the lines from before and after the old block follow as the page, now ending in CR LF.
    WriteFile(file, "<!DOCTYPE html>\n<html>\n" + Begin + "\n<NOTE/>\n" + End + "\n<body>b</body>\n</html>");
    ASSERT_TRUE(SaveNodeToXML(file, "Deep", "", "", RegionalFormats::Now(), ""));
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(bytes.substr(bytes.find(End) + End.size() + 2),
              "<!DOCTYPE html>\r\n<html>\r\n<body>b</body>\r\n</html>\r\n");
    EXPECT_EQ(Count(bytes, Begin), 1u);
}

TEST_F(NoteFile, AnEmptyBlockCountsAsNone)
{
    const std::string file = P("Empty.html");
    // A block holding only a space counts as no block: false without create; with create it is
    // replaced, leaving a single begin marker.
    WriteFile(file, Warning + "\r\n" + Begin + "\r\n \r\n" + End + "\r\n<p>page</p>\r\n");
    NodeInfo info;
    EXPECT_FALSE(LoadNodeFromFile(file, info, false));
    ASSERT_TRUE(LoadNodeFromFile(file, info, true));
    EXPECT_EQ(info.OriginalTitle, u"Unknown site");
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(Count(bytes, Begin), 1u);
    EXPECT_EQ(bytes.substr(bytes.find(End) + End.size() + 2), "<p>page</p>\r\n");
}

TEST_F(NoteFile, FoldersGiveNameAndTimeAndKeepTheOtherFields)
{
    const std::string folder = P("Store/About music");
    std::filesystem::create_directories(folder);
    NodeInfo info;
    info.OriginalURL = u"kept";
    // A path to a folder with a trailing "/" gives Name as the last folder name, sets IsFolder and
    // takes DateTime from the folder's modification time. The other fields keep what the caller
    // had in them.
    ASSERT_TRUE(LoadNodeFromFile(folder + "/", info, true));
    EXPECT_EQ(info.Name, u"About music");
    EXPECT_TRUE(info.IsFolder);
    EXPECT_EQ(info.OriginalURL, u"kept");
    struct stat st {};
    ::stat(folder.c_str(), &st);
    EXPECT_NEAR(info.DateTime, RegionalFormats::FromTimeT(st.st_mtime), 1e-9);

    // A missing file gives false and resets IsFolder. create does not make the file.
    EXPECT_FALSE(LoadNodeFromFile(P("Store/missing.html"), info, true));
    EXPECT_FALSE(info.IsFolder);
    EXPECT_FALSE(std::filesystem::exists(P("Store/missing.html")));
}

TEST_F(NoteFile, MarkersAcrossReadBordersAreFound)
{
    // The head is read in pieces (8 KB, then 64 KB at a time); markers and line ends may fall on the
    // borders, a CR LF may be cut in two.
    const std::string file = P("Border.html");
    const std::string open = "<NOTE><COMMENTS>", close = "</COMMENTS></NOTE>";
    for (const std::size_t border : {std::size_t{8192}, std::size_t{8192 + 65536}}) {
        for (int shift = -24; shift <= 2; ++shift) {
            for (const std::string eol : {"\r\n", "\n", "\r"}) {
                // at = border + shift. The +24 and -24 keep the unsigned sum from wrapping for
                // negative shifts, so border 8192 with shift -24 gives at = 8168.
                const std::size_t at = border + static_cast<std::size_t>(shift + 24) - 24;
                // The begin line ends at the border + shift.
                const std::string pad(at - Begin.size() - eol.size(), 'x');
                WriteFile(file, pad + eol + Begin + eol + open + "b" + close + eol + End + eol + "<p>x</p>");
                NodeInfo info;
                ASSERT_TRUE(LoadNodeFromFile(file, info, false)) << border << shift << eol.size();
                EXPECT_EQ(info.Comments, u"b") << border << shift << eol.size();

                // The end marker starts at the border + shift.
                const std::size_t length = at - Begin.size() - 2 * eol.size() - open.size() - close.size();
                WriteFile(file, Begin + eol + open + std::string(length, 'c') + close + eol + End + eol);
                ASSERT_TRUE(LoadNodeFromFile(file, info, false)) << border << shift << eol.size();
                // The full comment length shows that nothing was lost or doubled at the border.
                EXPECT_EQ(info.Comments.size(), length) << border << shift << eol.size();
            }
        }
    }
}

TEST_F(NoteFile, AHugeNoteWithABlockIsReadFromItsHead)
{
    const std::string file = P("Huge.html");
    {
        // The block comes first, followed by about 100 MB of page in 102400 lines of 1024 bytes.
        // The block is found from the file's head, while the same size without a block fails
        // below.
        std::ofstream out(file, std::ios::binary);
        out << Note("<NOTE><ORIGINAL_TITLE>big</ORIGINAL_TITLE></NOTE>", "");
        const std::string line(1023, 'x');
        for (int i = 0; i < 100 * 1024; ++i)
            out << line << '\n';
    }
    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(file, info, true));
    EXPECT_EQ(info.OriginalTitle, u"big");
}

// --- Bad input: nothing is written, the result is false and the failure is logged ---

struct BadNote {
    const char* what;
    void (*make)(const std::string& path);
};

void PrintTo(const BadNote& c, std::ostream* os)
{
    *os << c.what;
}

class BadNoteInput : public CoreTest::StoreFixture, public ::testing::WithParamInterface<BadNote> {};

TEST_P(BadNoteInput, GivesFalseLogsAndChangesNothing)
{
    const std::string file = P("Bad.html");
    // make builds the bad file. Its stamp, and its bytes if it is under 1 MB, are taken so the
    // test can show that nothing changed.
    GetParam().make(file);
    const auto before = Stamp(file);
    const std::string bytesBefore =
        std::filesystem::is_regular_file(file) && std::filesystem::file_size(file) < (1u << 20) ? ReadFile(file) : "";

    NodeInfo info;
    EXPECT_FALSE(LoadNodeFromFile(file, info, true));
    EXPECT_EQ(Stamp(file), before);
    if (!bytesBefore.empty()) {
        EXPECT_EQ(ReadFile(file), bytesBefore);
    }
    // Each failure must be logged under ReportUtils.LoadNodeFromFile.
    EXPECT_NE(CoreTest::LogText().find(",Info: ReportUtils.LoadNodeFromFile,Msg: "), std::string::npos);
    // Only Bad.html is left in the folder, so no temporary copy was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), std::filesystem::directory_iterator()), 1)
        << "a temporary file was left";
}

// Each of these gives false even with the create flag: binary bytes with NULs, a UTF-16 page, a
// begin marker without an end, a begin marker on the last line, a FIFO, and 100 MB with no block.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadNoteInput,
    ::testing::Values(
        BadNote{"binary",
                [](const std::string& p) {
                    WriteFile(p, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\nline\r\n", 27) +
                                     std::string(300, '\0'));
                }},
        BadNote{"utf16Page",
                [](const std::string& p) { WriteFile(p, std::string("\xFF\xFE<\0h\0t\0m\0l\0>\0\r\0\n\0", 16)); }},
        BadNote{"beginWithoutEnd",
                [](const std::string& p) {
                    WriteFile(p, Warning + "\r\n" + Begin + "\r\n<NOTE><TITLE>x</TITLE></NOTE>\r\n<p>page</p>\r\n");
                }},
        BadNote{"beginOnTheLastLine", [](const std::string& p) { WriteFile(p, "<p>page</p>\n" + Begin); }},
        BadNote{"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        BadNote{"hundredMegabytes",
                [](const std::string& p) {
                    std::ofstream out(p, std::ios::binary);
                    const std::string line = std::string(1023, 'a') + "\n";
                    for (int i = 0; i < 100 * 1024; ++i)
                        out << line;
                }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(NoteFile, UnreadableNoteGivesFalse)
{
    // Mode 0 does not stop root from reading, so the test cannot fail the read there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string file = P("Locked.html");
    WriteFile(file, Note("<NOTE/>", ""));
    ::chmod(file.c_str(), 0);
    NodeInfo info;
    EXPECT_FALSE(LoadNodeFromFile(file, info, true));
    EXPECT_NE(CoreTest::LogText().find("ReportUtils.LoadNodeFromFile"), std::string::npos);
}

TEST_F(NoteFile, AFailedRewriteLeavesTheNoteAsItWas)
{
    const std::string file = P("Kept.html");
    const std::string original = Note("<NOTE><ORIGINAL_TITLE>old</ORIGINAL_TITLE></NOTE>", std::string(20000, 'p'));
    WriteFile(file, original);

    // Writes beyond 4 KB fail, so the new copy cannot be completed.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Caps new file size at 4096 bytes, well under the rewritten copy of a 20000-byte page.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveNodeToXML(file, "Kept", "new", "", RegionalFormats::Now(), "");
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(saved);
    // The original bytes are intact and only Kept.html remains, so the failed copy was removed.
    // The failure is logged under addXMLInfoToHTML.
    EXPECT_EQ(ReadFile(file), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), std::filesystem::directory_iterator()), 1);
    EXPECT_NE(CoreTest::LogText().find(",Info: ReportUtils.addXMLInfoToHTML,Msg: "), std::string::npos);

    // A binary file is never rewritten either.
    const std::string binary = P("Image.html");
    WriteFile(binary, std::string("GIF89a\0\0\n", 9));
    // addXMLInfoToHTML refuses a file holding binary bytes and leaves it unchanged.
    EXPECT_FALSE(addXMLInfoToHTML(binary, "<NOTE/>"));
    EXPECT_EQ(ReadFile(binary), std::string("GIF89a\0\0\n", 9));
}

TEST_F(NoteFile, ANoteBehindALinkIsRewrittenInPlace)
{
    const std::string target = P("Real.html");
    const std::string link = P("Link.html");
    WriteFile(target, "<p>x</p>\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Saving through a symbolic link keeps the link and writes the block into its target.
    ASSERT_TRUE(SaveNodeToXML(link, "Link", "via link", "", RegionalFormats::Now(), ""));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(target, info, false));
    EXPECT_EQ(info.OriginalTitle, u"via link");
}

TEST_F(NoteFile, SavingIntoAMissingFolderCreatesIt)
{
    const std::string file = P("New/Deeper/Fresh.html");
    ASSERT_TRUE(SaveNodeToXML(file, "Fresh", "", "", RegionalFormats::Now(), ""));
    NodeInfo info;
    EXPECT_TRUE(LoadNodeFromFile(file, info, false));
}

// --- Reads kept for the report that adds the note next ---

TEST_F(NoteFile, AKeptReadIsHandedOverOnlyWhileTheFileIsTheOneRead)
{
    const std::string xml = WideStringToURF8(GenerateNodeXML("Kept", "Source", "http://x.test/", "", 46000.5));
    const std::string original = Note(xml, "<HTML>\r\n<BODY>\r\nold text\r\n</BODY>\r\n</HTML>\r\n");
    const std::string withoutBlock = "<HTML>\r\n<BODY>\r\nno block\r\n</BODY>\r\n</HTML>\r\n";
    const std::string note = P("Store/Kept.html");
    const std::string other = P("Store/Other.html");
    // Copies the access and modification times from an earlier stat, so that size and modification
    // time alone cannot reveal the change.
    auto setTimes = [](const std::string& path, const struct stat& from) {
        const timespec times[2] = {from.st_atim, from.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    struct Case {
        const char* what;
        std::string content;                          // the file before the info read
        bool create;                                  // LoadNodeFromFile's create flag
        std::function<void(const struct stat&)> then; // between the info read and the add
        bool handedOver;
    };
    // The bytes are handed over only when the info read took them from the file as it is now. A
    // block added by create, a same-size rewrite with the time put back (the change time still
    // moves), a rename of another file into place, and growth all refuse.
    const Case cases[] = {
        {"unchanged", original, false, [](const struct stat&) {}, true},
        {"a page without a block, not rewritten", withoutBlock, false, [](const struct stat&) {}, true},
        {"a page given a block", withoutBlock, true, [](const struct stat&) {}, false},
        {"rewritten in place, same size, modification time put back", original, false,
         [&](const struct stat& read) {
             // Past the file system's clock tick, so that the change time moves.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             std::string changed = original;
             changed.replace(changed.find("old"), 3, "new");
             std::ofstream(note, std::ios::binary | std::ios::in | std::ios::out) << changed;
             setTimes(note, read);
         },
         false},
        {"replaced by another file of the same size and time", original, false,
         [&](const struct stat& read) {
             std::string changed = original;
             changed.replace(changed.find("old"), 3, "new");
             WriteFile(other, changed);
             setTimes(other, read);
             std::filesystem::rename(other, note);
         },
         false},
        {"grown", original, false, [&](const struct stat&) { std::ofstream(note, std::ios::app) << "more"; }, false},
    };
    for (const Case& c : cases) {
        WriteFile(note, c.content);
        // The keeper lives for one case. LoadNodeFromFile records its read only while a keeper
        // exists.
        KeptNoteReads keeper;
        NodeInfo info;
        LoadNodeFromFile(note, info, c.create);
        struct stat read {};
        ASSERT_EQ(::stat(note.c_str(), &read), 0);
        c.then(read);
        struct stat now {};
        ASSERT_EQ(::stat(note.c_str(), &now), 0);
        // "left over" shows that Take does not touch bytes when it refuses.
        std::string bytes = "left over";
        EXPECT_EQ(KeptNoteReads::Take(note, now, bytes), c.handedOver) << c.what;
        if (c.handedOver)
            EXPECT_EQ(bytes, ReadFile(note)) << c.what;
        else
            EXPECT_EQ(bytes, "left over") << c.what;
        // A read is handed over at most once.
        EXPECT_FALSE(KeptNoteReads::Take(note, now, bytes)) << c.what << ": handed over once";
    }

    // Another note's read, or a read made while nobody keeps, is not handed over.
    WriteFile(note, original);
    WriteFile(other, original);
    struct stat now {};
    ASSERT_EQ(::stat(note.c_str(), &now), 0);
    std::string bytes;
    {
        KeptNoteReads keeper;
        NodeInfo info;
        ASSERT_TRUE(LoadNodeFromFile(other, info, false));
        // A read of another note is not matched to this path.
        EXPECT_FALSE(KeptNoteReads::Take(note, now, bytes));
    }
    NodeInfo info;
    ASSERT_TRUE(LoadNodeFromFile(note, info, false));
    // A read made while no keeper was alive was not kept.
    EXPECT_FALSE(KeptNoteReads::Take(note, now, bytes));
    {
        KeptNoteReads keeper;
        ASSERT_TRUE(LoadNodeFromFile(note, info, false));
    }
    // The read made inside the last block was dropped when its keeper was destroyed.
    EXPECT_FALSE(KeptNoteReads::Take(note, now, bytes)) << "nothing outlives the last keeper";
}
