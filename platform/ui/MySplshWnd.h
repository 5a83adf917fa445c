#pragma once

#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>

#include <string>

// The progress window of the long operations (folder report, search): a message, a progress bar
// and "Cancel". It is not modal: the operation keeps running and calls Ui::ProcessMessages between
// its steps, so the window repaints and a click on "Cancel" sets the cancelled flag it checks.
class TSplashForm : public Gtk::Window {
public:
    // Creates the window centred on the screen and shows it.
    TSplashForm(const std::string& caption, const std::string& text);

    void SetMax(int max);
    int Max() const { return m_max; }
    int Position() const { return m_position; }
    // One step further; the bar stops at its maximum.
    void Step();
    // Position = maximum.
    void Complete();
    bool Cancelled() const { return m_cancelled; }

    std::string Text() const { return m_lblCaption.get_text(); }
    Gtk::Button& CancelButton() { return m_btnCancel; }
    Gtk::ProgressBar& ProgressBar() { return m_pbProgress; }

protected:
    void on_show() override;

private:
    void Layout();
    void ShowPosition();
    bool OnKeyPress(GdkEventKey* event);

    Gtk::Fixed m_fixed;
    Gtk::Image m_img;
    Gtk::Label m_lblCaption;
    Gtk::ProgressBar m_pbProgress;
    Gtk::Button m_btnCancel{"Cancel"};
    int m_max = 100;
    int m_position = 0;
    bool m_cancelled = false;
};
