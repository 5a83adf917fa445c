/*
 * Holds the folder tree behind the folder dialog and applies its edits to directories under
 * m_folderToStore. LoadTree rebuilds the tree from the top-level directories. FindDefFolder walks
 * m_folder segment by segment, listing children only when a node is first opened. Folders added in
 * the dialog are IsNew nodes that exist only in the tree until CreateFolder makes their
 * directories on "OK". Renaming an existing folder or deleting a folder acts on disk at once.
 * Nodes that are added new or edited are kept in m_pending for Button1Click to create, and the
 * IFolderTreeView is told of additions, changes, removals, expansions and focus.
 */
#include "capture/foldermgr/FolderManager.h"

#include "capture/foldermgr/FolderReferences.h"
#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Used when the new name gives no usable name, and when the dialog opens with no folder named.
constexpr const char* DefaultName = "Untitled";

// The name a folder may take: MakeValidFileName of the text, unless that leaves nothing, "." or
// "..", or a name the tree would never list (hidden, or a note's companion folder). Empty when
// the text gives no such name.
std::string UsableName(const std::string& text)
{
    const std::string name = ReportUtils::MakeValidFileName(text);
    if (name.empty() || name.front() == '.')
        return {};
    return NoteStore::IsCompanionFolderName(name) ? std::string() : name;
}

// Shows the hourglass while the folders of a node are listed.
class BusyCursor {
public:
    // Busy is switched off in the destructor, so the cursor is restored even when listing throws.
    explicit BusyCursor(IFolderTreeView& view) : m_view(view) { m_view.Busy(true); }
    ~BusyCursor() { m_view.Busy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    IFolderTreeView& m_view;
};

} // namespace

FolderManager::FolderManager(IFolderTreeView& view) : m_view(view), m_root(std::make_unique<FolderNode>()) {}

FolderManager::~FolderManager()
{
    // m_pending holds plain pointers into the nodes owned by m_root.
    m_pending.clear();
}

void FolderManager::SetbCreateNew(bool createNew)
{
    m_bCreateNew = createNew;
}

void FolderManager::SetFolder(const std::string& folder)
{
    try {
        // Leading and trailing slashes are removed: "/A/B/" becomes "A/B", a path relative to the
        // store.
        std::string trimmed = folder;
        while (!trimmed.empty() && trimmed.front() == '/')
            trimmed.erase(trimmed.begin());
        while (!trimmed.empty() && trimmed.back() == '/')
            trimmed.pop_back();
        m_folder = trimmed;
    } catch (...) {
        DebugM::Log("TfrmNewReport.SetFolder");
    }
}

void FolderManager::SetFolderToStore(const std::string& folder)
{
    // The trailing slash lets a relative path be appended directly, as in m_folderToStore plus
    // GetNodePath.
    m_folderToStore = NoteStore::WithTrailingSlash(folder);
}

void FolderManager::FormShow()
{
    try {
        if (m_folder.empty())
            m_folder = DefaultName;
        LoadTree();
    } catch (...) {
        DebugM::Log("TfrmNewReport.FormShow");
    }
}

void FolderManager::LoadTree()
{
    try {
        // The view hears of each removal before replacing m_root destroys the old nodes.
        for (auto& child : m_root->Children)
            m_view.NodeRemoving(*child);
        // Pending nodes and focus point into the old tree and are dropped with it.
        m_pending.clear();
        m_focused = nullptr;
        m_root = std::make_unique<FolderNode>();
        // The root is marked initialized and loaded so InitNode and LoadChildren never list it
        // again; its children come from the listing below.
        m_root->Initialized = true;
        m_root->ChildrenLoaded = true;
        for (const std::string& name : ReportUtils::GetCurFOlders(m_folderToStore, true))
            AddNode(*m_root, name, false);
        m_root->HasChildren = !m_root->Children.empty();
        FindDefFolder();
        // With no folders at all, the dialog always starts by adding a new one.
        if (m_root->Children.empty())
            m_bCreateNew = true;
        if (m_bCreateNew) {
            if (m_addFromCurrent)
                AddNewFolderAfterCur();
            else
                AddNewFolder();
        }
    } catch (...) {
        DebugM::Log("TfrmNewReport.LoadTree");
    }
}

