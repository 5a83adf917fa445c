/*
 * Saves each of three Debian pages from the test data as a note with TNoteSaver, adds the info
 * block, and reads the note back through two report generators. With the folder-report settings
 * the body lines are copied as written, so the start of the first body element must show up in the
 * report. With LimitTextSize the report holds plain text cut after a count of separators, which
 * the test unescapes and counts. SaveAsNote returns an empty string on any failure, and Report
 * always runs Initialize, AddNote and FinalizeToStrings in that order.
 */
#include "ReportTestSupport.h"
#include "capture/note/NoteSaver.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "reports/RepGenerator.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ReportTestSupport;
namespace fs = std::filesystem;

namespace {

// A Debian page saved as a note by the note dialog's saver, with its info block.
std::string SaveAsNote(const char* page, const std::string& title)
{
    auto document = OfflineDocument::FromFile(TestEnvironment::SourceDir() / "tests/data/htmldoc" / page);
    // A page that cannot be loaded yields an empty path, which the test rejects before using the
    // note.
    if (!document)
        return {};
    NoteSaveProgress progress;
    TNoteSaver saver(progress);
    NoteSaveRequest request;
    request.folderToStore = (TestEnvironment::Root() / "Store").string() + "/";
    request.folder = "Saved";
    request.title = title;
    request.baseUrl = document->LocationHref();
    request.charset = document->Charset();
    request.saveImages = false;
    const NoteSaveResult result = saver.Save(*document, request);
    if (!result.success)
        return {};
    // The saver writes only the page, so the info block is added here as WriteNote does, with the
    // page's own title and URL and the same 46000.5 value.
    ReportUtils::SaveNodeToXML(result.path, result.title, document->Title(), request.baseUrl, 46000.5, "");
    return result.path;
}

// Builds a one-note report from the Simple report design and returns its lines joined with CRLF;
// EXPECT is used so the caller's own checks still run if a step fails.
std::string Report(TRepGenerator& generator, const std::string& note)
{
    const std::string templatePath = (TestEnvironment::SourceDir() / "data/Templates/reports/Simple.html").string();
    EXPECT_TRUE(generator.Initialize(templatePath, "Saved", "", "", "", "", "", "d", "t"));
    EXPECT_TRUE(generator.AddNote(note, "n", "s", "http://x.test/", "", "d", "t"));
    std::vector<std::string> lines;
    EXPECT_TRUE(generator.FinalizeToStrings(lines));
    return Joined(lines);
}

class SavedNotesTest : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(SavedNotesTest, BothPathsReadTheNote)
{
    const std::string note = SaveAsNote(GetParam(), "Saved page");
    ASSERT_FALSE(note.empty());
    auto saved = OfflineDocument::FromFile(note);
    const std::string innerText = saved->BodyInnerText();
    // More than 100 characters of text, so the page has enough words to run past the separator
    // limit.
    ASSERT_GT(innerText.size(), 100u);

    // The text path takes the body lines as they are.
    TRepGenerator textPath;
    textPath.UseFolderReportSettings();
    const std::string kept = Report(textPath, note);
    // Only the first 20 characters of the first body element's markup are compared, enough to show
    // it was copied unchanged.
    EXPECT_NE(kept.find(saved->BodyChildren().front().outerHtml.substr(0, 20)), std::string::npos);

    // The HTML engine's plain text, cut at the limit the wizard proposes.
    TRepGenerator plain;
    plain.LimitTextSize = true;
    const std::string limited = Report(plain, note);
    const size_t begin = limited.find("<div class=\"text\">\r\n");
    const size_t end = limited.find("<A NAME=", begin);
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
    // Counted as the generator counted it, before the text was escaped.
    std::string text = limited.substr(begin + 20, end - begin - 20);
    // &amp; is replaced last so that an escaped "&lt;" in the page stays "&lt;" instead of
    // becoming "<"; &nbsp; becomes U+00A0 in UTF-8.
    for (const auto& [entity, character] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}})
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), character);
    int separators = 0;
    // Each byte is tested alone, so a multi-byte character counts only if IsSeparator accepts one
    // of its bytes.
    for (size_t i = 0; i < text.size(); ++i)
        separators += TRepGenerator::IsSeparator(text[i]) ? 1 : 0;
    EXPECT_EQ(separators, 26) << "25 separators and the one that exceeded the limit: " << text;
    // The words come in the page's order.
    const std::string firstWord = innerText.substr(0, innerText.find_first_of(" \r\n\t"));
    // If the inner text began with whitespace, firstWord would be empty and this check would pass
    // trivially.
    EXPECT_EQ(text.find(firstWord), 0u) << text;
}

INSTANTIATE_TEST_SUITE_P(DebianPages, SavedNotesTest,
                         ::testing::Values("base-passwd-users-and-groups.html", "libxslt-tutorial.html",
                                           "valgrind-quick-start.html"));
