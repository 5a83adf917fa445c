/*
 * Exercises WebKitDocument against a live WebKit view in an offscreen window, with pages served by
 * a loopback HTTP server or loaded from files. It covers page facts, charsets, head style sheets
 * compared with OfflineDocument, selection marking, editing commands, script time-outs and
 * printing through PagePrinter. The fixture builds a fresh window, view and document for every
 * test and tears them down in reverse order. Load waits until the view has finished loading before
 * the document is queried. PrintToPdf and TextObjects turn a print into a count of PDF text
 * objects, so header and footer output can be compared.
 */
#include "platform/webdoc/WebKitDocument.h"
#include "GuiTestKit.h"
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/webdoc/PagePrinter.h"
#include "platform/webdoc/WebViews.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {
// Pages and their pictures come from a server of the test's own: nothing is looked up outside.
const LoopbackServer& Server()
{
    // A function-local static starts the server once, on first use, and shares it among all tests
    // of the process.
    static const LoopbackServer server = LoopbackServer::Http();
    return server;
}

class WebKitDocumentTest : public ::testing::Test {
protected:
    // Runs once for the suite, before any view is created.
    static void SetUpTestSuite() { TestEnvironment::UseWebKit(); }

    void SetUp() override
    {
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        ASSERT_TRUE(Server().Available()) << "the loopback HTTP server did not start";
        m_window = gtk_offscreen_window_new();
        m_view = WebViews::Create();
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        gtk_widget_show_all(m_window);
        // The document keeps the view and a ten-second limit for each script it runs in it.
        m_doc = std::make_unique<WebKitDocument>(m_view, std::chrono::seconds(10));
    }

    void TearDown() override
    {
        // The document goes first, because destroying the window also destroys the view the
        // document uses.
        m_doc.reset();
        if (m_window)
            gtk_widget_destroy(m_window);
    }

    // The default base puts relative addresses under /dir/ of the local server, which the expected
    // URLs below rely on.
    void Load(const std::string& html, const std::string& base = Server().Url("/dir/page.html"))
    {
        ASSERT_TRUE(WebViews::LoadHtmlAndWait(m_view, html, base));
    }

    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<WebKitDocument> m_doc;
};

std::string Page()
{
    // The script would retitle the page if scripts ran. The images and links are relative,
    // absolute and an area fragment, to check how each kind is resolved.
    return R"(<html><head><title>Trip &amp; Notes</title></head><body>
<h1>Heading</h1><p>First <b>bold</b> line<br>second line</p>
<img src="pics/a.png" alt="a"><a href="../other.html">link</a><area href="#x">
<div><img src=")" +
           Server().Url("/elsewhere/b.jpg") +
           R"("></div><script>document.title = 'changed';</script>
</body></html>)";
}
// Prints the view to a PDF file; empty when printing failed.
std::string PrintToPdf(WebKitWebView* view, const std::string& name, const PagePrinter::Layout& layout)
{
    const auto pdf = TestEnvironment::TestDir() / name;
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    const std::string uri = "file://" + pdf.string();
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
    // Printing goes to a PDF file through GTK's Print to File printer; the settings are released
    // right after, whatever the outcome.
    const bool printed = PagePrinter::Print(view, nullptr, false, layout, settings);
    g_object_unref(settings);
    return printed ? TestEnvironment::ReadFile(pdf) : std::string();
}
// The text objects ("BT" ... "ET") a PDF draws, counted in its streams, inflated where compressed.
int TextObjects(const std::string& pdf)
{
    int count = 0;
    for (std::size_t at = 0; (at = pdf.find("stream\n", at)) != std::string::npos;) {
        // Skips the seven bytes of "stream\n" to reach the start of the stream data.
        const std::size_t begin = at + 7;
        const std::size_t end = pdf.find("endstream", begin);
        if (end == std::string::npos)
            break;
        std::string content = pdf.substr(begin, end - begin);
        // Each stream gets a fresh zlib inflater. An uncompressed stream makes it fail or produce
        // nothing, and then the raw bytes are searched instead.
        GZlibDecompressor* inflater = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB);
        std::string inflated;
        std::size_t read = 0;
        for (;;) {
            char out[65536];
            gsize in = 0, written = 0;
            const GConverterResult result =
                g_converter_convert(G_CONVERTER(inflater), content.data() + read, content.size() - read, out,
                                    sizeof out, G_CONVERTER_INPUT_AT_END, &in, &written, nullptr);
            read += in;
            inflated.append(out, written);
            // Stops when the stream is fully inflated, on an error, or when a pass neither
            // consumes nor produces bytes, which would otherwise loop forever.
            if (result == G_CONVERTER_FINISHED || result == G_CONVERTER_ERROR || (in == 0 && written == 0))
                break;
        }
        g_object_unref(inflater);
        if (!inflated.empty())
            content = inflated;
        // Advancing by 3 leaves the newline after BT in place so it can start the next match:
        // "\nBT\nBT\n" counts 2.
        for (std::size_t bt = 0; (bt = content.find("\nBT\n", bt)) != std::string::npos; bt += 3)
            ++count;
        // The search for the next stream resumes at the endstream that closed this one.
        at = end;
    }
    return count;
}
} // namespace

