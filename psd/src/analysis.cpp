/*
 * Runs the averaged PSD of one input file on two threads. A reading thread turns a text file's
 * chosen columns, or one channel of a sound file, into blocks of samples and passes them through a
 * bounded Handover. Meanwhile the calling thread feeds each block to a Welch estimator. The reader
 * fills a shared Record with the count, the first and last times, the rate, the segment length and
 * any error or warnings; the caller reads only nperseg before join. Afterwards the rate is
 * settled, the density is written as frequency,psd lines, and a summary with total and per-band
 * rms is built.
 */
#include "analysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "columns.h"
#include "result_file.h"
#include "sound.h"
#include "timecheck.h"

namespace psd {
namespace {

constexpr std::size_t kBlock = 16384;  // samples handed over at a time
// At 8 bytes a double a block is 128 KiB, so the queue holds at most 512 KiB of unread samples,
// besides the block each thread is working on.
constexpr std::size_t kQueued = 4;     // blocks between the two threads at most

// The blocks of samples from the reading thread to the transforming one, in
// bounded memory: the reader waits while kQueued blocks are unread.
class Handover {
 public:
  // Waits for room; false when the taker gave up.
  bool put(std::vector<double>&& block) {
    std::unique_lock lock(m_);
    // Wakes when a slot frees up or once stop is set; after stop the block is dropped and false
    // returned.
    cv_.wait(lock, [&] { return full_.size() < kQueued || stop_; });
    if (stop_) return false;
    full_.push_back(std::move(block));
    // One condition variable serves both the waiting reader and the waiting taker, hence
    // notify_all.
    cv_.notify_all();
    return true;
  }
  // Waits for a block; false when the reader is done and all was taken.
  bool take(std::vector<double>& block) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !full_.empty() || done_; });
    // After finish the queue may still hold blocks; each is returned before false, so nothing put
    // is lost.
    if (full_.empty()) return false;
    // The caller's previous block (an empty vector on the first call) goes to the spare list, so
    // blank can give its capacity back to the reader instead of allocating each block.
    spare_.push_back(std::move(block));
    block = std::move(full_.front());
    full_.pop_front();
    cv_.notify_all();
    return true;
  }
  // An empty block to fill, recycled where possible.
  std::vector<double> blank() {
    std::lock_guard lock(m_);
    // Without a spare, a new empty vector; callers resize it either way.
    if (spare_.empty()) return {};
    std::vector<double> b = std::move(spare_.back());
    spare_.pop_back();
    return b;
  }
  // Called by the reading thread after its last put or a failure; take then returns false once the
  // queue is drained.
  void finish() {
    std::lock_guard lock(m_);
    done_ = true;
    cv_.notify_all();
  }
  // Makes put refuse further blocks and wakes a reader waiting for room.
  void stop() {
    std::lock_guard lock(m_);
    stop_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  // Filled blocks in sample order; the front is taken first.
  std::deque<std::vector<double>> full_;
  // Emptied blocks kept for reuse by blank.
  std::vector<std::vector<double>> spare_;
  bool done_ = false;
  bool stop_ = false;
};

// What the reading thread found out about the record.
struct Record {
  // Samples read so far; written only by the reading thread.
  std::uint64_t samples = 0;
  // Time of the first sample, set only for a text file with times; with t_last it gives the mean
  // step.
  double t_first = 0;
  double t_last = 0;
  // The line of the first sample.
  std::uint64_t first_line = 0;
  double rate = 0;          // from the file or the options; 0 for text with times
  std::size_t nperseg = 0;  // decided before the first block is handed over
  std::string error;        // a failure: the file is not analysed
  std::string warnings;     // whole lines
};

// Six significant digits, the default of number_text.
std::string fmt_g(double v) { return number_text(v); }
std::string fmt_7g(double v) { return number_text(v, 7); }

// Segment length round(rate / df): rate 1000 Hz and df 0.5 give 2000. A result below 1, NaN
// included through the negated test, becomes 1. Anything above kMaxNperseg becomes kMaxNperseg +
// 1, which callers test as too long, and the size_t cast never sees a huge value.
std::size_t segment_for(double rate, double df) {
  const double n = std::round(rate / df);
  if (!(n >= 1.0)) return 1;
  return n > static_cast<double>(kMaxNperseg) ? kMaxNperseg + 1 : static_cast<std::size_t>(n);
}

