// Bad input of every kind, run through the real program: hostile bytes in the
// time history, odd names typed at the prompt, standard input that ends or
// carries binary, and result files that cannot be created or written. Every
// row runs in a fresh directory and checks the whole console dialogue, the
// exit status, the files the run leaves, and that nothing else in the
// directory changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <utility>
#include <vector>

#include "testutil.h"

namespace {

using testutil::kAny;
using testutil::line;
using testutil::describe;
using testutil::Matches;
using testutil::RunResult;
using testutil::TempDir;
using testutil::visible;
namespace say = testutil::say;

// The status of a run refused before any analysis, as of any failed run.
constexpr int kRefused = 255;

// Long enough for a 50 MB number read twice under the sanitizers.
constexpr int kHeavyTimeoutMs = 120000;

// ---------------------------------------------------------------------------
// The directory before and after a run.

// Every entry under the directory, recursively, with what it is: a regular
// file by size and modification time, a link by its target, a directory, a
// FIFO. Links are not followed.
std::map<std::string, std::string> listing(const TempDir& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().string().substr(dir.path().size() + 1);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(e.path(), ec);
    if (ec || !fs::exists(st)) {
      all[name] = "<gone>";
    } else if (fs::is_symlink(st)) {
      all[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (fs::is_directory(st)) {
      all[name] = "directory";
    } else if (fs::is_fifo(st)) {
      all[name] = "fifo";
    } else {
      all[name] = "file of " + std::to_string(fs::file_size(e.path(), ec)) + " bytes, modified " +
                  std::to_string(fs::last_write_time(e.path(), ec).time_since_epoch().count()) +
                  ", " + std::to_string(fs::hard_link_count(e.path(), ec)) + " link(s)";
    }
  }
  return all;
}

// One run of the program against one kind of bad input.
struct Row {
  std::string what;
  std::function<void(const TempDir&)> make;  // what the directory holds before
  std::string typed;                         // standard input
  std::string dialogue;                      // all of standard output (kAny fields)
  int status;
  // The regular files the run leaves, by name, with their bytes. Every other
  // entry of the directory must be exactly as it was before the run.
  std::map<std::string, std::string> outputs;
  int timeout_ms = 10000;
  std::string err_has = {};  // text standard error must hold, when not empty
};

void run_row(const Row& row) {
  SCOPED_TRACE(row.what);
  TempDir dir;
  row.make(dir);
  if (::testing::Test::HasFatalFailure()) return;
  const auto before = listing(dir);

  const RunResult r = testutil::run_quarn(dir.path(), row.typed, row.timeout_ms);
  EXPECT_FALSE(r.timed_out) << describe(r);
  EXPECT_EQ(r.signal, 0) << describe(r);
  EXPECT_EQ(r.status, row.status) << describe(r);
  // Diagnostics only, whole lines of plain text: whatever the input held, no
  // byte of it reaches the terminal raw.
  for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
    ASSERT_EQ(r.err.compare(at, 7, "quarn: "), 0) << visible(r.err);
    ASSERT_NE(r.err.find('\n', at), std::string::npos) << visible(r.err);
  }
  for (const char c : r.err) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << visible(r.err);
  }
  EXPECT_TRUE(Matches(r.out, row.dialogue));
  if (!row.err_has.empty()) {
    EXPECT_NE(r.err.find(row.err_has), std::string::npos) << r.err;
  }

  auto after = listing(dir);
  for (const auto& [name, bytes] : row.outputs) {
    std::error_code ec;
    const bool regular =
        std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.at(name), ec));
    EXPECT_TRUE(regular) << name << " is not a regular file after the run";
    if (regular) {
      EXPECT_EQ(visible(dir.read(name)), visible(bytes)) << name;
    }
    after.erase(name);
  }
  auto unchanged = before;
  for (const auto& out : row.outputs) unchanged.erase(out.first);
  EXPECT_EQ(after, unchanged) << "entries other than the results changed";
}

