/*
 * Builds and lays out a non-modal progress window with a message, a bar and a Cancel button. The
 * constructor creates and shows the widgets; on_show moves them to their final places once the
 * button's themed size is known. Cancel, the close button and Escape each only set the cancelled
 * flag; the position is clamped to 0..max and shown as a fraction.
 */
#include "platform/ui/MySplshWnd.h"

#include "platform/ui/Artwork.h"

#include <algorithm>

TSplashForm::TSplashForm(const std::string& caption, const std::string& text)
{
    set_title(caption);
    set_position(Gtk::WIN_POS_CENTER);
    set_resizable(false);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    set_icon(Ui::Artwork::ProductIcon(48));

    m_img.set(Ui::Artwork::ProductIcon(32));
    m_lblCaption.set_text(text);
    m_lblCaption.set_line_wrap(true);
    m_lblCaption.set_xalign(0);
    m_lblCaption.set_yalign(0);
    m_btnCancel.set_can_default(true);
    // Only a flag is set; the running operation polls Cancelled and closes the window itself.
    m_btnCancel.signal_clicked().connect([this] { m_cancelled = true; });

    m_fixed.put(m_img, 8, 8);
    m_fixed.put(m_lblCaption, 64, 8);
    m_fixed.put(m_pbProgress, 64, 80);
    m_fixed.put(m_btnCancel, 312, 104);
    add(m_fixed);

    // Closing the window asks to stop, as "Cancel" does; the operation closes it.
    signal_delete_event().connect([this](GdkEventAny*) {
        m_cancelled = true;
        return true;
    });
    // Connected before the default handler, so Escape is seen first.
    signal_key_press_event().connect(sigc::mem_fun(*this, &TSplashForm::OnKeyPress), false);

    show_all();
    m_btnCancel.grab_default();
    m_btnCancel.grab_focus();
}

void TSplashForm::Layout()
{
    // The button keeps its place at the right edge with the size the theme gives it, and the
    // window grows around it; the message stays inside the window instead of running off its edge.
    m_btnCancel.set_size_request(75, 25);
    int minimum = 0, buttonWidth = 0, buttonHeight = 0;
    m_btnCancel.get_preferred_width(minimum, buttonWidth);
    m_btnCancel.get_preferred_height(minimum, buttonHeight);
    // With a 75-pixel button the button sits at x 277 and clientWidth is 360, so the label gets
    // min(344, 308) = 308 pixels.
    const int buttonLeft = 352 - buttonWidth;
    const int clientWidth = buttonLeft + buttonWidth + 8;

    m_img.set_size_request(32, 32);
    m_fixed.move(m_img, 8, 8);
    m_lblCaption.set_size_request(std::min(344, clientWidth - 44 - 8), 44);
    m_fixed.move(m_lblCaption, 44, 8);
    m_pbProgress.set_size_request(344, -1);
    m_fixed.move(m_pbProgress, 8, 56);
    m_fixed.move(m_btnCancel, buttonLeft, 81);
    m_fixed.set_size_request(clientWidth, buttonHeight + 89);
}

void TSplashForm::on_show()
{
    Layout();
    // Layout runs before the base class shows the window, so it appears already arranged.
    Gtk::Window::on_show();
}

void TSplashForm::SetMax(int max)
{
    m_max = std::max(0, max);
    // Lowering the maximum pulls the position down with it; a negative maximum becomes 0.
    m_position = std::min(m_position, m_max);
    ShowPosition();
}

void TSplashForm::Step()
{
    m_position = std::min(m_position + 1, m_max);
    ShowPosition();
}

void TSplashForm::Complete()
{
    m_position = m_max;
    ShowPosition();
}

void TSplashForm::ShowPosition()
{
    // A maximum of 0 shows an empty bar rather than dividing by zero.
    m_pbProgress.set_fraction(m_max > 0 ? double(m_position) / m_max : 0.0);
}

bool TSplashForm::OnKeyPress(GdkEventKey* event)
{
    if (event->keyval == GDK_KEY_Escape) {
        m_cancelled = true;
        return true;
    }
    return false;
}
