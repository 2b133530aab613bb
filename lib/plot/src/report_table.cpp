/*
 * Lays out one or more SVG pages that list each record's verdict against a profile. Each page has
 * the same head: a wrapped title, a pass count, the profile's rules, and the analysis parameters
 * and folder when all records share them. Below the head comes a column header and a run of record
 * rows. render_table_pages measures the head once and derives from it how many records fit on a
 * page. It then slices records and verdicts by the same index into page-sized runs. columns sets
 * the horizontal layout, cells formats the text of each row, and put_text writes every text
 * element.
 */
#include "report_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "svg_text.h"
#include "text_fit.h"

namespace plot {
namespace {

constexpr double kFont = 11.0;
constexpr int kRow = 17;
constexpr int kLeft = 36;
constexpr int kTop = 30;  // the title's baseline

// A column: its heading, its left edge from the page's left margin, and
// whether its text is right-aligned on its right edge.
struct Column {
  const char* heading;
  double left;
  double right;
  bool numeric;
};

// The columns on a page `room` pixels wide: the name takes what the others
// leave.
std::vector<Column> columns(double room) {
  // The fixed columns take 624 px. For example, a width of 1000 leaves a room of 928, so the name
  // column gets 304; on a narrow page the name keeps 160 px and the table runs past the room.
  const double fixed = 120 + 56 + 72 + 150 + 82 + 82 + 62;
  const double name = std::max(160.0, room - fixed);
  std::vector<Column> c;
  double x = 0.0;
  for (const auto& [h, w, num] : std::vector<std::tuple<const char*, double, bool>>{
           {"record", name, false},
           {"channel", 120, false},
           {"verdict", 56, false},
           {"outside", 72, true},
           {"worst (dB at Hz)", 150, true},
           {"band rms", 82, true},
           {"profile rms", 82, true},
           {"rms (dB)", 62, true}}) {
    // The right edge stops 10 px short of the next column, so right minus left is the width that
    // shorten_middle fits text into and leaves a gap between cells.
    c.push_back({h, x, x + w - 10, num});
    x += w;
  }
  return c;
}

std::string percent_text(double pct) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f%%", pct);
  return b;
}

// One record's cells, in the columns' order.
std::vector<std::string> cells(const Record& r, const std::string& folder, const Verdict& v,
                               const Rules& rules) {
  // Strips the shared folder from the path; min keeps substr in range. A file equal to the folder
  // leaves nothing, and the record's name is shown instead.
  const std::string file = r.file.substr(std::min(folder.size(), r.file.size()));
  const Excursion w = worst_excursion(v, rules);
  std::vector<std::string> c = {
      file.empty() ? r.name : file,
      r.channel.empty() ? "-" : r.channel,
      v.pass ? "pass" : "FAIL",
      v.lines > 0 ? percent_text(v.outside_pct()) : "no line",
      w.known ? signed_db(w.db) + " at " + short_number(w.freq) : "none finite",
      "-",
      "-",
      "-",
  };
  // Without an rms rule the three rms cells keep "-".
  if (rules.rms) {
    c[5] = v.rms.known ? short_number(v.rms.value) : "unknown";
    c[6] = short_number(v.profile_rms);
    c[7] = v.rms.known ? signed_db(v.rms_db) : "unknown";
  }
  return c;
}

void put_text(std::string& svg, double x, int y, const std::string& text, const char* cls, bool end) {
  // The class attribute is written only for a non-empty cls, and the text is escaped before it
  // goes into the markup.
  put(svg, "<text%s%s%s x=\"%.1f\" y=\"%d\"%s>%s</text>\n", cls[0] != '\0' ? " class=\"" : "", cls,
      cls[0] != '\0' ? "\"" : "", x, y, end ? " text-anchor=\"end\"" : "", escaped(text).c_str());
}

}  // namespace

