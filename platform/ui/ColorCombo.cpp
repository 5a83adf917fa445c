/*
 * A combo box listing the named colours, plus the current colour when it has no name, and a final
 * "Custom..." row. Each row carries a swatch, a name, a colour and a chooser flag. SetColor and
 * the custom dialog both rebuild the list. Changed reports a new choice through the colour-changed
 * signal, and choosing the chooser row opens a colour dialog from an idle callback. TColor keeps
 * red in its low byte and blue in bits 16 to 23.
 */
#include "platform/ui/ColorCombo.h"

#include "platform/ui/ModalLoop.h"

#include <glibmm/main.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/colorchooserdialog.h>

#include <algorithm>
#include <cstdio>

namespace Ui {
namespace {

constexpr int SwatchWidth = 24;
constexpr int SwatchHeight = 14;

// Pixbuf fill takes 0xRRGGBBAA, so the channels are reordered from TColor. TColor 0x0000FF becomes
// 0xFF0000FF. The inner sub-pixbuf leaves a one-pixel black frame.
Glib::RefPtr<Gdk::Pixbuf> Swatch(TColor color)
{
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, SwatchWidth, SwatchHeight);
    pixbuf->fill(0x000000ff); // the frame
    auto inner = Gdk::Pixbuf::create_subpixbuf(pixbuf, 1, 1, SwatchWidth - 2, SwatchHeight - 2);
    const guint32 r = color & 0xff, g = (color >> 8) & 0xff, b = (color >> 16) & 0xff;
    inner->fill((r << 24) | (g << 16) | (b << 8) | 0xff);
    return pixbuf;
}

const NamedColor* FindNamed(TColor color)
{
    const auto& named = NamedColors();
    auto it = std::find_if(named.begin(), named.end(), [&](const NamedColor& c) { return c.color == color; });
    return it == named.end() ? nullptr : &*it;
}

} // namespace

const std::vector<NamedColor>& NamedColors()
{
    // Values are in TColor order, red in the low byte, which is why "Red" is 0x0000FF.
    static const std::vector<NamedColor> colors = {
        {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
        {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
    };
    return colors;
}

std::string ColorCombo::ColorName(TColor color)
{
    // Only the low 24 bits count. Any high byte is dropped before the lookup and formatting.
    color &= 0xFFFFFF;
    if (const NamedColor* named = FindNamed(color))
        return named->name;
    char text[8];
    // Printed red first: 0x336699 becomes "#996633".
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff);
    return text;
}

ColorCombo::ColorCombo()
{
    m_store = Gtk::ListStore::create(m_columns);
    set_model(m_store);
    auto* swatch = Gtk::make_managed<Gtk::CellRendererPixbuf>();
    pack_start(*swatch, false);
    add_attribute(*swatch, "pixbuf", m_columns.swatch);
    auto* text = Gtk::make_managed<Gtk::CellRendererText>();
    pack_start(*text, true);
    add_attribute(*text, "text", m_columns.name);
    signal_changed().connect(sigc::mem_fun(*this, &ColorCombo::Changed));
    Rebuild();
}

void ColorCombo::SetColor(TColor color)
{
    m_color = color & 0xFFFFFF;
    Rebuild();
}

void ColorCombo::Rebuild()
{
    // m_filling makes Changed ignore the signals that clear, append and set_active raise while the
    // list is refilled.
    m_filling = true;
    m_store->clear();
    Gtk::TreeModel::iterator active;
    auto add = [&](const std::string& name, TColor color, bool chooser) {
        Gtk::TreeModel::Row row = *m_store->append();
        row[m_columns.name] = name;
        row[m_columns.color] = color;
        row[m_columns.chooser] = chooser;
        if (!chooser)
            row[m_columns.swatch] = Swatch(color);
        if (!chooser && color == m_color && !active)
            active = row;
    };
    for (const NamedColor& named : NamedColors())
        add(named.name, named.color, false);
    // A colour with no name gets its own row, so the current colour always has a row to select.
    if (!FindNamed(m_color))
        add(ColorName(m_color), m_color, false);
    // The chooser row has no swatch, and its colour value is never read.
    add("Custom...", 0, true);
    set_active(active);
    m_filling = false;
}

void ColorCombo::Changed()
{
    if (m_filling)
        return;
    Gtk::TreeModel::iterator it = get_active();
    if (!it)
        return;
    if ((*it)[m_columns.chooser]) {
        // Idle: the popup is still closing while "changed" runs.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ColorCombo::ChooseCustom));
        return;
    }
    const TColor color = (*it)[m_columns.color];
    // Re-selecting the current colour emits nothing.
    if (color != m_color) {
        m_color = color;
        m_colorChanged.emit();
    }
}

void ColorCombo::ChooseCustom()
{
    Gtk::ColorChooserDialog dialog("Color");
    if (auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel()))
        dialog.set_transient_for(*toplevel);
    Gdk::RGBA rgba;
    // Each 8-bit channel maps to 16 bits by ×257, so 0xFF becomes 65535. Dividing by 257 below
    // maps it back.
    rgba.set_rgba_u((m_color & 0xff) * 257, ((m_color >> 8) & 0xff) * 257, ((m_color >> 16) & 0xff) * 257);
    dialog.set_rgba(rgba);
    dialog.set_use_alpha(false);
    if (ModalLoop::Run(dialog) == mrOk) {
        const Gdk::RGBA chosen = dialog.get_rgba();
        const TColor color = TColor((chosen.get_red_u() / 257) | ((chosen.get_green_u() / 257) << 8) |
                                    ((chosen.get_blue_u() / 257) << 16));
        if (color != m_color) {
            m_color = color;
            Rebuild();
            m_colorChanged.emit();
            return;
        }
    }
    // After Cancel or an unchanged choice, rebuilding selects the current colour again instead of
    // leaving "Custom..." selected.
    Rebuild(); // back on the colour that was chosen before
}

} // namespace Ui
