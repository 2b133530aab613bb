#include "reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console.h"
#include "testutil.h"
#include "textfile.h"
#include "workspace.h"

namespace {

// Writes the input file into a private directory and runs the routines on a
// workspace cleared as the driver leaves it, with the console captured.
class Reader : public ::testing::Test {
 protected:
  void TearDown() override { ws.input.close(); }

  static void clear_workspace() {
    ws.input.close();
    reset_workspace();
  }

  // Runs readdata on a file holding text; returns what it printed.
  std::string read(const std::string& text) {
    clear_workspace();
    dir_.write("input.txt", text);
    EXPECT_TRUE(ws.input.open(dir_.at("input.txt").c_str()));
    const std::string said = captured(readdata);
    EXPECT_FALSE(ws.input.is_open()) << "readdata leaves the input closed";
    return said;
  }

  static std::string captured(void (*routine)()) { return testutil::console_of(routine); }

  testutil::TempDir dir_;
};

// The length message for m samples.
std::string length_message(std::uint32_t m) {
  return "\n\n  " + std::to_string(m) + " samples will be used for FFT\n";
}

bool has(const std::string& said, const std::string& part) {
  return said.find(part) != std::string::npos;
}

// n records, times k * step written "%.3f", amplitudes k % 7.
std::string records(std::uint32_t n) {
  std::string text;
  text.reserve(n * 16);
  char line[64];
  for (std::uint32_t k = 0; k < n; ++k) {
    std::snprintf(line, sizeof line, "%.3f %u\n", k * 0.001, k % 7);
    text += line;
  }
  return text;
}

TEST_F(Reader, TransformLengthFromTheCount) {
  struct Row {
    std::uint32_t records;
    std::uint32_t m;
    std::uint32_t nstages;
  };
  const Row rows[] = {
      {1, 1, 0},           {2, 2, 1},           {3, 2, 1},           {4, 4, 2},
      {1000, 512, 9},      {262143, 131072, 17}, {262144, 262144, 18}, {262150, 262144, 18},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.records);
    const std::string said = read(records(row.records));
    EXPECT_EQ(ws.m, row.m);
    EXPECT_EQ(ws.nstages, row.nstages);
    EXPECT_EQ(ws.ns, row.m);
    EXPECT_TRUE(has(said, length_message(row.m)));
    EXPECT_EQ(has(said, "\n  dt error "), row.m == 1);
    EXPECT_FALSE(has(said, "fscanf"));
    // Amplitudes past the kept ones still hold what the first pass read.
    const std::uint32_t last = row.records < kMaxSamples ? row.records : kMaxSamples;
    EXPECT_EQ(ws.samples[last - 1].re, static_cast<float>((last - 1) % 7));
    EXPECT_EQ(ws.work[0].re, 0.0f) << "read past the end of samples";
  }
}

TEST_F(Reader, TwoRecordSummary) {
  const std::string said = read("0 1\n0.5 3\n");
  EXPECT_EQ(ws.m, 2u);
  EXPECT_EQ(ws.nstages, 1u);
  EXPECT_EQ(ws.ns, 2u);
  EXPECT_EQ(ws.tfirst, 0.0);
  EXPECT_EQ(ws.tlast, 0.5);
  EXPECT_EQ(ws.dt, 0.5);
  EXPECT_EQ(ws.sr, 2.0);
  EXPECT_EQ(ws.tspan, 0.5);
  EXPECT_EQ(ws.df, 2.0);
  EXPECT_EQ(ws.ave, 2.0);
  EXPECT_EQ(ws.rms, std::sqrt(5.0));
  // sqrt(5) squared comes out just above 5, so sd and kurtosis come out
  // a few ulps away from 1 and 41 (and print as 1 and 41).
  EXPECT_EQ(ws.sd, 0x1.0000000000002p+0);
  EXPECT_EQ(ws.kurtosis, 0x1.47ffffffffff6p+5);
  EXPECT_EQ(said,
            "\n\n reading time history "
            "\n\n  2 samples will be used for FFT\n"
            "\n samples= 2 "
            "\n dt =        0.5 sec  sr= 2.000000e+000 samples/sec"
            "\n\n time span=            0 sec to          0.5 sec"
            "\n\n  ave=         2 G    std dev =         1 G   rms=     2.236 G"
            "\n kurtosis=        41"
            "\n"
            "\n delta f=              2 Hz");
}

