#include "platform/ui/MessageBoxGtk.h"

#include "platform/MessageBoxDialog.h"
#include "platform/ui/ModalLoop.h"

#include <gtkmm/messagedialog.h>

#include <algorithm>

namespace {

Gtk::MessageType DialogType(unsigned flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        return Gtk::MESSAGE_ERROR;
    case MB_ICONQUESTION:
        return Gtk::MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION:
        return Gtk::MESSAGE_WARNING;
    case MB_ICONASTERISK:
        return Gtk::MESSAGE_INFO;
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

} // namespace

namespace Ui {

int ShowMessageBoxDialog(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags)
{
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
        Gtk::Button* button = dialog.add_button(MessageBoxDialog::ButtonLabel(id, true), id);
        if (id == defaultId)
            defaultButton = button;
    }
    const int closeResult = CloseResult(flags);
    dialog.set_deletable(closeResult != 0);
    // Escape and the window manager's close both arrive as a delete event: a box that has no way
    // out but its buttons stays.
    dialog.signal_delete_event().connect([closeResult](GdkEventAny*) { return closeResult == 0; }, false);
    dialog.set_default_response(defaultId);
    if (defaultButton)
        defaultButton->grab_focus();
    if (flags & (MB_SYSTEMMODAL | MB_TOPMOST))
        dialog.set_keep_above(true);

    const std::vector<int> buttons = MessageBoxButtons(flags);
    for (;;) {
        const int result = ModalLoop::Run(dialog);
        // A button answers; anything else was the box being closed (or hidden from outside).
        if (std::find(buttons.begin(), buttons.end(), result) != buttons.end())
            return result;
        if (closeResult != 0)
            return closeResult;
    }
}

} // namespace Ui
