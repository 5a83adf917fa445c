/*
 * Builds and drives the notes browser window: a notes panel and a web pane side by side in a
 * splitter, with a navigation toolbar, an address box with history and completion, a status bar,
 * and a tray icon used while minimised. The constructor wires each action to its handler, and the
 * pane's history, address, load and status signals to handlers that refresh the toolbar states,
 * the address box and the status bar. Typed or picked addresses go through AddressChosen to the
 * pane, and finished loads feed RememberAddress, which rebuilds the box's list. FormShow must be
 * called after construction to load the first page, and FormDestroy saves settings once, from
 * either the delete event or the destructor.
 */
#include "apps/quiview/TfrmBrowser.h"

#include "apps/quiview/BrowserLogic.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/window/ReportUtilsWindow.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/UserFolders.h"
#include "platform/ui/Artwork.h"
#include "platform/webdoc/PagePrinter.h"
#include "tree/gtk/TfrmMain.h"

#include <giomm/file.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toggletoolbutton.h>
#include <webkit2/webkit2.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The header and footer codes of the printed page: title, page of pages; address, date.
constexpr const char* PrintHeader = "&w&bPage &p of &P";
constexpr const char* PrintFooter = "&u&b&d";
constexpr const char* IconName = "vellumry";

// Both sides are lowercased so that completion matching ignores case.
Glib::ustring Lowered(const Glib::ustring& text)
{
    return text.lowercase();
}
} // namespace

TfrmBrowser::TfrmBrowser(TOptions& options) : m_options(options), m_placement(Quiview::PlacementKey)
{
    set_title("Vellumry Browser " + Ui::Artwork::ProductVersion());
    set_default_size(960, 660);
    // The program icon of the hicolor theme; the build tree keeps its copy beside the data folder.
    const auto theme = Gtk::IconTheme::get_default();
    // The folder is prepended so it is searched before the theme's own folders; lexically_normal
    // folds the ".." away before the path is handed over.
    theme->prepend_search_path((UserFolders::InstalledDataDirectory() / ".." / "icons").lexically_normal().string());
    if (theme->has_icon(IconName)) {
        set_icon_name(IconName);
    } else {
        // If the theme has no program icon, the product artwork is rendered at five sizes from 16
        // to 128 pixels, so the window manager can pick whichever size it needs.
        std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
        for (int size : {16, 32, 48, 64, 128})
            icons.push_back(Ui::Artwork::ProductIcon(size));
        set_icon_list(icons);
    }
    m_placement.Restore(*this);
    m_placement.Track(*this);

    // The notes panel, handed this window's browser.
    m_notes = std::make_unique<TfrmMain>(m_options);
    m_pnlNotes.pack_start(*m_notes, Gtk::PACK_EXPAND_WIDGET);
    m_notes->FormCreate();
    // The model gets this window as its owner and this window's pane as its browser, so the
    // panel's pages open here; the destructor clears that pointer again.
    m_notes->Model().SetOwnerWindow(gobj());
    m_notes->Model().SetBrowser(&m_browser);
    m_notes->Model().SetStandalone(true);
    // The store folder is copied here and refreshed only after the options dialog, so FormShow and
    // Home use this copy.
    m_startFolder = m_options.FolderToStore;

    BuildToolbar();
    BuildAddressBar();
    m_pnlIE.pack_start(m_tbNavigation, Gtk::PACK_SHRINK);
    m_pnlIE.pack_start(m_addressBar, Gtk::PACK_SHRINK);
    m_pnlIE.pack_start(m_browser.Widget(), Gtk::PACK_EXPAND_WIDGET);

    // The notes panel neither expands nor shrinks with the window, so all extra width goes to the
    // pane; the splitter starts at the saved width.
    m_split.pack1(m_pnlNotes, false, false);
    m_split.pack2(m_pnlIE, true, false);
    m_split.set_position(Quiview::ReadNotesTreeWidth());
    auto* layout = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    layout->pack_start(m_split, Gtk::PACK_EXPAND_WIDGET);
    layout->pack_start(m_statusBar, Gtk::PACK_SHRINK);
    m_statusBar.set_margin_top(0);
    m_statusBar.set_margin_bottom(0);
    add(*layout);

    // The toggle starts checked to match m_notesVisible, which starts as true.
    actHideNotes.SetChecked(true);
    for (Ui::Action* action : {&actBack, &actForward, &actStop, &actRefresh, &actHome, &actSearch, &actFavorites,
                               &actOptions, &actPrint, &actHideNotes, &actSaveTo, &actClose})
        m_actions.Add(*action);
    m_actions.AttachTo(*this);
    actBack.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actBackExecute));
    actForward.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actForwardExecute));
    actStop.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actStopExecute));
    actRefresh.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actRefreshExecute));
    actHome.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actHomeExecute));
    actSearch.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actSearchExecute));
    actFavorites.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actFavoritesExecute));
    actOptions.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actOptionsExecute));
    actPrint.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actPrintExecute));
    actHideNotes.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actHideNotesExecute));
    actSaveTo.signal_execute().connect(sigc::mem_fun(*this, &TfrmBrowser::actSaveToExecute));
    // close() raises the same delete event as the title bar button, so the handler connected below
    // runs FormDestroy on this path too.
    actClose.signal_execute().connect([this] { close(); });

    m_browser.signal_history().connect(sigc::mem_fun(*this, &TfrmBrowser::CommandStateChange));
    m_browser.signal_address().connect(sigc::mem_fun(*this, &TfrmBrowser::AddressChanged));
    m_browser.signal_load().connect(sigc::mem_fun(*this, &TfrmBrowser::LoadChanged));
    m_browser.signal_status().connect(sigc::mem_fun(*this, &TfrmBrowser::StatusTextChange));
    // This is called once by hand so that Back, Forward, Stop, Print and Save to match the empty
    // pane before any signal has arrived.
    CommandStateChange();

    // Connected to run before the default handler; Minimizing returns false so the state change is
    // still handled normally.
    signal_window_state_event().connect(sigc::mem_fun(*this, &TfrmBrowser::Minimizing), false);
    // FormDestroy runs before the default handler, and returning false lets the window close
    // anyway; main connects its own handler that quits the loop.
    signal_delete_event().connect(
        [this](GdkEventAny*) {
            FormDestroy();
            return false;
        },
        false);
    show_all_children();
}