TEST_F(Reader, ThousandRecordsKeepTheFirst512) {
  read(records(1000));
  EXPECT_EQ(ws.m, 512u);
  EXPECT_EQ(ws.nstages, 9u);
  EXPECT_EQ(ws.ns, 512u);
  EXPECT_EQ(ws.tlast, 0.511);
  EXPECT_EQ(ws.dt, 0.511 / 511.0);
  EXPECT_EQ(ws.tspan, 0.511);
  EXPECT_EQ(ws.df, 1.0 / 0.511);
  EXPECT_NEAR(ws.df, 1.957, 5e-4);
}

// The statistics describe the kept samples: the third record's 100 is read
// by the first pass but takes no part.
TEST_F(Reader, StatisticsOfTheKeptSamplesOnly) {
  read("0 1\n0.25 3\n0.5 100\n");
  EXPECT_EQ(ws.m, 2u);
  EXPECT_EQ(ws.ns, 2u);
  EXPECT_EQ(ws.tlast, 0.25);
  EXPECT_EQ(ws.dt, 0.25);
  EXPECT_EQ(ws.df, 4.0);
  EXPECT_EQ(ws.ave, 2.0);
  EXPECT_EQ(ws.kurtosis, 0x1.47ffffffffff6p+5);
  EXPECT_EQ(ws.samples[2].re, 100.0f);
}

TEST_F(Reader, EqualAmplitudesNeedNoMessage) {
  const std::string said = read("0 2\n1 2\n2 2\n3 2\n");
  EXPECT_EQ(ws.ave, 2.0);
  EXPECT_EQ(ws.sd, 0.0);
  EXPECT_EQ(ws.kurtosis, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(has(said, "\n kurtosis= "));
  EXPECT_FALSE(has(said, "error"));
}

TEST_F(Reader, LayoutsAndFailures) {
  struct Row {
    const char* text;
    std::uint32_t m;
    std::uint32_t ns;
    bool fscanf_error;
    double tfirst;
    double tlast;
    float amp[3];
  };
  const Row rows[] = {
      // The same two records, however laid out.
      {"0 1\r\n0.5\t3\r\n",          2, 2, false, 0.0, 0.5, {1, 3, 0}},
      {"  0   1  0.5 3",             2, 2, false, 0.0, 0.5, {1, 3, 0}},
      {"\n0\n1\n\n0.5\n3",           2, 2, false, 0.0, 0.5, {1, 3, 0}},
      {"\v0\f1 +5e-1 3.\n",          2, 2, false, 0.0, 0.5, {1, 3, 0}},
      // A lone last number is a record with amplitude zero.
      {"0 1\n0.5",                   2, 2, false, 0.0, 0.5, {1, 0, 0}},
      // Text stops both passes; in place of an amplitude, its time still counts.
      {"0 1\n0.5 3\nabc\n1 5\n",     2, 2, false, 0.0, 0.5, {1, 3, 0}},
      {"0 1\n0.5 x3\n1 5\n1.5 7\n",  2, 2, false, 0.0, 0.5, {1, 0, 0}},
      {"0 1\n0.5 3\n1 5\n1.5 7e\n",  4, 4, false, 0.0, 1.5, {1, 3, 5}},
      // A separator stops the first amplitude.
      {"0, 1\n0.5, 3\n",             1, 1, false, 0.0, 0.0, {0, 0, 0}},
      {"7;1\n",                      1, 1, false, 7.0, 7.0, {0, 0, 0}},
      {"12abc 3\n",                  1, 1, false, 12.0, 12.0, {0, 0, 0}},
      {"5 7\n",                      1, 1, false, 5.0, 5.0, {7, 0, 0}},
      // Nothing readable first: the first record is counted all the same.
      {"time amplitude\n0 1\n0.5 3\n", 1, 0, true, 0.0, 0.0, {0, 0, 0}},
      {"",                           1, 0, true, 0.0, 0.0, {0, 0, 0}},
      {" \r\n\t\n",                  1, 0, true, 0.0, 0.0, {0, 0, 0}},
      {"-x 1 2\n",                   1, 0, true, 0.0, 0.0, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text \"") + row.text + "\"");
    const std::string said = read(row.text);
    EXPECT_EQ(ws.m, row.m);
    EXPECT_EQ(ws.ns, row.ns);
    EXPECT_EQ(ws.tfirst, row.tfirst);
    EXPECT_EQ(ws.tlast, row.tlast);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(ws.samples[k].re, row.amp[k]) << k;
      EXPECT_EQ(ws.samples[k].im, 0.0f) << k;
    }
    EXPECT_EQ(has(said, "\n fscanf error "), row.fscanf_error);
    const std::string length = length_message(row.m);
    if (row.m == 1) {
      EXPECT_TRUE(has(said, length + "\n  dt error ")) << said;
      EXPECT_FALSE(has(said, "samples= "));
      EXPECT_EQ(ws.dt, 0.0);
      EXPECT_EQ(ws.ave, 0.0);
    } else {
      EXPECT_TRUE(has(said, length + "\n samples= " + std::to_string(row.ns) + " ")) << said;
    }
  }
}

