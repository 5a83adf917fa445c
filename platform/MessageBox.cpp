#include "MessageBox.h"

#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>

#include <deque>
#include <iostream>
#include <mutex>
#include <stdexcept>

namespace {

struct ScriptState {
    std::mutex mutex;
    bool active = false;
    std::deque<int> answers;
    std::vector<MessageBoxScript::Shown> shown;
};

ScriptState& Script()
{
    static ScriptState state;
    return state;
}

// The label of a button, with its mnemonic mark for the dialog or plain for text output.
std::string ButtonLabel(int id, bool mnemonic)
{
    const char* label = "";
    switch (id) {
    case IDOK: label = "_OK"; break;
    case IDCANCEL: label = "_Cancel"; break;
    case IDABORT: label = "_Abort"; break;
    case IDRETRY: label = "_Retry"; break;
    case IDIGNORE: label = "_Ignore"; break;
    case IDYES: label = "_Yes"; break;
    case IDNO: label = "_No"; break;
    }
    return mnemonic || !*label ? label : label + 1;
}

Gtk::MessageType DialogType(unsigned flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return Gtk::MESSAGE_ERROR;
    case MB_ICONQUESTION: return Gtk::MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION: return Gtk::MESSAGE_WARNING;
    case MB_ICONASTERISK: return Gtk::MESSAGE_INFO;
    }
    return Gtk::MESSAGE_OTHER;
}

// What closing the box without a button means: Cancel when there is one, OK for a lone OK,
// nothing (the box stays) otherwise.
int CloseResult(unsigned flags)
{
    const std::vector<int> buttons = MessageBoxButtons(flags);
    for (int id : buttons)
        if (id == IDCANCEL)
            return IDCANCEL;
    if (buttons.size() == 1)
        return buttons.front();
    return 0;
}

std::string ValidUtf8(const std::string& text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

int Headless(const std::string& text, const std::string& caption, unsigned flags)
{
    const int result = MessageBoxDefaultButton(flags);
    std::string buttons;
    for (int id : MessageBoxButtons(flags)) {
        const std::string label = ButtonLabel(id, false);
        buttons += (buttons.empty() ? "" : " ") + (id == result ? "[" + label + "]" : label);
    }
    std::cerr << "Message box (no display) \"" << caption << "\": " << text << "\n  buttons: " << buttons
              << "; answered " << ButtonLabel(result, false) << std::endl;
    return result;
}

int RunDialog(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    Gtk::Main::init_gtkmm_internals();
    Gtk::MessageDialog dialog(ValidUtf8(text), false, DialogType(flags), Gtk::BUTTONS_NONE, true);
    dialog.set_title(ValidUtf8(caption));
    if (owner) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog.gobj()), owner);
        dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    } else {
        dialog.set_position(Gtk::WIN_POS_CENTER);
    }
    const int defaultId = MessageBoxDefaultButton(flags);
    Gtk::Widget* defaultButton = nullptr;
    for (int id : MessageBoxButtons(flags)) {
        Gtk::Button* button = dialog.add_button(ButtonLabel(id, true), id);
        if (id == defaultId)
            defaultButton = button;
    }
    const int closeResult = CloseResult(flags);
    dialog.set_deletable(closeResult != 0);
    dialog.set_default_response(defaultId);
    if (defaultButton)
        defaultButton->grab_focus();
    if (flags & (MB_SYSTEMMODAL | MB_TOPMOST))
        dialog.set_keep_above(true);

    for (;;) {
        const int response = dialog.run();
        if (response > 0)
            return response;
        if (closeResult != 0)
            return closeResult;
        // Escape or the window manager tried to close a box that has no way out but its buttons.
    }
}

} // namespace

std::vector<int> MessageBoxButtons(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    }
    return {IDOK};
}

int MessageBoxDefaultButton(unsigned flags)
{
    const std::vector<int> buttons = MessageBoxButtons(flags);
    const std::size_t index = (flags & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    {
        ScriptState& script = Script();
        std::lock_guard lock(script.mutex);
        if (script.active) {
            MessageBoxScript::Shown box{text, caption, flags, owner, MessageBoxDefaultButton(flags), false};
            if (!script.answers.empty()) {
                box.result = script.answers.front();
                box.answered = true;
                script.answers.pop_front();
            }
            script.shown.push_back(box);
            return box.result;
        }
    }
    if (!gtk_init_check(nullptr, nullptr))
        return Headless(text, caption, flags);
    return RunDialog(owner, text, caption, flags);
}

MessageBoxScript::MessageBoxScript()
{
    ScriptState& script = Script();
    std::lock_guard lock(script.mutex);
    if (script.active)
        throw std::logic_error("a MessageBoxScript is already active");
    script.active = true;
    script.answers.clear();
    script.shown.clear();
}

MessageBoxScript::~MessageBoxScript()
{
    ScriptState& script = Script();
    std::lock_guard lock(script.mutex);
    script.active = false;
    script.answers.clear();
    script.shown.clear();
}

void MessageBoxScript::Answer(int reply)
{
    ScriptState& script = Script();
    std::lock_guard lock(script.mutex);
    script.answers.push_back(reply);
}

void MessageBoxScript::Answer(std::initializer_list<int> replies)
{
    for (int reply : replies)
        Answer(reply);
}

std::vector<MessageBoxScript::Shown> MessageBoxScript::Boxes() const
{
    ScriptState& script = Script();
    std::lock_guard lock(script.mutex);
    return script.shown;
}

std::size_t MessageBoxScript::Pending() const
{
    ScriptState& script = Script();
    std::lock_guard lock(script.mutex);
    return script.answers.size();
}
