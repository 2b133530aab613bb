/*
 * Tests columns::Reader, which reads delimited text from memory or a file and returns, for each
 * data line, the values of the picked columns in the order picked. read_all drives the
 * one-row-at-a-time interface and gathers rows, line numbers, counts and the error. Table cases
 * run at several buffer sizes so that lines cross refills, and mode cases exercise the Options and
 * the text encodings. Later tests cover picking after head(), exact rounding, long lines, the
 * block interface against the row interface, files on disk, separator and decimal-sign
 * combinations, and text_as_utf8.
 */
#include "columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "testutil.h"

namespace {

// What one reading gives: each row's values with its 1-based line number in the text, and the
// header and comment line counts.
struct Outcome {
  std::vector<std::vector<double>> rows;
  std::vector<std::uint64_t> lines;
  std::uint64_t headers = 0, comments = 0;
  std::string error;  // Error::message(), empty when the reading ended cleanly
};

// next() is called until it returns false; each row is copied from values() at once, width()
// doubles long, before the next call.
Outcome read_all(columns::Reader& r) {
  Outcome o;
  while (r.next()) {
    o.rows.emplace_back(r.values(), r.values() + r.width());
    o.lines.push_back(r.line());
  }
  o.headers = r.header_lines();
  o.comments = r.comment_lines();
  // The error is kept only when its kind is not kNone, so a clean end leaves the string empty.
  if (r.error().kind != columns::Error::Kind::kNone) o.error = r.error().message();
  return o;
}

// picked lists 1-based column numbers in output order, so {3, 1} puts column 3 first; rows and
// lines are what read_all should gather.
struct Case {
  const char* name;
  std::string text;
  std::vector<unsigned> picked;
  std::vector<std::vector<double>> rows;
  std::vector<std::uint64_t> lines;
  std::uint64_t headers, comments;
  std::string error;
};

// The delimiter is found per file: blanks and tabs, commas, or semicolons with blanks around them.
// Leading lines whose first field is not a number are header lines, judged on the first field even
// when it is not picked. An error reads line: column: reason: quoted field, and the rows before it
// are kept. A trailing delimiter makes no field, and a lone carriage return stays inside its
// field, shown as \r. Shown fields double a backslash and give unprintable bytes as \xNN.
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
  // Capacities 16, 17 and 23 put the refill boundaries at different offsets of the short texts,
  // and 1 << 20 holds every text whole.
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
      // Once reading has ended, whether cleanly or with an error, a further next() must still
      // return false.
      EXPECT_FALSE(r.next()) << "stays at the end";
    }
  }
}

// bad counts the lines skipped under skip_bad_lines, and first_bad is the message of the first of
// them; names is header_names(), the names of the picked columns in picked order.
struct ModeCase {
  const char* name;
  std::string text;
  std::vector<unsigned> picked;
  columns::Options options;
  std::vector<std::vector<double>> rows;
  std::vector<std::uint64_t> lines;
  std::vector<std::string> names;  // header_names()
  std::string error;
  std::uint64_t bad = 0;
  std::string first_bad = {};
};

// Options that differ from the defaults in one field each; timed names the 1-based column read as
// date-times.
columns::Options decimal_comma() {
  columns::Options o;
  o.decimal_comma = true;
  return o;
}
columns::Options timed(unsigned column) {
  columns::Options o;
  o.time_columns = {column};
  return o;
}
columns::Options skipping() {
  columns::Options o;
  o.skip_bad_lines = true;
  return o;
}

// The message for a comma between digits when the line shows that commas cannot be its separators
// and --decimal-comma was not given.
const std::string kDecimalCommaHint =
    "a comma between digits, in quotes, or in a line whose fields are also separated by "
    "blanks, semicolons or tabs, or that has more fields than the header names: decimal "
    "commas need --decimal-comma";

