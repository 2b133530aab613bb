// quarn-psd.exe's own handling of Windows command lines, run under Wine: paths
// with either separator, and the wildcards that cmd.exe leaves to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::describe;
using testutil::RunResult;

RunResult psd_run(const testutil::TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_PSD_EXE);
  return testutil::run_program(args, dir.path(), "", 120000);
}

// Writes a file in dir, its folder made first.
void put(const testutil::TempDir& dir, const std::string& name, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(dir.at(name)).parent_path());
  dir.write(name, text);
}

const char* const kRecord = "t,a\n0,1\n0.001,2\n0.002,1.5\n0.003,0.5\n0.004,1\n";

// The folder of each result, whichever separator the input's path uses.
TEST(Windows, PathsWithEitherSeparator) {
  testutil::TempDir dir;
  put(dir, "data/run.txt", kRecord);
  put(dir, "data/other.txt", kRecord);
  struct Case {
    std::vector<std::string> args;
    const char* result;
  };
  const Case cases[] = {
      {{"-o", "out", "data\\run.txt"}, "out/run.psd.csv"},
      {{"-o", "out\\", "data/other.txt"}, "out/other.psd.csv"},
      {{"data\\run.txt"}, "data/run.psd.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = psd_run(dir, args);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(dir.exists(c.result)) << describe(r);
    EXPECT_TRUE(dir.exists(std::string(c.result).replace(std::string(c.result).size() - 8, 8,
                                                          ".psd.params.csv")));
  }
  // One result for two spellings of one input: refused, naming both.
  const RunResult twice = psd_run(dir, {"-q", "data\\run.txt", "data/run.txt"});
  EXPECT_EQ(twice.status, 1) << describe(twice);
  EXPECT_NE(twice.err.find("data/run.txt: its result data\\run.psd.csv is already that of data\\run.txt"),
            std::string::npos)
      << describe(twice);
}

// * and ? in a file argument stand for the matching files of its folder; a
// pattern that matches none is named as it is.
TEST(Windows, Wildcards) {
  testutil::TempDir dir;
  for (const char* name : {"batch/a1.csv", "batch/a2.csv", "batch/b1.csv", "batch/notes.txt"}) {
    put(dir, name, kRecord);
  }
  const RunResult r = psd_run(dir, {"--nperseg", "4", "-o", "res", "batch\\*.csv"});
  EXPECT_EQ(r.status, 0) << describe(r);
  for (const char* name : {"res/a1.psd.csv", "res/a2.psd.csv", "res/b1.psd.csv"}) {
    EXPECT_TRUE(dir.exists(name)) << name;
  }
  EXPECT_FALSE(dir.exists("res/notes.psd.csv"));
  EXPECT_EQ(r.out.find("batch\\a1.csv: "), 0u) << r.out;

  const RunResult one = psd_run(dir, {"-q", "--nperseg", "4", "-o", "res2", "batch/?1.csv"});
  EXPECT_EQ(one.status, 0) << describe(one);
  EXPECT_TRUE(dir.exists("res2/a1.psd.csv"));
  EXPECT_TRUE(dir.exists("res2/b1.psd.csv"));
  EXPECT_FALSE(dir.exists("res2/a2.psd.csv"));

  const RunResult none = psd_run(dir, {"-q", "batch\\z*.csv"});
  EXPECT_EQ(none.status, 1) << describe(none);
  EXPECT_NE(none.err.find("batch\\z*.csv: "), std::string::npos) << describe(none);
}

}  // namespace
