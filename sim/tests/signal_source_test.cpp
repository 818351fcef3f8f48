#include "sim/signal_source.h"

#include <random>
#include <vector>

#include "drivers/framework/ktrace.h"
#include "sim/ad5532_ports.h"
#include "sim/model_log.h"
#include "sim/signal_sample_source.h"

#include <gtest/gtest.h>

#include "sim/velmar_trigger_model.h"

#include <cmath>

namespace signal_source_test {

using sim::cInputSignal;
using sim::eSignalKind;
using sim::sSignal;

constexpr double kPi = 3.14159265358979323846;
constexpr double kWide = 1e12;  // a bandwidth that changes nothing measurable here

sSignal Make(eSignalKind kind, double freq, double vpp, double offset) {
  sSignal s;
  s.kind = kind;
  s.freq = freq;
  s.vpp = vpp;
  s.offset = offset;
  return s;
}

// A crossing found is on the level, goes the right way, and none lies between the start and it.
TEST(InputSignal, CrossingsAreTheFirstOnTheLevelInTheirDirection) {
  struct sCase {
    const char* name;
    sSignal signal;
    double bandwidth;
    double level;
    bool rising;
  };
  sSignal risen = Make(eSignalKind::kSquare, 1e6, 3, 1.5);
  risen.rise = 20e-9;
  sSignal jittery = Make(eSignalKind::kPulse, 5e6, 1, 0);
  jittery.jitter = 1e-9;
  jittery.duty = 0.2;
  sSignal shifted = Make(eSignalKind::kSine, 1e3, 2, 0.5);
  shifted.phase = 77;
  const sCase cases[] = {
      {"sine rising at 0.2 V", Make(eSignalKind::kSine, 1e3, 1, 0), kWide, 0.2, true},
      {"sine falling at -0.4 V", Make(eSignalKind::kSine, 1e3, 1, 0), kWide, -0.4, false},
      {"sine with phase and offset", shifted, kWide, 1.2, true},
      {"sine past the bandwidth", Make(eSignalKind::kSine, 2e9, 1, 0), 1e9, 0.1, false},
      {"square rising at 1 V", risen, kWide, 1.0, true},
      {"square falling at 2 V", risen, kWide, 2.0, false},
      {"fast square at 6 GHz", Make(eSignalKind::kSquare, 10e6, 0.8, 0), 6e9, 0.1, true},
      {"jittered pulse", jittery, 2e9, 0.5, false},
  };
  const long double start = 1234.000123456L;
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const cInputSignal in(c.signal, c.bandwidth, 0);
    const auto t = in.CrossingAfter(start, c.level, c.rising);
    ASSERT_TRUE(t.has_value());
    ASSERT_GT(*t, start);
    const double span = in.High() - in.Low();
    EXPECT_NEAR(in.Volts(*t), c.level, 1e-4 * span);
    const double slope = in.Volts(*t + 1e-12L) - in.Volts(*t - 1e-12L);
    EXPECT_EQ(slope > 0, c.rising);
    // No earlier crossing: the level is not passed between the start and the one found.
    const int32_t steps = 4000;
    const long double step = (*t - start) / steps;
    bool was = in.Volts(start) >= c.level;
    for (int32_t i = 1; i < steps; ++i) {
      const bool is = in.Volts(start + step * i) >= c.level;
      ASSERT_FALSE(is != was && is == c.rising) << "an earlier crossing near step " << i;
      was = is;
    }
  }
}

TEST(InputSignal, LevelsOutOfReachAndConstantsNeverCross) {
  struct sCase {
    const char* name;
    sSignal signal;
    double level;
  };
  const sCase cases[] = {
      {"dc", Make(eSignalKind::kDc, 1e3, 0, 0.3), 0.3},
      {"noise", Make(eSignalKind::kNoise, 1e3, 0, 0), 0.0},
      {"above a sine", Make(eSignalKind::kSine, 1e3, 1, 0), 0.5},
      {"below a square", Make(eSignalKind::kSquare, 1e3, 1, 0), -0.6},
  };
  for (const sCase& c : cases) {
    const cInputSignal in(c.signal, kWide, 0);
    EXPECT_FALSE(in.CrossingAfter(10.0L, c.level, true).has_value()) << c.name;
    EXPECT_FALSE(in.CrossingAfter(10.0L, c.level, false).has_value()) << c.name;
  }
}

