#include "hardware/chips/ostrel/cal/ostrel_cal_pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "calibration/cal_step.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace ostrel_cal_pipeline {
constexpr int32_t kOffsetRow = kOstrelRawBits;  // 12
constexpr int32_t kCubicRow = kOstrelRawBits + 1;
constexpr int32_t kFlatBits = 4;  // bits 0-3 weigh 0 in the flat record
constexpr float kFlatOffset = 1024.0f;
constexpr double kEighths = 8.0;
constexpr double kCodeOffset = 1024.0;
constexpr int32_t kTopCode = 255;
constexpr int32_t kBitsPerGroup = 3;
// Group sums above these cannot be held by the chip's coefficient registers.
constexpr double kGroupLimits[] = {64.0, 512.0, 2048.0, 2048.0};
constexpr int32_t kOffsetGroup = 2;
constexpr int32_t kFullCode = 7;
constexpr int32_t kMaxCodeBase = 128;
// A pivot this small against its row's original diagonal counts as zero.
constexpr double kZeroPivot = 1e-9;
// A level's samples are the raw decisions of one level and its noise, and the decisions grow with
// the input: they lie in a narrow range of patterns, counted in a window of this many (in four
// tables, so that repeated patterns do not wait on each other); a level spread wider is added
// sample by sample.
constexpr int32_t kPatternWindow = 256;
constexpr int32_t kCountTables = 4;
constexpr int32_t kWordBytes = 8;
constexpr uint32_t kRawMask = (1u << kOstrelRawBits) - 1;
// The sums of a slice are kept per half pattern (six bits each): the products of two bits of one
// half come from that half's counts, the products across the halves from the counts of each low
// bit per high half. Summing these once per slice is far cheaper than per pattern and level.
constexpr int32_t kHalfBits = kOstrelRawBits / 2;
constexpr uint32_t kHalves = 1u << kHalfBits;
constexpr uint32_t kHalfMask = kHalves - 1;

struct sHalfSums {
  double count[kHalves] = {};
  double target[kHalves] = {};
  double cube[kHalves] = {};
};

struct sSliceSums {
  sHalfSums low, high;
  double cross[kHalves][kHalfBits] = {};  // per high half: the count of every low bit set
  double count = 0.0, target = 0.0, cube = 0.0, cubeSquare = 0.0, targetCube = 0.0;

  // `c` samples of `pattern` (12 bits) at a level of target d and cube t.
  void AddPattern(uint32_t pattern, double c, double d, double t) {
    const uint32_t lo = pattern & kHalfMask, hi = pattern >> kHalfBits;
    const double cd = c * d, ct = c * t;
    low.count[lo] += c;
    low.target[lo] += cd;
    low.cube[lo] += ct;
    high.count[hi] += c;
    high.target[hi] += cd;
    high.cube[hi] += ct;
    double* x = cross[hi];
    for (uint32_t rest = lo; rest != 0; rest &= rest - 1) x[std::countr_zero(rest)] += c;
  }
  // The terms of the offset and cube rows, which every sample of a level shares.
  void AddLevel(double c, double d, double t) {
    count += c;
    target += c * d;
    cube += c * t;
    cubeSquare += c * t * t;
    targetCube += c * d * t;
  }
};

// Adds one half's sums to the upper triangle (row <= column) of the equations; its bits are
// `first` onwards.
void AddHalf(sOstrelNormalEquations& eq, const sHalfSums& h, int32_t first, bool cubic) {
  const int32_t rhs = eq.n;
  for (uint32_t v = 1; v < kHalves; ++v) {
    const double c = h.count[v];
    if (c == 0.0) continue;
    int32_t bits[kHalfBits];
    int32_t set = 0;
    for (uint32_t rest = v; rest != 0; rest &= rest - 1) bits[set++] = first + std::countr_zero(rest);
    for (int32_t i = 0; i < set; ++i) {
      double* row = eq.a[bits[i]];
      for (int32_t j = i; j < set; ++j) row[bits[j]] += c;
      row[kOffsetRow] += c;
      row[rhs] += h.target[v];
      if (cubic) row[kCubicRow] += h.cube[v];
    }
  }
}

