// quiutils run as the user runs it, and the integration helpers it writes the browser's entries with.
#include "apps/quiutils/QuiUtils.h"
#include "ComTestSupport.h"
#include "TestEnvironment.h"
#include "apps/quiutils/ReportUtilsIE5.h"
#include "automation/QuinotesClasses.h"
#include "automation/ZelnotesLib_TLB.h"
#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ComTest::ReadValue;

namespace {
// The registry key of the context-menu entry that install writes, named by the entry's text.
const std::string MenuKey = std::string(ReportUtils::IE5MenuExtKey) + "Add to Vellumry";
const std::string ExtensionsKey = "Software\\Microsoft\\Internet Explorer\\Extensions";
// Message-box texts as they appear in the output when no display is available.
const std::string UnknownBox = "\"Error\": Unknown parameter";
const std::string InstallErrorBox = "\"Error\": Vellumry installation error!";

class QuiutilsTest : public ::testing::Test {
protected:
    // Each test starts from an empty registry, which the child quiutils processes inherit through
    // the environment.
    void SetUp() override { ComTest::UseFreshRegistry(); }

    // The GUID text recorded for the "Vellumry" button, or "" when there is no record.
    static std::string RecordedButton()
    {
        const auto record = ReadValue(Hive::LocalMachine, ReportUtils::IE5ToolBarButtonsKey, "Vellumry");
        return record ? record->text : "";
    }
    static std::string Installed()
    {
        const auto flag = ReadValue(Hive::CurrentUser, QuiUtils::IntegrationKey, "ExtsInstalled");
        // The type name is included so that a flag written with the wrong type fails too, e.g.
        // "REG_DWORD 1".
        return flag ? std::string(RegDataTypeName(flag->type)) + " " + flag->text : "absent";
    }

    // Runs the build tree's quiutils and expects it to end well.
    static void Quiutils(const std::string& command)
    {
        const auto run = ComTest::Run(ComTest::QuiutilsFile(), {command});
        // Any output at all counts as a failure, since a message box would print there.
        ASSERT_EQ(run.status, 0) << command << ": " << run.output;
        EXPECT_EQ(run.output, "") << command;
    }

    // A program folder with quiutils and its data but the library given (none when empty).
    static fs::path ProgramFolderWithLibrary(const std::string& libraryBytes, bool withLibrary)
    {
        // The tree is built from scratch under Root() with the same bin, data and lib layout as an
        // install, and remove_all clears the one left by an earlier call.
        const fs::path root = TestEnvironment::Root() / "program";
        fs::remove_all(root);
        const fs::path bin = root / COM_TEST_BINDIR;
        fs::create_directories(bin);
        fs::copy_file(ComTest::QuiutilsFile(), bin / "quiutils");
        fs::create_directories(root / COM_TEST_DATADIR);
        fs::copy(ComTest::DataFolder(), root / COM_TEST_DATADIR / "vellumry", fs::copy_options::recursive);
        // Without withLibrary no library file is written at all; with it, the given bytes become
        // the library file.
        if (withLibrary)
            TestEnvironment::WriteFile(root / COM_TEST_LIBDIR / "libquinotes.so", libraryBytes);
        return bin / "quiutils";
    }
};
} // namespace

