/*
 * Stores and reapplies a window's normal position, size and show state under a registry key of the
 * current user. Restore validates the stored values before touching the window and seeds the
 * remembered geometry; Track keeps that geometry current from configure events while the window is
 * neither maximised nor minimised; Save writes the remembered values. Without Track, Save takes
 * the geometry from the window at the moment it is called.
 */
#include "platform/ui/FormPlacement.h"

#include "platform/Registry.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/window.h>

namespace Ui {
namespace {

constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;
constexpr int MaxExtent = 32000;

// True when the rectangle overlaps at least one monitor. Edges that only touch count as apart:
// left 1920 with width 800 is apart from a monitor spanning x 0 to 1920.
bool OnSomeMonitor(Gtk::Window& window, int left, int top, int width, int height)
{
    Glib::RefPtr<Gdk::Display> display = window.get_display();
    if (!display)
        return false;
    for (int i = 0; i < display->get_n_monitors(); ++i) {
        Gdk::Rectangle area;
        display->get_monitor(i)->get_geometry(area);
        const bool apart = left + width <= area.get_x() || left >= area.get_x() + area.get_width() ||
                           top + height <= area.get_y() || top >= area.get_y() + area.get_height();
        if (!apart)
            return true;
    }
    return false;
}

} // namespace

FormPlacement::FormPlacement(std::string key, std::string section)
    : m_key(std::move(key)), m_section(std::move(section))
{
}

FormPlacement::~FormPlacement()
{
    for (auto& connection : m_connections)
        connection.disconnect();
}

bool FormPlacement::Restore(Gtk::Window& window)
{
    TRegistry reg(Hive::CurrentUser);
    if (!reg.OpenKeyReadOnly(KeyPath()))
        return false;
    // All four values must exist as DWords; otherwise nothing is applied and the window keeps its
    // own geometry.
    for (const char* name : {"Left", "Top", "Width", "Height"})
        if (reg.GetDataType(name) != RegDataType::DWord)
            return false;
    const int left = reg.ReadInteger("Left");
    const int top = reg.ReadInteger("Top");
    const int width = reg.ReadInteger("Width");
    const int height = reg.ReadInteger("Height");
    if (width <= 0 || height <= 0 || width > MaxExtent || height > MaxExtent)
        return false;
    const int showCmd = reg.GetDataType("ShowCmd") == RegDataType::DWord ? reg.ReadInteger("ShowCmd") : ShowNormal;

    // Resizing happens before maximising, so the stored normal size stays what the window returns
    // to.
    window.resize(width, height);
    if (OnSomeMonitor(window, left, top, width, height))
        window.move(left, top);
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    // Marks the restored values as known, so a Save with no later configure event still writes
    // them back.
    m_known = true;
    if (showCmd == ShowMaximized)
        window.maximize();
    else if (showCmd == ShowMinimized)
        window.iconify();
    return true;
}

void FormPlacement::Track(Gtk::Window& window)
{
    // Connected before the default handlers and returning false, so GTK still handles the event;
    // the destructor disconnects these, as they capture this and the window.
    m_connections.push_back(window.signal_configure_event().connect(
        [this, &window](GdkEventConfigure*) {
            Remember(window);
            return false;
        },
        false));
    m_connections.push_back(window.signal_window_state_event().connect(
        [this](GdkEventWindowState* event) {
            m_maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
            m_minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
            return false;
        },
        false));
}

void FormPlacement::Remember(Gtk::Window& window)
{
    // Geometry is only taken from a shown, normal window, so a maximised window keeps its earlier
    // normal size.
    if (m_maximized || m_minimized || !window.get_realized())
        return;
    window.get_position(m_left, m_top);
    window.get_size(m_width, m_height);
    m_known = true;
}

void FormPlacement::Save(Gtk::Window& window)
{
    // Without Track nothing has followed the window, so its state is read now; the minimised flag
    // stays false in that case.
    if (m_connections.empty()) {
        m_maximized = window.is_maximized();
        Remember(window);
    }
    if (!m_known) {
        // Nothing was ever recorded: only the current size is taken, and the position stays 0,0.
        window.get_size(m_width, m_height);
        m_known = true;
    }
    TRegistry reg(Hive::CurrentUser);
    if (!reg.OpenKey(KeyPath(), true))
        return;
    reg.WriteInteger("Left", m_left);
    reg.WriteInteger("Top", m_top);
    reg.WriteInteger("Width", m_width);
    reg.WriteInteger("Height", m_height);
    reg.WriteInteger("ShowCmd", m_maximized ? ShowMaximized : m_minimized ? ShowMinimized : ShowNormal);
}

} // namespace Ui
