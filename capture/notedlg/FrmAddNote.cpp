/*
 * Builds and runs the note dialog: a field panel for the address, folder and title, three
 * toolbars, an embedded WebKit editor showing the composed note, a comments box, and save and
 * cancel buttons. Execute posts a load message, runs a modal loop and, on OK, saves through the
 * session. Loading fills the fields and posts compose messages, which AddHtmlCode turns into an
 * HTML, plain-text or images-only page. Choices go into m_request and m_session, both made from
 * the caller's request. Toolbar state follows the caret through a coalesced idle update, and
 * deferred idle work is tracked so the destructor can disconnect it.
 */
#include "capture/notedlg/FrmAddNote.h"

#include "automation/AskFolder.h"
#include "capture/note/NoteComposer.h"
#include "capture/notedlg/FrmCommentsDlg.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "core/window/ReportUtilsWindow.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/Registry.h"
#include "platform/ui/AboutBox.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/MySplshWnd.h"
#include "platform/ui/Ui.h"
#include "platform/webdoc/PagePrinter.h"
#include "platform/webdoc/WebKitDocument.h"
#include "platform/webdoc/WebViews.h"

#include <filesystem>
#include <giomm/icon.h>
#include <gtkmm/image.h>
#include <webkit2/webkit2.h>

namespace fs = std::filesystem;

extern "C" void vellumry_notedlg_icons_register_resource(void);

