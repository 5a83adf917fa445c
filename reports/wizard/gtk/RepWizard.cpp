/*
 * Runs an eight-step report wizard in a GTK dialog: each step is a page of a stack named after its
 * number, and GoTo, OnNext and OnBack move between pages while m_history records the steps
 * visited. The constructor builds every page and then FormShow loads the stored settings into the
 * widgets; the destructor writes them back through Save. Leaving the overview step posts a message
 * whose handler runs MakeReport, which snapshots the form with Request, runs the generator on a
 * worker thread and pumps UI events while polling its progress. The file list keeps m_files and
 * m_fileStore in step by rebuilding the store after every change, so row numbers equal list
 * indexes.
 */
#include "reports/wizard/gtk/RepWizard.h"

#include "core/DebugM.h"
#include "platform/MessageBox.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Ui.h"
#include "reports/wizard/RepWizardTexts.h"

#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/frame.h>
#include <gtkmm/separator.h>

#include <thread>

namespace {

using namespace RepWizardTexts;

// Drag target for rows moved inside the file list. Its payload is the decimal index of the dragged
// row, for example "2" for the third row, which OnDragDataReceived parses back; its presence tells
// a row move apart from a file drop.
constexpr const char* RowTarget = "application/x-vellumry-wizard-row";

// The label is managed, so whichever container it is packed into owns it. With a mnemonic widget,
// an underscore in the text becomes an access key that focuses that widget, so "Report _title"
// makes Alt+T jump to the title field.
Gtk::Label& MakeLabel(const std::string& text, Gtk::Widget* mnemonicFor = nullptr)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text, Gtk::ALIGN_START, Gtk::ALIGN_CENTER, mnemonicFor != nullptr);
    if (mnemonicFor)
        label->set_mnemonic_widget(*mnemonicFor);
    return *label;
}

// Appends in order without clearing, so calling it twice on one box lists every item twice.
void Fill(Gtk::ComboBoxText& box, const std::vector<std::string>& items)
{
    for (const auto& item : items)
        box.append(item);
}

// Makes the view non-editable and word-wrapped and places it inside the scrolled window. Used for
// the template description and the overview text.
void ReadOnlyText(Gtk::TextView& view, Gtk::ScrolledWindow& scroll)
{
    view.set_editable(false);
    view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view.set_left_margin(4);
    view.set_right_margin(4);
    scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll.set_shadow_type(Gtk::SHADOW_IN);
    scroll.set_vexpand(true);
    scroll.add(view);
}

// Strips spaces, tabs, CR and LF from both ends and returns empty when nothing else is left.
// Example: "  Hi \n" has its first kept char at 2 and its last at 3, giving substr(2, 2) = "Hi".
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

// Exceptions are logged and not rethrown, so a failure partway through still leaves a window that
// can be shown, though it may be partly built or filled.
TfrmRepWizard::TfrmRepWizard(std::string folder, std::string title)
    : m_folder(std::move(folder)), m_initialTitle(std::move(title))
{
    try {
        set_title("Report Wizard");
        set_position(Gtk::WIN_POS_CENTER);
        set_resizable(false);
        set_default_size(600, -1);
        BuildPages();
        // Generation starts through this posted message, so it runs from the event loop after the
        // click that asked for it has returned.
        m_messages.Handle(Ui::MsgWizardMakeReport, [this](std::intptr_t, std::intptr_t) { OnMakeReportMsg(); });
        // Escape and the window's close button end the run like "Cancel".
        signal_response().connect([this](int) {
            // Marking the wizard cancelled before stopping the run keeps MakeReport from counting
            // a report finished after the close as made.
            m_cancelled = true;
            if (m_run)
                m_run->Cancel();
        });
        FormShow();
    } catch (...) {
        DebugM::Log("TfrmRepWizard.FormCreate");
    }
}

// A running generation is told to stop first. Save then stores the widget state however the dialog
// was closed, whether by Finish, Cancel or the window's close button.
TfrmRepWizard::~TfrmRepWizard()
{
    if (m_run)
        m_run->Cancel();
    Save();
}

bool TfrmRepWizard::ShowModal(Gtk::Window* owner)
{
    // True only when the loop ended with mrOk, which OnNext sends when Finish is pressed on the
    // last step.
    return Ui::ModalLoop::Run(*this, owner) == Ui::mrOk;
}

