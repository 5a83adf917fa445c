#include "TestEnvironment.h"
#include "core/ReportUtilsText.h"

#include <gtest/gtest.h>

using namespace ReportUtils;

namespace {

std::string DataPage()
{
    return TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/core/libffi-Simple-Example.html");
}

} // namespace

TEST(TextHelpers, DelSpace1ByteToHexPathsAndNul)
{
    EXPECT_EQ(DelSpace1("a  b   c"), "a b c");
    EXPECT_EQ(DelSpace1("  a  "), " a ");
    EXPECT_EQ(DelSpace1("a\t\tb \t c"), "a\t\tb \t c");
    EXPECT_EQ(DelSpace1(""), "");

    EXPECT_EQ(ByteToHex(0), "00");
    EXPECT_EQ(ByteToHex(10), "0A");
    EXPECT_EQ(ByteToHex(0xAB), "AB");
    EXPECT_EQ(ByteToHex(0xFF), "FF");

    const std::pair<const char*, const char*> lastDir[] = {
        {"Work/Drafts/", "Drafts"},
        {"Work/Drafts", "Drafts"},
        {"Drafts", "Drafts"},
        {"", ""},
        {"/", ""},
        {"a//", ""},
        {"/home/u/Notizen Ä/", "Notizen Ä"},
    };
    for (const auto& [path, expected] : lastDir)
        EXPECT_EQ(GetLasDirNameInPath(path), expected) << path;

    EXPECT_EQ(PathRemoveSeparator("a/b/"), "a/b");
    EXPECT_EQ(PathRemoveSeparator("a/b//"), "a/b/");
    EXPECT_EQ(PathRemoveSeparator("Über/"), "Über");
    EXPECT_EQ(PathRemoveSeparator("a"), "a");
    EXPECT_EQ(PathRemoveSeparator(""), "");

    std::string buffer("abc\0def", 7);
    StrResetLength(buffer);
    EXPECT_EQ(buffer, "abc");
    std::string leading("\0x", 2);
    StrResetLength(leading);
    EXPECT_EQ(leading, "");
    std::string plain = "abc";
    StrResetLength(plain);
    EXPECT_EQ(plain, "abc");
}

TEST(TextHelpers, ColorToRGBSwapsToRedGreenBlueAndResolvesSystemColours)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0x0000FFFF, "FFFF00"},                            // yellow, the default marking
        {0x00000000, "000000"},                            // black
        {0x000000FF, "FF0000"},                            // red
        {0x00FF0000, "0000FF"},                            // blue
        {0x00123456, "563412"},                            //
        {0x1FFFFFFF, "FFFFFF"},                            // "none": only the colour bytes count
        {static_cast<std::int32_t>(0xFF000005), "FFFFFF"}, // window
        {static_cast<std::int32_t>(0xFF000008), "000000"}, // window text
        {static_cast<std::int32_t>(0xFF00000D), "0078D7"}, // highlight
        {static_cast<std::int32_t>(0xFF000018), "FFFFE1"}, // info background
        {static_cast<std::int32_t>(0xFF0000C8), "000000"}, // no such system colour
    };
    for (const auto& [color, expected] : cases)
        EXPECT_EQ(ColorToRGB(color), expected) << std::hex << color;
}

TEST(TextHelpers, PlainTextToHTMLReplacesOnlyCrLfPairs)
{
    EXPECT_EQ(PlainTextToHTML(u"a\r\nb"), "a<BR>b");
    EXPECT_EQ(PlainTextToHTML(u"a\nb\r"), "a\nb\r");
    EXPECT_EQ(PlainTextToHTML(u"\r\r\n\n"), "\r<BR>\n");
    EXPECT_EQ(PlainTextToHTML(u"<b>x & y</b>\r\n\r\n"), "<b>x & y</b><BR><BR>");
    EXPECT_EQ(PlainTextToHTML(u"Grüße\r\n€ \U0001F600"), "Grüße<BR>€ \U0001F600");
    EXPECT_EQ(PlainTextToHTML(u""), "");
}

