#pragma once

#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <string>

// The "URL" dialog of "Open source URL": the note's source address, read-only, and the choice of
// where to open it. Run it with Ui::ModalLoop::Run: mrYes a new window, mrNo (also Escape) the same
// window, mrCancel nothing.
class TfrmOpenURL : public Gtk::Dialog {
public:
    explicit TfrmOpenURL(const std::string& url);

    Gtk::Entry& URLBox() { return m_url; }
    Gtk::Button* NewWindowButton() { return m_newWindow; }
    Gtk::Button* OpenButton() { return m_open; }

protected:
    bool on_key_press_event(GdkEventKey* event) override;

private:
    Gtk::Label m_label{"URL:", Gtk::ALIGN_START};
    Gtk::Entry m_url;
    Gtk::Button* m_newWindow = nullptr;
    Gtk::Button* m_open = nullptr;
};
