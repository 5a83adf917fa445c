#include "CoreTestSupport.h"
#include "Registry.h"
#include "RepMakerOptions.h"
#include "UserFolders.h"

#include <algorithm>
#include <cstdlib>
#include <variant>

namespace fs = std::filesystem;

namespace {
using Value = std::variant<std::int32_t, std::string>;

// Every value the settings object keeps, with its default and registry type, in load order.
std::vector<std::pair<std::string, Value>> Defaults()
{
    const std::string store = (TestEnvironment::Root() / "home/Documents/My Notes/").string();
    return {
        {"UseTemplatesForNotes", 1},
        {"UseTemplatesForReports", 1},
        {"ConfirmAddNote", 1},
        {"ConfirmDelFolder", 1},
        {"ConfirmDelNote", 1},
        {"SaveImages", 1},
        {"MarkSelection", 0},
        {"SendAsAttach", 1},
        {"ShowHints", 1},
        {"ShowSnippetOnClick", 1},
        {"ShowSnippetInBrowserWindow", 1},
        {"AutoEditOnAppend", 0},
        {"IncludeNoteInfoInEmail", 1},
        {"InversedSorting", 0},
        {"NoteSortingMode", 0},
        {"MarkColor", 0},
        {"MarkBgColor", 0x0000FFFF},
        {"ExportWizardMode", 0},
        {"MaxRecentFoldersCount", 5},
        {"AutoAppendNoteMode", 1},
        {"FromEmail", std::string()},
        {"FromName", std::string()},
        {"PrevBaseURL", std::string()},
        {"PrevTitle", std::string()},
        {"PrevFolder", std::string("About music")},
        {"SimpleReportDefTemplate", std::string("Simple")},
        {"SimpleNoteDefTemplate", std::string("Simple")},
        {"DefFolder", std::string("About music")},
        {"AppPath", UserFolders::InstalledDataDirectory().string()},
        {"FolderToStore", store},
    };
}

// The names of Defaults(), sorted as the registry lists them.
std::vector<std::string> DefaultNames()
{
    std::vector<std::string> names;
    for (const auto& [name, value] : Defaults())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

class Settings : public CoreTest::StoreFixture {
protected:
    void SetUp() override
    {
        CoreTest::StoreFixture::SetUp();
        m_reg.DeleteKey(TOptions::RegistryKey);
        ASSERT_TRUE(m_reg.OpenKey(TOptions::RegistryKey, true));
        std::error_code ec;
        fs::remove_all(TestEnvironment::Root() / "home/Documents/My Notes", ec);
    }
    TRegistry m_reg;
};
} // namespace

TEST_F(Settings, FirstStartWritesEveryDefaultAndCreatesTheStore)
{
    TOptions options;
    EXPECT_FALSE(fs::exists(options.FolderToStore));
    ASSERT_TRUE(options.Load());
    EXPECT_TRUE(fs::is_directory(options.FolderToStore));

    // Every value of the table and nothing else.
    EXPECT_EQ(Sorted(m_reg.GetValueNames()), DefaultNames());
    for (const auto& [name, value] : Defaults()) {
        ASSERT_TRUE(m_reg.ValueExists(name)) << name;
        if (std::holds_alternative<std::int32_t>(value)) {
            EXPECT_EQ(m_reg.GetDataType(name), RegDataType::DWord) << name;
            EXPECT_EQ(m_reg.ReadInteger(name), std::get<std::int32_t>(value)) << name;
        } else {
            EXPECT_EQ(m_reg.GetDataType(name), RegDataType::String) << name;
            EXPECT_EQ(m_reg.ReadString(name), std::get<std::string>(value)) << name;
        }
    }
    EXPECT_EQ(options.AutoAppendNoteMode, anmPerServer);
    EXPECT_EQ(options.MarkBgColor, 65535); // yellow: red and green bytes full
}

TEST_F(Settings, ExistingValuesAreKeptAndMissingOnesAdded)
{
    const std::string store = (Dir() / "Elsewhere/").string();
    m_reg.WriteInteger("NoteSortingMode", 2);
    m_reg.WriteInteger("MarkBgColor", 255);
    m_reg.WriteInteger("AutoAppendNoteMode", 3);
    m_reg.WriteString("DefFolder", "Work/Drafts");
    m_reg.WriteString("FolderToStore", store);
    m_reg.WriteInteger("ConfirmDelNote", 0);

    TOptions options;
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.NoteSortingMode, 2);
    EXPECT_EQ(options.MarkBgColor, 255);
    EXPECT_EQ(options.AutoAppendNoteMode, anmAlways);
    EXPECT_EQ(options.DefFolder, "Work/Drafts");
    EXPECT_EQ(options.FolderToStore, store);
    EXPECT_FALSE(options.ConfirmDelNote);
    EXPECT_TRUE(fs::is_directory(store));
    EXPECT_EQ(Sorted(m_reg.GetValueNames()), DefaultNames());
    EXPECT_EQ(m_reg.ReadInteger("ShowHints"), 1);
    EXPECT_EQ(m_reg.ReadString("PrevFolder"), "About music");
}

