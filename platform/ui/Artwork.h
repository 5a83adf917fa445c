#pragma once

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>

#include <string>

// Our own pictures, drawn rather than shipped, so they scale and need no data files.
namespace Ui::Artwork {

std::string ProductName();
std::string ProductVersion();

// The product mark (a page with a quill) inside the square x, y, size × size.
void DrawMark(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double size);
Glib::RefPtr<Gdk::Pixbuf> ProductIcon(int size);

// The About picture: the mark, the product name and version on a vellum ground.
void DrawAbout(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

} // namespace Ui::Artwork
