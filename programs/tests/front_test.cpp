// What every tool shares, run through each of them: the same command-line
// mistake gives the same status and the same words from quarn-psd, quarn-srs,
// quarn-frf and quarn-plot.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testutil.h"

namespace {

using testutil::RunResult;
using testutil::TempDir;

// One tool under test: the name its messages must begin with, the path of its executable, and the
// arguments that point it at its input.
struct Program {
  // Expected as the "PROGRAM: " prefix of every error, inside the --help hint, and at the start of
  // the --version line.
  const char* name;
  // Placed first in the argument list by run, and quoted into a shell command when standard output
  // is sent to /dev/full.
  const char* exe;
  // Arguments that make a run of this program need an input file `in.csv`
  // (a record for the analyses, a PSD and a profile for the pictures).
  std::vector<std::string> with_input;
};

// The order is relied on: the tests take kPrograms[2] as quarn-frf and kPrograms[3] as quarn-plot,
// so reordering sends their cases to the wrong tool. quarn-plot's input is the PSD file, and it is
// the last argument, which NamesAreEscapedAlike overwrites.
const Program kPrograms[] = {
    {"quarn-psd", QUARN_PSD_EXE, {"in.csv"}},
    {"quarn-srs", QUARN_SRS_EXE, {"in.csv"}},
    {"quarn-frf", QUARN_FRF_EXE, {"in.csv"}},
    {"quarn-plot", QUARN_PLOT_EXE, {"--profile", "profile.txt", "in.psd.csv"}},
};

// Writes every file that any program's with_input names, so that a run fails only for the mistake
// its case makes, never for a missing input.
void lay_out(const TempDir& dir) {
  // A header of three names: the time column and two channels, enough for quarn-frf, which reads
  // two channels.
  std::string record = "t,a,b\n";
  for (int i = 0; i < 64; ++i) {
    // std::to_string gives six decimals, so i = 5 becomes "0.005000"; the channels cycle through
    // 0..2 and 0..4 so that neither is constant.
    record += std::to_string(i * 0.001) + "," + std::to_string(i % 3) + "," + std::to_string(i % 5) + "\n";
  }
  dir.write("in.csv", record);
  // A PSD flat at 0.01 from 20 to 2000 Hz, the same level and span as the profile written on the
  // next line.
  dir.write("in.psd.csv", "frequency_hz,psd\n20,0.01\n100,0.01\n2000,0.01\n");
  dir.write("profile.txt", "20 0.01\n2000 0.01\n");
}

// Text as UTF-16LE bytes, with a byte-order mark unless bom is false: what a
// spreadsheet's "Unicode text" export writes (the compiler encodes the u"").
std::string utf16le(std::u16string_view text, bool bom = true) {
  // FF FE is the UTF-16LE byte-order mark, the bytes a reader looks for to tell the encoding.
  std::string out = bom ? "\xFF\xFE" : "";
  for (const char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// args is taken by value, so inserting the executable in front leaves the caller's vector
// unchanged; every case is handed the same directory that lay_out or dir.write filled.
RunResult run(const Program& p, const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), p.exe);
  return testutil::run_program(args, dir.path(), "", 60000);
}

// The exact hint expected after a usage error, for example "\nTry 'quarn-psd --help' for more
// information.\n"; its leading newline means it must follow the end of a line.
std::string try_help(const Program& p) {
  return std::string("\nTry '") + p.name + " --help' for more information.\n";
}

// The usage errors, word for word, from every program.
TEST(Front, UsageErrorsAreTheSameEverywhere) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // before the program's own input arguments
    const char* says;               // after "PROGRAM: "
  };
  // Texts that end in ": " are checked as prefixes only, because the match below is a starts-with
  // test; whatever follows them, such as the reason a list could not be read, is left unchecked.
  const Case cases[] = {
      {"an unknown option", {"--bogus"}, "unrecognized option '--bogus'"},
      {"an option given twice", {"--summary", "a.csv", "--summary", "b.csv"},
       "--summary is given more than once"},
      {"-0 alone", {"-0"}, "-0 goes with --files-from"},
      {"a missing list", {"--files-from", "nolist"}, "--files-from nolist: "},
      {"the summary is an input", {"--summary", "./in.csv"}, "--summary ./in.csv: is the input in.csv"},
  };
  // Five mistakes times four programs make twenty runs, each in a fresh directory so that no run
  // sees files left behind by another.
  for (const Program& p : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      TempDir dir;
      lay_out(dir);
      std::vector<std::string> args = c.args;
      // The case's options come before the inputs: for quarn-psd and "--summary ./in.csv" the list
      // is {"--summary", "./in.csv", "in.csv"}.
      args.insert(args.end(), p.with_input.begin(), p.with_input.end());
      // quarn-plot's inputs are the PSD and the profile: the profile is the
      // summary here.
      if (std::string(c.what) == "the summary is an input" && std::string(p.name) == "quarn-plot") {
        // args[1] is the value of --summary only because this case has exactly two arguments with
        // --summary first; for quarn-plot in.csv is no input, so the summary is pointed at its
        // profile.
        args[1] = "./profile.txt";
      }
      std::string says = c.says;
      if (std::string(c.what) == "the summary is an input" && std::string(p.name) == "quarn-plot") {
        says = "--summary ./profile.txt: is the input profile.txt";
      }
      const RunResult r = run(p, dir, args);
      EXPECT_EQ(r.status, 2) << r.err;
      // rfind with position 0 is true only when the message begins standard error, so earlier
      // output would fail the test.
      EXPECT_EQ(r.err.rfind(std::string(p.name) + ": " + says, 0), 0u) << r.err;
      // The hint may sit anywhere after the message.
      EXPECT_NE(r.err.find(try_help(p)), std::string::npos) << r.err;
    }
  }
}

