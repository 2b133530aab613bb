// A physical check of a whole run on a bundled example: the PSD file
// integrates to the mean square of the transformed samples (Parseval).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

TEST(Physics, PsdIntegratesToTheMeanSquare) {
  const std::string path = std::string(QUARN_EXAMPLES) + "/random.txt";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string text(std::istreambuf_iterator<char>(in), {});

  // The kept samples: the largest power of two of records, amplitudes in
  // single precision as the program reads them, the mean removed.
  std::istringstream records(text);
  std::vector<float> x;
  std::string t, a;
  while (records >> t >> a) x.push_back(std::strtof(a.c_str(), nullptr));
  std::size_t m = 1;
  while (m * 2 <= x.size()) m *= 2;
  x.resize(m);
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v);
  const double ave = sum / static_cast<double>(m);
  double mean_square = 0.0;
  double nyquist = 0.0;  // the bin at m/2, which no file holds
  for (std::size_t n = 0; n < m; ++n) {
    const double v = static_cast<double>(static_cast<float>(static_cast<double>(x[n]) - ave));
    mean_square += v * v;
    nyquist += (n % 2 == 0) ? v : -v;
  }
  mean_square /= static_cast<double>(m);
  nyquist /= static_cast<double>(m);

  testutil::TempDir dir;
  dir.write("random.txt", text);
  const auto run = testutil::run_quarn(dir.path(), "random.txt\n1\n");
  ASSERT_EQ(run.status, 0);

  std::istringstream psd(dir.read("psd.out"));
  std::vector<double> freq, value;
  double f, p;
  while (psd >> f >> p) {
    freq.push_back(f);
    value.push_back(p);
  }
  ASSERT_EQ(value.size(), m / 2);
  const double df = freq[1] - freq[0];
  double integral = 0.0;
  for (double v : value) integral += v * df;

  // Single precision through 14 stages and seven printed digits: agreement
  // to a few parts in a million.
  const double expected = mean_square - nyquist * nyquist;
  EXPECT_NEAR(integral, expected, 1e-5 * expected)
      << "mean square " << mean_square << ", bin m/2 " << nyquist * nyquist;
  // And the figure a user checks: the rms of the record, about 2.6 G.
  EXPECT_NEAR(std::sqrt(integral), 2.576, 0.01);
}

}  // namespace
