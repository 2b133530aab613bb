// quarn-plot: draws the spectra of an analysis as a page for a report: the
// three result files of a quarn run, or the PSD files of quarn-psd, against a
// test profile with its tolerance and a verdict for each record.


#include <algorithm>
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

#include "frf_page.h"
#include "front.h"
#include "log_axis.h"
#include "pair_file.h"
#include "profile.h"
#include "profile_file.h"
#include "raster.h"
#include "report_page.h"
#include "report_table.h"
#include "result_file.h"
#include "result_files.h"
#include "result_format.h"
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

[[noreturn]] void usage_error(const std::string& message) { front::usage(message); }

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

// The page named after a result file: its last extension replaced by .svg,
// "results/random.psd.csv" -> "results/random.psd.svg".
std::string page_name_for(const std::string& input) {
  const std::filesystem::path p(input);
  std::filesystem::path page = p;
  if (p.has_extension()) page.replace_extension(".svg");
  else page += ".svg";
  return page.string();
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

// How the profile's text is written, from the reading options.
columns::Options text_reading(const record::Options& r) {
  columns::Options o;
  o.decimal_comma = r.decimal_comma;
  o.skip_bad_lines = r.skip_bad_lines;
  return o;
}

std::string help_footer() {
  std::string s =
      "\nWith no FILE, draws the three result files of the last quarn run in this\n"
      "directory (fft.out, psd.out, quarn.out); a DIR holds those three files (as\n"
      "quarn-psd --whole writes them). Otherwise each FILE is a PSD file of quarn-psd\n"
      "(frequency_hz, then a column per channel: one curve per channel), or an SRS\n"
      "file of quarn-srs (NAME.srs.csv: log-log axes of natural frequency and peak\n"
      "acceleration, with the time history of each record above when its params file\n"
      "names the input), or a result of quarn-frf (NAME.frf.csv: |H1| and |H2| on\n"
      "log-log axes, the phase and the coherence beneath, resonances labelled with\n"
      "frequency and Q, lines below the coherence floor grey; never beside a PSD or\n"
      "SRS); a DIR of such results gives each of them, in name order. A\n"
      "params file beside a result (NAME.psd.params.csv) gives the role of each column\n"
      "(a channel, or a bound, shaded around its curve, or a pseudo-velocity, not\n"
      "drawn), the unit and\n"
      "the analysis parameters shown on the page; without it every column is a\n"
      "channel. A params file given as a FILE goes with its result.\n"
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

// The command line's own options, as given.
struct Options {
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
  bool envelope = false;
};

void declare_options(front::Front& f, Options& o) {
  f.option("-o,--output", o.output,
           "the picture to write (default: the first FILE's name ending in .svg, "
           "run.psd.csv -> run.psd.svg; spectra.svg for the three result files of quarn)")
      .value_name("NAME");
  f.option("--profile", o.profile_path, "test profile to draw and check against")
      .value_name("FILE");
  f.option("--tolerance", o.tolerance_text,
           "limits around the profile: 3 for -3/+3 dB, -3:+6 for unequal limits "
           "(default 3)")
      .value_name("DB");
  f.option("--rms-tolerance", o.rms_tolerance,
           "largest difference of a record's rms from the profile's (default 1)")
      .value_name("DB");
  f.flag("--check", o.check,
         "exit status 1 when a record has a line outside the tolerance or its rms is off");
  f.option("--fmin", o.fmin, "lowest frequency shown (default: the profile's band, else the data's)")
      .value_name("HZ");
  f.option("--fmax", o.fmax, "highest frequency shown").value_name("HZ");
  f.option("--band", o.band_text,
           "the band checked, separate from the view (default: the profile's band)")
      .value_name("F1:F2");
  f.option("--allow", o.allow,
           "share of the band's width whose lines may lie outside the tolerance "
           "(default 0)")
      .value_name("PCT")
      .check(front::between(0, 100));
  f.option("--units", o.units,
           "the records' unit, as the axis shows it (default: from the params files, else "
           "'units')")
      .value_name("NAME");
  f.flag("--envelope", o.envelope,
         "draw the records as their envelope (lowest, highest and median line by line) and "
         "only the failing ones as curves; the default beyond " +
             std::to_string(plot::report_layout::kEnvelopeAbove) + " records");
  f.option("--title", o.title, "the page's title (default: names the inputs)").value_name("TEXT");
  f.option("--size", o.size_text, "page size in pixels (default 960x640; 960x884 for the three spectra)")
      .value_name("WxH");
  f.describe(
      "Draws PSDs and spectra of quarn and quarn-psd as a page for a report, and checks "
      "PSDs against a test profile.",
      "PSD or SRS files, folders of them, or one folder of quarn's result files; a name "
      "ending in .svg, .png or .pdf is the output",
      help_footer());
}

// What the arguments name: the result files to draw, or the folder of
// quarn's three files ("" for the working directory's), and the picture.
struct Inputs {
  std::vector<std::string> files;
  std::string folder;
  plot::Format format = plot::Format::kSvg;
};

// True when the folder holds any of quarn's three result files.
bool holds_quarn_files(const std::string& folder) {
  std::error_code ec;
  for (const char* name : {plot::kEsdFile, plot::kFftFile, plot::kPsdFile}) {
    if (std::filesystem::exists(std::filesystem::path(folder) / name, ec)) return true;
  }
  return false;
}

// The results of quarn-psd, quarn-srs and quarn-frf in a folder, in the order of their
// names. Returns "" or why the folder could not be read.
std::string results_in(const std::string& folder, std::vector<std::string>& out) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (result_format::result_kind(name) == result_format::Kind::kNone && !plot::is_frf_result(name)) continue;
    if (std::error_code e; !it->is_regular_file(e)) continue;
    names.push_back(name);
  }
  if (ec) return folder + ": cannot read the folder: " + ec.message();
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) out.push_back((fs::path(folder) / n).string());
  return "";
}

