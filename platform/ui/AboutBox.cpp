/*
 * Shows the About window: a borderless splash-type window, centred and kept off the taskbar,
 * holding one drawing area that Artwork paints at 325 × 325. A mouse click, Return or keypad Enter
 * ends the modal loop with OK, and Escape ends it with Cancel. ShowAbout runs that loop and
 * reports whether it ended with OK.
 */
#include "platform/ui/AboutBox.h"

#include "platform/ui/Artwork.h"
#include "platform/ui/ModalLoop.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

namespace Ui {
namespace {

constexpr int AboutSize = 325;

class TfrmAbout : public Gtk::Window {
public:
    TfrmAbout()
    {
        set_title("About " + Artwork::ProductName());
        set_decorated(false);
        set_resizable(false);
        set_position(Gtk::WIN_POS_CENTER);
        set_type_hint(Gdk::WINDOW_TYPE_HINT_SPLASHSCREEN);
        set_skip_taskbar_hint(true);
        m_picture.set_size_request(AboutSize, AboutSize);
        // Returning true tells GTK the drawing is complete, so the area's default drawing does not
        // run over the picture.
        m_picture.signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
            Artwork::DrawAbout(cr, AboutSize, AboutSize);
            return true;
        });
        add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
        // Adding the button and key masks above is what lets this undecorated window receive these
        // events at all.
        signal_button_press_event().connect([this](GdkEventButton*) { return ModalLoop::End(*this, mrOk); });
        signal_key_press_event().connect(
            [this](GdkEventKey* event) {
                if (event->keyval == GDK_KEY_Escape)
                    return ModalLoop::End(*this, mrCancel);
                if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)
                    return ModalLoop::End(*this, mrOk);
                return false;
            },
            false);
        add(m_picture);
        m_picture.show();
    }

private:
    Gtk::DrawingArea m_picture;
};

} // namespace

bool ShowAbout(Gtk::Window* owner)
{
    // The window lives on the stack, so it exists only for the length of the modal loop.
    TfrmAbout about;
    return ModalLoop::Run(about, owner) == mrOk;
}

} // namespace Ui