// The options of records: only the tools that read records take them, and
// they take them alike.
TEST(Front, RecordOptionsAreTheSameInEveryAnalysis) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // "-j 0" is refused by the range check: the message gives 1 to 256 as the allowed values.
  const Case cases[] = {
      {"columns given twice", {"-c", "1", "-c", "2", "in.csv"}, 2,
       "--columns is given more than once"},
      {"a channel without a rate", {"-c", "2", "in.csv"}, 2,
       "--columns 2: a file without a time column needs --rate"},
      {"a rate that is no number", {"--rate", "fast", "in.csv"}, 2, "--rate fast: not a number"},
      {"a rate of zero", {"--rate", "0", "in.csv"}, 2, "--rate 0: must be more than 0"},
      {"an unknown time unit", {"--time-unit", "min", "in.csv"}, 2,
       "--time-unit min: must be s, ms, us or ns"},
      {"a bad scale", {"--scale", "x", "in.csv"}, 2, "--scale x: "},
      {"a date order of another kind", {"--date-order", "YMD", "in.csv"}, 2,
       "--date-order YMD: must be DMY (day first) or MDY"},
      {"too many jobs", {"-j", "0", "in.csv"}, 2, "--jobs 0: must be a whole number from 1 to 256"},
  };
  for (const Program& p : kPrograms) {
    // quarn-plot reads a PSD and a profile, not records, so it is not expected to take these
    // options.
    if (std::string(p.name) == "quarn-plot") continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      TempDir dir;
      lay_out(dir);
      // These cases already name in.csv themselves, so with_input is not appended.
      const RunResult r = run(p, dir, c.args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_EQ(r.err.rfind(std::string(p.name) + ": " + c.says, 0), 0u) << r.err;
    }
  }
}

// Names are shown with their control characters escaped, the same way in
// every program; a missing file fails that file (status 1).
TEST(Front, NamesAreEscapedAlike) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    lay_out(dir);
    std::vector<std::string> args = p.with_input;
    // The last input is replaced by a name that no file has and that holds an ESC control
    // character, so the run has to print that name in its error.
    args.back() = "gone\x1b[2J.csv";
    const RunResult r = run(p, dir, args);
    EXPECT_EQ(r.status, 1) << r.err;
    // ESC must be shown as the four characters \x1B, in upper-case hexadecimal.
    EXPECT_NE(r.err.find("gone\\x1B[2J.csv"), std::string::npos) << testutil::visible(r.err);
    // No raw ESC byte may reach standard error at all, not even inside some other message.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << testutil::visible(r.err);
  }
}