TEST_F(WebKitDocumentTest, ReadsThePageFacts)
{
    Load(Page());
    EXPECT_EQ(m_doc->LocationHref(), Server().Url("/dir/page.html"));
    // The & in the title arrives decoded from its entity, and the script that would change the
    // title never ran.
    EXPECT_EQ(m_doc->Title(), "Trip & Notes") << "page scripts must not run";
    EXPECT_EQ(m_doc->Charset(), "utf-8");
    EXPECT_EQ(m_doc->ImgTagCount(), 2);

    const auto images = m_doc->Images();
    ASSERT_EQ(images.size(), 2u);
    // pics/a.png resolves against /dir/page.html to /dir/pics/a.png, ../other.html climbs to
    // /other.html, and the area's #x stays on the page itself.
    EXPECT_EQ(images[0].url, Server().Url("/dir/pics/a.png"));
    EXPECT_EQ(images[0].outerHtml, R"(<img src="pics/a.png" alt="a">)");
    EXPECT_EQ(images[1].url, Server().Url("/elsewhere/b.jpg"));

    const auto links = m_doc->Links();
    // The area element counts as a link alongside the anchor.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, Server().Url("/other.html"));
    EXPECT_EQ(links[1].url, Server().Url("/dir/page.html#x"));

    const std::string text = m_doc->BodyInnerText();
    // Inner text ends the <br> line with CRLF, and the script's text is not part of it.
    EXPECT_NE(text.find("First bold line\r\nsecond line"), std::string::npos) << text;
    EXPECT_EQ(text.find("changed"), std::string::npos);

    const auto children = m_doc->BodyChildren();
    // Only the first two children are checked by name; the rest only need to be present.
    ASSERT_GE(children.size(), 4u);
    EXPECT_EQ(children[0].tagName, "H1");
    EXPECT_EQ(children[0].innerText, "Heading");
    EXPECT_EQ(children[1].tagName, "P");
    EXPECT_NE(m_doc->BodyInnerHtml().find("<b>bold</b>"), std::string::npos);
}

