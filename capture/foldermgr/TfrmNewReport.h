#pragma once

#include "capture/foldermgr/FolderManager.h"
#include "platform/ui/Action.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/treerowreference.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <map>
#include <vector>

// The folder manager dialog: the store's folder tree with a toolbar, the same commands in the
// tree's right-click menu, and "OK" and "Cancel". The decisions are FolderManager's; this window
// shows its tree and forwards what the user does.
class TfrmNewReport : public Gtk::Window, private IFolderTreeView {
public:
    TfrmNewReport();
    ~TfrmNewReport() override;

    FolderManager& Manager() { return m_manager; }
    // Runs the dialog modally; true when it was closed with "OK" (then Manager().Folder() is the choice).
    bool ShowModal(Gtk::Window* owner = nullptr);

    // The commands, as the toolbar and the menu run them.
    Ui::Action actAddAfterCur{"Add Folder"};
    Ui::Action actAddFolder{"Add Sub-Folder"};
    Ui::Action actRename{"Rename"};
    Ui::Action actDelete{"Delete"};

    Gtk::TreeView& treeFolders() { return m_tree; }
    Gtk::Toolbar& tbMain() { return m_toolbar; }
    Gtk::Menu& PopupMenu() { return m_popup; }
    Gtk::Button& Button1() { return m_ok; }
    Gtk::Button& CancelButton() { return m_cancel; }
    // The node shown by a row, nullptr for the placeholder of unloaded children.
    FolderNode* NodeAt(const Gtk::TreePath& path);
    Gtk::TreePath PathOf(const FolderNode& node);
    bool IsEditing() const { return m_editable != nullptr; }
    // Image 1 (open folder) for an expanded or selected folder, image 0 (closed folder) otherwise.
    Glib::RefPtr<Gdk::Pixbuf> IconOf(const Gtk::TreeModel::iterator& row);
    const Glib::RefPtr<Gdk::Pixbuf>& OpenFolderIcon() const { return m_openFolder; }
    const Glib::RefPtr<Gdk::Pixbuf>& ClosedFolderIcon() const { return m_closedFolder; }

private:
    // The node as a plain pointer: a typed column would register a GType per module, and the
    // library and a program that links this form too would clash over its name.
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<void*> node;
        Columns() { add(node); }
    };

    // IFolderTreeView
    void NodeAdded(FolderNode& node) override;
    void NodeChanged(FolderNode& node) override;
    void NodeRemoving(FolderNode& node) override;
    void NodeExpanded(FolderNode& node) override;
    void FocusNode(FolderNode* node) override;
    void StartEditing(FolderNode& node) override;
    bool EndEditing() override;
    void Busy(bool busy) override;
    GtkWindow* Owner() override;

    void BuildTree();
    void BuildToolbar();
    void BuildPopup();
    Gtk::TreeModel::iterator RowOf(const FolderNode& node);
    FolderNode* NodeOf(const Gtk::TreeRow& row) const;
    void SyncPlaceholder(const Gtk::TreeModel::iterator& row, const FolderNode& node);
    void Forget(const FolderNode& node);
    void ImageData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row);
    void TextData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row);
    bool OnTreeButtonPress(GdkEventButton* event);
    bool OnTreeKeyPress(GdkEventKey* event);
    bool OnWindowKeyPress(GdkEventKey* event);
    bool OnTestExpandRow(const Gtk::TreeModel::iterator& row, const Gtk::TreePath& path);
    void OnRowCollapsed(const Gtk::TreeModel::iterator& row, const Gtk::TreePath& path);
    void OnCursorChanged();
    void OnEdited(const Glib::ustring& path, const Glib::ustring& text);
    void OnEditingStarted(Gtk::CellEditable* editable, const Glib::ustring& path);
    void Button1Click();
    void OnMapped();

    FolderManager m_manager{*this};
    Columns m_columns;
    Glib::RefPtr<Gtk::TreeStore> m_store;
    std::map<const FolderNode*, Gtk::TreeRowReference> m_rows;
    Glib::RefPtr<Gdk::Pixbuf> m_closedFolder;
    Glib::RefPtr<Gdk::Pixbuf> m_openFolder;

    Gtk::Box m_layout{Gtk::ORIENTATION_VERTICAL};
    Gtk::Toolbar m_toolbar;
    Gtk::ToolButton m_tbAddAfterCur, m_tbAddFolder, m_tbRename, m_tbDelete;
    Gtk::SeparatorToolItem m_tbSep1, m_tbSep2;
    Gtk::ScrolledWindow m_scroll;
    Gtk::TreeView m_tree;
    Gtk::TreeViewColumn m_column;
    Gtk::CellRendererPixbuf m_imageCell;
    Gtk::CellRendererText m_textCell;
    Gtk::Menu m_popup;
    Gtk::MenuItem m_miAddFolder, m_miAddAfterCur, m_miRename, m_miDelete;
    Gtk::SeparatorMenuItem m_miSep;
    Gtk::ButtonBox m_buttons{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button m_ok{"OK"};
    Gtk::Button m_cancel{"Cancel"};

    Gtk::CellEditable* m_editable = nullptr;
    bool m_syncing = false;                      // the tree is being changed from the manager, not by the user
    FolderNode* m_editOnMap = nullptr;           // a new folder waiting for the window to appear
    std::vector<sigc::connection> m_connections; // what the tree's signals reach; cut when the form goes
};
