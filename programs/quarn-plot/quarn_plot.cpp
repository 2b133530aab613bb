// quarn-plot: draws the spectra of an analysis as a page for a report: the
// three result files of a quarn run, or the PSD files of quarn-psd, against a
// test profile with its tolerance and a verdict for each record.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "front.h"
#include "log_axis.h"
#include "pair_file.h"
#include "profile.h"
#include "raster.h"
#include "report_page.h"
#include "result_file.h"
#include "result_files.h"
#include "spectrum_file.h"
#include "summary_file.h"
#include "svg_text.h"
#include "time_trace.h"
#include "svg_page.h"
#include "textfile.h"
#include "verdict.h"

namespace {

constexpr const char* kName = "quarn-plot";

int fail(const std::string& message) {
  front::print_lines(stderr, std::string(kName) + ": " + message + "\n");
  return 1;
}

[[noreturn]] int usage_error(const std::string& message) { front::usage(message); }

// Writes the picture and the summary (when one is asked for) through the file
// layer: both are written out before either replaces its earlier self, so a
// failed run leaves neither half a picture nor a summary of another picture;
// in one folder they are installed together, under the folder's lock.
// Returns "" or the reason.
std::string write_results(const std::string& picture, const std::string& data,
                          const std::string& summary, const std::string& summary_text) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool one_folder =
      summary.empty() || fs::absolute(picture, ec).parent_path() ==
                             fs::absolute(summary, ec).parent_path();
  if (one_folder) {
    std::vector<std::string> paths = {picture};
    if (!summary.empty()) paths.push_back(summary);
    ResultSet set(paths);
    if (!set.open()) return set.error();
    set.file(0).write(data);
    if (!summary.empty()) set.file(1).write(summary_text);
    return set.commit() ? "" : set.error();
  }
  ResultFile pic, sum;
  if (!pic.open(picture)) return pic.error();
  if (!sum.open(summary)) return sum.error();
  pic.write(data);
  sum.write(summary_text);
  if (!pic.finish()) return pic.error();
  if (!sum.finish()) return sum.error();
  return ResultFile::install_together({&pic, &sum});
}

bool ends_with(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[s.size() - n + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != tail[i]) return false;
  }
  return true;
}

// The format an output name asks for; false for an extension of no format.
bool format_of(const std::string& name, plot::Format& f) {
  if (ends_with(name, ".svg")) f = plot::Format::kSvg;
  else if (ends_with(name, ".png")) f = plot::Format::kPng;
  else if (ends_with(name, ".pdf")) f = plot::Format::kPdf;
  else return false;
  return true;
}

// "WxH" in pixels, each within the page's limits.
bool parse_size(const std::string& text, int& w, int& h) {
  unsigned a = 0;
  unsigned b = 0;
  char x = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%5u%c%5u%c", &a, &x, &b, &extra) != 3 || x != 'x') return false;
  if (a < plot::report_layout::kMinWidth || b < plot::report_layout::kMinHeight || a > 10000 ||
      b > 10000) {
    return false;
  }
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

std::string help_footer() {
  std::string s =
      "\nWith no FILE, draws the three result files of the last quarn run in this\n"
      "directory (fft.out, psd.out, quarn.out); a DIR holds those three files (as\n"
      "quarn-psd --whole writes them). Otherwise each FILE is a PSD file of quarn-psd\n"
      "(frequency_hz, then a column per channel: one curve per channel), or an SRS\n"
      "file of quarn-srs (NAME.srs.csv: log-log axes of natural frequency and peak\n"
      "acceleration, with the time history of each record above when its params file\n"
      "names the input). A params file beside a result (NAME.psd.params.csv) gives the\n"
      "unit and the analysis parameters shown on the page.\n"
      "\nA PROFILE is one breakpoint per line, frequency in Hz and level (PSD in\n"
      "units^2/Hz, or SRS in units), joined by straight lines on log-log axes. With a\n"
      "profile, one verdict line per record goes to standard output, then\n"
      "'N of M records pass'. A record passes when its lines cover the checked band\n"
      "(--band, default the profile's), the lines outside the tolerance stand for no\n"
      "more than --allow percent of the band's width (each line stands for the\n"
      "interval of one frequency step around it, the band's edge lines for the part\n"
      "inside it), and for a PSD its rms over the band, integrated the same way, is\n"
      "within --rms-tolerance of the profile's. An SRS is judged by its lines only,\n"
      "each an equal share of the band.\n"
      "\nThe output name's extension picks the format: .svg";
  s += plot::raster_available() ? ", .png or .pdf.\n"
                                : " (this build was made without the PNG and PDF renderer).\n";
  s += "\nExit status: 0 done; 1 a file could not be read or written, or with --check a\n"
       "record outside the tolerance; 2 a usage error.\n";
  return s;
}

}  // namespace

