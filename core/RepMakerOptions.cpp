#include "RepMakerOptions.h"

#include "DebugM.h"
#include "NoteStore.h"
#include "Registry.h"
#include "ReportUtilsStore.h"
#include "UserFolders.h"

#include <filesystem>
#include <memory>

namespace {
// Reads the value into the field when it exists, otherwise writes the field's value: the first load
// writes every default. A value of another type raises RegistryError.
void LoadValue(TRegistry& reg, const char* name, bool& field)
{
    if (reg.ValueExists(name))
        field = reg.ReadBool(name);
    else
        reg.WriteBool(name, field);
}

void LoadValue(TRegistry& reg, const char* name, std::int32_t& field)
{
    if (reg.ValueExists(name))
        field = reg.ReadInteger(name);
    else
        reg.WriteInteger(name, field);
}

void LoadValue(TRegistry& reg, const char* name, TAutoAppendNoteMode& field)
{
    if (reg.ValueExists(name))
        field = static_cast<TAutoAppendNoteMode>(static_cast<std::uint8_t>(reg.ReadInteger(name)));
    else
        reg.WriteInteger(name, field);
}

void LoadValue(TRegistry& reg, const char* name, std::string& field)
{
    if (reg.ValueExists(name))
        field = reg.ReadString(name);
    else
        reg.WriteString(name, field);
}

std::unique_ptr<TOptions> g_options;
} // namespace

TOptions::TOptions()
{
    try {
        FolderToStore = ReportUtils::GetPersonalFolder() + "/My Notes/";
        AppPath = NoteStore::WithTrailingSlash(UserFolders::InstalledDataDirectory().string());
    } catch (...) {
        DebugM::Log("TOptions.Create");
    }
}

bool TOptions::Load()
{
    try {
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKey(RegistryKey, true))
            throw RegistryError("cannot open the settings key");
        LoadValue(reg, "UseTemplatesForNotes", UseTemplatesForNotes);
        LoadValue(reg, "UseTemplatesForReports", UseTemplatesForReports);
        LoadValue(reg, "ConfirmAddNote", ConfirmAddNote);
        LoadValue(reg, "ConfirmDelFolder", ConfirmDelFolder);
        LoadValue(reg, "ConfirmDelNote", ConfirmDelNote);
        LoadValue(reg, "SaveImages", SaveImages);
        LoadValue(reg, "MarkSelection", MarkSelection);
        LoadValue(reg, "SendAsAttach", SendAsAttach);
        LoadValue(reg, "ShowHints", ShowHints);
        LoadValue(reg, "ShowSnippetOnClick", ShowSnippetOnClick);
        LoadValue(reg, "ShowSnippetInBrowserWindow", ShowSnippetInBrowserWindow);
        LoadValue(reg, "AutoEditOnAppend", AutoEditOnAppend);
        LoadValue(reg, "IncludeNoteInfoInEmail", IncludeNoteInfoInEmail);
        LoadValue(reg, "InversedSorting", InversedSorting);
        LoadValue(reg, "NoteSortingMode", NoteSortingMode);
        LoadValue(reg, "MarkColor", MarkColor);
        LoadValue(reg, "MarkBgColor", MarkBgColor);
        LoadValue(reg, "ExportWizardMode", ExportWizardMode);
        LoadValue(reg, "MaxRecentFoldersCount", MaxRecentFoldersCount);
        LoadValue(reg, "AutoAppendNoteMode", AutoAppendNoteMode);
        LoadValue(reg, "FromEmail", FromEmail);
        LoadValue(reg, "FromName", FromName);
        LoadValue(reg, "PrevBaseURL", PrevBaseURL);
        LoadValue(reg, "PrevTitle", PrevTitle);
        LoadValue(reg, "PrevFolder", PrevFolder);
        LoadValue(reg, "SimpleReportDefTemplate", SimpleReportDefTemplate);
        LoadValue(reg, "SimpleNoteDefTemplate", SimpleNoteDefTemplate);
        LoadValue(reg, "DefFolder", DefFolder);
        LoadValue(reg, "AppPath", AppPath);
        LoadValue(reg, "FolderToStore", FolderToStore);
        reg.CloseKey();
        if (!FolderToStore.empty() && !ReportUtils::IsDirectory(FolderToStore))
            std::filesystem::create_directories(FolderToStore);
        return true;
    } catch (...) {
        DebugM::Log("TOptions.Load");
        return false;
    }
}

bool TOptions::Save()
{
    try {
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKey(RegistryKey, true))
            throw RegistryError("cannot open the settings key");
        reg.WriteBool("ConfirmAddNote", ConfirmAddNote);
        reg.WriteBool("ConfirmDelNote", ConfirmDelNote);
        reg.WriteBool("ConfirmDelFolder", ConfirmDelFolder);
        reg.WriteBool("SaveImages", SaveImages);
        reg.WriteBool("UseTemplatesForReports", UseTemplatesForReports);
        reg.WriteBool("UseTemplatesForNotes", UseTemplatesForNotes);
        reg.WriteBool("SaveImages", SaveImages);
        reg.WriteBool("MarkSelection", MarkSelection);
        reg.WriteBool("SendAsAttach", SendAsAttach);
        reg.WriteBool("ShowHints", ShowHints);
        reg.WriteBool("ShowSnippetOnClick", ShowSnippetOnClick);
        reg.WriteBool("ShowSnippetInBrowserWindow", ShowSnippetInBrowserWindow);
        reg.WriteBool("AutoEditOnAppend", AutoEditOnAppend);
        reg.WriteBool("InversedSorting", InversedSorting);
        reg.WriteBool("IncludeNoteInfoInEmail", IncludeNoteInfoInEmail);
        reg.WriteInteger("NoteSortingMode", NoteSortingMode);
        reg.WriteInteger("MarkColor", MarkColor);
        reg.WriteInteger("MarkBgColor", MarkBgColor);
        reg.WriteInteger("ExportWizardMode", ExportWizardMode);
        reg.WriteInteger("AutoAppendNoteMode", AutoAppendNoteMode);
        reg.WriteInteger("MaxRecentFoldersCount", MaxRecentFoldersCount);
        reg.WriteString("DefFolder", DefFolder);
        reg.WriteString("FolderToStore", FolderToStore);
        reg.WriteString("SimpleReportDefTemplate", SimpleReportDefTemplate);
        reg.WriteString("SimpleNoteDefTemplate", SimpleNoteDefTemplate);
        reg.WriteString("PrevFolder", PrevFolder);
        reg.WriteString("PrevTitle", PrevTitle);
        reg.WriteString("PrevBaseURL", PrevBaseURL);
        reg.WriteString("FromName", FromName);
        reg.WriteString("FromEmail", FromEmail);
        reg.CloseKey();
        return true;
    } catch (...) {
        DebugM::Log("TOptions.Save");
        return false;
    }
}

void InitializeOptions()
{
    if (!g_options)
        g_options = std::make_unique<TOptions>();
    g_options->Load();
}

void FinalizeOptions()
{
    if (!g_options)
        return;
    g_options->Save();
    g_options.reset();
}

TOptions& Options()
{
    if (!g_options)
        InitializeOptions();
    return *g_options;
}