// Sorts the arguments into the output name, the result files (a folder of
// results gives each of its results; a params file goes with the result
// beside it and is no input of its own) and a folder of quarn's files.
// Returns "" or the message of a folder that holds no results; throws
// UsageError.
std::string sort_arguments(const std::vector<std::string>& args, std::string& output, Inputs& in) {
  std::string skipped;  // a params file left out, for the message when nothing else is given
  std::string problem;  // the first folder that gives no results
  for (const std::string& a : args) {
    std::error_code ec;
    if (std::filesystem::is_directory(a, ec)) {
      if (holds_quarn_files(a)) {
        if (!in.folder.empty()) usage_error("one folder of quarn's result files at most");
        in.folder = a;
        continue;
      }
      std::vector<std::string> results;
      std::string why = results_in(a, results);
      if (why.empty() && results.empty()) {
        why = a + ": no results here: neither quarn's " + plot::kEsdFile + ", " + plot::kFftFile +
              " and " + plot::kPsdFile + ", nor NAME" + result_format::kPsdEnding + ", NAME" +
              result_format::kSrsEnding + " or NAME" + result_format::kFrfEnding +
              " of quarn-psd, quarn-srs or quarn-frf";
      }
      if (problem.empty()) problem = why;
      in.files.insert(in.files.end(), results.begin(), results.end());
    } else if (plot::Format f; format_of(a, f)) {
      if (!output.empty()) usage_error(a + ": one output name at most");
      output = a;
    } else if (result_format::is_params_file(a) || ends_with(a, result_format::kFrfParamsEnding)) {
      skipped = a;
    } else {
      in.files.push_back(a);
    }
  }
  if (!in.folder.empty() && !in.files.empty()) {
    usage_error("give result files or one folder of quarn's result files, not both");
  }
  if (in.files.empty() && in.folder.empty() && problem.empty() && !skipped.empty()) {
    usage_error(skipped + ": a params file is read beside its result: give the result");
  }
  // A page of result files is named after the first, beside it, so that no
  // run replaces another's page by surprise; the three spectra of a quarn
  // run keep their one name.
  if (output.empty()) output = in.files.empty() ? "spectra.svg" : page_name_for(in.files.front());
  if (!format_of(output, in.format)) {
    usage_error(output + ": the output name must end in .svg, .png or .pdf");
  }
  if (in.format != plot::Format::kSvg && !plot::raster_available()) {
    usage_error(output + ": this build writes SVG only (made without the PNG and PDF renderer)");
  }
  return problem;
}