// The reading thread for a text file.
void read_text(const std::string& path, const std::string& name, const Options& opt, Handover& out,
               Record& rec, std::atomic<std::uint64_t>& bytes_read) {
  columns::Reader reader;
  // With a time column each row holds two values; the code takes the time at offset 0 and the
  // amplitude last.
  const bool timed = opt.time_column != 0;
  std::vector<unsigned> picked;
  if (timed) picked.push_back(opt.time_column);
  picked.push_back(opt.amplitude_column);
  if (!reader.open(path.c_str(), picked)) {
    rec.error = name + ": " + reader.error().message();
    return;
  }
  TimeCheck steps;
  const std::size_t w = picked.size();
  std::vector<double> rows(kBlock * w);
  std::vector<std::uint64_t> lines(kBlock);
  // For --df on a timed file: blocks wait here until the segment length is
  // known from the first segment's time steps.
  std::vector<std::vector<double>> waiting;
  std::size_t waiting_samples = 0;
  std::size_t first_guess = 0;  // segment length from the first step
  // Without times or without --df the length is known at once, from the given rate with --df or
  // from --nperseg. For a timed file with --df it stays 0 until the time steps decide it.
  if (!timed || opt.df <= 0) rec.nperseg = opt.df > 0 ? segment_for(opt.rate, opt.df) : opt.nperseg;
  std::uint64_t reported = 0;
  double t_at_guess = 0;

  // While nperseg is 0 blocks are held back, since the transforming side builds its Welch from the
  // first block it takes; once the length is set, the held blocks go first to keep the sample
  // order.
  auto hand_over = [&](std::vector<double>&& b) {
    if (rec.nperseg == 0) {
      waiting_samples += b.size();
      waiting.push_back(std::move(b));
      return true;
    }
    for (auto& wb : waiting) {
      if (!out.put(std::move(wb))) return false;
    }
    waiting.clear();
    return out.put(std::move(b));
  };

  for (;;) {
    // Returns the number of rows read; 0 at the end and also on a read error, which is checked
    // after the loop.
    const std::size_t n = reader.read(rows.data(), lines.data(), kBlock);
    const std::uint64_t now = reader.bytes_read();
    // Only the growth since the last report is added, so the shared counter sums the progress of
    // all files.
    bytes_read += now - reported;
    reported = now;
    if (n == 0) break;
    std::vector<double> block = out.blank();
    block.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      block[i] = rows[i * w + w - 1];
      if (!timed) continue;
      const double t = rows[i * w];
      steps.add(t, lines[i]);
      // The very first sample of the record, counted across blocks.
      if (rec.samples + i == 0) {
        rec.t_first = t;
        rec.first_line = lines[i];
      }
      rec.t_last = t;
      if (rec.nperseg == 0 && opt.df > 0) {
        const std::uint64_t k = rec.samples + i;  // samples before this one
        // The second sample: the first step alone gives a rate. Times 0 and 0.001 with --df 1 give
        // a guess of 1000. A guess of 1 or 2 can never be reached by the branch below (k + 1 == 2
        // is this sample), so it becomes the length directly.
        if (k == 1) {
          first_guess = segment_for(1.0 / (t - rec.t_first), opt.df);
          if (first_guess <= 2) rec.nperseg = first_guess;
        } else if (k >= 1 && k + 1 == first_guess) {
          t_at_guess = t;
          rec.nperseg = segment_for(static_cast<double>(k) / (t_at_guess - rec.t_first), opt.df);
        }
      }
    }
    // The times are checked once per block, after all of its times were added; a time not above
    // the one before ends the read with an error naming its line.
    if (const auto back = steps.first_backward()) {
      rec.error = name + ":" + std::to_string(back->where) + ": the time " + fmt_7g(back->time) +
                  " is not greater than the time before it, " + fmt_7g(back->before) +
                  ": the times must increase";
      return;
    }
    rec.samples += n;
    // More than kMaxNperseg samples held with the length still undecided means the first guess
    // lies beyond the limit, so reading stops instead of buffering on.
    if (rec.nperseg == 0 && waiting_samples > kMaxNperseg) {
      rec.error = name + ": --df " + fmt_g(opt.df) + " asks for segments of more than " +
                  std::to_string(kMaxNperseg) + " samples";
      return;
    }
    // A decided length above the limit stops reading; the check after the loop reports it.
    if (rec.nperseg > kMaxNperseg) break;
    // False only when the taker stopped: the reader returns without an error of its own.
    if (!hand_over(std::move(block))) return;
  }
  if (reader.error().kind != columns::Error::Kind::kNone) {
    rec.error = name + ":" + reader.error().message();
    if (reader.error().line == 0) rec.error = name + ": " + reader.error().message();
    return;
  }
  // Mean step over the whole record: 1001 samples from 0 to 1 s give dt 0.001.
  if (timed && rec.samples >= 2) {
    const double dt = (rec.t_last - rec.t_first) / static_cast<double>(rec.samples - 1);
    if (const auto step = steps.uneven_step(dt)) {
      rec.warnings += name + ":" + std::to_string(step->where) + ": a time step of " +
                      fmt_7g(step->size) + " s, where the mean step dt is " + fmt_7g(dt) +
                      " s: the times are not evenly spaced, and the estimate takes them as if "
                      "they were\n";
    }
    if (rec.nperseg == 0) {
      // A record shorter than the first guess: its own rate decides.
      rec.nperseg = segment_for(1.0 / dt, opt.df);
    }
  }
  // Only a timed --df record of under two samples gets here with 0; 1 lets its held blocks
  // through, and analyse then reports too few samples.
  if (rec.nperseg == 0) rec.nperseg = 1;
  if (rec.nperseg > kMaxNperseg) {
    rec.error = name + ": segments of " + std::to_string(rec.nperseg) +
                " samples are more than the " + std::to_string(kMaxNperseg) + " this program takes";
    return;
  }
  // Held blocks go out now that the length is known; analyse's thread calls finish after this
  // returns.
  for (auto& wb : waiting) {
    if (!out.put(std::move(wb))) return;
  }
}

