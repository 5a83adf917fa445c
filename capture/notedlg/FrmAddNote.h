#pragma once

#include "capture/note/NoteEditor.h"
#include "capture/note/NoteSession.h"
#include "platform/ui/Action.h"
#include "platform/ui/HistoryCombo.h"
#include "platform/ui/PostedMessages.h"

#include <functional>
#include <gtkmm.h>
#include <memory>

class WebKitDocument;
typedef struct _WebKitWebView WebKitWebView;

// The note dialog (caption "Note"): the captured content in an embedded browser that edits like a
// small word processor, the address, folder, title and comments boxes, and Save / Cancel. What it
// decides lives in NoteSession; the editing commands in NoteEditor.
class TfrmAddNote : public Gtk::Window {
public:
    // The capture as the dialog object hands it; the window reads it and, on Save, writes the results
    // back.
    explicit TfrmAddNote(NoteRequest& request);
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
    Gtk::ComboBoxText& FontNameBox() { return m_cbFontName; }
    Gtk::ComboBoxText& FontSizeBox() { return m_cbFontSize; }
    Gtk::Toolbar& MainToolbar() { return m_tbarMain; }
    Gtk::Toolbar& FormatToolbar() { return m_tbarFormat; }
    WebKitDocument& Document() { return *m_document; }
    NoteEditor& Editor() { return m_editor; }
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
    void actChangeExecute(Ui::Action& action);
    void actEditExecute();
    void actMarkExecute();
    void actPrintExecute();
    void actCommentsExecute();
    void SetBrowseMode(bool browse);
    void UpdateDisplay();

    // The dialog's commands; their tool buttons and menu items show their state.
    Ui::Action actCut{{}, "Cut selection", "<Control>x", 1};
    Ui::Action actCopy{{}, "Copy selection", "<Control>c", 2};
    Ui::Action actPaste{{}, "Paste selection", "<Control>v", 3};
    Ui::Action actBold{{}, "Bold", {}, 4};
    Ui::Action actItalic{{}, "Italic", {}, 5};
    Ui::Action actUnderline{{}, "Underline", {}, 6};
    Ui::Action actAlLeft{{}, "Left align", {}, 7};
    Ui::Action actAlCenter{{}, "Center align", {}, 8};
    Ui::Action actAlRight{{}, "Right align", {}, 9};
    Ui::Action actMark{"Mark selection", "Mark selected text"};
    Ui::Action actEdit{"Edit note", "Enter edit mode", "<Control>e"};
    Ui::Action actPrint{"Print", {}, "<Control>p"};
    Ui::Action actSave{"Save", {}, "<Control>s"};
    Ui::Action actAddFolderAfterCur{"Add Folder"};
    Ui::Action actAddFolder{"Add Sub-Folder", "Click to add new folder", {}, 1};
    Ui::Action actManageFolders{"Manage folders..."};
    Ui::Action actCopyBaseURL{"Copy URL to clipboard", "Click to copy URL to clipboard"};
    Ui::Action actOpenURL{"Open URL"};
    Ui::Action actComments{{}, "Click to enter comments", "<Control>i"};
    Ui::Action actHelpIndex{"Help Index", {}, "F1"};
    Ui::Action actAbout{"About...", {}, "<Alt>F1"};

private:
    void FormCreate();
    void CreateToolbars();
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
    void actHelpIndexExecute();
    // Runs work from the main loop once the current event is done, unless the window is gone by then.
    void Defer(std::function<void()> work);
    void ScheduleUpdateDisplay();
    void PopupAt(Gtk::Menu& menu, Gtk::Button& button);
    bool LoadPage(const std::string& content);
    bool OnKey(GdkEventKey* event);

    NoteSession m_session;
    NoteRequest& m_request;
    NoteEditor m_editor;
    Ui::MessageQueue m_messages;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<WebKitDocument> m_document;
    std::string m_noteContent; // the note's body as last taken back from the editor
    int m_currentView = -1;    // 1 HTML, 2 Plain text, 3 Images only
    bool m_composedAppending = false;
    bool m_composing = false;
    bool m_cancelled = false;
    bool m_closing = false;
    std::string m_loadedTitle, m_loadedFolder;
    bool m_updatingDisplay = false; // the font boxes are being set from the selection
    bool m_displayUpdatePending = false;
    std::vector<sigc::connection> m_idle; // deferred work, dropped with the window
    Ui::ActionList m_actions;
    std::array<std::unique_ptr<Ui::Action>, 4> m_modeActions;

    Gtk::Box m_root{Gtk::ORIENTATION_VERTICAL};
    Gtk::Grid m_pnlMain;
    Gtk::Button m_btnUrl{"URL:"}, m_btnFolder{"Folder:"}, m_btnTitle{"Title:"};
    Ui::HistoryCombo m_cbxBaseURL;
    Gtk::ComboBoxText m_cbxFolders;
    Gtk::Entry m_edTitle;
    Gtk::Box m_dock{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box m_dockRow{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Toolbar m_tbarEdit, m_tbarMain, m_tbarFormat;
    Gtk::ComboBoxText m_cbView, m_cbFontName, m_cbFontSize;
    Gtk::ToolButton m_tbCut, m_tbCopy, m_tbPaste, m_tbPrint, m_tbMark;
    Gtk::ToggleToolButton m_tbEdit, m_tbBold, m_tbItalic, m_tbUnderline, m_tbLeft, m_tbCenter, m_tbRight;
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
