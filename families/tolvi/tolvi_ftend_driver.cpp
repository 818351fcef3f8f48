/*
 * Turns a requested full-screen range into a programmed gain path and back into a signal scale.
 * SetRange finds the channel's path state, which chooses the calibration set, lets SelectGainCode
 * pick a setting, computes the vernier from that setting's curve, and hands both to Program, which
 * writes the chip. The curves, the list of allowed settings and the linearity polynomial live in
 * the calibration block reached through Cal, so the default and list loaders must have filled it
 * before a range can be matched. SetManualGain steers a later SetRange through the cached setting
 * instead of touching the chip.
 */
#include "platform/os/host_file.h"
#include "families/tolvi/tolvi_ftend_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/dac.h"
#include "calibration/cal_step.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "platform/os/vfs.h"

namespace Tolvi {

namespace {

// Nominal gain in dB: 7 - 5 dB per attenuator step, plus the two stages' gains.
constexpr double kGainAtAtten0 = 7, kDbPerAttenStep = 5;
constexpr double kGain2Db[4] = {2, 3.5, 10, 9.5};
constexpr double kGain3Db[4] = {1, 3, 7, 6};
// A setting's window: 0.5 V over the gain, +-2.5 dB.
constexpr double kWindowVolts = 0.5, kWindowDb = 2.5;
constexpr int32_t kSysPeakingRev2 = 16;
constexpr int32_t kPellowRevisionWithPeaking = 2;
// With these terms code 0 gives -32736 and code 255 gives -32736 + 255 x 247.875 = 30472.125, so
// the default line stays inside the limits LoadLinearityTable clamps to.
constexpr double kLinearityDefault[6] = {-32736.0, 247.875, 0, 0, 0, 0};
// The default list of allowed settings, before the attenuator pairs.
constexpr int32_t kDefaultLead[5][3] = {{0, 2, 2}, {0, 3, 3}, {0, 3, 1}, {0, 1, 3}, {0, 1, 1}};
constexpr int32_t kLastAttenPair = 6, kTopAtten = 7;
// Five lead settings, two for each attenuator step 0 to 6 and the top one: 5 + 14 + 1 = 20.
// LoadScaleList logs this number, so it must follow changes to the default list.
constexpr int32_t kDefaultScales = 5 + 2 * (kLastAttenPair + 1) + 1;
constexpr int32_t kBoardRevisionWithRangeDac = 2;
constexpr double kNoMinimum = 1e9;
// The mean level of a raw record: its points, the codes that count as clipped, the digits kept.
constexpr int32_t kMeanPoints = 20000;
constexpr double kClipLow = 2, kClipHigh = 253;
constexpr int32_t kMeanDigits = 5;
// The ADC modes in which a channel feeds both ADCs of its pair: mode -> channels (bit n).
constexpr uint32_t kPairChannels[5] = {0, 0x5, 0x9, 0x6, 0xA};
constexpr int32_t kLineChars = 256;

// Rounds to significant digits by scaling with a power of ten: 123.4567 at 5 digits has exponent
// 2, so the scale is 100 and the result 123.46. Zero has no finite logarithm and is returned as it
// is, like infinities and NaN.
double RoundDigits(double v, int32_t digits) {
  if (v == 0 || !std::isfinite(v)) return v;
  const double scale = std::pow(10.0, digits - 1 - static_cast<int32_t>(std::floor(std::log10(std::fabs(v)))));
  return std::round(v * scale) / scale;
}

}  // namespace

cTolviFtEndDriver::cTolviFtEndDriver(int32_t channel, const sTolviChannelHw& hw)
    : channel_(channel), hw_(hw) {}

// Null without a calibration block, so callers test the result. The mask keeps the index within
// four channels.
sTolviVertCal* cTolviFtEndDriver::Cal() const {
  return hw_.block ? &hw_.block->chan[channel_ & 3].vert : nullptr;
}

sTolviGainEntry* cTolviFtEndDriver::Entry(int32_t code, int32_t set) const {
  sTolviVertCal* v = Cal();
  if (!v) return nullptr;
  return &v->range[GainCodeAtten(code)][set & 1].gain[GainCodeGain2(code)][GainCodeGain3(code)];
}

// Without a converter manager the mode counts as 0 and the channel is on its own converter. In
// modes 1 to 4 a channel is either in the pair table or off: mode 1 has mask 0x5, so channels 0
// and 2 feed pairs while 1 and 3 are not acquired.
int32_t cTolviFtEndDriver::GetPathState() const {
  // The converters' per-chip apply (a debug state) feeds both converters of every pair; the
  // interleave switch (the manager's input flag) says nothing of a channel's own path.
  const auto* converters = dynamic_cast<const cTolviOstrelMgr*>(hw_.ostrel);
  if (converters && converters->GetPerChipApply()) return kPathPair;
  const int32_t mode = hw_.ostrel ? hw_.ostrel->GetInputMode() : 0;
  if (mode == 0) return kPathOwn;
  if (mode > 0 && mode < 5 && (kPairChannels[mode] >> (channel_ & 3)) & 1) return kPathPair;
  return kPathOff;
}

void cTolviFtEndDriver::OutputEnables(int32_t state, int32_t* e0, int32_t* e1) const {
  if (state == kPathPair) {
    *e0 = *e1 = 1;
  } else if (state == kPathOwn) {
    const bool even = (channel_ & 1) == 0;
    *e0 = even ? 1 : 0;
    *e1 = even ? 0 : 1;
  } else {
    *e0 = *e1 = 0;
  }
}

// The list is searched in its stored order and the first setting whose window strictly contains
// the range wins, so list order is priority where windows overlap. If none contains it, the
// setting with the smallest minimum above the range is taken.
int32_t cTolviFtEndDriver::SelectGainCode(double range, int32_t set) {
  // Keys are truncated to whole steps of 1/125 V, hence the tolerance of one. A manual setting of
  // 1.0 V has key 125: a request for 1.01 V (key 126) still uses it, one for 1.02 V (key 127) does
  // not.
  if (cacheValid_ && std::abs(static_cast<int32_t>(range * kRangeKeyPerVolt) - cachedKey_) <= 1) {
    cacheUsed_ = 1;
    return PackGainCode(cachedAtten_, cachedGain2_, cachedGain3_);
  }
  sTolviVertCal* v = Cal();
  if (!v) return 0;
  double least = kNoMinimum;
  int32_t remembered = -1;
  for (int32_t i = 0; i < kTolviScaleListSize && v->scalesToUse[i] != kEndOfList; ++i) {
    const int32_t code = v->scalesToUse[i];
    const sTolviGainEntry* e = Entry(code, set);
    const double lo = e->minRange, hi = e->maxRange;
    if (lo < range && range < hi) return code;
    if (range < lo && lo < least) {
      least = lo;
      remembered = code;
    }
  }
  // Code 0 is the answer for an empty list and for a range that no window contains or lies above.
  return remembered >= 0 ? remembered : 0;
}

// Edits a copy of the chip's image and applies it in one go, so fields not set here, and the
// output enables when keepEnables is set, keep their present values.
void cTolviFtEndDriver::Program(int32_t code, const sTolviGainEntry& e, int32_t vernier,
                                int32_t state, bool keepEnables) {
  cPellowChip* chip = hw_.pellow;
  if (!chip) return;
  sTolviVertCal* v = Cal();
  const int32_t atten = GainCodeAtten(code);
  cPellowChip::Image r;
  chip->CopyImage(&r);
  // The three attenuator bits are the binary digits of the step: step 6 is 110, which switches in
  // 20 and 10 dB for 30 dB.
  r[cPellowChip::kAtten20] = (atten >> 2) & 1;
  r[cPellowChip::kAtten10] = (atten >> 1) & 1;
  r[cPellowChip::kAtten5] = atten & 1;
  if (v) {
    r[cPellowChip::kInputTermTrim] = v->inputTermTrim;
    r[cPellowChip::kQuibbitPeak] = v->quibbitPeaking;
    r[cPellowChip::kAttenRAdj] = v->attenTermAdj[atten];
    r[cPellowChip::kOutputPeak0] = v->outputPeaking[0];
    r[cPellowChip::kOutputPeak1] = v->outputPeaking[1];
  }
  r[cPellowChip::kGainStage2] = GainCodeGain2(code);
  r[cPellowChip::kGainStage3] = GainCodeGain3(code);
  r[cPellowChip::kSysPeaking] = e.sysPeaking;
  r[cPellowChip::kGainVernier] = vernier;
  if (!keepEnables) OutputEnables(state, &r[cPellowChip::kOutputEnable0], &r[cPellowChip::kOutputEnable1]);
  chip->ApplyImage(r);
  if (hw_.dac) chip->SetOverloadThreshold(hw_.dac->VoltsToCode(kOverloadVolts));
  chip->PulseOverloadReset();
}

// The first call also loads the correction table, since the reload flag starts set;
// SetReloadLinearity asks for it again. The cache flag is cleared first because SelectGainCode
// only ever sets it.
void cTolviFtEndDriver::SetRange(double range, double probeFactor) {
  cacheUsed_ = 0;
  if (reloadLinearity_) {
    LoadLinearityTable();
    if (hw_.boardRevision >= kBoardRevisionWithRangeDac && hw_.rangeDac)
      hw_.rangeDac->Write(kMidVernier);
    reloadLinearity_ = 0;
  }
  const int32_t state = GetPathState();
  const int32_t set = state == kPathOwn || state == kPathOff ? kSet20 : kSet40;
  const int32_t code = SelectGainCode(range, set);
  sTolviGainEntry* e = Entry(code, set);
  if (!e) return;
  int32_t vernier;
  if (cacheUsed_) vernier = cachedVernier_;
  else if (range < e->minRange) vernier = kVernierHigh;
  else vernier = static_cast<int32_t>(EvalCubic(e->rangeEq, range));
  Program(code, *e, vernier, state, false);
  // A negative vernier becomes a huge unsigned number, -5 for instance 4294967291, and so falls
  // under the upper test.
  const uint32_t u = static_cast<uint32_t>(vernier);
  if (u >= static_cast<uint32_t>(kVernierHigh) || u <= static_cast<uint32_t>(kVernierLow)) {
    const double got = EvalCubic(e->invRangeEq, vernier);
    effectiveRange_ = got;
    // The vernier is a whole code: a range it reaches within one step counts as reached.
    const double step = std::fabs(static_cast<double>(e->invRangeEq[1]));
    if (got < range - step) {
      CalLogPrintf("Set Scale Error Range Wanted = %f, Range got = %f", range, got);
    }
    // The effective range is never less than the one asked for: a shortfall is logged when it
    // exceeds one vernier step, but the scale still uses the requested range.
    if (got < range) effectiveRange_ = range;
  } else {
    effectiveRange_ = range;
  }
  if (hw_.setVerticalIncrement)
    hw_.setVerticalIncrement(channel_, effectiveRange_ * kIncrementPerVolt * probeFactor);
  attenStep_ = GainCodeAtten(code);
  offsetShift_ = EvalCubic(e->offsetEq, vernier);
}

// Sets a setting at mid vernier and leaves the output enables alone. The effective range and
// offset shift keep the values of the last SetRange.
void cTolviFtEndDriver::ApplyGainCode(int32_t code, int32_t set) {
  sTolviGainEntry* e = Entry(code, set);
  if (!e) return;
  attenStep_ = GainCodeAtten(code);
  Program(code, *e, kMidVernier, GetPathState(), true);
}

void cTolviFtEndDriver::SetOutputsEnabled(int32_t flag) {
  if (!hw_.pellow) return;
  hw_.pellow->SetOutputEnable(0, flag ? 1 : 0);
  hw_.pellow->SetOutputEnable(1, flag ? 1 : 0);
}

void cTolviFtEndDriver::SetOutputsOfPath() {
  if (!hw_.pellow) return;
  int32_t e0 = 0, e1 = 0;
  OutputEnables(GetPathState(), &e0, &e1);
  hw_.pellow->SetOutputEnable(0, e0);
  hw_.pellow->SetOutputEnable(1, e1);
}

// Stores the setting and the range it gives at this vernier, and returns that range's key. Nothing
// reaches the chip until a SetRange with a key within one of it. Without a calibration block the
// range, and so the key, is 0.
int32_t cTolviFtEndDriver::SetManualGain(int32_t atten, int32_t gain2, int32_t gain3,
                                         int32_t vernier) {
  const int32_t code = PackGainCode(atten, gain2, gain3);
  const sTolviGainEntry* e = Entry(code, SetOfPathState(GetPathState()));
  const double range = e ? EvalCubic(e->invRangeEq, vernier) : 0.0;
  cachedAtten_ = atten & 7;
  cachedGain2_ = gain2 & 3;
  cachedGain3_ = gain3 & 3;
  cachedVernier_ = vernier;
  cachedKey_ = static_cast<int32_t>(range * kRangeKeyPerVolt);
  cacheValid_ = 1;
  return cachedKey_;
}

// Writes the chip only, not the calibration block, so the next Program replaces the system
// peaking, and with a block the other three as well.
void cTolviFtEndDriver::SetPeaking(int32_t system, int32_t output0, int32_t output1,
                                   int32_t second) {
  if (!hw_.pellow) return;
  cPellowChip::Image r;
  hw_.pellow->CopyImage(&r);
  r[cPellowChip::kSysPeaking] = system;
  r[cPellowChip::kOutputPeak0] = output0;
  r[cPellowChip::kOutputPeak1] = output1;
  r[cPellowChip::kQuibbitPeak] = second;
  hw_.pellow->ApplyImage(r);
}

// Goes to gain code 0 at mid vernier with the enables of the present path. A zeroed entry serves
// when there is no calibration block.
void cTolviFtEndDriver::ResetForCal() {
  sTolviGainEntry* e = Entry(0, SetOfPathState(GetPathState()));
  sTolviGainEntry none{};
  attenStep_ = 0;
  Program(0, e ? *e : none, kMidVernier, GetPathState(), false);
}

void cTolviFtEndDriver::LoadLinearityTable() {
  sTolviVertCal* v = Cal();
  if (!v || !hw_.setCorrectionTable) return;
  int16_t table[kCorrectionEntries];
  for (int32_t i = 0; i < kCorrectionEntries; ++i) {
    const double x = EvalPoly(v->linearity, 6, i);
    // Converting a NaN or an out-of-range double to int16_t is undefined, so the value is bounded
    // first.
    const double held = std::isfinite(x) ? std::clamp(x, kLinearityLeast, kLinearityMost) : 0.0;
    table[i] = static_cast<int16_t>(held);
  }
  hw_.setCorrectionTable(channel_, table, kCorrectionEntries);
}

// Fills the entries of one set for all attenuator and gain combinations; the linearity terms
// belong to both sets and are rewritten on each call.
void cTolviFtEndDriver::SetGainDefaults(int32_t set) {
  sTolviVertCal* v = Cal();
  if (!v) return;
  const int32_t peaking =
      hw_.pellow && hw_.pellow->GetRevision() == kPellowRevisionWithPeaking ? kSysPeakingRev2 : 0;
  for (int32_t a = 0; a < kTolviAttenSteps; ++a)
    for (int32_t g2 = 0; g2 < kTolviGainStages; ++g2)
      for (int32_t g3 = 0; g3 < kTolviGainStages; ++g3) {
        sTolviGainEntry& e = v->range[a][set & 1].gain[g2][g3];
        // Step 0 with both gain stages at 0 gives 7 + 2 + 1 = 10 dB, so the window runs from 0.5 V
        // over 12.5 dB, about 0.119 V, to 0.5 V over 7.5 dB, about 0.211 V.
        const double b = kGainAtAtten0 - kDbPerAttenStep * a + kGain2Db[g2] + kGain3Db[g3];
        const double lo = kWindowVolts / std::pow(10.0, (b + kWindowDb) / 20);
        const double hi = kWindowVolts / std::pow(10.0, (b - kWindowDb) / 20);
        const double slope = kVernierSpan / (hi - lo);
        e = {};
        e.rangeEq[0] = -(lo * slope);
        e.rangeEq[1] = slope;
        // The inverse of the range curve: the vernier's range from the window's bottom.
        e.invRangeEq[0] = lo;
        e.invRangeEq[1] = (hi - lo) / kVernierSpan;
        e.minRange = lo;
        e.maxRange = hi;
        e.sysPeaking = peaking;
      }
  for (int32_t k = 0; k < 6; ++k) v->linearity[k] = kLinearityDefault[k];
}

void cTolviFtEndDriver::AddScale(int32_t atten, int32_t gain2, int32_t gain3) {
  sTolviVertCal* v = Cal();
  if (!v) return;
  int32_t n = 0;
  while (n < kTolviScaleListSize - 1 && v->scalesToUse[n] != kEndOfList) ++n;
  // The last slot is kept for the end mark; a setting that finds the list full is ignored.
  if (n >= kTolviScaleListSize - 1) return;
  v->scalesToUse[n] = PackGainCode(atten, gain2, gain3);
  v->scalesToUse[n + 1] = kEndOfList;
}

void cTolviFtEndDriver::LoadScaleList(const char* path) {
  sTolviVertCal* v = Cal();
  if (!v) return;
  v->scalesToUse[0] = kEndOfList;
  const std::string host = path ? plat::vfs::ToHostPath(path) : std::string();
  std::FILE* f = host.empty() ? nullptr : plat::OpenRegularFile(host, "r");
  if (!f) {
    for (const auto& s : kDefaultLead) AddScale(s[0], s[1], s[2]);
    // Each pass adds a step and its neighbour with Gain3 at 1: (0,0,0), (1,0,1), then (1,0,0),
    // (2,0,1), up to (6,0,0), (7,0,1).
    for (int32_t a = 0; a <= kLastAttenPair; ++a) {
      AddScale(a, 0, 0);
      AddScale(a + 1, 0, 1);
    }
    AddScale(kTopAtten, 0, 0);
    CalLogPrintf("Loaded %d Scales to use", kDefaultScales);
    return;
  }
  constexpr int32_t kRoom = kTolviScaleListSize - 1;
  int32_t added = 0, dropped = 0;
  char line[kLineChars];
  bool rest = false;
  while (std::fgets(line, sizeof line, f)) {
    // The rest of a line too long for the buffer is no line of its own.
    const bool skip = rest;
    // Tested before the comment is cut off, because the cut would remove the newline too.
    rest = std::strchr(line, '\n') == nullptr;
    if (skip) continue;
    if (char* hash = std::strchr(line, '#')) *hash = '\0';
    int atten = 0, gain2 = 0, gain3 = 0;
    // Blank lines, comment lines and headings yield fewer than three numbers and are passed over.
    if (std::sscanf(line, "%d ,%d ,%d", &atten, &gain2, &gain3) != 3) continue;
    if (added >= kRoom) {
      ++dropped;
      continue;
    }
    AddScale(atten, gain2, gain3);
    ++added;
  }
  std::fclose(f);
  CalLogPrintf("Loaded %d Scales to use", added);
  if (dropped > 0) CalLogPrintf("%d Scales past the first %d dropped", dropped, kRoom);
}

// The mean is stored for clipped results too, but not for a failed one. Rounding comes before the
// limits, so 1.99999 becomes 2 and does not count as clipped.
int32_t cTolviFtEndDriver::MeasureMeanLevel(double* mean) {
  double m = 0;
  if (!hw_.acquireMean || !hw_.acquireMean(channel_, kMeanPoints, &m)) return 3;
  m = RoundDigits(m, kMeanDigits);
  if (mean) *mean = m;
  if (m < kClipLow) return 1;
  if (m > kClipHigh) return 2;
  return 0;
}

}  // namespace Tolvi
