#pragma once

#include "platform/GObjectPtr.h"
#include "platform/webdoc/WebKitDocument.h"
#include "tree/WebBrowser.h"

#include <sigc++/signal.h>

#include <filesystem>
#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
namespace Gtk {
class Widget;
}

// The browser pane of quiview: a WebKit view that the notes tree shows its pages in. Each top-level
// navigation decides whether the page may run scripts (pages of the web may; notes, rendered pages
// and listings may not), and a local folder is shown as a listing page of its notes.
class BrowserPane : public NotesTree::WebBrowser {
public:
    BrowserPane();
    ~BrowserPane() override;
    BrowserPane(const BrowserPane&) = delete;
    BrowserPane& operator=(const BrowserPane&) = delete;

    WebKitWebView* View() const { return m_view.get(); }
    Gtk::Widget& Widget();

    // A URI, a web address as typed, or a local path; a local folder becomes its listing page.
    // quiview has one pane, so a new window is the pane too.
    void Navigate(const std::string& url, bool newWindow = false) override;
    // The shown page's document; none while a listing, an empty page or nothing is shown.
    HtmlDocument* Document() override;

    // The address of the page shown, a listing page named by its folder.
    std::string Address() const;
    bool ShowsDocument() const;
    bool Loading() const;

    // Whenever the address, the history (back and forward), the load state or the hovered link change.
    sigc::signal<void>& signal_address() { return m_address; }
    sigc::signal<void>& signal_history() { return m_history; }
    sigc::signal<void>& signal_load() { return m_load; }
    sigc::signal<void, const std::string&>& signal_status() { return m_status; }

private:
    static gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, BrowserPane* self);
    std::string ListingUri(const std::filesystem::path& folder) const;
    // The folder a listing page of this pane shows, or "" for any other address.
    std::filesystem::path ListedFolder(const std::string& uri) const;

    GObjectPtr<WebKitWebView> m_view;
    std::unique_ptr<WebKitDocument> m_document;
    Gtk::Widget* m_widget = nullptr;
    std::filesystem::path m_tempFolder;
    sigc::signal<void> m_address;
    sigc::signal<void> m_history;
    sigc::signal<void> m_load;
    sigc::signal<void, const std::string&> m_status;
};