TfrmBrowser::~TfrmBrowser()
{
    // FormDestroy guards itself with m_destroyed, so after a close this call saves nothing a
    // second time.
    FormDestroy();
    if (m_tray) {
        // The tray's handlers are disconnected by this pointer before the reference is dropped, so
        // no tray signal reaches this destroyed window.
        g_signal_handlers_disconnect_by_data(m_tray, this);
        g_object_unref(m_tray);
    }
    if (m_notes)
        m_notes->Model().SetBrowser(nullptr);
}

void TfrmBrowser::AddTool(Ui::Action& action, const std::vector<const char*>& icons, bool toggle)
{
    // Tools marked as toggles become toggle buttons, so the action's checked state can show on
    // them.
    Gtk::ToolButton* button =
        toggle ? Gtk::make_managed<Gtk::ToggleToolButton>() : Gtk::make_managed<Gtk::ToolButton>();
    // The first of the names the icon theme has; without any the caption alone shows.
    const auto theme = Gtk::IconTheme::get_default();
    // Names are tried in order, symbolic first, so a theme without symbolic icons falls back to
    // the plain names.
    for (const char* name : icons) {
        if (theme->has_icon(name)) {
            button->set_icon_name(name);
            break;
        }
    }
    // In the TOOLBAR_BOTH_HORIZ style a label shows only on important items, so a tool without an
    // icon is marked important and shows its caption instead of being blank.
    if (button->get_icon_name().empty())
        button->set_is_important(true);
    action.Bind(*button);
    m_tbNavigation.append(*button);
}

void TfrmBrowser::AddSeparator()
{
    m_tbNavigation.append(*Gtk::make_managed<Gtk::SeparatorToolItem>());
}

