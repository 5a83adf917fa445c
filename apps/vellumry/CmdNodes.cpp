/*
 * Provides the mkdir, rename, move and delete commands. Each builds a fresh notes tree over the
 * store folder, finds the node a path names and calls the tree's own operation, then prints the
 * resulting store path. Every command first checks its arguments, then checks that the store
 * folder exists, then opens the tree with missing-block writing and default-folder selection
 * turned off. Refusals go to stderr and return NotFound; usage errors go through Command::Fail.
 */
#include "apps/vellumry/Command.h"
#include "apps/vellumry/StorePaths.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "tree/NotesTree.h"

#include <iostream>

// The notes tree's node operations for scripts: the same model and checks as the panel. Paths are
// store-relative ("Work/Drafts", "Work/Trip" or "Work/Trip.html" for a note); a path inside the store
// folder given in full is taken as well.
namespace {
using NotesTree::NodeId;
using NotesTree::TNotesTree;

// Prints a refusal and returns NotFound, so scripts can tell a missing or refused node from a
// usage error, which goes through Command::Fail.
int Refuse(const std::string& command, const std::string& reason)
{
    std::cerr << "vellumry: " << command << ": " << reason << "\n";
    return Command::NotFound;
}

int Usage(const std::string& command, const std::string& usage)
{
    return Command::Fail(command + ": usage: vellumry " + usage);
}

// Turns a path given in full inside the store folder into the store-relative form that FindNode
// and MakeFolder receive here.
std::string StoreRelative(const std::string& path)
{
    return StorePaths::Relative(path, Options().FolderToStore);
}

// The tree over the store, or a refusal when the store folder is missing.
bool OpenStore(const std::string& command, int& rc)
{
    // rc is set only on refusal; the caller returns it when this yields false.
    if (ReportUtils::IsDirectory(Options().FolderToStore))
        return true;
    rc = Refuse(command, "the store folder \"" + Options().FolderToStore + "\" does not exist");
    return false;
}

NodeId FindOrRefuse(TNotesTree& tree, const std::string& command, const std::string& path, int& rc)
{
    const NodeId node = tree.FindNode(StoreRelative(path));
    // The root node counts as not found, so no command here acts on the store itself. NoNode is
    // returned in both cases, with rc holding the refusal.
    if (node == NotesTree::NoNode || node == NotesTree::RootNode)
        rc = Refuse(command, "no folder or note \"" + path + "\" in the store");
    return node == NotesTree::RootNode ? NotesTree::NoNode : node;
}

int MakeDir(const std::vector<std::string>& args)
{
    if (args.size() != 1 || args[0].starts_with("--"))
        return Usage("mkdir", "mkdir PATH");
    int rc = Command::Ok;
    if (!OpenStore("mkdir", rc))
        return rc;
    // Missing-block writing and default-folder selection are switched off, the same pair every
    // command in this file sets before touching nodes.
    TNotesTree tree(Options());
    tree.SetWritesMissingBlocks(false);
    tree.SetSelectionSetsDefFolder(false);
    // The result converts to bool and carries either the new node or a refusal reason; missing
    // parents are created, per the command's description.
    const auto result = tree.MakeFolder(StoreRelative(args[0]));
    if (!result)
        return Refuse("mkdir", result.reason);
    std::cout << tree.GetNodePath(result.node) << "\n";
    return Command::Ok;
}

int Rename(const std::vector<std::string>& args)
{
    if (args.size() != 2 || args[0].starts_with("--") || args[1].starts_with("--"))
        return Usage("rename", "rename FOLDER NEWNAME");
    int rc = Command::Ok;
    if (!OpenStore("rename", rc))
        return rc;
    TNotesTree tree(Options());
    tree.SetWritesMissingBlocks(false);
    tree.SetSelectionSetsDefFolder(false);
    const NodeId node = FindOrRefuse(tree, "rename", args[0], rc);
    if (node == NotesTree::NoNode)
        return rc;
    // The path is read after renaming, so it shows the name the tree actually chose, such as
    // "Work/Trip-1" when "Trip" was taken.
    const auto result = tree.RenameFolder(node, args[1]);
    if (!result)
        return Refuse("rename", result.reason);
    std::cout << tree.GetNodePath(node) << "\n";
    return Command::Ok;
}

int Move(const std::vector<std::string>& args)
{
    if (args.size() != 2 || args[0].starts_with("--") || args[1].starts_with("--"))
        return Usage("move", "move NODE TARGETFOLDER");
    int rc = Command::Ok;
    if (!OpenStore("move", rc))
        return rc;
    TNotesTree tree(Options());
    tree.SetWritesMissingBlocks(false);
    tree.SetSelectionSetsDefFolder(false);
    const NodeId node = FindOrRefuse(tree, "move", args[0], rc);
    if (node == NotesTree::NoNode)
        return rc;
    // "/" stands for the top level and maps straight to the root node, which FindOrRefuse would
    // refuse. Any other target must exist and be a folder.
    NodeId target = NotesTree::RootNode;
    if (args[1] != "/") {
        target = FindOrRefuse(tree, "move", args[1], rc);
        if (target == NotesTree::NoNode)
            return rc;
        if (!tree.Record(target)->IsFolder)
            return Refuse("move", "\"" + args[1] + "\" is a note, not a folder");
    }
    const auto result = tree.MoveNode(node, target);
    if (!result)
        return Refuse("move", result.reason);
    std::cout << tree.GetNodePath(node) << "\n";
    return Command::Ok;
}

int Delete(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    bool yes = false;
    // --yes may appear anywhere. Any other option, or a count of paths other than one, is a usage
    // error.
    for (const auto& arg : args) {
        if (arg == "--yes")
            yes = true;
        else if (arg.starts_with("--"))
            return Usage("delete", "delete NODE [--yes]");
        else
            paths.push_back(arg);
    }
    if (paths.size() != 1)
        return Usage("delete", "delete NODE [--yes]");
    int rc = Command::Ok;
    if (!OpenStore("delete", rc))
        return rc;
    TNotesTree tree(Options());
    tree.SetWritesMissingBlocks(false);
    tree.SetSelectionSetsDefFolder(false);
    const NodeId node = FindOrRefuse(tree, "delete", paths[0], rc);
    if (node == NotesTree::NoNode)
        return rc;
    // The path is captured while the node still exists in the tree, so it can be printed after a
    // successful delete.
    const std::string path = tree.GetNodePath(node);
    // Without --yes, a refusal's reason gets a hint that --yes answers the question.
    const auto result = tree.Delete(node, yes);
    if (!result)
        return Refuse("delete", result.reason + (yes ? "" : " (--yes answers the question)"));
    std::cout << path << "\n";
    return Command::Ok;
}

// Each registration adds one command at static initialisation, with its name, usage line and help
// text.
const CommandRegistration mkdirCommand({
    "mkdir",
    "mkdir PATH",
    "Create a folder of notes (and its missing parents) at a store-relative path; prints the path.",
    MakeDir,
});
const CommandRegistration renameCommand({
    "rename",
    "rename FOLDER NEWNAME",
    "Rename a folder as the notes tree does (a taken name gets \"-1\", \"-2\", ...); prints the new path.",
    Rename,
});
const CommandRegistration moveCommand({
    "move",
    "move NODE TARGETFOLDER",
    "Move a note (with its pictures) or a folder into a folder, \"/\" for the top level; prints the new path.",
    Move,
});
const CommandRegistration deleteCommand({
    "delete",
    "delete NODE [--yes]",
    "Delete a note with its pictures or a folder with everything in it; asks as the settings say unless --yes.",
    Delete,
});
} // namespace