// Checks the options of the view and the check; fills the rules' tolerance
// and the band asked for. Throws UsageError.
void check_options(const front::Front& f, const Options& o, plot::ProfileCheck& pc, double& band_lo,
                   double& band_hi) {
  if (const std::string why = plot::parse_tolerance(o.tolerance_text, pc.rules.tolerance); !why.empty()) {
    usage_error("--tolerance " + o.tolerance_text + ": " + why);
  }
  if (!(o.rms_tolerance >= 0.0) || !std::isfinite(o.rms_tolerance)) {
    usage_error("--rms-tolerance: must be a number of dB, 0 or more");
  }
  if (o.fmin < 0.0 || o.fmax < 0.0 || !std::isfinite(o.fmin) || !std::isfinite(o.fmax) ||
      (f.given("--fmin") && o.fmin == 0.0) || (f.given("--fmax") && o.fmax == 0.0)) {
    usage_error("--fmin and --fmax: must be positive frequencies in Hz");
  }
  if (o.fmin > 0.0 && o.fmax > 0.0 && !(o.fmin < o.fmax)) usage_error("--fmin must be lower than --fmax");
  if (o.fmin > 0.0 && o.fmax > 0.0 && !plot::resolvable_range(o.fmin, o.fmax)) {
    usage_error("--fmin and --fmax: too close together to draw apart (they must differ "
                "by more than a part in 10^9)");
  }
  if (o.check && o.profile_path.empty()) usage_error("--check needs a --profile to check against");
  for (const char* opt : {"--band", "--allow", "--summary"}) {
    if (f.given(opt) && o.profile_path.empty()) {
      usage_error(std::string(opt) + " needs a --profile to check against");
    }
  }
  band_lo = band_hi = 0.0;
  if (o.band_text.empty()) return;
  const std::size_t colon = o.band_text.find(':');
  try {
    std::size_t used = 0;
    if (colon == std::string::npos) throw std::invalid_argument("");
    band_lo = std::stod(o.band_text.substr(0, colon), &used);
    if (used != colon) throw std::invalid_argument("");
    band_hi = std::stod(o.band_text.substr(colon + 1), &used);
    if (used != o.band_text.size() - colon - 1) throw std::invalid_argument("");
  } catch (const std::exception&) {
    usage_error("--band " + o.band_text + ": must be F1:F2 in Hz");
  }
  if (!(band_lo > 0.0 && band_lo < band_hi && std::isfinite(band_hi))) {
    usage_error("--band " + o.band_text + ": must have 0 < F1 < F2");
  }
}

// The params file beside a quarn-frf result.
std::string frf_params_path(const std::string& result) {
  return result.substr(0, result.size() - std::strlen(result_format::kFrfEnding)) +
         result_format::kFrfParamsEnding;
}

// The picture and the summary replace whatever file their names reach:
// never an input, nor each other. Throws UsageError.
void check_outputs(front::Front& front_end, const Options& o, const Inputs& in) {
  std::vector<std::string> inputs = in.files;
  // A result's params file is read with it.
  for (const std::string& f : in.files) {
    if (std::string params = result_format::params_path(f); !params.empty()) inputs.push_back(params);
    if (plot::is_frf_result(f)) inputs.push_back(frf_params_path(f));
  }
  if (!o.profile_path.empty()) inputs.push_back(o.profile_path);
  if (!in.folder.empty()) {
    for (const char* name : {plot::kEsdFile, plot::kFftFile, plot::kPsdFile}) {
      inputs.push_back((std::filesystem::path(in.folder) / name).string());
    }
  }
  front_end.check_summary(inputs);
  const std::string& summary_path = front_end.common().summary;
  std::vector<std::string> outputs = {o.output};
  if (!summary_path.empty()) outputs.push_back(summary_path);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::optional<FileId> out_id = file_id(outputs[i]);
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[j] == outputs[i] || (out_id && file_id(outputs[j]) == out_id)) {
        usage_error(outputs[i] + ": is the picture " + outputs[j] + " itself");
      }
    }
    if (!out_id) continue;
    for (const std::string& input : inputs) {
      if (file_id(input) == out_id) usage_error(outputs[i] + ": is the input " + input + " itself: it would be lost");
    }
  }
}

