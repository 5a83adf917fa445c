/*
 * Shows a note's comments in a word-wrapped memo and turns the memo's text back into CR LF-ended
 * lines. Execute loads the memo through LinesOf, runs the modal loop, then rebuilds the result
 * with TextOf. Any failure is logged and the comments passed in come back unchanged.
 */
#include "capture/notedlg/FrmCommentsDlg.h"

#include "core/DebugM.h"
#include "core/ReportUtilsStore.h"
#include "core/ReportUtilsText.h"
#include "platform/ui/ModalLoop.h"

TfrmCommentsDlg::TfrmCommentsDlg()
{
    set_title("Comments");
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);
    set_default_size(360, 240);
    m_memComments.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // There is no horizontal scrollbar because word wrapping keeps every line within the width;
    // the vertical one is always shown.
    m_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    m_scroller.set_shadow_type(Gtk::SHADOW_IN);
    m_scroller.set_size_request(340, 180);
    m_scroller.add(m_memComments);
    get_content_area()->set_border_width(6);
    get_content_area()->pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);
    // The dialog owns the button; the pointer is kept only so OkButton can return it.
    m_btnOk = add_button("OK", Ui::mrOk);
    set_default_response(Ui::mrOk);
    get_content_area()->show_all();
}

std::vector<std::string> TfrmCommentsDlg::LinesOf(const std::string& comments)
{
    auto lines = ReportUtils::SplitLines(comments);
    // Only the blank lines at the end go: {"a", "", "b", ""} becomes {"a", "", "b"}.
    while (!lines.empty() && ReportUtils::IsBlank(lines.back()))
        lines.pop_back();
    return lines;
}

std::string TfrmCommentsDlg::TextOf(const std::vector<std::string>& lines)
{
    std::string text;
    // {"a", "b"} gives "a\r\nb\r\n"; an empty list gives an empty string.
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

std::string TfrmCommentsDlg::Execute(const std::string& comments, Gtk::Window* owner)
{
    try {
        std::string shown;
        for (const auto& line : LinesOf(comments))
            shown += line + "\n";
        // The last "\n" is dropped so the memo does not open with an empty last line: {"a", "b"}
        // is shown as "a\nb".
        if (!shown.empty())
            shown.pop_back();
        m_memComments.get_buffer()->set_text(shown);
        m_memComments.grab_focus();
        Ui::ModalLoop::Run(*this, owner);
        // OK, Escape and the window's close button all keep what was typed.
        return TextOf(ReportUtils::SplitLines(m_memComments.get_buffer()->get_text().raw()));
    } catch (...) {
        DebugM::Log("TfrmAddNote.actCommentsExecute");
        return comments;
    }
}
