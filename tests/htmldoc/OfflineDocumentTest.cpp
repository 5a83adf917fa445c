/*
 * Tests for OfflineDocument, which builds a document from a string or a file and answers its
 * title, charset, body children, innerText, inner HTML, images and links. Small helpers find the
 * sample pages, fill a base marker into a template page and wrap body markup into a page. The
 * parameterised suite runs each sample page through a serialization round trip and through
 * VisitBodyChildren, which must hand out the same elements as a whole parse, even early-stopped or
 * on a large generated page. The last test checks that a GumboArena handed to the parser's options
 * holds a tree whose blocks exceed its chunks.
 */
#include "platform/htmldoc/OfflineDocument.h"
#include "TestEnvironment.h"
#include "platform/htmldoc/GumboArena.h"
#include "platform/htmldoc/UriReference.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>

namespace {

// Every sample page lives under tests/data/htmldoc in the source tree.
std::filesystem::path DataFile(const char* name)
{
    return TestEnvironment::SourceDir() / "tests/data/htmldoc" / name;
}

// Each name here becomes one instance of both DebianPageTest tests, through
// INSTANTIATE_TEST_SUITE_P below.
const char* const DebianPages[] = {
    "base-passwd-users-and-groups.html", "libxslt-python.html",      "libxslt-tutorial.html", "zlib-how.html",
    "libffi-closure-example.html",       "valgrind-quick-start.html"};

// The page must contain "%BASE%": without it find returns npos and std::string::replace throws
// out_of_range; 6 is the marker's length.
std::string WithBase(std::string page, const std::string& base)
{
    return page.replace(page.find("%BASE%"), 6, base);
}

// The result of FromString is dereferenced unchecked; MissingOrEmptyInput shows even an empty
// string yields a document.
std::string BodyText(const std::string& bodyHtml)
{
    return OfflineDocument::FromString("<html><body>" + bodyHtml + "</body></html>")->BodyInnerText();
}

} // namespace

// innerText as the HTML standard has it for the browser's default styles (the browser agreement test
// checks the same on real pages).
TEST(OfflineDocumentTest, InnerTextFollowsTheRenderingRules)
{
    // Block boundaries come out as CRLF; a paragraph owes two line breaks and a div one, so
    // "<p>a</p><p>b</p>" gives "a\r\n\r\nb" while "<div>a<br>b</div><div>c</div>" gives single
    // breaks. Table cells are joined by a tab and rows by CRLF, and only the summary of a closed
    // details element shows.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>a</p><p>b</p>", "a\r\n\r\nb"},
        {"<h1>T</h1><p>x</p><div>y</div>", "T\r\n\r\nx\r\n\r\ny"},
        {"<div>a<br>b</div><div>c</div>", "a\r\nb\r\nc"},
        {"<p><br>a</p>", "\r\na"},
        {"x <span> y </span>\n\n  z", "x y z"},
        {"<p>\n  lead and trail  \n</p>", "lead and trail"},
        {"a<script>s()</script><style>p{}</style><span hidden>h</span><span style=\"DISPLAY : none\">n</span>"
         "<input type=hidden value=v>b<noscript>ns</noscript><template>t</template>",
         "ab"},
        {"<pre>  a\n   b  </pre>c", "  a\r\n   b  \r\nc"},
        {"<table><tr><td> 1 </td><td>2</td></tr><tr><td>3</td></tr></table>", "1\t2\r\n3"},
        {"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>d</td></tr></tbody></table>", "h\r\nd"},
        {"<ul><li>one</li><li>two <b>2</b></li></ul>end", "one\r\ntwo 2\r\nend"},
        {"<details><summary>S</summary>inside</details><details open><summary>O</summary>shown</details>",
         "S\r\nO\r\nshown"},
        {"a&nbsp;&nbsp;b &amp; c", "a\xC2\xA0\xC2\xA0"
                                   "b & c"},
        {"<div><p>deep</p></div><p>next</p>", "deep\r\n\r\nnext"},
    };
    for (const auto& [html, text] : cases)
        EXPECT_EQ(BodyText(html), text) << html;
}

