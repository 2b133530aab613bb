// What every tool shares, run through each of them: the same command-line
// mistake gives the same status and the same words from quarn-psd, quarn-srs,
// quarn-frf and quarn-plot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::RunResult;
using testutil::TempDir;

struct Program {
  const char* name;
  const char* exe;
  // Arguments that make a run of this program need an input file `in.csv`
  // (a record for the analyses, a PSD and a profile for the pictures).
  std::vector<std::string> with_input;
};

const Program kPrograms[] = {
    {"quarn-psd", QUARN_PSD_EXE, {"in.csv"}},
    {"quarn-srs", QUARN_SRS_EXE, {"in.csv"}},
    {"quarn-frf", QUARN_FRF_EXE, {"in.csv"}},
    {"quarn-plot", QUARN_PLOT_EXE, {"--profile", "profile.txt", "in.psd.csv"}},
};

void lay_out(const TempDir& dir) {
  std::string record = "t,a,b\n";
  for (int i = 0; i < 64; ++i) {
    record += std::to_string(i * 0.001) + "," + std::to_string(i % 3) + "," + std::to_string(i % 5) + "\n";
  }
  dir.write("in.csv", record);
  dir.write("in.psd.csv", "frequency_hz,psd\n20,0.01\n100,0.01\n2000,0.01\n");
  dir.write("profile.txt", "20 0.01\n2000 0.01\n");
}

RunResult run(const Program& p, const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), p.exe);
  return testutil::run_program(args, dir.path(), "", 60000);
}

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
  const Case cases[] = {
      {"an unknown option", {"--bogus"}, "unrecognized option '--bogus'"},
      {"an option given twice", {"--summary", "a.csv", "--summary", "b.csv"},
       "--summary is given more than once"},
      {"-0 alone", {"-0"}, "-0 goes with --files-from"},
      {"a missing list", {"--files-from", "nolist"}, "--files-from nolist: "},
      {"the summary is an input", {"--summary", "./in.csv"}, "--summary ./in.csv: is the input in.csv"},
  };
  for (const Program& p : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      TempDir dir;
      lay_out(dir);
      std::vector<std::string> args = c.args;
      args.insert(args.end(), p.with_input.begin(), p.with_input.end());
      // quarn-plot's inputs are the PSD and the profile: the profile is the
      // summary here.
      if (std::string(c.what) == "the summary is an input" && std::string(p.name) == "quarn-plot") {
        args[1] = "./profile.txt";
      }
      std::string says = c.says;
      if (std::string(c.what) == "the summary is an input" && std::string(p.name) == "quarn-plot") {
        says = "--summary ./profile.txt: is the input profile.txt";
      }
      const RunResult r = run(p, dir, args);
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(r.err.rfind(std::string(p.name) + ": " + says, 0), 0u) << r.err;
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
      {"too many jobs", {"-j", "0", "in.csv"}, 2, "--jobs 0: must be a whole number from 1 to 256"},
  };
  for (const Program& p : kPrograms) {
    if (std::string(p.name) == "quarn-plot") continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      TempDir dir;
      lay_out(dir);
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
    args.back() = "gone\x1b[2J.csv";
    const RunResult r = run(p, dir, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("gone\\x1B[2J.csv"), std::string::npos) << testutil::visible(r.err);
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
    std::vector<std::string> args = {"--summary", "no/such/folder/s.csv"};
    args.insert(args.end(), p.with_input.begin(), p.with_input.end());
    const RunResult w = run(p, dir, args);
    EXPECT_EQ(w.status, 1) << w.err;
    EXPECT_NE(w.err.find(std::string(p.name) + ": cannot create a file in the folder of "
                         "no/such/folder/s.csv: No such file or directory\n"),
              std::string::npos)
        << w.err;

    for (const char* what : {"--version", "--help"}) {
      const RunResult full = testutil::run_program(
          {"/bin/sh", "-c", std::string("\"") + p.exe + "\" " + what + " > /dev/full"}, dir.path(),
          "", 60000);
      EXPECT_EQ(full.status, 1) << what;
      EXPECT_EQ(full.err, std::string(p.name) +
                              ": standard output: cannot write: No space left on device\n")
          << what;
    }
    const RunResult v = run(p, dir, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string(p.name) + " " + QUARN_VERSION + "\n");
  }
}

}  // namespace
