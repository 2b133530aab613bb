#include "name_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

using Names = std::vector<std::string>;

TEST(NameList, SplitsLinesOrNuls) {
  const struct {
    std::string text;
    bool nul;
    Names names;
  } rows[] = {
      {"a\r\n\r\nb c\n\nlast", false, {"a", "b c", "last"}},  // the last name needs no end
      {"a\rb\r", false, {"a\rb"}},                           // only a CR before a line end goes
      {std::string("x\ny\0\0z\r", 7), true, {"x\ny", "z\r"}},  // NUL-ended names keep it all
      {"", false, {}},
  };
  testutil::TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    dir.write("list", row.text);
    Names names = {"before"};
    std::string reason;
    ASSERT_TRUE(read_name_list(dir.at("list"), row.nul, names, reason)) << reason;
    names.erase(names.begin());
    EXPECT_EQ(names, row.names);
  }
  Names names;
  std::string reason;
  EXPECT_FALSE(read_name_list(dir.at("missing"), false, names, reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
