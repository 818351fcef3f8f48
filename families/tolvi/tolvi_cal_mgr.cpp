#include "families/tolvi/tolvi_cal_mgr.h"

#include <cstdio>
#include <cstring>

#include "acquisition/nvram.h"
#include "calibration/cal_layout.h"
#include "calibration/cal_step.h"
#include "calibration/krn_cal_steps.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "families/tolvi/tolvi_cal_registry.h"
#include "families/tolvi/tolvi_calibrator_cals.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/tolvi/tolvi_ostrel_cal_steps.h"
#include "families/velmar/cal_clock_record.h"
#include "families/velmar/hs_cal_header.h"

namespace Tolvi {

int32_t g_TolviCalLoaded = 0;

namespace {

// The secondary trigger chip's defaults.
constexpr int32_t kOscTune = 8192;
constexpr double kSingleEdgeDelayRes = 2.3e-10;
constexpr int32_t kDurationSubOsc[2][2] = {{20, 5}, {30, 15}};
constexpr int32_t kClockAlignment[2][3] = {{6, 0, 0}, {6, 0, 0}};
constexpr int32_t kTermValues = kTolviChannels * kTolviAttenSteps;

}  // namespace

cTolviCalMgr::cTolviCalMgr(sTolviCalBlock* block, const sTolviCalHw& hw) : block_(block), hw_(hw) {
  SetCalBlock(block, kTolviCalBlockBytes, &block->status);
  SetExtraData(&g_TolviCalibratorRecord, kTolviCalRecordBytes);
  BuildCalLists();
  BuildLogEntries();
}

int32_t cTolviCalMgr::Validate(const void* data, int32_t length) {
  if (!data || length != static_cast<int32_t>(kTolviCalBlockBytes)) return 0;
  if (static_cast<const uint8_t*>(data)[offsetof(sFrameCalHeader, rev)] != kBlockRev) return 0;
  std::memcpy(block_, data, kTolviCalBlockBytes);
  g_TolviCalLoaded = 1;
  return 1;
}

// The steps of the family's run order that exist: the main list's front-end DAC and calibrator,
// the channel list's calibrator reference, duty cycle and rise time (each for all channels at the
// reference pass) among the converters' steps (per channel), then the secondary trigger chip's
// steps on a board that carries it. Service
// mode changes none of these.
void cTolviCalMgr::BuildCalLists() {
  constexpr int32_t kMainVerticalTrigger = kCalFlagMain | kCalFlagVertical | kCalFlagTrigger;
  AddMainCal(&TolviFEDACCal(), kMainVerticalTrigger);
  AddMainCal(&TolviCalibratorCalMain(), kMainVerticalTrigger);
  AddChannelCal(&TolviCalibratorCalRefSlot(), kCalFlagVertical, 1, 0);
  AddChannelCal(&Ostrel20VertCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&Ostrel40VertCal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&TolviCalDutyCycle(), kCalFlagVertical, 1, 0);
  AddChannelCal(&Ostrel20Cal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&Ostrel40Cal(), kCalFlagVertical, 0, 0);
  AddChannelCal(&TolviCalRisetimeCal(), kCalFlagVertical, 1, 0);
  if (g_InstrumentInfo.HasKrnTrigger())
    for (cCal* step : KrnStepsInRunOrder()) AddChannelCal(step, kCalFlagTrigger, 1, 0);
}

// The entries the calibration controls run on their own, of the steps that exist, in the
// family's order: all of the secondary trigger chip's steps in their run order, the converters'
// full calibration and slice test alone, and the vertical steps together.
void cTolviCalMgr::BuildCalGroups() {
  if (g_InstrumentInfo.HasKrnTrigger()) {
    const auto krn = KrnStepsInRunOrder();
    auto group = MakeCalGroup(kKrnGroupName, {});
    group->steps.assign(krn.begin(), krn.end());
    AddCalGroup(std::move(group));
  }
  ostrelCalLogIndex_ = AddLogEntry(&Ostrel20Cal());
  ostrelTestCalLogIndex_ = AddLogEntry(&OstrelTestCal());
  AddCalGroup(MakeCalGroup(kVerticalGroupName, {&Ostrel20Cal(), &Ostrel40Cal()}));
}

void cTolviCalMgr::BuildLogEntries() { BuildCalGroups(); }

void cTolviCalMgr::SetCalDefaults() {
  SetDefaultHeader(Velmar::HsCalHeaderDefaults(static_cast<int32_t>(kTolviCalBlockBytes),
                                                kBlockRev, kCalRevision));
  sKrnCal& k = block_->krn;
  k = {};
  k.osc1Tune = k.osc2Tune = kOscTune;
  k.singleEdgeDelayRes = kSingleEdgeDelayRes;
  std::memcpy(k.durationSubOscFactor, kDurationSubOsc, sizeof k.durationSubOscFactor);
  std::memcpy(k.clockAlignmentDelayFactor, kClockAlignment, sizeof k.clockAlignmentDelayFactor);
}

void cTolviCalMgr::SetStepDefaults() {
  if (hw_.setChannelDefaults)
    for (int32_t c = 0; c < kTolviChannels; ++c) hw_.setChannelDefaults(*block_, c);
  block_->interpGain = cTolviInterp::kDefaultGain;
  block_->hesitation = cTolviInterp::kDefaultHesitation;
  std::memset(&g_TolviCalibratorRecord, 0, sizeof g_TolviCalibratorRecord);
}

void cTolviCalMgr::Apply() {
  if (hw_.interp) hw_.interp->SetHesitation(block_->hesitation);
}

void cTolviCalMgr::BeginCal() {
  jitterFreeRestore_ = 1;
  if (hw_.setJitterFree) hw_.setJitterFree(0);
}

void cTolviCalMgr::EndCal() {
  jitterFreeRestore_ = 1;
  if (hw_.setJitterFree) hw_.setJitterFree(jitterFreeRestore_);
}

// The calibrator record block's fields first (the registry's second list), then the main block's
// in the order of its text dump; every byte of the main block is described once.
void cTolviCalMgr::DescribeCalBlock() {
  cCalLayout& layout = NewLayout();
  DescribeTolviRecordFields(layout, g_TolviCalibratorRecord);
  DescribeHeader();
  DescribeTolviLeadingFields(layout, *block_);
  DescribeTolviChannelAndTrailingFields(layout, *block_);
  DescribeCalStatus();
  if (!layout.CheckCoverage()) CalLogPrintf("Tolvi calibration block not wholly described");
}

void cTolviCalMgr::GetNvCalDate(sTimeStamp* out) {
  Velmar::sCalClockRecord r;
  *out = Velmar::ReadCalClockRecord(hw_.clockNvram, hw_.clockCheck, &r) ? r.date
                                                                         : kNeverCalibratedDate;
}

float cTolviCalMgr::GetNvCalTemperature() {
  Velmar::sCalClockRecord r;
  return Velmar::ReadCalClockRecord(hw_.clockNvram, hw_.clockCheck, &r)
             ? r.temperature
             : kNeverCalibratedTemperature;
}

void cTolviCalMgr::SaveClockRecord(int32_t dacValue) {
  Velmar::sCalClockRecord& r = block_->clock;
  GetCurrentDate(&r.date);
  r.temperature = GetCurrentTemperature();
  r.refClockDac = dacValue;
  if (g_CmdSwitches.serviceMode) Velmar::WriteCalClockRecord(hw_.clockNvram, hw_.clockCheck, r);
}

int32_t cTolviCalMgr::RestoreClockRecord() {
  Velmar::sCalClockRecord r;
  if (!Velmar::ReadCalClockRecord(hw_.clockNvram, hw_.clockCheck, &r)) return 0;
  block_->clock = r;
  return 1;
}

void cTolviCalMgr::SaveTermAdjust() {
  if (!hw_.termNvram || !hw_.termCheck) return;
  hw_.termNvram->Rewind();
  for (const sTolviChannelCal& c : block_->chan)
    hw_.termNvram->Write(c.vert.attenTermAdj, sizeof c.vert.attenTermAdj);
  hw_.termCheck->Write(
      Velmar::NvRecordCheckByte(hw_.termNvram->Checksum(kTermValues * sizeof(int32_t))));
}

int32_t cTolviCalMgr::RestoreTermAdjust() {
  if (!hw_.termNvram || !hw_.termCheck) return 0;
  int32_t values[kTolviChannels][kTolviAttenSteps];
  hw_.termNvram->Rewind();
  hw_.termNvram->Read(values, sizeof values);
  if (hw_.termCheck->Read() != Velmar::NvRecordCheckByte(hw_.termNvram->Checksum(sizeof values)))
    return 0;
  for (int32_t c = 0; c < kTolviChannels; ++c)
    std::memcpy(block_->chan[c].vert.attenTermAdj, values[c], sizeof values[c]);
  return 1;
}

void cTolviCalMgr::WriteCalIdLine() {
  int32_t rev[kTolviChannels] = {};
  for (int32_t c = 0; c < kTolviChannels; ++c) rev[c] = hw_.pellowRevision ? hw_.pellowRevision(c) : 0;
  std::snprintf(block_->header.label, sizeof block_->header.label,
                "%X : Fr %d : %d : %d : %d : %d", hw_.boardStatus ? hw_.boardStatus() : 0u,
                hw_.boardRevision, rev[0], rev[1], rev[2], rev[3]);
}

}  // namespace Tolvi
