// quarn-frf run as a program, in a fresh directory with no terminal: the
// estimates against scipy, a known system through its response, the choice
// of the reference and the responses, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::describe;
using testutil::RunResult;
using testutil::TempDir;

RunResult frf_run(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_FRF_EXE);
  return testutil::run_program(args, dir.path(), "", 120000);
}

bool have_scipy() {
  return std::system("/usr/bin/python3 -c 'import scipy.signal, scipy.stats' 2>/dev/null") == 0;
}

// A CSV file's columns by header name (no quoted fields).
std::map<std::string, std::vector<double>> columns_of(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream head(line);
  for (std::string n; std::getline(head, n, ',');) names.push_back(n);
  std::map<std::string, std::vector<double>> cols;
  while (std::getline(in, line)) {
    std::stringstream row(line);
    std::size_t i = 0;
    for (std::string v; std::getline(row, v, ',') && i < names.size(); ++i) {
      cols[names[i]].push_back(std::stod(v));
    }
  }
  return cols;
}

// A single degree of freedom sampled at fs: the poles of the continuous
// system at fn with damping 1 / (2 Q) mapped exactly (z = e^(sT)), unit gain
// at 0 Hz. Its response at a frequency is the closed form below.
struct Sdof {
  double fn, q, fs;
  double b0 = 0, a1 = 0, a2 = 0;
  Sdof(double fn_, double q_, double fs_) : fn(fn_), q(q_), fs(fs_) {
    const double pi = std::acos(-1.0);
    const double z = 1 / (2 * q), wn = 2 * pi * fn, t = 1 / fs;
    const double r = std::exp(-z * wn * t);
    a1 = -2 * r * std::cos(wn * std::sqrt(1 - z * z) * t);
    a2 = r * r;
    b0 = 1 + a1 + a2;
  }
  std::vector<double> filter(const std::vector<double>& x) const {
    std::vector<double> y(x.size());
    double y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      y[i] = b0 * x[i] - a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y[i];
    }
    return y;
  }
  std::complex<long double> at(long double f) const {
    const long double w = 2 * 3.141592653589793238462643383279502884L * f / static_cast<long double>(fs);
    const std::complex<long double> e1 = std::polar(1.0L, -w), e2 = std::polar(1.0L, -2 * w);
    return static_cast<long double>(b0) / (1.0L + static_cast<long double>(a1) * e1 +
                                           static_cast<long double>(a2) * e2);
  }
};

// A table record at fs: white noise of unit variance, and three responses of
// single degrees of freedom, each with its own white noise of sigma noise.
struct Shaker {
  double fs = 2000;
  std::vector<Sdof> systems;
  double noise = 0;
  std::vector<double> x;
  std::vector<std::vector<double>> y;
  Shaker(std::size_t n, std::vector<Sdof> s, double sigma) : systems(std::move(s)), noise(sigma) {
    std::mt19937_64 gen(20261213);
    std::normal_distribution<double> normal;
    for (std::size_t i = 0; i < n; ++i) x.push_back(normal(gen));
    for (const Sdof& d : systems) {
      y.push_back(d.filter(x));
      for (double& v : y.back()) v += noise * normal(gen);
    }
  }
  std::string csv() const {
    std::string s = "Time (s),Table (g)";
    for (std::size_t j = 0; j < y.size(); ++j) s += ",R" + std::to_string(j + 1) + " (g)";
    s += "\n";
    char b[64];
    for (std::size_t i = 0; i < x.size(); ++i) {
      std::snprintf(b, sizeof b, "%.17g,%.17g", static_cast<double>(i) / fs, x[i]);
      s += b;
      for (const auto& c : y) {
        std::snprintf(b, sizeof b, ",%.17g", c[i]);
        s += b;
      }
      s += "\n";
    }
    return s;
  }
};

