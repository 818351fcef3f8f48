/*
 * Lets other subsystems read the trigger setup as plain numbers and change it through the
 * controls. Writes find the control by group and id and set it; queries read the mode first, then
 * the sub-mode or type that decides which control holds the answer. Sources are numbered 0-3 for
 * the channels, 4-35 for the digital inputs and 36 for the external input, with 37 handled apart.
 * The level index functions translate between a source with its level role and the index of a
 * readout.
 */
#include "trigger/model/trig_services.h"

#include "core/instrument_info.h"
#include "display/text_win.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "signals/sample_rate_ladder.h"
#include "signals/sample_rates.h"
#include "trigger/model/trig_common.h"
#include "trigger/model/trig_group.h"

using namespace trig_detail;

namespace {

constexpr int32_t kTrigServicesChannelEdgeSlope = 16, kTrigServicesChannelLevel = 17,
                  kTrigServicesChannelSecondLevel = 20;
constexpr int32_t kTrigServicesDigitalSlope = 35;
constexpr double kSamplesPerBit = 200.0;

// The value travels untyped, so the pointer must address the type the control holds.
void Write(int32_t group, int32_t id, const void* value) {
  if (sControl* c = group == kGroupTrigger ? TrigControl(id) : FindControl(group, id))
    SetControlValue(value, c);
}
void WriteInt(int32_t group, int32_t id, int32_t v) { Write(group, id, &v); }
void WriteFloat(int32_t group, int32_t id, float v) { Write(group, id, &v); }

bool TrigServicesVelmarOrTolvi() {
  return g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel();
}

}  // namespace

void SetEdgeTrigger(int32_t source, int32_t slope, float level, int32_t sweep,
                    int32_t sensitivity) {
  WriteInt(kGroupTrigger, kTrigSweep, sweep);
  WriteInt(kGroupTrigger, kTrigSensitivity, sensitivity);
  // Holdoff goes back to its defaults, or to 0 where the control has none, so an earlier holdoff
  // does not carry over into the new edge trigger.
  if (sControl* kind = TrigControl(kTrigHoldoffKind)) {
    const int32_t v = kind->value->oneofn.defaultValue ? *kind->value->oneofn.defaultValue : 0;
    SetControlValue(&v, kind);
  }
  if (sControl* time = TrigControl(kTrigHoldoffTime)) {
    double v = 0;
    if (time->value->continuous.defaultValue)
      v = *static_cast<const double*>(time->value->continuous.defaultValue);
    SetControlValue(&v, time);
  }
  WriteInt(kGroupTrigger, kTrigMode, 0);
  WriteInt(kGroupTrigger, kTrigEdgeSource, source);
  if (source == 36) {
    WriteInt(kGroupTrigger, kTrigExtSlope, slope);
    WriteFloat(kGroupTrigger, kTrigExtLevel, level);
  } else if (source >= 0 && source <= 3) {
    WriteInt(ChannelGroup(source), kTrigServicesChannelEdgeSlope, slope);
    WriteFloat(ChannelGroup(source), kTrigServicesChannelLevel, level);
  } else if (source >= 4 && source <= 35) {
    WriteInt(kGroupDigital, kTrigServicesDigitalSlope, slope);
  }
}

void SetTriggerLevelControl(int32_t source, float level, int32_t first) {
  if (source == 36) {
    WriteFloat(kGroupTrigger, kTrigExtLevel, level);
  } else if (source >= 0 && source <= 3) {
    WriteFloat(ChannelGroup(source),
               first ? kTrigServicesChannelLevel : kTrigServicesChannelSecondLevel, level);
  }
}

// Violation type 3 is left out, whatever the source.
bool UsesDualTrigLevels(int32_t source) {
  return TrigInt(kTrigMode) == kAdvanced && TrigInt(kTrigAdvMode) == kViolation &&
         TrigInt(kTrigViolType) != 3 && source == TrigInt(kTrigViolSource);
}

