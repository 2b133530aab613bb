// The real program in a fresh directory, with no terminal.
#include <gtest/gtest.h>
#if QUARN_PSD_SOUND
#include <sndfile.h>
#endif

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "reference.h"
#include "testutil.h"

namespace {

using testutil::read_file;
using testutil::RunResult;
using testutil::write_file;
using ScratchDir = testutil::TempDir;

// Runs argv in dir with `input` on standard input; a run that outlives
// timeout_s seconds is killed.
RunResult run(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& input, int timeout_s) {
  return testutil::run_program(argv, dir, input, timeout_s * 1000);
}

RunResult psd_run(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_PSD_EXE);
  return run(args, dir.path(), "", 60);
}

// A time history as "time amplitude" lines at rate fs.
std::string text_record(const std::vector<double>& x, double fs, const char* sep = " ") {
  std::string s;
  char b[80];
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::snprintf(b, sizeof b, "%.17g%s%.17g\n", static_cast<double>(i) / fs, sep, x[i]);
    s += b;
  }
  return s;
}

// The CSV's two columns; fails the test on anything but the documented form.
void read_csv(const std::string& text, std::vector<double>& f, std::vector<double>& p) {
  ASSERT_EQ(text.substr(0, 17), "frequency_hz,psd\n");
  ASSERT_EQ(text.find('\r'), std::string::npos);
  ASSERT_EQ(text.back(), '\n');
  std::size_t pos = 17;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    const std::string line = text.substr(pos, eol - pos);
    const std::size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    double a = 0, b = 0;
    ASSERT_EQ(std::from_chars(line.data(), line.data() + comma, a).ptr, line.data() + comma);
    ASSERT_EQ(std::from_chars(line.data() + comma + 1, line.data() + line.size(), b).ptr,
              line.data() + line.size());
    // The shortest text that reads back to the same double.
    char again[32];
    ASSERT_EQ(std::string(again, std::to_chars(again, again + 32, b).ptr), line.substr(comma + 1));
    f.push_back(a);
    p.push_back(b);
    pos = eol + 1;
  }
}

TEST(EndToEnd, AgreesWithTheDirectFormula) {
  struct Case {
    std::vector<std::string> args;
    const char* window;
    std::size_t n;
    std::size_t noverlap;
    const char* detrend;
    std::size_t length;
  };
  const Case cases[] = {
      {{}, "hann", 64, 32, "mean", 64},  // shorter than the default: one whole-record segment
      {{"--nperseg", "100"}, "hann", 37, 18, "mean", 37},  // shorter than asked
      {{"--nperseg", "32", "--window", "flattop", "--overlap", "0.25", "--detrend", "linear"},
       "flattop", 32, 8, "linear", 333},
      {{"--nperseg", "33", "--window", "blackman", "--overlap", "0", "--detrend", "none"},
       "blackman", 33, 0, "none", 200},
      {{"--df", "25"}, "hann", 40, 20, "mean", 500},  // rate 1000 Hz / 25 Hz
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window + std::string(" ") + std::to_string(c.n));
    ScratchDir dir;
    const std::vector<double> x = reference::record(c.length);
    write_file(dir.at("rec.txt"), text_record(x, 1000.0));
    std::vector<std::string> args = c.args;
    args.push_back("rec.txt");
    const RunResult r = psd_run(dir, args);
    ASSERT_EQ(r.status, 0) << describe(r);
    // A record of one segment is no average, and the program says so.
    EXPECT_EQ(r.err, c.length <= c.n ? "rec.txt: one segment: no averaging; the estimate has 2 "
                                       "degrees of freedom\n"
                                     : "");
    std::vector<double> f, p;
    read_csv(read_file(dir.at("rec.psd.csv")), f, p);
    // The rate as the program derives it, from the times as written.
    const long double fs = static_cast<long double>(c.length - 1) /
                           static_cast<long double>(static_cast<double>(c.length - 1) / 1000.0);
    EXPECT_LT(reference::worst(p, reference::welch(x, fs, c.window, c.n, c.noverlap, c.detrend)),
              1e-9);
    ASSERT_EQ(f.size(), c.n / 2 + 1);
    EXPECT_NEAR(f[1], 1000.0 / static_cast<double>(c.n), 1e-9);
  }
}

