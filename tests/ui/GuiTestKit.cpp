#include "GuiTestKit.h"

#include "platform/ui/ModalLoop.h"
#include "platform/ui/Ui.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Fontconfig keeps its caches until exit, and GLib what it allocates while it is loaded;
// LeakSanitizer would report them in every test that opens a window.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:_dl_init\n";
}

// Whole stacks, so an allocation made while a library is loaded is seen as such.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace GuiTestKit {
namespace {

constexpr int StepDelayMs = 15;

GdkDevice* Keyboard()
{
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

GdkDevice* Pointer()
{
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

std::string WithoutMnemonic(const std::string& label)
{
    std::string plain;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '_' && i + 1 < label.size() && label[i + 1] != '_')
            continue;
        if (label[i] == '_' && i + 1 < label.size())
            ++i;
        plain += label[i];
    }
    return plain;
}

void CollectDescendants(Gtk::Widget& widget, std::vector<Gtk::Widget*>& out)
{
    out.push_back(&widget);
    if (auto* menuItem = dynamic_cast<Gtk::MenuItem*>(&widget))
        if (Gtk::Menu* submenu = menuItem->get_submenu())
            CollectDescendants(*submenu, out);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children())
            CollectDescendants(*child, out);
}

void SendButtonEvent(GdkWindow* window, GdkEventType type, double x, double y, guint button)
{
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    gdk_event_set_device(event, Pointer());
    gint rootX = 0, rootY = 0;
    gdk_window_get_root_coords(window, int(x), int(y), &rootX, &rootY);
    event->button.x_root = rootX;
    event->button.y_root = rootY;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

} // namespace

namespace {

// Starts an X server of this process's own and names it in display. The whole test run shares one
// display, and GUI tests running side by side would take the keyboard focus from each other's
// windows (a name being edited ends when its window loses the focus). False when none could start.
bool StartPrivateDisplay(std::string& display)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Gone with the test, however it ends; stopped no earlier, since GTK may still talk to it
        // while the process exits.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(ready[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        const std::string fd = std::to_string(ready[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid < 0) {
        ::close(ready[0]);
        return false;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 10000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(ready[0]);
    if (number.empty()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    display = ":" + number;
    return true;
}

} // namespace

bool Init()
{
    static std::string display;
    static const bool privateDisplay = [] {
        return std::getenv("VELLUMRY_SHARED_DISPLAY") == nullptr && StartPrivateDisplay(display);
    }();
    // Again for every test: each finds the environment as it was before the first one, and the
    // programs a test starts (xdotool, xclip) must reach the same server as GTK.
    if (privateDisplay) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("XAUTHORITY");
    }
    return Ui::InitGtk();
}

Script::Script(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

Script::~Script()
{
    m_tick.disconnect();
    m_watchdog.disconnect();
}

Script& Script::Then(std::function<void()> step)
{
    m_steps.push_back({{}, std::move(step)});
    return *this;
}

Script& Script::When(std::function<bool()> ready, std::function<void()> step)
{
    m_steps.push_back({std::move(ready), std::move(step)});
    return *this;
}

void Script::Start()
{
    m_watchdog.disconnect();
    m_watchdog = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Script::Watchdog), int(m_timeout.count()));
    ScheduleNext();
}

void Script::ScheduleNext()
{
    m_tick.disconnect();
    m_tick = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Script::Tick), StepDelayMs);
}

// Also after the last step: a window that the steps should have closed and did not is closed here.
bool Script::Watchdog()
{
    m_tick.disconnect();
    const auto toplevels = Gtk::Window::list_toplevels();
    const bool windowsLeft = Ui::ModalLoop::Depth() > 0 ||
                             std::any_of(toplevels.begin(), toplevels.end(), [](auto* w) { return w->get_visible(); });
    if (Done() && !windowsLeft)
        return false;
    m_timedOut = true;
    Ui::ModalLoop::EndAll(Ui::mrCancel);
    // Windows run by another module's modal loop (a library loaded through COM) end when hidden.
    for (Gtk::Window* window : toplevels)
        if (window->get_visible())
            window->hide();
    return false;
}

