/*
 * A GTK panel that shows the notes tree held by m_model and offers its menus, context menu,
 * renaming and drag and drop. The model is the source of truth: the panel registers as its
 * observer, mirrors each change into a Gtk::TreeStore that holds only node ids, and sends the
 * user's expands, collapses, selections, clicks and edits back to the model. The m_syncing flag
 * marks changes the panel makes itself, so the store's signals do not echo them back into the
 * model. Commands that need the outside world go to TTreeCommands, whose Outside hooks are filled
 * here with the panel's own dialogs. Drops from other programs are parsed at once but turned into
 * notes later through a posted MsgTreeDrop message. The tree is loaded only by FormCreate, after
 * construction.
 */
#include "tree/gtk/TfrmMain.h"

#include "automation/AskFolder.h"
#include "capture/dropdata/DataObject.h"
#include "capture/droptarget/QuinotesDropTarget.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "platform/MessageBox.h"
#include "platform/Utf.h"
#include "platform/ui/AboutBox.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/MySplshWnd.h"
#include "platform/ui/Ui.h"
#include "reports/wizard/gtk/ReportWizardDialog.h"
#include "search/SearchDlg.h"
#include "tree/FavoritesImport.h"
#include "tree/gtk/TfrmOpenURL.h"

#include <glibmm/main.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/dialog.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/window.h>

using NotesTree::NodeId;
using NotesTree::NoNode;
using NotesTree::RootNode;

namespace {
// The tree's own drag format: a node dragged inside this tree.
const char* const TreeDataFormat = "Virtual Tree Data";
// What other programs offer, best first; one of them is fetched on the drop.
const char* const OutsideFormats[] = {"text/html",     "text/x-moz-url",           "_NETSCAPE_URL",
                                      "text/uri-list", "text/plain;charset=utf-8", "UTF8_STRING",
                                      "text/plain"};

// Registers the compiled-in icon resources; Icon calls it once, before the first lookup.
extern "C" void vellumry_tree_icons_register_resource(void);

// Loads a 16x16 icon from the tree's resource path and returns an empty pixbuf on failure, which
// the icon cell then draws as no icon.
Glib::RefPtr<Gdk::Pixbuf> Icon(const char* name)
{
    // A function-local static is initialised once, on the first call, so registration runs once;
    // the comma operator makes the initialiser true.
    static const bool registered = (vellumry_tree_icons_register_resource(), true);
    (void)registered;
    try {
        return Gdk::Pixbuf::create_from_resource(std::string("/org/vellumry/tree/") + name, 16, 16);
    } catch (...) {
        DebugM::Log("TfrmMain.FormCreate");
        return {};
    }
}

// The folder manager of the automation library, as every component reaches it.
bool RunFolderDialog(const NotesTree::FolderDialogRequest& request, std::string& chosen)
{
    // Copies the tree's request field by field into the automation library's question and returns
    // AskFolder's answer, with chosen filled by it; the constructor installs it as the model's
    // RunFolderDialog hook.
    ZelnotesLib::FolderQuestion question;
    question.FolderToStore = request.FolderToStore;
    question.DefFolder = request.DefFolder;
    question.Title = request.Title;
    question.AddFromCurrent = request.AddFromCurrent;
    return ZelnotesLib::AskFolder(question, chosen);
}

// The progress window of the panel's long commands.
class SplashProgress : public NotesTree::Progress {
public:
    // Adapts TSplashForm to Progress. The window lives as long as the unique_ptr that ShowProgress
    // returns. ProcessMessages runs the global UI loop, not the form.
    SplashProgress(const std::string& caption, const std::string& text) : m_form(caption, text) {}
    void SetMax(int max) override { m_form.SetMax(max); }
    void Step() override { m_form.Step(); }
    void Complete() override { m_form.Complete(); }
    bool Cancelled() override { return m_form.Cancelled(); }
    void ProcessMessages(int sleepMs) override { Ui::ProcessMessages(sleepMs); }

private:
    TSplashForm m_form;
};
} // namespace

// The observer is set first so that every model notification reaches this view. The three images
// are indexed 0 to 2, the range the icon cell checks against GetImageIndex. The store is built
// here, and it is filled later by FormCreate.
TfrmMain::TfrmMain(TOptions& options) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_model(options)
{
    m_model.SetObserver(this);
    m_model.Cmds().RunFolderDialog = RunFolderDialog;
    WireCommands();
    m_images[0] = Icon("folder-closed.svg");
    m_images[1] = Icon("folder-open.svg");
    m_images[2] = Icon("note.svg");
    BuildMenus();
    BuildTree();
    pack_start(m_menuBar, Gtk::PACK_SHRINK);
    pack_start(m_panel, Gtk::PACK_EXPAND_WIDGET);
    // The message carries the drop point. A positive x and y mean a drop on the tree rows; 0,0
    // comes from the menu bar's drop target (see DoDrop).
    m_messages.Handle(Ui::MsgTreeDrop, [this](std::intptr_t x, std::intptr_t y) { DoDrop(x, y); });
    show_all_children();
}

