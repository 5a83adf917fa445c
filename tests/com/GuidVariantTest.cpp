/*
 * Unit tests for GUID text and VARIANT coercion. They check that MakeGuid parses the braced form
 * into the GUID fields even in a constant expression, that GuidToString prints upper case and
 * GuidFromString accepts either case, and that GuidFromString rejects any other shape. They also
 * check that NewGuid sets the version-4 and variant bits and does not repeat, and they run a table
 * of VARIANTs through each conversion.
 */
#include "platform/com/Dispatch.h"
#include "platform/com/Guid.h"

#include <gtest/gtest.h>
#include <set>

TEST(ComGuid, FormatsUpperCaseBracedAndParsesEitherCase)
{
    // Declared constexpr, so this also checks that MakeGuid can be evaluated at compile time.
    constexpr GUID id = MakeGuid("{1fba04ee-3024-11d2-8f1f-0000f87abd16}");
    EXPECT_EQ(id.Data1, 0x1FBA04EEu);
    EXPECT_EQ(id.Data2, 0x3024u);
    EXPECT_EQ(id.Data3, 0x11D2u);
    EXPECT_EQ(id.Data4[0], 0x8F);
    EXPECT_EQ(id.Data4[7], 0x16);
    EXPECT_EQ(GuidToString(id), "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}");
    EXPECT_EQ(GuidFromString("{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}"), id);
    EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(ComGuid, RejectsEverythingButTheBracedForm)
{
    // Each rejected text breaks the braced form in one way: empty, no braces, one hex digit too
    // few or too many, a non-hex digit, a hyphen moved, wrong brackets, or a backslash in place of
    // a hyphen.
    for (const char* text : {"", "1FBA04EE-3024-11D2-8F1F-0000F87ABD16", "{1FBA04EE-3024-11D2-8F1F-0000F87ABD1}",
                             "{1FBA04EE-3024-11D2-8F1F-0000F87ABD166}", "{1FBA04EE-3024-11D2-8F1F-0000F87ABD1G}",
                             "{1FBA04EE3-024-11D2-8F1F-0000F87ABD16}", "(1FBA04EE-3024-11D2-8F1F-0000F87ABD16)",
                             "{1FBA04EE-3024-11D2-8F1F\\0000F87ABD16}"})
        EXPECT_FALSE(GuidFromString(text)) << text;
}

TEST(ComGuid, NewGuidsAreVersion4AndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const GUID g = NewGuid();
        // The top nibble of Data3 is the version (4), and the top two bits of Data4[0] must be
        // binary 10, the standard variant.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(GuidToString(g));
    }
    // 200 draws giving 200 distinct strings shows no repeats across the sample.
    EXPECT_EQ(seen.size(), 200u);
}

// Coercion of VARIANTs to the types members take, as scripts rely on it.
TEST(ComVariant, CoercesBetweenTheAutomationTypes)
{
    struct Case {
        VARIANT value;
        HRESULT asBool;
        VARIANT_BOOL b;
        HRESULT asInt;
        std::int32_t i;
        std::u16string s;
    };
    // In the table, b == 5 and i == 99 mean the output was left untouched; for example
    // "2147483648" is one past INT32_MAX, so it overflows as an integer but is still true as a
    // bool, while the 23-digit string overflows as an integer and is a type mismatch as a bool.
    const Case cases[] = {
        {VARIANT(), S_OK, VARIANT_FALSE, S_OK, 0, u""},
        {VARIANT::Bool(true), S_OK, VARIANT_TRUE, S_OK, -1, u"True"},
        {VARIANT::Bool(false), S_OK, VARIANT_FALSE, S_OK, 0, u"False"},
        {VARIANT::Int(7), S_OK, VARIANT_TRUE, S_OK, 7, u"7"},
        {VARIANT::Int(-2147483647 - 1), S_OK, VARIANT_TRUE, S_OK, -2147483647 - 1, u"-2147483648"},
        {VARIANT::String(u" 42 "), S_OK, VARIANT_TRUE, S_OK, 42, u" 42 "},
        {VARIANT::String(u"+0"), S_OK, VARIANT_FALSE, S_OK, 0, u"+0"},
        {VARIANT::String(u"TRUE"), S_OK, VARIANT_TRUE, DISP_E_TYPEMISMATCH, 99, u"TRUE"},
        {VARIANT::String(u"false"), S_OK, VARIANT_FALSE, DISP_E_TYPEMISMATCH, 99, u"false"},
        {VARIANT::String(u"12abc"), DISP_E_TYPEMISMATCH, 5, DISP_E_TYPEMISMATCH, 99, u"12abc"},
        {VARIANT::String(u""), DISP_E_TYPEMISMATCH, 5, DISP_E_TYPEMISMATCH, 99, u""},
        {VARIANT::String(u"2147483648"), S_OK, VARIANT_TRUE, DISP_E_OVERFLOW, 99, u"2147483648"},
        {VARIANT::String(u"99999999999999999999999"), DISP_E_TYPEMISMATCH, 5, DISP_E_OVERFLOW, 99,
         u"99999999999999999999999"},
    };
    for (const Case& c : cases) {
        // &c - cases gives the row index, so a failure names its row.
        const std::string label = "vt " + std::to_string(c.value.vt()) + " case " + std::to_string(&c - cases);
        // The outputs are pre-filled with values no conversion produces, so a failed conversion is
        // seen to leave them unchanged.
        VARIANT_BOOL b = 5;
        EXPECT_EQ(c.value.AsBool(&b), c.asBool) << label;
        EXPECT_EQ(b, c.b) << label;
        std::int32_t i = 99;
        EXPECT_EQ(c.value.AsInt32(&i), c.asInt) << label;
        EXPECT_EQ(i, c.i) << label;
        std::u16string s = u"unchanged";
        EXPECT_EQ(c.value.AsString(&s), S_OK) << label;
        EXPECT_EQ(s, c.s) << label;
        ComPtr<IDispatch> d;
        // Only an empty VARIANT converts to a dispatch pointer; every other type is a mismatch.
        EXPECT_EQ(c.value.AsDispatch(&d), c.value.IsEmpty() ? S_OK : DISP_E_TYPEMISMATCH) << label;
    }
}
