/*
 * Implements HtmlDocument for the page in a WebKitWebView by running small JavaScript function
 * bodies inside it. Every query goes through Evaluate. Evaluate starts the asynchronous call,
 * pumps the main loop with WebViews::PumpUntil until the answer arrives or m_timeout passes, and
 * returns the JSCValue. EvaluateString flattens that value to text; the other methods compare or
 * parse the text, or walk returned arrays with ForEachItem and PropertyString. Caller text placed
 * inside a script is escaped with JsString, and plain-text results get CRLF line ends from ToCrLf.
 */
#include "platform/webdoc/WebKitDocument.h"

#include "platform/htmldoc/StyleSheetLink.h"
#include "platform/webdoc/WebViews.h"

#include <strings.h>
#include <webkit2/webkit2.h>

namespace {
// Shared by Evaluate and its async callback. done means either that the answer arrived or that the
// caller stopped waiting, and whichever side sees the other side finished is the one that deletes
// the object.
struct Pending {
    GObjectPtr<JSCValue> value;
    bool done = false;
};

// Adds '\r' before each '\n' that lacks one, so "a\nb\r\nc" becomes "a\r\nb\r\nc". The reserve
// allows one extra byte per sixteen characters.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// A missing property or one that is not a string gives an empty string.
std::string PropertyString(JSCValue* object, const char* name)
{
    const GObjectPtr<JSCValue> v(jsc_value_object_get_property(object, name));
    std::string result;
    if (v && jsc_value_is_string(v.get())) {
        const GCharPtr s(jsc_value_to_string(v.get()));
        result = s ? s.get() : "";
    }
    return result;
}

// A null value or one that is not an array calls each zero times; otherwise each is called once
// per index from 0 up to the array's length read as an int32.
template <class F> void ForEachItem(JSCValue* array, F&& each)
{
    if (!array || !jsc_value_is_array(array))
        return;
    const int length = jsc_value_to_int32(GObjectPtr<JSCValue>(jsc_value_object_get_property(array, "length")).get());
    for (int i = 0; i < length; ++i) {
        const GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(array, static_cast<guint>(i)));
        each(item.get());
    }
}

// What the command ids of the browser's command group do in a WebKit page.
constexpr const char* ColourCommandScript = R"JS(
    var sel = window.getSelection();
    if (!sel || sel.rangeCount == 0 || sel.isCollapsed) return false;
    var wasOn = document.designMode == 'on';
    if (!wasOn) document.designMode = 'on';
    document.execCommand('styleWithCSS', false, true);
    var ok = document.execCommand(command, false, '#' + argument);
    if (!wasOn) document.designMode = 'off';
    return ok;
)JS";
// The font at the caret as the browser renders it, for a page that names none: the first family of
// the computed style, and the HTML font size (1 to 7) nearest to the computed size.
constexpr const char* EffectiveFontScript = R"JS(
    var sel = window.getSelection();
    var node = sel && sel.rangeCount ? sel.getRangeAt(0).startContainer : document.body;
    var element = node && node.nodeType != 1 ? node.parentElement : node;
    if (!element) return '';
    var style = getComputedStyle(element);
    if (command == 'fontname') return style.fontFamily.split(',')[0].replace(/["']/g, '').trim();
    var pixels = parseFloat(style.fontSize), sizes = [10, 13, 16, 18, 24, 32, 48], best = 0;
    if (!(pixels > 0)) return '';
    for (var i = 1; i < sizes.length; ++i)
        if (Math.abs(sizes[i] - pixels) < Math.abs(sizes[best] - pixels)) best = i;
    return String(best + 1);
)JS";

// WebKit's names for the families its settings choose.
std::string SettingsFamily(WebKitWebView* view, const std::string& family)
{
    // Only these four generic names map to a settings property; any other family, or a null view,
    // is returned unchanged.
    const char* property = family == "-webkit-standard"     ? "default-font-family"
                           : family == "-webkit-serif"      ? "serif-font-family"
                           : family == "-webkit-sans-serif" ? "sans-serif-font-family"
                           : family == "-webkit-monospace"  ? "monospace-font-family"
                                                            : nullptr;
    if (!property || !view)
        return family;
    gchar* name = nullptr;
    // g_object_get hands back a newly allocated copy, freed below; a null name falls back to the
    // generic name.
    g_object_get(webkit_web_view_get_settings(view), property, &name, nullptr);
    std::string result = name ? name : family;
    g_free(name);
    return result;
}
} // namespace

// Wraps the text in double quotes. Quotes, backslashes and line ends become escapes, '<' becomes
// \x3C so a "</script>" in the text cannot end a script element, and other control bytes become
// \xNN (a tab gives \x09). Bytes of 0x80 and above pass through unchanged, so UTF-8 text stays
// intact.
std::string JsString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '<':
            out += "\\x3C";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Takes its own reference on the view, so the view stays alive as long as this document.
WebKitDocument::WebKitDocument(WebKitWebView* view, std::chrono::milliseconds timeout)
    : m_view(GObjectRef(view)), m_timeout(timeout)
{
}

