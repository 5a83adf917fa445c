/*
 * Mirrors a note store on disk as a tree: directories become folder nodes and .html files become
 * note nodes, each read through LoadNodeFromXML into a map keyed by NodeId, with a root that holds
 * no record. Loading is lazy: InitNode only probes whether a folder's directory has entries, and
 * the first Expand calls LoadSubTree to add that folder's children. An optional observer hears of
 * added, changed and removed nodes, clears, expansions and SetFocused changes. m_options supplies
 * the store path, sort order and default folder, which Select and RecentFolderClick write back.
 * UpdateIndex writes an HTML index of the top folders, and recent folders are read from the
 * registry.
 */
#include "tree/NotesTree.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "core/ReportUtilsText.h"
#include "platform/RegionalFormats.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "platform/Utf.h"
#include "platform/htmldoc/HtmlText.h"
#include "platform/htmldoc/UriReference.h"
#include "tree/IndexPictures.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ReportUtils;

namespace NotesTree {

namespace {
// Shared empty list that Children returns for an unknown id, so it can still hand back a
// reference.
const std::vector<NodeId> NoChildren;

// $XDG_DATA_HOME, else ~/.local/share.
fs::path DataHome()
{
    // Only an absolute path counts; an empty or relative XDG_DATA_HOME falls back to the home
    // default.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return data;
    return UserFolders::Home() / ".local/share";
}

} // namespace

TNotesTree::TNotesTree(TOptions& options) : m_options(options)
{
    // The root exists from construction and is marked initialized, so InitNode never probes it; it
    // carries no record, so Record returns null for it.
    m_nodes[RootNode] = Node{};
    m_nodes[RootNode].initialized = true;
}

TNotesTree::~TNotesTree() = default;

TNotesTree::Node* TNotesTree::Find(NodeId id)
{
    const auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &it->second;
}

const TNotesTree::Node* TNotesTree::Find(NodeId id) const
{
    const auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &it->second;
}

bool TNotesTree::IsValid(NodeId node) const
{
    return Find(node) != nullptr;
}

// The root yields null, so callers treat it as having no name and no folder flag.
const TMyNode* TNotesTree::Record(NodeId node) const
{
    const Node* n = node == RootNode ? nullptr : Find(node);
    return n ? &n->data : nullptr;
}

// The root and unknown ids are ignored silently; the observer only hears of a real replacement.
void TNotesTree::UpdateRecord(NodeId node, const TMyNode& record)
{
    Node* n = node == RootNode ? nullptr : Find(node);
    if (!n)
        return;
    n->data = record;
    if (m_observer)
        m_observer->NodeChanged(node);
}

NodeId TNotesTree::Parent(NodeId node) const
{
    const Node* n = Find(node);
    return n ? n->parent : NoNode;
}

const std::vector<NodeId>& TNotesTree::Children(NodeId node) const
{
    const Node* n = Find(node);
    return n ? n->children : NoChildren;
}

bool TNotesTree::IsExpanded(NodeId node) const
{
    const Node* n = Find(node);
    return n && n->expanded;
}

// An id that is not in the tree becomes NoNode; the observer is only told when the focused value
// really changes.
void TNotesTree::SetFocused(NodeId node)
{
    if (node != NoNode && !Find(node))
        node = NoNode;
    if (m_focused == node)
        return;
    m_focused = node;
    if (m_observer)
        m_observer->FocusChanged(node);
}

std::string TNotesTree::Store() const
{
    return NoteStore::WithTrailingSlash(m_options.FolderToStore);
}

// The root, or any node whose path comes out empty, maps to the store itself; for example, folder
// path "Work/Ideas" gives Store() + "Work/Ideas/".
std::string TNotesTree::FolderDir(NodeId folder) const
{
    const std::string path = GetNodePath(folder);
    return path.empty() ? Store() : Store() + path + "/";
}

// The root and unknown ids give the store. Folders give their own directory, and notes give their
// file inside the parent folder's directory.
std::string TNotesTree::NodeFile(NodeId node) const
{
    const TMyNode* record = Record(node);
    if (!record)
        return Store();
    if (record->IsFolder)
        return FolderDir(node);
    return NoteStore::NoteFile(FolderDir(Parent(node)), record->Name);
}

// Unknown parents add nothing; ids come from m_nextId, which Clear leaves as it is, so ids stay
// distinct across reloads.
NodeId TNotesTree::Append(NodeId parent, TMyNode data)
{
    Node* p = Find(parent);
    if (!p)
        return NoNode;
    const NodeId id = m_nextId++;
    Node node;
    node.data = std::move(data);
    node.parent = parent;
    m_nodes.emplace(id, std::move(node));
    // The parent is looked up again after the emplace, so the pointer used is one taken after the
    // map changed.
    Find(parent)->children.push_back(id);
    if (m_observer)
        m_observer->NodeAdded(id);
    return id;
}

// Drops every node, the root included, then rebuilds an initialized root; focus is reset without a
// FocusChanged call, and the observer gets TreeCleared instead.
void TNotesTree::Clear()
{
    m_nodes.clear();
    m_nodes[RootNode] = Node{};
    m_nodes[RootNode].initialized = true;
    m_focused = NoNode;
    if (m_observer)
        m_observer->TreeCleared();
}

// Ignores the root and unknown ids. The observer is told before anything is erased; the id is then
// cut from its parent's list and the subtree is erased with an explicit stack. Focus inside the
// subtree is reset without notifying.
void TNotesTree::RemoveSubtree(NodeId id)
{
    Node* node = Find(id);
    if (!node || id == RootNode)
        return;
    if (m_observer)
        m_observer->NodeRemoving(id);
    if (Node* parent = Find(node->parent))
        std::erase(parent->children, id);
    std::vector<NodeId> pending{id};
    while (!pending.empty()) {
        const NodeId current = pending.back();
        pending.pop_back();
        // Children are queued before the node is erased, so the copied ids keep the walk going
        // afterwards.
        if (Node* n = Find(current))
            pending.insert(pending.end(), n->children.begin(), n->children.end());
        if (current == m_focused)
            m_focused = NoNode;
        m_nodes.erase(current);
    }
}

// Prepends each ancestor's name until reaching a node with no parent, so note "Idea" under folder
// "Work" gives "Work/Idea". An empty name stops the walk, leaving only the names below it.
std::string TNotesTree::GetNodePath(NodeId node) const
{
    try {
        std::string path;
        for (const Node* n = node == RootNode ? nullptr : Find(node); n && n->parent != NoNode; n = Find(n->parent)) {
            if (n->data.Name.empty())
                break;
            path = n->data.Name + (path.empty() ? "" : "/") + path;
        }
        return path;
    } catch (...) {
        DebugM::Log("TfrmMain.GetNodePath");
        return {};
    }
}

// Clear always runs. A missing store leaves just the root and still returns true; otherwise only
// the top-level folders are read, not notes, and then the default folder is located.
bool TNotesTree::LoadTree(bool expand)
{
    try {
        Clear();
        if (IsDirectory(Store())) {
            LoadSubTree(RootNode, false);
            FindDefFolder(expand);
        }
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.LoadTree");
        return false;
    }
}

// Reads one directory level: sub-folders sorted by the options come first, then, when withNotes is
// set, the .html files in the same order. This folders-first order is what FindDefFolder's early
// break relies on.
bool TNotesTree::LoadSubTree(NodeId parent, bool withNotes)
{
    try {
        if (!Find(parent))
            return false;
        InitNode(parent);
        const std::string dir = FolderDir(parent);
        std::vector<std::string> folders = GetCurFOlders(dir, true);
        SortFileList(folders, m_options.NoteSortingMode, m_options.InversedSorting);
        for (const auto& name : folders)
            LoadNodeFromXML(dir + name, parent);
        if (withNotes) {
            std::vector<std::string> files;
            MyAdvBuildFileList(dir + "*.html", faAnyFile, files, true, false, false);
            SortFileList(files, m_options.NoteSortingMode, m_options.InversedSorting);
            std::error_code ec;
            for (const auto& path : files)
                if (fs::is_regular_file(path, ec))
                    LoadNodeFromXML(path, parent);
        }
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.LoadSubTree");
        return false;
    }
}

// When the block cannot be read and m_writesMissingBlocks is set, or the path is not a regular
// file, nothing is added; a directory without a readable block is therefore skipped.
NodeId TNotesTree::LoadNodeFromXML(const std::string& path, NodeId parent)
{
    try {
        NodeInfo info;
        if (!LoadNodeFromFile(path, info, m_writesMissingBlocks)) {
            std::error_code ec;
            if (m_writesMissingBlocks || !fs::is_regular_file(path, ec))
                return NoNode;
            // Shown by its name, as listing does, until the panel gives it a block.
            info.Name = Utf::ToUtf16(fs::path(path).stem().string());
            info.DateTime = RegionalFormats::Now();
        }
        // The read fields are converted to UTF-8 before they enter the tree.
        if (info.IsFolder)
            return AddFolder(parent, Utf::ToUtf8(info.Name), info.DateTime);
        return AddNode(Utf::ToUtf8(info.Name), Utf::ToUtf8(info.OriginalTitle), info.DateTime, parent,
                       Utf::ToUtf8(info.Comments), Utf::ToUtf8(info.OriginalURL));
    } catch (...) {
        DebugM::Log("TfrmMain.LoadNodeFromXML");
        return NoNode;
    }
}

NodeId TNotesTree::AddFolder(NodeId parent, const std::string& name, double dateTime)
{
    try {
        TMyNode data;
        data.Name = name;
        data.DateTime = dateTime;
        data.IsFolder = true;
        return Append(parent, std::move(data));
    } catch (...) {
        DebugM::Log("TfrmMain.AddFolder");
        return NoNode;
    }
}

NodeId TNotesTree::AddNode(const std::string& name, const std::string& originalTitle, double dateTime, NodeId parent,
                           const std::string& comments, const std::string& originalURL)
{
    try {
        // Notes are only added under a folder record; the root has none, so a note is never added
        // directly under it.
        const TMyNode* folder = Record(parent);
        if (!folder || !folder->IsFolder)
            return NoNode;
        return Append(parent, TMyNode{name, originalURL, originalTitle, comments, dateTime, false});
    } catch (...) {
        DebugM::Log("TfrmMain.AddNode");
        return NoNode;
    }
}

// Runs at most once per node, and notes are only marked. A folder just probes its directory for
// any sub-folder or .html file, so hasChildren can be true while children stays empty until Expand
// loads them.
void TNotesTree::InitNode(NodeId id)
{
    try {
        Node* node = Find(id);
        if (!node || node->initialized)
            return;
        node->initialized = true;
        if (!node->data.IsFolder)
            return;
        const std::string dir = FolderDir(id);
        node->hasChildren = !GetCurFOlders(dir, false).empty() || GetFileCountInDir(dir, "*.html") > 0;
    } catch (...) {
        DebugM::Log("TfrmMain.treeFoldersInitNode");
    }
}

bool TNotesTree::HasChildren(NodeId node)
{
    InitNode(node);
    const Node* n = Find(node);
    // True if the disk probe found entries or children are already loaded.
    return n && (n->hasChildren || !n->children.empty());
}

// The first expansion of a folder that has entries on disk but no loaded children reads them,
// notes included. The root is never marked expanded, and a node with no children stays collapsed,
// so no NodeExpanded event is sent for it.
void TNotesTree::Expand(NodeId id)
{
    try {
        InitNode(id);
        Node* node = Find(id);
        if (!node)
            return;
        // treeNotesExpanding: the first expansion reads the children.
        if (node->hasChildren && node->children.empty()) {
            LoadSubTree(id, true);
            IgnoreNextClick = true;
            // Re-fetched after LoadSubTree, which has added entries to the map.
            node = Find(id);
        }
        if (id != RootNode && !node->expanded && !node->children.empty()) {
            node->expanded = true;
            if (m_observer)
                m_observer->NodeExpanded(id, true);
        }
        // treeNotesExpanded
        IgnoreNextClick = false;
    } catch (...) {
        DebugM::Log("TfrmMain.treeNotesExpanding");
    }
}

void TNotesTree::Collapse(NodeId id)
{
    Node* node = Find(id);
    if (!node || !node->expanded)
        return;
    node->expanded = false;
    if (m_observer)
        m_observer->NodeExpanded(id, false);
}

// Walks DefFolder's parts from the root, expanding each level to load it and matching only leading
// folder children. A part with no match leaves node in place, and the next part is searched there:
// for "A/X/B" with no X, the walk ends on "A/B" if that exists, else on "A". Nothing is focused
// when no part matched.
void TNotesTree::FindDefFolder(bool expand)
{
    try {
        SetFocused(NoNode);
        NodeId node = RootNode;
        bool matched = false;
        const std::vector<std::string> parts = NoteStore::PathParts(m_options.DefFolder);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            InitNode(node);
            Expand(node);
            for (const NodeId child : Children(node)) {
                const TMyNode* record = Record(child);
                if (!record || !record->IsFolder)
                    break; // folders come first
                if (record->Name == parts[i]) {
                    node = child;
                    matched = true;
                    InitNode(node);
                    if (i + 1 < parts.size())
                        Expand(node);
                    break;
                }
            }
        }
        if (!matched)
            return;
        SetFocused(node);
        if (expand)
            Expand(node);
    } catch (...) {
        DebugM::Log("TfrmMain.FindDefFolder");
    }
}

