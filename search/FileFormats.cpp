/*
 * Extracts the text a search reads: it picks a format by file extension, strips HTML slice by
 * slice with HtmlStripper, renders an ID3 version 1 tag as lines and case-folds plain text. The
 * stripper copies text between tags through CopyText, whose SSE2 path maps 16 bytes at a time,
 * skips tag bodies with FindAngle while counting "<" nesting, hands non-ASCII bytes to CaseFold
 * when folding, and after each slice decodes entities in place behind its write position. The
 * block writes can reach up to 16 bytes past the text, which is why output buffers carry Padding.
 */
#include "search/FileFormats.h"

#include "search/CaseFold.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FileFormats {
namespace {

using Byte = unsigned char;

// Splits group at single blanks and compares whole words, so "htm" matches "htm" but not "html",
// and "ht" matches nothing.
bool IsWord(std::string_view group, std::string_view word)
{
    std::size_t pos = 0;
    while (pos < group.size()) {
        std::size_t next = group.find(' ', pos);
        if (next == std::string_view::npos)
            next = group.size();
        if (group.substr(pos, next - pos) == word)
            return true;
        pos = next + 1;
    }
    return false;
}

// Byte map of the text between tags: CR, LF and TAB become blanks; with folding, A-Z become a-z.
struct ByteMaps {
    // Each table maps a byte to its output byte; all three leave bytes from 0x80 up unchanged,
    // since those are handled by CaseFold or copied as they are.
    std::array<Byte, 256> plain{};
    std::array<Byte, 256> folded{};
    std::array<Byte, 256> foldOnly{}; // for raw text: white space stays as it is
    ByteMaps()
    {
        for (int i = 0; i < 256; ++i) {
            Byte b = static_cast<Byte>(i);
            foldOnly[i] = (b >= 'A' && b <= 'Z') ? static_cast<Byte>(b | 0x20) : b;
            if (b == '\r' || b == '\n' || b == '\t')
                b = ' ';
            plain[i] = b;
            folded[i] = (b >= 'A' && b <= 'Z') ? static_cast<Byte>(b | 0x20) : b;
        }
    }
};
// Built once during static initialization, before any stripping runs.
const ByteMaps maps;

#if defined(__SSE2__)
inline __m128i MapBlock(__m128i c, bool fold)
{
    // ws holds 0xFF in each lane with CR, LF or TAB; the next line puts a blank into those lanes
    // and keeps the others.
    const __m128i ws =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))),
                     _mm_cmpeq_epi8(c, _mm_set1_epi8('\t')));
    c = _mm_or_si128(_mm_andnot_si128(ws, c), _mm_and_si128(ws, _mm_set1_epi8(' ')));
    if (fold) {
        // Signed compares: bytes from 0x80 up are negative and never count as capitals.
        const __m128i upper =
            _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('Z' + 1)));
        // Capitals get bit 0x20 set, turning "A" (0x41) into "a" (0x61).
        c = _mm_or_si128(c, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    }
    return c;
}
#endif

// Copies text up to the next "<" or non-ASCII byte, mapping each byte; returns where it stopped.
inline const Byte* CopyText(const Byte* p, const Byte* end, Byte*& o, bool fold)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A lane's high bit is set when it holds "<" (the compare yields 0xFF) or a byte from 0x80
        // up, so stop marks every place where the scalar loop would stop too.
        const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('<')), c));
        // The whole block is stored even when it holds a stop; bytes after the stop are
        // overwritten later, but up to 16 bytes beyond the text may be written.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), MapBlock(c, fold));
        if (stop == 0) {
            p += 16;
            o += 16;
            continue;
        }
        // Example: for "ab<" followed by more bytes, bit 2 is the first set, so k is 2 and only
        // the two mapped bytes before "<" count.
        const int k = __builtin_ctz(static_cast<unsigned>(stop));
        p += k;
        o += k;
        return p;
    }
#endif
    // The scalar loop handles the last fewer than 16 bytes, and all of them when SSE2 is not built
    // in.
    const auto& map = fold ? maps.folded : maps.plain;
    while (p < end && *p != '<' && *p < 0x80)
        *o++ = map[*p++];
    return p;
}

// Skips tag text up to the next "<" or ">"; returns end when there is none.
inline const Byte* FindAngle(const Byte* p, const Byte* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Lanes equal to "<" or ">" become 0xFF; the lowest set bit of the mask gives the first of
        // them.
        const int hit = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('<')), _mm_cmpeq_epi8(c, _mm_set1_epi8('>'))));
        if (hit != 0)
            return p + __builtin_ctz(static_cast<unsigned>(hit));
        p += 16;
    }