// Text as UTF-16 bytes, with a byte-order mark (unless bom is false), little-
// or big-endian: what a spreadsheet's "Unicode text" export writes. The
// compiler encodes the u"" literal.
std::string utf16(std::u16string_view text, bool little, bool bom = true) {
  std::string out;
  // FF FE marks little-endian text and FE FF big-endian text.
  if (bom) out = little ? "\xFF\xFE" : "\xFE\xFF";
  // Each UTF-16 code unit becomes two bytes. A character beyond the basic plane is already a
  // surrogate pair in the literal, and a lone surrogate is written as it stands.
  for (const char16_t u : text) {
    const auto lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  }
  return out;
}

// Reasons quoted in the date-time errors below.
const std::string kOutOfRange =
    "a date-time with a month, day, hour, minute, second or offset out of range";
const std::string kNotADateTime =
    "not a number, nor a date-time of a form read here (YYYY-MM-DD hh:mm:ss.fff, YYYY/MM/DD "
    "hh:mm:ss.fff, DD.MM.YYYY hh:mm:ss,fff, or DD/MM/YYYY with --date-order)";

// Without --decimal-comma, a comma between digits gets kDecimalCommaHint when the separator is
// blanks, semicolons or tabs, when the field is quoted, or when the line has more fields than
// header names. That refusal and an ambiguous NN/NN/YYYY date stop reading even with
// skip_bad_lines. A change in field count from the first data line is an error. Quotes may wrap
// fields, a doubled quote inside stands for one, and blanks outside the quotes are dropped. A
// value below the smallest double reads as 0, one above the largest is refused, and only picked
// fields are checked.
const ModeCase kModeCases[] = {
    {"decimal commas", "Zeit;Beschl (g)\n0;0,52\n0,5 ; -0,61\n1;1,5e-3\n", {1, 2}, decimal_comma(),
     {{0, 0.52}, {0.5, -0.61}, {1, 1.5e-3}}, {2, 3, 4}, {"Zeit", "Beschl (g)"}, ""},
    {"decimal commas, tabs", "0\t0,52\n1\t 0,61 \n", {2}, decimal_comma(), {{0.52}, {0.61}}, {1, 2},
     {}, ""},
    {"decimal commas: a point is no decimal sign", "0;1.234\n", {1, 2}, decimal_comma(), {}, {},
     {}, "1: column 2: not a number: \"1.234\""},
    {"decimal commas unasked, ';'", "0;0,52\n1;0,61\n", {1, 2}, {}, {}, {}, {},
     "1: column 2: " + kDecimalCommaHint + ": \"0,52\""},
    {"decimal commas unasked, ';' and a time", "0,000;0,52\n", {1, 2}, {}, {}, {}, {},
     "1: column 1: " + kDecimalCommaHint + ": \"0,000\""},
    {"decimal commas unasked, more fields than names", "t a\n0 0,52\n", {1, 2}, {}, {}, {},
     {"t", "a"},
     "2: column 2: " + kDecimalCommaHint + ": \"0,52\""},
    {"decimal commas unasked, even when skipping", "0;0,52\n", {1, 2}, skipping(), {}, {}, {},
     "1: column 2: " + kDecimalCommaHint + ": \"0,52\""},
    {"commas that separate", "t,a\n0,52\n1,-3\n", {1, 2}, {}, {{0, 52}, {1, -3}}, {2, 3},
     {"t", "a"}, ""},
    {"field count changes", "0,1\n1,2\n2,3,4\n", {1, 2}, {}, {{0, 1}, {1, 2}}, {1, 2}, {},
     "3: 3 fields where the first data line has 2: \"2,3,4\""},
    {"quoted", "\"T (s)\",\"a \"\"x\"\"\"\n\"0.1\",\"0.5\"\n\"0.2\" , \" -1 \"\n", {1, 2}, {},
     {{0.1, 0.5}, {0.2, -1}}, {2, 3}, {"T (s)", "a \"x\""}, ""},
    {"quoted, decimal commas", "\"0,5\";\"1,5\"\n", {1, 2}, decimal_comma(), {{0.5, 1.5}}, {1}, {},
     ""},
    {"quoted decimal commas unasked", "\"0\",\"0,5\"\n", {1, 2}, {}, {}, {}, {},
     "1: column 2: " + kDecimalCommaHint + ": \"\"0,5\"\""},
    {"quote that does not close", "0,1\n0,\"1\n", {1, 2}, {}, {{0, 1}}, {1}, {},
     "2: column 2: a quote that does not close: \"\"1\""},
    {"text after a quote", "0,\"1\"2\n", {1, 2}, {}, {}, {}, {},
     "1: column 2: text after the closing quote: \"\"1\"2\""},
    {"quoted text is no number", "0,\"x\"\n", {1, 2}, {}, {}, {}, {},
     "1: column 2: not a number: \"\"x\"\""},
    {"date-times", "time,a\n2026-03-01T12:00:00.000125,1\n2026-03-01 12:00:00.000375,2\n"
     "2026-03-01T12:00:01Z,3\n", {1, 2}, timed(1),
     {{0, 1}, {0.00025, 2}, {0.999875, 3}}, {2, 3, 4}, {"time", "a"}, ""},
    {"date-times: offsets, a year's end, 1e-10 s", "2024-12-31T23:59:59.9999999999+01:00 1\n"
     "2024-12-31T23:00:00Z 2\n", {2, 1}, timed(1), {{1, 0}, {2, 1e-10}}, {1, 2}, {}, ""},
    {"date-times: leap day, minutes of offset, decimal comma", "2024-02-29 23:59:59,5-0130;1\n"
     "2024-03-01T01:30:00;2\n", {1}, [] { auto o = timed(1); o.decimal_comma = true; return o; }(),
     {{0}, {0.5}}, {1, 2}, {}, ""},
    {"date-time that is none", "2026-03-01T12:00:00,1\n2026-02-29T00:00:00,2\n", {1, 2},
     timed(1), {{0, 1}}, {1}, {},
     "2: column 1: " + kOutOfRange + ": \"2026-02-29T00:00:00\""},
    // Loggers' forms: day first with dots, its seconds' comma read with or
    // without decimal commas; the year first with slashes; a day's end crossed.
    {"DD.MM.YYYY, seconds' comma, points elsewhere", "Zeit;a\n05.03.2024 14:22:01,000;1.5\n"
     "05.03.2024 14:22:01,250;2\n6.3.2024 0:00:00,5;-3e1\n", {1, 2}, timed(1),
     {{0, 1.5}, {0.25, 2}, {34679.5, -30}}, {2, 3, 4}, {"Zeit", "a"}, ""},
    {"DD.MM.YYYY, decimal commas, tabs", "05.03.2024 14:22:01,5\t-0,5\n"
     "05.03.2024 14:22:02.75\t1,25\n", {1, 2}, [] { auto o = timed(1); o.decimal_comma = true; return o; }(),
     {{0, -0.5}, {1.25, 1.25}}, {1, 2}, {}, ""},
    {"DD.MM.YYYY, decimal commas, blanks", "05.03.2024 14:22:01,000 0,841\n"
     "05.03.2024 14:22:01,001 -0,909\n", {2, 1}, [] { auto o = timed(1); o.decimal_comma = true; return o; }(),
     {{0.841, 0}, {-0.909, 0.001}}, {1, 2}, {}, ""},
    {"DD.MM.YYYY, commas between the fields", "Zeit,a,b\n05.03.2024 14:22:01,1,2\n"
     "05.03.2024 14:22:02,3.5,4\n", {1, 2, 3}, timed(1), {{0, 1, 2}, {1, 3.5, 4}}, {2, 3},
     {"Zeit", "a", "b"}, ""},
    {"YYYY/MM/DD across a year's end", "2024/12/31 23:59:59,1\n2025/01/01 00:00:01.25,2\n", {1, 2},
     timed(1), {{0, 1}, {2.25, 2}}, {1, 2}, {}, ""},
    {"NN/NN/YYYY day first", "03/05/2024 00:00:00,1\n03/06/2024 00:00:00,2\n", {1},
     [] { auto o = timed(1); o.date_order = columns::DateOrder::kDMY; return o; }(),
     {{0}, {2678400}}, {1, 2}, {}, ""},
    {"NN/NN/YYYY month first", "03/05/2024 00:00:00,1\n04/05/2024 00:00:00,2\n", {1},
     [] { auto o = timed(1); o.date_order = columns::DateOrder::kMDY; return o; }(),
     {{0}, {2678400}}, {1, 2}, {}, ""},
    {"NN/NN/YYYY without the order, not skipped", "t,a\n03/05/2024 14:22:01,1\n", {1, 2},
     [] { auto o = timed(1); o.skip_bad_lines = true; return o; }(), {}, {}, {"t", "a"},
     "2: column 1: a date that reads day first or month first: --date-order DMY or MDY says "
     "which: \"03/05/2024 14:22:01\""},
    {"a day beyond its month", "30.04.2024 00:00:00;1\n31.04.2024 00:00:00;2\n", {1}, timed(1),
     {{0}}, {1}, {}, "2: column 1: " + kOutOfRange + ": \"31.04.2024 00:00:00\""},
    {"a date of another form", "2024-03-05 00:00:00,1\n19-Sep-03,2\n", {1}, timed(1),
     {{0}}, {1}, {}, "2: column 1: " + kNotADateTime + ": \"19-Sep-03\""},
    {"date-time column not picked", "2026-03-01 12:00:00 7\n", {2}, timed(1), {{7}}, {1}, {}, ""},
    {"UTF-16LE with its mark, tabs, CR LF",
     utf16(u"Zeit\tBeschl (m/s\u00B2) \U0001D50A\r\n0\t-1.5\r\n0.001\t2e-3\r\n", true), {1, 2}, {},
     {{0, -1.5}, {0.001, 2e-3}}, {2, 3}, {"Zeit", "Beschl (m/s\xC2\xB2) \xF0\x9D\x94\x8A"}, ""},
    {"UTF-16BE with its mark, decimal commas",
     utf16(u"t;a\n0;-1,5\n0,5;\u00A0\n", false), {1, 2}, decimal_comma(), {{0, -1.5}}, {2},
     {"t", "a"}, "3: column 2: not a number: \"\\xC2\\xA0\""},
    {"UTF-16 surrogates without their other half",
     utf16(u"t,a\xD800" u"b\n0,1\n", true) + std::string("\x00\xDC", 2), {1, 2}, {}, {{0, 1}}, {2},
     {"t", "a\xEF\xBF\xBD" "b"}, "3: column 1: not a number: \"\\xEF\\xBF\\xBD\""},
    {"UTF-16 without its mark", utf16(u"t,a\n0,1\n", true, false), {1, 2}, {}, {}, {}, {},
     "a NUL byte beside each character: UTF-16 text without a byte-order mark, which is not "
     "read; save it as UTF-8, or as UTF-16 with its mark"},
    {"UTF-16 of an odd number of bytes", utf16(u"t,a\n0,1\n1,2\n", true) + "3", {1, 2}, {},
     {{0, 1}, {1, 2}}, {2, 3}, {"t", "a"},
     "UTF-16 text of an odd number of bytes: the file ends inside a character"},
    {"byte-order mark, no header", "\xEF\xBB\xBF" "0 1\n1 2\n", {1, 2}, {}, {{0, 1}, {1, 2}},
     {1, 2}, {}, ""},
    {"byte-order mark and header", "\xEF\xBB\xBFt,a\n0,1\n", {2}, {}, {{1}}, {2}, {"a"}, ""},
    {"skipping bad lines", "t,a\n0,1\n1,ERR\n2,3\n3\n4, 5, 6\n5,1e400\n6,7\n", {1, 2}, skipping(),
     {{0, 1}, {2, 3}, {6, 7}}, {2, 4, 8}, {"t", "a"}, "", 4,
     "3: column 2: not a number: \"ERR\""},
    {"beyond the range of a double", "0 1e-400\n1 -1e400\n", {1, 2}, {}, {{0, 0}}, {1}, {},
     "2: column 2: beyond the range of a double: \"-1e400\""},
    {"beyond the range, not picked", "0 1e400\n", {1}, {}, {{0}}, {1}, {}, ""},
    {"every column", "a b c\n1 2 3\n", {}, {}, {{1, 2, 3}}, {2}, {"a", "b", "c"}, ""},
    {"names with blanks and units", "Time (s),Accel X (g),Accel Y (g)\n0,1,2\n", {1, 3}, {},
     {{0, 2}}, {2}, {"Time (s)", "Accel Y (g)"}, ""},
    {"names short of the columns", "t;a;\n0;1;2\n", {3, 1}, {}, {{2, 0}}, {2}, {"", "t"}, ""},
};

