/*
 * Tests the note saver against a store folder made under the test directory. Each test builds a
 * request with Request, wraps an HTML body into an offline document and saves it with Save, then
 * inspects the files under the store's Web folder through Read. A loopback HTTP server supplies
 * the images, and MessageBoxScript answers and records any box the saver raises. The cases cover
 * relinking images and links, free note names, appending, the info block, empty notes, replace
 * failures and how far image names reach.
 */
#include "capture/note/NoteSaver.h"
#include "LoopbackServer.h"
#include "TestEnvironment.h"
#include "core/ReportUtilsNoteInfo.h"
#include "platform/MessageBox.h"
#include "platform/Utf.h"
#include "platform/htmldoc/OfflineDocument.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
class NoteSaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store path ends with a slash because Request hands it over as folderToStore and the
        // checks join "Web/..." straight onto it, as in m_store + "Web/Article.html".
        m_store = (TestEnvironment::TestDir() / "store").string() + "/";
        // Every request names the "Web" folder, so it must exist before the first save.
        fs::create_directories(m_store + "Web");
    }

    // Fixed folder and charset; each test changes target, saveImages, interactive, info or
    // pageIsLocal on the copy this returns.
    NoteSaveRequest Request(const std::string& title, const std::string& baseUrl)
    {
        NoteSaveRequest r;
        r.folderToStore = m_store;
        r.folder = "Web";
        r.title = title;
        r.baseUrl = baseUrl;
        r.charset = "utf-8";
        return r;
    }

    NoteSaveResult Save(const std::string& body, const NoteSaveRequest& request)
    {
        // The request's baseUrl is also the document's base, so relative src and href values
        // resolve against it before the saver sees them.
        auto doc = OfflineDocument::FromString("<html><body>" + body + "</body></html>", request.baseUrl);
        NoteSaveProgress progress;
        TNoteSaver saver(progress);
        return saver.Save(*doc, request);
    }

    // Paths are relative to the Web folder, e.g. "Article.files/last.png".
    std::string Read(const std::string& relative) { return TestEnvironment::ReadFile(m_store + "Web/" + relative); }

    std::string m_store;
};
} // namespace

TEST_F(NoteSaverTest, ImagesAreStoredAndRelinkedWhereverTheyStand)
{
    auto server = LoopbackServer::Http();
    ASSERT_TRUE(server.Available());
    // With this base, "/file/photo.jpg" resolves to the server root and "other.html" to
    // "/pages/other.html", which the absolute-link check relies on.
    const std::string base = server.Url("/pages/article.html");
    // The body mixes a relative link, root-relative and absolute images whose last segments
    // collide, alt before src, an image input, a 404 and a repeat of the first image.
    const std::string body = R"(<p>Intro <a href="other.html">more</a></p>)"
                             R"(<img src="/file/photo.jpg" alt="relative"> )"
                             R"(<img src=")" +
                             server.Url("/file/b/photo.jpg") +
                             R"(" alt=absolute>)"
                             R"(<img alt="last" src="/file/last.png">)"
                             R"(<input type=image src="/file/button.gif" name=go>)"
                             R"(<img src="/status/404" alt=broken>)"
                             R"(<img src="/file/photo.jpg" alt="again">)";
    // Title "Article" yields Article.html and the companion folder Article.files.
    const auto result = Save(body, Request("Article", base));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.path, m_store + "Web/Article.html");
    const std::string page = Read("Article.html");

    // Two addresses ending in photo.jpg get a file each; the same address shares one.
    for (const char* name : {"photo.jpg", "photo-1.jpg", "last.png", "button.gif"})
        EXPECT_EQ(fs::file_size(m_store + "Web/Article.files/" + name), 20480u) << name;
    // Exactly four files: photo.jpg shared by the first and last img, photo-1.jpg for the other
    // address ending in photo.jpg, last.png and button.gif, and none for the 404.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_store + "Web/Article.files"), fs::directory_iterator()), 4);
    EXPECT_NE(page.find(R"(src="Article.files/last.png">)"), std::string::npos) << page;
    // The unquoted name=go comes back as name="go", so attributes are written out again rather
    // than patched in place.
    EXPECT_NE(page.find(R"(src="Article.files/button.gif" name="go">)"), std::string::npos) << page;
    // No "/file/" is left anywhere, so the repeated image points into the companion folder as
    // well.
    EXPECT_EQ(page.find("/file/"), std::string::npos) << "every stored image is relinked: " << page;
    // The broken image keeps its absolute address, the link becomes absolute.
    EXPECT_NE(page.find("src=\"" + server.Url("/status/404") + "\""), std::string::npos) << page;
    EXPECT_NE(page.find("href=\"" + server.Url("/pages/other.html") + "\""), std::string::npos) << page;
    // A failed download leaves no file under the name taken from its address.
    EXPECT_FALSE(fs::exists(m_store + "Web/Article.files/404"));
}