// Header lines, comments, commas, CR LF, picked columns and a file of
// amplitudes alone all give the same estimate as the plain pairs.
TEST(EndToEnd, ColumnsAndHeaders) {
  const std::vector<double> x = reference::record(300);
  ScratchDir dir;
  write_file(dir.at("plain.txt"), text_record(x, 1000.0));
  std::string csv = "# rig 3, channel 2\r\ntime_s,status,accel_g\r\n";
  std::string mono = "accel\n";
  char b[100];
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::snprintf(b, sizeof b, "%.17g, ok ,%.17g\r\n", static_cast<double>(i) / 1000.0, x[i]);
    csv += b;
    std::snprintf(b, sizeof b, "%.17g\n", x[i]);
    mono += b;
  }
  write_file(dir.at("logged.csv"), csv);
  write_file(dir.at("mono.dat"), mono);
  const std::vector<std::string> common = {"--nperseg", "50", "-q", "-o", "out"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = common;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  ASSERT_EQ(psd_run(dir, with({"plain.txt"})).status, 0);
  const RunResult r1 = psd_run(dir, with({"-c", "1,3", "logged.csv"}));
  ASSERT_EQ(r1.status, 0) << describe(r1);
  EXPECT_EQ(r1.out, "");  // --quiet
  const RunResult r2 = psd_run(dir, with({"-c", "1", "--rate", "1000", "mono.dat"}));
  ASSERT_EQ(r2.status, 0) << describe(r2);
  const std::string plain = read_file(dir.at("out/plain.psd.csv"));
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(read_file(dir.at("out/logged.psd.csv")), plain);
  EXPECT_EQ(read_file(dir.at("out/mono.psd.csv")), plain);
}

TEST(EndToEnd, Failures) {
  struct Case {
    const char* name;
    std::string text;  // written to in.txt unless empty
    std::vector<std::string> args;
    int status;
    std::string err;  // a fragment of standard error
  };
  const Case cases[] = {
      {"missing file", "", {"none.txt"}, 1, "none.txt: No such file or directory\n"},
      {"a folder", "", {"."}, 1, ".: Is a directory\n"},
      {"too few columns", "0 1\n0.1 2\n0.2\n", {"in.txt"}, 1,
       "in.txt:3: column 2: the line ends before this column: \"0.2\"\n"},
      {"text after the data began", "0 1\n0.1 2\n0.2 x3\n", {"in.txt"}, 1,
       "in.txt:3: column 2: not a number: \"x3\"\n"},
      {"one sample", "t a\n0 1\n", {"in.txt"}, 1, "in.txt: 1 sample: a record needs at least two\n"},
      {"no data", "time accel\n", {"in.txt"}, 1, "in.txt: 0 samples: a record needs at least two\n"},
      {"times going back", "0 1\n0.1 2\n0.05 3\n", {"in.txt"}, 1,
       "in.txt:3: the time 0.05 is not greater than the time before it, 0.1: the times must "
       "increase\n"},
      {"overlap out of range", "", {"--overlap", "1.5", "x.txt"}, 2,
       "quarn-psd: --overlap 1.5: must be at least 0 and less than 1\n"
       "Try 'quarn-psd --help' for more information.\n"},
      {"unknown window", "", {"--window", "welch", "x.txt"}, 2, "--window welch: must be"},
      {"unknown option", "", {"--bogus", "x.txt"}, 2,
       "quarn-psd: unrecognized option '--bogus'\n"},
      {"bad column", "", {"-c", "0,2", "x.txt"}, 2, "--columns 0,2: column 0: columns are numbered from 1"},
      {"amplitudes without a rate", "", {"-c", "2", "x.txt"}, 2, "needs --rate"},
      {"bad band", "", {"--band", "5", "x.txt"}, 2, "--band 5: must be F1:F2"},
      {"no file", "", {}, 2, "quarn-psd: no input file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (!c.text.empty()) write_file(dir.at("in.txt"), c.text);
    const RunResult r = psd_run(dir, c.args);
    EXPECT_EQ(r.status, c.status) << describe(r);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << describe(r);
    EXPECT_EQ(r.out, "");
    // Nothing is written for a failed file, nor anything at all on a usage error.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_EQ(e.path().filename().string(), "in.txt");
    }
  }
}

