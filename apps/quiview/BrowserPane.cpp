/*
 * Wraps a WebKit view as a browser pane. The constructor takes the view, wraps it as a GTK widget
 * and forwards WebKit signals to the pane's own address, load, history and status signals.
 * Navigate turns typed text into a URI and replaces a local folder with a generated listing page
 * in the temporary folder; DecidePolicy sends folder links and new-window requests back through
 * Navigate and switches scripts per destination. Address, ShowsDocument and Document hide those
 * listing pages: the address shows the folder itself and no document is exposed for them.
 */
#include "apps/quiview/BrowserPane.h"

#include "apps/quiview/BrowserLogic.h"
#include "core/DebugM.h"
#include "platform/UserFolders.h"
#include "platform/webdoc/WebViews.h"

#include <gtkmm/widget.h>
#include <webkit2/webkit2.h>

namespace fs = std::filesystem;

BrowserPane::BrowserPane() : m_view(WebViews::CreateBrowsing()), m_tempFolder(UserFolders::Temp())
{
    // Takes the floating reference, so the pane holds its own reference instead of the first
    // container the widget is added to.
    g_object_ref_sink(m_view.get());
    m_document = std::make_unique<WebKitDocument>(m_view.get());
    m_widget = Glib::wrap(GTK_WIDGET(m_view.get()));
    // The pane is the user data of every handler, which lets the destructor disconnect them all by
    // that pointer.
    g_signal_connect(m_view.get(), "decide-policy", G_CALLBACK(DecidePolicy), this);
    g_signal_connect(m_view.get(), "notify::uri",
                     G_CALLBACK(+[](GObject*, GParamSpec*, BrowserPane* self) { self->m_address.emit(); }), this);
    g_signal_connect(m_view.get(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, BrowserPane* self) { self->m_load.emit(); }),
                     this);
    // FALSE lets WebKit go on with its own handling of the failure after the load signal fires.
    g_signal_connect(m_view.get(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, BrowserPane* self) -> gboolean {
                         self->m_load.emit();
                         return FALSE;
                     }),
                     this);
    g_signal_connect(webkit_web_view_get_back_forward_list(m_view.get()), "changed",
                     G_CALLBACK(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, BrowserPane* self) {
                         self->m_history.emit();
                     }),
                     this);
    // Sends "" when the pointer is not over a link, so the status text clears.
    g_signal_connect(m_view.get(), "mouse-target-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, BrowserPane* self) {
                         const gchar* link = webkit_hit_test_result_context_is_link(hit)
                                                 ? webkit_hit_test_result_get_link_uri(hit)
                                                 : nullptr;
                         self->m_status.emit(link ? link : "");
                     }),
                     this);
}

BrowserPane::~BrowserPane()
{
    // The back-forward list is a separate object, so its handler needs its own disconnect.
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(m_view.get()), this);
}

Gtk::Widget& BrowserPane::Widget()
{
    return *m_widget;
}

// "about:blank" when the listing page could not be written.
std::string BrowserPane::ListingUri(const fs::path& folder) const
{
    const fs::path page = Quiview::WriteFolderListing(folder, m_tempFolder);
    return page.empty() ? "about:blank" : Quiview::FileUri(page);
}

// Errors are logged and the view keeps its current page.
void BrowserPane::Navigate(const std::string& url, bool /*newWindow*/)
{
    try {
        std::string uri = Quiview::AddressToUri(url);
        const std::string local = Quiview::LocalPath(uri);
        std::error_code error;
        if (!local.empty() && fs::is_directory(local, error))
            uri = ListingUri(local);
        webkit_web_view_load_uri(m_view.get(), uri.c_str());
    } catch (...) {
        DebugM::Log("TfrmBrowser.Navigate");
    }
}

// Only navigation and new-window decisions are handled; FALSE leaves all others to WebKit's
// default.
gboolean BrowserPane::DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, BrowserPane* self)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string local = Quiview::LocalPath(uri);
    std::error_code error;
    // A link to a folder (from a listing) or to a new window: shown by the pane itself.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || (!local.empty() && fs::is_directory(local, error))) {
        // The request is ignored and taken over by Navigate, so the folder is opened as a listing
        // in this same view.
        webkit_policy_decision_ignore(decision);
        self->Navigate(uri);
        return TRUE;
    }
    // Blank and inline frames come and go inside the page that holds them; they decide nothing.
    if (uri.rfind("about:", 0) != 0 && uri.rfind("data:", 0) != 0 && uri.rfind("blob:", 0) != 0) {
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        const gboolean scripts = Quiview::RunsScripts(uri);
        // The script setting is changed before the navigation is allowed, so the new page loads
        // with the setting for its own scheme.
        if (webkit_settings_get_enable_javascript_markup(settings) != scripts)
            webkit_settings_set_enable_javascript_markup(settings, scripts);
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

// For a listing page, the folder's file URI is returned instead of the temporary page's.
std::string BrowserPane::Address() const
{
    const gchar* uri = webkit_web_view_get_uri(m_view.get());
    if (!uri)
        return {};
    const fs::path folder = ListedFolder(uri);
    return folder.empty() ? std::string(uri) : Quiview::FileUri(folder);
}

fs::path BrowserPane::ListedFolder(const std::string& uri) const
{
    // Only the pane's own listings, never a page elsewhere that looks like one.
    const fs::path local = Quiview::LocalPath(uri);
    // The page must sit directly in this pane's temporary folder.
    if (local.empty() || local.parent_path() != m_tempFolder)
        return {};
    return Quiview::ListedFolder(local);
}

// False for no page, "about:blank" or one of this pane's listings.
bool BrowserPane::ShowsDocument() const
{
    const gchar* uri = webkit_web_view_get_uri(m_view.get());
    if (!uri || std::string(uri).empty() || std::string(uri) == "about:blank")
        return false;
    return ListedFolder(uri).empty();
}

bool BrowserPane::Loading() const
{
    return webkit_web_view_is_loading(m_view.get());
}

// Null whenever ShowsDocument is false.
HtmlDocument* BrowserPane::Document()
{
    return ShowsDocument() ? m_document.get() : nullptr;
}
