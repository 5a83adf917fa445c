/*
 * Builds and runs the folder manager dialog as a GTK window that mirrors FolderManager's tree in a
 * one-column Gtk::TreeStore. The manager calls the IFolderTreeView methods to add, change, remove,
 * expand, focus and edit nodes. Each row holds its FolderNode pointer, and m_rows maps nodes back
 * to rows through row references that follow their rows through inserts and deletes. A folder
 * whose children are not loaded yet gets one placeholder row with a null node, and opening it
 * reaches the manager through test-expand-row. While the manager drives the tree, m_syncing keeps
 * cursor moves from being reported back as the user's focus.
 */
#include "capture/foldermgr/TfrmNewReport.h"

#include "core/DebugM.h"
#include "core/ReportUtils.h"
#include "core/window/ReportUtilsWindow.h"
#include "platform/ui/ModalLoop.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>

namespace {

// The fixed client size in pixels; the minimum and maximum geometry hints both use it.
constexpr int ClientWidth = 358;
constexpr int ClientHeight = 245;

Glib::RefPtr<Gdk::Pixbuf> FolderIcon(const char* name)
{
    try {
        // Icons are forced to 16 pixels whatever sizes the theme offers.
        return Gtk::IconTheme::get_default()->load_icon(name, 16, Gtk::ICON_LOOKUP_FORCE_SIZE);
    } catch (const Glib::Error&) {
        return {}; // a theme without folder icons: the names alone
    }
}

} // namespace

TfrmNewReport::TfrmNewReport()
{
    set_title("Folders");
    set_position(Gtk::WIN_POS_CENTER);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    // A fixed size that the contents do not widen (a non-resizable GTK window would take their
    // natural width): the smallest and the largest size are the same.
    set_default_size(ClientWidth, ClientHeight);
    Gdk::Geometry fixed{};
    fixed.min_width = fixed.max_width = ClientWidth;
    fixed.min_height = fixed.max_height = ClientHeight;
    set_geometry_hints(*this, fixed, Gdk::HINT_MIN_SIZE | Gdk::HINT_MAX_SIZE);
    // Either icon may be empty; IconOf then gives the cell a null pixbuf and no image is drawn.
    m_closedFolder = FolderIcon("folder");
    m_openFolder = FolderIcon("folder-open");

    // Toolbar buttons and menu items are both bound to these actions, so each command reaches the
    // manager through one handler.
    actAddAfterCur.signal_execute().connect([this] { m_manager.AddNewFolderAfterCur(); });
    actAddFolder.signal_execute().connect([this] { m_manager.AddNewFolder(); });
    actRename.signal_execute().connect([this] { m_manager.Rename(); });
    actDelete.signal_execute().connect([this] { m_manager.DeleteFolder(); });

    BuildToolbar();
    BuildTree();
    BuildPopup();

    m_buttons.set_layout(Gtk::BUTTONBOX_END);
    m_buttons.set_spacing(6);
    m_buttons.set_border_width(6);
    m_buttons.pack_start(m_ok);
    m_buttons.pack_start(m_cancel);
    m_ok.set_can_default(true);
    // OK goes through this form's Button1Click, which accepts a running name edit before the
    // manager decides.
    m_ok.signal_clicked().connect(sigc::mem_fun(*this, &TfrmNewReport::Button1Click));
    m_cancel.signal_clicked().connect([this] { Ui::ModalLoop::End(*this, Ui::mrCancel); });

    m_scroll.set_shadow_type(Gtk::SHADOW_IN);
    m_scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    m_scroll.set_margin_start(4);
    m_scroll.set_margin_end(4);
    m_scroll.add(m_tree);
    m_layout.pack_start(m_toolbar, Gtk::PACK_SHRINK);
    m_layout.pack_start(m_scroll, Gtk::PACK_EXPAND_WIDGET);
    m_layout.pack_start(m_buttons, Gtk::PACK_SHRINK);
    add(m_layout);
    m_layout.show_all();
    m_ok.grab_default();
    m_tree.grab_focus();

    // Connected to run after the default handler, so Escape reaches this only when the focused
    // widget left it unhandled.
    signal_key_press_event().connect(sigc::mem_fun(*this, &TfrmNewReport::OnWindowKeyPress), true);
    // OnMapped runs once the window is mapped, which a deferred StartEditing needs.
    signal_map().connect(sigc::mem_fun(*this, &TfrmNewReport::OnMapped), true);
}