// Reads the profile and sets the rules of the check. Returns "" or the
// message; throws UsageError for a band beyond the profile's.
// The breakpoints of the profile's lines, their slopes in dB of a PSD or of
// an SRS. Returns "" or the message.
std::string settle_profile(const Options& o, const std::vector<plot::ProfileLine>& lines, bool srs_levels,
                           plot::ProfileCheck& pc) {
  std::size_t bad = 0;
  pc.profile.points.clear();
  std::string why = plot::derive_breakpoints(lines, srs_levels, pc.profile.points, bad);
  if (why.empty()) why = plot::check_profile(pc.profile.points, bad);
  if (!why.empty()) {
    return o.profile_path + (bad < lines.size() ? ":" + std::to_string(lines[bad].line) : "") + ": " + why;
  }
  if (!std::isfinite(plot::profile_rms(pc.profile))) {
    return o.profile_path + ": the profile's rms is beyond the range of a double";
  }
  return "";
}

// Reads the profile, its slopes taken as a PSD's, and sets the check's rules.
// Returns "" or the message.
std::string read_profile(const Options& o, double band_lo, double band_hi, const record::Options& reading,
                         std::vector<plot::ProfileLine>& lines, plot::ProfileCheck& pc) {
  std::string note;
  std::string why = plot::read_profile_lines(o.profile_path, text_reading(reading), lines, &note);
  if (!why.empty()) return why;
  front::print_lines(stderr, note);
  if (why = settle_profile(o, lines, false, pc); !why.empty()) return why;
  pc.name = o.profile_path;
  pc.rules.rms_tolerance = o.rms_tolerance;
  pc.rules.allow_pct = o.allow;
  pc.rules.band_lo = o.band_text.empty() ? pc.profile.fmin() : band_lo;
  pc.rules.band_hi = o.band_text.empty() ? pc.profile.fmax() : band_hi;
  if (pc.rules.band_lo < pc.profile.fmin() || pc.rules.band_hi > pc.profile.fmax()) {
    usage_error("--band " + o.band_text + ": reaches beyond the profile's band, " +
                plot::short_number(pc.profile.fmin()) + " to " + plot::short_number(pc.profile.fmax()) +
                " Hz");
  }
  return "";
}

// Reads the result files into records, a note on standard error for each
// file whose columns' roles are not known. Returns "" or the message.
std::string read_records(const std::vector<std::string>& files, std::vector<plot::Record>& records) {
  for (const std::string& name : files) {
    const std::size_t first = records.size();
    std::vector<std::string> notes;
    std::string why;
    try {
      why = plot::read_spectrum_file(name, records, notes);
    } catch (const std::bad_alloc&) {
      why = name + ": out of memory while reading it";
    }
    if (!why.empty()) return why;
    for (const std::string& n : notes) front::print_lines(stderr, std::string(kName) + ": " + n + "\n");
    // The lines are drawn, and the frequency step taken, in the file's order.
    const plot::Record& r = records[first];
    for (std::size_t i = 1; i < r.freq.size(); ++i) {
      if (!(r.freq[i] > r.freq[i - 1])) {
        return name + ":" + std::to_string(r.lines[i]) +
               ": the frequencies must increase from one line to the next";
      }
    }
    for (std::size_t k = first; k < records.size(); ++k) {
      const plot::Record& c = records[k];
      if (const std::size_t i = plot::first_negative(c.value); !c.srs && i < c.value.size()) {
        return name + ":" + std::to_string(c.lines[i]) + (c.channel.empty() ? "" : " (" + c.channel + ")") +
               ": " + plot::negative_psd_message(c.value[i]);
      }
    }
  }
  return "";
}

// The time histories above an SRS: the records named in the params files.
// One that cannot be read is a note, and the page goes without it.
std::vector<plot::TimeTrace> read_traces(const std::vector<plot::Record>& records, int width,
                                         const record::Options& reading) {
  std::vector<plot::TimeTrace> traces;
  std::set<std::pair<std::string, std::string>> drawn;
  for (const plot::Record& r : records) {
    if (!r.srs || r.input.empty()) continue;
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
                                 width - plot::report_layout::kFrameLeft - plot::report_layout::kRightMargin);
    std::string why;
    try {
      why = plot::read_time_trace(path, r.input_channel, r.rate_hz, reading, columns, t);
    } catch (const std::bad_alloc&) {
      why = "out of memory while reading " + path;
    }
    if (!why.empty()) {
      front::print_lines(stderr, std::string(kName) + ": " + r.name + ": the time history is not drawn: " +
                                     why + "\n");
      continue;
    }
    traces.push_back(std::move(t));
  }
  return traces;
}

