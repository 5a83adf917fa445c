#pragma once

#include <string>

class HtmlDocument;

namespace NotesTree {

// The web browser the tree's commands show pages in and read the current page from: the WebKit
// pane of quiview, or a window of the user's browser reached through the extension. A tree without
// one hands files to the shell instead.
class WebBrowser {
public:
    virtual ~WebBrowser() = default;
    // Shows url; newWindow asks for a new window or tab where the browser has them.
    virtual void Navigate(const std::string& url, bool newWindow) = 0;
    // The document of the page shown, or nullptr (nothing shown, a folder view, not HTML).
    virtual HtmlDocument* Document() = 0;
};

} // namespace NotesTree
