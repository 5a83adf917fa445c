/*
 * Tests the plain-value layer between TOptions and the preferences dialog, with no windows.
 * FromOptions and ToOptions convert in both directions, clamping out-of-range numbers and
 * inverting the new-window box. Smaller helpers pick the start page and a template's row.
 * CheckStoreFolder sorts a store folder into a state, and CreateStoreFolder makes missing folders.
 */
#include "prefs/PrefsValues.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Coming out of TOptions, 250 recent folders clamp to 99 and the unknown sorting mode 7 falls back
// to 0. Going back, the folder gains a trailing slash, and an empty report template leaves
// "Simple" in the options.
TEST(PrefsValuesTest, ValuesTravelBothWaysWithTheInvertedNewWindowBox)
{
    TOptions options;
    options.ShowSnippetInBrowserWindow = true;
    options.MaxRecentFoldersCount = 250;
    options.NoteSortingMode = 7;
    Prefs::Values values = Prefs::FromOptions(options);
    EXPECT_FALSE(values.showInNewWindow);
    EXPECT_EQ(values.maxRecentFolders, 99);
    EXPECT_EQ(values.sortingMode, 0);

    values.showInNewWindow = true;
    values.folderToStore = "/data/notes";
    values.noteTemplate = "Reader";
    values.reportTemplate = ""; // an empty list chose nothing
    values.markBgColor = 255;
    Prefs::ToOptions(values, options);
    EXPECT_FALSE(options.ShowSnippetInBrowserWindow);
    EXPECT_EQ(options.FolderToStore, "/data/notes/");
    EXPECT_EQ(options.SimpleNoteDefTemplate, "Reader");
    EXPECT_EQ(options.SimpleReportDefTemplate, "Simple");
    EXPECT_EQ(options.MarkBgColor, 255);
}

// Page 3 is the e-mail page, while 5 and -1 fall back to General. TemplateIndex matches without
// case, gives row 0 for a name not in the list, and -1 for an empty list.
TEST(PrefsValuesTest, PagesTemplatesAndModes)
{
    EXPECT_EQ(Prefs::StartPage(3), Prefs::PageEMail);
    EXPECT_EQ(Prefs::StartPage(5), Prefs::PageGeneral);
    EXPECT_EQ(Prefs::StartPage(-1), Prefs::PageGeneral);
    EXPECT_EQ(Prefs::TemplateIndex({"Clipping", "Reader", "Simple"}, "READER"), 1);
    EXPECT_EQ(Prefs::TemplateIndex({"Clipping", "Reader"}, "Gone"), 0);
    EXPECT_EQ(Prefs::TemplateIndex({}, "Simple"), -1);
    EXPECT_EQ(Prefs::AppendModeNames().size(), 4u);
    EXPECT_EQ(Prefs::AppendModeNames()[3], "Add to last note and never create new note");
}

TEST(PrefsValuesTest, StoreFolderStates)
{
    const fs::path dir = TestEnvironment::TestDir();
    fs::create_directories(dir / "usable");
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    TestEnvironment::WriteFile(dir / "file", "x");
    struct Case {
        std::string folder;
        Prefs::FolderState state;
    };
    // An existing folder is Usable and a missing nested one is Missing. A regular file is
    // NotWritable with or without a trailing slash. A relative path and the empty string are
    // Invalid.
    const Case cases[] = {{(dir / "usable").string() + "/", Prefs::FolderState::Usable},
                          {(dir / "new" / "deeper").string(), Prefs::FolderState::Missing},
                          {(dir / "file").string(), Prefs::FolderState::NotWritable},
                          {(dir / "file").string() + "/", Prefs::FolderState::NotWritable},
                          {"relative/notes/", Prefs::FolderState::Invalid},
                          {"", Prefs::FolderState::Invalid}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(Prefs::CheckStoreFolder(c.folder), c.state);
    }
    // Root ignores permission bits, so the read-only folder would pass as writable and the check
    // is skipped.
    if (::geteuid() != 0) // root may write anywhere
        EXPECT_EQ(Prefs::CheckStoreFolder((dir / "locked").string()), Prefs::FolderState::NotWritable);
    EXPECT_TRUE(Prefs::CreateStoreFolder((dir / "new" / "deeper").string()));
    EXPECT_TRUE(fs::is_directory(dir / "new" / "deeper"));
    if (::geteuid() != 0)
        EXPECT_FALSE(Prefs::CreateStoreFolder((dir / "locked" / "inner").string()));
    // Write permission is restored so the folder can be changed or removed afterwards.
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

} // namespace