TEST_F(NoteSaverTest, NewNotesNeverOverwriteAndAppendsGoToThePreviousNote)
{
    // Tips and Tips-1 are taken, so a new note has to fall back to Tips-2 without touching either.
    TestEnvironment::WriteFile(m_store + "Web/Tips.html", "first");
    TestEnvironment::WriteFile(m_store + "Web/Tips-1.html", "second");
    auto request = Request("Tips", "");
    // No images are fetched, so this test needs no server.
    request.saveImages = false;
    auto result = Save("<p>third</p>", request);
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.title, "Tips-2");
    EXPECT_FALSE(result.wasAdded);
    EXPECT_EQ(Read("Tips.html"), "first");

    // The same request now appends; the expected title is Tips, not the Tips-2 just written, and
    // wasAdded turns true.
    request.target = NoteSaveRequest::Target::PreviousNote;
    result = Save("<p>old</p><BR><p>new</p>", request);
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(result.wasAdded);
    EXPECT_EQ(result.title, "Tips");
    // The uppercase BR is found in lowercase, so the appended body is serialized from the parsed
    // document.
    EXPECT_NE(Read("Tips.html").find("<p>old</p><br><p>new</p>"), std::string::npos);
}

// The info block written with the page stands where a rewrite puts it and names the note by the free
// name it got.
TEST_F(NoteSaverTest, TheInfoBlockGoesInWithThePageUnderTheNameTaken)
{
    // Taking the name Tips forces the free name Tips-1, which the title element and info block
    // must then carry.
    TestEnvironment::WriteFile(m_store + "Web/Tips.html", "first");
    auto request = Request("Tips", "http://example.test/tips.html");
    request.saveImages = false;
    // The title holds an ampersand and the comment a newline; both must survive the round trip
    // through LoadNodeFromFile.
    request.info = NoteSaveRequest::Info{"Tips & Tricks", "http://example.test/tips.html", "line one\nline two"};
    const auto result = Save("<p>body</p>", request);
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(result.infoWritten);
    ASSERT_EQ(result.title, "Tips-1");
    const std::string note = Read("Tips-1.html");
    // Equal first and last positions mean the begin marker is not written twice.
    EXPECT_EQ(note.find(ReportUtils::NoteInfoBegin), note.rfind(ReportUtils::NoteInfoBegin));
    EXPECT_EQ(
        note.rfind(std::string(ReportUtils::NoteInfoWarning) + "\r\n" + std::string(ReportUtils::NoteInfoBegin), 0),
        0u);
    EXPECT_NE(note.find("<TITLE>Tips-1</TITLE>"), std::string::npos);
    ReportUtils::NodeInfo info;
    ASSERT_TRUE(ReportUtils::LoadNodeFromFile(m_store + "Web/Tips-1.html", info, false));
    EXPECT_EQ(Utf::ToUtf8(info.OriginalTitle), "Tips & Tricks");
    EXPECT_EQ(Utf::ToUtf8(info.OriginalURL), "http://example.test/tips.html");
    EXPECT_EQ(Utf::ToUtf8(info.Comments), "line one\nline two");
    EXPECT_NE(note.find("<p>body</p>"), std::string::npos);
    EXPECT_EQ(Read("Tips.html"), "first");
}

TEST_F(NoteSaverTest, EmptyContentIsWrittenOnlyWhenTheUserSaysYes)
{
    struct Case {
        bool interactive;
        int answer;
        bool written;
    };
    // Only an interactive save answered IDYES writes; IDNO and IDCANCEL both abort, and a
    // non-interactive save neither asks nor writes even with IDYES queued.
    const Case cases[] = {{true, IDYES, true}, {true, IDNO, false}, {true, IDCANCEL, false}, {false, IDYES, false}};
    int n = 0;
    for (const auto& c : cases) {
        // A new script per case, since only one script may be active at a time and each case
        // counts its own boxes.
        MessageBoxScript boxes;
        boxes.Answer(c.answer);
        // A distinct title per case keeps an earlier case's file from satisfying a later check.
        auto request = Request("Empty" + std::to_string(n++), "");
        request.interactive = c.interactive;
        const auto result = Save("", request);
        EXPECT_EQ(result.success, c.written) << n;
        EXPECT_EQ(fs::exists(result.path), c.written) << n;
        if (c.interactive) {
            // An interactive save asks exactly once.
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, "Do you really want to save empty note?");
            EXPECT_EQ(boxes.Boxes()[0].caption, "Confirm save");
            EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
        } else {
            EXPECT_TRUE(boxes.Boxes().empty());
        }
    }
}

