// The record reader: the items of a column list, the layout it settles, the
// names, units and scales of the channels, the rows with their times.
#include "record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(Record, ColumnItems) {
  struct Case {
    const char* text;
    std::vector<std::string> items;  // empty: refused
  };
  const Case cases[] = {
      {"1,2-4", {"1", "2-4"}},
      {"Time (s),Accel X (g)", {"Time (s)", "Accel X (g)"}},
      {"\"a,b\",\"say \"\"hi\"\"\",3", {"a,b", "say \"hi\"", "3"}},
      {"0,2", {}},
      {"1,4-2", {}},
      {"1,,2", {}},
      {"1,", {}},
      {"\"open,2", {}},
      {"1,4097", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> items;
    std::string reason;
    const bool ok = record::split_columns(c.text, items, reason);
    EXPECT_EQ(ok, !c.items.empty()) << reason;
    if (ok) {
      EXPECT_EQ(items, c.items);
    }
  }
}

// A bare number is a factor with an empty column, which applies to every channel. "column:factor"
// splits at the last colon, so a column name may itself hold colons. An empty factor, an empty
// column and "inf" are refused.
TEST(Record, Scales) {
  record::Scale s;
  std::string reason;
  ASSERT_TRUE(record::parse_scale("9.81", s, reason));
  EXPECT_EQ(s.column, "");
  EXPECT_EQ(s.factor, 9.81);
  ASSERT_TRUE(record::parse_scale("Time: (s):2e-3", s, reason));  // split at the last colon
  EXPECT_EQ(s.column, "Time: (s)");
  EXPECT_EQ(s.factor, 2e-3);
  EXPECT_FALSE(record::parse_scale("3:", s, reason));
  EXPECT_FALSE(record::parse_scale(":3", s, reason));
  EXPECT_FALSE(record::parse_scale("2:inf", s, reason));
}

// The layout, names, units and values for one small file and several option
// sets.
TEST(Record, Layouts) {
  // Time is in the first column in milliseconds at 2 ms steps. That makes the 500 Hz expected
  // wherever no rate is given.
  testutil::TempDir dir;
  const std::string path = dir.at("log.csv");
  testutil::write_file(path,
                       "Time (ms),Accel X (g),p [kPa],raw\n"
                       "0,1,10,100\n"
                       "2,2,20,200\n"
                       "4,3,30,300\n");
  struct Case {
    const char* what;
    record::Options opt;
    std::vector<std::string> names;
    std::vector<std::string> units;
    std::vector<double> first_row;
    double rate;
  };
  auto with = [](std::vector<std::string> cols, double rate, std::vector<record::Scale> scales,
                 std::string units) {
    record::Options o;
    o.columns = std::move(cols);
    o.rate = rate;
    o.scales = std::move(scales);
    o.units = std::move(units);
    o.time_unit = record::TimeUnit::kMilliseconds;
    return o;
  };
  // With no rate, the first listed item is the time column and the rest are channels, in the order
  // listed. Units come from the parentheses or brackets of each name. A rate makes every listed
  // item a channel. With a rate and the default list, the time column is still left out. Units "V"
  // replaces every unit. The scale named by column replaces the default one rather than
  // multiplying it: raw gives 100 * 0.5 = 50, not 100 * 2 * 0.5. Column 3 gives 10 * 10 = 100.
  const Case cases[] = {
      {"default", with({}, 0, {}, ""), {"Accel X (g)", "p [kPa]", "raw"}, {"g", "kPa", ""},
       {1, 10, 100}, 500},
      {"by name and range", with({"Time (ms)", "raw", "2-3"}, 0, {}, ""),
       {"raw", "Accel X (g)", "p [kPa]"}, {"", "g", "kPa"}, {100, 1, 10}, 500},
      {"rate: every item a channel", with({"1", "4"}, 1000, {}, ""), {"Time (ms)", "raw"},
       {"ms", ""}, {0, 100}, 1000},
      {"rate: the default's time ignored", with({}, 1000, {}, "V"),
       {"Accel X (g)", "p [kPa]", "raw"}, {"V", "V", "V"}, {1, 10, 100}, 1000},
      {"scales", with({}, 0, {{"", 2}, {"raw", 0.5}, {"3", 10}}, ""),
       {"Accel X (g)", "p [kPa]", "raw"}, {"g", "kPa", ""}, {2, 100, 50}, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record::Source src;
    ASSERT_TRUE(src.open(path, c.opt)) << src.error();
    EXPECT_EQ(src.names(), c.names);
    EXPECT_EQ(src.units(), c.units);
    // Values come row by row, channels() to a row, so the first channels() entries are the first
    // row. t gets one time per row.
    std::vector<double> v(3 * src.channels());
    std::vector<double> t(3);
    ASSERT_EQ(src.read(v.data(), t.data(), 3), 3u) << src.error();
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(src.channels())),
              c.first_row);
    if (src.timed()) {
      // The third row's 4 ms, read in seconds.
      EXPECT_EQ(t[2], 0.004);
    }
    // At the end read returns 0; failed() then tells a clean end from an error.
    EXPECT_EQ(src.read(v.data(), t.data(), 3), 0u);
    EXPECT_FALSE(src.failed()) << src.error();
    EXPECT_EQ(src.rows(), 3u);
    EXPECT_DOUBLE_EQ(src.rate(), c.rate);
  }
  // Refusals name the file.
  for (const auto& cols : std::vector<std::vector<std::string>>{{"Time (ms)", "nope"}, {"2"}, {"1", "1"}}) {
    record::Source src;
    EXPECT_FALSE(src.open(path, with(cols, 0, {}, ""))) << cols.back();
    EXPECT_EQ(src.error().rfind(path + ": ", 0), 0u) << src.error();
  }
}

