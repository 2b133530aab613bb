/*
 * Reads transfer-function results and draws them. read_frf_file takes the column roles of each
 * channel from the params file beside the data file, then reads that channel's frequency, |H1|,
 * phase and coherence, plus |H2| and bounds when present. render_frf_page stacks three panels that
 * share one log frequency axis: log |H1| (with shaded bounds and labelled resonances), phase from
 * -180 to 180 degrees, and coherence from 0 to 1, with a legend below. Each panel's layers are
 * lambdas, and they run inside draw_panel.
 */
#include "frf_page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "column_roles.h"
#include "columns.h"
#include "panel.h"
#include "report_page.h"
#include "resonance.h"
#include "result_format.h"
#include "spectrum_file.h"
#include "svg_text.h"
#include "textfile.h"
#include "transfer.h"

namespace plot {

namespace {

// Used both for runs below the coherence floor and for the dashed floor line itself.
constexpr const char* kGrey = "#b0b0b0";  // a line below the coherence floor
constexpr const char* kBoundsOpacity = "0.18";
// Panel heights in pixels; with the gaps, heading and legend they set the least height of the
// page.
constexpr int kMagnitudeHeight = 300;
constexpr int kPhaseHeight = 120;
constexpr int kCoherenceHeight = 120;
constexpr int kPanelGap = 14;

// One channel's columns by role, 1-based (0: none).
struct FrfColumns {
  // Column numbers as the roles field gives them; magnitude, phase and coherence must be non-zero,
  // the others are optional.
  unsigned magnitude = 0, phase = 0, h2 = 0, coherence = 0, lower = 0, upper = 0;
};

// The runs of a channel's lines that lie on the same side of the coherence
// floor, each a curve of its own; a run below it joins its neighbours'
// points so that the line stays whole, and is grey.
void add_runs(Panel& panel, const FrfRecord& r, const std::vector<double>& y, bool log_y,
              const std::string& attributes, const std::string& grey_attributes) {
  const std::size_t n = r.freq.size();
  std::size_t i = 0;
  while (i < n) {
    const bool low = r.coherence[i] < r.min_coherence;
    std::size_t j = i;
    while (j < n && (r.coherence[j] < r.min_coherence) == low) ++j;
    const std::size_t from = i > 0 ? i - 1 : i;
    Curve c;
    c.attributes = low ? grey_attributes : attributes;
    for (std::size_t k = from; k < j; ++k) {
      // x is log10 of the frequency, and on a log y axis so is y, so points with no logarithm are
      // dropped; the curve joins across them.
      if (!(r.freq[k] > 0.0) || !std::isfinite(y[k])) continue;
      if (log_y && !(y[k] > 0.0)) continue;
      c.x.push_back(std::log10(r.freq[k]));
      c.y.push_back(log_y ? std::log10(y[k]) : y[k]);
    }
    // A run whose points were all dropped adds no curve.
    if (!c.x.empty()) panel.curves.push_back(std::move(c));
    i = j;
  }
}

}  // namespace

std::string read_frf_file(const std::string& path, std::vector<FrfRecord>& out) {
  using result_format::Role;
  // Replaces the last kFrfEnding-length characters of the path with kFrfParamsEnding, so the path
  // is taken to end in kFrfEnding.
  const std::string params_name =
      path.substr(0, path.size() - std::string(result_format::kFrfEnding).size()) +
      result_format::kFrfParamsEnding;
  InFile f;
  if (!f.open(params_name)) {
    return path + ": no " + params_name + " beside it to give its columns' roles";
  }
  std::string line;
  std::vector<std::string> header, fields;
  std::size_t number = 0;
  std::vector<FrfRecord> found;
  std::vector<FrfColumns> columns;
  while (f.read_line(line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!split_csv(line, fields)) return params_name + ":" + std::to_string(number) + ": a quote that does not close";
    // The first non-empty line is the header; each later line describes one channel.
    if (header.empty()) {
      header = fields;
      continue;
    }
    FrfRecord r;
    FrfColumns c;
    r.file = path;
    std::string roles_text;
    std::string channel;
    // Fields are matched by header name, so their order does not matter; strtod gives 0 for a
    // min_coherence that is not a number.
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) {
      if (header[i] == "channel") channel = fields[i];
      if (header[i] == "unit") r.unit = fields[i];
      if (header[i] == "min_coherence") r.min_coherence = std::strtod(fields[i].c_str(), nullptr);
      if (header[i] == result_format::kColumnsField) roles_text = fields[i];
    }
    r.name = path + ": " + channel;
    std::vector<result_format::ColumnRole> roles;
    if (std::string bad = result_format::parse_roles_field(roles_text, roles); !bad.empty()) {
      return params_name + ":" + std::to_string(number) + ": " + result_format::kColumnsField + ": " + bad;
    }
    // A role given twice keeps its last column; roles other than these six are ignored.
    for (const result_format::ColumnRole& cr : roles) {
      switch (cr.role) {
        case Role::kMagnitude: c.magnitude = cr.column; break;
        case Role::kPhase: c.phase = cr.column; break;
        case Role::kH2Magnitude: c.h2 = cr.column; break;
        case Role::kCoherence: c.coherence = cr.column; break;
        case Role::kLower: c.lower = cr.column; break;
        case Role::kUpper: c.upper = cr.column; break;
        default: break;
      }
    }
    // A channel lacking any of the three required columns fails the whole file.
    if (c.magnitude == 0 || c.phase == 0 || c.coherence == 0) {
      return params_name + ":" + std::to_string(number) +
             ": the columns give no magnitude, phase and coherence of " + channel;
    }
    found.push_back(std::move(r));
    columns.push_back(c);
  }
  if (found.empty()) return params_name + ": no channels";
  for (std::size_t k = 0; k < found.size(); ++k) {
    const FrfColumns& c = columns[k];
    FrfRecord& r = found[k];
    // Column 1 is the frequency; the values come back in this order, so v[0] is the frequency,
    // v[1..3] are |H1|, phase and coherence, and `at` walks the optional columns.
    std::vector<unsigned> picked = {1, c.magnitude, c.phase, c.coherence};
    if (c.h2 != 0) picked.push_back(c.h2);
    // Bounds are read only as a pair.
    const bool bounds = c.lower != 0 && c.upper != 0;
    if (bounds) {
      picked.push_back(c.lower);
      picked.push_back(c.upper);
    }
    columns::Reader reader;
    // If opening fails, the loop is skipped and the error check below reports it.
    if (reader.open(path.c_str(), picked)) {
      while (reader.next()) {
        const double* v = reader.values();
        for (std::size_t i = 0; i < picked.size(); ++i) {
          if (!std::isfinite(v[i])) {
            return path + ":" + std::to_string(reader.line()) + ": a value that is not a finite number";
          }
        }
        r.freq.push_back(v[0]);
        r.h1.push_back(v[1]);
        r.phase.push_back(v[2]);
        r.coherence.push_back(v[3]);
        std::size_t at = 4;
        if (c.h2 != 0) r.h2.push_back(v[at++]);
        if (bounds) {
          r.lower.push_back(v[at]);
          r.upper.push_back(v[at + 1]);
        }
      }
      reader.close();
    }
    const columns::Error& e = reader.error();
    // Puts ":" before a message that carries a line number (PATH:LINE) and ": " before one that
    // does not.
    if (e.kind != columns::Error::Kind::kNone) return path + (e.line != 0 ? ":" : ": ") + e.message();
    // At least two lines are needed, since the resonance layer takes df from the first two
    // frequencies.
    if (r.freq.size() < 2) return path + ": fewer than two lines of numbers";
  }
  // Records are appended only after every channel has been read, so on any error `out` is left as
  // it was.
  for (FrfRecord& r : found) out.push_back(std::move(r));
  return "";
}

