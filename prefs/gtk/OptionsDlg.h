#pragma once

#include "platform/ui/ColorCombo.h"
#include "prefs/PrefsValues.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/notebook.h>
#include <gtkmm/spinbutton.h>

#include <string>
#include <vector>

// The preferences dialog: five pages over the shared settings, saved on OK. "Change..." puts the
// auto-processing mode into the settings object at once (saved by the next save of the settings).
class TfrmOptions : public Gtk::Dialog {
public:
    TfrmOptions();

    // Opens on page (numbers outside 0 to 4 open "General"); true when closed with OK and saved.
    bool ShowModal(int page, Gtk::Window* owner = nullptr);

    // The controls, for tests and pictures.
    Gtk::Notebook& Pages() { return m_pages; }
    Gtk::Entry& FolderEntry() { return m_folder; }
    Gtk::Button& BrowseButton() { return m_browse; }
    Gtk::Button& ChangeButton() { return m_change; }
    Gtk::Button& OkButton() { return *m_ok; }
    Gtk::CheckButton& ShowInNewWindowCheck() { return m_showInNewWindow; }
    Gtk::CheckButton& SaveImagesCheck() { return m_saveImages; }
    Gtk::ComboBoxText& NoteTemplateBox() { return m_noteTemplates; }
    Gtk::ComboBoxText& ReportTemplateBox() { return m_reportTemplates; }
    Gtk::ComboBoxText& SortRuleBox() { return m_sortRule; }
    Gtk::SpinButton& MaxRecentSpin() { return m_maxRecent; }
    Gtk::Entry& EmailEntry() { return m_fromEmail; }
    Gtk::Entry& NameEntry() { return m_fromName; }
    Ui::ColorCombo& MarkBgColorBox() { return m_markBgColor; }
    Ui::ColorCombo& MarkColorBox() { return m_markColor; }

    // What the controls hold now.
    Prefs::Values Collected() const;

private:
    void FormCreate();
    Gtk::Widget& GeneralPage();
    Gtk::Widget& NotesPage();
    Gtk::Widget& ViewPage();
    Gtk::Widget& EMailPage();
    Gtk::Widget& MarkerPage();
    void Button3Click();
    void btnConfirmSaveDlgClick();
    // OK: checks the store folder, copies the controls into the settings and saves them; false keeps
    // the dialog open.
    bool Button1Click();

    Gtk::Notebook m_pages;
    Gtk::Button* m_ok = nullptr;
    Gtk::Entry m_folder;
    Gtk::Button m_browse{"_Browse...", true};
    Gtk::CheckButton m_saveImages{"Save _images", true};
    Gtk::CheckButton m_confirmDelNote{"Confirm _note delete", true};
    Gtk::CheckButton m_confirmDelFolder{"Confirm _folder delete", true};
    Gtk::SpinButton m_maxRecent;
    Gtk::CheckButton m_showOnClick{"Show note in browser on a single mouse click"};
    Gtk::CheckButton m_showInNewWindow{"Show notes in new window"};
    Gtk::CheckButton m_showHints{"Show hints"};
    Gtk::CheckButton cbSetEditMode{"\"Edit mode\" is always \"on\""};
    Gtk::Button m_change{"C_hange...", true};
    std::vector<std::string> m_noteNames, m_reportNames;
    Gtk::ComboBoxText m_noteTemplates, m_reportTemplates;
    Gtk::ComboBoxText m_sortRule;
    Gtk::CheckButton m_inversed{"inversed"};
    Gtk::CheckButton m_sendAsAttach{"Send as an attached file"};
    Gtk::Entry m_fromEmail, m_fromName;
    Gtk::CheckButton m_includeInfo{"Include note information into e-mail body"};
    Ui::ColorCombo m_markBgColor, m_markColor;
    Gtk::CheckButton m_markSelection{"Mark saved selection in the browser"};
};