// Must run before FormShow, which fills the widgets created here.
void TfrmRepWizard::BuildPages()
{
    m_headerTitle.set_halign(Gtk::ALIGN_START);
    m_headerInfo.set_halign(Gtk::ALIGN_START);
    m_headerInfo.set_margin_start(12);
    m_headerInfo.set_line_wrap(true);
    m_headerInfo.set_max_width_chars(70);
    m_header.set_border_width(10);
    m_header.pack_start(m_headerTitle, Gtk::PACK_SHRINK);
    m_header.pack_start(m_headerInfo, Gtk::PACK_SHRINK);
    m_root.pack_start(m_header, Gtk::PACK_SHRINK);
    m_root.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    m_pages.set_border_width(12);
    m_pages.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
    // Page names "0" to "7" are the step numbers, which GoTo turns back into names with
    // std::to_string. Changing the order of these adds would break that match.
    m_pages.add(FilesPage(), "0");
    m_pages.add(GeneralPage(), "1");
    m_pages.add(FormatPage(), "2");
    m_pages.add(TocPage(), "3");
    m_pages.add(TemplatePage(), "4");
    m_pages.add(OverviewPage(), "5");
    m_pages.add(GeneratingPage(), "6");
    m_pages.add(FinishPage(), "7");
    m_root.pack_start(m_pages, Gtk::PACK_EXPAND_WIDGET);
    m_root.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

    m_buttons.set_layout(Gtk::BUTTONBOX_END);
    m_buttons.set_spacing(6);
    m_buttons.set_border_width(10);
    m_buttons.pack_start(m_cancel);
    // Marking Cancel as secondary puts it at the other end of the box from Back and Next.
    m_buttons.set_child_secondary(m_cancel, true);
    m_buttons.pack_start(m_back);
    m_buttons.pack_start(m_next);
    m_root.pack_start(m_buttons, Gtk::PACK_SHRINK);
    m_next.set_can_default(true);
    m_next.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::OnNext));
    m_back.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::OnBack));
    m_cancel.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::OnCancel));

    get_content_area()->set_border_width(0);
    get_content_area()->pack_start(m_root, Gtk::PACK_EXPAND_WIDGET);
    m_root.show_all();
    // show_all has just shown every widget; the re-render button stays hidden until the first
    // successful report shows it.
    m_reRender.hide();
}

Gtk::Widget& TfrmRepWizard::FilesPage()
{
    Fill(m_sort, SortStyles());
    m_fileStore = Gtk::ListStore::create(m_columns);
    m_fileView.set_model(m_fileStore);
    m_fileView.append_column("File", m_columns.name);
    m_fileView.set_headers_visible(false);
    // Connected to run before the tree view's own handler, so Ctrl+Up and Ctrl+Down reorder
    // entries instead of moving the cursor.
    m_fileView.signal_key_press_event().connect(sigc::mem_fun(*this, &TfrmRepWizard::OnFileKey), false);
    // Rows are dragged within the list to reorder it; files come from a file manager.
    std::vector<Gtk::TargetEntry> rows{Gtk::TargetEntry(RowTarget, Gtk::TARGET_SAME_WIDGET)};
    m_fileView.enable_model_drag_source(rows, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
    std::vector<Gtk::TargetEntry> dropped{Gtk::TargetEntry(RowTarget, Gtk::TARGET_SAME_WIDGET),
                                          Gtk::TargetEntry("text/uri-list")};
    // The list accepts both its own rows and URI lists, so files dropped on the list reach the
    // same handler as row moves.
    m_fileView.enable_model_drag_dest(dropped, Gdk::ACTION_MOVE | Gdk::ACTION_COPY);
    // Connected to run before the default handler so that OnDragDataReceived can stop the tree
    // view's own row handling.
    m_fileView.signal_drag_data_received().connect(sigc::mem_fun(*this, &TfrmRepWizard::OnDragDataReceived), false);
    m_fileView.signal_drag_data_get().connect(
        [this](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
            // Sends the selected row's index as text. The 8 is the format of the data, eight bits
            // per unit.
            const std::string index = std::to_string(SelectedFile());
            data.set(RowTarget, 8, reinterpret_cast<const guint8*>(index.data()), static_cast<int>(index.size()));
        },
        false);
    // Drops elsewhere on the window add files too.
    drag_dest_set({Gtk::TargetEntry("text/uri-list")}, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
    signal_drag_data_received().connect([this](const Glib::RefPtr<Gdk::DragContext>&, int, int,
                                               const Gtk::SelectionData& data, guint, guint) { DroppedFiles(data); });

    m_fileScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    m_fileScroll.set_shadow_type(Gtk::SHADOW_IN);
    m_fileScroll.set_size_request(-1, 260);
    m_fileScroll.set_hexpand(true);
    m_fileScroll.set_vexpand(true);
    m_fileScroll.add(m_fileView);

    // Packed in this order, the buttons form a column beside the list.
    for (Gtk::Button* button : {&m_addFiles, &m_addDir, &m_moveUp, &m_moveDown, &m_remove})
        m_fileButtons.pack_start(*button, Gtk::PACK_SHRINK);
    m_addFiles.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::btnAddFilesClick));
    m_addDir.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::btnAddDirClick));
    m_moveUp.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::btnMoveUpClick));
    m_moveDown.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::btnMoveDownClick));
    m_remove.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::btnRemoveClick));
    m_resort.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::btnResortClick));

    auto* sortRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    sortRow->pack_start(m_sortLabel, Gtk::PACK_SHRINK);
    sortRow->pack_start(m_sort, Gtk::PACK_SHRINK);
    sortRow->pack_start(m_resort, Gtk::PACK_SHRINK);
    m_filesGrid.set_row_spacing(6);
    m_filesGrid.set_column_spacing(8);
    // Sort controls go on top, the list below them, and the buttons to its right.
    m_filesGrid.attach(*sortRow, 0, 0, 1, 1);
    m_filesGrid.attach(m_fileScroll, 0, 1, 1, 1);
    m_filesGrid.attach(m_fileButtons, 1, 1, 1, 1);
    return m_filesGrid;
}

