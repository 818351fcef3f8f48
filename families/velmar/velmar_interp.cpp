/*
 * Turns the interpolator's coarse and fine count registers into a time in seconds and drives the
 * hold and start lines that take a capture. Reading a count or time starts no capture, so one has
 * to be taken first. The gain, hesitation and path skews come from the calibration block behind
 * hw_, and a missing count register reads as 0. The trigger chip's test modes and the self-check
 * build on the same captures.
 */
#include "families/velmar/velmar_interp.h"

#include <algorithm>
#include <iterator>

#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_latch.h"
#include "trigger/trigger_latch.h"

namespace Velmar {

namespace {

constexpr int32_t kCoarseShift = 3, kCoarseCounts = 8;
constexpr double kCoarseSeconds = 1e-9;
constexpr uint32_t kFineBusy = 0x8000;

// A test mode's word changes: in word `word`, from[k] becomes to[k]; the first match only.
struct sModeChange {
  int32_t word;
  uint32_t from[2], to[2];
};
// Indexed directly by test type. Rows 0 and 1 hold word -1, which must never index the chip's
// words; the range test in SetTrigChipTestMode keeps them out.
constexpr sModeChange kModeChanges[] = {
    {-1, {}, {}},                   // 0: not a changing type
    {-1, {}, {}},                   // 1: sets word 3 (below)
    {1, {4, 8}, {2, 1}},            // 2
    {1, {1024, 2048}, {512, 256}},  // 3
    {0, {4, 8}, {2, 1}},            // 4
    {0, {1024, 2048}, {512, 256}},  // 5
    {1, {1, 2}, {8, 4}},            // 6
    {1, {256, 512}, {2048, 1024}},  // 7
    {0, {1, 2}, {8, 4}},            // 8
    {0, {256, 512}, {2048, 1024}},  // 9
};
constexpr int32_t kLastChangeType = 9;
constexpr uint32_t kType1Word3 = 129, kType10Word1 = 8, kType10Word3 = 24656, kOtherMask = 0xFFF;
// The fine read of the debug tools: its trigger-chip test mode and the first input's path.
constexpr int32_t kFineReadTestMode = 2, kFineReadPath = 1;

// The fine register's count: 14 bits, bit 13 the sign.
constexpr int32_t SignedFine(uint32_t word) { return InterpFineReading(word); }

}  // namespace

void cVelmarInterp::SetDefaults(sVelmarCalBlock& block) {
  block.interpGain = kDefaultGain;
  block.hesitation = kDefaultHesitation;
  for (auto& channel : block.trigPathSkew) std::fill(std::begin(channel), std::end(channel), 0.0);
  for (auto& channel : block.analogPathSkew) std::fill(std::begin(channel), std::end(channel), 0.0);
}

uint32_t cVelmarInterp::ReadFineCount() { return hw_.fine ? hw_.fine->Read() : 0; }
uint32_t cVelmarInterp::ReadCoarseCount() { return hw_.coarse ? hw_.coarse->Read() : 0; }

double cVelmarInterp::GetFineTime() {
  // The raw count is rotated by 3 within its cycle of 8: raw 4 gives 7 ns, raw 5 wraps to 0 ns,
  // raw 6 gives 1 ns.
  const uint32_t coarse = (ReadCoarseCount() + kCoarseShift) % kCoarseCounts;
  const int32_t fine = SignedFine(ReadFineCount());
  double t = coarse * kCoarseSeconds;
  // The fine count is signed, so it can move the time below the coarse step, even below zero.
  if (!coarseOnly_ && hw_.block) t += fine * hw_.block->interpGain;
  return t;
}

void cVelmarInterp::ApplyHesitation() {
  if (hw_.block) SetHesitation(hw_.block->hesitation);
}

// Changes the register and the remembered code, not the block, so ApplyHesitation brings the
// block's value back.
void cVelmarInterp::SetHesitation(int32_t code) {
  hesitation_ = code;
  if (hw_.hesitation) hw_.hesitation->Write(static_cast<unsigned int>(code));
}

void cVelmarInterp::Capture() {
  WriteLatch(hw_.hold, 1);
  WriteLatch(hw_.start, 0);
  WriteLatch(hw_.start, 1);
  WriteLatch(hw_.hold, 0);
}

// Returns 0 once the busy bit clears and 1 after kMaxPolls polls. Unlike Capture, it leaves hold
// and start high on either result; ClearCaptureBits lowers them.
int32_t cVelmarInterp::SingleAcquisition() {
  WriteLatch(hw_.hold, 1);
  WriteLatch(hw_.start, 0);
  WriteLatch(hw_.start, 1);
  for (int32_t poll = 0; poll < kMaxPolls; ++poll) {
    if (!(ReadFineCount() & kFineBusy)) return 0;
    g_ScopeTimerTable.Delay(kPollSeconds);
  }
  return 1;
}

double cVelmarInterp::GetChannelTimeOffset(int32_t channel, int32_t triggerSource,
                                           const int32_t scales[4]) const {
  if (overrideOn_) return overrideValue_;
  if (!hw_.block || channel < 0 || channel >= kVelmarChannels) return 0;
  const auto skew = [this, scales](int32_t c) -> double {
    return hw_.block->analogPathSkew[c][std::clamp(scales[c], 0, kVelmarScales - 1)];
  };
  const int32_t t = triggerSource < 0 ? 0 : triggerSource;
  if (t >= kVelmarChannels) return skew(channel);
  // When the channel is its own trigger source, the two analog skews cancel and only the trigger
  // path's skew remains.
  return skew(channel) - skew(t) + hw_.block->trigPathSkew[t][hystIndex_ & 1];
}

void cVelmarInterp::SetTrigChipTestMode(int32_t type) {
  uint32_t w[4];
  PrimaryTriggerChip().ReadBanks(w);
  if (type == 1) {
    w[3] = kType1Word3;
  } else if (type == 10) {
    w[1] = kType10Word1;
    w[3] = kType10Word3;
  } else if (type >= 2 && type <= kLastChangeType) {
    const sModeChange& c = kModeChanges[type];
    for (int32_t k = 0; k < 2; ++k)
      if (w[c.word] == c.from[k]) {
        w[c.word] = c.to[k];
        break;
      }
  } else {
    // Keeps the low 12 bits of word 3: 24656 from type 10 becomes 80, while 129 from type 1 is
    // unchanged.
    w[3] &= kOtherMask;
  }
  PrimaryTriggerChip().WriteBanks(w);
}

void cVelmarInterp::SetAuxRoute(int32_t on) { WriteLatch(hw_.auxRoute, on); }

void cVelmarInterp::ClearCaptureBits() {
  WriteLatch(hw_.hold, 0);
  WriteLatch(hw_.start, 0);
}

bool cVelmarInterp::CaptureFineCount(int32_t* fine) {
  // On a timeout the caller's value is left untouched.
  if (SingleAcquisition() != 0) return false;
  *fine = FineCount();
  return true;
}

int32_t cVelmarInterp::FineCount() { return SignedFine(ReadFineCount()); }

void cVelmarInterp::PrepareFineRead() {
  SetTrigChipTestMode(kFineReadTestMode);
  if (cVelmarChanDacs* dacs = g_pVelmarHwObj ? g_pVelmarHwObj->ChanDacs(0) : nullptr) {
    // Trigger path 1 past its comparator, its slope turned over: an edge the trigger takes.
    dacs->SetTrigBypass(kFineReadPath, 1);
    dacs->SetPositiveSlope(kFineReadPath, 0);
    dacs->SetPositiveSlope(kFineReadPath, 1);
  }
  Capture();
}

bool cVelmarInterp::CheckInterpolator() {
  double t[kCheckCaptures];
  for (double& x : t) {
    Capture();
    x = GetFineTime();
  }
  // std::unique drops only neighbouring equals, so the times must be sorted before distinct ones
  // can be counted.
  std::sort(std::begin(t), std::end(t));
  const auto distinct = std::unique(std::begin(t), std::end(t)) - std::begin(t);
  return distinct > kCheckMinDistinct;
}

}  // namespace Velmar