// A summary file that cannot be written, and a standard output that cannot
// be written, are failures with a message.
TEST(Front, WriteFailuresAreFailures) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    lay_out(dir);
    // The folder does not exist, so creating the summary fails with ENOENT, whose text is the "No
    // such file or directory" matched below.
    std::vector<std::string> args = {"--summary", "no/such/folder/s.csv"};
    args.insert(args.end(), p.with_input.begin(), p.with_input.end());
    const RunResult w = run(p, dir, args);
    EXPECT_EQ(w.status, 1) << w.err;
    EXPECT_NE(w.err.find(std::string(p.name) + ": cannot create a file in the folder of "
                         "no/such/folder/s.csv: No such file or directory\n"),
              std::string::npos)
        << w.err;

    for (const char* what : {"--version", "--help"}) {
      // Run through /bin/sh so that standard output can be redirected to /dev/full, where every
      // write fails with ENOSPC; the executable path is quoted in case it holds blanks.
      const RunResult full = testutil::run_program(
          {"/bin/sh", "-c", std::string("\"") + p.exe + "\" " + what + " > /dev/full"}, dir.path(),
          "", 60000);
      EXPECT_EQ(full.status, 1) << what;
      EXPECT_EQ(full.err, std::string(p.name) +
                              ": standard output: cannot write: No space left on device\n")
          << what;
    }
    // The same option with a working standard output succeeds with the exact version line, so the
    // failure above comes from the device and not from the option.
    const RunResult v = run(p, dir, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string(p.name) + " " + QUARN_VERSION + "\n");
  }
}

