#include "QuinotesDropTarget.h"
#include "ReportUtils.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <glib.h>

namespace {

std::string U8(const std::u16string& wide)
{
    return ReportUtils::WideStringToURF8(wide);
}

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
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

std::filesystem::path DataFile(const std::string& name)
{
    return TestEnvironment::SourceDir() / "tests/data/droptarget" / name;
}

class TargetMappingTest : public ::testing::Test {
protected:
    bool Fetch(TSnapshotSource& source)
    {
        TTargetDataObject dataObject(source);
        return target.GetDataFromDataObject(dataObject);
    }
    TQuinotesDropTarget target;
};

TEST_F(TargetMappingTest, FirefoxLinkDragGivesTheTitledLink)
{
    // Firefox offers a dragged link's address and title as UTF-16 text/x-moz-url.
    TSnapshotSource source;
    source.Add("text/x-moz-url", Utf16Le("https://www.debian.org/\nDebian \xE2\x80\x94 The Universal OS"));
    source.Add("text/plain", "https://www.debian.org/");
    ASSERT_TRUE(Fetch(source));
    EXPECT_EQ(U8(target.HTML()), "<A HREF=\"https://www.debian.org/\">Debian \xE2\x80\x94 The Universal OS</A>");
}

TEST_F(TargetMappingTest, NetscapeUrlWithoutTitleGivesTheAddressAsText)
{
    TSnapshotSource source;
    source.Add("_NETSCAPE_URL", "http://n.test/page");
    ASSERT_TRUE(Fetch(source));
    EXPECT_EQ(U8(target.HTML()), "<A HREF=\"http://n.test/page\">http://n.test/page</A>");
}

TEST_F(TargetMappingTest, UriListGivesItsFirstWebEntry)
{
    TSnapshotSource source;
    source.Add("text/uri-list", "# a comment\r\nfile:///tmp/x.pdf\r\nhttps://first.test/\r\nhttps://second.test/\r\n");
    ASSERT_TRUE(Fetch(source));
    EXPECT_EQ(U8(target.HTML()), "<A HREF=\"https://first.test/\"></A>");
}

TEST_F(TargetMappingTest, LinuxTextLinesBecomeBreaks)
{
    TSnapshotSource source;
    source.Add("UTF8_STRING", "one\ntwo\rthree\r\nfour");
    ASSERT_TRUE(Fetch(source));
    EXPECT_EQ(U8(target.HTML()), "one<BR>two<BR>three<BR>four");
}

TEST_F(TargetMappingTest, ChromiumClipboardHtmlIsUsedWhole)
{
    // Chromium on Linux puts the fragment on the clipboard as text/html after a charset declaration.
    const std::string html = "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
                             "<span style=\"color: rgb(0, 0, 0);\">Grüße</span>";
    TSnapshotSource source;
    source.Add("text/html", html);
    source.Add("text/plain;charset=utf-8", "Grüße");
    ASSERT_TRUE(Fetch(source));
    EXPECT_EQ(U8(target.HTML()), html);
    EXPECT_TRUE(target.URL().empty());
}

TEST_F(TargetMappingTest, Utf16ClipboardHtmlIsDecoded)
{
    const std::string html = "<html><body>\n<!--StartFragment--><b>\xC3\xA9t\xC3\xA9</b><!--EndFragment-->\n</body>\n</html>";
    TSnapshotSource source;
    source.Add("text/html", "\xFF\xFE" + Utf16Le(html));
    ASSERT_TRUE(Fetch(source));
    EXPECT_EQ(U8(target.HTML()), html);
}

TEST_F(TargetMappingTest, WindowsStyleHtmlFormatTargetWinsOverTextHtml)
{
    TSnapshotSource source;
    source.Add("text/html", "<p>plain</p>");
    source.Add("HTML Format", "StartFragment:60\r\nEndFragment:71\r\nSourceURL:http://w.test/\r\n<p>frag</p>");
    ASSERT_TRUE(Fetch(source));
    EXPECT_EQ(U8(target.HTML()), "<p>frag</p>");
    EXPECT_EQ(U8(target.URL()), "http://w.test/");
}

struct DroppedFileCase {
    const char* file;
    bool accepted;
    const char* expected; // part of the HTML
};

class DroppedFileTest : public TargetMappingTest, public ::testing::WithParamInterface<DroppedFileCase> {};

TEST_P(DroppedFileTest, FileFormatFollowsTheExtension)
{
    const auto& c = GetParam();
    TSnapshotSource source;
    source.Add("text/uri-list", FileUri(DataFile(c.file)) + "\r\n");
    EXPECT_EQ(Fetch(source), c.accepted);
    if (c.accepted) {
        EXPECT_NE(U8(target.HTML()).find(c.expected), std::string::npos) << U8(target.HTML());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DroppedFileTest,
    ::testing::Values(DroppedFileCase{"mail/thunderbird-alternative.eml", true, "I <b>am</b> HTML!"},
                      DroppedFileCase{"rtf/format-corpus-testRTF.rtf", true, "Sluwe Sjaantje sloeg de slome slager"},
                      DroppedFileCase{"html/libffi-introduction.html", true, "<title>Introduction (libffi: the portable foreign function interface library)</title>"},
                      DroppedFileCase{"text/bsd-license.txt", true, "Redistribution and use in source and binary forms, with or without<BR>modification"},
                      DroppedFileCase{"README", false, ""},
                      DroppedFileCase{"mail/missing-file.eml", false, ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FileContentTest, CommandLineFileGivesContentAndTitle)
{
    TQuinotesDropTarget target;
    ASSERT_TRUE(target.GetDataFromFile(DataFile("mail/thunderbird-sample07.eml")));
    EXPECT_EQ(U8(target.Title()), "Default content-types");
    EXPECT_NE(U8(target.HTML()).find("<b>Die Hasen</b>"), std::string::npos);
    EXPECT_TRUE(target.IsHTML());
    EXPECT_FALSE(target.GetDataFromFile(DataFile("mail/thunderbird-sample01.eml")));
    EXPECT_EQ(U8(target.Title()), "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xAC\xCE\xB2\xCE\xB7\xCF\x84\xCE\xBF");
}

TEST(DragMotionTest, FilesAreAcceptedBeforeTheirNamesAreKnown)
{
    // While a drag moves, only target names are known; the dropped list decides later.
    TQuinotesDropTarget target;
    TSnapshotSource names;
    names.Add("text/uri-list");
    TTargetDataObject dataObject(names);
    EXPECT_TRUE(target.CheckValidFormats(dataObject));
    TSnapshotSource other;
    other.Add("application/x-color");
    TTargetDataObject otherObject(other);
    EXPECT_FALSE(target.CheckValidFormats(otherObject));
}

// ---- the GTK clipboard

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No accessibility bus runs under Xvfb; without the bridge GTK does not try to reach one.
        g_setenv("NO_AT_BRIDGE", "1", FALSE);
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
    }

    struct Offer {
        std::vector<std::pair<std::string, std::string>> targets;
    };

    // Puts the targets on the CLIPBOARD selection as a program would, owned by this process.
    static void Put(Offer* offer)
    {
        std::vector<GtkTargetEntry> entries;
        for (std::size_t i = 0; i < offer->targets.size(); ++i)
            entries.push_back({const_cast<gchar*>(offer->targets[i].first.c_str()), 0, static_cast<guint>(i)});
        gtk_clipboard_set_with_data(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), entries.data(), static_cast<guint>(entries.size()),
            [](GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
                const auto& [name, bytes] = static_cast<Offer*>(data)->targets[info];
                gtk_selection_data_set(selection, gdk_atom_intern(name.c_str(), FALSE), 8,
                                       reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
            },
            nullptr, offer);
    }
};

TEST_F(ClipboardTest, HtmlOnTheClipboardIsTakenBeforeText)
{
    Offer offer{{{"text/plain;charset=utf-8", "text"}, {"text/html", "<p>from the <b>clipboard</b></p>"}}};
    Put(&offer);
    TQuinotesDropTarget target;
    EXPECT_TRUE(target.ClipbardCheckValidFormats());
    ASSERT_TRUE(target.ClipboardGetData());
    EXPECT_EQ(U8(target.HTML()), "<p>from the <b>clipboard</b></p>");
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

TEST_F(ClipboardTest, ClipboardWithoutAcceptedFormatsIsRefused)
{
    Offer offer{{{"image/png", "\x89PNG"}}};
    Put(&offer);
    TQuinotesDropTarget target;
    EXPECT_FALSE(target.ClipbardCheckValidFormats());
    EXPECT_FALSE(target.ClipboardGetData());
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

} // namespace