// Focus always moves. The default folder is saved only for folders, only when
// m_selectionSetsDefFolder is on, and only when the path differs.
void TNotesTree::Select(NodeId node)
{
    SetFocused(node);
    const TMyNode* record = Record(node);
    if (!record || !record->IsFolder || !m_selectionSetsDefFolder)
        return;
    const std::string path = GetNodePath(node);
    if (path != m_options.DefFolder) {
        m_options.DefFolder = path;
        m_options.Save();
    }
}

// Folders toggle open or closed. For notes, a pending IgnoreNextClick swallows exactly one click
// and clears itself; otherwise the note opens through OpenNode if that command is set.
TNotesTree::ClickResult TNotesTree::Click(NodeId node)
{
    try {
        const TMyNode* record = Record(node);
        if (!record)
            return ClickResult::Nothing;
        if (record->IsFolder) {
            if (IsExpanded(node))
                Collapse(node);
            else
                Expand(node);
            return ClickResult::Toggled;
        }
        if (IgnoreNextClick) {
            IgnoreNextClick = false;
            return ClickResult::Swallowed;
        }
        if (!m_commands.OpenNode)
            return ClickResult::Nothing;
        m_commands.OpenNode(node);
        return ClickResult::Opened;
    } catch (...) {
        DebugM::Log("TfrmMain.treeNotesClick");
        return ClickResult::Nothing;
    }
}

