#pragma once

#include <sigc++/connection.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace Ui {

// The private messages windows post to themselves, so that the call that triggered the work (a drop,
// a menu, a combo box) returns before the work starts. The numbers are the ones callers know.
inline constexpr unsigned WM_USER = 0x0400;
// Note dialog: compose and show the page (AddHtmlCode); wParam = the view + 1, 0 for the first display.
inline constexpr unsigned MsgNoteCompose = WM_USER + 1; // 1025
// Note dialog: start loading (DoLoad2).
inline constexpr unsigned MsgNoteLoad = WM_USER + 2; // 1026
// Toolbar band: report of the default folder (DoMakeReport).
inline constexpr unsigned MsgBandShowDefFolder = WM_USER + 98; // 1122
// Toolbar band: capture the dropped data (DoDrop).
inline constexpr unsigned MsgBandDrop = WM_USER + 99; // 1123
// Notes tree: handle a drop (DoDrop); wParam, lParam = the drop point in tree coordinates.
inline constexpr unsigned MsgTreeDrop = WM_USER + 152; // 1176
// Report wizard: make the report (OnMakeReportMsg); the same number in another window.
inline constexpr unsigned MsgWizardMakeReport = WM_USER + 152; // 1176

// The posted-message queue of one window. Post returns at once; the handlers run in posting order
// from the main loop (also from a nested modal loop or ProcessMessages). A message posted while
// handlers run waits for the next pass. Destroying the queue (with its window) drops what is
// pending, also from inside a handler. Main thread only.
class MessageQueue {
public:
    using Handler = std::function<void(std::intptr_t wParam, std::intptr_t lParam)>;

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Handlers catch their own failures; a message without a handler is dropped.
    void Handle(unsigned message, Handler handler);
    void Post(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    std::size_t Pending() const { return m_pending.size(); }
    bool IsPending(unsigned message) const;
    void Clear();

private:
    struct Posted {
        unsigned message;
        std::intptr_t wParam;
        std::intptr_t lParam;
    };

    bool Drain();

    std::map<unsigned, Handler> m_handlers;
    std::deque<Posted> m_pending;
    sigc::connection m_idle;
    std::shared_ptr<bool> m_alive;
};

} // namespace Ui