namespace {
// These entries have special meaning. The first is the clearing item offered in the address box,
// and the second is handed to the box's clearing setup. The third is the last folder entry, which
// opens folder management.
constexpr const char* ClearListItem = "--CLEAR LIST--";
constexpr const char* ClearedListItem = "-- CLEAR LIST --";
constexpr const char* MoreFoldersItem = "--MORE FOLDERS--";
constexpr int DefaultWidth = 456;
constexpr int DefaultHeight = 488;
// The limit handed to the history rules when the address list is stored.
constexpr std::size_t MaxSourceUrls = 50;

std::string JoinLines(const std::vector<std::string>& lines)
{
    // Lines are joined with CRLF and no trailing break. For example, {"a","b"} gives "a\r\nb",
    // while {"", "b"} gives "b" because an empty text so far adds no separator.
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

// The position of the item with this text in the box's list; -1 when there is none.
// The family the screen draws for a name that is no installed family ("sans-serif", "Arial"), as
// fontconfig substitutes it; empty when nothing can be drawn.
std::string DrawnFamily(const Glib::RefPtr<Pango::Context>& context, const std::string& family)
{
    Pango::FontDescription description;
    description.set_family(family);
    const auto font = context->load_font(description);
    // The loaded font's description names the family actually chosen; when no font loads, the
    // result is empty.
    return font ? std::string(font->describe().get_family()) : std::string();
}

// Compares against column 0 of each row, counting from 0; with duplicates the first match wins.
int IndexOf(Gtk::ComboBoxText& box, const std::string& text)
{
    int index = 0;
    for (const auto& row : box.get_model()->children()) {
        Glib::ustring item;
        row.get_value(0, item);
        if (item == text)
            return index;
        ++index;
    }
    return -1;
}

// The wait window and status text of a save.
class SaveProgress : public NoteSaveProgress {
public:
    SaveProgress(Gtk::Label& status, bool interactive) : m_status(status)
    {
        // Only an interactive save gets a wait window; status text and event processing happen
        // either way, and without a window Cancelled is false.
        if (interactive)
            m_wait = std::make_unique<TSplashForm>("Saving...", "Saving note\nPlease, wait...");
    }
    void Start(int steps) override
    {
        if (m_wait)
            m_wait->SetMax(steps);
    }
    void Step() override
    {
        if (m_wait)
            m_wait->Step();
        // Pending events are processed so the window repaints and a cancel on the wait window is
        // seen during a long save.
        Ui::ProcessMessages();
    }
    void Status(const std::string& text) override
    {
        m_status.set_text(text);
        Ui::ProcessMessages();
    }
    bool Cancelled() override { return m_wait && m_wait->Cancelled(); }

private:
    Gtk::Label& m_status;
    std::unique_ptr<TSplashForm> m_wait;
};
} // namespace

TfrmAddNote::TfrmAddNote(NoteRequest& request) : m_session(request), m_request(request)
{
    // The door handed styles only when the capture keeps them.
    m_session.SetPageStyles(request.PageStyles, !request.PageStyles.empty());
    // A failure while building the widgets is logged, leaving a partly built dialog instead of a
    // throwing constructor.
    try {
        FormCreate();
    } catch (...) {
        DebugM::Log("TfrmAddNote.FormCreate");
    }
}

TfrmAddNote::~TfrmAddNote()
{
    // Set first so that any loop still pumping in LoadPage or DoSave sees the dialog closing.
    m_closing = true;
    // Pending deferred work is disconnected, so no idle callback runs on a destroyed form.
    for (auto& idle : m_idle)
        idle.disconnect();
    // The document wrapper is released explicitly here, before the remaining members are
    // destroyed.
    m_document.reset();
}

void TfrmAddNote::FormCreate()
{
    set_title("Note");
    set_default_size(DefaultWidth, DefaultHeight);
    // This minimum size is also the floor applied to the remembered size below.
    set_size_request(438, 250);
    set_position(Gtk::WIN_POS_CENTER);
    add(m_root);

    // Field panel: three buttons opening their menus, and the boxes beside them.
    m_pnlMain.set_row_spacing(4);
    m_pnlMain.set_column_spacing(4);
    m_pnlMain.set_border_width(4);
    m_btnUrl.set_tooltip_text("Click to copy URL to clipboard");
    m_btnFolder.set_tooltip_text("Manage folders...");
    m_btnTitle.set_tooltip_text("Click to change auto-add options...");
    m_cbxFolders.set_tooltip_text("Click here to change or delete folder");
    int row = 0;
    // The three menu buttons take rows 0 to 2 of column 0, beside the address, folder and title
    // boxes attached in column 1.
    for (auto* button : {&m_btnUrl, &m_btnFolder, &m_btnTitle}) {
        button->set_relief(Gtk::RELIEF_NONE);
        button->set_image_from_icon_name("pan-down-symbolic");
        button->set_image_position(Gtk::POS_RIGHT);
        button->set_always_show_image(true);
        m_pnlMain.attach(*button, 0, row++);
    }
    m_cbxBaseURL.set_hexpand(true);
    m_pnlMain.attach(m_cbxBaseURL, 1, 0);
    m_pnlMain.attach(m_cbxFolders, 1, 1);
    m_pnlMain.attach(m_edTitle, 1, 2);
    m_root.pack_start(m_pnlMain, Gtk::PACK_SHRINK);

    CreateToolbars();
    m_root.pack_start(m_dock, Gtk::PACK_SHRINK);

    // The editor always fills its panel; the loading notice covers it while a page loads.
    m_view = WebViews::Create();
    Gtk::Widget* viewWidget = Glib::wrap(GTK_WIDGET(m_view));
    m_document = std::make_unique<WebKitDocument>(m_view);
    m_editor.SetDocument(m_document.get());
    m_editor.OnUpdateDisplay = [this] { UpdateDisplay(); };
    // The selection's formats changed (caret moved, text typed): the toolbars follow.
    g_signal_connect(webkit_web_view_get_editor_state(m_view), "notify::typing-attributes",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer form) {
                         static_cast<TfrmAddNote*>(form)->ScheduleUpdateDisplay();
                     }),
                     this);
    // Mouse and key releases also schedule a refresh. Returning false lets the view handle the
    // event too, and the false connect argument runs this before the default handler.
    viewWidget->signal_button_release_event().connect(
        [this](GdkEventButton*) {
            ScheduleUpdateDisplay();
            return false;
        },
        false);
    viewWidget->signal_key_release_event().connect(
        [this](GdkEventKey*) {
            ScheduleUpdateDisplay();
            return false;
        },
        false);
    m_pnl.add(*viewWidget);
    m_pnlDHTML.set_halign(Gtk::ALIGN_FILL);
    m_pnlDHTML.set_valign(Gtk::ALIGN_FILL);
    // The loading notice covers the view with the theme background, so a half-loaded page is
    // hidden.
    m_pnlDHTML.get_style_context()->add_class("background");
    m_pnl.add_overlay(m_pnlDHTML);
    m_pnl.set_size_request(50, 50);
    m_root.pack_start(m_pnl, Gtk::PACK_EXPAND_WIDGET);

    m_pnlComments.set_spacing(4);
    m_pnlComments.set_border_width(4);
    m_edComments.set_tooltip_text("Enter your comments for note here");
    // A double click opens the comments dialog on idle rather than inside the press handler;
    // returning true keeps the entry from handling that double click itself.
    m_edComments.signal_button_press_event().connect(
        [this](GdkEventButton* event) {
            if (event->type != GDK_2BUTTON_PRESS)
                return false;
            Defer([this] { actComments.Execute(); });
            return true;
        },
        false);
    m_pnlComments.pack_start(m_lblComments, Gtk::PACK_SHRINK);
    m_pnlComments.pack_start(m_edComments, Gtk::PACK_EXPAND_WIDGET);
    m_root.pack_start(m_pnlComments, Gtk::PACK_SHRINK);

    m_pnlBot.set_spacing(4);
    m_pnlBot.set_border_width(4);
    m_pnlBot.set_size_request(430, 32);
    m_lblStatus.set_xalign(0);
    m_lblStatus.set_ellipsize(Pango::ELLIPSIZE_END);
    m_botLeft.pack_start(m_cbConfirm, Gtk::PACK_SHRINK);
    m_botLeft.pack_start(m_lblStatus, Gtk::PACK_SHRINK);
    m_pnlBot.pack_start(m_botLeft, Gtk::PACK_EXPAND_WIDGET);
    m_pnlBot.pack_start(m_btnSave, Gtk::PACK_SHRINK);
    m_pnlBot.pack_start(m_btnCancel, Gtk::PACK_SHRINK);
    m_root.pack_start(m_pnlBot, Gtk::PACK_SHRINK);

    // Menus of the three buttons.
    m_miCopyUrl.set_label(actCopyBaseURL.Caption());
    m_miOpenUrl.set_label(actOpenURL.Caption());
    actCopyBaseURL.Bind(m_miCopyUrl);
    actOpenURL.Bind(m_miOpenUrl);
    m_popUrl.append(m_miCopyUrl);
    m_popUrl.append(m_miOpenUrl);
    actAddFolderAfterCur.Bind(m_miAddFolderAfterCur);
    actAddFolder.Bind(m_miAddFolder);
    actManageFolders.Bind(m_miManageFolders);
    m_popFolder.append(m_miAddFolderAfterCur);
    m_popFolder.append(m_miAddFolder);
    m_popFolder.append(m_miFolderSep);
    m_popFolder.append(m_miManageFolders);
    // The four radio-drawn items form a group by hand: activating one clears the others, and the
    // get_active check ignores the activations that the clearing itself causes.
    for (int mode = 0; mode < 4; ++mode) {
        m_miModes[mode].set_label(NoteComposer::AutoAppendCaption(mode));
        m_miModes[mode].set_draw_as_radio(true);
        m_miModes[mode].signal_activate().connect([this, mode] {
            if (!m_miModes[mode].get_active())
                return;
            m_request.AutoAppendNoteMode = mode;
            for (int other = 0; other < 4; ++other)
                if (other != mode)
                    m_miModes[other].set_active(false);
            UpdateNoteOptions();
        });
        m_popOptions.append(m_miModes[mode]);
    }
    for (auto* menu : {&m_popUrl, &m_popFolder, &m_popOptions})
        menu->show_all();
    m_btnUrl.signal_clicked().connect([this] { PopupAt(m_popUrl, m_btnUrl); });
    m_btnFolder.signal_clicked().connect([this] { PopupAt(m_popFolder, m_btnFolder); });
    m_btnTitle.signal_clicked().connect([this] { PopupAt(m_popOptions, m_btnTitle); });

    // These nine actions share one handler, which dispatches on each action's Tag.
    for (Ui::Action* action :
         {&actCut, &actCopy, &actPaste, &actBold, &actItalic, &actUnderline, &actAlLeft, &actAlCenter, &actAlRight})
        action->signal_execute().connect([this, action] { actChangeExecute(*action); });
    actEdit.signal_execute().connect([this] { actEditExecute(); });
    actMark.signal_execute().connect([this] { actMarkExecute(); });
    actPrint.signal_execute().connect([this] { actPrintExecute(); });
    actComments.signal_execute().connect([this] { actCommentsExecute(); });
    actHelpIndex.signal_execute().connect([this] { actHelpIndexExecute(); });
    actAbout.signal_execute().connect([this] { Ui::ShowAbout(this); });
    // Only these actions take part in OnKey's shortcut matching.
    for (Ui::Action* action :
         {&actCut, &actCopy, &actPaste, &actEdit, &actPrint, &actSave, &actComments, &actHelpIndex, &actAbout})
        m_actions.Add(*action);
    signal_show().connect([this] { m_editor.Visible = true; });
    signal_hide().connect([this] { m_editor.Visible = false; });
    actSave.signal_execute().connect([this] { actSaveExecute(); });
    actSave.Bind(m_btnSave);
    m_btnCancel.signal_clicked().connect([this] { btnCancelClick(); });
    actCopyBaseURL.signal_execute().connect([this] { actCopyBaseURLExecute(); });
    actOpenURL.signal_execute().connect([this] { actOpenURLExecute(); });
    actAddFolderAfterCur.signal_execute().connect([this] { ShowFoldersDlg(true, true); });
    actAddFolder.signal_execute().connect([this] { ShowFoldersDlg(true, false); });
    actManageFolders.signal_execute().connect([this] { ShowFoldersDlg(false, false); });
    m_cbConfirm.signal_toggled().connect([this] { m_request.ConfirmAddNote = m_cbConfirm.get_active(); });
    m_cbxFolders.signal_changed().connect([this] { cbxFoldersChange(); });
    m_cbView.signal_changed().connect([this] { cbViewChange(); });
    m_edTitle.signal_changed().connect([this] { set_title(m_edTitle.get_text()); });
    // Enter in any of the four fields saves.
    for (Gtk::Entry* entry : {&m_edTitle, &m_edComments, m_cbxBaseURL.get_entry()})
        entry->signal_activate().connect([this] { actSaveExecute(); });
    signal_key_press_event().connect(sigc::mem_fun(*this, &TfrmAddNote::OnKey), false);
    // Closing the window acts as Cancel; returning true keeps GTK from destroying it, since
    // btnCancelClick ends the modal loop instead.
    signal_delete_event().connect([this](GdkEventAny*) {
        btnCancelClick();
        return true;
    });

    // Compose and load run from the event loop as posted messages; MsgNoteCompose carries the
    // target view in its first parameter.
    m_messages.Handle(Ui::MsgNoteCompose,
                      [this](std::intptr_t view, std::intptr_t) { AddHtmlCode(static_cast<int>(view)); });
    m_messages.Handle(Ui::MsgNoteLoad, [this](std::intptr_t, std::intptr_t) { Doload(true); });

    // Remembered size and address list.
    TRegistry reg;
    // Missing values are first written with their defaults so the reads below find them; if a read
    // throws, the defaults stay.
    if (reg.OpenKey(TOptions::RegistryKey, true)) {
        int width = DefaultWidth, height = DefaultHeight;
        try {
            if (!reg.ValueExists("NoteDialog.Width"))
                reg.WriteInteger("NoteDialog.Width", width);
            if (!reg.ValueExists("NoteDialog.Height"))
                reg.WriteInteger("NoteDialog.Height", height);
            if (!reg.ValueExists("NoteDialog.MRUSourceURL"))
                reg.WriteString("NoteDialog.MRUSourceURL", "");
            width = reg.ReadInteger("NoteDialog.Width");
            height = reg.ReadInteger("NoteDialog.Height");
        } catch (...) {
            DebugM::Log("TfrmAddNote.FormCreate");
        }
        // The size is raised to the minimum: for example, a stored 300 by 200 opens as 438 by 250.
        set_default_size(std::max(width, 438), std::max(height, 250));
        std::vector<std::string> urls;
        try {
            urls = ReportUtils::SplitLines(reg.ReadString("NoteDialog.MRUSourceURL"));
        } catch (...) {
            DebugM::Log("TfrmAddNote.FormCreate");
        }
        // Blank lines in the stored list are dropped before the box is filled.
        urls.erase(std::remove_if(urls.begin(), urls.end(), [](const std::string& u) { return u.empty(); }),
                   urls.end());
        m_cbxBaseURL.Fill(urls, ClearListItem);
    }
    // Clearing the list leaves only the session's current base address.
    m_cbxBaseURL.SetClearing(ClearedListItem, [this] { return std::vector<std::string>{m_session.BaseURL()}; });
    m_root.show_all();
    // show_all also revealed the loading notice, so it is hidden again until a page loads.
    m_pnlDHTML.hide();
    // The dialog starts in browse mode, which hides the edit toolbars and the editing commands.
    SetBrowseMode(true);
}