std::string TNotesTree::GetText(NodeId node) const
{
    const TMyNode* record = Record(node);
    return record ? record->Name : std::string();
}

// -1 for the root or unknown ids; a folder shows open when it is expanded or focused.
int TNotesTree::GetImageIndex(NodeId node) const
{
    const TMyNode* record = Record(node);
    if (!record)
        return -1;
    if (!record->IsFolder)
        return imgNote;
    return IsExpanded(node) || node == m_focused ? imgOpenFolder : imgClosedFolder;
}

// The date and time are formatted with regional settings; notes always get URL and Comments lines,
// even when these are empty.
std::string TNotesTree::GetHint(NodeId node) const
{
    try {
        const TMyNode* record = Record(node);
        if (!record)
            return {};
        const std::string created = "Created on " + RegionalFormats::FormatDate(record->DateTime) + " " +
                                    RegionalFormats::FormatTime(record->DateTime);
        if (record->IsFolder)
            return record->Name + "\n" + created;
        return record->Name + "\nURL: " + record->OriginalURL + "\nComments: " + record->Comments + "\n" + created;
    } catch (...) {
        DebugM::Log("TfrmMain.treeNotesGetHint");
        return {};
    }
}

// Reloads everything; the default folder is expanded again only if the focused node was expanded.
void TNotesTree::Refresh()
{
    LoadTree(m_focused != NoNode && IsExpanded(m_focused));
}

