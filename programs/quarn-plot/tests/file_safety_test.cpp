// The programs' results in a folder that others can write: never written
// through a link, never mixing two runs, never an input destroyed, and a
// run whose output is lost never reported as a success.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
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

// Every temporary file of the results layer left anywhere under folder.
std::vector<std::string> temporaries_under(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().rfind(".quarn-", 0) == 0) found.push_back(it->path().string());
  }
  return found;
}

// The programs that read records, each with the options of a run whose
// results go to the folder "out".
struct Program {
  const char* name;
  std::vector<std::string> argv;
};
std::vector<Program> record_readers() {
  std::vector<Program> p = {{"quarn-psd", {QUARN_PSD_EXE, "-o", "out"}}};
#ifdef QUARN_SRS_EXE
  p.push_back({"quarn-srs", {QUARN_SRS_EXE, "-o", "out"}});
#endif
  return p;
}

// A line of text made of n rows of "time value ..." with `channels` values.
std::string record_text(int rows, int channels) {
  std::string s;
  for (int i = 0; i < rows; ++i) {
    s += std::to_string(i) + "e-4";
    for (int c = 0; c < channels; ++c) s += " " + std::to_string((i * 7 + c) % 11 - 5);
    s += "\n";
  }
  return s;
}

// A link planted at a result's name is replaced, never followed: the file
// it points to stays as it was.
TEST(FileSafety, LinkAtAResultNameIsReplacedNotFollowed) {
  struct Case {
    std::vector<std::string> args;
    const char* result;  // where the link is planted
  };
  std::vector<Case> cases = {
      {{QUARN_PSD_EXE, "--whole", "-o", "out", kRandom}, "out/random/psd.out"},
      {{QUARN_PSD_EXE, "--whole", "-o", "out", kRandom}, "out/random/quarn.out"},
      {{QUARN_PSD_EXE, "-o", "out", kRandom}, "out/random.psd.csv"},
      {{QUARN_PLOT_EXE, "--profile", std::string(QUARN_EXAMPLES) + "/profile.txt", "out/pic.svg"},
       "out/pic.svg"},
  };
#ifdef QUARN_SRS_EXE
  cases.push_back({{QUARN_SRS_EXE, "-o", "out", kShock}, "out/shock.srs.params.csv"});
#endif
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

// A link planted where --whole makes a record's folder of results is
// refused: nothing in the folder it points to is replaced.
TEST(FileSafety, LinkAtARecordFolderIsRefused) {
  TempDir dir;
  std::filesystem::create_directories(dir.at("res"));
  std::filesystem::create_directories(dir.at("elsewhere"));
  dir.write("elsewhere/psd.out", "mine\n");
  std::filesystem::create_directory_symlink("../elsewhere", dir.at("res/shock"));
  const RunResult r =
      run_program({QUARN_PSD_EXE, "--whole", "-o", "res", kShock}, dir.path(), "", 60000);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("res/shock: it is a symbolic link"), std::string::npos) << r.err;
  EXPECT_TRUE(is_link(dir.at("res/shock")));
  EXPECT_EQ(dir.read("elsewhere/psd.out"), "mine\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.at("elsewhere")),
                          std::filesystem::directory_iterator()),
            1);
}

// A FIFO or a device as an input is refused with its name and the reason,
// at once: that file fails, the next is still analysed.
TEST(FileSafety, OnlyRegularFilesAreRead) {
  struct Input {
    const char* name;  // a FIFO is made at a bare name
    const char* reason;
  };
  const Input inputs[] = {{"slow.txt", "slow.txt: it is a FIFO, not a regular file"},
                          {"/dev/zero", "/dev/zero: it is a device, not a regular file"}};
  for (const Program& p : record_readers()) {
    for (const Input& in : inputs) {
      SCOPED_TRACE(std::string(p.name) + " " + in.name);
      TempDir dir;
      ASSERT_EQ(mkfifo(dir.at("slow.txt").c_str(), 0600), 0);
      std::filesystem::copy_file(kShock, dir.at("shock.txt"));
      std::vector<std::string> argv = p.argv;
      argv.push_back(in.name);
      argv.push_back("shock.txt");
      const RunResult r = run_program(argv, dir.path(), "", 20000);
      ASSERT_FALSE(r.timed_out) << testutil::describe(r);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(in.reason), std::string::npos) << r.err;
      const std::string result = std::string("out/shock.") + (p.name[6] == 'p' ? "psd" : "srs") + ".csv";
      EXPECT_TRUE(dir.exists(result)) << r.err;
    }
  }
  for (const Input& in : inputs) {
    SCOPED_TRACE(std::string("quarn-plot ") + in.name);
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.at("slow.txt").c_str(), 0600), 0);
    const RunResult r = run_program({QUARN_PLOT_EXE, "-o", "p.svg", in.name}, dir.path(), "", 20000);
    ASSERT_FALSE(r.timed_out) << testutil::describe(r);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(in.reason), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("p.svg"));
  }
