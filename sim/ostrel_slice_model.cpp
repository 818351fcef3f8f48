/*
 * Simulates one converter chip's samples slice by slice, from input volts to output code. A sample
 * passes through AnalogCode (gain and offset), then RawBits, which warps the value with
 * PipelineCode and looks the residue up in the slice's decision table, then OutputCode, which sums
 * the loaded coefficients. The constructor draws the errors and builds the tables; sampling reads
 * these together with the public state and faults as they stand at that moment. The coefficients
 * in state start at zero, so outside 12-bit mode the code is 0 until a caller fills them in.
 */
#include "sim/ostrel_slice_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "sim/sim_random.h"

namespace sim {

namespace ostrel_slice_model {
constexpr double kNominalWeights[cOstrelSliceModel::kRawBits] = {
    2.7777, 6.181, 11.033, 17.8356, 28.6621, 45.856, 73.381, 117.2608, 187.49336, 300.023,
    480.013, 767.987};
constexpr double kNominalStageOffset = 1027.86206;
constexpr double kEighths = 8.0;
constexpr double kCodeOffset = 1024.0;
// The gain DACs: a group DAC step lowers the gain by 2 %, a slice DAC step raises it by 2.44 %
// (one DAC step per 12.5 codes per volt at 512); DAC 6 is the reference of both.
constexpr double kGroupGainBase = 1.30, kGroupGainPerStep = 0.02;
constexpr double kSliceGainPerStep = 0.0244;
constexpr int32_t kSliceGainRef = 6;
constexpr int32_t kDefaultGainDac = 24;
// An offset DAC step moves the slice by 255/80 codes around DAC 8.
constexpr double kOffsetPerStep = 255.0 / 80.0;
constexpr int32_t kOffsetRef = 8;
// Seeded spreads.
constexpr double kGainSpread = 0.03, kOffsetSpread = 5.0, kWeightSpread = 0.015,
                 kStageOffsetSpread = 6.0, kGroupTimeSpread = 8e-12, kSliceTimeSpread = 2e-12;
constexpr double kRatioBase = 0.02, kRatioPerDac = 0.0004, kPeakingSpread = 20.0;
constexpr int32_t kTopCode = 255;
constexpr int32_t kBitsPerGroup = 3;
constexpr int32_t kEighthsShift = 3;
constexpr int32_t kCodeBase = 128;
constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kHarmonic = 11;

constexpr int32_t kGroups = 4;
constexpr int32_t kGroupCodes = 8;
constexpr int32_t kStageOffsetGroup = 2;
constexpr float kCoefficientRoundUp = 0.499f;
constexpr int32_t kCodes = kTopCode + 1;

// Intervals of the greedy decisions of bits `bit` down to 0 over the residue [lo, hi) above
// `base`, with the decisions above taken as `raw`, in ascending order: their starts and patterns.
void AddDecisions(const double* w, int32_t bit, double base, double lo, double hi, uint32_t raw,
                  std::vector<double>* start, std::vector<uint32_t>* decided) {
  if (bit < 0) {
    start->push_back(base + lo);
    decided->push_back(raw);
    return;
  }
  // The half with the bit clear goes first, which keeps the starts ascending. A half the residue
  // cannot reach is skipped: with nominal weights, bit 11 clear and bit 10 set leave a residue
  // below 767.987 - 480.013 = 287.974, under bit 9's 300.023, so bit 9 is never set there.
  if (lo < w[bit]) AddDecisions(w, bit - 1, base, lo, std::min(hi, w[bit]), raw, start, decided);
  if (hi > w[bit])
    AddDecisions(w, bit - 1, base + w[bit], std::max(lo, w[bit]) - w[bit], hi - w[bit],
                 raw | 1u << bit, start, decided);
}

// Maps a uniform value u to (2u - 1) x spread. The key leaves 64 numbers of `what` per chip, so a
// new kind of error needs an unused one below 64 or it shares draws with another chip.
double Spread(uint64_t seed, int32_t chip, int32_t what, int32_t i, double spread) {
  return (2.0 * UniformOf(KeyOf(seed, static_cast<uint64_t>(chip) * 64 + what, i)) - 1.0) * spread;
}
}  // namespace ostrel_slice_model

cOstrelSliceModel::cOstrelSliceModel(uint64_t seed, int32_t chip, bool errors) {
  using namespace ostrel_slice_model;
  const double on = errors ? 1.0 : 0.0;
  for (int32_t s = 0; s < kSlices; ++s) {
    gainError[s] = on * Spread(seed, chip, 1, s, kGainSpread);
    offsetError[s] = on * Spread(seed, chip, 2, s, kOffsetSpread);
    // The key s * 16 + k gives each weight its own draw as long as kRawBits stays at 16 or less.
    for (int32_t k = 0; k < kRawBits; ++k)
      weights[s][k] = kNominalWeights[k] * (1.0 + on * Spread(seed, chip, 3, s * 16 + k, kWeightSpread));
    stageOffset[s] = kNominalStageOffset + on * Spread(seed, chip, 4, s, kStageOffsetSpread);
    // Slices with the same s % 20 share the first part, which one major vernier can take out; the
    // second part is left to the slice's own minor vernier.
    timeError[s] = on * (Spread(seed, chip, 5, s % sOstrelChipState::kMajors, kGroupTimeSpread) +
                         Spread(seed, chip, 6, s, kSliceTimeSpread));
    state.sliceGainDac[s] = kDefaultGainDac;
    state.sliceOffsetDac[s] = kOffsetRef;
  }
  peakingCentre = on * Spread(seed, chip, 7, 0, kPeakingSpread);
  // Without errors every slice decides alike.
  decisions_.reserve(kSlices);
  // The tables are copies of what the weights imply now: changing `weights` later does not reach
  // RawBits, whereas stageOffset is read for each sample.
  for (int32_t s = 0; s < kSlices; ++s)
    decisions_.push_back(errors || s == 0 ? MakeDecisionTable(weights[s]) : decisions_.front());
}

cOstrelSliceModel::sDecisionTable cOstrelSliceModel::MakeDecisionTable(const double* w) {
  using namespace ostrel_slice_model;
  std::vector<double> start;
  std::vector<uint32_t> raw;
  AddDecisions(w, kRawBits - 1, 0.0, -std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::infinity(), 0, &start, &raw);
  sDecisionTable t;
  for (size_t i = 0; i < start.size(); ++i) t.interval.push_back({start[i], raw[i]});
  // The padding lets Decide read kCellSteps entries past any interval without a bounds check. It
  // repeats the last pattern because an infinite residue steps onto it.
  for (int32_t k = 0; k < kCellSteps; ++k)
    t.interval.push_back({std::numeric_limits<double>::infinity(), raw.back()});
  // Cells narrow until none holds more than kCellSteps starts; the last start lies in the last.
  for (;; t.cellsPerEighth *= 2.0) {
    // The last cell begins at or after the last start, so it maps to the last interval and can
    // stand for all larger residues.
    const size_t cells = static_cast<size_t>(std::ceil(start.back() * t.cellsPerEighth)) + 1;
    t.cellFirst.assign(cells, 0);
    size_t i = 0;
    bool fits = true;
    for (size_t c = 0; c < cells && fits; ++c) {
      const double from = static_cast<double>(c) / t.cellsPerEighth;
      const double to = static_cast<double>(c + 1) / t.cellsPerEighth;
      while (i + 1 < start.size() && start[i + 1] <= from) ++i;
      t.cellFirst[c] = static_cast<uint32_t>(i);
      // Counts the starts strictly inside the cell; one exactly on its lower border is already
      // covered by cellFirst.
      size_t after = i + 1;
      while (after < start.size() && start[after] < to) ++after;
      fits = after - (i + 1) <= static_cast<size_t>(kCellSteps);
    }
    if (fits) return t;
  }
}

int32_t cOstrelSliceModel::Decide(const sDecisionTable& t, double residue) {
  // The first pattern has all bits clear. Leaving here also keeps a negative value or NaN out of
  // the conversion to an index below.
  if (!(residue >= 0.0)) return static_cast<int32_t>(t.interval.front().raw);  // or NaN
  const double top = static_cast<double>(t.cellFirst.size() - 1);
  const size_t first = t.cellFirst[static_cast<size_t>(std::min(residue * t.cellsPerEighth, top))];
  const sInterval* at = &t.interval[first];
  size_t step = 0;
  // The starts ascend, so the number of them at or below the residue is the distance to its
  // interval.
  for (int32_t k = 1; k <= kCellSteps; ++k) step += at[k].start <= residue;
  return static_cast<int32_t>(at[step].raw);
}

// The sum is in eighths with a bias of 128 codes: 1034 gives 129 - 128 = 1. The subtraction is
// signed, so a sum below 1024 goes negative and is clamped to 0.
int32_t cOstrelSliceModel::CodeOfSum(uint32_t sum) {
  using namespace ostrel_slice_model;
  const int32_t code = static_cast<int32_t>(sum >> kEighthsShift) - kCodeBase;
  return std::clamp(code, 0, kTopCode);
}

uint32_t cOstrelSliceModel::NominalCoefficient(int32_t g, int32_t j) {
  using namespace ostrel_slice_model;
  if (g < 0 || g >= kGroups) return 0;
  // The driver sums its table in single precision.
  float c = 0.0f;
  for (int32_t b = 0; b < kBitsPerGroup; ++b)
    if (j & (1 << b)) c += static_cast<float>(kNominalWeights[kBitsPerGroup * g + b]);
  if (g == kStageOffsetGroup) c += static_cast<float>(kNominalStageOffset);
  // Adding 0.499 and truncating rounds to the nearest integer, an exact half going down: g = 0, j
  // = 5 gives 2.7777 + 11.033 = 13.8107, stored as 14.
  const float rounded = c + kCoefficientRoundUp;
  return rounded > 0.0f ? static_cast<uint32_t>(rounded) : 0u;
}

// Built once on first use and shared by all models. It inverts the residue formula of RawBits for
// the nominal stage offset: raw pattern 2 starts at 6.181 and sums to 1034, the first sum to reach
// code 1, so entry 1 is (6.181 - 1024 + 1027.86206) / 8 = 1.2554.
const double* cOstrelSliceModel::NominalSteps() {
  using namespace ostrel_slice_model;
  static const std::array<double, kCodes + 1> steps = [] {
    std::array<double, kCodes + 1> at{};
    const sDecisionTable t = MakeDecisionTable(kNominalWeights);
    // The decision intervals' codes rise by one at a time: the first interval of each code is
    // its step.
    int32_t last = 0;
    for (const sInterval& i : t.interval) {
      if (std::isinf(i.start) && i.start > 0) break;
      uint32_t sum = 0;
      for (int32_t g = 0; g < kGroups; ++g)
        sum += NominalCoefficient(g, (i.raw >> (kBitsPerGroup * g)) & (kGroupCodes - 1));
      const int32_t code = CodeOfSum(sum);
      for (int32_t k = last + 1; k <= code; ++k)
        at[static_cast<size_t>(k)] = (i.start - kCodeOffset + kNominalStageOffset) / kEighths;
      last = std::max(last, code);
    }
    at[0] = at[1] - 1.0;
    at[kCodes] = at[kTopCode] + 1.0;
    return at;
  }();
  return steps.data();
}

// Linear between the steps: 0.5 lands on step 1 and 1.0 halfway between steps 1 and 2. Only the
// segment is clamped, not the value, so codes beyond the ends continue at the slope of the end
// segment. NaN must leave before the conversion to an index.
double cOstrelSliceModel::PipelineCode(double code) {
  using namespace ostrel_slice_model;
  if (std::isnan(code)) return code;
  // Code k spans [k - 0.5, k + 0.5) at the front end and [step k, step k + 1) at the pipeline.
  const double* step = NominalSteps();
  const double k = std::clamp(std::floor(code + 0.5), 0.0, static_cast<double>(kTopCode));
  const size_t n = static_cast<size_t>(k);
  return step[n] + (code - (k - 0.5)) * (step[n + 1] - step[n]);
}

double cOstrelSliceModel::GroupStage(int32_t dac) {
  using namespace ostrel_slice_model;
  return kGroupGainBase - kGroupGainPerStep * dac;
}

double cOstrelSliceModel::SliceStage(int32_t dac) {
  using namespace ostrel_slice_model;
  return 1.0 + kSliceGainPerStep * (dac - kSliceGainRef);
}

// The stages are 0.82 and 1.4392, together 1.180144, which gives about 647.18 codes per volt.
double cOstrelSliceModel::DefaultCodesPerVolt() {
  using namespace ostrel_slice_model;
  return kCodesPerVolt * GroupStage(kDefaultGainDac) * SliceStage(kDefaultGainDac);
}

// Gain groups are blocks of 20 neighbouring slices, unlike the major verniers, which go by slice
// mod 20. The offset is added after the gain, so gain DACs do not scale it; offset DAC 10 adds 2 x
// 3.1875 = 6.375 codes.
double cOstrelSliceModel::AnalogCode(int32_t slice, double volts) const {
  using namespace ostrel_slice_model;
  const int32_t group = slice / (kSlices / sOstrelChipState::kGroups);
  const double gain = (1.0 + gainError[slice]) * GroupStage(state.groupGainDac[group]) *
                      SliceStage(state.sliceGainDac[slice]);
  const double offset = offsetError[slice] + kOffsetPerStep * (state.sliceOffsetDac[slice] - kOffsetRef);
  return kMidCode + volts * kCodesPerVolt * gain + offset;
}

int32_t cOstrelSliceModel::RawBits(int32_t slice, double code) const {
  using namespace ostrel_slice_model;
  const double r = PipelineCode(code) * kEighths + kCodeOffset - stageOffset[slice];
  int32_t raw = Decide(decisions_[static_cast<size_t>(slice)], r);
  // The stuck fault is applied after the dead one and wins if both name the same bit.
  if (slice == faults.deadSlice && faults.deadBit >= 0) raw &= ~(1 << faults.deadBit);
  if (slice == faults.stuckSlice && faults.stuckBit >= 0) raw |= 1 << faults.stuckBit;
  return raw;
}

int32_t cOstrelSliceModel::OutputCode(int32_t slice, int32_t raw) const {
  using namespace ostrel_slice_model;
  if (state.twelveBit) return raw;
  uint32_t sum = 0;
  // Each group of three raw bits picks one of its eight coefficients: raw 0x00A takes entry 2 of
  // group 0, entry 1 of group 1 and entry 0 of the others.
  for (int32_t g = 0; g < kGroups; ++g)
    sum += state.coef[slice][g][(raw >> (kBitsPerGroup * g)) & (kGroupCodes - 1)];
  return CodeOfSum(sum);
}

int32_t cOstrelSliceModel::DcSample(int32_t slice, double volts, uint64_t key,
                                    int64_t index) const {
  return Convert(slice, AnalogCode(slice, volts) + kNoise * GaussianOf(KeyOf(key, index)));
}

// A major step (66/64 ps) moves the four slices that share it, a minor step (13/64 ps) just one.
double cOstrelSliceModel::SliceTimeError(int32_t slice) const {
  return timeError[slice] + kMajorStep * state.major[slice % sOstrelChipState::kMajors] +
         kMinorStep * state.minor[slice];
}

// Even and odd slices move in opposite directions and meet at 0.02 when half the DAC difference
// equals peakingCentre. With peaks 20 and -20 in entries 1 and 0 and a centre of 0, even slices
// get 0.028 and odd ones 0.012. More than 50 off centre, one side stops at 0.
double cOstrelSliceModel::HarmonicRatio(int32_t slice) const {
  using namespace ostrel_slice_model;
  const double diff = (state.peak[1] - state.peak[0]) / 2.0;
  const double sign = slice % 2 == 0 ? 1.0 : -1.0;
  return std::max(0.0, kRatioBase + sign * kRatioPerDac * (diff - peakingCentre));
}

double cOstrelSliceModel::TimingVolts(int32_t slice, double seconds) const {
  using namespace ostrel_slice_model;
  // The phase within the period first: a sine of a large angle costs many times a small one's.
  const double cycles = timingFrequency * seconds;
  // Dropping whole cycles leaves the harmonic unchanged too, because its multiple is an integer.
  const double w = kTwoPi * (cycles - std::floor(cycles));
  return (std::sin(w) + HarmonicRatio(slice) * std::sin(kHarmonic * w)) * kTimingAmplitude /
         kCodesPerVolt;
}

// The index must not be negative, since it also picks the slice: index 85 is slice 5 at 4.25 ns
// plus that slice's time error.
int32_t cOstrelSliceModel::TimingSample(int64_t index, uint64_t key) const {
  const int32_t slice = static_cast<int32_t>(index % kSlices);
  // The signal in volts at the input: the slice's own gain and offset act on it.
  const double v = TimingVolts(slice, index * kSamplePeriod + SliceTimeError(slice));
  return Convert(slice, AnalogCode(slice, v) + kNoise * GaussianOf(KeyOf(key, index)));
}

}  // namespace sim