// Detaches from the model before the widgets go, so no notification reaches a view being
// destroyed. The drop targets exist only when EnableOutsideDrops ran.
TfrmMain::~TfrmMain()
{
    m_model.SetObserver(nullptr);
    if (m_dropTarget)
        m_dropTarget->Unregister();
    if (m_formDropTarget)
        m_formDropTarget->Unregister();
}

// The item is managed, so the menu owns it. Bind gives it the action's caption, state and
// activation.
Gtk::MenuItem& TfrmMain::AddItem(Gtk::Menu& menu, Ui::Action& action)
{
    auto* item = Gtk::make_managed<Gtk::MenuItem>();
    action.Bind(*item);
    menu.append(*item);
    return *item;
}

// Builds the Folders, Save and Tools menus and the tree's context menu, then connects every
// action's execute signal to the panel or to TTreeCommands.
void TfrmMain::BuildMenus()
{
    auto separator = [](Gtk::Menu& menu) { menu.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>()); };

    m_foldersItem.set_tooltip_text("Create new folder");
    AddItem(m_foldersMenu, actAddFolderFromCur);
    AddItem(m_foldersMenu, actAddFolder);
    m_foldersItem.set_submenu(m_foldersMenu);

    m_saveItem.set_tooltip_text("Create new note");
    AddItem(m_saveMenu, actAddEmpty);
    separator(m_saveMenu);
    AddItem(m_saveMenu, actAddClipboard);
    AddItem(m_saveMenu, actAddSelection);
    separator(m_saveMenu);
    AddItem(m_saveMenu, actAddAllImages);
    separator(m_saveMenu);
    AddItem(m_saveMenu, actAddPage);
    m_saveItem.set_submenu(m_saveMenu);

    AddItem(m_toolsMenu, actSearch);
    AddItem(m_toolsMenu, actRepWizard);
    AddItem(m_toolsMenu, actImportFavorites);
    separator(m_toolsMenu);
    AddItem(m_toolsMenu, actRefresh);
    separator(m_toolsMenu);
    // A check item. With auto check it toggles its own mark, and the execute handler below passes
    // Checked() on as the new setting.
    auto* confirm = Gtk::make_managed<Gtk::CheckMenuItem>();
    actShowConfirmDlg.Bind(*confirm);
    actShowConfirmDlg.SetAutoCheck(true);
    m_toolsMenu.append(*confirm);
    AddItem(m_toolsMenu, actShowPrefs);
    separator(m_toolsMenu);
    // The Help submenu sits inside the Tools menu.
    auto* help = Gtk::make_managed<Gtk::MenuItem>("Help");
    AddItem(m_helpMenu, actHelpIndex);
    AddItem(m_helpMenu, actMovie_1);
    AddItem(m_helpMenu, actMovie_2);
    AddItem(m_helpMenu, actMovie_3);
    separator(m_helpMenu);
    AddItem(m_helpMenu, actWebPage);
    AddItem(m_helpMenu, actEmail);
    help->set_submenu(m_helpMenu);
    m_toolsMenu.append(*help);
    AddItem(m_toolsMenu, actAbout);
    m_toolsItem.set_submenu(m_toolsMenu);

    AddItem(m_popTree, actOpenNode);
    AddItem(m_popTree, actOpenWithMSWord);
    AddItem(m_popTree, actOpenSourceURL);
    AddItem(m_popTree, actSend);
    separator(m_popTree);
    AddItem(m_popTree, actDelete);
    separator(m_popTree);
    AddItem(m_popTree, actShowProps);
    // The popup is not a child of the panel, so show_all_children does not reach it.
    m_popTree.show_all();

    m_menuBar.append(m_foldersItem);
    m_menuBar.append(m_saveItem);
    m_menuBar.append(m_toolsItem);
    m_menuBar.show_all();

    // Commands this panel carries out itself.
    actAddFolderFromCur.signal_execute().connect([this] { m_model.actAddFolderExecute(true); });
    // True asks for a folder under the current one, false for a plain new folder; the model tells
    // the two apart.
    actAddFolder.signal_execute().connect([this] { m_model.actAddFolderExecute(false); });
    actRefresh.signal_execute().connect([this] { m_model.Refresh(); });
    actDelete.signal_execute().connect([this] { m_model.actDeleteExecute(); });
    // On a folder, "Edit..." starts in-place renaming; on a note, it opens the note dialog. With
    // no focused record it does nothing.
    actShowProps.signal_execute().connect([this] {
        const TMyNode* record = m_model.Record(m_model.Focused());
        if (record && record->IsFolder)
            StartEditing();
        else if (record)
            m_commands->actShowPropsExecute();
    });
    // The commands of TTreeCommands.
    for (Ui::Action* save : {&actAddSelection, &actAddEmpty, &actAddClipboard, &actAddAllImages, &actAddPage})
        save->signal_execute().connect([this, save] { AfterCapture(m_commands->actAddSelectionExecute(save->Tag())); });
    actOpenNode.signal_execute().connect([this] { m_commands->actOpenNodeExecute(); });
    actOpenWithMSWord.signal_execute().connect([this] { m_commands->actOpenWithMSWordExecute(); });
    actOpenSourceURL.signal_execute().connect([this] { m_commands->actOpenSourceURLExecute(); });
    actSend.signal_execute().connect([this] { m_commands->actSendExecute(); });
    // A search that found hits has made a results folder, so it is treated like a capture and the
    // recent folders are reloaded.
    actSearch.signal_execute().connect([this] { AfterCapture(!m_commands->actSearchExecute().empty()); });
    actRepWizard.signal_execute().connect([this] { m_commands->actRepWizardExecute(); });
    actImportFavorites.signal_execute().connect([this] { actImportFavoritesExecute(); });
    actShowConfirmDlg.signal_execute().connect(
        [this] { m_commands->actShowConfirmDlgExecute(actShowConfirmDlg.Checked()); });
    actShowPrefs.signal_execute().connect([this] { m_commands->actShowPrefsExecute(); });
    actHelpIndex.signal_execute().connect([this] { m_commands->actHelpIndexExecute(); });
    actMovie_1.signal_execute().connect([this] { m_commands->actMovieExecute(1); });
    actMovie_2.signal_execute().connect([this] { m_commands->actMovieExecute(2); });
    actMovie_3.signal_execute().connect([this] { m_commands->actMovieExecute(3); });
    actWebPage.signal_execute().connect([this] { m_commands->actWebPageExecute(); });
    actEmail.signal_execute().connect([this] { m_commands->actEmailExecute(); });
    actAbout.signal_execute().connect([this] { m_commands->actAboutExecute(); });
    // The check mark follows the setting each time the menus holding it open (TBSubmenuItem2Popup).
    auto refreshCheck = [this] { actShowConfirmDlg.SetChecked(m_model.Options().ConfirmAddNote); };
    // The setting can change elsewhere, for example in preferences, so the check mark is read
    // again each time either menu opens.
    m_toolsMenu.signal_show().connect(refreshCheck);
    m_helpMenu.signal_show().connect(refreshCheck);
    // The page-dependent Save items are shown or hidden each time the menu opens.
    m_saveMenu.signal_show().connect([this] { UpdatePageItems(); });
    // Nothing is focused yet, so the node commands start disabled.
    UpdateActions();
}