// A sign stops a read after being taken: the record read next begins after it.
TEST_F(Reader, FailedSignIsConsumed) {
  // "-" fails the first amplitude and is gone, so "5 6" is the next record.
  read("0 - 5 6\n");
  EXPECT_EQ(ws.m, 2u);
  EXPECT_EQ(ws.tlast, 5.0);
  EXPECT_EQ(ws.samples[0].re, 0.0f);
  EXPECT_EQ(ws.samples[1].re, 6.0f);
}

TEST_F(Reader, MeanRemoval) {
  read("0 1\n1 3\n2 1\n3 3\n4 9\n");
  ASSERT_EQ(ws.m, 4u);
  ASSERT_EQ(ws.ave, 2.0);
  ws.samples[0].re = 1.0f;
  ws.ave = 1.0 / 3.0;  // in double, 1 - ave rounds to 0x1.555556p-1, in float to ...554
  EXPECT_EQ(captured(meanremoval), "\n mean removal");
  EXPECT_EQ(ws.samples[0].re, 0x1.555556p-1f);
  EXPECT_EQ(ws.samples[1].re, static_cast<float>(3.0 - 1.0 / 3.0));
  EXPECT_EQ(ws.samples[3].re, static_cast<float>(3.0 - 1.0 / 3.0));
  EXPECT_EQ(ws.samples[4].re, 9.0f) << "beyond m: untouched";
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ws.samples[k].im, 0.0f);
}

// A scratch file in a private directory, removed afterwards.
class RecordRead : public ::testing::Test {
 protected:
  void TearDown() override { in_.close(); }
  void open(const std::string& text) {
    in_.close();
    dir_.write("in.txt", text);
    ASSERT_TRUE(in_.open(dir_.at("in.txt").c_str()));
  }
  testutil::TempDir dir_;
  InFile in_;
  std::uint64_t at_ = 0;
};

TEST_F(RecordRead, NumberSplitAcrossTwoBufferFills) {
  const std::string number = "-1.2345678901234567e-5";
  for (std::size_t cut = 1; cut < number.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut));
    // The first fill ends `cut` characters into the number.
    open(std::string(InFile::kBufSize - cut, ' ') + number + "\t2.5e-1");
    double t = 0.0;
    float a = 0.0f;
    ASSERT_EQ(read_record(in_, t, a, at_), 2);
    EXPECT_EQ(t, -1.2345678901234567e-5);
    EXPECT_EQ(a, 0.25f);
    EXPECT_FALSE(skip_space(in_));
  }
}

TEST_F(RecordRead, FailureAtTheEndOfABufferLeavesTheStopperUnread) {
  // "1e+" completes the first fill; "x" comes with the second.
  open(std::string(InFile::kBufSize - 3, ' ') + "1e+x");
  double t = 0.0;
  float a = 0.0f;
  EXPECT_EQ(read_record(in_, t, a, at_), 0);
  ASSERT_TRUE(skip_space(in_));
  EXPECT_EQ(*in_.data(), 'x');
}

