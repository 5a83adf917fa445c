/*
 * Persists TOptions in the registry through a table that pairs each value name with a member
 * pointer; Get, Read and Write pick the registry call from the member's type with std::visit. Load
 * reads, inside one TRegistryReading scope, each value that exists, writes the defaults of the
 * missing ones, and records per value its stored form (m_saved) and whether it was readable
 * (m_readable). Save compares each field with m_saved and writes only the changed, readable ones
 * inside one TRegistryTransaction. One process-wide instance lives in g_options; InitializeOptions
 * or the first call of Options() creates it.
 */
#include "core/RepMakerOptions.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtilsStore.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>

namespace {
using Member =
    std::variant<bool TOptions::*, std::int32_t TOptions::*, TAutoAppendNoteMode TOptions::*, std::string TOptions::*>;
using StoredValue = std::variant<std::int32_t, std::string>;

// Binds one registry value name to the TOptions member it fills.
struct Field {
    const char* name;
    Member member;
};

// Every value, in the order Load reads them.
const Field Fields[] = {
    {"UseTemplatesForNotes", &TOptions::UseTemplatesForNotes},
    {"UseTemplatesForReports", &TOptions::UseTemplatesForReports},
    {"ConfirmAddNote", &TOptions::ConfirmAddNote},
    {"ConfirmDelFolder", &TOptions::ConfirmDelFolder},
    {"ConfirmDelNote", &TOptions::ConfirmDelNote},
    {"SaveImages", &TOptions::SaveImages},
    {"KeepPageStyles", &TOptions::KeepPageStyles},
    {"MarkSelection", &TOptions::MarkSelection},
    {"SendAsAttach", &TOptions::SendAsAttach},
    {"ShowHints", &TOptions::ShowHints},
    {"ShowSnippetOnClick", &TOptions::ShowSnippetOnClick},
    {"ShowSnippetInBrowserWindow", &TOptions::ShowSnippetInBrowserWindow},
    {"AutoEditOnAppend", &TOptions::AutoEditOnAppend},
    {"IncludeNoteInfoInEmail", &TOptions::IncludeNoteInfoInEmail},
    {"InversedSorting", &TOptions::InversedSorting},
    {"NoteSortingMode", &TOptions::NoteSortingMode},
    {"MarkColor", &TOptions::MarkColor},
    {"MarkBgColor", &TOptions::MarkBgColor},
    {"ExportWizardMode", &TOptions::ExportWizardMode},
    {"MaxRecentFoldersCount", &TOptions::MaxRecentFoldersCount},
    {"AutoAppendNoteMode", &TOptions::AutoAppendNoteMode},
    {"FromEmail", &TOptions::FromEmail},
    {"FromName", &TOptions::FromName},
    {"PrevBaseURL", &TOptions::PrevBaseURL},
    {"PrevTitle", &TOptions::PrevTitle},
    {"PrevFolder", &TOptions::PrevFolder},
    {"SimpleReportDefTemplate", &TOptions::SimpleReportDefTemplate},
    {"SimpleNoteDefTemplate", &TOptions::SimpleNoteDefTemplate},
    {"DefFolder", &TOptions::DefFolder},
    {"AppPath", &TOptions::AppPath},
    {"FolderToStore", &TOptions::FolderToStore},
};
// m_saved and m_readable hold FieldCount entries, and index i of each belongs to Fields[i].
constexpr std::size_t FieldCount = std::size(Fields);

bool IsText(const Field& field)
{
    // Used only to name the expected registry type in WhyUnreadable.
    return std::holds_alternative<std::string TOptions::*>(field.member);
}

StoredValue Get(const TOptions& options, const Field& field)
{
    // Texts are copied; booleans, the enum and integers become int32, so true is 1 and anmPerPage
    // is 2. m_saved holds this form, and Save compares against it.
    return std::visit(
        [&](auto member) -> StoredValue {
            using T = std::remove_cvref_t<decltype(options.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                return options.*member;
            else
                return static_cast<std::int32_t>(options.*member);
        },
        field.member);
}

// Booleans and numbers are REG_DWORD, texts REG_SZ; a value of another type raises RegistryError.
void Read(TRegistry& reg, TOptions& options, const Field& field)
{
    // A failed Read throws before the member is assigned, so the field keeps its earlier value.
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(options.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                options.*member = reg.ReadString(field.name);
            else if constexpr (std::is_same_v<T, bool>)
                options.*member = reg.ReadBool(field.name);
            else if constexpr (std::is_same_v<T, TAutoAppendNoteMode>)
                options.*member =
                    static_cast<TAutoAppendNoteMode>(static_cast<std::uint8_t>(reg.ReadInteger(field.name)));
            else
                options.*member = reg.ReadInteger(field.name);
        },
        field.member);
}

void Write(TRegistry& reg, const TOptions& options, const Field& field)
{
    // The enum takes the integer branch and is stored as its int32 number.
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(options.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                reg.WriteString(field.name, options.*member);
            else if constexpr (std::is_same_v<T, bool>)
                reg.WriteBool(field.name, options.*member);
            else
                reg.WriteInteger(field.name, static_cast<std::int32_t>(options.*member));
        },
        field.member);
}

std::string WhyUnreadable(TRegistry& reg, const Field& field, const std::exception& failure)
{
    // Any failure while looking up the stored type is swallowed, so building the message cannot
    // throw; the exception text is used instead.
    try {
        if (const auto type = reg.GetDataType(field.name))
            return std::string(field.name) + ": stored as " + RegDataTypeName(*type) + " where " +
                   (IsText(field) ? "a text (REG_SZ)" : "a number (REG_DWORD)") + " is expected";
    } catch (...) {
    }
    return std::string(field.name) + ": " + failure.what();
}