// get_toplevel returns the panel itself while it is not in a window; the cast then gives nullptr,
// which every caller accepts as no owner.
Gtk::Window* TfrmMain::Owner()
{
    return dynamic_cast<Gtk::Window*>(get_toplevel());
}

// Fills the Outside hooks that need the panel's own windows. The hooks not set here keep what
// TTreeCommands put in them.
void TfrmMain::WireCommands()
{
    NotesTree::Outside& world = m_commands->World();
    world.AskOpenURL = [this](const std::string& url) {
        TfrmOpenURL dialog(url);
        // Yes means a new window and No the same window. Any other result, including closing the
        // dialog, cancels.
        switch (Ui::ModalLoop::Run(dialog, Owner())) {
        case Ui::mrYes:
            return NotesTree::OpenURLChoice::NewWindow;
        case Ui::mrNo:
            return NotesTree::OpenURLChoice::SameWindow;
        default:
            return NotesTree::OpenURLChoice::Cancel;
        }
    };
    world.RunSearchDialog = [this](NotesTree::SearchRequest& request) {
        TfrmSearchDlg dialog;
        // On any answer but OK the request is left untouched and the search does not run.
        if (Ui::ModalLoop::Run(dialog, Owner()) != Ui::mrOk)
            return false;
        request.Keywords = dialog.Keywords();
        request.IgnoreCase = dialog.IgnoreCase();
        request.Place = dialog.SearchPlace();
        return true;
    };
    // Each call opens a new splash window; the caller closes it by dropping the pointer.
    world.ShowProgress = [](const std::string& caption,
                            const std::string& text) -> std::unique_ptr<NotesTree::Progress> {
        return std::make_unique<SplashProgress>(caption, text);
    };
    world.GetClipboard = [](std::string& html, std::string& url) {
        // A fresh drop target reads the clipboard. It fails when no usable format is present or
        // when fetching fails; otherwise the HTML and URL are returned as UTF-8.
        TQuinotesDropTarget clipboard;
        if (!clipboard.ClipbardCheckValidFormats() || !clipboard.ClipboardGetData())
            return false;
        html = Utf::ToUtf8(clipboard.HTML());
        url = Utf::ToUtf8(clipboard.URL());
        return true;
    };
    world.ShowAbout = [this] { Ui::ShowAbout(Owner()); };
    // A host with a browser of its own (quiview) shows the finished report there: the wizard runs in
    // this process with that browser, which the automation object has no way to carry.
    world.ShowReporter = [this, object = world.ShowReporter](const std::string& folder, const std::string& title) {
        NotesTree::WebBrowser* browser = m_model.GetBrowser();
        if (!browser)
            return object && object(folder, title);
        // The wizard takes UTF-16 values and writes Success back into them, which becomes the
        // result.
        ZelnotesReporterValues values;
        values.Folder = Utf::ToUtf16(folder);
        values.Title = Utf::ToUtf16(title);
        ShowReportWizard(values, browser, Owner());
        return values.Success;
    };
    // The questions of the commands belong to the window the panel is in.
    signal_hierarchy_changed().connect([this](Gtk::Widget*) {
        Gtk::Window* owner = Owner();
        m_commands->SetOwnerWindow(owner ? owner->gobj() : nullptr);
    });
}

