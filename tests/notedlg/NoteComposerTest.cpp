#include "capture/note/NoteComposer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace NoteComposer;

TEST(NoteComposer, AppendRulesByMode)
{
    struct Case {
        int mode;
        const char* prev;
        const char* next;
        bool appends;
    };
    const Case cases[] = {
        {AppendPerServer, "http://WWW.SERVER/a/one.html", "http://server/b/two.html", true},
        {AppendPerPage, "http://WWW.SERVER/a/one.html", "http://server/b/two.html", false},
        {AppendPerPage, "http://server/A.html", "HTTP://SERVER/a.html", true},
        {AppendPerServer, "http://one.test/", "http://two.test/", false},
        {AppendAlways, "http://one.test/", "http://two.test/", true},
        {DoNotAppend, "http://one.test/", "http://one.test/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModeAppends(c.mode, c.prev, c.next), c.appends) << c.mode << " " << c.prev << " " << c.next;
}

TEST(NoteComposer, PreviousBodyIsCutFromTheSavedNote)
{
    const auto store = TestEnvironment::Root() / "store/";
    TestEnvironment::WriteFile(store / "Travel/Trip.html",
                               "<!--x-->\r\n<HTML><BODY>\r\nold <b>text</b>\r\n</BODY></HTML>");
    PreviousNote prev{store.string() + "/", "Travel", "Trip", "http://a.test/"};
    EXPECT_EQ(PreviousBody(prev), "\r\nold <b>text</b>\r\n<BR>");
    EXPECT_EQ(prev.title, "Trip");

    PreviousNote gone{store.string() + "/", "Travel", "Deleted", "http://a.test/"};
    EXPECT_EQ(PreviousBody(gone), "");
    EXPECT_EQ(gone.title, "");
    EXPECT_EQ(gone.folder, "");
}

TEST(NoteComposer, PreviousImagesLoadFromTheirAbsolutePlace)
{
    // As addresses: the shown page's base is the captured page's, never the disk.
    PreviousNote prev{"/s/", "Travel", "Trip", ""};
    EXPECT_EQ(WithAbsolutePreviousImages(R"(<img SRC="trip.files\a.jpg"><img src="Trip.files/b.png">)", prev),
              R"(<img src="file:///s/Travel/Trip.files/a.jpg"><img src="file:///s/Travel/Trip.files/b.png">)");
    // A title that an address would cut short, in the encoded form notes now hold and the plain one.
    PreviousNote hash{"/s/", "Travel", "C# tips", ""};
    EXPECT_EQ(
        WithAbsolutePreviousImages(R"(<img src="C%23 tips.files/a.gif"><img src="C# tips.files/b.gif">)", hash),
        R"(<img src="file:///s/Travel/C%23%20tips.files/a.gif"><img src="file:///s/Travel/C%23%20tips.files/b.gif">)");
}

TEST(NoteComposer, TitleProposal)
{
    const std::string thirty = "A short capture of thirty ch.";
    EXPECT_EQ(ProposeTitle(thirty), thirty);
    // 80 characters: cut at the last blank between positions 10 and 50.
    const std::string eighty = "Researchers found that the migration of birds depends on the weather conditions.";
    ASSERT_EQ(eighty.size(), 80u);
    EXPECT_EQ(ProposeTitle(eighty), "Researchers found that the migration of birds");
    EXPECT_EQ(ProposeTitle(std::string(60, 'x')), std::string(50, 'x')) << "no blank: keeps 50";
    EXPECT_EQ(ProposeTitle("??? // *** <>"), "New note");
    EXPECT_EQ(ProposeTitle(""), "New note");
    EXPECT_EQ(ProposeTitle("Line one\r\nline   two & more"), "Line one line two more");
    // Counted in characters: 60 Cyrillic letters keep 50 of them, none cut in half.
    std::string cyrillic;
    for (int i = 0; i < 60; ++i)
        cyrillic += "\xD0\x96";
    EXPECT_EQ(ProposeTitle(cyrillic).size(), 100u);
}

TEST(NoteComposer, ViewsAndShownPage)
{
    EXPECT_EQ(PlainTextView("one\r\ntwo"), "one\n<BR>\ntwo");
    const std::vector<HtmlLinkedElement> images = {
        {"http://a/x.png", "<img src=\"x.png\">"},
        {"http://a/y.png", "<img src=\"y.png\">"},
        {"http://a/x.png", "<img src=\"x.png\" alt=again>"},
        {"http://a/x.png", "<img src=\"x.png\">"},
    };
    EXPECT_EQ(ImagesOnlyView(images), "<TABLE CELLSPACING=5>\r\n<TR><TD><img src=\"x.png\"></TR></TD>\r\n"
                                      "<TR><TD><img src=\"y.png\"></TR></TD>\r\n</TABLE>");
    EXPECT_EQ(ImagesOnlyView({}), "<TABLE CELLSPACING=5>\r\n</TABLE>");
    EXPECT_EQ(ShownPage("T", "", "http://b/", "<p>x</p>"),
              "<HTML><HEAD><TITLE>T</TITLE><meta http-equiv=Content-Type content=\"text/html; charset=unicode\">"
              "<BASE TARGET=\"_TOP\"><BASE HREF=\"http://b/\"></HEAD><BODY><p>x</p></BODY></HTML>");
    EXPECT_EQ(ShownPage("T", "koi8-r", "", "x").find("BASE HREF"), std::string::npos);
}

// The page's title, charset and address are values, whatever they hold: nothing in them becomes an
// element of the shown (and later saved) page.
TEST(NoteComposer, ShownPageEscapesThePagesFacts)
{
    const std::string page = ShownPage("</TITLE><img src=q onerror=alert(1)>", "x\"><img src=q onerror=alert(2)>",
                                       "http://h.test/\"><img src=q onerror=alert(3)>", "<p>body</p>");
    EXPECT_EQ(page.find("<img"), std::string::npos) << page;
    EXPECT_NE(page.find("<TITLE>&lt;/TITLE&gt;&lt;img src=q onerror=alert(1)&gt;</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("charset=x&quot;&gt;&lt;img"), std::string::npos);
    EXPECT_NE(page.find("<BASE HREF=\"http://h.test/&quot;&gt;&lt;img"), std::string::npos);
    // The text handed over is UTF-8: a charset in which markup is no ASCII is not named for it.
    EXPECT_NE(ShownPage("T", "utf-7", "", "x").find("charset=utf-8\""), std::string::npos);
}