void TfrmAddNote::CreateToolbars()
{
    auto addButton = [](Gtk::Toolbar& bar, Gtk::ToolButton& button, Ui::Action& action, const char* icon) {
        button.set_icon_name(icon);
        action.Bind(button);
        bar.append(button);
    };
    auto addSeparator = [](Gtk::Toolbar& bar) { bar.append(*Gtk::make_managed<Gtk::SeparatorToolItem>()); };
    auto addBox = [](Gtk::Toolbar& bar, Gtk::Widget& box, const char* label) {
        auto* item = Gtk::make_managed<Gtk::ToolItem>();
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
        if (label)
            row->pack_start(*Gtk::make_managed<Gtk::Label>(label), Gtk::PACK_SHRINK);
        row->pack_start(box, Gtk::PACK_SHRINK);
        row->set_valign(Gtk::ALIGN_CENTER);
        item->add(*row);
        bar.append(*item);
    };

    // Edit: always shown.
    addButton(m_tbarEdit, m_tbCut, actCut, "edit-cut-symbolic");
    addButton(m_tbarEdit, m_tbCopy, actCopy, "edit-copy-symbolic");
    addButton(m_tbarEdit, m_tbPaste, actPaste, "edit-paste-symbolic");
    addSeparator(m_tbarEdit);
    // Rows 0 to 2 of the view box stand for views 1 to 3, as cbViewChange and Doload post them
    // with one added.
    for (const char* view : {"HTML", "Plain text", "Images only"})
        m_cbView.append(view);
    addBox(m_tbarEdit, m_cbView, "View:");
    addSeparator(m_tbarEdit);
    addButton(m_tbarEdit, m_tbPrint, actPrint, "document-print-symbolic");
    addSeparator(m_tbarEdit);
    addButton(m_tbarEdit, m_tbEdit, actEdit, "document-edit-symbolic");
    m_tbPrint.set_is_important(true);
    m_tbEdit.set_is_important(true);
    m_tbarEdit.set_toolbar_style(Gtk::TOOLBAR_BOTH_HORIZ);

    // Main: the font boxes, in edit mode only.
    std::vector<Glib::ustring> fonts;
    for (const auto& family : get_pango_context()->list_families())
        fonts.push_back(family->get_name());
    std::sort(fonts.begin(), fonts.end());
    for (const auto& font : fonts)
        m_cbFontName.append(font);
    // Sizes 0 to 7 are offered; UpdateDisplay appends any other size the editor reports.
    for (int size = 0; size <= 7; ++size)
        m_cbFontSize.append(std::to_string(size));
    // Long family names are shortened in the box, not in its list, so both bars fit the default width.
    m_cbFontName.set_wrap_width(fonts.size() > 40 ? 3 : 1);
    // Each text cell is capped near nine characters and ellipsized; with more than 40 families,
    // the list wraps into three columns.
    for (auto* cell : m_cbFontName.get_cells())
        if (auto* text = dynamic_cast<Gtk::CellRendererText*>(cell)) {
            text->property_ellipsize() = Pango::ELLIPSIZE_END;
            text->property_width_chars() = 9;
        }
    m_tbarMain.set_show_arrow(false);
    addBox(m_tbarMain, m_cbFontName, nullptr);
    addBox(m_tbarMain, m_cbFontSize, nullptr);
    m_cbFontName.signal_changed().connect([this] {
        // m_updatingDisplay keeps UpdateDisplay's own set_active from reaching the editor as a
        // user choice, and row -1 (nothing selected) is ignored too.
        if (!m_updatingDisplay && m_cbFontName.get_active_row_number() >= 0)
            m_editor.SetFontName(m_cbFontName.get_active_text());
    });
    m_cbFontSize.signal_changed().connect([this] {
        if (!m_updatingDisplay && m_cbFontSize.get_active_row_number() >= 0)
            m_editor.SetFontSize(std::atoi(m_cbFontSize.get_active_text().c_str()));
    });

    // Format: with Main.
    auto addOwnButton = [](Gtk::Toolbar& bar, Gtk::ToolButton& button, Ui::Action& action, const char* icon) {
        // The function-local static registers the icon resource bundle once, on the first call.
        static const bool registered = (vellumry_notedlg_icons_register_resource(), true);
        (void)registered;
        // A file icon named "-symbolic.svg" takes the theme's text colour, as the theme's icons do.
        const std::string uri = std::string("resource:///org/vellumry/notedlg/") + icon;
        GFile* file = g_file_new_for_uri(uri.c_str());
        const auto gicon = Glib::wrap(g_file_icon_new(file));
        // The GFileIcon holds its own reference to the file, so the local reference is released.
        g_object_unref(file);
        button.set_icon_widget(*Gtk::make_managed<Gtk::Image>(gicon, Gtk::ICON_SIZE_SMALL_TOOLBAR));
        action.Bind(button);
        bar.append(button);
    };
    addOwnButton(m_tbarFormat, m_tbBold, actBold, "text-bold-symbolic.svg");
    addOwnButton(m_tbarFormat, m_tbItalic, actItalic, "text-italic-symbolic.svg");
    addOwnButton(m_tbarFormat, m_tbUnderline, actUnderline, "text-underline-symbolic.svg");
    addSeparator(m_tbarFormat);
    addButton(m_tbarFormat, m_tbLeft, actAlLeft, "format-justify-left-symbolic");
    addButton(m_tbarFormat, m_tbCenter, actAlCenter, "format-justify-center-symbolic");
    addButton(m_tbarFormat, m_tbRight, actAlRight, "format-justify-right-symbolic");
    addSeparator(m_tbarFormat);
    addButton(m_tbarFormat, m_tbMark, actMark, "color-select-symbolic");

    // The Edit bar keeps labels beside its important buttons, Print and Edit, while the other two
    // bars show icons only.
    for (auto* bar : {&m_tbarMain, &m_tbarFormat})
        bar->set_toolbar_style(Gtk::TOOLBAR_ICONS);
    for (auto* bar : {&m_tbarEdit, &m_tbarMain, &m_tbarFormat})
        bar->set_icon_size(Gtk::ICON_SIZE_SMALL_TOOLBAR);
    m_tbarEdit.set_name("tbarEdit");
    m_tbarMain.set_name("tbarMain");
    m_tbarFormat.set_name("tbarFormat");
    // Main and Format share one row below the Edit bar, and Format takes the spare width.
    m_dockRow.pack_start(m_tbarMain, Gtk::PACK_SHRINK);
    m_dockRow.pack_start(m_tbarFormat, Gtk::PACK_EXPAND_WIDGET);
    m_dock.pack_start(m_tbarEdit, Gtk::PACK_SHRINK);
    m_dock.pack_start(m_dockRow, Gtk::PACK_SHRINK);
}