bool Script::Tick()
{
    if (Done())
        return false;
    Step& step = m_steps[m_next];
    if (step.ready && !step.ready())
        return true; // poll again
    ++m_next;
    // The step may open a nested loop; the next one must be able to run from inside it.
    ScheduleNext();
    if (step.run)
        step.run();
    return false;
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Ui::ProcessMessages(2);
    }
    return true;
}

std::string Xdotool(const std::string& args)
{
    std::string output;
    if (FILE* pipe = ::popen(("timeout 20 xdotool " + args + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

std::string WindowNamed(const std::string& title)
{
    const std::string id = Xdotool("search --sync --onlyvisible --name '^" + title + "$'");
    const std::string first = id.substr(0, id.find('\n'));
    if (!first.empty())
        Xdotool("windowfocus --sync " + first);
    return first;
}

void Flush()
{
    for (int i = 0; i < 5; ++i)
        Ui::ProcessMessages(5);
}

void SendKey(Gtk::Widget& widget, guint keyval, guint modifiers)
{
    Gtk::Widget* toplevel = widget.get_toplevel();
    GdkWindow* window = toplevel->get_window() ? toplevel->get_window()->gobj() : nullptr;
    if (!window)
        return;
    guint16 keycode = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0)
        keycode = guint16(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = modifiers;
        event->key.hardware_keycode = keycode;
        gdk_event_set_device(event, Keyboard());
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

void SendClick(Gtk::Widget& widget, double x, double y, guint button)
{
    Glib::RefPtr<Gdk::Window> window = widget.get_window();
    if (!window)
        return;
    SendButtonEvent(window->gobj(), GDK_BUTTON_PRESS, x, y, button);
    SendButtonEvent(window->gobj(), GDK_BUTTON_RELEASE, x, y, button);
}

void RightClickRow(Gtk::TreeView& tree, const Gtk::TreePath& path)
{
    Gdk::Rectangle cell;
    tree.get_cell_area(path, *tree.get_column(0), cell);
    Glib::RefPtr<Gdk::Window> bin = tree.get_bin_window();
    if (!bin)
        return;
    const double x = cell.get_x() + 2.0 + cell.get_width() / 2.0;
    const double y = cell.get_y() + cell.get_height() / 2.0;
    SendButtonEvent(bin->gobj(), GDK_BUTTON_PRESS, x, y, 3);
    SendButtonEvent(bin->gobj(), GDK_BUTTON_RELEASE, x, y, 3);
}

bool RowReady(Gtk::TreeView& tree, const Gtk::TreePath& path)
{
    if (path.empty() || !tree.get_bin_window())
        return false;
    Gdk::Rectangle cell;
    tree.get_cell_area(path, *tree.get_column(0), cell);
    if (cell.get_height() <= 0)
        return false;
    Gtk::TreePath hit;
    Gtk::TreeViewColumn* column = nullptr;
    int cellX = 0, cellY = 0;
    return tree.get_path_at_pos(cell.get_x() + 2 + cell.get_width() / 2, cell.get_y() + cell.get_height() / 2, hit,
                                column, cellX, cellY) &&
           hit == path;
}

std::vector<Gtk::Widget*> Descendants(Gtk::Widget& root)
{
    std::vector<Gtk::Widget*> out;
    CollectDescendants(root, out);
    return out;
}

Gtk::Widget* FindByLabel(Gtk::Widget& root, const std::string& label)
{
    for (Gtk::Widget* widget : Descendants(root)) {
        std::string text;
        if (auto* tool = dynamic_cast<Gtk::ToolButton*>(widget))
            text = tool->get_label();
        else if (auto* item = dynamic_cast<Gtk::MenuItem*>(widget))
            text = item->get_label();
        else if (auto* button = dynamic_cast<Gtk::Button*>(widget))
            text = button->get_label();
        else
            continue;
        if (WithoutMnemonic(text) == label)
            return widget;
    }
    return nullptr;
}

} // namespace GuiTestKit
