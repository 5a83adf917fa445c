#include "HtmlText.h"

namespace HtmlText {

void AppendEscaped(std::string& out, std::string_view text)
{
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

} // namespace HtmlText