// The slice's equations from its sums, mirrored into the lower triangle.
void FinishEquations(sOstrelNormalEquations& eq, const sSliceSums& s, bool cubic) {
  const int32_t rhs = eq.n;
  AddHalf(eq, s.low, 0, cubic);
  AddHalf(eq, s.high, kHalfBits, cubic);
  for (uint32_t hi = 1; hi < kHalves; ++hi)
    for (uint32_t rest = hi; rest != 0; rest &= rest - 1) {
      const int32_t column = kHalfBits + std::countr_zero(rest);
      for (int32_t j = 0; j < kHalfBits; ++j) eq.a[j][column] += s.cross[hi][j];
    }
  eq.a[kOffsetRow][kOffsetRow] += s.count;
  eq.a[kOffsetRow][rhs] += s.target;
  if (cubic) {
    eq.a[kOffsetRow][kCubicRow] += s.cube;
    eq.a[kCubicRow][kCubicRow] += s.cubeSquare;
    eq.a[kCubicRow][rhs] += s.targetCube;
  }
  for (int32_t r = 1; r < eq.n; ++r)
    for (int32_t c = 0; c < r; ++c) eq.a[r][c] = eq.a[c][r];
}

// Adds one level's samples: counted in the window where they lie close, else one by one.
void AddLevel(sSliceSums& sums, const int32_t* p, double d, double t,
              uint8_t (&counts)[kCountTables][kPatternWindow + kWordBytes]) {
  constexpr int32_t n = sOstrelRamp::kSamplesPerLevel;
  static_assert(n % kCountTables == 0, "a level fills the count tables evenly");
  static_assert(n < 256, "a level's count fits a byte");
  sums.AddLevel(n, d, t);
  // Raw decisions are 12 bits; anything above them is not the converter's. The whole level in one
  // loop of a fixed count from neutral bounds, which the compiler turns into vector min and max.
  uint32_t lo = kRawMask, hi = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t x = static_cast<uint32_t>(p[i]) & kRawMask;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  if (hi - lo >= kPatternWindow) {
    for (int32_t i = 0; i < n; ++i) sums.AddPattern(static_cast<uint32_t>(p[i]) & kRawMask, 1.0, d, t);
    return;
  }
  // The four tables written side by side (spelled out: the compiler keeps a loop over them).
  static_assert(kCountTables == 4, "one increment per table below");
  const auto at = [&](int32_t i) { return (static_cast<uint32_t>(p[i]) & kRawMask) - lo; };
  for (int32_t i = 0; i < n; i += kCountTables) {
    ++counts[0][at(i)];
    ++counts[1][at(i + 1)];
    ++counts[2][at(i + 2)];
    ++counts[3][at(i + 3)];
  }
  // Eight patterns at a time: the four tables' words add byte by byte without a carry (a level's
  // count fits a byte), and only the patterns counted are visited.
  constexpr uint64_t kNoCounts = 0;
  constexpr int32_t kBitsPerByte = 8;
  constexpr uint64_t kByteMask = 0xFF;
  for (uint32_t j = 0; j <= hi - lo; j += kWordBytes) {
    uint64_t sum = 0;
    for (int32_t q = 0; q < kCountTables; ++q) {
      uint64_t word;
      std::memcpy(&word, &counts[q][j], sizeof word);
      sum += word;
    }
    if (sum == 0) continue;
    for (int32_t q = 0; q < kCountTables; ++q) std::memcpy(&counts[q][j], &kNoCounts, sizeof kNoCounts);
    while (sum != 0) {
      const int32_t shift = std::countr_zero(sum) / kBitsPerByte * kBitsPerByte;
      sums.AddPattern(lo + j + static_cast<uint32_t>(shift / kBitsPerByte),
                      static_cast<double>((sum >> shift) & kByteMask), d, t);
      sum &= ~(kByteMask << shift);
    }
  }
}

float WeightSum(const sOstrelRadixRecord& r) {
  float sum = 0.0f;
  for (float w : r.weight) sum += w;
  return sum;
}
}  // namespace ostrel_cal_pipeline

double cOstrelPipelineCalStep::Target(double volts, bool invertedSlice) {
  using namespace ostrel_cal_pipeline;
  double c = volts * kCodesPerVolt + kMidCode;
  if (invertedSlice) c = kTopCode - c;
  return std::trunc(c * kEighths + kCodeOffset);
}

