#include "platform/htmldoc/HtmlPieces.h"
#include "TestEnvironment.h"
#include "platform/htmldoc/GumboTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using HtmlPieces::Kind;

GumboOptions Options(Kind kind)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    if (kind == Kind::BodyFragment) {
        options.fragment_context = GUMBO_TAG_BODY;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    return options;
}

// The body's innerHTML from one parse of the whole text: what the parts must add up to.
std::string Whole(const std::string& text, Kind kind)
{
    const GumboOptions options = Options(kind);
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&options, text.data(), text.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    const GumboNode* parent = output->root;
    if (kind == Kind::Document)
        for (unsigned i = 0; i < output->root->v.element.children.length; ++i) {
            auto* child = static_cast<const GumboNode*>(output->root->v.element.children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
                parent = child;
        }
    return GumboTree::InnerHtml(parent);
}

struct Pieces {
    bool visited = false;
    int parts = 0;
    std::string html;
};

Pieces InParts(const std::string& text, Kind kind, std::size_t partSize)
{
    Pieces result;
    HtmlPieces::Visitor visitor;
    visitor.children = [&](const GumboNode* parent, unsigned first, unsigned count) {
        ++result.parts;
        GumboTree::AppendChildrenHtml(result.html, parent, first, count);
    };
    visitor.open = [&](const GumboNode* element) { GumboTree::AppendStartTag(result.html, element); };
    visitor.close = [&](const std::string& localName) { GumboTree::AppendEndTag(result.html, localName); };
    result.visited = HtmlPieces::Visit(text, kind, partSize, visitor);
    return result;
}

std::string Page(const std::string& name)
{
    return TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc" / name);
}

} // namespace

// Real pages cut at every place the reader allows give the body a whole parse gives; their bodies
// give the same again read as fragments. Pages with many top-level elements come in many parts;
// those held in one wrapper element in few.
TEST(HtmlPieces, RealPagesInSmallPartsAddUpToTheWholeParse)
{
    const struct {
        const char* name;
        bool manyParts;
    } pages[] = {{"valgrind-quick-start.html", true},
                 {"zlib-how.html", true},
                 {"libxslt-tutorial.html", false},
                 {"libffi-closure-example.html", false},
                 {"base-passwd-users-and-groups.html", false}};
    for (const auto& c : pages) {
        SCOPED_TRACE(c.name);
        const std::string page = Page(c.name);
        const std::string body = Whole(page, Kind::Document);
        const Pieces document = InParts(page, Kind::Document, 1);
        ASSERT_TRUE(document.visited);
        EXPECT_EQ(document.html, body);

        const Pieces fragment = InParts(body, Kind::BodyFragment, 1);
        ASSERT_TRUE(fragment.visited);
        EXPECT_EQ(fragment.html, Whole(body, Kind::BodyFragment));
        if (c.manyParts) {
            EXPECT_GT(document.parts, 3);
            EXPECT_GT(fragment.parts, 3);
        }
        // Large parts: one or two parses, with the same result.
        EXPECT_EQ(InParts(page, Kind::Document, 1 << 20).html, body);
    }
}

