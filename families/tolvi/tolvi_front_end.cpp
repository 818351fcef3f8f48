/*
 * Turns one input's range, offset and trigger settings into calls on its gain and offset drivers,
 * and prepares the input for calibration. Vertical settings are first stored and later applied,
 * range before offset, with a force flag that overrides the check for an unchanged range. Trigger
 * levels become comparator requests held in the object, except the external level, which goes
 * straight to a DAC. Trigger calls also reach the other inputs' front ends to park comparators
 * that are not in use, and the multimeter pointer is shared by all inputs.
 */
#include "families/tolvi/tolvi_front_end.h"

#include <cmath>

#include "acquisition/acq_neighbours.h"
#include "acquisition/dac.h"
#include "calibration/cal_prompts.h"
#include "calibration/test_instruments.h"
#include "core/number_format.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/tolvi/tolvi_offset_driver.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/pellow/pellow_chip.h"
#include "probes/probe_settings.h"
#include "settings/acquisition_settings.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/timebase.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"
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

// The multimeter's prompts and its serial port.
constexpr int32_t kConnectDmmPrompt = 264, kConnectDmmSerialPrompt = 265;
constexpr const char* kDmmAddress = "COM1";
// The calibration set-ups: the input as the Tolvi inputs have it (DC, 50 ohm: their only input),
// no probe; 60 ns across about the middle, 8 V full scale without offset, a rising edge at 0 V.
constexpr double kCalInput[5] = {1, 0, 1.0, 0, 0};
constexpr int32_t kMiddleReference = 1;
constexpr double kCalTimebase = 6e-8, kCalRange = 8.0;
constexpr int32_t kCalSlope = 1, kCalTriggerMode = 2;
constexpr int32_t kCalPoints = 131072, kCalAverages = 8, kCalCompletion = 100, kCalSampling = 1;
constexpr int32_t kAveraging20 = 1, kAveraging40 = 0;
constexpr double kRate20 = 20e9, kRate40 = 40e9;
constexpr int32_t kAllGroups = 44;
// The converters' modes: every input on its own converter; an even input paired with its
// neighbour's converter (mode 1), an odd one (mode 4).
constexpr int32_t kOwnConverters = 0, kPairEven = 1, kPairOdd = 4;

// The first two entries of kCalInput are replaced by the coupling and impedance now set on the
// channel, so only the last three take effect.
void SetUpCalInput(int32_t channel, const sSignalSet& shown) {
  SetChannelsDisplayed(shown, 1);
  double input[5] = {kCalInput[0], kCalInput[1], kCalInput[2], kCalInput[3], kCalInput[4]};
  input[0] = GetControlInt(ChannelGroup(channel), kChCoupling);
  input[1] = GetControlInt(ChannelGroup(channel), kChImpedance);
  SetChannelInput(channel, input);
  SetTimebaseState(kMiddleReference, kCalTimebase, 0);
  SetChannelScaleOffset(channel, kMiddleReference, kCalRange, 0);
  SetEdgeTrigger(channel, kCalSlope, 0.0, kCalTriggerMode, 0);
}

}  // namespace

c52807a* g_pTolviDmm = nullptr;

// Clearing the pointer lets the next ConnectDmm create and open the meter afresh.
void DeleteTolviDmm() {
  delete g_pTolviDmm;
  g_pTolviDmm = nullptr;
}

// The offset driver keeps company with the gain driver through a raw pointer, so gain_ must be
// built first. Members are initialised in the order the class declares them, so gain_ has to stay
// declared ahead of offset_.
cTolviFrontEnd::cTolviFrontEnd(int32_t input, int32_t group, const sTolviChannelHw& hw,
                               const sTolviAuxTrigHw& aux)
    : cHSFrontEnd(input, group),
      hw_(hw),
      aux_(aux),
      gain_(std::make_unique<cTolviFtEndDriver>(input, hw)),
      offset_(std::make_unique<cTolviOffsetDriver>(input, hw, gain_.get())) {}

cTolviFrontEnd::~cTolviFrontEnd() {
  // The offset driver was given the gain driver's pointer, so it goes first.
  offset_.reset();
  gain_.reset();
}

void cTolviFrontEnd::InitTables() { SetRangeTables(kOffsetLimits, kRows, kScaleLimits, kScaleRows); }

