#pragma once

#include "platform/ui/HistoryCombo.h"
#include "search/SearchDlgSettings.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <string>

// The search dialog: asks for the keywords and options of a note search and remembers them. The
// owner runs it modally (Ui::ModalLoop::Run), reads the choices after OK, and frees it; the dialog
// saves its settings when it is destroyed, whichever way it closed.
class TfrmSearchDlg : public Gtk::Dialog {
public:
    TfrmSearchDlg();
    ~TfrmSearchDlg() override;

    std::string Keywords() const;
    bool IgnoreCase() const;
    int SearchPlace() const; // item index of the place list (NoteSearch::Place)
    bool AllWords() const;   // "all words" chosen
    int MaxResults() const;  // hit limit of "Max results"

    // The controls, for the owner's tests.
    Ui::HistoryCombo& KeywordsBox() { return m_keywords; }
    Gtk::ComboBoxText& PlaceBox() { return m_place; }
    Gtk::ComboBoxText& LogicBox() { return m_logic; }
    Gtk::ComboBoxText& MaxResultsBox() { return m_maxResults; }
    Gtk::CheckButton& IgnoreCaseBox() { return m_ignoreCase; }

private:
    TSearchDlgSettings m_settings;
    Gtk::Grid m_grid;
    Gtk::Label m_keywordsLabel{"Keywords:"};
    Ui::HistoryCombo m_keywords;
    Gtk::ComboBoxText m_place;
    Gtk::ComboBoxText m_logic;
    Gtk::CheckButton m_ignoreCase{"Ignore case"};
    Gtk::Label m_maxResultsLabel{"Max results"};
    Gtk::ComboBoxText m_maxResults;
    // Never shown and never ticked: its state is only saved.
    Gtk::CheckButton m_searchIE{"Search in Internet Explorer cached pages"};
};
