/*
 * Writes one estimate as a result set and summarises each channel. The header gets one density
 * column per channel, plus lower and upper columns when bounds apply. One row follows for each
 * line from 0 Hz to nperseg / 2, and each channel's total and band power are summed along the way.
 * The rows go to file 0 of a ResultSet over out, then params_out and the companions. The channel
 * summaries are built before the params text, which reads them, and nothing is final until commit.
 */
#include "psd_result.h"

#include <charconv>
#include <cmath>

#include "band.h"
#include "column_roles.h"
#include "csv_text.h"
#include "excerpt.h"
#include "result_file.h"
#include "stats.h"

namespace psd {

std::string write_estimate(const Estimate& e, const Options& opt, const std::string& out,
                           const std::string& params_out, const std::vector<Companion>& companions,
                           std::vector<ChannelSummary>& channels) {
  const std::size_t nch = e.columns.size();
  const std::size_t n = e.nperseg;
  const double rate = e.rate;
  const double dof = e.dof;
  // The line spacing, also each line's width in the power sums: a rate of 1000 and n of 4096 give
  // about 0.244 Hz.
  const double df = rate / static_cast<double>(n);

  // The bounds: the true PSD lies between P nu / q_hi and P nu / q_lo with
  // the probability asked for; half the degrees of freedom at 0 Hz and at
  // the Nyquist line.
  const bool bounds = opt.confidence > 0 && dof > 0;
  BoundFactors mid, ends;
  if (bounds) {
    mid = bound_factors(dof, opt.confidence);
    ends = bound_factors(dof / 2, opt.confidence);
  }
  // The Nyquist line, for an even segment, holds both sides' power like 0 Hz.
  const double nyquist =
      n % 2 == 0 ? static_cast<double>(n / 2) * rate / static_cast<double>(n) : HUGE_VAL;

  std::vector<std::string> paths = {out};
  if (!params_out.empty()) paths.push_back(params_out);
  for (const Companion& c : companions) paths.push_back(c.path);
  // The paths' order fixes each file's index: the result at 0, params at 1 when given, then the
  // companions in order, as the writes after the rows assume.
  ResultSet set(paths);
  // On failure the escaped error is returned before any row is made.
  if (!set.open()) return escaped(set.error());
  ResultFile& file = set.file(0);
  // Each channel's columns and their roles, for the params file.
  std::vector<std::vector<result_format::ColumnRole>> roles(nch);
  {
    using result_format::Role;
    std::string head = "frequency_hz";
    unsigned number = 1;
    for (std::size_t c = 0; c < nch; ++c) {
      head.append(",").append(csv_field(e.columns[c]));
      // Column 1 is the frequency, so numbering starts past it: with bounds, two channels take
      // columns 2, 3, 4 and 5, 6, 7.
      roles[c].push_back({++number, Role::kValue});
      if (bounds) {
        head.append(",").append(csv_field(e.columns[c] + "_lower"));
        head.append(",").append(csv_field(e.columns[c] + "_upper"));
        roles[c].push_back({++number, Role::kLower});
        roles[c].push_back({++number, Role::kUpper});
      }
    }
    file.write(head + "\n");
  }
  std::vector<double> total(nch, 0.0);
  std::vector<std::vector<double>> band(nch, std::vector<double>(opt.bands.size(), 0.0));
  std::string line;
  char num[32];
  // Appends a comma and the value's shortest round-trip text from std::to_chars, reusing one
  // buffer for every number.
  auto put = [&](double v) {
    line += ',';
    line.append(num, std::to_chars(num, num + sizeof num, v).ptr);
  };
  const std::size_t lines = n / 2 + 1;
  for (std::size_t k = 0; k < lines; ++k) {
    const double f = static_cast<double>(k) * rate / static_cast<double>(n);
    // 0 Hz always, and the Nyquist line only for an even n, take the bound factors for half the
    // degrees of freedom.
    const bool end = k == 0 || (n % 2 == 0 && k == n / 2);
    line.assign(num, std::to_chars(num, num + sizeof num, f).ptr);
    for (std::size_t c = 0; c < nch; ++c) {
      const double v = e.density[c][k];
      put(v);
      if (bounds) {
        put(v * (end ? ends.lower : mid.lower));
        put(v * (end ? ends.upper : mid.upper));
      }
      // A rectangle sum of the density; its square root becomes the channel's rms below.
      total[c] += v * df;
      for (std::size_t b = 0; b < opt.bands.size(); ++b) {
        // The rule quarn-plot uses: each line by the part of its interval
        // inside the band, 0 Hz and the Nyquist line folded.
        band[c][b] += v * band::line_width_in(f, df, opt.bands[b].first, opt.bands[b].second, nyquist);
      }
    }
    line += '\n';
    file.write(line);
  }

  // Cleared so that a reused vector holds only this estimate's channels.
  channels.clear();
  for (std::size_t c = 0; c < nch; ++c) {
    ChannelSummary cs;
    cs.name = e.columns[c];
    cs.unit = e.units[c];
    cs.samples = e.samples;
    cs.rate = rate;
    cs.window = window_name(opt.window);
    cs.nperseg = n;
    cs.overlap = opt.overlap;
    cs.noverlap = e.noverlap;
    cs.segments = e.segments;
    cs.dof = dof;
    cs.df = df;
    cs.average = e.average;
    // signal_units and stats may be shorter than the channels; the density's own unit stands in,
    // and stats stays default.
    cs.signal_unit = c < e.signal_units.size() ? e.signal_units[c] : e.units[c];
    if (c < e.stats.size()) cs.stats = e.stats[c];
    cs.quantity = e.quantity;
    cs.from = e.from;
    cs.rms = std::sqrt(total[c]);
    for (const double b : band[c]) cs.band_rms.push_back(std::sqrt(b));
    channels.push_back(std::move(cs));
  }

  std::string params =
      "channel,unit,rate_hz,samples,window,nperseg,overlap,noverlap,segments,dof,df_hz,average," +
      std::string(result_format::kColumnsField) + "\n";
  // One row per channel: its dof field is left empty when dof is 0, and the last field lists its
  // columns' roles.
  for (std::size_t k = 0; k < nch; ++k) {
    const ChannelSummary& c = channels[k];
    params += csv_field(c.name) + "," + csv_field(c.unit) + "," + shortest(c.rate) + "," +
              std::to_string(c.samples) + "," + c.window + "," + std::to_string(c.nperseg) + "," +
              shortest(c.overlap) + "," + std::to_string(c.noverlap) + "," +
              std::to_string(c.segments) + "," + (c.dof > 0 ? shortest(c.dof) : "") + "," + shortest(c.df) + "," +
              c.average + "," + result_format::roles_field(roles[k]) + "\n";
  }
  // Index 1 follows the result file; params take it only when a path was given, and each
  // companion's text goes to the next index in order.
  std::size_t at = 1;
  if (!params_out.empty()) set.file(at++).write(params);
  for (const Companion& c : companions) set.file(at++).write(c.text);
  // Only commit completes the set, and its failure is reported like a failure to open.
  if (!set.commit()) return escaped(set.error());
  return {};
}

}  // namespace psd