std::string InstalledAppPath()
{
    // Given a trailing "/" so it matches the stored AppPath form.
    return NoteStore::WithTrailingSlash(UserFolders::InstalledDataDirectory().string());
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    // The error_code overload returns false for a missing or inaccessible path instead of
    // throwing; an empty path is false as well.
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::unique_ptr<TOptions> g_options;
} // namespace

TOptions::TOptions()
{
    // A failure here leaves the default empty and is logged, so the constructor goes on.
    try {
        FolderToStore = ReportUtils::GetPersonalFolder() + "/My Notes/";
        AppPath = InstalledAppPath();
    } catch (...) {
        DebugM::Log("TOptions.Create");
    }
    // m_saved starts at the defaults and every value counts as readable, so a Save made before any
    // Load writes only the values changed from their defaults.
    for (const Field& field : Fields)
        m_saved.push_back(Get(*this, field));
    m_readable.assign(FieldCount, true);
}

bool TOptions::Load()
{
    m_loaded = false;
    // Until read, a value counts as unreadable: a failure half-way never lets Save write over the rest.
    m_readable.assign(FieldCount, false);
    m_unread.clear();
    try {
        TRegistry reg(Hive::CurrentUser);
        // A failure to open the key throws; the catch below records "settings: ..." and Load
        // returns false.
        if (!reg.OpenKey(RegistryKey, true))
            throw RegistryError("cannot open the settings key");
        // A failure is caught per value, so the other values still load. On success the value's
        // stored form is recorded and it is marked readable.
        auto take = [&](std::size_t i, const auto& access) {
            const Field& field = Fields[i];
            try {
                access(field);
                m_saved[i] = Get(*this, field);
                m_readable[i] = true;
            } catch (const std::exception& failure) {
                m_unread.push_back(WhyUnreadable(reg, field, failure));
                DebugM::Log("TOptions.Load");
            }
        };
        // The stored values in one snapshot; the defaults of missing ones are written after it.
        std::vector<std::size_t> missing;
        {
            const TRegistryReading reading;
            for (std::size_t i = 0; i < FieldCount; ++i)
                take(i, [&](const Field& field) {
                    // Missing values are only gathered here and are written once the reading scope
                    // has ended.
                    if (reg.ValueExists(field.name))
                        Read(reg, *this, field);
                    else
                        missing.push_back(i);
                });
        }
        for (std::size_t i : missing)
            take(i, [&](const Field& field) { Write(reg, *this, field); });
        reg.CloseKey();
        // The data folder of the installation that runs is trusted over a stored one that is gone.
        const std::string installed = InstalledAppPath();
        // Replaced only when the stored folder is gone and the installed one exists. m_saved keeps
        // the stored form, which does not matter because Save never writes AppPath.
        if (!IsFolder(AppPath) && IsFolder(installed))
            AppPath = installed;
        // Any unread value leaves m_loaded false and the store folder uncreated.
        if (!m_unread.empty())
            return false;
        // create_directories throws on failure; the catch below turns that into a failed load.
        if (!FolderToStore.empty() && !ReportUtils::IsDirectory(FolderToStore))
            std::filesystem::create_directories(FolderToStore);
        m_loaded = true;
        return true;
    } catch (const std::exception& failure) {
        // A generic reason is added only when no per-value reason has been recorded.
        if (m_unread.empty())
            m_unread.push_back(std::string("settings: ") + failure.what());
        DebugM::Log("TOptions.Load");
        return false;
    } catch (...) {
        DebugM::Log("TOptions.Load");
        return false;
    }
}

bool TOptions::Save()
{
    try {
        std::vector<std::size_t> changed;
        bool skipped = false;
        for (std::size_t i = 0; i < FieldCount; ++i) {
            // AppPath is never saved, and a value equal to its last stored form is not written.
            if (std::string_view(Fields[i].name) == "AppPath" || Get(*this, Fields[i]) == m_saved[i])
                continue;
            // A changed value that the last Load could not read is left out and makes Save return
            // false.
            if (m_readable[i])
                changed.push_back(i);
            else
                skipped = true;
        }
        // With nothing to write the registry is not opened; the result still shows whether
        // anything was left out.
        if (changed.empty())
            return !skipped;
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKey(RegistryKey, true))
            throw RegistryError("cannot open the settings key");
        TRegistryTransaction transaction;
        for (std::size_t i : changed)
            Write(reg, *this, Fields[i]);
        // m_saved is updated only after Commit, so after a failed write those values still count
        // as changed at the next Save.
        transaction.Commit();
        for (std::size_t i : changed)
            m_saved[i] = Get(*this, Fields[i]);
        return !skipped;
    } catch (...) {
        DebugM::Log("TOptions.Save");
        return false;
    }
}

void InitializeOptions()
{
    if (!g_options)
        g_options = std::make_unique<TOptions>();
    // A second call reloads the existing object, so fields that exist in the registry replace any
    // unsaved changes in memory.
    g_options->Load();
}

void FinalizeOptions()
{
    if (!g_options)
        return;
    // The Save result is ignored; the object is freed either way.
    g_options->Save();
    g_options.reset();
}

TOptions& Options()
{
    // A call after FinalizeOptions creates and loads a new object.
    if (!g_options)
        InitializeOptions();
    return *g_options;
}
