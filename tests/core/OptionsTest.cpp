#include "CoreTestSupport.h"
#include "core/RepMakerOptions.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"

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
        {"KeepPageStyles", 1},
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

TEST_F(Settings, AValueThatCannotBeReadIsNamedAndNeverSavedOver)
{
    m_reg.WriteInteger("ConfirmAddNote", 0);     // before the bad value
    m_reg.WriteString("SaveImages", "1");        // wrong type
    m_reg.WriteInteger("MarkColor", 0x0000FF);   // after it
    m_reg.WriteString("DefFolder", "Elsewhere"); // after it
    const std::string store = (Dir() / "Mine/").string();
    m_reg.WriteString("FolderToStore", store);

    TOptions options;
    EXPECT_FALSE(options.Load());
    EXPECT_EQ(options.UnreadValues(),
              std::vector<std::string>{"SaveImages: stored as REG_SZ where a number (REG_DWORD) is expected"});
    EXPECT_NE(CoreTest::LogText().find(",Info: TOptions.Load,Msg: "), std::string::npos);
    // Every other value is read, so the user's store is used and kept.
    EXPECT_FALSE(options.ConfirmAddNote);
    EXPECT_EQ(options.MarkColor, 255);
    EXPECT_EQ(options.DefFolder, "Elsewhere");
    EXPECT_EQ(options.FolderToStore, store);
    EXPECT_TRUE(m_reg.ValueExists("FromName")) << "missing values still gain their defaults";
    EXPECT_FALSE(fs::exists(store)) << "the store folder is not created in that run";

    // What a capture changes is saved; the unreadable value stays as it is, even when changed, and
    // the save says it is incomplete.
    options.SaveImages = false;
    options.PrevTitle = "Ferry";
    EXPECT_FALSE(options.Save());
    EXPECT_EQ(m_reg.GetDataType("SaveImages"), RegDataType::String);
    EXPECT_EQ(m_reg.ReadString("SaveImages"), "1");
    EXPECT_EQ(m_reg.ReadString("PrevTitle"), "Ferry");
    EXPECT_EQ(m_reg.ReadString("FolderToStore"), store);
    EXPECT_EQ(m_reg.ReadString("DefFolder"), "Elsewhere");

    // Once the value is readable again, the next load is complete.
    m_reg.WriteInteger("SaveImages", 0);
    EXPECT_TRUE(options.Load());
    EXPECT_TRUE(options.UnreadValues().empty());
    EXPECT_FALSE(options.SaveImages);
}

TEST_F(Settings, SaveWritesOnlyWhatChangedSoProcessesKeepEachOthersValues)
{
    TOptions first, second;
    ASSERT_TRUE(first.Load());
    ASSERT_TRUE(second.Load());
    const std::string installed = m_reg.ReadString("AppPath");

    first.DefFolder = "Travel/Rome";
    first.MarkColor = 0x000000FF;
    first.AppPath = "/somewhere/else/";
    second.FromName = "Ann Example";
    second.AutoAppendNoteMode = anmNever;
    ASSERT_TRUE(first.Save());
    ASSERT_TRUE(second.Save()); // its stale DefFolder and MarkColor are not written back

    EXPECT_EQ(m_reg.ReadString("DefFolder"), "Travel/Rome");
    EXPECT_EQ(m_reg.ReadInteger("MarkColor"), 255);
    EXPECT_EQ(m_reg.ReadString("FromName"), "Ann Example");
    EXPECT_EQ(m_reg.ReadInteger("AutoAppendNoteMode"), 0);
    EXPECT_EQ(m_reg.ReadString("AppPath"), installed) << "AppPath is never saved";

    // A value set back to what it was is written too: it differs from what this object last saved.
    first.DefFolder = "About music";
    ASSERT_TRUE(first.Save());
    EXPECT_EQ(m_reg.ReadString("DefFolder"), "About music");

    // A registry that cannot be written fails the save, with the log entry, and the change is kept
    // for the next save.
    const std::string real = TRegistry::DatabasePath();
    first.FromEmail = "ann@example.org";
    ::setenv("VELLUMRY_REGISTRY", "/dev/null/registry.sqlite", 1);
    EXPECT_FALSE(first.Save());
    EXPECT_FALSE(first.Load());
    ::setenv("VELLUMRY_REGISTRY", real.c_str(), 1);
    EXPECT_NE(CoreTest::LogText().find(",Info: TOptions.Save,Msg: "), std::string::npos);
    EXPECT_FALSE(first.Save()) << "after a failed load nothing is saved, and that is no success";
    ASSERT_TRUE(first.Load());
    first.FromEmail = "ann@example.org";
    ASSERT_TRUE(first.Save());
    EXPECT_EQ(m_reg.ReadString("FromEmail"), "ann@example.org");
}

TEST_F(Settings, AStoredAppPathThatIsGoneGivesWayToTheRunningInstallation)
{
    const std::string installed = UserFolders::InstalledDataDirectory().string();
    ASSERT_TRUE(fs::is_directory(fs::path(installed) / "Templates/reports")) << installed;
    const std::string other = (Dir() / "other/").string();
    fs::create_directories(other);
    struct Case {
        std::string stored, expected;
    };
    for (const Case& c : {Case{"/gone/vellumry/", installed}, Case{other, other}, Case{"", installed}}) {
        m_reg.WriteString("AppPath", c.stored);
        TOptions options;
        ASSERT_TRUE(options.Load());
        EXPECT_EQ(options.AppPath, c.expected) << c.stored;
        EXPECT_EQ(m_reg.ReadString("AppPath"), c.stored) << "the stored value is left to the installer";
    }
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

TEST_F(Settings, ProcessesChangingDifferentValuesAtOnceLoseNoWrite)
{
    // Four processes each own one number and set its bits one by one, reading it back before every
    // write: a save that wrote a stale copy of another process's number would take bits from it.
    const std::vector<std::string> names{"ExportWizardMode", "MarkColor", "NoteSortingMode", "MaxRecentFoldersCount"};
    constexpr int Writes = 10;
    for (const auto& name : names)
        m_reg.WriteInteger(name, 0);
    const std::string program = TestEnvironment::VellumryCommand();
    std::string script;
    for (const auto& name : names)
        script += "(i=0; while [ $i -lt " + std::to_string(Writes) + " ]; do v=$(" + program + " settings --get " +
                  name + ") && " + program + " settings --set " + name + "=$((v | (1 << i))) || echo " + name +
                  "; i=$((i + 1)); done) & ";
    const auto run = TestEnvironment::RunCommand(script + "wait");
    EXPECT_EQ(run.output, "") << "failed commands";
    for (const auto& name : names)
        EXPECT_EQ(m_reg.ReadInteger(name), (1 << Writes) - 1) << name;
}
