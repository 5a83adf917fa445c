#include "HtmlCharset.h"
#include "OfflineDocument.h"
#include "TestEnvironment.h"
#include "WebKitDocument.h"
#include "WebViews.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace fs = std::filesystem;

// The same page read by the browser engine and offline gives the same answers where both can answer:
// the offline document stands in for the browser in silent saves, reports and the command line.
namespace {
std::vector<std::string> Urls(const std::vector<HtmlLinkedElement>& elements)
{
    std::vector<std::string> urls;
    for (const auto& e : elements)
        urls.push_back(e.url);
    return urls;
}

std::vector<std::string> Tags(const std::vector<HtmlElementInfo>& elements)
{
    std::vector<std::string> tags;
    for (const auto& e : elements)
        tags.push_back(e.tagName);
    return tags;
}

// Words of a text, so that both engines' ways of laying out white space compare equal.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}
} // namespace

class BothDocuments : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
        ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    }
};

TEST_P(BothDocuments, GiveTheSameAnswers)
{
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display";
    const fs::path page = TestEnvironment::SourceDir() / "tests/data/htmldoc" / GetParam();
    const std::string address = "file://" + page.string();

    GtkWidget* window = gtk_offscreen_window_new();
    WebKitWebView* view = WebViews::Create();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    ASSERT_TRUE(WebViews::LoadUriAndWait(view, address));
    WebKitDocument browser(view, std::chrono::seconds(10));
    auto offline = OfflineDocument::FromFile(page);
    ASSERT_TRUE(offline);

    EXPECT_EQ(offline->LocationHref(), browser.LocationHref());
    EXPECT_EQ(offline->Title(), browser.Title());
    // The browser names a charset by the web's encoding standard and guesses one for an undeclared page.
    if (!offline->Charset().empty()) {
        EXPECT_EQ(HtmlCharset::Canonical(offline->Charset()), browser.Charset());
    }
    EXPECT_EQ(offline->ImgTagCount(), browser.ImgTagCount());
    EXPECT_EQ(Urls(offline->Images()), Urls(browser.Images()));
    EXPECT_EQ(Urls(offline->Links()), Urls(browser.Links()));
    EXPECT_EQ(Tags(offline->BodyChildren()), Tags(browser.BodyChildren()));
    EXPECT_EQ(Words(offline->BodyInnerText()), Words(browser.BodyInnerText()));
    gtk_widget_destroy(window);
}

INSTANTIATE_TEST_SUITE_P(DebianPages, BothDocuments,
                         ::testing::Values("base-passwd-users-and-groups.html", "libffi-closure-example.html",
                                           "libxslt-python.html", "libxslt-tutorial.html", "valgrind-quick-start.html",
                                           "zlib-how.html"),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });
