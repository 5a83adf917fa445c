// vellumry add of a web page, whole: the note keeps every picture and style sheet of the page in its
// companion folder, refers to them so that they load, and leaves every other address working.
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "automation/PageStyles.h"
#include "capture/note/NoteSession.h"
#include "platform/htmldoc/HtmlTagRewriter.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/htmldoc/UriReference.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using TestEnvironment::RunCommand;
using TestEnvironment::ShellQuoted;

namespace {

// Turns each %XX into the byte with that hex value and copies every other character; for example,
// "b%20c.gif" becomes "b c.gif". A '%' with fewer than two characters after it is copied as it
// stands.
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Each test gets its own store and home, and the site folder that a LoopbackServer serves as the
// web.
class CaptureFidelity : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path root = TestEnvironment::TestDir();
        store = root / "store";
        site = root / "site";
        fs::create_directories(root / "home");
        fs::create_directories(store);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("VELLUMRY_REGISTRY", (root / "registry.sqlite").c_str(), 1);
        // The store is set through the command's own settings before any add runs, so that every
        // note lands under store.
        ASSERT_EQ(Settings("FolderToStore=" + store.string()), 0);
    }

    int Settings(const std::string& assignment)
    {
        // Only the exit status is returned; the tests use it to confirm that a setting was
        // accepted.
        return RunCommand(TestEnvironment::VellumryCommand() + " settings --set " + ShellQuoted(assignment)).status;
    }

    // Writes under the site folder. The server reads files from disk, so a page may be added after
    // the server starts, as self.html is.
    void Put(const std::string& path, const std::string& bytes) { TestEnvironment::WriteFile(site / path, bytes); }

    // Adds the page at url as a new note of folder (mode 0), or by the auto-append mode; its path.
    fs::path Add(const std::string& url, int mode = 0, const std::string& folder = "Web")
    {
        // The command prints the note's path, and trailing CR and LF are stripped so that the
        // result compares equal to fs::path values.
        const auto run = RunCommand(TestEnvironment::VellumryCommand() + " add --mode " + std::to_string(mode) +
                                    " --folder " + ShellQuoted(folder) + " " + ShellQuoted(url));
        EXPECT_EQ(run.status, 0) << url;
        std::string path = run.output;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        return path;
    }

    // Every address the note's tags hold, by tag and attribute ("img src", "a href", ...).
    static std::multimap<std::string, std::string> References(const std::string& html)
    {
        // A multimap keeps equal keys in insertion order, so the values of, say, "img src" come
        // back in document order, and the tests compare them as sequences.
        std::multimap<std::string, std::string> refs;
        // The callback only reads each tag, so the rewritten HTML that Rewrite produces is
        // discarded.
        HtmlTagRewriter::Rewrite(html, [&](HtmlTagRewriter::Tag& tag) {
            for (const auto& a : tag.attributes)
                refs.emplace(tag.name + " " + a.name, a.value);
        });
        return refs;
    }

    // The local file a reference of the note names as a browser reads it, or "" for another address.
    static fs::path LocalFile(const fs::path& note, const std::string& reference)
    {
        // The reference is resolved against the note's own file URL, the same way a browser
        // opening the note would resolve it.
        const std::string url = UriReference::Resolve(UriReference::FileUrlFromPath(note), reference);
        if (url.rfind("file://", 0) != 0)
            return {};
        return PercentDecoded(url.substr(7, url.find_first_of("?#") - 7));
    }

    // The files of a folder with their bytes.
    static std::map<std::string, std::string> Contents(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        std::error_code ec;
        // With an error_code, a missing folder yields no entries instead of throwing, so an absent
        // companion folder compares as an empty map.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            files[entry.path().filename().string()] = TestEnvironment::ReadFile(entry.path());
        return files;
    }

    // The head's style sheet links, in order, and the number of times text stands in the head.
    static std::vector<std::string> HeadLinks(const std::string& html)
    {
        std::vector<std::string> links;
        // The note's head ends at an uppercase </HEAD>. If that is missing, the whole document is
        // searched; only link href values are kept, in order.
        const auto refs = References(html.substr(0, html.find("</HEAD>")));
        for (auto [it, end] = refs.equal_range("link href"); it != end; ++it)
            links.push_back(it->second);
        return links;
    }
    static int CountInHead(const std::string& html, const std::string& text)
    {
        return Count(html.substr(0, html.find("</HEAD>")), text);
    }
    static int Count(const std::string& html, const std::string& text)
    {
        int count = 0;
        // The search restarts one byte after each hit, so overlapping matches are counted as well.
        for (auto p = html.find(text); p != std::string::npos; p = html.find(text, p + 1))
            ++count;
        return count;
    }

    // Two pages whose style sheets and pictures have the same names and other contents.
    void PutTwoStyledPages()
    {
        // Both pages use style.css and dot.png with different contents, so storing the second page
        // beside the first forces new names such as style-1.css.
        Put("one/page.html",
            "<html><head><title>Look #1</title><link rel=stylesheet href=\"style.css\">"
            "<style>p { color: red }</style></head><body><p class=a>first page<img src=\"pic.gif\"></p>"
            "<table background=\"bg.gif\"><tr><td style=\"background: url(tile.png)\">cell</td></tr>"
            "</table></body></html>");
        Put("one/style.css", ".a { background: url(dot.png) }");
        Put("one/bg.gif", "one bg");
        Put("one/pic.gif", "one pic");
        Put("one/tile.png", "one tile");
        Put("one/dot.png", "one dot");
        // The second page has no style element of its own, so a red rule in a note's head can only
        // come from the first page.
        Put("two/page.html", "<html><head><title>Other</title><link rel=stylesheet href=\"style.css\"></head>"
                             "<body><p class=b>second page</p></body></html>");
        Put("two/style.css", ".b { background: url(dot.png) }");
        Put("two/dot.png", "two dot");
    }

    // How often each address was asked of the server.
    static std::map<std::string, int> Requests(const LoopbackServer& server)
    {
        // The /__log address of the server lists each requested path on its own line, and it is
        // fetched with python3 so that the command under test plays no part.
        const auto log = RunCommand("python3 -c 'import sys, urllib.request; "
                                    "sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())' " +
                                    ShellQuoted(server.Url("/__log")));
        std::map<std::string, int> requests;
        std::size_t start = 0;
        // Counts each newline-terminated line once; text after the last newline is ignored.
        for (std::size_t end = log.output.find('\n'); end != std::string::npos;
             start = end + 1, end = log.output.find('\n', start))
            ++requests[log.output.substr(start, end - start)];
        return requests;
    }

    static std::set<std::string> Files(const fs::path& folder)
    {
        std::set<std::string> names;
        std::error_code ec;
        // Names only. As in Contents, a missing folder gives an empty set.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path store;
    fs::path site;
};

} // namespace