void TfrmBrowser::BuildToolbar()
{
    m_tbNavigation.set_toolbar_style(Gtk::TOOLBAR_BOTH_HORIZ);
    m_tbNavigation.set_icon_size(Gtk::ICON_SIZE_LARGE_TOOLBAR);
    m_tbNavigation.get_style_context()->add_class("primary-toolbar");
    AddTool(actBack, {"go-previous-symbolic", "go-previous"});
    AddTool(actForward, {"go-next-symbolic", "go-next"});
    AddSeparator();
    AddTool(actStop, {"process-stop-symbolic", "process-stop"});
    AddTool(actRefresh, {"view-refresh-symbolic", "view-refresh"});
    AddTool(actHome, {"go-home-symbolic", "go-home", "user-home"});
    AddSeparator();
    AddTool(actSearch, {"edit-find-symbolic", "system-search", "edit-find"});
    AddTool(actFavorites, {"user-bookmarks-symbolic", "starred-symbolic", "user-bookmarks"});
    AddTool(actOptions, {"preferences-system-symbolic", "emblem-system-symbolic", "preferences-system"});
    AddSeparator();
    AddTool(actPrint, {"document-print-symbolic", "document-print"});
    AddSeparator();
    AddTool(actHideNotes, {"sidebar-show-symbolic", "view-sidebar-symbolic", "view-dual"}, true);
    AddSeparator();
    AddTool(actSaveTo, {"document-save-as-symbolic", "document-save-as", "document-save"});
}

void TfrmBrowser::BuildAddressBar()
{
    m_addressBar.set_border_width(4);
    m_addressBar.pack_start(m_addressLabel, Gtk::PACK_SHRINK);
    m_addressBar.pack_start(m_edIEAddress, Gtk::PACK_EXPAND_WIDGET);
    m_addressLabel.set_margin_start(4);
    m_addressLabel.set_mnemonic_widget(m_edIEAddress);

    // The saved history fills the combo's list, and the completion uses the same model, so both
    // offer the same addresses.
    m_history = Quiview::LoadAddressHistory();
    for (const std::string& address : m_history)
        m_edIEAddress.append(address);
    m_completion = Gtk::EntryCompletion::create();
    m_completion->set_model(m_edIEAddress.get_model());
    m_completion->set_text_column(0);
    m_completion->set_minimum_key_length(1);
    // An address matches wherever the typed text stands in it ("exam" finds https://example.org).
    m_completion->set_match_func([this](const Glib::ustring& key, const Gtk::TreeModel::const_iterator& row) {
        Glib::ustring text;
        row->get_value(0, text);
        return Lowered(text).find(Lowered(key)) != Glib::ustring::npos;
    });
    m_edIEAddress.get_entry()->set_completion(m_completion);
    m_edIEAddress.get_entry()->set_placeholder_text("Type an address or a file path");
    m_edIEAddress.get_entry()->signal_activate().connect(sigc::mem_fun(*this, &TfrmBrowser::AddressChosen));
    // changed also fires while typing, so only picking a row from the list (an active row of 0 or
    // more) navigates, and never while the code itself is setting the text.
    m_edIEAddress.signal_changed().connect([this] {
        if (!m_settingAddress && m_edIEAddress.get_active_row_number() >= 0)
            AddressChosen();
    });
}

void TfrmBrowser::FormShow()
{
    std::error_code error;
    // The error_code overload keeps is_directory from throwing on an unreadable path; that case
    // counts as not a folder and shows the empty page.
    if (!m_startFolder.empty() && fs::is_directory(m_startFolder, error))
        m_browser.Navigate(m_startFolder);
    else
        m_browser.Navigate("about:blank");
    // The window is raised only when it is already visible, which is why main calls FormShow after
    // show().
    if (get_visible())
        ReportUtils::SwitchToWindow(*this, true);
}

void TfrmBrowser::FormDestroy()
{
    if (m_destroyed)
        return;
    // The flag is set before saving, so even if saving throws partway, a second call does nothing;
    // failures are only logged, since this also runs from the destructor.
    m_destroyed = true;
    try {
        m_placement.Save(*this);
        // While the panel is hidden the splitter position is stale, so the width that actHideNotes
        // kept is stored instead: a panel hidden at 240 pixels stores 240 whatever the splitter
        // reports.
        Quiview::WriteNotesTreeWidth(m_notesVisible ? m_split.get_position() : m_notesWidth);
        Quiview::SaveAddressHistory(m_history);
    } catch (...) {
        DebugM::Log("TfrmBrowser.FormDestroy");
    }
}

