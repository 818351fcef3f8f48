#include "families/velmar/velmar_front_end.h"

#include <atomic>
#include <cmath>

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "core/number_format.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_offset.h"
#include "families/velmar/velmar_trig_level.h"
#include "acquisition/acq_neighbours.h"
#include "probes/probe_settings.h"
#include "settings/channel_vertical.h"
#include "families/velmar/velmar_trigger.h"
#include "trigger/model/trig_group.h"
#include "trigger/trig_driver.h"

namespace Velmar {

namespace {

constexpr int32_t kVelmarFrontEndCouplingDc = 0, kCouplingLfReject = 3;
// Source setting words that use comparator path 0, and the one that also uses comparator 1.
constexpr int32_t kKindPath0A = 1, kKindPath0B = 4, kKindBoth = 5;
// The primary trigger chip's source setting that the framework notes when any source uses it.
constexpr int32_t kSourceSettingBoth = 5;
// A channel that is not a trigger source: both comparators off at level 0 on path 1.
constexpr int32_t kIdlePath = 1;
constexpr double kDecadeConstantMode1 = 0.0011276333, kDecadeConstant = 0.00056381663;
// The aux trigger level: channel 31 of the third chip.
constexpr int32_t kAuxLevelChannel = 31;
constexpr int32_t kFullCode = 0x3FFF;
constexpr int32_t kRows = 10;

// {scale threshold, minimum offset, maximum offset, resolution}.
constexpr sRangeEntry kTableA[kRows] = {
    {8.0f, -8.0f, 8.0f, 0.02f},         {4.0f, -6.0f, 6.0f, 0.01f},
    {1.6f, -2.4f, 2.4f, 0.005f},        {0.8f, -1.2f, 1.2f, 0.002f},
    {0.4f, -0.6f, 0.6f, 0.001f},        {0.16f, -0.24f, 0.24f, 0.0005f},
    {0.08f, -0.12f, 0.12f, 0.0002f},    {0.04f, -0.06f, 0.06f, 0.0002f},
    {0.016f, -0.024f, 0.024f, 0.0002f}, {0.0f, -0.012f, 0.012f, 2e-05f}};
constexpr sRangeEntry kTableB[kRows] = {
    {8.0f, -5.0f, 5.0f, 0.02f},         {4.0f, -5.0f, 5.0f, 0.01f},
    {1.6f, -2.4f, 2.4f, 0.005f},        {0.8f, -1.2f, 1.2f, 0.002f},
    {0.4f, -0.6f, 0.6f, 0.001f},        {0.16f, -0.24f, 0.24f, 0.0005f},
    {0.08f, -0.12f, 0.12f, 0.0002f},    {0.04f, -0.06f, 0.06f, 0.0002f},
    {0.016f, -0.024f, 0.024f, 0.0002f}, {0.0f, -0.012f, 0.012f, 2e-05f}};

}  // namespace

std::atomic<int32_t> g_BothComparators{0};

cVelmarFrontEnd::cVelmarFrontEnd(int32_t input, int32_t group, const sVelmarChannelHw& hw)
    : cHSFrontEnd(input, group),
      hw_(hw),
      gain_(std::make_unique<cVelmarFtEndDriver>(input, hw)),
      offset_(std::make_unique<cVelmarOffsetDriver>(input, hw, gain_.get())),
      trigLvl_(std::make_unique<cVelmarTrigLvlDriver>(input, hw, gain_.get())) {
  gain_->SetOffsetDriver(offset_.get());
  trigLvl_->SetOffsetDriver(offset_.get());
}

cVelmarFrontEnd::~cVelmarFrontEnd() {
  offset_.reset();
  gain_.reset();
  trigLvl_.reset();
}

void cVelmarFrontEnd::InitTables() { SetRangeTables(kTableA, kRows, kTableB, kRows); }

void cVelmarFrontEnd::SetTrigCoupling(int32_t coupling, int32_t /*source*/) {
  if (coupling == kVelmarFrontEndCouplingDc) trigLvl_->SetHystMode(1);
  if (coupling == kCouplingLfReject) trigLvl_->SetHystMode(0);
}

void cVelmarFrontEnd::SetTrigLevels(int32_t source, float level1, int32_t kind, float level2,
                                    int32_t dual) {
  // Channels that are not trigger sources stop triggering: both their comparators go off.
  bool settingBoth = false;
  auto* driver = dynamic_cast<cVelmarTrigDriver*>(g_pTrigDriver);
  for (int32_t c = 0; c < kVelmarChannels; ++c) {
    if (ActiveTrigSources().Test(c)) {
      settingBoth |= driver && driver->GetSourceSetting(c) == kSourceSettingBoth;
    } else if (auto* other = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(c))) {
      other->DisableComparators();
    }
  }
  g_BothComparators.store(settingBoth ? 1 : 0);
  int32_t path = kind == kKindPath0A || kind == kKindPath0B ? 0 : 1;
  if (kind == kKindBoth) g_TrigSetupModes.secondMode.store(0);
  if (mainTrigger_) path = 0;
  if (source == kTrigSourceExternal) {
    if (!hw_.block) return;
    const sPackedF64* line = path == 0 ? hw_.block->auxTrigLvlPos : hw_.block->auxTrigLvlNeg;
    const double code = std::trunc(level1 * line[1] + line[0] + 0.5);
    const int32_t c = code >= 0 && code <= kFullCode ? static_cast<int32_t>(code) : kFullCode;
    if (hw_.auxTrigDac) hw_.auxTrigDac->WriteChannel(kAuxLevelChannel, c);
    if (hw_.auxTrigLatch) hw_.auxTrigLatch->Write(1);
    return;
  }
  if (source != input_) return;
  // The input's own levels change while another source triggers: its comparators stay off.
  if (GetFrontEnd(input_) == this && !ActiveTrigSources().Test(input_)) {
    DisableComparators();
    return;
  }
  if (hw_.interp) hw_.interp->SetTriggerChannel(input_);
  levels_ = {true, path, level1, kind, level2, dual};
  ProgramComparators();
}