TEST_F(Settings, AValueOfTheWrongTypeStopsTheLoad)
{
    m_reg.WriteInteger("ConfirmAddNote", 0);     // before the bad value: read
    m_reg.WriteString("NoteSortingMode", "2");   // wrong type
    m_reg.WriteInteger("MarkColor", 0x0000FF);   // after it: not read
    m_reg.WriteString("DefFolder", "Elsewhere"); // after it: not read

    TOptions options;
    EXPECT_FALSE(options.Load());
    EXPECT_FALSE(options.ConfirmAddNote);
    EXPECT_EQ(options.NoteSortingMode, 0);
    EXPECT_EQ(options.MarkColor, 0);
    EXPECT_EQ(options.DefFolder, "About music");
    EXPECT_FALSE(m_reg.ValueExists("FolderToStore")) << "values after the bad one are not written either";
    EXPECT_FALSE(fs::exists(options.FolderToStore)) << "the store folder is not created in that run";
    EXPECT_NE(CoreTest::LogText().find(",Info: TOptions.Load,Msg: "), std::string::npos);

    // A text where a number belongs fails as well.
    m_reg.DeleteValue("NoteSortingMode");
    m_reg.WriteInteger("PrevTitle", 7);
    TOptions second;
    EXPECT_FALSE(second.Load());
    EXPECT_EQ(second.PrevTitle, "");
}

TEST_F(Settings, SaveWritesEverythingButAppPath)
{
    TOptions options;
    ASSERT_TRUE(options.Load());
    const std::string installed = m_reg.ReadString("AppPath");

    options.AppPath = "/somewhere/else/";
    options.InversedSorting = true;
    options.MarkColor = 0x000000FF;
    options.AutoAppendNoteMode = anmNever;
    options.DefFolder = "Travel/Rome";
    options.FromName = "Ann Example";
    ASSERT_TRUE(options.Save());

    EXPECT_EQ(m_reg.ReadString("AppPath"), installed);
    EXPECT_EQ(m_reg.ReadInteger("InversedSorting"), 1);
    EXPECT_EQ(m_reg.ReadInteger("MarkColor"), 255);
    EXPECT_EQ(m_reg.ReadInteger("AutoAppendNoteMode"), 0);
    EXPECT_EQ(m_reg.ReadString("DefFolder"), "Travel/Rome");
    EXPECT_EQ(m_reg.ReadString("FromName"), "Ann Example");

    TOptions reread;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.AppPath, installed);
    EXPECT_TRUE(reread.InversedSorting);
    EXPECT_EQ(reread.DefFolder, "Travel/Rome");

    // A registry that cannot be written fails the save, with the log entry.
    const std::string real = TRegistry::DatabasePath();
    ::setenv("VELLUMRY_REGISTRY", "/dev/null/registry.sqlite", 1);
    EXPECT_FALSE(options.Save());
    EXPECT_FALSE(options.Load());
    ::setenv("VELLUMRY_REGISTRY", real.c_str(), 1);
    EXPECT_NE(CoreTest::LogText().find(",Info: TOptions.Save,Msg: "), std::string::npos);
}

TEST_F(Settings, TheProcessWideObjectLoadsOnceAndSavesAtTheEnd)
{
    m_reg.WriteString("PrevTitle", "Before");
    InitializeOptions();
    EXPECT_EQ(Options().PrevTitle, "Before");
    Options().PrevTitle = "After";
    FinalizeOptions();
    EXPECT_EQ(m_reg.ReadString("PrevTitle"), "After");
    // Used without InitializeOptions, it is created and loaded on first use.
    EXPECT_EQ(Options().PrevTitle, "After");
    FinalizeOptions();
}