TEST(InputSignal, LevelsFollowKindLoadAndProbe) {
  struct sCase {
    const char* name;
    eSignalKind kind;
    int32_t ohms;
    double probe;
    double low, high;
  };
  const sCase cases[] = {
      {"square about its offset", eSignalKind::kSquare, 0, 1, 0.0, 2.0},
      {"pulse up from its offset", eSignalKind::kPulse, 0, 1, 1.0, 3.0},
      {"50 ohm source into the 50 ohm input", eSignalKind::kSquare, 50, 1, 0.0, 2.0},
      {"10:1 probe", eSignalKind::kSquare, 0, 10, 0.0, 0.2},
      {"dc", eSignalKind::kDc, 0, 1, 1.0, 1.0},
  };
  for (const sCase& c : cases) {
    sSignal s = Make(c.kind, 1e3, 2, 1);
    s.sourceOhms = c.ohms;
    s.probe = c.probe;
    const cInputSignal in(s, kWide, 0);
    EXPECT_NEAR(in.Low(), c.low, 1e-12) << c.name;
    EXPECT_NEAR(in.High(), c.high, 1e-12) << c.name;
  }
}

// The bandwidth takes a first-order toll of a sine (amplitude and phase) and slows edges to
// 0.35 / bandwidth.
// A probe's delay moves the whole signal later: its volts and its crossings.
TEST(InputSignal, AProbesDelayMovesTheSignalAndItsCrossingsLater) {
  sSignal s;
  s.kind = eSignalKind::kPulse;
  s.freq = 50e6;
  s.vpp = 0.5;
  s.offset = -0.5;
  s.rise = 150e-12;
  const cInputSignal plain(s, 6e9, 0);
  s.probeDelay = 1.25e-9;
  const cInputSignal delayed(s, 6e9, 0);
  for (const long double t : {3.1e-9L, 9.95e-9L, 10.02e-9L, 17.7e-9L})
    EXPECT_DOUBLE_EQ(delayed.Volts(t + 1.25e-9L), plain.Volts(t)) << static_cast<double>(t);
  for (const bool rising : {true, false}) {
    const auto early = plain.CrossingAfter(2e-9L, -0.25, rising);
    const auto late = delayed.CrossingAfter(2e-9L + 1.25e-9L, -0.25, rising);
    ASSERT_TRUE(early && late);
    EXPECT_NEAR(static_cast<double>(*late - *early), 1.25e-9, 1e-15);
  }
}

TEST(InputSignal, TheBandwidthLimitsAnalytically) {
  const cInputSignal sine(Make(eSignalKind::kSine, 1e9, 2, 0), 1e9, 0);
  EXPECT_NEAR(sine.High(), 1 / std::sqrt(2.0), 1e-9);
  // At t = 0 (phase 0) the input lags by 45 degrees.
  EXPECT_NEAR(sine.Volts(0), std::sin(-kPi / 4) / std::sqrt(2.0), 1e-6);

  const cInputSignal square(Make(eSignalKind::kSquare, 1e6, 1, 0.5), 1e9, 0);
  // The rising edge of period 7 lies at 7 us: 10 % and 90 % are 0.35 ns apart about it.
  const long double edge = 7e-6L;
  const auto t10 = square.CrossingAfter(edge - 1e-9L, 0.1, true);
  const auto t90 = square.CrossingAfter(edge - 1e-9L, 0.9, true);
  ASSERT_TRUE(t10 && t90);
  EXPECT_NEAR(static_cast<double>(*t90 - *t10), 0.35e-9, 0.01e-9);
  EXPECT_NEAR(static_cast<double>((*t90 + *t10) / 2 - edge), 0, 1e-13);
}

TEST(InputSignal, NoiseHasItsRmsAndIsTheSameForTheSameKey) {
  sSignal s = Make(eSignalKind::kNoise, 1e3, 0, 0);
  s.noise = 0.01;
  const cInputSignal in(s, kWide, 0);
  double sum = 0, squares = 0;
  constexpr int32_t kDraws = 40000;
  for (int32_t k = 0; k < kDraws; ++k) {
    const double v = in.NoiseVolts(static_cast<uint64_t>(k));
    sum += v;
    squares += v * v;
  }
  EXPECT_NEAR(sum / kDraws, 0, 0.0003);
  EXPECT_NEAR(std::sqrt(squares / kDraws), 0.01, 0.0003);
  EXPECT_EQ(in.NoiseVolts(77), in.NoiseVolts(77));
}

