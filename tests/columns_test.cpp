#include "columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct Outcome {
  std::vector<std::vector<double>> rows;
  std::vector<std::uint64_t> lines;
  std::uint64_t headers = 0, comments = 0;
  std::string error;  // Error::message(), empty when the reading ended cleanly
};

Outcome read_all(columns::Reader& r) {
  Outcome o;
  while (r.next()) {
    o.rows.emplace_back(r.values(), r.values() + r.width());
    o.lines.push_back(r.line());
  }
  o.headers = r.header_lines();
  o.comments = r.comment_lines();
  if (r.error().kind != columns::Error::Kind::kNone) o.error = r.error().message();
  return o;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<unsigned> picked;
  std::vector<std::vector<double>> rows;
  std::vector<std::uint64_t> lines;
  std::uint64_t headers, comments;
  std::string error;
};

const Case kCases[] = {
    {"blanks and tabs", "0 1\n0.5\t-2\n  1.0 \t 3e2  \n", {1, 2},
     {{0, 1}, {0.5, -2}, {1, 300}}, {1, 2, 3}, 0, 0, ""},
    {"crlf, no final line end", "1,2\r\n3,4\r\n5,6", {1, 2},
     {{1, 2}, {3, 4}, {5, 6}}, {1, 2, 3}, 0, 0, ""},
    {"header, comments, blank lines", "# rig 4\ntime;accel\n\n0;1\n# mid\n1 ; 2\n\n", {1, 2},
     {{0, 1}, {1, 2}}, {4, 6}, 1, 2, ""},
    {"two header lines, columns reordered", "t,a,b\n(s),(g),(g)\n1,2,3\n4,5,6\n", {3, 1},
     {{3, 1}, {6, 4}}, {3, 4}, 2, 0, ""},
    {"unpicked fields not parsed", "1 x 2 junk\n3 y 4 z\n", {1, 3},
     {{1, 2}, {3, 4}}, {1, 2}, 0, 0, ""},
    {"header decided on the first field though unpicked", "Time,1\n0,5\n", {2},
     {{5}}, {2}, 1, 0, ""},
    {"a column picked twice", "7 8\n", {2, 2}, {{8, 8}}, {1}, 0, 0, ""},
    {"empty unpicked field", "1,,3\n", {1, 3}, {{1, 3}}, {1}, 0, 0, ""},
    {"too few fields", "0 1\n1\n2 3\n", {1, 2}, {{0, 1}}, {1}, 0, 0,
     "2: column 2: the line ends before this column: \"1\""},
    {"trailing delimiter is no field", "0,1,\n", {1, 3}, {}, {}, 0, 0,
     "1: column 3: the line ends before this column: \"0,1,\""},
    {"text after the data began", "0 1\n1 2\nend of record\n", {1, 2}, {{0, 1}, {1, 2}}, {1, 2},
     0, 0, "3: column 1: not a number: \"end\""},
    {"number with a unit", "0 1\n1 2g\n", {1, 2}, {{0, 1}}, {1}, 0, 0,
     "2: column 2: not a number: \"2g\""},
    {"not the scanner's numbers", "0 inf\n", {1, 2}, {}, {}, 0, 0,
     "1: column 2: not a number: \"inf\""},
    {"empty picked field", "0,,1\n", {1, 2}, {}, {}, 0, 0, "1: column 2: empty field: \"\""},
    {"control bytes shown safely", "0 1\n1 \x01\"\\\xff\n", {1, 2}, {{0, 1}}, {1}, 0, 0,
     "2: column 2: not a number: \"\\x01\"\\\\\\xFF\""},
    {"lone carriage return inside a line", "0 1\r2\n", {1, 2}, {}, {}, 0, 0,
     "1: column 2: not a number: \"1\\r2\""},
    {"only a header", "a b\n", {1, 2}, {}, {}, 1, 0, ""},
    {"empty file", "", {1}, {}, {}, 0, 0, ""},
};

