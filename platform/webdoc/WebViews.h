#pragma once

#include <chrono>
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

// The one WebKit set-up of the system: page scripts off (our own evaluate calls still run), no
// plug-ins, images on. Every view of the system is made here.
namespace WebViews {

// A new view sharing the settings and web context of all others; a floating GtkWidget reference,
// owned by the container it is added to (or by the caller through g_object_ref_sink).
WebKitWebView* Create();
// A view for a browser pane: the same context, and settings of its own (built once, starting as all
// others) whose page scripts the pane switches per navigation, so no other view starts running them.
WebKitWebView* CreateBrowsing();

// Runs the main loop without blocking until done() holds or the time-out passed; what done() says
// at the end. The waits of the pages and their scripts are built on it.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// How far a load came while it was waited for.
enum class LoadState {
    Failed,    // failed, or nothing of the new page arrived in time
    Committed, // the new page is there, its pictures (or other parts) still arriving
    Finished,
};

// Loads HTML (with the base address for its relative references) and waits, pumping the main loop,
// until the load has finished or failed, the time-out passed, or stop() says to give up.
LoadState LoadHtml(WebKitWebView* view, const std::string& html, const std::string& baseUri,
                   std::chrono::milliseconds timeout, const std::function<bool()>& stop = {});

// Loads HTML or an address and waits as LoadHtml does. False unless finished.
bool LoadHtmlAndWait(WebKitWebView* view, const std::string& html, const std::string& baseUri,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
bool LoadUriAndWait(WebKitWebView* view, const std::string& uri,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15));

} // namespace WebViews