TEST_F(NoteSaverTest, AFileThatCannotBeReplacedAsksUntilCancelAndKeepsWhatWasThere)
{
    // A non-empty folder where the note file should be cannot be replaced, even by root.
    TestEnvironment::WriteFile(m_store + "Web/Busy.html/keep.txt", "keep");
    auto request = Request("Busy", "");
    request.target = NoteSaveRequest::Target::OwnFile;
    request.interactive = true;
    MessageBoxScript boxes;
    // Retry, retry, cancel: three boxes, and the cancel ends the save as a failure.
    boxes.Answer({IDRETRY, IDRETRY, IDCANCEL});
    const auto result = Save("<p>text</p>", request);
    EXPECT_FALSE(result.success);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Cannot overwrite file\n" + m_store + "Web/Busy.html\nFile is probably used by other applications!");
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_RETRYCANCEL | MB_ICONERROR);
    // The folder standing in the way keeps its content after every attempt.
    EXPECT_EQ(Read("Busy.html/keep.txt"), "keep");
}

TEST_F(NoteSaverTest, ASilentSaveGivesUpAtTheFirstFailedReplace)
{
    TestEnvironment::WriteFile(m_store + "Web/Busy.html/keep.txt", "keep");
    auto request = Request("Busy", "");
    request.target = NoteSaveRequest::Target::OwnFile;
    MessageBoxScript boxes;
    // Not interactive: no box is shown and the first failed replace ends the save.
    EXPECT_FALSE(Save("<p>text</p>", request).success);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(NoteSaverTest, LocalImagesAreCopiedOnlyFromLocalPages)
{
    const std::string picture = (TestEnvironment::Root() / "pics/My Pic.png").string();
    TestEnvironment::WriteFile(picture, "PNGDATA");
    // The file name holds a blank, escaped as %20 in the address.
    const std::string body = "<img src=\"file://" + TestEnvironment::Root().string() + "/pics/My%20Pic.png\" alt=x>";

    auto web = Request("FromWeb", "http://example.test/page.html");
    ASSERT_TRUE(Save(body, web).success);
    EXPECT_FALSE(fs::exists(m_store + "Web/FromWeb.files/My Pic.png"));
    EXPECT_NE(Read("FromWeb.html").find("src=\"file://"), std::string::npos);

    auto local = Request("FromDisk", "file://" + TestEnvironment::Root().string() + "/page.html");
    local.pageIsLocal = true;
    ASSERT_TRUE(Save(body, local).success);
    // The name is the file's own, its escapes undone; the blank stays readable in the reference.
    EXPECT_EQ(Read("FromDisk.files/My Pic.png"), "PNGDATA");
    EXPECT_NE(Read("FromDisk.html").find("src=\"FromDisk.files/My Pic.png\""), std::string::npos);
}

TEST_F(NoteSaverTest, ImageNamesStayInsideTheCompanionFolder)
{
    auto server = LoopbackServer::Http();
    ASSERT_TRUE(server.Available());
    // Taken literally, one address's last segment is only dots and the other's decodes to a step
    // into the parent folder.
    const std::string body = "<img src=\"" + server.Url("/file/....?size=5") +
                             "\" alt=a>"
                             "<img src=\"" +
                             server.Url("/file/%2e%2e%2fescape.png?size=6") + "\" alt=b>";
    ASSERT_TRUE(Save(body, Request("Safe", server.Url("/"))).success);
    // Nothing but the note and its companion folder appears in Web, so neither image name left the
    // folder.
    for (const auto& entry : fs::directory_iterator(m_store + "Web"))
        EXPECT_TRUE(entry.path().filename() == "Safe.html" || entry.path().filename() == "Safe.files") << entry.path();
    // Both images are still stored, under names that stay inside.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_store + "Web/Safe.files"), fs::directory_iterator()), 2);
}

TEST_F(NoteSaverTest, EveryLinkOfAPageWithManyLinksIsMadeAbsolute)
{
    // Many links, some written twice and some whose address begins another's (n1 and n10).
    constexpr int count = 20000;
    std::string body;
    for (int i = 0; i < count; ++i)
        body += "<a href=\"d/n" + std::to_string(i) + ".html\">" + std::to_string(i) + "</a>";
    // A repeated address and a single-quoted attribute; the check below expects it in double
    // quotes.
    body += R"(<a href="d/n7.html">again</a><a href='d/single.html'>single</a>)";
    ASSERT_TRUE(Save(body, Request("Links", "http://example.test/base/page.html")).success);
    const std::string page = Read("Links.html");

    for (int i = 0; i < count; ++i) {
        const std::string link = "<a href=\"http://example.test/base/d/n" + std::to_string(i) + ".html\">";
        ASSERT_NE(page.find(link + std::to_string(i) + "</a>"), std::string::npos) << link;
    }
    EXPECT_NE(page.find(R"(<a href="http://example.test/base/d/n7.html">again</a>)"), std::string::npos);
    EXPECT_NE(page.find(R"(<a href="http://example.test/base/d/single.html">single</a>)"), std::string::npos);
    // No value starting with "d/ is left, so every link was resolved against the base.
    EXPECT_EQ(page.find("\"d/"), std::string::npos) << "a link kept its relative address";
}