// The known system: the response within the bounds at the lines of the
// band around the resonance, the resonance within a line of the system's
// peak, Q within 5 % of the system's half-power Q with lines fine enough for
// it (df at most fn / (10 Q)), the coherence the one that the noise leaves:
// |H|^2 / (|H|^2 + noise^2) for a reference of unit variance.
TEST(KnownSystem, ResponseResonanceQAndCoherence) {
  // Lines just fine enough for each: fn / (10 Q) = 1 Hz.
  const Shaker rec(240000, {Sdof(100, 10, 2000), Sdof(250, 25, 2000), Sdof(50, 5, 2000)}, 0.5);
  TempDir dir;
  dir.write("shaker.csv", rec.csv());
  const RunResult r = frf_run(dir, {"--df", "1", "--confidence", "0.95", "shaker.csv"});
  ASSERT_EQ(r.status, 0) << describe(r);
  auto cols = columns_of(dir.read("shaker.frf.csv"));
  const std::vector<double>& f = cols["frequency_hz"];
  ASSERT_EQ(f.size(), 1001u);
  for (std::size_t j = 0; j < rec.systems.size(); ++j) {
    const Sdof& s = rec.systems[j];
    const std::string name = "R" + std::to_string(j + 1) + " (g)";
    SCOPED_TRACE(name);
    const std::vector<double>& lo = cols[name + "_h1_lower"];
    const std::vector<double>& hi = cols[name + "_h1_upper"];
    const std::vector<double>& coh = cols[name + "_coherence"];
    std::size_t inside = 0, lines = 0;
    double deviation = 0;
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (f[k] < s.fn / 2 || f[k] > 2 * s.fn) continue;
      const double h = static_cast<double>(std::abs(s.at(static_cast<long double>(f[k]))));
      ++lines;
      if (lo[k] <= h && h <= hi[k]) ++inside;
      deviation += coh[k] - h * h / (h * h + rec.noise * rec.noise);
    }
    // 95 % bounds: a few lines fall outside, by chance.
    EXPECT_GE(static_cast<double>(inside), 0.9 * static_cast<double>(lines)) << inside << " of " << lines;
    EXPECT_NEAR(deviation / static_cast<double>(lines), 0.0, 0.01);

    // The system's own peak and half-power points, on a fine grid.
    long double peak = 0, best = 0;
    for (long double fr = static_cast<long double>(s.fn) / 2; fr < 2 * static_cast<long double>(s.fn); fr += 1e-3L) {
      if (std::abs(s.at(fr)) > best) best = std::abs(s.at(fr)), peak = fr;
    }
    long double f1 = peak, f2 = peak;
    while (std::abs(s.at(f1)) > best / std::sqrt(2.0L)) f1 -= 1e-3L;
    while (std::abs(s.at(f2)) > best / std::sqrt(2.0L)) f2 += 1e-3L;
    const double system_q = static_cast<double>(peak / (f2 - f1));
    EXPECT_NEAR(system_q / s.q, 1, 0.03);  // the system is the one designed
    const std::string line = name + ": H1 from Table (g), 240000 samples, rate 2000 Hz, ";
    const std::size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::size_t res = r.out.find("; resonance ", at);
    ASSERT_NE(res, std::string::npos) << r.out;
    double fr = 0, mag = 0, phase = 0, q = 0, g2 = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + res, "; resonance %lf Hz: |H1| %lf g/g, phase %lf deg, Q %lf, coherence %lf",
                          &fr, &mag, &phase, &q, &g2),
              5)
        << r.out.substr(res, 120);
    EXPECT_LE(std::fabs(fr - static_cast<double>(peak)), 1.0);
    EXPECT_NEAR(q / system_q, 1, 0.05);
    EXPECT_GE(g2, 0.8);
    // One resonance a channel.
    const std::string whole = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_EQ(whole.find("; resonance ", whole.find("; resonance ") + 1), std::string::npos) << whole;
  }
}