std::string render_frf_page(const std::vector<FrfRecord>& records, const std::string& title,
                            const FrfView& view, int width, int& height, std::string& svg) {
  using namespace report_layout;
  if (records.empty()) return "no transfer functions to draw";
  // The axes: the positive frequencies in the view, and every positive
  // magnitude drawn there.
  const double lo = view.fmin > 0.0 ? view.fmin : 0.0;
  const double hi = view.fmax > 0.0 ? view.fmax : HUGE_VAL;
  double fmin = HUGE_VAL, fmax = -HUGE_VAL, vmin = HUGE_VAL, vmax = -HUGE_VAL;
  for (const FrfRecord& r : records) {
    for (std::size_t i = 0; i < r.freq.size(); ++i) {
      if (!(r.freq[i] > 0.0) || r.freq[i] < lo || r.freq[i] > hi) continue;
      fmin = std::min(fmin, r.freq[i]);
      fmax = std::max(fmax, r.freq[i]);
      // The magnitude range covers every positive value of |H1|, |H2| and both bounds at
      // frequencies in view; absent vectors fail the size test.
      for (const std::vector<double>* v : {&r.h1, &r.h2, &r.lower, &r.upper}) {
        if (i < v->size() && (*v)[i] > 0.0) {
          vmin = std::min(vmin, (*v)[i]);
          vmax = std::max(vmax, (*v)[i]);
        }
      }
    }
  }
  // Given limits replace the data's extent, so the axis spans exactly --fmin to --fmax.
  if (view.fmin > 0.0) fmin = view.fmin;
  if (view.fmax > 0.0) fmax = view.fmax;
  // With nothing in view fmin stays HUGE_VAL or vmin stays HUGE_VAL; a single frequency also fails
  // the test fmin < fmax.
  if (!(fmin < fmax) || !(vmin <= vmax)) {
    return view.fmin > 0.0 || view.fmax > 0.0
               ? "no positive frequencies and magnitudes to draw from --fmin to --fmax"
               : "no positive frequencies and magnitudes to draw";
  }
  // Equal magnitudes get a range: for vmin = vmax = 2, the axis runs from 1 to 16 after the factor
  // of 8 below.
  if (!(vmin < vmax)) vmin /= 2.0;
  // Room above the highest peak for its label and the rows of the labels
  // that meet it.
  vmax *= 8.0;
  // One legend row per record, plus the key line under them.
  const int legend_rows = static_cast<int>(records.size()) + 1;
  // Example with two records: 48+300+14+120+14+120+48+3·18+12 = 730 pixels; a taller height that
  // was asked for is kept.
  const int needed = kFrameTop + kMagnitudeHeight + kPanelGap + kPhaseHeight + kPanelGap +
                     kCoherenceHeight + 48 + legend_rows * kLegendRow + 12;
  height = std::max(height, needed);
  const int right = width - kRightMargin;
  const Frame mag_frame{kFrameLeft, kFrameTop, right, kFrameTop + kMagnitudeHeight};
  const Frame phase_frame{kFrameLeft, mag_frame.bottom + kPanelGap, right,
                          mag_frame.bottom + kPanelGap + kPhaseHeight};
  const Frame coh_frame{kFrameLeft, phase_frame.bottom + kPanelGap, right,
                        phase_frame.bottom + kPanelGap + kCoherenceHeight};
  const double w = right - kFrameLeft;
  // A single frequency axis is shared by all three panels, so their columns line up.
  const Axis faxis = log_axis(fmin, fmax, w, kFrequencyLabelGap, "frequency (Hz)");
  const std::string& unit_name = view.unit.empty() ? records[0].unit : view.unit;
  const std::string unit = unit_name.empty() ? "" : " (" + unit_name + ")";

  Panel mag;
  mag.id = "magnitude";
  mag.frame = mag_frame;
  mag.x = faxis;
  mag.y = log_axis(vmin, vmax, kMagnitudeHeight, kValueLabelGap, "|H1|" + unit);
  // Only the bottom panel carries frequency labels and a title.
  mag.bottom_labels = false;
  // Clip ids cut off points beyond the axes at each frame, such as magnitudes beyond vmax.
  mag.clip_id = "magnitude-clip";
  Panel phase;
  phase.id = "phase";
  phase.frame = phase_frame;
  phase.x = faxis;
  phase.y = linear_axis(-180.0, 180.0, 1.0, kPhaseHeight, kLevelLabelGap, "phase (deg)");
  phase.bottom_labels = false;
  phase.clip_id = "phase-clip";
  Panel coh;
  coh.id = "coherence";
  coh.frame = coh_frame;
  coh.x = faxis;
  coh.y = linear_axis(0.0, 1.0, 1.0, kCoherenceHeight, kLevelLabelGap, "coherence");
  coh.clip_id = "coherence-clip";

  const std::string grey = std::string(" stroke=\"") + kGrey + "\"";
  for (std::size_t k = 0; k < records.size(); ++k) {
    const FrfRecord& r = records[k];
    // Each record has one colour in all panels; |H2| uses the same colour with a dash.
    const CurveStyle s = curve_style(k);
    const std::string colour = std::string(" stroke=\"") + s.colour + "\"";
    add_runs(mag, r, r.h1, true, colour, grey);
    if (!r.h2.empty()) {
      add_runs(mag, r, r.h2, true, colour + " stroke-dasharray=\"6 3\"",
               grey + " stroke-dasharray=\"6 3\"");
    }
    add_runs(phase, r, r.phase, false, colour, grey);
    add_runs(coh, r, r.coherence, false, colour, grey);
  }
  // The bounds of |H1|, a light band under the curves.
  mag.under_curves = [&records](std::string& out, const Panel& p) {
    // The captured reference is used only while draw_panel runs below. The polygon traces the
    // upper bound left to right, then the lower bound right to left, which closes the band.
    for (std::size_t k = 0; k < records.size(); ++k) {
      const FrfRecord& r = records[k];
      if (r.lower.empty()) continue;
      put(out, "<polygon class=\"bounds\" fill=\"%s\" fill-opacity=\"%s\" stroke=\"none\" points=\"",
          curve_style(k).colour, kBoundsOpacity);
      bool first = true;
      for (std::size_t i = 0; i < r.freq.size(); ++i) {
        if (!(r.freq[i] > 0.0) || !(r.upper[i] > 0.0)) continue;
        put(out, first ? "%.1f,%.1f" : " %.1f,%.1f", p.x_at(std::log10(r.freq[i])), p.y_at(std::log10(r.upper[i])));
        first = false;
      }
      for (std::size_t i = r.freq.size(); i-- > 0;) {
        if (!(r.freq[i] > 0.0) || !(r.lower[i] > 0.0)) continue;
        put(out, " %.1f,%.1f", p.x_at(std::log10(r.freq[i])), p.y_at(std::log10(r.lower[i])));
      }
      out += "\"/>\n";
    }
  };
  // The resonances, as quarn-frf's summary finds them: a ring on |H1| and
  // its frequency and Q beside it.
  const double prominence = std::pow(10.0, frf::Options{}.prominence_db / 20.0);
  // fmin and fmax are copied, so resonances outside the axis's frequencies get no ring.
  mag.in_frame = [&records, prominence, fmin, fmax](std::string& out, const Panel& p) {
    // Each label on the first row above its ring (below it near the top)
    // where it meets none placed before it.
    struct Placed {
      double x0, x1, y;
    };
    std::vector<Placed> placed;
    for (std::size_t k = 0; k < records.size(); ++k) {
      const FrfRecord& r = records[k];
      // read_frf_file guarantees at least two lines, so df can be taken from the first two
      // frequencies.
      const double df = r.freq[1] - r.freq[0];
      if (!(df > 0.0)) continue;
      for (const frf::Resonance& res : frf::resonances(r.h1, r.coherence, df, r.min_coherence, prominence)) {
        if (!(res.frequency > 0.0) || !(res.magnitude > 0.0)) continue;
        if (res.frequency < fmin || res.frequency > fmax) continue;
        const double x = p.x_at(std::log10(res.frequency));
        const double y = p.y_at(std::log10(res.magnitude));
        const std::string text = short_number(res.frequency) + " Hz, Q " + short_number(res.q);
        // Half the label's width, estimated at 7 pixels per character: "120 Hz, Q 15" (12
        // characters) gives 42.
        const double half = 3.5 * static_cast<double>(text.size());
        // Keeps the whole label inside the frame, with a 2 pixel margin.
        const double cx = std::clamp(x, p.left_line() + half + 2.0, p.left_line() + p.width() - half - 2.0);
        // A baseline 9 pixels above the ring, with about 12 pixels of text, would cross the top
        // line, so the label goes 20 pixels below the ring.
        const bool below = y - 9.0 - 12.0 < p.top_line();
        double ty = below ? y + 20.0 : y - 9.0;
        // Each pass moves the label one 14 pixel row away from its ring for each earlier label it
        // overlaps both in x and within 14 pixels in y; passes repeat until one moves nothing.
        for (bool moved = true; moved;) {
          moved = false;
          for (const Placed& q : placed) {
            if (cx - half < q.x1 && q.x0 < cx + half && std::abs(q.y - ty) < 14.0) {
              ty += below ? 14.0 : -14.0;
              moved = true;
            }
          }
        }
        placed.push_back({cx - half, cx + half, ty});
        put(out, "<circle class=\"resonance\" cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"none\" stroke=\"%s\"/>\n", x, y,
            curve_style(k).colour);
        put(out,
            "<text class=\"resonance-label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" fill=\"%s\">%s</text>\n",
            cx, ty, curve_style(k).colour, escaped(text).c_str());
      }
    }
  };
  // The coherence floor of the first record, a dashed line.
  const double floor = records[0].min_coherence;
  coh.under_curves = [floor](std::string& out, const Panel& p) {
    // The default floor of 0 (or any value outside (0, 1)) draws no line.
    if (!(floor > 0.0 && floor < 1.0)) return;
    put(out,
        "<line class=\"coherence-floor\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-dasharray=\"4 3\"/>\n",
        p.left_line(), p.y_at(floor), p.left_line() + p.width(), p.y_at(floor), kGrey);
  };

  open_page(svg, width, height);
  put(svg,
      "<style>\n"
      ".frame{fill:none;stroke:#000;stroke-width:1}\n"
      ".curve{fill:none;stroke-width:1;stroke-linejoin:round}\n"
      ".grid{stroke:#e0e0e0}\n"
      ".axis-title{font-size:13px}\n"
      ".title{font-size:15px;font-weight:bold}\n"
      "</style>\n");
  // Centres the heading over the frames.
  put_heading(svg, title, width, height, (kFrameLeft + right) / 2);
  // Panels are drawn only now, once every layer has been set.
  draw_panel(svg, mag);
  draw_panel(svg, phase);
  draw_panel(svg, coh);
  // The legend: a line per record, and what the grey and dashed lines are.
  int y = coh_frame.bottom + 48 + kLegendRow;
  put(svg, "<g class=\"legend\" font-size=\"12\">\n");
  for (std::size_t k = 0; k < records.size(); ++k, y += kLegendRow) {
    // The sample line sits 4 pixels above the baseline, level with the middle of the text.
    put(svg, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"2\"/>\n", kFrameLeft,
        y - 4, kFrameLeft + 28, y - 4, curve_style(k).colour);
    put(svg, "<text x=\"%d\" y=\"%d\">%s</text>\n", kFrameLeft + 36, y,
        escaped(records[k].name + (records[k].lower.empty() ? "" : " (shaded: bounds of |H1|)")).c_str());
  }
  put(svg, "<text x=\"%d\" y=\"%d\">solid |H1|, dashed |H2|; grey: coherence below %s</text>\n", kFrameLeft + 36,
      y, escaped(short_number(floor)).c_str());
  // Closes the legend group and the SVG document that open_page started.
  put(svg, "</g>\n</svg>\n");
  return "";
}

}  // namespace plot
