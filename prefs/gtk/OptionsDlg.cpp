/*
 * Builds the five-page preferences dialog, fills it from the shared settings and writes it back on
 * OK. The constructor lays out the pages with the Group helper, then FormCreate loads the settings
 * and shows them through Prefs::FromOptions. Collected reads the controls back into Prefs::Values,
 * and Button1Click checks the store folder, applies the values with Prefs::ToOptions and saves. A
 * response handler ties OK to Button1Click, so the modal loop ends with OK only once the save went
 * through.
 */
#include "prefs/gtk/OptionsDlg.h"

#include "core/DebugM.h"
#include "core/ReportUtilsListing.h"
#include "platform/MessageBox.h"
#include "platform/ui/ModalLoop.h"
#include "prefs/gtk/MiniOptsDlg2.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

namespace {

// A titled group of controls, one row each.
class Group {
public:
    // Without a title the grid is packed straight into the page; with one it sits inside a titled
    // frame. The grid is managed, so the page owns it.
    explicit Group(Gtk::Box& page, const std::string& title = {})
    {
        m_grid = Gtk::make_managed<Gtk::Grid>();
        m_grid->set_row_spacing(6);
        m_grid->set_column_spacing(8);
        m_grid->set_border_width(8);
        if (title.empty()) {
            page.pack_start(*m_grid, Gtk::PACK_SHRINK);
            return;
        }
        auto* frame = Gtk::make_managed<Gtk::Frame>(title);
        frame->add(*m_grid);
        page.pack_start(*frame, Gtk::PACK_SHRINK);
    }
    // A lone widget spans all three columns of its row.
    void Row(Gtk::Widget& widget) { m_grid->attach(widget, 0, m_row++, 3, 1); }
    // A label, the field beside it and, when given, a button after them.
    void Row(const std::string& label, Gtk::Widget& field, Gtk::Widget* button = nullptr, bool expand = true)
    {
        auto* text = Gtk::make_managed<Gtk::Label>(label, Gtk::ALIGN_START, Gtk::ALIGN_CENTER, true);
        text->set_mnemonic_widget(field);
        m_grid->attach(*text, 0, m_row, 1, 1);
        field.set_hexpand(expand);
        // Without a button the field also takes the button's column, so fields line up with those
        // that have one.
        m_grid->attach(field, 1, m_row, button ? 1 : 2, 1);
        if (button)
            m_grid->attach(*button, 2, m_row, 1, 1);
        ++m_row;
    }

private:
    // m_row is the next free grid row; each Row call takes one.
    Gtk::Grid* m_grid = nullptr;
    int m_row = 0;
};

Gtk::Box& NewPage()
{
    // Managed, so the notebook owns the page once it is appended.
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    page->set_border_width(10);
    return *page;
}

} // namespace

TfrmOptions::TfrmOptions()
{
    set_title("Preferences");
    set_position(Gtk::WIN_POS_CENTER);
    set_resizable(false);
    set_border_width(6);
    // The pages go in the order PageGeneral to PageMarker, since ShowModal selects a page by that
    // number.
    m_pages.append_page(GeneralPage(), "General");
    m_pages.append_page(NotesPage(), "Notes");
    m_pages.append_page(ViewPage(), "View");
    m_pages.append_page(EMailPage(), "E-mail");
    m_pages.append_page(MarkerPage(), "Marker");
    get_content_area()->pack_start(m_pages, Gtk::PACK_EXPAND_WIDGET);
    m_pages.show_all();
    add_button("_Cancel", Ui::mrCancel);
    m_ok = add_button("_OK", Ui::mrOk);
    m_ok->set_can_default(true);
    set_default_response(Ui::mrOk);
    // OK closes only when the folder check and the save went through: this handler runs before the
    // modal loop's own and stops the response otherwise.
    signal_response().connect([this](int response) {
        if (response == Ui::mrOk && !Button1Click())
            g_signal_stop_emission_by_name(gobj(), "response");
    });
    // Runs after the pages exist, because it fills their controls and appends the template names.
    FormCreate();
}

Gtk::Widget& TfrmOptions::GeneralPage()
{
    Gtk::Box& page = NewPage();
    Group store(page, "Store");
    // The folder cannot be typed in; it changes only through Browse, which stores it with a
    // trailing slash.
    m_folder.set_editable(false);
    m_folder.set_width_chars(36);
    m_browse.signal_clicked().connect(sigc::mem_fun(*this, &TfrmOptions::Button3Click));
    store.Row("_Folder to store notes:", m_folder, &m_browse);
    store.Row(m_saveImages);
    Group confirmations(page, "Confirmations");
    confirmations.Row(m_confirmDelNote);
    confirmations.Row(m_confirmDelFolder);
    Group recent(page, "Recent folders");
    // The same 0 to 99 range that Prefs keeps for the recent folder count.
    m_maxRecent.set_range(0, 99);
    m_maxRecent.set_increments(1, 10);
    m_maxRecent.set_numeric(true);
    m_maxRecent.set_hexpand(false);
    m_maxRecent.set_halign(Gtk::ALIGN_START);
    recent.Row("_Max number:", m_maxRecent);
    return page;
}

