/*
 * Draws the program's pictures with Cairo in code. DrawMark paints the mark in a 100 × 100 design
 * space scaled into any square. ProductIcon renders that mark into an image-backed pixbuf, and
 * DrawAbout composes the About picture from a gradient ground, a double frame, the mark and
 * centred Pango text lines.
 */
#include "platform/ui/Artwork.h"

#include <pangomm/layout.h>

#include <cmath>

namespace Ui::Artwork {
namespace {

void SetRgb(const Cairo::RefPtr<Cairo::Context>& cr, unsigned rgb, double alpha = 1.0)
{
    // Colours here are packed as 0xRRGGBB, with red in the high byte.
    cr->set_source_rgba(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

// The four quarter arcs go clockwise from the top-right corner. begin_new_sub_path keeps Cairo
// from drawing a line from the current point to the first arc.
void RoundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r)
{
    cr->begin_new_sub_path();
    cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
    cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
    cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

// Centred text with its top at y.
void Text(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, const std::string& font, double width,
          double y, unsigned rgb)
{
    // The layout is measured before drawing so its left edge can be set for centring. A 325-wide
    // picture with 100-pixel text starts at x 112.5.
    auto layout = Pango::Layout::create(cr);
    layout->set_font_description(Pango::FontDescription(font));
    layout->set_text(text);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    SetRgb(cr, rgb);
    cr->move_to((width - w) / 2.0, y);
    layout->show_in_cairo_context(cr);
}

} // namespace

std::string ProductName()
{
    return "Vellumry";
}

std::string ProductVersion()
{
    return VELLUMRY_VERSION;
}

void DrawMark(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double size)
{
    cr->save();
    cr->translate(x, y);
    // Coordinates below are in a 100 × 100 design space. A size of 48 scales each unit to 0.48
    // pixels.
    cr->scale(size / 100.0, size / 100.0);

    // The page, with its top right corner folded over.
    cr->move_to(18, 10);
    cr->line_to(64, 10);
    cr->line_to(82, 28);
    cr->line_to(82, 92);
    cr->line_to(18, 92);
    cr->close_path();
    SetRgb(cr, 0xfffaf0);
    // fill_preserve keeps the outline path so the same shape can be stroked after it is filled.
    cr->fill_preserve();
    cr->set_line_width(3);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    SetRgb(cr, 0x6b4c22);
    cr->stroke();
    // The folded corner is the triangle between (64,10), (64,28) and (82,28), drawn over the page.
    cr->move_to(64, 10);
    cr->line_to(64, 28);
    cr->line_to(82, 28);
    SetRgb(cr, 0xe8d8b4);
    cr->fill_preserve();
    SetRgb(cr, 0x6b4c22);
    cr->stroke();

    // Lines of writing.
    SetRgb(cr, 0xb89c68);
    cr->set_line_width(3);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    // Five lines sit 10 units apart, from y 40 to y 80. The last one ends at x 50, so it is
    // shorter.
    for (int i = 0; i < 5; ++i) {
        const double ly = 40 + i * 10;
        cr->move_to(28, ly);
        cr->line_to(i == 4 ? 50 : 72, ly);
    }
    cr->stroke();

    // The quill, from the lower left to beyond the page's upper right.
    cr->move_to(30, 86);
    cr->curve_to(44, 58, 70, 22, 98, 2);
    cr->curve_to(92, 26, 74, 52, 44, 78);
    cr->close_path();
    SetRgb(cr, 0x2f5d7c);
    cr->fill_preserve();
    cr->set_line_width(1.5);
    SetRgb(cr, 0x1d3b50);
    cr->stroke();
    // A single stroked curve, painted over the filled quill, forms its shaft.
    cr->move_to(26, 96);
    cr->curve_to(46, 66, 70, 34, 94, 8);
    cr->set_line_width(1.6);
    SetRgb(cr, 0xf2e6c8);
    cr->stroke();
    // Restoring undoes the translate and scale, so the caller's context is left as it was.
    cr->restore();
}

Glib::RefPtr<Gdk::Pixbuf> ProductIcon(int size)
{
    // A new ARGB32 surface starts fully transparent, so everything outside the mark stays clear in
    // the icon.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
    auto cr = Cairo::Context::create(surface);
    DrawMark(cr, 0, 0, size);
    return Gdk::Pixbuf::create(Cairo::RefPtr<Cairo::Surface>(surface), 0, 0, size, size);
}

void DrawAbout(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    // Vellum: warm at the centre, darker towards the edges.
    auto ground = Cairo::RadialGradient::create(width / 2.0, height * 0.42, 10, width / 2.0, height / 2.0,
                                                std::max(width, height) * 0.75);
    ground->add_color_stop_rgb(0.0, 0.98, 0.95, 0.87);
    ground->add_color_stop_rgb(0.7, 0.92, 0.85, 0.70);
    ground->add_color_stop_rgb(1.0, 0.80, 0.68, 0.48);
    cr->set_source(ground);
    cr->paint();

    // A double rule around the picture.
    SetRgb(cr, 0x6b4c22);
    cr->set_line_width(2);
    RoundedRect(cr, 9, 9, width - 18, height - 18, 10);
    cr->stroke();
    cr->set_line_width(0.8);
    RoundedRect(cr, 14, 14, width - 28, height - 28, 7);
    cr->stroke();

    // On a 325 square, the mark is 136.5 wide and placed at x 94.25, y 29.25.
    const double mark = std::min(width, height) * 0.42;
    DrawMark(cr, (width - mark) / 2.0, height * 0.09, mark);

    // Line tops are fractions of the height. The name starts at 188.5 on a 325-high picture, and
    // the last line sits 38 pixels above the bottom.
    Text(cr, ProductName(), "Serif Bold 30px", width, height * 0.58, 0x3f2a10);
    Text(cr, "Version " + ProductVersion(), "Sans 13px", width, height * 0.72, 0x5a4020);
    Text(cr, "A notebook for the web you read", "Serif Italic 12px", width, height * 0.79, 0x5a4020);
    Text(cr, "Quorvik", "Sans 10px", width, height - 38, 0x7a5c30);
}

} // namespace Ui::Artwork