void read_sound(const std::string& path, const std::string& name, const Options& opt, Handover& out,
                Record& rec, std::atomic<std::uint64_t>& bytes_read) {
  SoundReader sound;
  if (!sound.open(path, opt.channel)) {
    rec.error = name + ": " + sound.error();
    return;
  }
  rec.rate = sound.rate();
  // The rate comes from the file, so the length is known before the first block.
  rec.nperseg = opt.df > 0 ? segment_for(rec.rate, opt.df) : opt.nperseg;
  if (rec.nperseg > kMaxNperseg) {
    rec.error = name + ": --df " + fmt_g(opt.df) + " asks for segments of more than " +
                std::to_string(kMaxNperseg) + " samples";
    return;
  }
  std::uint64_t reported = 0;
  for (;;) {
    std::vector<double> block = out.blank();
    // Sized to a full block for the read, then trimmed to the samples actually read.
    block.resize(kBlock);
    const std::size_t n = sound.read(block.data(), kBlock);
    bytes_read += sound.bytes_read() - reported;
    reported = sound.bytes_read();
    if (n == 0) break;
    block.resize(n);
    rec.samples += n;
    if (!out.put(std::move(block))) return;
  }
  // A read failure also ends the loop; it is reported here.
  if (!sound.error().empty()) rec.error = name + ": " + sound.error();
}

}  // namespace

// to_chars without a format gives the shortest text that reads back to the same double; 32 chars
// hold any double.
std::string shortest(double v) {
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

// Matches the last extension without regard to case; a dot before the last slash, as in
// dir.v2/data, is no extension.
bool is_sound_file(const std::string& path) {
  static const char* const kExt[] = {".wav", ".flac", ".ogg", ".oga", ".aif",  ".aiff", ".aifc",
                                     ".au",  ".snd",  ".caf", ".w64", ".rf64", ".opus"};
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* e : kExt) {
    if (ext == e) return true;
  }
  return false;
}

// Drops the folder and the last extension but keeps a leading dot: a/b/run.2.txt gives run.2, and
// .hidden stays .hidden.
std::string stem(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name;
}