TfrmNewReport::~TfrmNewReport()
{
    // The widgets go one by one from here on, and a name still being edited is dropped with them:
    // nothing they signal may reach this form or its manager any more.
    for (auto& connection : m_connections)
        connection.disconnect();
    if (Gtk::CellEditable* editable = std::exchange(m_editable, nullptr))
        editable->remove_widget();
    m_rows.clear();
}

void TfrmNewReport::BuildToolbar()
{
    m_toolbar.set_toolbar_style(Gtk::TOOLBAR_TEXT);
    // Compact buttons, so the four commands fit the dialog's fixed width.
    static const Glib::RefPtr<Gtk::CssProvider> css = [] {
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(".folder-commands { padding: 0 2px; }"
                                 ".folder-commands button { padding: 2px 3px; min-height: 0; font-size: 0.9em; }"
                                 ".folder-commands separator { margin: 0; }");
        Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return provider;
    }();
    m_toolbar.get_style_context()->add_class("folder-commands");
    actAddAfterCur.Bind(m_tbAddAfterCur);
    actAddFolder.Bind(m_tbAddFolder);
    actRename.Bind(m_tbRename);
    actDelete.Bind(m_tbDelete);
    for (Gtk::ToolItem* item : std::initializer_list<Gtk::ToolItem*>{&m_tbAddAfterCur, &m_tbAddFolder, &m_tbSep1,
                                                                     &m_tbRename, &m_tbSep2, &m_tbDelete}) {
        m_toolbar.append(*item);
        // Tool buttons are for the mouse: the keyboard stays in the tree.
        if (Gtk::Widget* button = item->get_child())
            button->set_can_focus(false);
    }
}

void TfrmNewReport::BuildPopup()
{
    actAddFolder.Bind(m_miAddFolder);
    actAddAfterCur.Bind(m_miAddAfterCur);
    actRename.Bind(m_miRename);
    actDelete.Bind(m_miDelete);
    for (Gtk::MenuItem* item :
         std::initializer_list<Gtk::MenuItem*>{&m_miAddFolder, &m_miAddAfterCur, &m_miRename, &m_miSep, &m_miDelete})
        m_popup.append(*item);
    m_popup.show_all();
    m_popup.attach_to_widget(m_tree);
}

void TfrmNewReport::BuildTree()
{
    // The store's single column holds the FolderNode pointer. Name and icon are computed by the
    // cell data functions at draw time, so a rename needs only a row_changed.
    m_store = Gtk::TreeStore::create(m_columns);
    m_tree.set_model(m_store);
    m_tree.set_headers_visible(false);
    m_tree.set_enable_tree_lines(true);
    m_tree.set_enable_search(false);
    m_column.pack_start(m_imageCell, false);
    m_column.pack_start(m_textCell, true);
    m_column.set_cell_data_func(m_imageCell, sigc::mem_fun(*this, &TfrmNewReport::ImageData));
    m_column.set_cell_data_func(m_textCell, sigc::mem_fun(*this, &TfrmNewReport::TextData));
    m_tree.append_column(m_column);

    // Every tree signal is kept so the destructor can cut it before the widgets go. Button
    // presses, key presses and test-expand-row connect before the default handlers: they can take
    // a double click, right click, Enter, Escape or F2 first, and load children before GTK opens a
    // row.
    m_connections = {
        m_tree.signal_button_press_event().connect(sigc::mem_fun(*this, &TfrmNewReport::OnTreeButtonPress), false),
        m_tree.signal_key_press_event().connect(sigc::mem_fun(*this, &TfrmNewReport::OnTreeKeyPress), false),
        m_tree.signal_test_expand_row().connect(sigc::mem_fun(*this, &TfrmNewReport::OnTestExpandRow), false),
        m_tree.signal_row_collapsed().connect(sigc::mem_fun(*this, &TfrmNewReport::OnRowCollapsed)),
        m_tree.signal_cursor_changed().connect(sigc::mem_fun(*this, &TfrmNewReport::OnCursorChanged)),
        // The image follows the selection.
        m_tree.get_selection()->signal_changed().connect([this] { m_tree.queue_draw(); }),
        m_textCell.signal_edited().connect(sigc::mem_fun(*this, &TfrmNewReport::OnEdited)),
        m_textCell.signal_editing_started().connect(sigc::mem_fun(*this, &TfrmNewReport::OnEditingStarted)),
    };
}