// Every mode case at a buffer that splits the text and at one that holds it.
TEST(Columns, Modes) {
  // 48 bytes splits most of these texts across refills; 1 << 20 holds each text whole.
  for (const std::size_t cap : {48u, 1u << 20}) {
    for (const ModeCase& c : kModeCases) {
      columns::Reader r(cap);
      r.open_text(c.text.data(), c.text.size(), c.picked, c.options);
      const Outcome o = read_all(r);
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(cap));
      // A time column's value is seconds after the first data row's time: 12:00:00.000125, .000375
      // and 12:00:01Z give 0, 0.00025 and 0.999875. Offsets are applied, and a time without one is
      // read at offset zero, so 23:59:59,5-0130 on 29 February 2024 is 0.5 s before 01:30:00 on 1
      // March. The dotted dates 05.03.2024 14:22:01 and 6.3.2024 0:00:00,5 give 34679.5, the 9 h
      // 37 min 59.5 s between them.
      EXPECT_EQ(o.rows, c.rows);
      EXPECT_EQ(o.lines, c.lines);
      // Names in the UTF-16 texts come back as UTF-8, with a lone surrogate as U+FFFD (EF BF BD);
      // a header short of the columns gives an empty name, as "t;a;" does for column 3.
      EXPECT_EQ(r.header_names(), c.names);
      EXPECT_EQ(o.error, c.error);
      EXPECT_EQ(r.bad_lines(), c.bad);
      // first_bad is only compared when a line was skipped.
      EXPECT_EQ(r.bad_lines() == 0 ? "" : r.first_bad().message(), c.first_bad);
      // bom() reports only a UTF-8 byte-order mark; the UTF-16 texts start with other bytes and
      // expect false.
      EXPECT_EQ(r.bom(), c.text.starts_with("\xEF\xBB\xBF"));
    }
  }
}

