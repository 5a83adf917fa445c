/*
 * Checks NotePage::Build, which wraps a note body in a fixed HTML 4.0 page with a saved-from
 * comment, a title, a charset META and a BASE target. It also checks NotePage::Encode. The tests
 * cover the exact layout and the encoding of the body into the declared charset, where a character
 * that charset lacks becomes a numeric character reference. They also cover the fallback to UTF-8
 * for Unicode, empty or unknown charsets, the escaping of URL and title, and the stripping of
 * scripts and event handlers from the body.
 */
#include "capture/note/NotePage.h"

#include <gtest/gtest.h>

TEST(NotePage, LayoutOfANewNote)
{
    // The charset is written upper-case in the META, so "utf-8" comes out as "UTF-8".
    EXPECT_EQ(NotePage::Build("http://a.test/p.html", "Tips", "utf-8", "<p>Hi</p>"),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n"
              "<!-- saved from http://a.test/p.html-->\n<HTML>\n<HEAD>\n<TITLE>Tips</TITLE>"
              "<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; CHARSET=UTF-8\">\n"
              "<BASE TARGET=\"_TOP\">\n</HEAD>\n<BODY>\n<p>Hi</p>\n</BODY>\n</HTML>");
}

TEST(NotePage, BytesMatchTheDeclaredCharset)
{
    // "Привет €" with a character windows-1251 lacks (the Euro sign is there; U+263A is not).
    const std::string body = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC \xE2\x98\xBA";
    const std::string page = NotePage::Build("http://ru.test/", "T", "windows-1251", body);
    // A charset that can be written keeps the name exactly as the caller gave it.
    EXPECT_NE(page.find("CHARSET=windows-1251\">"), std::string::npos);
    EXPECT_NE(page.find("\xCF\xF0\xE8\xE2\xE5\xF2 \x88 &#9786;"), std::string::npos);
}

TEST(NotePage, UnicodeEmptyAndUnknownCharsetsWriteUtf8AndSaySo)
{
    // Pages read from UTF-7, UTF-16, UTF-32 or EBCDIC are written as UTF-8: markup must be ASCII.
    for (const char* charset : {"", "unicode", "UNICODE", "x-no-such-charset", "utf-7", "utf-16le", "UTF-32BE",
                                "ibm037", "x\"><img src=q onerror=alert(1)>"}) {
        const std::string page = NotePage::Build("", "T", charset, "\xE2\x98\xBA");
        EXPECT_NE(page.find("CHARSET=UTF-8\">"), std::string::npos) << charset;
        EXPECT_NE(page.find("\xE2\x98\xBA"), std::string::npos) << charset;
    }
}

TEST(NotePage, OutsideTextCannotBreakOutOfItsPlace)
{
    // A "-->" inside the URL must not close the saved-from comment early, and an ampersand in the
    // title is escaped.
    const std::string page = NotePage::Build("http://x/--><script>alert(1)</script>", "A & B", "", "");
    EXPECT_EQ(page.find("--><script>"), std::string::npos);
    EXPECT_NE(page.find("<TITLE>A &amp; B</TITLE>"), std::string::npos);
    // Malformed UTF-8 in the body is repaired, not passed on.
    EXPECT_NE(NotePage::Encode("a\xC3", "windows-1252").find("a&#65533;"), std::string::npos);
}

TEST(NotePage, StoredBodyRunsNothing)
{
    const std::string page = NotePage::Build("http://h.test/", "T", "utf-8",
                                             "<p onclick=\"steal()\">a</p><script>steal()</script>"
                                             "<a href=\"javascript:steal()\">b</a><img src=\"p.png\">");
    // Event-handler attributes, script elements and javascript: hrefs are removed, while the tags
    // themselves and an ordinary image src stay.
    EXPECT_EQ(page.find("steal"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>a</p><a>b</a><img src=\"p.png\">"), std::string::npos) << page;
}
