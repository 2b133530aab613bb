// Golden results of the bundled examples: the whole console dialogue and the
// three result files, byte for byte (the files by SHA-256, beside three of
// their lines to read).
//
// How they were made and checked: by a run of the program, each run checked
// first with tools/check_results.py (the same kept samples through numpy's
// double-precision FFT: every value of every file within single-precision
// error) and the console numbers against the same script's statistics and by
// hand.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

namespace say = testutil::say;
using testutil::describe;
using testutil::visible;

// Lines 1, 2 and 1000 of a file, CR LF included.
struct Excerpt {
  const char* line1;
  const char* line2;
  const char* line1000;
};

struct Golden {
  const char* example;
  bool removal;
  say::Summary summary;
  long m, nstages;
  const char* tf;
  Excerpt fft, psd, esd;
  const char* sha_fft;
  const char* sha_psd;
  const char* sha_esd;
};

const say::Summary kShock = {2048,    "5e-005", "2.000000e+004", "0",     "0.10235",
                             "3.109", "10.6",   "11.05",         "18.11", "9.77"};
const say::Summary kRandom = {16384,     "0.0001", "1.000000e+004", "0",     "1.6383",
                              "0.03592", "2.576",  "2.576",         "2.959", "0.6104"};

const Golden kGolden[] = {
    {"shock.txt", true, kShock, 2048, 11, "0.1024",
     {"  0.000000e+000   5.587935e-009 ", "  9.770396e+000   6.161153e+000 ",
      "  9.760625e+003   9.717288e-004 "},
     {"  0.000000e+000   3.195881e-018 ", "  9.770396e+000   1.942593e+000 ",
      "  9.760625e+003   4.832235e-008 "},
     {"  0.000000e+000   3.272582e-019 ", "  9.770396e+000   1.989215e-001 ",
      "  9.760625e+003   4.948208e-009 "},
     "ec2ed2c1f9d4102f5aa4c6581e501c2c89c2a8adf0374c4cb3b2cb571581912e",
     "464568c6c8bfebb148dcdc58e98cecbb52c1a64cfeeab32b5dfb20810302d6f5",
     "cf654ff4d5ac1d2578ac948bd7dd3270ff3a0789ec2d5639dbc8ea0c79a4c555"},
    {"shock.txt", false, kShock, 2048, 11, "0.1024",
     {"  0.000000e+000   3.108780e+000 ", "  9.770396e+000   6.161153e+000 ",
      "  9.760625e+003   9.717226e-004 "},
     {"  0.000000e+000   9.891629e-001 ", "  9.770396e+000   1.942593e+000 ",
      "  9.760625e+003   4.832173e-008 "},
     {"  0.000000e+000   1.012903e-001 ", "  9.770396e+000   1.989215e-001 ",
      "  9.760625e+003   4.948145e-009 "},
     "1bfbd7a6b3450fcf5606d1dc7f70eb832d05b4e9c97779f9d6a067d14a772719",
     "503e533deaff37af5ab073cb80efaeeb9e198684c23e1440b76bbecc31027d60",
     "b3c3a24f5e50c654556a594be8a03106efe1ffb4974927b3894f7c5971f62664"},
    {"random.txt", true, kRandom, 16384, 14, "1.638",
     {"  0.000000e+000   3.725290e-009 ", "  6.103888e-001   4.210656e-002 ",
      "  6.097784e+002   9.690970e-002 "},
     {"  0.000000e+000   2.273598e-017 ", "  6.103888e-001   1.452322e-003 ",
      "  6.097784e+002   7.693039e-003 "},
     {"  0.000000e+000   3.725063e-017 ", "  6.103888e-001   2.379484e-003 ",
      "  6.097784e+002   1.260428e-002 "},
     "ceb434519040a5533662a4efc6e08b94ef96f21e58b407f00ce4b1d78b9ed9b0",
     "36fd2c802c059ac41b957e9ff73bfdc17cf15fc3baf8b55ab52b6f2a754f66dd",
     "10c549872230c42de8de574d737694a4c8ea6f019f858c1f251f329fd92dc597"},
    {"random.txt", false, kRandom, 16384, 14, "1.638",
     {"  0.000000e+000   3.592063e-002 ", "  6.103888e-001   4.210656e-002 ",
      "  6.097784e+002   9.690970e-002 "},
     {"  0.000000e+000   2.113885e-003 ", "  6.103888e-001   1.452322e-003 ",
      "  6.097784e+002   7.693038e-003 "},
     {"  0.000000e+000   3.463388e-003 ", "  6.103888e-001   2.379484e-003 ",
      "  6.097784e+002   1.260427e-002 "},
     "ce04c6ac7c55c84bcb37823fdd5cf503758ae7e43914c70e3eaf3cee9f734ab5",
     "150a10d3df0454608d01df79ac6292e6a0d277f3cd2a99b6f932ffecdcac36f7",
     "2c70e2a9907cc01907123c8a65483d5420270eecaf5173a46569babb49ab552c"},
};

// Line n (from 1) of a file, without its LF; "" when there is none.
std::string line_of(const std::string& text, int n) {
  std::istringstream in(text);
  std::string l;
  for (int i = 0; i < n; ++i) {
    if (!std::getline(in, l)) return "";
  }
  return l;
}

TEST(Golden, BundledExamples) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(std::string(g.example) + (g.removal ? ", mean removed" : ", mean kept"));
    testutil::TempDir dir;
    dir.write(g.example, testutil::read_file(std::string(QUARN_EXAMPLES) + "/" + g.example));
    const auto r = testutil::run_quarn(dir.path(), std::string(g.example) +
                                                       (g.removal ? "\n1\n" : "\n2\n"));
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(visible(r.out),
              visible(say::banner() + say::reports(g.example) + say::reading() +
                      say::samples_used(g.m) + say::summary(g.summary) + say::mean_prompt() +
                      say::answered(g.removal) + say::reorder_line(g.m - 1, g.m / 2, g.m) +
                      say::ctfourier(g.m, g.nstages) + say::tf(g.tf) + say::written() +
                      say::closing()));

    const struct {
      const char* name;
      const Excerpt& lines;
      const char* sha;
    } files[] = {{"fft.out", g.fft, g.sha_fft},
                 {"psd.out", g.psd, g.sha_psd},
                 {"quarn.out", g.esd, g.sha_esd}};
    std::string want_sums;
    for (const auto& f : files) {
      const std::string text = dir.read(f.name);
      EXPECT_EQ(text.size(), static_cast<std::size_t>(g.m / 2 * 34)) << f.name;
      EXPECT_EQ(line_of(text, 1), std::string(f.lines.line1) + "\r") << f.name;
      EXPECT_EQ(line_of(text, 2), std::string(f.lines.line2) + "\r") << f.name;
      EXPECT_EQ(line_of(text, 1000), std::string(f.lines.line1000) + "\r") << f.name;
      want_sums += std::string(f.sha) + "  " + f.name + "\n";
    }
    // A Windows build has no sha256sum to run; CI compares its files with the
    // Linux build's, byte for byte.
#if !defined(_WIN32)
    const auto sums = testutil::run_program({"sha256sum", "fft.out", "psd.out", "quarn.out"},
                                            dir.path(), "");
    EXPECT_EQ(sums.out, want_sums);
#endif
  }
}

}  // namespace
