/*
 * Feeds RFC 822 messages to TQuinotesDropTarget through a TMemoryDataObject and checks the note it
 * builds. The note is a table of From, To, CC, Subject and Date rows followed by the message's
 * HTML body, and the decoded subject becomes the title. A parameterised suite reads sample
 * messages from the source tree and looks for expected pieces in order. Separate tests cover
 * escaping of header text, locale-dependent dates, an 8-bit body in its declared charset, and
 * damaged or very large input. A message that gives false must leave no HTML, though it may still
 * set the title.
 */
#include "LocaleScope.h"
#include "TestEnvironment.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "core/ReportUtils.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

std::string U8(const std::u16string& wide)
{
    return ReportUtils::WideStringToURF8(wide);
}

std::string Message(const std::string& name)
{
    // Paths start from the source directory, so the samples are found whatever the working
    // directory is.
    return TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/droptarget/mail" / name);
}

// These three strings are the fixed markup around one header row: the label stands between kRow
// and kMiddle, and the value between kMiddle and kEnd.
const std::string kRow = "<tr><td><div align=\"right\">";
const std::string kMiddle = "</div></td><td width=\"99%\"><div align=\"left\">";
const std::string kEnd = "</div></td></tr>";

struct MailCase {
    const char* file;
    // This is the expected result of GetDataFromDataObject; false also requires the HTML to be
    // empty.
    bool converted;
    std::string title;
    std::vector<std::string> pieces; // in this order in the HTML
};

class MailCorpusTest : public ::testing::TestWithParam<MailCase> {};

TEST_P(MailCorpusTest, MessageBecomesHeaderTableAndHtmlBody)
{
    const auto& c = GetParam();
    TQuinotesDropTarget target;
    TMemoryDataObject data;
    data.Set(ClipFormat::Rfc822, Message(c.file));
    EXPECT_EQ(target.GetDataFromDataObject(data), c.converted);
    EXPECT_EQ(U8(target.Title()), c.title);
    const std::string html = U8(target.HTML());
    // Each search starts where the previous piece ended, so the pieces must appear in the listed
    // order without overlapping; for example, the To row is only accepted after the end of the
    // From row.
    std::size_t at = 0;
    for (const auto& piece : c.pieces) {
        const auto found = html.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << piece << "\n" << html;
        at = found + piece.size();
    }
    // Title may be set even when nothing is converted, but no HTML may be left behind.
    if (!c.converted) {
        EXPECT_TRUE(html.empty());
    }
}

// Each case gives the file, whether a note is expected, the decoded title and the ordered pieces;
// the last three cases expect false with an empty piece list. The name generator yields Message0,
// Message1 and so on by position, so reordering the list renames the tests.
INSTANTIATE_TEST_SUITE_P(
    Corpus, MailCorpusTest,
    ::testing::Values(
        // multipart/alternative, 7bit HTML, two recipients, no copies
        MailCase{
            "thunderbird-alternative.eml",
            true,
            "Default content-types",
            {"<table width=\"99%\" border=\"0\">" + kRow + "From:" + kMiddle +
                 "<a href=\"mailto:dwsauder@example.com\">Doug Sauder</a>" + kEnd,
             kRow + "To:" + kMiddle +
                 "<a href=\"mailto:mueller@example.com\">Heinz</a>;<a href=\"mailto:friedrich@example.com\">Karl</a>" +
                 kEnd,
             kRow + "Subject:" + kMiddle + "Default content-types" + kEnd, kRow + "Date:" + kMiddle,
             "</div></td></tr></table><html><body>I <b>am</b> HTML!</body></html>"}},
        // single text/html part, quoted-printable UTF-8
        MailCase{"thunderbird-23-HTML.eml", true, "23 HTML", {"<body>Search for <b>h\xC3\xB6h\xC3\xB6</b></body>"}},
        // quoted-printable ISO-8859-1 HTML after a plain-text part
        MailCase{"python-msg_10.eml",
                 true,
                 "Lyrics",
                 {"Dingus Lovers", "\xC2\xA1This is a Quoted Printable encoded message!"}},
        // base64 UTF-8 HTML; a copy recipient with a UTF-8 encoded word and a quoted name
        MailCase{
            "qemu-devel-2024-04-30.eml",
            true,
            "Re: [PATCH v11 19/21] i386: Add cache topology info in CPUCacheInfo",
            {"<a href=\"mailto:zhao1.liu@intel.com\">Zhao Liu</a>;<a href=\"mailto:babu.moger@amd.com\">Babu Moger</a>",
             kRow + "CC:" + kMiddle + "<a href=\"mailto:pbonzini@redhat.com\">Paolo Bonzini</a>;" +
                 "<a href=\"mailto:berrange@redhat.com\">Daniel P . Berrang\xC3\xA9</a>;" +
                 "<a href=\"mailto:qemu-devel@nongnu.org\">qemu-devel@nongnu.org</a>",
             "<html>", "2024, at 9:19\xE2\x80\xAFPM", "Tejus</span>"}},
        // an unknown charset: the bytes are still taken
        MailCase{"thunderbird-bad-charset.eml",
                 true,
                 "plaintext + HMTL, both with a bad charset",
                 {"search term Matterhorn2."}},
        // only plain text: no note, but the subject (UTF-8 encoded word) stays
        MailCase{
            "thunderbird-sample01.eml", false, "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xAC\xCE\xB2\xCE\xB7\xCF\x84\xCE\xBF", {}},
        // only plain text with an ISO-8859-1 encoded subject in three words
        MailCase{
            "lkml-2006-10-03-latin1-subject.eml",
            false,
            "Registration\xC2\xA0Weakness\xC2\xA0in\xC2\xA0Linux\xC2\xA0Kernel's\xC2\xA0\x42inary\xC2\xA0\x66ormats",
            {}},
        MailCase{"thunderbird-sample06.eml", false, "I have no content type", {}}),
    [](const auto& info) { return "Message" + std::to_string(info.index); });