TEST_F(CaptureFidelity, PicturesOfATitleWithHashAndPercentLoadFromTheNote)
{
    // The title holds "#", "%" and "?", which would cut or alter an address if the companion
    // folder's name were used in a reference unescaped.
    Put("hash.html", "<title>C# tips 100%?</title><p>Tip<img src=\"a.gif\"><img src=\"b c.gif\">");
    Put("a.gif", "GIF89a-a");
    Put("b c.gif", "GIF89a-b");
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/hash.html"));
    ASSERT_TRUE(fs::is_regular_file(note)) << note;
    const auto refs = References(TestEnvironment::ReadFile(note));
    ASSERT_EQ(refs.count("img src"), 2u);
    for (auto [it, end] = refs.equal_range("img src"); it != end; ++it) {
        // The title's "#", "%" and "?" are escaped; the blank stays readable.
        EXPECT_EQ(it->second.find('#'), std::string::npos) << it->second;
        // LocalFile decodes the escapes, so this proves that both pictures, including the one with
        // a blank in its name, exist where the note points.
        EXPECT_TRUE(fs::is_regular_file(LocalFile(note, it->second))) << it->second;
    }
}

TEST_F(CaptureFidelity, ResourcesOutsideImgAreStoredOrMadeAbsolute)
{
    Put("pages/media.html",
        "<title>Media</title>"
        "<object data=\"fig.png\" type=\"image/png\"></object><object data=\"applet.swf\"></object>"
        "<embed src=\"chart.svg\"><video src=\"movie.webm\" poster=\"poster.png\"><source src=\"movie.mp4\">"
        "<track src=\"subs.vtt\"></video><audio src=\"sound.ogg\"></audio>"
        "<table background=\"bg.gif\"><tr><td style=\"color: red; background: url('../img/tile.png')\">x</td>"
        "</tr></table><form action=\"search.cgi\"><input type=image src=\"go.png\"></form>");
    // Only the pictures are put on the site; the media, the applet and the form target are never
    // stored.
    for (const char* picture :
         {"pages/fig.png", "pages/chart.svg", "pages/poster.png", "pages/bg.gif", "img/tile.png", "pages/go.png"})
        Put(picture, std::string("picture ") + picture);
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/pages/media.html"));
    const auto refs = References(TestEnvironment::ReadFile(note));

    // Pictures load from the companion folder.
    for (const char* attribute : {"object data", "embed src", "video poster", "table background", "input src"}) {
        // The page has two object elements, so "object data" appears twice. The first entry is the
        // stored figure, and the last one is checked below as absolute.
        ASSERT_EQ(refs.count(attribute), attribute == std::string("object data") ? 2u : 1u) << attribute;
        const std::string value = refs.find(attribute)->second;
        EXPECT_TRUE(fs::is_regular_file(LocalFile(note, value))) << attribute << ": " << value;
    }
    // Exactly the six pictures reach the companion folder, and tile.png is found there even though
    // the style attribute reached it through ../img.
    EXPECT_EQ(Files(note.parent_path() / "Media.files"),
              (std::set<std::string>{"fig.png", "chart.svg", "poster.png", "bg.gif", "tile.png", "go.png"}));
    const std::string style = refs.find("td style")->second;
    // The url() inside the style attribute is quoted and points into the companion folder, while
    // the colour declaration beside it is left untouched.
    EXPECT_NE(style.find("url(\"Media.files/tile.png\")"), std::string::npos) << style;
    EXPECT_NE(style.find("color: red"), std::string::npos) << style;
    // Everything else points to the web.
    for (const auto& [attribute, path] :
         std::vector<std::pair<std::string, std::string>>{{"video src", "/pages/movie.webm"},
                                                          {"source src", "/pages/movie.mp4"},
                                                          {"track src", "/pages/subs.vtt"},
                                                          {"audio src", "/pages/sound.ogg"},
                                                          {"form action", "/pages/search.cgi"}})
        EXPECT_EQ(refs.find(attribute)->second, server.Url(path)) << attribute;
    // The last value in the equal range is the second object, applet.swf, which becomes an
    // absolute web address instead of being stored.
    EXPECT_EQ(std::prev(refs.equal_range("object data").second)->second, server.Url("/pages/applet.swf"));
}

