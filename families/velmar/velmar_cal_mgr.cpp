/*
 * Looks after the family's calibration block in memory and its links to the hardware. The
 * constructor hands the block to the base manager and builds the step and log lists from the board
 * revision and id, so the sVelmarCalHw must be filled in beforehand. Validate or the default
 * setters then fill the block, and Apply carries its clock and oscillator codes to the DACs and
 * tells the Ostrel chips to take their data. The clock record also lives in NVRAM, from where it
 * can be put back into the block when no stored block is used.
 */
#include "families/velmar/velmar_cal_mgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acquisition/dac.h"
#include "acquisition/nvram.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/time_stamp.h"
#include "settings/control_db.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "calibration/cal_layout.h"
#include "families/velmar/hs_cal_header.h"
#include "families/velmar/velmar_cal_registry.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_trig_level_cal_steps.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_calibrator_cals.h"
#include "families/velmar/velmar_clock_cal.h"
#include "families/velmar/velmar_fedac_cal.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_ltrig_cals.h"
#include "families/velmar/velmar_offset.h"
#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "families/velmar/velmar_ostrel_cal_steps.h"
#include "families/velmar/velmar_pulse_cals.h"
#include "families/velmar/velmar_trig_level.h"
#include "families/velmar/velmar_vex_delay_cals.h"

