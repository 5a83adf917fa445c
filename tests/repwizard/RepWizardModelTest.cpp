/*
 * Exercises the report wizard's model functions against the shipped data folder: listing and
 * finding templates and reading their descriptions, collecting a folder's notes inside the store,
 * composing the overview text, running a ReportRun to an HTML report, copying a report to the
 * desktop and handing it to a browser. Simple() builds the request most tests start from.
 * ReportRun takes the request at construction, and Run returns the report path, or an empty string
 * when it stops.
 */
#include "reports/wizard/RepWizardModel.h"
#include "TestEnvironment.h"
#include "reports/wizard/RepWizardTexts.h"
#include "tests/reports/ReportTestSupport.h"
#include "tree/WebBrowser.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using ReportTestSupport::Count;
using ReportTestSupport::WriteNote;

namespace {

using Strings = std::vector<std::string>;

const fs::path Shipped = TestEnvironment::SourceDir() / "data";

// Application folder as a string ending in a slash, the form the model functions are given here
// and the settings keep.
std::string AppPath()
{
    return Shipped.string() + "/";
}

// Request for the Simple template titled Trips over the given note paths; every other field keeps
// its ReportRequest default.
RepWizard::ReportRequest Simple(Strings paths)
{
    RepWizard::ReportRequest request;
    request.templateName = "Simple";
    request.templatePath = (Shipped / "Templates" / "Simple.html").string();
    request.title = "Trips";
    request.paths = std::move(paths);
    return request;
}

TEST(RepWizardModelTest, TemplatesAreListedOnceWithTheirDescriptions)
{
    const auto templates = RepWizard::ListTemplates(AppPath());
    Strings names;
    for (const auto& t : templates)
        names.push_back(t.name);
    // Those directly in Templates first; the note templates of a sub-folder after them, each name once.
    EXPECT_EQ(names, (Strings{"Briefing", "Cards", "Journal", "Simple", "Clipping", "Reader"}));
    EXPECT_EQ(templates[3].path, (Shipped / "Templates" / "Simple.html").string());
    EXPECT_EQ(templates[4].path, (Shipped / "Templates" / "notes" / "Clipping.html").string());
    // FindTemplate matches the name regardless of case and answers with its index; an unknown name
    // falls back to index 0, and only an empty list gives -1.
    EXPECT_EQ(RepWizard::FindTemplate(templates, "JOURNAL"), 2);
    EXPECT_EQ(RepWizard::FindTemplate(templates, "Gone"), 0);
    EXPECT_EQ(RepWizard::FindTemplate({}, "Simple"), -1);
    // A missing application folder yields no templates rather than a failure.
    EXPECT_TRUE(RepWizard::ListTemplates(TestEnvironment::TestDir().string() + "/missing/").empty());

    const std::string description = RepWizard::TemplateDescription(AppPath(), "Simple");
    EXPECT_NE(description, RepWizardTexts::NoDescription);
    // The description is trimmed at its end, so its last character is no whitespace.
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(description.back())));
    EXPECT_EQ(RepWizard::TemplateDescription(AppPath(), "Clipping"), RepWizardTexts::NoDescription);
    const fs::path app = TestEnvironment::TestDir() / "app";
    // A description file holding only blanks and line breaks counts as none, so NoDescription
    // comes back.
    TestEnvironment::WriteFile(app / "Templates" / "Blank.txt", " \r\n\t");
    EXPECT_EQ(RepWizard::TemplateDescription(app.string() + "/", "Blank"), RepWizardTexts::NoDescription);
}

TEST(RepWizardModelTest, FolderFilesStayInsideTheStore)
{
    const fs::path store = TestEnvironment::TestDir() / "store";
    WriteNote(store / "Travel", "Lisbon", "<P>x</P>");
    WriteNote(store / "Travel", "Porto", "<P>y</P>");
    WriteNote(store / "Travel" / "Deeper", "Braga", "<P>z</P>");
    WriteNote(store, "Outside", "<P>o</P>");
    const std::string root = store.string() + "/";
    EXPECT_EQ(RepWizard::FolderFiles(root, "Travel"),
              (Strings{(store / "Travel/Lisbon.html").string(), (store / "Travel/Porto.html").string()}));
    EXPECT_EQ(RepWizard::FolderFiles(root, ""), (Strings{(store / "Outside.html").string()}));
    // A relative path that climbs out of the store and an absolute path both give no files.
    EXPECT_TRUE(RepWizard::FolderFiles(root, "Travel/../..").empty());
    EXPECT_TRUE(RepWizard::FolderFiles(root, "/etc").empty());
}

