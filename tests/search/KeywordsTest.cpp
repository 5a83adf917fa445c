/*
 * Tests the keyword search from the outside: Parse turns typed text and a logic number into words
 * with kinds, the Matcher decides whether a padded text holds them, Pattern finds whole words, and
 * FileMasks matches names and paths against masks. Parse and mask cases are tables run through
 * parameterised suites, and each has its own PrintTo so that a failing case shows its input. The
 * matcher tests all go through Match, which prepares the text the way the search path does.
 */
#include "search/CaseFold.h"
#include "search/FileMasks.h"
#include "search/SearchKeywords.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using SearchKeywords::Keyword;
using SearchKeywords::Kind;

namespace {

// One Parse call: the text, the logic number and the words with kinds it must give back, in order.
// In these cases logic 2 makes unmarked words required, and logic 3 keeps the trimmed text as one
// required word.
struct ParseCase {
    const char* text;
    int logic;
    std::vector<Keyword> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << "logic " << c.logic << " \"" << c.text << "\"";
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, SplitsWordsAndKinds)
{
    EXPECT_EQ(SearchKeywords::Parse(GetParam().text, GetParam().logic), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, ParseTest,
    ::testing::Values(
        ParseCase{"apple +pear -plum", 0, {{"apple", Kind::Plain}, {"pear", Kind::Required}, {"plum", Kind::Excluded}}},
        ParseCase{
            "apple +pear -plum", 2, {{"apple", Kind::Required}, {"pear", Kind::Required}, {"plum", Kind::Excluded}}},
        ParseCase{"\"red apple\"", 0, {{"red apple", Kind::Plain}}},
        ParseCase{"  \"red apple\" -\"green pear\" ", 0, {{"red apple", Kind::Plain}, {"green pear", Kind::Excluded}}},
        ParseCase{" apple  +pear ", 3, {{"apple  +pear", Kind::Required}}},
        // Two blanks make an empty word, single characters go while a longer word is there.
        ParseCase{"apple  x +", 0, {{"apple", Kind::Plain}}}, ParseCase{"x", 0, {{"x", Kind::Plain}}},
        ParseCase{"C ü", 2, {{"C", Kind::Required}, {"ü", Kind::Required}}},
        ParseCase{"+ü", 0, {{"ü", Kind::Required}}}, ParseCase{"\"\"", 0, {}}, ParseCase{"   ", 3, {}},
        // An unclosed quote keeps the rest in one word.
        ParseCase{"\"red apple", 0, {{"red apple", Kind::Plain}}}));

// Runs the matcher the way the engine does: folded text with room behind it.
bool Match(const std::string& keywords, std::string text, bool ignoreCase = true, int logic = 0)
{
    SearchKeywords::Matcher matcher(SearchKeywords::Parse(keywords, logic), ignoreCase);
    if (ignoreCase)
        text = CaseFold::Fold(text);
    // The size is taken before the padding is added, so Matches judges only the text, while the
    // Padding zero bytes behind it give the scan room past the end.
    const std::size_t size = text.size();
    text.append(SearchKeywords::Matcher::Padding, '\0');
    return matcher.Matches(text.data(), size);
}

// A worked tally for "apple +pear -plum": "only a pear" fails because no plain word is there, and
// "apple, pear and plum" fails on the excluded word. With plain words only, one is enough at logic
// 0 and all are needed at logic 2. At logic 3 the text must hold the whole phrase in that order.
TEST(MatcherTest, TallyOfPlainRequiredAndExcludedWords)
{
    EXPECT_TRUE(Match("apple +pear -plum", "an apple and a pear"));
    EXPECT_FALSE(Match("apple +pear -plum", "only a pear"));
    EXPECT_FALSE(Match("apple +pear -plum", "apple, pear and plum"));
    EXPECT_TRUE(Match("+pear -plum", "pear"));
    EXPECT_FALSE(Match("apple pear", "nothing of it"));
    EXPECT_TRUE(Match("apple pear", "a pear"));
    EXPECT_FALSE(Match("apple pear", "a pear", true, 2));
    EXPECT_TRUE(Match("apple pear", "pear then apple", true, 2));
    EXPECT_TRUE(Match("pear apple", "pear apple", true, 3));
    EXPECT_FALSE(Match("pear apple", "apple pear", true, 3));
}

// Parse drops one-character words when a longer word is present, so "apple x" still needs apple
// even where x stands. A lone "x" is kept and matched, and an empty quoted word leaves no keyword
// at all, so nothing matches.
TEST(MatcherTest, SingleCharactersNeitherFailNorPassAFile)
{
    EXPECT_TRUE(Match("apple +pear x", "apple pear"));
    EXPECT_FALSE(Match("apple x", "x marks the spot"));
    EXPECT_TRUE(Match("x", "x marks the spot"));
    EXPECT_FALSE(Match("\"\"", "anything at all"));
}

TEST(MatcherTest, FindsWordsAtEveryPositionAndLength)
{
    // Every keyword length against every offset, so block edges of the scan are crossed both ways.
    const std::string filler(100, '.');
    // Lengths run 2, 9, 16, 23, 30 and 37, and each word cycles up from a. The text is leading
    // dots, then the word, then zero to two dots, for example 39 + 37 + 0 = 76 bytes at the far
    // end. The word plus z can never occur in it.
    for (std::size_t length = 2; length <= 40; length += 7) {
        std::string word;
        for (std::size_t i = 0; i < length; ++i)
            word += static_cast<char>('a' + i % 26);
        for (std::size_t at = 0; at < 40; ++at) {
            const std::string text = filler.substr(0, at) + word + filler.substr(0, at % 3);
            EXPECT_TRUE(Match(word, text)) << length << " at " << at;
            EXPECT_FALSE(Match(word + "z", text)) << length << " at " << at;
        }
    }
}

TEST(MatcherTest, IgnoreCaseFoldsEveryLetter)
{
    EXPECT_TRUE(Match("Apple", "APPLE"));
    EXPECT_TRUE(Match("Müller", "MÜLLER"));
    EXPECT_TRUE(Match("ΣΟΦΙΑ", "σοφια"));
    EXPECT_TRUE(Match("страна", "СТРАНА"));
    EXPECT_FALSE(Match("Apple", "APPLE", false));
    EXPECT_TRUE(Match("Apple", "an Apple", false));
    // Bytes that are not UTF-8 are compared as they are.
    EXPECT_TRUE(Match("caf\xe9", "CAF\xe9"));
}

// Pattern matches whole words only, and a run of blanks in the pattern stands for any run of
// whitespace, tabs included. An unclosed parenthesis makes the constructor throw
// std::invalid_argument.
TEST(PatternTest, WholeWordsAndCompressedBlanks)
{
    SearchKeywords::Pattern pattern("red  apple", true);
    EXPECT_TRUE(pattern.Find("a RED \t apple pie"));
    EXPECT_FALSE(pattern.Find("a redapple"));
    EXPECT_FALSE(pattern.Find("a red applepie"));
    SearchKeywords::Pattern caseSensitive("Über", false);
    EXPECT_TRUE(caseSensitive.Find("das Über"));
    EXPECT_FALSE(caseSensitive.Find("das über"));
    EXPECT_TRUE(SearchKeywords::Pattern("über", true).Find("DAS ÜBER"));
    EXPECT_THROW(SearchKeywords::Pattern("(unclosed", true), std::invalid_argument);
}

// listing is the expected MatchesListing result for the bare name, and exclusion is the expected
// MatchesExclusion result for the same name under /store/Work/.
struct MaskCase {
    const char* name;
    const char* mask;
    bool listing;
    bool exclusion;
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name << " with " << c.mask;
}

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, Matches)
{
    const auto& c = GetParam();
    EXPECT_EQ(FileMasks::MatchesListing(c.name, c.mask), c.listing);
    EXPECT_EQ(FileMasks::MatchesExclusion(std::string("/store/Work/") + c.name, c.mask), c.exclusion);
}

// Both matchers ignore case, and "?" takes one letter even when it is two bytes, as with ä. Only
// the listing lets "*.*" take a name without a dot and lets "Drafts*.*" take Drafts alone.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTest,
    ::testing::Values(MaskCase{"Note.html", "*.html", true, true}, MaskCase{"Note.HTML", "*.html", true, true},
                      MaskCase{"Note.html.bak", "*.html", false, false}, MaskCase{"noext", "*.*", true, false},
                      MaskCase{"a.b.c", "*.*", true, false}, MaskCase{"Drafts", "Drafts*.*", true, false},
                      MaskCase{"Drafts old", "drafts*.*", true, false}, MaskCase{"Draft", "Drafts*.*", false, false},
                      MaskCase{"a.txt", "?.txt", true, true}, MaskCase{"ä.txt", "?.txt", true, true},
                      MaskCase{"ab.txt", "?.txt", false, false}, MaskCase{"Über.txt", "über.*", true, true}));

// The folder part of the mask only has to match the last folders of the path, without regard to
// case, so both tmp/ and work/tmp/ fit /store/Work/TMP/.
TEST(MaskTest, ExclusionDirectoryPartMatchesTheEndOfTheFolder)
{
    EXPECT_TRUE(FileMasks::MatchesExclusion("/store/Work/tmp/a.bak", "tmp/*.bak"));
    EXPECT_TRUE(FileMasks::MatchesExclusion("/store/Work/TMP/a.bak", "work/tmp/*.BAK"));
    EXPECT_FALSE(FileMasks::MatchesExclusion("/store/Work/tmp/a.bak", "other/*.bak"));
    EXPECT_FALSE(FileMasks::MatchesExclusion("/store/Work/tmp/a.bak", "tmp/*.txt"));
}

} // namespace