bool TfrmNewReport::ShowModal(Gtk::Window* owner)
{
    // A window shown again starts as a new one: no name edit left from its last answer, the keyboard
    // in the tree, owned by no window but the one asking now.
    if (Gtk::CellEditable* editable = std::exchange(m_editable, nullptr))
        editable->remove_widget();
    if (!owner)
        unset_transient_for();
    m_tree.grab_focus();
    // A StartEditing that arrives before the window is mapped is held in m_editOnMap and started
    // from OnMapped.
    m_manager.FormShow();
    const int result = Ui::ModalLoop::Run(*this, owner);
    // Hidden now; X reports the lost focus only later, when the window may show the next question
    // already and would take that report for the end of its new focus (ending a name edit).
    if (Glib::RefPtr<Gdk::Window> window = get_window(); window && !get_visible() && has_toplevel_focus()) {
        // The event holds a reference to the GDK window taken by g_object_ref; gdk_event_free
        // releases it.
        GdkEvent* focusOut = gdk_event_new(GDK_FOCUS_CHANGE);
        focusOut->focus_change.window = GDK_WINDOW(g_object_ref(window->gobj()));
        focusOut->focus_change.in = FALSE;
        gtk_widget_send_focus_change(GTK_WIDGET(gobj()), focusOut);
        gdk_event_free(focusOut);
    }
    // Every result other than mrOk gives false.
    return result == Ui::mrOk;
}

void TfrmNewReport::OnMapped()
{
    DebugM::Guarded("TfrmNewReport", [this] {
        ReportUtils::SwitchToWindow(*this, false);
        // The edit starts from an idle callback once mapping has settled. track_obj drops the
        // callback if this window is destroyed first, and exchange clears the request so it runs
        // only once.
        if (m_editOnMap)
            Glib::signal_idle().connect_once(sigc::track_obj(
                [this] {
                    if (FolderNode* node = std::exchange(m_editOnMap, nullptr))
                        StartEditing(*node);
                },
                *this));
    });
}

// A reference whose row was removed is invalid and gives an empty iterator, as does a node that
// never had a row.
Gtk::TreeModel::iterator TfrmNewReport::RowOf(const FolderNode& node)
{
    auto it = m_rows.find(&node);
    if (it == m_rows.end() || !it->second.is_valid())
        return {};
    return m_store->get_iter(it->second.get_path());
}

FolderNode* TfrmNewReport::NodeOf(const Gtk::TreeRow& row) const
{
    // A null pointer marks the placeholder row.
    void* node = row[m_columns.node];
    return static_cast<FolderNode*>(node);
}

FolderNode* TfrmNewReport::NodeAt(const Gtk::TreePath& path)
{
    Gtk::TreeModel::iterator row = m_store->get_iter(path);
    if (!row)
        return nullptr;
    return NodeOf(*row);
}

Gtk::TreePath TfrmNewReport::PathOf(const FolderNode& node)
{
    Gtk::TreeModel::iterator row = RowOf(node);
    return row ? m_store->get_path(row) : Gtk::TreePath();
}

// Keeps at most one node-less child under row, and only while the node has children on disk that
// are not loaded yet. Example: a node with HasChildren and nothing loaded gets one placeholder
// appended, so GTK draws an expander. Once ChildrenLoaded is set, wanted is false, the placeholder
// is erased and the real child rows stay.
void TfrmNewReport::SyncPlaceholder(const Gtk::TreeModel::iterator& row, const FolderNode& node)
{
    const bool wanted = node.HasChildren && !node.ChildrenLoaded;
    bool present = false;
    for (auto child = row->children().begin(); child != row->children().end();) {
        if (NodeOf(*child)) {
            ++child;
        } else if (wanted && !present) {
            present = true;
            ++child;
        } else {
            // erase returns the next sibling, so the loop goes on without stepping.
            child = m_store->erase(child);
        }
    }
    if (wanted && !present)
        (*m_store->append(row->children()))[m_columns.node] = static_cast<void*>(nullptr);
}

void TfrmNewReport::NodeAdded(FolderNode& node)
{
    // The flag is saved and restored rather than cleared, so nested view updates keep it true
    // until the outermost one ends.
    const bool syncing = std::exchange(m_syncing, true);
    Gtk::TreeModel::iterator parentRow;
    // The invisible root has no row, so its children become top-level rows of the store.
    if (!node.Parent->IsRoot())
        parentRow = RowOf(*node.Parent);
    Gtk::TreeModel::iterator row = parentRow ? m_store->append(parentRow->children()) : m_store->append();
    (*row)[m_columns.node] = static_cast<void*>(&node);
    m_rows[&node] = Gtk::TreeRowReference(m_store, m_store->get_path(row));
    SyncPlaceholder(row, node);
    // The parent's placeholder is kept or dropped according to its flags after this child was
    // added.
    if (parentRow)
        SyncPlaceholder(parentRow, *node.Parent);
    m_syncing = syncing;
}

