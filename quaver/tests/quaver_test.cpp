// The jitter library on NRZ records whose bits, unit interval and crossings the test knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "quaver/quaver.h"

namespace quaver_test {

// Positions, widths and ramps in these tests count samples, while clock calls take seconds, so
// values such as ui are multiplied by kDt before they are passed as a bit period or unit interval.
constexpr double kDt = 1e-11;  // 10 ps a sample
constexpr double kVolts = 0.4;

// An NRZ record of `bits` (0/1) at `ui` samples a bit, the first bit starting at `start`, with
// straight ramps of `ramp` samples centred on each transition; the true crossing positions go to
// `crossings`.
std::vector<double> Nrz(const std::vector<int>& bits, double ui, double start, double ramp,
                        std::vector<double>* crossings) {
  // The record runs one bit length past the last bit. Samples there and before `start` hold the
  // level of the last or first bit, so no extra crossing appears at either end. `bits` must not be
  // empty, because bits.size() - 1 would wrap.
  const int32_t n = static_cast<int32_t>(start + ui * bits.size() + ui);
  std::vector<double> edges;
  for (size_t k = 1; k < bits.size(); ++k)
    if (bits[k] != bits[k - 1]) edges.push_back(start + ui * static_cast<double>(k));
  if (crossings != nullptr) *crossings = edges;
  std::vector<double> v(static_cast<size_t>(n));
  for (int32_t x = 0; x < n; ++x) {
    size_t bit = x < start ? 0 : std::min(bits.size() - 1, static_cast<size_t>((x - start) / ui));
    double level = bits[bit] ? kVolts : -kVolts;
    // A ramp replaces the flat level strictly within ramp / 2 of an edge. It passes 0 V exactly at
    // e, which is what makes `edges` the true crossing positions. Rising with ramp 4, one sample
    // before e gives -0.4 + 0.8 * 1 / 4 = -0.2 V. The ramp must be shorter than a bit, or
    // neighbouring ramps overlap and the later edge wins.
    for (double e : edges) {
      if (std::fabs(x - e) < ramp / 2) {
        // Adding 0.5 before truncating keeps a quotient that rounds just below a whole number from
        // choosing the wrong bit: the edge at k = 3 gives 3.5, truncated to 3, less 1 is bit 2,
        // the one before the edge.
        const size_t before = static_cast<size_t>((e - start) / ui + 0.5) - 1;
        const double from = bits[before] ? kVolts : -kVolts;
        level = from + (-from - from) * ((x - e) + ramp / 2) / ramp;
      }
    }
    v[static_cast<size_t>(x)] = level;
  }
  return v;
}

// A seven-bit shift register fed by the XOR of its top two bits, starting 1, 1, 0, 1. The sequence
// repeats after 127 bits and has at most 7 equal bits in a row, which bounds the gap between
// crossings. The seed must not be zero, or the register would give zeros for ever. Each call
// restarts from the same seed, so a shorter result is a prefix of a longer one.
std::vector<int> Prbs(int n) {
  std::vector<int> b;
  uint32_t s = 0x5A;
  for (int k = 0; k < n; ++k) {
    const uint32_t bit = ((s >> 6) ^ (s >> 5)) & 1u;
    s = ((s << 1) | bit) & 0x7Fu;
    b.push_back(static_cast<int>(bit));
  }
  return b;
}

TEST(Quaver, CleanRecordGivesItsCrossingsAndUnitInterval) {
  // A fractional bit length puts the crossings between samples, so the positions have to be
  // interpolated to match.
  const double ui = 40.37;  // samples
  std::vector<double> truth;
  const std::vector<double> v = Nrz(Prbs(400), ui, 13.2, 6.0, &truth);
  const sQuaverRecord r{static_cast<int32_t>(v.size()), 0, kDt, v.data()};
  int32_t count = 0;
  const double* p = nullptr;
  tQuaverHandle h = kQuaverNoHandle;
  // The filter limits lie outside the gaps the signal can have: ui / 4 is about 10 samples against
  // a shortest gap of one bit, and 8 * ui exceeds the longest run of 7 bits.
  ASSERT_EQ(QUAVER_FIND_CROSSOVERS_FILT(0, r, 0.05, 0.0, 1, {ui / 4, 8 * ui, 0, 0}, 0, r.count - 1,
                                        &count, &p, &h),
            0);
  ASSERT_EQ(count, static_cast<int32_t>(truth.size()));
  for (int32_t k = 0; k < count; ++k) EXPECT_NEAR(p[k], truth[k], 0.01 * ui) << k;
  double recovered = 0.0;
  // The nominal period of 39 samples is deliberately off from 40.37. The longest gap, 7 bits or
  // 282.59 samples, is 7.25 nominal bits and still nearest to 7. Numbering from the first crossing
  // instead would be more than half a bit out by the 15th bit.
  ASSERT_EQ(QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(2, count, p, 0, kDt, 39.0 * kDt, 0, count - 1,
                                                 &recovered),
            0);
  EXPECT_NEAR(recovered / (ui * kDt), 1.0, 1e-6);
  const sQuaverJitter* j = nullptr;
  tQuaverHandle hj = kQuaverNoHandle;
  ASSERT_EQ(QUAVER_JITTER_VALUES(count, p, 0, 0, count - 1, recovered, kDt, &j, &hj), 0);
  // Starts away from the expected 0 so that a call which leaves the output untouched fails the
  // check.
  double offset = 1.0;
  ASSERT_EQ(QUAVER_NORMALIZED_JITTER_OFFSET(0, j, 0, count - 1, &offset), 0);
  EXPECT_NEAR(offset, 0.0, 1e-3);
  for (int32_t k = 0; k < j->count; ++k) EXPECT_NEAR(j->values[k], 0.0, 1e-3) << k;
  EXPECT_EQ(QuaverOpenHandles(), 2);
  EXPECT_EQ(QUAVER_HANDLE_FREE(h), 0);
  EXPECT_EQ(QUAVER_HANDLE_FREE(hj), 0);
  // A second release of the same handle must report an error and leave the open count alone.
  EXPECT_EQ(QUAVER_HANDLE_FREE(hj), kQuaverNoHandleError);
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

TEST(Quaver, ResamplingKeepsTheCrossings) {
  const double ui = 20.0;
  std::vector<double> truth;
  // The edges fall on whole samples (25, 65, 85, 105 and 145), so a sample sits exactly at 0 V on
  // each and must still count as one crossing.
  const std::vector<double> v = Nrz({0, 1, 1, 0, 1, 0, 0, 1}, ui, 5.0, 4.0, &truth);
  const sQuaverRecord r{static_cast<int32_t>(v.size()), 0, kDt, v.data()};
  sQuaverRecord up;
  tQuaverHandle h = kQuaverNoHandle;
  ASSERT_EQ(QUAVER_INTERPOLATE_POINTS(4, r, r.count, 0, r.count - 1, 1, &up, &h), 0);
  EXPECT_DOUBLE_EQ(up.interval, kDt / 4);
  // Each of the r.count - 1 gaps becomes 4 steps, plus the final sample: 185 samples become 184 *
  // 4 + 1 = 737.
  EXPECT_EQ(up.count, (r.count - 1) * 4 + 1);
  int32_t count = 0;
  const double* p = nullptr;
  tQuaverHandle hc = kQuaverNoHandle;
  ASSERT_EQ(QUAVER_FIND_CROSSOVERS_FILT(0, up, 0.0, 0.0, 1, {}, 0, up.count - 1, &count, &p, &hc),
            0);
  ASSERT_EQ(count, static_cast<int32_t>(truth.size()));
  // Positions count samples of the resampled record, so they are divided by 4 to compare with the
  // original ones.
  for (int32_t k = 0; k < count; ++k) EXPECT_NEAR(p[k] / 4, truth[k], 0.01) << k;
  QUAVER_HANDLE_FREE(h);
  QUAVER_HANDLE_FREE(hc);
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

TEST(Quaver, GlitchesNarrowerThanTheFilterAreDropped) {
  std::vector<double> v(200, -kVolts);
  for (int x = 50; x < 150; ++x) v[x] = kVolts;
  // The dip adds two crossings 2 samples apart. A minimum width of 5 removes both and leaves the
  // edges near 50 and 150; without the filter there are 4.
  v[100] = v[101] = -kVolts;  // a two-sample dip
  const sQuaverRecord r{200, 0, kDt, v.data()};
  struct sCase {
    const char* what;
    double minWidth;
    int32_t crossings;
  } cases[] = {{"no filter", 0.0, 4}, {"filter of 5 samples", 5.0, 2}};
  for (const sCase& c : cases) {
    int32_t count = 0;
    const double* p = nullptr;
    tQuaverHandle h = kQuaverNoHandle;
    ASSERT_EQ(QUAVER_FIND_CROSSOVERS_FILT(0, r, 0.0, 0.0, 1, {c.minWidth, 0, 0, 0}, 0, 199,
                                          &count, &p, &h),
              0)
        << c.what;
    EXPECT_EQ(count, c.crossings) << c.what;
    QUAVER_HANDLE_FREE(h);
  }
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

TEST(Quaver, BadInputFailsWithANegativeStatus) {
  const std::vector<double> v(1, 0.0);
  const sQuaverRecord one{1, 0, kDt, v.data()};
  const double positions[] = {1.0};
  const double pair[] = {0.0, 1.0};
  int32_t count = 0;
  const double* p = nullptr;
  tQuaverHandle h = kQuaverNoHandle;
  double ui = 0.0;
  sQuaverRecord out;
  // The calls run while the array is initialised, so the loop below only compares stored statuses.
  // The zero bit period comes with a single crossing yet expects kQuaverBadArgument, which fixes
  // that the argument check comes before the count check.
  struct sCase {
    const char* what;
    int32_t status;
    int32_t expected;
  } cases[] = {
      {"crossings of one sample",
       QUAVER_FIND_CROSSOVERS_FILT(0, one, 0.0, 0.0, 1, {}, 0, 0, &count, &p, &h),
       kQuaverTooFewPoints},
      {"a clock from one crossing",
       QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(2, 1, positions, 0, kDt, 1e-9, 0, 0, &ui),
       kQuaverTooFewPoints},
      {"a bit period of 0",
       QUAVER_RECOVER_CLOCK_FROM_CROSSOVERS(2, 1, positions, 0, kDt, 0.0, 0, 0, &ui),
       kQuaverBadArgument},
      {"a sample interval not finite",
       QUAVER_INTERPOLATE_POINTS(4, {1, 0, NAN, v.data()}, 1, 0, 0, 1, &out, &h),
       kQuaverBadArgument},
      {"an unknown interpolation",
       QUAVER_INTERPOLATE_POINTS(99, {2, 0, kDt, pair}, 2, 0, 1, 1, &out, &h),
       kQuaverBadArgument},
  };
  for (const sCase& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

TEST(Quaver, ComplianceStatisticsOfACleanStream) {
  const double ui = 40.0;
  std::vector<int> bits = Prbs(800);
  std::vector<double> truth;
  std::vector<double> v = Nrz(bits, ui, 10.0, 4.0, &truth);
  const sQuaverWaveform w{static_cast<int32_t>(v.size()), v.data(), kDt, 0};
  sQuaverAnalysis a;
  a.bitPeriod = ui * kDt;
  a.complianceUi = 750;
  a.clockRecoveryUi = 700;
  sQuaverComplianceResult r;
  tQuaverHandle h = kQuaverNoHandle;
  ASSERT_EQ(QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE(0, w, a, &r, nullptr, nullptr, nullptr, &h), 0);
  EXPECT_NEAR(r.minimum, 0.0, 0.01);
  EXPECT_NEAR(r.maximum, 0.0, 0.01);
  EXPECT_NEAR(r.mean, 0.0, 1e-9);
  EXPECT_GT(r.counts[0] + r.counts[1], 300);
  // Rising and falling crossings alternate, so their counts differ by one at most.
  EXPECT_LE(std::abs(r.counts[0] - r.counts[1]), 1);
  EXPECT_EQ(QUAVER_HANDLE_FREE(h), 0);
  a.bitPeriod = -1.0;
  // The failing call must still store a new handle in h: the old one is already released, and
  // freeing it again would return an error instead of 0.
  EXPECT_LT(QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE(0, w, a, &r, nullptr, nullptr, nullptr, &h), 0);
  EXPECT_EQ(QUAVER_HANDLE_FREE(h), 0);
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

// A de-emphasised stream (a bit that repeats its predecessor at half the level of a transition
// bit) splits into the two components of the compliance eye: at the bit centres the transition
// component holds the full level only, the repeated one the half level only, each with one trace
// of two unit intervals a bit of its kind.
TEST(Quaver, ComplianceEyeSplitsTransitionAndRepeatedBits) {
  const double ui = 40.0, start = 10.0, ramp = 4.0;
  const std::vector<int> bits = Prbs(400);
  std::vector<double> v = Nrz(bits, ui, start, ramp, nullptr);
  for (size_t x = 0; x < v.size(); ++x) {
    const double at = (static_cast<double>(x) - start) / ui;
    // Clamping avoids converting a negative value to an unsigned type for samples before `start`.
    // The test below then skips bit 0, which has no predecessor, and the stretch after the last
    // bit, where b would be out of range.
    const auto b = static_cast<size_t>(std::max(at, 0.0));
    const double inside = (at - std::floor(at)) * ui;
    if (b >= 1 && b < bits.size() && bits[b] == bits[b - 1] && inside > ramp && inside < ui - ramp)
      v[x] *= 0.5;
  }
  const sQuaverWaveform w{static_cast<int32_t>(v.size()), v.data(), kDt, 0};
  sQuaverAnalysis a;
  a.bitPeriod = ui * kDt;
  a.complianceUi = 300;
  a.clockRecoveryUi = 300;
  sQuaverComplianceResult r;
  tQuaverHandle h = kQuaverNoHandle;
  ASSERT_EQ(QUAVER_GENERAL_COMPLIANCE_SINGLE_EYE(0, w, a, &r, nullptr, nullptr, nullptr, &h), 0);
  EXPECT_NEAR(r.unitInterval, ui * kDt, ui * kDt * 1e-6);
  // The bits inside the compliance span, counted by kind.
  int32_t transitions = 0, repeats = 0;
  for (size_t b = 1; b < 300; ++b) (bits[b] != bits[b - 1] ? transitions : repeats)++;
  const struct {
    int32_t component;
    double level;
    int32_t bitsOfKind;
  } cases[] = {{kQuaverTransitionBits, kVolts, transitions},
               {kQuaverRepeatedBits, kVolts * 0.5, repeats}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.component);
    const sQuaverEyePoints& e = r.components[c.component];
    // Each bit contributes a trace of two unit intervals, 80 samples here, so the point count
    // divided by 80 gives the number of bits. The tolerance of 2 allows for bits at the ends of
    // the span.
    EXPECT_NEAR(e.count / (2.0 * ui), c.bitsOfKind, 2.0);
    int32_t centres = 0;
    for (int32_t k = 0; k < e.count; ++k) {
      EXPECT_GE(e.x[k], -0.5);
      EXPECT_LE(e.x[k], 1.5);
      // Only x from 0.2 to 0.8 is judged, samples 8 to 32 of a bit. That is inside the halved
      // stretch between samples 4 and 36 and clear of the ramps, so one exact level is expected.
      if (std::fabs(e.x[k] - 0.5) > 0.3) continue;
      ++centres;
      EXPECT_NEAR(std::fabs(e.y[k]), c.level, 1e-9) << e.x[k];
    }
    // Without this, a component with no points near the centre would pass the loop unchecked.
    EXPECT_GT(centres, 0);
  }
  for (int32_t c = kQuaverRepeatedBits + 1; c < kQuaverEyeComponents; ++c)
    EXPECT_EQ(r.components[c].count, 0);
  ASSERT_NE(r.flags, nullptr);
  EXPECT_EQ(std::count(r.flags, r.flags + w.count, 0), w.count);
  EXPECT_EQ(QUAVER_HANDLE_FREE(h), 0);
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

// Folded onto the grid of the crossings, every sample lands where its bit puts it: the ramps at
// whole unit intervals, the flat levels between; a wider window shows a sample once a unit
// interval it spans.
TEST(Quaver, SingleDiagramFoldsEverySampleOntoTheBitGrid) {
  const double ui = 25.0;
  std::vector<double> crossings;
  const std::vector<double> v = Nrz(Prbs(200), ui, 10.0, 4.0, &crossings);
  const sQuaverRecord record{static_cast<int32_t>(v.size()), 0, kDt, v.data()};
  struct sCase {
    const char* what;
    double lower, upper;
    // The window is lower + upper + 1 unit intervals wide, and a sample appears once per whole
    // shift that fits. With 1 and 1, a sample at 0.4 shows at -0.6, 0.4 and 1.4.
    int32_t copies;  // of each sample
  } cases[] = {{"one unit interval", 0.0, 0.0, 1}, {"three unit intervals", 1.0, 1.0, 3}};
  for (const sCase& c : cases) {
    const sQuaverEyePoints* eye = nullptr;
    tQuaverHandle h = kQuaverNoHandle;
    const int32_t first = 100, last = 3000;
    ASSERT_EQ(QUAVER_SINGLE_DIAGRAM(kQuaverEyeAllBits, record,
                                    static_cast<int32_t>(crossings.size()), crossings.data(),
                                    ui * kDt, 0, first, last, 0.0, c.lower, c.upper, &eye, &h),
              0)
        << c.what;
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->count, (last - first + 1) * c.copies) << c.what;
    for (int32_t k = 0; k < eye->count; ++k) {
      EXPECT_GE(eye->x[k], -c.lower) << c.what;
      EXPECT_LT(eye->x[k], c.upper + 1.0) << c.what;
      // Away from the crossings (the ramps, 2 samples each side) the levels are flat.
      const double off = std::fabs(eye->x[k] - std::round(eye->x[k])) * ui;
      if (off > 2.5) {
        EXPECT_NEAR(std::fabs(eye->y[k]), kVolts, 1e-12) << c.what << " x " << eye->x[k];
      }
    }
    EXPECT_EQ(QUAVER_HANDLE_FREE(h), 0);
  }
  const sQuaverEyePoints* eye = nullptr;
  tQuaverHandle h = kQuaverNoHandle;
  EXPECT_LT(QUAVER_SINGLE_DIAGRAM(kQuaverEyeAllBits, record, 0, crossings.data(), ui * kDt, 0, 0,
                                  100, 0.0, 0.0, 0.0, &eye, &h),
            0);
  EXPECT_LT(QUAVER_SINGLE_DIAGRAM(kQuaverEyeAllBits, record, 1, crossings.data(), -1.0, 0, 0, 100,
                                  0.0, 0.0, 0.0, &eye, &h),
            0);
  // Unlike the compliance call, a failed diagram call must leave no handle behind, so there is
  // nothing to free here.
  EXPECT_EQ(h, kQuaverNoHandle);
  EXPECT_EQ(QuaverOpenHandles(), 0);
}

}  // namespace quaver_test