// Trims slashes at both ends, so "/Work/Idea.html/" becomes "Work/Idea.html", matched as folder
// "Work" and then note "Idea". An empty result means the root, and a path leaving the store gives
// NoNode.
NodeId TNotesTree::FindNode(const std::string& path)
{
    std::string relative = path;
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    if (relative.empty())
        return RootNode;
    if (!NoteStore::StaysInside(Store() + relative, Store()))
        return NoNode;
    // A tree holding only the root has never been loaded, so it is loaded before searching.
    if (m_nodes.size() == 1)
        LoadTree(false);
    NodeId node = RootNode;
    const std::vector<std::string> parts = NoteStore::PathParts(relative);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        InitNode(node);
        // Loads a folder's children on demand; the root is skipped because LoadTree has already
        // filled it.
        if (node != RootNode && Children(node).empty())
            Expand(node);
        const bool last = i + 1 == parts.size();
        NodeId found = NoNode;
        for (const NodeId child : Children(node)) {
            const TMyNode* record = Record(child);
            // Folders match by exact name at any depth; notes match only at the last part, with or
            // without the .html suffix.
            if (record->IsFolder ? record->Name == parts[i]
                                 : last && (record->Name == parts[i] || record->Name + ".html" == parts[i])) {
                found = child;
                break;
            }
        }
        if (found == NoNode)
            return NoNode;
        node = found;
    }
    return node;
}

// Prefers the AppPath directory when it exists and is writable, otherwise a folder under the data
// home, always ending in a slash.
std::string TNotesTree::IndexFolder() const
{
    std::string app = m_options.AppPath;
    if (!app.empty() && app.back() != '/')
        app += '/';
    if (!app.empty() && IsDirectory(app) && ::access(app.c_str(), W_OK) == 0)
        return app;
    return (DataHome() / "vellumry").string() + "/";
}