#endif
    while (p < end && *p != '<' && *p != '>')
        ++p;
    return p;
}

struct Entity {
    std::string_view name; // without "&"
    char value;
};
// Names are lower case and end in ";", because the match folds only the text side and needs the
// full name, so "&AMP;" decodes but "&amp" without ";" does not.
constexpr Entity entities[] = {{"nbsp;", ' '}, {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}};

bool StartsWithIgnoreCase(const char* p, const char* end, std::string_view name)
{
    // Too few bytes left means no match here; MayBecomeEntity then decides whether the bytes could
    // still grow into one.
    if (static_cast<std::size_t>(end - p) < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
        if (c != name[i])
            return false;
    }
    return true;
}

// Whether the bytes [p, end) may still grow into one of the entities.
bool MayBecomeEntity(const char* p, const char* end)
{
    // Example: with "am" left after "&", "am" is shorter than "amp;" and a prefix of it, so this
    // returns true; with nothing left after "&" the empty prefix matches and it returns true as
    // well.
    for (const auto& e : entities)
        if (static_cast<std::size_t>(end - p) < e.name.size() &&
            StartsWithIgnoreCase(p, end, e.name.substr(0, static_cast<std::size_t>(end - p))))
            return true;
    return false;
}

// Decodes the five entities in [from, end) in place, in one pass, so "&amp;lt;" stays the text "&lt;"
// the page shows; returns where the decoded text ends. Unless final, an "&" that bytes still to come
// may make an entity stops the decoding: it and what follows move down to the returned position.
char* DecodeEntities(char* from, char*& end, bool final)
{
    // Bytes before the first "&" are already in place and stay untouched.
    char* p = static_cast<char*>(std::memchr(from, '&', static_cast<std::size_t>(end - from)));
    if (p == nullptr)
        return end;
    // out never passes p, because each entity is longer than its one-byte value and other bytes
    // are copied one for one, so decoding in place never overwrites bytes not yet read.
    char* out = p;
    while (p < end) {
        // p is at "&"
        const Entity* found = nullptr;
        for (const auto& e : entities) {
            if (StartsWithIgnoreCase(p + 1, end, e.name)) {
                found = &e;
                break;
            }
        }
        // Example: "&amp;lt;" matches "amp;" and writes "&"; p then stands at "lt;", which no "&"
        // precedes in the input, so the result is "&lt;".
        if (found != nullptr) {
            *out++ = found->value;
            p += 1 + found->name.size();
        } else if (!final && MayBecomeEntity(p + 1, end)) {
            const std::size_t rest = static_cast<std::size_t>(end - p);
            std::memmove(out, p, rest);
            end = out + rest;
            return out;
        } else {
            *out++ = *p++;
        }
        char* next = static_cast<char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
        if (next == nullptr)
            next = end;
        // Copies the run of ordinary bytes up to the next "&" in one move.
        std::memmove(out, p, static_cast<std::size_t>(next - p));
        out += next - p;
        p = next;
    }
    // end is updated through the reference, so the caller's write position shrinks by what the
    // entities saved.
    end = out;
    return out;
}

