#pragma once

#include "platform/ui/Action.h"
#include "platform/ui/PostedMessages.h"
#include "tree/NotesTree.h"
#include "tree/TreeCommands.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treerowreference.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <map>
#include <memory>

class TOptions;
class TQuinotesDropTarget;

// The notes-tree panel: the "Folders", "Save" and "Tools" menus over a tree of the store's folders
// and notes. It shows the model of NotesTree and forwards the user's clicks, edits and drags to it;
// the quiview window and the browser's side panel host it alike. The commands that open, mail,
// capture and search are TTreeCommands; the panel gives them its dialogs and progress window.
class TfrmMain : public Gtk::Box, private NotesTree::TreeObserver {
public:
    explicit TfrmMain(TOptions& options);
    ~TfrmMain() override;

    // Loads the tree, writes the notes index page and fills the recent folders (FormCreate).
    void FormCreate();

    NotesTree::TNotesTree& Model() { return m_model; }
    NotesTree::TTreeCommands& Commands() { return *m_commands; }
    Gtk::TreeView& treeNotes() { return m_tree; }
    Gtk::MenuBar& MenuBar() { return m_menuBar; }
    Gtk::Menu& popTree() { return m_popTree; }
    Gtk::Menu& ToolsMenu() { return m_toolsMenu; }
    // The tree row showing a node, or an empty path.
    Gtk::TreePath PathOf(NotesTree::NodeId node) const;
    NotesTree::NodeId NodeOf(const Gtk::TreePath& path) const;
    // Rebuilds the recent-folder items of the "Folders" menu.
    void LoadRecentFolders();
    // Accepts drops of pages and text from other programs (once the model can make notes).
    void EnableOutsideDrops();
    // The two halves of a drag as the tree's drag events run them: the node picked up, and data of
    // a format arriving at a point of the tree widget. True when the drop was taken.
    void BeginDrag(NotesTree::NodeId node) { m_dragged = node; }
    bool DropAt(const std::string& format, const std::string& bytes, int x, int y);