// A 400-digit integer is beyond the range too, and shown shortened.
TEST(Columns, LongNumberBeyondRange) {
  // Reported as beyond the range, like 1e400, and the field is shown as its first 20 characters
  // followed by "...".
  const std::string text = "0 " + std::string(400, '9') + "\n";
  columns::Reader r;
  const unsigned picked[] = {1, 2};
  r.open_text(text.data(), text.size(), picked);
  const Outcome o = read_all(r);
  EXPECT_TRUE(o.rows.empty());
  EXPECT_EQ(o.error, "1: column 2: beyond the range of a double: \"" + std::string(20, '9') +
                         "...\"");
}

// Columns picked by name: the header is read first, then the columns chosen.
TEST(Columns, PickAfterHead) {
  // open_text with no picks leaves every column to be read. head() reads past the comment to the
  // header and the first data line's field count, and pick() then chooses columns by number.
  const std::string text = "# rig 4\nTime (s);Accel X (g);Accel Y (g)\n0;1;2\n1;3;4\n";
  columns::Reader r;
  r.open_text(text.data(), text.size(), {});
  ASSERT_TRUE(r.head());
  EXPECT_EQ(r.names(), (std::vector<std::string>{"Time (s)", "Accel X (g)", "Accel Y (g)"}));
  EXPECT_EQ(r.fields(), 3u);
  EXPECT_EQ(r.width(), 3u);  // every column until picked
  const unsigned picked[] = {3, 1};
  r.pick(picked);
  const Outcome o = read_all(r);
  EXPECT_EQ(o.rows, (std::vector<std::vector<double>>{{2, 0}, {4, 1}}));
  EXPECT_EQ(o.lines, (std::vector<std::uint64_t>{3, 4}));
  // header_names() follows the picked order; names() follows the text's order.
  EXPECT_EQ(r.header_names(), (std::vector<std::string>{"Accel Y (g)", "Time (s)"}));
  EXPECT_EQ(o.error, "");

  // With no data line after the header, head() fails and fields() is 0, though the names are still
  // read.
  const std::string none = "a b\n# c\n";
  r.open_text(none.data(), none.size(), {});
  EXPECT_FALSE(r.head());
  EXPECT_EQ(r.fields(), 0u);
  EXPECT_EQ(r.names(), (std::vector<std::string>{"a", "b"}));
}