Gtk::Widget& TfrmRepWizard::GeneralPage()
{
    m_generalGrid.set_row_spacing(4);
    m_generalGrid.set_column_spacing(8);
    int row = 0;
    // Each field takes two rows, its label above it, so the six fields fill rows 0 to 11. The
    // label's mnemonic focuses the field.
    auto add = [&](const char* text, Gtk::Widget& field) {
        m_generalGrid.attach(MakeLabel(text, &field), 0, row++, 1, 1);
        field.set_hexpand(true);
        m_generalGrid.attach(field, 0, row++, 1, 1);
    };
    add("Report _title", m_title);
    add("Report _keywords", m_keywords);
    add("Report _description or comments", m_comments);
    add("Webmaster's na_me", m_author);
    add("Webmaster's _URL", m_authorUrl);
    add("Webmaster's _organization", m_organization);
    return m_generalGrid;
}

Gtk::Widget& TfrmRepWizard::FormatPage()
{
    // Both combos get the same limits in the same order, so a row number stands for the same word
    // count in each. Save stores that row number and Request turns it into words.
    for (int limit : WordLimits()) {
        m_noteLimit.append(std::to_string(limit));
        m_commentLimit.append(std::to_string(limit));
    }
    m_formatGrid.set_row_spacing(8);
    m_formatGrid.set_column_spacing(8);
    m_words1.set_halign(Gtk::ALIGN_START);
    m_words2.set_halign(Gtk::ALIGN_START);
    m_formatGrid.attach(m_limitNote, 0, 0, 1, 1);
    m_formatGrid.attach(m_noteLimit, 1, 0, 1, 1);
    m_formatGrid.attach(m_words1, 2, 0, 1, 1);
    m_formatGrid.attach(m_limitComments, 0, 1, 1, 1);
    m_formatGrid.attach(m_commentLimit, 1, 1, 1, 1);
    m_formatGrid.attach(m_words2, 2, 1, 1, 1);
    m_formatGrid.attach(m_addImages, 0, 2, 3, 1);
    m_formatGrid.attach(m_removeHtml, 0, 3, 3, 1);
    // Toggling a limit box reruns UpdateAll, which enables or disables the matching combo.
    for (Gtk::CheckButton* box : {&m_limitNote, &m_limitComments})
        box->signal_toggled().connect(sigc::mem_fun(*this, &TfrmRepWizard::UpdateAll));
    return m_formatGrid;
}

Gtk::Widget& TfrmRepWizard::TocPage()
{
    // Both position combos share one list, so their row numbers mean the same position.
    Fill(m_tocPos, Positions());
    Fill(m_refPos, Positions());
    m_tocGrid.set_row_spacing(8);
    m_tocGrid.set_column_spacing(8);
    m_tocGrid.attach(m_generateToc, 0, 0, 1, 1);
    m_tocGrid.attach(m_tocPos, 1, 0, 1, 1);
    m_tocGrid.attach(m_generateRefs, 0, 1, 1, 1);
    m_tocGrid.attach(m_refPos, 1, 1, 1, 1);
    for (Gtk::CheckButton* box : {&m_generateToc, &m_generateRefs})
        box->signal_toggled().connect(sigc::mem_fun(*this, &TfrmRepWizard::UpdateAll));
    return m_tocGrid;
}

Gtk::Widget& TfrmRepWizard::TemplatePage()
{
    ReadOnlyText(m_description, m_descriptionScroll);
    m_descriptionScroll.set_size_request(-1, 160);
    m_templateBox.pack_start(MakeLabel("Base report on the following design _template:", &m_templates),
                             Gtk::PACK_SHRINK);
    m_templateBox.pack_start(m_templates, Gtk::PACK_SHRINK);
    m_templateBox.pack_start(MakeLabel("Template description:"), Gtk::PACK_SHRINK);
    m_templateBox.pack_start(m_descriptionScroll, Gtk::PACK_EXPAND_WIDGET);
    // A new template choice reruns UpdateAll, which reloads the description shown below.
    m_templates.signal_changed().connect(sigc::mem_fun(*this, &TfrmRepWizard::UpdateAll));
    return m_templateBox;
}

Gtk::Widget& TfrmRepWizard::OverviewPage()
{
    ReadOnlyText(m_overview, m_overviewScroll);
    // The text under this label is rebuilt by PageProxy4Show each time this step is entered.
    m_overviewBox.pack_start(MakeLabel("Press 'Next' to generate the following report:"), Gtk::PACK_SHRINK);
    m_overviewBox.pack_start(m_overviewScroll, Gtk::PACK_EXPAND_WIDGET);
    return m_overviewBox;
}

