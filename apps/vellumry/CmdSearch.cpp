/*
 * Implements the search command. It parses options and keyword words from the arguments, loads the
 * settings, then runs one file search per folder that the chosen place yields, printing each found
 * note's path on its own line. A callback on the search counts hits and calls Stop once --max is
 * reached, and the folder loop stops too. The exit status is Ok when anything was printed and
 * NotFound otherwise. The usage and summary come from the shared ToolCommands table through
 * MakeEntry.
 */
#include "apps/vellumry/Command.h"
#include "apps/vellumry/PrintableText.h"
#include "apps/vellumry/ToolCommands.h"
#include "core/RepMakerOptions.h"
#include "search/NoteSearch.h"
#include "search/OndrakFileSearch.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

namespace {

constexpr const char* Usage = " (usage: vellumry search [--place 0|1|2] [--case] [--all] [--max N] KEYWORDS)";

// Accepts only a whole decimal string from 0 to INT_MAX. errno is cleared first because strtol
// sets it only on overflow, and *end must be the terminator, so "5x" fails. "-1" parses but fails
// value >= 0, and "" fails the empty check.
bool ParseCount(const std::string& text, long& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && errno == 0 && *end == '\0' && value >= 0 && value <= INT_MAX;
}

int Search(const std::vector<std::string>& args)
{
    // Validation accepts any --place from 0 up to NoteSearch::AllNotes.
    long place = NoteSearch::CurrentTree;
    // Zero means no limit: ++hits never equals 0, and the folder loop tests maxHits > 0.
    long maxHits = 0;
    bool ignoreCase = true;
    bool allWords = false;
    std::string keywords;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--place" || arg == "--max") {
            long value;
            // Both options take the next argument, and ++i below skips it. A missing or invalid
            // value, or a --place above AllNotes, fails with the usage text.
            if (i + 1 >= args.size() || !ParseCount(args[i + 1], value) ||
                (arg == "--place" && value > NoteSearch::AllNotes))
                return Command::Fail("search: " + arg + " expects " + (arg == "--place" ? "0, 1 or 2" : "a count") +
                                     Usage);
            (arg == "--place" ? place : maxHits) = value;
            ++i;
        } else if (arg == "--case") {
            ignoreCase = false;
        } else if (arg == "--all") {
            allWords = true;
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            return Command::Fail("search: unknown option \"" + arg + "\"" + Usage);
        } else {
            // "--" ends the options; every other argument is part of the keyword text.
            if (arg != "--")
                keywords += (keywords.empty() ? "" : " ") + arg;
        }
    }
    if (keywords.empty())
        return Command::Fail("search: no keywords given" + std::string(Usage));

    TOptions& options = Options();
    if (!options.Load())
        return Command::Fail("search: cannot read the settings (a value of the wrong type?)");

    // Shared with the callback by reference, so it counts across all folders, not per search.
    long hits = 0;
    TOndrakFileSearch search;
    search.OnFileFound = [&](TOndrakFileSearch& sender, const std::string& folder, const TSearchRec& entry) {
        std::cout << PrintableText(folder + "/" + entry.Name) << '\n';
        // With --max 3, the third note printed triggers Stop; with --max 0 this never matches.
        if (++hits == maxHits)
            sender.Stop();
    };
    for (const auto& folder :
         NoteSearch::FoldersForPlace(options.FolderToStore, options.DefFolder, static_cast<int>(place))) {
        NoteSearch::Configure(search, folder, keywords, ignoreCase, allWords, false);
        search.Start();
        // Checked after each folder, so no later folder is searched once the limit is reached.
        if (maxHits > 0 && hits >= maxHits)
            break;
    }
    std::cout.flush();
    return hits > 0 ? Command::Ok : Command::NotFound;
}

const CommandRegistration registration(ToolCommands::MakeEntry("search", Search));

} // namespace