void TfrmAddNote::FormDestroy()
{
    try {
        TRegistry reg;
        // If the key cannot be opened, neither the history nor the size is stored.
        if (!reg.OpenKey(TOptions::RegistryKey, true))
            return;
        reg.WriteString("NoteDialog.MRUSourceURL",
                        JoinLines(m_cbxBaseURL.ToStore(Ui::HistoryRules{true, MaxSourceUrls})));
        int width = 0, height = 0;
        // The current window size is remembered, and the next dialog opens at it, raised to the
        // minimum.
        get_size(width, height);
        reg.WriteInteger("NoteDialog.Width", width);
        reg.WriteInteger("NoteDialog.Height", height);
    } catch (...) {
        DebugM::Log("TfrmAddNote.FormDestroy");
    }
}

void TfrmAddNote::FormShow()
{
    // The folder list is rebuilt from the recent folders each time the dialog is shown.
    FillFolders();
    ReportUtils::SwitchToWindow(*this, true);
}

void TfrmAddNote::FillFolders()
{
    m_cbxFolders.remove_all();
    const std::string store = m_session.FolderToStore();
    const auto recent = ReportUtils::GetRecentFolders();
    // The recent folders are listed in reverse of the order GetRecentFolders returns, skipping
    // empty names and any that no longer exist under the store folder.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        if (!it->empty() && ReportUtils::IsDirectory(store + *it))
            m_cbxFolders.append(*it);
    // The last entry is always the more-folders item, which cbxFoldersChange treats as a command.
    m_cbxFolders.append(MoreFoldersItem);
    SelectFolder(m_session.Folder());
}