// Markup whose meaning reaches past a closed top-level element: the probe sees the parser's state and
// the rest is read in one, so nothing changes against the whole parse.
TEST(HtmlPieces, StateCarriedAcrossElementsIsKept)
{
    const char* bodies[] = {
        "<p><b>bold</p><div>still bold</div><i>x</i>",                       // a formatting element opened again
        "<div><b>x</div><p>y</p><p>z</p>",                                   // closed by an end tag of another element
        "<p>open<div>a</div><span>b</span><span>c</span>",                   // an element left open
        "<p>x<table><tr><td>cell</td></tr></table>y</p><p>z</p>",            // tables in quirks and standard mode
        "<table><tr><td>1</td></tr></table><b>after</b><i>i</i>",            // implied tbody
        "<div>a</div></body><!--after body--><p>x</p><p>y</p>",              // content after the body's end
        "<div>a</div><!-->b<div>c</div><p>d</p>",                            // an abrupt comment
        "<div>a</div><svg><title>t</title><p>out</p></svg><p>x</p><p>y</p>", // foreign content
        "<div>a</div><script>document.write('</div><p>')</script><p>x</p><p>y</p>",
        // A script the reader takes as ended where the tokenizer reads on: only the probe tells.
        "<div>a</div><script><!--<script></script>--></script><p>x</p><p>y</p>",
        "<div>a</div><script><!--<script>x</script><p>y</p><p>z</p>",
        "<div>a</div><textarea></div><p></textarea><p>x</p><p>y</p>",
        "<form><div>a</div></form><form><p>b</p></form><p>c</p>",
        "<div><form>a</div><form>b</form><p>c</p><p>d</p>", // the form pointer stays set
        "<a href=x>one<div>two</div></a><p>three</p><p>four</p>",
        "<pre>\n\nx</pre><pre>\ny</pre><p>z</p>",
        "<div title='a>b'>x</div><div title=\"</div>\">y</div><p>z</p>",
        "<div>a</div><plaintext><p>x</p><p>y</p>",
        "<ul><li>one<li>two</ul><p>x</p><p>y</p>",
        "<div>a</div><frameset><frame></frameset><p>x</p>",
        "<html><head></head><body>\n<div><p>a</p><p>b</p></div>\n</body></html>", // a whole page pasted in
        "<div>a</div><body class=x><p>b</p><head><title>t</title></head><p>c</p>",
        "<div>a</div></head><p>b</p><svg><head></head></svg><p>c</p>",
        "<div>a</div></html><!--c--><p>b</p>",
        // Inside wrapper elements that parts stay in.
        "<div>a<p>b</p>c</div>d<p>e</p>",
        "<section><div><p>a</p><p>b</p></div><p>c</p></section><p>d</p>",
        "<div><p><b>x</p><p>y</p></div><p>z</p>",
        "<div><p>a</p></div></div><p>x</p><p>y</p>",
        "<div><p>a</p><table><tr><td>1</td></tr></table><p>b</p></div><p>c</p>",
        "<div><li>a<li>b</div><p>x</p><p>y</p>",
        "<div><p>a</p><script><!--<script></script>--></script><p>b</p></div><p>c</p>",
        "<div><p>a</p><table><tr><td>1<p>b</p></div><p>c</p><p>d</p>",
        "<div id=w><p>a</p><b>b</b><p>c</p></div id=x><i>i</i>",
        "<div><p>a</p><script><!--<script></script><p>b</p></div><p>c</p>", // read on to the end from inside
        // Lists that parts stay inside.
        "<ul><li>a</li><li>b</li></ul><p>c</p>",
        "<ol><li>a<li>b</ol><p>c</p>",
        "<ul><li>a</li><div><li>b</li></div><li>c</li></ul>",
        "<dl><dt>a</dt><dd><p>b</p></dd></dl><p>c</p>",
        "<ul><li><b>a</li><li>b</li></ul><p>c</p>",
        // A wrapper left open to the end, or closed past what the reader follows.
        "<div><p>a</p><p>b</p>",
        "<div><p>a</p><p>b</p></body></html>\n",
        "<div><div><p>a</p><p>b</p>",
        "<div><p>a</p><p>b</p><!DOCTYPE x></div><p>c</p>",
        "<div><p>a</p><p>b</p></p></div><p>c</p>",
        "<div><p>a</p><p>b<svg><p>c</p>",
        // Pages joined one after the other: the next page's content goes into the same body.
        "<p>a</p></body></html>\n<!--c-->\n<!DOCTYPE html><html lang=x><head><title>T2</title><style>p{}</style>"
        "</head><body class=y><p>b</p></body></html>\n",
        "<p>a</p></body></html>text<p>b</p>",
        "<p>a</p></body>\n<!--x-->\n</html> <html><!--y--><p>b</p>",
        "<p>a</p>\n</body></html>\n<b>x</b><p>y</p>",
        "<p><b>a</p></body></html><p>b</p>",
        "<p>a</body></html><p>b</p>",
        "<div>a</div></body></html><frameset><frame></frameset>",
        "<p>a</p></body></html><!-->x<p>b</p>",
        "<p>a</p></body></html></body><p>b</p>",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        for (const char* doctype : {"", "<!DOCTYPE html>"}) {
            const std::string page = std::string(doctype) + "<html><head><title>T</title></head><body>" + body;
            const Pieces document = InParts(page, Kind::Document, 1);
            ASSERT_TRUE(document.visited);
            EXPECT_EQ(document.html, Whole(page, Kind::Document));
        }
        const Pieces fragment = InParts(body, Kind::BodyFragment, 1);
        EXPECT_EQ(fragment.html, Whole(body, Kind::BodyFragment));
    }
}

// Real pages joined one after another, wrapped in an element never closed, and wrapped in a list:
// read in many parts, they add up to the whole parse.
TEST(HtmlPieces, PagesThatOnceParsedWholeAreCut)
{
    std::string joined, bodies, items;
    for (const char* name : {"valgrind-quick-start.html", "zlib-how.html", "libxslt-tutorial.html",
                             "libffi-closure-example.html", "base-passwd-users-and-groups.html"})
        joined += Page(name);
    for (int i = 0; i < 5; ++i)
        for (const char* name : {"valgrind-quick-start.html", "gettext-gnome-teams.html"}) {
            const std::string page = Page(name);
            const std::size_t start = HtmlPieces::BodyStart(page);
            ASSERT_NE(start, std::string::npos) << name;
            const std::string body = page.substr(start, page.rfind("</body>") - start);
            bodies += body;
            items += "<li>" + body + "</li>\n";
        }
    const std::string head = "<!DOCTYPE html><html><head><title>T</title></head><body>";
    const struct {
        std::string page;
        int parts;
    } cases[] = {{joined, 5},
                 {head + "<div class=page>" + bodies + "</body></html>\n", 100},
                 {head + "<ul>" + items + "</ul>", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.substr(0, 200));
        const Pieces pieces = InParts(c.page, Kind::Document, 1024);
        ASSERT_TRUE(pieces.visited);
        EXPECT_EQ(pieces.html, Whole(c.page, Kind::Document));
        EXPECT_GT(pieces.parts, c.parts);
    }
}

// Pages whose body cannot be found through the head are left to a whole parse.
TEST(HtmlPieces, PagesWithoutAReadableBodyTagAreNotCut)
{
    for (const char* page :
         {"<p>no body tag</p><p>x</p>", "<html><head><title>T</title></head><p>x</p></html>",
          "<html><head></head>text before<body><p>x</p></body></html>",
          "<html><head><script>var s = '<body>';</script></head><p>x</p>", "<frameset><frame src=a></frameset>"}) {
        SCOPED_TRACE(page);
        const Pieces pieces = InParts(page, Kind::Document, 1);
        EXPECT_FALSE(pieces.visited);
        EXPECT_EQ(pieces.parts, 0);
    }
}
