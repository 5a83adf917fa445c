/*
 * Tests TQuinotesDropTarget against in-memory data objects keyed by ClipFormat. It covers how
 * GetHTMLSelection parses HTML Format data, the order in which GetDataFromDataObject tries
 * formats, how a file group descriptor names a link, how outputs are cleared between fetches, and
 * how a failing step is logged with its number in the DebugM log file. HtmlFormat builds HTML
 * Format text whose offsets are correct by construction, FailingDataObject throws for one chosen
 * format, and a local subclass exposes the protected Drop to check when OnDrop fires.
 */
#include "TestEnvironment.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "core/DebugM.h"
#include "core/ReportUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

std::string U8(const std::u16string& wide)
{
    return ReportUtils::WideStringToURF8(wide);
}

// "HTML Format" data as other programs write it: a description header whose byte offsets point at
// the document and at the fragment inside it.
std::string HtmlFormat(const std::string& before, const std::string& fragment, const std::string& after,
                       const std::string& sourceUrl)
{
    // Each number starts as ten zeros, so writing the real value later changes no length and no
    // offset computed from the header.
    const std::string headerTemplate = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                                       "StartFragment:0000000000\r\nEndFragment:0000000000\r\n" +
                                       (sourceUrl.empty() ? std::string() : "SourceURL:" + sourceUrl + "\r\n");
    // Pads a value to ten digits, for example 42 to "0000000042"; values need fewer than eleven
    // digits.
    const auto number = [](std::size_t n) {
        std::string text = std::to_string(n);
        return std::string(10 - text.size(), '0') + text;
    };
    // Offsets count bytes from the start of the whole string, and the document follows the header
    // directly. Without a SourceURL line the header is 105 bytes long, so with before
    // "<html><body>" and fragment "<p>rich</p>", StartHTML is 105, StartFragment 117, EndFragment
    // 128 and EndHTML 142.
    const std::size_t startHtml = headerTemplate.size();
    const std::size_t startFragment = startHtml + before.size();
    const std::size_t endFragment = startFragment + fragment.size();
    const std::size_t endHtml = endFragment + after.size();
    std::string header = headerTemplate;
    const auto put = [&](const std::string& key, std::size_t value) {
        // Overwrites the ten digits that follow the first occurrence of the key; each key occurs
        // only once in the header.
        header.replace(header.find(key) + key.size(), 10, number(value));
    };
    put("StartHTML:", startHtml);
    put("EndHTML:", endHtml);
    put("StartFragment:", startFragment);
    put("EndFragment:", endFragment);
    // The returned data is the header followed by the document, so the offsets point into this
    // string.
    return header + before + fragment + after;
}

// A data source that fails while it is asked for one format.
class FailingDataObject : public TMemoryDataObject {
public:
    // The format name is copied, because the string_view passed in need not outlive the object.
    explicit FailingDataObject(std::string_view failing) : m_Failing(failing) {}
    std::optional<TStgMedium> GetData(std::string_view format) override
    {
        // Throwing rather than returning nothing exercises the target's handling of a source that
        // fails.
        if (format == m_Failing)
            throw std::runtime_error("source failed");
        // Every other format is answered by the base class, and no format is ever set on this
        // object.
        return TMemoryDataObject::GetData(format);
    }

private:
    std::string m_Failing;
};

// Reads the whole DebugM log file, for the tests that search it for a step label.
std::string LogText()
{
    return TestEnvironment::ReadFile(DebugM::LogFilePath());
}

class DropTargetTest : public ::testing::Test {
protected:
    // Each test gets a new target from the fixture, so no outputs carry over between tests.
    TQuinotesDropTarget target;
};

// ---- GetHTMLSelection

struct SelectionCase {
    const char* name;
    std::string data;
    std::string html;
    std::string url;
};

class HtmlSelectionTest : public DropTargetTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(HtmlSelectionTest, ExtractsTheFragmentAndSourceUrl)
{
    const auto& c = GetParam();
    // The result is UTF-16 and is converted for comparison; the source URL is read from URL()
    // afterwards.
    EXPECT_EQ(U8(target.GetHTMLSelection(c.data)), c.html);
    EXPECT_EQ(U8(target.URL()), c.url);
}

// The expected fragment is what lies between these two comments.
const std::string kDocStart = "<html><body>\r\n<!--StartFragment-->";
const std::string kDocEnd = "<!--EndFragment-->\r\n</body>\r\n</html>";