Gtk::Widget& TfrmRepWizard::GeneratingPage()
{
    m_generalLabel.set_halign(Gtk::ALIGN_START);
    m_notesLabel.set_halign(Gtk::ALIGN_START);
    // Ellipsizing in the middle keeps both ends of a long progress text visible.
    m_notesLabel.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    m_generatingBox.pack_start(MakeLabel("General:"), Gtk::PACK_SHRINK);
    m_generatingBox.pack_start(m_generalLabel, Gtk::PACK_SHRINK);
    m_generatingBox.pack_start(m_generalBar, Gtk::PACK_SHRINK);
    m_generatingBox.pack_start(m_notesLabel, Gtk::PACK_SHRINK);
    m_generatingBox.pack_start(m_notesBar, Gtk::PACK_SHRINK);
    // The markup is set only when the button's child really is a label. Any other child is left as
    // it is.
    if (auto* label = dynamic_cast<Gtk::Label*>(m_reRender.get_child()))
        label->set_markup("<b>Re-render</b>");
    m_reRender.set_halign(Gtk::ALIGN_START);
    m_reRender.set_margin_top(12);
    // The same button starts a new run or, during a run, cancels it; see btnStartClick.
    m_reRender.signal_clicked().connect(sigc::mem_fun(*this, &TfrmRepWizard::btnStartClick));
    m_generatingBox.pack_start(m_reRender, Gtk::PACK_SHRINK);
    return m_generatingBox;
}

Gtk::Widget& TfrmRepWizard::FinishPage()
{
    m_finishBox.pack_start(MakeLabel("Report was successfully created.\nPlease, select action"), Gtk::PACK_SHRINK);
    auto* frame = Gtk::make_managed<Gtk::Frame>("Actions:");
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    actions->set_border_width(8);
    // These two choices are stored in the settings by Save and read back by FormShow.
    actions->pack_start(m_openReport, Gtk::PACK_SHRINK);
    actions->pack_start(m_copyToDesktop, Gtk::PACK_SHRINK);
    frame->add(*actions);
    frame->set_margin_top(8);
    m_finishBox.pack_start(*frame, Gtk::PACK_SHRINK);
    return m_finishBox;
}

void TfrmRepWizard::FormShow()
{
    try {
        m_sort.set_active(0);
        // Settings must be loaded before anything below reads them.
        m_settings.Load();
        m_templateEntries = RepWizard::ListTemplates(m_settings.AppPath);
        for (const auto& entry : m_templateEntries)
            m_templates.append(entry.name);
        // The combo rows are appended in the same order as m_templateEntries, so a combo row
        // number also indexes that vector, which Request depends on.
        m_templates.set_active(RepWizard::FindTemplate(m_templateEntries, m_settings.DefTemplate));
        m_files.AddAll(RepWizard::FolderFiles(m_settings.FolderToStore, m_folder));
        // Selects the first file, or clears the selection when the folder gave no files.
        RefillFiles(m_files.Count() ? 0 : -1);

        // Each history list gets its stored entries plus the clear-all entry, and SetClearing sets
        // the entry shown once a list has been cleared.
        m_title.Fill(m_settings.MRUTitles, ClearAllEntry);
        m_title.SetClearing(ClearListEntry);
        m_keywords.Fill(m_settings.MRUKeywords, ClearAllEntry);
        m_keywords.SetClearing(ClearListEntry);
        m_comments.Fill(m_settings.MRUComments, ClearAllEntry);
        m_comments.SetClearing(ClearListEntry);
        m_title.SetText(m_initialTitle);
        m_keywords.SetText(m_settings.DefKeywords);
        m_comments.SetText(m_settings.DefComments);
        m_author.set_text(m_settings.DefAuthor);
        m_authorUrl.set_text(m_settings.DefAuthorURL);
        m_organization.set_text(m_settings.DefOrganization);

        m_openReport.set_active(m_settings.OpenReport);
        m_copyToDesktop.set_active(m_settings.CreateShortCut);
        m_removeHtml.set_active(m_settings.RemoveHTML);
        m_addImages.set_active(m_settings.AddImages);
        m_limitNote.set_active(m_settings.LimitNote);
        m_limitComments.set_active(m_settings.LimitComments);
        m_generateToc.set_active(m_settings.GenerateToc);
        m_generateRefs.set_active(m_settings.GenerateRefList);
        // Combos are restored by row number, matching what Save stores.
        m_noteLimit.set_active(m_settings.NoteWordsLimit);
        m_commentLimit.set_active(m_settings.CommentWordLimit);
        m_tocPos.set_active(m_settings.TocPos);
        m_refPos.set_active(m_settings.RefListPos);
        // Runs after all the states are set, so enabled combos and the template description match
        // the loaded settings.
        UpdateAll();
        // Entering step 0 with an empty history leaves Back disabled.
        GoTo(0);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.Show");
    }
}

