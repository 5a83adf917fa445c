#pragma once

#include <gtkmm/combobox.h>
#include <gtkmm/liststore.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ui {

// A colour as the settings store it: 0x00BBGGRR.
using TColor = std::int32_t;

struct NamedColor {
    const char* name;
    TColor color;
};

// The sixteen named colours, in the order the list shows them.
const std::vector<NamedColor>& NamedColors();

// A colour list: the named colours with their swatches, the current colour as an extra entry when
// it has no name, and "Custom..." last, which opens the colour chooser.
class ColorCombo : public Gtk::ComboBox {
public:
    ColorCombo();

    TColor Color() const { return m_color; }
    // Shows color without announcing it; signal_color_changed tells of the user's choices.
    void SetColor(TColor color);
    sigc::signal<void>& signal_color_changed() { return m_colorChanged; }

    // The text of the entry showing color ("Yellow", or "#RRGGBB" for an unnamed colour).
    static std::string ColorName(TColor color);

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> name;
        Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> swatch;
        Gtk::TreeModelColumn<int> color;
        Gtk::TreeModelColumn<bool> chooser;
        Columns()
        {
            add(name);
            add(swatch);
            add(color);
            add(chooser);
        }
    };

    void Rebuild();
    void Changed();
    void ChooseCustom();

    Columns m_columns;
    Glib::RefPtr<Gtk::ListStore> m_store;
    TColor m_color = 0;
    bool m_filling = false;
    sigc::signal<void> m_colorChanged;
};

} // namespace Ui
