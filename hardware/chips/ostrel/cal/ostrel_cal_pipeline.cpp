#include "hardware/chips/ostrel/cal/ostrel_cal_pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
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
// the input: they lie in a narrow range of patterns, counted in a window of this many; a level
// spread wider is counted pattern by pattern.
constexpr int32_t kPatternWindow = 256;
constexpr int32_t kDistinct = 16;

struct sPatternCount {
  int32_t pattern;
  int32_t count;
};

// Adds `count` samples of `pattern` at a level of target d and cube t to the upper triangle of
// the equations (row <= column); Accumulate mirrors it at the end.
void AddPattern(sOstrelNormalEquations& eq, uint32_t pattern, double count, double t, double d,
                bool cubic) {
  const int32_t off = kOffsetRow;
  const int32_t rhs = eq.n;
  int32_t bits[kOstrelRawBits];
  int32_t set = 0;
  for (uint32_t rest = pattern; rest != 0; rest &= rest - 1) bits[set++] = std::countr_zero(rest);
  const double cd = count * d, ct = count * t;
  for (int32_t i = 0; i < set; ++i) {
    double* row = eq.a[bits[i]];
    for (int32_t j = i; j < set; ++j) row[bits[j]] += count;
    row[off] += count;
    row[rhs] += cd;
    if (cubic) row[kCubicRow] += ct;
  }
  eq.a[off][off] += count;
  eq.a[off][rhs] += cd;
  if (cubic) {
    eq.a[off][kCubicRow] += ct;
    eq.a[kCubicRow][kCubicRow] += ct * t;
    eq.a[kCubicRow][rhs] += cd * t;
  }
}

// One level's samples added pattern by pattern, for a level whose patterns spread too wide for
// the window.
void AddSpreadLevel(sOstrelNormalEquations& eq, const int32_t* p, double t, double d, bool cubic) {
  sPatternCount seen[kDistinct];
  int32_t used = 0;
  for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i) {
    int32_t j = 0;
    while (j < used && seen[j].pattern != p[i]) ++j;
    if (j == used) {
      if (used == kDistinct) {
        for (int32_t k = 0; k < used; ++k)
          AddPattern(eq, static_cast<uint32_t>(seen[k].pattern), seen[k].count, t, d, cubic);
        used = j = 0;
      }
      seen[used++] = {p[i], 0};
    }
    ++seen[j].count;
  }
  for (int32_t k = 0; k < used; ++k)
    AddPattern(eq, static_cast<uint32_t>(seen[k].pattern), seen[k].count, t, d, cubic);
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
  uint8_t counts[kPatternWindow] = {};
  static_assert(sOstrelRamp::kSamplesPerLevel < 256, "a level's count fits a byte");
  for (int32_t level = 0; level < sOstrelRamp::kLevels; ++level) {
    const double v = ramp.levels[level];
    const double t = v * v * v;
    const double d = Target(v, invertedSlice);
    const int32_t* p = ramp.Patterns(slice, level);
    int32_t lo = p[0], hi = p[0];
    for (int32_t i = 1; i < sOstrelRamp::kSamplesPerLevel; ++i) {
      lo = std::min(lo, p[i]);
      hi = std::max(hi, p[i]);
    }
    if (lo < 0 || hi - lo >= kPatternWindow) {
      AddSpreadLevel(eq, p, t, d, cubic);
      continue;
    }
    for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i) ++counts[p[i] - lo];
    for (int32_t j = 0; j <= hi - lo; ++j) {
      if (counts[j] == 0) continue;
      AddPattern(eq, static_cast<uint32_t>(lo + j), counts[j], t, d, cubic);
      counts[j] = 0;
    }
  }
  for (int32_t r = 1; r < eq.n; ++r)
    for (int32_t c = 0; c < r; ++c) eq.a[r][c] = eq.a[c][r];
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