TEST(OfflineDocumentTest, BodyChildrenCarryTagTextAndOuterHtml)
{
    // One body mixing loose text, a comment, void elements, a script, SVG and a custom element, to
    // see which of them count as children.
    auto document = OfflineDocument::FromString(
        "<HTML><BODY>loose text<P Title='a\"b&amp;c' class=x>x &lt; y &amp; z&nbsp;<BR/>w</P>\n"
        "<!-- note --><IMG SRC=\"Trip.files\\a.jpg\" width=5><script>if (a < b) go();</script>"
        "<svg viewBox=\"0 0 1 1\"><linearGradient/></svg><my-widget>m</my-widget></BODY></HTML>");
    auto children = document->BodyChildren();
    // The five expected children, in order, are P, IMG, SCRIPT, svg and MY-WIDGET.
    ASSERT_EQ(children.size(), 5u) << "text and comments directly in the body are not elements";

    // HTML elements report their tag upper-cased; the svg child below keeps its lower case.
    EXPECT_EQ(children[0].tagName, "P");
    EXPECT_EQ(children[0].innerText, "x < y & z\xC2\xA0\r\nw");
    // outerHtml is a fresh serialization: attribute names lower-cased, values double-quoted with
    // the inner quote as &quot;, the no-break space escaped again and BR written without its
    // slash.
    EXPECT_EQ(children[0].outerHtml, "<p title=\"a&quot;b&amp;c\" class=\"x\">x &lt; y &amp; z&nbsp;<br>w</p>");
    EXPECT_EQ(children[1].tagName, "IMG");
    EXPECT_EQ(children[1].innerText, "");
    // The backslash in src stays as written here; only the resolved URL in the next test turns it
    // into a slash.
    EXPECT_EQ(children[1].outerHtml, "<img src=\"Trip.files\\a.jpg\" width=\"5\">");
    EXPECT_EQ(children[2].tagName, "SCRIPT");
    // Script text is written raw, so "<" is not escaped inside it.
    EXPECT_EQ(children[2].outerHtml, "<script>if (a < b) go();</script>");
    EXPECT_EQ(children[2].innerText, "if (a < b) go();") << "an element that is not rendered answers its text";
    EXPECT_EQ(children[3].tagName, "svg");
    // SVG names keep their case (viewBox, linearGradient), and the self-closed element gets an
    // explicit end tag.
    EXPECT_EQ(children[3].outerHtml, "<svg viewBox=\"0 0 1 1\"><linearGradient></linearGradient></svg>");
    EXPECT_EQ(children[4].tagName, "MY-WIDGET");

    // Unlike BodyChildren, the inner HTML keeps the loose text at the body's start.
    EXPECT_EQ(document->BodyInnerHtml().substr(0, 10), "loose text");
}

