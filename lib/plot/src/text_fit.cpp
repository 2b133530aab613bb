#include "text_fit.h"

#include <cstring>

#include "svg_text.h"

namespace plot {

namespace {

// Advance widths in ems, above those of the common sans-serif fonts.
double char_em(unsigned char c) {
  if (std::strchr(" .,:;'|!iljtfrI()[]", c) != nullptr) return 0.4;
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@' || c == '%') return 1.0;
  if (c >= 'A' && c <= 'Z') return 0.75;
  if (c >= 0x80) return 1.0;  // a character beyond ASCII: as wide as the widest
  return 0.62;
}

// The length of the UTF-8 character starting at s[i] (1 for a stray byte).
std::size_t char_length(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0u) != 0x80u) return 1;
  }
  return n;
}

// The characters of s, whole.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = char_length(s, i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

double width_of(const std::string& ch, double font_px) {
  // Escaped, a control character or a stray byte is four characters wide.
  const std::string shown = escaped(ch);
  const auto c = static_cast<unsigned char>(ch[0]);
  if (shown.size() > 1 && shown[0] == '\\') return 4 * 0.62 * font_px;
  return char_em(c) * font_px;
}

}  // namespace

double text_width(const std::string& text, double font_px) {
  double w = 0.0;
  for (const std::string& ch : characters(text)) w += width_of(ch, font_px);
  return w;
}

std::string shorten_middle(const std::string& text, double max_px, double font_px) {
  if (text_width(text, font_px) <= max_px) return text;
  const std::vector<std::string> chars = characters(text);
  const std::string ellipsis = "\xe2\x80\xa6";
  double room = max_px - width_of(ellipsis, font_px);
  std::size_t head = 0;
  std::size_t tail = chars.size();
  // Alternately from the end and the beginning: the end of a file name tells
  // records apart more often than its beginning.
  bool from_end = true;
  while (head < tail) {
    const std::size_t at = from_end ? tail - 1 : head;
    const double w = width_of(chars[at], font_px);
    if (w > room) break;
    room -= w;
    if (from_end) --tail; else ++head;
    from_end = !from_end;
  }
  std::string s;
  for (std::size_t i = 0; i < head; ++i) s += chars[i];
  s += ellipsis;
  for (std::size_t i = tail; i < chars.size(); ++i) s += chars[i];
  return s;
}

std::vector<std::string> wrap_text(const std::string& text, double max_px, double font_px) {
  std::vector<std::string> lines;
  const std::vector<std::string> chars = characters(text);
  std::string line;
  double w = 0.0;
  std::string since_break;  // the part of line after its last break
  double since_w = 0.0;
  for (const std::string& ch : chars) {
    const double cw = width_of(ch, font_px);
    if (w + cw > max_px && !line.empty()) {
      if (since_break.size() < line.size() && !since_break.empty()) {
        lines.push_back(line.substr(0, line.size() - since_break.size()));
        line = since_break;
        w = since_w;
      } else {
        lines.push_back(line);
        line.clear();
        w = 0.0;
      }
      since_break = line;
      since_w = w;
    }
    line += ch;
    w += cw;
    since_break += ch;
    since_w += cw;
    if (ch == " " || ch == "," || ch == "/") {
      since_break.clear();
      since_w = 0.0;
    }
  }
  if (!line.empty()) lines.push_back(line);
  // No line begins with the blank it was broken at.
  for (std::string& l : lines) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    while (!l.empty() && l.front() == ' ') l.erase(0, 1);
  }
  return lines;
}

std::string common_folder(const std::vector<std::string>& paths) {
  if (paths.size() < 2) return "";
  std::string prefix = paths[0];
  for (const std::string& p : paths) {
    std::size_t n = 0;
    while (n < prefix.size() && n < p.size() && prefix[n] == p[n]) ++n;
    prefix.resize(n);
  }
  const std::size_t slash = prefix.rfind('/');
  return slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
}

}  // namespace plot
