/*
 * Reads a profile file whose lines are breakpoints, FREQ LEVEL, or slopes, FREQ SLOPE dB/oct, and
 * reports the levels that the slopes lead to. The text is read whole and decoded; the word and
 * separator ending each slope line are cut off, with the line number noted, and every line is
 * rejoined with LF. The shared columns reader then takes fields 1 and 2 from that text, and the
 * noted numbers mark which lines are slopes. profile_lines_text pairs lines with profile points by
 * index, so it relies on one point per line.
 */
#include "profile_file.h"

#include <cstdio>
#include <iterator>

#include "profile.h"
#include "textfile.h"

namespace plot {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether [first, last) ends in the word "dB/oct" after a separator (any
// case); `word` is then where it begins.
bool ends_in_slope(const char* first, const char* last, const char*& word) {
  while (last != first && (is_blank(last[-1]) || last[-1] == '\r')) --last;
  // ASCII capitals in the text are lowered before comparing, so "dB/Oct" and "DB/OCT" both match.
  static constexpr char kWord[] = "db/oct";
  constexpr std::size_t n = sizeof kWord - 1;
  // At least one character must come before the word, the separator read at w[-1].
  if (static_cast<std::size_t>(last - first) <= n) return false;
  const char* w = last - n;
  for (std::size_t i = 0; i < n; ++i) {
    char c = w[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[i]) return false;
  }
  const char before = w[-1];
  // Only a blank, a comma or a semicolon separates; in "10dB/oct" the word is left in the line.
  if (!(is_blank(before) || before == ',' || before == ';')) return false;
  // `word` points at the separator, so the separator is cut off along with the word.
  word = w - 1;
  return true;
}

}  // namespace

std::string read_profile_lines(const std::string& path, const columns::Options& reading,
                               std::vector<ProfileLine>& out, std::string* note) {
  out.clear();
  InFile f;
  std::string text;
  if (!f.open(path) || !f.read_all(text)) return f.error();
  // Decoded first: the slopes' words are looked for in the text itself.
  if (std::string why; !columns::text_as_utf8(text, why)) return path + ": " + why;
  // The slope lines lose their word, and are marked by their line number;
  // the reader then sees two fields on every line.
  std::vector<std::uint64_t> slopes;
  std::string plain;
  plain.reserve(text.size());
  // Lines end as the reader ends them: LF, CR LF, or a CR alone.
  std::uint64_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::size_t next = end + 1;
    // A CR followed by an LF is one ending: in "a\r\nb", end is 1 and next is 3.
    if (end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    ++line;
    const char* first = text.data() + at;
    const char* last = text.data() + end;
    const char* word = nullptr;
    if (ends_in_slope(first, last, word)) {
      slopes.push_back(line);
      plain.append(first, word);
    } else {
      plain.append(first, last);
    }
    // Each source line gives exactly one LF-ended line, so the reader's line numbers match the
    // ones noted in `slopes`.
    plain += '\n';
    at = next;
  }
  columns::Reader reader;
  static constexpr unsigned kPicked[2] = {1, 2};
  reader.open_text(plain.data(), plain.size(), kPicked, reading);
  std::size_t s = 0;
  while (reader.next()) {
    if (reader.fields() != 2) {
      return path + ":" + std::to_string(reader.line()) + ": " + std::to_string(reader.fields()) +
             " fields: a line is a breakpoint, FREQ LEVEL, or a slope, FREQ SLOPE dB/oct";
    }
    while (s < slopes.size() && slopes[s] < reader.line()) ++s;
    const bool slope = s < slopes.size() && slopes[s] == reader.line();
    out.push_back({reader.values()[0], reader.values()[1], slope, reader.line()});
  }
  const columns::Error& e = reader.error();
  // A wrong number of fields gets the same hint at both formats as the check in the loop.
  if (e.kind == columns::Error::Kind::kFieldCount) {
    return path + ":" + std::to_string(e.line) +
           ": a line is a breakpoint, FREQ LEVEL, or a slope, FREQ SLOPE dB/oct: " + e.text;
  }
  if (e.kind != columns::Error::Kind::kNone) {
    return path + (e.line != 0 ? ":" : ": ") + e.message();
  }
  if (out.empty()) return path + ": no lines of two numbers";
  if (note != nullptr && reader.bad_lines() != 0) {
    *note = path + ": " + std::to_string(reader.bad_lines()) +
            (reader.bad_lines() == 1 ? " line" : " lines") + " skipped (the first: " +
            reader.first_bad().message() + ")\n";
  }
  return "";
}

}  // namespace plot

namespace plot {

namespace {

std::string g4(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.4g", v);
  return b;
}

}  // namespace

std::string profile_lines_text(const std::string& path, const std::vector<ProfileLine>& lines,
                               const Profile& profile, bool srs) {
  std::string out;
  // The index stops at the shorter of the two lists.
  for (std::size_t i = 0; i < lines.size() && i < profile.points.size(); ++i) {
    if (!lines[i].slope) continue;
    char slope[40];
    // %+g always shows a sign: 6 is written "+6" and −3 "-3".
    std::snprintf(slope, sizeof slope, "%+g", lines[i].value);
    out += path + ":" + std::to_string(lines[i].line) + ": " + slope + " dB/oct to " +
           g4(lines[i].freq) + " Hz: level " + g4(profile.points[i].psd) + "\n";
  }
  // The rms line follows only when a slope was reported, and never for an SRS.
  if (!out.empty() && !srs) {
    out += path + ": profile rms " + g4(profile_rms(profile)) + " from " + g4(profile.fmin()) +
           " to " + g4(profile.fmax()) + " Hz\n";
  }
  return out;
}

}  // namespace plot
