#include "platform/ui/Ui.h"

#include <glib.h>

#include <chrono>
#include <thread>

// GLib only: the search engine calls it, and programs without windows must not load GTK for that.
namespace Ui {

void ProcessMessages(int sleepMs)
{
    constexpr int MaxDispatches = 10000;
    for (int i = 0; i < MaxDispatches && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
}

} // namespace Ui