// Rebuilds the recent-folders items only after something was saved.
void TfrmMain::AfterCapture(bool saved)
{
    if (saved)
        LoadRecentFolders();
}

// Selection, images and whole page need a page to read, so they are hidden when the model has no
// document. Empty and Clipboard always stay.
void TfrmMain::UpdatePageItems()
{
    const bool page = m_model.GetDoc() != nullptr;
    for (Ui::Action* action : {&actAddSelection, &actAddAllImages, &actAddPage})
        action->SetVisible(page);
}

// With no source it says so and stops. A single source is taken without asking. With several, a
// modal dialog of radio buttons picks one; Cancel stops. Any exception is logged and nothing is
// imported.
void TfrmMain::actImportFavoritesExecute()
{
    try {
        const auto sources = ImportExport::FindFavoritesSources();
        if (sources.empty()) {
            MessageBox(Owner() ? Owner()->gobj() : nullptr,
                       "No favorites or bookmarks were found.\r\nLooked for a Favorites folder of Internet shortcuts, "
                       "the bookmarks of Chromium and Google Chrome and those of Firefox.",
                       "Import", MB_OK | MB_ICONINFORMATION);
            return;
        }
        std::size_t chosen = 0;
        if (sources.size() > 1) {
            Gtk::Dialog dialog("Import Favorites", true);
            dialog.set_position(Gtk::WIN_POS_CENTER);
            dialog.set_resizable(false);
            auto* area = dialog.get_content_area();
            area->set_border_width(8);
            area->set_spacing(4);
            area->pack_start(*Gtk::make_managed<Gtk::Label>("Import the bookmarks of:", Gtk::ALIGN_START),
                             Gtk::PACK_SHRINK);
            // The first button of a radio group starts active, so the first source is preselected.
            Gtk::RadioButton::Group group;
            std::vector<Gtk::RadioButton*> buttons;
            for (const auto& source : sources) {
                auto* button = Gtk::make_managed<Gtk::RadioButton>(group, source.label);
                area->pack_start(*button, Gtk::PACK_SHRINK);
                buttons.push_back(button);
            }
            dialog.add_button("_Import", Ui::mrOk)->set_use_underline(true);
            dialog.add_button("_Cancel", Ui::mrCancel)->set_use_underline(true);
            dialog.set_default_response(Ui::mrOk);
            dialog.show_all_children();
            if (Ui::ModalLoop::Run(dialog, Owner()) != Ui::mrOk)
                return;
            // A group allows one active button, so this finds it. If none is active, chosen stays
            // 0.
            for (std::size_t i = 0; i < buttons.size(); ++i)
                if (buttons[i]->get_active())
                    chosen = i;
        }
        m_commands->actImportFavoritesExecute(sources[chosen]);
    } catch (...) {
        DebugM::Log("TfrmMain.actImportFavoritesExecute");
    }
}

// The store keeps only node ids. The cell functions ask the model for each row's icon, text and
// editability when it is drawn, so NodeChanged only has to signal row_changed.
void TfrmMain::BuildTree()
{
    m_store = Gtk::TreeStore::create(m_columns);
    m_tree.set_model(m_store);
    m_tree.set_headers_visible(false);
    m_tree.set_enable_tree_lines(true);
    m_tree.set_level_indentation(0);
    m_tree.set_enable_search(false);
    m_column.pack_start(m_iconRenderer, false);
    m_column.pack_start(m_textRenderer, true);
    m_column.set_cell_data_func(m_iconRenderer, [this](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row) {
        const NodeId node = (*row)[m_columns.id];
        const int image = m_model.GetImageIndex(node);
        // Any index outside 0..2, such as a negative one, draws no icon.
        m_iconRenderer.property_pixbuf() = image >= 0 && image < 3 ? m_images[image] : Glib::RefPtr<Gdk::Pixbuf>();
    });
    m_column.set_cell_data_func(m_textRenderer, [this](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row) {
        const NodeId node = (*row)[m_columns.id];
        m_textRenderer.property_text() = m_model.GetText(node);
        const TMyNode* record = m_model.Record(node);
        // Only folders can be renamed in place; notes are edited through "Edit...".
        m_textRenderer.property_editable() = record && record->IsFolder;
    });
    m_tree.append_column(m_column);
    m_textRenderer.signal_edited().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesNewText));

    // Connected before the default handler, so the model can read the folder's children into the
    // store before GTK expands the row.
    m_tree.signal_test_expand_row().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesExpanding), false);
    m_tree.signal_row_collapsed().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesCollapsed));
    m_tree.get_selection()->signal_changed().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesChange));
    // The press and key handlers also run before the defaults, so they can consume the event.
    m_tree.signal_button_press_event().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesButtonPress), false);
    m_tree.signal_button_release_event().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesButtonRelease), false);
    m_tree.signal_key_press_event().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesKeyPress), false);
    m_tree.set_has_tooltip(true);
    m_tree.signal_query_tooltip().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesGetHint));

    // At first, drags are accepted only from this same tree. EnableOutsideDrops later replaces the
    // destination's format list.
    m_tree.drag_source_set({Gtk::TargetEntry(TreeDataFormat, Gtk::TARGET_SAME_WIDGET)}, Gdk::BUTTON1_MASK,
                           Gdk::ACTION_MOVE | Gdk::ACTION_LINK);
    m_tree.drag_dest_set({Gtk::TargetEntry(TreeDataFormat, Gtk::TARGET_SAME_WIDGET)}, Gtk::DEST_DEFAULT_ALL,
                         Gdk::ACTION_MOVE | Gdk::ACTION_LINK | Gdk::ACTION_COPY);
    m_tree.signal_drag_begin().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesDragBegin));
    m_tree.signal_drag_data_get().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesDragDataGet));
    m_tree.signal_drag_motion().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesDragOver), false);
    m_tree.signal_drag_data_received().connect(sigc::mem_fun(*this, &TfrmMain::treeNotesDragDrop));

    m_panel.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    m_panel.add(m_tree);
}

