/*
 * Parameterised tests load each saved page into an offscreen WebKit view and also parse it with
 * OfflineDocument, then compare what both report: location, title, charset, images, links and the
 * body's children. Whole-page texts are compared loosely, by words after folding whitespace and by
 * separator counts. FragmentAgreementTest loads small fragments instead and demands identical
 * innerText and outerHtml. SetUp needs a display, and TearDown drops the WebKitDocument before
 * destroying the window holding its view.
 */
#include "GuiTestKit.h"
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "platform/htmldoc/HtmlCharset.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/htmldoc/UriReference.h"
#include "platform/webdoc/WebKitDocument.h"
#include "platform/webdoc/WebViews.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// What the report's word limit counts: the separators of a text whose line breaks (CR LF) have
// become <BR>.
int Separators(const std::string& text)
{
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair is skipped whole and counts nothing, while a lone CR or LF counts once. For
        // example, "a\r\nb c" gives 1, from the space alone.
        if (text.compare(i, 2, "\r\n") == 0) {
            ++i;
            continue;
        }
        // Each newline, CR, space or listed punctuation mark counts once.
        count += std::string_view("\n\r !\"',-./;?").find(text[i]) != std::string_view::npos ? 1 : 0;
    }
    return count;
}

// Whitespace runs fold to single spaces, with leading and trailing ones dropped: " a \n b " gives
// "a b".
std::string Words(const std::string& text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

class BrowserAgreementTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { TestEnvironment::UseWebKit(); }

    void SetUp() override
    {
        ASSERT_TRUE(GuiTestKit::Init()) << "needs a display (xvfb-run -a)";
        // An offscreen window lets the view be realised without showing anything on screen.
        m_window = gtk_offscreen_window_new();
        m_view = WebViews::Create();
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        gtk_widget_show_all(m_window);
        m_browser = std::make_unique<WebKitDocument>(m_view, std::chrono::seconds(10));
    }

    void TearDown() override
    {
        // The document is released first because it uses the view that destroying the window also
        // destroys.
        m_browser.reset();
        if (m_window)
            gtk_widget_destroy(m_window);
    }

    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<WebKitDocument> m_browser;
};

TEST_P(BrowserAgreementTest, OfflineDocumentAnswersAsTheBrowser)
{
    auto path = TestEnvironment::SourceDir() / "tests/data/htmldoc" / GetParam();
    // The browser loads the file by URL while OfflineDocument reads the same path directly, so
    // both see the same bytes.
    ASSERT_TRUE(WebViews::LoadUriAndWait(m_view, UriReference::FileUrlFromPath(path)));
    auto offline = OfflineDocument::FromFile(path);
    ASSERT_TRUE(offline);

    EXPECT_EQ(offline->LocationHref(), m_browser->LocationHref());
    EXPECT_EQ(offline->Title(), m_browser->Title());
    // The browser names a charset by the web's encoding standard and guesses one for an undeclared page.
    if (!offline->Charset().empty()) {
        // Canonical maps the declared name to the standard name the browser reports.
        EXPECT_EQ(HtmlCharset::Canonical(offline->Charset()), m_browser->Charset());
    }
    auto offlineImages = offline->Images();
    auto browserImages = m_browser->Images();
    // Also on pages with an XML prolog, which the browser reads as XHTML.
    EXPECT_EQ(offline->ImgTagCount(), m_browser->ImgTagCount());
    // Sizes are asserted first so the index loops stay in range.
    ASSERT_EQ(offlineImages.size(), browserImages.size());
    for (size_t i = 0; i < offlineImages.size(); ++i)
        EXPECT_EQ(offlineImages[i].url, browserImages[i].url);
    auto offlineLinks = offline->Links();
    auto browserLinks = m_browser->Links();
    ASSERT_EQ(offlineLinks.size(), browserLinks.size());
    for (size_t i = 0; i < offlineLinks.size(); ++i)
        EXPECT_EQ(offlineLinks[i].url, browserLinks[i].url);

    auto offlineChildren = offline->BodyChildren();
    auto browserChildren = m_browser->BodyChildren();
    ASSERT_EQ(offlineChildren.size(), browserChildren.size());
    for (size_t i = 0; i < offlineChildren.size(); ++i) {
        SCOPED_TRACE("body child " + std::to_string(i) + " " + browserChildren[i].tagName);
        EXPECT_EQ(offlineChildren[i].tagName, browserChildren[i].tagName);
        // Words are compared with whitespace folded, and separator counts are compared as well.
        EXPECT_EQ(Words(offlineChildren[i].innerText), Words(browserChildren[i].innerText));
        EXPECT_EQ(Separators(offlineChildren[i].innerText), Separators(browserChildren[i].innerText))
            << "offline:\n"
            << offlineChildren[i].innerText << "\nbrowser:\n"
            << browserChildren[i].innerText;
    }
    // The whole body text must also agree in separator count.
    EXPECT_EQ(Separators(offline->BodyInnerText()), Separators(m_browser->BodyInnerText()));
}