// A long file, read through many refills of the reader's buffer: comments
// and CR LF anywhere, and an error far into it named by its own line.
TEST(EndToEnd, LongFiles) {
  ScratchDir dir;
  const std::vector<double> x = reference::record(60000);
  const std::string plain = text_record(x, 1000.0);
  std::string marked;
  std::size_t line = 0;
  for (std::size_t at = 0, eol; at < plain.size(); at = eol + 1) {
    eol = plain.find('\n', at);
    if (++line % 997 == 0) marked += "# mark\r\n";
    marked += plain.substr(at, eol - at) + "\r\n";
  }
  write_file(dir.at("plain.txt"), plain);
  write_file(dir.at("marked.txt"), marked);
  ASSERT_EQ(psd_run(dir, {"-q", "--nperseg", "64", "-o", "out", "plain.txt", "marked.txt"}).status,
            0);
  EXPECT_EQ(read_file(dir.at("out/marked.psd.csv")), read_file(dir.at("out/plain.psd.csv")));
  std::vector<double> f, p;
  read_csv(read_file(dir.at("out/plain.psd.csv")), f, p);
  EXPECT_LT(reference::worst(p, reference::welch(x, 1000.0L, "hann", 64, 32, "mean")), 1e-9);

  // A line of text far into the data is an error, not a header.
  for (const std::size_t bad : {30001u, 59999u}) {
    std::string broken;
    line = 0;
    for (std::size_t at = 0, eol; at < plain.size(); at = eol + 1) {
      eol = plain.find('\n', at);
      broken += ++line == bad ? std::string("oops 1") : plain.substr(at, eol - at);
      broken += '\n';
    }
    write_file(dir.at("broken.txt"), broken);
    const RunResult r = psd_run(dir, {"broken.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "broken.txt:" + std::to_string(bad) + ": column 1: not a number: \"oops\"\n");
  }
}

// A gap in the times fails the file, before any result of it, with the line,
// the two times and the step; rounded times are not uneven; --rate reads the
// samples at its rate instead, and says that the time column is not read.
TEST(EndToEnd, UnevenTimes) {
  ScratchDir dir;
  std::string uneven, rounded;
  char b[64];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(b, sizeof b, "%.6f %d\n", i < 60 ? i * 1e-3 : 0.01 + i * 1e-3, i % 7);
    uneven += b;
    std::snprintf(b, sizeof b, "%.6f %d\n", i / 48000.0, i % 7);
    rounded += b;
  }
  write_file(dir.at("uneven.txt"), uneven);
  write_file(dir.at("rounded.txt"), rounded);
  const RunResult r = psd_run(dir, {"--nperseg", "32", "uneven.txt", "rounded.txt"});
  EXPECT_EQ(r.status, 1) << describe(r);
  EXPECT_EQ(r.err,
            "uneven.txt:61: the time 0.07 s follows 0.059 s by a step of 0.011 s, 899 % off the "
            "mean step of 0.00110101 s (a gap, or a change of rate): the times must be evenly "
            "spaced to within 1 %; --rate HZ reads the samples at that rate and ignores the time "
            "column\n");
  EXPECT_FALSE(testutil::file_exists(dir.at("uneven.psd.csv")));
  EXPECT_TRUE(testutil::file_exists(dir.at("rounded.psd.csv")));
  EXPECT_EQ(r.out.find("uneven.txt"), std::string::npos) << r.out;

  const RunResult rated = psd_run(dir, {"--nperseg", "32", "--rate", "1000", "uneven.txt"});
  EXPECT_EQ(rated.status, 0) << describe(rated);
  EXPECT_EQ(rated.err, "uneven.txt: column 1 is not read as times: --rate 1000 Hz times the samples\n");
  EXPECT_TRUE(testutil::file_exists(dir.at("uneven.psd.csv")));
}

// Several files at once: summaries in the order given, a failure named and
// counted while the others are still written.
TEST(EndToEnd, Batch) {
  ScratchDir dir;
  std::vector<std::string> args = {"-j", "3", "--band", "100:200", "--nperseg", "100"};
  for (int i = 0; i < 6; ++i) {
    const std::string name = "r" + std::to_string(i) + ".txt";
    write_file(dir.at(name), i == 3 ? "0 1\nbad\n" : text_record(reference::record(500), 1000.0));
    args.push_back(name);
  }
  const RunResult r = psd_run(dir, args);
  EXPECT_EQ(r.status, 1) << describe(r);
  EXPECT_EQ(r.err, "r3.txt:2: column 1: not a number: \"bad\"\n");
  std::istringstream lines(r.out);
  std::string line;
  for (const int i : {0, 1, 2, 4, 5}) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.substr(0, 4), "r" + std::to_string(i) + ".t");
    EXPECT_NE(line.find(": 500 samples, rate 1000 Hz, 9 segments of 100, hann, overlap 0.5 (50 "
                        "samples), df 10 Hz, "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(", rms 100-200 Hz "), std::string::npos) << line;
    EXPECT_TRUE(testutil::file_exists(dir.at("r" + std::to_string(i) + ".psd.csv")));
  }
  EXPECT_FALSE(std::getline(lines, line));
}

