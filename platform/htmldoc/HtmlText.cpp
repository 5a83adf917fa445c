/*
 * Escapes text for HTML and puts a script-forbidding META into a page. Escape reserves room for
 * the input and hands the work to AppendEscaped, which copies runs of unchanged bytes at once and
 * writes an entity only where one is needed. WithScriptPolicy asks AfterStartTag for the end of a
 * <head>, <html> or <!doctype> start tag, in that order, and inserts ScriptPolicyMeta at the first
 * one found.
 */
#include "platform/htmldoc/HtmlText.h"

namespace HtmlText {

void AppendEscaped(std::string& out, std::string_view text)
{
    // start is where the run not yet copied begins; it moves past each replaced character.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        size_t length = 1;
        switch (text[i]) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        // The UTF-8 no-break space is the two bytes C2 A0; a C2 followed by anything else is
        // copied unchanged.
        case '\xC2':
            if (i + 1 < text.size() && text[i + 1] == '\xA0') {
                replacement = "&nbsp;";
                length = 2;
            }
            break;
        default:
            break;
        }
        if (replacement) {
            out.append(text, start, i - start);
            out += replacement;
            // Steps over the second byte of a two-byte match. For "a<b": i=1 flushes "a", writes
            // "&lt;", start becomes 2, and the final append copies "b".
            i += length - 1;
            start = i + 1;
        }
    }
    out.append(text, start, text.size() - start);
}

std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

namespace {

// Position after the ">" of the first start tag named name (case-insensitive); npos when none.
std::size_t AfterStartTag(std::string_view page, std::string_view name)
{
    for (std::size_t lt = page.find('<'); lt != std::string_view::npos; lt = page.find('<', lt + 1)) {
        // Fewer bytes are left than '<', the name and one more character, so no later '<' can
        // match either.
        if (page.size() - lt < name.size() + 2)
            return std::string_view::npos;
        bool same = true;
        for (std::size_t i = 0; same && i < name.size(); ++i)
            same = (page[lt + 1 + i] | 0x20) == name[i];
        const char after = page[lt + 1 + name.size()];
        // The name must end there, so "<header>" is no match for "head".
        if (!same || !(after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '/'))
            continue;
        const std::size_t gt = page.find('>', lt);
        return gt == std::string_view::npos ? std::string_view::npos : gt + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::string WithScriptPolicy(std::string page)
{
    std::size_t at = AfterStartTag(page, "head");
    if (at == std::string::npos)
        at = AfterStartTag(page, "html");
    if (at == std::string::npos)
        at = AfterStartTag(page, "!doctype");
    if (at == std::string::npos)
        at = 0;
    page.insert(at, ScriptPolicyMeta);
    return page;
}

} // namespace HtmlText