void cOstrelPipelineCalStep::Accumulate(const sOstrelRamp& ramp, int32_t slice, bool cubic,
                                        bool invertedSlice, sOstrelNormalEquations& eq) {
  using namespace ostrel_cal_pipeline;
  eq = sOstrelNormalEquations{};
  eq.n = cubic ? kOstrelRawBits + 2 : kOstrelRawBits + 1;
  auto sums = std::make_unique<sSliceSums>();
  alignas(kWordBytes) uint8_t counts[kCountTables][kPatternWindow + kWordBytes] = {};
  for (int32_t level = 0; level < sOstrelRamp::kLevels; ++level) {
    const double v = ramp.levels[level];
    AddLevel(*sums, ramp.Patterns(slice, level), Target(v, invertedSlice), v * v * v, counts);
  }
  FinishEquations(eq, *sums, cubic);
}

bool cOstrelPipelineCalStep::SolveInPlace(sOstrelNormalEquations& eq, double* x) {
  using namespace ostrel_cal_pipeline;
  const int32_t n = eq.n;
  double scale[sOstrelNormalEquations::kMaxCoefficients];
  for (int32_t i = 0; i < n; ++i) scale[i] = std::fabs(eq.a[i][i]);
  for (int32_t i = 0; i < n; ++i) {
    const double pivot = eq.a[i][i];
    if (pivot == 0.0 || std::fabs(pivot) <= kZeroPivot * scale[i]) return false;
    for (int32_t c = i; c <= n; ++c) eq.a[i][c] /= pivot;
    for (int32_t r = i + 1; r < n; ++r) {
      const double f = eq.a[r][i];
      if (f == 0.0) continue;
      for (int32_t c = i; c <= n; ++c) eq.a[r][c] -= f * eq.a[i][c];
    }
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double v = eq.a[i][n];
    for (int32_t c = i + 1; c < n; ++c) v -= eq.a[i][c] * x[c];
    x[i] = v;
  }
  return true;
}

int32_t cOstrelPipelineCalStep::SolveSlices(const sOstrelRamp& ramp, bool cubic) {
  using namespace ostrel_cal_pipeline;
  sOstrelRadixRecord* radix = RadixRecords();
  double cubicSum = 0.0;
  auto eq = std::make_unique<sOstrelNormalEquations>();
  for (int32_t s = 0; s < slices_; ++s) {
    Accumulate(ramp, s, cubic, InvertedSlice(s), *eq);
    double x[sOstrelNormalEquations::kMaxCoefficients] = {};
    bool dead = false;
    for (int32_t k = 0; k < kOstrelRawBits; ++k)
      if (eq->a[k][k] == 0.0) {
        CalLogPrintf("Dead A-D bit:  Slice = %d Bit = %d", s, k);
        dead = true;
      }
    if (dead) {
      // Negative weights: the slice fails the checks and takes the defaults.
      for (int32_t k = 0; k <= (cubic ? kOffsetRow : kOffsetRow - 1); ++k) x[k] = -1.0;
    } else if (!SolveInPlace(*eq, x)) {
      CalLogPrintf("Stuck Bit Slice %d", s);
      return kOstrelStepFailed;
    }
    for (int32_t k = 0; k < kOstrelRawBits; ++k) radix[s].weight[k] = static_cast<float>(x[k]);
    radix[s].offset = static_cast<float>(x[kOffsetRow]);
    if (cubic) cubicSum += x[kCubicRow];
  }
  if (cubic) CalLogPrintf("Vin^3 Average Weight : %e", cubicSum / slices_);
  return CheckWeights();
}

int32_t cOstrelPipelineCalStep::Solve(const sOstrelRamp& ramp) { return SolveSlices(ramp, true); }

int32_t cOstrelPipeFlatCalStep::Solve(const sOstrelRamp& ramp) {
  return SolveSlices(ramp, false);
}

int32_t cOstrelPipelineCalStep::CheckWeights() {
  sOstrelRadixRecord* radix = RadixRecords();
  bool anyMarked = false;
  for (int32_t s = 0; s < slices_; ++s) {
    bool marked = false;
    for (int32_t k = 0; k < kOstrelRawBits; ++k)
      if (radix[s].weight[k] < 0.0f) {
        CalLogPrintf("Failed Slice %d Bit %d Weight : %f", s, k + 1, radix[s].weight[k]);
        marked = true;
      }
    if (marked) {
      radix[s] = kOstrelDefaultRadix;
      CalLogPrintf("Failure in Slice %d : Setting Radix Coefs to defaults", s);
      anyMarked = true;
    }
  }
  if (anyMarked) return kOstrelStepFailed;
  Normalise();
  return CheckScaling();
}

