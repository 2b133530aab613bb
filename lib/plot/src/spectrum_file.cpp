#include "spectrum_file.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "column_roles.h"
#include "columns.h"
#include "pair_file.h"
#include "result_format.h"
#include "textfile.h"

namespace plot {

namespace {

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

// One row of a params file: its fields by the header's names, and its line.
struct ParamsRow {
  std::map<std::string, std::string> fields;
  std::size_t line = 0;
  std::string get(const char* key) const {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
};

// The params file beside a result, a row per channel.
struct Params {
  bool found = false;
  bool has_roles = false;  // its header names the columns' roles
  std::vector<ParamsRow> rows;
};

// Reads the params file beside a result; found is false when there is none.
Params read_params(const std::string& path) {
  Params out;
  if (path.empty()) return out;
  InFile f;
  if (!f.open(path)) return out;
  out.found = true;
  std::string line;
  std::vector<std::string> header;
  std::vector<std::string> fields;
  std::size_t number = 0;
  while (f.read_line(line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!split_csv(line, fields)) continue;
    if (header.empty()) {
      header = fields;
      for (const std::string& h : header) out.has_roles |= h == result_format::kColumnsField;
      continue;
    }
    ParamsRow row;
    row.line = number;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row.fields[header[i]] = fields[i];
    if (row.fields.count("channel") > 0) out.rows.push_back(std::move(row));
  }
  return out;
}

// What becomes of each column of a result after the frequency: the params
// row of its channel (none: -1) and its role.
struct ColumnPlan {
  std::vector<long> row;  // [column - 2]
  std::vector<result_format::Role> role;
};

// Each column as its own channel, with the params row of its name (or, for
// an SRS column "<channel>_<kind>" of a file older than the roles, of its
// channel) for its unit and parameters.
ColumnPlan every_column_a_channel(const std::vector<std::string>& names, const Params& params) {
  ColumnPlan plan;
  for (std::size_t i = 1; i < names.size(); ++i) {
    long found = -1;
    std::string key = names[i];
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
      for (std::size_t r = 0; r < params.rows.size() && found < 0; ++r) {
        if (params.rows[r].get("channel") == key) found = static_cast<long>(r);
      }
      const std::size_t us = key.rfind('_');
      if (us == std::string::npos) break;
      key.resize(us);
    }
    plan.row.push_back(found);
    plan.role.push_back(result_format::Role::kValue);
  }
  return plan;
}

// The plan of the columns by the roles of each params row's channel; a note
// for each column it leaves without a role (drawn as a channel) or gives one
// this reader does not know (not drawn). False with why set when the roles
// cannot be used.
bool planned_columns(const std::vector<std::string>& names, const Params& params,
                     const std::vector<std::vector<result_format::ColumnRole>>& roles,
                     const std::string& result, const std::string& params_name, ColumnPlan& plan,
                     std::vector<std::string>& notes, std::string& why) {
  using result_format::Role;
  const std::size_t n = names.size() - 1;
  plan.row.assign(n, -1);
  plan.role.assign(n, Role::kValue);
  for (std::size_t r = 0; r < params.rows.size(); ++r) {
    const std::string where = params_name + ":" + std::to_string(params.rows[r].line) + ": ";
    for (const result_format::ColumnRole& c : roles[r]) {
      if (c.column > names.size()) {
        why = where + "column " + std::to_string(c.column) + " of a result of " +
              std::to_string(names.size()) + " columns";
        return false;
      }
      if (plan.row[c.column - 2] >= 0) {
        why = where + "column " + std::to_string(c.column) + " named for a second channel";
        return false;
      }
      plan.row[c.column - 2] = static_cast<long>(r);
      plan.role[c.column - 2] = c.role;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::string column = "column " + std::to_string(i + 2) + " (" + names[i + 1] + ")";
    if (plan.row[i] < 0) {
      notes.push_back(result + ": " + column + " has no role in " + params_name + ": drawn as a channel");
    } else if (plan.role[i] == Role::kUnknown) {
      // The role as the params file spells it.
      const std::string field = " " + params.rows[static_cast<std::size_t>(plan.row[i])].get(
                                          result_format::kColumnsField) + " ";
      const std::string word = " " + std::to_string(i + 2) + ":";
      std::string role;
      if (const std::size_t at = field.find(word); at != std::string::npos) {
        const std::size_t from = at + word.size();
        role = field.substr(from, field.find(' ', from) - from);
      }
      notes.push_back(result + ": " + column + " has the role \"" + role + "\" in " + params_name +
                      ", which this version does not know: not drawn");
    }
  }
  return true;
}

}  // namespace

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

std::string read_spectrum_file(const std::string& path, std::vector<Record>& out,
                               std::vector<std::string>& notes) {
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
  const bool srs = result_format::result_kind(path) == result_format::Kind::kSrs;
  const std::string params_file = result_format::params_path(path);
  const Params params = read_params(params_file);
  // The roles of the columns, from the params file; without them every
  // column is a channel, and a file of several columns says so.
  const std::string count = std::to_string(names.size() - 1);
  ColumnPlan plan;
  std::string note;
  std::vector<std::vector<result_format::ColumnRole>> roles(params.rows.size());
  if (!params.found) {
    note = path + ": " +
           (params_file.empty() ? std::string("no params file goes with its name")
                                : "no " + params_file + " beside it") +
           " to give its columns' roles: each of its " + count + " columns is drawn as a channel";
  } else if (!params.has_roles) {
    // Written before the roles were: read by the layout of its writer.
    std::vector<std::string> channels;
    for (const ParamsRow& row : params.rows) channels.push_back(row.get("channel"));
    const std::vector<std::string> heads(names.begin() + 1, names.end());
    if (!result_format::older_roles(result_format::result_kind(path), heads, channels, roles)) {
      note = params_file + ": gives no roles of the columns of " + path +
             " (written before they were recorded), nor are they laid out as they were then: "
             "each of its " + count + " columns is drawn as a channel";
    }
  } else {
    for (std::size_t r = 0; r < params.rows.size() && note.empty(); ++r) {
      const std::string bad = result_format::parse_roles_field(
          params.rows[r].get(result_format::kColumnsField), roles[r]);
      if (!bad.empty()) {
        note = params_file + ":" + std::to_string(params.rows[r].line) + ": " +
               result_format::kColumnsField + ": " + bad + ": each of the " + count + " columns of " +
               path + " is drawn as a channel";
      }
    }
  }
  if (std::string why; note.empty() && !planned_columns(names, params, roles, path, params_file, plan, notes, why)) {
    note = why + ": each of the " + count + " columns of " + path + " is drawn as a channel";
  }
  if (!note.empty()) {
    plan = every_column_a_channel(names, params);
    if (names.size() > 2 || params.found) notes.push_back(note);
  }
  // The columns that are curves, 1-based, the frequency first.
  std::vector<unsigned> picked = {1};
  std::vector<std::size_t> curve;  // each curve's index in plan
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (!result_format::is_spectrum(plan.role[i])) continue;
    if (picked.size() > columns::Reader::kMaxColumn) {
      notes.push_back(path + ": only the first " + std::to_string(columns::Reader::kMaxColumn) +
                      " curves are drawn");
      break;
    }
    picked.push_back(static_cast<unsigned>(i + 2));
    curve.push_back(i);
  }
  // Each curve's bounds, when the roles give its channel both: their place
  // in picked (0: none).
  std::vector<std::size_t> lower_at(curve.size(), 0), upper_at(curve.size(), 0);
  for (std::size_t k = 0; k < curve.size(); ++k) {
    const long row = plan.row[curve[k]];
    std::size_t lo = 0, hi = 0;
    for (std::size_t j = 0; j + 1 < names.size() && row >= 0; ++j) {
      if (plan.row[j] != row) continue;
      if (plan.role[j] == result_format::Role::kLower) lo = j + 2;
      if (plan.role[j] == result_format::Role::kUpper) hi = j + 2;
    }
    if (lo == 0 || hi == 0 || picked.size() + 2 > columns::Reader::kMaxColumn) continue;
    lower_at[k] = picked.size();
    picked.push_back(static_cast<unsigned>(lo));
    upper_at[k] = picked.size();
    picked.push_back(static_cast<unsigned>(hi));
  }
  const std::size_t first = out.size();
  for (const std::size_t i : curve) {
    Record r;
    r.file = path;
    r.channel = names[i + 1];
    const bool single = curve.size() == 1 && (r.channel == "psd" || r.channel == "srs");
    r.name = single ? path : path + ": " + r.channel;
    r.srs = srs;
    if (plan.row[i] >= 0) {
      const ParamsRow& row = params.rows[static_cast<std::size_t>(plan.row[i])];
      if (const auto u = row.fields.find("unit"); u != row.fields.end()) r.unit = u->second;
      if (const auto in = row.fields.find("input"); in != row.fields.end()) r.input = in->second;
      r.input_channel = row.get("channel");
      if (const auto rate = row.fields.find("rate_hz"); rate != row.fields.end()) {
        r.rate_hz = std::strtod(rate->second.c_str(), nullptr);
      }
      r.params = params_text(row.fields, srs);
    }
    out.push_back(std::move(r));
  }
  columns::Reader reader;
  if (reader.open(path.c_str(), picked)) {
    while (reader.next()) {
      const double* v = reader.values();
      for (std::size_t k = 0; k < curve.size(); ++k) {
        Record& r = out[first + k];
        r.freq.push_back(v[0]);
        r.value.push_back(v[k + 1]);
        if (lower_at[k] != 0) {
          r.lower.push_back(v[lower_at[k]]);
          r.upper.push_back(v[upper_at[k]]);
        }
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