// Values are exactly what the number scanner gives, whatever their length.
TEST(Columns, ExactValues) {
  // Each text must round correctly. 1e-320 is subnormal, the second value is the largest
  // subnormal, and the third is 1 + 2^-53, exactly midway between 1 and the next double.
  // 9007199254740993 is 2^53 + 1, also a midpoint, which ties to 2^53. -0 keeps its sign.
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

// Blocks read on two threads give what rows read one by one give: the same
// rows, lines, counts and errors, wherever the buffer and its halves split.
TEST(Columns, TwoThreadsAsOne) {
  // Builds 60000 rows with rising time stamps. A comment and a blank line follow each row whose
  // index is a multiple of 997. When bad lines are wanted, a line with a word in column 2 follows
  // each row whose index is 1 modulo 1999. The last line has four fields.
  auto make = [](bool bad_lines) {
    std::string text = "\xEF\xBB\xBF" "time;a;b\n";
    for (int i = 0; i < 60000; ++i) {
      text += "2026-03-01T12:00:" + std::to_string(10 + i / 10000) + "." +
              std::to_string(100000 + i % 10000).substr(1) + ";" + std::to_string(i) + ";" +
              std::to_string(-i) + "\n";
      if (i % 997 == 0) text += "# note\n\n";
      if (bad_lines && i % 1999 == 1) text += "2026-03-01T12:00:00;x;1\n";
    }
    return text + "2026-03-01T12:00:59;1;2;3\n";  // a field too many, at the end
  };
  columns::Options skip = {};
  skip.skip_bad_lines = true;
  skip.time_columns = {1};
  columns::Options stop = skip;
  stop.skip_bad_lines = false;
  const unsigned picked[] = {3, 1, 2};
  for (const columns::Options& opt : {skip, stop}) {
    const std::string text = make(opt.skip_bad_lines);
    // The row reader uses the default capacity; the block reader is run at 1 << 20, 5000 and 1 <<
    // 16 bytes.
    for (const std::size_t cap : {std::size_t{1} << 20, std::size_t{5000}, std::size_t{1} << 16}) {
      SCOPED_TRACE("buffer " + std::to_string(cap) + (opt.skip_bad_lines ? ", skipping" : ""));
      columns::Reader one;
      one.open_text(text.data(), text.size(), picked, opt);
      const Outcome a = read_all(one);
      columns::Reader two(cap);
      two.open_text(text.data(), text.size(), picked, opt);
      Outcome b;
      std::vector<double> block(3 * 7000);
      std::vector<std::uint64_t> lines(7000);
      // read fills up to 7000 rows of three values each, with their line numbers, and returns how
      // many it filled, 0 at the end.
      while (const std::size_t n = two.read(block.data(), lines.data(), 7000)) {
        for (std::size_t k = 0; k < n; ++k) {
          b.rows.emplace_back(block.begin() + static_cast<std::ptrdiff_t>(3 * k),
                              block.begin() + static_cast<std::ptrdiff_t>(3 * k + 3));
          b.lines.push_back(lines[k]);
        }
      }
      if (two.error().kind != columns::Error::Kind::kNone) b.error = two.error().message();
      EXPECT_EQ(a.rows.size(), 60000u);
      EXPECT_EQ(a.error, opt.skip_bad_lines ? "" : "60124: 4 fields where the first data line has 3: \"2026-03-01T12:00:59;...\"");
      EXPECT_TRUE(a.rows == b.rows);
      EXPECT_TRUE(a.lines == b.lines);
      EXPECT_EQ(a.error, b.error);
      EXPECT_EQ(one.comment_lines(), two.comment_lines());
      EXPECT_EQ(one.blank_lines(), two.blank_lines());
      EXPECT_EQ(one.bad_lines(), two.bad_lines());
      EXPECT_EQ(one.first_bad().message(), two.first_bad().message());
      EXPECT_EQ(one.rows(), two.rows());
      EXPECT_EQ(one.line(), two.line());
    }
  }
}

TEST(Columns, Files) {
  testutil::TempDir dir;
  std::string text = "t,a\n";
  for (int i = 0; i < 100000; ++i) text += std::to_string(i) + "," + std::to_string(-i) + "\n";
  dir.write("in.csv", text);
  columns::Reader r(4096);
  const unsigned picked[] = {2, 1};
  // Picking {2, 1} puts column 2 first, so row i holds -i and then i, and its line is i + 2 after
  // the header.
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
  // bytes_read counts every byte of the file, the header included.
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

namespace {

// Separators, decimal signs, signs and exponents: each value is read to the
// double its text names, or the line is refused with its line, column, text
// and reason. A refusal is never a row read otherwise.
TEST(Columns, SeparatorsAndDecimalSigns) {
  // Every combination of six separators, a point or a comma in the value's text, and
  // --decimal-comma on or off is tried, except decimal commas with a comma separator. A value
  // reads when its text has no comma without --decimal-comma, or no point with it, so 7 and -3e2
  // read in every combination.
  struct Value {
    const char* point;  // with a decimal point
    double value;
  };
  const Value values[] = {
      {"-12.5", -12.5},   {"+0.25", 0.25}, {"1.5e-3", 1.5e-3}, {"-2.5E+02", -250.0},
      {"-.5", -0.5},      {"7", 7.0},      {"-3e2", -300.0},   {"0.1", 0.1},
      {"-1.2345678901234e-5", -1.2345678901234e-5},
  };
  const char* const seps[] = {",", ";", "\t", " ", " ; ", "\t "};
  for (const char* sep : seps) {
    const std::string s = sep;
    const bool comma_sep = s.find(',') != std::string::npos;
    for (const bool comma_text : {false, true}) {
      for (const bool dc : {false, true}) {
        for (const Value& v : values) {
          std::string text = v.point;
          if (comma_text) std::replace(text.begin(), text.end(), '.', ',');
          const bool has_point = text.find('.') != std::string::npos;
          const bool has_comma = text.find(',') != std::string::npos;
          // With decimal commas a comma does not separate.
          if (dc && comma_sep) continue;
          const std::string file = "t" + s + "a\n0" + s + "1\n1" + s + text + "\n";
          columns::Options o;
          o.decimal_comma = dc;
          columns::Reader r(64);
          const unsigned picked[] = {1, 2};
          r.open_text(file.data(), file.size(), picked, o);
          const Outcome out = read_all(r);
          SCOPED_TRACE("separator \"" + s + "\", " + (dc ? "--decimal-comma, " : "") + text);
          // reads is the rule the reader must keep; every other combination is a refusal, checked
          // below.
          const bool reads = dc ? !has_point : !has_comma;
          if (reads) {
            ASSERT_EQ(out.error, "");
            ASSERT_EQ(out.rows.size(), 2u);
            EXPECT_EQ(out.rows[1][1], v.value);
            continue;
          }
          EXPECT_EQ(out.rows.size(), 1u) << "the line before is read";
          // Between commas that separate, which comma is a decimal sign is
          // not told: the first between digits is named.
          const std::string where = comma_sep ? "3: column " : "3: column 2: ";
          ASSERT_EQ(out.error.substr(0, where.size()), where) << out.error;
          // With a comma in the separator only the hint is looked for. With --decimal-comma, a
          // point makes the field not a number. Otherwise the hint must end the message, followed
          // by the field quoted.
          if (comma_sep) {
            EXPECT_NE(out.error.find(kDecimalCommaHint), std::string::npos) << out.error;
          } else if (dc) {
            EXPECT_EQ(out.error, where + "not a number: \"" + text + "\"");
          } else {
            EXPECT_NE(out.error.find("decimal commas need --decimal-comma: \"" + text + "\""),
                      std::string::npos)
                << out.error;
          }
        }
      }
    }
  }
}

// Commas between digits where the fields are separated otherwise: refused
// without --decimal-comma, never read as more channels; with it, read.
TEST(Columns, DecimalCommasWithoutHeader) {
  // Lines whose fields are separated by blanks, semicolons or tabs, with no header names to count
  // fields against.
  struct CommaCase {
    const char* text;
    bool dc;
    std::vector<std::vector<double>> rows;
    std::string error;
  };
  const std::string& hint = kDecimalCommaHint;
  // 5,598.7 has a comma between digits and so gets the hint without --decimal-comma; with it, the
  // point leaves no number. A comma right after the sign, as in -,5, counts too. Two tabs give an
  // empty second field rather than merging, and 0,1 without --decimal-comma reads as two columns.
  const CommaCase cases[] = {
      {"0 0,841\n1 -0,757\n", false, {}, "1: column 2: " + hint + ": \"0,841\""},
      {"0 0,841\n1 -0,757\n", true, {{0, 0.841}, {1, -0.757}}, ""},
      {"12 5,598.7\n", false, {}, "1: column 2: " + hint + ": \"5,598.7\""},
      {"12 5,598.7\n", true, {}, "1: column 2: not a number: \"5,598.7\""},
      {"0, 0,841\n", false, {}, "1: column 2: " + hint + ": \"0,841\""},
      {"0;-,5\n", false, {}, "1: column 2: " + hint + ": \"-,5\""},
      {"0\t-0,52\n1\t+12,5\n", true, {{0, -0.52}, {1, 12.5}}, ""},
      {"0\t\t1,5\n", true, {}, "1: column 2: empty field: \"\""},
      {"0,1\n1,2\n", false, {{0, 1}, {1, 2}}, ""},
  };
  for (const CommaCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.dc ? " with --decimal-comma" : ""));
    columns::Options o;
    o.decimal_comma = c.dc;
    columns::Reader r;
    const unsigned picked[] = {1, 2};
    r.open_text(c.text, std::strlen(c.text), picked, o);
    const Outcome out = read_all(r);
    EXPECT_EQ(out.rows, c.rows);
    EXPECT_EQ(out.error, c.error);
  }
}

}  // namespace

