/*
 * Turns a mask kind into the plan of an alignment run and does the arithmetic the passes lean on,
 * with no state kept between calls. The kind picks a row of parameters, the row together with the
 * file-setup choice becomes flags, and the flags become an ordered step table from which the pass
 * count follows. The remaining functions stand alone: they judge measured periods and clip
 * indicators, choose scales, crossings and record counts, and look up result messages.
 */
#include "analysis/masks/mask_align_params.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace mask_align_params {

// clang-format off
constexpr sAlignParams kRows[kMaskKinds] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0},  // 0 none
    {1, 0, 0, 1, 1, 0, 2, 0, 2},  // 1 NRZ eye
    {1, 0, 0, 1, 1, 0, 2, 1, 2},  // 2 AMI eye
    {1, 0, 0, 1, 1, 0, 2, 0, 2},  // 3 CMI eye
    {1, 2, 1, 1, 1, 0, 2, 1, 0},  // 4 positive width
    {0, 2, 1, 1, 1, 0, 2, 1, 0},  // 5 negative width
    {1, 3, 0, 0, 0, 0, 0, 1, 1},  // 6 fixed-amplitude period
    {1, 2, 1, 0, 0, 0, 0, 1, 0},  // 7 fixed-Y positive width
    {0, 2, 1, 0, 0, 0, 0, 1, 0},  // 8 fixed-Y negative width
    {1, 2, 0, 0, 0, 0, 0, 1, 1},  // 9 fixed-amplitude positive width
    {0, 2, 0, 0, 0, 0, 0, 1, 1},  // 10 fixed-amplitude negative width
    {1, 1, 1, 1, 1, 0, 2, 1, 2},  // 11 T max
    {0, 1, 1, 1, 1, 0, 2, 1, 2},  // 12 T min
    {1, 1, 0, 1, 1, 1, 1, 1, 2},  // 13 fixed-Y1 peak
    {0, 1, 0, 1, 1, 1, 1, 1, 2},  // 14 fixed-Y1 negative peak
    {1, 0, 0, 1, 0, 0, 2, 0, 0},  // 15 PCI Express
    {1, 0, 0, 1, 0, 0, 2, 0, 2},  // 16 fixed NRZ eye
};
// clang-format on
constexpr std::pair<int32_t, int32_t> kMirrors[] = {{4, 5}, {7, 8}, {11, 12}, {13, 14}};

// Rows are picked by position, not by searching the code field, so each must stay at the index
// equal to its code.
constexpr sAlignResultEntry kResults[] = {
    {kAlignOk, 3, "Mask align has completed.", 1},
    {kAlignFailed, 7, "Mask align failed.", 0},
    {kAlignClipped, 167, "Mask align failed, waveform clipped or off screen.", 0},
    {kAlignNoPulse, 166, "Mask align failed, could not find pulse in waveform.", 0},
    {kAlignNoEye, 168, "Mask align failed, eye not well defined in waveform.", 1},
    {kAlignTimedOut, 1, "Mask align timed out, please increase search time in mask file.", 0},
    {kAlignNoTrigger, 169, "Mask align failed, either no trigger or lost trigger.", 0},
    {kAlignMaskFailures, 160, "Mask align completed with mask failures.", 1},
    {kAlignNarrow, 159, "Mask align completed with eye width unexpectedly narrow.", 1},
    {kAlignWide, 145, "Mask align completed with eye width unexpectedly wide.", 1},
    {kAlignManyChannels, 164, "Mask align failed because more than one channel is on.", 0},
};

// Screen columns and rows of the database the alignment accumulates.
constexpr double kDatabaseColumns = 551.0, kDatabaseRows = 320.0, kDivisions = 8.0;
// Measurement types of the pulse references.
constexpr int32_t kTMax = 35, kTMin = 36, kPlusWidth = 49, kMinusWidth = 50, kPeriod = 116;
// The eye period's window, in mask units of time per eye.
constexpr double kNarrowShare = 0.4, kWideShare = 0.6;
constexpr int32_t kEyeUnitsPerPeriod = 2;

}  // namespace mask_align_params

// A kind outside the table gets row 0, so the returned reference is always valid.
const sAlignParams& AlignParamsOf(int32_t kind) {
  using mask_align_params::kRows;
  return kind >= 0 && kind < kMaskKinds ? kRows[kind] : kRows[0];
}

