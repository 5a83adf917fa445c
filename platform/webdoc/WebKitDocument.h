#pragma once

#include "platform/GObjectPtr.h"
#include "platform/htmldoc/HtmlDocument.h"

#include <chrono>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;

// A JavaScript string literal for any text: no text can leave the literal it is put into.
std::string JsString(const std::string& text);

// The document shown in a WebKitWebView. Every call runs a short script in the page and waits for
// its answer in a nested main-loop iteration, bounded so that a hung web process cannot freeze the
// window: a call that times out gives the neutral result.
class WebKitDocument : public HtmlDocument {
public:
    explicit WebKitDocument(WebKitWebView* view, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~WebKitDocument() override;
    WebKitDocument(const WebKitDocument&) = delete;
    WebKitDocument& operator=(const WebKitDocument&) = delete;

    WebKitWebView* View() const { return m_view.get(); }

    std::string LocationHref() override;
    std::string Title() override;
    std::string Charset() override;
    std::string SelectionHtml() override;
    std::string SelectionText() override;
    std::string BodyInnerHtml() override;
    std::string BodyInnerText() override;
    std::string HeadStyles() override;
    std::vector<HtmlElementInfo> BodyChildren() override;
    std::vector<HtmlLinkedElement> Images() override;
    std::vector<HtmlLinkedElement> Links() override;
    std::vector<HtmlLinkedElement> ImageInputs() override;
    int ImgTagCount() override;
    bool DesignMode() override;
    bool SetDesignMode(bool on) override;
    bool ExecCommand(const std::string& command, const std::string& value) override;
    std::string QueryCommandValue(const std::string& command) override;
    bool QueryCommandSupported(const std::string& command) override;
    bool Exec(int commandId, const std::string& argument = {}) override;

    // Runs a script (the body of a function; its "return" value is the result) and waits for it.
    // Empty when the script failed or timed out.
    GObjectPtr<JSCValue> Evaluate(const std::string& functionBody);
    std::optional<std::string> EvaluateString(const std::string& functionBody);

private:
    std::vector<HtmlLinkedElement> LinkedElements(const std::string& collection, const std::string& attribute);

    GObjectPtr<WebKitWebView> m_view;
    std::chrono::milliseconds m_timeout;
};