// H1, H2, the coherence and the bounds against scipy.signal.csd, welch and
// coherence (H1 = csd(x, y) / welch(x)), the degrees of freedom worked out
// in numpy and the bounds from scipy.stats.norm; the resonances' Q against
// the half-power Q of scipy's H1 found by a script of its own, at lines too
// coarse for the peak as well.
TEST(Scipy, EstimatesAndQAgree) {
  if (!have_scipy()) GTEST_SKIP() << "no scipy for /usr/bin/python3";
  const Shaker rec(60000, {Sdof(100, 10, 2000), Sdof(240, 25, 2000), Sdof(400, 5, 2000)}, 0.2);
  TempDir dir;
  dir.write("log.csv", rec.csv());
  struct Case {
    std::vector<std::string> args;
    const char* call;  // scipy's arguments
    std::size_t n, step;
    const char* reference;  // the column of the reference, from 1
    const char* responses;  // the columns of the responses
  };
  const Case cases[] = {
      {{"--confidence", "0.9"}, "nperseg=4096, noverlap=2048", 4096, 2048, "2", "3,4,5"},
      {{"--nperseg", "1000", "--window", "blackman", "--overlap", "0.75", "--detrend", "linear"},
       "nperseg=1000, noverlap=750, window='blackman', detrend='linear'", 1000, 250, "2", "3,4,5"},
      {{"--df", "8", "--window", "rect", "--detrend", "none", "--confidence", "0.99"},
       "nperseg=250, noverlap=125, window='boxcar', detrend=False", 250, 125, "2", "3,4,5"},
      {{"--nperseg", "333", "--reference", "R2 (g)", "-c", "1,5,2"},
       "nperseg=333, noverlap=166", 333, 167, "4", "5,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--summary", "res.csv", "log.csv"});
    const RunResult r = frf_run(dir, args);
    ASSERT_EQ(r.status, 0) << describe(r);
    const bool bounds = std::find(args.begin(), args.end(), "--confidence") != args.end();
    const std::string p =
        bounds ? *(std::find(args.begin(), args.end(), "--confidence") + 1) : std::string("0");
    std::string py =
        "import numpy as np, scipy.signal as s, scipy.stats as st, csv\n"
        "d = np.loadtxt('log.csv', delimiter=',', skiprows=1)\n"
        "fs = (len(d) - 1) / (d[-1, 0] - d[0, 0])\n"
        "names = open('log.csv').readline().strip().split(',')\n"
        "r = list(csv.DictReader(open('log.frf.csv')))\n"
        "col = lambda k: np.array([float(row[k]) for row in r])\n";
    py += "call = dict(" + std::string(c.call) + ")\n";
    py += "ref = " + std::string(c.reference) + " - 1\n";
    py += "resp = [c - 1 for c in [" + std::string(c.responses) + "]]\n";
    py += "n, step, P = " + std::to_string(c.n) + ", " + std::to_string(c.step) + ", " + p + "\n";
    py +=
        "win = call.get('window', 'hann')\n"
        "w = s.get_window(win, n)\n"
        "K = (len(d) - n) // step + 1\n"
        "rho = [np.sum(w[:n - m * step] * w[m * step:]) / np.sum(w * w) if m * step < n else 0"
        " for m in range(1, K)]\n"
        "nu = 2 * K / (1 + 2 * sum((1 - m / K) * rho[m - 1] ** 2 for m in range(1, K)))\n"
        "worst, found = 0, 0\n"
        "x = d[:, ref]\n"
        "res = list(csv.DictReader(open('res.csv')))\n"
        "for c in resp:\n"
        "    y, nm = d[:, c], names[c]\n"
        "    f, pxy = s.csd(x, y, fs, **call)\n"
        "    f, pxx = s.welch(x, fs, **call)\n"
        "    f, pyy = s.welch(y, fs, **call)\n"
        "    f, coh = s.coherence(x, y, fs, **call)\n"
        "    h1, h2 = pxy / pxx, pyy / np.conj(pxy)\n"
        "    got = col(nm + '_h1') * np.exp(1j * np.deg2rad(col(nm + '_phase_deg')))\n"
        "    worst = max(worst, np.max(np.abs(got - h1) / np.abs(h1)))\n"
        "    worst = max(worst, np.max(np.abs(col(nm + '_h2') / np.abs(h2) - 1)))\n"
        "    worst = max(worst, np.max(np.abs(col(nm + '_coherence') - coh)))\n"
        "    assert np.allclose(col('frequency_hz'), f, rtol=1e-13, atol=0)\n"
        "    if P > 0:\n"
        "        dof = np.full(len(f), nu); dof[0] /= 2\n"
        "        if n % 2 == 0: dof[-1] /= 2\n"
        "        e = np.sqrt(1 - np.minimum(coh, 1)) / np.sqrt(coh * dof)\n"
        "        z = st.norm.ppf((1 + P) / 2)\n"
        "        lo, hi = np.abs(h1) * np.maximum(0, 1 - z * e), np.abs(h1) * (1 + z * e)\n"
        "        m = lo > 0\n"
        "        worst = max(worst, np.max(np.abs(col(nm + '_h1_lower')[m] / lo[m] - 1)),"
        " np.max(np.abs(col(nm + '_h1_upper') / hi - 1)))\n"
        "    # The resonances of scipy's H1: find_peaks and peak_prominences (as a\n"
        "    # ratio to the higher base), the coherence floor, the half-power Q.\n"
        "    a = np.abs(h1)\n"
        "    peaks, _ = s.find_peaks(a)\n"
        "    prom = s.peak_prominences(a, peaks)[0]\n"
        "    want = {}\n"
        "    for k, pr in zip(peaks, prom):\n"
        "        if coh[k] < 0.8 or a[k] < 10 ** (6 / 20) * (a[k] - pr): continue\n"
        "        half = a[k] / np.sqrt(2)\n"
        "        i = k\n"
        "        while a[i - 1] > half: i -= 1\n"
        "        f1 = f[i] - (a[i] - half) / (a[i] - a[i - 1]) * (f[i] - f[i - 1])\n"
        "        i = k\n"
        "        while a[i + 1] > half: i += 1\n"
        "        f2 = f[i] + (a[i] - half) / (a[i] - a[i + 1]) * (f[i + 1] - f[i])\n"
        "        want[f[k]] = f[k] / (f2 - f1)\n"
        "    got = {float(q['frequency_hz']): float(q['q']) for q in res if q['channel'] == nm and q['q']}\n"
        "    assert sorted(got) == sorted(want), (nm, got, want)\n"
        "    found += len(want)\n"
        "    for fk in want: worst = max(worst, abs(got[fk] / want[fk] - 1) * 1e-9 / 5e-2)\n"
        "assert found > 0\n"
        "print(worst)\n";
    dir.write("check.py", py);
    const RunResult check = testutil::run_program({"/usr/bin/python3", "check.py"}, dir.path(), "", 120000);
    ASSERT_EQ(check.status, 0) << describe(check);
    EXPECT_LT(std::stod(check.out), 1e-9) << check.out;
  }
}