void TfrmRepWizard::Save()
{
    try {
        const Ui::HistoryRules rules{true, 0};
        m_settings.OpenReport = m_openReport.get_active();
        m_settings.CreateShortCut = m_copyToDesktop.get_active();
        m_settings.RemoveHTML = m_removeHtml.get_active();
        m_settings.AddImages = m_addImages.get_active();
        m_settings.LimitNote = m_limitNote.get_active();
        m_settings.LimitComments = m_limitComments.get_active();
        m_settings.GenerateToc = m_generateToc.get_active();
        m_settings.GenerateRefList = m_generateRefs.get_active();
        // Word limits and positions are stored as combo row numbers, not as values.
        m_settings.NoteWordsLimit = m_noteLimit.get_active_row_number();
        m_settings.CommentWordLimit = m_commentLimit.get_active_row_number();
        m_settings.TocPos = m_tocPos.get_active_row_number();
        m_settings.RefListPos = m_refPos.get_active_row_number();
        m_settings.DefAuthor = m_author.get_text();
        m_settings.DefAuthorURL = m_authorUrl.get_text();
        m_settings.DefOrganization = m_organization.get_text();
        // With no template selected, the stored default template is kept.
        if (m_templates.get_active_row_number() >= 0)
            m_settings.DefTemplate = m_templates.get_active_text();
        m_settings.MRUTitles = m_title.ToStore(rules);
        m_settings.MRUKeywords = m_keywords.ToStore(rules);
        m_settings.MRUComments = m_comments.ToStore(rules);
        m_settings.DefKeywords = m_keywords.Text();
        m_settings.DefComments = m_comments.Text();
        // Every field is assigned before this single write, so a failure earlier leaves the stored
        // file untouched.
        m_settings.Save();
    } catch (...) {
        DebugM::Log("TfrmRepWizard.Save");
    }
}

// Snapshots the form into a request. MakeReport builds its run from this snapshot, and the
// overview text is made from it as well.
RepWizard::ReportRequest TfrmRepWizard::Request() const
{
    RepWizard::ReportRequest r;
    const int index = m_templates.get_active_row_number();
    // The template fields are filled only for a row that exists in m_templateEntries; otherwise
    // they keep the request's defaults.
    if (index >= 0 && static_cast<std::size_t>(index) < m_templateEntries.size()) {
        r.templateName = m_templateEntries[index].name;
        r.templatePath = m_templateEntries[index].path;
    }
    r.title = m_title.Text();
    r.author = m_author.get_text();
    r.authorUrl = m_authorUrl.get_text();
    r.organization = m_organization.get_text();
    r.keywords = m_keywords.Text();
    r.comments = m_comments.Text();
    r.limitNote = m_limitNote.get_active();
    // WordLimit turns the combo's row number into a word count, matching the order FormatPage
    // filled in.
    r.noteWordsLimit = WordLimit(m_noteLimit.get_active_row_number());
    r.limitComments = m_limitComments.get_active();
    r.commentWordLimit = WordLimit(m_commentLimit.get_active_row_number());
    r.generateToc = m_generateToc.get_active();
    // Positions are passed as raw row numbers into the Positions list.
    r.tocPos = m_tocPos.get_active_row_number();
    r.generateRefList = m_generateRefs.get_active();
    r.refListPos = m_refPos.get_active_row_number();
    r.includeImages = m_addImages.get_active();
    r.removeHTML = m_removeHtml.get_active();
    // Paths come in the list's current order, which the move, sort and drag actions change.
    r.paths = m_files.Paths();
    return r;
}

void TfrmRepWizard::UpdateAll()
{
    try {
        // With no row selected the description is asked for an empty template name.
        const std::string name = m_templates.get_active_row_number() >= 0 ? m_templates.get_active_text() : "";
        m_description.get_buffer()->set_text(RepWizard::TemplateDescription(m_settings.AppPath, name));
        // Each combo is enabled only while its checkbox is ticked.
        m_noteLimit.set_sensitive(m_limitNote.get_active());
        m_commentLimit.set_sensitive(m_limitComments.get_active());
        m_tocPos.set_sensitive(m_generateToc.get_active());
        m_refPos.set_sensitive(m_generateRefs.get_active());
    } catch (...) {
        DebugM::Log("TfrmRepWizard.UpdateAll");
    }
}

void TfrmRepWizard::UpdatePageTitle()
{
    const RepWizardTexts::Step& header = StepHeader(m_step);
    // The title is escaped before being wrapped in bold markup, so characters such as & or < show
    // as text and cannot break the markup.
    m_headerTitle.set_markup("<b>" + Glib::Markup::escape_text(header.title) + "</b>");
    m_headerInfo.set_text(header.info);
}

void TfrmRepWizard::GoTo(int step)
{
    m_step = step;
    // The overview is rebuilt before the page appears, so it shows the current choices each time,
    // including after a Back from step 6.
    if (m_step == 5)
        PageProxy4Show();
    m_pages.set_visible_child(std::to_string(step));
    UpdatePageTitle();
    // Back needs a recorded step and no running generation.
    m_back.set_sensitive(!m_history.empty() && !m_busy);
    m_next.set_sensitive(!m_busy);
    // Step 1 focuses the title field. Step 6 keeps the focus where it is; every other step focuses
    // Next, so Enter moves forward.
    if (step == 1)
        m_title.get_entry()->grab_focus();
    else if (step != 6)
        m_next.grab_focus();
}

