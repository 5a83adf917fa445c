#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows metafile pictures drawn onto bitmaps (libwmf), for rich text that embeds them.
namespace MetafilePicture {

struct TBitmap {
    std::string BmpFile; // a complete 24-bit .bmp file
    int Width = 0;
    int Height = 0;
};

// Largest side of a drawn bitmap; bigger pictures are drawn scaled down, keeping their shape.
inline constexpr int MaxSide = 4096;

// Draws the metafile (with or without the placeable header) onto a white bitmap of the given size,
// or of the metafile's own size at 96 dots per inch when width or height is not positive. Nothing
// when the data is no metafile libwmf can play.
std::optional<TBitmap> Draw(std::string_view metafile, int width, int height);

// A 24-bit bottom-up .bmp file of RGB pixels (3 bytes each, rows top to bottom, no padding).
std::string EncodeBmp(const unsigned char* rgb, int width, int height);

} // namespace MetafilePicture