// Must run after construction. Loading the tree fills the store through NodeAdded. The "Open With"
// item shows only when a word processor was found, with its name in the caption. Outside drops are
// turned on only when the model has an AddNote hook to make notes with.
void TfrmMain::FormCreate()
{
    try {
        m_model.IgnoreNextClick = false;
        m_tree.set_tooltip_text(""); // hints come per row
        m_model.LoadTree(false);
        m_model.UpdateIndex();
        const NotesTree::WordProcessor& word = m_commands->FindWordProcessor();
        actOpenWithMSWord.SetVisible(!word.Path.empty());
        if (!word.Path.empty())
            actOpenWithMSWord.SetCaption("Open With " + word.Name);
        LoadRecentFolders();
        if (m_model.Cmds().AddNote)
            EnableOutsideDrops();
    } catch (...) {
        DebugM::Log("TfrmMain.FormCreate");
    }
}

// Runs its body once. It adds the outside formats for other programs to the tree's drop formats.
// m_dropTarget parses data dropped on the rows. m_formDropTarget, on the menu bar, posts
// MsgTreeDrop with 0,0 so that DoDrop uses it and drops into no particular node.
void TfrmMain::EnableOutsideDrops()
{
    if (m_outsideDrops)
        return;
    m_outsideDrops = true;
    std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(TreeDataFormat, Gtk::TARGET_SAME_WIDGET)};
    for (const char* format : OutsideFormats)
        targets.emplace_back(format, Gtk::TARGET_OTHER_APP);
    m_tree.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE | Gdk::ACTION_LINK | Gdk::ACTION_COPY);
    m_dropTarget = std::make_unique<TQuinotesDropTarget>();
    m_formDropTarget = std::make_unique<TQuinotesDropTarget>();
    m_formDropTarget->SetDragTypes(TCustomDropTarget::dtCopy | TCustomDropTarget::dtLink);
    m_formDropTarget->OnDrop = [this] { m_messages.Post(Ui::MsgTreeDrop, 0, 0); };
    m_formDropTarget->Register(m_menuBar);
}

// When the model reports no change, the menu is left as it is. Otherwise the old recent items are
// removed and rebuilt: a separator, then one item per folder with its path as the tooltip. The
// items are owned by m_recentItems, not by the menu.
void TfrmMain::LoadRecentFolders()
{
    if (!m_model.LoadRecentFolders())
        return;
    for (auto& item : m_recentItems)
        m_foldersMenu.remove(*item);
    m_recentItems.clear();
    m_recentItems.push_back(std::make_unique<Gtk::SeparatorMenuItem>());
    for (const auto& folder : m_model.RecentFolders()) {
        auto item = std::make_unique<Gtk::MenuItem>(folder.Caption);
        item->set_tooltip_text(folder.Path);
        item->signal_activate().connect([this, path = folder.Path] {
            if (!m_model.RecentFolderClick(path))
                // Its folder vanished: the item goes (after the menu has finished with it).
                Glib::signal_idle().connect_once([this] { LoadRecentFolders(); });
        });
        m_recentItems.push_back(std::move(item));
    }
    for (auto& item : m_recentItems) {
        m_foldersMenu.append(*item);
        item->show();
    }
}

// m_rows holds row references, which follow their rows through inserts and removals. An unknown
// node, or one whose row is gone, gives an empty iterator.
Gtk::TreeModel::iterator TfrmMain::RowIter(NodeId node) const
{
    const auto it = m_rows.find(node);
    if (it == m_rows.end() || !it->second.is_valid())
        return {};
    return m_store->get_iter(it->second.get_path());
}

Gtk::TreePath TfrmMain::PathOf(NodeId node) const
{
    const auto it = m_rows.find(node);
    return it == m_rows.end() || !it->second.is_valid() ? Gtk::TreePath() : it->second.get_path();
}

