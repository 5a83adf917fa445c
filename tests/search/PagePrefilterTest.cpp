#include "search/PagePrefilter.h"
#include "TestEnvironment.h"
#include "search/CaseFold.h"
#include "search/FileFormats.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

std::string Strip(const std::string& page, bool fold)
{
    std::string out(page.size() * 3 / 2 + FileFormats::Padding, '\0');
    std::size_t start = 0;
    const std::size_t length = FileFormats::StripHtml(page, fold, out.data(), &start);
    return out.substr(start, length);
}

std::string Sought(const std::string& word, bool ignoreCase)
{
    return ignoreCase ? CaseFold::Fold(word) : word;
}

// The bytes behind the page are the word itself, so a scan that reads past the end would find it.
bool MayHold(const PagePrefilter& filter, const std::string& page, const std::string& sought, std::size_t index = 0)
{
    std::string padded = page;
    while (padded.size() < page.size() + PagePrefilter::Padding)
        padded += sought;
    return filter.MayHold(std::string_view(padded.data(), page.size()), index);
}

bool MayHold(const std::string& page, const std::string& word, bool ignoreCase)
{
    const std::string sought = Sought(word, ignoreCase);
    return MayHold(PagePrefilter({sought}, ignoreCase), page, sought);
}

struct JudgeCase {
    const char* page;
    const char* word;
    bool ignoreCase;
    bool mayHold;
};

void PrintTo(const JudgeCase& c, std::ostream* os)
{
    *os << "\"" << c.word << "\" in \"" << c.page << "\"" << (c.ignoreCase ? " ignoring case" : "");
}

class PagePrefilterTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(PagePrefilterTest, JudgesFromThePageBytes)
{
    const auto& c = GetParam();
    EXPECT_EQ(MayHold(c.page, c.word, c.ignoreCase), c.mayHold);
    // Whatever the case, a word the text holds is never ruled out.
    if (Strip(c.page, c.ignoreCase).find(Sought(c.word, c.ignoreCase)) != std::string::npos) {
        EXPECT_TRUE(c.mayHold);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PagePrefilterTest,
    ::testing::Values(
        JudgeCase{"<p>harvest</p>", "harvest", true, true}, JudgeCase{"<p>HARVEST</p>", "Harvest", true, true},
        JudgeCase{"<p>HARVEST</p>", "harvest", false, false}, JudgeCase{"<p>crop</p>", "harvest", true, false},
        JudgeCase{"", "harvest", true, false}, JudgeCase{"harves", "harvest", true, false},
        JudgeCase{"<p>x</p>", "x", true, true},
        // Bytes in markup only may be there: the stripped text decides.
        JudgeCase{"<a href=\"harvest.html\">crop</a>", "harvest", true, true},
        // Words cut by tags, comments and nested brackets.
        JudgeCase{"<p>har<b>vest</b></p>", "harvest", true, true},
        JudgeCase{"<p><span class=\"initial\">H</span>ARVEST</p>", "harvest", true, true},
        JudgeCase{"<p>h<i>a</i>r<!-- x -->v<b>e</b>st</p>", "harvest", true, true},
        JudgeCase{"<p>har<<b>>vest</p>", "harvest", true, true},
        JudgeCase{"<p>har<b>x</b>vest</p>", "harvest", true, false},
        JudgeCase{"<p>harv</p>\n<p>est</p>", "harvest", true, false}, JudgeCase{"<p>har<vest", "harvest", true, false},
        // Letters outside ASCII that fold into ASCII ones.
        JudgeCase{"<p>wor\u212A</p>", "work", true, true}, JudgeCase{"<p>wor\u212A</p>", "work", false, false},
        JudgeCase{"<p>\u017Fun</p>", "sun", true, true},
        // Words with bytes that entities or white space make are not judged.
        JudgeCase{"<p>R&amp;D</p>", "r&d", true, true}, JudgeCase{"<p>a&lt;b</p>", "a<b", true, true},
        JudgeCase{"<p>fish&nbsp;chips</p>", "fish chips", true, true},
        JudgeCase{"<p>M&Uuml;LLER</p>", "MÜLLER", true, true}));

// Pages nobody here wrote, one of them with Cyrillic, Hebrew, Arabic and Vietnamese names between
// tags: every word of their text, and every part of one, may be there; the same words with a letter
// more mostly are not.
TEST(PagePrefilterRealPagesTest, NeverRulesOutWhatTheTextHolds)
{
    for (const char* name :
         {"zlib-how.html", "valgrind-quick-start.html", "libxslt-tutorial.html", "gettext-gnome-teams.html"}) {
        const std::string page = TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc" / name);
        for (const bool ignoreCase : {true, false}) {
            const std::string text = Strip(page, ignoreCase);
            std::set<std::string> words;
            std::istringstream in(text);
            for (std::string word; in >> word;) {
                words.insert(word);
                if (word.size() > 3)
                    words.insert(word.substr(1, word.size() - 2));
            }
            ASSERT_GT(words.size(), 100u) << name;
            std::size_t absent = 0, ruledOut = 0;
            for (const auto& word : words) {
                PagePrefilter filter({word, word + "q"}, ignoreCase);
                ASSERT_TRUE(MayHold(filter, page, word)) << name << ": " << word;
                if (text.find(word + "q") == std::string::npos) {
                    ++absent;
                    ruledOut += MayHold(filter, page, word + "q", 1) ? 0 : 1;
                }
            }
            EXPECT_GT(ruledOut, absent / 2) << name;
        }
    }
}

TEST(PagePrefilterRealPagesTest, KnowsEveryLetterThatFoldsIntoAscii)
{
    std::size_t listed = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        const char32_t folded = CaseFold::FoldCodePoint(c);
        if (folded >= 0x80)
            continue;
        ++listed;
        bool known = false;
        for (const auto& f : PagePrefilter::FoldsIntoAscii)
            known = known || (f.codePoint == c && static_cast<char32_t>(f.letter) == folded &&
                              CaseFold::Fold(f.utf8) == std::string(1, f.letter));
        EXPECT_TRUE(known) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(listed, PagePrefilter::FoldsIntoAscii.size());
}

} // namespace
