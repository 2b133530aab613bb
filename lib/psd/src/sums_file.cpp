/*
 * Writes and reads the pieces a result is merged from. sums_text lays out a Sums as detrend, files
 * and dof_terms lines, then a line header with the channel names, then one row per frequency line
 * with each channel's exact sum. file_sums builds such a Sums from a file's Welch accumulators.
 * read_part derives the params and sums paths from NAME plus the PSD ending, and read_params
 * insists that every channel shares one estimate's parameters. read_sums then reads exactly
 * nperseg / 2 + 1 rows, and the channel names must match. Lines and split_row are shared by both
 * readers.
 */
#include "sums_file.h"

#include <charconv>
#include <cstdio>

#include "csv_text.h"
#include "excerpt.h"
#include "textfile.h"

namespace psd {
namespace {

constexpr const char* kParamsHeader =
    "channel,unit,rate_hz,samples,window,nperseg,overlap,noverlap,segments,dof,df_hz,average";

// The lines of a file, read through the disk layer's buffer; a CR before the
// line feed dropped.
class Lines {
 public:
  bool open(const std::string& path) { return in_.open(path.c_str()); }
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      // Nothing buffered and nothing more filled means end of data: false only when no text was
      // gathered, so a last line without a line feed is still returned.
      if (in_.avail() == 0 && in_.fill() == 0) {
        if (line.empty()) return false;
        break;
      }
      const char* d = in_.data();
      const std::size_t n = in_.avail();
      std::size_t i = 0;
      while (i < n && d[i] != '\n') ++i;
      line.append(d, i);
      if (i < n) {
        in_.advance(i + 1);
        break;
      }
      // No line feed in the buffer: all of it is taken and the loop refills, so one line may span
      // several fills.
      in_.advance(n);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Counts lines returned, so after next the count is the number of the line just read, as the
    // error messages use it.
    ++number_;
    return true;
  }
  std::size_t number() const { return number_; }

 private:
  InFile in_;
  std::size_t number_ = 0;
};

// The fields of one CSV row: double-quoted ones with "" for a quote. False
// for a quote that does not close on the line.
bool split_row(const std::string& line, std::vector<std::string>& fields) {
  // Starts with one empty field, so an empty line gives one field and "a,,b" gives three.
  fields.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      if (ch != '"') {
        fields.back() += ch;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      fields.emplace_back();
    } else {
      fields.back() += ch;
    }
  }
  return !quoted;
}

template <class T>
bool whole(const std::string& text, T& v) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed: "12x" and "" both fail, as does a value out of T's range.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool number(const std::string& text, double& v) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Also rejects inf and nan, which from_chars would accept.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(v);
}

std::string at_line(const std::string& path, std::size_t line) {
  return escaped(path) + ":" + std::to_string(line) + ": ";
}

std::string read_params(const std::string& path, Part& part) {
  Lines in;
  if (!in.open(path)) return escaped(path) + ": cannot be read";
  std::string line;
  std::vector<std::string> f;
  // The twelve fields first; later ones (the columns' roles) are the
  // result file's business, not the estimate's.
  if (!in.next(line) || line.compare(0, std::string(kParamsHeader).size(), kParamsHeader) != 0) {
    // The header is matched as a prefix, so a params file with its roles column still passes.
    return at_line(path, 1) + "not the parameters of a PSD (its first line is not \"" +
           kParamsHeader + "\")";
  }
  while (in.next(line)) {
    // At least 12 fields; any after the twelfth are ignored here.
    if (!split_row(line, f) || f.size() < 12) {
      return at_line(path, in.number()) + "not a row of 12 fields or more";
    }
    Part p;
    double dof = 0, df = 0;
    // dof and df must parse but are not kept; a zero nperseg and a rate that is not positive are
    // rejected too.
    if (!number(f[2], p.rate) || !whole(f[3], p.samples) || !whole(f[5], p.nperseg) ||
        !number(f[6], p.overlap) || !whole(f[7], p.noverlap) || !whole(f[8], p.segments) ||
        !number(f[9], dof) || !number(f[10], df) || p.nperseg == 0 || !(p.rate > 0)) {
      return at_line(path, in.number()) + "a number that cannot be read";
    }
    p.window = f[4];
    p.average = f[11];
    // The first row sets the part's parameters; each later row must equal them exactly, doubles
    // compared with !=.
    if (part.columns.empty()) {
      part.rate = p.rate;
      part.samples = p.samples;
      part.window = p.window;
      part.nperseg = p.nperseg;
      part.overlap = p.overlap;
      part.noverlap = p.noverlap;
      part.segments = p.segments;
      part.average = p.average;
    } else if (p.rate != part.rate || p.samples != part.samples || p.window != part.window ||
               p.nperseg != part.nperseg || p.overlap != part.overlap ||
               p.noverlap != part.noverlap || p.segments != part.segments ||
               p.average != part.average) {
      return at_line(path, in.number()) + "a channel whose estimate differs from the first's";
    }
    part.columns.push_back(f[0]);
    part.units.push_back(f[1]);
  }
  // A file with only its header is refused.
  if (part.columns.empty()) return escaped(path) + ": no channel";
  return {};
}