void TfrmRepWizard::OnNext()
{
    try {
        // Presses during a generation are ignored; the buttons are disabled then as well.
        if (m_busy)
            return;
        // A press of "Finish" closes; any other press first makes the button "Next" again.
        if (m_step == 7 && m_next.get_label() == "_Finish") {
            Ui::ModalLoop::End(*this, Ui::mrOk);
            return;
        }
        m_next.set_label("_Next >");
        switch (m_step) {
        case 1:
            // A title made only of whitespace counts as empty and keeps the wizard on step 1.
            if (Trimmed(m_title.Text()).empty()) {
                MessageBox(Gtk::Window::gobj(), "Please, enter report title!", "Title not entered",
                           MB_OK | MB_ICONWARNING);
                return;
            }
            break;
        case 5:
            // The generation starts as the progress step is entered: "Next" here is the "generate" of
            // the overview's "Press 'Next' to generate".
            m_history.push_back(m_step);
            GoTo(6);
            if (!m_made)
                m_messages.Post(Ui::MsgWizardMakeReport);
            return;
        case 6:
            // On step 6 without a finished report, Next retries the generation instead of moving
            // on.
            if (!m_made) {
                m_messages.Post(Ui::MsgWizardMakeReport);
                return;
            }
            break;
        case 7:
            m_next.set_label("_Finish");
            m_next.grab_default();
            return;
        default:
            break;
        }
        // The generic advance records the current step; for example Next on step 0 pushes 0 and
        // shows step 1. Arriving at the last step turns the button into Finish.
        if (m_step < StepCount - 1) {
            m_history.push_back(m_step);
            GoTo(m_step + 1);
            if (m_step == 7)
                m_next.set_label("_Finish");
        }
    } catch (...) {
        DebugM::Log("TfrmRepWizard.PageMngrGetNextPage");
    }
}

void TfrmRepWizard::OnBack()
{
    try {
        // m_history holds the steps actually visited, so Back retraces that path; after 5, 6, 7 it
        // returns to 6.
        if (m_busy || m_history.empty())
            return;
        // Finish applies only on the last step, so any step reached through Back gets "Next"
        // again.
        m_next.set_label("_Next >");
        const int previous = m_history.back();
        m_history.pop_back();
        GoTo(previous);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.PageMngrGetPriorPage");
    }
}

void TfrmRepWizard::OnCancel()
{
    m_cancelled = true;
    if (m_run)
        m_run->Cancel();
    // Lets pending UI events be handled before the modal loop is ended with mrCancel.
    Ui::ProcessMessages();
    Ui::ModalLoop::End(*this, Ui::mrCancel);
}

void TfrmRepWizard::PageProxy4Show()
{
    try {
        m_overview.get_buffer()->set_text(RepWizard::OverviewText(Request()));
        // Puts the cursor at the start of the new text.
        m_overview.get_buffer()->place_cursor(m_overview.get_buffer()->begin());
    } catch (...) {
        DebugM::Log("TfrmRepWizard.PageProxy4Show");
    }
}

void TfrmRepWizard::ShowProgress(const RepWizard::ReportRun::Progress& p)
{
    // Ratio of position to maximum, capped at 1; a maximum of zero or less gives 0. Example: 30 of
    // 120 gives 0.25, and 130 of 120 gives 1.0.
    auto fraction = [](int position, int max) { return max > 0 ? std::min(1.0, double(position) / max) : 0.0; };
    m_generalLabel.set_text(p.generalLabel);
    m_generalBar.set_fraction(fraction(p.generalPosition, p.generalMax));
    m_notesLabel.set_text(p.notesLabel);
    m_notesBar.set_fraction(fraction(p.notesPosition, p.notesMax));
}

bool TfrmRepWizard::MakeReport()
{
    bool made = false;
    try {
        // Cleared first so that a cancel from an earlier run does not mark this one as cancelled.
        m_cancelled = false;
        RepWizard::ReportRun run(Request());
        // m_run points to a local object. It is set back to null before the run goes out of scope,
        // and in the catch block, so the cancel paths never use a dead pointer.
        m_run = &run;
        m_busy = true;
        m_back.set_sensitive(false);
        m_next.set_sensitive(false);
        ShowProgress(run.CurrentProgress());
        std::string path;
        std::atomic<bool> done = false;
        // The generator works on a worker; this thread keeps the window alive and shows its progress.
        std::jthread worker([&] {
            path = run.Run();
            done = true;
        });
        // While this loop pumps events, handlers such as btnStartClick, OnCancel or the window's
        // response can cancel the run through m_run. Progress is polled after each pump.
        while (!done) {
            Ui::ProcessMessages(10);
            ShowProgress(run.CurrentProgress());
        }
        // path is read only after the join, so the worker's write to it is complete.
        worker.join();
        m_run = nullptr;
        // After a cancel the last progress is not shown again, since btnStartClick has cleared the
        // bars and labels.
        if (!m_cancelled)
            ShowProgress(run.CurrentProgress());
        // Success needs a non-empty path and no cancel from either side. m_made, once set, stays
        // set and is never cleared.
        made = !path.empty() && !m_cancelled && !run.Cancelled();
        if (made) {
            m_reportPath = path;
            m_made = true;
        }
    } catch (...) {
        m_run = nullptr;
        DebugM::Log("TfrmRepWizard.MakeReport");
    }
    // Runs whether or not the run succeeded or threw, so the wizard is never left busy.
    m_busy = false;
    m_back.set_sensitive(!m_history.empty());
    m_next.set_sensitive(true);
    return made;
}

