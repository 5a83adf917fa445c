#pragma once

#include "platform/htmldoc/HtmlDocument.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class GumboArena;
struct GumboInternalOutput;
struct GumboInternalNode;
namespace GumboTree {
struct SerializeFilter;
}

// An HTML page read offline with gumbo: no scripts run, nothing is fetched. It answers the facts of
// the page; it has no selection, no editing and no commands (they return false or nothing).
class OfflineDocument final : public HtmlDocument {
public:
    // bytes: the page in any charset. address: its location, against which relative src and href
    // resolve when the page has no <base href>. charset: the transport's charset, which decides over
    // the page's META (empty: the META's, else UTF-8 or windows-1252 by the bytes). A page handed over
    // with std::move in UTF-8 is parsed where it lies, without a copy.
    static std::unique_ptr<OfflineDocument> FromString(std::string bytes, std::string address = {},
                                                       std::string charset = {});
    // The file's location is its file: URL. Null when the file cannot be read.
    static std::unique_ptr<OfflineDocument> FromFile(const std::filesystem::path& path, std::string charset = {});

    // Calls visit for the body's direct child elements of the file's page, in order, until it returns
    // false, and sets *title (when given) to the page title. Only as much of the file is read and
    // parsed as the visited elements need: an element is handed out only when the page text read so
    // far has closed it and goes on after it, so it is the element a complete read gives. False when
    // the file cannot be read.
    static bool VisitBodyChildren(const std::filesystem::path& path,
                                  const std::function<bool(const HtmlElementInfo&)>& visit,
                                  std::string* title = nullptr);

    ~OfflineDocument() override;
    OfflineDocument(const OfflineDocument&) = delete;
    OfflineDocument& operator=(const OfflineDocument&) = delete;

    std::string LocationHref() override;
    std::string Title() override;
    std::string Charset() override;
    std::string SelectionHtml() override;
    std::string SelectionText() override;
    std::string BodyInnerHtml() override;
    // The same without anything that runs (as HtmlScripts::WithoutScripts leaves it), written in the
    // one serialization.
    std::string BodyInnerHtmlWithoutScripts();
    std::string BodyInnerText() override;
    std::string HeadStyles() override;
    // The start of BodyInnerText, of at least length bytes when the body holds that much text (the
    // whole of it otherwise). A large page gives it from the first part of it that holds text.
    std::string BodyInnerTextStart(std::size_t length);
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

private:
    OfflineDocument(std::string text, std::string address, std::string charset);

    // The tree of the whole page, parsed when first needed.
    const GumboInternalOutput* Tree() const;
    // The tree of the page up to its <body> tag, for what the head answers; null when the page is
    // parsed whole anyway.
    const GumboInternalOutput* HeadTree() const;
    const GumboInternalNode* Body() const;
    std::string BodyHtml(const GumboTree::SerializeFilter* filter);
    std::string BaseUrl() const;

    std::string m_text; // the page in UTF-8; gumbo's trees point into it
    std::string m_address;
    std::string m_charset;
    // A large page is not parsed whole for the answers that its head or its body read a part at a
    // time give: its tree would take ten times its size.
    bool m_large = false;
    // Holds the whole tree of a page that is not large; without it the tree is the parser's to free.
    mutable std::unique_ptr<GumboArena> m_arena;
    mutable GumboInternalOutput* m_output = nullptr;
    mutable GumboInternalOutput* m_head = nullptr;
    mutable bool m_headParsed = false;
    mutable std::size_t m_bodyStart = 0; // where the head tree ends
};
