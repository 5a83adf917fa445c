#include "TestEnvironment.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Output {
    int status;
    std::vector<std::string> lines;
};

class SearchCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store = TestEnvironment::Root() / "cli-store";
        fs::remove_all(m_store);
        Note("Work/Drafts/plan.html", "<p>Apple and Pear</p>");
        Note("Work/Drafts/Sub/deep.html", "<p>apple</p>");
        Note("Work/Other/other.html", "<p>apple plum</p>");
        Note("Top/top.html", "<p>APPLE</p>");
        Note("Top/readme.txt", "apple");
        TOptions options;
        options.Load();
        options.FolderToStore = m_store.string() + "/";
        options.DefFolder = "Work/Drafts";
        ASSERT_TRUE(options.Save());
    }

    void Note(const std::string& relative, const std::string& body)
    {
        fs::create_directories((m_store / relative).parent_path());
        TestEnvironment::WriteFile(m_store / relative, body);
    }

    Output Run(const std::string& args)
    {
        const auto run =
            TestEnvironment::RunCommand(TestEnvironment::VellumryCommand() + " search " + args + " 2>/dev/null");
        Output out{run.status, {}};
        for (const auto& line : ReportUtils::SplitLines(run.output))
            out.lines.push_back(fs::path(line).lexically_relative(m_store).string());
        return out;
    }

    fs::path m_store;
};

using Lines = std::vector<std::string>;

TEST_F(SearchCommandTest, AllNotesInTheirFoldersOrder)
{
    const Output out = Run("--place 2 apple");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.lines,
              (Lines{"Top/top.html", "Work/Drafts/plan.html", "Work/Drafts/Sub/deep.html", "Work/Other/other.html"}));
    Note("Work/Drafts/Zebra.html", "<p>apple</p>");
    Note("Work/Drafts/aardvark.html", "<p>apple</p>");
    // Within a folder: notes first, in name order without regard to case, then the sub-folders.
    EXPECT_EQ(Run("--place 2 apple").lines,
              (Lines{"Top/top.html", "Work/Drafts/aardvark.html", "Work/Drafts/plan.html", "Work/Drafts/Zebra.html",
                     "Work/Drafts/Sub/deep.html", "Work/Other/other.html"}));
}

TEST_F(SearchCommandTest, KeywordSyntaxCaseAllWordsAndLimit)
{
    EXPECT_EQ(Run("--place 2 apple +pear").lines, Lines{"Work/Drafts/plan.html"});
    EXPECT_EQ(Run("--place 2 apple -plum -pear").lines, (Lines{"Top/top.html", "Work/Drafts/Sub/deep.html"}));
    EXPECT_EQ(Run("--place 2 '\"and pear\"'").lines, Lines{"Work/Drafts/plan.html"});
    EXPECT_EQ(Run("--place 2 --case Apple").lines, Lines{"Work/Drafts/plan.html"});
    EXPECT_EQ(Run("--place 2 --all apple plum").lines, Lines{"Work/Other/other.html"});
    EXPECT_EQ(Run("--place 2 --max 2 apple").lines, (Lines{"Top/top.html", "Work/Drafts/plan.html"}));
}

TEST_F(SearchCommandTest, DefaultFolderAndTheFoldersBesideItNamedLikeIt)
{
    // Place 0 lists the default folder itself and every folder beside it whose name begins with its
    // name, and searches each with its sub-folders; a shorter name and the other folders stay out.
    Note("Work/Drafts old/old.html", "<p>apple</p>");
    Note("Work/Draft/short.html", "<p>apple</p>");
    const Output out = Run("--place 0 apple");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.lines, (Lines{"Work/Drafts/plan.html", "Work/Drafts/Sub/deep.html", "Work/Drafts old/old.html"}));
    // Without --place the command searches place 0 as well.
    EXPECT_EQ(Run("apple").lines, out.lines);
    // "plum" stands only in a folder beside the default folder that does not begin with its name.
    const Output elsewhere = Run("--place 0 plum");
    EXPECT_EQ(elsewhere.status, 1);
    EXPECT_EQ(elsewhere.lines, Lines{});
}

TEST_F(SearchCommandTest, SubTreesOfTheDefaultFolder)
{
    // Place 1 searches every folder below the default folder's parent, each with its sub-folders,
    // and the listing gives a folder found by its own mask once more, so a note may come three times.
    const Output out = Run("--place 1 apple");
    EXPECT_EQ(out.status, 0);
    const std::set<std::string> unique(out.lines.begin(), out.lines.end());
    EXPECT_EQ(unique,
              (std::set<std::string>{"Work/Drafts/plan.html", "Work/Drafts/Sub/deep.html", "Work/Other/other.html"}));
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "Work/Drafts/Sub/deep.html"), 3);
}

TEST_F(SearchCommandTest, NothingFoundAndBadUsage)
{
    EXPECT_EQ(Run("--place 2 banana").status, 1);
    EXPECT_EQ(Run("--place 2 banana").lines, Lines{});
    EXPECT_EQ(Run("").status, 2);
    EXPECT_EQ(Run("--place 3 apple").status, 2);
    EXPECT_EQ(Run("--max x apple").status, 2);
    EXPECT_EQ(Run("--bogus apple").status, 2);
}

} // namespace
