/*
 * Checks how files become searchable text: the format chosen from a file name, HTML stripped into
 * a caller's buffer with its five entities decoded and optional case folding, the incremental
 * HtmlStripper, a Matcher fed that stripper's growing text, ID3 tags, and plain folding. The
 * one-shot StripHtml result is the reference that the sliced paths must agree with.
 */
#include "search/FileFormats.h"
#include "TestEnvironment.h"
#include "search/CaseFold.h"
#include "search/SearchKeywords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// StripHtml gets a raw pointer and no length, so the buffer is sized up front the same way every
// caller here sizes it. The text starts at offset start and runs for the returned length.
std::string Strip(const std::string& page, bool fold = false)
{
    std::string out(page.size() * 3 / 2 + FileFormats::Padding, '\0');
    std::size_t start = 0;
    const std::size_t length = FileFormats::StripHtml(page, fold, out.data(), &start);
    return out.substr(start, length);
}

// Only the last extension counts, and case is ignored. A name with no dot, an empty extension or a
// longer extension gives Unknown.
TEST(FileFormatsTest, FormatByExtension)
{
    using FileFormats::Format;
    EXPECT_EQ(FileFormats::FormatOf("a.html"), Format::Html);
    EXPECT_EQ(FileFormats::FormatOf("a.b.HTM"), Format::Html);
    EXPECT_EQ(FileFormats::FormatOf("index.php"), Format::Html);
    EXPECT_EQ(FileFormats::FormatOf("song.Mp3"), Format::Sound);
    EXPECT_EQ(FileFormats::FormatOf("read.me.txt"), Format::Text);
    EXPECT_EQ(FileFormats::FormatOf("letter.rtf"), Format::RichText);
    EXPECT_EQ(FileFormats::FormatOf("html"), Format::Unknown);
    EXPECT_EQ(FileFormats::FormatOf("a.htmlx"), Format::Unknown);
    EXPECT_EQ(FileFormats::FormatOf("a."), Format::Unknown);
}

TEST(FileFormatsTest, StripsTagsAndDecodesTheFiveEntities)
{
    EXPECT_EQ(Strip("<p>Hello <b>world</b></p>"), "Hello world");
    EXPECT_EQ(Strip("<a href=\"secret.html\" title='x'>link</a>"), "link");
    // CR, LF and tab each become one space, so CR LF leaves two spaces.
    EXPECT_EQ(Strip("a\r\nb\tc"), "a  b c");
    // Entity names ignore case. &nbsp; becomes a space, while &copy;, which is not one of the
    // five, stays as written.
    EXPECT_EQ(Strip("fish &AMP; chips&nbsp;&lt;b&gt; &quot;q&quot; &copy;"), "fish & chips <b> \"q\" &copy;");
    // One pass: the page shows "&lt;", and that is what is searched.
    EXPECT_EQ(Strip("&amp;lt; &amp;amp;"), "&lt; &amp;");
    // An entity cut by a tag is whole again once the tag is gone.
    EXPECT_EQ(Strip("&am<i></i>p;"), "&");
    // Nested "<" count, a ">" outside a tag is text.
    EXPECT_EQ(Strip("a <x <y> z> b > c"), "a  b > c");
    // The comment's inner tags balance out, and the CR LF after it becomes spaces that are trimmed
    // from the start.
    EXPECT_EQ(Strip("<!--NOTEXMLINFOBEGIN\n<NOTE><TITLE>t</TITLE></NOTE>\nNOTEXMLINFOEND-->\r\nbody"), "body");
    EXPECT_EQ(Strip("  <p>  </p> &nbsp;"), "");
    // A tag that never closes drops the rest of the page, and the space before it is trimmed.
    EXPECT_EQ(Strip("unclosed <tag and more"), "unclosed");
}

