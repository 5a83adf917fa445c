/*
 * Renders Windows metafiles into 24-bit BMP files. Draw scans the metafile with libwmf to get its
 * bounding box and picks a pixel size: the size given, or the metafile's own size at 96 dpi,
 * scaled down so that no side exceeds MaxSide. It then plays the metafile through libwmf's gd
 * device into a PNG held in memory. PngToBmp decodes that PNG with gdk-pixbuf, and EncodeBmp
 * writes the pixels as a bottom-up BMP. Any failing step returns nothing.
 */
#include "capture/dropdata/MetafilePicture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace MetafilePicture {
namespace {

// Writes the low bytes of value in little-endian order, as the BMP headers require: value 54 with
// 4 bytes gives 36 00 00 00.
void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// gd output callback: it appends each chunk to the std::string passed as context and reports the
// whole length as written.
int PngSink(void* context, char* buffer, int length)
{
    if (length > 0)
        static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
    return length;
}

struct ApiDeleter {
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

// libwmf writes PNG through its own copy of gd; the pixels come back through gdk-pixbuf.
std::optional<TBitmap> PngToBmp(const std::string& png)
{
    // The loader is created for PNG only, because the bytes always come from the gd PNG output.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return std::nullopt;
    std::optional<TBitmap> bitmap;
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    if (written && closed) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
            const int width = gdk_pixbuf_get_width(pixbuf);
            const int height = gdk_pixbuf_get_height(pixbuf);
            const int channels = gdk_pixbuf_get_n_channels(pixbuf);
            const int stride = gdk_pixbuf_get_rowstride(pixbuf);
            const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
            // Only 8-bit samples with at least three channels are copied. The first three bytes of
            // each pixel are kept and any alpha channel is dropped. Rows are addressed through the
            // rowstride, which may be larger than width times channels.
            if (width > 0 && height > 0 && channels >= 3 && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
                std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        std::copy_n(pixels + static_cast<std::size_t>(y) * stride +
                                        static_cast<std::size_t>(x) * channels,
                                    3, rgb.begin() + (static_cast<std::size_t>(y) * width + x) * 3);
                bitmap = TBitmap{EncodeBmp(rgb.data(), width, height), width, height};
            }
        }
    }
    // The pixbuf is owned by the loader and is not used after this point, so releasing the loader
    // is the only cleanup needed.
    g_object_unref(loader);
    return bitmap;
}

} // namespace

std::string EncodeBmp(const unsigned char* rgb, int width, int height)
{
    // Each row is padded to a multiple of 4 bytes. Width 5 gives 15 bytes, rounded up to 16, so
    // every row ends with one zero byte.
    const std::uint32_t rowSize = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(height);
    std::string out;
    // 54 header bytes: the 14-byte file header followed by the 40-byte info header.
    out.reserve(54 + imageSize);
    out += "BM";
    PutLe(out, 54 + imageSize, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4); // BITMAPINFOHEADER
    PutLe(out, static_cast<std::uint32_t>(width), 4);
    // A positive height marks bottom-up row order, which is why the pixel loop below writes the
    // last row first.
    PutLe(out, static_cast<std::uint32_t>(height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4); // BI_RGB
    PutLe(out, imageSize, 4);
    PutLe(out, 3780, 4); // 96 dots per inch
    PutLe(out, 3780, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // BMP stores each pixel as blue, green, red, so every RGB triple is written reversed.
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char* row = rgb + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<char>(row[x * 3 + 2]));
            out.push_back(static_cast<char>(row[x * 3 + 1]));
            out.push_back(static_cast<char>(row[x * 3]));
        }
        out.append(rowSize - static_cast<std::uint32_t>(width) * 3, '\0');
    }
    return out;
}

std::optional<TBitmap> Draw(std::string_view metafile, int width, int height)
{
    // A metafile has at least its 18-byte header.
    if (metafile.size() < 18)
        return std::nullopt;

    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* raw = nullptr;
    // Handing raw to unique_ptr before the check means wmf_api_destroy runs on every later return.
    const wmf_error_t created = wmf_api_create(&raw, flags, &options);
    std::unique_ptr<wmfAPI, ApiDeleter> api(raw);
    if (created != wmf_E_None || !api)
        return std::nullopt;

    // libwmf reads from a buffer it does not own and may not change; it still wants it writable.
    std::vector<unsigned char> buffer(metafile.begin(), metafile.end());
    if (wmf_mem_open(api.get(), buffer.data(), static_cast<long>(buffer.size())) != wmf_E_None)
        return std::nullopt;
    wmfD_Rect bbox{};
    // wmf_scan goes through the records once to compute the bounding box. An empty or inverted box
    // means there is nothing to draw.
    if (wmf_scan(api.get(), 0, &bbox) != wmf_E_None)
        return std::nullopt;
    if (!(bbox.BR.x > bbox.TL.x) || !(bbox.BR.y > bbox.TL.y))
        return std::nullopt;

    if (width <= 0 || height <= 0) {
        unsigned int ownWidth = 0;
        unsigned int ownHeight = 0;
        if (wmf_display_size(api.get(), &ownWidth, &ownHeight, 96, 96) != wmf_E_None)
            return std::nullopt;
        // The metafile's own size is capped at 2^20 per side before the cast to int; the MaxSide
        // scaling below reduces it further.
        width = static_cast<int>(std::min<unsigned int>(ownWidth, 1u << 20));
        height = static_cast<int>(std::min<unsigned int>(ownHeight, 1u << 20));
    }
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Scaling by the longer side keeps the shape: 8192x2048 gives a scale of 0.5 and 4096x1024.
    // std::max(1, ...) stops a thin side from rounding to 0.
    if (width > MaxSide || height > MaxSide) {
        const double scale = static_cast<double>(MaxSide) / std::max(width, height);
        width = std::max(1, static_cast<int>(std::lround(width * scale)));
        height = std::max(1, static_cast<int>(std::lround(height * scale)));
    }

    wmf_gd_t* device = WMF_GD_GetData(api.get());
    // The device data belongs to the gd function chosen in the options. Without PNG support in
    // libwmf's gd there is no output that PngToBmp could decode.
    if (!(device->flags & WMF_GD_SUPPORTS_PNG))
        return std::nullopt;
    std::string png;
    device->type = wmf_gd_png;
    // Output goes to memory through PngSink into png instead of to a file.
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = PngSink;
    device->bbox = bbox;
    device->width = static_cast<unsigned int>(width);
    device->height = static_cast<unsigned int>(height);
    if (wmf_play(api.get(), 0, &bbox) != wmf_E_None || png.empty())
        return std::nullopt;
    // The API is destroyed before decoding, because only png is needed from here on.
    api.reset();
    return PngToBmp(png);
}

} // namespace MetafilePicture