// Kinds 4 to 14 reach the pulse family through the default, as would any new kind not listed here.
int32_t AlignFamilyOf(int32_t kind) {
  switch (kind) {
    case 0: case 1: case 15: case 16: return kAlignFamilyEye;
    case 2: return kAlignFamilyEyePeak;
    case 3: return kAlignFamilyCrossing;
    default: return kAlignFamilyPulse;
  }
}

int32_t AlignGateKind(const sAlignParams& p) { return p.pulseRef == 1 ? 1 : 0; }

// Pairs are searched from both sides, so mirroring twice gives the first kind back; a kind without
// a partner returns itself.
int32_t MirrorMaskKind(int32_t kind) {
  for (const auto& [a, b] : mask_align_params::kMirrors) {
    if (kind == a) return b;
    if (kind == b) return a;
  }
  return kind;
}

sAlignFlags ArmAlignFlags(const sAlignParams& p, bool useFileSetup) {
  sAlignFlags f;
  f.reacquire = true;
  f.vertFit = p.vertFit == 1;
  f.timeFit = p.timeFit == 1;
  f.horizStep = p.horizStep == 1;
  // The row's one value selects either the plain vertical step (2) or the flagged one (1), so
  // never both.
  f.vertStep = p.vertStep == 2;
  f.flaggedVertStep = p.vertStep == 1;
  f.pulseVertStep = p.pulseRef != 0;
  f.setupApplied = useFileSetup;
  // Without the file's setup the fits and the pulse's vertical step are dropped, while the
  // horizontal, vertical and flagged steps stay armed.
  if (!useFileSetup) f.vertFit = f.timeFit = f.pulseVertStep = false;
  return f;
}

// Entry order is execution priority: period-referenced pulses put the flagged vertical step before
// the horizontal one, all others put it after.
sAlignStepTable BuildAlignStepTable(int32_t family, const sAlignParams& p, const sAlignFlags& f) {
  sAlignStepTable t;
  auto add = [&t](bool pending, eAlignStep s, bool onlyWhileNoFailure) {
    if (pending && t.count < kAlignStepSlots) t.entries[t.count++] = {s, onlyWhileNoFailure};
  };
  if (family == kAlignFamilyPulse && p.pulseRef == 3) {
    add(f.flaggedVertStep, eAlignStep::kVerticalFlagged, false);
    add(f.horizStep, eAlignStep::kHorizontal, false);
    add(f.vertStep, eAlignStep::kVertical, false);
  } else {
    add(f.horizStep, eAlignStep::kHorizontal, false);
    add(f.vertStep, eAlignStep::kVertical, false);
    add(f.flaggedVertStep, eAlignStep::kVerticalFlagged, false);
  }
  add(f.pulseVertStep, eAlignStep::kPulseVertical, true);
  return t;
}

// Conditional steps are not counted: horizontal plus pulse vertical gives 1 pass, horizontal plus
// vertical gives 3. An empty table also gives 3.
int32_t AlignPassesFor(const sAlignStepTable& t) {
  int32_t always = 0;
  for (int32_t i = 0; i < t.count; ++i)
    if (!t.entries[i].onlyWhileNoFailure) ++always;
  return always == 1 ? 1 : 3;
}

const sAlignResultEntry& AlignResultEntry(int32_t code) {
  using mask_align_params::kResults;
  return code >= 0 && code <= kAlignManyChannels ? kResults[code] : kResults[kAlignFailed];
}