// The page's SVG, its size and what it shows.
struct Page {
  std::string svg;
  std::string what;
  int width = 0;
  int height = 0;
  std::vector<plot::SvgPage> table;  // a checked report's table, after the page in a PDF
};

// The picture in the format asked for. Returns "" or the message.
std::string encode(const Page& page, plot::Format format, const std::string& output, std::string& data) {
  std::string why;
  if (format == plot::Format::kPng) why = plot::render_png(page.svg, page.width, page.height, data);
  else if (format == plot::Format::kPdf) {
    std::vector<plot::SvgPage> pages = {{page.svg, page.width, page.height}};
    pages.insert(pages.end(), page.table.begin(), page.table.end());
    why = plot::render_pdf(pages, data);
  }
  else data = page.svg;
  return why.empty() ? "" : output + ": " + why;
}

}  // namespace

// The page of the transfer functions in the result files. Returns the exit
// status.
int draw_frf(const Inputs& in, const Options& o, const plot::ReportOptions& options, bool sized) {
  std::vector<plot::FrfRecord> records;
  for (const std::string& name : in.files) {
    std::string why;
    try {
      why = plot::read_frf_file(name, records);
    } catch (const std::bad_alloc&) {
      why = name + ": out of memory while reading it";
    }
    if (!why.empty()) return fail(why);
    for (const plot::FrfRecord& r : records) {
      for (std::size_t i = 1; i < r.freq.size(); ++i) {
        if (!(r.freq[i] > r.freq[i - 1])) return fail(name + ": the frequencies must increase from one line to the next");
      }
    }
  }
  Page page;
  std::string title = o.title;
  if (title.empty()) {
    title = "FRF of " + in.files.front();
    if (in.files.size() > 1) title += " and " + std::to_string(in.files.size() - 1) + " more";
  }
  page.width = options.width;
  page.height = sized ? options.height : 720;
  plot::FrfView view;
  view.fmin = options.fmin;
  view.fmax = options.fmax;
  view.unit = options.units;
  if (std::string why = plot::render_frf_page(records, title, view, page.width, page.height, page.svg);
      !why.empty()) {
    return fail(why);
  }
  page.what = "FRF of " + std::to_string(records.size()) + (records.size() == 1 ? " response" : " responses");
  std::string data;
  if (std::string why = encode(page, in.format, o.output, data); !why.empty()) return fail(why);
  if (std::string why = write_results(o.output, data, "", ""); !why.empty()) return fail(why);
  front::print_lines(stdout, std::string(kName) + ": wrote " + o.output + " (" + page.what + ")\n");
  return 0;
}