TEST(MailHeaderTest, NamesAndAddressesAreEscaped)
{
    TQuinotesDropTarget target;
    TMemoryDataObject data;
    // The names, the address and the subject all contain <, >, & or quotes. The checks show these
    // as entities inside the table, with the backslash-escaped quotes of the To name becoming
    // &quot;.
    data.Set(ClipFormat::Rfc822, "From: \"<b>Boss</b> & Co\" <boss@x.test>\r\n"
                                 "To: \"\\\"Quote\\\" & <Co>\" <a&b@x.test>\r\n"
                                 "Cc: c@x.test\r\n"
                                 "Subject: 1 < 2 & more\r\n"
                                 "Content-Type: text/html\r\n\r\n<p>body</p>\r\n");
    ASSERT_TRUE(target.GetDataFromDataObject(data));
    const std::string html = U8(target.HTML());
    EXPECT_NE(html.find("\">&lt;b&gt;Boss&lt;/b&gt; &amp; Co</a>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>Boss"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"mailto:a&amp;b@x.test\">&quot;Quote&quot; &amp; &lt;Co&gt;</a>"), std::string::npos)
        << html;
    // The Cc header is shown under the label CC:, and an address without a name is used as its own
    // link text.
    EXPECT_NE(html.find(">CC:" + kMiddle + "<a href=\"mailto:c@x.test\">c@x.test</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("1 &lt; 2 &amp; more"), std::string::npos);
    // The title is plain text, so unlike the table it keeps the raw characters.
    EXPECT_EQ(U8(target.Title()), "1 < 2 & more");
    EXPECT_NE(html.find("<p>body</p>"), std::string::npos);
}

TEST(MailHeaderTest, DateUsesTheRegionalFormatsInEachLocale)
{
    // Fri, 19 May 2000 00:29:55 -0400, shown in the local time zone.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With TZ at UTC, the -0400 offset moves the time four hours on to 04:29:55, and only the
    // layout differs by locale. The C locale uses a two-digit year, en_US adds AM, and de_DE puts
    // the day first.
    const std::pair<const char*, const char*> cases[] = {
        {"C", "05/19/00 04:29:55"},
        {"en_US.UTF-8", "05/19/2000 04:29:55 AM"},
        {"de_DE.UTF-8", "19.05.2000 04:29:55"},
    };
    for (const auto& [locale, date] : cases) {
        // The scope holds the locale for one iteration only. A missing locale records a failure
        // but lets the other locales still run.
        const TestEnvironment::LocaleScope scope(locale);
        if (!scope.Available()) {
            ADD_FAILURE() << locale << " is neither installed nor can be made with localedef";
            continue;
        }
        TQuinotesDropTarget target;
        TMemoryDataObject data;
        data.Set(ClipFormat::Rfc822, Message("thunderbird-sample07.eml"));
        ASSERT_TRUE(target.GetDataFromDataObject(data));
        EXPECT_NE(U8(target.HTML()).find(">Date:" + kMiddle + date + "</div></td></tr></table>"), std::string::npos)
            << locale << ": " << U8(target.HTML());
    }
    ::unsetenv("TZ");
    ::tzset();
}

TEST(MailHeaderTest, EightBitBodyInItsOwnCharsetKeepsItsCharacters)
{
    // 8bit transfer encoding: the bytes are ISO-8859-1, not UTF-8.
    TQuinotesDropTarget target;
    TMemoryDataObject data;
    // The subject is an encoded word in the same charset as the body, so title and body must both
    // come out as the UTF-8 form of the same characters.
    data.Set(ClipFormat::Rfc822, "Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\r\n"
                                 "Content-Type: text/html; charset=iso-8859-1\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n\r\n<p>Gr\xFC\xDF"
                                 "e aus M\xFCnchen</p>\r\n");
    ASSERT_TRUE(target.GetDataFromDataObject(data));
    EXPECT_EQ(U8(target.Title()), "Gr\xC3\xBC\xC3\x9F"
                                  "e");
    EXPECT_NE(U8(target.HTML())
                  .find("<p>Gr\xC3\xBC\xC3\x9F"
                        "e aus M\xC3\xBCnchen</p>"),
              std::string::npos);
}

TEST(MailBadInputTest, DamagedMessagesGiveFalseOrPartialContent)
{
    // Each of the 2000 levels opens a new boundary that is never closed, and the only HTML part
    // sits at the very bottom.
    const std::string deep = [] {
        // Multiparts nested far beyond any real message.
        std::string m = "Subject: deep\r\n";
        for (int i = 0; i < 2000; ++i)
            m += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                 std::to_string(i) + "\r\n";
        return m + "Content-Type: text/html\r\n\r\n<p>bottom</p>\r\n";
    }();
    // The inputs are empty data, NUL bytes, broken encoded words, addresses and date with an empty
    // boundary, text that is not base64 under an unknown charset, the deep nesting, and 1 MiB of
    // 0xFF.
    const std::vector<std::string> inputs = {
        "",
        std::string("\0\0\0\0", 4),
        "Subject: =?utf-8?B?////?= =?bogus?Q?x?=\r\nFrom: <<<@>>>\r\nTo: ,,,;;;\r\nDate: 99 Foo 99999 99:99:99\r\n"
        "Content-Type: multipart/alternative; boundary=\r\n\r\n--\r\nContent-Type: text/html\r\n",
        "Content-Type: text/html; charset=\"x-unknown\"\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!not base64!!!",
        deep,
        std::string(1 << 20, '\xFF'),
    };
    for (const auto& input : inputs) {
        TQuinotesDropTarget target;
        TMemoryDataObject data;
        data.Set(ClipFormat::Rfc822, input);
        const bool converted = target.GetDataFromDataObject(data);
        // Either a note with its header table or nothing at all.
        if (converted)
            EXPECT_EQ(U8(target.HTML()).rfind("<table width=\"99%\" border=\"0\">", 0), 0u);
        else
            EXPECT_TRUE(target.HTML().empty());
    }
    TQuinotesDropTarget target;
    TMemoryDataObject large;
    // 50 MiB of 'x' gets CRLF at offsets 76, 154, 232 and so on, so every line holds 76 characters
    // followed by CRLF.
    std::string body(50u << 20, 'x');
    for (std::size_t i = 76; i < body.size(); i += 78)
        body.replace(i, 2, "\r\n");
    large.Set(ClipFormat::Rfc822, "Subject: large\r\nContent-Type: text/html\r\n\r\n<p>" + body + "</p>\r\n");
    EXPECT_TRUE(target.GetDataFromDataObject(large));
    // Only a body kept whole, plus the header table, can make the HTML longer than 50 MiB.
    EXPECT_GT(target.HTML().size(), 50u << 20);

    TMemoryDataObject junk;
    // The loop above accepts either outcome for this input; here it must be an outright false.
    junk.Set(ClipFormat::Rfc822, std::string(1 << 20, '\xFF'));
    EXPECT_FALSE(target.GetDataFromDataObject(junk));
}

} // namespace
