// A build without the rendering library: SVG only.
#include "raster.h"

namespace plot {

bool raster_available() { return false; }

std::string render_png(const std::string&, int, int, std::string&) {
  return "this build writes SVG only";
}

std::string render_pdf(const std::string&, int, int, std::string&) {
  return "this build writes SVG only";
}

std::string render_pdf(const std::vector<SvgPage>&, std::string&) {
  return "this build writes SVG only";
}

}  // namespace plot