int run(front::Front& front_end, int argc, char** argv) {
  Options o;
  declare_options(front_end, o);
  if (!front_end.parse(argc, argv)) return front_end.status();
  const std::string& summary_path = front_end.common().summary;

  Inputs in;
  const std::string no_results = sort_arguments(front_end.common().files, o.output, in);
  plot::ProfileCheck pc;
  double band_lo = 0.0;
  double band_hi = 0.0;
  check_options(front_end, o, pc, band_lo, band_hi);
  check_outputs(front_end, o, in);
  plot::ReportOptions options;
  options.title = o.title;
  options.units = o.units;
  options.fmin = o.fmin;
  options.fmax = o.fmax;
  options.envelope = o.envelope;
  const bool sized = !o.size_text.empty();
  if (sized && !parse_size(o.size_text, options.width, options.height)) {
    usage_error("--size " + o.size_text + ": must be WIDTHxHEIGHT in pixels, from " +
                std::to_string(plot::report_layout::kMinWidth) + "x" +
                std::to_string(plot::report_layout::kMinHeight) + " to 10000x10000");
  }
  if (!no_results.empty()) return fail(no_results);
  const auto frf = std::find_if(in.files.begin(), in.files.end(), plot::is_frf_result);
  if (frf != in.files.end()) {
    if (const auto other = std::find_if_not(in.files.begin(), in.files.end(), plot::is_frf_result);
        other != in.files.end()) {
      usage_error("transfer functions and spectra cannot share one page: " + *frf + " and " + *other);
    }
    if (!o.profile_path.empty()) usage_error(*frf + ": a transfer function is not checked against a profile");
    if (!summary_path.empty()) usage_error(*frf + ": a transfer function has no summary of verdicts");
    return draw_frf(in, o, options, sized);
  }

  const bool with_profile = !o.profile_path.empty();
  std::vector<plot::ProfileLine> profile_lines;
  if (with_profile) {
    if (std::string why = read_profile(o, band_lo, band_hi, front_end.common().record, profile_lines, pc);
        !why.empty()) {
      return fail(why);
    }
  }

  // The records: the result files, else the psd.out of quarn's three.
  std::vector<plot::Record> records;
  plot::ResultFiles spectra;
  const bool spectra_page = in.files.empty() && !with_profile;
  if (in.files.empty()) {
    if (std::string why = plot::read_result_files(in.folder, spectra); !why.empty()) {
      return fail(in.folder.empty() ? why : in.folder + ": " + why);
    }
    if (with_profile) {
      plot::Record r;
      r.name = r.file = in.folder.empty() ? std::string(plot::kPsdFile) : in.folder + "/" + plot::kPsdFile;
      if (const std::size_t i = plot::first_negative(spectra.psd); i < spectra.lines()) {
        return fail(r.file + ":" + std::to_string(i + 1) + ": " + plot::negative_psd_message(spectra.psd[i]));
      }
      r.freq = spectra.freq;
      r.value = spectra.psd;
      records.push_back(std::move(r));
    }
  }
  if (std::string why = read_records(in.files, records); !why.empty()) return fail(why);
  const bool srs = !records.empty() && records[0].srs;
  for (const plot::Record& r : records) {
    if (r.srs != srs) {
      usage_error("PSD and SRS files cannot share one page: " + records[0].file + " and " + r.file);
    }
  }
  pc.rules.rms = !srs;
  if (with_profile) {
    // A slope of an SRS is one of amplitude.
    if (srs) {
      if (std::string why = settle_profile(o, profile_lines, true, pc); !why.empty()) return fail(why);
    }
    front::print_lines(stdout, plot::profile_lines_text(o.profile_path, profile_lines,
                                                       pc.profile, srs));
  }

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

  // The page, then the format asked for.
  Page page;
  if (spectra_page) {
    plot::PageOptions po;
    po.title = o.title;
    po.source = in.folder;
    po.fmin = o.fmin;
    po.fmax = o.fmax;
    if (std::string why = plot::render_page(spectra, page.svg, po); !why.empty()) return fail(why);
    page.width = sized ? options.width : plot::layout::kWidth;
    page.height = sized ? options.height : plot::layout::kHeight;
    page.what = "FFT magnitude, PSD and ESD of " + std::to_string(spectra.lines()) + " lines";
  } else {
    const std::vector<plot::TimeTrace> traces = srs ? read_traces(records, options.width, front_end.common().record)
                                                    : std::vector<plot::TimeTrace>();
    plot::PageSize size;
    const std::string why = plot::render_report(records, with_profile ? &pc : nullptr, verdicts, traces,
                                                options, page.svg, &size);
    if (!why.empty()) return fail(why);
    page.width = size.width;
    page.height = size.height;
    page.what = std::string(srs ? "SRS" : "PSD") + " of " + std::to_string(records.size()) +
                (records.size() == 1 ? " record" : " records");
    if (with_profile) page.what += " against " + pc.name;
    if (with_profile && in.format == plot::Format::kPdf) {
      const std::string heading = o.title.empty() ? plot::default_title(records, &pc) : o.title;
      for (std::string& t :
           plot::render_table_pages(records, pc, verdicts, heading, options.width, options.height)) {
        page.table.push_back({std::move(t), options.width, options.height});
      }
    }
  }
  std::string data;
  if (std::string why = encode(page, in.format, o.output, data); !why.empty()) return fail(why);
  if (std::string why = write_results(o.output, data, summary_path, summary_text); !why.empty()) {
    return fail(why);
  }
  front::print_lines(stdout, std::string(kName) + ": wrote " + o.output + " (" + page.what + ")\n");
  if (with_profile) std::printf("%zu of %zu records pass\n", passed, verdicts.size());
  return o.check && !all_pass ? 1 : 0;
}

int main(int argc, char** argv) {
  ResultFile::init();
  front::Front f(kName, "",
                 front::kSummary | front::kInputs | front::kNoInputNeeded | front::kReadOptions);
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
