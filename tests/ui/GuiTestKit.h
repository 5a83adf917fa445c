#pragma once

#include <gdk/gdk.h>
#include <gtkmm/treepath.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class TreeView;
class Widget;
class Window;
} // namespace Gtk

// Drives real windows from the main loop, the way a user would: steps run one after the other from
// timeouts, so each sees the window as the previous one left it (also inside a nested modal loop).
namespace GuiTestKit {

// Brings GTK up on an X server of the process's own (Xvfb), so tests running side by side do not
// take the keyboard focus from each other; with VELLUMRY_SHARED_DISPLAY set, or without Xvfb, on
// $DISPLAY. True when GTK is up; GUI tests assert it.
bool Init();

// Runs the steps in order, each from a timeout once the previous one returned, from whatever loop is
// running. Start returns at once. A watchdog ends every modal loop (with cancel) and hides every
// window when the steps have not all run after the time-out, and records that in TimedOut().
class Script {
public:
    explicit Script(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~Script();
    Script& Then(std::function<void()> step);
    // A step that waits (polling) until ready() is true, then runs step.
    Script& When(std::function<bool()> ready, std::function<void()> step = {});
    void Start();
    bool Done() const { return m_next >= m_steps.size(); }
    bool TimedOut() const { return m_timedOut; }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> run;
    };
    void ScheduleNext();
    bool Tick();
    bool Watchdog();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    std::chrono::milliseconds m_timeout;
    bool m_timedOut = false;
    sigc::connection m_tick;
    sigc::connection m_watchdog;
};

// Iterates the main loop until ready() holds or the time-out passes; false on time-out.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Lets pending events (drawing, idle work) run.
void Flush();

// Runs xdotool with args (on the display of this process, at most 20 s); its output, trimmed.
std::string Xdotool(const std::string& args);
// Waits for the shown window with exactly this title and gives it the keyboard; its id, or empty
// when none came. For windows of other processes.
std::string WindowNamed(const std::string& title);

// A key press and release as the keyboard would send them to the widget's window.
void SendKey(Gtk::Widget& widget, guint keyval, guint modifiers = 0);
// A mouse button press (and release) at x, y of the widget's own window.
void SendClick(Gtk::Widget& widget, double x, double y, guint button = 1);
// A right click on the row of the tree at path.
void RightClickRow(Gtk::TreeView& tree, const Gtk::TreePath& path);
// Whether the row is laid out where a click would hit it (rows just expanded get their place only
// when the tree is next drawn).
bool RowReady(Gtk::TreeView& tree, const Gtk::TreePath& path);

// The first widget below root (root included) of type T for which match holds.
template <class T> T* Find(Gtk::Widget& root, const std::function<bool(T&)>& match = {});
// The button, tool button or menu item below root whose label (mnemonic marks removed) is label.
Gtk::Widget* FindByLabel(Gtk::Widget& root, const std::string& label);
// Every descendant of root, depth first.
std::vector<Gtk::Widget*> Descendants(Gtk::Widget& root);

template <class T> T* Find(Gtk::Widget& root, const std::function<bool(T&)>& match)
{
    for (Gtk::Widget* widget : Descendants(root))
        if (auto* typed = dynamic_cast<T*>(widget); typed && (!match || match(*typed)))
            return typed;
    return nullptr;
}

} // namespace GuiTestKit