// A lab's files read alike by every program that analyses records: each row
// is read to the values its text names, or refused naming the line, the
// column, the text and why, with status 1.
TEST(Front, RecordsReadAlikeEverywhere) {
  struct Case {
    const char* what;
    std::string text;  // in.csv
    std::vector<std::string> args;
    int status;
    // Two expectations per case because the two tools word their reports differently: "rate 1000
    // Hz" against "at 1000 Hz".
    const char* psd_says;  // a part of what quarn-psd writes
    const char* srs_says;  // the same of quarn-srs
  };
  // k / 1000 gives the whole seconds; 1000 + k % 1000 with its first digit dropped gives three
  // digits of milliseconds: k = 5 gives "0.005" and k = 1023 gives "1.023".
  std::string ms = "t,a\n";  // 1024 rows 1 ms apart
  for (int k = 0; k < 1024; ++k) {
    ms += std::to_string(k / 1000) + "." + std::to_string(1000 + k % 1000).substr(1) + "," +
          std::to_string(k % 7) + "\n";
  }
  // 200 rows 1 ms apart, the row of 0.120 s missing.
  std::string gap = "t,a\n";
  for (int i = 0; i < 200; ++i) {
    // From row 120 on, k runs one ahead, so the times jump from 0.119 to 0.121 s; the last row, i
    // = 199, has k = 200.
    const int k = i < 120 ? i : i + 1;
    gap += "0." + std::to_string(1000 + k).substr(1) + "," + std::to_string(i % 7) + "\n";
  }
  // The mean step is 0.2 s over 199 steps, 0.001005025 s; the step of 0.002 s is about 99 % above
  // it.
  const char* gap_says =
      "in.csv:122: the time 0.121 s follows 0.119 s by a step of 0.002 s, 99 % off the mean "
      "step of 0.001005025 s (a gap, or a change of rate): the times must be evenly spaced to "
      "within 1 %; --rate HZ reads the samples at that rate and ignores the time column";
  // 48 kHz in whole microseconds: steps of 20 and 21 us, even as written.
  std::string us = "t [us],a\n";
  for (int i = 0; i < 200; ++i) {
    // Rounds i / 48000 s to the nearest microsecond: i = 1 gives 21 and i = 199 gives 4146, so 199
    // steps over 4146 us come to about 47998 Hz, and "4799" matches its leading digits.
    us += std::to_string((i * 1000000 + 24000) / 48000) + "," + std::to_string(i % 7) + "\n";
  }
  // 03/05/2024 reads as 3 May or as 5 March, so the reader refuses it until --date-order says
  // which.
  const char* dmy_says = "in.csv:2: column 1: a date that reads day first or month first: "
                         "--date-order DMY or MDY says which: \"03/05/2024 14:22:01";
  const char* dc_hint = "decimal commas need --decimal-comma: ";
  // Each expectation is searched for anywhere in standard output and standard error taken
  // together.
  const Case cases[] = {
      {"UTF-16 with its mark, tabs, CR LF",
       utf16le(u"t\ta (m/s\u00B2)\tb\r\n0\t1\t2\r\n0.001\t2\t1\r\n0.002\t1\t2\r\n"), {}, 0,
       "in.csv: a (m/s\xC2\xB2): 3 samples, rate 1000 Hz", "in.csv: b: 3 samples at 1000 Hz"},
      {"UTF-16 without its mark", utf16le(u"t,a\n0,1\n0.001,2\n", false), {}, 1,
       "in.csv: a NUL byte beside each character: UTF-16 text without a byte-order mark",
       "in.csv: a NUL byte beside each character: UTF-16 text without a byte-order mark"},
      {"a gap in the times fails the file", gap, {}, 1, gap_says, gap_says},
      {"times rounded to whole microseconds are even", us, {}, 0, "200 samples, rate 4799",
       "200 samples at 4799"},
      {"a gap in the times, with a rate given", gap, {"--rate", "1000"}, 0,
       "in.csv: column 1 (\"t\") is not read as times: --rate 1000 Hz times the samples",
       "in.csv: column 1 (\"t\") is not read as times: --rate 1000 Hz times the samples"},
      {"DD.MM.YYYY, a comma before the milliseconds",
       "Zeit;a (g)\n05.03.2024 14:22:01,000;1\n05.03.2024 14:22:01,001;2\n"
       "05.03.2024 14:22:01,002;1\n",
       {}, 0, "3 samples, rate 1000 Hz", "3 samples at 1000 Hz"},
      {"DD.MM.YYYY and decimal commas",
       "Zeit;a (g)\n05.03.2024 14:22:01,000;1,5\n05.03.2024 14:22:01,001;-2,5\n"
       "05.03.2024 14:22:01,002;1,5\n",
       {"--decimal-comma"}, 0, "3 samples, rate 1000 Hz", "peak 2.5 g"},
      {"YYYY/MM/DD", "t,a\n2024/03/05 14:22:01.000,1\n2024/03/05 14:22:01.001,2\n"
       "2024/03/05 14:22:01.002,1\n", {}, 0, "3 samples, rate 1000 Hz", "3 samples at 1000 Hz"},
      {"NN/NN/YYYY refused without --date-order", "t,a\n03/05/2024 14:22:01.000,1\n"
       "03/05/2024 14:22:01.001,2\n", {}, 1, dmy_says, dmy_says},
      {"NN/NN/YYYY with --date-order", "t,a\n03/05/2024 14:22:01.000,1\n"
       "03/05/2024 14:22:01.001,2\n03/05/2024 14:22:01.002,1\n", {"--date-order", "MDY"}, 0,
       "3 samples, rate 1000 Hz", "3 samples at 1000 Hz"},
      {"a first column that is neither a number nor a date-time",
       "Date,Open,Close\n19-Sep-03,29.76,29.96\n18-Sep-03,28.49,29.50\n", {"-c", "Date,Close"}, 1,
       "in.csv:2: column 1: (\"Date\") not a number, nor a date-time of a form read here",
       "in.csv:2: column 1: (\"Date\") not a number, nor a date-time of a form read here"},
      {"tabs with decimal commas keep their signs",
       "t\ta\n0\t-12,5\n0,001\t-12,5\n0,002\t-12,5\n0,003\t-12,5\n",
       {"--decimal-comma"}, 0, "rate 1000 Hz", "peak 12.5, crest factor 1,"},
      {"decimal commas between blanks refused", "0 0,841\n0,001 0,909\n0,002 -0,757\n", {}, 1,
       "in.csv:1: column 2: ", "in.csv:1: column 2: "},
      {"decimal commas between blanks, asked for", "0 0,841\n0,001 0,909\n0,002 -0,757\n",
       {"--decimal-comma"}, 0, "3 samples, rate 1000 Hz", "peak 0.909, crest factor"},
      {"a thousands separator refused", "0 5,598.7\n0.001 5,598.7\n", {}, 1, dc_hint, dc_hint},
      {"milliseconds from the header", "Time (ms),a\n0,1\n1,2\n2,1\n3,2\n", {}, 0,
       "4 samples, rate 1000 Hz", "4 samples at 1000 Hz"},
      {"microseconds from the header", "t [us];a\n0;1\n1000;2\n2000;1\n3000;2\n", {}, 0,
       "4 samples, rate 1000 Hz", "4 samples at 1000 Hz"},
      {"a time unit not understood", "Time (min),a\n0,1\n1,2\n2,1\n", {}, 1,
       "in.csv: column 1: the time column \"Time (min)\" is in \"min\", not a unit of time read "
       "here: give --time-unit s, ms, us or ns",
       "give --time-unit"},
      {"a time unit given", "Time (min),a\n0,1\n0.001,2\n0.002,1\n", {"--time-unit", "s"}, 0,
       "3 samples, rate 1000 Hz", "3 samples at 1000 Hz"},
      {"an ISO time column by name",
       "Zeit,Accel (g)\n2024-03-05 14:22:01.000,1\n2024-03-05 14:22:01.001,2\n"
       "2024-03-05 14:22:01.002,1\n",
       {"-c", "Zeit,Accel (g)"}, 0, "3 samples, rate 1000 Hz", "peak 2 g, crest factor"},
      {"a scale keeps the header's unit, and says so", "t,a (g)\n0,1\n0.001,2\n0.002,1\n",
       {"--scale", "9.80665"}, 0,
       "in.csv: a (g): scaled by 9.80665, its unit is still the header's, \"g\": give --units",
       "in.csv: a (g): scaled by 9.80665, its unit is still the header's, \"g\": give --units"},
      {"a scale with its unit", "t,a (g)\n0,1\n0.001,2\n0.002,1\n",
       {"--scale", "9.80665", "--units", "m/s^2"}, 0, " m/s^2", "peak 19.6133 m/s^2"},
      {"a parse error said as itself", "t,a\n0,1\n0.001,x\n0.002,1\n", {}, 1,
       "in.csv:3: column 2: not a number: \"x\"", "in.csv:3: column 2: not a number: \"x\""},
      {"a parse error on the second row said as itself", "t,a\n0,1\n0.001,x\n", {}, 1,
       "in.csv:3: column 2: not a number: \"x\"", "in.csv:3: column 2: not a number: \"x\""},
      {"too few rows once bad lines are skipped", "t,a\n0,1\n0.001,x\n", {"--skip-bad-lines"}, 1,
       "in.csv: 1 sample: a record needs at least two (1 line skipped as bad, the first: 3: "
       "column 2: not a number: \"x\")",
       "in.csv: 1 sample: a record needs at least two (1 line skipped as bad, the first: 3: "
       "column 2: not a number: \"x\")"},
      {"a Windows-1252 header written as UTF-8",
       "t;a (m/s\xB2);b \x80\n0;1;2\n0.001;2;1\n0.002;1;2\n", {}, 0,
       "in.csv: a (m/s\xC2\xB2): 3 samples, rate 1000 Hz", "in.csv: b \xE2\x82\xAC: 3 samples at 1000 Hz"},
      {"a row of units below the names",
       "Time;Accel X;Accel Y\n(ms);(g);(g)\n0;1;2\n1;2;1\n2;1;2\n", {}, 0,
       "in.csv: Accel X: 3 samples, rate 1000 Hz", "peak 2 g, crest factor 1.155"},
      {"CR-only line ends", "t,a\r0,1\r0.001,2\r0.002,1\r", {}, 0, "3 samples, rate 1000 Hz",
       "3 samples at 1000 Hz"},
      {"1 ms steps", ms, {"--nperseg", "256"}, 0, "rate 1000 Hz, 7 segments of 256, hann, "
       "overlap 0.5 (128 samples), df 3.90625 Hz", "1024 samples at 1000 Hz"},
  };
  // quarn-frf reads through the same reader, with two channels a file.
  {
    // The same times as gap, so gap_says applies unchanged; only the values differ.
    std::string gap3 = "t,a,b\n";
    // Two channels per row, because quarn-frf needs two.
    for (int i = 0; i < 200; ++i) {
      const int k = i < 120 ? i : i + 1;
      // Scrambled values: some power at every line.
      gap3 += "0." + std::to_string(1000 + k).substr(1) + "," + std::to_string(i * 7919 % 101) +
              "," + std::to_string((i * i * 31 + 7 * i) % 53) + "\n";
    }
    // A single expectation per case, since only quarn-frf runs these.
    const struct {
      const char* what;
      std::string text;
      std::vector<std::string> args;
      int status;
      const char* says;
    } frf_cases[] = {
        {"a gap", gap3, {}, 1, gap_says},
        {"a gap, with a rate given", gap3, {"--rate", "1000"}, 0,
         "in.csv: column 1 (\"t\") is not read as times: --rate 1000 Hz times the samples"},
        {"DD.MM.YYYY", "Zeit;a;b\n05.03.2024 14:22:01,000;1;2\n05.03.2024 14:22:01,001;2;1\n"
         "05.03.2024 14:22:01,002;1;2\n05.03.2024 14:22:01,003;2;2\n", {}, 0,
         "4 samples, rate 1000 Hz"},
        {"NN/NN/YYYY", "t,a,b\n03/05/2024 14:22:01.000,1,2\n03/05/2024 14:22:01.001,2,1\n", {}, 1,
         dmy_says},
    };
    for (const auto& c : frf_cases) {
      SCOPED_TRACE(std::string("quarn-frf: ") + c.what);
      // Without detrending, the channels' means give power at 0 Hz too.
      std::vector<std::string> args = c.args;
      // --detrend none and the input name are appended after the case's own options.
      for (const char* a : {"--detrend", "none", "in.csv"}) args.push_back(a);
      TempDir dir;
      dir.write("in.csv", c.text);
      // kPrograms[2] is quarn-frf.
      const RunResult r = run(kPrograms[2], dir, args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out + r.err;
    }
  }
  for (const Program& p : kPrograms) {
    // Only the two tools that report on the record itself run the shared cases.
    if (std::string(p.name) != "quarn-psd" && std::string(p.name) != "quarn-srs") continue;
    const bool psd = std::string(p.name) == "quarn-psd";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      std::vector<std::string> args = c.args;
      // --nperseg belongs to quarn-psd; for quarn-srs the whole list is cleared, which drops only
      // that pair because the one case that uses it has no other option.
      if (!psd && !args.empty() && args[0] == "--nperseg") args.clear();
      args.push_back("in.csv");
      TempDir dir;
      dir.write("in.csv", c.text);
      const RunResult r = run(p, dir, args);
      EXPECT_EQ(r.status, c.status) << r.err;
      const std::string said = r.out + r.err;
      EXPECT_NE(said.find(psd ? c.psd_says : c.srs_says), std::string::npos) << said;
    }
  }
}

