#include "Ui.h"

#include <glibmm/main.h>
#include <gtkmm/main.h>

#include <chrono>
#include <thread>

namespace Ui {

bool InitGtk()
{
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
}

void ProcessMessages(int sleepMs)
{
    if (Glib::RefPtr<Glib::MainContext> context = Glib::MainContext::get_default()) {
        constexpr int MaxDispatches = 10000;
        for (int i = 0; i < MaxDispatches && context->iteration(false); ++i) {
        }
    }
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
}

} // namespace Ui