// Genre names of ID3 version 1 as the extraction knows them: number 84 (Fast Fusion) is missing,
// so from 84 on each number names the genre the usual list gives the next number.
constexpr std::string_view genres[] = {"Blues",
                                       "Classic Rock",
                                       "Country",
                                       "Dance",
                                       "Disco",
                                       "Funk",
                                       "Grunge",
                                       "Hip-Hop",
                                       "Jazz",
                                       "Metal",
                                       "New Age",
                                       "Oldies",
                                       "Other",
                                       "Pop",
                                       "R&B",
                                       "Rap",
                                       "Reggae",
                                       "Rock",
                                       "Techno",
                                       "Industrial",
                                       "Alternative",
                                       "Ska",
                                       "Death Metal",
                                       "Pranks",
                                       "Soundtrack",
                                       "Euro-Techno",
                                       "Ambient",
                                       "Trip-Hop",
                                       "Vocal",
                                       "Jazz+Funk",
                                       "Fusion",
                                       "Trance",
                                       "Classical",
                                       "Instrumental",
                                       "Acid",
                                       "House",
                                       "Game",
                                       "Sound Clip",
                                       "Gospel",
                                       "Noise",
                                       "AlternRock",
                                       "Bass",
                                       "Soul",
                                       "Punk",
                                       "Space",
                                       "Meditative",
                                       "Instrumental Pop",
                                       "Instrumental Rock",
                                       "Ethnic",
                                       "Gothic",
                                       "Darkwave",
                                       "Techno-Industrial",
                                       "Electronic",
                                       "Pop-Folk",
                                       "Eurodance",
                                       "Dream",
                                       "Southern Rock",
                                       "Comedy",
                                       "Cult",
                                       "Gangsta",
                                       "Top 40",
                                       "Christian Rap",
                                       "Pop/Funk",
                                       "Jungle",
                                       "Native American",
                                       "Cabaret",
                                       "New Wave",
                                       "Psychadelic",
                                       "Rave",
                                       "Showtunes",
                                       "Trailer",
                                       "Lo-Fi",
                                       "Tribal",
                                       "Acid Punk",
                                       "Acid Jazz",
                                       "Polka",
                                       "Retro",
                                       "Musical",
                                       "Rock & Roll",
                                       "Hard Rock",
                                       "Folk",
                                       "Folk-Rock",
                                       "National Folk",
                                       "Swing",
                                       "Bebob",
                                       "Latin",
                                       "Revival",
                                       "Celtic",
                                       "Bluegrass",
                                       "Avantgarde",
                                       "Gothic Rock",
                                       "Progressive Rock",
                                       "Psychedelic Rock",
                                       "Symphonic Rock",
                                       "Slow Rock",
                                       "Big Band",
                                       "Chorus",
                                       "Easy Listening",
                                       "Acoustic",
                                       "Humour",
                                       "Speech",
                                       "Chanson",
                                       "Opera",
                                       "Chamber Music",
                                       "Sonata",
                                       "Symphony",
                                       "Booty Bass",
                                       "Primus",
                                       "Porn Groove",
                                       "Satire",
                                       "Slow Jam",
                                       "Club",
                                       "Tango",
                                       "Samba",
                                       "Folklore"};
// Pins the table at 115 names, numbers 0 to 114.
static_assert(std::size(genres) == 115);

