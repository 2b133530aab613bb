// Campaigns and merges through the real program, in a fresh directory with
// no terminal: one PSD of many files against scipy's periodograms of every
// segment of every file, the same result bit for bit however the files are
// split into results and merged, the files and results that are refused, and
// summary files joined.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference.h"
#include "testutil.h"

namespace {

using testutil::describe;
using testutil::read_file;
using testutil::RunResult;
using testutil::write_file;
using ScratchDir = testutil::TempDir;

RunResult psd_run(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_PSD_EXE);
  return testutil::run_program(args, dir.path(), "", 60000);
}

bool have_scipy() {
  return std::system("/usr/bin/python3 -c 'import scipy.signal' 2>/dev/null") == 0;
}

// A logger file of two channels at `rate`: a header with units, a time column.
std::string logger(std::size_t rows, std::size_t seed, double rate = 1000,
                   const char* head = "Time (s),Accel X (g),Accel Y (g)") {
  const std::vector<double> x = reference::record(2 * rows + seed);
  std::string s = std::string(head) + "\n";
  char b[120];
  for (std::size_t i = 0; i < rows; ++i) {
    std::snprintf(b, sizeof b, "%.17g,%.17g,%.17g\n", static_cast<double>(i) / rate,
                  x[seed + 2 * i], 3 * x[seed + 2 * i + 1] + x[seed + 2 * i]);
    s += b;
  }
  return s;
}

// Seven files of unequal lengths; the last is shorter than one segment and
// gives none.
std::vector<std::string> make_files(const ScratchDir& dir) {
  const std::size_t rows[] = {3000, 2500, 4096, 1777, 5000, 1024, 150};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    names.push_back("f" + std::to_string(i) + ".csv");
    write_file(dir.at(names.back()), logger(rows[i], 7 * i));
  }
  return names;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The campaign's three files, for byte comparisons.
std::string result_of(const ScratchDir& dir, const std::string& name) {
  return read_file(dir.at(name + ".psd.csv")) + "\n--\n" +
         read_file(dir.at(name + ".psd.params.csv")) + "\n--\n" +
         read_file(dir.at(name + ".psd.sums.csv"));
}

