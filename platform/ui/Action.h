#pragma once

#include <gdk/gdk.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class MenuItem;
class ToolButton;
class Widget;
class Window;
} // namespace Gtk

namespace Ui {

// One command of a window, shown by any number of menu items, tool buttons and buttons. Whatever
// changes on the action (caption, hint, enabled, visible, checked) shows at once on every widget
// bound to it, and activating any of them runs Execute.
class Action {
public:
    // caption: "&" marks the mnemonic ("&Open"), "&&" is a literal ampersand. shortcut: a GTK
    // accelerator such as "<Control>s" or "Delete" (empty for none).
    explicit Action(std::string caption = {}, std::string hint = {}, std::string shortcut = {}, int tag = 0);
    ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string caption);
    const std::string& Hint() const { return m_hint; }
    void SetHint(std::string hint);
    const std::string& Shortcut() const { return m_shortcut; }
    void SetShortcut(std::string shortcut);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Executing flips the check mark first (menu items that switch a setting).
    bool AutoCheck() const { return m_autoCheck; }
    void SetAutoCheck(bool autoCheck) { m_autoCheck = autoCheck; }

    // What the action does; connect the window's handler (actSaveExecute, ...).
    sigc::signal<void>& signal_execute() { return m_execute; }
    // Runs the handler; does nothing while the action is disabled or hidden. True when it ran.
    bool Execute();

    // The caption as GTK shows it: "_" marks the mnemonic.
    std::string GtkLabel() const;
    // True when the key event is this action's shortcut.
    bool MatchesShortcut(const GdkEventKey* event) const;

    // The widget takes caption, hint, state and shortcut label from the action from now on; a
    // widget destroyed first unbinds itself.
    void Bind(Gtk::MenuItem& item);
    void Bind(Gtk::ToolButton& button);
    void Bind(Gtk::Button& button);
    void Unbind(Gtk::Widget& widget);
    std::size_t BoundCount() const { return m_bindings.size(); }

private:
    enum class Kind { MenuItem, ToolButton, Button };
    struct Binding {
        Action* action;
        Gtk::Widget* widget;
        Kind kind;
        sigc::connection activated;
    };

    void AddBinding(Gtk::Widget& widget, Kind kind);
    void Update(const Binding& binding);
    void UpdateAll();
    void Activated();
    static void* WidgetGone(void* data);

    std::string m_caption;
    std::string m_hint;
    std::string m_shortcut;
    guint m_key = 0;
    GdkModifierType m_mods = GdkModifierType(0);
    int m_tag = 0;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_autoCheck = false;
    bool m_updating = false; // widget state being set from the action, not by the user
    sigc::signal<void> m_execute;
    std::vector<std::unique_ptr<Binding>> m_bindings;
};

// The actions of one window: their shortcuts work anywhere in it, before the focused control sees
// the key, as long as the action is enabled and visible.
class ActionList {
public:
    void Add(Action& action) { m_actions.push_back(&action); }
    const std::vector<Action*>& Actions() const { return m_actions; }
    void AttachTo(Gtk::Window& window);
    // Runs the first action whose shortcut this is; true when one ran.
    bool HandleKey(const GdkEventKey* event);

private:
    std::vector<Action*> m_actions;
};

} // namespace Ui