// Returns the deepest node matching m_folder and focuses it unless it is the root.
FolderNode* FolderManager::FindDefFolder()
{
    try {
        SetFocused(nullptr);
        std::vector<std::string> parts;
        // Splitting skips empty segments. For "A/B" (size 3): end 1 gives "A" and start 2; end 3
        // gives "B" and start 4, which ends the loop.
        for (std::size_t start = 0; start <= m_folder.size();) {
            const std::size_t end = std::min(m_folder.find('/', start), m_folder.size());
            if (end > start)
                parts.push_back(m_folder.substr(start, end - start));
            start = end + 1;
        }
        FolderNode* current = m_root.get();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            InitNode(*current);
            LoadChildren(*current);
            auto it = std::find_if(current->Children.begin(), current->Children.end(),
                                   [&](const auto& child) { return child->Data.Name == parts[i]; });
            if (it == current->Children.end())
                continue; // looked for again under the same node
            current = it->get();
            InitNode(*current);
            // Only the ancestors are expanded; the last matched node stays collapsed.
            if (i + 1 < parts.size())
                Expand(*current);
        }
        // When not even the first segment matches, the focus stays cleared.
        if (!current->IsRoot())
            SetFocused(current);
        return current;
    } catch (...) {
        DebugM::Log("TfrmNewReport.FindDefFolder");
        return m_root.get();
    }
}

FolderNode& FolderManager::AddNode(FolderNode& parent, const std::string& name, bool isNew)
{
    // The node joins the tree before InitNode and the view notice, so it stays in the tree even if
    // either fails.
    auto node = std::make_unique<FolderNode>();
    node->Data = {name, isNew};
    node->Parent = &parent;
    FolderNode& added = *node;
    parent.Children.push_back(std::move(node));
    try {
        InitNode(added);
        parent.HasChildren = true;
        m_view.NodeAdded(added);
    } catch (...) {
        DebugM::Log("TfrmNewReport.AddNode");
    }
    return added;
}

void FolderManager::InitNode(FolderNode& node)
{
    if (node.Initialized)
        return;
    try {
        node.Initialized = true;
        // A new node has no directory and never shows children; an existing node shows them when
        // its directory lists at least one folder.
        node.HasChildren = !node.Data.IsNew && !ReportUtils::GetCurFOlders(NodeDirectory(node), false).empty();
    } catch (...) {
        DebugM::Log("TfrmNewReport.treeFoldersInitNode");
    }
}

void FolderManager::LoadChildren(FolderNode& node)
{
    if (node.ChildrenLoaded)
        return;
    try {
        // The flag is set before listing, so a listing that fails partway is not repeated.
        node.ChildrenLoaded = true;
        if (!node.Data.IsNew) {
            BusyCursor busy(m_view);
            for (const std::string& name : ReportUtils::GetCurFOlders(NodeDirectory(node), true))
                AddNode(node, name, false);
        }
        node.HasChildren = !node.Children.empty();
        // Only non-root nodes are reported to the view.
        if (!node.IsRoot())
            m_view.NodeChanged(node);
    } catch (...) {
        DebugM::Log("TfrmNewReport.treeFoldersInitChildren");
    }
}

void FolderManager::Expand(FolderNode& node)
{
    LoadChildren(node);
    node.Expanded = true;
    m_view.NodeExpanded(node);
}

// Does what Expand does, but without telling the view.
void FolderManager::Expanding(FolderNode& node)
{
    LoadChildren(node);
    node.Expanded = true;
}

void FolderManager::Collapsed(FolderNode& node)
{
    node.Expanded = false;
}

// Records the focus without telling the view, unlike SetFocused.
void FolderManager::Focused(FolderNode* node)
{
    m_focused = node;
}

void FolderManager::SetFocused(FolderNode* node)
{
    m_focused = node;
    m_view.FocusNode(node);
}

// Joins names from the node up to the root: C under B under A gives "A/B/C"; the root or null
// gives "".
std::string FolderManager::GetNodePath(const FolderNode* node) const
{
    try {
        std::string path;
        for (; node && !node->IsRoot(); node = node->Parent)
            path = path.empty() ? node->Data.Name : node->Data.Name + "/" + path;
        return path;
    } catch (...) {
        DebugM::Log("TfrmNewReport.GetNodePath");
        return {};
    }
}

std::string FolderManager::NodeDirectory(const FolderNode& node) const
{
    const std::string path = GetNodePath(&node);
    // The root's directory is the store itself.
    return path.empty() ? m_folderToStore : NoteStore(m_folderToStore).FolderPath(path);
}

