/*
 * Keeps one command's caption, hint, shortcut and check, enabled and visible state, and pushes
 * every change to all widgets bound to it. Bind records a Binding per widget, connects the
 * widget's activate or clicked signal to Activated, and registers WidgetGone to drop the binding
 * when the widget is destroyed. Update sets widget state under the m_updating flag, so signals
 * raised by that setting are not taken as user activation. ActionList lets a window run actions
 * from their shortcuts.
 */
#include "platform/ui/Action.h"

#include <gtkmm/accellabel.h>
#include <gtkmm/button.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/toggletoolbutton.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace Ui {

Action::Action(std::string caption, std::string hint, std::string shortcut, int tag)
    : m_caption(std::move(caption)), m_hint(std::move(hint)), m_tag(tag)
{
    // The shortcut is parsed here rather than in the initializer list so that m_key and m_mods are
    // filled the same way as by a later SetShortcut.
    SetShortcut(std::move(shortcut));
}

Action::~Action()
{
    // Disconnecting and removing each destroy callback stops widgets that outlive the action from
    // calling back into a freed Action.
    for (auto& binding : m_bindings) {
        binding->activated.disconnect();
        binding->widget->remove_destroy_notify_callback(binding.get());
    }
}

void Action::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    UpdateAll();
}

void Action::SetHint(std::string hint)
{
    m_hint = std::move(hint);
    UpdateAll();
}

void Action::SetShortcut(std::string shortcut)
{
    m_shortcut = std::move(shortcut);
    // The key is cleared first, so an empty shortcut leaves the action with no key and
    // MatchesShortcut refuses every event.
    m_key = 0;
    m_mods = GdkModifierType(0);
    if (!m_shortcut.empty())
        gtk_accelerator_parse(m_shortcut.c_str(), &m_key, &m_mods);
    UpdateAll();
}

void Action::SetChecked(bool checked)
{
    m_checked = checked;
    UpdateAll();
}

void Action::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    UpdateAll();
}

void Action::SetVisible(bool visible)
{
    m_visible = visible;
    UpdateAll();
}

bool Action::Execute()
{
    if (!m_enabled || !m_visible)
        return false;
    // The check mark flips before the handler runs, so the handler reads the new state through
    // Checked.
    if (m_autoCheck)
        SetChecked(!m_checked);
    m_execute.emit();
    return true;
}

// Converts the "&" mnemonic syntax to GTK's "_" syntax. "Save && &Exit_x" becomes "Save &
// _Exit__x": "&&" collapses to "&", a single "&" becomes "_", and a literal "_" is doubled so it
// is not read as a mnemonic.
std::string Action::GtkLabel() const
{
    std::string label;
    label.reserve(m_caption.size() + 4);
    for (std::size_t i = 0; i < m_caption.size(); ++i) {
        const char c = m_caption[i];
        if (c == '&') {
            if (i + 1 < m_caption.size() && m_caption[i + 1] == '&') {
                label += '&';
                ++i;
            } else {
                label += '_';
            }
        } else if (c == '_') {
            label += "__";
        } else {
            label += c;
        }
    }
    return label;
}

bool Action::MatchesShortcut(const GdkEventKey* event) const
{
    if (m_key == 0 || !event)
        return false;
    // Masking with the default modifier mask ignores Caps Lock and Num Lock. Lowering both keyvals
    // means "<Control>s" matches Ctrl+S typed with Caps Lock on (keyval 'S'). With Shift held, the
    // modifiers differ and the match fails.
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    return gdk_keyval_to_lower(event->keyval) == gdk_keyval_to_lower(m_key) && mods == guint(m_mods);
}

void Action::Bind(Gtk::MenuItem& item)
{
    AddBinding(item, Kind::MenuItem);
    // AddBinding has just pushed this widget's Binding, so back() is the one to receive the
    // connection.
    m_bindings.back()->activated = item.signal_activate().connect(sigc::mem_fun(*this, &Action::Activated));
}

void Action::Bind(Gtk::ToolButton& button)
{
    AddBinding(button, Kind::ToolButton);
    m_bindings.back()->activated = button.signal_clicked().connect(sigc::mem_fun(*this, &Action::Activated));
}