INSTANTIATE_TEST_SUITE_P(DebianPages, BrowserAgreementTest,
                         ::testing::Values("base-passwd-users-and-groups.html", "libxslt-python.html",
                                           "libxslt-tutorial.html", "zlib-how.html", "libffi-closure-example.html",
                                           "valgrind-quick-start.html"));

} // namespace

namespace {

// Fragments of the kinds ordinary notes are made of; the texts must agree to the line break.
class FragmentAgreementTest : public BrowserAgreementTest {};

// Each fragment is wrapped in a minimal page and loaded with the loopback server as base, so
// relative picture URLs resolve to it in both documents.
TEST_F(FragmentAgreementTest, InnerTextOfEachBodyChildAgreesExactly)
{
    const char* fragments[] = {
        "<p>a</p><p>b <i>c</i></p>",
        "<h1>T</h1><p>x</p><div>y<br>z</div>",
        "<div><p>one</p><p>two</p></div><div>x <span> y </span>\n\n  z</div>",
        "<div>a<style>p{}</style><span hidden>h</span><span style=\"display: none\">n</span>b</div>",
        "<div><img src=x.png> after</div><div>x<img src=y.png></div> tail",
        "<pre>  a\n   b  </pre><div>c</div>",
        "<table><tr><td> 1 </td><td>2</td></tr><tr><td>3</td></tr></table>",
        "<div><table><tr><td><img src=a.png></td><td>t</td></tr></table>after</div>",
        "<ul><li>one</li><li>two <b>2</b></li></ul><ol><li>x<li>y</ol>",
        "<div>a&nbsp;&nbsp;b &amp; c <img src=x.png> d</div>",
        "<blockquote><p>quoted</p>said</blockquote><dl><dt>t</dt><dd>d</dd></dl>",
        "<div><p></p><p>after empty</p><hr>rule</div>",
        "<p>Caf\xC3\xA9, na\xC3\xAFve; \"quoted\" - it's 1/2 ok? yes!</p>",
    };
    // The fragments' pictures are asked for at a server of the test's own.
    const LoopbackServer server = LoopbackServer::Http();
    // Without the server, the pictures could not resolve alike, so the test stops.
    ASSERT_TRUE(server.Available());
    const std::string base = server.Url("/");
    for (const char* fragment : fragments) {
        SCOPED_TRACE(fragment);
        std::string page = std::string("<html><head><title>t</title></head><body>") + fragment + "</body></html>";
        ASSERT_TRUE(WebViews::LoadHtmlAndWait(m_view, page, base));
        // The same base is given to OfflineDocument, keeping relative URLs equal to the browser's.
        auto offline = OfflineDocument::FromString(page, base)->BodyChildren();
        auto browser = m_browser->BodyChildren();
        ASSERT_EQ(offline.size(), browser.size());
        for (size_t i = 0; i < offline.size(); ++i) {
            // Here the texts must match exactly, line breaks included, unlike the folded page
            // comparison.
            EXPECT_EQ(offline[i].innerText, browser[i].innerText) << "child " << i;
            EXPECT_EQ(offline[i].outerHtml, browser[i].outerHtml) << "child " << i;
        }
    }
}

} // namespace
