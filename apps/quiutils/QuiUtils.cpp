/*
 * Carries out the command-line utility's install, uninstall and dialog commands. Install removes
 * any earlier toolbar button and menu entry, writes new ones, registers the automation library and
 * writes a host manifest for each supported browser. It then marks the install and the data folder
 * in the registry. Uninstall removes the button, menu entry and manifests and clears the mark. Run
 * dispatches on the command, ignoring case. Install and uninstall failures show an error box and
 * return 1, while failures of the automation commands propagate to the caller.
 */
#include "apps/quiutils/QuiUtils.h"

#include "apps/quiutils/ReportUtilsIE5.h"
#include "automation/QuinotesClasses.h"
#include "automation/ZelnotesLib_TLB.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/TextUtil.h"
#include "platform/UserFolders.h"
#include "platform/com/ComRuntime.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace QuiUtils {
namespace {
// GTK comes up only for a box: the commands themselves need no window.
void ErrorBox(const char* text)
{
    Ui::InitGtk();
    MessageBox(nullptr, text, "Error", MB_OK | MB_ICONERROR);
}

// Brings GTK up for a command that opens a window; without a display says so on stderr.
bool HasDisplay(const std::string& command)
{
    if (Ui::InitGtk())
        return true;
    std::cerr << "quiutils: " << command
              << " opens a window and needs a display (DISPLAY is not set or cannot be opened)\n";
    return false;
}

// Turns false into a runtime_error. Install and Uninstall catch everything and show only a fixed
// error box, so this text is not shown to the user.
void Require(bool done, const char* what)
{
    if (!done)
        throw std::runtime_error(what);
}

// A missing key or value counts as not installed.
bool ExtsInstalled()
{
    TRegistry reg(Hive::CurrentUser);
    if (!reg.OpenKey(IntegrationKey, false) || !reg.ValueExists("ExtsInstalled"))
        return false;
    return reg.ReadBool("ExtsInstalled");
}

void WriteExtsInstalled(bool installed)
{
    TRegistry reg(Hive::CurrentUser);
    Require(reg.OpenKey(IntegrationKey, true), "cannot open the Integration key");
    reg.WriteBool("ExtsInstalled", installed);
}

// A failure to load the library throws ComError with the loader's message. A failing HRESULT from
// the library's registration goes through OleCheck.
void RegisterLibrary()
{
    const InprocServerModule* module = nullptr;
    std::string error;
    const HRESULT hr = LoadInprocServer(LibraryFile().string(), &module, &error);
    if (FAILED(hr))
        throw ComError(hr, error);
    Require(module->registerServer != nullptr, "the library has no DllRegisterServer");
    OleCheck(module->registerServer());
}

} // namespace

// lexically_normal folds the ".." parts a relative macro path may carry into a clean absolute
// path.
fs::path LibraryFile()
{
    return (UserFolders::ExecutableDirectory() / QUIUTILS_LIBRARY_FROM_BIN / "libquinotes.so").lexically_normal();
}

std::string DataFolder()
{
    // Appending "" leaves a trailing separator, so callers can add a file name directly, as in
    // data + "quinote.ico".
    return (UserFolders::ExecutableDirectory() / QUIUTILS_DATA_FROM_BIN / "").lexically_normal().string();
}

fs::path HostProgram()
{
    return (UserFolders::ExecutableDirectory() / "quinotes-host").lexically_normal();
}

std::vector<fs::path> HostManifestPaths()
{
    // An empty XDG_CONFIG_HOME is treated as unset, falling back to ~/.config. Chromium and Google
    // Chrome read from there; Firefox reads from ~/.mozilla.
    const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
    const fs::path config = xdgConfig && *xdgConfig ? fs::path(xdgConfig) : UserFolders::Home() / ".config";
    const std::string file = std::string(NativeHostName) + ".json";
    return {config / "chromium" / "NativeMessagingHosts" / file,
            config / "google-chrome" / "NativeMessagingHosts" / file,
            UserFolders::Home() / ".mozilla" / "native-messaging-hosts" / file};
}

std::string HostManifest(const fs::path& path)
{
    // Escapes only quotes and backslashes: a\b becomes "a\\b".
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    };
    const bool firefox = path.string().find("/.mozilla/") != std::string::npos;
    // Only our extension may start the host.
    const std::string allowed = firefox ? "  \"allowed_extensions\": [" + quoted(FirefoxExtensionId) + "]\n"
                                        : "  \"allowed_origins\": [" +
                                              quoted(std::string("chrome-extension://") + ChromiumExtensionId + "/") +
                                              "]\n";
    return "{\n  \"name\": " + quoted(NativeHostName) +
           ",\n  \"description\": \"Vellumry\",\n  \"path\": " + quoted(HostProgram().string()) +
           ",\n  \"type\": \"stdio\",\n" + allowed + "}\n";
}

