// The result-file layer: a result appears whole or not at all, beside its
// folder's other files, never through a link; a set of results is never a
// mix of two runs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "result_file.h"
#include "testutil.h"

namespace {

using testutil::TempDir;

TEST(ResultFile, ReplacesTheResultWholeAndLeavesNothingElse) {
  TempDir dir;
  dir.write("r.csv", "earlier\n");
  ResultFile f;
  ASSERT_TRUE(f.open(dir.at("r.csv"))) << f.error();
  f.write("new\n");
  EXPECT_EQ(dir.read("r.csv"), "earlier\n");  // not before the commit
  ASSERT_TRUE(f.commit()) << f.error();
  EXPECT_EQ(dir.read("r.csv"), "new\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"r.csv"});
}

TEST(ResultFile, AbandonedKeepsTheEarlierResult) {
  TempDir dir;
  dir.write("r.csv", "earlier\n");
  {
    ResultFile f;
    ASSERT_TRUE(f.open(dir.at("r.csv")));
    f.write("half");
  }  // gone without a commit
  EXPECT_EQ(dir.read("r.csv"), "earlier\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"r.csv"});
}

TEST(ResultFile, FailuresNameTheResult) {
  TempDir dir;
  ResultFile f;
  EXPECT_FALSE(f.open(dir.at("no/such/r.csv")));
  EXPECT_EQ(f.error().rfind("cannot create a file in the folder of " + dir.at("no/such/r.csv") + ": ",
                            0),
            0u)
      << f.error();
}

// A temporary name is as long whatever the result's name: a result whose
// name fits in its folder can be written.
TEST(ResultFile, LongestNamesFit) {
  TempDir dir;
  const std::string name = std::string(250, 'n') + ".csv";
  ResultFile f;
  ASSERT_TRUE(f.open(dir.at(name))) << f.error();
  f.write("x");
  ASSERT_TRUE(f.commit()) << f.error();
  EXPECT_EQ(dir.read(name), "x");
}

TEST(ResultSet, PartFailureSaysWhichResultsAreFromThisRun) {
  TempDir dir;
  dir.write("a.out", "old a");
  // A folder with something in it cannot be replaced by a file.
  std::filesystem::create_directories(dir.at("b.out/keep"));
  ResultSet set({dir.at("a.out"), dir.at("b.out"), dir.at("c.out")});
  ASSERT_TRUE(set.open()) << set.error();
  for (std::size_t i = 0; i < set.size(); ++i) set.file(i).write("new");
  EXPECT_FALSE(set.commit());
  EXPECT_NE(set.error().find("cannot replace " + dir.at("b.out") + ": "), std::string::npos)
      << set.error();
  EXPECT_NE(set.error().find("; " + dir.at("a.out") + " is from this run, " + dir.at("b.out") + ", " +
                             dir.at("c.out") + " are from an earlier run or missing"),
            std::string::npos)
      << set.error();
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.out", "b.out"}));
}

// Two writers of one set at once, over and over: each time the set that
// stays is wholly one writer's.
TEST(ResultSet, TwoWritersNeverMix) {
  TempDir dir;
  const std::vector<std::string> names = {dir.at("quarn.out"), dir.at("fft.out"), dir.at("psd.out")};
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> ready{0};
    auto writer = [&](char who) {
      ResultSet set(names);
      ASSERT_TRUE(set.open()) << set.error();
      for (std::size_t i = 0; i < set.size(); ++i) set.file(i).write(std::string(4000, who));
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      ASSERT_TRUE(set.commit()) << set.error();
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    const std::string first = dir.read("quarn.out");
    ASSERT_EQ(dir.read("fft.out"), first) << "round " << round;
    ASSERT_EQ(dir.read("psd.out"), first) << "round " << round;
  }
  EXPECT_EQ(dir.list().size(), 3u);
}

}  // namespace
