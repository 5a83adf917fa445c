/*
 * Builds the search dialog from the saved settings: it fills the lists, lays the controls out on a
 * grid and adds the two response buttons. The accessors read the live controls, and the destructor
 * writes their state back into the settings and saves it.
 */
#include "search/SearchDlg.h"

#include "core/DebugM.h"
#include "platform/ui/ModalLoop.h"

#include <gtkmm/entry.h>

TfrmSearchDlg::TfrmSearchDlg()
{
    set_title("Search");
    set_position(Gtk::WIN_POS_CENTER);
    set_resizable(false);
    set_border_width(8);

    // Settings are loaded first because the keyword history, the list indices and the check box
    // below are all set from them, and the indices only after the items are appended.
    m_settings.Load();
    m_keywords.Fill(m_settings.Keywords, TSearchDlgSettings::OpeningClearEntry);
    m_keywords.SetClearing(TSearchDlgSettings::ClearEntry);
    for (const auto& item : TSearchDlgSettings::PlaceItems())
        m_place.append(item);
    for (const auto& item : TSearchDlgSettings::LogicItems())
        m_logic.append(item);
    for (const auto& item : TSearchDlgSettings::MaxResultsItems())
        m_maxResults.append(item);
    m_ignoreCase.set_active(m_settings.IgnoreCase);
    m_place.set_active(m_settings.SearchPlaceMode);
    m_logic.set_active(m_settings.SearchLogic);
    m_maxResults.set_active(m_settings.MaxResultsIndex);

    m_keywordsLabel.set_halign(Gtk::ALIGN_START);
    m_keywordsLabel.set_mnemonic_widget(m_keywords);
    m_keywords.set_hexpand(true);
    m_keywords.set_size_request(360, -1);
    if (Gtk::Entry* entry = m_keywords.get_entry())
        entry->set_activates_default(true); // Enter closes with OK
    m_maxResultsLabel.set_halign(Gtk::ALIGN_END);
    m_grid.set_row_spacing(6);
    m_grid.set_column_spacing(8);
    m_grid.attach(m_keywordsLabel, 0, 0, 3, 1);
    m_grid.attach(m_keywords, 0, 1, 3, 1);
    m_grid.attach(m_place, 0, 2, 3, 1);
    m_grid.attach(m_logic, 0, 3, 1, 1);
    m_grid.attach(m_maxResultsLabel, 1, 3, 1, 1);
    m_grid.attach(m_maxResults, 2, 3, 1, 1);
    m_grid.attach(m_ignoreCase, 0, 4, 3, 1);
    get_content_area()->pack_start(m_grid, Gtk::PACK_EXPAND_WIDGET);
    m_grid.show_all();

    add_button("Cancel", Ui::mrCancel);
    // set_can_default lets Start become the window's default widget, which set_default_response
    // then makes it; the entry's activates-default setting relies on this.
    add_button("Start", Ui::mrOk)->set_can_default(true);
    set_default_response(Ui::mrOk);
    m_keywords.grab_focus();
}

// Runs before the members are destroyed, so the controls can still be read here. Any exception is
// only logged, since one escaping a destructor would end the program.
TfrmSearchDlg::~TfrmSearchDlg()
{
    try {
        m_settings.IgnoreCase = m_ignoreCase.get_active();
        m_settings.MaxResultsIndex = m_maxResults.get_active_row_number();
        m_settings.SearchPlaceMode = m_place.get_active_row_number();
        m_settings.SearchLogic = m_logic.get_active_row_number();
        // Nothing in this code ticks m_searchIE, so false is passed for it.
        m_settings.Save(m_keywords.Earlier(), m_keywords.Text(), m_searchIE.get_active());
    } catch (...) {
        DebugM::Log("TfrmSearchDlg.FormDestroy");
    }
}

std::string TfrmSearchDlg::Keywords() const
{
    return m_keywords.Text();
}

bool TfrmSearchDlg::IgnoreCase() const
{
    return m_ignoreCase.get_active();
}

int TfrmSearchDlg::SearchPlace() const
{
    return m_place.get_active_row_number();
}

bool TfrmSearchDlg::AllWords() const
{
    return TSearchDlgSettings::AllWords(m_logic.get_active_row_number());
}

int TfrmSearchDlg::MaxResults() const
{
    return TSearchDlgSettings::MaxResults(m_maxResults.get_active_row_number());
}
