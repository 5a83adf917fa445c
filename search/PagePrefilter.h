#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Tells from a page's bytes, before its tags are stripped, which words its text cannot hold, so the
// search passes over most pages without stripping them. The judgement only ever errs towards "may
// hold": a word is judged only when every byte of it is one the stripping copies from the page as it
// is (ASCII other than blanks, "&", "<", ">" and the double quote, which entities and white space
// may produce); such a word stands in the text only as the same bytes in the page (letters in either
// case when case is ignored), perhaps cut by tags, or with a letter that a non-ASCII letter folds to.
class PagePrefilter {
public:
    // words as the matcher seeks them: case-folded when ignoreCase.
    PagePrefilter(const std::vector<std::string>& words, bool ignoreCase);

    // Whether the text of the page may hold word `index`; false when it certainly does not. The page
    // must stay readable for Padding bytes past its end.
    bool MayHold(std::string_view page, std::size_t index) const;
    // Whether word `index` is judged and stands in the page's bytes as it is (perhaps in markup).
    bool StandsAsIs(std::string_view page, std::size_t index) const;
    static constexpr std::size_t Padding = 16;

    // Letters outside ASCII whose case folding is an ASCII letter (KELVIN SIGN, LATIN SMALL LETTER
    // LONG S), with that letter: a word holding the letter may stand in a page without its bytes.
    struct FoldedIntoAscii {
        char32_t codePoint;
        char letter;
        std::string_view utf8;
    };
    static constexpr std::array<FoldedIntoAscii, 2> FoldsIntoAscii{
        {{0x212A, 'k', "\xE2\x84\xAA"}, {0x017F, 's', "\xC5\xBF"}}};

private:
    struct Word {
        std::string bytes;
        bool judged = false;
#if defined(__SSE2__)
        __m128i first, last;         // the first and the last byte, in every lane
        __m128i firstMask, lastMask; // 0x20 for a letter when case is ignored
#endif
        std::array<bool, 256> endsPrefix{};                   // the last bytes of the word's proper prefixes
        std::array<bool, FoldsIntoAscii.size()> foldedFrom{}; // holds a letter of FoldsIntoAscii
    };

    bool Occurs(const unsigned char* page, std::size_t size, const Word& word) const;
    bool CutAt(const unsigned char* page, std::size_t size, std::size_t at, const Word& word) const;
    bool PrefixEndsAt(const unsigned char* page, std::size_t at, const Word& word, std::size_t length) const;
    bool GoesOnAfterTags(const unsigned char* page, std::size_t size, std::size_t at, unsigned char next) const;

    std::vector<Word> m_words;
    bool m_ignoreCase;
};
