#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// What happens when a new capture could extend the previously saved note.
enum TAutoAppendNoteMode : std::uint8_t {
    anmNever = 0,     // "Do not add to the previously saved note"
    anmPerServer = 1, // "... create new note on every new server"
    anmPerPage = 2,   // "... create new note on every new page"
    anmAlways = 3,    // "Add to the previously saved note always"
};

// The user's settings, kept under HKEY_CURRENT_USER\Software\Quorvik\Vellumry: booleans and integers
// as REG_DWORD, texts as REG_SZ, colours as 0x00BBGGRR numbers. Folders end in "/"; DefFolder and
// PrevFolder are store-relative ("Work/Drafts"). Several processes keep their own copy: load before
// acting on a value another process may have changed, save right after changing one.
class TOptions {
public:
    // Every field at its default; FolderToStore is the documents folder + "/My Notes/" and AppPath
    // the data folder of the running installation.
    TOptions();

    // Reads every value that exists and writes the default of every value that does not, then creates
    // the store folder when missing. A value that cannot be read (of another type) is left as it is:
    // its field keeps its value, it is named in UnreadValues() and never saved over, the load is
    // false and the store folder is not created. A stored AppPath that no longer exists gives way to
    // the running installation's data folder.
    bool Load();
    // What the last Load returned (false before any).
    bool Loaded() const { return m_loaded; }
    // Writes the values changed since the last Load or Save (never AppPath, never a value that could
    // not be read), all in one transaction, so that values other processes saved meanwhile stay.
    // False when the write fails (then nothing of it is written) or a changed value was left out
    // because the last Load could not read it.
    bool Save();
    // The values the last Load could not read, each as "Name: why".
    const std::vector<std::string>& UnreadValues() const { return m_unread; }

    static constexpr const char* RegistryKey = "Software\\Quorvik\\Vellumry";

    TAutoAppendNoteMode AutoAppendNoteMode = anmPerServer;
    std::int32_t ExportWizardMode = 0;
    std::int32_t MarkColor = 0;            // black
    std::int32_t MarkBgColor = 0x0000FFFF; // yellow
    std::int32_t NoteSortingMode = 0;      // 0 name, 1 size, 2 date & time
    std::int32_t MaxRecentFoldersCount = 5;
    bool SendAsAttach = true;
    bool ShowHints = true;
    bool ShowSnippetOnClick = true;
    bool ShowSnippetInBrowserWindow = true;
    bool AutoEditOnAppend = false;
    bool MarkSelection = false;
    bool SaveImages = true;
    // A captured page keeps its style sheets in the note's companion folder.
    bool KeepPageStyles = true;
    bool UseTemplatesForReports = true;
    bool UseTemplatesForNotes = true;
    bool ConfirmDelFolder = true;
    bool ConfirmDelNote = true;
    bool ConfirmAddNote = true;
    bool InversedSorting = false;
    bool IncludeNoteInfoInEmail = true;
    std::string FolderToStore;
    std::string AppPath; // the installed data directory; written by the installer
    std::string SimpleReportDefTemplate = "Simple";
    std::string SimpleNoteDefTemplate = "Simple";
    std::string DefFolder = "About music";
    std::string PrevFolder = "About music";
    std::string PrevTitle;
    std::string PrevBaseURL;
    std::string FromEmail;
    std::string FromName;

private:
    using StoredValue = std::variant<std::int32_t, std::string>;
    std::vector<StoredValue> m_saved; // per value: as last read from or written to the registry
    std::vector<bool> m_readable;     // per value: false when the last Load could not read it
    bool m_loaded = false;
    std::vector<std::string> m_unread; // names and reasons of the values the last Load could not read
};

// The process-wide settings object. InitializeOptions creates and loads it (each deliverable calls
// it at start; again, it reloads); FinalizeOptions saves and frees it at the end. Options() creates
// and loads it on first use when InitializeOptions was not called.
void InitializeOptions();
void FinalizeOptions();
TOptions& Options();
