/*
 * Renders SVG text through librsvg onto cairo surfaces, giving PNG bytes or a PDF of one or more
 * pages in a caller's string. Each public function creates a surface, has draw paint it white and
 * render the document into it, then writes or finishes the surface. The returned text is "" on
 * success, else the first message found from librsvg or cairo.
 */
#include "raster.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

namespace plot {
namespace {

// Cairo's stream callback: closure is the std::string given with it, each chunk is appended in
// order, and success is always reported.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws the document into the surface, scaled to fill width x height (its
// aspect kept). Returns "" or the library's message.
std::string draw(const std::string& svg, cairo_surface_t* surface, double width, double height) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                 svg.size(), &error);
  if (handle == nullptr) {
    std::string why = error != nullptr ? error->message : "the page could not be read";
    if (error != nullptr) g_error_free(error);
    return why;
  }
  rsvg_handle_set_dpi(handle, 96.0);
  cairo_t* cr = cairo_create(surface);
  // White is painted first so that transparent parts of the document come out white rather than
  // black on the RGB24 image.
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_paint(cr);
  const RsvgRectangle viewport{0.0, 0.0, width, height};
  std::string why;
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
    why = error != nullptr ? error->message : "the page could not be drawn";
    if (error != nullptr) g_error_free(error);
  }
  // Cairo's own error state is reported only when librsvg gave no message first.
  if (why.empty() && cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(cairo_status(cr));
  }
  cairo_destroy(cr);
  g_object_unref(handle);
  return why;
}

}  // namespace

bool raster_available() { return true; }

std::string render_png(const std::string& svg, int width, int height, std::string& out) {
  out.clear();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  std::string why = draw(svg, s, width, height);
  if (why.empty()) {
    // The PNG is written only after a clean drawing, so on failure out stays empty.
    const cairo_status_t st = cairo_surface_write_to_png_stream(s, append, &out);
    if (st != CAIRO_STATUS_SUCCESS) why = cairo_status_to_string(st);
  }
  cairo_surface_destroy(s);
  return why;
}

std::string render_pdf(const std::string& svg, int width, int height, std::string& out) {
  return render_pdf(std::vector<SvgPage>{{svg, width, height}}, out);
}

std::string render_pdf(const std::vector<SvgPage>& pages, std::string& out) {
  out.clear();
  // Returns before any surface exists, leaving out empty.
  if (pages.empty()) return "no page to write";
  // 72 points to the inch, 96 pixels: a pixel is 0.75 points.
  cairo_surface_t* s =
      cairo_pdf_surface_create_for_stream(append, &out, 0.75 * pages[0].width, 0.75 * pages[0].height);
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "quarn-plot");
  std::string why;
  // Drawing stops at the first failing page, but the surface is still finished and destroyed
  // below.
  for (std::size_t i = 0; i < pages.size() && why.empty(); ++i) {
    // An 800 x 600 pixel page becomes 600 x 450 points.
    const double w = 0.75 * pages[i].width;
    const double h = 0.75 * pages[i].height;
    // The first page was sized when the surface was created, so only later pages need show_page
    // and a new size.
    if (i > 0) {
      cairo_surface_show_page(s);
      // The size of a page is set before anything is drawn on it.
      cairo_pdf_surface_set_size(s, w, h);
    }
    why = draw(pages[i].svg, s, w, h);
  }
  // The document is complete only once the surface is finished.
  cairo_surface_finish(s);
  if (why.empty() && cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    why = cairo_status_to_string(cairo_surface_status(s));
  }
  cairo_surface_destroy(s);
  return why;
}

}  // namespace plot
