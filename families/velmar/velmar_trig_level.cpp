/*
 * Converts a trigger level in volts into comparator settings and writes them to the input's DACs
 * and latches. SetComparatorLevel takes scale and expansion from the gain driver, evaluates the
 * calibrated cubic from the block and hands a finished record to ProgramComparator, which keeps it
 * and does the writing. The calibration searches build their own records and enter at
 * ProgramComparator. Hysteresis mode and main-trigger flag are held in the driver, so they must be
 * set before the level that should use them.
 */
#include "families/velmar/velmar_trig_level.h"

#include <algorithm>
#include <cmath>

#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_latch.h"
#include "trigger/trigger_latch.h"

namespace Velmar {

namespace {

constexpr double kLevelCentre = 8192, kLevelSpan = 5344;
constexpr int32_t kDefaultHyst = 2048;
constexpr double kAuxOffset = 8192, kAuxGain = 810;
constexpr double kVelmarTrigLevelSettleSeconds = 50e-6;
// The bank codes of SelectComparator: comparator 1 and 0 of inputs 1/3 and of inputs 2/4.
constexpr uint32_t kSelectCodes[2][2] = {{4, 1}, {0x400, 0x100}};

}  // namespace

cVelmarTrigLvlDriver::cVelmarTrigLvlDriver(int32_t channel, const sVelmarChannelHw& hw,
                                           cVelmarFtEndDriver* gain)
    : channel_(channel), hw_(hw), gain_(gain) {}

void cVelmarTrigLvlDriver::SetLevelDefaults(sVelmarCalBlock& block, int32_t channel) {
  if (channel < 0 || channel >= kVelmarChannels) return;
  for (auto& comparator : block.trigLvl[channel].thresholdEq)
    for (int32_t s = 0; s < kVelmarScales; ++s)
      for (auto& hyst : comparator[s])
        for (auto& eq : hyst) {
          eq[0] = kLevelCentre;
          // Falls with rising volts: a 1.6 V range gives -3340 codes per volt, so 0.8 V lands on
          // 8192 - 2672 = 5520.
          eq[1] = -kLevelSpan / cVelmarFtEndDriver::GetNominalRange(s);
          eq[2] = eq[3] = 0;
        }
}

void cVelmarTrigLvlDriver::SetHystDefaults(sVelmarCalBlock& block, int32_t channel) {
  if (channel < 0 || channel >= kVelmarChannels) return;
  sVelmarTrigLvlChanCal& t = block.trigLvl[channel];
  for (int32_t c = 0; c < kVelmarComparators; ++c)
    t.hyst[c] = t.hyst10mV[c] = t.hyst20mV[c] = kDefaultHyst;
}

void cVelmarTrigLvlDriver::SetAuxDefaults(sVelmarCalBlock& block) {
  block.auxTrigLvlPos[0] = block.auxTrigLvlNeg[0] = kAuxOffset;
  block.auxTrigLvlPos[1] = block.auxTrigLvlNeg[1] = kAuxGain;
}

void cVelmarTrigLvlDriver::SetHystMode(int32_t mode) {
  hystMode_ = mode;
  if (hw_.interp) hw_.interp->SetHystIndex(mode);
}

void cVelmarTrigLvlDriver::SetComparatorLevel(int32_t comparator, int32_t slopeIndex, double level,
                                              int32_t off) {
  comparator &= 1;
  level_[comparator] = level;
  sVelmarComparator r;
  // The level stays held even when the comparator is off, so GetLevel can still return it.
  if (off) {
    r.levelCode = kOffLevelCode;
    return ProgramComparator(r, comparator);
  }
  r.on = 1;
  // The clamp keeps the scale inside the calibration tables; with no gain driver the entries of
  // scale 0 apply.
  const int32_t scale = gain_ ? std::clamp(gain_->GetScale(), 0, kVelmarScales - 1) : 0;
  const int32_t hyst = hystMode_ == 1 ? 1 : 0;
  r.hystBit = hyst;
  r.hystCode = kNoHystCode;
  // Starts out of range, so that without a calibration block the comparator ends at kOffLevelCode.
  double code = -1;
  if (hw_.block) {
    const sVelmarTrigLvlChanCal& t = hw_.block->trigLvl[channel_ & 3];
    if (hyst) {
      const int32_t* pair = scale == 0 ? t.hyst10mV : scale == 1 ? t.hyst20mV : t.hyst;
      r.hystCode = pair[comparator];
    }
    const double factor = gain_ ? gain_->GetExpansion() : 1.0;
    // The cubics are kept per nominal scale, so the expansion is divided out first: 0.4 V at a
    // factor of 2 is looked up as 0.2 V.
    const double x = level / (factor != 0 ? factor : 1.0);
    code = std::trunc(Cubic(t.thresholdEq[comparator][scale][hyst][slopeIndex & 1], x) + 0.5);
  }
  // A level the comparator cannot reach (or no number) parks it at the top code.
  r.levelCode = code >= 0 && code <= kOffLevelCode ? static_cast<int32_t>(code) : kOffLevelCode;
  r.mainBit = mainTrigger_;
  r.slopeBit = slopeIndex == 0 ? 1 : 0;
  ProgramComparator(r, comparator);
}

void cVelmarTrigLvlDriver::ProgramComparator(const sVelmarComparator& record, int32_t comparator) {
  comparator &= 1;
  // Stored before the writes, because the off branch below tests both records, this one included.
  comp_[comparator] = record;
  // Comparator 0 is trigger path 0 of the DAC block, comparator 1 path 1.
  cVelmarChanDacs* d = hw_.dacs;
  if (record.on) {
    if (d) {
      d->SetPositiveSlope(comparator, record.slopeBit);
      d->SetTrigBypass(comparator, record.mainBit);
      d->SetHysteresisOn(comparator, record.hystBit);
      d->SetSymmetricThresholds(comparator, record.levelCode);
      d->SetHysteresis(comparator, record.hystCode);
    }
    // The latches follow the driver's own flag, not the record's mainBit, which a calibration
    // record sets to 0 by itself.
    if (mainTrigger_) {
      WriteLatch(hw_.pathLatch, 1);
    } else {
      WriteLatch(hw_.mainTrigLatch, 0);
      WriteLatch(hw_.pathLatch, 0);
    }
  } else {
    // With both comparators off, both bypasses are cleared first; the block below then sets this
    // comparator's bypass again, so the order matters.
    if (!comp_[0].on && !comp_[1].on) {
      if (d) {
        d->SetTrigBypass(0, 0);
        d->SetTrigBypass(1, 0);
      }
      WriteLatch(hw_.pathLatch, 1);
    }
    if (d) {
      // The off state uses the fixed parked code; the record's levelCode is not written.
      d->SetSymmetricThresholds(comparator, kParkedLevelCode);
      d->SetTrigBypass(comparator, 1);
    }
  }
  g_ScopeTimerTable.Delay(kVelmarTrigLevelSettleSeconds);
}

int32_t cVelmarTrigLvlDriver::TriggerSeen() {
  return PrimaryTriggerChip().GetChipIF()->IsTriggerLatched();
}

void cVelmarTrigLvlDriver::ResetTrigger() { PrimaryTriggerChip().GetChipIF()->ClearTriggerLatch(); }

void cVelmarTrigLvlDriver::SelectComparator(int32_t comparator) {
  if (channel_ < 0 || channel_ > 3) return;
  uint32_t banks[4];
  PrimaryTriggerChip().ReadBanks(banks);
  // Third input (channel_ 2), comparator 1: code 4 goes to bank 0 and bank 1 is cleared. Banks 2
  // and 3 are written back as read.
  const uint32_t code = kSelectCodes[channel_ & 1][comparator == 1 ? 1 : 0];
  const int32_t cleared = channel_ < 2 ? 0 : 1;
  banks[cleared] = 0;
  banks[1 - cleared] = code;
  PrimaryTriggerChip().WriteBanks(banks);
}

}  // namespace Velmar
