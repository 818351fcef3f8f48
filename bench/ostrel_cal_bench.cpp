// The two heavy loops of the Ostrel calibration, each beside a baseline measured in the same run:
//   - the pipeline step's normal equations over 80 slices x 200 levels x 80 samples of raw
//     patterns, beside a plain loop that only sums the same samples (target: ratio within 4),
//     and beside the tally of the samples' patterns that any build of the equations needs
//     (tally_ratio: what that floor alone costs against the plain sum);
//   - the timing step's slice-time measurement of an 80 x 10,000-sample record (frequency,
//     window, the sine fit of every slice from recurrences), beside the same fit with one
//     sin/cos call per harmonic and sample (target: ratio within 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "hardware/chips/ostrel/cal/ostrel_cal_pipeline.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "sim/ostrel_slice_model.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kSlices = 80;
constexpr double kTwoPi = 6.283185307179586;

std::unique_ptr<sOstrelRamp> MakeRamp() {
  sim::cOstrelSliceModel model(7, 0);
  model.state.twelveBit = 1;
  auto ramp = std::make_unique<sOstrelRamp>();
  for (int32_t l = 0; l < sOstrelRamp::kLevels; ++l) {
    ramp->levels[l] = -0.2 + l * 0.4 / 199;
    for (int32_t s = 0; s < kSlices; ++s)
      for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i)
        ramp->Patterns(s, l)[i] = model.DcSample(s, ramp->levels[l], 1, (l * 80 + s) * 80 + i);
  }
  return ramp;
}

void BM_PipelineNormalEquations(benchmark::State& state) {
  const auto ramp = MakeRamp();
  sOstrelNormalEquations eq;
  constexpr uint32_t kPatternMask = 0xFFF;
  std::vector<uint32_t> tally(kPatternMask + 1);
  double fit = 0, plain = 0, floor = 0, sink = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int32_t s = 0; s < kSlices; ++s) {
      cOstrelPipelineCalStep::Accumulate(*ramp, s, true, false, eq);
      sink += eq.a[0][0];
    }
    const double f = std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    int64_t sum = 0;
    for (int32_t s = 0; s < kSlices; ++s)
      for (int32_t l = 0; l < sOstrelRamp::kLevels; ++l) {
        const int32_t* p = ramp->Patterns(s, l);
        for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i) sum += p[i];
      }
    benchmark::DoNotOptimize(sum);
    plain += std::chrono::duration<double>(Clock::now() - t0).count();
    // The least any build of the equations does: every sample's 12-bit pattern tallied (the
    // products of its bits follow from the tallies), a scattered increment per sample, which no
    // vector unit does, where the plain loop streams eight samples an instruction.
    t0 = Clock::now();
    for (int32_t s = 0; s < kSlices; ++s)
      for (int32_t l = 0; l < sOstrelRamp::kLevels; ++l) {
        const int32_t* p = ramp->Patterns(s, l);
        for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i) ++tally[p[i] & kPatternMask];
      }
    benchmark::DoNotOptimize(tally.data());
    floor += std::chrono::duration<double>(Clock::now() - t0).count();
    fit += f;
    state.SetIterationTime(f);
  }
  benchmark::DoNotOptimize(sink);
  state.counters["baseline_ms"] = plain / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = fit / plain;
  state.counters["tally_ratio"] = floor / plain;
}
BENCHMARK(BM_PipelineNormalEquations)->UseManualTime()->Unit(benchmark::kMillisecond);

// The timing step's measurement on a record filled here (no chip interface).
class cBenchTimingStep : public cOstrelTimingCalStep {
 public:
  explicit cBenchTimingStep(const sOstrelStepSetup& s) : cOstrelTimingCalStep(s) {}
  void Fill(const sim::cOstrelSliceModel& model) {
    Prepare();
    sOstrelSampleRec* r = record_->Samples(0);
    for (int32_t j = 0; j < r->count; ++j) r->entries[j] = {j * 50e-12, model.TimingSample(j, 3), 0.0};
    saved_ = r->entries;
  }
  double Measure() {
    sOstrelSampleRec* r = record_->Samples(0);
    r->entries = saved_;
    r->count = static_cast<int32_t>(saved_.size());
    frequency_ = FindFrequency(r->entries.data(), r->count, 0, 1, g_OstrelTimingSettings);
    Window();
    FitSlices();
    Unwrap();
    return SliceTimesFromPhases();
  }
  // The same right-hand sides with std::sin and std::cos called per harmonic and sample.
  double MeasureWithCalls() {
    sOstrelSampleRec* r = record_->Samples(0);
    r->entries = saved_;
    r->count = static_cast<int32_t>(saved_.size());
    frequency_ = FindFrequency(r->entries.data(), r->count, 0, 1, g_OstrelTimingSettings);
    Window();
    const int32_t h = static_cast<int32_t>(harmonics_.size()), n = 2 * h + 1;
    const int32_t rounds = r->count / kSlices;
    double sink = 0;
    std::vector<double> b(n);
    for (int32_t s = 0; s < kSlices; ++s) {
      std::vector<double> rhs(n, 0.0);
      for (int32_t i = 0; i < rounds; ++i) {
        const double theta = kTwoPi * frequency_ * i * kSlices / g_OstrelTimingSettings.sampleRate;
        for (int32_t j = 0; j < h; ++j) {
          b[j] = std::sin(harmonics_[j] * theta);
          b[h + j] = std::cos(harmonics_[j] * theta);
        }
        b[2 * h] = 1.0;
        const double y = r->entries[static_cast<size_t>(i) * kSlices + s].weighted;
        for (int32_t k = 0; k < n; ++k) rhs[k] += b[k] * y;
      }
      sink += std::atan2(rhs[0], rhs[h]);
    }
    return sink;
  }

 private:
  std::vector<sOstrelSampleEntry> saved_;
};

void BM_MeasureSliceTimes(benchmark::State& state) {
  sim::cOstrelSliceModel model(7, 0);
  for (int32_t s = 0; s < kSlices; ++s)
    for (int32_t g = 0; g < 4; ++g)
      for (int32_t j = 0; j < 8; ++j)
        model.state.coef[s][g][j] = OstrelRadixCoefficient(kOstrelDefaultRadix, g, j);
  sOstrelCalBlock block{};
  sOstrelStepSetup setup;
  setup.block = &block;
  cBenchTimingStep step(setup);
  step.Fill(model);
  double fit = 0, plain = 0, sink = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    sink += step.Measure();
    const double f = std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    sink += step.MeasureWithCalls();
    plain += std::chrono::duration<double>(Clock::now() - t0).count();
    fit += f;
    state.SetIterationTime(f);
  }
  benchmark::DoNotOptimize(sink);
  state.counters["baseline_ms"] = plain / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = fit / plain;
}
BENCHMARK(BM_MeasureSliceTimes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
