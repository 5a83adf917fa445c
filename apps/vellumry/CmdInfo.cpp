/*
 * Implements the info command. It takes PATH and an optional --create, resolves PATH against the
 * store folder, loads the node's info block and prints its fields one per line. When loading
 * fails, it tells a write failure under --create apart from a path that is no node: the first
 * returns a failure, the second NotFound. The command is registered at static initialisation
 * through a CommandRegistration object.
 */
#include "apps/vellumry/Command.h"
#include "apps/vellumry/PrintableText.h"
#include "apps/vellumry/StorePaths.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "platform/RegionalFormats.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {
int Info(const std::vector<std::string>& args)
{
    std::string path;
    bool create = false;
    // The first argument not starting with "--" becomes PATH. A second such argument, an empty
    // argument or any other option is rejected, so "info a b" fails on "b".
    for (const auto& arg : args) {
        if (arg == "--create")
            create = true;
        else if (path.empty() && !arg.empty() && arg.rfind("--", 0) != 0)
            path = arg;
        else
            return Command::Fail("info: unexpected argument \"" + arg + "\" (usage: vellumry info PATH [--create])");
    }
    if (path.empty())
        return Command::Fail("info: no path given (usage: vellumry info PATH [--create])");

    // PATH is resolved against the store folder, so the store-relative form named in the
    // description is accepted as well as a full path.
    path = StorePaths::Resolve(path, Options().FolderToStore);
    ReportUtils::NodeInfo info;
    if (!ReportUtils::LoadNodeFromFile(path, info, create)) {
        std::error_code ec;
        // With --create, a regular file that still fails to load means writing the block failed.
        // In every other case the path is no node, which is reported as NotFound rather than as a
        // failure.
        if (create && std::filesystem::is_regular_file(path, ec)) {
            // The block is written through a new file beside the note, so the folder must take one.
            const auto folder = std::filesystem::path(path).parent_path();
            std::string cause = "see DEBUG.LOG with debug mode on";
            // Write permission is checked on the note's parent folder; an empty parent (a bare
            // file name) means the current directory. Only when that check fails does errno supply
            // a concrete reason; otherwise the generic hint stays.
            if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
                cause = std::strerror(errno);
            return Command::Fail("info: cannot write an info block into \"" + path + "\": " + cause);
        }
        std::cerr << "vellumry: info: \"" << path << "\" is no folder or note with an info block\n";
        return Command::NotFound;
    }
    // Text fields go through PrintableText, the date and time use the regional formats, and
    // IsFolder prints as 1 or 0.
    std::cout << "Name: " << PrintableText(info.Name) << '\n'
              << "OriginalURL: " << PrintableText(info.OriginalURL) << '\n'
              << "OriginalTitle: " << PrintableText(info.OriginalTitle) << '\n'
              << "Comments: " << PrintableText(info.Comments) << '\n'
              << "DateTime: " << RegionalFormats::FormatDate(info.DateTime) << ' '
              << RegionalFormats::FormatTime(info.DateTime) << '\n'
              << "IsFolder: " << (info.IsFolder ? 1 : 0) << '\n';
    return Command::Ok;
}

const CommandRegistration registration({
    "info",
    "info PATH [--create]",
    "Show the folder or note at PATH (name, source address and title, comments, date and time); --create "
    "writes an info block into a note that has none. PATH may be inside the store (Trip/Ferry.html).",
    Info,
});
} // namespace