void Action::Bind(Gtk::Button& button)
{
    AddBinding(button, Kind::Button);
    m_bindings.back()->activated = button.signal_clicked().connect(sigc::mem_fun(*this, &Action::Activated));
}

void Action::Unbind(Gtk::Widget& widget)
{
    auto it = std::find_if(m_bindings.begin(), m_bindings.end(), [&](auto& b) { return b->widget == &widget; });
    if (it == m_bindings.end())
        return;
    (*it)->activated.disconnect();
    widget.remove_destroy_notify_callback(it->get());
    m_bindings.erase(it);
}

void Action::AddBinding(Gtk::Widget& widget, Kind kind)
{
    // Unbinding first means binding the same widget twice leaves one Binding and one connection.
    Unbind(widget);
    m_bindings.push_back(std::make_unique<Binding>(Binding{this, &widget, kind, {}}));
    // The Binding's address is the callback data. WidgetGone reaches the owning action through its
    // action field.
    widget.add_destroy_notify_callback(m_bindings.back().get(), &Action::WidgetGone);
    Update(*m_bindings.back());
}

// Called when a bound widget is destroyed. Erasing the matching unique_ptr frees the Binding.
void* Action::WidgetGone(void* data)
{
    auto* binding = static_cast<Binding*>(data);
    auto& bindings = binding->action->m_bindings;
    bindings.erase(std::remove_if(bindings.begin(), bindings.end(), [&](auto& b) { return b.get() == binding; }),
                   bindings.end());
    return nullptr;
}

void Action::Update(const Binding& binding)
{
    // The previous flag is saved and restored, so a nested Update does not clear it early.
    const bool updating = m_updating;
    m_updating = true;
    Gtk::Widget& widget = *binding.widget;
    widget.set_sensitive(m_enabled);
    widget.set_visible(m_visible);
    if (m_hint.empty())
        widget.set_has_tooltip(false);
    else
        widget.set_tooltip_text(m_hint);
    switch (binding.kind) {
    case Kind::MenuItem: {
        auto& item = static_cast<Gtk::MenuItem&>(widget);
        item.set_use_underline(true);
        item.set_label(GtkLabel());
        // The shortcut text appears only when the item's child is an AccelLabel.
        if (auto* label = dynamic_cast<Gtk::AccelLabel*>(item.get_child()))
            label->set_accel(m_key, Gdk::ModifierType(m_mods));
        // Setting the check state here can raise the item's signals. The m_updating flag makes
        // Activated ignore them.
        if (auto* check = dynamic_cast<Gtk::CheckMenuItem*>(&item))
            check->set_active(m_checked);
        break;
    }
    case Kind::ToolButton: {
        auto& button = static_cast<Gtk::ToolButton&>(widget);
        button.set_use_underline(true);
        button.set_label(GtkLabel());
        if (auto* toggle = dynamic_cast<Gtk::ToggleToolButton*>(&button))
            toggle->set_active(m_checked);
        break;
    }
    case Kind::Button: {
        auto& button = static_cast<Gtk::Button&>(widget);
        button.set_use_underline(true);
        button.set_label(GtkLabel());
        break;
    }
    }
    m_updating = updating;
}

void Action::UpdateAll()
{
    for (auto& binding : m_bindings)
        Update(*binding);
}

void Action::Activated()
{
    // Signals raised while Update is setting widget state are not user activation and must not run
    // the handler.
    if (m_updating)
        return;
    Execute();
    // A check item flips itself when clicked; it shows the action's state, whatever the handler did.
    UpdateAll();
}

void ActionList::AttachTo(Gtk::Window& window)
{
    // With after=false, shortcut handling runs before the window's default key processing.
    window.signal_key_press_event().connect([this](GdkEventKey* event) { return HandleKey(event); }, false);
}

bool ActionList::HandleKey(const GdkEventKey* event)
{
    // Actions are tried in the order they were added, and the first match wins. Its Execute result
    // becomes the handler's return value.
    for (Action* action : m_actions)
        if (action->MatchesShortcut(event) && action->Enabled() && action->Visible())
            return action->Execute();
    return false;
}

} // namespace Ui
