// quarn-plot: draws the three result files of the last analysis run in the
// working directory as one SVG page.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "result_files.h"
#include "svg_page.h"
#include "textfile.h"

namespace {

constexpr const char* kUsage =
    "usage: quarn-plot [OUTPUT.svg]\n"
    "\n"
    "Draws the spectra of the last quarn run in this directory (fft.out, psd.out\n"
    "and quarn.out) on log-log axes, one panel each over a shared frequency axis,\n"
    "and writes the picture to OUTPUT.svg (spectra.svg when not given).\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "quarn-plot: %s\n", message.c_str());
  return 1;
}

// Writes text to a temporary name beside `path`, then renames it into place,
// so that a failed run never leaves half a picture. Returns "" or the reason.
std::string write_whole(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return "cannot create " + tmp + ": " + std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(tmp.c_str());
    return "cannot write " + tmp + ": " + std::strerror(written ? errno : err);
  }
  if (!replace_file(tmp.c_str(), path.c_str())) {
    const std::string why = std::strerror(errno);
    std::remove(tmp.c_str());
    return "cannot rename " + tmp + " to " + path + ": " + why;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::string output = "spectra.svg";
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "quarn-plot: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    if (named || arg.empty()) {
      std::fprintf(stderr, "quarn-plot: one output name at most\n%s", kUsage);
      return 2;
    }
    output = arg;
    named = true;
  }

  plot::ResultFiles files;
  std::string why = plot::read_result_files("", files);
  if (!why.empty()) return fail(why);
  std::string svg;
  why = plot::render_page(files, svg);
  if (!why.empty()) return fail(why);
  why = write_whole(output, svg);
  if (!why.empty()) return fail(why);
  std::printf("quarn-plot: wrote %s (FFT magnitude, PSD and ESD of %zu lines)\n", output.c_str(),
              files.lines());
  return 0;
}