void TfrmBrowser::actBackExecute()
{
    // The navigation actions act on the WebKit view directly; their enabled states are refreshed
    // by CommandStateChange when the pane signals a history or load change.
    webkit_web_view_go_back(m_browser.View());
}

void TfrmBrowser::actForwardExecute()
{
    webkit_web_view_go_forward(m_browser.View());
}

void TfrmBrowser::actStopExecute()
{
    webkit_web_view_stop_loading(m_browser.View());
}

void TfrmBrowser::actRefreshExecute()
{
    webkit_web_view_reload(m_browser.View());
}

void TfrmBrowser::actHomeExecute()
{
    const std::string home = Quiview::ReadAddresses().home;
    std::error_code error;
    // The order of choice is the configured home address, then the store folder if it exists as a
    // directory, then the empty page; an empty home setting counts as unset.
    if (!home.empty())
        m_browser.Navigate(home);
    else if (!m_startFolder.empty() && fs::is_directory(m_startFolder, error))
        m_browser.Navigate(m_startFolder);
    else
        m_browser.Navigate("about:blank");
}

void TfrmBrowser::actSearchExecute()
{
    const std::string search = Quiview::ReadAddresses().search;
    if (!search.empty()) {
        m_browser.Navigate(search);
        return;
    }
    // With no search page set, the status bar names the setting to change, and focus moves to the
    // address box so an address can be typed instead.
    StatusTextChange(std::string("No search page is set: type an address, or set \"") + Quiview::SearchValue +
                     "\" (vellumry settings).");
    m_edIEAddress.get_entry()->grab_focus();
}

void TfrmBrowser::actFavoritesExecute()
{
    try {
        Gtk::FileChooserDialog dialog(*this, "Internet Favorites", Gtk::FILE_CHOOSER_ACTION_OPEN);
        dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
        dialog.add_button("_OK", Gtk::RESPONSE_OK);
        dialog.set_default_response(Gtk::RESPONSE_OK);
        // OK stays insensitive until the selection is a shortcut file, and the extra label shows
        // the selected file's name, shortened in the middle when it is long.
        dialog.set_response_sensitive(Gtk::RESPONSE_OK, false);
        auto* status = Gtk::make_managed<Gtk::Label>("Select a favorite:");
        status->set_xalign(0);
        status->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
        dialog.set_extra_widget(*status);
        const fs::path favorites = UserFolders::Get(UserFolders::Favorites);
        std::error_code error;
        dialog.set_current_folder(fs::is_directory(favorites, error) ? favorites.string()
                                                                     : UserFolders::Home().string());
        dialog.signal_selection_changed().connect([&] {
            const std::string file = dialog.get_filename();
            const bool shortcut = !file.empty() && Quiview::IsShortcutFile(file);
            dialog.set_response_sensitive(Gtk::RESPONSE_OK, shortcut);
            status->set_text(file.empty() ? "Select a favorite:" : fs::path(file).filename().string());
        });
        // A double click on a folder opens it; on anything but a shortcut it does nothing.
        dialog.signal_response().connect(
            [&](int response) {
                // This runs before the default handler: stopping the emission keeps run() from
                // returning when OK is activated on a folder or on any other file that is not a
                // shortcut.
                if (response == Gtk::RESPONSE_OK && !Quiview::IsShortcutFile(dialog.get_filename()))
                    g_signal_stop_emission_by_name(dialog.gobj(), "response");
            },
            false);
        // m_favorites points at this dialog on the stack only while run() is in progress, and it
        // is cleared again on both the normal path and the exception path.
        m_favorites = &dialog;
        const int response = dialog.run();
        m_favorites = nullptr;
        // The file name is read before hide(), while the dialog still holds the selection.
        const std::string file = dialog.get_filename();
        dialog.hide();
        if (response == Gtk::RESPONSE_OK && Quiview::IsShortcutFile(file)) {
            const std::string url = Quiview::ReadShortcutUrl(file);
            // A shortcut without an address shows the browser's own error page.
            m_browser.Navigate(url.empty() ? "about:blank" : url);
        }
    } catch (...) {
        m_favorites = nullptr;
        DebugM::Log("TfrmBrowser.actFavoritesExecute");
    }
}