TEST_F(QuiutilsTest, InstallWritesTheIntegrationAndRegistersTheLibrary)
{
    Quiutils("/install");
    // DataFolder ends in a separator, so file names are added to data by plain string
    // concatenation.
    const std::string data = ComTest::DataFolder().string();
    EXPECT_EQ(Installed(), "REG_DWORD 1");
    EXPECT_EQ(ReadValue(Hive::CurrentUser, "Software\\Quorvik\\Vellumry", "AppPath")->text, data);

    const std::string guid = RecordedButton();
    // 38 characters is the length of a braced GUID.
    ASSERT_EQ(guid.size(), 38u);
    // Exactly one button key exists, and it is named by the recorded GUID.
    EXPECT_EQ(ComTest::SubKeys(Hive::LocalMachine, ExtensionsKey), std::vector<std::string>{guid});
    const std::string button = ExtensionsKey + "\\" + guid;
    const std::pair<const char*, std::string> values[] = {
        {"Default Visible", "Yes"},
        {"ButtonText", "Vellumry"},
        {"HotIcon", data + "quinote.ico"},
        {"Icon", data + "quinote_grayed.ico"},
        {"CLSID", "{E0DD6CAB-2D10-11D2-8F1A-0000F87ABD16}"},
        {"BandCLSID", "{B94027E6-F580-4BE5-9DD7-6CF4CEB3000D}"},
    };
    for (const auto& [name, text] : values) {
        const auto value = ReadValue(Hive::LocalMachine, button, name);
        ASSERT_TRUE(value) << name;
        EXPECT_EQ(value->type, RegDataType::String) << name;
        EXPECT_EQ(value->text, text) << name;
    }
    for (const auto& file : {"quinote.ico", "quinote_grayed.ico", "quinotes.html"})
        EXPECT_TRUE(fs::is_regular_file(data + file)) << file;

    const auto script = ReadValue(Hive::CurrentUser, MenuKey, "");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->text, data + "quinotes.html");
    const auto context = ReadValue(Hive::CurrentUser, MenuKey, "Context");
    ASSERT_TRUE(context);
    EXPECT_EQ(context->type, RegDataType::Binary);
    // The Context value is a little-endian DWORD of 1, shown as its four bytes.
    EXPECT_EQ(context->text, "01 00 00 00");

    // Install also registers the library at its canonical build-tree path.
    EXPECT_EQ(InprocServerPath(CLASS_ZelnotesPrefs), fs::canonical(ComTest::LibraryFile()).string());
    // The settings were loaded: missing values written with their defaults, the store folder made.
    const auto store = ReadValue(Hive::CurrentUser, "Software\\Quorvik\\Vellumry", "FolderToStore");
    ASSERT_TRUE(store);
    EXPECT_TRUE(fs::is_directory(store->text));
}

TEST_F(QuiutilsTest, InstallingTwiceLeavesOneButtonAndOneMenuEntry)
{
    Quiutils("/install");
    const std::string first = RecordedButton();
    // The command word is matched without regard to case.
    Quiutils("/INSTALL");
    const std::string second = RecordedButton();
    EXPECT_NE(first, second) << "the second install makes a new button";
    // The second install replaces the first button instead of adding another, so only the newest
    // GUID has a key.
    EXPECT_EQ(ComTest::SubKeys(Hive::LocalMachine, ExtensionsKey), std::vector<std::string>{second});
    EXPECT_EQ(ComTest::SubKeys(Hive::CurrentUser, "Software\\Microsoft\\Internet Explorer\\MenuExt"),
              std::vector<std::string>{"Add to Vellumry"});
}

TEST_F(QuiutilsTest, OnlyKnownCommandWordsAreAccepted)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        bool unknown;
    };
    // Only the first argument is acted on: a missing slash, a different prefix, extra characters
    // or no argument at all give the unknown-parameter box and status 1, and the /install after
    // /convertbeta is not carried out.
    const Case cases[] = {
        {{"-install"}, 1, true},      {{}, 1, true},
        {{"install"}, 1, true},       {{"/install2"}, 1, true},
        {{"/CONVERTBETA"}, 0, false}, {{"/convertbeta", "/install"}, 0, false},
    };
    for (const Case& c : cases) {
        const auto run = ComTest::Run(ComTest::QuiutilsFile(), c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(run.status, c.status) << label;
        EXPECT_EQ(run.output.find(UnknownBox) != std::string::npos, c.unknown) << label << ": " << run.output;
        // None of these cases installs anything.
        EXPECT_EQ(Installed(), "absent") << label;
        EXPECT_FALSE(ComTest::KeyExists(Hive::LocalMachine, ExtensionsKey)) << label;
    }
}

