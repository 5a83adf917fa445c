/*
 * Tests how rich text becomes HTML, both through TQuinotesDropTarget fed an Rtf data object and
 * through RtfReader::ToHtml directly. Sample documents from the source tree are checked for
 * formatting, links, tables and pictures. Pictures are written as numbered files into the temp
 * folder, and that folder also becomes the target's URL. One parameterised suite covers single
 * features with small inline RTF strings; another feeds damaged and oversized input, expecting
 * either false or HTML that still closes its body. ExpectInOrder is the shared check: each piece
 * must occur after the end of the one before.
 */
#include "TestEnvironment.h"
#include "capture/dropdata/RtfReader.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "core/ReportUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

std::string U8(const std::u16string& wide)
{
    return ReportUtils::WideStringToURF8(wide);
}

std::string Sample(const std::string& name)
{
    return TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/droptarget/rtf" / name);
}

std::string PictureFolder()
{
    // The trailing slash makes this equal to the URL the target reports, and lets file names be
    // appended directly.
    return ReportUtils::GetWindowsTempFolder() + "/";
}

// Pieces that must stand in the HTML in this order.
void ExpectInOrder(const std::string& html, const std::vector<std::string>& pieces)
{
    std::size_t at = 0;
    for (const auto& piece : pieces) {
        const auto found = html.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << piece << "\n" << html;
        at = found + piece.size();
    }
}

class RtfDropTest : public ::testing::Test {
protected:
    // Each call uses a fresh data object but the same target, so a second call replaces what the
    // first produced.
    bool Convert(const std::string& rtf)
    {
        TMemoryDataObject data;
        data.Set(ClipFormat::Rtf, rtf);
        return target.GetDataFromDataObject(data);
    }
    std::string Html() const { return U8(target.HTML()); }

    TQuinotesDropTarget target;
};

// Reads four bytes at the given offset as an unsigned 32-bit little-endian value, starting from
// the last byte. For example, bytes 40 00 00 00 give 64.
std::uint32_t Le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST_F(RtfDropTest, LibreOfficeDocumentKeepsFormattingLinksTablesAndPictures)
{
    // Saved by LibreOffice Writer 7.4: two metafiles, then a PNG and a JPEG.
    ASSERT_TRUE(Convert(Sample("libreoffice-7.4-notes.rtf")));
    EXPECT_TRUE(target.IsHTML());
    // The target's URL is the picture folder, so relative image sources such as qxtmp0.bmp resolve
    // against it.
    EXPECT_EQ(U8(target.URL()), PictureFolder());
    const std::string html = Html();
    // Pictures are numbered in document order across all kinds, qxtmp0 to qxtmp3, and each takes
    // an extension for its format: bmp for both metafiles, then png and jpg.
    ExpectInOrder(html, {"<body>",
                         "<div style=\"font-family:'Times New Roman'; font-size:8pt;\">",
                         "<div style=\"text-align:center;",
                         "font-size:24pt; font-weight:bold;\">Field notes</span></div>",
                         "font-weight:bold;\">bold</span>",
                         "font-style:italic;\">italic</span>",
                         "text-decoration: underline;\">underlined</span>",
                         "color:#C00000;\">red</span>",
                         " words; Gr\xC3\xBC\xC3\x9F"
                         "e, na\xC3\xAFve, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.</span></div>",
                         "<div style=\"margin-left:72pt;",
                         "<a href=\"https://www.debian.org/\">",
                         "Debian</span></a>",
                         "<a href=\"http://www.example.org\">www.example.org</a>",
                         "<a href=\"mailto:mail@example.org\">mail@example.org</a>",
                         "<table",
                         "<tr><td",
                         "Cell one",
                         "Cell two",
                         "</tr>",
                         "<tr><td",
                         "Cell three",
                         "Cell four",
                         "</table>",
                         "First metafile: <img src=\"qxtmp0.bmp\" width=\"64\" height=\"64\">",
                         "second metafile: <img src=\"qxtmp1.bmp\" width=\"32\" height=\"32\">",
                         "A PNG: <img src=\"qxtmp2.png\" width=\"16\" height=\"16\">",
                         "<img src=\"qxtmp3.jpg\"",
                         "<div style=\"text-align:right;",
                         "Right aligned end.",
                         "</div></body></html>"});
    // The default font is the converted block's own: no style sheet restyles the page it is shown in.
    EXPECT_EQ(html.find("<style"), std::string::npos);

    // The metafile is drawn: a bitmap of the size referred to, not only white.
    const std::string bmp = TestEnvironment::ReadFile(PictureFolder() + "qxtmp0.bmp");
    // A BMP's file and info headers take 54 bytes, with the width at offset 18 and the height at
    // offset 22. Pixel data follows, and any byte other than 0xFF there shows that something was
    // drawn.
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 18), 64u);
    EXPECT_EQ(Le32(bmp, 22), 64u);
    EXPECT_NE(bmp.substr(54).find_first_not_of('\xFF'), std::string::npos);
    const std::string png = TestEnvironment::ReadFile(PictureFolder() + "qxtmp2.png");
    // The PNG file must match the reference file byte for byte.
    EXPECT_EQ(png, TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/droptarget/rtf/python.png"));
}