// Writes a file as runs of repeated text, a megabyte at a time at most, so that
// the large inputs cost a few writes and no copy of their own size.
void write_runs(const TempDir& dir, const std::string& name,
                const std::vector<std::pair<std::string, std::size_t>>& runs) {
  std::ofstream f(dir.at(name), std::ios::binary | std::ios::trunc);
  for (const auto& [text, times] : runs) {
    if (text.size() == 1) {
      const std::string chunk(std::size_t{1} << 20, text[0]);
      for (std::size_t left = times; left > 0;) {
        const std::size_t n = left < chunk.size() ? left : chunk.size();
        f.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
    } else {
      for (std::size_t i = 0; i < times; ++i) {
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
      }
    }
  }
  ASSERT_TRUE(f.good()) << "cannot write " << dir.at(name);
}

// `n` bytes from a generator whose output the standard fixes, so the same
// bytes on every platform.
std::string random_bytes(std::uint32_t seed, std::size_t n) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Writes a file at a relative path, making its directories.
void make_path(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const auto slash = name.rfind('/');
  if (slash != std::string::npos) std::filesystem::create_directories(dir.at(name.substr(0, slash)));
  dir.write(name, bytes);
}

// A make step that writes one input file.
std::function<void(const TempDir&)> input(const std::string& name, const std::string& bytes) {
  return [name, bytes](const TempDir& d) { make_path(d, name, bytes); };
}

// ---------------------------------------------------------------------------
// Expected dialogues and files.

using testutil::kRamp;
using testutil::ramp_dialogue;
using testutil::ramp_files;

// A run that kept two records: the summary, TF, and the one line of each file.
struct Two {
  say::Summary summary;
  std::string tf;
  std::string freq, fft, psd, esd;
};

std::string two_dialogue(const Two& t) {
  return say::banner() + say::reports("in.txt") + say::reading() + say::samples_used(2) +
         say::summary(t.summary) + say::mean_prompt() + say::answered(false) +
         say::reorder_line(1, 1, 2) + say::ctfourier(2, 1) + say::tf(t.tf) + say::written() +
         say::closing();
}

std::map<std::string, std::string> two_files(const Two& t) {
  return {{"fft.out", line(t.freq, t.fft)},
          {"psd.out", line(t.freq, t.psd)},
          {"quarn.out", line(t.freq, t.esd)}};
}

// Times 0 and 1, amplitudes 1 and 3: what a record reads as when its odd
// number converts to exactly the value written beside it.
const Two kOneThree = {{2, "1", "1.000000e+000", "0", "1", "2", "1", "2.236", "41", "1"},
                       "2", "0.000000e+000", "2.000000e+000", "4.000000e+000",
                       "8.000000e+000"};
// Times 0 and 1, amplitudes 1 and 0.
const Two kOneZero = {{2, "1", "1.000000e+000", "0", "1", "0.5", "0.5", "0.7071", "8", "1"},
                      "2", "0.000000e+000", "5.000000e-001", "2.500000e-001",
                      "5.000000e-001"};

Row two_row(std::string what, std::function<void(const TempDir&)> make, const Two& t,
            int timeout_ms = 10000) {
  return {std::move(what), std::move(make), "in.txt\n2\n", two_dialogue(t), 0, two_files(t),
          timeout_ms};
}
Row two_row(std::string what, const std::string& bytes, const Two& t) {
  return two_row(std::move(what), input("in.txt", bytes), t);
}

// A run whose record is too short for statistics: m = 1 and three empty files.
// `kept` is what the second pass kept: 0 after "fscanf error", else 1.
std::string short_dialogue(bool fscanf_error, long kept) {
  return say::banner() + say::reports("in.txt") + say::reading() +
         (fscanf_error ? say::fscanf_error() : "") + say::samples_used(1) + say::dt_error() +
         say::mean_prompt() + say::answered(false) + say::reorder_line(0, 0, kept) +
         say::ctfourier(1, 0) + say::tf("0") + say::written() + say::closing();
}

const std::map<std::string, std::string> kEmptyResults = {
    {"fft.out", ""}, {"psd.out", ""}, {"quarn.out", ""}};

Row short_row(std::string what, std::function<void(const TempDir&)> make, bool fscanf_error,
              long kept) {
  // Fewer than two samples kept: no spectrum, and the status says so.
  return {std::move(what), std::move(make), "in.txt\n2\n", short_dialogue(fscanf_error, kept),
          255, kEmptyResults};
}

// The input could not be opened: the outputs are created (and so emptied)
// all the same, nothing is analysed.
std::string unreadable_dialogue(const std::string& name) {
  return say::banner() + say::failed(name) + say::opened("quarn.out") + say::opened("fft.out") +
         say::opened("psd.out") + say::input_unreadable() + say::closing();
}

// ---------------------------------------------------------------------------
// The time history.

TEST(RobustInput, HostileFileContents) {
  const std::string inf = "1.#INF00e+000";
  const std::string zero = "0.000000e+000";
  const std::vector<Row> rows = {
      short_row("random bytes: the first word is no number",
                input("in.txt", random_bytes(1, 1 << 16)), true, 0),
      two_row("records, then random bytes: reading stops at them",
              "0 1\n1 3\n" + random_bytes(2, 1 << 16), kOneThree),
      two_row("a NUL byte ends the reading like any other text",
              std::string("0 1\n0.1 2\n\0 3\n0.3 4\n", 20),
              {{2, "0.1", "1.000000e+001", "0", "0.1", "1.5", "0.5", "1.581", "136", "10"},
               "0.2", zero, "1.500000e+000", "2.250000e-001", "4.500000e-002"}),
      short_row("UTF-16 with its byte order mark: the first byte is no number",
                input("in.txt", std::string("\xff\xfe" "0\0 \0" "1\0\n\0" "1\0 \0" "3\0\n\0",
                                            18)),
                true, 0),
      two_row("a 50 MB number: 0.333... as the second time, read whole by both passes",
              [](const TempDir& d) {
                write_runs(d, "in.txt", {{"0 1\n0.", 1}, {"3", 50'000'000}, {" 3\n", 1}});
              },
              {{2, "0.33333", "3.000000e+000", "0", "0.333333", "2", "1", "2.236", "41", "3"},
               "0.6667", zero, "2.000000e+000", "1.333333e+000", "8.888889e-001"},
              kHeavyTimeoutMs),
      two_row("a 20 MB line of blanks between two records",
              [](const TempDir& d) {
                write_runs(d, "in.txt", {{"0 1\n", 1}, {" ", 20'000'000}, {"\n0.5 3\n", 1}});
              },
              {{2, "0.5", "2.000000e+000", "0", "0.5", "2", "1", "2.236", "41", "2"},
               "1", zero, "2.000000e+000", "2.000000e+000", "2.000000e+000"},
              kHeavyTimeoutMs),

      // Long runs of digits that must be taken whole and converted exactly:
      // each of these is the 1 or the 3 of kOneThree.
      two_row("a time of 1 and 100,000 zeros, scaled back by e-100000",
              "0 1\n1" + std::string(100'000, '0') + "e-100000 3\n", kOneThree),
      two_row("an amplitude of 100,000 zeros after the point, scaled back by e100001",
              "0 1\n1 0." + std::string(100'000, '0') + "3e100001\n", kOneThree),
      two_row("an exponent of 1,000,000 digits that are zeros: 3e0",
              "0 1\n1 3e" + std::string(1'000'000, '0') + "\n", kOneThree),
      // ... and runs whose value is out of reach.
      two_row("0.000...0001 with 100,000 zeros underflows to an amplitude of 0",
              "0 1\n1 0." + std::string(100'000, '0') + "1\n", kOneZero),
      two_row("an exponent of 1,000,000 nines, negative: an amplitude of 0",
              "0 1\n1 1e-" + std::string(1'000'000, '9') + "\n", kOneZero),
      two_row("1e999999999 as a time is infinite: sr and df are 0",
              "0 1\n1e999999999 3\n",
              {{2, kAny, "0.000000e+000", "0", kAny, "2", "1", "2.236", "41", "0"},
               kAny, zero, "2.000000e+000", inf, inf}),

      // The edges of the two number types.
      two_row("the largest double as a time: sr and df denormal, TF infinite",
              "0 1\n1.7976931348623157e308 3\n",
              {{2, "1.7977e+308", "5.562685e-309", "0", "1.79769e+308", "2", "1", "2.236", "41",
                "5.563e-309"},
               kAny, zero, "2.000000e+000", inf, inf}),
      two_row("the smallest denormal double as a time: sr and df infinite",
              "0 1\n4.9e-324 3\n",
              {{2, "4.9407e-324", inf, "0", "4.94066e-324", "2", "1", "2.236", "41", kAny},
               "9.881e-324", "-1.#IND00e+000", "2.000000e+000", zero, zero}),
      two_row("3.4028235e38 as an amplitude is the largest float",
              "0 0\n1 3.4028235e38\n",
              {{2, "1", "1.000000e+000", "0", "1", "1.701e+038", "1.701e+038", "2.406e+038",
                "8", "1"},
               "2", zero, "1.701412e+038", "2.894802e+076", "5.789604e+076"}),
      two_row("3.5e38 as an amplitude overflows the float to infinity",
              "0 0\n1 3.5e38\n",
              {{2, "1", "1.000000e+000", "0", "1", kAny, kAny, kAny, kAny, "1"},
               "2", zero, inf, inf, inf}),
      two_row("1e-46 as an amplitude is below the smallest float: 0",
              "0 1\n1 1e-46\n", kOneZero),

      // A file cut short. The amplitude that was being written reads as none
      // at all, so its record keeps a zero amplitude; a cut time drops its
      // record.
      two_row("the file ends in the middle of an amplitude's exponent",
              "0 1\n0.5 2.5e",
              {{2, "0.5", "2.000000e+000", "0", "0.5", "0.5", "0.5", "0.7071", "8", "2"},
               "1", zero, "5.000000e-001", "1.250000e-001", "1.250000e-001"}),
      two_row("the file ends on an amplitude's exponent sign",
              "0 1\n0.5 2.5e-",
              {{2, "0.5", "2.000000e+000", "0", "0.5", "0.5", "0.5", "0.7071", "8", "2"},
               "1", zero, "5.000000e-001", "1.250000e-001", "1.250000e-001"}),
      short_row("the file ends on a time's exponent sign: one record",
                input("in.txt", "0 1\n0.5e+"), false, 1),
  };
  for (const Row& row : rows) run_row(row);
}

// ---------------------------------------------------------------------------
// The name typed at the first prompt.

TEST(RobustInput, Names) {
  // One component longer than the file system takes (255): the open fails.
  const std::string n259(259, 'n');
  // A 259-character path: two directories of 100 characters and a
  // 57-character file name, each part within the file system's 255.
  const std::string n259path =
      std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(56, 'c') + "1";
  const std::string umlaut = "zeitverlauf-\xc3\xa4.txt";  // UTF-8
  const std::string latin1 = "zeitverlauf-\xe4.txt";      // the same name in Latin-1
  const std::vector<Row> rows = {
      {"a directory",
       [](const TempDir& d) { ASSERT_TRUE(std::filesystem::create_directory(d.at("in.txt"))); },
       "in.txt\n2\n", unreadable_dialogue("in.txt"), kRefused, kEmptyResults},
#if !defined(_WIN32)
      {"a FIFO with no writer is refused at once, not waited on",
       [](const TempDir& d) { ASSERT_EQ(mkfifo(d.at("in.txt").c_str(), 0644), 0); },
       "in.txt\n2\n", unreadable_dialogue("in.txt"), kRefused, kEmptyResults, 5000},
      {"a device that never ends", [](const TempDir&) {}, "/dev/zero\n2\n",
       unreadable_dialogue("/dev/zero"), kRefused, kEmptyResults, 5000},
#else
      {"a device", [](const TempDir&) {}, "NUL\n2\n", unreadable_dialogue("NUL"), kRefused,
       kEmptyResults, 5000},
#endif
      {"no such file: the results of an earlier run are emptied, nothing else is touched",
       [](const TempDir& d) {
         d.write("keep.txt", kRamp);
         for (const char* out : {"quarn.out", "fft.out", "psd.out"}) d.write(out, "old\r\n");
       },
       "nothere.txt\n1\n", unreadable_dialogue("nothere.txt"), kRefused, kEmptyResults},
      {"259 characters fit the slot; no such file", [](const TempDir&) {}, n259 + "\n2\n",
       unreadable_dialogue(n259), kRefused, kEmptyResults},
      {"259 characters naming a file: read as any other", input(n259path, kRamp),
       n259path + "\n2\n", ramp_dialogue(n259path, false), 0, ramp_files(false)},
      // Refused before anything is opened: no result file appears.
      {"260 characters", [](const TempDir&) {}, std::string(260, 'n') + "\n2\n",
       say::banner() + say::name_too_long() + say::closing(), kRefused, {}},
      // Cut to 259 it would name the file and leave "1" for the next prompt.
      {"260 characters, a file's name and one more: old results kept",
       [&n259path](const TempDir& d) {
         make_path(d, n259path, kRamp);
         d.write("quarn.out", "old\r\n");
       },
       n259path + "1\n", say::banner() + say::name_too_long() + say::closing(), kRefused, {}},
      {"5,000 characters", [](const TempDir&) {}, std::string(5000, 'n') + "\n2\n",
       say::banner() + say::name_too_long() + say::closing(), kRefused, {}},
      {"a UTF-8 name", input(umlaut, kRamp), umlaut + "\n2\n", ramp_dialogue(umlaut, false), 0,
       ramp_files(false)},
      {"a Latin-1 name, its raw bytes", input(latin1, kRamp), latin1 + "\n2\n",
       ramp_dialogue(latin1, false), 0, ramp_files(false)},
      // In double quotes: the name inside them, blanks and all.
      {"a quoted name with blanks", input("my shock.txt", kRamp), "\"my shock.txt\"\n2\n",
       ramp_dialogue("my shock.txt", false), 0, ramp_files(false)},
      {"a quoted name, the answer after it on the line", input("in.txt", kRamp),
       "  \"in.txt\" 1\n", ramp_dialogue("in.txt", true), 0, ramp_files(true)},
      {"a quoted path with blanks in a folder's name", input("a b/c  d.txt", kRamp),
       "\"a b/c  d.txt\"\n2\n", ramp_dialogue("a b/c  d.txt", false), 0, ramp_files(false)},
      {"a quoted name of no file", [](const TempDir&) {}, "\"no such.txt\"\n2\n",
       unreadable_dialogue("no such.txt"), kRefused, kEmptyResults},
      {"a quote that its line does not close: nothing opened", input("my shock.txt", kRamp),
       "\"my shock.txt\n2\n", say::banner() + say::unclosed_quote() + say::closing(), kRefused,
       {}},
      {"260 characters in quotes", [](const TempDir&) {},
       "\"" + std::string(260, 'n') + "\"\n2\n",
       say::banner() + say::name_too_long() + say::closing(), kRefused, {}},
  };
  for (const Row& row : rows) run_row(row);
}

// ---------------------------------------------------------------------------
// Standard input: ended early, or binary.

TEST(RobustInput, StandardInput) {
  const auto ramp = input("in.txt", kRamp);
  const std::vector<Row> rows = {
      {"closed at the first prompt: an empty name", ramp, "", unreadable_dialogue(""), kRefused,
       kEmptyResults},
      {"only blank lines: an empty name", ramp, "\n  \n", unreadable_dialogue(""), kRefused,
       kEmptyResults},
      {"closed after the name, at the second prompt: no mean removal", ramp, "in.txt",
       ramp_dialogue("in.txt", false), 0, ramp_files(false)},
      {"binary at the first prompt, 0xFF first: the name ends at the NUL", ramp,
       std::string("\xff\xfe\0\x01 1\n", 7), unreadable_dialogue("\xff\xfe"), kRefused,
       kEmptyResults},
      // The name cannot hold a NUL: what stands before it is the name, and the
      // report says which file that opened.
      {"a NUL inside the typed name", ramp, std::string("in.txt\0junk\n1\n", 14),
       ramp_dialogue("in.txt", true), 0, ramp_files(true)},
      {"NUL and 0xFF at the second prompt: not a number, no new prompt", ramp,
       std::string("in.txt\n\0\xff" "1\n1\n", 12), ramp_dialogue("in.txt", false), 0,
       ramp_files(false)},
      {"0xFF alone at the second prompt", ramp, "in.txt\n\xff\n1\n",
       ramp_dialogue("in.txt", false), 0, ramp_files(false)},
      {"binary after the digits of the answer: still 1", ramp,
       std::string("in.txt\n1\0\xff\n", 11), ramp_dialogue("in.txt", true), 0,
       ramp_files(true)},
  };
  for (const Row& row : rows) run_row(row);
}

// ---------------------------------------------------------------------------
// The result files.

// The input is one of the results, by name, by another spelling or by a link:
// refused before any file is opened, every byte kept.
TEST(RobustOutput, InputIsAnOutput) {
  struct Case {
    const char* what;
    const char* typed;
    const char* output;
    void (*make)(const TempDir&);
  };
  const Case kCases[] = {
      {"quarn.out by name", "quarn.out", "quarn.out",
       [](const TempDir& d) { d.write("quarn.out", kRamp); }},
      {"fft.out by name", "fft.out", "fft.out",
       [](const TempDir& d) { d.write("fft.out", kRamp); }},
      {"psd.out by name", "psd.out", "psd.out",
       [](const TempDir& d) { d.write("psd.out", kRamp); }},
      {"quarn.out spelled ./quarn.out", "./quarn.out", "quarn.out",
       [](const TempDir& d) { d.write("quarn.out", kRamp); }},
#if !defined(_WIN32)  // symbolic links need a privilege there
      {"a symbolic link to quarn.out", "link.txt", "quarn.out",
       [](const TempDir& d) {
         d.write("quarn.out", kRamp);
         ASSERT_EQ(symlink("quarn.out", d.at("link.txt").c_str()), 0);
       }},
      {"a symbolic link to psd.out", "link.txt", "psd.out",
       [](const TempDir& d) {
         d.write("psd.out", kRamp);
         ASSERT_EQ(symlink("psd.out", d.at("link.txt").c_str()), 0);
       }},
      {"a symbolic link to fft.out", "link.txt", "fft.out",
       [](const TempDir& d) {
         d.write("fft.out", kRamp);
         ASSERT_EQ(symlink("fft.out", d.at("link.txt").c_str()), 0);
       }},
#endif
      {"a hard link to psd.out", "hard.txt", "psd.out",
       [](const TempDir& d) {
         d.write("psd.out", kRamp);
         std::filesystem::create_hard_link(d.at("psd.out"), d.at("hard.txt"));
       }},
      {"a hard link to quarn.out", "hard.txt", "quarn.out",
       [](const TempDir& d) {
         d.write("quarn.out", kRamp);
         std::filesystem::create_hard_link(d.at("quarn.out"), d.at("hard.txt"));
       }},
      {"a hard link to fft.out", "hard.txt", "fft.out",
       [](const TempDir& d) {
         d.write("fft.out", kRamp);
         std::filesystem::create_hard_link(d.at("fft.out"), d.at("hard.txt"));
       }},
      // The other way round: a result name left pointing at the input.
#if !defined(_WIN32)
      {"quarn.out is a symbolic link to the input", "in.txt", "quarn.out",
       [](const TempDir& d) {
         d.write("in.txt", kRamp);
         ASSERT_EQ(symlink("in.txt", d.at("quarn.out").c_str()), 0);
       }},
#endif
      {"psd.out is a hard link to the input", "in.txt", "psd.out",
       [](const TempDir& d) {
         d.write("in.txt", kRamp);
         std::filesystem::create_hard_link(d.at("in.txt"), d.at("psd.out"));
       }},
  };
  for (const Case& c : kCases) {
    run_row({c.what,
             [&c](const TempDir& d) {
               c.make(d);
               // Old results in the other names must survive the refusal too.
               for (const char* out : {"quarn.out", "fft.out", "psd.out"}) {
                 if (!d.exists(out)) d.write(out, "old results\r\n");
               }
             },
             std::string(c.typed) + "\n1\n",
             say::banner() + say::input_is_output(c.typed, c.output) + say::closing(), kRefused, {}});
  }
}

TEST(RobustOutput, CannotBeCreated) {
  // A directory in the way; the directory and what it holds stay as they are.
  std::vector<Row> rows;
  for (const char* blocked : {"quarn.out", "fft.out", "psd.out"}) {
    const std::string name = blocked;
    std::string reports = say::opened("in.txt");
    std::map<std::string, std::string> outputs;
    for (const char* out : {"quarn.out", "fft.out", "psd.out"}) {
      if (name == out) {
        reports += say::failed(out);
      } else {
        reports += say::opened(out);
        outputs[out] = "";
      }
    }
    rows.push_back({"a directory named " + name,
                    [name](const TempDir& d) {
                      d.write("in.txt", kRamp);
                      ASSERT_TRUE(std::filesystem::create_directory(d.at(name)));
                      d.write(name + "/inside.txt", "untouched");
                    },
                    "in.txt\n1\n",
                    say::banner() + reports + say::output_uncreatable() + say::closing(), kRefused,
                    outputs});
  }
  for (const Row& row : rows) run_row(row);
}

// A link at a result name: the file it leads to, or the file's other name,
// is never emptied or written. Its report line says it failed, standard error
// says why, nothing is analysed; the two other results are created empty.
TEST(RobustOutput, LinkAtAResultName) {
  struct Case {
    const char* what;
    void (*make)(const TempDir&, const std::string& name);
    const char* why;  // what standard error says
  };
  const Case kCases[] = {
#if !defined(_WIN32)  // symbolic links need a privilege there
      {"a symbolic link to another file",
       [](const TempDir& d, const std::string& name) {
         d.write("victim.txt", "another program's data\n");
         ASSERT_EQ(symlink("victim.txt", d.at(name).c_str()), 0);
       },
       "is a symbolic link"},
      {"a symbolic link to a file not there yet, which must not be created",
       [](const TempDir& d, const std::string& name) {
         ASSERT_EQ(symlink("planted.txt", d.at(name).c_str()), 0);
       },
       "is a symbolic link"},
      {"a symbolic link to the full device",
       [](const TempDir& d, const std::string& name) {
         ASSERT_EQ(symlink("/dev/full", d.at(name).c_str()), 0);
       },
       "is a symbolic link"},
#endif
      {"a hard link: the second name of another file",
       [](const TempDir& d, const std::string& name) {
         d.write("victim.txt", "another program's data\n");
         std::filesystem::create_hard_link(d.at("victim.txt"), d.at(name));
       },
       "has a second name (a hard link)"},
  };
  for (const Case& c : kCases) {
    for (const std::string name : {"quarn.out", "fft.out", "psd.out"}) {
      std::string reports = say::opened("in.txt");
      std::map<std::string, std::string> outputs;
      for (const std::string out : {"quarn.out", "fft.out", "psd.out"}) {
        reports += out == name ? say::failed(out) : say::opened(out);
        if (out != name) outputs[out] = "";
      }
      Row row{name + " is " + c.what,
              [&c, name](const TempDir& d) {
                d.write("in.txt", kRamp);
                c.make(d, name);
              },
              "in.txt\n1\n",
              say::banner() + reports + say::output_uncreatable() + say::closing(),
              kRefused,
              outputs};
      row.err_has = "quarn: " + name + " " + c.why;
      run_row(row);
    }
  }
}

// Earlier results, longer than the new ones, are replaced whole: the files
// are emptied after they are opened, not by the opening.
TEST(RobustOutput, EarlierResultsReplaced) {
  run_row({"longer results of an earlier run in the three names",
           [](const TempDir& d) {
             d.write("in.txt", kRamp);
             const std::string old(100000, 'x');
             for (const char* out : {"quarn.out", "fft.out", "psd.out"}) d.write(out, old);
           },
           "in.txt\n2\n", ramp_dialogue("in.txt", false), 0, ramp_files(false)});
}

#if !defined(_WIN32)  // the file-size limit
// A run under a file-size limit (ulimit -f, in blocks of the shell's) with no
// terminal: the program's status, standard output and standard error.
RunResult run_limited(const TempDir& dir, int blocks, const std::string& typed) {
  return testutil::run_program(
      {"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\"", QUARN_EXE},
      dir.path(), typed);
}

// The dialogue of a complete run, with each result file named as not written
// before the closing prompt.
std::string not_written_dialogue(const std::string& full_dialogue) {
  const std::string closing = say::closing();
  return full_dialogue.substr(0, full_dialogue.size() - closing.size()) +
         say::not_written("quarn.out") + say::not_written("fft.out") +
         say::not_written("psd.out") + closing;
}

// Writes that fail: the run is analysed and told as usual, every result file
// is named as not written, on the console and, with the reason, on standard
// error, and the status is -1 (255). The limit's signal must not end the run.
TEST(RobustOutput, FileSizeLimit) {
  {
    SCOPED_TRACE("no byte may be written: the writes fail at the close");
    TempDir dir;
    dir.write("in.txt", kRamp);
    const RunResult r = run_limited(dir, 0, "in.txt\n2\n");
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.status, 255) << describe(r);
    EXPECT_EQ(r.out, not_written_dialogue(ramp_dialogue("in.txt", false)));
    for (const char* out : {"quarn.out", "fft.out", "psd.out"}) {
      EXPECT_NE(r.err.find(std::string("quarn: ") + out +
                           " could not be written completely (File too large)"),
                std::string::npos)
          << r.err;
    }
  }
  {
    // 16384 records give 8192 lines, 278,528 bytes a file: more than the
    // limit and more than any output buffer holds, so the limit is reached
    // while the spectra are still being written, not only at the close.
    SCOPED_TRACE("the limit is reached part way through");
    std::string data;
    for (int i = 0; i < 16384; ++i) data += std::to_string(i) + ((i % 4) < 2 ? " 2\n" : " 0\n");
    TempDir reference;
    reference.write("in.txt", data);
    const RunResult clean = testutil::run_quarn(reference.path(), "in.txt\n2\n");
    ASSERT_EQ(clean.status, 0) << describe(clean);
    ASSERT_EQ(reference.size("fft.out"), 8192 * 34);

    TempDir dir;
    dir.write("in.txt", data);
    const RunResult r = run_limited(dir, 100, "in.txt\n2\n");
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.status, 255) << describe(r);
    EXPECT_EQ(r.out, not_written_dialogue(clean.out));
    for (const char* out : {"quarn.out", "fft.out", "psd.out"}) {
      SCOPED_TRACE(out);
      EXPECT_NE(r.err.find(std::string("quarn: ") + out +
                           " could not be written completely (File too large)"),
                std::string::npos)
          << r.err;
      // As much as the limit let through (100 blocks of 512 or 1024 bytes),
      // and that much of the complete file.
      const std::string part = dir.read(out);
      EXPECT_TRUE(part.size() == 51200 || part.size() == 102400) << part.size();
      EXPECT_EQ(part, reference.read(out).substr(0, part.size()));
    }
  }
}

#endif

}  // namespace
