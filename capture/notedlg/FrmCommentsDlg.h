#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

// The comments dialog (caption "Comments"): the note's comments in a roomy memo. However it is
// closed, what the memo holds becomes the comments.
class TfrmCommentsDlg : public Gtk::Dialog {
public:
    TfrmCommentsDlg();

    // Shows the dialog modally over owner with the comments; returns the memo's text, one line after
    // another, each ended by CR LF.
    std::string Execute(const std::string& comments, Gtk::Window* owner);

    Gtk::TextView& Memo() { return m_memComments; }
    Gtk::Button& OkButton() { return *m_btnOk; }

    // The memo's lines for the comments: split at every line break, blank lines at the end dropped.
    static std::vector<std::string> LinesOf(const std::string& comments);
    // The comments for the memo's lines: each line followed by CR LF.
    static std::string TextOf(const std::vector<std::string>& lines);

private:
    Gtk::ScrolledWindow m_scroller;
    Gtk::TextView m_memComments;
    Gtk::Button* m_btnOk = nullptr;
};
