// The real FFT of the spectrum functions at 1K, 64K, 1M and 16M points, each beside the same real
// transform by FFTW (single precision, real to complex, an FFTW_ESTIMATE plan) and beside a naive
// recursive radix-2 transform, measured in the same run. The figure to watch is the ratio to FFTW
// (target: within 1.5 at every size). FFTW is linked into this benchmark only, when pkg-config
// finds it (Debian libfftw3-dev); without it that comparison is skipped with a message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "math/fft_transform.h"

#ifdef VANTOR_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Complex = std::complex<float>;

std::vector<float> Frame(int32_t n) {
  std::vector<float> y(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    y[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.001 * i) + 0.25 * std::sin(0.37 * i));
  return y;
}

// The textbook recursive radix-2 transform of n complex points (stride through the input).
void NaiveFft(const Complex* in, Complex* out, int32_t n, int32_t stride) {
  if (n == 1) {
    out[0] = in[0];
    return;
  }
  const int32_t half = n / 2;
  NaiveFft(in, out, half, stride * 2);
  NaiveFft(in + stride, out + half, half, stride * 2);
  for (int32_t k = 0; k < half; ++k) {
    const Complex w = std::polar(1.0f, static_cast<float>(-2.0 * M_PI * k / n));
    const Complex a = out[k], b = w * out[k + half];
    out[k] = a + b;
    out[k + half] = a - b;
  }
}

template <class Fn>
double Seconds(Fn fn) {
  const auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Short transforms are timed in runs of this many values (at least one transform), so that the
// clock's own cost and the naive transform's traces in the cache between two timings do not
// weigh on a transform of a microsecond; the time is that of one transform.
constexpr int32_t kTimedValues = 1 << 16;

template <class Fn>
double SecondsEach(int32_t n, Fn fn) {
  const int32_t runs = std::max(1, kTimedValues / n);
  const double t = Seconds([&] {
    for (int32_t i = 0; i < runs; ++i) fn();
  });
  return t / runs;
}

void BM_RealFft(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<float> y = Frame(n);
  std::vector<float> re(static_cast<size_t>(n / 2 + 1)), im(static_cast<size_t>(n / 2 + 1));
  cRealFft fft;
  if (!fft.Prepare(n)) {
    state.SkipWithError("the transform tables could not be made");
    return;
  }
  std::vector<Complex> naiveIn(y.begin(), y.end()), naiveOut(static_cast<size_t>(n));
#ifdef VANTOR_HAVE_FFTW
  float* in = fftwf_alloc_real(static_cast<size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  for (int32_t i = 0; i < n; ++i) in[i] = y[static_cast<size_t>(i)];
#endif
  double ours = 0, naive = 0, library = 0;
  for (auto _ : state) {
    const double t = SecondsEach(n, [&] { fft.Forward(n, y.data(), re.data(), im.data()); });
    benchmark::DoNotOptimize(re.data());
    naive += Seconds([&] { NaiveFft(naiveIn.data(), naiveOut.data(), n, 1); });
    benchmark::DoNotOptimize(naiveOut.data());
#ifdef VANTOR_HAVE_FFTW
    library += SecondsEach(n, [&] { fftwf_execute(plan); });
    benchmark::DoNotOptimize(out);
#endif
    ours += t;
    state.SetIterationTime(t);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["naive_ms"] = naive / runs * 1e3;
  state.counters["ratio_naive"] = ours / naive;
#ifdef VANTOR_HAVE_FFTW
  state.counters["fftw_ms"] = library / runs * 1e3;
  state.counters["ratio_fftw"] = ours / library;
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
#else
  (void)library;
  state.SetLabel("FFTW comparison skipped: fftw3f not found by pkg-config");
#endif
}
BENCHMARK(BM_RealFft)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
#ifndef VANTOR_HAVE_FFTW
  std::fprintf(stderr, "fft_bench: fftw3f not found by pkg-config; the FFTW comparison is skipped\n");
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
