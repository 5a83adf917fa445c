#pragma once

#include "tree/TMyNode.h"
#include "tree/WebBrowser.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TOptions;
typedef struct _GtkWindow GtkWindow;

// The notes tree as plain data: a mirror of the folders and notes under the store folder, read
// lazily (the top-level folders at load, a folder's children when it is first expanded), with the
// commands that change the store. It holds no widget: the GTK panel and the command line both show
// and drive this one model, and a view follows it through TreeObserver.
namespace NotesTree {

// A node is named by an id that stays valid until the node is removed or the tree reloaded.
using NodeId = std::int64_t;
inline constexpr NodeId RootNode = 0;
inline constexpr NodeId NoNode = -1;

// Image list indexes of the panel.
enum ImageIndex : int {
    imgClosedFolder = 0,
    imgOpenFolder = 1,
    imgNote = 2,
    imgSearch = 3,
    imgEdit = 4,
    imgSend = 6,
    imgDelete = 8,
};

// Private message a drop posts to the panel; its handler makes the note (DoDrop).
inline constexpr unsigned WM_DROPPED_CONTENT = 0x0400 + 152; // 1176

// Capture mode of content dropped onto the tree.
inline constexpr int DropCaptureMode = 80;

// What a view needs to hear to stay in line with the model. Every call comes after the change.
class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    virtual void TreeCleared() {}
    // A node was appended as the last child of its parent.
    virtual void NodeAdded(NodeId) {}
    // The node and its subtree are about to go (the ids are still valid during the call).
    virtual void NodeRemoving(NodeId) {}
    // Name or record changed.
    virtual void NodeChanged(NodeId) {}
    // The node with its subtree is now the last child of a new parent.
    virtual void NodeMoved(NodeId, NodeId /*oldParent*/) {}
    virtual void NodeExpanded(NodeId, bool /*expanded*/) {}
    // The focused (and selected) node changed; NoNode for none.
    virtual void FocusChanged(NodeId) {}
};

// The outcome of a command that changes the store: on refusal, the reason in a sentence.
struct OpResult {
    bool ok = false;
    std::string reason;
    NodeId node = NoNode; // the node the command left in place (moved, renamed or created)
    explicit operator bool() const { return ok; }
    static OpResult Refused(std::string why) { return {false, std::move(why), NoNode}; }
};

// An item of the recent-folders part of the "Folders" menu.
struct RecentFolderItem {
    std::string Caption; // the last component of the path
    std::string Path;    // store-relative, also the item's hint
};

// What the folder manager (ZelnotesAddFolderDlg) is given by "Add Folder" and "Add Sub-Folder".
struct FolderDialogRequest {
    std::string Title;         // the suggested name
    std::string DefFolder;     // the focused node's path
    std::string FolderToStore; // the store folder
    bool AddFromCurrent = false;
};

// Where the outside world answers. Unset members make the command report that it is not available.
struct Commands {
    // Runs the folder manager; true with the chosen folder's store-relative path when one was chosen.
    std::function<bool(const FolderDialogRequest&, std::string& chosen)> RunFolderDialog;
    // The title of the page shown in the browser ("Untitled" without one).
    std::function<std::string()> GetDocTitle;
    // Opens a note (a click on it): store-relative path of the note.
    std::function<void(NodeId)> OpenNode;
    // Makes a note from dropped content: capture mode, HTML, title, address, store-relative folder.
    std::function<void(int, const std::string&, const std::string&, const std::string&, const std::string&)> AddNote;
};

class TNotesTree {
public:
    // Works on the store folder and settings of options (which it loads and saves as the panel does).
    explicit TNotesTree(TOptions& options);
    ~TNotesTree();
    TNotesTree(const TNotesTree&) = delete;
    TNotesTree& operator=(const TNotesTree&) = delete;

    void SetObserver(TreeObserver* observer) { m_observer = observer; }
    Commands& Cmds() { return m_commands; }
    // The window the delete question belongs to (none for the command line).
    void SetOwnerWindow(GtkWindow* owner) { m_owner = owner; }
    TOptions& Options() { return m_options; }
    // The browser of the host: quiview hands its pane (standalone), the side panel the user's
    // browser window; without one pages go to the shell.
    void SetBrowser(WebBrowser* browser) { m_browser = browser; }
    void SetStandalone(bool standalone) { m_standalone = standalone; }
    bool Standalone() const { return m_standalone; }
    WebBrowser* GetBrowser() const { return m_browser; }
    // The current page's document, or nullptr.
    HtmlDocument* GetDoc() const { return m_browser ? m_browser->Document() : nullptr; }
    // The panel gives a note found without an info block its block when it reads it; a script's
    // tree leaves such notes as they are and shows them by their file name.
    void SetWritesMissingBlocks(bool writes) { m_writesMissingBlocks = writes; }
    // In the panel the folder last selected becomes DefFolder, where the next capture goes; a
    // script's tree has no selection of the user's to remember.
    void SetSelectionSetsDefFolder(bool sets) { m_selectionSetsDefFolder = sets; }

    // --- reading and showing (the tree's own events)

    // Clears and reloads the top-level folders, then selects DefFolder (expanding it when asked).
    bool LoadTree(bool expand);
    // Appends the parent's child folders, and its notes when withNotes, in the tree's order.
    bool LoadSubTree(NodeId parent, bool withNotes);
    // Selects the folder DefFolder names, expanding the folders on the way.
    void FindDefFolder(bool expand);
    // Adds the folder or note at path under parent when it can be read.
    NodeId LoadNodeFromXML(const std::string& path, NodeId parent);
    NodeId AddFolder(NodeId parent, const std::string& name, double dateTime);
    // A note goes only under a folder: under the root nothing is added (NoNode).
    NodeId AddNode(const std::string& name, const std::string& originalTitle, double dateTime, NodeId parent,
                   const std::string& comments, const std::string& originalURL);
    // Store-relative path ("Work/Drafts", "Work/Trip" for the note Trip.html); "" for the root.
    std::string GetNodePath(NodeId node) const;

