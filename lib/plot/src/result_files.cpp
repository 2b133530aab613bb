/*
 * Loads the three spectrum files of a run from one directory and checks that they line up, line by
 * line. read_result_files reads all three whole through slurp, then parses each with
 * parse_result_text, which splits every line into two blank-separated fields and converts each
 * field with parse_field. The files must have the same number of lines and bit-identical
 * frequencies. Each function reports failure as a message string, and "" means success.
 * ResultFiles is filled only when every check passes.
 */
#include "result_files.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "textfile.h"

namespace plot {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The span must have exactly the word's length, so a prefix or a longer token never matches.
bool same_text(const char* first, const char* last, const char* word) {
  const std::size_t n = std::strlen(word);
  return static_cast<std::size_t>(last - first) == n && std::memcmp(first, word, n) == 0;
}

// The line as it may be quoted in a message: at most 40 characters, anything
// unprintable shown as '?'.
std::string quoted(const char* first, const char* last) {
  std::string s = "\"";
  // s starts with the quote, so the loop copies at most 40 characters before it stops.
  for (const char* p = first; p != last && s.size() <= 40; ++p) {
    s += (*p >= ' ' && *p <= '~') ? *p : '?';
  }
  if (last - first > 40) s += "...";
  return s + "\"";
}

std::string line_message(const char* name, std::size_t line, const std::string& what) {
  return std::string(name) + ", line " + std::to_string(line) + ": " + what;
}

// Reads the whole file into text; returns "" or the reason it could not
// (err ENOENT when nothing has the name).
std::string slurp(const std::string& path, std::string& text, int& err) {
  err = 0;
  text.clear();
  InFile f;
  if (!f.open(path)) {
    // If file_id still finds the path, something with that name exists but cannot be opened, so
    // the error is EIO; only a path it does not find counts as missing.
    err = file_id(path) ? EIO : ENOENT;
    return f.error();
  }
  if (!f.read_all(text)) {
    err = EIO;
    return f.error();
  }
  return "";
}

}  // namespace

bool parse_field(const char* first, const char* last, double& out) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (first == last) return false;
  // These fixed spellings are taken as infinity and not-a-number; from_chars would reject them.
  if (same_text(first, last, "1.#INF00e+000")) {
    out = inf;
    return true;
  }
  if (same_text(first, last, "-1.#INF00e+000")) {
    out = -inf;
    return true;
  }
  if (same_text(first, last, "-1.#IND00e+000") || same_text(first, last, "1.#QNAN0e+000") ||
      same_text(first, last, "-1.#QNAN0e+000")) {
    out = nan;
    return true;
  }
  // Only the digits, sign, point and exponent of an e-style field: no words for
  // infinity or not-a-number, no hexadecimal.
  for (const char* p = first; p != last; ++p) {
    const char c = *p;
    // A leading '+' passes this filter, but from_chars does not accept it, so a field such as "+1"
    // still fails.
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
      return false;
    }
  }
  const auto r = std::from_chars(first, last, out, std::chars_format::general);
  // Out of range still gives a usable value: the nearest of zero or infinity.
  return r.ptr == last && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
}

std::string parse_result_text(const std::string& text, const char* name, Column& out) {
  out.freq.clear();
  out.value.clear();
  if (text.empty()) return std::string(name) + " is empty: the last run wrote no spectrum lines";
  out.freq.reserve(text.size() / 34 + 1);
  out.value.reserve(text.size() / 34 + 1);
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t line = 0;
  while (p != end) {
    ++line;
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    // Every line, the last included, must end in '\n'.
    if (eol == nullptr) {
      return line_message(name, line,
                          "the line has no line end; was the file still being written?");
    }
    const char* stop = eol;
    // Drops the '\r' of a CRLF line end, so such files parse the same.
    if (stop != p && stop[-1] == '\r') --stop;
    double field[2];
    int count = 0;
    const char* q = p;
    bool ok = true;
    while (ok) {
      while (q != stop && is_blank(*q)) ++q;
      if (q == stop) break;
      const char* tok = q;
      while (q != stop && !is_blank(*q)) ++q;
      // A third token fails before parse_field is called, so field is never written past its two
      // slots; a blank line leaves count at 0 and also fails.
      if (count == 2 || !parse_field(tok, q, field[count])) ok = false;
      ++count;
    }
    if (!ok || count != 2) {
      return line_message(name, line,
                          "expected a frequency and a value, found " + quoted(p, stop));
    }
    out.freq.push_back(field[0]);
    out.value.push_back(field[1]);
    p = eol + 1;
  }
  return "";
}

std::string read_result_files(const std::string& dir, ResultFiles& out) {
  const char* const names[3] = {kEsdFile, kFftFile, kPsdFile};
  std::string text[3];
  std::string why[3];
  int err[3];
  int missing = 0;
  // All three are read before any is reported, so a directory with none of them gets one message
  // instead of the first file's error.
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir.empty() ? names[i] : dir + "/" + names[i];
    why[i] = slurp(path, text[i], err[i]);
    if (err[i] == ENOENT) ++missing;
  }
  if (missing == 3) {
    return "no result files here (quarn.out, fft.out and psd.out are missing): "
           "run quarn in this directory first";
  }
  Column col[3];
  // Errors are reported in the order of names, the first failing file only.
  for (int i = 0; i < 3; ++i) {
    if (!why[i].empty()) {
      std::string m = "cannot read " + std::string(names[i]) + ": " + why[i];
      if (err[i] == ENOENT) m += " (run quarn in this directory first)";
      return m;
    }
    const std::string m = parse_result_text(text[i], names[i], col[i]);
    if (!m.empty()) return m;
  }
  const std::size_t n = col[0].freq.size();
  if (col[1].freq.size() != n || col[2].freq.size() != n) {
    return "the files differ in length: quarn.out has " + std::to_string(n) + " lines, fft.out " +
           std::to_string(col[1].freq.size()) + ", psd.out " + std::to_string(col[2].freq.size()) +
           " (a run still writing them, a run that could not write one completely, or files from"
           " different runs?)";
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The second and third file are each compared with the first. Bitwise, 0 and -0 count as
    // different frequencies.
    for (int k = 1; k < 3; ++k) {
      // Bit for bit: the same text gives the same double, not-a-number included.
      if (std::memcmp(&col[0].freq[i], &col[k].freq[i], sizeof(double)) != 0) {
        return "line " + std::to_string(i + 1) + ": the frequencies of quarn.out and " +
               names[k] + " differ (files from different runs?)";
      }
    }
  }
  // out is written only here, so on any error it is left as it was.
  out.freq = std::move(col[0].freq);
  out.esd = std::move(col[0].value);
  out.fft = std::move(col[1].value);
  out.psd = std::move(col[2].value);
  return "";
}

}  // namespace plot
