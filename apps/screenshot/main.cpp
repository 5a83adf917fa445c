// Shows one window of the system with sample data and saves a picture of it: the way to look at a
// dialog without a desktop (scripts/screenshot runs it under Xvfb in a private home).
#include "apps/screenshot/Screens.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Ui.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <webkit2/webkit2.h>

namespace Screens {
namespace {

std::vector<Entry>& Registry()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

void Register(Entry entry)
{
    Registry().push_back(std::move(entry));
}

const std::vector<Entry>& All()
{
    auto& entries = Registry();
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

} // namespace Screens

namespace {

using Clock = std::chrono::steady_clock;

// The window to take: the innermost modal one, else the last shown top-level window.
Gtk::Window* Target()
{
    if (Gtk::Window* modal = Ui::ModalLoop::Innermost())
        return modal->get_mapped() ? modal : nullptr;
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->get_mapped() && window->get_window_type() == Gtk::WINDOW_TOPLEVEL)
            return window;
    return nullptr;
}

// Whether every web view in the widget has finished loading its page (a page still loading would be
// taken half drawn, or as its "loading" text).
bool PagesLoaded(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget) && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(widget)))
        return false;
    bool loaded = true;
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                if (!PagesLoaded(child))
                    *static_cast<bool*>(data) = false;
            },
            &loaded);
    return loaded;
}

bool Save(Gtk::Window& window, const std::string& out)
{
    // Menus open over the window are windows of their own: they are drawn in at their place.
    int originX = 0, originY = 0;
    window.get_window()->get_origin(originX, originY);
    struct Popup {
        Gtk::Window* window;
        int x, y;
    };
    std::vector<Popup> popups;
    int width = window.get_allocated_width();
    int height = window.get_allocated_height();
    for (Gtk::Window* popup : Gtk::Window::list_toplevels()) {
        if (popup == &window || !popup->get_mapped() || popup->get_window_type() != Gtk::WINDOW_POPUP ||
            !popup->get_window())
            continue;
        int x = 0, y = 0;
        popup->get_window()->get_origin(x, y);
        popups.push_back({popup, x - originX, y - originY});
        width = std::max(width, x - originX + popup->get_allocated_width());
        height = std::max(height, y - originY + popup->get_allocated_height());
    }
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
    for (const Popup& popup : popups) {
        cr->save();
        cr->translate(popup.x, popup.y);
        gtk_widget_draw(GTK_WIDGET(popup.window->gobj()), cr->cobj());
        cr->restore();
    }
    surface->flush();
    try {
        surface->write_to_png(out);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "screenshot: cannot write " << out << ": " << e.what() << "\n";
        return false;
    }
}

int Usage()
{
    std::cerr << "usage: vellumry-screenshot NAME OUT.png\nwindows:\n";
    for (const auto& screen : Screens::All())
        std::cerr << "  " << screen.name << "  " << screen.summary << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const auto& screen : Screens::All())
            std::cout << screen.name << "\t" << screen.summary << "\n";
        return 0;
    }
    if (argc != 3)
        return Usage();
    const std::string name = argv[1];
    const std::string out = argv[2];
    const auto& screens = Screens::All();
    auto screen = std::find_if(screens.begin(), screens.end(), [&](const auto& s) { return s.name == name; });
    if (screen == screens.end()) {
        std::cerr << "screenshot: no window named \"" << name << "\"\n";
        return Usage();
    }
    if (!Ui::InitGtk()) {
        std::cerr << "screenshot: no display (run it through scripts/screenshot)\n";
        return 2;
    }
    const Screens::Sample sample = Screens::MakeSample();

    // The picture is taken once the window has been on screen with its pages loaded for a moment (its
    // deferred work, such as starting a name edit, done); then the window is closed again.
    bool saved = false;
    bool done = false;
    Gtk::Window* seen = nullptr;
    Clock::time_point seenAt;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
    auto loop = Glib::MainLoop::create();
    sigc::connection poll = Glib::signal_timeout().connect(
        [&] {
            Gtk::Window* window = Target();
            // The moment counts from when the window appeared and its pages were loaded.
            if (window != seen || (window && !PagesLoaded(GTK_WIDGET(window->gobj())))) {
                seen = window;
                seenAt = Clock::now();
            }
            if (window && Clock::now() - seenAt > std::chrono::milliseconds(600)) {
                saved = Save(*window, out);
            } else if (Clock::now() < giveUp) {
                return true;
            }
            done = true;
            if (window)
                window->hide(); // a modal window ends its loop with "cancel"
            if (loop->is_running())
                loop->quit();
            return false;
        },
        50);
    const std::unique_ptr<Gtk::Window> shown = screen->open(sample);
    if (!done)
        loop->run();
    poll.disconnect();
    if (!saved)
        std::cerr << "screenshot: the window \"" << name << "\" did not appear\n";
    return saved ? 0 : 1;
}
