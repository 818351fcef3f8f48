#include "families/kandor/kandor_cal_mgr.h"

#include <cstring>
#include <memory>

#include "calibration/cal_layout.h"
#include "calibration/krn_cal_steps.h"
#include "core/block_checksum.h"
#include "core/instrument_info.h"
#include "families/kandor/kandor_cal_registry.h"
#include "families/kandor/kandor_cal_values.h"

namespace Kandor {

namespace kandor_cal_mgr {

// The expected pass times in seconds: the main pass, each channel's reference and calibration
// passes (channels 1 and 3 are the converters' first inputs), the secondary pass.
constexpr int32_t kMainCalTime = 202;
constexpr int32_t kSlotRefTime[4] = {1145, 503, 1145, 503};
constexpr int32_t kSlotCalTime[4] = {1082, 440, 1082, 440};
constexpr int32_t kSecondaryCalTime = 2;
// The pipeline weights of a Sarrow slice, lowest first.
constexpr float kPipelineWeights[kSarrowWeights] = {3,   6,   12,  19,  30,  46,  69,
                                                    111, 184, 306, 506, 788, 1024};

}  // namespace kandor_cal_mgr

sKandorCalBlock& KandorCalBlock() {
  static sKandorCalBlock* block = new sKandorCalBlock();
  return *block;
}

void SetSarrowInputDefaults(sSarrowInputCal& input) {
  input = {};
  for (auto& slice : input.pipelineCoef)
    for (int32_t w = 0; w < kSarrowWeights; ++w) slice[w] = kandor_cal_mgr::kPipelineWeights[w];
}

cKandorCalMgr::cKandorCalMgr(sKandorCalBlock* block) : block_(block) {
  SetCalBlock(block, kKandorCalBlockBytes, &block->status);
  BuildCalLists();
  BuildLogEntries();
}

void cKandorCalMgr::BuildCalLists() {
  if (!g_InstrumentInfo.HasKrnTrigger()) return;
  for (cCal* step : KrnStepsInRunOrder()) AddChannelCal(step, kCalFlagTrigger, 1, 0);
}

void cKandorCalMgr::BuildCalGroups() {
  if (!g_InstrumentInfo.HasKrnTrigger()) return;
  sKrnSteps& k = KrnSteps();
  AddCalGroup(MakeCalGroup("KrnOscDur(All)", {&k.intOscVex, &k.extOscVex, &k.extOscKrn, &k.intOscKrn}));
  AddCalGroup(MakeCalGroup("Krn(All)", {&k.osc1, &k.osc2, &k.clockAlign, &k.digitalSkew, &k.sedRes,
                                        &k.intOscVex, &k.extOscVex, &k.extOscKrn, &k.intOscKrn}));
}

int32_t cKandorCalMgr::Validate(const void* data, int32_t length) {
  if (!data || length != static_cast<int32_t>(kKandorCalBlockBytes)) return 0;
  if (static_cast<const uint8_t*>(data)[offsetof(sFrameCalHeader, rev)] != kBlockRevision) return 0;
  std::memcpy(block_, data, kKandorCalBlockBytes);
  return 1;
}

void cKandorCalMgr::SetDefaultCalBlock() {
  using namespace kandor_cal_mgr;
  sCalHeaderDefaults d;
  d.nBytes = static_cast<int32_t>(kKandorCalBlockBytes);
  d.rev = kBlockRevision;
  d.swRev = kCalRevision;
  d.mainCalTime = kMainCalTime;
  for (int32_t i = 0; i < 4; ++i) {
    d.slotRefTime[i] = kSlotRefTime[i];
    d.slotCalTime[i] = kSlotCalTime[i];
  }
  d.secondaryCalTime = kSecondaryCalTime;
  SetDefaultHeader(d);
  sKandorCalBlock& b = *block_;
  b.calibratorDacCoefs[0] = kCalibratorDacOffset;
  b.calibratorDacCoefs[1] = kCalibratorDacGain;
  b.calibratorOffsetBwOff = static_cast<float>(kCalibratorDacOffset);
  b.calibratorOffsetBwOn = static_cast<float>(kCalibratorDacOffset);
  // The oscillators' tunes start at the built-in code until their calibration steps are listed
  // with defaults of their own: a tune of 0 would stop the trigger chips' oscillators.
  b.ltOscTune = kDefaultOscTune;
  b.krn.osc1Tune = kDefaultOscTune;
  b.krn.osc2Tune = kDefaultOscTune;
  // The converters' contexts load their inputs' blocks from every channel's record.
  for (sKandorChanAcqCal& chan : b.chan)
    for (sSarrowInputCal& input : chan.sarrow) SetSarrowInputDefaults(input);
  SetBlockChecksum(block_, &b.header.checkSum, kKandorCalBlockBytes);
}

void cKandorCalMgr::DescribeCalBlock() {
  cCalLayout& layout = NewLayout();
  DescribeHeader();
  DescribeKandorFields(layout, *block_);
  DescribeCalStatus();
}

}  // namespace Kandor