TEST_F(WebKitDocumentTest, CharsetOfALocalPageComesFromItsMeta)
{
    // A file address is used, so the only charset hint is the page's own meta element.
    const auto file = TestEnvironment::TestDir() / "cyr.html";
    // "Привет" in windows-1251.
    TestEnvironment::WriteFile(
        file, "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
              "charset=windows-1251\"><title>\xCF\xF0\xE8\xE2\xE5\xF2</title></head><body>x</body></html>");
    ASSERT_TRUE(WebViews::LoadUriAndWait(m_view, "file://" + file.string()));
    EXPECT_EQ(m_doc->Charset(), "windows-1251");
    // The title comes back converted to UTF-8 from the declared single-byte charset.
    EXPECT_EQ(m_doc->Title(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

// The head's style sheets read through the DOM come out as the offline reading of the same page gives
// them, so that the saver treats both alike.
TEST_F(WebKitDocumentTest, HeadStylesOfRealPagesAsTheOfflineReadingGivesThem)
{
    const auto data = TestEnvironment::SourceDir() / "tests/data/capture";
    auto site = LoopbackServer::Site(data.string());
    ASSERT_TRUE(site.Available());
    const struct {
        const char* path;
        std::vector<std::string> sheets;
    } pages[] = {
        {"/cmake/command/break.html", {"/cmake/_static/pygments.css", "/cmake/_static/cmake.css"}},
        {"/valgrind/quick-start.html", {"/valgrind/vg_basic.css"}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.path);
        const std::string url = site.Url(page.path);
        ASSERT_TRUE(WebViews::LoadUriAndWait(m_view, url));
        std::string expected;
        for (const std::string& sheet : page.sheets)
            expected += "<link rel=\"stylesheet\" href=\"" + site.Url(sheet) + "\">\n";
        EXPECT_EQ(m_doc->HeadStyles(), expected);
        // page.path + 1 drops the leading slash so the path joins under the data folder; the
        // offline reading gets the same address as its base.
        EXPECT_EQ(OfflineDocument::FromString(TestEnvironment::ReadFile(data / (page.path + 1)), url)->HeadStyles(),
                  expected);
    }
}

TEST_F(WebKitDocumentTest, HeadStylesTakeSheetsAndStyleElementsOfTheHeadOnly)
{
    const std::string page = R"page(<html><head><base href="http://cdn.example.org/v2/">
<link rel="stylesheet" href="a.css?x=1&amp;y=2" media="screen and (min-width: 40em)">
<LINK REL="Alternate StyleSheet" href="alt.css"><link rel="icon" href="i.ico"><link rel="stylesheet" href="">
<style media="print">p::before { content: "<&>" }</style><script>var s = "<style>";</script>
<link rel="preload stylesheet" href="/b.css"></head>
<body><link rel="stylesheet" href="body.css"><style>p { color: red }</style><p>x</p></body></html>)page";
    Load(page);
    // Of the head's links, only stylesheet ones with a non-empty address remain, resolved against
    // the base element. The alternate sheet, the icon and the empty href are left out, "preload
    // stylesheet" counts, and /b.css goes to the host root. Style elements keep their text as
    // written, while the script's string and everything in the body are ignored.
    const std::string expected = "<link rel=\"stylesheet\" href=\"http://cdn.example.org/v2/a.css?x=1&amp;y=2\" "
                                 "media=\"screen and (min-width: 40em)\">\n"
                                 "<style media=\"print\">p::before { content: \"<&>\" }</style>\n"
                                 "<link rel=\"stylesheet\" href=\"http://cdn.example.org/b.css\">\n";
    EXPECT_EQ(m_doc->HeadStyles(), expected);
    EXPECT_EQ(OfflineDocument::FromString(page, Server().Url("/dir/page.html"))->HeadStyles(), expected);

    // A page without a head of its own gives an empty string rather than a failure.
    Load("<html><body><p>no head of its own</p></body></html>");
    EXPECT_EQ(m_doc->HeadStyles(), "");
}

TEST_F(WebKitDocumentTest, SelectionMarkingAndClearing)
{
    Load("<html><body><p id=p>Mark these words</p></body></html>");
    // Nothing is selected right after loading.
    EXPECT_EQ(m_doc->SelectionHtml(), "");
    ASSERT_TRUE(m_doc->Exec(HtmlDocument::CmdSelectAll));
    EXPECT_NE(m_doc->SelectionHtml().find("Mark these words"), std::string::npos);
    EXPECT_EQ(m_doc->SelectionText(), "Mark these words");

    // Colours are given as hex and come back in the markup as rgb() values, which are checked
    // after clearing.
    EXPECT_TRUE(m_doc->Exec(HtmlDocument::CmdForeColor, "0000FF"));
    EXPECT_TRUE(m_doc->Exec(HtmlDocument::CmdBackColor, "FFFF00"));
    EXPECT_TRUE(m_doc->Exec(HtmlDocument::CmdClearSelection));
    EXPECT_EQ(m_doc->SelectionText(), "");
    EXPECT_FALSE(m_doc->DesignMode()) << "marking leaves a read-only page read-only";

    const std::string html = m_doc->BodyInnerHtml();
    EXPECT_NE(html.find("rgb(255, 255, 0)"), std::string::npos) << html;
    EXPECT_NE(html.find("rgb(0, 0, 255)"), std::string::npos) << html;
    // Colour commands need a selection, so after clearing they report failure; an unknown command
    // number fails too.
    EXPECT_FALSE(m_doc->Exec(HtmlDocument::CmdForeColor, "FF0000")) << "nothing selected any more";
    EXPECT_FALSE(m_doc->Exec(9999));
}

TEST_F(WebKitDocumentTest, EditingCommandsInDesignMode)
{
    Load("<html><body><p>plain text</p></body></html>");
    ASSERT_TRUE(m_doc->SetDesignMode(true));
    EXPECT_TRUE(m_doc->DesignMode());
    ASSERT_TRUE(m_doc->Exec(HtmlDocument::CmdSelectAll));
    // Design mode must be on for editing commands. QueryCommandValue gives the state as the
    // strings "true" and "false".
    EXPECT_TRUE(m_doc->QueryCommandSupported("Bold"));
    EXPECT_EQ(m_doc->QueryCommandValue("Bold"), "false");
    EXPECT_TRUE(m_doc->ExecCommand("Bold", ""));
    EXPECT_EQ(m_doc->QueryCommandValue("Bold"), "true");
    EXPECT_NE(m_doc->BodyInnerHtml().find("<b>plain text</b>"), std::string::npos);
    // Quotes and script breakers in values stay inside the string they were put in.
    EXPECT_FALSE(m_doc->ExecCommand("x\"); document.body.innerHTML = ('", ""));
    EXPECT_NE(m_doc->BodyInnerHtml().find("plain text"), std::string::npos);
    ASSERT_TRUE(m_doc->SetDesignMode(false));
    EXPECT_FALSE(m_doc->DesignMode());
}

TEST_F(WebKitDocumentTest, AScriptThatNeverAnswersTimesOut)
{
    Load("<html><body>x</body></html>");
    // The promise never settles: only the caller's time-out ends the wait.
    WebKitDocument impatient(m_view, std::chrono::milliseconds(300));
    EXPECT_FALSE(impatient.EvaluateString("return new Promise(function () {});").has_value());
    // Title gives an empty string for a page without a title element.
    EXPECT_EQ(impatient.Title(), "") << "an empty page has no title";
    EXPECT_EQ(m_doc->BodyInnerText(), "x");
}

TEST(PageCodes, ExpandIntoTheirPlacesAndLeaveOutWhatNeedsPageNumbers)
{
    // &w is the title, &u the address and &d the date, and &b moves on to the next of the left,
    // center and right sections. A section holding &p or &P is dropped whole, so "&w&bPage &p of
    // &P" keeps only the title on the left. && gives one &, and an unknown code such as &x or a
    // lone trailing & is kept as written.
    const PagePrinter::PageFacts facts{"Swallows & swifts", "https://birds.example.org/a?b=1&c=2", "13/12/26"};
    struct Case {
        const char* codes;
        PagePrinter::Line line;
    };
    const Case cases[] = {
        {"&w&bPage &p of &P", {"Swallows & swifts", "", ""}},
        {"&u&b&d", {"https://birds.example.org/a?b=1&c=2", "", "13/12/26"}},
        {"&w&b&u&b&d", {"Swallows & swifts", "https://birds.example.org/a?b=1&c=2", "13/12/26"}},
        {"Notes && more &x", {"Notes & more &x", "", ""}},
        {"", {"", "", ""}},
        {"trailing &", {"trailing &", "", ""}},
    };
    for (const auto& c : cases) {
        const auto line = PagePrinter::ExpandCodes(c.codes, facts);
        EXPECT_EQ(line.left, c.line.left) << c.codes;
        EXPECT_EQ(line.center, c.line.center) << c.codes;
        EXPECT_EQ(line.right, c.line.right) << c.codes;
    }
}

TEST_F(WebKitDocumentTest, PrinterPrintsPortraitPagesAndTheHeaderAndFooterOnlyOnPaper)
{
    // A long paragraph in design mode makes a page whose content and mode must both come through
    // printing untouched.
    ASSERT_TRUE(WebViews::LoadHtmlAndWait(
        m_view, "<html><body><h1>Swallows</h1><p>" + std::string(6000, 'x') + "</p></body></html>", "about:blank"));
    WebKitDocument& page = *m_doc;
    ASSERT_TRUE(page.SetDesignMode(true));
    const std::string before = page.BodyInnerHtml();

    const std::string plain = PrintToPdf(m_view, "plain.pdf", {});
    PagePrinter::Layout layout;
    layout.header = "&w&bPage &p of &P";
    layout.footer = "&u&b&d";
    layout.facts = {"Swallows", "https://birds.example.org/swallows.html", "13/12/26"};
    const std::string decorated = PrintToPdf(m_view, "decorated.pdf", layout);

    for (const std::string* pdf : {&plain, &decorated}) {
        ASSERT_EQ(pdf->rfind("%PDF", 0), 0u);
        const auto box = pdf->find("/MediaBox [");
        ASSERT_NE(box, std::string::npos);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The first MediaBox gives the page size in points; portrait means taller than wide.
        ASSERT_EQ(std::sscanf(pdf->c_str() + box, "/MediaBox [ %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
        EXPECT_GT(y1 - y0, x1 - x0) << "portrait";
    }
    // The header and footer lines are drawn as text of their own on every page, the page as it was.
    EXPECT_GT(TextObjects(plain), 0);
    EXPECT_GT(TextObjects(decorated), TextObjects(plain)) << "the header and footer are printed";
    // Printing again with the default layout gives the plain count, so the header and footer
    // settings do not stay with the view.
    EXPECT_EQ(TextObjects(PrintToPdf(m_view, "again.pdf", {})), TextObjects(plain));
    EXPECT_EQ(page.BodyInnerHtml(), before) << "the note's content is never touched";
    // The root element still has two children, head and body, so printing added nothing to the
    // document.
    EXPECT_EQ(page.EvaluateString("return String(document.documentElement.children.length);").value_or(""), "2");
    EXPECT_TRUE(page.DesignMode());
    // Without a view there is nothing to print, and Print reports failure.
    EXPECT_FALSE(PagePrinter::Print(nullptr, nullptr, false, layout));
}
