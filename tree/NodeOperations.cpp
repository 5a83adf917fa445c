/*
 * Carries out the tree's folder and note operations on the store's directories: making, renaming,
 * deleting and moving folders and notes, and passing dropped pages on to be captured. Before any
 * disk change, each operation checks names and checks that paths stay inside the store with
 * NoteStore::StaysInside. Afterwards it updates the tree nodes, the index or the observer. Renames
 * and moves go through MoveEntry, which will not replace an existing entry. A note moves together
 * with its companion ".files" folder, and its picture references are rewritten if it had to be
 * renamed. FolderPathChanged then updates saved options and the recent-folders list to the new
 * path, while move refusals are kept in m_lastRefusal for MoveNode to report.
 */
#include "tree/NotesTree.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "core/ReportUtilsText.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace fs = std::filesystem;
using namespace ReportUtils;

namespace NotesTree {

namespace {
// Why a folder name typed by the user cannot be used as it stands; empty when it can.
std::string FolderNameProblem(const std::string& name)
{
    // The checks run in order and the first that fails is reported, so ".." gets the
    // not-a-folder-name message rather than the hidden-folder one.
    if (name.empty())
        return "the name is empty";
    if (name == "." || name == "..")
        return "\"" + name + "\" is not a folder name";
    if (name.front() == '.')
        return "a name beginning with \".\" would hide the folder";
    if (NoteStore::IsCompanionFolderName(name))
        return "a name ending in \".files\" is kept for a note's pictures";
    return {};
}

// A rename that never replaces what another program created meanwhile.
bool MoveEntry(const std::string& from, const std::string& to, std::string& why)
{
    // Trailing slashes are stripped so "a/b/" and "a/b" name the same entry; the size check keeps
    // a lone "/" intact.
    std::string source = from, target = to;
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the target exists, so an entry
    // created between a free-name check and this call is not overwritten.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    why = "cannot move \"" + source + "\" to \"" + target + "\": " + std::strerror(errno);
    return false;
}

// "a/b/" gives "b", a path without a slash comes back whole, and "" or "///" gives "".
std::string LastComponent(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The characters a reference cannot hold as they stand, percent-encoded as the references the
// system writes may be.
std::string PercentEncoded(const std::string& text)
{
    // Each matching byte becomes "%" plus two uppercase hex digits, e.g. a space becomes "%20". A
    // multi-byte UTF-8 character is encoded byte by byte, so "é" (C3 A9) becomes "%C3%A9".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '?' || c == '"' || c == '\'' || c == '<' ||
            c == '>') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Characters of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> chars;
    // The length comes from the lead byte alone; continuation bytes are not checked, and substr
    // clamps a sequence cut short at the end of the text.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        chars.push_back(text.substr(i, len));
        i += len;
    }
    return chars;
}
} // namespace

// Finds the oldName companion folder as a path prefix in the HTML and rewrites it to the newName
// one, returning the number of replacements. Besides the raw name, the fully percent-encoded form
// and the EncodeReference form are tried, each only when it differs from the forms already listed,
// so no spelling is rewritten twice.
std::size_t RewriteCompanionReferences(std::string& html, const std::string& oldName, const std::string& newName)
{
    std::size_t count = 0;
    std::vector<std::pair<std::string, std::string>> forms{{oldName, newName}};
    if (PercentEncoded(oldName) != oldName)
        forms.emplace_back(PercentEncoded(oldName), PercentEncoded(newName));
    // The form the capture writes: only what would end or change the path is encoded.
    if (NoteStore::EncodeReference(oldName) != oldName &&
        NoteStore::EncodeReference(oldName) != PercentEncoded(oldName))
        forms.emplace_back(NoteStore::EncodeReference(oldName), NoteStore::EncodeReference(newName));
    // Each form and separator pair is a separate pass, and a later pass works on the output of the
    // earlier ones.
    for (const auto& [from, to] : forms) {
        for (const char* separator : {"/", "\\"}) {
            const std::string pattern = NoteStore::CompanionName(from) + separator;
            const std::string replacement = NoteStore::CompanionName(to) + separator;
            std::string out;
            std::size_t done = 0;
            // A match not preceded by a quote, apostrophe, "=" or "(" is skipped, so the name
            // inside ordinary text or in the middle of a longer path is left alone.
            for (std::size_t at = html.find(pattern); at != std::string::npos; at = html.find(pattern, at + 1)) {
                // Only where a reference starts: an attribute value or a CSS url(...).
                const char before = at ? html[at - 1] : '\0';
                if (before != '"' && before != '\'' && before != '=' && before != '(')
                    continue;
                out.append(html, done, at - done);
                out += replacement;
                done = at + pattern.size();
                ++count;
            }
            // A match at offset 0 is always skipped, so done is non-zero exactly when something
            // was replaced; otherwise html is kept without copying.
            if (done) {
                out.append(html, done, std::string::npos);
                html = std::move(out);
            }
        }
    }
    return count;
}