TEST_F(CaptureFidelity, FragmentsOfThePageStayAndOnlyAddressValuesChange)
{
    Put("doc/anchors.html", "<title>Anchors</title>"
                            "<a href=\"#intro\">a</a><a href=\"anchors.html#end\">b</a>"
                            "<a href=\"other.html#x\">c</a><a href=\"other.html\">d</a><a href=\"\">e</a>"
                            "<img src=\"pic.gif\" alt=\"pic.gif\" title=\"pic.gif\"><p>pic.gif</p>"
                            "<img src=\"\" alt=\"no picture\">");
    Put("doc/pic.gif", "GIF89a");
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const std::string page = server.Url("/doc/anchors.html");
    // This page links to itself with its own full address, and it is written after the server
    // started, which the server allows.
    Put("doc/self.html", "<title>Self</title><a href=\"" + server.Url("/doc/self.html") + "#y\">f</a>");
    const fs::path note = Add(page);
    const std::string html = TestEnvironment::ReadFile(note);
    const auto refs = References(html);
    std::vector<std::string> hrefs;
    for (auto [it, end] = refs.equal_range("a href"); it != end; ++it)
        hrefs.push_back(it->second);
    // "#intro" stays as it is, and the same document with "#end" shrinks to the fragment.
    // other.html becomes absolute with or without a fragment, and the empty href stays empty.
    EXPECT_EQ(hrefs, (std::vector<std::string>{"#intro", "#end", server.Url("/doc/other.html#x"),
                                               server.Url("/doc/other.html"), ""}));
    // Only the src holds the picture's address now; the texts that equal it stay.
    EXPECT_EQ(refs.find("img alt")->second, "pic.gif");
    EXPECT_EQ(refs.find("img title")->second, "pic.gif");
    EXPECT_NE(html.find("<p>pic.gif</p>"), std::string::npos);
    // Only the picture's src is rewritten to the companion folder; the alt and title values that
    // happen to equal it are left alone.
    EXPECT_EQ(refs.find("img src")->second, "Anchors.files/pic.gif");

    // The page's own full address with a fragment is a fragment of the note too.
    const auto self = References(TestEnvironment::ReadFile(Add(server.Url("/doc/self.html"))));
    EXPECT_EQ(self.find("a href")->second, "#y");
}