// An empty path or a missing row gives NoNode. So does a placeholder row, whose stored id is
// NoNode.
NodeId TfrmMain::NodeOf(const Gtk::TreePath& path) const
{
    if (path.empty())
        return NoNode;
    const auto row = m_store->get_iter(path);
    return row ? NodeId((*row)[m_columns.id]) : NoNode;
}

// Inserts a node's row at index among its parent's rows, then adds its known children recursively.
// A folder whose children are not read yet gets one placeholder child, so it still shows an
// expander. A parent without a row means the node gets none. Example: with siblings [A, B], index
// 1 inserts before B; index -1 or 5 appends.
Gtk::TreeModel::iterator TfrmMain::AddRow(NodeId node, int index)
{
    const NodeId parent = m_model.Parent(node);
    Gtk::TreeModel::iterator parentRow;
    if (parent != RootNode) {
        parentRow = RowIter(parent);
        if (!parentRow)
            return {};
        // The placeholder of a folder not yet read gives way to its first real child.
        auto children = parentRow->children();
        // erase returns the next iterator, so each placeholder is removed without skipping a row.
        for (auto child = children.begin(); child != children.end();)
            child = NodeId((*child)[m_columns.id]) == NoNode ? m_store->erase(child) : std::next(child);
    }
    auto siblings = parentRow ? parentRow->children() : m_store->children();
    Gtk::TreeModel::iterator row;
    if (index >= 0 && static_cast<std::size_t>(index) < siblings.size())
        row = m_store->insert(std::next(siblings.begin(), index));
    else
        row = parentRow ? m_store->append(parentRow->children()) : m_store->append();
    (*row)[m_columns.id] = node;
    // The reference is what RowIter and PathOf use later, including after the rows above it
    // change.
    m_rows[node] = Gtk::TreeRowReference(m_store, m_store->get_path(row));
    const auto& children = m_model.Children(node);
    for (std::size_t i = 0; i < children.size(); ++i)
        AddRow(children[i], static_cast<int>(i));
    if (children.empty() && m_model.HasChildren(node)) {
        auto placeholder = m_store->append(row->children());
        (*placeholder)[m_columns.id] = NoNode;
    }
    return row;
}

// Only the references are dropped here. Erasing a row already removes its children's rows from the
// store.
void TfrmMain::ForgetRows(NodeId node)
{
    m_rows.erase(node);
    for (const NodeId child : m_model.Children(node))
        ForgetRows(child);
}

// The flag keeps selection changes fired while clearing from reaching the model.
void TfrmMain::TreeCleared()
{
    m_syncing = true;
    m_rows.clear();
    m_store->clear();
    m_syncing = false;
    UpdateActions();
}

// Always appends, because a new node goes last among its parent's rows here.
void TfrmMain::NodeAdded(NodeId node)
{
    m_syncing = true;
    AddRow(node, -1);
    m_syncing = false;
}

// The model still lists the node's children at this point, which ForgetRows relies on to drop
// their references too.
void TfrmMain::NodeRemoving(NodeId node)
{
    m_syncing = true;
    if (const auto row = RowIter(node)) {
        const auto parentRow = row->parent();
        m_store->erase(row);
        // A folder whose last child went keeps no expand button.
        if (parentRow && parentRow->children().empty())
            m_tree.queue_draw();
    }
    ForgetRows(node);
    m_syncing = false;
}

void TfrmMain::NodeChanged(NodeId node)
{
    if (const auto row = RowIter(node))
        m_store->row_changed(m_store->get_path(row), row);
}

// A move rebuilds the row under its new parent at the model's position. A node missing from the
// sibling list gets index equal to their count, which appends. New rows are collapsed, so the
// parent and the node are expanded again when the model has them expanded.
void TfrmMain::NodeMoved(NodeId node, NodeId)
{
    m_syncing = true;
    const bool expanded = m_model.IsExpanded(node);
    if (const auto row = RowIter(node))
        m_store->erase(row);
    ForgetRows(node);
    const auto& siblings = m_model.Children(m_model.Parent(node));
    const int index = static_cast<int>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
    AddRow(node, index);
    const NodeId parent = m_model.Parent(node);
    if (parent != RootNode && m_model.IsExpanded(parent))
        m_tree.expand_row(PathOf(parent), false);
    if (expanded)
        m_tree.expand_row(PathOf(node), false);
    m_syncing = false;
}

// Applies an expand or collapse that the model started. A row unknown to the view is skipped.
void TfrmMain::NodeExpanded(NodeId node, bool expanded)
{
    if (m_syncing)
        return; // the view started it
    m_syncing = true;
    const Gtk::TreePath path = PathOf(node);
    if (!path.empty()) {
        if (expanded)
            m_tree.expand_row(path, false);
        else
            m_tree.collapse_row(path);
    }
    m_syncing = false;
}

