/*
 * Tests TRepGenerator, which fills an HTML template cut into comment-marked sections with a
 * header, contents, one block per note, a reference list and a footer. Each test sets the
 * generator's public switches and calls Initialize with a template written by Template. It then
 * adds notes from disk and reads the result through FinalizeToStrings or Finlize. FullTemplate
 * puts each section and placeholder on tagged lines, so order and escaping can be checked by
 * searching the joined output. Further tests cover NoteBlocks, which holds blocks in memory up to
 * a limit and then in a scratch file, and TempReport's file naming.
 */
#include "reports/RepGenerator.h"
#include "ReportTestSupport.h"
#include "platform/RegionalFormats.h"
#include "platform/htmldoc/HtmlText.h"
#include "platform/htmldoc/UriReference.h"
#include "reports/NoteBlocks.h"
#include "reports/TempReport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace ReportTestSupport;
namespace fs = std::filesystem;

namespace {

// Every section and placeholder, one line each, so that the output can be read line by line.
const std::string FullTemplate = R"(ignored before the sections
<!--HEADER_BEGIN-->
H[#HEADER_TITLE#|#HEADER_AUTHOR#|#HEADER_AUTHORORG#|#HEADER_AUTHORURL#|#HEADER_KEYWORDS#|#HEADER_COMMENTS#|#HEADER_DATE#|#HEADER_TIME#]
<!--HEADER_END--> text on a marker line belongs to no section
<!--TOCBEGIN-->
TOC{
<!--TOCITEMBEGIN-->
T[#TOCITEM_TITLE#|#TOCITEM_URL#]
<!--TOCITEMEND-->
}TOC
<!--TOCEND-->
<!--NOTE_BEGIN-->
N[#NOTE_TITLE#|#NOTE_REFERRERTITLE#|#NOTE_REFERRERSHORTURL#|#NOTE_REFERRERURL#|#NOTE_DATE#|#NOTE_TIME#|#NOTE_COMMENTS#]
X[#NOTE_TEXT#]
<!--NOTE_END-->
<!--REFLIST_BEGIN-->
REFS{
<!--REFLISTITEM_BEGIN-->
R[#REFERRER_TITLE#|#REFERRER_URL#|#REFERRER_SHORTURL#]
<!--REFLISTITEM_END-->
}REFS
<!--REFLIST_END-->
<!--FOOTER_BEGIN-->
F[#HEADER_TITLE#]
<!--FOOTER_END-->
)";

class RepGeneratorTest : public ::testing::Test {
protected:
    // Each call writes a new numbered file (template1.html, template2.html and so on), so a new
    // template never overwrites one a generator may still use.
    std::string Template(const std::string& text = FullTemplate)
    {
        const std::string path =
            (TestEnvironment::Root() / ("template" + std::to_string(++m_templates) + ".html")).string();
        TestEnvironment::WriteFile(path, text);
        return path;
    }

    // Cuts from the first begin marker through the end of the first end marker; both must occur,
    // begin first. Example: with TOCBEGIN and TOCITEMBEGIN it removes the contents head and the
    // 'TOC{' line, but leaves the item section.
    static std::string Without(std::string text, const std::string& beginMarker, const std::string& endMarker)
    {
        const size_t begin = text.find(beginMarker);
        const size_t end = text.find(endMarker);
        return text.erase(begin, end + endMarker.size() - begin);
    }

    bool Init(TRepGenerator& generator, const std::string& templatePath)
    {
        // Fixed header values: title 'Title', empty author fields, date 1/2/03 and time 04:05:06,
        // which the expected lines in later tests repeat.
        return generator.Initialize(templatePath, "Title", "", "", "", "", "", "1/2/03", "04:05:06");
    }

    std::vector<std::string> Finish(TRepGenerator& generator)
    {
        std::vector<std::string> lines;
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(generator.FinalizeToStrings(lines));
        return lines;
    }

    // The text of the note block of a one-note report: what X[...] holds, without the anchor.
    std::string NoteText(TRepGenerator& generator, const std::string& notePath)
    {
        // Adds one note, with title n and source s, and returns what lies between 'X[' and the
        // last anchor, which the generator puts right after the note's text. '(no note text)'
        // comes back when either is missing or the anchor comes first.
        EXPECT_TRUE(generator.AddNote(notePath, "n", "s", "http://x.test/", "", "d", "t"));
        const std::string report = Joined(Finish(generator));
        const size_t begin = report.find("X[");
        const size_t anchor = report.rfind("<A NAME=\"");
        if (begin == std::string::npos || anchor == std::string::npos || anchor < begin)
            return "(no note text)";
        // begin + 2 skips the two characters of 'X['.
        return report.substr(begin + 2, anchor - begin - 2);
    }

    // The notes folder under the test root's store, where WriteNote puts the files.
    const fs::path m_notes = TestEnvironment::Root() / "Store" / "Folder";
    int m_templates = 0;
};

} // namespace

TEST_F(RepGeneratorTest, ADefaultGeneratorDropsFormattingAndImagesAndLimitsNothing)
{
    std::string words, comments;
    for (int i = 0; i < 40; ++i) {
        words += " w" + std::to_string(i);
        comments += " c" + std::to_string(i);
    }
    // Forty words and forty comment words all come through, so nothing is limited by default. The
    // bold tags and the image are dropped in both spellings.
    const std::string note = WriteNote(m_notes, "plain", "<P><B>bold</B>" + words + "</P>\n<IMG src=\"pics/a.png\">");
    TRepGenerator generator;
    ASSERT_TRUE(Init(generator, Template()));
    ASSERT_TRUE(generator.AddNote(note, "n", "s", "http://x.test/", comments, "d", "t"));
    const std::string report = Joined(Finish(generator));
    EXPECT_NE(report.find("bold" + words), std::string::npos) << report;
    EXPECT_NE(report.find(comments), std::string::npos) << report;
    EXPECT_EQ(report.find("<B>"), std::string::npos) << report;
    EXPECT_EQ(report.find("<IMG"), std::string::npos) << report;
    EXPECT_EQ(report.find("<img"), std::string::npos) << report;
}

TEST_F(RepGeneratorTest, InitializeNeedsATemplateWithASection)
{
    TRepGenerator generator;
    // Initialize fails for a missing file, an empty file, a file without markers, a section
    // holding only blanks and a folder; one non-blank footer section is enough.
    EXPECT_FALSE(Init(generator, (TestEnvironment::Root() / "missing.html").string()));
    EXPECT_FALSE(Init(generator, Template("")));
    EXPECT_FALSE(Init(generator, Template("<html><body>no markers</body></html>\n")));
    EXPECT_FALSE(Init(generator, Template("<!--HEADER_BEGIN-->\n   \n<!--HEADER_END-->\n")))
        << "a blank section is none";
    EXPECT_FALSE(Init(generator, TestEnvironment::Root().string())) << "a folder is no template";
    EXPECT_TRUE(Init(generator, Template("<!--FOOTER_BEGIN-->\nonly a footer\n<!--FOOTER_END-->\n")));
}

TEST_F(RepGeneratorTest, HeaderAndFooterAreFilledInOrderAndEscaped)
{
    TRepGenerator generator;
    // The title is filled first, so a placeholder inside it is filled by a later pass; the author's
    // is filled after the title's, so "#HEADER_TITLE#" in it stays as typed.
    ASSERT_TRUE(generator.Initialize(Template(), "Cats & <Dogs> #HEADER_DATE#", "Ann \"A\" #HEADER_TITLE#",
                                     "mailto:a@b.test?x=1&y=2", "Org", "k1, k2", "line one\r\nline <two>", "1/2/03",
                                     "04:05:06"));
    // Initialize takes the author URL third and the organisation fourth, while the template lists
    // organisation first, so Org appears before the mailto address. The & in the URL is escaped,
    // and the CR LF in the comments is kept.
    const auto lines = Finish(generator);
    ASSERT_EQ(lines.size(), 2u) << "no notes: neither contents nor sources, not even their heads";
    // A header without a head gets the script policy in front.
    EXPECT_EQ(lines[0], std::string(HtmlText::ScriptPolicyMeta) +
                            "H[Cats &amp; &lt;Dogs&gt; 1/2/03|Ann &quot;A&quot; #HEADER_TITLE#|Org|"
                            "mailto:a@b.test?x=1&amp;y=2|k1, k2|line one\r\nline &lt;two&gt;|1/2/03|04:05:06]");
    EXPECT_EQ(lines[1], "F[Cats &amp; &lt;Dogs&gt; 1/2/03]");
}

TEST_F(RepGeneratorTest, AnchorsContentsAndSourcesInTheirPlaces)
{
    TRepGenerator generator;
    // Three notes: a contents list before the notes, anchors numbered from 1234567890 up by one
    // per note and placed after each note's text, and references after the last note.
    ASSERT_TRUE(Init(generator, Template()));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(
            generator.AddNote(WriteNote(m_notes, "n" + std::to_string(i), "<P>text " + std::to_string(i) + "</P>"),
                              "Note " + std::to_string(i), "Page " + std::to_string(i),
                              "http://site.test/" + std::to_string(i), "", "d", "t"));
    const std::string report = Joined(Finish(generator));
    // Lines in the joined report end in CR LF.
    EXPECT_NE(report.find("TOC{\r\nT[Note 1|#1234567890]\r\nT[Note 2|#1234567891]\r\nT[Note 3|#1234567892]\r\n}TOC"),
              std::string::npos)
        << report;
    for (int i = 0; i < 3; ++i) {
        const std::string text =
            "text " + std::to_string(i + 1) + "<A NAME=\"" + std::to_string(1234567890 + i) + "\"></A>]";
        EXPECT_NE(report.find(text), std::string::npos) << "the anchor stands after the note's text: " << text;
    }
    EXPECT_LT(report.find("TOC{"), report.find("N[Note 1"));
    EXPECT_GT(report.find("REFS{"), report.find("N[Note 3"));
    EXPECT_EQ(Count(report, "R["), 3u);

    // The anchor numbers go on through a generator's life; positions put the lists in their places.
    const struct {
        int toc, refs;
        const char* order;
    } positions[] = {{0, 1, "H TOC N REFS F"},
                     {1, 0, "H REFS N TOC F"},
                     {0, 0, "H TOC REFS N F"},
                     {1, 1, "H N TOC REFS F"},
                     {2, -1, "H N F"}};
    // TocPos and RefListPos place each list: 0 before the notes, 1 after them. With both equal,
    // contents still come before sources. Values 2 and -1 leave both lists out.
    for (const auto& position : positions) {
        TRepGenerator other;
        other.TocPos = position.toc;
        other.RefListPos = position.refs;
        ASSERT_TRUE(Init(other, Template()));
        ASSERT_TRUE(other.AddNote((m_notes / "n1.html").string(), "Note", "Page", "http://site.test/", "", "d", "t"));
        std::string order;
        // For each output line, a leading script policy is dropped and the mark the line starts
        // with is recorded without its last character, so 'TOC{' adds 'TOC'. The result is a
        // string such as 'H TOC N REFS F'.
        for (const auto& entry : Finish(other))
            for (const char* mark : {"H[", "TOC{", "N[", "REFS{", "F["})
                if (std::string_view line = entry;
                    (line.starts_with(HtmlText::ScriptPolicyMeta) ? line.substr(std::strlen(HtmlText::ScriptPolicyMeta))
                                                                  : line)
                        .starts_with(mark))
                    order += (order.empty() ? "" : " ") + std::string(mark, std::strlen(mark) - 1);
        EXPECT_EQ(order, position.order) << position.toc << "/" << position.refs;
    }
}

TEST_F(RepGeneratorTest, ContentsAndSourcesNeedTheirHeads)
{
    const std::string note = WriteNote(m_notes, "n", "<P>x</P>");
    {
        TRepGenerator generator;
        // Only the contents head is removed, leaving its item section. Initialize then turns
        // GenerateToc off, while the reference list stays on.
        ASSERT_TRUE(Init(generator, Template(Without(FullTemplate, "<!--TOCBEGIN-->", "<!--TOCITEMBEGIN-->"))));
        EXPECT_FALSE(generator.GenerateToc) << "the caller asked for contents, the template has no head";
        EXPECT_TRUE(generator.GenerateRefList);
        ASSERT_TRUE(generator.AddNote(note, "n", "s", "http://x.test/", "", "d", "t"));
        const std::string report = Joined(Finish(generator));
        EXPECT_EQ(report.find("T["), std::string::npos);
        EXPECT_NE(report.find("R["), std::string::npos);
    }
    {
        TRepGenerator generator;
        // Both lists are switched off before Initialize, so the template's list sections are never
        // used.
        generator.GenerateToc = false;
        generator.GenerateRefList = false;
        ASSERT_TRUE(Init(generator, Template()));
        ASSERT_TRUE(generator.AddNote(note, "n", "s", "http://x.test/", "", "d", "t"));
        const std::string report = Joined(Finish(generator));
        EXPECT_EQ(report.find("TOC{"), std::string::npos);
        EXPECT_EQ(report.find("REFS{"), std::string::npos);
    }
    {
        TRepGenerator generator;
        // NoteOnly makes Initialize turn both lists off. The short URL in the note line is the
        // bare host, x.test.
        generator.NoteOnly = true;
        ASSERT_TRUE(Init(generator, Template()));
        EXPECT_FALSE(generator.GenerateToc);
        EXPECT_FALSE(generator.GenerateRefList);
        ASSERT_TRUE(generator.AddNote(note, "n", "s", "http://x.test/", "", "d", "t"));
        const auto lines = Finish(generator);
        ASSERT_EQ(lines.size(), 2u) << "note-only: the filled header, then the note block";
        EXPECT_TRUE(lines[0].starts_with(std::string(HtmlText::ScriptPolicyMeta) + "H[Title|"));
        EXPECT_TRUE(lines[1].starts_with("N[n|s|x.test|http://x.test/|d|t|]\r\nX["));
    }
}

TEST_F(RepGeneratorTest, ATemplateWithoutNoteSectionStillListsTheNotes)
{
    TRepGenerator generator;
    // Without a note section, each note still yields a block, an empty line, and its entries in
    // the contents and the references.
    ASSERT_TRUE(Init(generator, Template(Without(FullTemplate, "<!--NOTE_BEGIN-->", "<!--NOTE_END-->"))));
    ASSERT_TRUE(generator.AddNote(WriteNote(m_notes, "a", "<P>a</P>"), "a", "s", "http://x.test/a", "", "d", "t"));
    ASSERT_TRUE(generator.AddNote(WriteNote(m_notes, "b", "<P>b</P>"), "b", "s", "http://x.test/b", "", "d", "t"));
    const auto lines = Finish(generator);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 2) << "one empty block per note";
    const std::string report = Joined(lines);
    EXPECT_EQ(Count(report, "T["), 2u);
    EXPECT_EQ(Count(report, "R["), 2u);
}

TEST_F(RepGeneratorTest, ReferencesWithoutDuplicates)
{
    TRepGenerator generator;
    ASSERT_TRUE(Init(generator, Template()));
    const std::string note = WriteNote(m_notes, "n", "<P>x</P>");
    const std::pair<const char*, const char*> sources[] = {
        {"Page", "http://www.site.test/a.html"},
        {"PAGE", "http://www.site.test/A.html"},         // same, but for case
        {"Page", "http://www.site.test/b.html"},         // another page of the site
        {"  ", "https://WWW.Other.test:8080/x?q=1&r=2"}, // no title: the short URL
        {"No protocol", "just-a-name"},
        {"Blank address", "   "},
        {"Straße", "http://s.test/"},
        {"STRASSE", "http://s.test/"}, // the same when folded, though only one is ASCII
        {"Café", "http://www.site.test/é.html"},
        {"CAFÉ", "http://www.site.test/É.html"}, // same, but for case beyond ASCII
    };
    for (const auto& [title, url] : sources)
        ASSERT_TRUE(generator.AddNote(note, "n", title, url, "", "d", "t"));
    const std::string report = Joined(Finish(generator));
    EXPECT_EQ(Count(report, "R["), 6u) << report;
    EXPECT_NE(report.find("R[Straße|http://s.test/|http://s.test]"), std::string::npos);
    EXPECT_NE(report.find("R[Café|http://www.site.test/é.html|http://www.site.test]"), std::string::npos);
    EXPECT_NE(report.find("R[Page|http://www.site.test/a.html|http://www.site.test]"), std::string::npos);
    EXPECT_NE(report.find("R[Page|http://www.site.test/b.html|http://www.site.test]"), std::string::npos);
    EXPECT_NE(report.find("R[other.test:8080|https://WWW.Other.test:8080/x?q=1&amp;r=2|https://WWW.Other.test]"),
              std::string::npos);
    EXPECT_NE(report.find("R[No protocol|just-a-name|]"), std::string::npos) << "the placeholder must not stay";
    // The note shows the same source title as its reference.
    EXPECT_NE(report.find("N[n|other.test:8080|other.test:8080|"), std::string::npos);
}

TEST_F(RepGeneratorTest, TextPathCopiesTheBodyLines)
{
    TRepGenerator generator;
    generator.UseFolderReportSettings();
    // UseFolderReportSettings selects the text path, which copies body lines instead of rendering
    // them.
    ASSERT_TRUE(Init(generator, Template()));
    const std::string note = WriteNote(m_notes, "n", "<P>one</P>\n<p>two <b>#NOTE_TITLE#</b></p>");
    EXPECT_EQ(NoteText(generator, note), "\n<P>one</P>\n<p>two <b>n</b></p>")
        << "each body line after a line feed; placeholders in the note's own text are filled too";
    {
        TRepGenerator far;
        far.UseFolderReportSettings();
        ASSERT_TRUE(Init(far, Template()));
        // Sixty characters of padding on each side keep the placeholder far from the text's ends.
        // '#NOTE_ other' lacks a closing '#' and is copied as written.
        const std::string padding(60, 'p');
        const std::string inside = WriteNote(m_notes, "m", padding + " #NOTE_DATE# #NOTE_ other " + padding);
        EXPECT_EQ(NoteText(far, inside), "\n" + padding + " d #NOTE_ other " + padding)
            << "a placeholder far from the text's ends";
    }

    // The body is the set of lines strictly between the first line that is <body> and the last
    // line that is </body>, compared trimmed and in any case. Lines taken out lose their CR, while
    // a page with no such pair is kept whole, CR LF included.
    const struct {
        const char* page;
        const char* text;
    } cases[] = {
        {"<html>\r\n  <body>  \r\nA\r\nB\r\n\t</BODY>\r\n</html>", "\nA\nB"},           // markers trimmed, any case
        {"<html><body>\r\nA\r\n</body></html>", "<html><body>\r\nA\r\n</body></html>"}, // no marker lines: all
        {"x\r\n</BODY>\r\n<BODY>", "x\r\n</BODY>\r\n<BODY>"},                           // start on the last line
        {"</BODY>\r\n<BODY>\r\nA\r\n</BODY>", "\nA"},                                   // an end on line 0 is none
        {"<BODY>\r\n</BODY>\r\ntail\r\n</BODY>", "\n</BODY>\ntail"},                    // the last end counts
    };
    for (const auto& c : cases) {
        TRepGenerator one;
        one.UseFolderReportSettings();
        ASSERT_TRUE(Init(one, Template()));
        const std::string path = (TestEnvironment::Root() / "page.html").string();
        TestEnvironment::WriteFile(path, c.page);
        EXPECT_EQ(NoteText(one, path), c.text) << c.page;
    }
}

TEST_F(RepGeneratorTest, TextPathReadsANoteInItsCharset)
{
    TRepGenerator generator;
    generator.UseFolderReportSettings();
    ASSERT_TRUE(Init(generator, Template()));
    const std::string path = (TestEnvironment::Root() / "cp1251.html").string();
    // The page declares windows-1251 in a meta tag; the generator converts its body bytes, so the
    // report holds UTF-8.
    TestEnvironment::WriteFile(path, "<HTML>\r\n<HEAD>\r\n<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; "
                                     "CHARSET=windows-1251\">\r\n</HEAD>\r\n<BODY>\r\n\xCC\xE8\xF0\r\n</BODY>");
    EXPECT_EQ(NoteText(generator, path), "\n\xD0\x9C\xD0\xB8\xD1\x80") << "the report is UTF-8";
}

TEST_F(RepGeneratorTest, WordLimitCountsSeparators)
{
    // Line feed, carriage return, blank and the listed punctuation are separators; colon, tab,
    // letters, digits, underscore, brackets and & are not.
    for (char c : std::string_view("\n\r !\"',-./;?"))
        EXPECT_TRUE(TRepGenerator::IsSeparator(c)) << int(c);
    for (char c : std::string_view(":\tab1_()&"))
        EXPECT_FALSE(TRepGenerator::IsSeparator(c)) << c;

    // The first paragraph holds 12 separators.
    const std::string body = "<P>one two, three-four. five/six; seven? eight!</P>\n<P>second</P>";
    const std::string note = WriteNote(m_notes, "limit", body);
    {
        TRepGenerator kept;
        kept.RemoveHTMLFormatting = false;
        kept.LimitTextSize = true;
        kept.WordsLimit = 10;
        ASSERT_TRUE(Init(kept, Template()));
        // With formatting kept, whole elements are taken while they fit; the first paragraph's 12
        // separators exceed 10, so nothing remains.
        EXPECT_EQ(NoteText(kept, note), "") << "with the formatting kept the paragraph over the limit is left out";
    }
    {
        TRepGenerator removed;
        removed.LimitTextSize = true;
        removed.WordsLimit = 10;
        ASSERT_TRUE(Init(removed, Template()));
        // A limit of N keeps text through separator N + 1: with 10, the cut falls after the blank
        // behind 'seven?', the eleventh.
        EXPECT_EQ(NoteText(removed, note), "one two, three-four. five/six; seven? ")
            << "cut right after the eleventh separator";
    }
    {
        // The count runs on across the elements of a note; line breaks (now <BR>) do not count. A piece
        // that ends in a blank (the cut one) is put without a blank before it.
        TRepGenerator removed;
        removed.LimitTextSize = true;
        removed.WordsLimit = 2;
        ASSERT_TRUE(Init(removed, Template()));
        // Worked through with a limit of 2: 'c d' holds the first separator, 'e ' the second, and
        // the blank after 'f' the third, where the cut falls.
        EXPECT_EQ(NoteText(removed, WriteNote(m_notes, "run", "<P>a<br>b<br>c d</P>\n<P>e f g</P>")),
                  "a<BR>b<BR>c de f ");
    }
    {
        TRepGenerator kept;
        kept.RemoveHTMLFormatting = false;
        kept.LimitTextSize = true;
        kept.WordsLimit = 2;
        ASSERT_TRUE(Init(kept, Template()));
        // Elements come back in lower case, joined by a blank; the third paragraph no longer fits
        // and is left out.
        EXPECT_EQ(NoteText(kept, WriteNote(m_notes, "kept", "<P>a b</P>\n<DIV>c</DIV>\n<P>d e f</P>")),
                  "<p>a b</p> <div>c</div>");
    }
    {
        TRepGenerator comments;
        comments.LimitComments = true;
        comments.CommentsWordLimit = 2;
        ASSERT_TRUE(Init(comments, Template()));
        ASSERT_TRUE(comments.AddNote(note, "n", "s", "http://x.test/", "a b c d", "d", "t"));
        // With a comment limit of 2, the cut falls after the third blank, just as WordsLimit cuts
        // after separator N + 1.
        EXPECT_NE(Joined(Finish(comments)).find("|a b c ]"), std::string::npos) << "cut after the third blank";
    }
}

TEST_F(RepGeneratorTest, ImagesDirectlyInTheBody)
{
    const std::string note = WriteNote(m_notes, "pics", "<P>words</P>\n<IMG src=\"http://img.test/a.png\">");
    const struct {
        bool removeFormatting, includeImages, imageShown;
    } cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        TRepGenerator generator;
        generator.RemoveHTMLFormatting = c.removeFormatting;
        generator.IncludeImages = c.includeImages;
        generator.LimitTextSize = true; // keeps the HTML engine's path for the kept formatting too
        generator.WordsLimit = 100;
        ASSERT_TRUE(Init(generator, Template()));
        const std::string text = NoteText(generator, note);
        EXPECT_EQ(text.find("<img src=\"http://img.test/a.png\">") != std::string::npos, c.imageShown)
            << c.removeFormatting << c.includeImages << ": " << text;
        EXPECT_NE(text.find("words"), std::string::npos);
    }
}

TEST_F(RepGeneratorTest, CompanionFolderPathsBecomeAbsolute)
{
    const fs::path folder = TestEnvironment::Root() / "My #1 Notes";
    const std::string body = "<P><IMG src=\"Trip.files/a.jpg\"><IMG src='Trip.files\\b.jpg'>"
                             "<IMG src=\"OtherTrip.files/c.jpg\"> Trip.files/ in text</P>";
    const std::string note = WriteNote(folder, "Trip", body);
    // The note's folder name holds a blank and a '#', so its file URL must be percent-encoded; the
    // assertion checks that.
    const std::string address = UriReference::FileUrlFromPath(folder) + "/";
    ASSERT_NE(address.find("My%20%231%20Notes"), std::string::npos);
    {
        TRepGenerator generator;
        generator.UseFolderReportSettings();
        ASSERT_TRUE(Init(generator, Template()));
        EXPECT_EQ(NoteText(generator, note), "\n" + body) << "without the companion folder nothing changes";
    }
    fs::create_directories(folder / "Trip.files");
    // LimitTextSize picks the path: false keeps the text path, true the HTML engine. Both must
    // rewrite references into Trip.files, which now exists, in attributes, with a backslash and in
    // plain text.
    for (bool textPath : {true, false}) {
        TRepGenerator generator;
        generator.UseFolderReportSettings();
        generator.LimitTextSize = !textPath;
        generator.WordsLimit = 100;
        ASSERT_TRUE(Init(generator, Template()));
        const std::string text = NoteText(generator, note);
        EXPECT_NE(text.find("=\"" + address + "Trip.files/a.jpg\""), std::string::npos) << text;
        EXPECT_NE(text.find(address + "Trip.files\\b.jpg"), std::string::npos) << text;
        EXPECT_NE(text.find("\"OtherTrip.files/c.jpg\""), std::string::npos) << "another note's folder: " << text;
        EXPECT_NE(text.find(" " + address + "Trip.files/ in text"), std::string::npos) << text;
    }
    // A reference at the very start of a block.
    TRepGenerator bare;
    bare.UseFolderReportSettings();
    // The template holds only a note section, with #NOTE_TEXT# alone on its line, so the rewritten
    // reference is the very first text of the block.
    ASSERT_TRUE(Init(bare, Template("<!--NOTE_BEGIN-->\n#NOTE_TEXT#\n<!--NOTE_END-->\n")));
    const std::string page = (folder / "Trip.html").string();
    TestEnvironment::WriteFile(page, "Trip.files/x.jpg");
    ASSERT_TRUE(bare.AddNote(page, "Trip", "", "", "", "", ""));
    // Without a header, the script policy is the report's first line.
    const auto lines = Finish(bare);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], HtmlText::ScriptPolicyMeta);
    EXPECT_EQ(lines[1], address + "Trip.files/x.jpg<A NAME=\"1234567890\"></A>");
}

TEST_F(RepGeneratorTest, CompanionFoldersOfTitlesWithHashAreFoundInBothForms)
{
    // Notes name the folder of "C# 100%" encoded now, plain when written before; the report's address
    // is always the encoded one, or "#" would start a fragment.
    const fs::path folder = TestEnvironment::Root() / "Hash";
    const std::string note =
        WriteNote(folder, "C# 100%", "<IMG src=\"C%23 100%25.files/a.gif\"><IMG src=\"C# 100%.files/b.gif\">");
    fs::create_directories(folder / "C# 100%.files");
    TRepGenerator generator;
    generator.UseFolderReportSettings();
    ASSERT_TRUE(Init(generator, Template()));
    // Both the encoded and the plain spelling become this one address, with '#' as %23 and '%' as
    // %25.
    const std::string address = UriReference::FileUrlFromPath(folder) + "/C%23 100%25.files/";
    const std::string text = NoteText(generator, note);
    EXPECT_NE(text.find("src=\"" + address + "a.gif\"><IMG src=\"" + address + "b.gif\""), std::string::npos) << text;
}

TEST_F(RepGeneratorTest, PlainValuesAreEscapedNoteTextIsNot)
{
    TRepGenerator generator;
    generator.UseFolderReportSettings();
    ASSERT_TRUE(Init(generator, Template()));
    const std::string note = WriteNote(m_notes, "esc", "<P>kept <b>bold</b> &amp; &lt;tag&gt;</P>");
    // AddNote's arguments are the path, title, source title, source address, comments, date and
    // time. The template prints the comments last, and every one of these values is escaped, in
    // note and contents lines alike.
    ASSERT_TRUE(generator.AddNote(note, "<script>alert(1)</script>", "Tom & Jerry's \"show\"",
                                  "http://x.test/?a=1&b=\"2\"", "1 < 2 & 3 > 2", "<d>", "<t>"));
    const std::string report = Joined(Finish(generator));
    EXPECT_NE(report.find("N[&lt;script&gt;alert(1)&lt;/script&gt;|Tom &amp; Jerry's &quot;show&quot;|x.test|"
                          "http://x.test/?a=1&amp;b=&quot;2&quot;|&lt;d&gt;|&lt;t&gt;|1 &lt; 2 &amp; 3 &gt; 2]"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("T[&lt;script&gt;alert(1)&lt;/script&gt;|#"), std::string::npos);
    // On the text path the note's own HTML is copied as it stands, so no escaping is applied to
    // it.
    EXPECT_NE(report.find("<P>kept <b>bold</b> &amp; &lt;tag&gt;</P>"), std::string::npos);
    EXPECT_EQ(report.find("<script>"), std::string::npos);

    // Plain text taken from a note is text again: what read "<tag>" on the page still does.
    TRepGenerator plain;
    ASSERT_TRUE(Init(plain, Template()));
    // Default settings strip the tags, but &amp; and &lt; stay encoded as they were in the page.
    EXPECT_EQ(NoteText(plain, note), "kept bold &amp; &lt;tag&gt;");
}

TEST_F(RepGeneratorTest, MissingAndVanishingNotes)
{
    TRepGenerator generator;
    generator.UseFolderReportSettings();
    ASSERT_TRUE(Init(generator, Template()));
    // AddNote returns false and adds nothing for a missing file, a file deleted after listing, a
    // folder and a FIFO; a failure does not stop later notes.
    EXPECT_FALSE(generator.AddNote((m_notes / "never.html").string(), "x", "", "", "", "", ""));
    ASSERT_TRUE(
        generator.AddNote(WriteNote(m_notes, "first", "<P>1</P>"), "first", "s", "http://x.test/1", "", "d", "t"));
    const std::string second = WriteNote(m_notes, "second", "<P>2</P>");
    fs::remove(second); // listed, then gone before its turn
    EXPECT_FALSE(generator.AddNote(second, "second", "s", "http://x.test/2", "", "d", "t"));
    // Neither a folder nor a pipe is a note; a pipe nobody writes into is not waited for.
    fs::create_directories(m_notes / "folder.html");
    EXPECT_FALSE(generator.AddNote((m_notes / "folder.html").string(), "folder", "", "", "", "", ""));
    // A FIFO with no writer could block a reader; AddNote must return false instead of waiting.
    ASSERT_EQ(::mkfifo((m_notes / "pipe.html").c_str(), 0600), 0);
    EXPECT_FALSE(generator.AddNote((m_notes / "pipe.html").string(), "pipe", "", "", "", "", ""));
    const std::string report = Joined(Finish(generator));
    EXPECT_NE(report.find("N[first|"), std::string::npos);
    EXPECT_EQ(report.find("second"), std::string::npos);
    EXPECT_EQ(Count(report, "T["), 1u);
}

TEST_F(RepGeneratorTest, NotesReadForTheirInfoBlockFirstGiveTheSameReport)
{
    // Callers read each note's info block just before adding it; the text path then takes the bytes
    // that read kept, unless the note changed in between.
    const std::string plain = (m_notes / "plain.html").string();
    const std::vector<std::string> notes = {
        WriteNote(m_notes, "first", "<P>first</P>"),
        WriteNote(m_notes, "changed", "<P>before</P>"),
        WriteNote(m_notes, "Trip", "<P><IMG src=\"Trip.files/a.jpg\"></P>"),
        plain,
    };
    TestEnvironment::WriteFile(plain, "<HTML>\n<BODY>\n<P>no info block</P>\n</BODY>\n</HTML>");
    fs::create_directories(m_notes / "Trip.files");
    TRepGenerator withReads, withoutReads;
    for (TRepGenerator* generator : {&withReads, &withoutReads}) {
        generator->UseFolderReportSettings();
        ASSERT_TRUE(Init(*generator, Template()));
    }
    for (const std::string& note : notes) {
        ReportUtils::NodeInfo info;
        // Reads the info block as a caller would before AddNote. For the second note the file is
        // rewritten between that read and AddNote, and the report must carry the new text.
        ReportUtils::LoadNodeFromFile(note, info, false);
        if (note == notes[1])
            WriteNote(m_notes, "changed", "<P>after, and longer</P>");
        ASSERT_TRUE(withReads.AddNote(note, "n", "s", "http://x.test/", "", "d", "t")) << note;
    }
    // The second generator adds the same notes without reading them first; both reports must be
    // equal.
    for (const std::string& note : notes)
        ASSERT_TRUE(withoutReads.AddNote(note, "n", "s", "http://x.test/", "", "d", "t")) << note;
    const std::string report = Joined(Finish(withReads));
    EXPECT_EQ(report, Joined(Finish(withoutReads)));
    EXPECT_NE(report.find("<P>after, and longer</P>"), std::string::npos) << report;
    EXPECT_EQ(report.find("before"), std::string::npos);
    EXPECT_NE(report.find(UriReference::FileUrlFromPath(m_notes) + "/Trip.files/a.jpg"), std::string::npos);
}

TEST_F(RepGeneratorTest, HtmlEngineTakesMissingFactsFromThePage)
{
    TRepGenerator generator;
    ASSERT_TRUE(Init(generator, Template()));
    const std::string note = WriteNote(m_notes, "facts", "<P>x</P>");
    // All facts are left empty. The HTML engine path fills the title from the page, the address
    // from the note's own file URL, and the date and time from the file's last write time in
    // regional format.
    ASSERT_TRUE(generator.AddNote(note, "", "", "", "", "", ""));
    const double written = ReportUtils::GetFileInformation(note)->LastWriteTime;
    const std::string report = Joined(Finish(generator));
    const std::string address = UriReference::FileUrlFromPath(note);
    EXPECT_NE(report.find("N[facts|||" + address + "|" + RegionalFormats::FormatDate(written) + "|" +
                          RegionalFormats::FormatTime(written) + "|]"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("T[facts|#"), std::string::npos);
    // The reference is titled by the short URL of the note's own address.
    EXPECT_NE(report.find("R[" + ReportUtils::GetShortURL(address) + "|" + address + "|]"), std::string::npos);
}

TEST_F(RepGeneratorTest, ReportFilesAreWrittenWhole)
{
    TRepGenerator generator;
    ASSERT_TRUE(Init(generator, Template()));
    const std::string path = (TestEnvironment::Root() / "out.html").string();
    ASSERT_TRUE(generator.Finlize(path));
    EXPECT_EQ(TestEnvironment::ReadFile(path),
              std::string(HtmlText::ScriptPolicyMeta) + "H[Title||||||1/2/03|04:05:06]\r\nF[Title]\r\n");
    EXPECT_FALSE(generator.Finlize((TestEnvironment::Root() / "no-such-folder" / "out.html").string()));
    EXPECT_FALSE(fs::exists(TestEnvironment::Root() / "no-such-folder"));

    // The temporary page: tmprep.html replaced each time, the next free name when it cannot be removed.
    const std::string first = TempReport::Write({"one"});
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(fs::path(first).filename(), "tmprep.html");
    EXPECT_EQ(TempReport::Write({"two"}), first);
    EXPECT_EQ(TestEnvironment::ReadFile(first), "two\r\n");
    fs::remove(first);
    // A non-empty folder now sits at the tmprep.html path and cannot be removed as a file, so
    // Write falls back to tmprep1.html.
    fs::create_directories(fs::path(first) / "busy");
    const std::string other = TempReport::Write({"three"});
    EXPECT_EQ(fs::path(other).filename(), "tmprep1.html");
    EXPECT_EQ(TestEnvironment::ReadFile(other), "three\r\n");
}

TEST_F(RepGeneratorTest, ALargeReportComesOutWholeAndInOrder)
{
    // More than the generator keeps in memory: the blocks go through its scratch file.
    TRepGenerator generator;
    generator.UseFolderReportSettings();
    ASSERT_TRUE(Init(generator, Template()));
    const std::string filler(20000, 'x');
    // Three times as many 20000-character blocks as fit in the default memory limit, so most
    // blocks pass through the scratch file. The file Finlize writes must equal the lines
    // FinalizeToStrings returned, with each mark after the one before.
    const int count = static_cast<int>(NoteBlocks::DefaultMemoryLimit / filler.size()) * 3;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(generator.AddNote(
            WriteNote(m_notes, "big" + std::to_string(i), "<P>[mark " + std::to_string(i) + "]" + filler + "</P>"),
            "big" + std::to_string(i), "s", "http://x.test/" + std::to_string(i), "", "d", "t"));
    const std::string joined = Joined(Finish(generator));
    const std::string path = (TestEnvironment::Root() / "big.html").string();
    ASSERT_TRUE(generator.Finlize(path));
    const std::string written = TestEnvironment::ReadFile(path);
    EXPECT_EQ(written, joined);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const size_t next = written.find("[mark " + std::to_string(i) + "]");
        ASSERT_NE(next, std::string::npos) << i;
        EXPECT_GT(next, at) << "in the order added";
        at = next;
    }
    EXPECT_EQ(Count(written, "T[big"), static_cast<size_t>(count));
}

TEST(NoteBlocks, BlocksComeBackInOrderFromTheScratchFileAndMemory)
{
    struct Case {
        const char* what;
        std::vector<std::size_t> sizes;
        bool scratch;
    };
    const std::size_t limit = 1000;
    // Blocks of the given sizes, each filled with its own letter, must come back in order from
    // ForEach and WriteOut, each followed by CR LF. The CR LF counts toward the limit: 2 × (498 +
    // 2) = 1000 reaches it, while 10 + 0 + 300 + 6 = 316 stays in memory.
    const Case cases[] = {
        {"below the limit", {10, 0, 300}, false},
        {"reaching the limit exactly", {498, 498}, true},
        {"across the limit several times, then some in memory", {600, 0, 700, 30, 2500, 5, 40}, true},
    };
    for (const Case& c : cases) {
        NoteBlocks blocks(limit);
        std::vector<std::string> added;
        std::string expected;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            added.emplace_back(c.sizes[i], static_cast<char>('a' + i));
            blocks.Add(added.back());
            expected += added.back() + "\r\n";
        }
        EXPECT_EQ(blocks.Count(), added.size()) << c.what;
        std::vector<std::string> handedOut;
        EXPECT_TRUE(blocks.ForEach([&](std::string_view block) {
            handedOut.emplace_back(block);
            return true;
        }));
        EXPECT_TRUE(handedOut == added) << c.what;
        std::string written;
        bool fromFile = false;
        EXPECT_TRUE(blocks.WriteOut(
            [&](int fd, off_t size) {
                fromFile = true;
                std::string run(static_cast<std::size_t>(size), '\0');
                written += run.substr(
                    0, static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(fd, run.data(), run.size(), 0))));
                return true;
            },
            [&](std::string_view run) {
                written += run;
                return true;
            }));
        EXPECT_EQ(written, expected) << c.what;
        // fromFile records whether the file callback ran, which must match whether the case passed
        // the limit.
        EXPECT_EQ(fromFile, c.scratch) << c.what;
    }
}