TEST_F(CaptureFidelity, LazyAndResponsivePicturesStoreTheRealOne)
{
    // A data: address is already inline, so it is expected to stay as the src and nothing is
    // stored for it.
    const std::string pixel = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
    Put("lazy.html", "<title>Lazy</title>"
                     "<img src=\"" +
                         pixel +
                         "\" data-src=\"real.jpg\" alt=lazy>"
                         "<img src=\"small.jpg\" srcset=\"small.jpg 300w, big.jpg 2000w, huge.jpg 4000w\" alt=w>"
                         "<img src=\"one.jpg\" srcset=\"one.jpg, two.jpg 2x, three.jpg 3x\" alt=x>"
                         "<picture><source srcset=\"wide.webp 1600w, narrow.webp 400w\" type=\"image/webp\">"
                         "<img src=\"fallback.jpg\" alt=p></picture>"
                         "<img src=\"" +
                         pixel + "\" alt=inline><svg width=\"4\" height=\"4\"><rect/></svg>");
    for (const char* name : {"real.jpg", "small.jpg", "big.jpg", "huge.jpg", "one.jpg", "two.jpg", "three.jpg",
                             "wide.webp", "narrow.webp", "fallback.jpg"})
        Put(name, std::string("bytes of ") + name);
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/lazy.html"));
    const std::string html = TestEnvironment::ReadFile(note);
    const auto refs = References(html);
    std::vector<std::string> sources;
    for (auto [it, end] = refs.equal_range("img src"); it != end; ++it)
        sources.push_back(it->second);
    // Expected picks, in order: the data-src file over the placeholder, big.jpg from the width
    // list rather than huge.jpg, two.jpg from the density list, and fallback.jpg.
    EXPECT_EQ(sources, (std::vector<std::string>{"Lazy.files/real.jpg", "Lazy.files/big.jpg", "Lazy.files/two.jpg",
                                                 "Lazy.files/fallback.jpg", pixel}));
    // From the picture element's width list, wide.webp is expected rather than narrow.webp, and it
    // replaces the whole srcset.
    EXPECT_EQ(refs.find("source srcset")->second, "Lazy.files/wide.webp");
    // Once a picture has been chosen, the srcset and data-src attributes are gone from every img.
    EXPECT_EQ(refs.count("img srcset") + refs.count("img data-src"), 0u);
    // The inline SVG is serialized again, so the empty rect gains an end tag.
    EXPECT_NE(html.find("<svg width=\"4\" height=\"4\"><rect></rect></svg>"), std::string::npos) << html;
    // Only the chosen files are fetched into the folder; small, huge, one, three and narrow are
    // not.
    EXPECT_EQ(Files(note.parent_path() / "Lazy.files"),
              (std::set<std::string>{"real.jpg", "big.jpg", "two.jpg", "wide.webp", "fallback.jpg"}));
}

// Nothing that runs reaches the note, whether the page wrote it or a lazy or srcset picture names it.
TEST_F(CaptureFidelity, NothingThatRunsReachesTheNote)
{
    // Script turns up as elements, event attributes, javascript: links, a data-src with a leading
    // blank and mixed case, a srcset entry, a srcdoc, and a script inside SVG.
    Put("runs.html", "<title>Runs</title><body onload=\"alert(1)\"><script>alert(2)</script>"
                     "<p onclick=\"alert(3)\">kept text</p><a href=\"javascript:alert(4)\">link</a>"
                     "<img src=\"x.gif\" data-src=\" JavaScript:alert(5)\" alt=lazy>"
                     "<img src=\"y.gif\" srcset=\"javascript:alert(6) 2x\" alt=set>"
                     "<iframe srcdoc=\"&lt;script&gt;alert(7)&lt;/script&gt;\"></iframe>"
                     "<svg><script>alert(8)</script><circle r=\"2\"></circle></svg>");
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const std::string html = TestEnvironment::ReadFile(Add(server.Url("/runs.html")));
    EXPECT_EQ(html.find("alert"), std::string::npos) << html;
    // The elements themselves survive without the attributes that ran code, so the text, the link
    // and the SVG circle stay in the note.
    for (const char* kept :
         {"<p>kept text</p>", "<a>link</a>", "<img alt=\"lazy\">", "<img alt=\"set\">", "<circle r=\"2\">"})
        EXPECT_NE(html.find(kept), std::string::npos) << kept << " in\n" << html;
}

