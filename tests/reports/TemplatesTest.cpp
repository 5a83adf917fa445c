/*
 * Checks every report and note design under data/Templates and the rule for choosing one. Each
 * design must hold all of its placeholders, and a report or note made from it must have none left,
 * parse with no Gumbo errors, declare UTF-8 near the start, begin with the HTML5 doctype and carry
 * the script policy meta right after <head>. AddNotes feeds notes whose names, sources and
 * comments contain &, <, > and newlines, so escaping is exercised with every design. Report
 * designs must also have an identical copy directly under Templates and a non-empty .txt
 * description beside it.
 */
#include "ReportTestSupport.h"
#include "platform/htmldoc/HtmlText.h"
#include "reports/RepGenerator.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>

using namespace ReportTestSupport;
namespace fs = std::filesystem;

namespace {

// A page written for viewing forbids scripts before anything of a note can bring one.
void ExpectScriptPolicyFirstInHead(const std::string& page)
{
    // The search is for lowercase "<head>" only, and 6 is its length; a missing meta makes find
    // return npos, which fails the comparison.
    const auto head = page.find("<head>");
    ASSERT_NE(head, std::string::npos);
    EXPECT_EQ(page.find(HtmlText::ScriptPolicyMeta), head + 6);
}

// Root of the designs; reports and notes are subfolders, each design being one .html file.
const fs::path Templates = TestEnvironment::SourceDir() / "data" / "Templates";

std::vector<std::string> Designs(const char* kind)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Templates / kind))
        if (entry.path().extension() == ".html")
            names.push_back(entry.path().stem().string());
    // directory_iterator gives no fixed order, so the names are sorted to make the last-name
    // choice in TemplateChoiceFallsBackToSimple repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

int ParseErrors(const std::string& html)
{
    GumboOptions options = kGumboDefaultOptions;
    // Gumbo records errors rather than failing, so their count is read before the output is
    // destroyed.
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    const int errors = static_cast<int>(output->errors.length);
    gumbo_destroy_output(&options, output);
    return errors;
}

// Every report design must contain all three lists; a note design is checked only against
// NotePlaceholders.
const char* const HeaderPlaceholders[] = {"#HEADER_TITLE#",     "#HEADER_AUTHOR#",   "#HEADER_AUTHORORG#",
                                          "#HEADER_AUTHORURL#", "#HEADER_KEYWORDS#", "#HEADER_COMMENTS#",
                                          "#HEADER_DATE#",      "#HEADER_TIME#"};
const char* const NotePlaceholders[] = {
    "#NOTE_TEXT#",        "#NOTE_TITLE#", "#NOTE_REFERRERTITLE#", "#NOTE_REFERRERSHORTURL#",
    "#NOTE_REFERRERURL#", "#NOTE_DATE#",  "#NOTE_TIME#",          "#NOTE_COMMENTS#"};
const char* const ListPlaceholders[] = {"#TOCITEM_TITLE#", "#TOCITEM_URL#", "#REFERRER_TITLE#", "#REFERRER_URL#",
                                        "#REFERRER_SHORTURL#"};

// Two notes with text, a picture, comments and sources, the way reports are made of them.
void AddNotes(TRepGenerator& generator)
{
    const fs::path folder = TestEnvironment::Root() / "Notes";
    // The first note has an ampersand in its name, a picture in its .files folder, a list, a
    // source title with angle brackets, a URL with a query and two comment lines.
    const std::string first = WriteNote(
        folder, "Trip & more",
        "<P>We went to the <B>mountains</B>, and it was great.</P>\n<IMG src=\"Trip & more.files/a.png\" alt=\"\">\n"
        "<UL><LI>one</LI><LI>two</LI></UL>",
        "Trips <best>", "http://www.example.com/trips?a=1&b=2", "Line one\nline two");
    // The .files folder is created empty; the picture file itself is never written.
    fs::create_directories(folder / "Trip & more.files");
    // The second note has empty source title, URL and comments.
    const std::string second = WriteNote(folder, "Plain", "<P>Short.</P>", "", "", "");
    ASSERT_TRUE(generator.AddNote(first, "Trip & more", "Trips <best>", "http://www.example.com/trips?a=1&b=2",
                                  "Line one\nline two", "12/13/25", "14:05:33"));
    ASSERT_TRUE(generator.AddNote(second, "Plain", "", "", "", "12/14/25", "09:00:00"));
}

void ExpectFilled(const std::string& report)
{
    for (const char* prefix : {"#HEADER_", "#NOTE_", "#TOCITEM_", "#REFERRER_"})
        EXPECT_EQ(report.find(prefix), std::string::npos) << prefix << " left in the report";
    EXPECT_EQ(ParseErrors(report), 0) << "the report parses as HTML without errors";
    const size_t charset = report.find("<meta charset=\"utf-8\">");
    // The charset declaration must fall within the first 1024 bytes, where HTML requires it to be
    // found.
    EXPECT_TRUE(charset != std::string::npos && charset < 1024) << "UTF-8 declared at the start";
    EXPECT_TRUE(report.starts_with("<!DOCTYPE html>")) << "an HTML5 document";
}

} // namespace

