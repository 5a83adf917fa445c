#include "platform/Utf.h"

#include <gtest/gtest.h>

TEST(Utf, RoundTripsEveryPlane)
{
    const std::u16string wide = u"Caf\u00e9 \u0416 \u20ac \U0001F600 end";
    const std::string utf8 = Utf::ToUtf8(wide);
    EXPECT_EQ(utf8, "Caf\xC3\xA9 \xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80 end");
    EXPECT_EQ(Utf::ToUtf16(utf8), wide);
    EXPECT_TRUE(Utf::IsValidUtf8(utf8));
    EXPECT_EQ(Utf::ToValidUtf8(utf8), utf8);
}

TEST(Utf, SurrogatePairBecomesOneFourByteSequence)
{
    EXPECT_EQ(Utf::ToUtf8(u"\U0001D11E"), "\xF0\x9D\x84\x9E");
}

TEST(Utf, ReadsTheOldSixByteSurrogateForm)
{
    // U+1F600 written as two three-byte sequences, as older notes carry it.
    EXPECT_EQ(Utf::ToUtf16("\xED\xA0\xBD\xED\xB8\x80"), u"\U0001F600");
    EXPECT_FALSE(Utf::IsValidUtf8("\xED\xA0\xBD\xED\xB8\x80"));
    EXPECT_EQ(Utf::ToValidUtf8("\xED\xA0\xBD\xED\xB8\x80"), "\xF0\x9F\x98\x80");
}

TEST(Utf, MalformedInputBecomesReplacementWithoutReadingPastTheEnd)
{
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"ab\xE2\x82", u"ab\uFFFD"},        // cut short at the end
        {"\xC3", u"\uFFFD"},                // lone lead byte
        {"\x80x", u"\uFFFDx"},              // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong form
        {"\xE2\x28\xA1", u"\uFFFD(\uFFFD"}, // broken middle byte resumes at it
        {"\xED\xA0\xBD!", u"\uFFFD!"},      // lone high surrogate
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf::ToUtf16(c.bytes), c.expected) << c.bytes;
        EXPECT_FALSE(Utf::IsValidUtf8(c.bytes)) << c.bytes;
        EXPECT_EQ(Utf::ToValidUtf8(c.bytes), Utf::ToUtf8(c.expected)) << c.bytes;
    }
    EXPECT_EQ(Utf::ToUtf8(u"a\xD800"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf::ToUtf8(u""), "");
}
