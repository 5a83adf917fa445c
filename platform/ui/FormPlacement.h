#pragma once

#include <sigc++/connection.h>

#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace Ui {

// A window's position, size and state kept in the registry of the current user, under
// key + "\" + section, as the values "Left", "Top", "Width", "Height" (the normal, unmaximised
// geometry) and "ShowCmd" (1 normal, 2 minimised, 3 maximised).
class FormPlacement {
public:
    // key is a path below the current user's root ("Quorvik\Vellumry\Vellumry Browser").
    explicit FormPlacement(std::string key, std::string section = "Form Placement");
    ~FormPlacement();
    FormPlacement(const FormPlacement&) = delete;
    FormPlacement& operator=(const FormPlacement&) = delete;

    // Applies what was stored; a window stored off every monitor keeps its own position. False
    // when nothing usable was stored (the window is then left as it is).
    bool Restore(Gtk::Window& window);
    // Follows the window's normal geometry from now on, so Save stores it also while maximised.
    void Track(Gtk::Window& window);
    void Save(Gtk::Window& window);

    std::string KeyPath() const { return m_key + "\\" + m_section; }

private:
    void Remember(Gtk::Window& window);

    std::string m_key;
    std::string m_section;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    bool m_known = false;
    bool m_maximized = false;
    bool m_minimized = false;
    std::vector<sigc::connection> m_connections;
};

} // namespace Ui