void TfrmNewReport::NodeChanged(FolderNode& node)
{
    const bool syncing = std::exchange(m_syncing, true);
    if (Gtk::TreeModel::iterator row = RowOf(node)) {
        SyncPlaceholder(row, node);
        // row_changed makes the view redraw the row with the name TextData reads from the node.
        m_store->row_changed(m_store->get_path(row), row);
    }
    m_syncing = syncing;
}

// Drops the row references of node and its whole subtree, depth first, along with any pending edit
// request for them. This leaves no pointer to a node that is about to be freed.
void TfrmNewReport::Forget(const FolderNode& node)
{
    for (const auto& child : node.Children)
        Forget(*child);
    m_rows.erase(&node);
    if (m_editOnMap == &node)
        m_editOnMap = nullptr;
}

void TfrmNewReport::NodeRemoving(FolderNode& node)
{
    try {
        const bool syncing = std::exchange(m_syncing, true);
        Gtk::TreeModel::iterator row = RowOf(node);
        // Erasing a row in a TreeStore also removes its child rows, so one erase covers the whole
        // subtree.
        Forget(node);
        if (row)
            m_store->erase(row);
        m_syncing = syncing;
    } catch (...) {
        DebugM::Log("TfrmNewReport.treeNotesFreeNode");
    }
}

void TfrmNewReport::NodeExpanded(FolderNode& node)
{
    const Gtk::TreePath path = PathOf(node);
    // A node without a row gives an empty path and is skipped; expand_to_path also opens every
    // ancestor.
    if (!path.empty())
        m_tree.expand_to_path(path);
}

void TfrmNewReport::FocusNode(FolderNode* node)
{
    const bool syncing = std::exchange(m_syncing, true);
    if (!node) {
        m_tree.get_selection()->unselect_all();
    } else if (const Gtk::TreePath path = PathOf(*node); !path.empty()) {
        Gtk::TreePath parent = path;
        // For a top-level row, up() leaves an empty path, so nothing is expanded.
        if (parent.up() && !parent.empty())
            m_tree.expand_to_path(parent);
        m_tree.set_cursor(path);
        m_tree.scroll_to_row(path, 0.5);
    }
    m_syncing = syncing;
}

void TfrmNewReport::StartEditing(FolderNode& node)
{
    // An edit cannot show before the window is mapped, so the request is remembered and OnMapped
    // starts it.
    if (!get_mapped()) {
        m_editOnMap = &node;
        return;
    }
    const Gtk::TreePath path = PathOf(node);
    if (path.empty())
        return;
    const bool syncing = std::exchange(m_syncing, true);
    // The text cell is editable only while an edit runs; the remove-widget handler from
    // OnEditingStarted turns it off again, so clicking a name does not start an edit.
    m_textCell.property_editable() = true;
    m_tree.grab_focus();
    // start_editing opens the entry on the name, and the entry reports itself through
    // OnEditingStarted.
    m_tree.set_cursor(path, m_column, m_textCell, true);
    m_syncing = syncing;
}

bool TfrmNewReport::EndEditing()
{
    Gtk::CellEditable* editable = std::exchange(m_editable, nullptr);
    if (!editable)
        return false;
    // editing_done makes the cell emit edited with the entry's text, which reaches NewText through
    // OnEdited; remove_widget then takes the entry down.
    editable->editing_done();
    editable->remove_widget();
    return true;
}

void TfrmNewReport::Busy(bool busy)
{
    // Without a GDK window the cursor cannot change. flush sends the change at once, before busy
    // work holds up the main loop.
    if (Glib::RefPtr<Gdk::Window> window = get_window()) {
        if (busy)
            window->set_cursor(Gdk::Cursor::create(get_display(), "wait"));
        else
            window->set_cursor();
        get_display()->flush();
    }
}

GtkWindow* TfrmNewReport::Owner()
{
    return gobj();
}

void TfrmNewReport::ImageData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row)
{
    try {
        static_cast<Gtk::CellRendererPixbuf*>(cell)->property_pixbuf() = IconOf(row);
    } catch (...) {
        DebugM::Log("TfrmNewReport.treeFoldersGetImageIndex");
    }
}

Glib::RefPtr<Gdk::Pixbuf> TfrmNewReport::IconOf(const Gtk::TreeModel::iterator& row)
{
    if (!row || !NodeOf(*row))
        return {};
    const bool open = m_tree.row_expanded(m_store->get_path(row)) || m_tree.get_selection()->is_selected(row);
    return open ? m_openFolder : m_closedFolder;
}

