#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Rich text (RTF) read into an HTML page: a style block with the body font, paragraphs as DIV
// elements with their alignment, indents and spacing, spans for character formatting, simple tables,
// hyperlink fields and bare web and mail addresses as links, and embedded pictures written to files.
namespace RtfReader {

struct TOptions {
    // Where pictures are written; they are referred to by file name alone.
    std::filesystem::path PictureFolder;
    std::string PicturePrefix = "qxtmp";
    std::string DefaultFontName = "Times New Roman";
    int DefaultFontSize = 8; // points
    bool SavePictures = true;
};

struct TResult {
    std::string Html;                  // UTF-8
    std::vector<std::string> Pictures; // file names written, in order
};

// Groups nested deeper than this are read as if they were part of their enclosing group.
inline constexpr std::size_t MaxDepth = 512;
// Pictures beyond this count in one document are left out.
inline constexpr int MaxPictures = 500;

// Throws std::runtime_error when the data does not start as rich text ("{\rtf"). Damaged rich text
// (unclosed groups, unknown words, bad picture data) gives what could be read.
TResult ToHtml(std::string_view rtf, const TOptions& options);

} // namespace RtfReader