TEST(TemplatesTest, ReportDesigns)
{
    const auto designs = Designs("reports");
    // At least four report designs, one of them Simple, which TemplatePath uses as the fallback.
    EXPECT_GE(designs.size(), 4u);
    EXPECT_NE(std::find(designs.begin(), designs.end(), "Simple"), designs.end());
    for (const auto& name : designs) {
        SCOPED_TRACE(name);
        const fs::path file = Templates / "reports" / (name + ".html");
        const std::string text = TestEnvironment::ReadFile(file);
        for (const char* placeholder : HeaderPlaceholders)
            EXPECT_NE(text.find(placeholder), std::string::npos) << placeholder;
        for (const char* placeholder : NotePlaceholders)
            EXPECT_NE(text.find(placeholder), std::string::npos) << placeholder;
        for (const char* placeholder : ListPlaceholders)
            EXPECT_NE(text.find(placeholder), std::string::npos) << placeholder;
        // The wizard lists the designs directly under Templates, each with its description.
        EXPECT_EQ(TestEnvironment::ReadFile(Templates / (name + ".html")), text);
        // Only emptiness is checked, not the text of the description.
        EXPECT_FALSE(TestEnvironment::ReadFile(Templates / (name + ".txt")).empty());

        TRepGenerator generator;
        // The header values contain <, > and & so that escaping in the header is checked as well.
        ASSERT_TRUE(generator.Initialize(file.string(), "Report <1>", "Ann", "mailto:ann@example.com", "Org & Co",
                                         "alps, trips", "What we saw.", "12/15/25", "10:00:00"));
        // Without UseFolderReportSettings both lists are on after Initialize.
        EXPECT_TRUE(generator.GenerateToc);
        EXPECT_TRUE(generator.GenerateRefList);
        AddNotes(generator);
        std::vector<std::string> lines;
        ASSERT_TRUE(generator.FinalizeToStrings(lines));
        const std::string report = Joined(lines);
        ExpectFilled(report);
        ExpectScriptPolicyFirstInHead(report);
        // One anchor per note added by AddNotes.
        EXPECT_EQ(Count(report, "<A NAME=\""), 2u);
        // The first note's source title must arrive escaped.
        EXPECT_NE(report.find("Trips &lt;best&gt;"), std::string::npos);

        // A folder report gives only title, date and time; with no notes neither list is written.
        TRepGenerator folder;
        // No note is added, so the design's list sections must still leave no placeholder and
        // valid HTML.
        folder.UseFolderReportSettings();
        ASSERT_TRUE(folder.Initialize(file.string(), "Folder", "", "", "", "", "", "12/15/25", "10:00:00"));
        lines.clear();
        ASSERT_TRUE(folder.FinalizeToStrings(lines));
        ExpectFilled(Joined(lines));
    }
}

TEST(TemplatesTest, NoteDesigns)
{
    const auto designs = Designs("notes");
    EXPECT_GE(designs.size(), 3u);
    EXPECT_NE(std::find(designs.begin(), designs.end(), "Simple"), designs.end());
    for (const auto& name : designs) {
        SCOPED_TRACE(name);
        const fs::path file = Templates / "notes" / (name + ".html");
        const std::string text = TestEnvironment::ReadFile(file);
        for (const char* placeholder : NotePlaceholders)
            EXPECT_NE(text.find(placeholder), std::string::npos) << placeholder;
        TRepGenerator generator;
        generator.UseFolderReportSettings();
        // NoteOnly together with the folder-report settings makes a single-note page from a note
        // design.
        generator.NoteOnly = true;
        ASSERT_TRUE(generator.Initialize(file.string(), "Trips <best>", "", "", "", "", "", "12/13/25", "14:05:33"));
        const fs::path folder = TestEnvironment::Root() / "Notes";
        ASSERT_TRUE(generator.AddNote(WriteNote(folder, "One", "<P>Text of the note.</P>"), "One", "Trips <best>",
                                      "http://www.example.com/trips", "A comment", "12/13/25", "14:05:33"));
        std::vector<std::string> lines;
        ASSERT_TRUE(generator.FinalizeToStrings(lines));
        ExpectFilled(Joined(lines));
        ExpectScriptPolicyFirstInHead(Joined(lines));
    }
}

TEST(TemplatesTest, TemplateChoiceFallsBackToSimple)
{
    // appPath ends in a slash, so the expected paths below are plain concatenations.
    const std::string appPath = (TestEnvironment::SourceDir() / "data").string() + "/";
    const auto kinds = {ReportUtils::TemplateKind::Reports, ReportUtils::TemplateKind::Notes};
    for (auto kind : kinds) {
        const std::string folder =
            appPath + (kind == ReportUtils::TemplateKind::Notes ? "Templates/notes/" : "Templates/reports/");
        // The last name in sorted order is an existing design, which must map to its own file; if
        // Simple is the only design, this still holds.
        const std::string other = Designs(kind == ReportUtils::TemplateKind::Notes ? "notes" : "reports").back();
        EXPECT_EQ(TRepGenerator::TemplatePath(appPath, kind, other), folder + other + ".html");
        // An unknown name and an empty name both fall back to Simple.html in the same kind's
        // folder.
        EXPECT_EQ(TRepGenerator::TemplatePath(appPath, kind, "No such design"), folder + "Simple.html");
        EXPECT_EQ(TRepGenerator::TemplatePath(appPath, kind, ""), folder + "Simple.html");
    }
}