// Returns an empty string when there are no top folders or on any failure. Each top folder is
// listed with its loaded children only, and every child is linked as its name plus ".html".
std::string TNotesTree::UpdateIndex()
{
    try {
        const std::vector<NodeId>& top = Children(RootNode);
        if (top.empty())
            return {};
        const std::string store = Store();
        // Paths become file URLs, escaped for use inside an HTML attribute; display names are
        // escaped separately as text.
        auto link = [](const std::string& path) { return HtmlText::Escape(UriReference::FileUrlFromPath(path)); };
        std::vector<std::string> lines{
            "<html><head><title>Notes Index</title><meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\"></head>",
            "<body bgcolor=\"#FFFFFF\" text=\"#000000\"><p><b><font size=\"+1\">Notes Index</font></b></p>",
            "<table width=\"99%\" border=\"0\">",
        };
        for (const NodeId folder : top) {
            const std::string& name = Record(folder)->Name;
            lines.push_back("<tr><td width=34><div align=\"left\"><img src=\"folder.gif\" width=\"32\" "
                            "height=\"32\"></div></td>");
            lines.push_back("<td width=\"99%\"><a href=\"" + link(store + name + "/") + "\"><b>" +
                            HtmlText::Escape(name) + "</b></a></td></tr>");
            for (const NodeId child : Children(folder)) {
                const std::string& childName = Record(child)->Name;
                lines.push_back("<tr><td width=34><div align=\"right\"><img src=\"snote.gif\" width=\"16\" "
                                "height=\"16\"></div></td>");
                lines.push_back("<td width=\"99%\"><a href=\"" + link(store + name + "/" + childName + ".html") +
                                "\">" + HtmlText::Escape(childName) + "</a></td></tr>");
            }
        }
        lines.push_back("</table><p><font size=\"1\">Made with <a href=\"https://vellumry.org/\">Vellumry</a></font>"
                        "</p><p><b><font size=\"+1\"></font></b></p>");
        lines.push_back("</body></html>");
        std::string page;
        for (const auto& line : lines)
            page += line + "\r\n";

        const std::string folder = IndexFolder();
        std::error_code ec;
        // Errors here are ignored; a failure surfaces when the write fails and throws, which the
        // catch turns into an empty result.
        fs::create_directories(folder, ec);
        if (!AtomicFile::Write(folder + "index.html", page))
            throw std::runtime_error("cannot write the notes index page");
        // The pictures the page shows lie beside it: installed with the program, drawn here elsewhere.
        const std::pair<const char*, std::string_view> pictures[] = {{"folder.gif", IndexPictures::FolderGif},
                                                                     {"snote.gif", IndexPictures::SnoteGif}};
        // Pictures are written only if missing, without flushing, and their write results are not
        // checked.
        for (const auto& [name, bytes] : pictures)
            if (!fs::exists(folder + name, ec))
                AtomicFile::Write(folder + name, bytes, nullptr, AtomicFile::Flush::No);
        return folder + "index.html";
    } catch (...) {
        DebugM::Log("TfrmMain.UpdateIndex");
        return {};
    }
}

// Reads newline-separated relative paths in reverse, so the last stored entry comes first. Empty
// entries, entries outside the store and entries that are not directories are dropped. A missing
// key or value returns false and leaves m_recent unchanged.
bool TNotesTree::LoadRecentFolders()
{
    try {
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKeyReadOnly(std::string(RecentFoldersKey)) || !reg.ValueExists("Folders"))
            return false;
        const std::vector<std::string> list = SplitLines(reg.ReadString("Folders"));
        m_recent.clear();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->empty() || !NoteStore::StaysInside(Store() + *it, Store()) || !IsDirectory(Store() + *it))
                continue;
            m_recent.push_back({GetLasDirNameInPath(*it + "/"), *it});
        }
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.LoadRecentFolders");
        return false;
    }
}

// A valid path becomes the saved default folder and is revealed expanded. An invalid one is
// removed from m_recent, and false is returned.
bool TNotesTree::RecentFolderClick(const std::string& path)
{
    if (!path.empty() && NoteStore::StaysInside(Store() + path, Store()) && IsDirectory(Store() + path)) {
        m_options.DefFolder = path;
        m_options.Save();
        FindDefFolder(true);
        return true;
    }
    std::erase_if(m_recent, [&](const RecentFolderItem& item) { return item.Path == path; });
    return false;
}

} // namespace NotesTree
