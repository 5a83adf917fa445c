/*
 * Turns a search text into typed keywords and tests texts against them. Parse splits the text into
 * plain, required and excluded keywords. Tally counts findings per kind and decides, possibly
 * early, whether a text satisfies them. Matcher scans raw bytes for all keywords in one pass,
 * reports each finding to its Tally, and can resume on a growing text. Pattern wraps a GLib
 * regular expression, and RegexMatcher runs one Pattern per keyword through its own Tally,
 * stopping as soon as a finding fixes the verdict.
 */
#include "search/SearchKeywords.h"

#include "core/ReportUtilsText.h"
#include "search/CaseFold.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SearchKeywords {
std::vector<Keyword> Parse(std::string_view text, int logic)
{
    text = ReportUtils::Trim(text);
    // With phrase logic the trimmed text stays whole as one required keyword; quotes and signs are
    // kept as they are.
    if (logic == Phrase) {
        if (text.empty())
            return {};
        return {Keyword{std::string(text), Kind::Required}};
    }
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // A quote toggles grouping and is dropped, and a blank outside quotes ends a word, so two
    // blanks in a row yield an empty word that is skipped below. Example: a "b c" -d gives a, b c
    // and -d.
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word is pushed even when it is empty; the count check below drops it.
    words.push_back(std::move(word));

    const Kind plainKind = logic == AllWords ? Kind::Required : Kind::Plain;
    std::vector<Keyword> longer, single;
    for (auto& w : words) {
        // CaseFold::CharCount decides the word's class: 0 drops it, 1 makes it a single-character
        // word, and anything longer may carry a sign.
        const std::size_t chars = CaseFold::CharCount(w);
        if (chars == 0)
            continue;
        // A single character is never read as a sign, so a lone + or - becomes a keyword of
        // plainKind.
        if (chars == 1) {
            single.push_back({std::move(w), plainKind});
        } else if (w[0] == '+') {
            // The sign is stripped: +ab gives the required keyword ab.
            longer.push_back({w.substr(1), Kind::Required});
        } else if (w[0] == '-') {
            longer.push_back({w.substr(1), Kind::Excluded});
        } else {
            longer.push_back({std::move(w), plainKind});
        }
    }
    // Single characters count only when nothing longer was given: a bc yields just bc, while a b
    // yields both a and b.
    return longer.empty() ? single : longer;
}

// Per-kind totals are counted once here; m_keywords is a reference, so the vector must outlive the
// Tally.
Tally::Tally(const std::vector<Keyword>& keywords) : m_keywords(keywords)
{
    for (const auto& k : keywords) {
        switch (k.kind) {
        case Kind::Plain:
            ++m_plain;
            break;
        case Kind::Required:
            ++m_required;
            break;
        case Kind::Excluded:
            ++m_excluded;
            break;
        }
    }
}

// Clears only the per-text counts; the per-kind totals from construction stay.
void Tally::Reset()
{
    m_hits = m_met = 0;
    m_plainAbsent = m_requiredAbsent = m_excludedAbsent = 0;
    m_excludedFound = false;
}

// There is no guard against counting an index twice; Matcher::Absent removes the index from its
// active list first, so each keyword is counted once per text.
void Tally::Absent(std::size_t index)
{
    switch (m_keywords[index].kind) {
    case Kind::Plain:
        ++m_plainAbsent;
        break;
    case Kind::Required:
        ++m_requiredAbsent;
        break;
    case Kind::Excluded:
        ++m_excludedAbsent;
        break;
    }
}

// There is no duplicate guard here either; Matcher drops a found needle from its active list, and
// RegexMatcher tests each index once.
bool Tally::Found(std::size_t index)
{
    switch (m_keywords[index].kind) {
    case Kind::Plain:
        ++m_hits;
        break;
    case Kind::Required:
        ++m_met;
        break;
    case Kind::Excluded:
        m_excludedFound = true;
        break;
    }
    return Decided();
}

