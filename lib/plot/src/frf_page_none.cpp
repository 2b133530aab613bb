// A build without quarn-frf's library draws no transfer functions.
#include "frf_page.h"

namespace plot {

std::string read_frf_file(const std::string& path, std::vector<FrfRecord>&) {
  return path + ": this build draws no transfer functions (made without quarn-frf)";
}

std::string render_frf_page(const std::vector<FrfRecord>&, const std::string&, const FrfView&, int, int&,
                            std::string&) {
  return "this build draws no transfer functions (made without quarn-frf)";
}

}  // namespace plot