// Counts characters, not bytes. A title over 30 characters is cut just after the last space among
// characters 10 to 30. For example, a 40-character title with a space as its 25th character keeps
// 25 characters. With no such space the title is cut at 30, and the rest then goes through
// TagKiller, DelSpace1, MakeValidFileName and Trim.
std::string TNotesTree::FolderSuggestion(const std::string& title)
{
    std::vector<std::string> chars = Characters(title);
    if (chars.size() > 30) {
        std::size_t keep = 30;
        // The loop ends when n drops to 9, so the unsigned counter never wraps.
        for (std::size_t n = 30; n >= 10; --n) {
            if (chars[n - 1] == " ") {
                keep = n;
                break;
            }
        }
        chars.resize(keep);
    }
    std::string cut;
    for (const auto& c : chars)
        cut += c;
    return std::string(Trim(MakeValidFileName(DelSpace1(TagKiller(cut)))));
}

bool TNotesTree::actAddFolderExecute(bool fromCurrent)
{
    try {
        // A missing GetDocTitle callback and an empty title both lead to "Untitled".
        const std::string title = m_commands.GetDocTitle ? m_commands.GetDocTitle() : "Untitled";
        return DoADdNewFolder(FolderSuggestion(title.empty() ? "Untitled" : title), fromCurrent);
    } catch (...) {
        DebugM::Log("TfrmMain.actNewReportExecutre");
        return false;
    }
}

bool TNotesTree::DoADdNewFolder(const std::string& title, bool addFromCurrent)
{
    try {
        if (!m_commands.RunFolderDialog)
            throw std::runtime_error("no folder manager");
        // Options are saved before the dialog and loaded after it, so whatever was stored
        // meanwhile is read back before DefFolder is set and saved again.
        m_options.Save();
        const FolderDialogRequest request{title, GetNodePath(m_focused), Store(), addFromCurrent};
        std::string chosen;
        if (!m_commands.RunFolderDialog(request, chosen))
            return false;
        while (!chosen.empty() && chosen.back() == '/')
            chosen.pop_back();
        // The dialog's answer is treated as store-relative; an empty one or one outside the store
        // is thrown, logged by the catch and reported as false.
        if (chosen.empty() || !NoteStore::StaysInside(Store() + chosen, Store()))
            throw std::runtime_error("the folder manager chose a folder outside the store");
        m_options.Load();
        m_options.DefFolder = chosen;
        m_options.Save();
        LoadTree(false);
        UpdateIndex();
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.DoADdNewFolder");
        return false;
    }
}