void TfrmNewReport::TextData(Gtk::CellRenderer* cell, const Gtk::TreeModel::iterator& row)
{
    try {
        // The placeholder row has no node and shows an empty name.
        const FolderNode* node = NodeAt(m_store->get_path(row));
        static_cast<Gtk::CellRendererText*>(cell)->property_text() = node ? node->Data.Name : std::string();
    } catch (...) {
        DebugM::Log("TfrmNewReport.treeFoldersGetTex");
    }
}

bool TfrmNewReport::OnTreeButtonPress(GdkEventButton* event)
{
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    int cellX = 0, cellY = 0;
    const bool onRow = m_tree.get_path_at_pos(int(event->x), int(event->y), path, column, cellX, cellY);
    // A left double click toggles the row and is consumed. A right press accepts any running edit,
    // moves the cursor to the row under the pointer and shows the command menu. Every other event
    // goes on to the tree.
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1 && onRow) {
        // A double click opens or closes the folder.
        if (m_tree.row_expanded(path))
            m_tree.collapse_row(path);
        else
            m_tree.expand_row(path, false);
        return true;
    }
    if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
        EndEditing();
        if (onRow)
            m_tree.set_cursor(path); // a right click selects
        m_tree.grab_focus();
        m_popup.popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
        return true;
    }
    return false;
}

bool TfrmNewReport::OnTreeKeyPress(GdkEventKey* event)
{
    // Runs before the tree's own key handling: Escape cancels, Enter runs OK instead of activating
    // the row, and F2 renames.
    switch (event->keyval) {
    case GDK_KEY_Escape:
        Ui::ModalLoop::End(*this, Ui::mrCancel);
        return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        Button1Click(); // "OK" is the default button
        return true;
    case GDK_KEY_F2:
        actRename.Execute();
        return true;
    }
    return false;
}

bool TfrmNewReport::OnWindowKeyPress(GdkEventKey* event)
{
    // Catches Escape when focus is outside the tree, for example on a button.
    if (event->keyval != GDK_KEY_Escape)
        return false;
    Ui::ModalLoop::End(*this, Ui::mrCancel); // "Cancel" is the cancel button
    return true;
}

bool TfrmNewReport::OnTestExpandRow(const Gtk::TreeModel::iterator& row, const Gtk::TreePath&)
{
    // Runs before GTK opens the row, so the manager loads the children and the placeholder is
    // replaced first; returning false lets the expansion go on.
    if (FolderNode* node = NodeAt(m_store->get_path(row)))
        m_manager.Expanding(*node);
    return false;
}

void TfrmNewReport::OnRowCollapsed(const Gtk::TreeModel::iterator& row, const Gtk::TreePath&)
{
    if (FolderNode* node = NodeAt(m_store->get_path(row)))
        m_manager.Collapsed(*node);
}

void TfrmNewReport::OnCursorChanged()
{
    // Cursor moves caused by the manager's own updates, focusing or editing are not reported back.
    if (m_syncing)
        return;
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    m_tree.get_cursor(path, column);
    // A cursor on the placeholder row, or no cursor at all, reports nullptr.
    m_manager.Focused(path.empty() ? nullptr : NodeAt(path));
}

void TfrmNewReport::OnEditingStarted(Gtk::CellEditable* editable, const Glib::ustring&)
{
    // EndEditing and the destructor finish this entry. When it goes, whether accepted, cancelled
    // or destroyed, the pointer is cleared only if it still names this entry, and the cell stops
    // being editable.
    m_editable = editable;
    m_connections.push_back(editable->signal_remove_widget().connect([this, editable] {
        if (m_editable == editable)
            m_editable = nullptr;
        m_textCell.property_editable() = false;
    }));
}

void TfrmNewReport::OnEdited(const Glib::ustring& path, const Glib::ustring& text)
{
    // A row that is gone, or the placeholder, gives no node, and the text is dropped.
    if (FolderNode* node = NodeAt(Gtk::TreePath(path)))
        m_manager.NewText(*node, text);
}

void TfrmNewReport::Button1Click()
{
    // The edit is accepted first, so a new name is in the manager's tree before OK reads it; the
    // dialog closes only when the manager answers Close.
    EndEditing();
    if (m_manager.Button1Click() == FolderManager::OkResult::Close)
        Ui::ModalLoop::End(*this, Ui::mrOk);
}