Gtk::Widget& TfrmOptions::NotesPage()
{
    Gtk::Box& page = NewPage();
    Group view(page, "View");
    view.Row(m_showOnClick);
    view.Row(m_showInNewWindow);
    view.Row(m_showHints);
    Group edit(page, "Edit");
    edit.Row(cbSetEditMode);
    m_change.signal_clicked().connect(sigc::mem_fun(*this, &TfrmOptions::btnConfirmSaveDlgClick));
    m_change.set_halign(Gtk::ALIGN_START);
    // With expand false the button keeps its own width instead of filling the row.
    edit.Row("Auto-processing options:", m_change, nullptr, false);
    return page;
}

Gtk::Widget& TfrmOptions::ViewPage()
{
    Gtk::Box& page = NewPage();
    Group templates(page, "Templates");
    templates.Row("_Notes:", m_noteTemplates);
    templates.Row("_Folders:", m_reportTemplates);
    Group sorting(page, "Sorting:");
    // Rule names go in the order of their numbers, so the row number is the sorting mode.
    for (const auto& name : Prefs::SortRuleNames())
        m_sortRule.append(name);
    sorting.Row("_Rule:", m_sortRule);
    sorting.Row(m_inversed);
    return page;
}

Gtk::Widget& TfrmOptions::EMailPage()
{
    Gtk::Box& page = NewPage();
    Group top(page);
    top.Row(m_sendAsAttach);
    Group defaults(page, "Default settings");
    // Enter in either field presses OK, the default response.
    m_fromEmail.set_activates_default(true);
    m_fromName.set_activates_default(true);
    defaults.Row("Your _e-mail address:", m_fromEmail);
    defaults.Row("Your _name:", m_fromName);
    Group bottom(page);
    bottom.Row(m_includeInfo);
    return page;
}

Gtk::Widget& TfrmOptions::MarkerPage()
{
    Gtk::Box& page = NewPage();
    Group marker(page, "Marker");
    marker.Row("Mark co_lor:", m_markBgColor);
    marker.Row("Marker _text color:", m_markColor);
    Group bottom(page);
    bottom.Row(m_markSelection);
    return page;
}

void TfrmOptions::FormCreate()
{
    try {
        m_pages.set_current_page(Prefs::PageGeneral);
        TOptions& options = Options();
        // Reads the stored settings before showing them.
        options.Load();
        const Prefs::Values v = Prefs::FromOptions(options);
        m_folder.set_text(v.folderToStore);
        m_saveImages.set_active(v.saveImages);
        m_confirmDelNote.set_active(v.confirmDelNote);
        m_confirmDelFolder.set_active(v.confirmDelFolder);
        m_maxRecent.set_value(v.maxRecentFolders);
        m_showOnClick.set_active(v.showSnippetOnClick);
        m_showInNewWindow.set_active(v.showInNewWindow);
        m_showHints.set_active(v.showHints);
        cbSetEditMode.set_active(v.autoEditOnAppend);
        m_sortRule.set_active(v.sortingMode);
        m_inversed.set_active(v.inversedSorting);
        m_sendAsAttach.set_active(v.sendAsAttach);
        m_fromEmail.set_text(v.fromEmail);
        m_fromName.set_text(v.fromName);
        m_includeInfo.set_active(v.includeNoteInfo);
        m_markBgColor.SetColor(v.markBgColor);
        m_markColor.SetColor(v.markColor);
        m_markSelection.set_active(v.markSelection);

        // Template names are appended after the other controls are set. TemplateIndex then selects
        // the saved name, or the first entry when that name is gone, or nothing when there are no
        // templates.
        m_noteNames = ReportUtils::GetCurTemplates(options.AppPath, ReportUtils::TemplateKind::Notes);
        m_reportNames = ReportUtils::GetCurTemplates(options.AppPath, ReportUtils::TemplateKind::Reports);
        for (const auto& name : m_noteNames)
            m_noteTemplates.append(name);
        for (const auto& name : m_reportNames)
            m_reportTemplates.append(name);
        m_noteTemplates.set_active(Prefs::TemplateIndex(m_noteNames, v.noteTemplate));
        m_reportTemplates.set_active(Prefs::TemplateIndex(m_reportNames, v.reportTemplate));
    } catch (...) {
        // A failure is logged, and the dialog opens with whatever was filled so far.
        DebugM::Log("TfrmOptions.FormCreate");
    }
}

