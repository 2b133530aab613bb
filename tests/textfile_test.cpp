// The file layer's own calls, on every platform.
#include "fileio.h"
#include "textfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testutil.h"

namespace {

TEST(TextFile, ReplaceFile) {
  testutil::TempDir dir;
  dir.write("new.tmp", "new picture");
  dir.write("picture.svg", "old picture");
  // Onto an existing file (which a plain rename refuses on Windows), then
  // onto a free name.
  ASSERT_TRUE(replace_file(dir.at("new.tmp").c_str(), dir.at("picture.svg").c_str()));
  EXPECT_EQ(dir.read("picture.svg"), "new picture");
  EXPECT_FALSE(dir.exists("new.tmp"));
  ASSERT_TRUE(replace_file(dir.at("picture.svg").c_str(), dir.at("moved.svg").c_str()));
  EXPECT_EQ(dir.read("moved.svg"), "new picture");
  // Nothing to move, or nowhere to put it: refused, nothing touched.
  EXPECT_FALSE(replace_file(dir.at("none.tmp").c_str(), dir.at("moved.svg").c_str()));
  EXPECT_FALSE(replace_file(dir.at("moved.svg").c_str(), dir.at("no/such/folder.svg").c_str()));
  EXPECT_EQ(dir.read("moved.svg"), "new picture");
}

TEST(TextFile, SameFile) {
  testutil::TempDir dir;
  dir.write("a.txt", "a");
  dir.write("b.txt", "a");
  std::filesystem::create_hard_link(dir.at("a.txt"), dir.at("hard.txt"));
  EXPECT_TRUE(same_file(dir.at("a.txt").c_str(), dir.at("a.txt").c_str()));
  EXPECT_TRUE(same_file(dir.at("a.txt").c_str(), dir.at("hard.txt").c_str()));
  EXPECT_FALSE(same_file(dir.at("a.txt").c_str(), dir.at("b.txt").c_str()));  // same bytes
  EXPECT_FALSE(same_file(dir.at("a.txt").c_str(), dir.at("none.txt").c_str()));
  EXPECT_FALSE(same_file(dir.at("none.txt").c_str(), dir.at("none.txt").c_str()));
}

}  // namespace