int run(front::Front& front_end, int argc, char** argv) {
  CLI::App& app = front_end.app();
  app.description(
      "Draws PSDs and spectra of quarn and quarn-psd as a page for a report, and checks "
      "PSDs against a test profile.");
  std::vector<std::string> args;
  std::string output;
  std::string profile_path;
  std::string tolerance_text = "3";
  double rms_tolerance = 1.0;
  bool check = false;
  double fmin = 0.0;
  double fmax = 0.0;
  std::string title;
  std::string size_text;
  std::string band_text;
  double allow = 0.0;
  std::string units;
  app.get_option("FILE")->description(
      "PSD files, or one folder of result files; a name ending in .svg, .png or .pdf is the "
      "output");
  app.add_option("-o,--output", output, "the picture to write (default spectra.svg)")
      ->type_name("NAME");
  app.add_option("--profile", profile_path, "test profile to draw and check against")
      ->type_name("FILE");
  app.add_option("--tolerance", tolerance_text,
                 "limits around the profile: 3 for -3/+3 dB, -3:+6 for unequal limits "
                 "(default 3)")
      ->type_name("DB");
  app.add_option("--rms-tolerance", rms_tolerance,
                 "largest difference of a record's rms from the profile's (default 1)")
      ->type_name("DB");
  app.add_flag("--check", check,
               "exit status 1 when a record has a line outside the tolerance or its rms is off");
  app.add_option("--fmin", fmin, "lowest frequency shown (default: the profile's band, else the data's)")
      ->type_name("HZ");
  app.add_option("--fmax", fmax, "highest frequency shown")->type_name("HZ");
  app.add_option("--band", band_text,
                 "the band checked, separate from the view (default: the profile's band)")
      ->type_name("F1:F2");
  app.add_option("--allow", allow,
                 "share of the band's width whose lines may lie outside the tolerance "
                 "(default 0)")
      ->type_name("PCT")
      ->check(front::between(0, 100));
  app.add_option("--units", units, "the records' unit, as the axis shows it (default: from the "
                                   "params files, else 'units')")
      ->type_name("NAME");
  app.add_option("--title", title, "the page's title (default: names the inputs)")->type_name("TEXT");
  app.add_option("--size", size_text, "page size in pixels (default 960x640; 960x884 for the three spectra)")
      ->type_name("WxH");
  app.footer(help_footer());
  if (!front_end.parse(argc, argv)) return front_end.status();
  const std::string& summary_path = front_end.common().summary;
  args = front_end.common().files;

  // The arguments: an output name, PSD files or one folder.
  std::vector<std::string> files;
  std::string folder;
  plot::Format format = plot::Format::kSvg;
  for (const std::string& a : args) {
    std::error_code ec;
    if (std::filesystem::is_directory(a, ec)) {
      if (!folder.empty()) return usage_error("one folder of result files at most");
      folder = a;
    } else if (plot::Format f; format_of(a, f)) {
      if (!output.empty()) return usage_error(a + ": one output name at most");
      output = a;
    } else {
      files.push_back(a);
    }
  }
  if (!folder.empty() && !files.empty()) {
    return usage_error("give PSD files or one folder of result files, not both");
  }
  if (output.empty()) output = "spectra.svg";
  if (!format_of(output, format)) {
    return usage_error(output + ": the output name must end in .svg, .png or .pdf");
  }
  if (format != plot::Format::kSvg && !plot::raster_available()) {
    return usage_error(output + ": this build writes SVG only (made without the PNG and PDF renderer)");
  }
  plot::ProfileCheck pc;
  if (const std::string why = plot::parse_tolerance(tolerance_text, pc.rules.tolerance); !why.empty()) {
    return usage_error("--tolerance " + tolerance_text + ": " + why);
  }
  if (!(rms_tolerance >= 0.0) || !std::isfinite(rms_tolerance)) {
    return usage_error("--rms-tolerance: must be a number of dB, 0 or more");
  }
  if (fmin < 0.0 || fmax < 0.0 || !std::isfinite(fmin) || !std::isfinite(fmax) ||
      (app.count("--fmin") > 0 && fmin == 0.0) || (app.count("--fmax") > 0 && fmax == 0.0)) {
    return usage_error("--fmin and --fmax: must be positive frequencies in Hz");
  }
  if (fmin > 0.0 && fmax > 0.0 && !(fmin < fmax)) {
    return usage_error("--fmin must be lower than --fmax");
  }
  if (fmin > 0.0 && fmax > 0.0 && !plot::resolvable_range(fmin, fmax)) {
    return usage_error("--fmin and --fmax: too close together to draw apart (they must differ "
                       "by more than a part in 10^9)");
  }
  if (check && profile_path.empty()) return usage_error("--check needs a --profile to check against");
  for (const char* opt : {"--band", "--allow", "--summary"}) {
    if (app.count(opt) > 0 && profile_path.empty()) {
      return usage_error(std::string(opt) + " needs a --profile to check against");
    }
  }
  double band_lo = 0.0;
  double band_hi = 0.0;
  if (!band_text.empty()) {
    const std::size_t colon = band_text.find(':');
    try {
      std::size_t used = 0;
      if (colon == std::string::npos) throw std::invalid_argument("");
      band_lo = std::stod(band_text.substr(0, colon), &used);
      if (used != colon) throw std::invalid_argument("");
      band_hi = std::stod(band_text.substr(colon + 1), &used);
      if (used != band_text.size() - colon - 1) throw std::invalid_argument("");
    } catch (const std::exception&) {
      return usage_error("--band " + band_text + ": must be F1:F2 in Hz");
    }
    if (!(band_lo > 0.0 && band_lo < band_hi && std::isfinite(band_hi))) {
      return usage_error("--band " + band_text + ": must have 0 < F1 < F2");
    }
  }
  // The picture and the summary replace whatever file their names reach:
  // never an input, nor each other.
  std::vector<std::string> inputs = files;
  if (!profile_path.empty()) inputs.push_back(profile_path);
  if (!folder.empty()) {
    for (const char* name : {plot::kEsdFile, plot::kFftFile, plot::kPsdFile}) {
      inputs.push_back((std::filesystem::path(folder) / name).string());
    }
  }
  front_end.check_summary(inputs);
  std::vector<std::string> outputs = {output};
  if (!summary_path.empty()) outputs.push_back(summary_path);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::optional<FileId> out_id = file_id(outputs[i]);
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[j] == outputs[i] || (out_id && file_id(outputs[j]) == out_id)) {
        return usage_error(outputs[i] + ": is the picture " + outputs[j] + " itself");
      }
    }
    if (!out_id) continue;
    for (const std::string& in : inputs) {
      if (file_id(in) == out_id) {
        return usage_error(outputs[i] + ": is the input " + in + " itself: it would be lost");
      }
    }
  }
  plot::ReportOptions options;
  options.title = title;
  options.units = units;
  options.fmin = fmin;
  options.fmax = fmax;
  const bool sized = !size_text.empty();
  if (sized && !parse_size(size_text, options.width, options.height)) {
    return usage_error("--size " + size_text + ": must be WIDTHxHEIGHT in pixels, from " +
                       std::to_string(plot::report_layout::kMinWidth) + "x" +
                       std::to_string(plot::report_layout::kMinHeight) + " to 10000x10000");
  }

  // The profile.
  const bool with_profile = !profile_path.empty();
  if (with_profile) {
    std::vector<double> f;
    std::vector<double> p;
    std::vector<std::uint64_t> line;
    std::string why = plot::read_pairs(profile_path, profile_path, f, p, &line);
    if (!why.empty()) return fail(why);
    for (std::size_t i = 0; i < f.size(); ++i) pc.profile.points.push_back({f[i], p[i]});
    std::size_t bad = 0;
    why = plot::check_profile(pc.profile.points, bad);
    if (!why.empty()) {
      return fail(profile_path + (bad < f.size() ? ":" + std::to_string(line[bad]) : "") + ": " +
                  why);
    }
    if (!std::isfinite(plot::profile_rms(pc.profile))) {
      return fail(profile_path + ": the profile's rms is beyond the range of a double");
    }
    pc.name = profile_path;
    pc.rules.rms_tolerance = rms_tolerance;
    pc.rules.allow_pct = allow;
    pc.rules.band_lo = band_text.empty() ? pc.profile.fmin() : band_lo;
    pc.rules.band_hi = band_text.empty() ? pc.profile.fmax() : band_hi;
    if (pc.rules.band_lo < pc.profile.fmin() || pc.rules.band_hi > pc.profile.fmax()) {
      return usage_error("--band " + band_text + ": reaches beyond the profile's band, " +
                         plot::short_number(pc.profile.fmin()) + " to " +
                         plot::short_number(pc.profile.fmax()) + " Hz");
    }
  }

  // The records.
  std::vector<plot::Record> records;
  plot::ResultFiles spectra;
  const bool spectra_page = files.empty() && !with_profile;
  if (files.empty()) {
    if (std::string why = plot::read_result_files(folder, spectra); !why.empty()) {
      return fail(folder.empty() ? why : folder + ": " + why);
    }
    if (with_profile) {
      plot::Record r;
      r.name = r.file = folder.empty() ? std::string(plot::kPsdFile) : folder + "/" + plot::kPsdFile;
      r.freq = spectra.freq;
      r.value = spectra.psd;
      records.push_back(std::move(r));
    }
  }
  for (const std::string& name : files) {
    const std::size_t first = records.size();
    std::string why;
    try {
      why = plot::read_spectrum_file(name, records);
    } catch (const std::bad_alloc&) {
      why = name + ": out of memory while reading it";
    }
    if (!why.empty()) return fail(why);
    // The lines are drawn, and the frequency step taken, in the file's order.
    const plot::Record& r = records[first];
    for (std::size_t i = 1; i < r.freq.size(); ++i) {
      if (!(r.freq[i] > r.freq[i - 1])) {
        return fail(name + ":" + std::to_string(r.lines[i]) +
                    ": the frequencies must increase from one line to the next");
      }
    }
  }
  const bool srs = !records.empty() && records[0].srs;
  for (const plot::Record& r : records) {
    if (r.srs != srs) return usage_error("PSD and SRS files cannot share one page");
  }
  pc.rules.rms = !srs;

  // The verdicts.
  std::vector<plot::Verdict> verdicts;
  std::size_t passed = 0;
  for (const plot::Record& r : records) {
    if (!with_profile) break;
    verdicts.push_back(plot::judge(r, pc.profile, pc.rules));
    if (verdicts.back().pass) ++passed;
    front::print_lines(stdout, plot::verdict_line(r, verdicts.back(), pc.rules) + "\n");
  }
  const bool all_pass = passed == verdicts.size();
  const std::string summary_text =
      summary_path.empty() ? "" : plot::summary_csv(records, verdicts, pc.rules);

  // The time histories above an SRS: the records named in the params files.
  std::vector<plot::TimeTrace> traces;
  std::set<std::pair<std::string, std::string>> drawn;
  for (const plot::Record& r : records) {
    if (!srs || r.input.empty()) continue;
    // Each kind of a channel's SRS comes from the same record: drawn once.
    if (!drawn.insert({r.input, r.input_channel}).second) continue;
    // As quarn-srs was given it: from here, else beside the SRS file.
    std::string path = r.input;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      const std::filesystem::path beside = std::filesystem::path(r.file).parent_path() / r.input;
      if (std::filesystem::exists(beside, ec)) path = beside.string();
    }
    plot::TimeTrace t;
    t.name = r.name;
    t.record = static_cast<std::size_t>(&r - records.data());
    const int columns = std::min(plot::report_layout::kTimeColumns,
                                 options.width - plot::report_layout::kFrameLeft -
                                     plot::report_layout::kRightMargin);
    std::string why;
    try {
      why = plot::read_time_trace(path, r.input_channel, r.rate_hz, columns, t);
    } catch (const std::bad_alloc&) {
      why = "out of memory while reading " + path;
    }
    if (!why.empty()) {
      front::print_lines(stderr, std::string(kName) + ": " + r.name +
                                     ": the time history is not drawn: " + why + "\n");
      continue;
    }
    traces.push_back(std::move(t));
  }

  // The page, then the format asked for.
  std::string svg;
  std::string what;
  int width = options.width;
  int height = options.height;
  if (spectra_page) {
    plot::PageOptions po;
    po.title = title;
    po.source = folder;
    po.fmin = fmin;
    po.fmax = fmax;
    if (std::string why = plot::render_page(spectra, svg, po); !why.empty()) return fail(why);
    if (!sized) {
      width = plot::layout::kWidth;
      height = plot::layout::kHeight;
    }
    what = "FFT magnitude, PSD and ESD of " + std::to_string(spectra.lines()) + " lines";
  } else {
    plot::PageSize page;
    const std::string why =
        plot::render_report(records, with_profile ? &pc : nullptr, verdicts, traces, options, svg, &page);
    if (!why.empty()) return fail(why);
    width = page.width;
    height = page.height;
    what = std::string(srs ? "SRS" : "PSD") + " of " + std::to_string(records.size()) +
           (records.size() == 1 ? " record" : " records");
    if (with_profile) what += " against " + pc.name;
  }
  std::string data;
  if (format == plot::Format::kPng) {
    if (std::string why = plot::render_png(svg, width, height, data); !why.empty()) {
      return fail(output + ": " + why);
    }
  } else if (format == plot::Format::kPdf) {
    if (std::string why = plot::render_pdf(svg, width, height, data); !why.empty()) {
      return fail(output + ": " + why);
    }
  } else {
    data = std::move(svg);
  }
  if (std::string why = write_results(output, data, summary_path, summary_text); !why.empty()) {
    return fail(why);
  }
  front::print_lines(stdout, std::string(kName) + ": wrote " + output + " (" + what + ")\n");
  if (with_profile) std::printf("%zu of %zu records pass\n", passed, verdicts.size());
  return check && !all_pass ? 1 : 0;
}

int main(int argc, char** argv) {
  ResultFile::init();
  front::Front f(kName, "", front::kSummary | front::kInputs | front::kNoInputNeeded);
  int status = 0;
  try {
    status = run(f, argc, argv);
  } catch (const front::UsageError& e) {
    return f.report(e);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory: nothing was drawn\n", kName);
    status = 1;
  }
  // The verdicts and the help are the point of some runs: output that
  // could not be written is a failure.
  if (!front::stdout_ok(kName) && status == 0) status = 1;
  return status;
}
