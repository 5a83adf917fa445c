#include "platform/htmldoc/HtmlBounds.h"
#include "TestEnvironment.h"
#include "platform/htmldoc/GumboTree.h"
#include "platform/htmldoc/OfflineDocument.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Paragraphs each leaving a bold element of its own open: the parser re-opens them all in the next.
std::string DistinctBold(int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += "<p><b id=b" + std::to_string(i) + ">w</p>";
    return out;
}

using Output = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

Output Parse(const std::string& text)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return Output(gumbo_parse_with_options(&options, text.data(), text.size()),
                  [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
}

// Depth of the deepest element and the largest attribute count the parser builds from the page.
std::pair<std::size_t, std::size_t> Shape(const GumboNode* root)
{
    std::size_t deepest = 0, attributes = 0;
    std::vector<std::pair<const GumboNode*, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        deepest = std::max(deepest, depth);
        attributes = std::max<std::size_t>(attributes, node->v.element.attributes.length);
        for (unsigned i = 0; i < node->v.element.children.length; ++i)
            stack.emplace_back(static_cast<const GumboNode*>(node->v.element.children.data[i]), depth + 1);
    }
    return {deepest, attributes};
}

const GumboNode* BodyOf(const GumboOutput* output)
{
    const GumboNode* html = output->root;
    for (unsigned i = 0; i < html->v.element.children.length; ++i) {
        auto* child = static_cast<const GumboNode*>(html->v.element.children.data[i]);
        if (GumboTree::IsHtml(child, GUMBO_TAG_BODY))
            return child;
    }
    return nullptr;
}

} // namespace

// Hostile nestings, each of which once built a tree as deep as the page is long (or took minutes):
// the parser is given at most the browsers' depth, and every word of text is kept.
TEST(HtmlBoundsTest, DeepNestingIsCutToTheBoundAndKeepsTheText)
{
    const int n = 50000;
    const std::pair<const char*, std::string> cases[] = {
        {"spans", Repeat("<span>", n) + "deep" + Repeat("</span>", n)},
        {"divs", Repeat("<div>w ", n) + "deep"},
        {"lists", Repeat("<li><ul>", n) + "deep"},
        {"tables whose end tag is out of scope", "<div>" + Repeat("<table><tr><td></div>", n / 4) + "deep"},
        {"formatting re-opened by each paragraph", DistinctBold(n / 8) + "deep"},
        {"self-closing syntax in HTML", Repeat("<div/>", n) + "deep"},
        {"nested links", Repeat("<a href=#x><i>", n) + "deep"},
        {"SVG content", "<svg>" + Repeat("<g>", n) + "</svg>deep"},
        {"SVG left by a font with a colour", "<svg><font color=red>" + Repeat("<x/>", n) + "deep"},
        {"comments closed the short way", "<!-->" + Repeat("<div>", n) + "deep<!-- -->"},
    };
    for (const auto& [name, page] : cases) {
        bool changed = false;
        const std::string limited = HtmlBounds::Limit(page, &changed);
        EXPECT_TRUE(changed) << name;
        const Output output = Parse(limited);
        EXPECT_LE(Shape(output->root).first, HtmlBounds::MaxDepth + HtmlBounds::MaxOpenFormatting + 4) << name;

        auto document = OfflineDocument::FromString(page);
        ASSERT_NE(document, nullptr) << name;
        EXPECT_NE(document->BodyInnerText().find("deep"), std::string::npos) << name;
        EXPECT_NE(document->BodyInnerHtml().find("deep"), std::string::npos) << name;
    }
}

TEST(HtmlBoundsTest, AttributesBeyondTheBoundAreDropped)
{
    std::string page = "<p id=first";
    for (int i = 0; i < 200000; ++i)
        page += " a" + std::to_string(i) + "=\"v\"";
    page += ">text<img src=pic.png></p>";
    bool changed = false;
    const std::string limited = HtmlBounds::Limit(page, &changed);
    EXPECT_TRUE(changed);
    const Output output = Parse(limited);
    EXPECT_EQ(Shape(output->root).second, HtmlBounds::MaxAttributes);
    auto document = OfflineDocument::FromString(page, "http://h.test/");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->BodyInnerText(), "text");
    ASSERT_EQ(document->Images().size(), 1u);
    EXPECT_EQ(document->Images()[0].url, "http://h.test/pic.png");
}

// Pages within the bounds reach the parser byte for byte, however many elements they leave open
// for the parser to close.
TEST(HtmlBoundsTest, OrdinaryPagesPassUnchanged)
{
    std::vector<std::string> pages = {
        TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc/valgrind-quick-start.html"),
        TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc/zlib-how.html"),
        Repeat("<p>para", 3000),
        "<ul>" + Repeat("<li>item", 3000) + "</ul>",
        "<dl>" + Repeat("<dt>t<dd>d", 2000) + "</dl>",
        "<table>" + Repeat("<tr><td>a<td>b", 2000) + "</table>",
        "<select>" + Repeat("<option>o", 3000) + "</select>",
        Repeat("<h2>a<h3>b", 2000),
        Repeat("<p><font size=2>x", 3000),
        "<script>" + Repeat("<div>", 3000) + "</script><textarea>" + Repeat("<b>", 3000) + "</textarea>",
        Repeat("<div><img src=a.png><br><input></div>", 3000),
    };
    for (const auto& page : pages) {
        bool changed = true;
        EXPECT_EQ(HtmlBounds::Limit(page, &changed), page) << page.substr(0, 60);
        EXPECT_FALSE(changed) << page.substr(0, 60);
    }
}

// The tree walks (serialization, innerText, text content) take a tree of any depth: the parser
// builds nested spans without a bound at little cost, so it is given 100,000 of them here.
TEST(HtmlBoundsTest, TreeWalksTakeAnyDepth)
{
    const int n = 100000;
    const std::string page = "<body>" + Repeat("<span>", n) + "deep";
    const Output output = Parse(page); // the tree points into the page
    const GumboNode* body = BodyOf(output.get());
    ASSERT_NE(body, nullptr);
    ASSERT_GE(Shape(output->root).first, static_cast<std::size_t>(n));
    const std::string html = GumboTree::InnerHtml(body);
    EXPECT_EQ(html, Repeat("<span>", n) + "deep" + Repeat("</span>", n));
    EXPECT_EQ(GumboTree::InnerText(body), "deep");
    EXPECT_EQ(GumboTree::TextContent(body), "deep");
    EXPECT_EQ(GumboTree::OuterHtml(body), "<body>" + html + "</body>");
}