// Every case at several buffer sizes, so lines cross refills at every place.
TEST(Columns, Cases) {
  for (const std::size_t cap : {16u, 17u, 23u, 64u, 1u << 20}) {
    for (const Case& c : kCases) {
      columns::Reader r(cap);
      r.open_text(c.text.data(), c.text.size(), c.picked);
      const Outcome o = read_all(r);
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(cap));
      EXPECT_EQ(o.rows, c.rows);
      EXPECT_EQ(o.lines, c.lines);
      EXPECT_EQ(o.headers, c.headers);
      EXPECT_EQ(o.comments, c.comments);
      EXPECT_EQ(o.error, c.error);
      EXPECT_FALSE(r.next()) << "stays at the end";
    }
  }
}

// Values are exactly what the number scanner gives, whatever their length.
TEST(Columns, ExactValues) {
  const std::string text =
      "0.1 1e-320\n"
      "-0 2.2250738585072011e-308\n"
      "1.00000000000000011102230246251565404236316680908203125 9007199254740993\n";
  columns::Reader r;
  const unsigned picked[] = {1, 2};
  r.open_text(text.data(), text.size(), picked);
  const Outcome o = read_all(r);
  ASSERT_EQ(o.rows.size(), 3u);
  EXPECT_EQ(o.rows[0][0], 0x1.999999999999ap-4);
  EXPECT_EQ(o.rows[0][1], 0x0.00000000007e8p-1022);
  EXPECT_TRUE(std::signbit(o.rows[1][0]));
  EXPECT_EQ(o.rows[1][1], 0x0.fffffffffffffp-1022);
  EXPECT_EQ(o.rows[2][0], 1.0);  // the midpoint ties to even
  EXPECT_EQ(o.rows[2][1], 9007199254740992.0);
}

// A comment or header longer than the buffer is skipped; a data line that does
// not fit is an error, not two half rows.
TEST(Columns, LongLines) {
  const std::string long_comment = "#" + std::string(100, 'x') + "\n";
  const std::string long_header = "time" + std::string(100, ' ') + "accel\n";
  const std::string text = long_comment + long_header + "1 2\n" + long_comment + "3 4\n" + "5" +
                           std::string(100, ' ') + "6\n";
  columns::Reader r(32);
  const unsigned picked[] = {1, 2};
  r.open_text(text.data(), text.size(), picked);
  const Outcome o = read_all(r);
  EXPECT_EQ(o.rows, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(o.lines, (std::vector<std::uint64_t>{3, 5}));
  EXPECT_EQ(o.headers, 1u);
  EXPECT_EQ(o.comments, 2u);
  EXPECT_EQ(o.error.substr(0, 30), "6: line longer than 32 bytes: ");
}

TEST(Columns, Files) {
  testutil::TempDir dir;
  std::string text = "t,a\n";
  for (int i = 0; i < 100000; ++i) text += std::to_string(i) + "," + std::to_string(-i) + "\n";
  dir.write("in.csv", text);
  columns::Reader r(4096);
  const unsigned picked[] = {2, 1};
  ASSERT_TRUE(r.open(dir.at("in.csv").c_str(), picked));
  std::vector<double> block(2 * 1000);
  std::vector<std::uint64_t> lines(1000);
  std::uint64_t rows = 0;
  bool in_order = true;
  while (const std::size_t n = r.read(block.data(), lines.data(), 1000)) {
    for (std::size_t k = 0; k < n; ++k, ++rows) {
      const auto i = static_cast<double>(rows);
      in_order = in_order && block[2 * k] == -i && block[2 * k + 1] == i && lines[k] == rows + 2;
    }
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(rows, 100000u);
  EXPECT_EQ(r.bytes_read(), text.size());
  EXPECT_EQ(r.error().kind, columns::Error::Kind::kNone);

  EXPECT_FALSE(r.open(dir.at("missing.csv").c_str(), picked));
  EXPECT_EQ(r.error().message(), "No such file or directory");
  EXPECT_FALSE(r.next());

  // A directory opens on some systems but cannot be read.
  if (r.open(dir.path().c_str(), picked)) {
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.error().kind, columns::Error::Kind::kRead);
  } else {
    EXPECT_EQ(r.error().kind, columns::Error::Kind::kOpen);
  }
}

}  // namespace
