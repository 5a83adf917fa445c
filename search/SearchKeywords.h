#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The keyword text of a search and the test whether a text satisfies it.
namespace SearchKeywords {

enum class Kind { Plain, Required, Excluded };

struct Keyword {
    std::string text;
    Kind kind;
    bool operator==(const Keyword&) const = default;
};

// Meaning of plain words: 0 any word, 2 every word, 3 the whole text as one phrase.
enum Logic { AnyWord = 0, AllWords = 2, Phrase = 3 };

// Words are separated by blanks; double quotes group words into one and are dropped. A word of more
// than one character may carry "+" (required) or "-" (excluded); other words are plain with logic 0
// and required with logic 2. Empty words are dropped, and so are single characters as long as a
// longer word is there, so a stray letter neither fails nor passes a file on its own. An empty list
// means the text holds nothing to look for.
std::vector<Keyword> Parse(std::string_view text, int logic);

// Whether the findings satisfy the keywords: at least one plain word found (when there are plain
// words), every required word found, no excluded word found. No keywords at all are never satisfied.
class Tally {
public:
    explicit Tally(const std::vector<Keyword>& keywords);
    void Reset();
    // Records a finding; returns true when the verdict can no longer change.
    bool Found(std::size_t index);
    // Records that the text cannot hold the keyword.
    void Absent(std::size_t index);
    bool Decided() const;
    bool Verdict() const;

private:
    const std::vector<Keyword>& m_keywords;
    std::size_t m_plain = 0, m_required = 0, m_excluded = 0;
    std::size_t m_hits = 0, m_met = 0;
    std::size_t m_plainAbsent = 0, m_requiredAbsent = 0, m_excludedAbsent = 0;
    bool m_excludedFound = false;
};

// Looks for every keyword in one pass over the text. With ignoreCase the keywords are case-folded
// and the text handed in must be folded the same way. A finding may lie anywhere in the text.
class Matcher {
public:
    Matcher(std::vector<Keyword> keywords, bool ignoreCase);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // The text must stay readable for Padding bytes past its end.
    bool Matches(const char* text, std::size_t size)
    {
        Begin();
        Feed(text, size);
        return Verdict();
    }
    static constexpr std::size_t Padding = 16;

    // For a text that grows: Begin, then Feed the whole text so far (the same start, longer each
    // time) until Feed returns true (the verdict is known) or the text is complete; then Verdict.
    void Begin();
    // After Begin, before Feed: the text is known not to hold keyword `index`; the verdict may be
    // decided by that.
    void Absent(std::size_t index);
    bool Feed(const char* text, std::size_t size);
    bool Decided() const { return m_tally.Decided(); }
    bool Verdict() const { return m_tally.Verdict(); }

    const std::vector<Keyword>& Keywords() const { return m_keywords; }
    // The bytes sought for each keyword: case-folded when case is ignored.
    std::vector<std::string> Sought() const;

private:
    struct Needle;
    std::vector<Keyword> m_keywords;
    std::vector<Needle> m_needles;
    std::vector<std::size_t> m_active;
    std::size_t m_maxLength = 0;
    std::size_t m_scanned = 0; // how much of the text the last Feed saw
    Tally m_tally;
};

// The same test with each keyword as a regular expression over UTF-8 text (white space runs
// compressed, whole words only, case-sensitive unless ignoreCase). Throws when a keyword is not a
// valid expression.
class RegexMatcher {
public:
    RegexMatcher(std::vector<Keyword> keywords, bool ignoreCase);
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    bool Matches(std::string_view text);

private:
    struct Impl;
    std::vector<Keyword> m_keywords;
    std::unique_ptr<Impl> m_impl;
    Tally m_tally;
};

// A regular expression with the search's options: white space runs compressed, whole words only,
// case-sensitive unless ignoreCase. Throws std::invalid_argument when the pattern is not valid.
class Pattern {
public:
    Pattern(std::string_view pattern, bool ignoreCase);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    // Whether the pattern is found anywhere in the UTF-8 text.
    bool Find(std::string_view text) const;

private:
    void* m_regex; // GRegex
};

} // namespace SearchKeywords