TEST(FileFormatsTest, FoldsWhileStripping)
{
    EXPECT_EQ(Strip("<P>MÜLLER &AMP; Straße, ΣΟΦΙΑ</P>", true), "müller & straße, σοφια");
    // Long runs go through the block path, short tails through the byte path.
    const std::string run = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\tABCDEFGHIJKLMNOPQRSTUVWXYZ";
    EXPECT_EQ(Strip(run, true), "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Strip(run, false), "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST(FileFormatsTest, RealPageKeepsTextAndDropsMarkup)
{
    // zlib's usage example as shipped by Debian (zlib1g-dev, /usr/share/doc/zlib1g-dev/examples).
    const std::string page =
        TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc/zlib-how.html");
    const std::string text = Strip(page, true);
    EXPECT_NE(text.find("zlib usage example"), std::string::npos);
    EXPECT_NE(text.find("deflateinit(&strm, level);"), std::string::npos);
    EXPECT_NE(text.find("if (ret != z_ok)"), std::string::npos);
    EXPECT_EQ(text.find("bgcolor"), std::string::npos);
    EXPECT_EQ(text.find("zlib_tech.html"), std::string::npos);
    EXPECT_EQ(text.find("<tt>"), std::string::npos);
}

// Each Next call consumes up to the given number of bytes, and Text shows all the text so far.
// Every view must be a prefix of the one-shot result and must extend the previous view, ending
// equal to the whole text.
TEST(FileFormatsTest, SlicesGiveTheSameTextAndOnlyEverAppend)
{
    const std::string real =
        TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc/zlib-how.html");
    // Entities, tags and multi-byte letters cut by every slice border.
    const std::string made =
        "<p>Fish &amp; CHIPS&nbsp;and &am<b></b>p; ÄÖÜ ẞ Σ &quot;x&quot; &lt;y&gt; &copy; end</p> \r\n ";
    for (const std::string& page : {real, made}) {
        for (const bool fold : {false, true}) {
            const std::string whole = Strip(page, fold);
            for (const std::size_t slice : {1u, 3u, 7u, 64u, 4096u}) {
                std::string out(page.size() * 3 / 2 + FileFormats::Padding, '\0');
                FileFormats::HtmlStripper stripper(page, fold, out.data());
                std::string seen;
                while (stripper.Next(slice)) {
                    const std::string_view text = stripper.Text();
                    ASSERT_EQ(whole.compare(0, text.size(), text), 0) << "slice " << slice;
                    ASSERT_GE(text.size(), seen.size());
                    if (!text.empty() && !seen.empty()) {
                        ASSERT_EQ(text.substr(0, seen.size()), seen);
                    }
                    seen.assign(text);
                }
                EXPECT_EQ(seen, whole) << "slice " << slice;
            }
        }
    }
}

// Feed returns true once more text cannot change the answer, so the loop may stop early. Verdict
// must still equal matching the whole stripped text at once.
TEST(FileFormatsTest, GrowingTextFindsWhatTheWholeTextHas)
{
    const std::string page =
        TestEnvironment::ReadFile(TestEnvironment::SourceDir() / "tests/data/htmldoc/zlib-how.html");
    const std::string queries[] = {"deflateinit",
                                   "\"avail_in = fread\"",
                                   "+z_stream_end -nowhere",
                                   "inflateEnd +deflateEnd",
                                   "-inflate",
                                   "zpipe.c",
                                   "\"}\""};
    for (const auto& query : queries) {
        SearchKeywords::Matcher whole(SearchKeywords::Parse(query, 0), true);
        std::string out(page.size() * 3 / 2 + FileFormats::Padding, '\0');
        std::size_t start = 0;
        const std::size_t length = FileFormats::StripHtml(page, true, out.data(), &start);
        const bool expected = whole.Matches(out.data() + start, length);
        for (const std::size_t slice : {5u, 100u, 777u}) {
            SearchKeywords::Matcher growing(SearchKeywords::Parse(query, 0), true);
            std::string buffer(page.size() * 3 / 2 + FileFormats::Padding, '\0');
            FileFormats::HtmlStripper stripper(page, true, buffer.data());
            growing.Begin();
            while (stripper.Next(slice)) {
                const std::string_view text = stripper.Text();
                // Text is cumulative, so Feed always gets everything stripped so far rather than
                // only the new part.
                if (growing.Feed(text.data(), text.size()))
                    break;
            }
            EXPECT_EQ(growing.Verdict(), expected) << query << " in slices of " << slice;
        }
    }
}

// The last 128 bytes hold the tag: "TAG", then title, artist and album from offsets 3, 33 and 63,
// year at 93, comment at 97 and a genre byte at 127.
TEST(FileFormatsTest, Id3TagPartsAndGenre)
{
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 11, "  Song name");
    tag.replace(33, 6, "Artist");
    tag.replace(63, 5, "Album");
    tag.replace(93, 4, "1999");
    tag.replace(97, 7, "Comment");
    tag[127] = static_cast<char>(84);
    // The 500 filler bytes are ignored. Fields are joined by LF CR, NUL padding and the title's
    // leading spaces are dropped, and the genre byte becomes its name.
    EXPECT_EQ(FileFormats::Id3Text(std::string(500, 'x') + tag),
              "TAG\n\rSong name\n\rArtist\n\rAlbum\n\r1999\n\rComment\n\rBebob");
    // With one byte fewer the tag no longer sits where it must, so the result is empty.
    EXPECT_EQ(FileFormats::Id3Text(tag.substr(1)), "");
    // Genre bytes index a list of names; numbers past its end give an empty string.
    EXPECT_EQ(FileFormats::GenreName(0), "Blues");
    EXPECT_EQ(FileFormats::GenreName(83), "Swing");
    EXPECT_EQ(FileFormats::GenreName(114), "Folklore");
    EXPECT_EQ(FileFormats::GenreName(115), "");
    EXPECT_EQ(FileFormats::GenreName(255), "");
}

// Unlike StripHtml, FoldText passes tab and CR LF through unchanged, and the length it returns
// sizes the result.
TEST(FileFormatsTest, FoldTextKeepsWhiteSpace)
{
    const std::string text = "Tab\there\r\nÄND SO WEITER and on and on and on";
    std::string out(text.size() * 3 / 2 + FileFormats::Padding, '\0');
    out.resize(FileFormats::FoldText(text, out.data()));
    EXPECT_EQ(out, "tab\there\r\nänd so weiter and on and on and on");
}

} // namespace