TEST(RepWizardModelTest, OverviewText)
{
    RepWizard::ReportRequest request = Simple({"/n/a.html", "/n/b.html"});
    request.noteWordsLimit = 50;
    request.limitComments = false;
    request.tocPos = 1;
    // tocPos 1 places the contents at the end, and with limitComments false only the note limit
    // appears under formatting options.
    EXPECT_EQ(RepWizard::OverviewText(request), "Title:\n - \"Trips\"\n\n"
                                                "Formatting options:\n - Each note is limited up to 50 words\n\n"
                                                "Design template:\n - \"Simple\"\n\n"
                                                "Other:\n - Table of contents is generated at the ending\n"
                                                " - List of references is generated at the ending\n\n"
                                                "Files to be used:\n - \"/n/a.html\"\n - \"/n/b.html\"\n");
    request.limitNote = false;
    request.generateToc = request.generateRefList = false;
    request.paths.clear();
    // With every option off each section shows its placeholder, and an empty path list leaves only
    // its heading.
    EXPECT_EQ(RepWizard::OverviewText(request), "Title:\n - \"Trips\"\n\n"
                                                "Formatting options:\n - <No any extra options>\n\n"
                                                "Design template:\n - \"Simple\"\n\n"
                                                "Other:\n - <No extra options>\n\nFiles to be used:\n");
    request.removeHTML = false;
    request.includeImages = true;
    EXPECT_NE(RepWizard::OverviewText(request).find(" - Original HTML formatting is used in notes\n"
                                                    " - Original images are included\n\n"),
              std::string::npos);
}

TEST(RepWizardModelTest, TheReportHasTheNotesInListOrderWithTheChosenLimits)
{
    const fs::path store = TestEnvironment::TestDir() / "store";
    const std::string first = WriteNote(store, "First", "<P>one two three four five six seven eight nine</P>",
                                        "First source", "http://first.example.org/", "alpha beta gamma delta");
    const std::string second = WriteNote(store, "Second", "<P>kept</P>", "Second source", "http://second.example.org/");
    // Second is listed before First, so the report must follow the list order, not creation or
    // name order.
    RepWizard::ReportRequest request = Simple({second, first});
    request.noteWordsLimit = 3;
    request.commentWordLimit = 1;
    RepWizard::ReportRun run(request);
    const std::string path = run.Run();
    ASSERT_FALSE(path.empty());
    const std::string report = TestEnvironment::ReadFile(path);
    EXPECT_LT(report.find("Second source"), report.find("First source"));
    // The generator counts separators: a limit of 3 ends at the fourth blank, 1 at the second.
    EXPECT_NE(report.find("one two three four <A NAME="), std::string::npos);
    EXPECT_EQ(report.find("five"), std::string::npos);
    EXPECT_NE(report.find(">alpha beta </div>"), std::string::npos);
    EXPECT_EQ(report.find("gamma"), std::string::npos);
    EXPECT_NE(report.find("Trips"), std::string::npos);
    // After a complete run the general position stands at its maximum, the notes counter equals
    // the two notes, and the label names the last note handled.
    const auto progress = run.CurrentProgress();
    EXPECT_EQ(progress.generalPosition, progress.generalMax);
    EXPECT_EQ(progress.notesPosition, 2);
    EXPECT_EQ(progress.notesLabel, "Processing \"First\"");

    // Without limits the whole text is there.
    request.limitNote = request.limitComments = false;
    const std::string whole = TestEnvironment::ReadFile(RepWizard::ReportRun(request).Run());
    EXPECT_NE(whole.find("eight nine"), std::string::npos);
    EXPECT_NE(whole.find("gamma delta"), std::string::npos);
}