WebKitDocument::~WebKitDocument() = default;

GObjectPtr<JSCValue> WebKitDocument::Evaluate(const std::string& functionBody)
{
    auto* pending = new Pending;
    // The null arguments mean no script arguments and the default script world.
    webkit_web_view_call_async_javascript_function(
        m_view.get(), functionBody.c_str(), static_cast<gssize>(functionBody.size()), nullptr, nullptr, nullptr,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            GError* error = nullptr;
            GObjectPtr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (error)
                g_error_free(error);
            // The flag was set by the timeout branch, so no one owns the object any more and the
            // callback deletes it.
            if (p->done) { // the caller gave up waiting: nobody reads this answer
                delete p;
                return;
            }
            p->value = std::move(value);
            p->done = true;
        },
        pending);
    // PumpUntil re-checks done after its loop, so an answer that lands at the deadline is still
    // taken.
    if (!WebViews::PumpUntil([pending] { return pending->done; }, m_timeout)) {
        // From here the callback owns pending; deleting it now would leave the callback writing to
        // freed memory.
        pending->done = true; // the callback frees it when the answer comes late
        return nullptr;
    }
    GObjectPtr<JSCValue> value = std::move(pending->value);
    delete pending;
    return value;
}

std::optional<std::string> WebKitDocument::EvaluateString(const std::string& functionBody)
{
    const GObjectPtr<JSCValue> value = Evaluate(functionBody);
    if (!value)
        return std::nullopt;
    JSCValue* v = value.get();
    std::optional<std::string> result;
    // Booleans stringify as "true" and "false", which is why callers compare with "true". Numbers
    // give their JavaScript text.
    if (jsc_value_is_string(v) || jsc_value_is_number(v) || jsc_value_is_boolean(v)) {
        const GCharPtr s(jsc_value_to_string(v));
        result = s ? s.get() : "";
    } else if (jsc_value_is_null(v) || jsc_value_is_undefined(v)) {
        result = std::string();
    }
    return result;
}

std::string WebKitDocument::LocationHref()
{
    return EvaluateString("return document.location.href;").value_or("");
}

std::string WebKitDocument::Title()
{
    return EvaluateString("return document.title;").value_or("");
}

std::string WebKitDocument::Charset()
{
    return EvaluateString("return (document.characterSet || '').toLowerCase();").value_or("");
}

std::string WebKitDocument::SelectionHtml()
{
    // Clones the contents of every range into one detached div and returns its markup; a collapsed
    // or missing selection gives an empty string.
    return EvaluateString(R"JS(
        var sel = window.getSelection();
        if (!sel || sel.rangeCount == 0 || sel.isCollapsed) return '';
        var box = document.createElement('div');
        for (var i = 0; i < sel.rangeCount; i++) box.appendChild(sel.getRangeAt(i).cloneContents());
        return box.innerHTML;)JS")
        .value_or("");
}

std::string WebKitDocument::SelectionText()
{
    return ToCrLf(EvaluateString("var s = window.getSelection(); return s ? s.toString() : '';").value_or(""));
}

std::string WebKitDocument::BodyInnerHtml()
{
    return EvaluateString("return document.body ? document.body.innerHTML : '';").value_or("");
}

std::string WebKitDocument::BodyInnerText()
{
    return ToCrLf(EvaluateString("return document.body ? document.body.innerText : '';").value_or(""));
}

std::string WebKitDocument::HeadStyles()
{
    // The DOM gives the addresses absolute (against the page's <base> too); the markup is made here,
    // as for the other documents.
    const GObjectPtr<JSCValue> array = Evaluate(R"JS(
        if (!document.head) return [];
        var styles = [];
        for (var e of document.head.children) {
            var tag = e.tagName.toLowerCase();
            if (tag == 'style') styles.push({style: e.outerHTML});
            else if (tag == 'link' && e.getAttribute('href'))
                styles.push({rel: e.getAttribute('rel') || '', href: e.href, media: e.getAttribute('media') || ''});
        }
        return styles;)JS");
    std::string styles;
    // An item with a string style property is a style element and keeps its outerHTML. Items from
    // link elements have no style property, so StyleSheetLink decides from rel whether they count
    // and builds their markup.
    ForEachItem(array.get(), [&](JSCValue* item) {
        const GObjectPtr<JSCValue> style(jsc_value_object_get_property(item, "style"));
        if (style && jsc_value_is_string(style.get()))
            styles += PropertyString(item, "style") + "\n";
        else if (StyleSheetLink::Applies(PropertyString(item, "rel")))
            styles += StyleSheetLink::Markup(PropertyString(item, "href"), PropertyString(item, "media"));
    });
    return styles;
}

std::vector<HtmlElementInfo> WebKitDocument::BodyChildren()
{
    std::vector<HtmlElementInfo> children;
    const GObjectPtr<JSCValue> array = Evaluate(R"JS(
        if (!document.body) return [];
        return Array.from(document.body.children).map(function (e) {
            return {tag: e.tagName.toUpperCase(), text: e.innerText || '', html: e.outerHTML};
        });)JS");
    // Tag names are upper case and the text gets CRLF line ends; a timeout gives an empty list.
    ForEachItem(array.get(), [&](JSCValue* item) {
        children.push_back(
            {PropertyString(item, "tag"), ToCrLf(PropertyString(item, "text")), PropertyString(item, "html")});
    });
    return children;
}