// Style sheets importing one another are followed eight levels below the page's own, whether a sheet
// arrives alone or among the pictures; what lies deeper keeps its address.
TEST_F(CaptureFidelity, AnImportChainIsFollowedToItsDepthLimit)
{
    Put("site/chain.html", "<html><head><title>Chain</title><link rel=\"stylesheet\" href=\"css/l0.css\">"
                           "</head><body><img src=\"img/top.png\"><img src=\"img/side.png\"></body></html>");
    // Twelve sheets each import the next one and use a picture of their own level, and the last
    // sheet imports a file that does not exist.
    for (int level = 0; level < 12; ++level)
        Put("site/css/l" + std::to_string(level) + ".css", "@import \"l" + std::to_string(level + 1) +
                                                               ".css\";\n.l { background: url(../img/p" +
                                                               std::to_string(level) + ".png) }");
    for (const std::string picture : {"top", "side", "p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"})
        Put("site/img/" + picture + ".png", picture);
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/site/chain.html"));
    const fs::path companion = note.parent_path() / "Chain.files";
    std::set<std::string> expected{"top.png", "side.png"};
    // l0 is the page's own sheet, so l0 through l8 are stored, nine sheets in all, but only p0
    // through p7; the deepest stored sheet's picture is not.
    for (int level = 0; level <= 8; ++level)
        expected.insert("l" + std::to_string(level) + ".css");
    for (int level = 0; level <= 7; ++level)
        expected.insert("p" + std::to_string(level) + ".png");
    EXPECT_EQ(Files(companion), expected);
    const std::string last = TestEnvironment::ReadFile(companion / "l8.css");
    // The deepest stored sheet keeps its import and its picture as absolute web addresses, so they
    // still resolve from the companion folder.
    EXPECT_NE(last.find("@import url(\"" + server.Url("/site/css/l9.css") + "\")"), std::string::npos) << last;
    EXPECT_NE(last.find("url(\"" + server.Url("/site/img/p8.png") + "\")"), std::string::npos) << last;
}

TEST_F(CaptureFidelity, StyleSheetsWithTheirImportsAndPicturesStayInTheCompanionFolder)
{
    // The page has a normal sheet, an alternate one, an inline style with an import, an external
    // script and an inline script.
    Put("site/styled.html", "<html><head><title>Styled</title>"
                            "<link rel=\"stylesheet\" href=\"css/main.css\">"
                            "<link rel=\"alternate stylesheet\" href=\"css/other.css\">"
                            "<style>@import url(\"css/extra.css\"); body { background: url(img/bg.png) }</style>"
                            "<script src=\"app.js\"></script>"
                            "</head><body><h1 class=x>Styled</h1><script>var x = 1;</script></body></html>");
    Put("site/css/main.css", "@import \"base.css\";\n.x { background: url(../img/x.png) }\n"
                             "@font-face { font-family: F; src: url('../fonts/f.woff2') format('woff2') }");
    // The url inside a CSS comment must not be fetched, and the comment is stored unchanged.
    Put("site/css/base.css", "h1 { color: red } /* url(never.png) */");
    // extra.css imports main.css again, and main.css is still stored only once in the folder.
    Put("site/css/extra.css", "@import url(main.css);\np { color: blue }");
    Put("site/css/other.css", "p { color: green }");
    Put("site/img/bg.png", "bg");
    Put("site/img/x.png", "x");
    Put("site/fonts/f.woff2", "font");
    Put("site/app.js", "alert(1)");
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/site/styled.html"));
    const fs::path companion = note.parent_path() / "Styled.files";
    // other.css is missing because alternate sheets are not stored, and never.png is missing
    // because commented text is not read.
    EXPECT_EQ(Files(companion),
              (std::set<std::string>{"main.css", "base.css", "extra.css", "bg.png", "x.png", "f.woff2"}));
    const std::string html = TestEnvironment::ReadFile(note);
    const std::string head = html.substr(0, html.find("</HEAD>"));
    // The link's href is rewritten to the stored copy, while its rel value is kept.
    EXPECT_NE(head.find("<link rel=\"stylesheet\" href=\"Styled.files/main.css\">"), std::string::npos) << head;
    EXPECT_NE(head.find("@import url(\"Styled.files/extra.css\"); body { background: url(\"Styled.files/bg.png\") }"),
              std::string::npos)
        << head;
    EXPECT_EQ(html.find("app.js"), std::string::npos);
    EXPECT_EQ(html.find("var x"), std::string::npos);
    // Inside the folder the sheets name each other and their files by their names there.
    EXPECT_EQ(TestEnvironment::ReadFile(companion / "main.css"),
              "@import url(\"base.css\");\n.x { background: url(\"x.png\") }\n"
              "@font-face { font-family: F; src: url(\"f.woff2\") format('woff2') }");
    EXPECT_EQ(TestEnvironment::ReadFile(companion / "extra.css"), "@import url(\"main.css\");\np { color: blue }");
    EXPECT_EQ(TestEnvironment::ReadFile(companion / "base.css"), "h1 { color: red } /* url(never.png) */");

    // Appended to itself, the page adds no file: each sheet matches once the sheets it imports do.
    const auto stored = Contents(companion);
    // Mode 3 appends to the previous note, which is this very note, so the same path is printed.
    EXPECT_EQ(Add(server.Url("/site/styled.html"), 3), note);
    EXPECT_EQ(Contents(companion), stored);
    // The second capture's sheet matches the one already stored, so no second link is added to the
    // head.
    EXPECT_EQ(HeadLinks(TestEnvironment::ReadFile(note)), std::vector<std::string>{"Styled.files/main.css"});

    // Switched off, the note has no style sheet of the page.
    ASSERT_EQ(Settings("KeepPageStyles=0"), 0);
    const fs::path plain = Add(server.Url("/site/styled.html"));
    const std::string plainHtml = TestEnvironment::ReadFile(plain);
    EXPECT_EQ(plainHtml.find("stylesheet"), std::string::npos);
    // With styles off, this page has nothing else to store, so no companion folder is created for
    // the new note.
    EXPECT_FALSE(fs::exists(plain.parent_path() / (plain.stem().string() + ".files")));
}