OpResult TNotesTree::MakeFolder(const std::string& path)
{
    try {
        // Leading and trailing slashes are dropped, so "/a/b/" becomes "a/b" and a bare "/" is
        // refused as no name.
        std::string relative = path;
        while (!relative.empty() && relative.back() == '/')
            relative.pop_back();
        while (!relative.empty() && relative.front() == '/')
            relative.erase(0, 1);
        if (relative.empty())
            return OpResult::Refused("no folder named");
        // Every path component must pass FolderNameProblem and be left unchanged by
        // MakeValidFileName; the refusal offers the corrected form.
        for (const auto& part : NoteStore::PathParts(relative)) {
            if (std::string problem = FolderNameProblem(part); !problem.empty())
                return OpResult::Refused("\"" + relative + "\": " + problem);
            if (MakeValidFileName(part) != part)
                return OpResult::Refused("\"" + part + "\" is not a valid folder name (try \"" +
                                         MakeValidFileName(part) + "\")");
        }
        const std::string dir = Store() + relative;
        if (!IsDirectory(Store()))
            return OpResult::Refused("the store folder \"" + Store() + "\" does not exist");
        if (!NoteStore::StaysInside(dir, Store()))
            return OpResult::Refused("\"" + relative + "\" lies outside the store");
        std::error_code ec;
        // symlink_status counts a symbolic link, even a dangling one, as existing, so no link is
        // followed or replaced.
        if (fs::exists(fs::symlink_status(dir, ec)))
            return OpResult::Refused("\"" + relative + "\" already exists");
        // Missing intermediate folders of a nested path are created as well.
        fs::create_directories(dir, ec);
        if (ec)
            return OpResult::Refused("cannot create \"" + relative + "\": " + ec.message());
        LoadTree(false);
        // The node is looked up only after LoadTree, because the new folder enters the tree on
        // reload.
        OpResult result{true, {}, FindNode(relative)};
        UpdateIndex();
        return result;
    } catch (const std::exception& e) {
        DebugM::Log("TfrmMain.MakeFolder");
        return OpResult::Refused(e.what());
    }
}

OpResult TNotesTree::treeNotesNewText(const std::string& text)
{
    return RenameFolder(m_focused, text);
}

// Only folders can be renamed. The typed text is made valid and checked, and FindUnusedDirName
// with "-" picks a free name when the wanted one is taken. The node then takes the name actually
// used, which may differ from the text.
OpResult TNotesTree::RenameFolder(NodeId node, const std::string& text)
{
    try {
        Node* n = Find(node);
        if (!n || node == RootNode)
            return OpResult::Refused("nothing to rename");
        if (!n->data.IsFolder) {
            // The label shows the Name again.
            if (m_observer)
                m_observer->NodeChanged(node);
            return OpResult::Refused("only folders are renamed; a note keeps its name");
        }
        if (text == n->data.Name)
            return OpResult::Refused("the name is unchanged");
        const std::string valid = MakeValidFileName(text);
        if (std::string problem = FolderNameProblem(valid); !problem.empty())
            return OpResult::Refused(problem);
        const std::string parentPath = GetNodePath(n->parent);
        // A top-level folder has an empty parent path, so no slash is added before its name.
        const std::string parentDir = Store() + (parentPath.empty() ? "" : parentPath + "/");
        const std::string target = FindUnusedDirName(parentDir + valid, "-");
        const std::string source = parentDir + n->data.Name;
        if (target.empty() || !NoteStore::StaysInside(target, Store()) || !NoteStore::StaysInside(source, Store()))
            return OpResult::Refused("the new name leaves the store");
        std::string why;
        if (!MoveEntry(source, target, why))
            return OpResult::Refused(why);
        // The old path must be read before Name changes, since GetNodePath builds it from the
        // names.
        const std::string oldPath = GetNodePath(node);
        n->data.Name = LastComponent(target);
        FolderPathChanged(oldPath, GetNodePath(node));
        if (m_observer)
            m_observer->NodeChanged(node);
        return {true, {}, node};
    } catch (const std::exception& e) {
        DebugM::Log("TfrmMain.treeNotesNewText");
        return OpResult::Refused(e.what());
    }
}

OpResult TNotesTree::actDeleteExecute(bool assumeYes)
{
    if (m_focused == NoNode)
        return OpResult::Refused("nothing selected");
    return Delete(m_focused, assumeYes);
}