    // Expansion: the first expansion of a folder reads its children.
    void Expand(NodeId node);
    void Collapse(NodeId node);
    // A click on a node: a folder toggles, a note opens unless IgnoreNextClick swallows the click.
    enum class ClickResult { Nothing, Toggled, Opened, Swallowed };
    ClickResult Click(NodeId node);
    // The selection: a folder selected becomes DefFolder (saved at once).
    void Select(NodeId node);

    std::string GetText(NodeId node) const;
    int GetImageIndex(NodeId node) const;
    std::string GetHint(NodeId node) const;
    // Whether the node shows an expand button (known once the node is initialised).
    bool HasChildren(NodeId node);

    // "Refresh tree": LoadTree, expanding the default folder when the focused node is expanded.
    void Refresh();

    // Writes the notes index page; returns its path ("" when nothing was written).
    std::string UpdateIndex();
    // Where the notes index page goes: AppPath when it can be written there, else the per-user data
    // folder ($XDG_DATA_HOME/vellumry/).
    std::string IndexFolder() const;

    // The recent-folders items, newest first, only those whose folder exists; false (items left as
    // they were) when the list is not in the registry.
    bool LoadRecentFolders();
    const std::vector<RecentFolderItem>& RecentFolders() const { return m_recent; }
    // A recent folder chosen: it becomes DefFolder and is selected; an item whose folder vanished is
    // removed (false).
    bool RecentFolderClick(const std::string& path);

    // --- node operations

    // "Add Folder" (fromCurrent) and "Add Sub-Folder": runs the folder manager with a suggestion made
    // from the page title.
    bool actAddFolderExecute(bool fromCurrent);
    bool DoADdNewFolder(const std::string& title, bool addFromCurrent);
    // The suggested folder name for a page title: cut near 30 characters at a blank, made a valid name.
    static std::string FolderSuggestion(const std::string& title);
    // Creates a store-relative folder path (missing parents included) and loads the tree to show it.
    OpResult MakeFolder(const std::string& path);

    // End of an in-place edit on the focused node.
    OpResult treeNotesNewText(const std::string& text);
    OpResult RenameFolder(NodeId node, const std::string& text);

    // "Delete" on the focused node; assumeYes answers the questions.
    OpResult actDeleteExecute(bool assumeYes = false);
    OpResult Delete(NodeId node, bool assumeYes);
    void DeleteNode(NodeId node);

    // A drag inside the tree ended on target (a note stands for its folder; the root is the top
    // level): moves the files, then the node.
    OpResult MoveNode(NodeId node, NodeId target);
    // The files part of a move; false when refused. May change the node's Name.
    bool ProcessNodeCopyMove(NodeId node, NodeId target);

    // Content dropped at a node (NoNode: onto the menu bar): a new note in that node's folder, or
    // DefFolder.
    void DoDrop(NodeId at, const std::string& html, const std::string& title, const std::string& url);

    // --- lookup and structure

    // Finds (loading lazily) the node a store-relative path names: folders, and notes by Name with or
    // without ".html". NoNode when there is none or the path leaves the store.
    NodeId FindNode(const std::string& path);
    const TMyNode* Record(NodeId node) const;
    // Replaces a node's record (read anew from its file) and tells the view.
    void UpdateRecord(NodeId node, const TMyNode& record);
    NodeId Parent(NodeId node) const;
    const std::vector<NodeId>& Children(NodeId node) const;
    bool IsExpanded(NodeId node) const;
    bool IsValid(NodeId node) const;
    NodeId Focused() const { return m_focused; }
    void SetFocused(NodeId node);
    bool IgnoreNextClick = false;

    // The file-system path of a node: the folder with "/" or the note's ".html" file.
    std::string NodeFile(NodeId node) const;

private:
    struct Node {
        TMyNode data;
        NodeId parent = NoNode;
        std::vector<NodeId> children;
        bool initialized = false;
        bool hasChildren = false;
        bool expanded = false;
    };

    Node* Find(NodeId id);
    const Node* Find(NodeId id) const;
    NodeId Append(NodeId parent, TMyNode data);
    void Clear();
    void InitNode(NodeId id);
    void RemoveSubtree(NodeId id);
    std::string Store() const;
    std::string FolderDir(NodeId folder) const;
    OpResult RefusedMove(std::string why);
    bool MoveFolderFiles(NodeId node, NodeId target, std::string& why);
    bool MoveNoteFiles(NodeId node, NodeId target, std::string& why);
    // After a folder moved or was renamed: settings and the recent list that point into it follow.
    void FolderPathChanged(const std::string& oldPath, const std::string& newPath);

    TOptions& m_options;
    Commands m_commands;
    TreeObserver* m_observer = nullptr;
    GtkWindow* m_owner = nullptr;
    WebBrowser* m_browser = nullptr;
    bool m_standalone = false;
    std::unordered_map<NodeId, Node> m_nodes;
    NodeId m_nextId = 1;
    NodeId m_focused = NoNode;
    std::vector<RecentFolderItem> m_recent;
    std::string m_lastRefusal;
    bool m_writesMissingBlocks = true;
    bool m_selectionSetsDefFolder = true;
};

// Rewrites the companion-folder references of a note's HTML from oldName.files to newName.files
// (plain and percent-encoded, "/" and "\" after the folder name). Returns the count rewritten.
std::size_t RewriteCompanionReferences(std::string& html, const std::string& oldName, const std::string& newName);

} // namespace NotesTree