// An input's path-0 comparator at the level of its code, on the top scale (8 V over the grid).
sim::sVelmarInput ComparatorAt(double level, bool falling) {
  sim::sVelmarInput in;
  in.fullScale = 8;
  in.comparators[0].on = true;
  in.comparators[0].falling = falling;
  in.comparators[0].levelCode = static_cast<int32_t>(std::lround(8192 - level * 5344 / 8));
  return in;
}

// The comparator is high while the signal lies past its level in the direction of its edge: a
// level outside the signal's range reads one state all the time, a level inside it both states
// within a period (the trigger's view carries no noise).
TEST(VelmarComparator, HighPastTheLevelInTheDirectionOfItsEdge) {
  sSignal noisyDc = Make(eSignalKind::kDc, 1e3, 0, 0.3);
  noisyDc.noise = 0.5;
  const sSignal sine = Make(eSignalKind::kSine, 1e3, 1, 0);
  struct sCase {
    const char* name;
    sSignal signal;
    double level;
    bool falling;
    bool everHigh, everLow;
  };
  const sCase cases[] = {
      {"DC above, rising", noisyDc, 0.0, false, true, false},
      {"DC below, rising", noisyDc, 0.6, false, false, true},
      {"DC above, falling", noisyDc, 0.0, true, false, true},
      {"DC below, falling", noisyDc, 0.6, true, true, false},
      {"sine under the level", sine, 0.8, false, false, true},
      {"sine over the level", sine, -0.8, false, true, false},
      {"sine under the level, falling", sine, 0.8, true, true, false},
      {"sine across the level", sine, 0.2, false, true, true},
      {"sine across the level, falling", sine, -0.2, true, true, true},
  };
  for (const sCase& c : cases) {
    const cInputSignal input(c.signal, kWide, 0);
    const sim::sVelmarInput in = ComparatorAt(c.level, c.falling);
    bool high = false, low = false;
    for (int32_t i = 0; i < 100; ++i) {
      const bool h = sim::VelmarComparatorHigh(in, input, 5.0L + i * 1e-5L);
      high = high || h;
      low = low || !h;
    }
    EXPECT_EQ(high, c.everHigh) << c.name;
    EXPECT_EQ(low, c.everLow) << c.name;
  }
}

}  // namespace signal_source_test

// The codes a read-out asks for at once are the ones asked for one by one: every input (and one
// outside them), samples of several records in any order, before and after the trigger.
TEST(SignalSampleSource, CodesAtOnceEqualCodesOneByOne) {
  sim::cModelLog log;
  sim::cSignalSampleSource source(nullptr, nullptr, 6e9, log);
  std::mt19937_64 random(5);
  constexpr size_t kSamples = 3000;
  constexpr uint64_t kRecords = 3;
  constexpr double kSampleSeconds = 0.5e-9;
  std::vector<sim::sSampleAt> at(kSamples);
  for (sim::sSampleAt& a : at) {
    a.acquisition = 1 + random() % kRecords;
    a.index = static_cast<int64_t>(random() % 40000) - 20000;
    a.seconds = static_cast<double>(a.index) * kSampleSeconds;
    a.clockSeconds = 1.0L + a.acquisition * 1e-3L + a.seconds;
  }
  for (int32_t channel : {0, 1, 2, 3, 4}) {
    std::vector<uint8_t> batch(kSamples);
    source.Codes(channel, at.data(), at.size(), batch.data());
    for (size_t i = 0; i < kSamples; ++i)
      ASSERT_EQ(batch[i], source.Code(channel, at[i])) << "input " << channel << ", sample " << i;
  }
}

// The stamp changes with a signal, so that codes kept for a record are asked for again.
TEST(SignalSampleSource, TheStampChangesWithASignal) {
  sim::cModelLog log;
  sim::cSignalSampleSource source(nullptr, nullptr, 6e9, log);
  const uint64_t before = source.Stamp();
  EXPECT_EQ(source.Stamp(), before);
  sim::sSignal s = source.Signal(0);
  s.offset += 0.1;
  source.SetSignal(0, s);
  EXPECT_NE(source.Stamp(), before);
}

