// The record of quarn-plot's report tests and the checks of its pictures,
// shared by the quick tests and the slow ones that look at PNG and PDF.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "testutil.h"
#include "xml_reader.h"

namespace plottest {

using testutil::file_exists;
using testutil::read_file;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;
using testutil::write_file;

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eol = text.find('\n', at);
    out.push_back(text.substr(at, eol - at));
    at = eol == std::string::npos ? text.size() : eol + 1;
  }
  return out;
}

// The record of the tests, made once: run1 shaped to profile.txt, run2 the
// same 6 dB too strong, and their PSD files.
class PlotReport : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!file_exists("/usr/bin/python3")) return;
    dir_ = new TempDir;
    const RunResult m = run_program({"/usr/bin/python3", PLOT_SHAPED_RECORD, dir_->path()},
                                    dir_->path(), "", 120000);
    const RunResult p = run_program({QUARN_PSD_EXE, "--nperseg", "1024", "run1.txt", "run2.txt"},
                                    dir_->path(), "", 120000);
    made_ = m.status == 0 && p.status == 0;
    why_ = m.err + p.out + p.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    if (!made_ && why_.find("No module named") != std::string::npos) {
      GTEST_SKIP() << "numpy or scipy is missing: " << why_;
    }
    ASSERT_TRUE(made_) << why_;
  }
  static RunResult plot(std::vector<std::string> args) {
    args.insert(args.begin(), QUARN_PLOT_EXE);
    return run_program(args, dir_->path(), "", 60000);
  }
  // Runs check_screenshot.py on a PNG of the report page: its size, the
  // panel's frame (from the SVG page of the same run), the first record's
  // blue and, when given, other colours.
  static RunResult check_png(const std::string& png, const std::string& svg, int width, int height,
                             const std::vector<std::string>& colours) {
    EXPECT_EQ(plottest::page_error(read_file(svg)), "");
    const plottest::PageFrame f = plottest::page_frame(read_file(svg));
    EXPECT_EQ(f.height, height);
    std::vector<std::string> argv = {"/usr/bin/python3", PLOT_SCREENSHOT_CHECK, png,
                                     std::to_string(width), std::to_string(height),
                                     std::to_string(f.left) + "," + std::to_string(f.top) + "," +
                                         std::to_string(f.right) + "," + std::to_string(f.bottom)};
    for (const std::string& c : colours) argv.push_back("colour:" + c);
    return run_program(argv, dir_->path(), "", 120000);
  }
  static inline TempDir* dir_ = nullptr;
  static inline bool made_ = false;
  static inline std::string why_;
};

}  // namespace plottest