// Profiles are read as the records are: decimal commas refused unless asked
// for, and then read whatever separates the fields.
TEST(Front, ProfilesReadAsRecordsAre) {
  // kPrograms[3] is quarn-plot.
  const Program& plot = kPrograms[3];
  struct Case {
    const char* profile;
    std::vector<std::string> args;
    int status;
    // Looked for in standard output when the run succeeds and in standard error when it fails (see
    // said below).
    const char* says;  // in standard output, else standard error
  };
  // A flat 3.2 units^2/Hz from 20 to 2000 Hz: rms sqrt(3.2 * 1980) = 79.599.
  const Case cases[] = {
      {"20 3,2\n2000 3,2\n", {}, 1,
       "quarn-plot: profile.txt:1: column 2: a comma between digits"},
      {"20 3,2\n2000 3,2\n", {"--decimal-comma"}, 0, "rms 79.6 against 79.6"},
      {"20\t3,2\n2000\t3,2\n", {"--decimal-comma"}, 0, "rms 79.6 against 79.6"},
      {"f;psd\n20;3,2\n2000;3,2\n", {"--decimal-comma"}, 0, "rms 79.6 against 79.6"},
      {"20 3.2\n2000 3,2\n", {"--decimal-comma"}, 1,
       "quarn-plot: profile.txt:1: column 2: not a number: \"3.2\""},
      // A flat slope is a breakpoint at the same level.
      {"f psd\n20 3.2\n# flat\n2000 0 dB/oct\n", {}, 0, "rms 79.6 against 79.6"},
      {"20 3.2\n2000 0 dB\n", {}, 1,
       "quarn-plot: profile.txt:2: a line is a breakpoint, FREQ LEVEL, or a slope, FREQ SLOPE "
       "dB/oct: \"2000 0 dB\""},
      {"20 3.2 x\n2000 3.2 y\n", {}, 1, "quarn-plot: profile.txt:1: 3 fields: a line is a "},
  };
  // Each profile is checked against the same PSD, flat at 3.2 from 20 to 2000 Hz, so every
  // accepted profile matches it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    TempDir dir;
    dir.write("profile.txt", c.profile);
    dir.write("in.psd.csv", "frequency_hz,psd\n20,3.2\n100,3.2\n2000,3.2\n");
    std::vector<std::string> args = c.args;
    for (const char* a : {"--profile", "profile.txt", "in.psd.csv"}) args.push_back(a);
    const RunResult r = run(plot, dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // A bound reference is enough here: r lives until the end of the iteration.
    const std::string& said = c.status == 0 ? r.out : r.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << said << r.err;
  }
  // A profile saved as a spreadsheet's "Unicode text": UTF-16LE, tabs, CR LF.
  TempDir dir;
  // Combines all three traits at once: the byte-order mark, tab separators, CR LF line ends, and
  // decimal commas.
  dir.write("profile.txt", utf16le(u"f\tpsd (g\u00B2/Hz)\r\n20\t3,2\r\n2000\t3,2\r\n"));
  dir.write("in.psd.csv", "frequency_hz,psd\n20,3.2\n100,3.2\n2000,3.2\n");
  const RunResult r = run(plot, dir, {"--decimal-comma", "--profile", "profile.txt", "in.psd.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rms 79.6 against 79.6"), std::string::npos) << r.out << r.err;
}

