#include "summary.h"

#include <cstdio>

#include "csv_text.h"
#include "excerpt.h"

namespace psd {

std::string number_text(double v, int digits) {
  char b[40];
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
       " samples), df " + number_text(c.df) + " Hz, " + number_text(c.dof, 4) +
       " degrees of freedom, rms " + number_text(c.rms) + unit;
  for (std::size_t b = 0; b < bands.size() && b < c.band_rms.size(); ++b) {
    s += ", rms " + number_text(bands[b].first) + "-" + number_text(bands[b].second) + " Hz " +
         number_text(c.band_rms[b]) + unit;
  }
  if (std::string(c.average) != "mean") s += ", " + std::string(c.average) + " average";
  return s + extras;
}

std::string summary_header(const std::vector<std::pair<double, double>>& bands) {
  std::string h =
      "file,channel,unit,samples,rate_hz,window,nperseg,overlap,noverlap,segments,dof,df_hz,"
      "average,rms";
  for (const auto& b : bands) h += ",rms_" + shortest(b.first) + "_" + shortest(b.second) + "_hz";
  return h + ",status,message\n";
}

std::string summary_rows(const std::string& file, const FileOutcome& fo,
                         const std::vector<std::pair<double, double>>& bands) {
  if (!fo.ok || fo.channels.empty()) {
    std::string row = csv_field(file);
    for (int i = 0; i < 13; ++i) row += ',';
    for (std::size_t b = 0; b < bands.size(); ++b) row += ',';
    return row + ",failed," + csv_field(fo.message) + "\n";
  }
  std::string rows;
  for (const ChannelSummary& c : fo.channels) {
    rows += csv_field(file) + "," + csv_field(c.name) + "," + csv_field(c.unit) + "," +
            std::to_string(c.samples) + "," + shortest(c.rate) + "," + c.window + "," +
            std::to_string(c.nperseg) + "," + shortest(c.overlap) + "," +
            std::to_string(c.noverlap) + "," + std::to_string(c.segments) + "," +
            shortest(c.dof) + "," + shortest(c.df) + "," + c.average + "," + shortest(c.rms);
    for (std::size_t b = 0; b < bands.size(); ++b) {
      rows += ',';
      if (b < c.band_rms.size()) rows += shortest(c.band_rms[b]);
    }
    rows += ",ok,\n";
  }
  return rows;
}

}  // namespace psd
