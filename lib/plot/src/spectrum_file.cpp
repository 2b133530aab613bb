#include "spectrum_file.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "columns.h"
#include "pair_file.h"
#include "textfile.h"

namespace plot {

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The first line of the file, without its line end; "" when it cannot be read.
std::string first_line(const std::string& path) {
  InFile f;
  std::string line;
  if (!f.open(path) || !f.read_line(line)) return "";
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A number of the params file as a reader wants it, to `digits` significant
// digits ("73.99" degrees of freedom); text that is no number as it is.
std::string number_text(const std::string& s, int digits = 6) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size()) return s;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// The parameters a reader of the page needs to judge the analysis, from one
// row of a params file: "hann, df 9.766 Hz, 77 segments (154 dof), 10000 Hz".
std::string params_text(const std::map<std::string, std::string>& row, bool srs) {
  const auto get = [&row](const char* key) {
    const auto it = row.find(key);
    return it == row.end() ? std::string() : it->second;
  };
  std::string s;
  const auto add = [&s](const std::string& part) {
    if (part.empty()) return;
    s += (s.empty() ? "" : ", ") + part;
  };
  if (srs) {
    if (!get("q").empty()) add("Q " + get("q"));
    if (!get("octave").empty()) add("1/" + get("octave") + " octave");
  } else {
    add(get("window"));
    if (!get("df_hz").empty()) add("df " + number_text(get("df_hz")) + " Hz");
    if (!get("nperseg").empty()) add("nperseg " + get("nperseg"));
    if (!get("segments").empty()) {
      add(get("segments") + " segments" +
          (get("dof").empty() ? "" : " (" + number_text(get("dof"), 4) + " dof)"));
    }
    if (get("average") == "median") add("median");
  }
  if (!get("rate_hz").empty()) add("rate " + number_text(get("rate_hz")) + " Hz");
  if (!get("samples").empty()) add(get("samples") + " samples");
  return s;
}

// Reads the params file beside a result, channel by channel; empty when there
// is none.
std::map<std::string, std::map<std::string, std::string>> read_params(const std::string& path) {
  std::map<std::string, std::map<std::string, std::string>> out;
  if (path.empty()) return out;
  InFile f;
  if (!f.open(path)) return out;
  std::string line;
  std::vector<std::string> header;
  std::vector<std::string> fields;
  while (f.read_line(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!split_csv(line, fields)) continue;
    if (header.empty()) {
      header = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    if (row.count("channel") > 0) out[row["channel"]] = row;
  }
  return out;
}

}  // namespace

std::string params_path(const std::string& result) {
  for (const char* kind : {".psd", ".srs"}) {
    const std::string tail = std::string(kind) + ".csv";
    if (ends_with(result, tail)) {
      return result.substr(0, result.size() - tail.size()) + kind + ".params.csv";
    }
  }
  return "";
}

bool split_csv(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;
  bool was_quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
      was_quoted = false;
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return !quoted;
}

std::string read_spectrum_file(const std::string& path, std::vector<Record>& out) {
  const std::string head = first_line(path);
  std::vector<std::string> names;
  if (head.rfind("frequency_hz,", 0) != 0 || !split_csv(head, names) || names.size() < 2) {
    // A file of two columns (a header line, if any, skipped).
    Record r;
    r.name = r.file = path;
    std::vector<std::uint64_t> line;
    if (std::string why = read_pairs(path, path, r.freq, r.value, &line); !why.empty()) return why;
    r.lines = std::move(line);
    out.push_back(std::move(r));
    return "";
  }
  const bool srs = ends_with(path, ".srs.csv");
  // The columns that are curves, 1-based, the frequency first.
  std::vector<unsigned> picked = {1};
  std::vector<std::string> channel;
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (i >= 2 && (n == names[i - 1] + "_lower" ||
                   (i >= 3 && n == names[i - 2] + "_upper" && names[i - 1] == names[i - 2] + "_lower"))) {
      continue;
    }
    if (srs && ends_with(n, "_pv")) continue;
    if (picked.size() > columns::Reader::kMaxColumn) break;
    picked.push_back(static_cast<unsigned>(i + 1));
    channel.push_back(n);
  }
  const auto params = read_params(params_path(path));
  const std::size_t first = out.size();
  for (std::size_t k = 0; k < channel.size(); ++k) {
    Record r;
    r.file = path;
    r.channel = channel[k];
    const bool single = channel.size() == 1 && (channel[k] == "psd" || channel[k] == "srs");
    r.name = single ? path : path + ": " + channel[k];
    r.srs = srs;
    // An SRS column "<channel>_<kind>" takes its channel's parameters.
    std::string key = channel[k];
    if (params.count(key) == 0) {
      const std::size_t us = key.rfind('_');
      if (us != std::string::npos) key = key.substr(0, us);
    }
    if (const auto it = params.find(key); it != params.end()) {
      const auto& row = it->second;
      if (const auto u = row.find("unit"); u != row.end()) r.unit = u->second;
      if (const auto in = row.find("input"); in != row.end()) r.input = in->second;
      r.input_channel = key;
      if (const auto rate = row.find("rate_hz"); rate != row.end()) {
        r.rate_hz = std::strtod(rate->second.c_str(), nullptr);
      }
      r.params = params_text(row, srs);
    }
    out.push_back(std::move(r));
  }
  columns::Reader reader;
  if (reader.open(path.c_str(), picked)) {
    while (reader.next()) {
      const double* v = reader.values();
      for (std::size_t k = 0; k < channel.size(); ++k) {
        Record& r = out[first + k];
        r.freq.push_back(v[0]);
        r.value.push_back(v[k + 1]);
        r.lines.push_back(reader.line());
      }
    }
    reader.close();
  }
  const columns::Error& e = reader.error();
  if (e.kind != columns::Error::Kind::kNone) return path + (e.line != 0 ? ":" : ": ") + e.message();
  if (out.size() == first || out[first].freq.empty()) return path + ": no lines of numbers";
  return "";
}

}  // namespace plot