TEST_F(QuiutilsTest, UninstallWithoutInstallOnlyClearsTheFlag)
{
    // Uninstalling with nothing installed still writes the flag as 0 and creates nothing else.
    Quiutils("/uninstall");
    EXPECT_EQ(Installed(), "REG_DWORD 0");
    EXPECT_FALSE(ComTest::KeyExists(Hive::LocalMachine, ExtensionsKey));
    EXPECT_FALSE(ComTest::KeyExists(Hive::CurrentUser, MenuKey));
    EXPECT_FALSE(ComTest::KeyExists(Hive::ClassesRoot, "CLSID"));
    EXPECT_FALSE(ReadValue(Hive::CurrentUser, "Software\\Quorvik\\Vellumry", "AppPath"));
}

TEST_F(QuiutilsTest, AutomationCommandsReachTheObjectsWhileTheLibraryIsRegistered)
{
    // Before install there is no class registration, so every automation command fails to create
    // its object.
    for (const char* command : {"/options", "/about", "/repwizard"}) {
        const auto run = ComTest::Run(ComTest::QuiutilsFile(), {command});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.output.find("Class not registered"), std::string::npos) << command << ": " << run.output;
    }
    Quiutils("/install");
    // The uninstall removes the browser button, the menu entry and the button record, yet the
    // commands below still create their objects, so the class registration outlives the uninstall.
    Quiutils("/uninstall");
    EXPECT_EQ(Installed(), "REG_DWORD 0");
    EXPECT_TRUE(ComTest::SubKeys(Hive::LocalMachine, ExtensionsKey).empty());
    EXPECT_FALSE(ComTest::KeyExists(Hive::CurrentUser, MenuKey));
    EXPECT_TRUE(ReadValue(Hive::LocalMachine, ReportUtils::IE5ToolBarButtonsKey, "Vellumry") == std::nullopt);
    // Without a display the About box only reports no success; the dialogs fail with their reason.
    Quiutils("/about");
    for (const char* command : {"/options", "/repwizard"}) {
        const auto run = ComTest::Run(ComTest::QuiutilsFile(), {command});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.output.find("needs a display"), std::string::npos) << command << ": " << run.output;
    }
}

