#pragma once

#include <chrono>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkPrintSettings GtkPrintSettings;

// Printing a page shown in a WebKitWebView, with a header and a footer given as the page codes
// users know from browsers' page set-up: &w title, &u address, &d date, &p page, &P pages,
// &b between the left, centre and right parts, && an ampersand.
namespace PagePrinter {

struct PageFacts {
    std::string title;
    std::string url;
    std::string date;
};

// One header or footer line, in its three places.
struct Line {
    std::string left, center, right;
    bool Empty() const { return left.empty() && center.empty() && right.empty(); }
};

// The line the codes describe. One &b puts what follows on the right; two put the middle part in
// the centre and the last on the right. WebKit prints a page as one flow with no per-page margin
// content, so a part that needs the page number (&p, &P) is left out whole rather than printed wrong.
Line ExpandCodes(const std::string& codes, const PageFacts& facts);

struct Layout {
    double marginMm = 19.05; // on each of the four sides
    std::string header;      // codes, printed above the page's content
    std::string footer;      // codes, printed below it
    PageFacts facts;
};

// Prints the view's page on portrait pages. With promptUser the system print dialog (over parent)
// lets the user choose and may cancel; otherwise the page goes straight to the printer the settings
// name (null: the default). The header and footer exist in the page only while it prints. Returns
// when printing has finished or failed or the dialog was cancelled: true when it printed.
bool Print(WebKitWebView* view, GtkWindow* parent, bool promptUser, const Layout& layout,
           GtkPrintSettings* settings = nullptr, std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace PagePrinter