bool Tally::Decided() const
{
    // An excluded word found, or a required word or every plain word known to be absent, fails the
    // text; once the rest is met only excluded words could change the verdict, and without any that
    // may still be found it is final.
    if (m_excludedFound || m_requiredAbsent > 0 || (m_plain > 0 && m_plainAbsent == m_plain))
        return true;
    // Example: with one required and one excluded keyword, finding the required one does not
    // decide the text until the excluded one is reported absent, because it might still turn up.
    return m_excludedAbsent == m_excluded && Verdict();
}

bool Tally::Verdict() const
{
    // With no keywords at all there is nothing to satisfy, so the verdict is false.
    if (m_keywords.empty() || m_excludedFound || m_met < m_required)
        return false;
    return m_plain == 0 || m_hits > 0;
}

struct Matcher::Needle {
    std::string bytes;
    unsigned char first, last;
};

// m_tally refers to m_keywords after the move; this relies on m_keywords being declared before
// m_tally, so it is already built.
Matcher::Matcher(std::vector<Keyword> keywords, bool ignoreCase) : m_keywords(std::move(keywords)), m_tally(m_keywords)
{
    for (const auto& k : m_keywords) {
        Needle n;
        n.bytes = ignoreCase ? CaseFold::Fold(k.text) : k.text;
        n.first = static_cast<unsigned char>(n.bytes.front());
        n.last = static_cast<unsigned char>(n.bytes.back());
        // The longest needle sets how far back a later Feed rescans.
        m_maxLength = std::max(m_maxLength, n.bytes.size());
        m_needles.push_back(std::move(n));
    }
    m_active.reserve(m_needles.size());
}

Matcher::~Matcher() = default;

void Matcher::Begin()
{
    m_tally.Reset();
    m_active.clear();
    for (std::size_t i = 0; i < m_needles.size(); ++i)
        m_active.push_back(i);
    m_scanned = 0;
}

void Matcher::Absent(std::size_t index)
{
    // An index that was already dropped, because it was found or reported absent, is ignored, so
    // the Tally counts it only once.
    const auto active = std::find(m_active.begin(), m_active.end(), index);
    if (active == m_active.end())
        return;
    m_active.erase(active);
    m_tally.Absent(index);
}

std::vector<std::string> Matcher::Sought() const
{
    std::vector<std::string> sought;
    for (const auto& n : m_needles)
        sought.push_back(n.bytes);
    return sought;
}

bool Matcher::Feed(const char* text, std::size_t size)
{
    // A verdict already fixed by Absent or by an earlier Feed returns at once, without scanning.
    if (m_tally.Decided())
        return true;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    // Whether the needle occurs at pos; the caller checked the first and last bytes.
    const auto at = [&](const Needle& n, std::size_t pos) {
        return pos + n.bytes.size() <= size &&
               std::memcmp(t + pos + 1, n.bytes.data() + 1, n.bytes.size() > 1 ? n.bytes.size() - 1 : 0) == 0;
    };
    // Occurrences that end in the new part of the text: the scan goes back by a needle's length.
    const std::size_t from = m_scanned > m_maxLength ? m_scanned - m_maxLength + 1 : 0;
    m_scanned = size;
    // Every needle is tested at each block of the text before the scan moves on, so the text is
    // passed over once whatever the number of keywords; found needles drop out of the scan.
    for (std::size_t pos = from; pos < size && !m_active.empty();) {
#if defined(__SSE2__)
        constexpr std::size_t step = 16;
        // This 16-byte load can read past size, which is why Matches requires Padding readable
        // bytes after the text.
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
#else
        constexpr std::size_t step = 1;
#endif
        bool fits = false;
        for (std::size_t a = 0; a < m_active.size();) {
            const Needle& n = m_needles[m_active[a]];
            // A needle that runs past the end here also runs past it at every later position, so
            // it stays active for a longer text.
            if (pos + n.bytes.size() > size) {
                ++a; // not in this part of the text; perhaps once it has grown
                continue;
            }
            fits = true;
            bool found = false;
#if defined(__SSE2__)
            // For each of the 16 start positions, tail holds the byte where the needle would end;
            // ANDing the two comparisons leaves only starts whose first and last bytes both match.
            const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos + n.bytes.size() - 1));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(n.first))),
                                                _mm_cmpeq_epi8(tail, _mm_set1_epi8(static_cast<char>(n.last))))));
            while (mask != 0 && !found) {
                // ctz gives the lowest candidate offset, at checks the middle bytes and the size
                // bound, and the mask update clears that candidate.
                found = at(n, pos + static_cast<std::size_t>(__builtin_ctz(mask)));
                mask &= mask - 1;
            }
