#include "families/tolvi/tolvi_front_end.h"

#include <cmath>

#include "acquisition/acq_neighbours.h"
#include "acquisition/dac.h"
#include "core/number_format.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/tolvi/tolvi_offset_driver.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "probes/probe_settings.h"
#include "trigger/model/trig_group.h"
#include "trigger/trig_driver.h"

namespace Tolvi {

namespace {

constexpr int32_t kCouplingDc = 0, kCouplingLfReject = 3;
constexpr int32_t kTypeFalling1 = 1, kTypeFalling4 = 4, kTypeAlternating = 5;
constexpr int32_t kRows = 7, kScaleRows = 10;

// {range threshold, offset minimum, offset maximum, resolution}.
constexpr sRangeEntry kOffsetLimits[kRows] = {
    {0.8f, -4.0f, 4.0f, 0.01f},         {0.4f, -2.2f, 2.2f, 0.001f},
    {0.16f, -0.24f, 0.24f, 0.0005f},    {0.08f, -0.12f, 0.12f, 0.0002f},
    {0.04f, -0.06f, 0.06f, 0.0002f},    {0.016f, -0.024f, 0.024f, 0.0002f},
    {0.0f, -0.012f, 0.012f, 0.00002f}};
constexpr sRangeEntry kScaleLimits[kScaleRows] = {
    {8.0f, -4.0f, 4.0f, 0.02f},         {4.0f, -4.0f, 4.0f, 0.01f},
    {1.6f, -1.6f, 1.6f, 0.005f},        {0.8f, -0.8f, 0.8f, 0.002f},
    {0.4f, -0.4f, 0.4f, 0.001f},        {0.16f, -0.16f, 0.16f, 0.0005f},
    {0.08f, -0.08f, 0.08f, 0.0002f},    {0.04f, -0.04f, 0.04f, 0.0002f},
    {0.016f, -0.016f, 0.016f, 0.0002f}, {0.0f, -0.008f, 0.008f, 0.00002f}};

}  // namespace

cTolviFrontEnd::cTolviFrontEnd(int32_t input, int32_t group, const sTolviChannelHw& hw,
                               const sTolviAuxTrigHw& aux)
    : cHSFrontEnd(input, group),
      hw_(hw),
      aux_(aux),
      gain_(std::make_unique<cTolviFtEndDriver>(input, hw)),
      offset_(std::make_unique<cTolviOffsetDriver>(input, hw, gain_.get())) {}

cTolviFrontEnd::~cTolviFrontEnd() {
  offset_.reset();
  gain_.reset();
}

void cTolviFrontEnd::InitTables() { SetRangeTables(kOffsetLimits, kRows, kScaleLimits, kScaleRows); }

void cTolviFrontEnd::SetTrigCoupling(int32_t coupling, int32_t /*source*/) {
  if (coupling == kCouplingDc) hysteresisOn_ = 1;
  if (coupling == kCouplingLfReject) hysteresisOn_ = 0;
}

void cTolviFrontEnd::RequestComparator(int32_t n, int32_t slope, float level, int32_t park) {
  comparators_[n & 1] = {slope, level, park};
}

void cTolviFrontEnd::ParkComparators() {
  RequestComparator(0, 1, 0.0f, 1);
  RequestComparator(1, 1, 0.0f, 1);
}

void cTolviFrontEnd::SetAuxLevel(int32_t slope, float level) {
  if (!aux_.block) return;
  const sLine& line = slope == 0 ? aux_.block->auxTrigLvlPos : aux_.block->auxTrigLvlNeg;
  const double code = std::trunc(EvalLine(line, level) + 0.5);
  // A level past either end of the DAC takes that end.
  const int32_t c = !(code > 0) ? 0 : code > kCodeMax ? kCodeMax : static_cast<int32_t>(code);
  if (aux_.dac) aux_.dac->WriteChannel(aux_.channel, c);
  if (aux_.writeSwitch) {
    aux_.writeSwitch(kSwitchAuxRoute, 0);
    if (hw_.boardRevision >= kBoardRevisionWithAuxLevel) aux_.writeSwitch(kSwitchAuxLevel, 1);
  }
}

void cTolviFrontEnd::SetTrigLevels(int32_t source, float level, int32_t type, float level2,
                                   int32_t useSecond) {
  for (int32_t c = 0; c < 4; ++c)
    if (!ActiveTrigSources().Test(c))
      if (auto* other = dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(c))) other->ParkComparators();
  int32_t slope = 1;
  if (type == kTypeFalling1 || type == kTypeFalling4) {
    slope = 0;
  } else if (type == kTypeAlternating) {
    g_AlternateTrigger.store(1);
    g_TrigSetupModes.secondMode.store(0);
  } else {
    g_AlternateTrigger.store(0);
  }
  type_ = type;
  source_ = source;
  int32_t secondSlope = 0;
  if (bypass_ && source >= 0 && source < 4) {
    slope = 0;
    cPellowChip* chip = hw_.pellow;
    secondSlope = chip && chip->GetRevision() < cPellowChip::kNewestRevision ? 1 : 0;
  }
  if (source == kTrigSourceExternal) {
    SetAuxLevel(slope, level);
    return;
  }
  if (source != input_) return;
  if (aux_.interp) aux_.interp->SetTriggerChannel(input_);
  RequestComparator(0, slope, level, 0);
  if (useSecond) RequestComparator(1, secondSlope, level2, 0);
  else if (type == kTypeAlternating) RequestComparator(1, 0, level, 0);
  else RequestComparator(1, slope, 0.0f, 1);
}

