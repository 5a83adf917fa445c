#pragma once

#include "Action.h"
#include "HistoryCombo.h"
#include "NoteSession.h"
#include "PostedMessages.h"

#include <gtkmm.h>
#include <memory>

class WebKitDocument;
typedef struct _WebKitWebView WebKitWebView;

// The note dialog (caption "Note"): the captured content in an embedded browser, the address,
// folder, title and comments boxes, and Save / Cancel. What it decides lives in NoteSession.
class TfrmAddNote : public Gtk::Window {
public:
    // The values of the dialog object; the window reads them and, on Save, writes the results back.
    TfrmAddNote(ZelnoteAddDlgValues& values);
    ~TfrmAddNote() override;

    // Dialog mode: loads, shows the window modally and saves on "Save". True when the note was saved.
    bool Execute();

    // For tests and scripted use: the parts a user works with.
    Gtk::Entry& TitleEdit() { return m_edTitle; }
    Gtk::Entry& CommentsEdit() { return m_edComments; }
    Ui::HistoryCombo& UrlBox() { return m_cbxBaseURL; }
    Gtk::ComboBoxText& FolderBox() { return m_cbxFolders; }
    Gtk::ComboBoxText& ViewBox() { return m_cbView; }
    Gtk::CheckButton& ConfirmBox() { return m_cbConfirm; }
    Gtk::Button& SaveButton() { return m_btnSave; }
    Gtk::Button& CancelButton() { return m_btnCancel; }
    WebKitDocument& Document() { return *m_document; }
    NoteSession& Session() { return m_session; }
    // True once a composition is shown and no other is under way.
    bool Loaded() const { return m_currentView > 0 && !m_composing && m_messages.Pending() == 0; }
    int CurrentView() const { return m_currentView; }
    // The status text of the bottom panel.
    std::string Status() const { return m_lblStatus.get_text(); }
    Ui::MessageQueue& Messages() { return m_messages; }

    // Handlers, named as the dialog's commands are.
    void actSaveExecute();
    void btnCancelClick();

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    bool Doload(bool interactive);
    void UpdateNoteOptions();
    void AddHtmlCode(int view);
    bool DoSave();
    void FillFolders();
    void SelectFolder(const std::string& folder);
    void cbxFoldersChange();
    void cbViewChange();
    void ShowFoldersDlg(bool newFolder, bool addFromCurrent);
    void actCopyBaseURLExecute();
    void actOpenURLExecute();
    void PopupAt(Gtk::Menu& menu, Gtk::Button& button);
    bool LoadPage(const std::string& content);
    bool OnKey(GdkEventKey* event);

    NoteSession m_session;
    ZelnoteAddDlgValues& m_values;
    Ui::MessageQueue m_messages;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<WebKitDocument> m_document;
    std::string m_noteContent; // the note's body as last taken back from the editor
    int m_currentView = -1;     // 1 HTML, 2 Plain text, 3 Images only
    bool m_composedAppending = false;
    bool m_composing = false;
    bool m_cancelled = false;
    bool m_closing = false;
    std::string m_loadedTitle, m_loadedFolder;

    Ui::Action actSave{"Save", {}, "<Control>s"};
    Ui::Action actAddFolderAfterCur{"Add Folder"};
    Ui::Action actAddFolder{"Add Sub-Folder", "Click to add new folder", {}, 1};
    Ui::Action actManageFolders{"Manage folders..."};
    Ui::Action actCopyBaseURL{"Copy URL to clipboard", "Click to copy URL to clipboard"};
    Ui::Action actOpenURL{"Open URL"};
    std::array<std::unique_ptr<Ui::Action>, 4> m_modeActions;

    Gtk::Box m_root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Grid m_pnlMain;
    Gtk::Button m_btnUrl{"URL:"}, m_btnFolder{"Folder:"}, m_btnTitle{"Title:"};
    Ui::HistoryCombo m_cbxBaseURL;
    Gtk::ComboBoxText m_cbxFolders;
    Gtk::Entry m_edTitle;
    Gtk::Toolbar m_tbarEdit;
    Gtk::ComboBoxText m_cbView;
    Gtk::Overlay m_pnl;
    Gtk::Label m_pnlDHTML{"Loading, please wait...."};
    Gtk::Box m_pnlComments{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label m_lblComments{"Comments:"};
    Gtk::Entry m_edComments;
    Gtk::Box m_pnlBot{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box m_botLeft{Gtk::ORIENTATION_VERTICAL};
    Gtk::CheckButton m_cbConfirm{"Show this dialog next time"};
    Gtk::Label m_lblStatus{"Loading..."};
    Gtk::Button m_btnSave{"Save"}, m_btnCancel{"Cancel"};
    Gtk::Menu m_popUrl, m_popFolder, m_popOptions;
    Gtk::MenuItem m_miCopyUrl, m_miOpenUrl, m_miAddFolderAfterCur, m_miAddFolder, m_miManageFolders;
    Gtk::SeparatorMenuItem m_miFolderSep;
    std::array<Gtk::CheckMenuItem, 4> m_miModes;
};