TEST(OfflineDocumentTest, ResolvesImagesAndLinksAgainstTheBase)
{
    // One template page, tried once with no base element and once with two.
    const std::string page = "<html><head><title>\n Trip   notes </title>%BASE%</head><body>"
                             "<img src=\"Trip.files\\a.jpg\"><img src=\"http://img.test/b.png\"><img>"
                             "<a href=\"../up.html#x\">u</a><a name=\"anchor\">no href</a>"
                             "<map><area href=\"?q=1\"></map><template><img src=t.png></template></body></html>";
    // The second argument is the document's own address, used as the base when the page names
    // none.
    auto withoutBase = OfflineDocument::FromString(WithBase(page, ""), "file:///home/u/Notes/Travel/Trip.html");
    // Whitespace in the title is collapsed and trimmed: "\n Trip   notes " becomes "Trip notes".
    EXPECT_EQ(withoutBase->Title(), "Trip notes");
    EXPECT_EQ(withoutBase->LocationHref(), "file:///home/u/Notes/Travel/Trip.html");
    // The three body images count, the one without src included.
    EXPECT_EQ(withoutBase->ImgTagCount(), 3) << "images inside a template do not count";
    auto images = withoutBase->Images();
    ASSERT_EQ(images.size(), 3u);
    // The backslash in "Trip.files\a.jpg" is read as a slash and resolved against the folder of
    // Trip.html.
    EXPECT_EQ(images[0].url, "file:///home/u/Notes/Travel/Trip.files/a.jpg");
    EXPECT_EQ(images[0].outerHtml, "<img src=\"Trip.files\\a.jpg\">");
    EXPECT_EQ(images[1].url, "http://img.test/b.png");
    EXPECT_EQ(images[2].url, "") << "an image without src has no address";
    auto links = withoutBase->Links();
    ASSERT_EQ(links.size(), 2u) << "a named anchor is no link";
    // "../up.html" from Notes/Travel/Trip.html climbs one folder to Notes, keeping the fragment.
    EXPECT_EQ(links[0].url, "file:///home/u/Notes/up.html#x");
    // "?q=1" replaces only the query of the document address.
    EXPECT_EQ(links[1].url, "file:///home/u/Notes/Travel/Trip.html?q=1");

    // The first base carries only a target, so the address comes from the second base, the first
    // one with an href.
    auto withBase =
        OfflineDocument::FromString(WithBase(page, "<base target=_top><base href=\"http://example.test/a/b/\">"),
                                    "file:///home/u/Notes/Travel/Trip.html");
    EXPECT_EQ(withBase->Images()[0].url, "http://example.test/a/b/Trip.files/a.jpg");
    EXPECT_EQ(withBase->Links()[0].url, "http://example.test/a/up.html#x");
    // A base element changes resolved addresses but never the document's own location.
    EXPECT_EQ(withBase->LocationHref(), "file:///home/u/Notes/Travel/Trip.html");
}