// Two inputs whose results would share a name: the second is refused rather
// than silently overwriting the first one's result.
TEST(EndToEnd, InputsWithOneResultName) {
  ScratchDir dir;
  const std::string rec = text_record(reference::record(100), 1000.0);
  write_file(dir.at("a.txt"), rec);
  write_file(dir.at("a.csv"), rec);
  const RunResult r = psd_run(dir, {"-q", "--nperseg", "50", "a.txt", "a.csv"});
  EXPECT_EQ(r.status, 1) << describe(r);
  EXPECT_EQ(r.err, "a.csv: its result a.psd.csv is already that of a.txt: not analysed\n");
}

// The overall rms is the square root of the PSD summed times df: for a sine
// of amplitude A, A / sqrt(2) (a rectangular window catches all of a tone on
// a line); a band around the tone holds all of it, and a band that begins at
// the tone's line holds half of that line's interval, so half its power.
TEST(EndToEnd, RmsOfATone) {
  ScratchDir dir;
  std::vector<double> x(1000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 3.0 * std::sin(2 * M_PI * 50.0 * static_cast<double>(i) / 1000.0);
  write_file(dir.at("tone.txt"), text_record(x, 1000.0));
  const RunResult r = psd_run(dir, {"--window", "rect", "--nperseg", "100", "--band", "45:55",
                                    "--band", "60:500", "--band", "50:100", "tone.txt"});
  ASSERT_EQ(r.status, 0) << describe(r);
  EXPECT_NE(r.out.find(", rms 2.12132, rms 45-55 Hz 2.12132, rms 60-500 Hz "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(", rms 50-100 Hz 1.5"), std::string::npos) << r.out;
}

// A result that cannot be written completely (the file size limit stands for
// a full disk) leaves the earlier result as it was, and no temporary file.
TEST(EndToEnd, FailedWriteKeepsThePreviousResult) {
  ScratchDir dir;
  write_file(dir.at("rec.txt"), text_record(reference::record(70000), 1000.0));
  write_file(dir.at("rec.psd.csv"), "frequency_hz,psd\nearlier result\n");
  const RunResult r = run({"/bin/sh", "-c",
                           "trap '' XFSZ; ulimit -f 16; exec \"$0\" --nperseg 65536 rec.txt",
                           QUARN_PSD_EXE},
                          dir.path(), "", 60);
  EXPECT_EQ(r.status, 1) << describe(r);
  EXPECT_NE(r.err.find("rec.txt: cannot write rec.psd.csv: File too large"), std::string::npos)
      << describe(r);
  EXPECT_EQ(read_file(dir.at("rec.psd.csv")), "frequency_hz,psd\nearlier result\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);

  // The same for quarn's three files with --whole: all earlier ones kept.
  const std::string random = std::string(QUARN_EXAMPLES) + "/random.txt";
  std::filesystem::create_directory(dir.at("random"));
  for (const char* f : {"quarn.out", "fft.out", "psd.out"}) {
    write_file(dir.at(std::string("random/") + f), std::string("earlier ") + f);
  }
  const RunResult w =
      run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" --whole -o . \"$1\"",
           QUARN_PSD_EXE, random},
          dir.path(), "", 60);
  EXPECT_EQ(w.status, 1) << describe(w);
  EXPECT_NE(w.err.find(random + ": cannot write ./random/quarn.out: File too large\n"),
            std::string::npos)
      << describe(w);
  for (const char* f : {"quarn.out", "fft.out", "psd.out"}) {
    EXPECT_EQ(read_file(dir.at(std::string("random/") + f)), std::string("earlier ") + f);
  }
  entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.at("random"))) {
    ++entries;
  }
  EXPECT_EQ(entries, 3u);
}