bool WriteHostManifests()
{
    for (const fs::path& path : HostManifestPaths()) {
        std::error_code error;
        // An existing directory is not an error here. The loop stops at the first failure, leaving
        // any manifests already written in place.
        fs::create_directories(path.parent_path(), error);
        if (error || !AtomicFile::Write(path, HostManifest(path)))
            return false;
    }
    return true;
}

bool RemoveHostManifests()
{
    bool removed = true;
    for (const fs::path& path : HostManifestPaths()) {
        std::error_code error;
        // Every path is tried even after a failure. Removing a file that does not exist sets no
        // error, so absent manifests count as removed.
        fs::remove(path, error);
        removed = removed && !error;
    }
    return removed;
}

bool Install()
{
    try {
        const std::string data = DataFolder();
        // Earlier entries are removed first so that a second install does not add a second button;
        // failing to remove one aborts the install.
        if (ExtsInstalled()) {
            Require(ReportUtils::IE5_RemoveToolbarBTN(ButtonText), "cannot remove the toolbar button");
            ReportUtils::IE5_removeExtMenuItem(MenuText);
        }
        std::string keyGuid;
        Require(ReportUtils::IE5_ToolbarBTN(true, ReportUtils::ie5ExplorerBar, ButtonText, data + "quinote.ico",
                                            data + "quinote_grayed.ico", GuidToString(CLASS_NotesMain), &keyGuid),
                "cannot write the toolbar button");
        Require(ReportUtils::IE5_AddExtMenuItem(MenuText, data + "quinotes.html", 1),
                "cannot write the context-menu entry");
        RegisterLibrary();
        Require(WriteHostManifests(), "cannot write the browsers' host manifests");
        // The installed mark is written only after every step above has succeeded. AppPath keeps
        // DataFolder's trailing separator.
        WriteExtsInstalled(true);
        TRegistry reg(Hive::CurrentUser);
        Require(reg.OpenKey(TOptions::RegistryKey, true), "cannot open the settings key");
        reg.WriteString("AppPath", data);
        InitializeOptions();
        return true;
    } catch (...) {
        DebugM::Log("quiutils.Install");
        ErrorBox("Vellumry installation error!");
        return false;
    }
}

bool Uninstall()
{
    try {
        // The manifests are removed only after the button and menu entry, and the mark is cleared
        // only if all of them succeeded.
        Require(ReportUtils::IE5_RemoveToolbarBTN(ButtonText), "cannot remove the toolbar button");
        ReportUtils::IE5_removeExtMenuItem(MenuText);
        Require(RemoveHostManifests(), "cannot remove the browsers' host manifests");
        WriteExtsInstalled(false);
        return true;
    } catch (...) {
        DebugM::Log("quiutils.Uninstall");
        ErrorBox("Vellumry uninstallation error!");
        return false;
    }
}

int Run(const std::string& argument)
{
    // Lower-casing lets "/Install" and "/install" act alike.
    const std::string command = TextUtil::AsciiLower(argument);
    if (command == "/install")
        return Install() ? 0 : 1;
    if (command == "/uninstall")
        return Uninstall() ? 0 : 1;
    // The automation commands let a failure reach the caller: the object lives in the registered library.
    // The dialogs need a window: without a display the run fails with its reason instead of a silent success.
    if (command == "/options") {
        // The object is created before the display check, so a missing registration fails by
        // exception even where no display exists.
        auto prefs = CoZelnotesPrefs::Create();
        if (!HasDisplay(command))
            return 1;
        OleCheck(prefs->Show(0));
        return 0;
    }
    if (command == "/about") {
        OleCheck(CoZelnotesPrefs::Create()->ShowAbout());
        return 0;
    }
    if (command == "/repwizard") {
        auto reporter = CoZelnotesReporter::Create();
        if (!HasDisplay(command))
            return 1;
        OleCheck(reporter->Show());
        return 0;
    }
    // Accepted and ends with success without doing any work.
    if (command == "/convertbeta")
        return 0;
    ErrorBox("Unknown parameter");
    return 1;
}

} // namespace QuiUtils