// The previous flag is restored rather than cleared, because this can run inside another guarded
// change, such as the Select in treeNotesChange. The focused row is selected and scrolled to the
// vertical middle (0.5).
void TfrmMain::FocusChanged(NodeId node)
{
    const bool syncing = m_syncing;
    m_syncing = true;
    const Gtk::TreePath path = PathOf(node);
    if (path.empty()) {
        m_tree.get_selection()->unselect_all();
    } else {
        m_tree.set_cursor(path);
        m_tree.scroll_to_row(path, 0.5);
    }
    m_syncing = syncing;
    UpdateActions();
    m_tree.queue_draw();
}

// The node commands need a focused node with a record.
void TfrmMain::UpdateActions()
{
    const TMyNode* record = m_model.Record(m_model.Focused());
    for (Ui::Action* action :
         {&actDelete, &actShowProps, &actOpenNode, &actOpenWithMSWord, &actOpenSourceURL, &actSend})
        action->SetEnabled(record != nullptr);
}

// Shows a busy cursor while the model reads the folder. It always returns false, so GTK goes on to
// expand; on an exception the flag is still reset.
bool TfrmMain::treeNotesExpanding(const Gtk::TreeModel::iterator& row, const Gtk::TreeModel::Path&)
{
    if (m_syncing)
        return false;
    try {
        const NodeId node = (*row)[m_columns.id];
        m_syncing = true;
        // When the widget has no window yet, the void() branch does nothing.
        get_window() ? get_window()->set_cursor(Gdk::Cursor::create(get_display(), Gdk::WATCH)) : void();
        m_model.Expand(node);
        if (get_window())
            get_window()->set_cursor();
        m_syncing = false;
    } catch (...) {
        m_syncing = false;
        DebugM::Log("TfrmMain.treeNotesExpanding");
    }
    return false;
}

// Only a collapse the user made is passed to the model.
void TfrmMain::treeNotesCollapsed(const Gtk::TreeModel::iterator& row, const Gtk::TreeModel::Path&)
{
    if (!m_syncing)
        m_model.Collapse((*row)[m_columns.id]);
}

// The selected row's node, or NoNode when nothing is selected, becomes the model's selection; the
// flag keeps the FocusChanged callback from selecting it again.
void TfrmMain::treeNotesChange()
{
    if (m_syncing)
        return;
    const auto row = m_tree.get_selection()->get_selected();
    m_syncing = true;
    m_model.Select(row ? NodeId((*row)[m_columns.id]) : NoNode);
    m_syncing = false;
    UpdateActions();
    m_tree.queue_draw();
}

// For drops, GTK maps widget coordinates to the destination row directly. For other points, they
// are first converted to bin-window coordinates, which get_path_at_pos expects.
NodeId TfrmMain::NodeAtWidgetPoint(int x, int y, bool forDrop) const
{
    Gtk::TreePath path;
    if (forDrop) {
        Gtk::TreeViewDropPosition position;
        if (!const_cast<Gtk::TreeView&>(m_tree).get_dest_row_at_pos(x, y, path, position))
            return NoNode;
    } else {
        int bx = 0, by = 0;
        m_tree.convert_widget_to_bin_window_coords(x, y, bx, by);
        Gtk::TreeViewColumn* column = nullptr;
        int cx = 0, cy = 0;
        if (!const_cast<Gtk::TreeView&>(m_tree).get_path_at_pos(bx, by, path, column, cx, cy))
            return NoNode;
    }
    return NodeOf(path);
}

// Only a single press of the right button is handled. Moving the cursor runs treeNotesChange, so
// the menu's commands act on the row clicked. Returning true keeps the default handler from
// changing the selection again.
bool TfrmMain::treeNotesButtonPress(GdkEventButton* event)
{
    if (event->type != GDK_BUTTON_PRESS || event->button != 3)
        return false;
    // A right click selects the row under it, then shows the context menu.
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    int cx = 0, cy = 0;
    if (m_tree.get_path_at_pos(int(event->x), int(event->y), path, column, cx, cy))
        m_tree.set_cursor(path);
    m_popTree.popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
    return true;
}

// Only left-button releases on the rows' own window count, so header clicks do not. Returning
// false leaves GTK's own handling in place.
bool TfrmMain::treeNotesButtonRelease(GdkEventButton* event)
{
    if (event->button != 1 || event->window != m_tree.get_bin_window()->gobj())
        return false;
    try {
        Gtk::TreePath path;
        Gtk::TreeViewColumn* column = nullptr;
        int cx = 0, cy = 0;
        if (!m_tree.get_path_at_pos(int(event->x), int(event->y), path, column, cx, cy))
            return false;
        // The expander arrow toggles by itself; a click on the label or icon is the tree's click.
        Gdk::Rectangle cell;
        m_tree.get_cell_area(path, *column, cell);
        // Points left of the cell area are the indent and the expander.
        if (event->x < cell.get_x())
            return false;
        m_model.Click(NodeOf(path));
    } catch (...) {
        DebugM::Log("TfrmMain.treeNotesClick");
    }
    return false;
}

// F2 renames. Delete is consumed only when the delete action actually ran.
bool TfrmMain::treeNotesKeyPress(GdkEventKey* event)
{
    if (event->keyval == GDK_KEY_F2) {
        StartEditing();
        return true;
    }
    if (event->keyval == GDK_KEY_Delete)
        return actDelete.Execute();
    return false;
}