void TfrmRepWizard::OnMakeReportMsg()
{
    try {
        // The message can arrive after the wizard has left step 6 or while a run is going; it is
        // then ignored.
        if (m_busy || m_step != 6)
            return;
        // On failure the wizard stays on step 6, where Next posts the message again.
        if (MakeReport()) {
            m_reRender.show();
            m_history.push_back(m_step);
            GoTo(7);
            m_next.set_label("_Finish");
        }
    } catch (...) {
        DebugM::Log("TfrmRepWizard.OnMakeReportMsg");
    }
}

void TfrmRepWizard::btnStartClick()
{
    try {
        if (!m_busy) {
            // During the run the same button cancels: the nested event pump in MakeReport delivers
            // its click to the branch below.
            m_reRender.set_label("Cancel");
            const bool made = MakeReport();
            m_reRender.set_label("Make Report");
            if (made && m_step == 6) {
                m_history.push_back(m_step);
                GoTo(7);
                m_next.set_label("_Finish");
            }
            return;
        }
        // A press while a report runs cancels it and goes back to the overview.
        m_reRender.set_sensitive(false);
        // This branch runs inside the MakeReport loop of the run being cancelled. Setting
        // m_cancelled makes that run count as not made.
        m_cancelled = true;
        if (m_run)
            m_run->Cancel();
        m_generalBar.set_fraction(0);
        m_notesBar.set_fraction(0);
        m_generalLabel.set_text("");
        m_notesLabel.set_text("");
        m_reRender.set_label("Make");
        // m_busy is cleared only so that OnBack is not ignored, then set again because the outer
        // MakeReport is still waiting for its worker.
        m_busy = false;
        OnBack();
        m_busy = true;
        // The interrupted run ends at its next check; the buttons come back when it has.
        m_back.set_sensitive(false);
        m_next.set_sensitive(false);
        m_reRender.set_sensitive(true);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.btnStartClick");
    }
}

void TfrmRepWizard::RefillFiles(int select)
{
    // The store is rebuilt from m_files each time, so a row's index always equals its index in
    // m_files.
    m_fileStore->clear();
    for (const auto& name : m_files.Names())
        (*m_fileStore->append())[m_columns.name] = name;
    SelectFile(select);
}

void TfrmRepWizard::SelectFile(int index)
{
    // A negative or too large index, including -1, clears the selection.
    if (index < 0 || static_cast<std::size_t>(index) >= m_files.Count()) {
        m_fileView.get_selection()->unselect_all();
        return;
    }
    Gtk::TreePath path;
    path.push_back(index);
    m_fileView.get_selection()->select(path);
    m_fileView.scroll_to_row(path);
}

int TfrmRepWizard::SelectedFile() const
{
    // get_selection has no const form, hence the cast. The first index of the path is the row
    // number, since the list is flat; with no selection the result is -1.
    auto iter = const_cast<Gtk::TreeView&>(m_fileView).get_selection()->get_selected();
    return iter ? m_fileStore->get_path(iter)[0] : -1;
}

void TfrmRepWizard::btnMoveUpClick()
{
    const int index = SelectedFile();
    // MoveUp returns the entry's new index, so the moved entry stays selected.
    if (index >= 0)
        RefillFiles(static_cast<int>(m_files.MoveUp(index)));
}

void TfrmRepWizard::btnMoveDownClick()
{
    const int index = SelectedFile();
    if (index >= 0)
        RefillFiles(static_cast<int>(m_files.MoveDown(index)));
}