// Only these two couplings change the hysteresis flag; any other leaves the last choice in place.
void cTolviFrontEnd::SetTrigCoupling(int32_t coupling, int32_t /*source*/) {
  if (coupling == kCouplingDc) hysteresisOn_ = 1;
  if (coupling == kCouplingLfReject) hysteresisOn_ = 0;
}

void cTolviFrontEnd::RequestComparator(int32_t n, int32_t slope, float level, int32_t park) {
  // The mask keeps the index at 0 or 1.
  comparators_[n & 1] = {slope, level, park};
}

void cTolviFrontEnd::ParkComparators() {
  RequestComparator(0, 1, 0.0f, 1);
  RequestComparator(1, 1, 0.0f, 1);
}

void cTolviFrontEnd::SetAuxLevel(int32_t slope, float level) {
  // Without the calibration block there is no line to turn a level into a code, so the switches
  // are left alone too.
  if (!aux_.block) return;
  const sLine& line = slope == 0 ? aux_.block->auxTrigLvlPos : aux_.block->auxTrigLvlNeg;
  // Adding 0.5 before truncating rounds a positive code to the nearest: 8191.6 becomes 8192. A NaN
  // fails the test code > 0 below and ends as code 0.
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
  // Parks both comparators of each Tolvi input that is not an active trigger source. This happens
  // whatever the source of this call is, before the returns further down.
  for (int32_t c = 0; c < 4; ++c)
    if (!ActiveTrigSources().Test(c))
      if (auto* other = dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(c))) other->ParkComparators();
  int32_t slope = 1;
  // Types 1 and 4 use slope 0; the others, alternating included, start from slope 1.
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
  // With the mode flag set, the slope chosen above is overridden for channel sources. The second
  // comparator's slope then depends on the Pellow revision: 1 on chips older than the newest, 0 on
  // the newest or without a chip.
  if (bypass_ && source >= 0 && source < 4) {
    slope = 0;
    cPellowChip* chip = hw_.pellow;
    secondSlope = chip && chip->GetRevision() < cPellowChip::kNewestRevision ? 1 : 0;
  }
  // The external source has no comparator here, so the stored levels and requests of this input
  // stay as they were.
  if (source == kTrigSourceExternal) {
    SetAuxLevel(slope, level);
    return;
  }
  // Past this point only the front end of the source input changes its levels and comparators.
  if (source != input_) return;
  level1_ = level;
  level2_ = level2;
  if (aux_.interp) aux_.interp->SetTriggerChannel(input_);
  RequestComparator(0, slope, level, 0);
  // The second comparator has three uses: its own level when one is given, the first level again
  // with slope 0 for an alternating trigger, or parked.
  if (useSecond) RequestComparator(1, secondSlope, level2, 0);
  else if (type == kTypeAlternating) RequestComparator(1, 0, level, 0);
  else RequestComparator(1, slope, 0.0f, 1);
}

// Only stores the values; nothing reaches the drivers until ApplyVertical.
void cTolviFrontEnd::SetVerticalSpan(double span, int32_t samplingMode, int32_t /*flag*/) {
  span_ = span;
  samplingMode_ = samplingMode;
}

void cTolviFrontEnd::ApplyVertical() {
  // The span starts at 0, so nothing is applied before the first SetVerticalSpan. The negated test
  // also turns away NaN.
  if (!(span_ > 0)) return;
  SetRange(span_, samplingMode_);
  ApplyOffset();
}

void cTolviFrontEnd::SetRange(double range, int32_t mode) {
  const float factor = AttenuationFactor();
  // Skips the driver when both range and attenuation factor are within 1e-05 of the last ones. The
  // factor has to be compared too, because the same tip range with another probe needs another
  // input range.
  if (!force_ && std::fabs(range - range_) < kSameRange &&
      std::fabs(static_cast<double>(factor) - GetGainFactor()) < kSameRange)
    return;
  SetGainFactor(factor);
  range_ = range;
  // The driver works at the input, so the tip range is divided by the attenuation: 8 V at a factor
  // of 10 asks for 0.8 V.
  gain_->SetRange(range / factor, factor);
  decadeExponent_ = GetDecadeExponent(range * (mode == 1 ? kDecadeConstantMode1 : kDecadeConstant));
  // A forced update counts once; the next equal range is skipped again.
  force_ = 0;
  dirty_ = 1;
}

