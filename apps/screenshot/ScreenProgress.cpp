/*
 * Registers a progress window set to ten steps and advanced four, so its bar shows partly filled.
 * It is returned non-modal, to live until it is captured.
 */
#include "apps/screenshot/Screens.h"
#include "platform/ui/MySplshWnd.h"

// A folder report under way.
static const ScreenRegistration
    progress("progress", "progress window (TSplashForm)", [](const auto&) -> std::unique_ptr<Gtk::Window> {
        auto splash = std::make_unique<TSplashForm>("Generating report...", "Generating report... \nPlease, wait....");
        splash->SetMax(10);
        for (int i = 0; i < 4; ++i)
            splash->Step();
        return splash;
    });
