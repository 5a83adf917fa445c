#pragma once

#include <string>
#include <vector>

// The one document interface of the system: a page shown in the browser, a tab of the user's browser,
// or an HTML file read offline. It offers the facts callers read from a page and the commands they send
// to it. Implementations: OfflineDocument (gumbo, read-only), WebKitDocument (a WebKitWebView),
// RemoteDocument (a browser tab reached through the extension).
//
// Texts are UTF-8 std::string throughout, whatever the page's own charset: the implementation decodes
// the page. Addresses are absolute where the browser's DOM gives them absolute (image src, link href).
// innerText ends lines with CR LF, as the original engine did: callers turn CR LF into "<BR>" and the
// report's word limit counts CR and LF separately, so the line break is part of the contract.
//
// No call throws. A fact that cannot be read is empty (or 0, or false); a command that cannot run
// returns false.

// An element as callers read it: tag name in upper case ("P", "IMG", "DIV"), its innerText and its
// outerHTML.
struct HtmlElementInfo {
    std::string tagName;
    std::string innerText;
    std::string outerHtml;
};

// An image (absolute src) or a link (absolute href) with its element's outerHTML.
struct HtmlLinkedElement {
    std::string url;
    std::string outerHtml;
};

class HtmlDocument {
public:
    // Command ids of the MSHTML command group that the components send through Exec.
    enum CommandId : int {
        CmdCopy = 15,
        CmdCut = 16,
        CmdPaste = 26,
        CmdSelectAll = 31,
        CmdBackColor = 51, // argument: colour as six hex digits, red green blue, no "#"
        CmdForeColor = 55, // argument: as CmdBackColor
        CmdClearSelection = 2007,
    };

    virtual ~HtmlDocument() = default;

    // location.href: the page's address (a file: URL for a local file).
    virtual std::string LocationHref() = 0;
    virtual std::string Title() = 0;
    // The page's charset name as the page declares it ("utf-8", "windows-1251"); empty when unknown.
    virtual std::string Charset() = 0;

    // The current selection as HTML (the text range's htmlText) and as plain text; empty without one.
    virtual std::string SelectionHtml() = 0;
    virtual std::string SelectionText() = 0;

    virtual std::string BodyInnerHtml() = 0;
    virtual std::string BodyInnerText() = 0;
    // The style sheets of the page's head as markup, in document order, each followed by a line end:
    // a <link rel=stylesheet> that is not an alternate one as <link rel="stylesheet" href="..."> with
    // its absolute address and its media (StyleSheetLink), a <style> element as its outerHTML. Only
    // the head's own children count; scripts never. Empty when the head has none.
    virtual std::string HeadStyles() = 0;
    // The body's direct child elements in document order (text directly in the body is not included).
    virtual std::vector<HtmlElementInfo> BodyChildren() = 0;

    // document.images and document.links (A and AREA elements with an href), in document order.
    virtual std::vector<HtmlLinkedElement> Images() = 0;
    virtual std::vector<HtmlLinkedElement> Links() = 0;
    // INPUT elements of type image (absolute src), in document order: their pictures are part of a page too.
    virtual std::vector<HtmlLinkedElement> ImageInputs() = 0;
    // The number of IMG elements in the whole document (all.tags("IMG").length).
    virtual int ImgTagCount() = 0;

    virtual bool DesignMode() = 0;
    virtual bool SetDesignMode(bool on) = 0;

    // document.execCommand / queryCommandValue / queryCommandSupported on the current selection
    // ("Bold", "FontName", "ForeColor", ...). A boolean command value reads "true" or "false".
    virtual bool ExecCommand(const std::string& command, const std::string& value) = 0;
    virtual std::string QueryCommandValue(const std::string& command) = 0;
    virtual bool QueryCommandSupported(const std::string& command) = 0;

    // IOleCommandTarget::Exec in the MSHTML group, the user never prompted. argument is empty for
    // commands without one. False when the command did not run.
    virtual bool Exec(int commandId, const std::string& argument = {}) = 0;
};
