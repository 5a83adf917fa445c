/*
 * Answers every message box in one of three ways. While a MessageBoxScript is alive, it takes
 * replies queued in shared static state. Otherwise it uses the dialog function registered by the
 * GTK start-up. When none is registered or that function returns 0, it writes a line to stderr and
 * answers with the default button. All three ways take the button list and the default button from
 * the same flag bits, so they agree on them.
 */
#include "platform/MessageBox.h"
#include "platform/MessageBoxDialog.h"

#include <deque>
#include <iostream>
#include <mutex>
#include <stdexcept>

namespace {

// A single process-wide instance guarded by mutex; the script's constructor and destructor set
// active and empty both queues.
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

// Set by the GTK start-up (Ui::InitGtk).
MessageBoxDialog::Show g_dialog = nullptr;

int Headless(const std::string& text, const std::string& caption, unsigned flags)
{
    const int result = MessageBoxDefaultButton(flags);
    std::string buttons;
    for (int id : MessageBoxButtons(flags)) {
        const std::string label = MessageBoxDialog::ButtonLabel(id, false);
        // The default button is shown in brackets, so MB_YESNO | MB_DEFBUTTON2 prints Yes [No].
        buttons += (buttons.empty() ? "" : " ") + (id == result ? "[" + label + "]" : label);
    }
    std::cerr << "Message box (no display) \"" << caption << "\": " << text << "\n  buttons: " << buttons
              << "; answered " << MessageBoxDialog::ButtonLabel(result, false) << std::endl;
    return result;
}

} // namespace

namespace MessageBoxDialog {

void Register(Show show)
{
    g_dialog = show;
}

std::string ButtonLabel(int id, bool mnemonic)
{
    const char* label = "";
    switch (id) {
    case IDOK:
        label = "_OK";
        break;
    case IDCANCEL:
        label = "_Cancel";
        break;
    case IDABORT:
        label = "_Abort";
        break;
    case IDRETRY:
        label = "_Retry";
        break;
    case IDIGNORE:
        label = "_Ignore";
        break;
    case IDYES:
        label = "_Yes";
        break;
    case IDNO:
        label = "_No";
        break;
    }
    // Skipping the first character drops the mnemonic underscore; an unknown id keeps the empty
    // label instead of stepping past it.
    return mnemonic || !*label ? label : label + 1;
}

} // namespace MessageBoxDialog

std::vector<int> MessageBoxButtons(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    }
    // MB_OK, and any type value from 6 to 15, gives a lone OK.
    return {IDOK};
}

int MessageBoxDefaultButton(unsigned flags)
{
    const std::vector<int> buttons = MessageBoxButtons(flags);
    // The default-button nibble is an index into the button list. MB_YESNO | MB_DEFBUTTON3 gives
    // index 2, which is beyond its two buttons, so IDYES is returned.
    const std::size_t index = (flags & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    {
        ScriptState& script = Script();
        std::lock_guard lock(script.mutex);
        // The block ends before any dialog runs, so the mutex is not held across a modal loop.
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
    // A registered dialog that returns 0 could not show the box, so the box falls through to
    // stderr.
    if (g_dialog)
        if (const int result = g_dialog(owner, text, caption, flags))
            return result;
    return Headless(text, caption, flags);
}

MessageBoxScript::MessageBoxScript()
{
    ScriptState& script = Script();
    std::lock_guard lock(script.mutex);
    // Only one script may exist at a time, since a second one would share and clear the same
    // queues.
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
