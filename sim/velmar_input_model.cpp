#include "sim/velmar_input_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "sim/ad5532_ports.h"

namespace sim {
namespace {

constexpr int32_t kScales = 7;
constexpr double kFullScale[kScales] = {0.08, 0.16, 0.4, 0.8, 1.6, 4.0, 8.0};
constexpr double kVoltsPerCode[kScales] = {0.0005, 0.00062, 0.0015, 0.003, 0.006, 0.015, 0.03};
constexpr double kOffsetCodesPerVolt[kScales] = {-28000, -28000, -9000, -5200, -3000, -960, -551};
// {20 dB pad, 15 dB attenuator mode, 4 dB stage} of each scale.
struct sStages {
  int32_t pad, atten, stage4dB;
};
constexpr sStages kStages[kScales] = {{0, 0, 1}, {0, 0, 0}, {0, 2, 0}, {0, 3, 0},
                                      {1, 0, 0}, {1, 2, 0}, {1, 3, 0}};
// The 4 dB stage's own share: the scale that uses it against the one without it.
constexpr int32_t kWith4dB = 0, kWithout4dB = 1;

struct sScaleFigures {
  int32_t scale = -1;  // the scale whose stages these are (or, with the 4 dB stage added, its base)
  double fullScale = 0, voltsPerCode = 0, offsetCodesPerVolt = 0;
};

// The figures of a combination of stages: those of the scale that uses it; a combination no scale
// uses (the 4 dB stage on with the pad or the attenuator) takes those of the scale with the 4 dB
// stage off, times the stage's own share. None for an attenuator mode no scale uses.
sScaleFigures StageFigures(const sStages& stages) {
  sScaleFigures f;
  for (int32_t s = 0; s < kScales; ++s) {
    const sStages& k = kStages[s];
    if (k.pad != stages.pad || k.atten != stages.atten) continue;
    if (k.stage4dB == stages.stage4dB)
      return {s, kFullScale[s], kVoltsPerCode[s], kOffsetCodesPerVolt[s]};
    if (k.stage4dB == 0) f = {s, kFullScale[s], kVoltsPerCode[s], kOffsetCodesPerVolt[s]};
  }
  if (f.scale < 0 || stages.stage4dB == 0) return {};
  f.fullScale *= kFullScale[kWith4dB] / kFullScale[kWithout4dB];
  f.voltsPerCode *= kVoltsPerCode[kWith4dB] / kVoltsPerCode[kWithout4dB];
  f.offsetCodesPerVolt *= kOffsetCodesPerVolt[kWith4dB] / kOffsetCodesPerVolt[kWithout4dB];
  return f;
}

constexpr double kVelmarInputModelChipOffsetVolts = -10.0,
                 kVelmarInputModelChipVoltsPerCode = 0.0012816;
constexpr int32_t kHalfCode = 8192;
constexpr double kRangeBase = 4096, kRangeSpan = 8192;
// The 6 dB stage: at its highest gain up to this gain DAC code, switched out at code 0.
constexpr int32_t kHighestGainCode = 8192, kStageOutCode = 0;
constexpr double kStageOutShare = 2.0;  // 6 dB
// The gain DAC's knee, above which a DAC with a top folds back, a code of range per code.
constexpr int32_t kGainKnee = 15200;
// The open input's bias volts per null DAC code away from its null.
constexpr double kBiasVoltsPerNullCode = 10.6e-6;
constexpr double kLevelCentre = 8192, kLevelSpan = 5344;
// The hysteresis band: none from this code up, a division wider per this many codes below it.
constexpr double kHystZeroCode = 2048, kHystCodesPerDivision = 6000;
constexpr double kOneDb = 1.1220184543019633;  // 10^(1/20)
constexpr double kVernierDb = 3;
constexpr int32_t kFullBandwidthCode = 4096;

enum : int32_t {
  kPadOn = 0,
  kPadOff = 1,
  kAtten2 = 2,
  kAtten3 = 3,
  kAtten4 = 4,
  kAtten5 = 5,
  kNullDac = 6,
  kUserOffset = 7,
  kBandwidth = 8,
  kGain = 9,
  kVernier = 10,
  kStage1dB = 11,
  kStage4dB = 12,
};
// Threshold, slope and bypass controls of paths 0 and 1.
constexpr int32_t kThreshold[2] = {19, 13}, kSlope[2] = {23, 17}, kBypass[2] = {24, 18};
constexpr int32_t kHysteresis[2] = {21, 15}, kHysteresisOn[2] = {22, 16};
// A comparator control is set at 0 V and off at 6 V (9.5 V on early boards).
constexpr double kControlSetBelow = 3.0;

constexpr double kModelBandwidth[] = {6e9, 4e9, 2.5e9, 2e9};  // models 21-24
constexpr int32_t kFirstModel = 21;

double VelmarInputModelChipVolts(int32_t code) {
  return kVelmarInputModelChipOffsetVolts + kVelmarInputModelChipVoltsPerCode * code;
}

// The gain DAC code that sets the range, for a code written with a top.
double GainDacRangeCode(int32_t code, int32_t top) {
  if (top <= kGainKnee || code <= kGainKnee) return code;
  if (code <= top) return 2.0 * kGainKnee - code;
  return 2.0 * kGainKnee - 2.0 * top + code;
}

}  // namespace

double sVelmarInput::TriggerLevel(int32_t path) const {
  return offset + error.trigOffset * fullScale +
         (kLevelCentre - comparators[static_cast<size_t>(path & 1)].levelCode) * fullScale /
             kLevelSpan * (1 + error.trigGain);
}

double sVelmarInput::HysteresisVolts(int32_t path) const {
  const sVelmarComparatorState& c = comparators[static_cast<size_t>(path & 1)];
  if (!c.hysteresisOn) return 0.0;
  const double divisions = std::max(0.0, kHystZeroCode - c.hysteresisCode) / kHystCodesPerDivision;
  return divisions * VoltsPerDivision() * (1 + error.hystGain);
}

double sVelmarInput::TripLevel(int32_t path) const {
  const double half = HysteresisVolts(path) / 2;
  return TriggerLevel(path) + (comparators[static_cast<size_t>(path & 1)].falling ? -half : half);
}

bool VelmarComparatorOutput(double volts, double centre, double width, bool falling,
                            bool previous) {
  const double past = falling ? centre - volts : volts - centre;
  if (past > width / 2) return true;
  if (past < -width / 2) return false;
  return previous;
}

double VelmarModelBandwidth(int32_t model) {
  const int32_t i = model - kFirstModel;
  return i >= 0 && i < static_cast<int32_t>(std::size(kModelBandwidth)) ? kModelBandwidth[i]
                                                                         : kModelBandwidth[0];
}

double BiasVolts(const sFrontEndError& error, int32_t nullCode, double share) {
  if (error.biasNull == 0 || nullCode == cAd5532Ports::kNoCode) return 0.0;
  return share * kBiasVoltsPerNullCode * (nullCode - error.biasNull);
}

double GainDacExpansion(int32_t code, int32_t top) {
  const double highest = (kHighestGainCode - kRangeBase) / kRangeSpan;
  if (code == kStageOutCode) return highest * kStageOutShare;
  return std::max(highest, (GainDacRangeCode(code, top) - kRangeBase) / kRangeSpan);
}

sVelmarInput DecodeVelmarInput(const cAd5532Ports& dacs, int32_t input, double modelBandwidthHz,
                               const sFrontEndError& error) {
  sVelmarInput in;
  in.bandwidthHz = modelBandwidthHz;
  auto code = [&](int32_t channel) { return dacs.Code(input, channel); };
  in.nullCode = code(kNullDac);
  auto high = [&](int32_t channel) { return code(channel) > kHalfCode; };
  auto fail = [&](const char* why) {
    in.why = why;
    return in;
  };
  for (int32_t c : {kPadOn, kPadOff, kAtten2, kAtten3, kAtten4, kAtten5, kUserOffset, kGain,
                    kStage4dB})
    if (code(c) == cAd5532Ports::kNoCode) return fail("the gain stages were never written");
  if (high(kPadOn) == high(kPadOff)) return fail("the 20 dB pad's two switches agree");
  if (high(kAtten5) == high(kAtten4) || high(kAtten3) == high(kAtten2))
    return fail("the 15 dB attenuator's switches are in no mode");
  const sStages stages{high(kPadOn) ? 1 : 0, (high(kAtten5) ? 2 : 0) + (high(kAtten3) ? 1 : 0),
                       error.stuck4dB >= 0 ? error.stuck4dB
                                           : VelmarInputModelChipVolts(code(kStage4dB)) > 0 ? 1 : 0};
  const sScaleFigures figures = StageFigures(stages);
  if (figures.scale < 0) return fail("no scale uses this attenuator mode");
  const double expansion = GainDacExpansion(code(kGain), error.gainTop);
  double gain = 1;
  if (code(kStage1dB) != cAd5532Ports::kNoCode && VelmarInputModelChipVolts(code(kStage1dB)) > 0)
    gain *= kOneDb;
  if (code(kVernier) != cAd5532Ports::kNoCode)
    gain *= std::pow(10.0, kVernierDb / 20 * (code(kVernier) - kHalfCode) / kHalfCode);
  in.programmed = true;
  in.scale = figures.scale;
  in.expansion = expansion;
  in.fullScale = figures.fullScale * expansion;
  in.voltsPerCode = figures.voltsPerCode * expansion / gain;
  in.offset = (code(kUserOffset) - kHalfCode) / figures.offsetCodesPerVolt;
  if (const int32_t b = code(kBandwidth); b != cAd5532Ports::kNoCode && b < kFullBandwidthCode)
    in.bandwidthHz = modelBandwidthHz * std::max(b, 1) / kFullBandwidthCode;
  auto set = [&](int32_t channel) {
    return code(channel) != cAd5532Ports::kNoCode &&
           VelmarInputModelChipVolts(code(channel)) < kControlSetBelow;
  };
  for (size_t p = 0; p < in.comparators.size(); ++p) {
    sVelmarComparatorState& c = in.comparators[p];
    if (code(kThreshold[p]) != cAd5532Ports::kNoCode) c.levelCode = code(kThreshold[p]);
    c.falling = set(kSlope[p]);
    c.on = code(kBypass[p]) != cAd5532Ports::kNoCode && !set(kBypass[p]);
    c.hysteresisOn = set(kHysteresisOn[p]);
    if (code(kHysteresis[p]) != cAd5532Ports::kNoCode) c.hysteresisCode = code(kHysteresis[p]);
  }
  return in;
}

}  // namespace sim