// In the violation sub-mode the type decides: type 1 with mode 0 gives the setup/hold clock, with
// modes 1 and 2 the violation source. Sub-modes without a case, the pattern trigger among them,
// give -1.
int32_t GetCurrentTrigSource() {
  switch (TrigInt(kTrigMode)) {
    case kEdge: return TrigInt(kTrigEdgeSource);
    case kGlitch: return TrigInt(kTrigGlitchSource);
    case kAdvanced: break;
    default: return -1;
  }
  switch (TrigInt(kTrigAdvMode)) {
    case kState: return TrigInt(kTrigClockSource);
    case kDelay: return TrigInt(kTrigDelaySource);
    case kViolation: {
      const int32_t type = TrigInt(kTrigViolType);
      if (type == 1) {
        const int32_t mode = TrigInt(kTrigSetupHoldMode);
        if (mode == 0) return TrigInt(kTrigClockSourceSH);
        return mode == 1 || mode == 2 ? TrigInt(kTrigViolSource) : -1;
      }
      return type >= 0 && type <= 3 ? TrigInt(kTrigViolSource) : -1;
    }
    case kTv: return TrigInt(kTrigTvSource);
    case kSerial: return TrigInt(kTrigSerialSource);
    default: return -1;
  }
}

bool IsAdvancedTrigMode(int32_t subMode) {
  return TrigInt(kTrigMode) == kAdvanced && TrigInt(kTrigAdvMode) == subMode;
}

bool IsTrigEdgeAcCoupled() {
  const int32_t source = TrigInt(kTrigEdgeSource);
  const int32_t coupling = TrigInt(kTrigEdgeCoupling);
  return TrigInt(kTrigMode) == kEdge && source != 36 && source != 37 &&
         (coupling == 1 || coupling == 3);
}

int32_t GetTrigSubType() {
  if (TrigInt(kTrigMode) != kAdvanced) return 0;
  switch (TrigInt(kTrigAdvMode)) {
    case kDelay: return TrigInt(kTrigDelayBy);
    case kViolation: return TrigInt(kTrigViolType);
    case kTv: return TrigInt(kTrigTvStandard);
    default: return 0;
  }
}

int32_t GetTrigHysteresis(int32_t source) {
  const int32_t mode = TrigInt(kTrigMode);
  // Glitch and violation can override the stored sensitivity. On the two model families tested the
  // result is 0. Elsewhere it is 2 for glitch, and also for the violation source under type 1, or
  // type 0 with polarity 2. What remains falls through to the sensitivity control.
  if (mode == kGlitch) return TrigServicesVelmarOrTolvi() ? 0 : 2;
  if (mode == kAdvanced && TrigInt(kTrigAdvMode) == kViolation) {
    if (TrigServicesVelmarOrTolvi()) return 0;
    const int32_t type = TrigInt(kTrigViolType);
    if (source == TrigInt(kTrigViolSource) &&
        (type == 1 || (type == 0 && TrigInt(kTrigRuntPolarity) == 2)))
      return 2;
  }
  return TrigInt(kTrigSensitivity);
}

int32_t GetLevelIndexRole(int32_t index) {
  if ((index >= 0 && index <= 3) || (index >= 12 && index <= 14)) return 0;
  if (index >= 4 && index <= 7) return 2;
  return 1;
}

// Indexes 0-11 are three blocks of four channels, so the remainder names the channel: 2, 6 and 10
// all mean source 2.
int32_t GetLevelIndexSource(int32_t index) {
  if (index == 12) return 36;
  if (index == 13) return 37;
  if (index == 14) return TrigInt(kTrigDigitalLevelSource);
  return index % 4;
}

// The digital sources share index 14, so going back through GetLevelIndexSource yields the one
// held in kTrigDigitalLevelSource, not necessarily the source passed in. Source 2 gives 2, 6 or 10
// for roles 0, 2 and 1.
int32_t GetLevelIndex(int32_t source, int32_t role) {
  if (source >= 4 && source <= 35) return 14;
  if (source == 36) return 12;
  if (source == 37 || source < 0) return 13;
  if (role == 1) return source + 8;
  if (role == 2) return source + 4;
  return source;
}

void SetTrigSerialEnable(int32_t value) { WriteInt(kGroupTrigger, kTrigSerialEnable, value); }

float GetSerialSampleRate() {
  const double bit = TrigDouble(kTrigSerialBitTime);
  const cAcqSmplRate* rates = CurrentRateTable();
  // The negated test also refuses a NaN bit time. A bit time of 1 microsecond asks for 200 / 1e-6,
  // or 2e8 samples per second.
  if (!(bit > 0) || !rates) return 0;
  return RateLadderAt(rates->FindRate(kSamplesPerBit / bit, kRateAbove));
}

void HideDiagTextPanel() {
  if (g_pDiagTextPanel) HideTextWin(g_pDiagTextPanel);
}