// Trim as the callers know it: every byte up to the blank counts as white space.
std::string_view Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    // Bytes up to 0x20 include NUL, so NUL padding of fixed-width tag fields is trimmed along with
    // blanks.
    while (b < e && static_cast<Byte>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<Byte>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

Format FormatOf(std::string_view fileName)
{
    // The last dot decides: "a.tar.TXT" gives "txt" and so Text, and a name without a dot is
    // Unknown.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return Format::Unknown;
    std::string ext(fileName.substr(dot + 1));
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
    // A name ending in "." gives an empty extension, and an extension with a blank can never be a
    // listed one; both are Unknown.
    if (ext.empty() || ext.find(' ') != std::string::npos)
        return Format::Unknown;
    if (IsWord("txt diz nfo eng rus ans", ext))
        return Format::Text;
    if (IsWord("htm html asp stm stml ids shtml htx xml cfm pl php", ext))
        return Format::Html;
    if (ext == "mp3")
        return Format::Sound;
    if (ext == "rtf")
        return Format::RichText;
    return Format::Unknown;
}

// The write, decoded and start positions all begin at out: nothing has been written, decoded or
// trimmed yet.
HtmlStripper::HtmlStripper(std::string_view page, bool foldCase, char* out)
    : m_in(reinterpret_cast<const Byte*>(page.data())), m_end(m_in + page.size()), m_write(out), m_decoded(out),
      m_start(out), m_fold(foldCase)
{
}

bool HtmlStripper::Next(std::size_t bytes)
{
    if (Done())
        return false;
    const Byte* p = m_in;
    // The slice ends `bytes` further on or at the page's end, whichever comes first, so a request
    // larger than what remains takes the rest.
    const Byte* const limit = bytes < static_cast<std::size_t>(m_end - p) ? p + bytes : m_end;
    auto* o = reinterpret_cast<Byte*>(m_write);
    while (p < limit) {
        // Depth 0 is text between tags; any other depth means the bytes lie inside a tag.
        if (m_depth == 0) {
            p = CopyText(p, limit, o, m_fold);
            if (p == limit)
                break;
            // CopyText stopped at "<" or at a non-ASCII byte; without folding such a byte is
            // copied as it is and CopyText resumes after it.
            if (*p == '<') {
                m_depth = 1;
                ++p;
            } else if (m_fold) {
                p += CaseFold::FoldSequence(p, m_end, o); // a character may reach past the slice
            } else {
                *o++ = *p++;
            }
        } else {
            // Tag bytes are never copied; only "<" and ">" change the depth. Example: "<a <b>>x"
            // goes to depth 1, 2, 1 and 0, then "x" is copied as text.
            p = FindAngle(p, limit);
            if (p == limit)
                break;
            // Depth of "<" nesting; a ">" outside any tag is plain text.
            if (*p++ == '<')
                ++m_depth;
            else
                --m_depth;
        }
    }
    m_in = p;
    m_write = reinterpret_cast<char*>(o);
    // Decodes the new slice together with any "&" held back from the last one; on the last slice
    // Done() is true, so an incomplete entity stays plain text. The write position moves back
    // through the reference.
    m_decoded = DecodeEntities(m_decoded, m_write, Done());
    return true;
}

std::string_view HtmlStripper::Text()
{
    // Leading white space is trimmed; once the text has begun its start stays where it is.
    while (m_start < m_decoded && static_cast<Byte>(*m_start) <= ' ')
        ++m_start;
    // Trailing white space may be the end of the text, which is trimmed too.
    const char* end = m_decoded;
    // Trailing blanks are left out of the view but stay in the buffer, so when a later slice adds
    // "b" after "a " the text becomes "a b".
    while (end > m_start && static_cast<Byte>(end[-1]) <= ' ')
        --end;
    return std::string_view(m_start, static_cast<std::size_t>(end - m_start));
}

std::size_t StripHtml(std::string_view page, bool foldCase, char* out, std::size_t* start)
{
    HtmlStripper stripper(page, foldCase, out);
    // One slice covering the whole page leaves the stripper Done, so entities are decoded as
    // final.
    stripper.Next(page.size());
    // The start is reported as an offset from out because the leading white space stays in the
    // buffer.
    const std::string_view text = stripper.Text();
    *start = static_cast<std::size_t>(text.data() - out);
    return text.size();
}

std::string_view GenreName(unsigned number)
{
    // Example: 17 gives "Rock"; 115 or more gives an empty name.
    return number < std::size(genres) ? genres[number] : std::string_view();
}

std::string Id3Text(std::string_view tag)
{
    // Only the last 128 bytes of a longer input are used.
    if (tag.size() < Id3TagSize)
        return {};
    tag = tag.substr(tag.size() - Id3TagSize);
    std::string text;
    // Trimming drops each field's NUL or blank padding before the LF CR that follows it.
    const auto part = [&](std::size_t from, std::size_t length) {
        text += Trim(tag.substr(from, length));
        text += "\n\r";
    };
    part(0, 3);   // "TAG"
    part(3, 30);  // title
    part(33, 30); // artist
    part(63, 30); // album
    part(93, 4);  // year
    part(97, 30); // comment
    // The genre byte is read unsigned, 0 to 255; a number past the table adds nothing.
    text += GenreName(static_cast<Byte>(tag[127]));
    return text;
}

std::size_t FoldText(std::string_view text, char* out)
{
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    const auto* const end = p + text.size();
    auto* o = reinterpret_cast<Byte*>(out);
    // Alternates SSE2 blocks of ASCII, a scalar ASCII run and one non-ASCII sequence through
    // CaseFold until the input is used up; a malformed byte is copied on its own.
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i upper =
                _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('Z' + 1)));
            // The block is stored in full, up to 16 bytes past the text; any non-ASCII bytes in it
            // are overwritten by the code below.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(c, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
            // Bits mark bytes from 0x80 up; the block is kept only up to the first of them.
            const int high = _mm_movemask_epi8(c);
            if (high == 0) {
                p += 16;
                o += 16;
                continue;
            }
            const int k = __builtin_ctz(static_cast<unsigned>(high));
            p += k;
            o += k;
            break;
        }
#endif
        // Unlike the stripper's maps, foldOnly keeps CR, LF and TAB as they are.
        while (p < end && *p < 0x80)
            *o++ = maps.foldOnly[*p++];
        if (p < end)
            p += CaseFold::FoldSequence(p, end, o);
    }
    return static_cast<std::size_t>(reinterpret_cast<char*>(o) - out);
}

} // namespace FileFormats
