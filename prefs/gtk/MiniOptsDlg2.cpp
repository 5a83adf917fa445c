/*
 * Builds the small dialog listing the append modes and runs it modally, reading back which mode
 * row is selected when it closes.
 */
#include "prefs/gtk/MiniOptsDlg2.h"

#include "core/DebugM.h"
#include "platform/ui/ModalLoop.h"
#include "prefs/PrefsValues.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

TfrmMiniOptsDlg2::TfrmMiniOptsDlg2()
{
    set_title("Options");
    set_position(Gtk::WIN_POS_CENTER);
    set_resizable(false);
    set_border_width(6);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    box->set_border_width(4);
    auto* label = Gtk::make_managed<Gtk::Label>("Note processing _mode:", Gtk::ALIGN_START, Gtk::ALIGN_CENTER, true);
    label->set_mnemonic_widget(m_modes);
    // Rows are appended in mode order, so a row number is the mode's number.
    for (const auto& name : Prefs::AppendModeNames())
        m_modes.append(name);
    box->pack_start(*label, Gtk::PACK_SHRINK);
    box->pack_start(m_modes, Gtk::PACK_SHRINK);
    get_content_area()->pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
    box->show_all();
    add_button("_Close", Ui::mrOk)->set_can_default(true);
    set_default_response(Ui::mrOk);
}

int ShowMiniOptions(int mode, Gtk::Window* owner)
{
    try {
        TfrmMiniOptsDlg2 dialog;
        const int count = static_cast<int>(Prefs::AppendModeNames().size());
        // A stored mode outside the listed ones shows the first row selected.
        dialog.ModeBox().set_active(mode >= 0 && mode < count ? mode : 0);
        Ui::ModalLoop::Run(dialog, owner);
        const int chosen = dialog.ModeBox().get_active_row_number();
        // With no row selected, the mode given stays; the same happens on any exception below.
        return chosen >= 0 ? chosen : mode;
    } catch (...) {
        DebugM::Log("ShowMiniOptions");
        return mode;
    }
}