TEST(TextHelpers, TagKillerCases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<b>a</b>&amp;b", "a b"},
        {"  <p>Hello</p>\r\n<p>World</p>  ", "Hello World"},
        {"a\tb", "a b"},
        {"x &NBSP; y &Quot;z&quot;", "x   y  z"},
        {"&lt;b&gt;", "b"},
        {"a&am<i class=x>p;b", "a b"}, // the entity appears once the tag is gone
        {"a&nb\nsp;b", "a b"},         // ... or once the line feed is gone
        {"&amp;amp;", "amp;"},
        {"&copy; &#160;", "&copy; &#160;"},
        {"<a <b> c> d", "d"},
        {"3 > 2 <b>yes</b>", "3 > 2 yes"},
        {"a <b", "a"},
        {"", ""},
        {" \t\r\n ", ""},
    };
    for (const auto& [html, expected] : cases) {
        EXPECT_EQ(TagKiller(html), expected) << html;
    }
}

TEST(TextHelpers, TagKillerOnARealPage)
{
    const std::string page = DataPage();
    ASSERT_FALSE(page.empty());
    const std::string text = TagKiller(page);
    // Tags gone, line feeds dropped, CR and TAB blanks, each entity one blank.
    EXPECT_EQ(text.rfind("Simple Example (libffi: the portable foreign function interface library)Next: ", 0), 0u)
        << text.substr(0, 100);
    EXPECT_NE(text.find("a few times.#include  stdio.h #include  ffi.h int main(){  ffi_cif cif;"), std::string::npos);
    EXPECT_NE(text.find("s =  Hello World! ;      ffi_call( cif, puts,  rc, values);"), std::string::npos);
    EXPECT_EQ(text.find('<'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("&amp;"), std::string::npos);
    EXPECT_NE(text.find("Simple Example"), std::string::npos);
}

TEST(TextHelpers, PosNCountsOverlappingOccurrencesFromEitherEnd)
{
    struct Case {
        const char* sub;
        const char* text;
        int n;
        std::size_t expected;
    } const cases[] = {
        {"a", "banana", 1, 2},    {"a", "banana", 3, 6},  {"ana", "banana", 2, 4},  {"a", "banana", -1, 6},
        {"a", "banana", -3, 2},   {"a", "banana", -4, 0}, {"ana", "banana", -1, 4}, {"ana", "banana", -2, 2},
        {"ana", "banana", -3, 0}, {"a", "banana", 0, 0},  {"b", "b", -1, 1},        {"b", "b", -2, 0},
        {"", "abc", -1, 0},       {"long", "abc", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosN(c.sub, c.text, c.n), c.expected) << c.sub << " in " << c.text << " n=" << c.n;

    EXPECT_GT(PosN("a", "banana", 4), 6u);
    EXPECT_GT(PosN("x", "banana", 1), 6u);
    EXPECT_GT(PosN("", "abc", 1), 3u);
    EXPECT_GT(PosN("a", "banana", 2147483647), 6u);
    EXPECT_EQ(PosN("a", "banana", -2147483647 - 1), 0u);
}

TEST(TextHelpers, ParseURLCases)
{
    struct Case {
        const char* url;
        URLParts expected; // Protocol, User, Path, Port, Host, Password
    } const cases[] = {
        {"", {}},
        {"http://user:secret@example.org:8080/a/b?q=1", {"http", "user", "/a/b?q=1", "8080", "example.org", "secret"}},
        {"https://example.org", {"https", "", "", "", "example.org", ""}},
        {"ftp://anon@ftp.example.org/pub", {"ftp", "anon", "/pub", "", "ftp.example.org", ""}},
        {"http://example.org?x=1/2", {"http", "", "?x=1/2", "", "example.org", ""}},
        {"http://h:1/p:2", {"http", "", "/p:2", "1", "h", ""}},
        {"/local/page.html", {"http", "", "/local/page.html", "", "", ""}},
        {"//server/share", {"http", "", "/server/share", "", "", ""}}, // the rest starts at the second "/"
        {"HTTP:page.htm", {"http", "", "page.htm", "", "", ""}},
        {"http:/x", {"http", "", "/x", "", "", ""}},
        {"http:x/y", {"http", "", "/y", "", "", ""}},
        {"mailto:joe@example.org", {"mailto", "joe", "", "", "example.org", ""}},
        {"MAILTO:joe@example.org?subject=hi", {"mailto", "joe", "?subject=hi", "", "example.org", ""}},
        {"example.org:81/x", {"", "", "/x", "81", "example.org", ""}},
        {"user@host", {"", "user", "", "", "host", ""}},
        {"a@b:c@d", {"", "a@b", "", "", "d", "c"}},
    };
    for (const Case& c : cases) {
        const URLParts parts = ParseURL(c.url);
        EXPECT_EQ(parts.Protocol, c.expected.Protocol) << c.url;
        EXPECT_EQ(parts.User, c.expected.User) << c.url;
        EXPECT_EQ(parts.Path, c.expected.Path) << c.url;
        EXPECT_EQ(parts.Port, c.expected.Port) << c.url;
        EXPECT_EQ(parts.Host, c.expected.Host) << c.url;
        EXPECT_EQ(parts.Password, c.expected.Password) << c.url;
    }
}

TEST(TextHelpers, GetShortURLCases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP://WWW.SERVER:8080/a", "server:8080"},
        {"http://news.example.org/x/y", "news.example.org"},
        {"www.Example.org", "example.org"},
        {"Example.ORG", "example.org"},
        {"http://sub.www.x.org/", "x.org"},
        {"file:///home/u/a.html", ""},
        {"", ""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(GetShortURL(url), expected) << url;
}

TEST(TextHelpers, AttributeTextAsWritten)
{
    const std::pair<const char*, const char*> links[] = {
        {"<a href=\"x.htm\">", "=\"x.htm\""},
        {"<A HREF='Page.HTM' class=c>", "='Page.HTM'"},
        {"<a title=\"a\" href=\"b\">", "=\"b\""},
        {"<a href=\"Ünï/Ä.html\">", "=\"Ünï/Ä.html\""},
        {"<a href='it\"s'>", "='it\""},            // a double quote ends any value
        {"<a href=x.htm>go</a>", "=x.htm>go</a>"}, // unquoted: runs to the end, as the callers expect
        {"<a href=\"x.htm", "=\"x.htm"},
        {"<a href=", "="},
        {"<a class=\"c\"href=\"x\">", ""},
        {"<a name=top>", ""},
    };
    for (const auto& [html, expected] : links)
        EXPECT_EQ(GetLinkSrcFromHTMLCode(html), expected) << html;

    EXPECT_EQ(GetImgSrcFromHTMLCode("<IMG SRC=\"pics/A.GIF\" width=1>"), "=\"pics/A.GIF\"");
    EXPECT_EQ(GetImgSrcFromHTMLCode("<img data-src=\"x\" src=\"y\">"), "=\"y\"");
    EXPECT_EQ(GetImgSrcFromHTMLCode("<img alt=x>"), "");

    // Link tags of a real page.
    const std::string page = DataPage();
    const std::size_t tag = page.find("<a href=\"Types.html\"");
    ASSERT_NE(tag, std::string::npos);
    EXPECT_EQ(GetLinkSrcFromHTMLCode(page.substr(tag, page.find('>', tag) - tag + 1)), "=\"Types.html\"");
}

TEST(TextHelpers, RemoveCommentsFromHTMLCases)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"a<!-- x -->b", u"ab"},
        {u"a --> b <!-- c --> d", u"a --> b  d"},
        {u"a<!-- x", u"a<!-- x"},
        {u"a<!-- x --><!-- y -->b<!-- open", u"ab<!-- open"},
        {u"<!-- a -- b -->c", u"c"},
        // Cutting a comment can join the text around it into a new one, which goes as well.
        {u"<!<!-- x -->--y-->z", u"z"},
        {u"<!-<!-- x -->-y-->z", u"z"},
        {u"<<!-- x -->!--y-->z", u"z"},
        {u"<!<!-- x -->--y", u"<!--y"},
        {u"", u""},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(RemoveCommentsFromHTML(html), expected);

    const std::string page = DataPage();
    std::u16string wide(page.begin(), page.end()); // the page is ASCII
    const std::u16string cleaned = RemoveCommentsFromHTML(wide);
    EXPECT_EQ(cleaned.find(u"<!--"), std::u16string::npos);
    EXPECT_EQ(cleaned.find(u"Copyright"), std::u16string::npos);
    EXPECT_NE(cleaned.find(u"<title>Simple Example"), std::u16string::npos);
    EXPECT_NE(cleaned.find(u"</html>"), std::u16string::npos);
}