TEST_F(CaptureFidelity, RealPagesKeepTheirPicturesStylesAndTextAndAreFetchedOnce)
{
    const fs::path data = TestEnvironment::SourceDir() / "tests/data/capture";
    // Serves captured copies of two real documentation pages from the source tree; "--single" is
    // passed to the server as it stands.
    auto server = LoopbackServer::Site(data.string(), {"--single"});
    ASSERT_TRUE(server.Available());
    const struct {
        const char* path;
        std::set<std::string> files;
        const char* text;
    } cases[] = {
        {"/valgrind/quick-start.html",
         {"vg_basic.css", "home.png", "next.png", "prev.png", "up.png"},
         "The Valgrind Quick Start Guide"},
        {"/cmake/command/break.html",
         {"pygments.css", "cmake.css", "default.css", "classic.css", "basic.css", "file.png", "cmake-logo-16.png"},
         "Break from an enclosing foreach or while loop."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path note = Add(server.Url(c.path));
        const std::string html = TestEnvironment::ReadFile(note);
        EXPECT_NE(html.find(c.text), std::string::npos);
        const fs::path companion = note.parent_path() / (note.stem().string() + ".files");
        EXPECT_EQ(Files(companion), c.files);
        // Byte for byte what the server has.
        for (const auto& entry : fs::recursive_directory_iterator(data))
            if (entry.path().extension() == ".png" && c.files.count(entry.path().filename().string())) {
                EXPECT_EQ(TestEnvironment::ReadFile(companion / entry.path().filename()),
                          TestEnvironment::ReadFile(entry.path()))
                    << entry.path();
            }
        // Every picture and style link of the note must resolve to an existing local file.
        for (const auto& [attribute, value] : References(html)) {
            if (attribute == "img src" || attribute == "link href") {
                EXPECT_TRUE(fs::is_regular_file(LocalFile(note, value))) << value;
            }
        }
    }
    // The page and each of its files once: what is fetched while the page is parsed is not fetched again.
    const std::map<std::string, int> requests = Requests(server);
    for (const auto& c : cases)
        EXPECT_EQ(requests.count(c.path), 1u) << c.path;
    // A count above 1 for any path means a file was downloaded twice, by the parse and again by
    // the save.
    for (const auto& [path, count] : requests)
        EXPECT_EQ(count, 1) << path << " was fetched more than once";
}

// Each file of a page is asked for once, a missing one too; only one too large to hold while the page
// is parsed is fetched again by the save, which writes it as it comes.
TEST_F(CaptureFidelity, AFileTooLargeToHoldIsFetchedAgainAndAMissingOneIsAskedOnce)
{
    Put("big/page.html", "<html><head><title>Big</title><link rel=stylesheet href=\"s.css\">"
                         "<link rel=stylesheet href=\"missing.css\"></head><body><img src=\"big.png\">"
                         "<img src=\"gone.png\"><img src=\"b.png\"></body></html>");
    Put("big/s.css", "@import url(u.css); p { background: url(c.png) }");
    Put("big/u.css", "b { color: blue }");
    Put("big/b.png", "b");
    Put("big/c.png", "c");
    // The buffer is 9 << 20, which is 9437184 bytes, filled with a varying pattern so that a
    // truncated or reordered copy cannot compare equal.
    std::string big(9 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    Put("big/big.png", big);
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/big/page.html"));
    const fs::path companion = note.parent_path() / "Big.files";
    // missing.css and gone.png do not exist, so only the five files the server has reach the
    // folder.
    EXPECT_EQ(Files(companion), (std::set<std::string>{"big.png", "b.png", "c.png", "s.css", "u.css"}));
    EXPECT_TRUE(TestEnvironment::ReadFile(companion / "big.png") == big);
    const std::string html = TestEnvironment::ReadFile(note);
    // A picture the server lacks keeps its absolute web address.
    EXPECT_NE(html.find("src=\"" + server.Url("/big/gone.png") + "\""), std::string::npos) << html;
    const std::map<std::string, int> requests = Requests(server);
    // The only path requested twice is big.png; every other path, including the missing ones, is
    // asked for exactly once.
    EXPECT_EQ(requests, (std::map<std::string, int>{{"/big/page.html", 1},
                                                    {"/big/s.css", 1},
                                                    {"/big/missing.css", 1},
                                                    {"/big/u.css", 1},
                                                    {"/big/c.png", 1},
                                                    {"/big/big.png", 2},
                                                    {"/big/gone.png", 1},
                                                    {"/big/b.png", 1}}));
}

// A page in another charset than UTF-8 names its files as the save reads them, in UTF-8: the file
// with a non-ASCII name is asked for once, under that name.
TEST_F(CaptureFidelity, APageInLatin1AsksForItsPicturesOnce)
{
    // The page's bytes, title and picture name included, are in the charset it declares, not in
    // UTF-8.
    Put("latin/page.html", "<html><head><meta charset=\"iso-8859-1\"><title>Caf\xE9</title></head>"
                           "<body><img src=\"caf\xE9.png\"></body></html>");
    // The site holds the picture under the UTF-8 form of its name.
    Put("latin/caf\xC3\xA9.png", "picture");
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/latin/page.html"));
    EXPECT_EQ(Contents(note.parent_path() / "Caf\xC3\xA9.files"),
              (std::map<std::string, std::string>{{"caf\xC3\xA9.png", "picture"}}));
    // The single request for the picture is the UTF-8 name with its bytes percent-encoded.
    EXPECT_EQ(Requests(server), (std::map<std::string, int>{{"/latin/page.html", 1}, {"/latin/caf%C3%A9.png", 1}}));
}

// A capture appended to the previous note keeps the earlier captures' look: the note's own style
// elements stay first in its head, and the page's are stored beside them without touching theirs.
TEST_F(CaptureFidelity, AnAppendedCaptureKeepsTheStylesOfTheNoteItIsAddedTo)
{
    PutTwoStyledPages();
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const std::string oneCss = ".a { background: url(\"dot.png\") }";
    const struct {
        const char* name;
        // Each case sets KeepPageStyles and SaveImages separately for the first capture and for
        // the append; links is the head's expected link list, and added lists the files the append
        // may add.
        bool firstKeeps;    // KeepPageStyles for the first capture
        const char* second; // the page appended
        bool secondKeeps;   // KeepPageStyles for the appended capture
        std::vector<std::string> links;
        std::map<std::string, std::string> added; // companion files the append adds
        int redBlocks;                            // the first page's <style> element in the head
        bool secondPictures = true;               // SaveImages for the appended capture
    } cases[] = {
        {"another site's sheets of the same names",
         true,
         "/two/page.html",
         true,
         {"Look %231.files/style.css", "Look %231.files/style-1.css"},
         {{"style-1.css", ".b { background: url(\"dot-1.png\") }"}, {"dot-1.png", "two dot"}},
         1},
        {"the same page again", true, "/one/page.html", true, {"Look %231.files/style.css"}, {}, 1},
        {"styles switched off for the append", true, "/two/page.html", false, {"Look %231.files/style.css"}, {}, 1},
        {"a previous note without styles",
         false,
         "/two/page.html",
         true,
         {"Look %231.files/style.css"},
         {{"style.css", ".b { background: url(\"dot.png\") }"}, {"dot.png", "two dot"}},
         0},
        {"pictures not saved for the append",
         true,
         "/two/page.html",
         true,
         {"Look %231.files/style.css", server.Url("/two/style.css")},
         {},
         1,
         false},
    };
    // Each case writes into its own folder, Case 1, Case 2 and so on, so mode 0 creates a fresh
    // Look #1.html without a -1 suffix.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "Case " + std::to_string(++number);
        ASSERT_EQ(Settings(std::string("KeepPageStyles=") + (c.firstKeeps ? "1" : "0")), 0);
        ASSERT_EQ(Settings("SaveImages=1"), 0);
        const fs::path note = Add(server.Url("/one/page.html"), 0, folder);
        // The file name keeps the "#", while the checks below show that references in the note
        // escape it as %23.
        ASSERT_EQ(note.filename(), "Look #1.html");
        const fs::path companion = note.parent_path() / "Look #1.files";
        const auto before = Contents(companion);
        EXPECT_EQ(before.count("style.css"), c.firstKeeps ? 1u : 0u);

        ASSERT_EQ(Settings(std::string("KeepPageStyles=") + (c.secondKeeps ? "1" : "0")), 0);
        ASSERT_EQ(Settings(std::string("SaveImages=") + (c.secondPictures ? "1" : "0")), 0);
        // The append ignores the folder passed and returns the previous note's path.
        EXPECT_EQ(Add(server.Url(c.second), 3, "elsewhere"), note);
        const std::string html = TestEnvironment::ReadFile(note);
        // " page<" matches the text of both "first page" and "second page", so a count of 2 shows
        // both captures are present.
        EXPECT_EQ(Count(html, " page<"), 2) << "both captures are in the note";
        EXPECT_EQ(HeadLinks(html), c.links) << html;
        // The first page's style element stays in the head once when its styles were kept, and is
        // absent when they were off.
        EXPECT_EQ(CountInHead(html, "p { color: red }"), c.redBlocks) << html;
        // Every earlier file is there as it was; the page's files are added under names of their own.
        auto expected = before;
        expected.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(Contents(companion), expected);
        if (c.firstKeeps) {
            EXPECT_EQ(before.at("style.css"), oneCss);
        }
        for (const std::string& link : c.links)
            if (link.rfind("http:", 0) != 0) {
                EXPECT_TRUE(fs::is_regular_file(LocalFile(note, link))) << link;
            }
        // The earlier capture's own pictures still load from the folder, wherever they stand.
        const auto refs = References(html);
        // These references belong to the first capture; they must still point at its folder
        // entries after the append.
        EXPECT_EQ(refs.find("img src")->second, "Look %231.files/pic.gif");
        EXPECT_EQ(refs.find("table background")->second, "Look %231.files/bg.gif");
        EXPECT_EQ(refs.find("td style")->second, "background: url(\"Look %231.files/tile.png\")");
    }
}

// A selection goes through the same save: appended, it keeps the note's styles and adds its page's.
TEST_F(CaptureFidelity, AnAppendedSelectionKeepsTheStylesOfTheNoteItIsAddedTo)
{
    PutTwoStyledPages();
    auto server = LoopbackServer::Site(site.string());
    ASSERT_TRUE(server.Available());
    const fs::path note = Add(server.Url("/one/page.html"));
    const auto before = Contents(note.parent_path() / "Look #1.files");

    const std::string address = server.Url("/two/page.html");
    // The second page is parsed only so that its style sheets can be gathered for the request.
    auto page = OfflineDocument::FromString(TestEnvironment::ReadFile(site / "two/page.html"), address);
    ASSERT_TRUE(page);
    NoteRequest request;
    request.BaseURL = address;
    request.Title = "Other";
    request.HTML = "<p class=b>second page</p>";
    request.FolderToStore = store.string();
    request.Folder = "Web";
    // The Prev fields describe the note saved above, and mode 3 makes the save append to it
    // instead of creating a note in Web.
    request.PrevFolder = "Web";
    request.PrevTitle = "Look #1";
    request.PrevBaseURL = server.Url("/one/page.html");
    request.AutoAppendNoteMode = 3;
    // Styles are gathered for a selection rather than a whole page, and then given to the save
    // alongside the request.
    request.PageStyles = ZelnotesLib::PageStylesFor(page.get(), ZelnotesLib::CaptureSelection, true);
    std::string error;
    ASSERT_TRUE(SaveNoteSilently(request, &error, request.PageStyles, true)) << error;
    // WasAdded is expected to be set by the save when the capture has gone into the existing note.
    EXPECT_TRUE(request.WasAdded);

    const std::string html = TestEnvironment::ReadFile(note);
    // As in the first case of the previous test, the clashing sheet is stored as style-1.css, and
    // its dot.png is stored as dot-1.png.
    EXPECT_EQ(HeadLinks(html), (std::vector<std::string>{"Look %231.files/style.css", "Look %231.files/style-1.css"}));
    EXPECT_EQ(CountInHead(html, "p { color: red }"), 1);
    auto expected = before;
    expected.insert({{"style-1.css", ".b { background: url(\"dot-1.png\") }"}, {"dot-1.png", "two dot"}});
    EXPECT_EQ(Contents(note.parent_path() / "Look #1.files"), expected);
}