// A profile written with slopes gives the verdict of the same profile written
// as breakpoints (their levels worked out in long double), and says the
// levels its slopes give.
TEST(Front, ProfileSlopesGiveTheVerdictOfTheirBreakpoints) {
  const Program& plot = kPrograms[3];
  // 20 to 80 Hz is two octaves at +3 dB each: 0.01 * 10^0.6 = 0.03981, the level the slope line
  // must report.
  const long double l80 = 0.01L * std::pow(10.0L, 3.0L * 2.0L / 10.0L);
  // log2(2000 / 350) is about 2.515 octaves at -3 dB each: 0.04 * 10^-0.754 = 0.007042.
  const long double l2000 = 0.04L * std::pow(10.0L, -3.0L * std::log2(2000.0L / 350.0L) / 10.0L);
  char points[200];
  // %.21Lg writes enough digits to carry the long double levels into the breakpoint file.
  std::snprintf(points, sizeof points, "20 0.01\n80 %.21Lg\n350 0.04\n2000 %.21Lg\n", l80, l2000);
  const std::string slopes = "20 0.01\n80 +3 dB/oct\n350 0.04\n2000 -3 dB/oct\n";
  // Two PSDs, so the verdicts are compared on more than one outcome.
  for (const char* psd : {"frequency_hz,psd\n20,0.01\n80,0.04\n350,0.04\n2000,0.007\n",
                          "frequency_hz,psd\n20,0.02\n80,0.02\n350,0.08\n2000,0.003\n"}) {
    TempDir dir;
    dir.write("slopes.txt", slopes);
    dir.write("points.txt", points);
    dir.write("in.psd.csv", psd);
    const RunResult a = run(plot, dir, {"--profile", "slopes.txt", "in.psd.csv"});
    const RunResult b = run(plot, dir, {"--profile", "points.txt", "in.psd.csv"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // The verdict is taken as the line that begins "in.psd.csv: ", and the two profile forms must
    // give it identically.
    const std::string verdict_a = a.out.substr(a.out.find("in.psd.csv: "));
    const std::string verdict_b = b.out.substr(b.out.find("in.psd.csv: "));
    EXPECT_EQ(verdict_a.substr(0, verdict_a.find('\n')), verdict_b.substr(0, verdict_b.find('\n')));
    // The slope lines report their worked-out levels, rounded to four significant digits, on their
    // own lines of the profile.
    EXPECT_NE(a.out.find("slopes.txt:2: +3 dB/oct to 80 Hz: level 0.03981\n"), std::string::npos)
        << a.out;
    EXPECT_NE(a.out.find("slopes.txt:4: -3 dB/oct to 2000 Hz: level 0.007042\n"), std::string::npos)
        << a.out;
    EXPECT_NE(a.out.find("slopes.txt: profile rms "), std::string::npos) << a.out;
  }
}

}  // namespace

