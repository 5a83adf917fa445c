#include "MessageBoxDialog.h"

#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>

namespace {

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

int RunDialog(GtkWindow* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    if (!gtk_init_check(nullptr, nullptr))
        return 0;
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
        Gtk::Button* button = dialog.add_button(MessageBoxDialog::ButtonLabel(id, true), id);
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

// The build makes every program that links this library keep this symbol (-u), so the object is
// taken from the archive and its initialisation, the registration, runs before main.
extern "C" {
extern const bool VellumryMessageBoxGtk;
const bool VellumryMessageBoxGtk = (MessageBoxDialog::Register(RunDialog), true);
}
