/*
 * Runs windows modally through nested GLib main loops. Each Run pushes a stack-allocated Frame
 * onto a shared stack; delete, hide, dialog responses, End, EndAll and the window's destruction
 * all go through Finish, which records the first result and quits that frame's loop. After the
 * loop, Run undoes its signal hooks, restores the window unless it was destroyed, pops the frame
 * and runs the actions queued by AfterClose.
 */
#include "platform/ui/ModalLoop.h"

#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <vector>

namespace Ui::ModalLoop {
namespace {

struct Frame {
    Gtk::Window* window = nullptr;
    Glib::RefPtr<Glib::MainLoop> loop;
    int result = mrNone;
    bool ended = false;
    bool windowGone = false;
    // Actions queued while this frame was innermost, run once the frame is off the stack.
    std::vector<std::function<void()>> afterClose;
};

std::vector<Frame*>& Frames()
{
    static std::vector<Frame*> frames;
    return frames;
}

Frame* FrameOf(const Gtk::Window& window)
{
    for (Frame* frame : Frames())
        if (frame->window == &window && !frame->windowGone)
            return frame;
    return nullptr;
}

// Only the first ending counts; later ones, such as the hide Run itself causes, keep the earlier
// result.
void Finish(Frame& frame, int result)
{
    if (frame.ended)
        return;
    frame.ended = true;
    frame.result = result;
    if (frame.loop)
        frame.loop->quit();
}

void* WindowGone(void* data)
{
    auto* frame = static_cast<Frame*>(data);
    // Set so that Run does not touch the destroyed window, and FrameOf and Innermost skip it.
    frame->windowGone = true;
    Finish(*frame, mrCancel);
    return nullptr;
}

} // namespace

int ResultOf(int response)
{
    switch (response) {
    case Gtk::RESPONSE_OK:
    case Gtk::RESPONSE_ACCEPT:
    case Gtk::RESPONSE_APPLY:
        return mrOk;
    case Gtk::RESPONSE_YES:
        return mrYes;
    case Gtk::RESPONSE_NO:
        return mrNo;
    case Gtk::RESPONSE_CANCEL:
    case Gtk::RESPONSE_CLOSE:
    case Gtk::RESPONSE_DELETE_EVENT:
    case Gtk::RESPONSE_REJECT:
    case Gtk::RESPONSE_NONE:
        return mrCancel;
    }
    // Non-negative ids are taken as mr* values already; other negative GTK ids become mrCancel.
    return response >= 0 ? response : mrCancel;
}

int Run(Gtk::Window& window, Gtk::Window* owner)
{
    if (FrameOf(window))
        return mrNone;

    Frame frame;
    frame.window = &window;
    frame.loop = Glib::MainLoop::create(false);
    Frames().push_back(&frame);
    // If the window is destroyed during the loop, WindowGone ends this frame as cancelled.
    window.add_destroy_notify_callback(&frame, &WindowGone);

    std::vector<sigc::connection> connections;
    connections.push_back(window.signal_delete_event().connect(
        [&frame](GdkEventAny*) {
            Finish(frame, mrCancel);
            // Returning true keeps the window from being destroyed; closing only ends the run.
            return true;
        },
        false));
    connections.push_back(window.signal_hide().connect([&frame] { Finish(frame, mrCancel); }));
    if (auto* dialog = dynamic_cast<Gtk::Dialog*>(&window))
        connections.push_back(
            dialog->signal_response().connect([&frame](int response) { Finish(frame, ResultOf(response)); }));

    const bool wasModal = window.get_modal();
    if (owner && owner != &window)
        window.set_transient_for(*owner);
    window.set_modal(true);
    window.show();
    window.present();
    // A handler run by show or present may already have ended the frame, and then no loop is
    // entered.
    if (!frame.ended)
        frame.loop->run();

    for (auto& connection : connections)
        connection.disconnect();
    if (!frame.windowGone) {
        window.remove_destroy_notify_callback(&frame);
        window.hide();
        window.set_modal(wasModal);
    }
    auto& frames = Frames();
    // The frame is removed before the actions run, so an AfterClose call inside them goes to the
    // outer frame, or runs at once when none is left.
    frames.erase(std::find(frames.begin(), frames.end(), &frame));
    for (auto& action : frame.afterClose)
        action();
    return frame.result;
}

bool End(Gtk::Window& window, int result)
{
    Frame* frame = FrameOf(window);
    if (!frame)
        return false;
    Finish(*frame, result);
    return true;
}

void EndAll(int result)
{
    // Each loop is only told to quit; the innermost Run returns first, because the outer loops are
    // further down the call stack.
    for (Frame* frame : Frames())
        Finish(*frame, result);
}

bool IsRunning(const Gtk::Window& window)
{
    return FrameOf(window) != nullptr;
}

int Depth()
{
    return static_cast<int>(Frames().size());
}

Gtk::Window* Innermost()
{
    auto& frames = Frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (!(*it)->windowGone)
            return (*it)->window;
    return nullptr;
}

void AfterClose(std::function<void()> action)
{
    auto& frames = Frames();
    if (frames.empty())
        action();
    else
        frames.back()->afterClose.push_back(std::move(action));
}

} // namespace Ui::ModalLoop
