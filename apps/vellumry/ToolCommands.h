/*
 * Holds the name, usage line and summary of each command run by the companion tools program, in
 * one constexpr table. CompanionCommands registers each description with a handler that hands the
 * command over to the companion. The search command's own handler is registered through MakeEntry,
 * so its help text comes from this same table. Find matches names exactly and throws when none
 * matches.
 */
#pragma once

#include "apps/vellumry/Command.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The commands of the companion program vellumry-tools: they need the report and search engines and
// the desktop's libraries, which the other commands start faster without. vellumry lists them and
// hands them over; both take their descriptions from here.
namespace ToolCommands {

// Plain C strings keep the table usable as a constexpr array.
struct Description {
    const char* name;
    const char* usage;
    const char* summary;
};

// Find returns the first match, so each name must appear once. The usage and summary strings here
// are what the help output prints.
inline constexpr Description All[] = {
    {"open", "open NODE [--print-path]",
     "Show a note or folder of the store as the notes tree opens it: a note directly or rendered through the note "
     "template (UseTemplatesForNotes), a folder as its report; the desktop's handler shows it. --print-path only "
     "prints the file that would be shown."},
    {"send", "send NODE",
     "Open the mail program's compose window with a note (or a folder's report) attached and its facts in the body, "
     "as the notes tree's \"Send\" does."},
    {"import-favorites", "import-favorites [--from DIR|chromium|firefox]",
     "Copy bookmarks into a new folder of the store, one note per bookmark: from the Favorites folder of Internet "
     "shortcuts ($VELLUMRY_FAVORITES, else ~/Favorites), another folder of shortcuts, or the bookmarks of Chromium "
     "or Firefox. Prints the new folder."},
    {"report",
     "report [--template NAME|PATH] [--title T] [--author A] [--toc begin|end|none] [--refs begin|end|none] "
     "[--limit N] [--comments-limit N] [--plain] [--images] [--note-only] [-o OUT] (FOLDER | NOTE...)",
     "Build a report of a store folder's notes (in the tree's order) or of the given note files, and print its path "
     "(default: the temporary report page). Defaults are the folder report's: formatting and images kept, contents "
     "first, sources last; --plain gives plain text without images unless --images. A note that cannot be read "
     "ends the report there (status 1)."},
    {"search", "search [--place 0|1|2] [--case] [--all] [--max N] KEYWORDS",
     "Search the notes for KEYWORDS (\"a phrase\", +required, -excluded; the other words are alternatives) and "
     "print each note found. --place: 0 the default folder, 1 with its sub-folders, 2 all notes; --case: letters "
     "must match in case; --all: every plain word must occur; --max: stop after N notes."},
};

// A linear, case-sensitive search. A missing name throws logic_error; a namespace-scope
// registration that uses it then throws during static initialization, which ends the program
// through std::terminate.
inline const Description& Find(std::string_view name)
{
    for (const Description& description : All)
        if (name == description.name)
            return description;
    throw std::logic_error("no companion command " + std::string(name));
}

// The command's entry with the handler that runs it.
inline Command::Entry MakeEntry(std::string_view name, Command::Handler handler)
{
    // The Entry's handedOver and prepare keep their defaults (false and null), so the command runs
    // in this process.
    const Description& description = Find(name);
    return {description.name, description.usage, description.summary, std::move(handler)};
}

} // namespace ToolCommands