#if QUARN_PSD_SOUND
// A sound file made here: the rate from the file, the channel picked, the
// samples as stored (doubles, so exactly).
TEST(EndToEnd, SoundFile) {
  ScratchDir dir;
  const std::vector<double> x = reference::record(2000);
  std::vector<double> frames(2 * x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    frames[2 * i] = 0.25;
    frames[2 * i + 1] = x[i] / 64.0;
  }
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  SNDFILE* f = sf_open(dir.at("rec.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
  ASSERT_EQ(sf_writef_double(f, frames.data(), static_cast<sf_count_t>(x.size())),
            static_cast<sf_count_t>(x.size()));
  sf_close(f);

  const RunResult r = psd_run(dir, {"--channel", "2", "--nperseg", "256", "rec.wav"});
  ASSERT_EQ(r.status, 0) << describe(r);
  EXPECT_NE(r.out.find("rec.wav: 2000 samples, rate 8000 Hz, 14 segments of 256"), std::string::npos)
      << r.out;
  std::vector<double> fr, p;
  read_csv(read_file(dir.at("rec.psd.csv")), fr, p);
  std::vector<double> scaled(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) scaled[i] = x[i] / 64.0;
  EXPECT_LT(reference::worst(p, reference::welch(scaled, 8000, "hann", 256, 128, "mean")), 1e-9);

  const RunResult bad = psd_run(dir, {"--channel", "3", "rec.wav"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "rec.wav: no channel 3 (the file has 2)\n");

  // Every channel without --channel, a column each.
  const RunResult all = psd_run(dir, {"--nperseg", "256", "rec.wav"});
  ASSERT_EQ(all.status, 0) << describe(all);
  EXPECT_NE(all.out.find("rec.wav: channel2: 2000 samples"), std::string::npos) << all.out;
  const std::string both = read_file(dir.at("rec.psd.csv"));
  EXPECT_EQ(both.substr(0, both.find('\n')), "frequency_hz,channel1,channel2");
}

// Sound files that cannot be analysed: a sample that is not a finite number,
// and more channels than the memory allows.
TEST(EndToEnd, SoundFileRefusals) {
  ScratchDir dir;
  auto write = [&](const char* name, int channels, double bad) {
    std::vector<double> frames(static_cast<std::size_t>(channels) * 600, 0.5);
    frames[frames.size() / 2] = bad;
    SF_INFO info{};
    info.samplerate = 1000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
    SNDFILE* f = sf_open(dir.at(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_double(f, frames.data(), 600);
    sf_close(f);
  };
  write("nan.wav", 2, std::nan(""));
  write("wide.wav", 300, 0.25);
  const RunResult nan = psd_run(dir, {"--nperseg", "64", "nan.wav"});
  EXPECT_EQ(nan.status, 1) << describe(nan);
  EXPECT_EQ(nan.err, "nan.wav: frame 301, channel 1: a sample that is not a finite number\n");
  const RunResult wide = psd_run(dir, {"--channel", "1", "wide.wav"});
  EXPECT_EQ(wide.status, 1) << describe(wide);
  EXPECT_EQ(wide.err, "wide.wav: 300 channels: more than the 256 a file may have\n");
  EXPECT_FALSE(testutil::file_exists(dir.at("nan.psd.csv")));
}
#endif

#if !defined(QUARN_SANITIZED)
// Out of memory under a limit, with many files at once and long segments: a
// failure of the files concerned, with a message, never an abort. The limits
// are those at which the program's own allocations fail (threads, buffers,
// the room asked for before FFTW plans): FFTW aborts when an allocation of
// its own fails, so a limit that leaves just enough for the plans while other
// threads take the rest can still end there.
TEST(EndToEnd, OutOfMemoryIsAFailure) {
  ScratchDir dir;
  const std::string rec = text_record(reference::record(3000), 1000.0);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(dir.at(name), rec);
  for (const char* limit : {"60000", "100000"}) {
    SCOPED_TRACE(limit);
    const std::string cmd = std::string("ulimit -v ") + limit + "; exec " + QUARN_PSD_EXE +
                            " -q -j 16 --nperseg 1048576 --average median a.txt b.txt c.txt d.txt";
    const RunResult r = run({"/bin/sh", "-c", cmd}, dir.path(), "", 60);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << describe(r);
  }
}
#endif

// --whole writes what quarn writes for the same file and answer, byte for byte.
TEST(EndToEnd, WholeIsQuarnByteForByte) {
  for (const char* example : {"shock.txt", "random.txt"}) {
    for (const bool removal : {false, true}) {
      SCOPED_TRACE(std::string(example) + (removal ? " with mean removal" : ""));
      ScratchDir dir;
      const std::string input = std::string(QUARN_EXAMPLES) + "/" + example;
      const RunResult q = run({QUARN_EXE}, dir.path(), input + "\n" + (removal ? "1\n" : "2\n"), 60);
      ASSERT_EQ(q.status, 0) << describe(q);
      std::vector<std::string> args = {"--whole", "-o", "res", input};
      if (removal) args.insert(args.begin(), "--mean-removal");
      const RunResult r = psd_run(dir, args);
      ASSERT_EQ(r.status, 0) << describe(r);
      // quarn's diagnostics, without its name before each line.
      std::string notes = q.err;
      for (std::size_t at; (at = notes.find("quarn: ")) != std::string::npos;) notes.erase(at, 7);
      EXPECT_EQ(r.err, notes);
      EXPECT_NE(r.err, "");
      const std::string name = std::string(example).substr(0, std::string(example).size() - 4);
      for (const char* out : {"quarn.out", "fft.out", "psd.out"}) {
        const std::string want = read_file(dir.at(out));
        ASSERT_GT(want.size(), 1000u);
        EXPECT_TRUE(read_file(dir.at("res/" + name + "/" + out)) == want) << out;
      }
    }
  }
}

TEST(EndToEnd, WholeRefusesWhatQuarnCannotAnalyse) {
  ScratchDir dir;
  write_file(dir.at("head.txt"), "time accel\n0 1\n1 2\n");
  const RunResult r = psd_run(dir, {"--whole", "head.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "head.txt:1:1: reading stopped at \"time accel\": a word on line 1: header lines are "
            "not allowed.\n"
            "head.txt: 0 complete records were read before it; nothing after it is read.\n"
            "head.txt: nothing was analysed: 0 records were read, and a spectrum needs at least "
            "two.\n");
  EXPECT_FALSE(testutil::file_exists(dir.at("head/psd.out")));
}

// The estimate against the reference implementation of the method in scipy,
// on a generated record, when scipy is at hand.
TEST(EndToEnd, AgreesWithScipy) {
  if (std::system("/usr/bin/python3 -c 'import scipy.signal, numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no scipy for /usr/bin/python3";
  }
  struct Case {
    std::vector<std::string> args;
    const char* call;
  };
  const Case cases[] = {
      {{}, "window='hann', nperseg=4096, noverlap=2048, detrend='constant'"},
      {{"--nperseg", "1001", "--window", "flattop", "--overlap", "0.3", "--detrend", "linear"},
       "window='flattop', nperseg=1001, noverlap=300, detrend='linear'"},
      {{"--nperseg", "512", "--window", "hamming", "--overlap", "0", "--detrend", "none"},
       "window='hamming', nperseg=512, noverlap=0, detrend=False"},
  };
  ScratchDir dir;
  write_file(dir.at("rec.txt"), text_record(reference::record(30000), 2048.0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::vector<std::string> args = c.args;
    args.push_back("rec.txt");
    ASSERT_EQ(psd_run(dir, args).status, 0);
    const std::string script =
        "import numpy as np, scipy.signal as s\n"
        "d = np.loadtxt('rec.txt'); t = d[:, 0]; x = d[:, 1]\n"
        "fs = (len(t) - 1) / (t[-1] - t[0])\n"
        "f, p = s.welch(x, fs, " + std::string(c.call) + ", return_onesided=True, "
        "scaling='density', average='mean')\n"
        "r = np.loadtxt('rec.psd.csv', delimiter=',', skiprows=1)\n"
        "m = p > 1e-12 * p.max()\n"
        "assert r.shape == (len(f), 2), r.shape\n"
        "print(max(np.max(np.abs(r[m, 1] / p[m] - 1)), np.max(np.abs(r[1:, 0] / f[1:] - 1))))\n";
    write_file(dir.at("check.py"), script);
    const RunResult py = run({"/usr/bin/python3", "check.py"}, dir.path(), "", 120);
    ASSERT_EQ(py.status, 0) << describe(py);
    EXPECT_LT(std::stod(py.out), 1e-9) << py.out;
  }
}

}  // namespace