void TfrmAddNote::SelectFolder(const std::string& folder)
{
    const int index = IndexOf(m_cbxFolders, folder);
    if (index >= 0) {
        m_cbxFolders.set_active(index);
        return;
    }
    // A folder missing from the list is put first and selected, so the session's folder is shown
    // even when it is not a recent one.
    m_cbxFolders.prepend(folder);
    m_cbxFolders.set_active(0);
}

void TfrmAddNote::cbxFoldersChange()
{
    try {
        const int index = m_cbxFolders.get_active_row_number();
        if (index < 0)
            return;
        const std::string chosen = m_cbxFolders.get_active_text();
        // On the last row, the current folder is selected again at once and the folder dialog
        // opens on idle. The change that this reselection fires then returns at the equality check
        // below.
        const int last = static_cast<int>(m_cbxFolders.get_model()->children().size()) - 1;
        if (index == last) {
            SelectFolder(m_session.Folder());
            Defer([this] { ShowFoldersDlg(false, false); });
            return;
        }
        if (chosen == m_session.Folder())
            return;
        // A chosen folder that has vanished from disk is removed from the list, and the selection
        // returns to the current folder.
        if (ReportUtils::IsDirectory(m_session.FolderToStore() + chosen)) {
            m_request.Folder = chosen;
        } else {
            m_cbxFolders.remove_text(index);
            SelectFolder(m_session.Folder());
        }
    } catch (...) {
        DebugM::Log("TfrmAddNote.cbxFoldersChange");
    }
}

void TfrmAddNote::ShowFoldersDlg(bool newFolder, bool addFromCurrent)
{
    try {
        std::string chosen;
        const std::string& refTitle = m_request.RefTitle;
        // An empty reference title is offered to the folder dialog as "Untitled".
        if (ZelnotesLib::AskFolder({m_session.FolderToStore(),
                                    m_session.Folder(),
                                    refTitle.empty() ? "Untitled" : refTitle,
                                    newFolder,
                                    addFromCurrent,
                                    {}},
                                   chosen)) {
            // A folder picked or created through the dialog is reported in the request as
            // FolderAdded.
            m_request.FolderAdded = true;
            m_request.Folder = chosen;
            SelectFolder(chosen);
        }
    } catch (...) {
        DebugM::Log("TfrmAddNote.acManageFOldersExecute");
    }
}