// The mean and the envelope of every segment of every file, as scipy's
// spectrogram gives each segment's periodogram, and the degrees of freedom
// of a mean of independent files' segments worked out from the window.
TEST(Campaign, AgreesWithScipyOverEverySegmentOfEveryFile) {
  if (!have_scipy()) GTEST_SKIP() << "no scipy for /usr/bin/python3";
  ScratchDir dir;
  const std::vector<std::string> files = make_files(dir);
  struct Case {
    std::vector<std::string> args;
    const char* window;
    int n, noverlap;
    const char* detrend;
    const char* average;
  };
  const Case cases[] = {
      {{"--nperseg", "256", "--confidence", "0.9"}, "hann", 256, 128, "constant", "mean"},
      {{"--nperseg", "200", "--window", "blackman", "--overlap", "0.75", "--detrend", "linear"},
       "blackman", 200, 150, "linear", "mean"},
      {{"--nperseg", "256", "--average", "max", "--detrend", "none"}, "hann", 256, 128, "none", "max"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.average);
    const RunResult r = psd_run(dir, with(with({"--campaign", "all"}, c.args), files));
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_NE(r.out.find("all: Accel Y (g): 17547 samples, rate 1000 Hz, "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", 7 files\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("f6.csv: 150 samples, shorter than a segment of " + std::to_string(c.n)),
              std::string::npos)
        << r.err;
    std::string py = "import numpy as np, scipy.signal as s, scipy.stats as st, csv\n";
    py += "files = ['f0.csv', 'f1.csv', 'f2.csv', 'f3.csv', 'f4.csv', 'f5.csv', 'f6.csv']\n";
    py += std::string("win, detrend, average = '") + c.window + "', '" + c.detrend + "', '" +
          c.average + "'\n";
    py += "n, nov = " + std::to_string(c.n) + ", " + std::to_string(c.noverlap) + "\n";
    py += std::string("P = ") + (c.args.size() > 2 && c.args[2] == "--confidence" ? c.args[3] : "0") + "\n";
    py +=
        "step = n - nov\n"
        "w = s.get_window(win, n)\n"
        "def nu_of(K):\n"
        "    rho = [np.sum(w[:n - m * step] * w[m * step:]) / np.sum(w * w) if m * step < n else 0"
        " for m in range(1, K)]\n"
        "    return 2 * K / (1 + 2 * sum((1 - m / K) * rho[m - 1] ** 2 for m in range(1, K)))\n"
        "segs, terms = [], 0.0\n"
        "for name in files:\n"
        "    d = np.loadtxt(name, delimiter=',', skiprows=1)\n"
        "    if len(d) < n: continue\n"
        "    f, t, S = s.spectrogram(d[:, 1:].T, 1000.0, window=win, nperseg=n, noverlap=nov,"
        " detrend=(False if detrend == 'none' else detrend), scaling='density', mode='psd')\n"
        "    segs.append(S)\n"
        "    K = S.shape[-1]\n"
        "    terms += K * K / nu_of(K)\n"
        "S = np.concatenate(segs, axis=-1)\n"
        "K = S.shape[-1]\n"
        "want = S.max(axis=-1) if average == 'max' else S.mean(axis=-1)\n"
        "r = np.loadtxt('all.psd.csv', delimiter=',', skiprows=1)\n"
        "prm = list(csv.DictReader(open('all.psd.params.csv')))\n"
        "assert all(int(q['segments']) == K and q['average'] == average for q in prm), prm\n"
        "nu = K * K / terms\n"
        "worst = abs(float(prm[0]['dof']) / nu - 1)\n"
        "cols = 3 if P else 1\n"
        "for c in range(2):\n"
        "    got, ref = r[:, 1 + cols * c], want[c]\n"
        "    m = ref > 1e-12 * ref.max()\n"
        "    worst = max(worst, np.max(np.abs(got[m] / ref[m] - 1)))\n"
        "    if P:\n"
        "        dof = np.full(len(ref), nu); dof[0] /= 2\n"
        "        if n % 2 == 0: dof[-1] /= 2\n"
        "        lo = dof * ref / st.chi2.ppf((1 + P) / 2, dof)\n"
        "        hi = dof * ref / st.chi2.ppf((1 - P) / 2, dof)\n"
        "        worst = max(worst, 1e-3 * np.max(np.abs(r[m, 2 + cols * c] / lo[m] - 1)),"
        " 1e-3 * np.max(np.abs(r[m, 3 + cols * c] / hi[m] - 1)))\n"
        "print(worst)\n";
    write_file(dir.at("check.py"), py);
    const RunResult check =
        testutil::run_program({"/usr/bin/python3", "check.py"}, dir.path(), "", 120000);
    ASSERT_EQ(check.status, 0) << describe(check);
    EXPECT_LT(std::stod(check.out), 1e-12) << check.out;
  }
}

// One campaign, the per-file results merged, and partial campaigns split in
// several ways (and merged in another order, and merged again): the same
// three files, byte for byte.
TEST(Campaign, MergesGiveTheCampaignBitForBit) {
  ScratchDir dir;
  const std::vector<std::string> f = make_files(dir);
  struct Case {
    std::vector<std::string> estimate;  // for the runs that read the files
    std::vector<std::string> output;    // for every run
  };
  const Case cases[] = {
      {{"--nperseg", "256"}, {"--confidence", "0.9", "--band", "10:200"}},
      {{"--nperseg", "128", "--window", "hamming", "--average", "max"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.estimate.back());
    const bool envelope = c.estimate.back() == "max";
    auto run = [&](std::vector<std::string> args) {
      std::vector<std::string> all = with({"-q"}, c.output);
      if (args[0] != "--merge") all = with(all, c.estimate);
      const RunResult r = psd_run(dir, with(all, args));
      EXPECT_EQ(r.status, 0) << describe(r);
    };
    run(with({"--campaign", "all", "-j", "1"}, f));
    const std::string all = result_of(dir, "all");
    ASSERT_NE(all.find("frequency_hz,Accel X (g)"), std::string::npos) << all;
    run(with({"--campaign", "backwards", "-j", "2"}, {f[6], f[5], f[4], f[3], f[2], f[1], f[0]}));
    EXPECT_EQ(result_of(dir, "backwards"), all);

    run({"--campaign", "p0", f[0], f[3]});
    run({"--campaign", "p1", f[5], f[1], f[6]});
    run({"--campaign", "p2", f[4]});
    run({"--campaign", "p3", f[2]});
    if (!envelope) {
      // Per-file results written with their sums join in like campaigns.
      run({"--mergeable", "-o", "apart", f[0], f[1], f[2], f[3], f[4], f[5]});
      run({"--merge", "perfile", "apart/f0.psd.csv", "apart/f2.psd.csv", "apart/f3.psd.csv",
           "apart/f4.psd.csv", "p1.psd.csv"});
      EXPECT_EQ(result_of(dir, "perfile"), all);
      run({"--merge", "mixed", "apart/f4.psd.csv", "p1.psd.csv", "p3.psd.csv", "apart/f3.psd.csv",
           "apart/f0.psd.csv"});
      EXPECT_EQ(result_of(dir, "mixed"), all);
    }
    run({"--merge", "joined", "p3.psd.csv", "p1.psd.csv", "p0.psd.csv", "p2.psd.csv"});
    EXPECT_EQ(result_of(dir, "joined"), all);
    run({"--merge", "half", "p0.psd.csv", "p2.psd.csv"});
    run({"--merge", "again", "p1.psd.csv", "half.psd.csv", "p3.psd.csv"});
    EXPECT_EQ(result_of(dir, "again"), all);
  }
}

// Files that do not agree with the first, and results that cannot be
// merged: status 1 naming both files (2 for a usage error), nothing written.
TEST(Campaign, Refusals) {
  ScratchDir dir;
  write_file(dir.at("a.csv"), logger(3000, 0));
  write_file(dir.at("b.csv"), logger(2000, 1));
  write_file(dir.at("fast.csv"), logger(3000, 2, 2000));
  write_file(dir.at("slow.csv"), logger(3000, 2, 1000.01));
  write_file(dir.at("three.csv"), std::string("Time (s),Accel X (g),Accel Y (g),Z (g)\n0,1,2,3\n0.001,2,3,4\n"));
  write_file(dir.at("volts.csv"), logger(3000, 3, 1000, "Time (s),Accel X (g),Accel Y (V)"));
  write_file(dir.at("broken.csv"), logger(3000, 4) + "0.5,x,1\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<const char*> said;
  };
  const std::vector<std::string> n256 = {"--nperseg", "256"};
  const Case cases[] = {
      {with({"--campaign", "c", "a.csv", "b.csv", "fast.csv"}, n256), 1,
       {"fast.csv: rate 2000 Hz, not 1000 Hz as a.csv", "c.psd.csv: not written"}},
      {with({"--campaign", "c", "a.csv", "slow.csv"}, n256), 1,
       {"slow.csv: rate 1000.01", " Hz, not 1000 Hz as a.csv"}},
      {with({"--campaign", "c", "a.csv", "three.csv", "b.csv"}, n256), 1,
       {"three.csv: channels Accel X (g), Accel Y (g), Z (g), not Accel X (g), Accel Y (g) as a.csv"}},
      {with({"--campaign", "c", "-c", "1,3", "a.csv", "volts.csv"}, n256), 1,
       {"volts.csv: units V, not g as a.csv"}},
      {with({"--campaign", "c", "a.csv", "broken.csv"}, n256), 1, {"broken.csv:3002:"}},
      {with({"--campaign", "c", "--average", "median", "a.csv"}, n256), 2,
       {"--average median cannot go with --campaign"}},
      {{"--campaign", "c", "a.csv"}, 1, {"no file holds a whole segment of 4096 samples"}},
      {{"--campaign", "c/d", "a.csv"}, 2, {"--campaign c/d: a name without a folder"}},
      {{"--campaign", "c", "--average", "max", "--confidence", "0.9", "a.csv"}, 2,
       {"--confidence goes with --average mean or median"}},
      {with({"--mergeable", "--average", "median", "a.csv"}, n256), 2,
       {"--mergeable cannot go with --average median"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = psd_run(dir, c.args);
    EXPECT_EQ(r.status, c.status) << describe(r);
    for (const char* s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::file_exists(dir.at("c.psd.csv")));
  }

  // Results of other estimates, of a median, or without their sums.
  ASSERT_EQ(psd_run(dir, {"-q", "--campaign", "p256", "--nperseg", "256", "a.csv"}).status, 0);
  ASSERT_EQ(psd_run(dir, {"-q", "--campaign", "p128", "--nperseg", "128", "b.csv"}).status, 0);
  ASSERT_EQ(psd_run(dir, {"-q", "--campaign", "hamming", "--nperseg", "256", "--window",
                          "hamming", "b.csv"}).status, 0);
  ASSERT_EQ(psd_run(dir, {"-q", "--campaign", "linear", "--nperseg", "256", "--detrend",
                          "linear", "b.csv"}).status, 0);
  ASSERT_EQ(psd_run(dir, {"-q", "--campaign", "max", "--nperseg", "256", "--average", "max",
                          "b.csv"}).status, 0);
  ASSERT_EQ(psd_run(dir, {"-q", "--nperseg", "256", "--average", "median", "-o", "med", "b.csv"}).status, 0);
  ASSERT_EQ(psd_run(dir, {"-q", "--nperseg", "256", "-o", "plain", "b.csv"}).status, 0);
  const Case merges[] = {
      {{"--merge", "m", "p256.psd.csv", "p128.psd.csv"}, 1,
       {"p128.psd.csv: segments of 128 samples, not 256 as p256.psd.csv"}},
      {{"--merge", "m", "p256.psd.csv", "hamming.psd.csv"}, 1,
       {"hamming.psd.csv: window hamming, not hann as p256.psd.csv"}},
      {{"--merge", "m", "p256.psd.csv", "linear.psd.csv"}, 1,
       {"linear.psd.csv: detrend linear, not mean as p256.psd.csv"}},
      {{"--merge", "m", "max.psd.csv", "p256.psd.csv"}, 1,
       {"p256.psd.csv: average mean, not max as max.psd.csv"}},
      {{"--merge", "m", "p256.psd.csv", "med/b.psd.csv"}, 1,
       {"med/b.psd.csv: a median cannot be merged: the median of all the segments does not "
        "follow from the medians of parts of them"}},
      {{"--merge", "m", "p256.psd.csv", "plain/b.psd.csv"}, 1,
       {"plain/b.psd.sums.csv: cannot be read", "--mergeable"}},
      {{"--merge", "m", "--nperseg", "256", "p256.psd.csv"}, 2,
       {"--merge takes the estimate from its results: --nperseg cannot go with it"}},
      {{"--merge", "m", "--confidence", "0.9", "max.psd.csv"}, 1,
       {"--confidence gives the bounds of a mean, not of an envelope"}},
  };
  for (const Case& c : merges) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = psd_run(dir, c.args);
    EXPECT_EQ(r.status, c.status) << describe(r);
    for (const char* s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_FALSE(testutil::file_exists(dir.at("m.psd.csv")));
  }
}

// Summary files of several runs joined under their header, every row kept;
// one with another header refused.
TEST(Campaign, MergeSummariesKeepsEveryRow) {
  ScratchDir dir;
  write_file(dir.at("a.csv"), logger(3000, 0));
  write_file(dir.at("b.csv"), logger(2000, 1));
  ASSERT_EQ(psd_run(dir, {"-q", "--summary", "s1.csv", "a.csv"}).status, 0);
  ASSERT_EQ(psd_run(dir, {"-q", "--summary", "s2.csv", "b.csv", "missing.csv"}).status, 1);
  ASSERT_EQ(psd_run(dir, {"-q", "--band", "1:2", "--summary", "s3.csv", "b.csv"}).status, 0);
  const RunResult r = psd_run(dir, {"--merge-summaries", "all.csv", "s1.csv", "s2.csv"});
  ASSERT_EQ(r.status, 0) << describe(r);
  const std::string s1 = read_file(dir.at("s1.csv"));
  const std::string s2 = read_file(dir.at("s2.csv"));
  EXPECT_EQ(read_file(dir.at("all.csv")), s1 + s2.substr(s2.find('\n') + 1));
  const RunResult bad = psd_run(dir, {"--merge-summaries", "bad.csv", "s1.csv", "s3.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("s3.csv: its header row is not that of s1.csv"), std::string::npos) << bad.err;
  EXPECT_FALSE(testutil::file_exists(dir.at("bad.csv")));
}

}  // namespace