// Offsets count from the start of the data, header included. "StartFragment:0" and "EndFragment:5"
// cut out "Start". With "StartFragment:37", the two header lines are 18 + 19 = 37 bytes, so the
// fragment starts at the first tag, and EndFragment:99999 is cut at the end of the data. A
// negative number or a blank after the colon reads as 0. Huge numbers saturate, so the start lies
// beyond the data and nothing is given. With only one key of a pair, the whole text is returned
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlSelectionTest,
    ::testing::Values(
        SelectionCase{"Fragment", HtmlFormat(kDocStart, "<b>Caf\xC3\xA9</b>", kDocEnd, "https://example.org/a?b=c"),
                      "<b>Caf\xC3\xA9</b>", "https://example.org/a?b=c"},
        SelectionCase{"WholeDocumentWithoutFragmentKeys",
                      "StartHTML:00000038\r\nEndHTML:00000067\r\n<html><body>Doc</body></html>",
                      "<html><body>Doc</body></html>", ""},
        SelectionCase{"PlainHtmlUsedWhole", "<meta charset='utf-8'><p>Copied</p>",
                      "<meta charset='utf-8'><p>Copied</p>", ""},
        SelectionCase{"SourceUrlAtTheVeryEnd", "StartFragment:0\r\nEndFragment:5\r\nSourceURL:http://x.test/end",
                      "Start", "http://x.test/end"},
        SelectionCase{"PlainTextGetsLineBreaks", "line one\r\nline two", "line one<BR>line two", ""},
        SelectionCase{"LessThanStaysUnescaped", "a < b", "a < b", ""},
        SelectionCase{"OffsetsBeyondTheDataAreCut", "StartFragment:37\r\nEndFragment:99999\r\n<i>tail</i>",
                      "<i>tail</i>", ""},
        SelectionCase{"StartBeyondTheData", "StartFragment:500\r\nEndFragment:900\r\nx", "", ""},
        SelectionCase{"NegativeNumberReadsAsZero", "StartFragment:-5\r\nEndFragment:5\r\nabc", "Start", ""},
        SelectionCase{"BlankAfterColonReadsAsZero", "StartFragment: 40\r\nEndFragment:13\r\n<u>u</u>", "StartFragment",
                      ""},
        SelectionCase{"HugeNumbersSaturate",
                      "StartFragment:99999999999999999999999999999999\r\nEndFragment:18446744073709551617\r\n<b>", "",
                      ""},
        SelectionCase{"EndBeforeStartGivesNothing", "StartFragment:30\r\nEndFragment:10\r\n<b>x</b>", "", ""},
        SelectionCase{"OnlyOneKeyOfAPairUsesTheWholeText", "StartFragment:3\r\n<b>x</b>", "StartFragment:3\r\n<b>x</b>",
                      ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the order of the formats and the outputs of each step

// The first offered format that yields something wins, in the target's order: message, HTML, rich
// text, ..., bookmark, text.
TEST_F(DropTargetTest, FormatsAreTakenInTheirOrder)
{
    // The message row shows a message without HTML giving way to text while its subject stays as
    // the title. The bookmark row keeps the raw bytes and IsHTML false. The last row builds a
    // 14-byte string so that the zero byte really is in the data.
    const struct {
        const char* what;
        std::vector<std::pair<std::string_view, std::string>> offers;
        std::string html;
        bool isHtml;
        const char* url;   // checked where given
        const char* title; // checked where given
    } cases[] = {
        {"HTML wins over text",
         {{ClipFormat::Text, "plain"},
          {ClipFormat::Html, HtmlFormat("<html><body>", "<p>rich</p>", "</body></html>", "http://s.test/")}},
         "<p>rich</p>",
         true,
         "http://s.test/",
         nullptr},
        {"a message without HTML falls through and keeps its subject",
         {{ClipFormat::Rfc822, "From: a@b.test\r\nSubject: Only text\r\n\r\nHello\r\n"},
          {ClipFormat::Text, "Hello\r\nthere"}},
         "Hello<BR>there",
         true,
         nullptr,
         "Only text"},
        {"a bookmark is kept as text",
         {{ClipFormat::Bookmark, "http://b.test/\r\nBookmark"}, {ClipFormat::Text, "ignored"}},
         "http://b.test/\r\nBookmark",
         false,
         nullptr,
         nullptr},
        {"an empty bookmark falls through to text",
         {{ClipFormat::Bookmark, ""}, {ClipFormat::Text, "a & b < c"}},
         "a & b < c",
         true,
         nullptr,
         nullptr},
        {"global memory is read up to the first zero",
         {{ClipFormat::Text, std::string("visible\0hidden", 14)}},
         "visible",
         true,
         nullptr,
         nullptr},
    };
    // A new target for each row, so no output of an earlier row can satisfy a later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQuinotesDropTarget fresh;
        TMemoryDataObject data;
        for (const auto& [format, bytes] : c.offers)
            data.Set(format, bytes);
        ASSERT_TRUE(fresh.GetDataFromDataObject(data));
        EXPECT_EQ(U8(fresh.HTML()), c.html);
        EXPECT_EQ(fresh.IsHTML(), c.isHtml);
        if (c.url)
            EXPECT_EQ(U8(fresh.URL()), c.url);
        if (c.title)
            EXPECT_EQ(U8(fresh.Title()), c.title);
    }
}

TEST_F(DropTargetTest, MessageWithoutHtmlAloneFails)
{
    TMemoryDataObject data;
    data.Set(ClipFormat::Rfc822, "Subject: Nothing rich\r\n\r\nbody\r\n");
    // The message alone gives no HTML and the fetch fails, yet its subject is still kept as the
    // title.
    EXPECT_FALSE(target.GetDataFromDataObject(data));
    EXPECT_EQ(U8(target.Title()), "Nothing rich");
    EXPECT_TRUE(target.HTML().empty());
}

TEST_F(DropTargetTest, AnotherMediumStopsTheFetchEvenWhenLaterFormatsWouldServe)
{
    TMemoryDataObject data;
    // The HTML is offered in a stream medium instead of memory; the test expects the whole fetch
    // to fail rather than fall through to the usable text.
    data.Set(ClipFormat::Html, "<p>x</p>", TTymed::IStream);
    data.Set(ClipFormat::Text, "usable");
    EXPECT_FALSE(target.GetDataFromDataObject(data));
    EXPECT_TRUE(target.HTML().empty());
}

struct LinkCase {
    const char* name;
    std::optional<std::string> descriptorName; // nothing: no descriptor offered
    std::string html;
};

class LinkTest : public DropTargetTest, public ::testing::WithParamInterface<LinkCase> {};

// The ampersand in the address must appear as &amp; in the anchor, and a link fetched this way
// leaves URL() empty.
TEST_P(LinkTest, DescriptorNamesTheLink)
{
    TMemoryDataObject data;
    data.Set(ClipFormat::Url, "https://example.org/?a=1&b=2");
    if (GetParam().descriptorName)
        data.Set(ClipFormat::FileGroupDescriptor,
                 DataObjectUtil::MakeUrlFileGroupDescriptor(*GetParam().descriptorName));
    ASSERT_TRUE(target.GetDataFromDataObject(data));
    EXPECT_EQ(U8(target.HTML()), GetParam().html);
    EXPECT_TRUE(target.IsHTML());
    EXPECT_TRUE(target.URL().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTest,
    ::testing::Values(LinkCase{"TitleWithoutExtension", "Example <Domain>",
                               "<A HREF=\"https://example.org/?a=1&amp;b=2\">Example &lt;Domain&gt;</A>"},
                      LinkCase{"EmptyTitleGivesTheUrl", "",
                               "<A HREF=\"https://example.org/?a=1&amp;b=2\">https://example.org/?a=1&amp;b=2</A>"},
                      LinkCase{"NoDescriptorGivesNoText", std::nullopt,
                               "<A HREF=\"https://example.org/?a=1&amp;b=2\"></A>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropTargetTest, DescriptorShorterThanItsNameFieldFailsAndIsLogged)
{
    DebugM::SetDebugMode(true);
    std::filesystem::remove(DebugM::LogFilePath());
    TMemoryDataObject data;
    data.Set(ClipFormat::Url, "https://example.org/");
    // 40 bytes is too short to reach the descriptor's name field; the fetch is expected to fail
    // even though text is offered, and to log step 5.
    data.Set(ClipFormat::FileGroupDescriptor, std::string(40, '\x01'));
    data.Set(ClipFormat::Text, "usable");
    EXPECT_FALSE(target.GetDataFromDataObject(data));
    EXPECT_NE(LogText().find("TQuinotesDropTarget.GetDataFromDataObject.5"), std::string::npos);
    // EXPECT failures do not return early, so debug mode is always switched off again for later
    // tests.
    DebugM::SetDebugMode(false);
}

TEST_F(DropTargetTest, LongDescriptorNameIsReadOnlyWithinItsField)
{
    std::string descriptor = DataObjectUtil::MakeUrlFileGroupDescriptor("");
    // From byte 76 to the end, the descriptor is filled with 'n', leaving no terminating zero.
    std::fill(descriptor.begin() + 76, descriptor.end(), 'n'); // no terminating zero
    descriptor += "after the field";
    TMemoryDataObject data;
    data.Set(ClipFormat::Url, "http://u.test/");
    data.Set(ClipFormat::FileGroupDescriptor, descriptor);
    ASSERT_TRUE(target.GetDataFromDataObject(data));
    // Exactly 256 'n' are expected, so the name is read only within its field, and the bytes
    // appended after the field are not part of it.
    EXPECT_EQ(U8(target.HTML()), "<A HREF=\"http://u.test/\">" + std::string(256, 'n') + "</A>");
}

TEST_F(DropTargetTest, NothingAcceptedIsRefused)
{
    TMemoryDataObject data;
    data.Set(ClipFormat::FileGroupDescriptor, DataObjectUtil::MakeUrlFileGroupDescriptor("Alone"));
    // A descriptor alone is not a usable format; adding a bookmark makes the data acceptable.
    EXPECT_FALSE(target.CheckValidFormats(data));
    EXPECT_FALSE(target.GetDataFromDataObject(data));
    data.Set(ClipFormat::Bookmark, "b");
    EXPECT_TRUE(target.CheckValidFormats(data));
}

TEST_F(DropTargetTest, OutputsOfTheLastFetchAreClearedByTheNext)
{
    TMemoryDataObject mail;
    mail.Set(ClipFormat::Rfc822, "Subject: First\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n");
    ASSERT_TRUE(target.GetDataFromDataObject(mail));
    EXPECT_EQ(U8(target.Title()), "First");
    TMemoryDataObject text;
    text.Set(ClipFormat::Text, "second");
    ASSERT_TRUE(target.GetDataFromDataObject(text));
    // The text fetch gives neither title nor URL, so both were reset and not left over from the
    // mail.
    EXPECT_TRUE(target.Title().empty());
    EXPECT_TRUE(target.URL().empty());
}

struct FailureCase {
    std::string_view format;
    std::string label;
};

class StepFailureTest : public DropTargetTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StepFailureTest, IsLoggedWithTheStepNumber)
{
    DebugM::SetDebugMode(true);
    std::filesystem::remove(DebugM::LogFilePath());
    // The object holds no formats, so the step whose format throws is the one that gets logged.
    FailingDataObject data(GetParam().format);
    EXPECT_FALSE(target.GetDataFromDataObject(data));
    EXPECT_TRUE(target.HTML().empty());
    const std::string log = LogText();
    // The trailing comma makes the match exact, so label "1" cannot be found inside a longer step
    // number.
    const std::string label = "TQuinotesDropTarget.GetDataFromDataObject." + GetParam().label + ",";
    EXPECT_NE(log.find(label), std::string::npos) << log;
    DebugM::SetDebugMode(false);
}

// Rtf and Bookmark are both expected to log step 3, and Url step 6.
INSTANTIATE_TEST_SUITE_P(Steps, StepFailureTest,
                         ::testing::Values(FailureCase{ClipFormat::Rfc822, "1"}, FailureCase{ClipFormat::Html, "2"},
                                           FailureCase{ClipFormat::Rtf, "3"}, FailureCase{ClipFormat::Url, "6"},
                                           FailureCase{ClipFormat::Bookmark, "3"}, FailureCase{ClipFormat::Text, "7"}),
                         [](const auto& info) { return "Step" + std::to_string(info.index); });

TEST_F(DropTargetTest, DropRaisesTheEventOnlyWhenDataWasTaken)
{
    // The kit's part of a drop, as a GTK drop runs it once the dropped data has arrived.
    struct Kit : TQuinotesDropTarget {
        using TCustomDropTarget::Drop;
    } kit;
    int drops = 0;
    kit.OnDrop = [&] { ++drops; };
    TMemoryDataObject refused;
    refused.Set(ClipFormat::FileGroupDescriptor, DataObjectUtil::MakeUrlFileGroupDescriptor("x"));
    // A refused drop returns false and never fires OnDrop.
    EXPECT_FALSE(kit.Drop(refused));
    EXPECT_EQ(drops, 0);
    TMemoryDataObject accepted;
    accepted.Set(ClipFormat::Text, "t");
    EXPECT_TRUE(kit.Drop(accepted));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(U8(kit.HTML()), "t");
    // After the drop returns, the target no longer holds the data object it was given.
    EXPECT_EQ(kit.DataObject(), nullptr);
}

} // namespace