namespace signal_source_test {

// A square's level at any moment is the sum of the Gaussian edges of every period near enough to
// reach it (six widths and a period either side), the periods far away included: leaving out the
// ones whose edges lie far on the same side changes no volt. Times near the edges and between
// them, at a slow and a fast edge.
TEST(InputSignal, ASquaresLevelIsTheSumOfTheEdgesOfEveryNearPeriod) {
  constexpr double kRiseWidths = 2 * 1.2815515655446004;  // 10-90 % of a Gaussian edge
  constexpr double kRiseBandwidth = 0.35;
  constexpr int kTimes = 4000;
  struct sCase {
    const char* name;
    double freq, rise, bandwidth, duty;
  } cases[] = {{"10 MHz through 500 MHz", 10e6, 0, 500e6, 0.5},
               {"1 MHz with 20 ns edges", 1e6, 20e-9, kWide, 0.3},
               {"100 MHz through 1 GHz", 100e6, 0, 1e9, 0.5},
               {"1 GHz through 1 GHz: the edges overlap", 1e9, 0, 1e9, 0.5}};
  std::mt19937_64 random(7);
  for (const sCase& c : cases) {
    sSignal s = Make(eSignalKind::kSquare, c.freq, 2, 0);
    s.rise = c.rise;
    s.duty = c.duty;
    const cInputSignal in(s, c.bandwidth, 0);
    const double sigma = std::hypot(c.rise, kRiseBandwidth / c.bandwidth) / kRiseWidths;
    const int64_t reach = 2 + static_cast<int64_t>(std::ceil(6 * sigma * c.freq));
    const auto phi = [&](long double dt) {
      return 0.5 * std::erfc(-static_cast<double>(dt) / sigma / std::sqrt(2.0));
    };
    std::uniform_real_distribution<double> phase(0, 1);
    for (int i = 0; i < kTimes; ++i) {
      // Every other time within a few widths of an edge.
      const int64_t cycle = 1000 + i;
      const double near = (phase(random) - 0.5) * 8 * sigma * c.freq;
      const double at = i % 2 ? phase(random) : (i % 4 == 0 ? 0 : c.duty) + near;
      const long double t = (cycle + static_cast<long double>(at)) / c.freq;
      double sum = 0;
      for (int64_t k = cycle - reach; k <= cycle + reach; ++k)
        sum += phi(t - k / static_cast<long double>(c.freq)) -
               phi(t - (k + static_cast<long double>(c.duty)) / c.freq);
      ASSERT_NEAR(in.Volts(t), in.Low() + (in.High() - in.Low()) * sum, 1e-12) << c.name << " " << i;
    }
  }
}

}  // namespace signal_source_test

namespace signal_source_test {

// The front end is written one DAC at a time, so the samples taken while it is being set see its
// switches half-way; only a record that completes in such a state is named in the model log.
TEST(SignalSampleSource, AnInputHalfWayThroughItsSettingsIsNamedOnlyWhenARecordCompletes) {
  sim::cModelLog log;
  auto dacs = std::make_shared<sim::cAd5532Ports>();
  sim::cSignalSampleSource source(dacs, nullptr, 6e9, log);
  std::string debugPrint;
  const kfw::DebugPrintSink kept =
      kfw::SetDebugPrintSink([&](std::string_view text) { debugPrint += text; });
  testing::internal::CaptureStderr();
  sim::sSampleAt at;
  at.acquisition = 1;
  (void)source.Code(0, at);
  EXPECT_FALSE(log.Contains("top scale"));
  source.RecordCompleted(1);
  const std::string stderrText = testing::internal::GetCapturedStderr();
  kfw::SetDebugPrintSink(kept);
  const std::string line = "input 1: the gain stages were never written; it runs at the top scale";
  EXPECT_TRUE(log.Contains(line));
  // A state of the model, not a refusal: the debug print has it, a normal start shows nothing.
  EXPECT_EQ(debugPrint.rfind("sim: " + line + "\n", 0), 0u) << debugPrint;
  EXPECT_EQ(stderrText, "");
}

}  // namespace signal_source_test