Prefs::Values TfrmOptions::Collected() const
{
    Prefs::Values v;
    v.folderToStore = m_folder.get_text();
    v.saveImages = m_saveImages.get_active();
    v.confirmDelNote = m_confirmDelNote.get_active();
    v.confirmDelFolder = m_confirmDelFolder.get_active();
    v.maxRecentFolders = m_maxRecent.get_value_as_int();
    v.showSnippetOnClick = m_showOnClick.get_active();
    v.showInNewWindow = m_showInNewWindow.get_active();
    v.showHints = m_showHints.get_active();
    v.autoEditOnAppend = cbSetEditMode.get_active();
    // A box with nothing selected leaves the template name empty, which ToOptions treats as "keep
    // the stored one".
    if (m_noteTemplates.get_active_row_number() >= 0)
        v.noteTemplate = m_noteTemplates.get_active_text();
    if (m_reportTemplates.get_active_row_number() >= 0)
        v.reportTemplate = m_reportTemplates.get_active_text();
    // No selection (-1) reads as mode 0.
    v.sortingMode = std::max(0, m_sortRule.get_active_row_number());
    v.inversedSorting = m_inversed.get_active();
    v.sendAsAttach = m_sendAsAttach.get_active();
    v.fromEmail = m_fromEmail.get_text();
    v.fromName = m_fromName.get_text();
    v.includeNoteInfo = m_includeInfo.get_active();
    v.markBgColor = m_markBgColor.Color();
    v.markColor = m_markColor.Color();
    v.markSelection = m_markSelection.get_active();
    return v;
}

bool TfrmOptions::ShowModal(int page, Gtk::Window* owner)
{
    page = Prefs::StartPage(page);
    m_pages.set_current_page(page);
    // Focus can move to the e-mail field only once the window is shown, hence the map handler.
    if (page == Prefs::PageEMail)
        signal_map().connect([this] { m_fromEmail.grab_focus(); });
    // True only for OK, which the response handler lets through only after Button1Click succeeded.
    return Ui::ModalLoop::Run(*this, owner) == Ui::mrOk;
}

void TfrmOptions::Button3Click()
{
    try {
        Gtk::FileChooserDialog dialog(*this, "Select folder...", Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
        dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
        dialog.add_button("_Select", Gtk::RESPONSE_OK);
        dialog.set_default_response(Gtk::RESPONSE_OK);
        dialog.set_create_folders(true);
        const std::string current = m_folder.get_text();
        // The chooser starts in the current folder only when that folder is usable; otherwise it
        // keeps its own start.
        if (!current.empty() && Prefs::CheckStoreFolder(current) == Prefs::FolderState::Usable)
            dialog.set_current_folder(current);
        // The chosen folder is stored with a trailing slash, the form the setting keeps.
        if (Ui::ModalLoop::Run(dialog, this) == Ui::mrOk && !dialog.get_filename().empty())
            m_folder.set_text(Prefs::WithTrailingSlash(dialog.get_filename()));
    } catch (...) {
        DebugM::Log("TfrmOptions.Button3Click");
    }
}

void TfrmOptions::btnConfirmSaveDlgClick()
{
    try {
        TOptions& options = Options();
        // The mode goes into the settings object at once, so it stays there even if Preferences is
        // then cancelled.
        options.AutoAppendNoteMode =
            static_cast<TAutoAppendNoteMode>(ShowMiniOptions(options.AutoAppendNoteMode, this));
    } catch (...) {
        DebugM::Log("OptionsDlg.btnConfirmSaveDlgClick");
    }
}

bool TfrmOptions::Button1Click()
{
    try {
        TOptions& options = Options();
        const Prefs::Values v = Collected();
        const std::string folder = Prefs::WithTrailingSlash(v.folderToStore);
        // Both sides get a trailing slash before they are compared, so "/home/u/notes" and
        // "/home/u/notes/" count as unchanged and are not checked again.
        if (folder != Prefs::WithTrailingSlash(options.FolderToStore)) {
            switch (Prefs::CheckStoreFolder(folder)) {
            case Prefs::FolderState::Usable:
                break;
            case Prefs::FolderState::Missing:
                // Answering No returns false, which keeps the dialog open.
                if (MessageBox(Gtk::Window::gobj(),
                               "The folder \"" + folder + "\" does not exist.\nCreate it to store notes there?",
                               "Preferences", MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return false;
                if (!Prefs::CreateStoreFolder(folder)) {
                    MessageBox(Gtk::Window::gobj(), "The folder \"" + folder + "\" cannot be created.", "Preferences",
                               MB_OK | MB_ICONERROR);
                    return false;
                }
                break;
            // Folders that are not writable and invalid paths both end here and keep the dialog
            // open.
            default:
                MessageBox(Gtk::Window::gobj(),
                           "You may not write to \"" + folder + "\".\nPlease, choose another folder to store notes.",
                           "Preferences", MB_OK | MB_ICONERROR);
                return false;
            }
        }
        // Runs only once the folder has passed; if the save below fails, the settings object is
        // already changed but the dialog stays open.
        Prefs::ToOptions(v, options);
        if (!options.Save()) {
            MessageBox(Gtk::Window::gobj(), "The preferences could not be saved.", "Preferences", MB_OK | MB_ICONERROR);
            return false;
        }
        return true;
    } catch (...) {
        // Any exception keeps the dialog open as well.
        DebugM::Log("TfrmOptions.Button1Click");
        return false;
    }
}
