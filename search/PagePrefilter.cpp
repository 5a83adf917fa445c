/*
 * Judges, for each keyword, whether a raw page's text may hold it once tags are stripped. The
 * constructor stores per word its bytes, whether it is judged, SSE broadcasts of its first and
 * last byte with case masks, the bytes that end a proper prefix, and which folding letters it
 * holds. MayHold answers true on the first of three findings: the word's bytes as they stand, the
 * UTF-8 of a letter folding into one of its letters, or a prefix cut off before a "<" whose next
 * byte resumes behind the markup.
 */
#include "search/PagePrefilter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Byte = unsigned char;

// Following tags further than this to see whether a word goes on behind them is not worth it: the
// word is then taken to be possible.
constexpr std::size_t MaxMarkupRun = 4096;

bool IsUpper(Byte b)
{
    return b >= 'A' && b <= 'Z';
}

bool IsLower(Byte b)
{
    return b >= 'a' && b <= 'z';
}

// Bytes that the stripping copies into the text only from the same byte of the page.
bool CopiedAsIs(Byte b)
{
    return b > ' ' && b < 0x7F && b != '&' && b != '<' && b != '>' && b != '"';
}

// Substring search: memchr finds each byte equal to the needle's first where a whole needle still
// fits, and memcmp confirms it. The needle must be non-empty, since front() is read.
bool Contains(const Byte* page, std::size_t size, std::string_view bytes)
{
    const auto first = static_cast<Byte>(bytes.front());
    for (const Byte* p = page; size >= bytes.size();) {
        const auto* hit = static_cast<const Byte*>(std::memchr(p, first, size - bytes.size() + 1));
        if (hit == nullptr)
            return false;
        if (std::memcmp(hit, bytes.data(), bytes.size()) == 0)
            return true;
        size -= static_cast<std::size_t>(hit + 1 - p);
        p = hit + 1;
    }
    return false;
}

} // namespace

PagePrefilter::PagePrefilter(const std::vector<std::string>& words, bool ignoreCase) : m_ignoreCase(ignoreCase)
{
    for (const auto& w : words) {
        Word word;
        word.bytes = w;
        // A word with a byte outside CopiedAsIs, or an uppercase byte under ignoreCase, stays
        // unjudged, so MayHold always answers true for it; so does the empty word.
        word.judged = !w.empty() && std::all_of(w.begin(), w.end(), [&](char c) {
            const auto b = static_cast<Byte>(c);
            return CopiedAsIs(b) && !(ignoreCase && IsUpper(b));
        });
        if (word.judged) {
#if defined(__SSE2__)
            // For a lowercase letter, ORing 0x20 into a page byte maps only that letter and its
            // capital onto it (0x41 and 0x61 both give 0x61 for "a"), so the SIMD compare accepts
            // both cases.
            const auto mask = [&](char c) { return ignoreCase && IsLower(static_cast<Byte>(c)) ? 0x20 : 0; };
            word.first = _mm_set1_epi8(w.front());
            word.last = _mm_set1_epi8(w.back());
            word.firstMask = _mm_set1_epi8(static_cast<char>(mask(w.front())));
            word.lastMask = _mm_set1_epi8(static_cast<char>(mask(w.back())));
#endif
            // The last byte is left out because only proper prefixes can end before a tag: for
            // "cat" the marked bytes are "c" and "a".
            for (std::size_t i = 0; i + 1 < w.size(); ++i)
                word.endsPrefix[static_cast<Byte>(w[i])] = true;
            for (std::size_t f = 0; f < FoldsIntoAscii.size(); ++f)
                word.foldedFrom[f] = ignoreCase && w.find(FoldsIntoAscii[f].letter) != std::string::npos;
        }
        m_words.push_back(std::move(word));
    }
}

bool PagePrefilter::PrefixEndsAt(const Byte* page, std::size_t at, const Word& word, std::size_t length) const
{
    const Byte* p = page + at - length;
    for (std::size_t i = 0; i < length; ++i) {
        Byte b = p[i];
        if (m_ignoreCase && IsUpper(b))
            b |= 0x20;
        if (b != static_cast<Byte>(word.bytes[i]))
            return false;
    }
    return true;
}

