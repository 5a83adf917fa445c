#pragma once

#include "apps/quinotes/host/Json.h"
#include "apps/quinotes/host/NativeMessaging.h"
#include "apps/quinotes/host/RemoteDocument.h"
#include "tree/WebBrowser.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDeskBand;
class TSidePanel;

// The host's side of the extension: one request in, one answer out. A request names its kind in
// "type" and carries only the members that kind knows; the page it concerns travels with it as
// "page" and stands behind the document the objects read while the request runs. The commands the
// objects send to that page and the addresses they open go back with the answer:
//   {"id": n, "ok": true, "result": ..., "exec": [{"command": 55, "argument": "FF0000"}, ...],
//    "open": [{"url": ..., "newTab": true}]}
//   {"id": n, "ok": false, "error": "..."}
class Bridge final : public NotesTree::WebBrowser {
public:
    using Sender = std::function<void(const std::string& json)>;
    explicit Bridge(Sender send);
    ~Bridge() override;

    // Answers one framed message; never throws.
    void Handle(const NativeMessaging::FrameReader::Message& message);
    // The answer to one message's text (for tests and the benchmark).
    std::string Answer(const std::string& text);

    // The browser as the objects see it: the tab the current request came from.
    void Navigate(const std::string& url, bool newWindow) override;
    HtmlDocument* Document() override { return m_page.get(); }

    // Whether the browser opens file: addresses in its tabs; a browser that does not (Firefox) has
    // them opened by the desktop.
    bool FileTabs() const { return m_fileTabs; }
    TSidePanel& Panel() { return *m_panel; }

private:
    JsonValue Dispatch(const JsonValue& request);
    JsonValue Call(const JsonValue& request);

    Sender m_send;
    std::unique_ptr<RemoteDocument> m_page;
    JsonValue m_open;
    bool m_fileTabs = true;
    std::unique_ptr<TDeskBand> m_band;
    std::unique_ptr<TSidePanel> m_panel;
};

// Raised by a handler for a request it refuses; the text goes to the answer.
struct BadRequest {
    std::string why;
};

// Checks that a request has only the members its kind knows.
void RequireMembers(const JsonValue& request, std::initializer_list<const char*> known);
const std::string& RequireString(const JsonValue& request, const char* name);

// The file: address of a local path.
std::string FileUrl(const std::string& path);
