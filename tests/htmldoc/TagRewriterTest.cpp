/*
 * Tests the HTML tag rewriter and the CSS reference rewriter by their outputs.
 * HtmlTagRewriter::Rewrite hands each start tag of ordinary markup to a callback that can read,
 * set or remove attributes. An optional second callback receives the text of style elements. The
 * cases show that only attributes the callback sets are written anew, in double quotes with entity
 * references, while untouched attributes keep their spelling and quoting. CssReferences::Rewrite
 * passes the kind and address of each @import and url() outside comments and strings to its
 * callback, and writes the returned text back as url("...").
 */
#include "platform/htmldoc/CssReferences.h"
#include "platform/htmldoc/HtmlTagRewriter.h"

#include <gtest/gtest.h>

namespace {
// Every src and href value in upper case; the rest of each tag as it was.
std::string Upper(const std::string& html)
{
    // Set is only called for attributes that Find returned, so tags without src or href come out
    // unchanged, as the last case expects.
    return HtmlTagRewriter::Rewrite(html, [](HtmlTagRewriter::Tag& tag) {
        for (const char* name : {"src", "href"})
            if (const auto* a = tag.Find(name)) {
                // The value arrives decoded: "a&amp;b" in the second case comes in as a&b and goes
                // back out as "A&amp;B".
                std::string value = a->value;
                for (char& c : value)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                // The attribute is rewritten under the lowercase name given here, which is why Src
                // in the first case comes out as src.
                tag.Set(name, value);
            }
    });
}
} // namespace

TEST(HtmlTagRewriter, OnlyTheChangedValuesChange)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<IMG Src=a.gif ALT='a.gif' width=3>", "<IMG src=\"A.GIF\" ALT='a.gif' width=3>"},
        {"<img src=\"a&amp;b\"/>x", "<img src=\"A&amp;B\" />x"},
        {"<a href='x\"y'>x.gif</a>", "<a href=\"X&quot;Y\">x.gif</a>"},
        // Comments, declarations, end tags and raw text hold no tags.
        {"<!-- <img src=a> --><!DOCTYPE html></a src=b>", "<!-- <img src=a> --><!DOCTYPE html></a src=b>"},
        {"<script>var s = '<img src=a>';</script><img src=b>",
         "<script>var s = '<img src=a>';</script><img src=\"B\">"},
        {"<textarea><a href=x></textarea><a href=y>", "<textarea><a href=x></textarea><a href=\"Y\">"},
        // An unfinished tag ends the markup; text with "<" is no tag.
        {"a < b <img src=x", "a < b <img src=x"},
        {"<p class=x>plain</p>", "<p class=x>plain</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Upper(c.in), c.out) << c.in;
}

// Attributes are added and removed, and the text of the style element is handed to the second
// callback.
TEST(HtmlTagRewriter, AttributesAreAddedAndRemovedAndStyleTextIsHandedOver)
{
    const std::string out = HtmlTagRewriter::Rewrite(
        "<img data-src=real.png srcset=\"a 1x\" alt=x><style>p{}</style>",
        [](HtmlTagRewriter::Tag& tag) {
            if (tag.name != "img")
                return;
            // The new attribute is appended after the surviving ones, as the expected output below
            // shows.
            tag.Set("src", tag.Value("data-src"));
            tag.Remove("data-src");
            tag.Remove("srcset");
        },
        [](std::string& css) { css += "h1{}"; });
    // Removing data-src and srcset leaves one space between img and alt, and the text appended by
    // the CSS callback ends up inside the style element.
    EXPECT_EQ(out, "<img alt=x src=\"real.png\"><style>p{}h1{}</style>");
    // Named, decimal and hex references are decoded, while an unknown name and a lone ampersand
    // stay as written.
    EXPECT_EQ(HtmlTagRewriter::DecodeReferences("a&amp;b&#65;&#x42;&lt;&unknown;&"), "a&bAB<&unknown;&");
}

TEST(CssReferences, UrlsAndImportsAreFoundOutsideCommentsAndStrings)
{
    std::vector<std::string> seen;
    const std::string css = "@import \"a.css\"; @import url(b.css) screen;\n"
                            "/* url(no.png) */ p { background: URL( 'c d.png' ) } q { content: \"url(no2)\" }\n"
                            "i { background-image: url(e\\).png) } b { src: surl(no3) }";
    // The callback numbers each address in the order it is seen, so N1 to N4 in the output map
    // back to the entries of seen.
    const std::string out = CssReferences::Rewrite(css, [&](CssReferences::Kind kind, const std::string& address) {
        seen.push_back((kind == CssReferences::Kind::Import ? "import " : "url ") + address);
        return std::optional<std::string>("N" + std::to_string(seen.size()));
    });
    // Only four references count. Those inside a comment or a string, and surl(, are skipped. URL(
    // is matched regardless of case, the blanks and quotes around 'c d.png' are stripped, and the
    // escaped parenthesis in e\).png is unescaped.
    EXPECT_EQ(seen, (std::vector<std::string>{"import a.css", "import b.css", "url c d.png", "url e).png"}));
    // Both import forms come out as url("...") and the media text after them, such as screen,
    // stays.
    EXPECT_EQ(out, "@import url(\"N1\"); @import url(\"N2\") screen;\n"
                   "/* url(no.png) */ p { background: url(\"N3\") } q { content: \"url(no2)\" }\n"
                   "i { background-image: url(\"N4\") } b { src: surl(no3) }");
}