int32_t AlignDatabaseCount(double sampleRate, double timeScale, bool folding) {
  using namespace mask_align_params;
  // Written as negated comparisons so that NaN is rejected along with zero and negative values.
  if (!(sampleRate > 0.0) || !(timeScale > 0.0) || !std::isfinite(sampleRate) ||
      !std::isfinite(timeScale))
    return 0;
  if (folding) return 1;
  // The divisor is the samples in one record over eight divisions. At 10 GS/s and 100 ps per
  // division that is 8, so 551 / 8 * 320 gives about 22040 records.
  const double n = kDatabaseColumns / (sampleRate * timeScale * kDivisions) * kDatabaseRows;
  // Caps the count before the cast, since converting an out-of-range or infinite double to int32_t
  // is undefined.
  if (!(n < static_cast<double>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(n);
}

double RoundUpQuarterMantissa(double v) {
  if (!(v > 0.0) || !std::isfinite(v)) return 0.0;
  // Floor, not truncation, keeps the mantissa at 1 or more for values below one: 0.03 gives
  // exponent -2 and mantissa 3.
  int32_t exponent = static_cast<int32_t>(std::floor(std::log10(v)));
  double mantissa = v / std::pow(10.0, exponent);
  // Three significant digits first, as the value is written.
  int32_t hundredths = static_cast<int32_t>(std::lround(mantissa * 100.0));
  // A mantissa such as 9.996 rounds to 1000 hundredths, so it is carried into the exponent as
  // 1.00.
  if (hundredths >= 1000) {
    hundredths /= 10;
    ++exponent;
  }
  int32_t lead = hundredths / 100, decimals = hundredths % 100;
  constexpr int32_t kQuarter = 25, kWhole = 100;
  // Integer arithmetic lifts the decimals to the next 0, 25, 50, 75 or 100: 1.30 becomes 1.50,
  // 1.25 stays, and 1.80 reaches 100 and carries to 2.00.
  decimals = (decimals + kQuarter - 1) / kQuarter * kQuarter;
  if (decimals >= kWhole) {
    decimals = 0;
    ++lead;
  }
  return (lead + decimals / 100.0) * std::pow(10.0, exponent);
}

int32_t NearestCrossingToCentre(const int32_t* columns, int32_t count) {
  // The starting distance is also the limit: a crossing must lie strictly nearer than this, so
  // column 0 is never chosen. No match gives -1, and on a tie the earlier crossing wins.
  int32_t best = -1, bestDistance = kAlignCentreColumn;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = std::abs(columns[i] - kAlignCentreColumn);
    if (d < bestDistance) {
      bestDistance = d;
      best = columns[i];
    }
  }
  return best;
}

// Polarity matters only for peak and width references; an unknown reference gives -1.
int32_t PulseMeasurementType(const sAlignParams& p) {
  using namespace mask_align_params;
  switch (p.pulseRef) {
    case 0:
    case 3: return kPeriod;
    case 1: return p.polarity == 1 ? kTMax : kTMin;
    case 2: return p.polarity == 1 ? kPlusWidth : kMinusWidth;
    default: return -1;
  }
}

int32_t EyePeriodVerdict(double period, double dt, int32_t family) {
  using namespace mask_align_params;
  if (family == kAlignFamilyPulse) return -1;
  // With the factor of 2 the accepted window is 0.8 to 1.2 dt: for dt of 100 ps, 70 ps is narrow
  // and 130 ps wide. Inside it the verdict is -1, as 0 is a real result code.
  const double unit = kEyeUnitsPerPeriod * dt;
  if (period < kNarrowShare * unit) return kAlignNarrow;
  if (period > kWideShare * unit) return kAlignWide;
  return -1;
}

// Each indicator counts only at its own code, 2 for the first and 3 for the second; any other
// value reads as not clipped.
int32_t ClipVerdict(int32_t first, int32_t second) {
  constexpr int32_t kFirstClipped = 2, kSecondClipped = 3;
  const bool a = first == kFirstClipped, b = second == kSecondClipped;
  if (a && b) return kClipBoth;
  if (a) return kClipHigh;
  if (b) return kClipLow;
  return 0;
}

bool InitialVerticalScale(int32_t verdict, double scale, double offset, double* newScale,
                          double* newOffset) {
  constexpr double kWiden = 8.0 / 6.0;
  double n = scale, o = offset;
  switch (verdict) {
    // The offset moves by one division of the new scale, so the scale must be set first. From
    // scale 0.3 and offset 0, low gives 0.4 and +0.4, high gives 0.4 and -0.4.
    case kClipLow: n = scale * kWiden; o = offset + n; break;
    case kClipHigh: n = scale * kWiden; o = offset - n; break;
    case kClipBoth: n = 2.0 * scale; break;
    case kClipSmall: n = scale / 2.0; break;
    // Any other verdict returns before the outputs are written, so the caller's values stay as
    // they were.
    default: return false;
  }
  *newScale = n;
  *newOffset = o;
  return true;
}
