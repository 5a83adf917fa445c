#pragma once

#include "platform/ui/HistoryCombo.h"
#include "platform/ui/PostedMessages.h"
#include "reports/wizard/RepFileList.h"
#include "reports/wizard/RepWizardModel.h"
#include "reports/wizard/RepWizardSettings.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>
#include <gtkmm/treeview.h>

#include <memory>
#include <string>
#include <vector>

// The report wizard: eight steps that collect the files, title, formatting, contents lists and
// template of a report, generate it and ask what to do with it. Run it with ShowModal; it saves its
// choices when it is destroyed, whichever way it closed.
class TfrmRepWizard : public Gtk::Dialog {
public:
    // folder: store-relative folder whose notes fill the list; title: the report title proposed.
    TfrmRepWizard(std::string folder, std::string title);
    ~TfrmRepWizard() override;

    // True when the wizard closed with "Finish".
    bool ShowModal(Gtk::Window* owner = nullptr);

    int Step() const { return m_step; }
    // A report is being generated.
    bool Busy() const { return m_busy; }
    const std::string& ReportPath() const { return m_reportPath; }
    bool OpenReportChecked() const { return m_openReport.get_active(); }
    bool CopyToDesktopChecked() const { return m_copyToDesktop.get_active(); }
    const TRepFileList& Files() const { return m_files; }
    RepWizard::ReportRequest Request() const;

    // The controls, for tests and pictures.
    Gtk::Button& BackButton() { return m_back; }
    Gtk::Button& NextButton() { return m_next; }
    Gtk::Button& CancelButton() { return m_cancel; }
    Gtk::Button& ReRenderButton() { return m_reRender; }
    Gtk::TreeView& FileView() { return m_fileView; }
    Ui::HistoryCombo& TitleBox() { return m_title; }
    Gtk::ComboBoxText& TemplateBox() { return m_templates; }
    Gtk::ComboBoxText& SortBox() { return m_sort; }
    Gtk::ComboBoxText& NoteLimitBox() { return m_noteLimit; }
    Gtk::CheckButton& LimitNoteCheck() { return m_limitNote; }
    Gtk::TextView& OverviewView() { return m_overview; }
    Gtk::TextView& DescriptionView() { return m_description; }
    Gtk::ProgressBar& GeneralBar() { return m_generalBar; }
    Gtk::ProgressBar& NotesBar() { return m_notesBar; }

    // The list operations of the "Files" step, on the selected entry.
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnRemoveClick();
    void btnResortClick();
    // Files dropped from a file manager: asks "Add %d HTML file(s) to list?" when any are HTML.
    void WMDropFiles(const std::vector<std::string>& paths);
    // Appends the files not yet listed, as "Add Files..." does.
    void AddFiles(const std::vector<std::string>& paths);
    void SelectFile(int index);
    int SelectedFile() const;

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> name;
        Columns() { add(name); }
    };

    void BuildPages();
    Gtk::Widget& FilesPage();
    Gtk::Widget& GeneralPage();
    Gtk::Widget& FormatPage();
    Gtk::Widget& TocPage();
    Gtk::Widget& TemplatePage();
    Gtk::Widget& OverviewPage();
    Gtk::Widget& GeneratingPage();
    Gtk::Widget& FinishPage();

    void FormShow();
    void UpdateAll();
    void UpdatePageTitle();
    void GoTo(int step);
    void OnNext();
    void OnBack();
    void OnCancel();
    void PageProxy4Show();
    bool MakeReport();
    void OnMakeReportMsg();
    void btnStartClick();
    void btnAddFilesClick();
    void btnAddDirClick();
    void RefillFiles(int select);
    void ShowProgress(const RepWizard::ReportRun::Progress& progress);
    void OnDragDataReceived(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, const Gtk::SelectionData& data,
                            guint info, guint time);
    // Hands the files of a drop to WMDropFiles once the drop is over; false when it held none.
    bool DroppedFiles(const Gtk::SelectionData& data);
    bool OnFileKey(GdkEventKey* event);
    void Save();

    std::string m_folder;
    std::string m_initialTitle;
    TRepWizardSettings m_settings;
    TRepFileList m_files;
    std::vector<RepWizard::TemplateEntry> m_templateEntries;
    std::vector<int> m_history;
    int m_step = 0;
    std::string m_reportPath;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_made = false;
    RepWizard::ReportRun* m_run = nullptr;
    Ui::MessageQueue m_messages;

    Gtk::Box m_root{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box m_header{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label m_headerTitle, m_headerInfo;
    Gtk::Stack m_pages;
    Gtk::ButtonBox m_buttons{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button m_cancel{"_Cancel", true}, m_back{"< _Back", true}, m_next{"_Next >", true};

    // Files
    Gtk::Grid m_filesGrid;
    Gtk::Label m_sortLabel{"Sort by:"};
    Gtk::ComboBoxText m_sort;
    Gtk::Button m_resort{"Resort"};
    Columns m_columns;
    Glib::RefPtr<Gtk::ListStore> m_fileStore;
    Gtk::TreeView m_fileView;
    Gtk::ScrolledWindow m_fileScroll;
    Gtk::Box m_fileButtons{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Button m_addFiles{"Add Files..."}, m_addDir{"Add Dir..."}, m_moveUp{"Move Up"}, m_moveDown{"Move Down"},
        m_remove{"Remove"};
    // General
    Gtk::Grid m_generalGrid;
    Ui::HistoryCombo m_title, m_keywords, m_comments;
    Gtk::Entry m_author, m_authorUrl, m_organization;
    // Format
    Gtk::Grid m_formatGrid;
    Gtk::CheckButton m_limitNote{"Limit each note up to"}, m_limitComments{"Limit each comments up to"};
    Gtk::ComboBoxText m_noteLimit, m_commentLimit;
    Gtk::Label m_words1{"words"}, m_words2{"words"};
    Gtk::CheckButton m_addImages{"Include note's images"}, m_removeHtml{"Remove HTML formatting from notes"};
    // Table of contents
    Gtk::Grid m_tocGrid;
    Gtk::CheckButton m_generateToc{"Generate table of contents at"}, m_generateRefs{"Generate list of references at"};
    Gtk::ComboBoxText m_tocPos, m_refPos;
    // Template
    Gtk::Box m_templateBox{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::ComboBoxText m_templates;
    Gtk::ScrolledWindow m_descriptionScroll;
    Gtk::TextView m_description;
    // Overview
    Gtk::Box m_overviewBox{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::ScrolledWindow m_overviewScroll;
    Gtk::TextView m_overview;
    // Generating
    Gtk::Box m_generatingBox{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Label m_generalLabel, m_notesLabel;
    Gtk::ProgressBar m_generalBar, m_notesBar;
    Gtk::Button m_reRender{"Re-render"};
    // Finish
    Gtk::Box m_finishBox{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::CheckButton m_openReport{"Open report in the browser"}, m_copyToDesktop{"Copy report to the Desktop"};
};
