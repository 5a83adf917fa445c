#pragma once

#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>

namespace Gtk {
class Window;
}

// The small "Options" dialog: how successive captures are appended to the last note.
class TfrmMiniOptsDlg2 : public Gtk::Dialog {
public:
    TfrmMiniOptsDlg2();
    Gtk::ComboBoxText& ModeBox() { return m_modes; }

private:
    Gtk::ComboBoxText m_modes;
};

// Shows the small dialog on mode; the mode selected when it closes, whichever way it closed.
int ShowMiniOptions(int mode, Gtk::Window* owner = nullptr);