namespace {

// A whole text in memory decoded as the reader decodes a file.
TEST(Columns, TextAsUtf8) {
  // text_as_utf8 converts in place and returns true, or returns false and sets reason; UTF-8 text
  // without a mark passes through unchanged.
  const struct {
    std::string text;
    bool ok;
    std::string after;  // the text, or the reason
  } rows[] = {
      {utf16(u"f\tpsd (g\u00B2/Hz)\r\n20\t3\r\n", true), true, "f\tpsd (g\xC2\xB2/Hz)\r\n20\t3\r\n"},
      {utf16(u"a \U0001D50A\n", false), true, "a \xF0\x9D\x94\x8A\n"},
      {"20 3\n", true, "20 3\n"},
      {utf16(u"20 3\n", true, false), false,
       "a NUL byte beside each character: UTF-16 text without a byte-order mark, which is not "
       "read; save it as UTF-8, or as UTF-16 with its mark"},
      {utf16(u"20 3\n", true) + "x", false,
       "UTF-16 text of an odd number of bytes: the file ends inside a character"},
  };
  for (const auto& row : rows) {
    std::string text = row.text, reason;
    EXPECT_EQ(columns::text_as_utf8(text, reason), row.ok) << row.after;
    // On failure only the reason is compared; the text is not checked then.
    EXPECT_EQ(row.ok ? text : reason, row.after);
  }
}

}  // namespace