void TfrmBrowser::actOptionsExecute()
{
    // The panel's "Preferences..." also reloads the tree when the store folder changed.
    m_notes->actShowPrefs.Execute();
    // The start folder is read again after the preferences, so Home and FormShow follow a changed
    // store folder.
    m_startFolder = m_options.FolderToStore;
}

bool TfrmBrowser::PrintPage(bool prompt, GtkPrintSettings* settings)
{
    // Nothing is printed and false is returned when the pane shows no document, such as a listing
    // or an empty page.
    if (!m_browser.ShowsDocument())
        return false;
    PagePrinter::Layout layout;
    layout.header = PrintHeader;
    layout.footer = PrintFooter;
    const gchar* title = webkit_web_view_get_title(m_browser.View());
    // WebKit may report no title, and that becomes an empty string; the date is today's, in the
    // regional format.
    layout.facts.title = title ? title : "";
    layout.facts.url = m_browser.Address();
    layout.facts.date = RegionalFormats::FormatDate(RegionalFormats::Now());
    return PagePrinter::Print(m_browser.View(), gobj(), prompt, layout, settings);
}

void TfrmBrowser::actPrintExecute()
{
    PrintPage(true);
}

void TfrmBrowser::actHideNotesExecute()
{
    // The width is kept before hiding and put back on showing, so the panel returns at the same
    // size: hidden at 260 pixels, it reopens with set_position(260).
    if (m_notesVisible)
        m_notesWidth = m_split.get_position();
    m_notesVisible = !m_notesVisible;
    actHideNotes.SetChecked(m_notesVisible);
    m_pnlNotes.set_visible(m_notesVisible);
    if (m_notesVisible)
        m_split.set_position(m_notesWidth);
}

void TfrmBrowser::actSaveToExecute()
{
    Gtk::FileChooserDialog dialog(*this, "Save to", Gtk::FILE_CHOOSER_ACTION_SAVE);
    dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    dialog.add_button("_Save", Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    dialog.set_do_overwrite_confirmation(true);
    const gchar* title = webkit_web_view_get_title(m_browser.View());
    // The default name is the page title, or "page" when there is no title or it is empty; each
    // '/' becomes '-' so the title cannot read as a folder path, and a title of "A/B" gives
    // "A-B.mhtml".
    std::string name = title && *title ? title : "page";
    for (char& c : name)
        if (c == '/')
            c = '-';
    dialog.set_current_name(name + ".mhtml");
    dialog.set_current_folder(UserFolders::Get(UserFolders::Documents).string());
    auto filter = Gtk::FileFilter::create();
    filter->set_name("Web archive (*.mhtml)");
    filter->add_pattern("*.mhtml");
    filter->add_pattern("*.mht");
    dialog.add_filter(filter);
    if (dialog.run() != Gtk::RESPONSE_OK)
        return;
    const std::string file = dialog.get_filename();
    dialog.hide();
    SavePage(file);
}

void TfrmBrowser::SavePage(const std::string& file)
{
    GFile* target = g_file_new_for_path(file.c_str());
    // The save is asynchronous and this method returns at once. The callback captures nothing, so
    // the unary + turns it into a plain function pointer; because it holds no window, its error
    // box has no parent.
    webkit_web_view_save_to_file(
        m_browser.View(), target, WEBKIT_SAVE_MODE_MHTML, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (!webkit_web_view_save_to_file_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
                DebugM::Log("TfrmBrowser.actSaveToExecute");
                MessageBox(nullptr, std::string("The page could not be saved: ") + (error ? error->message : ""),
                           "Vellumry", MB_OK | MB_ICONERROR);
                g_clear_error(&error);
            }
        },
        nullptr);
    g_object_unref(target);
}