// --out wins, with a slash added if missing; otherwise the input's folder with its slash, or empty
// for a bare name, so results land in the current folder.
std::string result_folder(const std::string& path, const Options& opt) {
  if (!opt.out_dir.empty()) {
    return opt.out_dir.back() == '/' ? opt.out_dir : opt.out_dir + "/";
  }
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FileOutcome analyse(const std::string& path, const Options& opt,
                    std::atomic<std::uint64_t>& bytes_read) {
  FileOutcome fo;
  const std::string& name = path;
  Handover handover;
  Record rec;
  // Only untimed text takes the rate from the options; the sound reader sets its own, and timed
  // text keeps 0 so the rate comes from its times.
  if (opt.time_column == 0 && !is_sound_file(path)) rec.rate = opt.rate;
  const bool sound = is_sound_file(path);

  // Captures by reference; rec is shared, and the handover's mutex orders the reader's nperseg
  // before the first take.
  std::thread reader([&] {
    if (sound) {
      read_sound(path, name, opt, handover, rec, bytes_read);
    } else {
      read_text(path, name, opt, handover, rec, bytes_read);
    }
    // Runs after every return of the read functions, errors included, so the take loop always
    // ends.
    handover.finish();
  });

  // The transforming side; rec.nperseg is set before the first block comes.
  std::unique_ptr<Welch> welch;
  std::vector<double> block;
  while (handover.take(block)) {
    if (!welch) {
      // Built at the first block; by then the reader has set rec.nperseg.
      welch = std::make_unique<Welch>(opt.window, opt.detrend, rec.nperseg,
                                      overlap_samples(opt.overlap, rec.nperseg));
    }
    welch->feed(block.data(), block.size());
  }
  // Everything in rec except nperseg is read only after this join.
  reader.join();
  // An error replaces any warnings, and no result file is written.
  if (!rec.error.empty()) {
    fo.diagnostics = rec.error + "\n";
    return fo;
  }
  fo.diagnostics = rec.warnings;
  // This check also ensures welch exists below: two samples mean at least one block was taken.
  if (rec.samples < 2) {
    fo.diagnostics += name + ": " + std::to_string(rec.samples) +
                      (rec.samples == 1 ? " sample" : " samples") +
                      ": a record needs at least two\n";
    return fo;
  }
  double rate = rec.rate;
  if (rate == 0) {
    // The mean rate from the times: 1001 samples over 0 to 1 s give 1000 Hz.
    rate = static_cast<double>(rec.samples - 1) / (rec.t_last - rec.t_first);
  }
  // Catches a zero time span (infinite rate), a negative one and NaN.
  if (!std::isfinite(rate) || !(rate > 0)) {
    fo.diagnostics += name + ": the sample rate " + shortest(rate) + " Hz is not usable\n";
    return fo;
  }
  // A record shorter than one segment is one segment by itself; its samples
  // are all still in the first segment's buffer.
  if (welch->segments() == 0) {
    const auto n = static_cast<std::size_t>(rec.samples);
    std::vector<double> all = welch->pending(n);
    // Rebuilt with the record's own length: 3000 samples under --nperseg 4096 become one segment
    // of 3000.
    welch = std::make_unique<Welch>(opt.window, opt.detrend, n, overlap_samples(opt.overlap, n));
    welch->feed(all.data(), all.size());
  }
  const std::size_t n = welch->nperseg();
  const std::vector<double> p = welch->density(rate);
  // Bin spacing: 1000 Hz over 4096 samples gives about 0.244 Hz.
  const double df = rate / static_cast<double>(n);

  // The result file.
  const std::string folder = result_folder(path, opt);
  // The same name main checks for clashes between inputs.
  const std::string out = folder + stem(path) + ".psd.csv";
  ResultFile file;
  if (!file.open(out)) {
    fo.diagnostics += name + ": " + file.error() + "\n";
    return fo;
  }
  file.write("frequency_hz,psd\n");
  double total = 0;
  std::vector<double> band(opt.bands.size(), 0.0);
  {
    char line[80];
    for (std::size_t k = 0; k < p.size(); ++k) {
      const double f = static_cast<double>(k) * rate / static_cast<double>(n);
      // Two 32-char slots, a comma and a newline fit in the 80-char line.
      char* q = std::to_chars(line, line + 32, f).ptr;
      *q++ = ',';
      q = std::to_chars(q, q + 32, p[k]).ptr;
      *q++ = '\n';
      file.write(line, static_cast<std::size_t>(q - line));
      // The sum of p times df over all bins is the mean square; its root is the rms in the
      // summary.
      total += p[k] * df;
      for (std::size_t b = 0; b < band.size(); ++b) {
        // Both band edges are inclusive, so a bin on an edge counts.
        if (f >= opt.bands[b].first && f <= opt.bands[b].second) band[b] += p[k] * df;
      }
    }
  }
  // A failed commit fails the file even though every line was written.
  if (!file.commit()) {
    fo.diagnostics += name + ": " + file.error() + "\n";
    return fo;
  }

  std::string s = name + ": " + std::to_string(rec.samples) + " samples, rate " + fmt_g(rate) +
                  " Hz, " + std::to_string(welch->segments()) + " segments of " +
                  std::to_string(n) + ", " + window_name(opt.window) + ", overlap " +
                  fmt_g(opt.overlap) + ", df " + fmt_g(df) + " Hz, rms " + fmt_g(std::sqrt(total));
  for (std::size_t b = 0; b < band.size(); ++b) {
    s += ", rms " + fmt_g(opt.bands[b].first) + "-" + fmt_g(opt.bands[b].second) + " Hz " +
         fmt_g(std::sqrt(band[b]));
  }
  fo.summary = s;
  fo.ok = true;
  return fo;
}

// Default of 6 digits; 40 chars hold any %g output at the digit counts used here.
std::string number_text(double v, int digits) {
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

}  // namespace psd
