/*
 * Formats each channel's summary in two forms. summary_line makes a readable line with escaped
 * names, the band rms values and the signal statistics when there are any. summary_header and
 * summary_rows make the CSV summary, whose band columns follow the bands given. Both must see the
 * same bands for rows to line up with the header. A failed file still gets one row as wide as the
 * header.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "csv_text.h"
#include "excerpt.h"

namespace psd {

std::string number_text(double v, int digits) {
  char b[40];
  // The shortest of fixed or exponent form to the given significant digits: 12.3456 with 4 digits
  // gives "12.35".
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

std::string summary_line(const std::string& file, const ChannelSummary& c, bool several,
                         const std::vector<std::pair<double, double>>& bands,
                         const std::string& extras) {
  std::string unit;
  if (!c.unit.empty()) unit.append(" ").append(escaped(c.unit));
  std::string s = escaped(file) + ": ";
  if (several) s += escaped(c.name) + ": ";
  s += std::to_string(c.samples) + " samples, rate " + number_text(c.rate) + " Hz, " +
       std::to_string(c.segments) + (c.segments == 1 ? " segment of " : " segments of ") +
       std::to_string(c.nperseg) + ", " +
       c.window + ", overlap " + number_text(c.overlap) + " (" + std::to_string(c.noverlap) +
       " samples), df " + number_text(c.df) + " Hz, ";
  // Left out when the estimate has no degrees of freedom (dof 0).
  if (c.dof > 0) s += number_text(c.dof, 4) + " degrees of freedom, ";
  if (c.quantity != Quantity::kAcceleration) {
    s += std::string(quantity_name(c.quantity)) + " from " + number_text(c.from) + " Hz, ";
  }
  s += "rms " + number_text(c.rms) + unit;
  // Stops at the shorter of the bands and the channel's band values, so a mismatch drops bands,
  // not the line.
  for (std::size_t b = 0; b < bands.size() && b < c.band_rms.size(); ++b) {
    s += ", rms " + number_text(bands[b].first) + "-" + number_text(bands[b].second) + " Hz " +
         number_text(c.band_rms[b]) + unit;
  }
  const std::string average = c.average;
  // "mean" adds nothing; "max" is described as peak hold; any other, such as "median", is named as
  // an average.
  if (average == "max") {
    s += ", peak hold (the largest of the segments at each line)";
  } else if (average != "mean") {
    s += ", " + average + " average";
  }
  // A channel with no counted samples in its statistics gets no signal part.
  if (c.stats.count() != 0) s += "; signal " + record::stats_text(c.stats, escaped(c.signal_unit));
  return s + extras;
}

namespace {

// The statistics' columns of the summary file.
constexpr const char* kStatsColumns =
    "min,max,peak,mean,signal_rms,crest_factor,skewness,kurtosis,run_at_extreme";

// A figure for the summary file; empty when it is not a finite number (the
// skewness of a constant record).
std::string figure(double v) { return std::isfinite(v) ? shortest(v) : std::string(); }

}  // namespace

std::string summary_header(const std::vector<std::pair<double, double>>& bands) {
  std::string h =
      "file,channel,unit,samples,rate_hz,window,nperseg,overlap,noverlap,segments,dof,df_hz,"
      "average,quantity,from_hz,rms";
  for (const auto& b : bands) h += ",rms_" + shortest(b.first) + "_" + shortest(b.second) + "_hz";
  return h + "," + kStatsColumns + ",status,message\n";
}

std::string summary_rows(const std::string& file, const FileOutcome& fo,
                         const std::vector<std::pair<double, double>>& bands) {
  if (!fo.ok || fo.channels.empty()) {
    const std::string head = summary_header(bands);
    // The header's field count is its commas plus one: with no bands, 16 + 9 + 2 = 27.
    const auto fields = static_cast<std::size_t>(std::count(head.begin(), head.end(), ',')) + 1;
    // The file, fields - 3 commas of empty fields, then failed and the message: 1 + 24 + 2 = 27
    // fields for the case above.
    return csv_field(file) + std::string(fields - 3, ',') + ",failed," + csv_field(fo.message) +
           "\n";
  }
  std::string rows;
  for (const ChannelSummary& c : fo.channels) {
    // from_hz is filled only for a quantity integrated from acceleration.
    const bool integrated = c.quantity != Quantity::kAcceleration;
    rows += csv_field(file) + "," + csv_field(c.name) + "," + csv_field(c.unit) + "," +
            std::to_string(c.samples) + "," + shortest(c.rate) + "," + c.window + "," +
            std::to_string(c.nperseg) + "," + shortest(c.overlap) + "," +
            std::to_string(c.noverlap) + "," + std::to_string(c.segments) + "," +
            (c.dof > 0 ? shortest(c.dof) : "") + "," + shortest(c.df) + "," + c.average + "," +
            quantity_name(c.quantity) + "," + (integrated ? shortest(c.from) : "") + "," +
            shortest(c.rms);
    for (std::size_t b = 0; b < bands.size(); ++b) {
      rows += ',';
      // A channel with fewer band values than bands leaves the rest empty, so the row still
      // matches the header.
      if (b < c.band_rms.size()) rows += shortest(c.band_rms[b]);
    }
    const record::ChannelStats& s = c.stats;
    for (const double v : {s.min(), s.max(), s.peak(), s.mean(), s.rms(), s.crest_factor(),
                           s.skewness(), s.kurtosis()}) {
      rows += "," + figure(v);
    }
    // The row always ends with ok and an empty message.
    rows += "," + std::to_string(s.longest_run_at_extreme()) + ",ok,\n";
  }
  return rows;
}

}  // namespace psd
