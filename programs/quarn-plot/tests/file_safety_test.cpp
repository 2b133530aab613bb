// The programs' results in a folder that others can write: never written
// through a link, never mixing two runs, never an input destroyed, and a
// run whose output is lost never reported as a success.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;

const std::string kRandom = std::string(QUARN_EXAMPLES) + "/random.txt";
const std::string kShock = std::string(QUARN_EXAMPLES) + "/shock.txt";

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link planted at a result's name is replaced, never followed: the file
// it points to stays as it was.
TEST(FileSafety, LinkAtAResultNameIsReplacedNotFollowed) {
  struct Case {
    std::vector<std::string> args;
    const char* result;  // where the link is planted
  };
  const Case cases[] = {
      {{QUARN_PSD_EXE, "--whole", "-o", "out", kRandom}, "out/random/psd.out"},
      {{QUARN_PSD_EXE, "--whole", "-o", "out", kRandom}, "out/random/quarn.out"},
      {{QUARN_PSD_EXE, "-o", "out", kRandom}, "out/random.psd.csv"},
      {{QUARN_PLOT_EXE, "--profile", std::string(QUARN_EXAMPLES) + "/profile.txt", "out/pic.svg"},
       "out/pic.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    TempDir dir;
    dir.write("notes.txt", "mine\n");
    std::filesystem::create_directories(
        std::filesystem::path(dir.at(c.result)).parent_path());
    std::filesystem::create_symlink(dir.at("notes.txt"), dir.at(c.result));
    std::vector<std::string> argv = c.args;
    if (argv[0] == QUARN_PLOT_EXE) {
      // A PSD to draw first.
      run_program({QUARN_PSD_EXE, "-o", ".", kRandom}, dir.path(), "");
      argv.push_back("random.psd.csv");
    }
    const RunResult r = run_program(argv, dir.path(), "", 60000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("notes.txt"), "mine\n");
    EXPECT_FALSE(is_link(dir.at(c.result)));
    EXPECT_GT(dir.size(c.result), 100);
  }
}

// Two --whole runs of different records into one folder at once, again and
// again: the three files left are always one record's set.
TEST(FileSafety, ConcurrentWholeRunsNeverSplice) {
  TempDir dir;
  std::filesystem::create_directories(dir.at("a"));
  std::filesystem::create_directories(dir.at("b"));
  std::filesystem::copy_file(kRandom, dir.at("a/r.txt"));
  std::filesystem::copy_file(kShock, dir.at("b/r.txt"));
  const char* names[] = {"quarn.out", "fft.out", "psd.out"};
  std::vector<std::string> sets[2];
  for (int k = 0; k < 2; ++k) {
    const std::string in = k == 0 ? "a/r.txt" : "b/r.txt";
    const std::string out = k == 0 ? "ref-a" : "ref-b";
    ASSERT_EQ(run_program({QUARN_PSD_EXE, "--whole", "-o", out, in}, dir.path(), "", 60000).status, 0);
    for (const char* n : names) sets[k].push_back(dir.read(out + "/r/" + n));
  }
  for (int round = 0; round < 10; ++round) {
    const pid_t a = fork();
    if (a == 0) {
      execl(QUARN_PSD_EXE, QUARN_PSD_EXE, "-q", "--whole", "-o", (dir.path() + "/out").c_str(),
            (dir.path() + "/a/r.txt").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const RunResult rb = run_program({QUARN_PSD_EXE, "-q", "--whole", "-o", "out", "b/r.txt"},
                                     dir.path(), "", 60000);
    int status = 0;
    waitpid(a, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(rb.status, 0) << rb.err;
    std::vector<std::string> got;
    for (const char* n : names) got.push_back(dir.read(std::string("out/r/") + n));
    ASSERT_TRUE(got == sets[0] || got == sets[1]) << "round " << round;
    EXPECT_EQ(dir.list().size(), 5u);
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.at("out/r"))) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left.size(), 3u) << "temporary files left behind";
}

// Runs that are refused before anything is written, and runs whose
// standard output cannot be written.
TEST(FileSafety, RefusedAndLostOutput) {
  struct Case {
    const char* what;
    std::string command;  // run by /bin/sh in a fresh folder holding p.svg
    int status;
    const char* err;
  };
  const std::string plot = QUARN_PLOT_EXE;
  const std::string quarn = QUARN_EXE;
  const Case cases[] = {
      {"the picture would replace the profile",
       "\"" + plot + "\" --profile p.svg p.svg", 2,
       "quarn-plot: p.svg: is the input p.svg itself: it would be lost\n"},
      {"help on a full disk", "\"" + plot + "\" --help > /dev/full", 1,
       "quarn-plot: standard output: cannot write: No space left on device\n"},
      {"the version on a closed standard output", "\"" + plot + "\" --version >&-", 1,
       "quarn-plot: standard output: cannot write: Bad file descriptor\n"},
      {"quarn's dialogue on a full disk",
       "printf '%s\\n1\\n' \"" + kShock + "\" | \"" + quarn + "\" > /dev/full", 255,
       "quarn: standard output could not be written: the dialogue is incomplete, but the three "
       "result files are complete.\n"},
      {"quarn's dialogue on a closed standard output",
       "printf '%s\\n1\\n' \"" + kShock + "\" | \"" + quarn + "\" >&-", 255,
       "quarn: standard output could not be written: the dialogue is incomplete, but the three "
       "result files are complete.\n"},
      {"--whole of a file that cannot be read leaves no folder",
       "\"" + std::string(QUARN_PSD_EXE) + "\" --whole -o out missing.txt; test ! -e out/missing", 0,
       "missing.txt: cannot open it for reading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("p.svg", "20 0.01\n2000 0.01\n");
    const RunResult r = run_program({"/bin/sh", "-c", c.command}, dir.path(), "", 60000);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("p.svg"), "20 0.01\n2000 0.01\n");
  }
}

}  // namespace
