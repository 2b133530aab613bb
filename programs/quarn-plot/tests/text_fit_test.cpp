// Text fitted to the page: names shortened in the middle, titles wrapped, the
// folder that names share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_fit.h"

namespace plot {
namespace {

const std::string kEllipsis = "\xe2\x80\xa6";

TEST(TextFit, ShortenMiddle) {
  const std::string name = "qualification_random_vibration_run_107_vertical_axis_final.psd.csv";
  EXPECT_EQ(shorten_middle(name, 10000, 12), name);
  const std::string s = shorten_middle(name, 200, 12);
  EXPECT_LE(text_width(s, 12), 200);
  const std::size_t cut = s.find(kEllipsis);
  ASSERT_NE(cut, std::string::npos) << s;
  // The beginning and the end of the name, about as much of each.
  EXPECT_EQ(name.rfind(s.substr(0, cut), 0), 0u);
  const std::string tail = s.substr(cut + kEllipsis.size());
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
  EXPECT_GE(tail.size() + 3, cut);
  // Never inside a UTF-8 character: "é" is two bytes.
  const std::string accents = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  const std::string a = shorten_middle(accents, 50, 12);
  EXPECT_EQ((a.size() - kEllipsis.size()) % 2, 0u) << a;
}

TEST(TextFit, Wrap) {
  struct Case {
    const char* text;
    double px;
    std::vector<std::string> lines;
  };
  // At 10 px "a" and "/" are 6.2 px wide, a blank 4.
  const Case cases[] = {
      {"aaaa bbbb cccc", 1000, {"aaaa bbbb cccc"}},
      {"aaaa bbbb cccc", 60, {"aaaa bbbb", "cccc"}},
      {"aaaa/bbbb/cccc", 60, {"aaaa/", "bbbb/cccc"}},  // "aaaa/bbbb/" is 62 px
      {"aaaaaaaaaaaaaaaaaaaa", 60, {"aaaaaaaaa", "aaaaaaaaa", "aa"}},
      {"", 60, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_text(c.text, c.px, 10), c.lines) << c.text;
  }
}

TEST(TextFit, CommonFolder) {
  struct Case {
    std::vector<std::string> paths;
    const char* folder;
  };
  const Case cases[] = {
      {{"a/b/x.csv", "a/b/y.csv"}, "a/b/"},
      {{"a/b/x.csv", "a/bc/y.csv"}, "a/"},
      {{"a/b/x.csv", "a/b/x.csv: y"}, "a/b/"},
      {{"x.csv", "y.csv"}, ""},
      {{"a/b/x.csv"}, ""},  // one record keeps its whole name
  };
  for (const Case& c : cases) EXPECT_EQ(common_folder(c.paths), c.folder) << c.paths[0];
}

}  // namespace
}  // namespace plot