    Ui::Action actAddSelection{"Selection", "Add selection", "", 10};
    Ui::Action actAddEmpty{"Empty", "", "", 20};
    Ui::Action actAddClipboard{"Clipboard", "", "", 30};
    Ui::Action actAddAllImages{"All Images", "", "", 50};
    Ui::Action actAddPage{"Entire Page", "", "", 60};
    Ui::Action actAddFolderFromCur{"Add Folder", "", "", 1};
    Ui::Action actAddFolder{"Add Sub-Folder", "Create new folder", "", 0};
    Ui::Action actShowProps{"Edit...", "Edit selected note..."};
    Ui::Action actDelete{"Delete", "Delete selected"};
    Ui::Action actOpenNode{"Open"};
    Ui::Action actOpenWithMSWord{"Open With MS Word"};
    Ui::Action actOpenSourceURL{"Open source URL"};
    Ui::Action actSend{"Send", "Send"};
    Ui::Action actSearch{"Search...", "Search"};
    Ui::Action actRepWizard{"Generate report...", "Run Report Wizard..."};
    Ui::Action actImportFavorites{"Import Favorites..."};
    Ui::Action actRefresh{"Refresh tree", "Refresh tree"};
    Ui::Action actShowConfirmDlg{"Visible Save Dialog"};
    Ui::Action actShowPrefs{"Preferences...", "Preferences..."};
    Ui::Action actHelpIndex{"Step By Step", "Show Help Index"};
    Ui::Action actMovie_1{"Quick start (movie)"};
    Ui::Action actMovie_2{"Explorer Bar (movie)"};
    Ui::Action actMovie_3{"With Outlook Express (movie)"};
    Ui::Action actWebPage{"Web Page"};
    Ui::Action actEmail{"Feedback E-mail"};
    Ui::Action actAbout{"About"};

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<gint64> id; // NoNode for the placeholder of a folder not yet read
        Columns() { add(id); }
    };

    void BuildMenus();
    void BuildTree();
    Gtk::MenuItem& AddItem(Gtk::Menu& menu, Ui::Action& action);
    Gtk::TreeModel::iterator RowIter(NotesTree::NodeId node) const;
    Gtk::TreeModel::iterator AddRow(NotesTree::NodeId node, int index);
    void ForgetRows(NotesTree::NodeId node);
    void UpdateActions();
    NotesTree::NodeId NodeAtWidgetPoint(int x, int y, bool forDrop) const;

    // TreeObserver
    void TreeCleared() override;
    void NodeAdded(NotesTree::NodeId node) override;
    void NodeRemoving(NotesTree::NodeId node) override;
    void NodeChanged(NotesTree::NodeId node) override;
    void NodeMoved(NotesTree::NodeId node, NotesTree::NodeId oldParent) override;
    void NodeExpanded(NotesTree::NodeId node, bool expanded) override;
    void FocusChanged(NotesTree::NodeId node) override;

    // Tree events.
    bool treeNotesExpanding(const Gtk::TreeModel::iterator& row, const Gtk::TreeModel::Path& path);
    void treeNotesCollapsed(const Gtk::TreeModel::iterator& row, const Gtk::TreeModel::Path& path);
    void treeNotesChange();
    bool treeNotesButtonPress(GdkEventButton* event);
    bool treeNotesButtonRelease(GdkEventButton* event);
    bool treeNotesKeyPress(GdkEventKey* event);
    bool treeNotesGetHint(int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
    void treeNotesNewText(const Glib::ustring& path, const Glib::ustring& text);
    void treeNotesDragBegin(const Glib::RefPtr<Gdk::DragContext>& context);
    void treeNotesDragDataGet(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::SelectionData& data, guint info,
                              guint time);
    bool treeNotesDragOver(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time);
    void treeNotesDragDrop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, const Gtk::SelectionData& data,
                           guint info, guint time);
    void DoDrop(std::intptr_t x, std::intptr_t y);
    void StartEditing();
    void WireCommands();
    // After a command that may have saved a note: the recent folders of the "Folders" menu.
    void AfterCapture(bool saved);
    void actImportFavoritesExecute();
    // The "Save" items that take the page show only while the host has a page.
    void UpdatePageItems();
    Gtk::Window* Owner();

    NotesTree::TNotesTree m_model;
    std::unique_ptr<NotesTree::TTreeCommands> m_commands = std::make_unique<NotesTree::TTreeCommands>(m_model);
    Columns m_columns;
    Glib::RefPtr<Gtk::TreeStore> m_store;
    std::map<NotesTree::NodeId, Gtk::TreeRowReference> m_rows;
    Glib::RefPtr<Gdk::Pixbuf> m_images[3];

    Gtk::MenuBar m_menuBar;
    Gtk::MenuItem m_foldersItem{"_Folders", true};
    Gtk::MenuItem m_saveItem{"_Save", true};
    Gtk::MenuItem m_toolsItem{"_Tools", true};
    Gtk::Menu m_foldersMenu;
    Gtk::Menu m_saveMenu;
    Gtk::Menu m_toolsMenu;
    Gtk::Menu m_helpMenu;
    Gtk::Menu m_popTree;
    std::vector<std::unique_ptr<Gtk::MenuItem>> m_recentItems;

    Gtk::ScrolledWindow m_panel;
    Gtk::TreeView m_tree;
    Gtk::TreeViewColumn m_column;
    Gtk::CellRendererPixbuf m_iconRenderer;
    Gtk::CellRendererText m_textRenderer;

    Ui::MessageQueue m_messages;
    std::unique_ptr<TQuinotesDropTarget> m_dropTarget;     // drops onto the tree from other programs
    std::unique_ptr<TQuinotesDropTarget> m_formDropTarget; // drops onto the menu bar
    NotesTree::NodeId m_dragged = NotesTree::NoNode;
    bool m_syncing = false; // the view is being set from the model
    bool m_outsideDrops = false;
};
