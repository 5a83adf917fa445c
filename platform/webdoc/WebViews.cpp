/*
 * Creates WebKit views on one shared web context and loads content into them, returning only when
 * the load has ended. Each load call starts the load, then Wait connects to the view's load
 * signals and records progress in a LoadWait on the caller's stack. Wait pumps the main loop
 * through PumpUntil until the load finishes, a stop callback says so or the timeout passes, and
 * disconnects before the LoadWait goes away. Views from Create share one settings object and views
 * from CreateBrowsing share another, both built by NewSettings, so changing one group's settings
 * leaves the other alone.
 */
#include "platform/webdoc/WebViews.h"

#include <webkit2/webkit2.h>

namespace WebViews {
namespace {
WebKitSettings* NewSettings()
{
    WebKitSettings* s = webkit_settings_new();
    webkit_settings_set_enable_javascript_markup(s, FALSE);
    webkit_settings_set_auto_load_images(s, TRUE);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(s, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(s, TRUE);
    return s;
}

WebKitSettings* SharedSettings()
{
    // Built on first use and never freed; every view from Create uses this one object.
    static WebKitSettings* settings = NewSettings();
    return settings;
}

WebKitWebContext* SharedContext()
{
    // A single web context for all views; the document-viewer cache model is chosen once, when it
    // is created.
    static WebKitWebContext* context = [] {
        WebKitWebContext* c = webkit_web_context_new();
        webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        return c;
    }();
    return context;
}

struct LoadWait {
    bool committed = false;
    bool done = false;
    bool failed = false;
};

LoadState Wait(WebKitWebView* view, LoadWait& wait, std::chrono::milliseconds timeout,
               const std::function<bool()>& stop = {})
{
    // Both handlers point at wait, so they are disconnected before Wait returns and wait goes out
    // of scope.
    const gulong finished =
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             auto* wait = static_cast<LoadWait*>(data);
                             if (event == WEBKIT_LOAD_COMMITTED)
                                 wait->committed = true;
                             if (event == WEBKIT_LOAD_FINISHED)
                                 wait->done = true;
                         }),
                         &wait);
    const gulong failed =
        g_signal_connect(view, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) -> gboolean {
                             static_cast<LoadWait*>(data)->failed = true;
                             // Returning FALSE lets other handlers of load-failed still run.
                             return FALSE;
                         }),
                         &wait);
    PumpUntil([&] { return wait.done || (stop && stop()); }, timeout);
    g_signal_handler_disconnect(view, finished);
    g_signal_handler_disconnect(view, failed);
    if (wait.failed)
        return LoadState::Failed;
    // Failure wins over everything. A load that committed but did not finish before the timeout or
    // stop gives Committed, and one with no progress at all gives Failed.
    return wait.done ? LoadState::Finished : wait.committed ? LoadState::Committed : LoadState::Failed;
}
} // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // A zero timeout runs no iteration and only reports done().
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // Dispatches without blocking; when nothing was ready it sleeps 500 microseconds so the
        // loop does not spin.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(500);
    }
    return done();
}

WebKitWebView* Create()
{
    return WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "settings", SharedSettings(), nullptr));
}

WebKitWebView* CreateBrowsing()
{
    // A separate static object from SharedSettings, shared by all browsing views.
    static WebKitSettings* settings = NewSettings();
    return WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(), "settings", settings, nullptr));
}

LoadState LoadHtml(WebKitWebView* view, const std::string& html, const std::string& baseUri,
                   std::chrono::milliseconds timeout, const std::function<bool()>& stop)
{
    LoadWait wait;
    // An empty baseUri is passed as null rather than as an empty address.
    webkit_web_view_load_html(view, html.c_str(), baseUri.empty() ? nullptr : baseUri.c_str());
    return Wait(view, wait, timeout, stop);
}

bool LoadHtmlAndWait(WebKitWebView* view, const std::string& html, const std::string& baseUri,
                     std::chrono::milliseconds timeout)
{
    return LoadHtml(view, html, baseUri, timeout) == LoadState::Finished;
}

bool LoadUriAndWait(WebKitWebView* view, const std::string& uri, std::chrono::milliseconds timeout)
{
    LoadWait wait;
    webkit_web_view_load_uri(view, uri.c_str());
    // Unlike LoadHtml, this has no stop callback and reports only whether the load finished.
    return Wait(view, wait, timeout) == LoadState::Finished;
}

} // namespace WebViews
