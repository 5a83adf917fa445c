/*
 * Prints a web view's page with a header and a footer built from page codes. ExpandCodes turns a
 * code string into left, centre and right text. Print sets up portrait pages with equal margins
 * and injects the two lines into the page's DOM through Decorate. It then runs the print
 * operation, through the dialog or directly, and pumps the main loop until WebKit reports it
 * finished or the timeout passes. Finally Undecorate removes the injected elements, so they exist
 * only between those two steps, and a print-only style rule keeps them hidden on screen.
 */
#include "platform/webdoc/PagePrinter.h"

#include "platform/webdoc/WebKitDocument.h"
#include "platform/webdoc/WebViews.h"

#include <vector>
#include <webkit2/webkit2.h>

namespace PagePrinter {
namespace {
// Decorate's script hard-codes these ids in its screen-hiding style rule, and Undecorate removes
// elements by them, so all three places must agree.
constexpr const char* HeaderId = "vellumry-print-header";
constexpr const char* FooterId = "vellumry-print-footer";

// Adds the header before the body and the footer after it, both outside the body (so the note's
// content never includes them) and shown only on paper.
bool Decorate(WebKitDocument& page, const Line& header, const Line& footer)
{
    // An empty line becomes the JavaScript value null, which the script's forEach skips. Otherwise
    // the line becomes an array [id, left, centre, right], with each item escaped by JsString so
    // the text cannot break the script.
    auto line = [](const char* id, const Line& text) {
        if (text.Empty())
            return std::string("null");
        return "[" + JsString(id) + ", " + JsString(text.left) + ", " + JsString(text.center) + ", " +
               JsString(text.right) + "]";
    };
    // The line's index in the array decides where it goes. Index 0, the header, is inserted before
    // the body with a bottom margin; index 1, the footer, is appended at the end of the root with
    // a top margin. The script answers 'no page' when there is no root element.
    const std::string script = "var lines = [" + line(HeaderId, header) + ", " + line(FooterId, footer) + "];" +
                               R"(var root = document.documentElement; if (!root) return 'no page';
var style = document.createElement('style'); style.id = 'vellumry-print-style';
style.textContent = '@media screen { #vellumry-print-header, #vellumry-print-footer { display: none !important; } }';
root.insertBefore(style, root.firstChild);
lines.forEach(function (l, i) {
  if (!l) return;
  var d = document.createElement('div'); d.id = l[0]; d.contentEditable = 'false';
  d.style.cssText = 'display:flex;gap:1em;font:9pt sans-serif;color:#444;margin:' + (i ? '1.5em 0 0 0' : '0 0 1.5em 0');
  [[l[1], 'left'], [l[2], 'center'], [l[3], 'right']].forEach(function (p) {
    var s = document.createElement('span'); s.textContent = p[0];
    s.style.cssText = 'flex:1;text-align:' + p[1] + ';overflow-wrap:anywhere'; d.appendChild(s);
  });
  if (i) root.appendChild(d); else root.insertBefore(d, document.body || null);
});
return 'ok';)";
    // Only the answer 'ok' counts; a failed or timed-out script gives false, and Print then does
    // not call Undecorate.
    return page.EvaluateString(script).value_or("") == "ok";
}

// Removes the style element and both lines where present; ids with no element are skipped and the
// script's answer is ignored.
void Undecorate(WebKitDocument& page)
{
    page.EvaluateString(std::string("['vellumry-print-style', '") + HeaderId + "', '" + FooterId +
                        "'].forEach(function (id) { var e = document.getElementById(id); if (e) e.remove(); });"
                        " return '';");
}
} // namespace

Line ExpandCodes(const std::string& codes, const PageFacts& facts)
{
    // Text is collected into parts split at each &b; paged runs in parallel and marks the parts
    // that asked for a page number.
    std::vector<std::string> parts(1);
    std::vector<bool> paged(1, false);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // A '&' as the last character has no code after it, so it is kept literally.
        if (codes[i] != '&' || i + 1 == codes.size()) {
            parts.back() += codes[i];
            continue;
        }
        // For "&w - &d" the title, " - " and the date land in the one part, which becomes the left
        // text.
        switch (const char code = codes[++i]) {
        case 'w':
            parts.back() += facts.title;
            break;
        case 'u':
            parts.back() += facts.url;
            break;
        case 'd':
            parts.back() += facts.date;
            break;
        case 'p':
        case 'P':
            // The whole part is cleared later, not just the code, so "Page &p of &P" yields an
            // empty part rather than "Page  of ".
            paged.back() = true;
            break;
        case 'b':
            parts.emplace_back();
            paged.push_back(false);
            break;
        case '&':
            parts.back() += '&';
            break;
        default:
            // An unknown code such as "&x" is kept as written, ampersand included.
            parts.back() += '&';
            parts.back() += code;
            break;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (paged[i])
            parts[i].clear();
    Line line;
    line.left = parts[0];
    // One part goes left only; two parts go left and right; with more, the rest are joined on the
    // right. For example, "a&bb&bc&bd" gives left "a", centre "b" and right "cd".
    if (parts.size() == 2)
        line.right = parts[1];
    else if (parts.size() >= 3) {
        line.center = parts[1];
        for (std::size_t i = 2; i < parts.size(); ++i)
            line.right += parts[i];
    }
    return line;
}

bool Print(WebKitWebView* view, GtkWindow* parent, bool promptUser, const Layout& layout, GtkPrintSettings* settings,
           std::chrono::milliseconds timeout)
{
    if (!view)
        return false;
    // The same margin is applied to all four sides; the local page-setup reference is dropped once
    // it has been handed to the operation.
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, layout.marginMm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, layout.marginMm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, layout.marginMm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, layout.marginMm, GTK_UNIT_MM);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
    if (settings)
        webkit_print_operation_set_print_settings(operation, settings);

    // Outcome lives on this stack frame, so both signal handlers must be disconnected before
    // returning, which the disconnect calls at the end of Print do.
    struct Outcome {
        bool finished = false;
        bool failed = false;
    } outcome;
    const gulong finished = g_signal_connect(
        operation, "finished",
        G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) { static_cast<Outcome*>(data)->finished = true; }),
        &outcome);
    const gulong failed = g_signal_connect(
        operation, "failed",
        G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) { static_cast<Outcome*>(data)->failed = true; }),
        &outcome);

    // The lines are added before the dialog or print starts so that what is printed includes them.
    WebKitDocument page(view);
    const bool decorated =
        Decorate(page, ExpandCodes(layout.header, layout.facts), ExpandCodes(layout.footer, layout.facts));
    bool started = true;
    // Any dialog response other than PRINT, such as a cancel, means nothing was queued, so there
    // is nothing to wait for.
    if (promptUser)
        started = webkit_print_operation_run_dialog(operation, parent) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT;
    else
        webkit_print_operation_print(operation);
    // Waits only for the finished signal; a failure is read from outcome.failed afterwards.
    if (started)
        WebViews::PumpUntil([&] { return outcome.finished; }, timeout);
    if (decorated)
        Undecorate(page);
    g_signal_handler_disconnect(operation, finished);
    g_signal_handler_disconnect(operation, failed);
    g_object_unref(operation);
    // Cancelled, timed out (finished never seen) or failed all give false.
    return started && outcome.finished && !outcome.failed;
}

} // namespace PagePrinter