OpResult TNotesTree::Delete(NodeId node, bool assumeYes)
{
    try {
        const TMyNode* record = Record(node);
        if (!record)
            return OpResult::Refused("nothing to delete");
        if (!NoteStore::StaysInside(NodeFile(node), Store()))
            return OpResult::Refused("\"" + NodeFile(node) + "\" lies outside the store");
        if (record->IsFolder) {
            // When the folder was not deleted, the message depends on whether the directory still
            // exists: untouched, or only partly removed.
            if (!DoDeleteFolder(m_options.ConfirmDelFolder && !assumeYes, Store(), GetNodePath(node)))
                return OpResult::Refused(IsDirectory(NodeFile(node)) ? "the folder was not deleted"
                                                                     : "the folder could not be deleted entirely");
        } else if (m_options.ConfirmDelNote && !assumeYes) {
            const int answer = MessageBox(m_owner, "Are you sure to delete note \n\"" + record->Name + "\"?", "Delete",
                                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            // Any answer but Yes, Cancel included, keeps the note.
            if (answer != IDYES)
                return OpResult::Refused("the note was not deleted");
        }

        // The neighbour to select afterwards is the previous sibling, else the next one; an only
        // child leaves nothing selected.
        const std::vector<NodeId>& siblings = Children(Parent(node));
        NodeId neighbour = NoNode;
        const auto at = std::find(siblings.begin(), siblings.end(), node);
        if (at != siblings.end() && at != siblings.begin())
            neighbour = *(at - 1);
        else if (at != siblings.end() && at + 1 != siblings.end())
            neighbour = *(at + 1);

        // A note whose file is already gone is only removed from the tree.
        if (!record->IsFolder && fs::exists(NodeFile(node))) {
            // The file goes last: a note whose pictures could not all be removed stays a note.
            const std::string folder = FolderDir(Parent(node));
            const std::string file = NoteStore::NoteFile(folder, record->Name);
            if (IsDirectory(folder + NoteStore::CompanionName(record->Name)) &&
                !DeleteDir(folder + NoteStore::CompanionName(record->Name) + "/"))
                return OpResult::Refused("the pictures of the note could not be deleted");
            std::error_code ec;
            if (!fs::remove(file, ec))
                return OpResult::Refused("cannot delete \"" + file + "\": " + ec.message());
        }
        // DeleteNode logs its own exceptions rather than throwing, so the selection step still
        // runs.
        DeleteNode(node);
        if (neighbour != NoNode) {
            InitNode(neighbour);
            Select(neighbour);
        }
        return {true, {}, neighbour};
    } catch (const std::exception& e) {
        DebugM::Log("TfrmMain.actDeleteExecute");
        return OpResult::Refused(e.what());
    }
}

void TNotesTree::DeleteNode(NodeId node)
{
    try {
        RemoveSubtree(node);
        UpdateIndex();
    } catch (...) {
        DebugM::Log("TfrmMain.DeleteNode");
    }
}

OpResult TNotesTree::RefusedMove(std::string why)
{
    // The reason is kept in m_lastRefusal as well as returned, for callers that only see a failed
    // move.
    m_lastRefusal = std::move(why);
    return OpResult::Refused(m_lastRefusal);
}

OpResult TNotesTree::MoveNode(NodeId node, NodeId target)
{
    try {
        m_lastRefusal.clear();
        if (!Record(node))
            return RefusedMove("nothing to move");
        // No target means the top level, and a note as target means its parent folder. The files
        // are moved first; then the node leaves its old parent's children and joins the new
        // parent's.
        NodeId into = target == NoNode ? RootNode : target;
        if (const TMyNode* t = Record(into); t && !t->IsFolder)
            into = Parent(into);
        // A folder dropped on shows its own children before the moved node joins them.
        if (into != RootNode && Record(into) && Record(into)->IsFolder)
            Expand(into);
        const NodeId oldParent = Parent(node);
        const std::string oldPath = GetNodePath(node);
        // The original target is passed on, since ProcessNodeCopyMove resolves a note target to
        // its folder itself.
        if (!ProcessNodeCopyMove(node, target))
            return RefusedMove(m_lastRefusal.empty() ? "the move was refused" : m_lastRefusal);

        Node* n = Find(node);
        std::erase(Find(oldParent)->children, node);
        Node* parent = Find(into);
        n->parent = into;
        // Folders stay before notes.
        auto position = parent->children.end();
        if (n->data.IsFolder)
            position = std::find_if(parent->children.begin(), parent->children.end(),
                                    [&](NodeId c) { return !Record(c)->IsFolder; });
        parent->children.insert(position, node);
        // The parent now holds at least the moved node, so it is marked as loaded and as having
        // children.
        parent->initialized = true;
        parent->hasChildren = true;
        // Only a folder's move changes paths that options or recent lists may store.
        if (n->data.IsFolder)
            FolderPathChanged(oldPath, GetNodePath(node));
        if (m_observer)
            m_observer->NodeMoved(node, oldParent);
        return {true, {}, node};
    } catch (const std::exception& e) {
        DebugM::Log("TfrmMain.treeNotesNodeMoving");
        return RefusedMove(e.what());
    }
}

bool TNotesTree::ProcessNodeCopyMove(NodeId node, NodeId target)
{
    try {
        // IgnoreNextClick is set whether or not the move then succeeds.
        IgnoreNextClick = true;
        Node* n = Find(node);
        if (!n || node == RootNode) {
            m_lastRefusal = "nothing to move";
            return false;
        }
        NodeId into = target;
        if (into == NoNode)
            into = RootNode;
        if (into != RootNode) {
            const TMyNode* t = Record(into);
            if (!t) {
                m_lastRefusal = "the target is not in the tree";
                return false;
            }
            if (!t->IsFolder) {
                into = Parent(into);
                const TMyNode* folder = Record(into);
                if (!folder || !folder->IsFolder) {
                    m_lastRefusal = "the target note lies in no folder";
                    return false;
                }
            }
        }
        // The file-moving function writes its refusal reason straight into m_lastRefusal.
        return n->data.IsFolder ? MoveFolderFiles(node, into, m_lastRefusal) : MoveNoteFiles(node, into, m_lastRefusal);
    } catch (const std::exception& e) {
        DebugM::Log("TfrmMain.ProcessNodeCopyMove");
        m_lastRefusal = e.what();
        return false;
    }
}

bool TNotesTree::MoveFolderFiles(NodeId self, NodeId target, std::string& why)
{
    Node& node = *Find(self);
    // Climbing from the target through its parents, meeting self means the target is the folder
    // itself or lies inside it.
    for (NodeId up = target; up != NoNode; up = Parent(up)) {
        if (up == self) {
            why = "a folder cannot move into itself or into one of its own folders";
            return false;
        }
    }
    // A move into its own parent is refused before FindUnusedDirName could give the folder a new
    // name there.
    if (target == node.parent) {
        why = "the folder is already there";
        return false;
    }
    const std::string source = Store() + GetNodePath(self);
    const std::string targetPath = GetNodePath(target);
    // If the target already holds a folder of that name, a free "-" name is chosen and the node
    // takes it, so the folder may arrive renamed.
    const std::string destination =
        FindUnusedDirName(Store() + (targetPath.empty() ? "" : targetPath + "/") + node.data.Name, "-");
    if (!NoteStore::StaysInside(source, Store()) || destination.empty() ||
        !NoteStore::StaysInside(destination, Store())) {
        why = "the move would leave the store";
        return false;
    }
    if (!MoveEntry(source, destination, why))
        return false;
    node.data.Name = LastComponent(destination);
    return true;
}

bool TNotesTree::MoveNoteFiles(NodeId self, NodeId target, std::string& why)
{
    Node& node = *Find(self);
    // Notes are kept only inside folders, never at the top level.
    if (target == RootNode) {
        why = "a note cannot go to the top level";
        return false;
    }
    const std::string sourceFolder = FolderDir(node.parent);
    const std::string targetFolder = FolderDir(target);
    if (sourceFolder == targetFolder) {
        why = "the note is already in that folder";
        return false;
    }
    const std::string name = node.data.Name;
    const std::string sourceFile = NoteStore::NoteFile(sourceFolder, name);
    std::error_code ec;
    if (!fs::is_regular_file(sourceFile, ec)) {
        why = "the note's file \"" + sourceFile + "\" is missing";
        return false;
    }
    const std::string companion = sourceFolder + NoteStore::CompanionName(name);
    const bool hasCompanion = IsDirectory(companion);
    // A free name for the file and, when the note has pictures, for their folder too.
    std::string newName = name;
    // Tries name, then name-1, name-2 and so on until neither the note file nor, for a note with
    // pictures, its companion folder is taken; with "x" and "x-1" taken, the note becomes "x-2".
    for (int i = 1;
         fs::exists(fs::symlink_status(NoteStore::NoteFile(targetFolder, newName), ec)) ||
         (hasCompanion && fs::exists(fs::symlink_status(targetFolder + NoteStore::CompanionName(newName), ec)));
         ++i)
        newName = name + "-" + std::to_string(i);
    const std::string targetFile = NoteStore::NoteFile(targetFolder, newName);
    const std::string targetCompanion = targetFolder + NoteStore::CompanionName(newName);
    if (!NoteStore::StaysInside(sourceFile, Store()) || !NoteStore::StaysInside(targetFile, Store()) ||
        (hasCompanion && !NoteStore::StaysInside(targetCompanion, Store()))) {
        why = "the move would leave the store";
        return false;
    }
    // The file moves before its pictures; if the companion folder cannot follow, the file is moved
    // back and the error of that undo is dropped.
    if (!MoveEntry(sourceFile, targetFile, why))
        return false;
    if (hasCompanion && !MoveEntry(companion, targetCompanion, why)) {
        // Without its pictures the note stays where it was.
        std::string ignored;
        MoveEntry(targetFile, sourceFile, ignored);
        return false;
    }
    node.data.Name = newName;
    // Only a renamed note with pictures needs its HTML rewritten. The file is read whole and
    // written atomically; a failed write is only logged and the move still counts as done.
    if (hasCompanion && newName != name) {
        std::ifstream in(targetFile, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string html = bytes.str();
        if (RewriteCompanionReferences(html, name, newName) > 0 && !AtomicFile::Write(targetFile, html))
            DebugM::Log("TfrmMain.ProcessNodeCopyMove: the picture references could not be rewritten");
    }
    return true;
}

// Moves each stored path that is the old folder, or lies under it, onto the new path. The check is
// on a "/" boundary, so "a/b" follows into "a/b/c" but not "a/bc".
void TNotesTree::FolderPathChanged(const std::string& oldPath, const std::string& newPath)
{
    try {
        if (oldPath.empty() || oldPath == newPath)
            return;
        auto follow = [&](std::string& value) {
            if (value == oldPath) {
                value = newPath;
                return true;
            }
            if (value.size() > oldPath.size() && value.compare(0, oldPath.size(), oldPath) == 0 &&
                value[oldPath.size()] == '/') {
                value = newPath + value.substr(oldPath.size());
                return true;
            }
            return false;
        };
        const bool def = follow(m_options.DefFolder);
        const bool prev = follow(m_options.PrevFolder);
        if (def || prev)
            m_options.Save();

        TRegistry reg(Hive::CurrentUser);
        if (reg.OpenKey(std::string(RecentFoldersKey), false) && reg.ValueExists("Folders")) {
            std::vector<std::string> list = SplitLines(reg.ReadString("Folders"));
            bool changed = false;
            for (auto& entry : list)
                changed = follow(entry) || changed;
            if (changed) {
                // Two entries may now name one folder: the newer one stays.
                std::vector<std::string> unique;
                // Walking from the end, an entry is kept only if no later entry equals it, and
                // each is inserted at the front to keep the order; [x, y, x] becomes [y, x].
                for (auto it = list.rbegin(); it != list.rend(); ++it)
                    if (std::find(unique.begin(), unique.end(), *it) == unique.end())
                        unique.insert(unique.begin(), *it);
                std::string text;
                for (std::size_t i = 0; i < unique.size(); ++i)
                    text += (i ? "\r\n" : "") + unique[i];
                reg.WriteString("Folders", text);
                // The in-memory recent items are only updated when the stored list changed; a
                // followed item gets its caption from the new last folder name.
                for (auto& item : m_recent)
                    if (follow(item.Path))
                        item.Caption = GetLasDirNameInPath(item.Path + "/");
            }
        }
    } catch (...) {
        DebugM::Log("TfrmMain.FolderPathChanged");
    }
}

void TNotesTree::DoDrop(NodeId at, const std::string& html, const std::string& title, const std::string& url)
{
    try {
        NodeId folder = at;
        // Climbs from the drop point to the nearest folder, so a page dropped on a note goes into
        // that note's folder; with no folder record the path is empty.
        while (folder != NoNode && folder != RootNode && Record(folder) && !Record(folder)->IsFolder)
            folder = Parent(folder);
        const std::string path = Record(folder) ? GetNodePath(folder) : std::string();
        if (!m_commands.AddNote)
            throw std::runtime_error("no note can be added here");
        // Any exception, including the missing AddNote callback, is only logged, and the drop then
        // adds nothing.
        m_commands.AddNote(DropCaptureMode, html, title, url, path);
    } catch (...) {
        DebugM::Log("TfrmMain.DoDrop");
    }
}

} // namespace NotesTree
