// The file layer's own calls, on every platform.
#include "disk_os.h"
#include "textfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testutil.h"

namespace {

TEST(TextFile, RenameInFolder) {
  testutil::TempDir dir;
  dir.write("new.tmp", "new picture");
  dir.write("picture.svg", "old picture");
  disk_os::Folder folder;
  std::string reason;
  ASSERT_TRUE(disk_os::open_folder(nullptr, dir.path(), false, folder, reason)) << reason;
  // Onto an existing file (which a plain rename refuses on Windows), then
  // onto a free name.
  ASSERT_TRUE(disk_os::rename_in(folder, "new.tmp", "picture.svg", reason)) << reason;
  EXPECT_EQ(dir.read("picture.svg"), "new picture");
  EXPECT_FALSE(dir.exists("new.tmp"));
  ASSERT_TRUE(disk_os::rename_in(folder, "picture.svg", "moved.svg", reason)) << reason;
  EXPECT_EQ(dir.read("moved.svg"), "new picture");
  // Nothing to move: refused with the reason, nothing touched.
  EXPECT_FALSE(disk_os::rename_in(folder, "none.tmp", "moved.svg", reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(dir.read("moved.svg"), "new picture");
  disk_os::close_folder(folder);
}

// The reader's three ways in: its buffer, a large read straight into the
// caller's, and lines; each gives the file's bytes in order across the
// buffer's edges.
TEST(TextFile, ReadsEveryByteEveryWay) {
  testutil::TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 3 * InFile::kBufSize + 17; ++i) {
    text += std::to_string(i * 7919) + (i % 5 == 0 ? "\r\n" : "\n");
  }
  text += "no line end";
  dir.write("t.txt", text);
  InFile f;
  ASSERT_TRUE(f.open(dir.at("t.txt")));
  EXPECT_EQ(f.size(), text.size());
  // A small read fills the buffer, a large one crosses its end.
  std::string got(text.size() + 5, '\0');
  std::size_t n = f.read(got.data(), 10);
  ASSERT_EQ(n, 10u);
  while (std::size_t k = f.read(got.data() + n, got.size() - n)) n += k;
  got.resize(n);
  EXPECT_EQ(got, text);
  EXPECT_FALSE(f.failed());

  ASSERT_TRUE(f.rewind());
  std::string joined;
  std::string line;
  while (f.read_line(line)) joined += line + "\n";
  EXPECT_EQ(joined, text + "\n");

  InFile missing;
  EXPECT_FALSE(missing.open(dir.at("none.txt")));
  EXPECT_FALSE(missing.error().empty());
  InFile folder;
  EXPECT_FALSE(folder.open(dir.path()));
  EXPECT_FALSE(folder.error().empty());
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
