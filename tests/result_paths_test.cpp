// The check that no two inputs of a run share a result and that no result is
// an input or the run's own result: which rule refuses which input, against
// which file, whatever the spelling of the names or the links between them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "excerpt.h"
#include "result_file.h"
#include "result_paths.h"
#include "testutil.h"

namespace {

using testutil::TempDir;
namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kNamesFoldCase = true;
#else
constexpr bool kNamesFoldCase = false;
#endif

enum class Rule { kNone, kInput, kSummary, kShared };

// What the check says of one input: nothing, or the rule that refuses it and
// the other input (or the summary file) it names.
struct Verdict {
  Rule rule = Rule::kNone;
  std::size_t other = 0;
};

std::vector<std::vector<std::string>> psd_results(const std::vector<std::string>& inputs,
                                                  const std::string& out_dir) {
  std::vector<std::vector<std::string>> r;
  for (const std::string& f : inputs) {
    r.push_back({results::result_path(f, out_dir, ".psd.csv"),
                 results::result_path(f, out_dir, ".psd.params.csv")});
  }
  return r;
}

// The message for the verdict; the result named is the first that clashes.
std::string message(const Verdict& v, const std::string& input, const std::string& result,
                    const std::vector<std::string>& inputs) {
  const std::string head = escaped(input) + ": its result " + escaped(result);
  switch (v.rule) {
    case Rule::kNone: return "";
    case Rule::kInput: return head + " is the input " + escaped(inputs[v.other]) + ": not analysed";
    case Rule::kSummary: return head + " is the run's summary file: not analysed";
    case Rule::kShared:
      return head + " is already that of " + escaped(inputs[v.other]) + ": not analysed";
  }
  return "";
}

struct Case {
  const char* what;
  std::vector<std::string> inputs;  // names in the folder, "D/" its path
  std::string out_dir;              // "" beside each input
  std::vector<std::string> run_results;
  std::vector<Verdict> expected;    // one an input
  int clashing_result = 0;          // which of an input's results the message names
  bool needs_links = false;
};

std::string in_dir(const TempDir& dir, const std::string& name) {
  return name.rfind("D/", 0) == 0 ? dir.path() + name.substr(1) : name;
}

TEST(ResultPaths, ClashRules) {
  TempDir dir;
  for (const char* f : {"r.txt", "r.csv", "x.txt", "x.psd.csv", "y.txt", "y.psd.csv", "a.txt",
                        "a.psd.csv", "a.psd.params.csv", "c.txt", "d.txt", "d.psd.csv",
                        "sub/q.txt", "sub/q.csv"}) {
    if (std::string(f).rfind("sub/", 0) == 0) fs::create_directories(dir.at("sub"));
    dir.write(f, "0 1\n1 2\n");
  }
  std::error_code ec;
  fs::create_directory_symlink(dir.at("sub"), dir.at("lsub"), ec);
  if (!ec) fs::create_symlink(dir.at("y.psd.csv"), dir.at("ylink.csv"), ec);
  if (!ec) fs::create_symlink(dir.at("d.psd.csv"), dir.at("c.psd.csv"), ec);
  const bool links = !ec;

  const Verdict ok;
  const Case cases[] = {
      {"two inputs, one result", {"D/r.txt", "D/./r.csv"}, "", {}, {ok, {Rule::kShared, 0}}},
      {"one input given twice", {"D/r.txt", "D/r.txt"}, "", {}, {ok, {Rule::kShared, 0}}},
      {"two inputs, one result in the folder for results",
       {"D/r.txt", "D/sub/r.txt"}, "D/sub", {}, {ok, {Rule::kShared, 0}}},
      {"results not yet there, one folder through a link",
       {"D/sub/q.txt", "D/lsub/q.csv"}, "", {}, {ok, {Rule::kShared, 0}}, 0, true},
      {"results not yet there, one folder spelled two ways",
       {"D/sub/q.txt", "D/sub/../sub/q.csv"}, "", {}, {ok, {Rule::kShared, 0}}},
      {"an input is another's result", {"D/x.txt", "D/x.psd.csv"}, "", {},
       {{Rule::kInput, 1}, ok}},
      {"an input is another's result through a link", {"D/y.txt", "D/ylink.csv"}, "", {},
       {{Rule::kInput, 1}, ok}, 0, true},
      {"an input that is a result refuses every input whose result it is",
       {"D/x.txt", "D/x.psd.csv", "D/./x.txt"}, "", {}, {{Rule::kInput, 1}, ok, {Rule::kInput, 1}}},
      {"a result is the summary file", {"D/x.txt"}, "", {"D/./x.psd.csv"},
       {{Rule::kSummary, 0}}},
      {"a result is the summary file, neither there yet", {"D/n.txt"}, "", {"D/sub/../n.psd.params.csv"},
       {{Rule::kSummary, 0}}, 1},
      {"an earlier run's results are no clash", {"D/a.txt", "D/r.txt"}, "", {}, {ok, ok}},
      {"two results that reach one file are still two", {"D/c.txt", "D/d.txt"}, "", {},
       {ok, ok}, 0, true},
      {"names that differ in case only", {"D/Q.txt", "D/q.csv"}, "D/sub", {},
       {ok, kNamesFoldCase ? Verdict{Rule::kShared, 0} : ok}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_links && !links) continue;
    std::vector<std::string> inputs, run_results;
    for (const std::string& f : c.inputs) inputs.push_back(in_dir(dir, f));
    for (const std::string& f : c.run_results) run_results.push_back(in_dir(dir, f));
    const auto res = psd_results(inputs, in_dir(dir, c.out_dir));
    const std::vector<std::string> why = results::collisions(inputs, res, run_results);
    ASSERT_EQ(why.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(why[i], message(c.expected[i], inputs[i],
                                res[i][static_cast<std::size_t>(c.clashing_result)], inputs))
          << "input " << i;
    }
  }
}

// A run's own result (the summary file) must not be an input: found by name,
// by another spelling, through a link; a name that is no input is none.
TEST(ResultPaths, InputAt) {
  TempDir dir;
  dir.write("a.txt", "1\n");
  dir.write("b.txt", "1\n");
  std::error_code ec;
  fs::create_symlink(dir.at("b.txt"), dir.at("bl.txt"), ec);
  const std::vector<std::string> inputs = {dir.at("a.txt"), dir.at("b.txt"), "new.csv"};
  EXPECT_EQ(results::input_at(inputs, dir.at("a.txt")), 0u);
  EXPECT_EQ(results::input_at(inputs, dir.at("./b.txt")), 1u);
  if (!ec) {
    EXPECT_EQ(results::input_at(inputs, dir.at("bl.txt")), 1u);
  }
  EXPECT_EQ(results::input_at(inputs, "new.csv"), 2u);
  EXPECT_EQ(results::input_at(inputs, dir.at("c.txt")), inputs.size());
}

std::size_t g_lookups = 0;

std::optional<FileId> counted_file_id(const std::string& path) {
  ++g_lookups;
  return file_id(path);
}

// The check looks at each input, each result and each folder once, whatever
// the batch's size: no name is looked at again for every other.
TEST(ResultPaths, LooksAtEachNameOnce) {
  TempDir dir;
  fs::create_directories(dir.at("out"));
  constexpr std::size_t kFiles = 1000;
  std::vector<std::string> inputs;
  for (std::size_t k = 0; k < kFiles; ++k) {
    inputs.push_back(dir.at("f" + std::to_string(k) + ".txt"));
    if (k % 2 == 0) dir.write("f" + std::to_string(k) + ".txt", "1\n");  // half not there
  }
  const auto res = psd_results(inputs, dir.at("out"));
  g_lookups = 0;
  const std::vector<std::string> why =
      results::collisions(inputs, res, {dir.at("sum.csv")}, counted_file_id);
  EXPECT_EQ(why, std::vector<std::string>(kFiles));
  // Each input and result, the summary file, and the two folders.
  EXPECT_EQ(g_lookups, 3 * kFiles + 1 + 2);
}

}  // namespace