#ifdef QUARN_SRS_EXE
  {
    // An SRS whose params file names a FIFO as its record: the page is drawn
    // without that time history, and says why.
    TempDir dir;
    std::filesystem::copy_file(kShock, dir.at("rec.txt"));
    ASSERT_EQ(run_program({QUARN_SRS_EXE, "rec.txt"}, dir.path(), "", 60000).status, 0);
    std::filesystem::remove(dir.at("rec.txt"));
    ASSERT_EQ(mkfifo(dir.at("rec.txt").c_str(), 0600), 0);
    const RunResult r = run_program({QUARN_PLOT_EXE, "-o", "p.svg", "rec.srs.csv"}, dir.path(), "", 20000);
    ASSERT_FALSE(r.timed_out) << testutil::describe(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the time history is not drawn: rec.txt: it is a FIFO, not a regular file"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(dir.exists("p.svg"));
  }
#endif
}

// A result name too long for its folder fails the set before any of it is
// installed: never the spectrum from this run and its parameters from an
// earlier one.
// (quarn-psd writes a PSD without its parameters then, and says so.)
TEST(FileSafety, OverlongNameFailsBeforeAnythingIsInstalled) {
  const std::string stem(245, 'a');
  for (const Program& p : record_readers()) {
    if (std::string(p.name) == "quarn-psd") continue;
    SCOPED_TRACE(p.name);
    TempDir dir;
    std::filesystem::copy_file(kShock, dir.at(stem + ".txt"));
    std::filesystem::create_directories(dir.at("out"));
    std::vector<std::string> argv = p.argv;
    argv.push_back(stem + ".txt");
    const RunResult r = run_program(argv, dir.path(), "", 60000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the name is longer than"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.at("out")));
  }
}

// The output folder renamed and replaced by a link to another folder, again
// and again, while a run writes into it: the run goes on in the folder it
// began in (whichever that was when it started), no temporary file is left,
// and every result has its parameters beside it.
TEST(FileSafety, OutputFolderSwappedMidRun) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    std::vector<std::string> argv = {QUARN_PSD_EXE, "-q", "-j", "2", "-o", "out"};
    const std::string record = record_text(2000, 1);
    std::filesystem::create_directories(dir.at("in"));
    for (int i = 0; i < 60; ++i) {
      dir.write("in/r" + std::to_string(i) + ".txt", record);
      argv.push_back("in/r" + std::to_string(i) + ".txt");
    }
    std::filesystem::create_directories(dir.at("out"));
    std::filesystem::create_directories(dir.at("elsewhere"));
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      std::mt19937 rng(static_cast<unsigned>(round));
      for (int k = 0; !done; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        std::error_code ec;
        std::filesystem::rename(dir.at("out"), dir.at("moved" + std::to_string(k)), ec);
        std::filesystem::create_directory_symlink("elsewhere", dir.at("out"), ec);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        // Only the link goes: where the run made "out" itself between the
        // rename and the link, that folder is the run's, and removing it
        // would be a failure of the test's making, not the program's.
        if (std::filesystem::is_symlink(dir.at("out"), ec)) std::filesystem::remove(dir.at("out"), ec);
        std::filesystem::create_directories(dir.at("out"), ec);
      }
    });
    const RunResult r = run_program(argv, dir.path(), "", 120000);
    done = true;
    swapper.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temporaries_under(dir.path()), std::vector<std::string>());
    // Every result in the one folder the run opened first, with its
    // parameters beside it.
    std::map<std::string, int> results;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      const std::string path = e.path().string();
      const std::string tail = ".psd.csv";
      if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
        ++results[e.path().parent_path().string()];
        EXPECT_TRUE(testutil::file_exists(path.substr(0, path.size() - 4) + ".params.csv")) << path;
      }
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.begin()->second, 60);
  }
}

