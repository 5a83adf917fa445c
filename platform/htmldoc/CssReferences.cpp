/*
 * Scans a style sheet once from left to right and passes over comments and quoted strings. Each
 * url(...) and the string or url of each @import is offered to change. An answer is spliced in by
 * replace, which first copies the untouched text from copied up to the match into out, so matches
 * must come in increasing order. When nothing is replaced, the input is returned as it was.
 */
#include "platform/htmldoc/CssReferences.h"

#include "platform/TextUtil.h"

#include <cctype>

namespace CssReferences {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A CSS string or unquoted url starting at `at` (after its opening quote when quote is set):
// its value with backslash escapes of single characters undone, and the index after its end.
std::pair<std::string, std::size_t> ReadValue(std::string_view css, std::size_t at, char quote)
{
    std::string value;
    while (at < css.size()) {
        const char c = css[at];
        // A quoted value stops at its own closing quote and steps past it. An unquoted one stops
        // before a ')' or a blank and leaves it for the caller to check.
        if (quote ? c == quote : (c == ')' || IsSpace(c)))
            return {value, quote ? at + 1 : at};
        // The escaped character is taken as it stands, so \) gives ")". A backslash at the very
        // end is kept as it is.
        if (c == '\\' && at + 1 < css.size()) {
            value += css[at + 1];
            at += 2;
            continue;
        }
        value += c;
        ++at;
    }
    // No end was found, so the value runs to the end of the sheet and the index is css.size().
    return {value, at};
}

std::string Written(const std::string& address)
{
    std::string out = "url(\"";
    for (const char c : address) {
        // For example, a"b is written as url("a\"b").
        if (c == '"' || c == '\\')
            out += '\\';
        // A line break becomes the CSS escape \a, and the space after it ends the escape.
        if (c == '\n' || c == '\r')
            out += "\\a ";
        else
            out += c;
    }
    return out + "\")";
}

} // namespace

std::string Rewrite(std::string_view css,
                    const std::function<std::optional<std::string>(Kind kind, const std::string& address)>& change)
{
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    const auto replace = [&](std::size_t from, std::size_t to, const std::string& text) {
        out.append(css.substr(copied, from - copied));
        out += text;
        copied = to;
    };
    while (i < css.size()) {
        if (css.substr(i, 2) == "/*") {
            const std::size_t end = css.find("*/", i + 2);
            // An unclosed comment runs to the end of the sheet.
            i = end == std::string_view::npos ? css.size() : end + 2;
            continue;
        }
        const char c = css[i];
        // A string is passed over whole, so a url( inside it is never taken for a reference.
        if (c == '"' || c == '\'') {
            i = ReadValue(css, i + 1, c).second;
            continue;
        }
        // Case is ignored. A letter, digit or hyphen before it means the text belongs to a longer
        // name, as in "myurl(", which is not matched.
        if ((c == 'u' || c == 'U') && TextUtil::AsciiLower(css.substr(i, 4)) == "url(" &&
            (i == 0 || !(std::isalnum(static_cast<unsigned char>(css[i - 1])) || css[i - 1] == '-'))) {
            std::size_t k = i + 4;
            while (k < css.size() && IsSpace(css[k]))
                ++k;
            const char quote = k < css.size() && (css[k] == '"' || css[k] == '\'') ? css[k] : 0;
            auto [value, after] = ReadValue(css, quote ? k + 1 : k, quote);
            while (after < css.size() && IsSpace(css[after]))
                ++after;
            // Without its ')', the text is left as it stands and the scan goes on after the value.
            if (after >= css.size() || css[after] != ')') {
                i = after;
                continue;
            }
            ++after;
            if (auto answer = change(Kind::Url, value))
                replace(i, after, Written(*answer));
            i = after;
            continue;
        }
        if (c == '@' && TextUtil::AsciiLower(css.substr(i, 7)) == "@import") {
            std::size_t k = i + 7;
            while (k < css.size() && IsSpace(css[k]))
                ++k;
            if (k < css.size() && (css[k] == '"' || css[k] == '\'')) {
                auto [value, after] = ReadValue(css, k + 1, css[k]);
                // The span starts at the opening quote, so @import "a.css" becomes @import
                // url("...").
                if (auto answer = change(Kind::Import, value))
                    replace(k, after, Written(*answer));
                i = after;
                continue;
            }
            // @import url(...) is met by the url( rule, as an import.
            if (TextUtil::AsciiLower(css.substr(k, 4)) == "url(") {
                // The scan resumes after the closing parenthesis, so the url( branch never sees
                // this reference a second time as a Url.
                std::size_t v = k + 4;
                while (v < css.size() && IsSpace(css[v]))
                    ++v;
                const char quote = v < css.size() && (css[v] == '"' || css[v] == '\'') ? css[v] : 0;
                auto [value, after] = ReadValue(css, quote ? v + 1 : v, quote);
                while (after < css.size() && IsSpace(css[after]))
                    ++after;
                if (after < css.size() && css[after] == ')') {
                    ++after;
                    if (auto answer = change(Kind::Import, value))
                        replace(k, after, Written(*answer));
                }
                i = after;
                continue;
            }
            // Anything else after @import is scanned as ordinary text from here.
            i = k;
            continue;
        }
        ++i;
    }
    if (copied == 0)
        return std::string(css);
    // Appends the text after the last replacement.
    out.append(css.substr(copied));
    return out;
}

} // namespace CssReferences
