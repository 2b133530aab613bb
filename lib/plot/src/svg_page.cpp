/*
 * Renders a page of three stacked panels (FFT magnitude, PSD and ESD) that share one log frequency
 * axis. render_page can cut the lines down to a frequency window, and it checks that the range can
 * be drawn and that the PSD has no negative value. It then computes the whole record's rms from
 * the PSD. For each panel, drawable_points turns the values into log coordinates and draw_spectrum
 * draws them. Every failure returns a message before open_page runs, so svg is untouched. An empty
 * return means svg holds the page.
 */
#include "svg_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "log_axis.h"
#include "panel.h"
#include "svg_text.h"
#include "verdict.h"

namespace plot {
namespace {

using namespace layout;

std::string count_of(std::size_t n, const char* what) { return std::to_string(n) + " " + what; }

// The fixed description of one panel. value points at the column it draws, and rms marks the panel
// whose heading shows the record's overall rms.
struct PanelText {
  const char* id;
  const char* heading;  // above the frame
  const char* title;    // the value axis
  const std::vector<double>* value;
  bool rms;
};

// The headings above the frame: the panel's name, the record's rms on the
// PSD's, and what the panel left out.
void put_headings(std::string& out, const PanelText& text, const PanelPoints& pts, const Rms* rms,
                  int top) {
  // All three headings sit 7 units above the frame top. The rms text starts 150 units right of the
  // frame's left edge, and the note is anchored to its right edge.
  put(out, "<text class=\"heading\" x=\"%d\" y=\"%d\">%s</text>\n", kFrameLeft, top - 7,
      escaped(text.heading).c_str());
  if (rms != nullptr) {
    std::string s;
    if (rms->known) {
      s = "overall rms " + short_number(rms->value) + " units";
      if (rms->left_out > 0) s += " (" + count_of(rms->left_out, "lines not finite, left out") + ")";
    } else {
      s = "overall rms: needs at least two lines a frequency step apart";
    }
    put(out, "<text class=\"rms\" x=\"%d\" y=\"%d\">%s</text>\n", kFrameLeft + 150, top - 7,
        escaped(s).c_str());
  }
  const std::string note = left_out_note(pts.left_out);
  if (!note.empty()) {
    put(out, "<text class=\"note\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>\n",
        kFrameRight, top - 7, escaped(note).c_str());
  }
}

// One of the three panels: its values on whole decades, every point inside
// them (a value beyond the doubles' decades drawn on the frame).
void draw_spectrum(std::string& out, int index, const PanelText& text, const PanelPoints& pts,
                   const Axis& faxis, const Rms* rms) {
  const int top = frame_top(index);
  const bool empty = pts.logv.empty();
  // With no drawable value, the value axis falls back to decades 0 to 1 instead of a range taken
  // from the data.
  int vlo = 0;
  int vhi = 1;
  if (!empty) {
    const DecadeRange r = decade_range(pts.vmin, pts.vmax);
    vlo = r.lo;
    vhi = r.hi;
  }

  Panel p;
  p.id = text.id;
  p.frame = {kFrameLeft, top, kFrameRight, frame_bottom(index)};
  p.x = faxis;
  p.y = {static_cast<double>(vlo), static_cast<double>(vhi),
         log_ticks(decade_value(vlo), decade_value(vhi), kPanelHeight, kValueLabelGap), text.title};
  // Only the bottom panel carries frequency labels under its frame.
  p.bottom_labels = index == kPanels - 1;
  if (!empty) p.curves.push_back({pts.logf, pts.logv, "", true, true});
  // This lambda captures text, pts, rms and top by reference, so the references hold only while
  // draw_panel runs below.
  p.under = [&](std::string& svg, const Panel&) { put_headings(svg, text, pts, rms, top); };
  p.in_frame = [empty](std::string& svg, const Panel& panel) {
    if (!empty) return;
    put(svg,
        "<text class=\"empty\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">"
        "no value here that a log axis can show</text>\n",
        panel.left_line() + panel.width() / 2, panel.frame.top + panel.height() / 2);
  };
  draw_panel(out, p);
}

}  // namespace

// Puts each line either among the drawn points or into exactly one left-out count. Frequency is
// checked before value, so a line with both a bad frequency and a bad value is counted once, under
// its frequency. A NaN frequency fails f > 0 and lands in other_freq. vmin and vmax are the raw
// extremes of the kept values, seeded by the first kept point. value must be at least as long as
// freq.
PanelPoints drawable_points(const std::vector<double>& freq, const std::vector<double>& value) {
  PanelPoints p;
  p.logf.reserve(freq.size());
  p.logv.reserve(freq.size());
  LeftOut& l = p.left_out;
  for (std::size_t i = 0; i < freq.size(); ++i) {
    const double f = freq[i];
    const double v = value[i];
    if (f == 0.0) {
      ++l.zero_freq;
    } else if (!(f > 0.0) || std::isinf(f)) {
      ++l.other_freq;
    } else if (std::isnan(v)) {
      ++l.nan;
    } else if (std::isinf(v)) {
      ++l.infinite;
    } else if (v == 0.0) {
      ++l.zero;
    } else if (v < 0.0) {
      ++l.negative;
    } else {
      if (p.logv.empty() || v < p.vmin) p.vmin = v;
      if (p.logv.empty() || v > p.vmax) p.vmax = v;
      p.logf.push_back(std::log10(f));
      p.logv.push_back(std::log10(v));
    }
  }
  return p;
}

// Lists the line counts before the value counts. For example, zero_freq 1 and negative 2 give "not
// drawn: the 0 Hz line; values: 2 negative". With no line count, the text reads "not drawn:
// values: ...".
std::string left_out_note(const LeftOut& l) {
  std::string lines;
  if (l.zero_freq == 1) lines = "the 0 Hz line";
  if (l.zero_freq > 1) lines = count_of(l.zero_freq, "lines at 0 Hz");
  if (l.other_freq > 0) {
    if (!lines.empty()) lines += ", ";
    lines += count_of(l.other_freq, l.other_freq == 1 ? "line at a frequency below 0 or not finite"
                                                      : "lines at frequencies below 0 or not finite");
  }
  std::string values;
  const auto add = [&values](std::size_t n, const char* what) {
    if (n == 0) return;
    if (!values.empty()) values += ", ";
    values += count_of(n, what);
  };
  add(l.zero, "zero");
  add(l.negative, "negative");
  add(l.nan, "NaN");
  add(l.infinite, "infinite");
  if (lines.empty() && values.empty()) return "";
  std::string s = "not drawn: " + lines;
  if (!values.empty()) s += (lines.empty() ? "values: " : "; values: ") + values;
  return s;
}

// Takes the step as the mean spacing from the first to the last frequency, then sums psd times
// that step over the finite lines. For example, freq 0, 10, 20 with psd 1, 1, 1 gives df 10, sum
// 30 and rms about 5.48. Fewer than two lines, or a step that is not positive and finite, leaves
// known false.
Rms spectrum_rms(const std::vector<double>& freq, const std::vector<double>& psd) {
  Rms r;
  const std::size_t n = freq.size();
  if (n < 2) return r;
  r.df = (freq[n - 1] - freq[0]) / static_cast<double>(n - 1);
  if (!(r.df > 0.0) || std::isinf(r.df)) return r;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(psd[i])) {
      sum += psd[i] * r.df;
    } else {
      ++r.left_out;
    }
  }
  r.known = true;
  r.value = std::sqrt(sum);
  return r;
}

