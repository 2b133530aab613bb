// Speed of quarn-psd's stages: the column reader on a record of 2,000,000
// "time amplitude" lines, and one segment's transform (4096 samples) by the
// KISS FFT header the program uses and, for comparison, by FFTW.
//   cmake --workflow --preset bench && build/bench/programs/quarn-psd/bench/psd_bench
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <kissfft/kissfft.hh>
#include <string>
#include <vector>

#include "columns.h"
#include "welch.h"

namespace {

std::vector<double> segment(std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.37 * static_cast<double>(i)) + 0.1;
  return x;
}

void BM_KissReal4096(benchmark::State& state) {
  const std::size_t n = 4096;
  kissfft<double> fft(n / 2, false);
  const std::vector<double> x = segment(n);
  std::vector<std::complex<double>> out(n / 2);
  for (auto _ : state) {
    fft.transform_real(x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_KissReal4096);

void BM_FftwReal4096(benchmark::State& state) {
  const int n = 4096;
  std::vector<double> x = segment(n);
  auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, x.data(), out, FFTW_MEASURE);
  x = segment(n);  // planning may overwrite the input
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
}
BENCHMARK(BM_FftwReal4096);

// The whole estimate over 2,000,000 samples in memory: 975 segments.
void BM_WelchTwoMillion(benchmark::State& state) {
  const std::vector<double> x = segment(2000000);
  for (auto _ : state) {
    psd::Welch w(psd::Window::kHann, psd::Detrend::kMean, 4096, 2048);
    w.feed(x.data(), x.size());
    benchmark::DoNotOptimize(w.density(10000.0).data());
  }
}
BENCHMARK(BM_WelchTwoMillion)->Unit(benchmark::kMillisecond);

// Two columns, 2,000,000 rows (about 38 MB), and a logger's CSV: a header, a
// time column and 4 channels, 1,000,000 rows.
const std::string& two_columns() {
  static const std::string text = [] {
    std::string t;
    char line[64];
    for (int i = 0; i < 2000000; ++i) {
      std::snprintf(line, sizeof line, "%.6f %.6f\n", i * 1e-4, std::sin(0.37 * i) * 3.0);
      t += line;
    }
    return t;
  }();
  return text;
}
const std::string& logger_csv() {
  static const std::string text = [] {
    std::string t = "Time (s),Accel X (g),Accel Y (g),Accel Z (g),Strain (ue)\n";
    char line[128];
    for (int i = 0; i < 1000000; ++i) {
      std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f,%.6f,%.3f\n", i * 2e-4,
                    std::sin(0.37 * i) * 3.0, std::cos(0.11 * i), std::sin(0.05 * i) * 0.5,
                    std::sin(1e-3 * i) * 250.0);
      t += line;
    }
    return t;
  }();
  return text;
}

// Blocks through read(): the two-thread parse.
void read_blocks(benchmark::State& state, const std::string& text) {
  std::vector<double> rows(5 * 16384);
  for (auto _ : state) {
    columns::Reader r;
    r.open_text(text.data(), text.size(), {});
    while (r.read(rows.data(), nullptr, 16384) != 0) {
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
// Row by row through next(): one thread.
void read_rows(benchmark::State& state, const std::string& text) {
  double sum = 0;
  for (auto _ : state) {
    columns::Reader r;
    r.open_text(text.data(), text.size(), {});
    while (r.next()) sum += r.values()[0];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ColumnReader(benchmark::State& state) { read_blocks(state, two_columns()); }
void BM_ColumnReaderOneThread(benchmark::State& state) { read_rows(state, two_columns()); }
void BM_ColumnReaderLogger(benchmark::State& state) { read_blocks(state, logger_csv()); }
void BM_ColumnReaderLoggerOneThread(benchmark::State& state) { read_rows(state, logger_csv()); }
// Wall-clock time: the second thread's work is not in the caller's CPU time.
BENCHMARK(BM_ColumnReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnReaderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnReaderLogger)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnReaderLoggerOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
