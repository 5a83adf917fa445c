#include "apps/vellumry/Command.h"
#include "apps/vellumry/PrintableText.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "platform/RegionalFormats.h"

#include <iostream>

namespace {
using namespace ReportUtils;

// Prints the folders below dir (ends in "/") and, with notes, the notes of every folder, in the
// order the notes tree shows them: child folders first, then the folder's notes.
int PrintLevel(const std::string& dir, int depth, bool notes)
{
    const TOptions& options = Options();
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    int printed = 0;

    std::vector<std::string> folders = GetCurFOlders(dir, true);
    SortFileList(folders, options.NoteSortingMode, options.InversedSorting);
    for (const auto& name : folders) {
        NodeInfo info;
        if (!LoadNodeFromFile(dir + name, info, false) || !info.IsFolder)
            continue;
        std::cout << indent << PrintableText(info.Name) << "/\n";
        ++printed;
        printed += PrintLevel(dir + name + "/", depth + 1, notes);
    }

    // Notes live in folders; the store folder itself holds none.
    if (!notes || depth == 0)
        return printed;
    std::vector<std::string> files;
    MyAdvBuildFileList(dir + "*.html", faAnyFile, files, true, false, false);
    SortFileList(files, options.NoteSortingMode, options.InversedSorting);
    for (const auto& path : files) {
        NodeInfo info;
        if (LoadNodeFromFile(path, info, false)) {
            std::cout << indent << PrintableText(info.Name) << '\t' << RegionalFormats::FormatDate(info.DateTime) << ' '
                      << RegionalFormats::FormatTime(info.DateTime) << '\t' << PrintableText(info.OriginalURL) << '\n';
        } else {
            // A note without its info block: listed by name; listing never writes one into it.
            const std::string_view name = std::string_view(path).substr(dir.size());
            std::cout << indent << PrintableText(name.substr(0, name.rfind('.'))) << "\t\t\n";
        }
        ++printed;
    }
    return printed;
}

int Tree(const std::vector<std::string>& args)
{
    bool notes = false;
    for (const auto& arg : args) {
        if (arg == "--notes")
            notes = true;
        else
            return Command::Fail("tree: unknown argument \"" + arg + "\" (usage: vellumry tree [--notes])");
    }
    const std::string store = Options().FolderToStore;
    if (!IsDirectory(store))
        return Command::Fail("tree: the store folder \"" + store + "\" does not exist");
    return PrintLevel(store, 0, notes) > 0 ? Command::Ok : Command::NotFound;
}

const CommandRegistration registration({
    "tree",
    "tree [--notes]",
    "List the store's folders (and with --notes their notes: name, date and time, source address) as the notes tree "
    "orders them.",
    Tree,
});
} // namespace
