/*
 * Case-folds UTF-8 text one code point at a time: a strict decoder splits each sequence, ICU's
 * simple folding maps it (through a precomputed table below U+0800) and an encoder writes the
 * result back. AppendFolded folds ASCII inline and hands each non-ASCII byte to FoldSequence,
 * which copies malformed bytes unchanged. CharCount counts with the same decoder.
 */
#include "search/CaseFold.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>

namespace CaseFold {
namespace {

// Strict UTF-8 decoding: overlong forms, surrogates and values above U+10FFFF are malformed (length 0).
std::size_t Decode(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const unsigned char b = p[0];
    std::size_t len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below the three-byte minimum 0x800, so it is rejected as
    // overlong; ED A0 80 gives U+D800, a surrogate, and is rejected too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void Encode(char32_t cp, unsigned char*& out)
{
    if (cp < 0x80) {
        *out++ = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
}

// The two-byte range (Latin, Greek, Cyrillic, Hebrew, Arabic...) is folded from a table, since
// that is where most non-ASCII text of notes lies.
struct TwoByteTable {
    std::array<char32_t, 0x800> folded{};
    TwoByteTable()
    {
        // Each of the 0x800 entries, that is every one- and two-byte code point, is folded by ICU
        // once.
        for (char32_t c = 0; c < 0x800; ++c)
            folded[c] = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    }
};

const TwoByteTable& Table()
{
    // Built on first use; C++ runs the initialization of a function-local static once, even with
    // concurrent callers.
    static const TwoByteTable table;
    return table;
}

} // namespace

char32_t FoldCodePoint(char32_t c)
{
    if (c < 0x800)
        return Table().folded[c];
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::size_t FoldSequence(const unsigned char* in, const unsigned char* end, unsigned char*& out)
{
    char32_t cp;
    const std::size_t len = Decode(in, end, cp);
    // Only the lead byte is copied and consumed, so the next byte gets its own chance to start a
    // sequence.
    if (len == 0) {
        *out++ = in[0];
        return 1;
    }
    Encode(FoldCodePoint(cp), out);
    return len;
}

void AppendFolded(std::string_view text, std::string& out)
{
    const std::size_t start = out.size();
    // Reserves the input size plus half plus four bytes, the bound the header states; the resize
    // at the end trims to what was written.
    out.resize(start + text.size() + text.size() / 2 + 4);
    auto* o = reinterpret_cast<unsigned char*>(out.data() + start);
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            const unsigned char b = *p++;
            *o++ = (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b | 0x20) : b;
        } else {
            p += FoldSequence(p, end, o);
        }
    }
    out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data()));
}

std::string Fold(std::string_view text)
{
    std::string out;
    AppendFolded(text, out);
    return out;
}

bool EqualIgnoreCase(std::string_view a, std::string_view b)
{
    return Fold(a) == Fold(b);
}

std::size_t CharCount(std::string_view text)
{
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::size_t count = 0;
    while (p < end) {
        char32_t cp;
        const std::size_t len = Decode(p, end, cp);
        // Example: C3 A9 ("é") counts 1; C3 followed by "A" counts 2, the lone C3 and then "A".
        p += len == 0 ? 1 : len;
        ++count;
    }
    return count;
}

} // namespace CaseFold
