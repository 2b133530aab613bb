// The page in the formats of reports: the SVG drawn by a rendering library
// into a PNG image or a PDF page, so that every format shows the same page.
#pragma once

#include <string>
#include <vector>

namespace plot {

enum class Format { kSvg, kPng, kPdf };

// True when this build can write PNG and PDF.
bool raster_available();

// Draws the SVG document into a width x height pixel PNG (on white, the page
// scaled to fit) or into a one-page PDF of the page's size at 96 pixels to
// the inch. Returns "" and fills `out`, or what went wrong.
std::string render_png(const std::string& svg, int width, int height, std::string& out);
std::string render_pdf(const std::string& svg, int width, int height, std::string& out);

// One page of a PDF of several: its SVG document and its size in pixels.
struct SvgPage {
  std::string svg;
  int width = 0;
  int height = 0;
};
// Draws each document into a page of its own size, in their order.
std::string render_pdf(const std::vector<SvgPage>& pages, std::string& out);

}  // namespace plot