#else
            found = t[pos] == n.first && t[pos + n.bytes.size() - 1] == n.last && at(n, pos);
#endif
            if (found) {
                // A finding that fixes the verdict stops the scan at once.
                if (m_tally.Found(m_active[a]))
                    return true;
                // The swap-remove leaves a keeps its value, so the needle moved into that slot is
                // still tested at this block.
                m_active[a] = m_active.back();
                m_active.pop_back();
            } else {
                ++a;
            }
        }
        // When no active needle fits from this position, none fits further on, so the scan ends.
        if (!fits)
            break;
        pos += step;
    }
    return false;
}

Pattern::Pattern(std::string_view pattern, bool ignoreCase) : m_regex(nullptr)
{
    // White space in the pattern stands for any run of white space; a match must be a whole word.
    std::string expr = "(?<!\\w)(?:";
    bool inBlank = false;
    for (const char c : pattern) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!inBlank)
                expr += "\\s+";
            inBlank = true;
        } else {
            expr += c;
            inBlank = false;
        }
    }
    expr += ")(?!\\w)";
    int flags = G_REGEX_OPTIMIZE;
    if (ignoreCase)
        flags |= G_REGEX_CASELESS;
    GError* error = nullptr;
    m_regex =
        g_regex_new(expr.c_str(), static_cast<GRegexCompileFlags>(flags), static_cast<GRegexMatchFlags>(0), &error);
    // GLib's error text becomes the exception message, and the GError is freed before the throw.
    if (m_regex == nullptr) {
        std::string message = error != nullptr ? error->message : "invalid pattern";
        g_clear_error(&error);
        throw std::invalid_argument(message);
    }
}

Pattern::~Pattern()
{
    // Releases the reference taken by g_regex_new in the constructor.
    g_regex_unref(static_cast<GRegex*>(m_regex));
}

bool Pattern::Find(std::string_view text) const
{
    auto* regex = static_cast<GRegex*>(m_regex);
    const auto length = static_cast<gssize>(text.size());
    // Valid UTF-8 is matched in place using its explicit length; otherwise g_utf8_make_valid
    // returns a NUL-terminated copy, which g_free releases.
    if (g_utf8_validate(text.data(), length, nullptr))
        return g_regex_match_full(regex, text.data(), length, 0, static_cast<GRegexMatchFlags>(0), nullptr, nullptr);
    // Names on disk need not be UTF-8; the expression sees them with replacement characters.
    gchar* valid = g_utf8_make_valid(text.data(), length);
    const bool found = g_regex_match(regex, valid, static_cast<GRegexMatchFlags>(0), nullptr);
    g_free(valid);
    return found;
}

struct RegexMatcher::Impl {
    std::vector<std::unique_ptr<Pattern>> patterns;
};

RegexMatcher::RegexMatcher(std::vector<Keyword> keywords, bool ignoreCase)
    : m_keywords(std::move(keywords)), m_impl(std::make_unique<Impl>()), m_tally(m_keywords)
{
    for (const auto& k : m_keywords)
        m_impl->patterns.push_back(std::make_unique<Pattern>(k.text, ignoreCase));
}

RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::Matches(std::string_view text)
{
    m_tally.Reset();
    // Each keyword's pattern is tested once, and the loop stops as soon as the Tally reports the
    // verdict fixed; Verdict then reads the counts.
    for (std::size_t i = 0; i < m_keywords.size(); ++i)
        if (m_impl->patterns[i]->Find(text) && m_tally.Found(i))
            break;
    return m_tally.Verdict();
}

} // namespace SearchKeywords
