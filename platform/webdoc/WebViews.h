#pragma once

#include <chrono>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

// The one WebKit set-up of the system: page scripts off (our own evaluate calls still run), no
// plug-ins, images on. Every view of the system is made here.
namespace WebViews {

// A new view sharing the settings and web context of all others; a floating GtkWidget reference,
// owned by the container it is added to (or by the caller through g_object_ref_sink).
WebKitWebView* Create();

// Loads HTML (with the base address for its relative references) or an address and waits, pumping
// the main loop, until the load has finished or failed, or the time-out passed. False unless finished.
bool LoadHtmlAndWait(WebKitWebView* view, const std::string& html, const std::string& baseUri,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
bool LoadUriAndWait(WebKitWebView* view, const std::string& uri,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15));

} // namespace WebViews