// Running off the page while still inside markup answers false; markup longer than MaxMarkupRun
// bytes answers true.
bool PagePrefilter::GoesOnAfterTags(const Byte* page, std::size_t size, std::size_t at, Byte next) const
{
    // From the "<" at `at` to where the text goes on, counting the nesting depth as the stripping does.
    std::size_t depth = 0;
    for (std::size_t i = at; i < size; ++i) {
        if (i - at > MaxMarkupRun)
            return true;
        Byte b = page[i];
        if (depth == 0) {
            if (b != '<') {
                if (m_ignoreCase && IsUpper(b))
                    b |= 0x20;
                // A letter outside ASCII may fold into the next one.
                return b == next || (m_ignoreCase && b >= 0x80);
            }
            depth = 1;
        } else if (b == '<') {
            ++depth;
        } else if (b == '>') {
            --depth;
        }
    }
    return false;
}

bool PagePrefilter::Occurs(const Byte* page, std::size_t size, const Word& word) const
{
    const std::size_t n = word.bytes.size();
    if (n > size)
        return false;
#if defined(__SSE2__)
    // Candidates are where the first and the last byte fit; a letter in either case.
    for (std::size_t pos = 0; pos + n <= size; pos += 16) {
        // Tests 16 start positions per pass: head holds the bytes at pos..pos+15 and tail those
        // n-1 further on, so bit i set means pos+i has the right first and last byte. The tail
        // load reads up to 15 bytes past size.
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page + pos));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page + pos + n - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, word.firstMask), word.first),
                                            _mm_cmpeq_epi8(_mm_or_si128(tail, word.lastMask), word.last))));
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(mask));
            // Bits come in rising order, so the first start that would overrun the page ends the
            // search. For n = 3 and size = 20, the block at 16 checks 16 and 17 and stops at 18.
            if (at + n > size)
                return false;
            if (PrefixEndsAt(page, at + n, word, n))
                return true;
        }
    }
    return false;
#else
    for (std::size_t at = 0; at + n <= size; ++at)
        if (PrefixEndsAt(page, at + n, word, n))
            return true;
    return false;
#endif
}

// q is the position of a "<". The folded byte before it must end a proper prefix; each prefix
// length ending in that byte is then compared in full, but behind the tags only the word's next
// byte is checked, so a hit means possible, not proven.
bool PagePrefilter::CutAt(const Byte* page, std::size_t size, std::size_t q, const Word& word) const
{
    Byte c = page[q - 1];
    if (m_ignoreCase && IsUpper(c))
        c |= 0x20;
    if (!word.endsPrefix[c])
        return false;
    // length <= q keeps PrefixEndsAt from reading before the page.
    for (std::size_t length = 1; length < word.bytes.size() && length <= q; ++length)
        if (static_cast<Byte>(word.bytes[length - 1]) == c && PrefixEndsAt(page, q, word, length) &&
            GoesOnAfterTags(page, size, q, static_cast<Byte>(word.bytes[length])))
            return true;
    return false;
}

// True only on the word's bytes in the raw page, tags included, never on a cut or a folding
// letter.
bool PagePrefilter::StandsAsIs(std::string_view page, std::size_t index) const
{
    const Word& word = m_words[index];
    return word.judged && Occurs(reinterpret_cast<const Byte*>(page.data()), page.size(), word);
}

bool PagePrefilter::MayHold(std::string_view text, std::size_t index) const
{
    const Word& word = m_words[index];
    if (!word.judged)
        return true;
    const auto* page = reinterpret_cast<const Byte*>(text.data());
    const std::size_t size = text.size();
    if (Occurs(page, size, word))
        return true;
    // Any occurrence of such a letter's bytes makes a word holding its ASCII counterpart possible,
    // wherever in the page it stands.
    for (std::size_t f = 0; f < FoldsIntoAscii.size(); ++f)
        if (word.foldedFrom[f] && Contains(page, size, FoldsIntoAscii[f].utf8))
            return true;

            // Cut by tags: a proper prefix of the word right before a "<", and its next byte where the text
            // goes on behind the tags.
#if defined(__SSE2__)
    const __m128i angle = _mm_set1_epi8('<');
    // Loads reach up to 15 bytes past size; the bits of those bytes are cleared below (with 5
    // bytes left, bits 0 to 4 stay). q = 0 is skipped because CutAt reads the byte before.
    for (std::size_t pos = 0; pos < size; pos += 16) {
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(page + pos)), angle)));
        if (size - pos < 16)
            mask &= (1u << (size - pos)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t q = pos + static_cast<std::size_t>(__builtin_ctz(mask));
            if (q > 0 && CutAt(page, size, q, word))
                return true;
        }
    }
#else
    for (std::size_t q = 1; q < size; ++q)
        if (page[q] == '<' && CutAt(page, size, q, word))
            return true;
#endif
    return false;
}