std::vector<HtmlLinkedElement> WebKitDocument::LinkedElements(const std::string& collection,
                                                              const std::string& attribute)
{
    std::vector<HtmlLinkedElement> items;
    // collection and attribute are pasted into the script as code, not quoted; the callers in this
    // file pass fixed expressions.
    const GObjectPtr<JSCValue> array =
        Evaluate("return Array.from(document." + collection + ").map(function (e) { return {url: e." + attribute +
                 " || '', html: e.outerHTML}; });");
    ForEachItem(array.get(), [&](JSCValue* item) {
        items.push_back({PropertyString(item, "url"), PropertyString(item, "html")});
    });
    return items;
}

std::vector<HtmlLinkedElement> WebKitDocument::Images()
{
    return LinkedElements("images", "src");
}

std::vector<HtmlLinkedElement> WebKitDocument::Links()
{
    return LinkedElements("links", "href");
}

std::vector<HtmlLinkedElement> WebKitDocument::ImageInputs()
{
    // The 'i' flag matches type="IMAGE" and other cases too.
    return LinkedElements("querySelectorAll('input[type=image i]')", "src");
}

int WebKitDocument::ImgTagCount()
{
    const auto count = EvaluateString("return document.getElementsByTagName('img').length;");
    // A timeout or failure gives 0; otherwise the number's text is parsed.
    return count ? std::atoi(count->c_str()) : 0;
}

bool WebKitDocument::DesignMode()
{
    return EvaluateString("return document.designMode;").value_or("") == "on";
}

bool WebKitDocument::SetDesignMode(bool on)
{
    // Reports success only when the mode read back after the assignment is the one requested.
    return EvaluateString(std::string("document.designMode = '") + (on ? "on" : "off") +
                          "'; return document.designMode;")
               .value_or("") == (on ? "on" : "off");
}

bool WebKitDocument::ExecCommand(const std::string& command, const std::string& value)
{
    return EvaluateString("return document.execCommand(" + JsString(command) + ", false, " + JsString(value) + ");")
               .value_or("") == "true";
}

std::string WebKitDocument::QueryCommandValue(const std::string& command)
{
    std::string value =
        EvaluateString("return String(document.queryCommandValue(" + JsString(command) + "));").value_or("");
    // The font commands answer with the font in effect, as the original editor did, also where the
    // page sets none (WebKit then answers nothing).
    const bool fontName = strcasecmp(command.c_str(), "FontName") == 0;
    // Only an empty answer for FontName or FontSize, compared case-insensitively, triggers the
    // computed-style fallback; other commands return WebKit's answer as it is.
    if (value.empty() && (fontName || strcasecmp(command.c_str(), "FontSize") == 0))
        value = EvaluateString(std::string("var command = '") + (fontName ? "fontname" : "fontsize") + "';" +
                               EffectiveFontScript)
                    .value_or("");
    // Every FontName answer passes through SettingsFamily, so a generic name such as
    // -webkit-standard becomes the family configured in the view's settings.
    return fontName ? SettingsFamily(m_view.get(), value) : value;
}

bool WebKitDocument::QueryCommandSupported(const std::string& command)
{
    return EvaluateString("return document.queryCommandSupported(" + JsString(command) + ");").value_or("") == "true";
}

bool WebKitDocument::Exec(int commandId, const std::string& argument)
{
    auto colour = [&](const char* command) {
        return EvaluateString(std::string("var command = '") + command + "', argument = " + JsString(argument) + ";" +
                              ColourCommandScript)
                   .value_or("") == "true";
    };
    switch (commandId) {
    case CmdForeColor:
        return colour("foreColor");
    case CmdBackColor:
        // The background colour uses hiliteColor, which colours the selected text's background.
        return colour("hiliteColor");
    case CmdClearSelection:
        return EvaluateString("var s = window.getSelection(); if (s) s.removeAllRanges(); return true;").value_or("") ==
               "true";
    case CmdSelectAll:
        return EvaluateString(
                   "if (!document.body) return false; window.getSelection().selectAllChildren(document.body);"
                   " return true;")
                   .value_or("") == "true";
    case CmdCut:
        // The editing commands give no result back, so cut, copy and paste report true whatever
        // happened.
        webkit_web_view_execute_editing_command(m_view.get(), WEBKIT_EDITING_COMMAND_CUT);
        return true;
    case CmdCopy:
        webkit_web_view_execute_editing_command(m_view.get(), WEBKIT_EDITING_COMMAND_COPY);
        return true;
    case CmdPaste:
        webkit_web_view_execute_editing_command(m_view.get(), WEBKIT_EDITING_COMMAND_PASTE);
        return true;
    // Unknown command ids do nothing and return false.
    default:
        return false;
    }
}