void cVelmarFrontEnd::ProgramComparators() {
  if (!levels_.held) return;
  comparatorsParked_ = false;
  // The comparators see the input after the offset: a level is programmed relative to the
  // offset the settings hold (one a test drives moves the input against the levels).
  const double offset = levelOffset_;
  const double level1 = levels_.level1 - offset, level2 = levels_.level2 - offset;
  trigLvl_->SetLevel1(levels_.path, level1, 0);
  if (levels_.dual) {
    trigLvl_->SetLevel2(levels_.path, level2, 0);
  } else if (levels_.kind == kKindBoth) {
    trigLvl_->SetLevel2(0, level1, 0);
  } else {
    trigLvl_->SetLevel2(levels_.path, 0.0, 1);
  }
}

void cVelmarFrontEnd::DisableComparators() {
  levels_.held = false;
  if (comparatorsParked_) return;
  trigLvl_->SetLevel1(kIdlePath, 0.0, 1);
  trigLvl_->SetLevel2(kIdlePath, 0.0, 1);
  comparatorsParked_ = true;
}

void cVelmarFrontEnd::SetVerticalSpan(double span, int32_t samplingMode, int32_t /*flag*/) {
  verticalSpan_ = span;
  samplingMode_ = samplingMode;
}

void cVelmarFrontEnd::ApplyVertical() {
  if (!(verticalSpan_ > 0)) return;
  gain_->SetInputMode(working_.impedance == kImpedance50Ohm ? cVelmarFtEndDriver::kInputMode50Ohm
                                                            : cVelmarFtEndDriver::kInputModeHighZ);
  SetScale(verticalSpan_, samplingMode_);
  SetOffset();
  if (hw_.setVerticalOffset) hw_.setVerticalOffset(input_);
}

void cVelmarFrontEnd::SetScale(double scale, int32_t mode) {
  const double g = AttenuationFactor();
  if (!forceUpdate_ && std::fabs(heldScale_ - scale) < kSameScale &&
      std::fabs(GetGainFactor() - g) < kSameScale)
    return;
  SetGainFactor(static_cast<float>(g));
  heldScale_ = scale;
  const double s = scale / g;
  gain_->SetRange(s, g);
  decadeExponent_ = GetDecadeExponent(s * (mode == 1 ? kDecadeConstantMode1 : kDecadeConstant) * g);
  forceUpdate_ = 0;
  update_ = 1;
}

void cVelmarFrontEnd::SetOffset() {
  update_ = 1;
  SetProbeFactor(probeCal_.offset);
  const double before = levelOffset_;
  const double o = working_.offset;
  if (AcqLoopNeighbours().ProbeRangeMode(input_) == 0) {
    levelOffset_ = o;
  } else if (probeCal_.forceTable) {
    // The probe's own offset stays at its zero; the scope offsets.
    SetProbeOffset(GetProbeOffsetDacZero(input_));
    levelOffset_ = o;
  } else {
    // The probe offsets the signal before the input.
    levelOffset_ = 0.0;
    SetProbeOffset(GetProbeOffsetDacZero(input_) + GetProbeOffsetDacGain(input_) * o);
  }
  offset_->SetOffset(levelOffset_);
  // The trigger levels stay where they are at the input when the offset moves.
  if (levelOffset_ != before) ProgramComparators();
  update_ = 0;
}

void cVelmarFrontEnd::SetProbeOffset(double value) {
  if (hw_.setProbeOffset) hw_.setProbeOffset(input_, static_cast<float>(value));
}

void cVelmarFrontEnd::SetMainTrigger(int32_t flag) {
  mainTrigger_ = flag;
  trigLvl_->SetMainTrigger(flag);
}

void cVelmarFrontEnd::ResetChannelDacs() {
  comparatorsParked_ = false;
  if (hw_.dacs) hw_.dacs->Reset(hw_.block ? hw_.block->vert[input_ & 3].fedacOffset : 0);
}

void cVelmarFrontEnd::ReapplyAll() {
  MarkForReprogram();  // the comparators too
  gain_->Reapply();
  offset_->ReapplyOffset();
  for (int32_t c = 0; c < 2; ++c) {
    const sVelmarComparator& r = trigLvl_->GetComparator(c);
    trigLvl_->SetComparatorLevel(c, r.slopeBit ? 0 : 1, trigLvl_->GetLevel(c), r.on ? 0 : 1);
  }
}

}  // namespace Velmar