// The unit of the time column: the header's, or --time-unit's; the rate of
// 1 ms steps is exactly 1000 Hz whatever unit writes them.
TEST(Record, TimeColumnUnits) {
  // Each file holds 1024 rows at 1 ms steps, written in the header's own unit. A header with no
  // unit is read as seconds. The micro sign is written as its two UTF-8 bytes.
  testutil::TempDir dir;
  struct Case {
    const char* header;
    int scale;   // the time column holds k * scale units
    int places;  // of decimals
    bool given;  // --time-unit s
    const char* refused;  // a part of the message, or "" when read
  };
  const Case cases[] = {
      {"Time (ms)", 1, 0, false, ""},
      {"t [us]", 1000, 0, false, ""},
      {"Zeit [s]", 1, 3, false, ""},
      {"Time", 1, 3, false, ""},
      {"T (\xC2\xB5s)", 1000, 0, false, ""},
      {"Time (min)", 1, 3, false, "column 1: the time column \"Time (min)\" is in \"min\""},
      {"Time (min)", 1, 3, true, ""},
      {"t (h)", 1, 3, false, "give --time-unit s, ms, us or ns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    std::string text = std::string(c.header) + ",a\n";
    for (int k = 0; k < 1024; ++k) {
      const int v = k * c.scale;
      std::string t = std::to_string(v);
      if (c.places == 3) {
        // The 1000 + pads the remainder to three digits. For example v = 5 gives "0." +
        // "1005".substr(1) = "0.005", and v = 1234 gives "1.234".
        t = std::to_string(v / 1000) + "." + std::to_string(1000 + v % 1000).substr(1);
      }
      text += t + "," + std::to_string(k % 7) + "\n";
    }
    const std::string path = dir.at("t.csv");
    testutil::write_file(path, text);
    record::Options opt;
    opt.time_unit_given = c.given;
    record::Source src;
    const bool opened = src.open(path, opt);
    // A non-empty refused part means the open must fail. The message must hold that part after the
    // path.
    if (*c.refused != '\0') {
      EXPECT_FALSE(opened);
      EXPECT_NE(src.error().find(c.refused), std::string::npos) << src.error();
      EXPECT_EQ(src.error().rfind(path + ": ", 0), 0u) << src.error();
      continue;
    }
    ASSERT_TRUE(opened) << src.error();
    std::vector<double> v(1024), t(1024);
    ASSERT_EQ(src.read(v.data(), t.data(), 1024), 1024u) << src.error();
    EXPECT_EQ(src.read(v.data(), t.data(), 1024), 0u) << src.error();
    // Exact equality, with no tolerance: the rate must come out as exactly 1000 even from times
    // written as decimal seconds. Dividing it by 256 must then give exactly 3.90625.
    EXPECT_EQ(src.rate(), 1000.0);
    EXPECT_EQ(src.rate() / 256, 3.90625);
  }
}

}  // namespace


namespace {

// A file changed while it is read, between reads of the source: cut short it
// fails, with the sizes; grown it is read to its new end, and a note says so.
TEST(Record, FileChangedWhileRead) {
  testutil::TempDir dir;
  const std::string path = dir.at("log.csv");
  std::string text = "Time (ms),a\n";
  // 300000 rows make about 2.59 MB, so resizing to 2000000 bytes cuts the file short. The change
  // comes after the first 1000 rows have been read.
  for (int i = 0; i < 300000; ++i) text += std::to_string(i) + "," + std::to_string(i % 7) + "\n";
  std::string more;
  for (int i = 300000; i < 301000; ++i) more += std::to_string(i) + "," + std::to_string(i % 7) + "\n";
  std::vector<double> values(1000), times(1000);
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut" : "grown");
    testutil::write_file(path, text);
    record::Source src;
    ASSERT_TRUE(src.open(path, {}));
    ASSERT_EQ(src.read(values.data(), times.data(), 1000), 1000u);
    if (cut) {
      std::filesystem::resize_file(path, 2000000);
    } else {
      std::ofstream(path, std::ios::binary | std::ios::app) << more;
    }
    // Reads until a read returns no rows, whether the end is clean or a failure.
    while (src.read(values.data(), times.data(), 1000) != 0) {
    }
    // Cut short, the source fails and the error gives both the size at open and where the file
    // ended. Grown, every one of the 301000 rows is read, and only a note reports the growth.
    if (cut) {
      EXPECT_TRUE(src.failed());
      EXPECT_EQ(src.error(), path + ": the file held " + std::to_string(text.size()) +
                                 " bytes when it was opened, and ended after 2000000: it was cut "
                                 "short while it was read");
    } else {
      EXPECT_FALSE(src.failed()) << src.error();
      EXPECT_EQ(src.rows(), 301000u);
      EXPECT_EQ(src.notes(), path + ": the file grew while it was read (" +
                                 std::to_string(text.size()) + " bytes when it was opened, " +
                                 std::to_string(text.size() + more.size()) + " at its end): the " +
                                 std::to_string(text.size() + more.size()) +
                                 " bytes read are the record\n");
    }
  }
}

}  // namespace
