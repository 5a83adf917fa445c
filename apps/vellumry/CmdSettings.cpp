/*
 * Implements the settings command over a table of named settings. Each entry has a getter that
 * returns the value as text and a setter that validates text and stores it into TOptions, or
 * returns why it refused. Bool, Integer and Text build entries from a pointer to a TOptions
 * member, and Find looks names up case-insensitively. The command loads the settings, then prints
 * one value, sets one and saves, or lists all. Values the loader reported as unreadable are
 * skipped in listings and refuse --get; on --set they are deleted from the registry and the
 * settings reloaded before the new value is stored.
 */
#include "apps/vellumry/Command.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "platform/Registry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <strings.h>

namespace {
// The setter returns an empty string on success, or a reason phrase that the command appends after
// the setting's name.
struct Setting {
    const char* name;
    std::function<std::string(const TOptions&)> get;
    // Empty when the value was taken, otherwise why not.
    std::function<std::string(TOptions&, const std::string&)> set;
};

// Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. Empty text is rejected first, since
// strtoll would return 0 with nothing left to parse.
std::optional<std::int32_t> ParseInteger(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    // Colours and other numbers may be written as unsigned 32-bit hexadecimal (0xFFFFFFFF).
    if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX))
        return std::nullopt;
    // Values above INT32_MAX wrap through uint32. For example, "0xFFFFFFFF" is 4294967295, becomes
    // uint32 0xFFFFFFFF, and is stored as -1; "-5" stays -5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The getter prints "1" or "0". The setter takes 1, 0, true or false in any letter case; anything
// else, including "", leaves the field unchanged.
Setting Bool(const char* name, bool TOptions::*field)
{
    return {name, [field](const TOptions& o) { return std::string(o.*field ? "1" : "0"); },
            [field](TOptions& o, const std::string& v) -> std::string {
                if (v == "1" || strcasecmp(v.c_str(), "true") == 0)
                    o.*field = true;
                else if (v == "0" || strcasecmp(v.c_str(), "false") == 0)
                    o.*field = false;
                else
                    return "expects 0 or 1";
                return {};
            }};
}

// Any value ParseInteger accepts is stored, with no further range check; the getter prints the
// signed value, so a colour set as 0xFFFFFFFF reads back as -1.
Setting Integer(const char* name, std::int32_t TOptions::*field)
{
    return {name, [field](const TOptions& o) { return std::to_string(o.*field); },
            [field](TOptions& o, const std::string& v) -> std::string {
                const auto value = ParseInteger(v);
                if (!value)
                    return "expects a 32-bit number";
                o.*field = *value;
                return {};
            }};
}

// Plain stores the text as given. Folder must be non-empty and gets a trailing slash. StoreFolder
// must pass NoteStore::ContainsFolder for the FolderToStore of the same options object.
enum class TextKind { Plain, Folder, StoreFolder };

// Folders are held with a trailing "/"; store folders are store-relative, as every capture needs them.
Setting Text(const char* name, std::string TOptions::*field, TextKind kind = TextKind::Plain)
{
    return {
        name, [field](const TOptions& o) { return o.*field; },
        [field, kind](TOptions& o, const std::string& v) -> std::string {
            // Every kind refuses a line break.
            if (v.find_first_of("\r\n") != std::string::npos)
                return "must be one line";
            if (kind == TextKind::Folder && v.empty())
                return "must name a folder";
            if (kind == TextKind::StoreFolder && !NoteStore(o.FolderToStore).ContainsFolder(v))
                return "must be a folder inside the store, such as Work/Drafts (not empty, absolute or with . or ..)";
            // Only Folder gets the slash appended; StoreFolder values are stored exactly as given.
            o.*field = kind == TextKind::Folder ? NoteStore::WithTrailingSlash(v) : v;
            return {};
        }};
}

// Built once on first call and never changed, so Find can hand out pointers into it. The order
// here is the order of the full listing.
const std::vector<Setting>& Settings()
{
    static const std::vector<Setting> settings = {
        {"AutoAppendNoteMode", [](const TOptions& o) { return std::to_string(static_cast<int>(o.AutoAppendNoteMode)); },
         [](TOptions& o, const std::string& v) -> std::string {
             const auto value = ParseInteger(v);
             // Bounded by the enumerators anmNever and anmAlways rather than fixed numbers.
             if (!value || *value < anmNever || *value > anmAlways)
                 return "expects 0, 1, 2 or 3";
             o.AutoAppendNoteMode = static_cast<TAutoAppendNoteMode>(*value);
             return {};
         }},
        Integer("ExportWizardMode", &TOptions::ExportWizardMode),
        Integer("MarkColor", &TOptions::MarkColor),
        Integer("MarkBgColor", &TOptions::MarkBgColor),
        Integer("NoteSortingMode", &TOptions::NoteSortingMode),
        Integer("MaxRecentFoldersCount", &TOptions::MaxRecentFoldersCount),
        Bool("SendAsAttach", &TOptions::SendAsAttach),
        Bool("ShowHints", &TOptions::ShowHints),
        Bool("ShowSnippetOnClick", &TOptions::ShowSnippetOnClick),
        Bool("ShowSnippetInBrowserWindow", &TOptions::ShowSnippetInBrowserWindow),
        Bool("AutoEditOnAppend", &TOptions::AutoEditOnAppend),
        Bool("MarkSelection", &TOptions::MarkSelection),
        Bool("SaveImages", &TOptions::SaveImages),
        Bool("KeepPageStyles", &TOptions::KeepPageStyles),
        Bool("UseTemplatesForReports", &TOptions::UseTemplatesForReports),
        Bool("UseTemplatesForNotes", &TOptions::UseTemplatesForNotes),
        Bool("ConfirmDelFolder", &TOptions::ConfirmDelFolder),
        Bool("ConfirmDelNote", &TOptions::ConfirmDelNote),
        Bool("ConfirmAddNote", &TOptions::ConfirmAddNote),
        Bool("InversedSorting", &TOptions::InversedSorting),
        Bool("IncludeNoteInfoInEmail", &TOptions::IncludeNoteInfoInEmail),
        Text("FolderToStore", &TOptions::FolderToStore, TextKind::Folder),
        // Written by the installer only; the settings object never saves it.
        {"AppPath", [](const TOptions& o) { return o.AppPath; },
         [](TOptions&, const std::string&) -> std::string {
             // Always refuses, so --set AppPath fails on the probe copy before anything is changed
             // or saved.
             return "is written by the installer (quiutils /install)";
         }},
        Text("SimpleReportDefTemplate", &TOptions::SimpleReportDefTemplate),
        Text("SimpleNoteDefTemplate", &TOptions::SimpleNoteDefTemplate),
        Text("DefFolder", &TOptions::DefFolder, TextKind::StoreFolder),
        Text("PrevFolder", &TOptions::PrevFolder, TextKind::StoreFolder),
        Text("PrevTitle", &TOptions::PrevTitle),
        Text("PrevBaseURL", &TOptions::PrevBaseURL),
        Text("FromEmail", &TOptions::FromEmail),
        Text("FromName", &TOptions::FromName),
    };
    return settings;
}

