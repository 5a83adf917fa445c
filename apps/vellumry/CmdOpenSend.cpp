/*
 * Runs the notes tree's open, send and import-favorites actions for scripts. ScriptTree builds a
 * tree and its command set with the dialog hooks cleared, and Focus selects the node a path names;
 * the command then invokes the same action handler the panel uses. open replaces the shell hook to
 * capture the rendered target and either prints it or passes it to FireURL. import-favorites does
 * not use the tree: it imports from a named or discovered bookmarks source into the store folder.
 */
#include "apps/vellumry/Command.h"
#include "apps/vellumry/StorePaths.h"
#include "apps/vellumry/ToolCommands.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsShell.h"
#include "core/ReportUtilsStore.h"
#include "core/ReportUtilsText.h"
#include "tree/FavoritesImport.h"
#include "tree/NotesTree.h"
#include "tree/TreeCommands.h"

#include <iostream>

// The tree's "Open", "Send" and "Import Favorites..." for scripts, through the same commands the
// panel runs. Without a browser pages go to the desktop (xdg-open), mail to its composer (xdg-email).
namespace {
using NotesTree::NodeId;

// commands is declared after tree and constructed from it; members initialise in declaration
// order, so the two must stay in this order.
struct ScriptTree {
    NotesTree::TNotesTree tree{Options()};
    NotesTree::TTreeCommands commands{tree};
    ScriptTree()
    {
        tree.SetWritesMissingBlocks(false);
        tree.SetSelectionSetsDefFolder(false);
        // No dialog can answer here.
        commands.World().ShowPrefs = nullptr;
        commands.World().ShowReporter = nullptr;
        commands.World().RunNoteDialog = nullptr;
        commands.World().ShowAbout = nullptr;
    }
    // Focuses the node a path names; false (with the message printed) when there is none.
    bool Focus(const std::string& command, const std::string& path)
    {
        // The store folder is checked before FindNode, and the root counts as no node, so only a
        // real folder or note is focused.
        if (!ReportUtils::IsDirectory(Options().FolderToStore)) {
            std::cerr << "vellumry: " << command << ": the store folder \"" << Options().FolderToStore
                      << "\" does not exist\n";
            return false;
        }
        const NodeId node = tree.FindNode(StorePaths::Relative(path, Options().FolderToStore));
        if (node == NotesTree::NoNode || node == NotesTree::RootNode) {
            std::cerr << "vellumry: " << command << ": no folder or note \"" << path << "\" in the store\n";
            return false;
        }
        tree.SetFocused(node);
        return true;
    }
};

int Open(const std::vector<std::string>& args)
{
    bool printPath = false;
    std::string path;
    // --print-path may come anywhere. The first non-option argument is the node; a second one or
    // an unknown option is a usage error.
    for (const std::string& arg : args) {
        if (arg == "--print-path")
            printPath = true;
        else if (path.empty() && !arg.starts_with("--"))
            path = arg;
        else
            return Command::Fail("open: usage: vellumry open NODE [--print-path]");
    }
    if (path.empty())
        return Command::Fail("open: usage: vellumry open NODE [--print-path]");
    ScriptTree script;
    if (!script.Focus("open", path))
        return Command::NotFound;
    std::string shown;
    // The hook records the target. With --print-path it reports success without opening anything;
    // otherwise FireURL's result is returned. A target still empty after the action means the hook
    // was never reached.
    script.commands.World().OpenWithShell = [&](const std::string& target) {
        shown = target;
        return printPath || ReportUtils::FireURL(target);
    };
    script.commands.actOpenNodeExecute();
    if (shown.empty())
        return Command::Fail("open: \"" + path + "\" could not be rendered");
    if (printPath)
        std::cout << shown << "\n";
    return Command::Ok;
}

int Send(const std::vector<std::string>& args)
{
    if (args.size() != 1 || args[0].starts_with("--"))
        return Command::Fail("send: usage: vellumry send NODE");
    // The sender address is checked before the tree is built, so a missing address fails without
    // touching the store.
    if (ReportUtils::IsBlank(Options().FromEmail))
        return Command::Fail("send: your e-mail address is not set (vellumry settings --set FromEmail=ADDRESS)");
    ScriptTree script;
    if (!script.Focus("send", args[0]))
        return Command::NotFound;
    // Focus is done above, and the action is called without a node argument; its bool maps to Ok
    // or Failure.
    return script.commands.actSendExecute() ? Command::Ok : Command::Failure;
}

int ImportFavorites(const std::vector<std::string>& args)
{
    std::string from;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Exactly one --from with a following value is accepted. A bare --from, a repeat or any
        // other argument is a usage error.
        if (args[i] == "--from" && i + 1 < args.size() && from.empty())
            from = args[++i];
        else
            return Command::Fail("import-favorites: usage: vellumry import-favorites [--from DIR|chromium|firefox]");
    }
    ImportExport::FavoritesSource source;
    // Without --from, the first discovered source of kind Shortcuts is used. Otherwise
    // SourceByName resolves the DIR, chromium or firefox given.
    const bool found = from.empty() ? [&] {
        for (const auto& candidate : ImportExport::FindFavoritesSources())
            if (candidate.kind == ImportExport::FavoritesSource::Kind::Shortcuts) {
                source = candidate;
                return true;
            }
        return false;
    }()
                                    : ImportExport::SourceByName(from, source);
    if (!found) {
        std::cerr << "vellumry: import-favorites: no bookmarks at \"" << (from.empty() ? "the Favorites folder" : from)
                  << "\"\n";
        return Command::NotFound;
    }
    const ImportExport::ImportResult result = ImportExport::Import(source, Options().FolderToStore);
    // Skipped entries are reported but do not fail the command; only an empty result folder does,
    // with result.error as the reason.
    if (result.skipped > 0)
        std::cerr << "vellumry: import-favorites: " << result.skipped
                  << " entries could not be read and were skipped\n";
    if (result.folder.empty()) {
        std::cerr << "vellumry: import-favorites: nothing imported: " << result.error << "\n";
        return Command::NotFound;
    }
    std::cout << result.folder << "\n";
    return Command::Ok;
}

// The usage and summary of each command come from ToolCommands' entry under its name.
const CommandRegistration open(ToolCommands::MakeEntry("open", Open));
const CommandRegistration send(ToolCommands::MakeEntry("send", Send));
const CommandRegistration importFavorites(ToolCommands::MakeEntry("import-favorites", ImportFavorites));
} // namespace