void cOstrelPipelineCalStep::Normalise() {
  using namespace ostrel_cal_pipeline;
  sOstrelRadixRecord* radix = RadixRecords();
  float m = -1e30f, fullScale = 1e30f;
  int32_t smallest = 0;
  for (int32_t s = 0; s < slices_; ++s) {
    m = std::max(m, radix[s].offset);
    const float fs = radix[s].offset + WeightSum(radix[s]);
    if (fs < fullScale) {
      fullScale = fs;
      smallest = s;
    }
  }
  CalLogPrintf("Cur Max Min. Offset = %f", m);
  CalLogPrintf("Cur Min Max. Code = %f", fullScale * 0.125f);
  if (m > kMostOffset) {
    const float adj = static_cast<float>(kMostOffset) - m;
    CalLogPrintf("Offset Adjustment = %f", adj);
    for (int32_t s = 0; s < slices_; ++s) radix[s].offset += adj;
    fullScale += adj;
  }
  if (fullScale < kLeastFullScale) {
    const float g = (static_cast<float>(kLeastFullScale) - radix[smallest].offset) /
                    WeightSum(radix[smallest]);
    CalLogPrintf("Gain Adjustment = %f", g);
    for (int32_t s = 0; s < slices_; ++s)
      for (float& w : radix[s].weight) w *= g;
  }
}

int32_t cOstrelPipelineCalStep::CheckScaling() {
  using namespace ostrel_cal_pipeline;
  sOstrelRadixRecord* radix = RadixRecords();
  int32_t result = kOstrelStepPassed;
  for (int32_t s = 0; s < slices_; ++s) {
    for (int32_t g = 0; g < kOstrelGainGroups; ++g) {
      const float* w = &radix[s].weight[kBitsPerGroup * g];
      float sum = w[0] + w[1] + w[2];
      if (g == kOffsetGroup) sum += radix[s].offset;
      if (sum > kGroupLimits[g]) {
        CalLogPrintf("Pipeline Scaling Failure: Slice %d Group %d", s, g);
        result = kOstrelStepFailed;
      }
    }
  }
  if (interleaved_) return result;
  SetRadixMode(0);
  ApplyCalData();
  cOstrelChip* chip = g_pOstrelMgr ? g_pOstrelMgr->GetChip(chip_) : nullptr;
  if (!chip) return result;
  for (int32_t s = 0; s < slices_; ++s) {
    uint32_t sum = 0;
    for (int32_t g = 0; g < kOstrelGainGroups; ++g) sum += chip->GetRadixCoef(s, g, kFullCode);
    const int32_t maxCode = static_cast<int32_t>(sum / 8) - kMaxCodeBase;
    if (maxCode < kTopCode) CalLogPrintf("Slice %d has a problem max code = %d", s, maxCode);
  }
  return result;
}

void cOstrelPipelineCalStep::LoadFlatWeights() {
  using namespace ostrel_cal_pipeline;
  sOstrelRadixRecord flat{};
  float w = 8.0f;
  for (int32_t k = kFlatBits; k < kOstrelRawBits; ++k, w *= 2.0f) flat.weight[k] = w;
  flat.offset = kFlatOffset;
  sOstrelRadixRecord* radix = RadixRecords();
  for (int32_t s = 0; s < slices_; ++s) radix[s] = flat;
  SetRadixMode(1);
  ApplyCalData();
}

int32_t cOstrelPipelineCalStep::Run() {
  CalLogPrintf("*** Ostril Pipeline ***");
  SetInputMode(cOstrelIF::kInputDc);
  auto ramp = std::make_unique<sOstrelRamp>();
  LoadFlatWeights();
  int32_t result = AcquireRamp(*ramp, kRampStart, kRampSpan / (sOstrelRamp::kLevels - 1));
  if (result == 0) result = Solve(*ramp);
  ramp.reset();
  SetRadixMode(0);
  ApplyCalData();
  return result;
}
