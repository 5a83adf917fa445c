#include "platform/htmldoc/HtmlCharset.h"
#include "TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

TEST(HtmlCharsetTest, FindsTheDeclaredCharset)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<html><head><meta charset=\"UTF-8\"></head>", "utf-8"},
        {"<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; CHARSET=windows-1251\">", "windows-1251"},
        {"<meta content='text/html; charset=\"koi8-r\"' http-equiv='Content-Type'/>", "koi8-r"},
        {"<meta name=viewport content=\"width=device-width\"><meta charset=iso-8859-2>", "iso-8859-2"},
        // Only what the browser would see: not inside comments, not after the body began.
        {"<!--<meta charset=koi8-r>--><title>x</title>", ""},
        {"<html><body><meta charset=koi8-r>", ""},
        {"<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML\">", ""},
        {"<metadata charset=koi8-r>", ""},
    };
    for (const auto& [page, charset] : cases)
        EXPECT_EQ(HtmlCharset::Declared(page), charset) << page;

    // A note: the info block in front of the page, whose comments may hold anything.
    std::string note = "<!--WARNING: DO NOT MODIFY THIS COMMENTS BLOCK-->\r\n<!--NOTEXMLINFOBEGIN\r\n<NOTE><COMMENTS>"
                       "&lt;meta charset=utf-8&gt; <meta charset=koi8-r></COMMENTS></NOTE>\r\nNOTEXMLINFOEND-->\r\n"
                       "<HTML>\r\n<HEAD>\r\n<TITLE>t</TITLE><META HTTP-EQUIV=CONTENT-TYPE "
                       "CONTENT=\"TEXT/HTML; CHARSET=windows-1251\">\r\n</HEAD>\r\n<BODY>\r\n";
    EXPECT_EQ(HtmlCharset::Declared(note), "windows-1251");
}

TEST(HtmlCharsetTest, DecodesARealPageFromItsCharset)
{
    // A UTF-8 page with characters beyond ASCII, re-encoded as a legacy charset would have it.
    std::string page =
        TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc/valgrind-quick-start.html");
    page += "<p>Gr\xC3\xBC\xC3\x9F"
            "e, \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC 5</p>";
    gsize written = 0;
    gchar* legacy =
        g_convert(page.data(), static_cast<gssize>(page.size()), "WINDOWS-1252", "UTF-8", nullptr, &written, nullptr);
    ASSERT_NE(legacy, nullptr);
    std::string bytes(legacy, written);
    g_free(legacy);
    ASSERT_NE(bytes, page);

    EXPECT_EQ(HtmlCharset::ToUtf8(bytes, "windows-1252"), page);
    EXPECT_EQ(HtmlCharset::ToUtf8(bytes, "ISO-8859-1"), page) << "the web reads latin1 as windows-1252";
    EXPECT_EQ(HtmlCharset::ToUtf8(bytes, ""), page) << "bytes that are not UTF-8 are taken as windows-1252";
    EXPECT_EQ(HtmlCharset::ToUtf8(bytes, "no-such-charset"), page);
    EXPECT_EQ(HtmlCharset::ToUtf8(page, ""), page);
    EXPECT_EQ(HtmlCharset::ToUtf8(page, "unicode"), page);
    EXPECT_EQ(HtmlCharset::ToUtf8("\xEF\xBB\xBF" + page, "windows-1251"), page) << "a byte order mark decides";
}

TEST(HtmlCharsetTest, ReplacesWhatCannotBeDecoded)
{
    EXPECT_EQ(HtmlCharset::ToUtf8("a\xFF"
                                  "b",
                                  "utf-8"),
              "a\xEF\xBF\xBD"
              "b");
    // Shift_JIS lead byte at the very end: one replacement, nothing read past the end.
    EXPECT_EQ(HtmlCharset::ToUtf8("ab\x82", "shift_jis"), "ab\xEF\xBF\xBD");
    EXPECT_EQ(HtmlCharset::ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251"),
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    EXPECT_EQ(HtmlCharset::ToUtf8("", "windows-1251"), "");
}

namespace {
std::string Encoded(const std::string& utf8, const char* charset)
{
    gsize written = 0;
    gchar* bytes =
        g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8", nullptr, &written, nullptr);
    EXPECT_NE(bytes, nullptr) << charset;
    std::string out(bytes ? bytes : "", written);
    g_free(bytes);
    return out;
}
} // namespace

// Pages in charsets whose markup is no ASCII: read through their charset, never as bytes of UTF-8.
TEST(HtmlCharsetTest, ReadsPagesInAsciiIncompatibleCharsets)
{
    const std::string page = "<html><head><title>Gr\xC3\xBC\xC3\x9F"
                             "e</title></head><body><p>\xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC+1</p></body></html>";
    struct Case {
        std::string bytes;
        const char* transport;
        const char* used;
    };
    const Case cases[] = {
        {Encoded(page, "UTF-16LE"), "", "utf-16le"}, // no mark: told by the zero bytes
        {Encoded(page, "UTF-16BE"), "", "utf-16be"},
        {Encoded(page, "UTF-32LE"), "", "utf-32le"},
        {Encoded(page, "UTF-32BE"), "", "utf-32be"},
        {std::string("\xFF\xFE\0\0", 4) + Encoded(page, "UTF-32LE"), "", "utf-32le"}, // not the UTF-16 mark
        {"\xFE\xFF" + Encoded(page, "UTF-16BE"), "windows-1252", "utf-16be"},
        {Encoded(page, "UTF-16LE"), "utf-16", "utf-16le"}, // a server's "utf-16" is UTF-16
        {Encoded(page, "UTF-7"), "UTF-7", "utf-7"},
    };
    for (const auto& c : cases) {
        std::string used;
        EXPECT_EQ(HtmlCharset::Decode(c.bytes, c.transport, &used), page) << c.used;
        EXPECT_EQ(used, c.used);
    }
    // EBCDIC, which has no CJK: the page's Latin part.
    std::string used;
    const std::string latin = page.substr(0, page.find("<body>"));
    EXPECT_EQ(HtmlCharset::Decode(Encoded(latin, "IBM1047"), "ibm1047", &used), latin);
    EXPECT_EQ(used, "ibm1047");
    // Declared in an ASCII page, "utf-16" cannot be true: the page is read as UTF-8.
    const std::string declared = "<meta charset=utf-16><p>\xE2\x82\xAC</p>";
    EXPECT_EQ(HtmlCharset::Decode(declared, "", &used), declared);
    EXPECT_TRUE(HtmlCharset::IsUtf8(used));

    for (const char* incompatible : {"utf-7", "utf-16", "UTF-16LE", "utf-32", "IBM037", "ibm1047"})
        EXPECT_FALSE(HtmlCharset::IsAsciiCompatible(incompatible)) << incompatible;
    for (const char* compatible : {"", "utf-8", "unicode", "windows-1251", "koi8-r", "shift_jis", "x-unknown"})
        EXPECT_TRUE(HtmlCharset::IsAsciiCompatible(compatible)) << compatible;
}