void TfrmBrowser::CommandStateChange()
{
    // Print and Save to need a shown document, and Stop needs a load in progress.
    actBack.SetEnabled(webkit_web_view_can_go_back(m_browser.View()));
    actForward.SetEnabled(webkit_web_view_can_go_forward(m_browser.View()));
    actStop.SetEnabled(m_browser.Loading());
    const bool printable = m_browser.ShowsDocument();
    actPrint.SetEnabled(printable);
    actSaveTo.SetEnabled(printable);
}

void TfrmBrowser::AddressChanged()
{
    const std::string address = m_browser.Address();
    Gtk::Entry* entry = m_edIEAddress.get_entry();
    // An empty page shows as an empty box, ready for an address.
    const std::string shown = address == "about:blank" ? "" : address;
    if (!Quiview::AddressDiffers(entry->get_text(), shown))
        return;
    m_settingAddress = true;
    entry->set_text(shown);
    m_settingAddress = false;
}

void TfrmBrowser::LoadChanged()
{
    CommandStateChange();
    // An address is recorded only once its load has finished, under the address the pane reports
    // at that point.
    if (!m_browser.Loading())
        RememberAddress(m_browser.Address());
}

void TfrmBrowser::StatusTextChange(const std::string& text)
{
    // The text is kept for StatusText(), and an empty text just clears the bar.
    m_statusText = text;
    m_statusBar.remove_all_messages();
    if (!text.empty())
        m_statusBar.push(text);
}

void TfrmBrowser::AddressChosen()
{
    const std::string text = m_edIEAddress.get_entry()->get_text();
    if (text.empty())
        return;
    // History stores the URI form that AddressToUri makes from the text, while Navigate is given
    // the raw text as typed.
    RememberAddress(Quiview::AddressToUri(text));
    m_browser.Navigate(text);
}

void TfrmBrowser::RememberAddress(const std::string& address)
{
    // The combo's list is rebuilt only when RememberAddress actually changed the history.
    const auto before = m_history;
    Quiview::RememberAddress(m_history, address);
    if (m_history == before)
        return;
    // The entry's text is saved and put back around the rebuild, with m_settingAddress set so that
    // the changed handler does not navigate during it.
    m_settingAddress = true;
    const std::string text = m_edIEAddress.get_entry()->get_text();
    m_edIEAddress.remove_all();
    for (const std::string& item : m_history)
        m_edIEAddress.append(item);
    m_edIEAddress.get_entry()->set_text(text);
    m_settingAddress = false;
}

bool TfrmBrowser::Minimizing(GdkEventWindowState* event)
{
    // Only changes to the iconified bit matter here; false is returned in every case, so the
    // default handling still runs.
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        return false;
    m_iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    if (!m_iconified)
        return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!m_tray) {
        m_tray = Gtk::IconTheme::get_default()->has_icon(IconName)
                     ? gtk_status_icon_new_from_icon_name(IconName)
                     : gtk_status_icon_new_from_pixbuf(Ui::Artwork::ProductIcon(48)->gobj());
        gtk_status_icon_set_title(m_tray, "Vellumry");
        gtk_status_icon_set_tooltip_text(m_tray, "Vellumry");
        g_signal_connect(m_tray, "activate", G_CALLBACK(+[](GtkStatusIcon*, TfrmBrowser* self) { self->TrayClick(); }),
                         this);
        g_signal_connect(m_tray, "notify::embedded",
                         G_CALLBACK(+[](GObject*, GParamSpec*, TfrmBrowser* self) { self->TrayEmbedded(); }), this);
    }
    gtk_status_icon_set_visible(m_tray, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    TrayEmbedded();
    return false;
}

void TfrmBrowser::TrayEmbedded()
{
    // Only a tray that shows the icon may take the window's place; without one it stays minimised.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (m_tray && m_iconified && gtk_status_icon_is_embedded(m_tray))
        hide();
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void TfrmBrowser::TrayClick()
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(m_tray, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    m_iconified = false;
    show();
    deiconify();
    ReportUtils::SwitchToWindow(*this, true);
}
