/*
 * Tests how TQuinotesDropTarget turns the X targets that a drag or the clipboard offers into HTML,
 * feeding it through a TSnapshotSource wrapped in a TTargetDataObject. A table of offers checks
 * the HTML each one gives, reading it back both as UTF-8 through TakeHTML and as UTF-16 through
 * HTML(). A parameterised suite drops data files by file URI and checks which are accepted and
 * what HTML they give. Further tests cover GetDataFromFile on mail files and CheckValidFormats
 * during drag motion, when only target names are known.
 */
#include "TestEnvironment.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "core/ReportUtils.h"

#include <gtest/gtest.h>

#include <glib.h>

namespace {

std::string U8(const std::u16string& wide)
{
    return ReportUtils::WideStringToURF8(wide);
}

// Writes each UTF-16 code unit as its low byte, then its high byte, with no byte order mark: "A"
// becomes the two bytes 'A', 0.
std::string Utf16Le(const std::string& utf8)
{
    const std::u16string wide = ReportUtils::UTF8ToWideString(utf8);
    std::string bytes;
    for (const char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string FileUri(const std::filesystem::path& path)
{
    // The URI is copied into a std::string so that the GLib-allocated one can be freed with
    // g_free.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

std::filesystem::path DataFile(const std::string& name)
{
    // Data files are found relative to the source tree, so the tests do not depend on the working
    // directory.
    return TestEnvironment::SourceDir() / "tests/data/droptarget" / name;
}

class TargetMappingTest : public ::testing::Test {
protected:
    // Each fetch wraps the source in a new data object, so the same source can be fetched more
    // than once.
    bool Fetch(TSnapshotSource& source)
    {
        TTargetDataObject dataObject(source);
        return target.GetDataFromDataObject(dataObject);
    }
    TQuinotesDropTarget target;
};

// What each X target a program offers turns into: a table of real offers and the HTML they give.
TEST_F(TargetMappingTest, EachOfferedTargetGivesItsHtml)
{
    const std::string chromium = "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
                                 "<span style=\"color: rgb(0, 0, 0);\">Grüße</span>";
    // This case is offered with the bytes FF FE prepended before its UTF-16LE encoding.
    const std::string utf16 =
        "<html><body>\n<!--StartFragment--><b>\xC3\xA9t\xC3\xA9</b><!--EndFragment-->\n</body>\n</html>";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> offers;
        std::string html;
        // nullptr skips the URL check; the empty string in one case checks that no URL was found.
        const char* url; // checked where given
    } cases[] = {
        // Firefox offers a dragged link's address and title as UTF-16 text/x-moz-url.
        {"Firefox link",
         {{"text/x-moz-url", Utf16Le("https://www.debian.org/\nDebian \xE2\x80\x94 The Universal OS")},
          {"text/plain", "https://www.debian.org/"}},
         "<A HREF=\"https://www.debian.org/\">Debian \xE2\x80\x94 The Universal OS</A>",
         nullptr},
        {"Netscape address without a title",
         {{"_NETSCAPE_URL", "http://n.test/page"}},
         "<A HREF=\"http://n.test/page\">http://n.test/page</A>",
         nullptr},
        {"URI list: its first web entry",
         {{"text/uri-list", "# a comment\r\nfile:///tmp/x.pdf\r\nhttps://first.test/\r\nhttps://second.test/\r\n"}},
         "<A HREF=\"https://first.test/\"></A>",
         nullptr},
        {"Linux text lines become breaks",
         {{"UTF8_STRING", "one\ntwo\rthree\r\nfour"}},
         "one<BR>two<BR>three<BR>four",
         nullptr},
        // Chromium on Linux puts the fragment on the clipboard as text/html after a charset declaration.
        {"Chromium clipboard HTML is used whole",
         {{"text/html", chromium}, {"text/plain;charset=utf-8", "Grüße"}},
         chromium,
         ""},
        {"UTF-16 clipboard HTML is decoded", {{"text/html", "\xFF\xFE" + Utf16Le(utf16)}}, utf16, nullptr},
        {"Windows-style HTML Format wins over text/html",
         {{"text/html", "<p>plain</p>"},
          {"HTML Format", "StartFragment:60\r\nEndFragment:71\r\nSourceURL:http://w.test/\r\n<p>frag</p>"}},
         "<p>frag</p>",
         "http://w.test/"},
        // A bookmark's bytes are kept as they came, malformed ones as U+FFFD.
        {"Malformed bytes are read as U+FFFD",
         {{"Netscape Bookmark", "caf\xE9 \xC3"}},
         "caf\xEF\xBF\xBD \xEF\xBF\xBD",
         nullptr},
    };
    // The target is shared by every case, so the TakeHTML calls also show that no case's HTML is
    // carried into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSnapshotSource source;
        for (const auto& [name, bytes] : c.offers)
            source.Add(name, bytes);
        // Taken as UTF-8, then asked for as UTF-16 (which made it) and taken again: the same text.
        ASSERT_TRUE(Fetch(source));
        // TakeHTML hands back the HTML as UTF-8 and leaves HTML() empty, as the next check
        // requires.
        EXPECT_EQ(target.TakeHTML(), c.html);
        EXPECT_TRUE(target.HTML().empty());
        // The second fetch from the unchanged source must give the same HTML, this time read
        // through HTML() before it is taken.
        ASSERT_TRUE(Fetch(source));
        EXPECT_EQ(U8(target.HTML()), c.html);
        EXPECT_EQ(target.TakeHTML(), c.html);
        if (c.url)
            EXPECT_EQ(U8(target.URL()), c.url);
    }
}

struct DroppedFileCase {
    const char* file;
    bool accepted;
    const char* expected; // part of the HTML
    bool present = true;  // the file is there: only the missing-file row names none
};

class DroppedFileTest : public TargetMappingTest, public ::testing::WithParamInterface<DroppedFileCase> {};

TEST_P(DroppedFileTest, FileFormatFollowsTheExtension)
{
    const auto& c = GetParam();
    // Guards the data set itself: every row's file exists except the one marked not present.
    ASSERT_EQ(std::filesystem::exists(DataFile(c.file)), c.present) << c.file;
    TSnapshotSource source;
    // The list ends in CRLF, as a uri-list does.
    source.Add("text/uri-list", FileUri(DataFile(c.file)) + "\r\n");
    EXPECT_EQ(Fetch(source), c.accepted);
    if (c.accepted) {
        // Only a part is checked, because a whole converted file is far longer than the expected
        // snippet.
        EXPECT_NE(U8(target.HTML()).find(c.expected), std::string::npos) << U8(target.HTML());
    }
}

// Rows are named by their index, since file paths contain characters that test names may not.
INSTANTIATE_TEST_SUITE_P(
    Files, DroppedFileTest,
    ::testing::Values(
        DroppedFileCase{"mail/thunderbird-alternative.eml", true, "I <b>am</b> HTML!"},
        DroppedFileCase{"rtf/format-corpus-testRTF.rtf", true, "Sluwe Sjaantje sloeg de slome slager"},
        DroppedFileCase{"html/libffi-introduction.html", true,
                        "<title>Introduction (libffi: the portable foreign function interface library)</title>"},
        DroppedFileCase{"text/bsd-license.txt", true,
                        "Redistribution and use in source and binary forms, with or without<BR>modification"},
        DroppedFileCase{"README.md", false, ""}, DroppedFileCase{"mail/missing-file.eml", false, "", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FileContentTest, CommandLineFileGivesContentAndTitle)
{
    TQuinotesDropTarget target;
    ASSERT_TRUE(target.GetDataFromFile(DataFile("mail/thunderbird-sample07.eml")));
    EXPECT_EQ(U8(target.Title()), "Default content-types");
    EXPECT_NE(U8(target.HTML()).find("<b>Die Hasen</b>"), std::string::npos);
    EXPECT_TRUE(target.IsHTML());
    // This file is refused, yet the title is still expected to be filled from the message.
    EXPECT_FALSE(target.GetDataFromFile(DataFile("mail/thunderbird-sample01.eml")));
    EXPECT_EQ(U8(target.Title()), "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xAC\xCE\xB2\xCE\xB7\xCF\x84\xCE\xBF");
}

TEST(DragMotionTest, FilesAreAcceptedBeforeTheirNamesAreKnown)
{
    // While a drag moves, only target names are known; the dropped list decides later.
    TQuinotesDropTarget target;
    TSnapshotSource names;
    // Only the target name is added, with no bytes, as during drag motion.
    names.Add("text/uri-list");
    TTargetDataObject dataObject(names);
    // A uri-list is accepted on its name alone; a colour target is not.
    EXPECT_TRUE(target.CheckValidFormats(dataObject));
    TSnapshotSource other;
    other.Add("application/x-color");
    TTargetDataObject otherObject(other);
    EXPECT_FALSE(target.CheckValidFormats(otherObject));
}

} // namespace