std::string render_page(const ResultFiles& all, std::string& svg, const PageOptions& options) {
  // The values drawn, and so the value axes, are those of the frequency range
  // shown; the rms stays the whole record's.
  const bool windowed = options.fmin > 0.0 || options.fmax > 0.0;
  ResultFiles shown;
  if (windowed) {
    const double lo = options.fmin > 0.0 ? options.fmin : 0.0;
    const double hi = options.fmax > 0.0 ? options.fmax : HUGE_VAL;
    for (std::size_t i = 0; i < all.lines(); ++i) {
      // The negated test also drops a NaN frequency. An fmax of 0 puts no upper bound on the
      // window.
      if (!(all.freq[i] >= lo && all.freq[i] <= hi)) continue;
      shown.freq.push_back(all.freq[i]);
      shown.fft.push_back(all.fft[i]);
      shown.psd.push_back(all.psd[i]);
      shown.esd.push_back(all.esd[i]);
    }
  }
  const ResultFiles& files = windowed ? shown : all;
  double fmin = HUGE_VAL;
  double fmax = -HUGE_VAL;
  for (const double f : files.freq) {
    if (f > 0.0 && std::isfinite(f)) {
      fmin = std::min(fmin, f);
      fmax = std::max(fmax, f);
    }
  }
  // fmin is still HUGE_VAL when no finite positive frequency was found, which makes this test
  // fail.
  if (!(fmin <= fmax)) {
    return windowed ? "no line lies in the frequency range asked for: nothing to draw"
                    : "no line has a positive frequency: nothing to draw on a log frequency axis";
  }
  // Limits that were asked for replace the data's extremes, so the axis spans the requested window
  // even where no line lies near its ends.
  if (options.fmin > 0.0) fmin = options.fmin;
  if (options.fmax > 0.0) fmax = options.fmax;
  if (fmin == fmax) {
    // A single frequency: half a decade of room either side.
    fmin /= std::sqrt(10.0);
    fmax *= std::sqrt(10.0);
  }
  if (!resolvable_range(fmin, fmax)) {
    return "the frequencies from " + short_number(fmin) + " to " + short_number(fmax) +
           " Hz are too close together to draw apart (a part in 10^9 at least)";
  }
  const Axis faxis = log_axis(fmin, fmax, kPlotWidth, kFrequencyLabelGap, "Frequency (Hz)");
  // A number the page cannot show is a failure, never "nan" on the page.
  const std::string psd_path =
      options.source.empty() ? std::string(kPsdFile) : options.source + "/" + kPsdFile;
  // Like the rms, this check runs over every line rather than the window, so a negative PSD
  // outside the range still stops the page. Lines are numbered from 1.
  if (const std::size_t i = first_negative(all.psd); i < all.lines()) {
    // The result files hold one line per value, no heading.
    return psd_path + ":" + std::to_string(i + 1) + ": " + negative_psd_message(all.psd[i]);
  }
  const Rms rms = spectrum_rms(all.freq, all.psd);
  // Finite PSD values can still overflow when summed, giving an infinite rms.
  if (rms.known && !std::isfinite(rms.value)) {
    return psd_path + ": the overall rms is beyond the range of a double: no number to show";
  }

  const PanelText panels[kPanels] = {
      {"fft", "FFT magnitude (fft.out)", "FFT magnitude (units)", &files.fft, false},
      {"psd", "PSD (psd.out)", "PSD (units^2/Hz)", &files.psd, true},
      {"esd", "ESD (quarn.out)", "ESD (units^2 sec/Hz)", &files.esd, false},
  };

  open_page(svg, kWidth, kHeight);
  put(svg,
      "<style>\n"
      ".frame{fill:none;stroke:#000;stroke-width:1}\n"
      ".curve{fill:none;stroke:#1f4e9c;stroke-width:1;stroke-linejoin:round}\n"
      "circle.curve{fill:#1f4e9c}\n"
      ".heading,.rms{font-weight:bold}\n"
      ".note,.empty{fill:#666}\n"
      ".axis-title{font-size:13px}\n"
      ".title{font-size:15px;font-weight:bold}\n"
      "</style>\n");
  const std::string title =
      !options.title.empty()
          ? options.title
          : "Spectra of " + (options.source.empty() ? "the last run" : options.source) +
                ": fft.out, psd.out, quarn.out (" + std::to_string(all.lines()) + " lines each)";
  put_heading(svg, title, kWidth, kHeight, kFrameLeft + kPlotWidth / 2);
  for (int i = 0; i < kPanels; ++i) {
    // Every panel takes its frequencies from the same windowed lines, so the three curves line up
    // on the shared axis.
    const PanelPoints pts = drawable_points(files.freq, *panels[i].value);
    draw_spectrum(svg, i, panels[i], pts, faxis, panels[i].rms ? &rms : nullptr);
  }
  put(svg, "</svg>\n");
  return "";
}

}  // namespace plot