void TfrmAddNote::actCopyBaseURLExecute()
{
    try {
        // The copy asks first, and it copies the address box's current text, which may differ from
        // the session's base address.
        if (MessageBox(gobj(), "Copy URL to clipboard?", "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES)
            Gtk::Clipboard::get()->set_text(m_cbxBaseURL.Text());
    } catch (...) {
        DebugM::Log("TfrmAddNote.actCopyBaseURLExecute");
    }
}

void TfrmAddNote::actOpenURLExecute()
{
    try {
        ReportUtils::FireURL(m_cbxBaseURL.Text());
    } catch (...) {
        DebugM::Log("TfrmAddNote.actOpenURLExecute");
    }
}

void TfrmAddNote::PopupAt(Gtk::Menu& menu, Gtk::Button& button)
{
    // At the button's right edge minus 10 pixels, level with its top.
    menu.property_rect_anchor_dx() = -10;
    // The menu's top-left corner is placed at the button's top-right corner, shifted by the dx
    // above.
    menu.popup_at_widget(&button, Gdk::GRAVITY_NORTH_EAST, Gdk::GRAVITY_NORTH_WEST, nullptr);
}

bool TfrmAddNote::OnKey(GdkEventKey* event)
{
    // Escape cancels from anywhere in the window.
    if (event->keyval == GDK_KEY_Escape) {
        btnCancelClick();
        return true;
    }
    Gtk::Widget* focus = get_focus();
    // True when the focus is in an editable widget, which then owns the clipboard shortcuts.
    const bool inBox = focus && GTK_IS_EDITABLE(focus->gobj());
    // Enter in the folder box saves, as it does in the other three fields.
    if ((event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) && focus &&
        (focus == &m_cbxFolders || focus->is_ancestor(m_cbxFolders)))
        return actSave.Execute();
    // The text boxes keep their own clipboard keys; the editor's commands serve the editor.
    for (Ui::Action* action : m_actions.Actions()) {
        if (!action->MatchesShortcut(event))
            continue;
        if (inBox && (action == &actCut || action == &actCopy || action == &actPaste))
            return false;
        // The first matching action runs, and its result decides whether the key is consumed.
        return action->Execute();
    }
    return false;
}

bool TfrmAddNote::LoadPage(const std::string& content)
{
    // Toolbar updates stop while the page is replaced, so the getters never query a half-loaded
    // document.
    m_editor.DocumentReady = false;
    m_pnlDHTML.show();
    // Pictures from slow servers do not hold the dialog up: after two seconds the page is shown as
    // far as it has come, and they arrive in it later.
    const auto state = WebViews::LoadHtml(m_view, m_session.ShownPage(content), m_session.BaseURL(),
                                          std::chrono::milliseconds(2000), [this] { return m_closing || m_cancelled; });
    bool shown = state == WebViews::LoadState::Finished;
    // On Committed, the page gets up to 500 ms more to leave the loading state; a failed script
    // read counts as still loading.
    if (state == WebViews::LoadState::Committed) {
        shown = WebViews::PumpUntil(
            [this] {
                return m_closing ||
                       m_document->EvaluateString("return document.readyState;").value_or("loading") != "loading";
            },
            std::chrono::milliseconds(500));
    }
    m_pnlDHTML.hide();
    // A load cut short, or a dialog closed or cancelled meanwhile, leaves DocumentReady false, so
    // no display updates run on that page.
    if (!shown || m_closing || m_cancelled)
        return false;
    // A new page starts read-only; the mode the user chose stays.
    m_editor.SetBrowseMode(m_editor.BrowseMode);
    m_editor.DocumentReady = true;
    UpdateDisplay();
    return true;
}

bool TfrmAddNote::Doload(bool interactive)
{
    try {
        std::unique_ptr<TSplashForm> wait;
        if (interactive)
            wait = std::make_unique<TSplashForm>("Loading document", "Loading document\nPlease, wait...");
        // Any page still loading is stopped and events are flushed before the wait window is
        // checked for a cancel.
        webkit_web_view_stop_loading(m_view);
        Ui::ProcessMessages();
        if (m_cancelled || (wait && wait->Cancelled()))
            return false;
        const std::string baseUrl = m_session.BaseURL();
        m_cbxBaseURL.SetText(baseUrl);
        m_cbConfirm.set_active(m_request.ConfirmAddNote);
        // Out-of-range modes are clamped: a stored 7 selects mode 3, and -1 selects mode 0.
        const int mode = std::clamp<int>(m_request.AutoAppendNoteMode, 0, 3);
        m_miModes[mode].set_active(true);
        UpdateNoteOptions();
        // A ShowMode of 1 or 2 asks for view 2 or 3; for example, 2 posts MsgNoteCompose with 3,
        // the images-only page.
        m_cbView.set_active(std::clamp<int>(m_request.ShowMode, 0, 2));
        if (m_request.ShowMode > 0)
            m_messages.Post(Ui::MsgNoteCompose, m_request.ShowMode + 1);
        // When appending, the title box is left as it is.
        if (!m_session.Appending())
            m_edTitle.set_text(m_session.ShownTitle());
        m_edComments.set_text(m_request.Comments);
        // The loaded title and folder are remembered so DoSave can tell the save whether the user
        // changed them.
        m_loadedTitle = m_edTitle.get_text();
        m_loadedFolder = m_session.Folder();
        // A cancel on the wait window in the meantime makes the load report false.
        return !(wait && wait->Cancelled());
    } catch (...) {
        DebugM::Log("TfrmAddNote.Doload");
        return false;
    }
}

void TfrmAddNote::UpdateNoteOptions()
{
    try {
        // Only a new note gets a title and folder derived from the auto-append mode.
        if (!m_request.NewNote)
            return;
        m_session.UpdateNoteOptions();
        m_edTitle.set_text(m_session.ShownTitle());
        // Appending shows the previous note's folder; otherwise the session's folder is shown.
        SelectFolder(m_session.Appending() ? m_request.PrevFolder : m_session.Folder());
        // The current view is composed again, or view 0 while m_currentView is still negative.
        m_messages.Post(Ui::MsgNoteCompose, m_currentView < 0 ? 0 : m_currentView);
    } catch (...) {
        DebugM::Log("TfrmAddNote.UpdateNoteOptions");
    }
}

void TfrmAddNote::AddHtmlCode(int view)
{
    m_composing = true;
    // The shared_ptr's deleter clears m_composing on every exit path, whether by return or by
    // exception.
    const std::shared_ptr<void> done(nullptr, [this](void*) { m_composing = false; });
    try {
        // From the current view, the wanted view and the last appending state, the session decides
        // whether to compose, from which body, and which view to end on.
        const NoteViewSwitch change = m_session.SwitchView(m_currentView, view, m_composedAppending);
        if (!change.Compose)
            return;
        const bool first = change.First;
        const int target = change.Target;
        // The body comes from the captured content or from the editor's current HTML, so edits
        // carry over; otherwise the previous m_noteContent is reused.
        if (change.Take == NoteViewSwitch::Body::Capture)
            m_noteContent = m_session.FirstContent();
        else if (change.Take == NoteViewSwitch::Body::Editor)
            m_noteContent = m_document->BodyInnerHtml();
        // Remembered so that the next switch can see a change of append mode.
        m_composedAppending = m_session.Appending();
        if (!LoadPage(m_noteContent))
            return;
        // A title is proposed from the page text only on the first compose of a new note, and it
        // is shown only when not appending.
        if (first && m_request.NewNote) {
            const std::string title = m_session.ProposeTitle(m_document->BodyInnerText());
            if (!m_session.Appending())
                m_edTitle.set_text(title);
        }
        if (first) {
            // Edit mode from the start when asked for; "Edit note" is then not offered.
            actEdit.SetChecked(m_request.AutoEditOnAppend);
            actEdit.SetVisible(!m_request.AutoEditOnAppend);
            SetBrowseMode(!m_request.AutoEditOnAppend);
            if (m_request.PasteFromClipboard)
                m_editor.Paste();
        }
        // Views 2 and 3 are built from the HTML page just loaded: plain text from its body text,
        // and images-only from its images. A page with no img tags yields an empty images page.
        if (target == 2) {
            if (!LoadPage(NoteComposer::PlainTextView(m_document->BodyInnerText())))
                return;
        } else if (target == 3) {
            const auto images = m_document->ImgTagCount() > 0 ? m_document->Images() : std::vector<HtmlLinkedElement>{};
            if (!LoadPage(NoteComposer::ImagesOnlyView(images)))
                return;
        }
        // m_currentView changes only after every load has succeeded, so a failed load leaves the
        // old view recorded.
        m_currentView = target;
        m_lblStatus.set_text("Ready");
    } catch (...) {
        DebugM::Log("TfrmAddNote.AddHtmlCode");
    }
}

void TfrmAddNote::cbViewChange()
{
    // Before the first view is composed this posts nothing, so Doload's own set_active does not
    // post a second compose.
    if (m_currentView > 0 && m_cbView.get_active_row_number() >= 0)
        m_messages.Post(Ui::MsgNoteCompose, m_cbView.get_active_row_number() + 1);
}

void TfrmAddNote::actSaveExecute()
{
    try {
        const std::string title = m_edTitle.get_text();
        // A blank title, or one unusable as a file name, keeps the dialog open with the focus on
        // the title.
        if (ReportUtils::IsBlank(title)) {
            MessageBox(gobj(), "Please, enter note title!", "No title", MB_OK | MB_ICONERROR);
            m_edTitle.grab_focus();
            return;
        }
        if (!ReportUtils::IsValidFileName(title)) {
            MessageBox(gobj(), "Please, change note title! Entered title can not be used.", "Incorrect title",
                       MB_OK | MB_ICONERROR);
            m_edTitle.grab_focus();
            return;
        }
        // Ends the modal loop with OK, and Execute then performs the save.
        Ui::ModalLoop::End(*this, Ui::mrOk);
    } catch (...) {
        DebugM::Log("TfrmAddNote.actSaveExecute");
    }
}

void TfrmAddNote::btnCancelClick()
{
    // Set before the load is stopped, so LoadPage's waits see it and stop.
    m_cancelled = true;
    webkit_web_view_stop_loading(m_view);
    Ui::ProcessMessages();
    // The checkbox state is kept even on cancel.
    m_request.ConfirmAddNote = m_cbConfirm.get_active();
    Ui::ModalLoop::End(*this, Ui::mrCancel);
}

bool TfrmAddNote::DoSave()
{
    try {
        // Let a page still loading settle, but never for long.
        WebViews::PumpUntil([this] { return !webkit_web_view_is_loading(m_view) || m_closing; },
                            std::chrono::milliseconds(2000));
        // The address box text, possibly edited, becomes the request's base address before the
        // save.
        m_request.BaseURL = m_cbxBaseURL.Text();
        SaveProgress progress(m_lblStatus, true);
        // True when neither the title nor the folder differs from what Doload showed.
        const bool unchanged = m_edTitle.get_text() == m_loadedTitle && m_session.Folder() == m_loadedFolder;
        const auto result = m_session.Save(*m_document, m_edTitle.get_text(), m_edComments.get_text(), true, unchanged,
                                           progress, gobj());
        return result.success;
    } catch (...) {
        DebugM::Log("TfrmAddNote.DoSave");
        return false;
    }
}

bool TfrmAddNote::Execute()
{
    // The load runs from inside the modal loop through the posted message, after the window is
    // shown.
    m_messages.Post(Ui::MsgNoteLoad);
    FormShow();
    const int result = Ui::ModalLoop::Run(*this);
    bool saved = false;
    if (result == Ui::mrOk) {
        // The dialog stays visible while saving, so its status line can report progress.
        show();
        saved = DoSave();
        hide();
    }
    // The checkbox state is written back whatever the result.
    m_request.ConfirmAddNote = m_cbConfirm.get_active();
    // The size and address history are stored on every exit, OK or Cancel.
    FormDestroy();
    return saved;
}

void TfrmAddNote::actChangeExecute(Ui::Action& action)
{
    try {
        // Tags 1 to 3 are the clipboard commands, 4 to 6 toggle a style and apply its new state,
        // and 7 to 9 set the alignment; any other tag does nothing.
        switch (action.Tag()) {
        case 1:
            m_editor.Cut();
            break;
        case 2:
            m_editor.Copy();
            break;
        case 3:
            m_editor.Paste();
            break;
        case 4:
            // The checked state is flipped first and the editor gets the new value, so button and
            // text agree.
            actBold.SetChecked(!actBold.Checked());
            m_editor.SetBold(actBold.Checked());
            break;
        case 5:
            actItalic.SetChecked(!actItalic.Checked());
            m_editor.SetItalic(actItalic.Checked());
            break;
        case 6:
            actUnderline.SetChecked(!actUnderline.Checked());
            m_editor.SetUnderline(actUnderline.Checked());
            break;
        case 7:
            m_editor.SetTextAlignment(NoteEditor::AlignLeft);
            break;
        case 8:
            m_editor.SetTextAlignment(NoteEditor::AlignCenter);
            break;
        case 9:
            m_editor.SetTextAlignment(NoteEditor::AlignRight);
            break;
        default:
            break;
        }
    } catch (...) {
        DebugM::Log("TfrmAddNote.actChangeExecute");
    }
}

void TfrmAddNote::actEditExecute()
{
    try {
        // A checked Edit means editing, so browse mode is its opposite.
        actEdit.SetChecked(!actEdit.Checked());
        SetBrowseMode(!actEdit.Checked());
    } catch (...) {
        DebugM::Log("TfrmAddNote.actEditExecute");
    }
}

void TfrmAddNote::SetBrowseMode(bool browse)
{
    try {
        // Marking is offered only while editing.
        actMark.SetVisible(!browse);
        // Before the first page the mode is only remembered; LoadPage applies it.
        m_editor.SetBrowseMode(browse);
        // Entering edit mode refreshes the toolbar state and focuses the view when the window is
        // up.
        if (!browse) {
            UpdateDisplay();
            if (get_visible())
                Glib::wrap(GTK_WIDGET(m_view))->grab_focus();
        }
        m_tbarMain.set_visible(!browse);
        m_tbarFormat.set_visible(!browse);
        for (Ui::Action* action : {&actCut, &actCopy, &actPaste})
            action->SetVisible(!browse);
    } catch (...) {
        DebugM::Log("TfrmAddNote.SetBrowseMode");
    }
}

void TfrmAddNote::Defer(std::function<void()> work)
{
    // Spent idle connections are dropped first, so the list holds only pending work for the
    // destructor to disconnect.
    m_idle.erase(std::remove_if(m_idle.begin(), m_idle.end(), [](const sigc::connection& c) { return !c.connected(); }),
                 m_idle.end());
    m_idle.push_back(Glib::signal_idle().connect([work = std::move(work)] {
        work();
        // Returning false makes each idle callback run once.
        return false;
    }));
}

void TfrmAddNote::ScheduleUpdateDisplay()
{
    // Bursts of events are coalesced into one idle update: a key release and a typing-attributes
    // change in the same turn cause a single UpdateDisplay.
    if (m_displayUpdatePending)
        return;
    m_displayUpdatePending = true;
    Defer([this] {
        m_displayUpdatePending = false;
        UpdateDisplay();
    });
}

void TfrmAddNote::UpdateDisplay()
{
    // The getters wait for the page in a nested loop; a second run meanwhile would only repeat them.
    if (m_updatingDisplay || !m_editor.DocumentReady)
        return;
    m_updatingDisplay = true;
    try {
        // Once a document is ready, the clipboard actions are always enabled; the formatting
        // controls are enabled only while editing.
        for (Ui::Action* action : {&actCut, &actCopy, &actPaste})
            action->SetEnabled(true);
        const bool editing = !m_editor.BrowseMode;
        for (Ui::Action* action : {&actBold, &actItalic, &actUnderline, &actAlLeft, &actAlCenter, &actAlRight})
            action->SetEnabled(editing);
        m_cbFontName.set_sensitive(editing);
        m_cbFontSize.set_sensitive(editing);
        if (editing) {
            actBold.SetChecked(m_editor.GetBold());
            actItalic.SetChecked(m_editor.GetItalic());
            actUnderline.SetChecked(m_editor.GetUnderline());
            const int alignment = m_editor.GetTExtAlignment();
            actAlLeft.SetChecked(alignment == NoteEditor::AlignLeft);
            actAlCenter.SetChecked(alignment == NoteEditor::AlignCenter);
            actAlRight.SetChecked(alignment == NoteEditor::AlignRight);

            const std::string fontName = m_editor.GetFontName();
            int fontIndex = IndexOf(m_cbFontName, fontName);
            // A family the list lacks, such as a generic name, is matched by the family actually
            // drawn; with no match, the box is cleared.
            if (fontIndex < 0 && !fontName.empty())
                fontIndex = IndexOf(m_cbFontName, DrawnFamily(get_pango_context(), fontName));
            if (fontIndex < 0)
                m_cbFontName.unset_active();
            else
                m_cbFontName.set_active(fontIndex);

            const std::string size = std::to_string(m_editor.GetFontSize());
            // A reported size outside 0 to 7 is appended so it can still be shown; for example, 12
            // adds a "12" row.
            if (IndexOf(m_cbFontSize, size) < 0)
                m_cbFontSize.append(size);
            m_cbFontSize.set_active(IndexOf(m_cbFontSize, size));
        }
    } catch (...) {
        DebugM::Log("TfrmAddNote.UpdateDisplay");
    }
    // Reset outside the try, so an exception cannot leave updates blocked.
    m_updatingDisplay = false;
}

void TfrmAddNote::actMarkExecute()
{
    // Uses the request's mark colours, text colour first, then background.
    m_editor.MarkSelection(m_request.MarkColor, m_request.MarkBgColor);
}

void TfrmAddNote::actPrintExecute()
{
    try {
        PagePrinter::Layout layout;
        // The header and footer codes are handed to PagePrinter as they are, and the facts supply
        // the title, the address box text and the current date.
        layout.header = "&w&bPage &p of &P";
        layout.footer = "&u&b&d";
        layout.facts = {m_edTitle.get_text(), m_cbxBaseURL.Text(), RegionalFormats::FormatDate(RegionalFormats::Now())};
        PagePrinter::Print(m_view, gobj(), true, layout);
    } catch (...) {
        DebugM::Log("TfrmAddNote.actPrintExecute");
    }
}

void TfrmAddNote::actCommentsExecute()
{
    try {
        TfrmCommentsDlg dialog;
        // Whatever the comments dialog returns replaces the box's text.
        m_edComments.set_text(dialog.Execute(m_edComments.get_text(), this));
    } catch (...) {
        DebugM::Log("TfrmAddNote.actCommentsExecute");
    }
}

void TfrmAddNote::actHelpIndexExecute()
{
    try {
        // Help is a local HTML page under the application path, opened the way a web address is.
        ReportUtils::FireURL(Options().AppPath + "Help/quihelp.html");
    } catch (...) {
        DebugM::Log("TfrmAddNote.actHelpIndexExecute");
    }
}