TEST(OfflineDocumentTest, ReadsANoteInItsOwnCharset)
{
    // A note as the system writes it: UTF-8 info block, then the page in the charset its META names.
    std::string note = "<!--WARNING: DO NOT MODIFY THIS COMMENTS BLOCK-->\r\n<!--NOTEXMLINFOBEGIN\r\n"
                       "<NOTE><ORIGINAL_TITLE>\xD0\x9C\xD0\xB8\xD1\x80</ORIGINAL_TITLE></NOTE>\r\nNOTEXMLINFOEND-->\r\n"
                       "<HTML>\r\n<HEAD>\r\n<TITLE>\xCF\xF0\xE8\xE2\xE5\xF2</TITLE><META HTTP-EQUIV=CONTENT-TYPE "
                       "CONTENT=\"TEXT/HTML; CHARSET=windows-1251\">\r\n</HEAD>\r\n<BODY>\r\n<P>\xCC\xE8\xF0</P>\r\n"
                       "</BODY>\r\n</HTML>";
    // A Cyrillic file name with " #1" checks that the file URL escapes the space and the hash, as
    // asserted below as %20%231.
    auto path = TestEnvironment::Root() / "Notes/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 #1.html";
    std::filesystem::create_directories(path.parent_path());
    TestEnvironment::WriteFile(path, note);

    // The file's bytes are decoded by the charset its META names, although the info block in front
    // is UTF-8; the title and text come back as UTF-8.
    auto document = OfflineDocument::FromFile(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Charset(), "windows-1251");
    EXPECT_EQ(document->Title(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(document->BodyInnerText(), "\xD0\x9C\xD0\xB8\xD1\x80");
    EXPECT_EQ(document->LocationHref(), UriReference::FileUrlFromPath(path));
    EXPECT_NE(document->LocationHref().find("%20%231.html"), std::string::npos);

    // The transport's charset decides over the META.
    EXPECT_EQ(OfflineDocument::FromString(note, {}, "koi8-r")->Charset(), "koi8-r");
    // No declaration and no transport charset leave the charset empty.
    EXPECT_EQ(OfflineDocument::FromString("<p>x</p>")->Charset(), "");
}

TEST(OfflineDocumentTest, HasNoSelectionAndRunsNoCommands)
{
    // The contenteditable attribute does not make the offline document editable.
    auto document = OfflineDocument::FromString("<body contenteditable><p>x</p></body>");
    EXPECT_EQ(document->SelectionHtml(), "");
    EXPECT_EQ(document->SelectionText(), "");
    EXPECT_FALSE(document->DesignMode());
    // Turning design mode on is refused, and the mode stays off afterwards.
    EXPECT_FALSE(document->SetDesignMode(true));
    EXPECT_FALSE(document->DesignMode());
    EXPECT_FALSE(document->ExecCommand("Bold", "true"));
    EXPECT_EQ(document->QueryCommandValue("Bold"), "");
    EXPECT_FALSE(document->QueryCommandSupported("Print"));
    // Every editing command id is refused, whatever value it is given.
    for (int id : {HtmlDocument::CmdForeColor, HtmlDocument::CmdBackColor, HtmlDocument::CmdClearSelection,
                   HtmlDocument::CmdSelectAll, HtmlDocument::CmdCut, HtmlDocument::CmdCopy, HtmlDocument::CmdPaste})
        EXPECT_FALSE(document->Exec(id, "FF0000"));
    // The refused commands leave the body's text as it was.
    EXPECT_EQ(document->BodyInnerText(), "x");
}

TEST(OfflineDocumentTest, MissingOrEmptyInput)
{
    // A missing path yields nullptr, unlike an empty string, which still yields a document.
    EXPECT_EQ(OfflineDocument::FromFile(TestEnvironment::Root() / "no-such.html"), nullptr);
    EXPECT_EQ(OfflineDocument::FromFile(TestEnvironment::Root()), nullptr) << "a folder is no page";
    auto empty = OfflineDocument::FromString("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Title(), "");
    EXPECT_TRUE(empty->BodyChildren().empty());
    EXPECT_EQ(empty->BodyInnerText(), "");
    // A frameset page has no body element, so body children and inner HTML are both empty.
    auto frames = OfflineDocument::FromString("<html><frameset><frame src=a.html></frameset></html>");
    EXPECT_TRUE(frames->BodyChildren().empty()) << "a frameset page has no body";
    EXPECT_EQ(frames->BodyInnerHtml(), "");
}

// The parameter is a file name from DebianPages.
class DebianPageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DebianPageTest, SerializationIsStable)
{
    auto document = OfflineDocument::FromFile(DataFile(GetParam()));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->Title().empty());
    // The page's body HTML, parsed again inside a bare page, must serialize to itself and give the
    // same innerText.
    std::string inner = document->BodyInnerHtml();
    ASSERT_FALSE(inner.empty());
    // Our serialization read back gives the same tree: nothing lost, nothing escaped twice.
    auto again = OfflineDocument::FromString("<html><head></head><body>" + inner + "</body></html>");
    EXPECT_EQ(again->BodyInnerHtml(), inner);
    EXPECT_EQ(again->BodyInnerText(), document->BodyInnerText());
    std::string joined;
    for (const auto& child : document->BodyChildren())
        joined += child.outerHtml;
    // Element children exclude loose text and comments, so their joined outerHtml is shorter than
    // the inner HTML but must still exceed half of it.
    EXPECT_GT(joined.size(), inner.size() / 2);
}

TEST_P(DebianPageTest, ReadingOnlyWhatIsNeededGivesTheSameElements)
{
    auto path = DataFile(GetParam());
    auto all = OfflineDocument::FromFile(path)->BodyChildren();
    // VisitBodyChildren reads the file itself and calls back once per body element, handing out
    // the title through its last argument.
    std::vector<HtmlElementInfo> visited;
    std::string title;
    ASSERT_TRUE(OfflineDocument::VisitBodyChildren(
        path,
        [&](const HtmlElementInfo& element) {
            visited.push_back(element);
            return true;
        },
        &title));
    EXPECT_EQ(title, OfflineDocument::FromFile(path)->Title());
    ASSERT_EQ(visited.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(visited[i].tagName, all[i].tagName);
        EXPECT_EQ(visited[i].innerText, all[i].innerText);
        EXPECT_EQ(visited[i].outerHtml, all[i].outerHtml);
    }
    size_t calls = 0;
    // The callback returns false on its second call, so the visit stops there and still reports
    // success; calls equals min(2, child count).
    ASSERT_TRUE(OfflineDocument::VisitBodyChildren(path, [&](const HtmlElementInfo&) { return ++calls < 2; }));
    EXPECT_EQ(calls, std::min<size_t>(2, all.size()));
}

INSTANTIATE_TEST_SUITE_P(Pages, DebianPageTest, ::testing::ValuesIn(DebianPages));

// Elements that stay open, are moved or are changed by what comes later, placed across every
// boundary where reading may pause.
TEST(OfflineDocumentTest, ReadingInPiecesNeverHandsOutAnUnfinishedElement)
{
    // The generated page, about 300 KB, repeats markup whose tree depends on what follows:
    // misnested b and i, a div fostered out of a table, implied li ends, a pre's leading newline,
    // comments and scripts of varying length so piece boundaries fall everywhere.
    std::string page = "<html><head><title>t</title></head><body>";
    for (int i = 0; page.size() < 300000; ++i) {
        page += "<p>Paragraph " + std::to_string(i) + " with <b>bold <i>nested</b> text</i> and more words.\n";
        page += "<table><tr><td>cell</td><div>fostered " + std::to_string(i) + "</div><td>x</table>";
        page += "<ul><li>one<li>two</ul><pre>\n pre " + std::string(static_cast<size_t>(i % 97), 'w') + "</pre>";
        page += "text directly in the body <!-- a comment " + std::string(static_cast<size_t>(i % 50), '-') + " -->";
        // Line breaks owed at the end of this element are written only when something shown follows.
        page += "<div><p>owed " + std::to_string(i) + "</p></div>\n<script>" +
                std::string(static_cast<size_t>(i * 37 % 3000), 's') + "</script>\n";
    }
    page += "</body></html>";
    auto path = TestEnvironment::Root() / "big.html";
    TestEnvironment::WriteFile(path, page);

    // The reference list comes from a whole parse of the same text; the visit of the file must
    // match it element by element.
    auto all = OfflineDocument::FromString(page)->BodyChildren();
    size_t index = 0;
    size_t mismatches = 0;
    ASSERT_TRUE(OfflineDocument::VisitBodyChildren(path, [&](const HtmlElementInfo& element) {
        // The index check comes first, so extra visited elements are counted as mismatches instead
        // of reading past the list.
        if (index >= all.size() || element.outerHtml != all[index].outerHtml ||
            element.innerText != all[index].innerText)
            ++mismatches;
        ++index;
        return true;
    }));
    EXPECT_EQ(index, all.size());
    EXPECT_EQ(mismatches, 0u);
}

TEST(OfflineDocumentTest, VisitingAMissingFileFails)
{
    EXPECT_FALSE(OfflineDocument::VisitBodyChildren(TestEnvironment::Root() / "gone.html",
                                                    [](const HtmlElementInfo&) { return true; }));
}

// A page of megabytes answers its body, title, style sheets and the start of its text from parts of
// it as the whole parse does: long pages made of a real page's body repeated, loose in the body or in
// wrapper elements, with the title or the base address where only the whole page shows them.
TEST(OfflineDocumentTest, LargePagesAnswerAsTheWholeParse)
{
    // The body is cut from the end of the "<body" tag to the last "</body>", leaving head as
    // everything before it.
    const std::string page = TestEnvironment::ReadFile(DataFile("valgrind-quick-start.html"));
    const std::size_t bodyAt = page.find('>', page.find("<body")) + 1;
    const std::string head = page.substr(0, bodyAt);
    const std::string body = page.substr(bodyAt, page.rfind("</body>") - bodyAt);
    std::string repeated;
    // The body repeats until the text reaches 3 MiB (3 << 20 = 3,145,728 bytes).
    while (repeated.size() < (3u << 20))
        repeated += body;
    std::string untitledHead = head;
    // The erased span runs from "<title>" to the end of "</title>", whose 8 characters are added
    // to its start.
    untitledHead.erase(untitledHead.find("<title>"), untitledHead.find("</title>") + 8 - untitledHead.find("<title>"));
    const struct {
        const char* label;
        std::string page;
    } pages[] = {
        {"loose", head + repeated + "</body></html>"},
        {"wrapped", head + "\n<div class=\"page\"><section>" + repeated + "</section></div>\n<p>end</p></body></html>"},
        {"title in the body", untitledHead + "<div><title>Late</title>" + repeated + "</div></body></html>"},
        {"base in the body", head + repeated + "<base href=\"http://other.test/dir/\"></body></html>"},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.label);
        // Two documents from the same text; the first is asked for body HTML at once, the second
        // only after ImgTagCount.
        auto parts = OfflineDocument::FromString(c.page, "http://site.test/docs/page.html");
        auto whole = OfflineDocument::FromString(c.page, "http://site.test/docs/page.html");
        ASSERT_TRUE(parts && whole);
        EXPECT_GT(whole->ImgTagCount(), 0); // the whole tree is made before anything else is asked
        const std::string html = parts->BodyInnerHtml();
        const std::string expected = whole->BodyInnerHtml();
        // Compared as a flag: a failure message of two texts of megabytes is no help.
        const auto differ = std::mismatch(html.begin(), html.end(), expected.begin(), expected.end());
        EXPECT_TRUE(html == expected) << "first difference at " << differ.first - html.begin() << ": "
                                      << html.substr(differ.first - html.begin(), 80);
        EXPECT_GT(html.size(), 3u << 20);
        EXPECT_EQ(parts->Title(), whole->Title());
        EXPECT_EQ(parts->HeadStyles(), whole->HeadStyles());
        // The start of the text must be at least 200 bytes long and a prefix of the whole
        // document's innerText.
        const std::string start = parts->BodyInnerTextStart(200);
        EXPECT_GE(start.size(), 200u);
        EXPECT_TRUE(whole->BodyInnerText().starts_with(start)) << start.substr(0, 300);
    }
}

