#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

// What the folder manager keeps per folder of its tree.
struct TMyFolder {
    std::string Name;   // the folder's own name: one path component, never "", "." or ".."
    bool IsNew = false; // added in this dialog; its directory is made on "OK"
};

// One folder of the tree. The root is invisible and stands for the store folder itself.
struct FolderNode {
    TMyFolder Data;
    FolderNode* Parent = nullptr;
    std::vector<std::unique_ptr<FolderNode>> Children;
    bool Initialized = false;    // HasChildren is known
    bool HasChildren = false;    // shows an expand button
    bool ChildrenLoaded = false; // the child folders on disk are nodes
    bool Expanded = false;

    bool IsRoot() const { return Parent == nullptr; }
    bool IsTopLevel() const { return Parent && Parent->IsRoot(); }
};

// What the folder manager needs from the window that shows its tree.
class IFolderTreeView {
public:
    virtual ~IFolderTreeView() = default;
    // The node was appended as the last child of its parent, or its name or children changed.
    virtual void NodeAdded(FolderNode& node) = 0;
    virtual void NodeChanged(FolderNode& node) = 0;
    // The node and everything below it are about to go.
    virtual void NodeRemoving(FolderNode& node) = 0;
    virtual void NodeExpanded(FolderNode& node) = 0;
    // Scrolls the node into the middle of the view, focuses and selects it; nullptr clears the selection.
    virtual void FocusNode(FolderNode* node) = 0;
    virtual void StartEditing(FolderNode& node) = 0;
    // Accepts a running name edit (its new text arrives through NewText); true when one was running.
    virtual bool EndEditing() = 0;
    virtual void Busy(bool busy) = 0;
    // The owner of the message boxes.
    virtual GtkWindow* Owner() = 0;
};

// The logic of the folder manager dialog (TfrmNewReport): the store's folder tree with lazy loading,
// the folder to select, new folders made on "OK", in-place renames and deletes done at once. It
// holds no widget; the window shows the tree through IFolderTreeView and forwards the user's commands.
// Every operation catches its own failures and logs "TfrmNewReport." + its name.
class FolderManager {
public:
    explicit FolderManager(IFolderTreeView& view);
    ~FolderManager();
    FolderManager(const FolderManager&) = delete;
    FolderManager& operator=(const FolderManager&) = delete;

    // The inputs, set before the window is shown.
    void SetbCreateNew(bool createNew);
    bool bCreateNew() const { return m_bCreateNew; }
    void SetAddFromCurrent(bool addFromCurrent) { m_addFromCurrent = addFromCurrent; }
    bool AddFromCurrent() const { return m_addFromCurrent; }
    // The store-relative path to select; after "OK" the chosen folder.
    void SetFolder(const std::string& folder);
    const std::string& Folder() const { return m_folder; }
    // The suggested name of a new folder.
    void SetNewName(const std::string& name) { m_newName = name; }
    const std::string& NewName() const { return m_newName; }
    // The store folder; a final "/" is added when missing.
    void SetFolderToStore(const std::string& folder);
    const std::string& FolderToStore() const { return m_folderToStore; }

    // Showing the window (FormShow): "Untitled" when no folder is given, then LoadTree.
    void FormShow();
    void LoadTree();
    // Selects the deepest existing node along Folder; returns it (the root when none matched).
    FolderNode* FindDefFolder();

    // The window's commands.
    void AddNewFolderAfterCur(); // "Add Folder": beside the focused folder
    void AddNewFolder();         // "Add Sub-Folder": inside the focused folder
    void Rename();
    void DeleteFolder();
    enum class OkResult { StayOpen, Close };
    // "OK", once the window has ended any name editing.
    OkResult Button1Click();

    // What the window reports.
    void Focused(FolderNode* node);
    FolderNode* FocusedNode() const { return m_focused; }
    void Expanding(FolderNode& node); // the user opens a node: its child folders are loaded
    void Collapsed(FolderNode& node);
    void NewText(FolderNode& node, const std::string& text); // an accepted name edit

    std::string GetNodePath(const FolderNode* node) const;
    FolderNode& Root() { return *m_root; }
    const std::vector<FolderNode*>& PendingNodes() const { return m_pending; }

private:
    FolderNode& AddNode(FolderNode& parent, const std::string& name, bool isNew);
    void AddNewChild(FolderNode& parent);
    void InitNode(FolderNode& node);
    void LoadChildren(FolderNode& node);
    void Expand(FolderNode& node);
    std::string GetLastFolderInTree();
    bool CreateFolder(FolderNode& node);
    void RenameExisting(FolderNode& node, const std::string& validName);
    void AddPending(FolderNode& node);
    void DropPending(const FolderNode& node);
    void SetFocused(FolderNode* node);
    std::string NodeDirectory(const FolderNode& node) const;

    IFolderTreeView& m_view;
    std::unique_ptr<FolderNode> m_root;
    FolderNode* m_focused = nullptr;
    std::vector<FolderNode*> m_pending;
    bool m_bCreateNew = true;
    bool m_addFromCurrent = false;
    std::string m_folder;
    std::string m_newName;
    std::string m_folderToStore;
};