TEST_F(RecordRead, FileLongerThanTheBuffer) {
  std::string text;
  constexpr int kRecords = 30000;
  for (int i = 0; i < kRecords; ++i) {
    text += std::to_string(i) + ".5 -" + std::to_string(i % 97) + "e-2\r\n";
  }
  // A single number longer than the buffer, then one more record.
  text += "1" + std::string(3 * InFile::kBufSize, '0') + "e-196608 7";
  ASSERT_GT(text.size(), 4 * InFile::kBufSize);
  open(text);
  double t = 0.0;
  float a = 0.0f;
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_EQ(read_record(in_, t, a, at_), 2) << i;
    ASSERT_EQ(t, i + 0.5) << i;
    ASSERT_EQ(a, -static_cast<float>(i % 97) / 100.0f) << i;
  }
  ASSERT_EQ(read_record(in_, t, a, at_), 2);
  EXPECT_EQ(t, 1.0);
  EXPECT_EQ(a, 7.0f);
  EXPECT_EQ(read_record(in_, t, a, at_), 0);
}

TEST_F(RecordRead, OutcomesOfOneRecordRead) {
  struct Row {
    const char* text;
    int got;
    double time;
    float amplitude;
    std::uint64_t at;  // where the failed item begins, when one failed
  };
  const Row rows[] = {
      {" \t1 2 ",   2, 1.0, 2.0f, 0},
      {"\n1\n\n2",  2, 1.0, 2.0f, 0},
      {"1",         1, 1.0, -1.0f, 1},  // end of file before the amplitude
      {"1 ",        1, 1.0, -1.0f, 2},
      {"1,2",       1, 1.0, -1.0f, 1},
      {"1 -",       1, 1.0, -1.0f, 2},
      {"",          0, -1.0, -1.0f, 0},
      {"  \r\n",    0, -1.0, -1.0f, 4},
      {"time amp",  0, -1.0, -1.0f, 0},
      {" \n -x",    0, -1.0, -1.0f, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text \"") + row.text + "\"");
    open(row.text);
    double t = -1.0;
    float a = -1.0f;
    EXPECT_EQ(read_record(in_, t, a, at_), row.got);
    EXPECT_EQ(t, row.time);
    EXPECT_EQ(a, row.amplitude);
    if (row.got < 2) {
      EXPECT_EQ(at_, row.at);
    }
  }
}

TEST_F(RecordRead, TwoFilesReadInTurnKeepTheirOwnPlace) {
  // Each input file has its own buffer: reading one never disturbs another.
  dir_.write("a.txt", "1 10\n2 20\n3 30\n");
  dir_.write("b.txt", "-1 -10\n-2 -20\n");
  InFile a;
  InFile b;
  ASSERT_TRUE(a.open(dir_.at("a.txt").c_str()));
  ASSERT_TRUE(b.open(dir_.at("b.txt").c_str()));
  double t = 0.0;
  float x = 0.0f;
  const struct {
    InFile* in;
    int got;
    double time;
  } steps[] = {{&a, 2, 1}, {&b, 2, -1}, {&a, 2, 2}, {&b, 2, -2}, {&b, 0, -2}, {&a, 2, 3}};
  for (const auto& s : steps) {
    EXPECT_EQ(read_record(*s.in, t, x, at_), s.got);
    EXPECT_EQ(t, s.time);
  }
}

}  // namespace

// The statistics' fourth powers agree with the power function to the bit:
// random floats of every magnitude, floats whose fourth power sits exactly
// on or next to a rounding midpoint, and the special values. (Every one of
// the 2^32 floats was checked once this way when the shortcut was written.)
TEST(ReaderFourthPower, SameBitsAsThePowerFunction) {
  double (*volatile power)(double, double) = std::pow;
  auto expect_same = [&](float f) {
    const double x = static_cast<double>(f);
    const double want = power(x, 4.0);
    const double got = fourth_power(x);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << std::hexfloat << x;
  };
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 2000000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const auto bits = static_cast<std::uint32_t>(state >> 32);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) expect_same(f);
  }
  // Significands m with m^4 ending in a 1 followed by zeros below the 53
  // kept bits: the fourth power is a midpoint, or one unit of m from it.
  for (std::uint32_t m : {0x800001u, 0x800003u, 0xC00001u, 0xA00005u, 0x8000FFu, 0xFFFFFFu}) {
    for (int e : {-140, -60, -1, 0, 1, 60, 100}) {
      for (std::uint32_t d : {m - 1, m, m + 1}) {
        expect_same(std::ldexp(static_cast<float>(d), e - 23));
      }
    }
  }
  for (float f : {0.0f, -0.0f, 1.0f, -2.0f, std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    expect_same(f);
  }
  EXPECT_TRUE(std::isnan(fourth_power(std::nan(""))));
}