// The arena a page's tree lives in hands out blocks larger than its chunks on their own, and the
// tree stays whole until the arena goes.
TEST(GumboArena, HoldsATreeWithBlocksLargerThanItsChunks)
{
    // 5 << 20 is 5 MiB of "w" in a single text node.
    const std::string text(5 << 20, 'w'); // one text node: its buffer grows past the arena's chunks
    const std::string page = "<html><body><p>" + text + "</p><p>end</p></body></html>";
    GumboArena arena;
    GumboOptions options = kGumboDefaultOptions;
    // Use points the parse's allocation at the arena; no gumbo_destroy_output follows, and the
    // arena, declared first, outlives every pointer read below.
    arena.Use(options);
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    ASSERT_NE(output, nullptr);
    // The parser puts head at the root's child 0, so with nothing between them body is child 1.
    const GumboNode* body =
        static_cast<const GumboNode*>(static_cast<const GumboNode*>(output->root)->v.element.children.data[1]);
    // Both paragraphs must be present, the large one and the short "end" after it.
    ASSERT_EQ(body->v.element.children.length, 2u);
    const auto* first = static_cast<const GumboNode*>(body->v.element.children.data[0]);
    const auto* firstText = static_cast<const GumboNode*>(first->v.element.children.data[0]);
    // The full 5 MiB text is compared, so a block cut short or reused would show here.
    EXPECT_EQ(std::string(firstText->v.text.text), text);
    const auto* second = static_cast<const GumboNode*>(body->v.element.children.data[1]);
    EXPECT_STREQ(static_cast<const GumboNode*>(second->v.element.children.data[0])->v.text.text, "end");
}