// Takes the usable form of m_newName and checks it beside the last segment of m_folder. Example:
// m_folder "A/B" and name "New" check store + "A/New"; if that directory exists, FindUnusedDirName
// with "-" supplies a free name, and only its last segment is returned.
std::string FolderManager::GetLastFolderInTree()
{
    try {
        std::string name = UsableName(m_newName);
        if (name.empty())
            name = DefaultName;
        const std::size_t slash = m_folder.rfind('/');
        const std::string prefix = slash == std::string::npos ? std::string() : m_folder.substr(0, slash + 1);
        const std::string candidate = m_folderToStore + prefix + name;
        if (ReportUtils::IsDirectory(candidate)) {
            const std::string free = ReportUtils::FindUnusedDirName(candidate, "-");
            if (!free.empty())
                return ReportUtils::GetLasDirNameInPath(free);
        }
        return name;
    } catch (...) {
        DebugM::Log("TfrmNewReport.GetLastFolderInTree");
        return DefaultName;
    }
}

void FolderManager::AddNewChild(FolderNode& parent)
{
    LoadChildren(parent);
    // Existing subfolders are listed before the new node is appended, so the listing never runs
    // after it.
    FolderNode& node = AddNode(parent, GetLastFolderInTree(), true);
    AddPending(node);
    // The root has no row to expand.
    if (!parent.IsRoot() && !parent.Expanded)
        Expand(parent);
    SetFocused(&node);
    m_view.StartEditing(node);
}

void FolderManager::AddNewFolderAfterCur()
{
    try {
        m_view.EndEditing();
        // The new folder goes beside the focused one; with no focus, or a top-level focus, it goes
        // under the root.
        FolderNode* parent = !m_focused || m_focused->IsTopLevel() ? m_root.get() : m_focused->Parent;
        AddNewChild(*parent);
    } catch (...) {
        DebugM::Log("TfrmNewReport.AddNewFolderAfterCur");
    }
}

void FolderManager::AddNewFolder()
{
    try {
        m_view.EndEditing();
        // Here the new folder goes inside the focused one.
        AddNewChild(m_focused ? *m_focused : *m_root);
    } catch (...) {
        DebugM::Log("TfrmNewReport.AddNewFolder");
    }
}

void FolderManager::Rename()
{
    try {
        m_view.EndEditing();
        if (m_focused)
            m_view.StartEditing(*m_focused);
    } catch (...) {
        DebugM::Log("TfrmNewReport.actRenameExecute");
    }
}

void FolderManager::NewText(FolderNode& node, const std::string& text)
{
    try {
        // Unchanged text leaves the node untouched and out of m_pending.
        if (text == node.Data.Name)
            return; // the edit changed nothing
        const std::string name = UsableName(text);
        // Unusable text keeps the old name, but the node is still marked pending and refreshed in
        // the view.
        if (!name.empty() && name != node.Data.Name) {
            // A new node is only renamed in the tree; an existing one is renamed on disk.
            if (node.Data.IsNew)
                node.Data.Name = name;
            else
                RenameExisting(node, name);
        }
        AddPending(node);
        m_view.NodeChanged(node);
    } catch (...) {
        DebugM::Log("TfrmNewReport.treeFoldersNewText");
    }
}

void FolderManager::RenameExisting(FolderNode& node, const std::string& validName)
{
    const std::string parentPath = GetNodePath(node.Parent);
    // The new directory gets a free name beside the old one, chosen by FindUnusedDirName with "-".
    const std::string newDir =
        ReportUtils::FindUnusedDirName(m_folderToStore + (parentPath.empty() ? "" : parentPath + "/") + validName, "-");
    if (newDir.empty())
        return;
    const std::string oldPath = GetNodePath(&node);
    const std::string oldDir = NodeDirectory(node);
    std::error_code error;
    // If the old directory is missing on disk, it is created under the new name instead of
    // renamed.
    if (!ReportUtils::IsDirectory(oldDir))
        fs::create_directories(newDir, error);
    else
        fs::rename(fs::path(ReportUtils::PathRemoveSeparator(oldDir)), fs::path(newDir), error);
    if (error || !ReportUtils::IsDirectory(newDir))
        return; // the old name stays
    // The name is read back from the directory actually used, which may differ from validName.
    node.Data.Name = ReportUtils::GetLasDirNameInPath(newDir);
    node.Data.IsNew = false;
    // FolderReferences is told the old and new relative paths once the rename has taken effect.
    FolderReferences::Renamed(oldPath, GetNodePath(&node));
}

void FolderManager::AddPending(FolderNode& node)
{
    // A node is listed once however often it is edited.
    if (std::find(m_pending.begin(), m_pending.end(), &node) == m_pending.end())
        m_pending.push_back(&node);
}