void TfrmRepWizard::btnRemoveClick()
{
    try {
        const int index = SelectedFile();
        if (index < 0)
            return;
        const std::string text = "Are you sure to remove\n\"" + m_files.Paths()[index] + "\"\nfrom list?";
        // Only Yes removes the file; No and Cancel both keep it.
        if (MessageBox(Gtk::Window::gobj(), text, "Confirm remove", MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return;
        m_files.Remove(index);
        // Keeps the same position selected, or the new last entry. Example: removing index 2 of
        // three files leaves two and selects min(2, 1) = 1; removing the only file gives -1 and no
        // selection.
        RefillFiles(std::min(index, static_cast<int>(m_files.Count()) - 1));
    } catch (...) {
        DebugM::Log("TfrmRepWizard.btnRemoveClick");
    }
}

void TfrmRepWizard::btnResortClick()
{
    // Sorts by the chosen style's row number, then selects the first entry.
    m_files.Resort(m_sort.get_active_row_number());
    RefillFiles(m_files.Count() ? 0 : -1);
}

void TfrmRepWizard::btnAddFilesClick()
{
    try {
        Gtk::FileChooserDialog dialog(*this, "Add files...", Gtk::FILE_CHOOSER_ACTION_OPEN);
        // The filter lists lower- and upper-case patterns, so both spellings of the extensions are
        // offered.
        dialog.set_select_multiple(true);
        dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
        dialog.add_button("_Open", Gtk::RESPONSE_OK);
        dialog.set_default_response(Gtk::RESPONSE_OK);
        auto filter = Gtk::FileFilter::create();
        filter->set_name("HTML files (*.htm, *.html)");
        filter->add_pattern("*.html");
        filter->add_pattern("*.htm");
        filter->add_pattern("*.HTML");
        filter->add_pattern("*.HTM");
        dialog.add_filter(filter);
        if (Ui::ModalLoop::Run(dialog, this) != Ui::mrOk)
            return;
        std::vector<std::string> chosen;
        // Only regular files are kept from the chosen names.
        for (const auto& file : dialog.get_filenames())
            if (Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR))
                chosen.push_back(file);
        AddFiles(chosen);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.btnAddFilesClick");
    }
}

void TfrmRepWizard::AddFiles(const std::vector<std::string>& paths)
{
    // The selected index is kept after the files are added; with nothing selected, the first entry
    // is chosen when there is one.
    const int selected = SelectedFile();
    m_files.AddAll(paths);
    RefillFiles(selected >= 0 ? selected : (m_files.Count() ? 0 : -1));
}

void TfrmRepWizard::btnAddDirClick()
{
    try {
        Gtk::FileChooserDialog dialog(*this, "Select directory with HTML files...",
                                      Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
        dialog.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
        dialog.add_button("_Select", Gtk::RESPONSE_OK);
        dialog.set_default_response(Gtk::RESPONSE_OK);
        if (Ui::ModalLoop::Run(dialog, this) != Ui::mrOk)
            return;
        const std::string folder = dialog.get_filename();
        // Both extensions are added from the chosen folder, then the first entry is selected.
        m_files.AddFolder(folder, "*.html");
        m_files.AddFolder(folder, "*.htm");
        RefillFiles(m_files.Count() ? 0 : -1);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.btnAddDirClick");
    }
}

void TfrmRepWizard::WMDropFiles(const std::vector<std::string>& paths)
{
    try {
        // HtmlFilesToAdd picks the files to add; when none are left, the drop ends without a
        // question.
        const auto add = m_files.HtmlFilesToAdd(paths);
        if (add.empty())
            return;
        char text[64];
        // The buffer holds the fixed text plus any int count.
        std::snprintf(text, sizeof text, "Add %d HTML file(s) to list?", static_cast<int>(add.size()));
        if (MessageBox(Gtk::Window::gobj(), text, "Confirm add", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        m_files.AddAll(add);
        // Selects the last entry after adding.
        RefillFiles(static_cast<int>(m_files.Count()) - 1);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.WMDropFiles");
    }
}

void TfrmRepWizard::OnDragDataReceived(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                       const Gtk::SelectionData& data, guint, guint time)
{
    try {
        // The list view's own handler would move rows by itself: the path list moves them here.
        g_signal_stop_emission_by_name(m_fileView.gobj(), "drag-data-received");
        if (data.get_target() != RowTarget) {
            // Anything but a row move is a file drop, reported as successful when it held at least
            // one local path.
            context->drag_finish(DroppedFiles(data), false, time);
            return;
        }
        // An entry dragged within the list takes the place of the entry it is dropped on.
        const int from = std::atoi(data.get_data_as_string().c_str());
        Gtk::TreePath to;
        Gtk::TreeViewDropPosition position;
        if (m_fileView.get_dest_row_at_pos(x, y, to, position) && !to.empty() && from >= 0 &&
            m_files.MoveTo(from, to[0]))
            RefillFiles(to[0]);
        // Finishing as not successful keeps GTK from asking the source view to delete the dragged
        // row on a move; the list has already been rebuilt.
        context->drag_finish(false, false, time);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.lbxFilesDragDrop");
    }
}

bool TfrmRepWizard::DroppedFiles(const Gtk::SelectionData& data)
{
    std::vector<std::string> paths;
    for (const auto& uri : data.get_uris()) {
        try {
            // URIs that do not name a local file throw and are skipped.
            paths.push_back(Glib::filename_from_uri(uri));
        } catch (const Glib::Error&) {
        }
    }
    // The question waits until the drop has finished, so the file manager is not held.
    if (!paths.empty())
        Glib::signal_idle().connect_once(sigc::track_obj([this, paths] { WMDropFiles(paths); }, *this));
    // The result says only that local paths were found, not that the user agreed to add them.
    return !paths.empty();
}

bool TfrmRepWizard::OnFileKey(GdkEventKey* event)
{
    // Only Ctrl+Up and Ctrl+Down are handled here. They return true so the tree view does not also
    // move its cursor; every other key is passed on.
    if (!(event->state & GDK_CONTROL_MASK))
        return false;
    if (event->keyval == GDK_KEY_Up) {
        btnMoveUpClick();
        return true;
    }
    if (event->keyval == GDK_KEY_Down) {
        btnMoveDownClick();
        return true;
    }
    return false;
}
