/*
 * Builds CSV text with one row for each record, paired with the verdict at the same index. Rows
 * stop at the shorter of the two vectors. A number that is not finite becomes an empty field. The
 * level and rms columns are also left empty when the verdict has no finite line or no known rms.
 */
#include "summary_file.h"

#include <cmath>

#include "csv_text.h"

namespace plot {

namespace {

std::string number(double v) { return std::isfinite(v) ? shortest(v) : ""; }

}  // namespace

std::string summary_csv(const std::vector<Record>& records, const std::vector<Verdict>& verdicts,
                        const Rules& rules) {
  std::string s =
      "file,channel,lines,outside_pct,lowest_db,lowest_hz,highest_db,highest_hz,band_rms,"
      "profile_rms,rms_db,verdict,reason\n";
  for (std::size_t k = 0; k < records.size() && k < verdicts.size(); ++k) {
    const Record& r = records[k];
    const Verdict& v = verdicts[k];
    // Levels exist only when at least one line in the band was finite. Otherwise the lowest and
    // highest columns stay blank.
    const bool levels = v.lines > v.invalid;
    const bool rms = rules.rms && v.rms.known;
    s += csv_field(r.file) + "," + csv_field(r.channel) + "," + std::to_string(v.lines) + "," +
         number(v.outside_pct()) + "," + (levels ? number(v.lowest_db) : "") + "," +
         (levels ? number(v.lowest_freq) : "") + "," + (levels ? number(v.highest_db) : "") + "," +
         (levels ? number(v.highest_freq) : "") + "," + (rms ? number(v.rms.value) : "") + "," +
         (rules.rms ? number(v.profile_rms) : "") + "," + (rms ? number(v.rms_db) : "") + "," +
         (v.pass ? "pass" : "fail") + "," + csv_field(v.reason) + "\n";
  }
  return s;
}

}  // namespace plot