// Removes the node and all its descendants, since erasing the node destroys them too.
void FolderManager::DropPending(const FolderNode& node)
{
    for (const auto& child : node.Children)
        DropPending(*child);
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), &node), m_pending.end());
}

void FolderManager::DeleteFolder()
{
    try {
        if (!m_focused)
            return;
        FolderNode& node = *m_focused;
        FolderNode& parent = *node.Parent;
        auto& siblings = parent.Children;
        const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == &node; });
        // The neighbours are taken before the erase to choose the next focus.
        FolderNode* previous = it != siblings.begin() ? std::prev(it)->get() : nullptr;
        FolderNode* next = std::next(it) != siblings.end() ? std::next(it)->get() : nullptr;

        // A new folder has no directory yet: removing it loses nothing, and its name may be that
        // of an existing folder beside it, which must not be deleted in its place.
        const bool deleted = node.Data.IsNew || ReportUtils::DoDeleteFolder(Options().ConfirmDelFolder, m_folderToStore,
                                                                            GetNodePath(&node));
        if (!deleted) {
            MessageBox(m_view.Owner(), "Cannot delete selected folder", "Delete error", MB_OK | MB_ICONERROR);
            return;
        }
        // Pending entries and the view are cleared of the node before erase destroys it.
        DropPending(node);
        m_view.NodeRemoving(node);
        m_focused = nullptr;
        siblings.erase(it);
        parent.HasChildren = !siblings.empty();
        if (!parent.IsRoot())
            m_view.NodeChanged(parent);
        // Focus moves to the previous sibling, else the next, else the parent; a root parent gives
        // an empty m_folder and no focus.
        m_folder = GetNodePath(previous ? previous : next ? next : &parent);
        FindDefFolder();
    } catch (...) {
        DebugM::Log("TfrmNewReport.DeleteFolder");
    }
}

// Makes the directory of a node, first making any new ancestors, and gives the node its final
// name.
bool FolderManager::CreateFolder(FolderNode& node)
{
    try {
        if (node.IsRoot())
            return true;
        // A new folder inside a new folder: the outer one is made first, under its final name.
        if (node.Parent->Data.IsNew && !CreateFolder(*node.Parent))
            return false;
        // The name is cleaned again; if nothing usable remains, it stays as it is.
        if (const std::string name = UsableName(node.Data.Name); !name.empty())
            node.Data.Name = name;
        const std::string dir = m_folderToStore + GetNodePath(&node);
        // An existing folder whose directory is present needs nothing; one missing on disk is made
        // again.
        if (!node.Data.IsNew && ReportUtils::IsDirectory(dir))
            return true;
        // A name already taken on disk is replaced by a free one, which the node then takes.
        const std::string free = ReportUtils::FindUnusedDirName(dir, "-");
        if (free.empty())
            return false;
        std::error_code error;
        fs::create_directories(free, error);
        if (error || !ReportUtils::IsDirectory(free))
            return false;
        node.Data.IsNew = false;
        node.Data.Name = ReportUtils::GetLasDirNameInPath(free);
        m_view.NodeChanged(node);
        return true;
    } catch (...) {
        DebugM::Log("TfrmNewReport.CreateFolder");
        return false;
    }
}

FolderManager::OkResult FolderManager::Button1Click()
{
    try {
        if (m_root->Children.empty()) {
            MessageBox(m_view.Owner(), "There are no folders, please create at least one", "Error",
                       MB_OK | MB_ICONINFORMATION);
            AddNewFolderAfterCur();
            return OkResult::StayOpen;
        }
        // The chosen folder is made sure of too: it may have been removed on disk meanwhile.
        FolderNode* failed = nullptr;
        if (m_focused && !CreateFolder(*m_focused))
            failed = m_focused;
        // Every pending node is tried even after a failure; the focused node is reported first,
        // else the first pending node that failed.
        for (FolderNode* node : std::vector<FolderNode*>(m_pending))
            if (!CreateFolder(*node) && !failed)
                failed = node;
        if (failed) {
            // The folders stay new and the dialog stays open: "OK" must not hand back a folder
            // that does not exist.
            MessageBox(m_view.Owner(), "Cannot create folder\n\"" + GetNodePath(failed) + "\"", "Error",
                       MB_OK | MB_ICONERROR);
            return OkResult::StayOpen;
        }
        // The focused folder is the one chosen, whatever else "OK" had to make.
        m_folder = GetNodePath(m_focused);
        m_pending.clear();
        return OkResult::Close;
    } catch (...) {
        DebugM::Log("TfrmNewReport.Button1Click(");
        return OkResult::StayOpen;
    }
}
