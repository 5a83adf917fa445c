/*
 * Converts text between UTF-16 and UTF-8, replacing anything malformed with U+FFFD. DecodeOne
 * reads one UTF-8 sequence and is shared by ToUtf16 and IsValidUtf8, while ToUtf8 writes each code
 * point through AppendUtf8 and ToUtf16 through AppendUtf16. Surrogate code points that arrive as
 * three-byte sequences are joined into pairs by ToUtf16 and count as invalid in IsValidUtf8.
 * ToValidUtf8 returns valid input unchanged and otherwise sends it through UTF-16 and back.
 */
#include "platform/Utf.h"

namespace Utf {
namespace {
constexpr char32_t Replacement = 0xFFFD;

// A code point from U+10000 up becomes a surrogate pair. For U+1F600, 0x1F600 - 0x10000 = 0xF600,
// whose top ten bits (0x3D) give 0xD83D and whose low ten bits (0x200) give 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

bool IsHigh(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Decodes one sequence at bytes[i]; advances i. Surrogate code points (the old six-byte form)
// come back as they are, for the caller to pair.
char32_t DecodeOne(std::string_view bytes, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so it yields U+FFFD.
    // Lead bytes C0 and C1 are excluded because they can only start overlong forms.
    int length;
    char32_t cp;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte or a lead byte of F5 or above consumes only itself.
        ++i;
        return Replacement;
    }
    std::size_t j = i + 1;
    for (int k = 1; k < length; ++k, ++j) {
        if (j >= bytes.size() || (static_cast<unsigned char>(bytes[j]) & 0xC0) != 0x80) {
            i = j; // a cut-short sequence gives one replacement and resumes at the offending byte
            return Replacement;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[j]) & 0x3F);
    }
    i = j;
    // The whole sequence is consumed but gives a single replacement. For example, F4 90 80 80
    // decodes to 0x110000, which is above the range.
    if (cp < minimum || cp > 0x10FFFF)
        return Replacement;
    return cp;
}
} // namespace

void AppendUtf8(std::string& out, char32_t cp)
{
    // Surrogate values are allowed in by DecodeOne but never written out here, so output from this
    // function contains no six-byte forms.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = Replacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string ToUtf8(std::u16string_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // A high unit followed by a low unit combines as 0x10000 + ((high - 0xD800) << 10) + (low
        // - 0xDC00): D83D DE00 gives 0x1F600, and both units are consumed.
        if (IsHigh(c) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            c = Replacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = DecodeOne(utf8, i);
        if (IsHigh(c)) {
            // The low half is decoded into a copy of the index. When it is not a low surrogate, i
            // stays where it is and that sequence is decoded again on its own in the next pass.
            std::size_t next = i;
            if (next < utf8.size()) {
                const char32_t low = DecodeOne(utf8, next);
                if (IsLow(low)) {
                    out += static_cast<char16_t>(c);
                    out += static_cast<char16_t>(low);
                    i = next;
                    continue;
                }
            }
            c = Replacement;
        } else if (IsLow(c)) {
            c = Replacement;
        }
        AppendUtf16(out, c);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        const char32_t c = DecodeOne(bytes, i);
        // A six-byte surrogate form makes the input invalid, so ToValidUtf8 repairs it into one
        // four-byte sequence.
        if (IsHigh(c) || IsLow(c))
            return false;
        // U+FFFD is both the error result and a legal character, so it passes only when the three
        // bytes really encode it.
        if (c == Replacement && !(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

std::string ToValidUtf8(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? std::string(bytes) : ToUtf8(ToUtf16(bytes));
}

} // namespace Utf
