/*
 * Tests the reader of one run's three result files, quarn.out, fft.out and psd.out. parse_field is
 * checked field by field: ordinary exponent numbers, the spellings of infinity and NaN such as
 * 1.#INF00e+000, and text it must refuse. read_result_files is then given a directory written by
 * TempDir. On success it fills one ResultFiles, with freq from the files and esd, fft and psd
 * taken from quarn.out, fft.out and psd.out in turn. On failure it returns a message naming the
 * file and, where known, the line.
 */
#include "result_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "testutil.h"
#include "xml_reader.h"

namespace plot {
namespace {

// A double NaN (the NAN macro is a float).
const double kNaN = std::nan("");

using testutil::TempDir;
using testutil::write_file;

// One line as the analysis writes it: "%15.6e %15.6e " and CR LF.
std::string line(const char* freq, const char* value) {
  char buf[64];
  // Each field is right-aligned in 15 characters with a blank after it. The texts used here are 13
  // or 14 characters, so each line fits well within buf.
  std::snprintf(buf, sizeof buf, "%15s %15s \r\n", freq, value);
  return buf;
}

// Two lines at 0 and 0.5 Hz. The other cases build on this frequency step.
const std::string kTwoLines = line("0.000000e+000", "1.000000e+000") + line("5.000000e-001", "2.500000e-001");

TEST(PlotResultFiles, ParseField) {
  // HUGE_VAL is the double positive infinity that the #INF spellings must give.
  const double inf = HUGE_VAL;
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Of the #INF spellings, only the one with a three-digit exponent is accepted. Bare inf and nan,
  // hex floats, trailing characters, a decimal comma and empty text are all refused.
  const Case cases[] = {
      {"1.953125e+000", true, 1.953125},
      {"-3.333333e-001", true, -0.3333333},
      {"0.000000e+000", true, 0.0},
      {"4.940656e-324", true, 4.940656e-324},
      {"1.#INF00e+000", true, inf},
      {"-1.#INF00e+000", true, -inf},
      {"-1.#IND00e+000", true, kNaN},
      {"1.#QNAN0e+000", true, kNaN},
      {"-1.#QNAN0e+000", true, kNaN},
      {"1.#INF00e+00", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x1p3", false, 0},
      {"1.0e+000x", false, 0},
      {"1,5", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    const std::string t = c.text;
    double v = 0;
    // The field is passed as a begin and end pointer, and v is set only when it parses.
    ASSERT_EQ(parse_field(t.data(), t.data() + t.size(), v), c.ok) << t;
    if (!c.ok) continue;
    // NaN never compares equal to itself, so NaN cases are checked with isnan.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << t;
    } else {
      EXPECT_EQ(v, c.value) << t;
    }
  }
}

TEST(PlotResultFiles, ReadsThreeFilesOfOneRun) {
  TempDir dir;
  write_file(dir.at("quarn.out"), line("0.000000e+000", "1.200000e+001") +
                                        line("3.333333e-001", "-1.#IND00e+000"));
  write_file(dir.at("fft.out"), line("0.000000e+000", "1.000000e+000") +
                                      line("3.333333e-001", "0.000000e+000"));
  // Line ends of a bare line feed, and any blanks, read the same.
  write_file(dir.at("psd.out"), "0.000000e+000\t3.000000e+000\n  3.333333e-001 1.#INF00e+000\n");
  ResultFiles r;
  ASSERT_EQ(read_result_files(dir.path(), r), "");
  ASSERT_EQ(r.lines(), 2u);
  // 3.333333e-001 must parse to exactly the double written 0.3333333, so EXPECT_EQ holds.
  EXPECT_EQ(r.freq[1], 0.3333333);
  EXPECT_EQ(r.esd[0], 12.0);
  EXPECT_TRUE(std::isnan(r.esd[1]));
  EXPECT_EQ(r.fft[0], 1.0);
  EXPECT_EQ(r.psd[0], 3.0);
  EXPECT_EQ(r.psd[1], HUGE_VAL);
}

TEST(PlotResultFiles, MessagesForBadFiles) {
  struct Case {
    const char* what;
    const char* esd;  // nullptr: the file is not there
    const char* fft;
    const char* psd;
    const char* message;
  };
  const std::string two = kTwoLines;
  const std::string one = line("0.000000e+000", "1.000000e+000");
  const std::string three = two + line("1.000000e+000", "2.000000e+000");
  const std::string other_df = line("0.000000e+000", "1.000000e+000") + line("2.500000e-001", "1.0e+000");
  const std::string comma = one + "  5.000000e-001,  2.500000e-001 \r\n";
  // The last line stops mid-number with no CR LF.
  const std::string cut = one + "  5.000000e-001  2.5000";
  const std::string third = two + "  1.000000e+000  2.000000e+000  3.000000e+000 \r\n";
  const Case cases[] = {
      {"nothing there", nullptr, nullptr, nullptr,
       "no result files here (quarn.out, fft.out and psd.out are missing): run quarn in this "
       "directory first"},
      {"one missing", two.c_str(), two.c_str(), nullptr,
       "cannot read psd.out: No such file or directory (run quarn in this directory first)"},
      {"empty", two.c_str(), "", two.c_str(),
       "fft.out is empty: the last run wrote no spectrum lines"},
      {"comma", two.c_str(), two.c_str(), comma.c_str(),
       "psd.out, line 2: expected a frequency and a value, found \"  5.000000e-001,  "
       "2.500000e-001 \""},
      {"third field", third.c_str(), three.c_str(), three.c_str(),
       "quarn.out, line 3: expected a frequency and a value, found \"  1.000000e+000  "
       "2.000000e+000  3.000000...\""},
      {"cut short", cut.c_str(), two.c_str(), two.c_str(),
       "quarn.out, line 2: the line has no line end; was the file still being written?"},
      {"lengths", two.c_str(), two.c_str(), one.c_str(),
       "the files differ in length: quarn.out has 2 lines, fft.out 2, psd.out 1 (a run still "
       "writing them, a run that could not write one completely, or files from different runs?)"},
      {"frequencies", two.c_str(), other_df.c_str(), two.c_str(),
       "line 2: the frequencies of quarn.out and fft.out differ (files from different runs?)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // A nullptr leaves that file absent from the directory.
    if (c.esd != nullptr) write_file(dir.at("quarn.out"), c.esd);
    if (c.fft != nullptr) write_file(dir.at("fft.out"), c.fft);
    if (c.psd != nullptr) write_file(dir.at("psd.out"), c.psd);
    ResultFiles r;
    EXPECT_EQ(read_result_files(dir.path(), r), c.message) << c.what;
  }
}

TEST(PlotResultFiles, UnreadableFile) {
  TempDir dir;
  write_file(dir.at("quarn.out"), kTwoLines);
  // A directory at fft.out's path exists but cannot be read as a file, which gives the "Is a
  // directory" reason.
  std::filesystem::create_directory(dir.at("fft.out"));
  write_file(dir.at("psd.out"), kTwoLines);
  ResultFiles r;
  EXPECT_EQ(read_result_files(dir.path(), r), "cannot read fft.out: Is a directory");
}

}  // namespace
}  // namespace plot