TEST_F(RtfDropTest, SecondConversionOverwritesTheSamePictures)
{
    ASSERT_TRUE(Convert(Sample("libreoffice-7.4-notes.rtf")));
    const auto folder = std::filesystem::path(PictureFolder());
    // The first run wrote qxtmp0 to qxtmp3. Deleting one file and spoiling another shows that the
    // second run writes the same names again from 0, rather than carrying on at qxtmp4.
    std::filesystem::remove(folder / "qxtmp1.bmp");
    TestEnvironment::WriteFile(folder / "qxtmp0.bmp", "stale");
    ASSERT_TRUE(Convert(Sample("libreoffice-7.4-notes.rtf")));
    EXPECT_EQ(TestEnvironment::ReadFile(folder / "qxtmp0.bmp").substr(0, 2), "BM");
    EXPECT_TRUE(std::filesystem::exists(folder / "qxtmp1.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "qxtmp4.bmp"));
}

TEST_F(RtfDropTest, OldWordProcessorDocument)
{
    ASSERT_TRUE(Convert(Sample("format-corpus-testRTF.rtf")));
    ExpectInOrder(
        Html(),
        {"<div><br></div>", "<div style=\"text-align:center;\">",
         "font-weight:bold;\">Sluwe Sjaantje sloeg de slome slager</span></div>",
         "<div><span style=\"font-family:'Roman 10cpi'; font-size:12pt;\">Sluwe Sjaantje sloeg de slome slager. Sluwe",
         "</span></div>\n</div></body>"});
}

TEST_F(RtfDropTest, TextEditDocument)
{
    // TextEdit ends lines with a backslash before the line break and names fonts without groups.
    ASSERT_TRUE(Convert(Sample("format-corpus-textedit-readme.rtf")));
    ExpectInOrder(Html(),
                  {"<div><span style=\"font-family:'Helvetica'; font-size:14pt; color:#262626;\">* Filename: "
                   "Neddy_Flyer_HeatherRyan.indd</span></div>",
                   "* PUID: x-fmt/450</span></div>", "<div><br></div>", "&quot;Caliope Sisters Puppet Theater&quot;",
                   "font-style:italic;\">To the extent possible under law, </span>",
                   "font-weight:bold; font-style:italic;\">Heather Ryan (ne\xC3\xA9 Bowden)</span>"});
}

struct FeatureCase {
    const char* name;
    std::string rtf;
    std::vector<std::string> pieces;
};

class RtfFeatureTest : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(RtfFeatureTest, ReadsAsHtml)
{
    // Only the picture folder is set; every other option keeps its default.
    RtfReader::TOptions options;
    options.PictureFolder = PictureFolder();
    const auto result = RtfReader::ToHtml(GetParam().rtf, options);
    ExpectInOrder(result.Html, GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Features, RtfFeatureTest,
    ::testing::Values(
        FeatureCase{"UnicodeWithFallback",
                    "{\\rtf1\\uc1 A\\u8364?B\\uc2\\u8364\\'80\\'80C\\uc0\\u-10179\\u-8704 D}",
                    {"A\xE2\x82\xAC"
                     "B\xE2\x82\xAC"
                     "C\xF0\x9F\x98\x80"
                     "D"}},
        FeatureCase{"CodePageFromAnsicpg",
                    "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
                    {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}},
        FeatureCase{
            "CodePageFromFontCharset",
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'83e\\'83X\\'83g\\f0 \\'e9}",
            {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xC3\xA9"}},
        FeatureCase{"DoubleByteWithEscapedTrailByte",
                    "{\\rtf1\\ansi\\ansicpg932 \\'83\\\\\\'83\\{x}",
                    {"\xE3\x82\xBD\xE3\x83\x9C"
                     "x"}},
        FeatureCase{"SymbolsAndSpecials",
                    "{\\rtf1 a\\~b\\emdash c\\{d\\}e\\\\f\\line g\\tab h  i}",
                    {"a&nbsp;b\xE2\x80\x94"
                     "c{d}e\\f<br>g&nbsp;&nbsp;&nbsp;&nbsp; h &nbsp;i"}},
        FeatureCase{"EscapedMarkup",
                    "{\\rtf1 <script>alert(1)</script> & \"q\"}",
                    {"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;"}},
        FeatureCase{"ParagraphFormats",
                    "{\\rtf1\\fs16\\pard\\qj\\li720\\ri360\\fi-360\\sb120\\sa240 x\\par\\pard\\qc y\\par}",
                    {"<div style=\"text-align:justify; margin-left:36pt; margin-right:18pt; text-indent:-18pt; "
                     "margin-top:6pt; margin-bottom:12pt;\">x</div>",
                     "<div style=\"text-align:center;\">y</div>"}},
        FeatureCase{"CharacterFormats",
                    "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\fs16 "
                    "{\\b\\i\\ul\\strike\\cf1\\highlight2 "
                    "x}{\\super 2}{\\v hidden}{\\b y\\b0 z}}",
                    {"<span style=\"font-weight:bold; font-style:italic; text-decoration: underline line-through; "
                     "color:#FF0000; background-color:#0000FF;\">x</span>",
                     "<span style=\"vertical-align:super;\">2</span>", "<span style=\"font-weight:bold;\">y</span>z"}},
        FeatureCase{
            "HyperlinkFieldWithAnchorAndBareAddresses",
            "{\\rtf1\\fs16{\\field{\\*\\fldinst HYPERLINK \"http://h.test/a b\" \\\\l \"part\"}{\\fldrslt{\\ul link}}}"
            " see (https://x.test/p?q=1&r=2). or ftp://f.test, a.b@c.example!}",
            {"<a href=\"http://h.test/a b#part\"><span style=\"text-decoration: underline;\">link</span></a>",
             "(<a href=\"https://x.test/p?q=1&amp;r=2\">https://x.test/p?q=1&amp;r=2</a>).",
             "<a href=\"ftp://f.test\">ftp://f.test</a>,", "<a href=\"mailto:a.b@c.example\">a.b@c.example</a>!"}},
        FeatureCase{
            "OtherFieldsShowTheirResult", "{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} pages}", {"7 pages"}},
        FeatureCase{"SkippedDestinations",
                    "{\\rtf1\\fs16{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\*\\unknown junk}{\\header H}"
                    "{\\*\\shppict{\\pict\\emfblip 0102}}{\\nonshppict{\\pict\\wmetafile8 0102}}body}",
                    {"<body>\n<div style=\"font-family:'Times New Roman'; font-size:8pt;\">\n<div>body</div>"}},
        FeatureCase{
            "SimpleTable",
            "{\\rtf1\\fs16\\trowd\\cellx1500\\cellx3000\\intbl a\\cell\\intbl b\\cell\\row\\pard after\\par}",
            {"<table",
             "<tr><td valign=\"top\" width=\"100\"><div>a</div>\n</td><td valign=\"top\" width=\"100\"><div>b</div>",
             "</tr>\n</table>\n<div>after</div>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- damaged and hostile rich text

struct BadCase {
    const char* name;
    // Built when the case runs: every test process instantiates all cases.
    std::function<std::string()> rtf;
    // This is the expected result of Convert; the piece is only checked when it is true.
    bool converted;
    std::string piece; // must stand in the HTML when converted
};

// Reuses RtfDropTest's target and Convert, adding the BadCase parameter.
class RtfBadInputTest : public RtfDropTest, public ::testing::WithParamInterface<BadCase> {};

// A hang is caught by the test's time-out in ctest; nothing here measures time.
TEST_P(RtfBadInputTest, GivesFalseOrPartialContent)
{
    EXPECT_EQ(Convert(GetParam().rtf()), GetParam().converted);
    if (GetParam().converted) {
        // On failure only the first 2000 characters are printed, since some inputs produce many
        // megabytes of HTML.
        EXPECT_NE(Html().find(GetParam().piece), std::string::npos) << Html().substr(0, 2000);
        EXPECT_NE(Html().find("</body></html>"), std::string::npos);
    } else {
        // A failed conversion may leave text behind only if that text is not marked as HTML.
        EXPECT_TRUE(target.HTML().empty() || !target.IsHTML());
    }
}

std::string Repeat(const std::string& piece, std::size_t count)
{
    std::string out;
    // Reserving the whole length at once saves reallocations while inputs of tens of megabytes are
    // built.
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The expected piece is text the reader must still produce around the damage. For example, \bin-5
// between a and b takes no data, so "ab" must appear joined, and "pqr" means the first three
// broken pictures leave nothing between their letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfBadInputTest,
    ::testing::Values(
        BadCase{"BinaryJunk", [] { return "\x89PNG\r\n\x1A\n" + std::string(1000, '\xFE'); }, false, ""},
        BadCase{"Empty", [] { return std::string(); }, false, ""},
        BadCase{"UnterminatedGroups", [] { return std::string("{\\rtf1{\\b bold{\\i both"); }, true, "both"},
        BadCase{"DeepNesting",
                [] { return "{\\rtf1 " + std::string(3'000'000, '{') + "deep" + std::string(10, '}') + " tail"; }, true,
                "deep"},
        BadCase{"ManyClosingBraces", [] { return "{\\rtf1 a" + std::string(100000, '}') + "b"; }, true, "a"},
        BadCase{"TruncatedControls", [] { return std::string("{\\rtf1 text\\'4"); }, true, "text"},
        BadCase{"TruncatedUnicode", [] { return std::string("{\\rtf1 text\\u"); }, true, "text"},
        BadCase{"HugeParameters",
                [] {
                    // Every parameter is far beyond 32 bits, so the case passes as long as the
                    // body of the document still closes.
                    return std::string("{\\rtf1\\uc99999999999999\\u99999999999999 x\\fs-99999999999999 y"
                                       "\\li99999999999 z\\bin99999999999999");
                },
                true, "</body>"},
        BadCase{"NegativeBinary", [] { return std::string("{\\rtf1 a\\bin-5 b}"); }, true, "ab"},
        BadCase{"BinaryRunsPastTheEnd", [] { return std::string("{\\rtf1 a{\\pict\\pngblip\\bin4000 \x89PNG"); }, true,
                "a"},
        BadCase{"BadPictures",
                [] {
                    // This case combines a picture goal size far too large, PNG data that is not
                    // hex, JPEG data only two bytes long, and a metafile of 5000 repeated bytes.
                    return "{\\rtf1 p{\\pict\\wmetafile8\\picwgoal99999999\\pichgoal99999999 0100090000}q"
                           "{\\pict\\pngblip zz}r{\\pict\\jpegblip ffd8}s{\\pict\\wmetafile8 " +
                           Repeat("01", 5000) + "}t}";
                },
                true, "pqr"},
        BadCase{"FontAndColorTablesGarbage",
                [] {
                    // Font numbers and charsets are out of range, there is a negative code page,
                    // colour parts above 255 or below zero, and references to fonts and colours
                    // that do not exist; t must still come through.
                    return std::string("{\\rtf1{\\fonttbl\\f99999999\\fcharset9999 X;{\\f-1 Y}\\f2\\cpg-5 Z}"
                                       "{\\colortbl\\red999;;;\\blue-1;}\\f2\\cf3\\cf-7\\highlight99999 t\\'ff}");
                },
                true, "t"},
        BadCase{
            "FieldsNestedDeeply",
            [] { return "{\\rtf1 start " + Repeat("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt ", 2000) + "in"; },
            true, "start "},
        BadCase{"LargeText",
                [] {
                    // Each repeat is 48 characters, so 400000 of them make about 19 million
                    // characters of RTF. The bare address at the very end must still be turned
                    // into a link after all of that.
                    return "{\\rtf1 " + Repeat("{\\b Bold} plain words in one long paragraph\\par ", 400'000) +
                           " www.end.test}";
                },
                true, "<a href=\"http://www.end.test\">"},
        BadCase{"ManyAddresses", [] { return "{\\rtf1 " + Repeat("word http://a.test x@y.z ", 200'000) + "}"; }, true,
                "x@y.z"},
        BadCase{"LargeHexPicture", [] { return "{\\rtf1 a{\\pict\\pngblip " + Repeat("0", 50'000'000) + "}b}"; }, true,
                "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