TEST(RepWizardModelTest, AVanishedNoteEndsTheNotesAndABadTemplateTheRun)
{
    const fs::path store = TestEnvironment::TestDir() / "store";
    const std::string kept = WriteNote(store, "Kept", "<P>kept</P>", "Kept source");
    const std::string after = WriteNote(store, "After", "<P>after</P>", "After source");
    // Gone.html sits between two notes and is never written: the run still yields a report, but it
    // takes no notes from the missing one on, so After is absent.
    RepWizard::ReportRun run(Simple({kept, (store / "Gone.html").string(), after}));
    const std::string report = TestEnvironment::ReadFile(run.Run());
    EXPECT_NE(report.find("Kept source"), std::string::npos);
    EXPECT_EQ(report.find("After source"), std::string::npos);

    RepWizard::ReportRequest missing = Simple({kept});
    missing.templatePath = (store / "Nothing.html").string();
    RepWizard::ReportRun stopped(missing);
    EXPECT_EQ(stopped.Run(), "");
    // The label is left at the stage where the missing template stopped the run.
    EXPECT_EQ(stopped.CurrentProgress().generalLabel, "Loading template...");

    RepWizard::ReportRun cancelled(Simple({kept}));
    // A Cancel before Run already makes Run give up with an empty path.
    cancelled.Cancel();
    EXPECT_EQ(cancelled.Run(), "");
}

TEST(RepWizardModelTest, NoFilesGiveHeaderAndFooterOnly)
{
    const std::string path = RepWizard::ReportRun(Simple({})).Run();
    ASSERT_FALSE(path.empty());
    const std::string report = TestEnvironment::ReadFile(path);
    EXPECT_NE(report.find("Trips"), std::string::npos);
    // With no notes, the template's header and footer alone make the report, still closed by
    // </html>.
    EXPECT_NE(report.find("</html>"), std::string::npos) << report;
}

TEST(RepWizardModelTest, CopiesToTheDesktopNeverOverwrite)
{
    const fs::path temp = TestEnvironment::TestDir() / "tmp";
    TestEnvironment::WriteFile(temp / "tmprep.html", "<p>report</p>");
    TestEnvironment::WriteFile(temp / "tmprep.files" / "a.png", "png");
    const std::string desktop = ReportUtils::GetDesktopFolder();
    ASSERT_FALSE(desktop.empty());
    TestEnvironment::WriteFile(fs::path(desktop) / "tmprep.html", "older");

    // A same-named report on the desktop is kept: the copy takes the suffix -1, and the
    // tmprep.files folder beside the source is copied under the matching name tmprep-1.files.
    const std::string copy = RepWizard::CopyReportToDesktop((temp / "tmprep.html").string());
    EXPECT_EQ(copy, desktop + "/tmprep-1.html");
    EXPECT_EQ(TestEnvironment::ReadFile(copy), "<p>report</p>");
    EXPECT_EQ(TestEnvironment::ReadFile(fs::path(desktop) / "tmprep-1.files" / "a.png"), "png");
    EXPECT_EQ(TestEnvironment::ReadFile(fs::path(desktop) / "tmprep.html"), "older");
    // A missing source yields an empty path.
    EXPECT_EQ(RepWizard::CopyReportToDesktop((temp / "gone.html").string()), "");
}

TEST(RepWizardModelTest, AHostBrowserShowsTheReport)
{
    // Stub browser that records the URL it is told to open and offers no document.
    struct Browser : NotesTree::WebBrowser {
        std::string shown;
        void Navigate(const std::string& url, bool) override { shown = url; }
        HtmlDocument* Document() override { return nullptr; }
    } browser;
    const fs::path report = TestEnvironment::TestDir() / "my report.html";
    TestEnvironment::WriteFile(report, "<p>r</p>");
    EXPECT_TRUE(RepWizard::OpenReport(report.string(), &browser));
    EXPECT_EQ(browser.shown, "file://" + (TestEnvironment::TestDir() / "my%20report.html").string());
    // A report file that does not exist is refused with false.
    EXPECT_FALSE(RepWizard::OpenReport((TestEnvironment::TestDir() / "gone.html").string(), &browser));
}

} // namespace