// The reference and the responses: by number or name, with or without -c,
// and the mistakes, each a failure of that file naming it.
TEST(Channels, ReferenceAndResponses) {
  TempDir dir;
  std::string rec = "t,a (g),b (g),c (mV)\n";
  std::mt19937_64 gen(3);
  std::normal_distribution<double> normal;
  for (int i = 0; i < 3000; ++i) {
    const double x = normal(gen);
    rec += std::to_string(i * 0.001) + "," + std::to_string(normal(gen)) + "," + std::to_string(x) +
           "," + std::to_string(2 * x + 0.1 * normal(gen)) + "\n";
  }
  dir.write("rec.csv", rec);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;  // each found in the output (status 0) or standard error
  };
  const Case cases[] = {
      {{}, 0, {"rec.csv: b (g): H1 from a (g),", "rec.csv: c (mV): H1 from a (g),"}},
      {{"--reference", "3"}, 0, {"rec.csv: a (g): H1 from b (g),", "rec.csv: c (mV): H1 from b (g),"}},
      {{"--reference", "b (g)", "-c", "1,4"}, 0, {"rec.csv: c (mV): H1 from b (g),"}},
      {{"--reference", "3", "-c", "1,2-4"}, 0, {"rec.csv: a (g): H1 from b (g),", "rec.csv: c (mV): H1 from b (g),"}},
      {{"--reference", "3", "-c", "2-4", "--rate", "1000"}, 0, {"rec.csv: a (g): H1 from b (g),"}},
      {{"--reference", "1"}, 1, {"rec.csv: --reference 1: column 1 is the time column"}},
      {{"--reference", "9"}, 1, {"rec.csv: --reference 9: no such column (4 columns)"}},
      {{"--reference", "d (g)"}, 1, {"rec.csv: --reference d (g): no channel of that name"}},
      {{"--reference", "d (g)", "-c", "1,2"}, 1, {"rec.csv: no column named \"d (g)\""}},
      {{"-c", "1,3"}, 1, {"rec.csv: no response channel beside the reference b (g)"}},
      {{"--reference", "1", "-c", "1,3"}, 1, {"column 1 is the time column and cannot be a channel too"}},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    std::vector<std::string> args = c.args;
    args.push_back("rec.csv");
    const RunResult r = frf_run(dir, args);
    EXPECT_EQ(r.status, c.status) << describe(r);
    for (const std::string& s : c.says) {
      EXPECT_NE((c.status == 0 ? r.out : r.err).find(s), std::string::npos) << r.out << r.err;
    }
    if (c.status == 0) {
      EXPECT_NE(dir.read("rec.frf.params.csv").find("/g,"), std::string::npos);
    }
  }
  const RunResult r = frf_run(dir, {"--reference", "2", "rec.csv"});
  ASSERT_EQ(r.status, 0) << describe(r);
  EXPECT_EQ(dir.read("rec.frf.csv").substr(0, dir.read("rec.frf.csv").find('\n')),
            "frequency_hz,b (g)_h1,b (g)_phase_deg,b (g)_h2,b (g)_coherence,"
            "c (mV)_h1,c (mV)_phase_deg,c (mV)_h2,c (mV)_coherence");
  EXPECT_EQ(dir.read("rec.frf.params.csv"),
            "channel,reference,unit,rate_hz,samples,window,nperseg,overlap,noverlap,segments,dof,"
            "df_hz,confidence,min_coherence,columns\n"
            "b (g),a (g),g/g,1000,3000,hann,3000,0.5,1500,1,2,0.3333333333333333,,0.8,"
            "2:magnitude 3:phase 4:h2 5:coherence\n"
            "c (mV),a (g),mV/g,1000,3000,hann,3000,0.5,1500,1,2,0.3333333333333333,,0.8,"
            "6:magnitude 7:phase 8:h2 9:coherence\n");
  // One segment: the coherence is 1 everywhere, and a note says so.
  EXPECT_NE(r.err.find("rec.csv: one segment: no averaging, and a coherence of 1 at every line"),
            std::string::npos)
      << r.err;
}