std::string read_sums(const std::string& path, std::size_t lines, Sums& s) {
  Lines in;
  if (!in.open(path)) {
    return escaped(path) + ": cannot be read: a result is merged through its exact sums, which "
                           "quarn-psd writes with --mergeable (and always for --campaign and "
                           "--merge)";
  }
  std::string line;
  std::vector<std::string> f;
  // Reads the next line and accepts it only as exactly two fields whose first is the name given.
  auto key = [&](const char* name) {
    return in.next(line) && split_row(line, f) && f.size() == 2 && f[0] == name;
  };
  if (!key("detrend")) return at_line(path, in.number()) + "not \"detrend,...\"";
  s.detrend = f[1];
  if (!key("files") || !whole(f[1], s.files)) {
    return at_line(path, in.number()) + "not \"files,COUNT\"";
  }
  if (!key("dof_terms") || !s.dof_terms.add_text(f[1])) {
    return at_line(path, in.number()) + "not \"dof_terms,SUM\"";
  }
  if (!in.next(line) || !split_row(line, f) || f.size() < 2 || f[0] != "line") {
    return at_line(path, in.number()) + "not the header of the lines";
  }
  // Channel names are the header's fields after "line".
  s.columns.assign(f.begin() + 1, f.end());
  const std::size_t nch = s.columns.size();
  s.lines.assign(nch, std::vector<ExactSum>(lines));
  for (std::size_t k = 0; k < lines; ++k) {
    std::size_t at = 0;
    // Each row must have nch + 1 fields and start with its own index k, so rows cannot be missing
    // or out of order.
    if (!in.next(line) || !split_row(line, f) || f.size() != nch + 1 || !whole(f[0], at) ||
        at != k) {
      return at_line(path, in.number()) + "not the sums of line " + std::to_string(k);
    }
    for (std::size_t c = 0; c < nch; ++c) {
      if (!s.lines[c][k].add_text(f[c + 1])) {
        return at_line(path, in.number()) + "column " + std::to_string(c + 2) +
               ": not an exact sum";
      }
    }
  }
  // Rows past the expected count are an error rather than being ignored.
  if (in.next(line)) return at_line(path, in.number()) + "more lines than the result has";
  return {};
}

}  // namespace

// K squared over dof: 10 segments with dof 18 give 100 / 18, about 5.56; no segments give 0.
double dof_term(std::size_t segments, double dof) {
  if (segments == 0) return 0.0;
  const auto k = static_cast<double>(segments);
  return k * k / dof;
}

// Detrend::kNone, and any value not listed, yield "none".
const char* detrend_name(Detrend d) {
  switch (d) {
    case Detrend::kMean:
      return "mean";
    case Detrend::kLinear:
      return "linear";
    case Detrend::kNone:
      break;
  }
  return "none";
}

std::string sums_text(const Sums& s) {
  std::string t = "detrend," + s.detrend + "\nfiles," + std::to_string(s.files) + "\ndof_terms," +
                  s.dof_terms.text() + "\nline";
  for (const std::string& c : s.columns) t += "," + csv_field(c);
  t += '\n';
  // The row count comes from the first channel; with no channels only the header block is written.
  const std::size_t lines = s.lines.empty() ? 0 : s.lines[0].size();
  for (std::size_t k = 0; k < lines; ++k) {
    t += std::to_string(k);
    for (const std::vector<ExactSum>& channel : s.lines) t += "," + channel[k].text();
    t += '\n';
  }
  return t;
}

Companion file_sums(const std::string& path, const Options& opt,
                    const std::vector<std::unique_ptr<Welch>>& welch, double dof,
                    const std::vector<std::string>& columns) {
  Sums s;
  s.detrend = detrend_name(opt.detrend);
  s.files = 1;
  // The dof term uses the first accumulator's segment count for the whole file.
  s.dof_terms.add(dof_term(welch[0]->segments(), dof));
  s.columns = columns;
  for (const std::unique_ptr<Welch>& w : welch) {
    // Peaks, when kept (peak hold), are the sums written; otherwise the power sum.
    const std::vector<double>& v = w->peaks().empty() ? w->power_sum() : w->peaks();
    std::vector<ExactSum> lines(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) lines[k].add(v[k]);
    s.lines.push_back(std::move(lines));
  }
  return {sums_path(path, opt), sums_text(s)};
}

std::string read_part(const std::string& result, Part& part) {
  const std::string ending = result_format::kPsdEnding;
  // The name must be longer than the ending and end with it, so the ending alone is refused.
  if (result.size() <= ending.size() ||
      result.compare(result.size() - ending.size(), ending.size(), ending) != 0) {
    return escaped(result) + ": not a PSD result (NAME" + ending + ")";
  }
  const std::string stem = result.substr(0, result.size() - ending.size());
  const std::string params = stem + result_format::kPsdParamsEnding;
  const std::string sums = stem + result_format::kPsdSumsEnding;
  std::string error = read_params(params, part);
  if (!error.empty()) return error;
  // Refused after the params are read but before the sums file is opened.
  if (part.average == "median") {
    return escaped(result) + ": a median cannot be merged: the median of all the segments "
                             "does not follow from the medians of parts of them";
  }
  // The row count comes from the params' nperseg: 4096 gives 2049 rows.
  error = read_sums(sums, part.nperseg / 2 + 1, part.sums);
  if (!error.empty()) return error;
  // The sums header's channels must equal the params' channels, in the same order.
  if (part.sums.columns != part.columns) {
    return escaped(sums) + ": its channels are not those of " + escaped(params);
  }
  return {};
}

}  // namespace psd