namespace Velmar {

std::atomic<int32_t> g_VelmarCalLoaded{0};

namespace {

// The timebase control that follows the calibration bracket, and the update pass's last group.
constexpr int32_t kTimebaseCalControl = 19;
constexpr int32_t kAllControlGroups = 44;
constexpr int32_t kOscTune = 12368, kDlyLogical = 0, kClkSel = 1, kDlySel = 7;
// The steps of the converter-era boards come in with this acquisition board revision.
constexpr int32_t kConverterBoardRevision = 3;
// The primary trigger chip's timer steps come in with this one.
constexpr int32_t kVexTimerBoardRevision = 4;
// The time-scale error: its drift a year, what a calibration and the factory's values add, and
// what a board never calibrated is held to.
constexpr double kPpmPerYear = 0.5, kCalibratedPpm = 0.1, kFactoryPpm = 0.5;
// 31,536,000 seconds, kept as a double so that part years count in the division.
constexpr double kSecondsPerYear = 3600.0 * 24 * 365;
constexpr const char* kNeverCalibratedError = "10 ppm";

}  // namespace

cVelmarCalMgr::cVelmarCalMgr(sVelmarCalBlock* block, const sVelmarCalHw& hw)
    : block_(block), hw_(hw) {
  // The block must outlive the manager, which keeps only the pointer. hw_ is already copied at
  // this point, and the list building below depends on it.
  SetCalBlock(block, kVelmarCalBlockBytes, &block->status);
  SetAbortStep(&EndSlotCal());
  BuildCalLists();
  BuildLogEntries();
}

// The order of the calls is the run order. Boards below revision 3 get neither the converter steps
// nor the trigger timer steps, revision 3 gets only the converter steps, and revision 4 and up get
// both; the Ostrel vertical and peaking steps have their own tests.
void cVelmarCalMgr::BuildCalLists() {
  AddMainCal(&InitMainFrameCal(), kCalFlagMain);
  AddMainCal(&VelmarFEDACCal(), kCalFlagMain | kCalFlagVertical | kCalFlagTrigger);
  AddMainCal(&TimeBaseHesitationCal(), kCalFlagMain | kCalFlagTrigger);
  AddMainCal(&VelmarNullOffsetCal(), kCalFlagMain | kCalFlagVertical | kCalFlagTrigger);
  AddMainCal(&VelmarCalibratorCalMain(), kCalFlagMain | kCalFlagVertical | kCalFlagTrigger);
  AddChannelCal(&InitSlotCal(), kCalFlagMain, 0, 0);
  AddChannelCal(&ConnectCalSignal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&VelmarCalibratorCalRefSlot(), kCalFlagVertical, 1, 0);
  AddChannelCal(&TestCalConnection(), kCalFlagVertical, 1, 0);
  if (ListsOstrelVertCal(hw_.boardRevision)) AddChannelCal(&OstrelVertCal(), kCalFlagVertical, 0, 0);
  if (hw_.boardRevision >= kConverterBoardRevision) {
    AddChannelCal(&TimeBaseClockCal(), kCalFlagVertical, 1, 0);
    AddChannelCal(&VelmarCalDutyCycle(), kCalFlagVertical, 1, 0);
  }
  if (ListsOstrelPeakingCal(hw_.boardRevision, hw_.boardId))
    AddChannelCal(&OstrelPeakingCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&OstrelCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&VelmarGainLimitsCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&VelmarGainCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&VelmarOffsetCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&VelmarLinearityCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&VelmarHystCal(), kCalFlagTrigger, 0, 0);
  AddChannelCal(&VelmarTrigLvlCal(), kCalFlagTrigger, 0, 0);
  AddChannelCal(&VelmarCalRisetimeCal(), kCalFlagMain, 1, 0);
  AddChannelCal(&TimebaseGainCal(), kCalFlagTrigger, 1, 0);
  AddChannelCal(&AnalogPathSkewCal(), kCalFlagTrigger, 0, 0);
  AddChannelCal(&TrigPathSkewCal(), kCalFlagTrigger, 0, 0);
  // The trigger timing steps: on boards with the primary chip's timers "Vex Delay" first and
  // "Vex. Thresh Delay" last, the logic trigger's oscillator, delay, duration and time-out between.
  const bool vexTimers = hw_.boardRevision >= kVexTimerBoardRevision;
  if (vexTimers) AddChannelCal(&MainTrigDelayCal(), kCalFlagTrigger, 1, 0);
  AddChannelCal(&LogicOscCal(), kCalFlagTrigger, 1, 0);
  AddChannelCal(&LogicDlyCal(), kCalFlagTrigger, 1, 0);
  AddChannelCal(&LogicDurCal(), kCalFlagTrigger, 1, 0);
  AddChannelCal(&TimeoutDurCal(), kCalFlagTrigger, 1, 0);
  if (vexTimers) AddChannelCal(&MainTrigThreshDelayCal(), kCalFlagTrigger, 1, 0);
  // Also registered as the abort step by the constructor, so it has to be able to close a slot
  // whose earlier steps did not all run.
  AddChannelCal(&EndSlotCal(), kCalFlagMain, 0, 0);
  AddSecondaryCal(&InitSecondaryCal(), kCalFlagExternal);
  AddSecondaryCal(&ConnectCalSignalToAuxTrig(), kCalFlagExternal);
  AddSecondaryCal(&VelmarAuxTrigCal(), kCalFlagExternal);
  AddSecondaryCal(&EnableOvlCal(), kCalFlagExternal);
}

void cVelmarCalMgr::BeforeDebugRun(int32_t /*entryIndex*/) { HoldSlotState(); }

// HoldSlotState is called once for the whole run, but the state comes back channel by channel,
// whichever entry was run.
void cVelmarCalMgr::AfterDebugRun(int32_t /*entryIndex*/) {
  for (int32_t c = 0; c < kVelmarChannels; ++c) RestoreSlotState(c);
}

void cVelmarCalMgr::BuildLogEntries() {
  // The kept indexes replace the -1 that the getters would return before this has run.
  ostrelCalLogIndex_ = AddLogEntry(&OstrelCal());
  ostrelTestCalLogIndex_ = AddLogEntry(&OstrelTestCal());
  AddLogEntry(&OstrelSliceCal());
}

void cVelmarCalMgr::SetCalValueSource(int32_t value) {
  valueSource_ = value;
  // The control is set before the update pass, so the pass already works with the new value.
  SetControlValueById(kGroupTimebase, kTimebaseCalControl, value);
  UpdateControls(0, kAllControlGroups);
}

void cVelmarCalMgr::DescribeCalBlock() {
  // The new layout has to exist before the three calls below add to it. Their order, header,
  // family fields, status, is the order of the entries.
  cCalLayout& layout = NewLayout();
  DescribeHeader();
  DescribeVelmarFields(layout, *block_);
  DescribeCalStatus();
}

// A block is taken whole or not at all: the length must match exactly and the byte at the offset
// of `rev` must be 0. A refused block leaves both block_ and the loaded flag as they were.
int32_t cVelmarCalMgr::Validate(const void* data, int32_t length) {
  if (!data || length != static_cast<int32_t>(kVelmarCalBlockBytes)) return 0;
  if (static_cast<const uint8_t*>(data)[offsetof(sFrameCalHeader, rev)] != 0) return 0;
  std::memcpy(block_, data, kVelmarCalBlockBytes);
  // Set after the copy, so a thread that sees 1 in the atomic also sees the copied block.
  g_VelmarCalLoaded = 1;
  return 1;
}

void cVelmarCalMgr::SetCalDefaults() {
  SetDefaultHeader(HsCalHeaderDefaults(static_cast<int32_t>(kVelmarCalBlockBytes), 0, kCalRevision));
  sVelmarCalBlock& b = *block_;
  b.ltOscTune = kOscTune;
  // The three logic trigger timings, pattern duration, time delay and time-out, start from the
  // same three values.
  b.ltPatDurDlyLogical = b.ltTimDlyDlyLogical = b.ltTimeoutPatDurDlyLogical = kDlyLogical;
  b.ltPatDurClkSel = b.ltTimDlyClkSel = b.ltTimeoutPatDurClkSel = kClkSel;
  b.ltPatDurDlySel = b.ltTimDlyDlySel = b.ltTimeoutPatDurDlySel = kDlySel;
}

// Each driver fills its own fields of the block, channel by channel first and then the parts that
// all channels share. SetFamilyDefaults calls this after SetCalDefaults.
void cVelmarCalMgr::SetStepDefaults() {
  sVelmarCalBlock& b = *block_;
  for (int32_t c = 0; c < kVelmarChannels; ++c) {
    cVelmarFEDACCal::SetChannelDefaults(b.vert[c]);
    cVelmarFtEndDriver::SetChannelDefaults(b, c, hw_.boardRevision);
    cVelmarOffsetDriver::SetNullDefault(b, c);
    cVelmarOffsetDriver::SetScaleDefaults(b, c);
    cVelmarTrigLvlDriver::SetLevelDefaults(b, c);
    cVelmarTrigLvlDriver::SetHystDefaults(b, c);
    // No stored block gave the chips' timing: it takes its defaults too.
    cVelmarOstrelCalMgr::SetCalDefaults(b.vert[c], true);
  }
  cVelmarTrigLvlDriver::SetAuxDefaults(b);
  cVelmarInterp::SetDefaults(b);
  cVelmarCalibrator::SetCalibratorDefaults(b);
  cVelmarCalibrator::SetPulseDefaults(b);
  // The clock keeps a valid NVRAM record: it is the instrument's own, not the block's.
  if (!LoadCalClockFromNvram()) {
    // Reached only when the NVRAM record is not valid; a valid one has already been copied into
    // b.clock by the call in the condition. With this date TimeScaleErrorText gives its fixed text
    // instead of a computed figure.
    b.clock.date = kNeverCalibratedDate;
    b.clock.temperature = kNeverCalibratedTemperature;
    b.clock.refClockDac = kDefaultRefClockDac;
  }
}

// Each hardware link is optional, and one that is not set is skipped. The test on applyOstrelCal
// matters as well, because calling an empty std::function throws.
void cVelmarCalMgr::Apply() {
  if (hw_.interp) hw_.interp->ApplyHesitation();
  if (hw_.refClockDac) hw_.refClockDac->Write(block_->clock.refClockDac);
  if (hw_.applyOstrelCal)
    for (int32_t chip = 0; chip < kVelmarChannels; ++chip) hw_.applyOstrelCal(chip);
  if (hw_.oscTuneDac) hw_.oscTuneDac->Write(block_->ltOscTune);
}

bool cVelmarCalMgr::ReadNvClock(sCalClockRecord* out) {
  return ReadCalClockRecord(hw_.clockNvram, hw_.clockCheck, out);
}

sTimeStamp cVelmarCalMgr::ReadNvCalDate() {
  sCalClockRecord r;
  return ReadNvClock(&r) ? r.date : kNeverCalibratedDate;
}

float cVelmarCalMgr::ReadNvCalTemperature() {
  sCalClockRecord r;
  return ReadNvClock(&r) ? r.temperature : kNeverCalibratedTemperature;
}

// The block's record is completed first and then written to NVRAM as it stands, so in service mode
// both hold the same values. Outside service mode NVRAM keeps its older record, and
// FactoryTimeScaleError goes on counting from that older date.
void cVelmarCalMgr::StoreCalClock(int32_t refClockDac) {
  sCalClockRecord& r = block_->clock;
  GetCurrentDate(&r.date);
  r.temperature = GetCurrentTemperature();
  r.refClockDac = refClockDac;
  if (g_CmdSwitches.serviceMode) WriteCalClockRecord(hw_.clockNvram, hw_.clockCheck, r);
}

int32_t cVelmarCalMgr::LoadCalClockFromNvram() {
  // Read into a local record, so a failed check cannot leave the block's clock half changed.
  sCalClockRecord r;
  if (!ReadNvClock(&r)) return 0;
  block_->clock = r;
  return 1;
}

std::string cVelmarCalMgr::ExistingTimeScaleError(const sTimeStamp& now) const {
  return TimeScaleErrorText(block_->clock.date, now, kCalibratedPpm);
}

std::string cVelmarCalMgr::FactoryTimeScaleError(const sTimeStamp& now) {
  return TimeScaleErrorText(ReadNvCalDate(), now, kFactoryPpm);
}

std::string TimeScaleErrorText(const sTimeStamp& date, const sTimeStamp& now, double baselinePpm) {
  const int64_t calibrated = TimeStampToSeconds(date);
  // Tested before any arithmetic, since the never-calibrated date is a marker and an age worked
  // out from it would mean nothing.
  if (calibrated == TimeStampToSeconds(kNeverCalibratedDate)) return kNeverCalibratedError;
  // A date later than the clock (the clock set back) counts as calibrated now.
  const double years =
      static_cast<double>(std::max<int64_t>(TimeStampToSeconds(now) - calibrated, 0)) /
      kSecondsPerYear;
  char text[32];
  // Two years after calibration, the factors in use give 0.5 * 2 + 0.1, "1.1 ppm", and the
  // factory's give 0.5 * 2 + 0.5, "1.5 ppm". A date in the future counts as zero years and leaves
  // just the baseline.
  std::snprintf(text, sizeof text, "%3.1f ppm", kPpmPerYear * years + baselinePpm);
  return text;
}

}  // namespace Velmar