// SIGTERM at any moment of a run that replaces sets of results: each set is
// left wholly the earlier run's or wholly this one's, and no temporary file
// is left.
TEST(FileSafety, SignalDuringInstallNeverSplitsASet) {
  TempDir dir;
  const char* names[] = {"quarn.out", "fft.out", "psd.out"};
  constexpr int kRecords = 6;
  // The earlier sets come from one record, the new ones from another of the
  // same names.
  std::filesystem::create_directories(dir.at("old"));
  std::filesystem::create_directories(dir.at("new"));
  std::vector<std::string> args = {QUARN_PSD_EXE, "-q", "--whole", "-o", "out"};
  for (int i = 0; i < kRecords; ++i) {
    const std::string n = "r" + std::to_string(i) + ".txt";
    std::filesystem::copy_file(kRandom, dir.at("old/" + n));
    std::filesystem::copy_file(kShock, dir.at("new/" + n));
    args.push_back("new/" + n);
  }
  ASSERT_EQ(run_program({"/bin/sh", "-c", "\"" + std::string(QUARN_PSD_EXE) +
                                              "\" -q --whole -o ref-old old/*.txt && \"" +
                                              QUARN_PSD_EXE + "\" -q --whole -o ref-new new/*.txt"},
                        dir.path(), "", 60000)
                .status,
            0);
  std::vector<std::string> old_set;
  std::vector<std::string> new_set;
  for (const char* n : names) {
    old_set.push_back(dir.read(std::string("ref-old/r0/") + n));
    new_set.push_back(dir.read(std::string("ref-new/r0/") + n));
  }
  std::mt19937 rng(7);
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    std::filesystem::remove_all(dir.at("out"));
    std::filesystem::copy(dir.at("ref-old"), dir.at("out"), std::filesystem::copy_options::recursive);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (int i = 0; i < kRecords; ++i) {
      std::vector<std::string> got;
      for (const char* n : names) got.push_back(dir.read("out/r" + std::to_string(i) + "/" + n));
      // Every record of this test gives the same spectra, whatever its name.
      EXPECT_TRUE(got == old_set || got == new_set) << "record " << i;
    }
    EXPECT_EQ(temporaries_under(dir.at("out")), std::vector<std::string>());
  }
}

#if !defined(QUARN_SANITIZED)
// Out of memory while one file is analysed fails that file, with its name;
// the files after it are still analysed. The limit is found for the small
// files, then a little is added: far less than the large file needs.
TEST(FileSafety, OutOfMemoryFailsThatFileOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;  // before the names
    std::string big;                // the large input's text
    const char* result;             // the small input's result
  };
  std::vector<Case> cases = {
      {"quarn-psd", {QUARN_PSD_EXE, "-j", "1", "--average", "median", "-o", "out"},
       record_text(1500000, 1), "out/small.psd.csv"},
  };
#ifdef QUARN_SRS_EXE
  cases.push_back({"quarn-srs", {QUARN_SRS_EXE, "-j", "1", "--octave", "48", "-o", "out"},
                   record_text(20000, 60), "out/small.srs.csv"});
#endif
  cases.push_back({"quarn-plot", {QUARN_PLOT_EXE, "-o", "out/p.svg"}, record_text(1500000, 1), ""});
  const auto command = [](const std::vector<std::string>& argv, long kb) {
    std::string c = "ulimit -v " + std::to_string(kb) + " && exec";
    for (const std::string& a : argv) c += " '" + a + "'";
    return c;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(kShock, dir.at("small.txt"));
    dir.write("big.txt", c.big);
    std::filesystem::create_directories(dir.at("out"));
    const bool plot = c.result[0] == '\0';
    if (plot) {
      ASSERT_EQ(run_program({QUARN_PSD_EXE, "-o", ".", "small.txt"}, dir.path(), "", 60000).status, 0);
    }
    std::vector<std::string> small = c.argv;
    small.push_back(plot ? "small.psd.csv" : "small.txt");
    long kb = 20000;
    RunResult r;
    for (; kb < 400000; kb += 5000) {
      r = run_program({"/bin/sh", "-c", command(small, kb)}, dir.path(), "", 60000);
      if (r.status == 0) break;
    }
    ASSERT_EQ(r.status, 0) << "no limit below 400 MB lets the small run through: " << r.err;
    kb += 5000;
    std::filesystem::remove_all(dir.at("out"));
    std::filesystem::create_directories(dir.at("out"));
    std::vector<std::string> both = c.argv;
    both.push_back("big.txt");
    both.push_back(plot ? "small.psd.csv" : "small.txt");
    r = run_program({"/bin/sh", "-c", command(both, kb)}, dir.path(), "", 60000);
    EXPECT_EQ(r.signal, 0) << testutil::describe(r);
    EXPECT_EQ(r.status, 1) << testutil::describe(r);
    EXPECT_NE(r.err.find("big.txt: out of memory"), std::string::npos) << r.err;
    if (!plot) {
      EXPECT_TRUE(dir.exists(c.result)) << r.err;
    }
    EXPECT_EQ(temporaries_under(dir.path()), std::vector<std::string>());
  }
}
#endif

}  // namespace