// Returns the first entry whose name matches regardless of letter case, or nullptr.
const Setting* Find(const std::string& name)
{
    for (const auto& s : Settings())
        if (strcasecmp(s.name, name.c_str()) == 0)
            return &s;
    return nullptr;
}

int SettingsCommand(const std::vector<std::string>& args)
{
    constexpr const char* usage = " (usage: vellumry settings [--get NAME] [--set NAME=VALUE])";
    // At most one of --get or --set is allowed. Once either is set, a second one falls into the
    // error branch, as does a final --get or --set with no value after it.
    std::optional<std::string> get, set;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--get" || args[i] == "--set") && i + 1 < args.size() && !get && !set) {
            std::optional<std::string>& target = args[i] == "--get" ? get : set;
            target = args[++i];
        } else {
            return Command::Fail("settings: unexpected argument \"" + args[i] + "\"" + usage);
        }
    }

    const Setting* setting = nullptr;
    std::string value;
    if (get || set) {
        // The name is everything before the first '=', and the value everything after it, so
        // "FromName=a=b" sets "a=b".
        const std::string name = get ? *get : set->substr(0, set->find('='));
        if (set && set->find('=') == std::string::npos)
            return Command::Fail("settings: --set expects NAME=VALUE");
        if (!(setting = Find(name)))
            return Command::Fail("settings: unknown setting \"" + name + "\"");
        if (set)
            value = set->substr(set->find('=') + 1);
    }

    TOptions& options = Options();
    // A value that cannot be read is named and left as it is; the others are listed, read and saved
    // as usual (a save never writes over a value it could not read).
    const bool loaded = options.Load();
    // Matches an entry of UnreadValues that begins with the setting's name in any case, directly
    // followed by ':'. For example, "SaveImages: stored as REG_SZ" matches SaveImages, but
    // "SaveImagesX: ..." does not.
    auto unread = [&options](const char* name) {
        for (const std::string& why : options.UnreadValues())
            if (strncasecmp(why.c_str(), name, std::strlen(name)) == 0 && why[std::strlen(name)] == ':')
                return true;
        return false;
    };
    // A failed load is only reported here; the command still goes on so readable values can be
    // printed or set.
    if (!loaded)
        std::cerr << "vellumry: settings: " << Command::UnreadSettings(options) << "\n";

    if (get) {
        // The reason was already printed above, so this only sets the exit status.
        if (unread(setting->name))
            return Command::Failure;
        std::cout << setting->get(options) << '\n';
        return Command::Ok;
    }
    if (set) {
        // The setter is tried on a copy first. An invalid value then changes neither the loaded
        // options nor the registry, since the deletion below only follows a successful probe.
        TOptions probe = options;
        if (const std::string why = setting->set(probe, value); !why.empty())
            return Command::Fail("settings: " + std::string(setting->name) + " " + why);
        if (unread(setting->name)) {
            // Setting the unreadable value itself replaces it: the user chose its new value.
            TRegistry reg(Hive::CurrentUser);
            if (reg.OpenKey(TOptions::RegistryKey, false))
                reg.DeleteValue(setting->name);
            options.Load();
            if (unread(setting->name))
                return Command::Fail("settings: cannot replace " + std::string(setting->name));
        }
        // Its result is not checked again, since the probe already accepted this value.
        setting->set(options, value);
        if (!options.Save())
            return Command::Fail("settings: cannot save the settings");
        return Command::Ok;
    }
    // Unreadable values are left out, and the exit status is still Failure when the load failed,
    // even though the readable ones were printed.
    for (const auto& s : Settings())
        if (!unread(s.name))
            std::cout << s.name << '=' << s.get(options) << '\n';
    return loaded ? Command::Ok : Command::Failure;
}

const CommandRegistration registration({
    "settings",
    "settings [--get NAME] [--set NAME=VALUE]",
    "Print every setting as NAME=VALUE, print one setting's value, or change one and save the settings.",
    SettingsCommand,
});
} // namespace
