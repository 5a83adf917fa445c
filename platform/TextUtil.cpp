/*
 * Byte-wise string helpers: lowering copies the text and maps each byte, and replacing builds the
 * result in one pass.
 */
#include "platform/TextUtil.h"

namespace TextUtil {

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    // Each search starts past the previous match, so replacing "aa" with "b" in "aaa" gives "ba".
    std::size_t at = text.find(from);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size() + to.size());
    std::size_t start = 0;
    for (; at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

} // namespace TextUtil
