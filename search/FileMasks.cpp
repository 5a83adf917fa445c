/*
 * Matches file names against wildcard masks, case-insensitively, in two ways. Listing masks take
 * shortcuts for "*", "*.*" and a plain "*suffix", and otherwise fold both texts and run Glob, with
 * one retry so that "name*.*" also takes names without a dot. Exclusion masks check their
 * directory part as the end of the path's directory, then run Glob on the name with wildcards held
 * back at dots. Glob compares bytes, but "?" and the star's backtracking step over whole UTF-8
 * sequences through CharLength.
 */
#include "search/FileMasks.h"

#include "search/CaseFold.h"

#include <string>

namespace FileMasks {
namespace {

std::size_t CharLength(std::string_view s, std::size_t pos)
{
    const auto b = static_cast<unsigned char>(s[pos]);
    // The lead byte decides the length: 0xE2 gives 3 and 0xC3 gives 2. A stray continuation byte
    // (0x80 to 0xBF) counts as 1, so the scan still moves on.
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text is shortened so that pos never passes size().
    return std::min(len, s.size() - pos);
}

// Wildcard match of folded texts. With dotStops, "*" and "?" never take a dot.
bool Glob(std::string_view s, std::string_view m, bool dotStops)
{
    // Only the last "*" is remembered. On a mismatch it takes one more character and matching
    // starts again just after it. For s "ab.c" and m "*.c", the star takes "a", then "ab", and
    // ".c" then matches.
    std::size_t si = 0, mi = 0;
    std::size_t starM = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (mi < m.size() && m[mi] == '*') {
            starM = mi++;
            starS = si;
            continue;
        }
        if (mi < m.size() && m[mi] == '?' && !(dotStops && s[si] == '.')) {
            si += CharLength(s, si);
            ++mi;
            continue;
        }
        // A literal compares one byte at a time, so a multi-byte letter in the mask matches byte
        // by byte.
        if (mi < m.size() && m[mi] != '?' && m[mi] == s[si]) {
            ++si;
            ++mi;
            continue;
        }
        // Let the last "*" take one more character, unless that would be a dot it may not take.
        if (starM == std::string_view::npos || (dotStops && s[starS] == '.'))
            return false;
        starS += CharLength(s, starS);
        si = starS;
        mi = starM + 1;
    }
    // Stars left over at the end of the mask match the empty rest.
    while (mi < m.size() && m[mi] == '*')
        ++mi;
    return mi == m.size();
}

bool IsAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix)
{
    if (suffix.size() > s.size())
        return false;
    const std::string_view tail = s.substr(s.size() - suffix.size());
    // An ASCII-only tail and suffix are lowercased in place, with no folded copies made.
    if (IsAscii(tail) && IsAscii(suffix)) {
        for (std::size_t i = 0; i < suffix.size(); ++i) {
            char a = tail[i], b = suffix[i];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a | 0x20);
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b | 0x20);
            if (a != b)
                return false;
        }
        return true;
    }
    return CaseFold::EqualIgnoreCase(tail, suffix);
}

} // namespace

bool MatchesListing(std::string_view name, std::string_view mask)
{
    if (mask == "*" || mask == "*.*")
        return true;
    // The usual "*.html": a suffix compare, without folding whole names.
    if (mask.size() > 1 && mask[0] == '*' && mask.find_first_of("*?", 1) == std::string_view::npos)
        return EndsWithIgnoreCase(name, mask.substr(1));
    const std::string n = CaseFold::Fold(name), m = CaseFold::Fold(mask);
    // For "readme*.*" against "readme", the first Glob fails on the missing dot. The retry with
    // "readme*" then matches.
    if (Glob(n, m, false))
        return true;
    // "name*.*" also takes names without an extension.
    return m.size() >= 2 && m.ends_with(".*") && n.find('.') == std::string::npos &&
           Glob(n, std::string_view(m).substr(0, m.size() - 2), false);
}

bool MatchesExclusion(std::string_view path, std::string_view mask)
{
    const std::size_t pathSlash = path.rfind('/');
    const std::string_view pathDir =
        pathSlash == std::string_view::npos ? std::string_view() : path.substr(0, pathSlash + 1);
    const std::string_view pathName = path.substr(pathSlash == std::string_view::npos ? 0 : pathSlash + 1);
    const std::size_t maskSlash = mask.rfind('/');
    if (maskSlash != std::string_view::npos) {
        const std::string maskDir = CaseFold::Fold(mask.substr(0, maskSlash + 1));
        const std::string dir = CaseFold::Fold(pathDir);
        if (!std::string_view(dir).ends_with(maskDir))
            return false;
        mask = mask.substr(maskSlash + 1);
    }
    return Glob(CaseFold::Fold(pathName), CaseFold::Fold(mask), true);
}

} // namespace FileMasks
