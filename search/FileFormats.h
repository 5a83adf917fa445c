#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Turns files of known formats into the plain text the search looks at.
namespace FileFormats {

enum class Format {
    Text,     // txt diz nfo eng rus ans
    Html,     // htm html asp stm stml ids shtml htx xml cfm pl php
    Sound,    // mp3: the ID3 version 1 tag
    RichText, // rtf
    Unknown,
};

// By the file name's extension, compared without regard to case.
Format FormatOf(std::string_view fileName);

// Size of the tag at the end of a sound file.
constexpr std::size_t Id3TagSize = 128;

// Text buffers handed to the extraction functions are read and written in blocks of this size, so
// they must be readable and writable this many bytes past their end.
constexpr std::size_t Padding = 64;

// The page's text: tags stripped (a nesting depth counts "<" and ">"), CR, LF and TAB made blanks,
// the entities &nbsp; &amp; &lt; &gt; &quot; decoded, trimmed. With foldCase the text comes out
// case-folded. out needs room for page.size() * 3 / 2 + Padding bytes; returns the text's length,
// and the text starts at out + *start. An empty result means the page yields nothing.
std::size_t StripHtml(std::string_view page, bool foldCase, char* out, std::size_t* start);

// The same, slice by slice, so a search can stop as soon as its verdict is known.
class HtmlStripper {
public:
    // out: as for StripHtml.
    HtmlStripper(std::string_view page, bool foldCase, char* out);
    // Strips up to `bytes` more bytes of the page; false when the page was done already.
    bool Next(std::size_t bytes);
    bool Done() const { return m_in == m_end; }
    // The text so far, trimmed. It only grows from slice to slice and its start stays in place once
    // it is not empty; what may still change (white space that could end the text, an entity not
    // complete yet) is left out until the bytes after it are there.
    std::string_view Text();

private:
    const unsigned char* m_in;
    const unsigned char* m_end;
    char* m_write;   // where the next slice's text goes
    char* m_decoded; // the text before it has its entities decoded
    char* m_start;   // after leading white space
    std::size_t m_depth = 0;
    bool m_fold;
};

// The text of an ID3 version 1 tag (the last 128 bytes of the file): its parts, each trimmed and
// followed by LF CR, then the genre's name. Empty when the tag is shorter than 128 bytes.
std::string Id3Text(std::string_view tag);

// Name of an ID3 version 1 genre number; empty beyond the table.
std::string_view GenreName(unsigned number);

// Case folding of any text into out (room for text.size() * 3 / 2 + Padding); returns the length.
std::size_t FoldText(std::string_view text, char* out);

} // namespace FileFormats
