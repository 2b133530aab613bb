/*
 * Formats one run's outcomes: a readable line per response channel for standard output, and rows
 * of the CSV summary file. summary_line escapes names and prints numbers through g. summary_rows
 * writes cells through csv_field and shortest, giving one row per resonance of each channel, or
 * one row with empty resonance cells when a channel has none. A file that failed, or that has no
 * channel, gets a single "failed" row with its message.
 */
#include "report.h"

#include <cstdio>

#include "csv_text.h"
#include "excerpt.h"

namespace frf {

namespace {

// Prints at most digits significant digits in %g style. For example, g(1234567.0) gives
// "1.23457e+06" and g(0.5) gives "0.5".
std::string g(double v, int digits = 6) {
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

}  // namespace

std::string summary_line(const std::string& file, const ChannelSummary& c, double prominence_db) {
  std::string s = escaped(file) + ": " + escaped(c.name) + ": H1 from " + escaped(c.reference) +
                  ", " + std::to_string(c.samples) + " samples, rate " + g(c.rate) + " Hz, " +
                  std::to_string(c.segments) + (c.segments == 1 ? " segment of " : " segments of ") +
                  std::to_string(c.nperseg) + ", " + c.window + ", overlap " + g(c.overlap) + " (" +
                  std::to_string(c.noverlap) + " samples), df " + g(c.df) + " Hz, " + g(c.dof, 4) +
                  " degrees of freedom, " + std::to_string(c.incoherent) + " of " +
                  std::to_string(c.lines) + " lines below coherence " + g(c.min_coherence);
  // With no peaks, the line ends with the prominence asked for, in dB, instead of any resonance.
  if (c.peaks.empty()) return s + "; no resonance of " + g(prominence_db) + " dB";
  // The unit follows each |H1|, with its leading blank only when it is known.
  const std::string unit = c.unit.empty() ? "" : " " + escaped(c.unit);
  for (const Peak& p : c.peaks) {
    s += "; resonance " + g(p.r.frequency) + " Hz: |H1| " + g(p.r.magnitude) + unit + ", phase " +
         g(p.phase_deg, 4) + " deg, Q " + g(p.r.q, 4) + ", coherence " + g(p.coherence, 4);
  }
  return s;
}

std::string summary_header() {
  return "file,channel,reference,unit,samples,rate_hz,window,nperseg,overlap,noverlap,segments,"
         "dof,df_hz,frequency_hz,h1,phase_deg,q,coherence,status,message\n";
}

std::string summary_rows(const std::string& file, const FileOutcome& fo) {
  // A failed outcome and one without channels get the same single row. Only the file, the status
  // and the message are filled.
  if (!fo.ok || fo.channels.empty()) {
    return csv_field(file) + ",,,,,,,,,,,,,,,,,,failed," + csv_field(fo.message) + "\n";
  }
  std::string rows;
  for (const ChannelSummary& c : fo.channels) {
    // head ends with a comma, so the resonance cells (frequency, |H1|, phase, Q, coherence) and
    // then the status follow it directly.
    const std::string head = csv_field(file) + "," + csv_field(c.name) + "," +
                             csv_field(c.reference) + "," + csv_field(c.unit) + "," +
                             std::to_string(c.samples) + "," + shortest(c.rate) + "," + c.window +
                             "," + std::to_string(c.nperseg) + "," + shortest(c.overlap) + "," +
                             std::to_string(c.noverlap) + "," + std::to_string(c.segments) + "," +
                             shortest(c.dof) + "," + shortest(c.df) + ",";
    // A channel without resonances still gets one row, with its five resonance cells empty and
    // status ok.
    if (c.peaks.empty()) rows += head + ",,,,,ok,\n";
    for (const Peak& p : c.peaks) {
      rows += head + shortest(p.r.frequency) + "," + shortest(p.r.magnitude) + "," +
              shortest(p.phase_deg) + "," + shortest(p.r.q) + "," + shortest(p.coherence) + ",ok,\n";
    }
  }
  return rows;
}

}  // namespace frf