std::vector<std::string> render_table_pages(const std::vector<Record>& records, const ProfileCheck& check,
                                            const std::vector<Verdict>& verdicts, const std::string& title,
                                            int width, int height) {
  const double room = width - 2.0 * kLeft;
  const std::vector<Column> cols = columns(room);
  std::vector<std::string> files;
  for (const Record& r : records) files.push_back(r.file);
  std::set<std::string> distinct(files.begin(), files.end());
  // With a single distinct file there is no folder to strip, so rows show the full path.
  const std::string folder = distinct.size() > 1 ? common_folder(files) : "";
  std::set<std::string> params;
  for (const Record& r : records) params.insert(r.params);
  // Exactly one parameter text among all records: it goes once into the head, and each record
  // takes one row. Otherwise each record gets a second, indented analysis row.
  const bool common_params = params.size() == 1;

  // The head of every page: the title, the rules, the analysis.
  std::vector<std::string> head = wrap_text(title, room, 15.0 * 1.1);
  std::size_t passed = 0;
  for (const Verdict& v : verdicts) passed += v.pass ? 1 : 0;
  std::vector<std::string> notes = {
      std::to_string(passed) + " of " + std::to_string(verdicts.size()) + " records pass",
      "profile " + check.name + ", checked " + short_number(check.rules.band_lo) + " to " +
          short_number(check.rules.band_hi) + " Hz; tolerance " + tolerance_text(check.rules.tolerance) +
          "; " + short_number(check.rules.allow_pct) + "% of the band may lie outside" +
          (check.rules.rms ? "; rms within " + short_number(check.rules.rms_tolerance) + " dB" : "")};
  if (common_params && !params.begin()->empty()) notes.push_back("analysis: " + *params.begin());
  if (!folder.empty()) notes.push_back("files in " + folder);
  std::vector<std::string> note_lines;
  for (const std::string& n : notes) {
    for (const std::string& w : wrap_text(n, room, kFont)) note_lines.push_back(w);
  }
  // Title lines are 19 px, note lines kRow, plus 12. For one title line and three notes: 19 + 51 +
  // 12 = 82, so first_row = 30 + 82 + 17 = 129.
  const int head_h = static_cast<int>(head.size()) * 19 + static_cast<int>(note_lines.size()) * kRow + 12;
  const int rows_per_record = common_params ? 1 : 2;
  const int first_row = kTop + head_h + kRow;
  // Two rows are kept free at the bottom. For a height of 800 with first_row 129: (800 − 129 − 34)
  // / 17 = 37 records, or 18 with two rows each. There is at least one per page, so a cramped page
  // still advances.
  const int per_page =
      std::max(1, (height - first_row - 2 * kRow) / (kRow * rows_per_record));
  // Rounds up, and yields one page even for no records, so the head is always drawn.
  const std::size_t pages =
      std::max<std::size_t>(1, (records.size() + static_cast<std::size_t>(per_page) - 1) /
                                   static_cast<std::size_t>(per_page));

  std::vector<std::string> out;
  for (std::size_t p = 0; p < pages; ++p) {
    std::string svg;
    open_page(svg, width, height);
    put(svg,
        "<style>\ntext{font-size:%.0fpx}\n.title{font-size:15px;font-weight:bold}\n.fail{fill:#e00000;font-weight:bold}\n.head{font-weight:bold}\n"
        ".params{fill:#444}\n</style>\n",
        kFont);
    put(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", width, height);
    int y = kTop;
    for (const std::string& h : head) {
      put_text(svg, kLeft, y, h, "title", false);
      y += 19;
    }
    for (const std::string& n : note_lines) {
      put_text(svg, kLeft, y, n, "", false);
      y += kRow;
    }
    // The header row starts a row below the head, whatever the last note line reached.
    y = first_row;
    put(svg, "<g class=\"table-head\">\n");
    for (const Column& c : cols) {
      put_text(svg, kLeft + (c.numeric ? c.right : c.left), y, c.heading, "head", c.numeric);
    }
    put(svg, "</g>\n<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#000\"/>\n", kLeft, y + 5,
        width - kLeft, y + 5);
    y += kRow + 2;
    const std::size_t end = std::min(records.size(), (p + 1) * static_cast<std::size_t>(per_page));
    // verdicts[k] pairs with records[k], so verdicts needs an entry for every record, in the same
    // order.
    for (std::size_t k = p * static_cast<std::size_t>(per_page); k < end; ++k) {
      const std::vector<std::string> row = cells(records[k], folder, verdicts[k], check.rules);
      put(svg, "<g class=\"row\">\n");
      for (std::size_t i = 0; i < cols.size(); ++i) {
        const Column& c = cols[i];
        const std::string text = shorten_middle(row[i], c.right - c.left, kFont);
        // Column 2 is the verdict; only a failing one gets the red class.
        put_text(svg, kLeft + (c.numeric ? c.right : c.left), y, text, i == 2 && row[i] == "FAIL" ? "fail" : "",
                 c.numeric);
      }
      put(svg, "</g>\n");
      y += kRow;
      if (!common_params) {
        put_text(svg, kLeft + 12, y, shorten_middle("analysis: " + records[k].params, room - 12, kFont),
                 "params", false);
        y += kRow;
      }
    }
    // A page number is written only when there is more than one page.
    if (pages > 1) {
      put_text(svg, width - kLeft, height - 14,
               "page " + std::to_string(p + 2) + " of " + std::to_string(pages + 1), "", true);
    }
    put(svg, "</svg>\n");
    out.push_back(std::move(svg));
  }
  return out;
}

}  // namespace plot