// Opens the text editor on the focused row, but only for a folder that has a visible row.
void TfrmMain::StartEditing()
{
    const TMyNode* record = m_model.Record(m_model.Focused());
    const Gtk::TreePath path = PathOf(m_model.Focused());
    if (record && record->IsFolder && !path.empty())
        m_tree.set_cursor(path, m_column, m_textRenderer, true);
}

// Hints appear only when the ShowHints option is on and the pointer is over a node with a record;
// the tooltip is anchored to that row.
bool TfrmMain::treeNotesGetHint(int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip)
{
    try {
        if (!m_model.Options().ShowHints)
            return false;
        const NodeId node = NodeAtWidgetPoint(x, y, false);
        if (!m_model.Record(node))
            return false;
        tooltip->set_text(m_model.GetHint(node));
        m_tree.set_tooltip_row(tooltip, PathOf(node));
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.treeNotesGetHint");
        return false;
    }
}

// The model's rename takes only the new text and acts on the focused node, so the edited node is
// focused first, guarded against echoing back.
void TfrmMain::treeNotesNewText(const Glib::ustring& path, const Glib::ustring& text)
{
    const NodeId node = NodeOf(Gtk::TreePath(path));
    if (!m_model.Record(node))
        return;
    m_syncing = true;
    m_model.SetFocused(node);
    m_syncing = false;
    m_model.treeNotesNewText(text);
}

// The drag is of the focused node, which a left-button press has just selected.
void TfrmMain::treeNotesDragBegin(const Glib::RefPtr<Gdk::DragContext>&)
{
    BeginDrag(m_model.Focused());
}

void TfrmMain::treeNotesDragDataGet(const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint)
{
    // The bytes are only the dragged id as decimal text. The format is limited to this widget, and
    // DropAt uses m_dragged instead of the bytes.
    const std::string id = std::to_string(m_dragged);
    data.set(TreeDataFormat, 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
}

// Every position is shown as dropping into the row, matching DropAt, which treats above, on and
// below alike.
bool TfrmMain::treeNotesDragOver(const Glib::RefPtr<Gdk::DragContext>&, int x, int y, guint)
{
    Gtk::TreePath path;
    Gtk::TreeViewDropPosition position;
    if (m_tree.get_dest_row_at_pos(x, y, path, position))
        m_tree.set_drag_dest_row(path, Gtk::TREE_VIEW_DROP_INTO_OR_AFTER);
    else
        m_tree.unset_drag_dest_row();
    return false;
}

// A negative length means the drop brought no data.
void TfrmMain::treeNotesDragDrop(const Glib::RefPtr<Gdk::DragContext>&, int x, int y, const Gtk::SelectionData& data,
                                 guint, guint)
{
    m_tree.unset_drag_dest_row();
    if (data.get_length() >= 0)
        DropAt(data.get_target(), data.get_data_as_string(), x, y);
}

// An inner drag moves the node and clears m_dragged first, so a failed move leaves no stale drag.
// Outside data is wrapped in a data object and parsed by m_dropTarget. The note is made later,
// from the posted message, with coordinates raised to at least 1 so DoDrop can tell them from the
// menu bar's 0,0. Example: a drop at (0, 12) posts (1, 12).
bool TfrmMain::DropAt(const std::string& format, const std::string& bytes, int x, int y)
{
    try {
        if (format == TreeDataFormat) {
            // Above, on or below a node all mean into that node's folder; elsewhere the top level.
            const NodeId target = NodeAtWidgetPoint(x, y, true);
            const NodeId dragged = m_dragged;
            m_dragged = NoNode;
            return m_model.Record(dragged) && m_model.MoveNode(dragged, target == NoNode ? RootNode : target);
        }
        if (!m_dropTarget)
            return false;
        TSnapshotSource source;
        source.Add(format, bytes);
        TTargetDataObject dataObject(source);
        if (!m_dropTarget->CheckValidFormats(dataObject) || !m_dropTarget->GetDataFromDataObject(dataObject))
            return false;
        // The note is made once the drag source has let go.
        m_messages.Post(Ui::MsgTreeDrop, std::max(x, 1), std::max(y, 1));
        return true;
    } catch (...) {
        DebugM::Log("TfrmMain.treeNOtesDragDrop");
        return false;
    }
}

// Positive coordinates select the tree's drop target and the node under the point. Otherwise the
// menu bar's target is used, with no node. The model gets the parsed HTML, title and URL as UTF-8.
void TfrmMain::DoDrop(std::intptr_t x, std::intptr_t y)
{
    try {
        TQuinotesDropTarget* source = x > 0 && y > 0 ? m_dropTarget.get() : m_formDropTarget.get();
        if (!source)
            return;
        const NodeId at = x > 0 && y > 0 ? NodeAtWidgetPoint(int(x), int(y), true) : NoNode;
        m_model.DoDrop(at, Utf::ToUtf8(source->HTML()), Utf::ToUtf8(source->Title()), Utf::ToUtf8(source->URL()));
    } catch (...) {
        DebugM::Log("TfrmMain.DoDrop");
    }
}