TEST_F(QuiutilsTest, MissingOrBrokenLibraryFailsTheInstallAndKeepsTheStepsDone)
{
    // Two runs: one with no library file at all and one with a file holding plain text; each gets
    // its own registry.
    for (const bool withLibrary : {false, true}) {
        ComTest::UseFreshRegistry();
        const fs::path quiutils = ProgramFolderWithLibrary("not a library", withLibrary);
        // The copied quiutils has to fail with the installation-error box when registering the
        // library fails.
        const auto run = ComTest::Run(quiutils, {"/install"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(InstallErrorBox), std::string::npos) << run.output;
        // Steps 2 and 3 stay done; 5 to 7 were not reached.
        const std::string guid = RecordedButton();
        // The button and the menu entry written before the failure stay in place.
        EXPECT_EQ(ComTest::SubKeys(Hive::LocalMachine, ExtensionsKey), std::vector<std::string>{guid});
        EXPECT_TRUE(ComTest::KeyExists(Hive::CurrentUser, MenuKey));
        // The flag, the program path and the class registration are never written.
        EXPECT_EQ(Installed(), "absent");
        EXPECT_FALSE(ReadValue(Hive::CurrentUser, "Software\\Quorvik\\Vellumry", "AppPath"));
        EXPECT_FALSE(ComTest::KeyExists(Hive::ClassesRoot, "CLSID"));
    }
}

TEST_F(QuiutilsTest, InstalledCopyRegistersItself)
{
    const fs::path prefix = TestEnvironment::Root() / "prefix";
    // Installs the quinotes component of the build tree into a separate prefix, then runs the
    // installed quiutils from there.
    const std::string install = std::string("'") + COM_TEST_CMAKE + "' --install '" +
                                TestEnvironment::BinaryDir().string() + "' --component quinotes --prefix '" +
                                prefix.string() + "' > /dev/null";
    // std::system returns 0 only when cmake exited successfully.
    ASSERT_EQ(std::system(install.c_str()), 0);
    const fs::path quiutils = prefix / COM_TEST_BINDIR / "quiutils";
    const auto run = ComTest::Run(quiutils, {"/install"});
    ASSERT_EQ(run.status, 0) << run.output;
    const fs::path data = prefix / COM_TEST_DATADIR / "vellumry";
    // The installed quiutils records the prefix's data folder, with a trailing separator, as the
    // program path.
    EXPECT_EQ(ReadValue(Hive::CurrentUser, "Software\\Quorvik\\Vellumry", "AppPath")->text, (data / "").string());
    for (const char* file : {"quinotes.html", "quinote.ico", "quinote_grayed.ico"})
        EXPECT_TRUE(fs::is_regular_file(data / file)) << file;
    // The class is registered at the installed library, not at the one in the build tree.
    EXPECT_EQ(InprocServerPath(CLASS_ZelnotesReporter),
              fs::canonical(prefix / COM_TEST_LIBDIR / "libquinotes.so").string());
    // The object is found (no display to show it here).
    const auto options = ComTest::Run(quiutils, {"/options"});
    // Failing with "needs a display" instead of "Class not registered" shows the object was found
    // through the new registration.
    EXPECT_EQ(options.status, 1) << options.output;
    EXPECT_NE(options.output.find("needs a display"), std::string::npos) << options.output;
}

TEST_F(QuiutilsTest, ToolbarButtonKindsNameTheirHandlerAndTarget)
{
    struct Case {
        int kind;
        bool visible;
        const char* handler;
        const char* targetValue;
    };
    // Each button kind names its own handler CLSID and stores the target under its own value name;
    // the handler text is compared exactly, case included.
    const Case cases[] = {
        {ReportUtils::ie5COMObject, true, "{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}", "ClsidExtension"},
        {ReportUtils::ie5ExplorerBar, false, "{E0DD6CAB-2D10-11D2-8F1A-0000F87ABD16}", "BandCLSID"},
        {ReportUtils::ie5Script, true, "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}", "Script"},
        {ReportUtils::ie5Program, false, "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}", "Exec"},
    };
    for (const Case& c : cases) {
        const std::string text = "Button " + std::to_string(c.kind);
        std::string guid;
        // On success the new button's GUID comes back through the last argument.
        ASSERT_TRUE(ReportUtils::IE5_ToolbarBTN(c.visible, c.kind, text, "/hot.ico", "/cold.ico", "/target", &guid));
        EXPECT_TRUE(GuidFromString(guid)) << guid;
        EXPECT_EQ(ReadValue(Hive::LocalMachine, ReportUtils::IE5ToolBarButtonsKey, text)->text, guid);
        const std::string key = ExtensionsKey + "\\" + guid;
        EXPECT_EQ(ReadValue(Hive::LocalMachine, key, "CLSID")->text, c.handler) << c.kind;
        EXPECT_EQ(ReadValue(Hive::LocalMachine, key, c.targetValue)->text, "/target") << c.kind;
        EXPECT_EQ(ReadValue(Hive::LocalMachine, key, "Default Visible")->text, c.visible ? "Yes" : "No");
        EXPECT_EQ(ReadValue(Hive::LocalMachine, key, "ButtonText")->text, text);
        // Removing by button text deletes both the extension key and the record that named it.
        EXPECT_TRUE(ReportUtils::IE5_RemoveToolbarBTN(text));
        EXPECT_FALSE(ComTest::KeyExists(Hive::LocalMachine, key));
        EXPECT_FALSE(ReadValue(Hive::LocalMachine, ReportUtils::IE5ToolBarButtonsKey, text));
    }
    std::string guid = "untouched";
    // Kind 4 is refused: the output is left unchanged and no extension key is written.
    EXPECT_FALSE(ReportUtils::IE5_ToolbarBTN(true, 4, "Odd", "", "", "", &guid));
    EXPECT_EQ(guid, "untouched");
    EXPECT_TRUE(ComTest::SubKeys(Hive::LocalMachine, ExtensionsKey).empty());
}

TEST_F(QuiutilsTest, ButtonRecordThatIsNoGuidRemovesNothing)
{
    TRegistry reg(Hive::LocalMachine);
    // A decoy subtree beside the real buttons, which a removal has to leave alone.
    ASSERT_TRUE(reg.OpenKey(ExtensionsKey + "\\Other\\{00000000-0000-0000-0000-000000000000}", true));
    ASSERT_TRUE(reg.OpenKey(ReportUtils::IE5ToolBarButtonsKey, true));
    // With no record for the text, removal has nothing to do and still reports success.
    EXPECT_TRUE(ReportUtils::IE5_RemoveToolbarBTN("Vellumry")) << "nothing recorded";
    // Records that are not a single braced GUID, whether too short or path-like, have to remove
    // nothing below the extensions key.
    for (const char* record : {"{short}", "Other\\{00000000-0000-0000-0000-0000000}"}) {
        reg.WriteString("Vellumry", record);
        EXPECT_TRUE(ReportUtils::IE5_RemoveToolbarBTN("Vellumry")) << record;
        EXPECT_TRUE(ComTest::KeyExists(Hive::LocalMachine, ExtensionsKey + "\\Other")) << record;
    }
    // A record of the wrong type also removes nothing and reports success.
    reg.WriteInteger("Vellumry", 1);
    EXPECT_TRUE(ReportUtils::IE5_RemoveToolbarBTN("Vellumry"));
}

TEST_F(QuiutilsTest, ContextMenuEntriesAreWrittenAndRemovedByTheirText)
{
    ASSERT_TRUE(ReportUtils::IE5_AddExtMenuItem("Add to Vellumry", "/data/quinotes.html", 0x12345678));
    EXPECT_EQ(ReadValue(Hive::CurrentUser, MenuKey, "")->text, "/data/quinotes.html");
    // The context flags are stored as a little-endian DWORD, so 0x12345678 reads back as "78 56 34
    // 12".
    EXPECT_EQ(ReadValue(Hive::CurrentUser, MenuKey, "Context")->text, "78 56 34 12");
    ASSERT_TRUE(ReportUtils::IE5_AddExtMenuItem("Other entry", "/x.html", 1));

    // A text that names no single key below MenuExt is refused and touches nothing.
    EXPECT_FALSE(ReportUtils::IE5_removeExtMenuItem(""));
    // A text containing ".." would escape the entry's own key, so it is refused.
    EXPECT_FALSE(ReportUtils::IE5_removeExtMenuItem("Other entry\\..\\"));
    EXPECT_FALSE(ReportUtils::IE5_AddExtMenuItem("", "/y.html", 1));
    // An empty text would have written the script path as the default value of the parent key;
    // nothing was written there.
    EXPECT_FALSE(ReadValue(Hive::CurrentUser, ReportUtils::IE5MenuExtKey, ""));

    // Removal matches the text without regard to case; a second removal fails because the entry is
    // already gone.
    EXPECT_TRUE(ReportUtils::IE5_removeExtMenuItem("add to vellumry"));
    EXPECT_FALSE(ReportUtils::IE5_removeExtMenuItem("Add to Vellumry"));
    // The other entry survives the removal.
    EXPECT_EQ(ComTest::SubKeys(Hive::CurrentUser, "Software\\Microsoft\\Internet Explorer\\MenuExt"),
              std::vector<std::string>{"Other entry"});
}
