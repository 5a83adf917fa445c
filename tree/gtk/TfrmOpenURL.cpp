#include "tree/gtk/TfrmOpenURL.h"

#include "platform/ui/ModalLoop.h"

#include <gdk/gdkkeysyms.h>

TfrmOpenURL::TfrmOpenURL(const std::string& url)
{
    set_title("URL");
    set_position(Gtk::WIN_POS_CENTER);
    set_resizable(false);
    set_modal(true);
    m_url.set_text(url);
    m_url.set_editable(false);
    m_url.set_has_frame(false);
    m_url.set_width_chars(60);
    // A borderless box in the colour of the dialog, its text still selectable for copying.
    m_url.get_style_context()->add_class("flat");
    auto* area = get_content_area();
    area->set_spacing(4);
    area->set_border_width(8);
    area->pack_start(m_label, Gtk::PACK_SHRINK);
    area->pack_start(m_url, Gtk::PACK_SHRINK);
    m_newWindow = add_button("Open in _new window", Ui::mrYes);
    m_open = add_button("_Open", Ui::mrNo);
    add_button("_Cancel", Ui::mrCancel);
    for (Gtk::Button* button : {m_newWindow, m_open})
        button->set_use_underline(true);
    set_default_response(Ui::mrYes);
    m_newWindow->grab_default();
    show_all_children();
    m_newWindow->grab_focus();
}

bool TfrmOpenURL::on_key_press_event(GdkEventKey* event)
{
    // Escape is the "Open" button's key here, not Cancel's.
    if (event->keyval == GDK_KEY_Escape) {
        response(Ui::mrNo);
        return true;
    }
    return Gtk::Dialog::on_key_press_event(event);
}