// What cannot be estimated fails that file with a message, and leaves no
// result; the other files are still analysed. The summary file has a row
// per resonance, and one for a failed file.
TEST(Failures, NoPowerAndTheSummaryFile) {
  TempDir dir;
  std::string flat = "t,x,y\n", good = "t,x,y\n";
  std::mt19937_64 gen(5);
  std::normal_distribution<double> normal;
  for (int i = 0; i < 4000; ++i) {
    const double x = normal(gen);
    flat += std::to_string(i * 1e-3) + "," + std::to_string(x) + ",0\n";
    good += std::to_string(i * 1e-3) + "," + std::to_string(x) + "," + std::to_string(-x) + "\n";
  }
  dir.write("flat.csv", flat);
  dir.write("good.csv", good);
  const RunResult r = frf_run(dir, {"--nperseg", "256", "--summary", "s.csv", "flat.csv", "good.csv"});
  EXPECT_EQ(r.status, 1) << describe(r);
  EXPECT_NE(r.err.find("flat.csv: y has no power at 0 Hz"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("flat.frf.csv"));
  EXPECT_FALSE(dir.exists("flat.frf.params.csv"));
  EXPECT_TRUE(dir.exists("good.frf.csv"));
  EXPECT_NE(r.out.find("good.csv: y: H1 from x, 4000 samples, rate 1000 Hz, 30 segments of 256, hann, "
                       "overlap 0.5 (128 samples), df 3.90625 Hz, "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("0 of 129 lines below coherence 0.8; no resonance of 6 dB"), std::string::npos) << r.out;
  const std::string sum = dir.read("s.csv");
  EXPECT_EQ(sum.substr(0, sum.find('\n')),
            "file,channel,reference,unit,samples,rate_hz,window,nperseg,overlap,noverlap,segments,"
            "dof,df_hz,frequency_hz,h1,phase_deg,q,coherence,status,message");
  EXPECT_NE(sum.find("\nflat.csv,,,,,,,,,,,,,,,,,,failed,flat.csv: y has no power at 0 Hz\n"),
            std::string::npos)
      << sum;
  EXPECT_NE(sum.find("\ngood.csv,y,x,,4000,1000,hann,256,0.5,128,30,"), std::string::npos) << sum;
  // Every row has the header's fields (no field here is quoted).
  std::istringstream rows(sum);
  for (std::string row; std::getline(rows, row);) {
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 19) << row;
  }
}

// Two files side by side give what one file of their columns gives, byte
// for byte; files of other lengths or rates fail, naming both.
TEST(Pairs, TwoFilesAsOne) {
  TempDir dir;
  std::string one = "t,ref,a,b\n", ref = "t,x,ref\n", resp = "t,a,b\n", shorter = resp, faster = resp;
  std::mt19937_64 gen(11);
  std::normal_distribution<double> normal;
  for (int i = 0; i < 5000; ++i) {
    const std::string t = std::to_string(i * 0.001);
    const std::string x = std::to_string(normal(gen)), a = std::to_string(normal(gen));
    const std::string b = std::to_string(normal(gen));
    one += t + "," + x + "," + a + "," + b + "\n";
    ref += t + ",0," + x + "\n";
    resp += t + "," + a + "," + b + "\n";
    if (i < 4999) shorter += t + "," + a + "," + b + "\n";
    faster += std::to_string(i * 0.0005) + "," + a + "," + b + "\n";
  }
  dir.write("one.csv", one);
  dir.write("ref.csv", ref);
  dir.write("resp.csv", resp);
  dir.write("shorter.csv", shorter);
  dir.write("faster.csv", faster);
  const RunResult r1 = frf_run(dir, {"--nperseg", "500", "--confidence", "0.9", "one.csv"});
  ASSERT_EQ(r1.status, 0) << describe(r1);
  const RunResult r2 = frf_run(dir, {"--pairs", "--reference", "3", "--nperseg", "500", "--confidence", "0.9",
                                     "ref.csv", "resp.csv"});
  ASSERT_EQ(r2.status, 0) << describe(r2);
  EXPECT_EQ(dir.read("resp.frf.csv"), dir.read("one.frf.csv"));
  EXPECT_FALSE(dir.exists("ref.frf.csv"));
  EXPECT_NE(r2.out.find("resp.csv: a: H1 from ref, 5000 samples"), std::string::npos) << r2.out;

  const RunResult bad = frf_run(dir, {"--pairs", "--reference", "ref", "ref.csv", "shorter.csv",
                                      "ref.csv", "faster.csv", "ref.csv", "resp.csv"});
  EXPECT_EQ(bad.status, 1) << describe(bad);
  EXPECT_NE(bad.err.find("shorter.csv: 4999 rows, fewer than the reference's record ref.csv: "
                         "the two must be of one length"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.err.find("faster.csv: a rate of 2000 Hz, and the reference's record ref.csv one of "
                         "1000 Hz: the two must be of one rate"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.out.find("resp.csv: a: H1 from ref,"), std::string::npos) << bad.out;

  const RunResult odd = frf_run(dir, {"--pairs", "ref.csv", "resp.csv", "one.csv"});
  EXPECT_EQ(odd.status, 2);
  EXPECT_EQ(odd.err.rfind("quarn-frf: --pairs: 3 inputs: a reference file and a response file each", 0), 0u)
      << odd.err;
}

// The options of the estimate that cannot be: usage errors, status 2.
TEST(Usage, OptionsOfTheEstimate) {
  TempDir dir;
  dir.write("r.csv", "t,a,b\n0,1,2\n0.001,2,3\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--confidence", "1"}, "--confidence 1: must be more than 0 and less than 1"},
      {{"--min-coherence", "1.5"}, "--min-coherence 1.5: must be from 0 to 1"},
      {{"--prominence", "2"}, "--prominence 2: must be from 3.02 to 400"},
      {{"--window", "kaiser"}, "--window kaiser: must be hann, hamming, blackman, flattop or rect"},
      {{"--detrend", "cubic"}, "--detrend cubic: must be mean, linear or none"},
      {{"--nperseg", "1", "--window", "hann"}, "--nperseg 1: the hann window of so few samples is all zero"},
      {{"--df", "5", "--nperseg", "64"}, "--df and --nperseg: give one of them"},
      {{"--reference", ""}, "--reference needs a column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    args.push_back("r.csv");
    const RunResult r = frf_run(dir, args);
    EXPECT_EQ(r.status, 2) << describe(r);
    EXPECT_EQ(r.err.rfind(std::string("quarn-frf: ") + c.says, 0), 0u) << r.err;
  }
}

}  // namespace