void cTolviFrontEnd::SetVerticalSpan(double span, int32_t samplingMode, int32_t /*flag*/) {
  span_ = span;
  samplingMode_ = samplingMode;
}

void cTolviFrontEnd::ApplyVertical() {
  if (!(span_ > 0)) return;
  SetRange(span_, samplingMode_);
  ApplyOffset();
}

void cTolviFrontEnd::SetRange(double range, int32_t mode) {
  const float factor = AttenuationFactor();
  if (!force_ && std::fabs(range - range_) < kSameRange &&
      std::fabs(static_cast<double>(factor) - GetGainFactor()) < kSameRange)
    return;
  SetGainFactor(factor);
  range_ = range;
  gain_->SetRange(range / factor, factor);
  decadeExponent_ = GetDecadeExponent(range * (mode == 1 ? kDecadeConstantMode1 : kDecadeConstant));
  force_ = 0;
  dirty_ = 1;
}

void cTolviFrontEnd::ApplyOffset() {
  SetProbeFactor(probeCal_.offset);
  dirty_ = 1;
  const double o = working_.offset;
  if (AcqLoopNeighbours().ProbeRangeMode(input_) == 0) {
    offset_->SetOffset(o);
  } else if (probeCal_.forceTable) {
    if (hw_.setProbeOffset) hw_.setProbeOffset(input_, 0.0f);
    offset_->SetOffset(o);
  } else {
    offset_->SetOffset(0.0);
    if (hw_.setProbeOffset)
      hw_.setProbeOffset(input_, static_cast<float>(GetProbeOffsetDacZero(input_) +
                                                    GetProbeOffsetDacGain(input_) * o));
  }
  if (hw_.setVerticalOffset) hw_.setVerticalOffset(input_);
  dirty_ = 0;
}

void cTolviFrontEnd::ResetFrontEndDac() {
  cAD5532Dac* dac = hw_.dac;
  if (!dac) return;
  dac->ResetCodeCache();
  for (int32_t c = 0; c < cAD5532Dac::kChannels; ++c) dac->WriteChannel(c, cTolviFtEndDriver::kMidVernier);
  dac->WriteOffset(hw_.block ? hw_.block->fedacOffset : 0);
  if (hw_.pellow) hw_.pellow->Force();
  force_ = 1;
}

}  // namespace Tolvi