// Sends the offset to one place only. In range mode 0 it goes to the offset DAC; with forceTable
// it does too, and the probe's own offset is set to 0. Otherwise the DAC gets 0 and the probe
// carries it all, so the offset is not applied twice.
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
    // The probe's value is zero plus gain times offset: a zero of 0.1, a gain of 2 and an offset
    // of 0.5 give 1.1.
    if (hw_.setProbeOffset)
      hw_.setProbeOffset(input_, static_cast<float>(GetProbeOffsetDacZero(input_) +
                                                    GetProbeOffsetDacGain(input_) * o));
  }
  if (hw_.setVerticalOffset) hw_.setVerticalOffset(input_);
  dirty_ = 0;
}

void cTolviFrontEnd::ReapplyTriggerLevels() {
  if (!g_pTrigDriver) return;
  // The driver takes levels relative to the offset: a level of 1.5 V with a 0.5 V offset is sent
  // as 1.0 V.
  const float d1 = level1_ - working_.offset;
  const float d2 = level2_ - working_.offset;
  if (UsesDualTrigLevels(input_)) g_pTrigDriver->SetLevels(input_, d1, d2, 1);
  else g_pTrigDriver->SetLevels(input_, d1, 0.0f, 0);
}

int32_t cTolviFrontEnd::ConnectDmm() {
  int32_t answer = CalPrompt(kConnectDmmPrompt, input_, 1);
  if (g_pTolviDmm) return 0;
  g_pTolviDmm = new c52807a(kDmmAddress);
  if (g_pTolviDmm->Open()) {
    g_pTolviDmm->Reset();
    return 0;
  }
  // The serial prompt comes back after each failed open until the meter opens or an answer other
  // than 0 is given, and that answer is returned.
  do {
    if (answer != 0) return answer;
    answer = CalPrompt(kConnectDmmSerialPrompt, input_, 1);
  } while (!g_pTolviDmm->Open());
  if (answer == 0) g_pTolviDmm->Reset();
  return answer;
}

void cTolviFrontEnd::SetupCal(bool pair) {
  sSignalSet shown(kTrigSourceExternal);
  // The 20 GSa/s set-up shows all four channels, the 40 GSa/s one only this input; the external
  // source is in the set either way.
  for (int32_t c = 0; c < 4; ++c)
    if (!pair || c == input_) shown.Add(c);
  SetUpCalInput(input_, shown);
  SetAcquisitionState(kCalPoints, pair ? kAveraging40 : kAveraging20, kCalAverages,
                      kCalCompletion, kCalSampling, pair ? kRate40 : kRate20);
  UpdateControls(0, kAllGroups);
  if (hw_.ostrel) {
    // The interleave switch, and the converters' mode: each input on its own converter (not the
    // pairs of a 40 GSa/s set-up before), or this input's pair.
    hw_.ostrel->SetInputFlag(pair ? 1 : 0);
    // In a pair set-up input 2 is even and takes mode 1, while input 3 takes mode 4.
    hw_.ostrel->SetInputMode(!pair ? kOwnConverters : (input_ & 1) == 0 ? kPairEven : kPairOdd);
  }
  if (!pair) return;
  // Gives every Tolvi input the same 8 V range at factor 1. The calls go straight to the gain
  // drivers, so each front end's own range_ and gain factor do not change.
  for (int32_t c = 0; c < 4; ++c)
    if (auto* fe = dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(c)))
      fe->GetFtEndDriver()->SetRange(kCalRange, 1.0);
}

void cTolviFrontEnd::ResetFrontEndDac() {
  cAD5532Dac* dac = hw_.dac;
  if (!dac) return;
  dac->ResetCodeCache();
  for (int32_t c = 0; c < cAD5532Dac::kChannels; ++c) dac->WriteChannel(c, cTolviFtEndDriver::kMidVernier);
  // Without a calibration block the offset code is 0.
  dac->WriteOffset(hw_.block ? hw_.block->fedacOffset : 0);
  if (hw_.pellow) hw_.pellow->Force();
  // The mid-codes have overwritten what the drivers had set on this DAC, so the next SetRange must
  // reach the gain driver even when the range is unchanged.
  force_ = 1;
}

}  // namespace Tolvi
