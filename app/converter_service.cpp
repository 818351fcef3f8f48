#include "app/converter_service.h"

#include <iterator>

#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_step.h"
#include "core/run_state.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/memctl/quillon_util.h"
#include "settings/cal_controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_services.h"

namespace converter_service {

// The board register that holds the converters powered down (1) or lets them run (0).
constexpr int32_t kConverterPowerDownReg = 0xFFF8;
// The time each power-on step is given before the next.
constexpr double kPowerStepSeconds = 0.01;
constexpr int32_t kPoweredChip = 0;
constexpr int32_t kClockResumeMode = 0;
// The edge trigger the converters come back with: channel 1, rising, 0 V, auto, normal.
constexpr int32_t kPowerOnSource = 0, kPowerOnSlope = 1, kPowerOnSweep = 0;
constexpr int32_t kPowerOnSensitivity = 0;
constexpr float kPowerOnLevel = 0.0f;
constexpr int32_t kForceUpdate = 1, kNoForce = 0, kLastUpdatedGroup = 44;
// The calibration manager's SetDefaults(interleaved, full) after a failed calibration.
constexpr int32_t kPairDefaults = 1, kFullDefaults = 1;

// The calibration settings a converter calibration sets for its run.
constexpr int32_t kRunSettings[] = {kCalSlot,          kCalDiagnostics, kCalIndivResults,
                                    kCalStopOnFailure, kCalCount,       kCalToLog};

// The calibration's channel choices 0-3 name one input each.
constexpr int32_t kSingleInputSlots = 4;

// The input whose converter calibration manager is `cal` (the calibration log runs on the chosen
// input), or -1.
int32_t InputOf(const Velmar::cVelmarOstrelMgr& converters, const cOstrelCalMgr* cal) {
  for (int32_t input = 0; input < kSingleInputSlots; ++input)
    if (converters.GetCalMgrForChannel(input) == cal) return input;
  return -1;
}

Velmar::cVelmarOstrelMgr* Converters() {
  return Velmar::g_pVelmarHwObj ? Velmar::g_pVelmarHwObj->OstrelMgr() : nullptr;
}

void Settle() { g_ScopeTimerTable.Delay(kPowerStepSeconds); }

// The log entry that runs `step` alone, or -1.
int32_t LogEntryOf(const cCalMgr& mgr, const cCal* step) {
  for (int32_t i = 0; i < mgr.GetLogEntryCount(); ++i) {
    const sCalLogEntry* e = mgr.GetLogEntry(i);
    if (e && e->steps.size() == 1 && e->steps.front() == step) return i;
  }
  return -1;
}

// Runs, through their log entries on `input`, the channel list's vertical steps that come after
// `converterStep`, in list order; false at the first that does not pass.
bool RunVerticalStepsAfter(const cCalMgr& mgr, const cCal* converterStep, int32_t input) {
  bool after = false;
  for (const sCalListEntry& e : mgr.ChannelList()) {
    if (e.step == converterStep) {
      after = true;
      continue;
    }
    if (!after || (e.flags & kCalFlagVertical) == 0 || e.skip != 0 || e.allChannels != 0)
      continue;
    const int32_t index = LogEntryOf(mgr, e.step);
    if (index < 0) return false;
    SetControlValueById(kGroupCalibration, kCalToLog, index);
    UpdateControls(kNoForce, kLastUpdatedGroup);
    PressControlById(kGroupCalibration, kCalStartLog);
    if (e.step->GetChannelStatus(input) != kCalPassed) return false;
  }
  return after;
}

}  // namespace converter_service

bool PowerConverters(int32_t flag) {
  using namespace converter_service;
  Velmar::cVelmarHwObj* hw = Velmar::g_pVelmarHwObj;
  Velmar::cVelmarOstrelMgr* converters = Converters();
  if (!converters) return false;
  PauseAcquisition();
  cHwReg<unsigned int>* powerDown = hw->FindReg(kConverterPowerDownReg);
  if (flag == 0) {
    PressControlById(kGroupRunActions, kRunCtlStop);
    if (g_pQuillonUtil) g_pQuillonUtil->PauseAdcClocks();
    if (powerDown) powerDown->Write(1);
    return true;
  }
  if (powerDown) powerDown->Write(0);
  Settle();
  cOstrelChip* chip = converters->GetChip(kPoweredChip);
  Settle();
  if (chip) chip->ProgramAll();
  Settle();
  if (g_pQuillonUtil) g_pQuillonUtil->ResumeAdcClocks(kClockResumeMode);
  Settle();
  converters->PowerUpChips(kPoweredChip, cOstrelMgr::kBistAndPtest);
  Settle();
  hw->ApplyOstrelCal(kPoweredChip);
  Settle();
  SetEdgeTrigger(kPowerOnSource, kPowerOnSlope, kPowerOnLevel, kPowerOnSweep, kPowerOnSensitivity);
  UpdateControls(kForceUpdate, kLastUpdatedGroup);
  PressControlById(kGroupRunActions, kRunCtlRun);
  return true;
}

bool CalibrateConverter(int32_t chip, bool* passed) {
  using namespace converter_service;
  Velmar::cVelmarOstrelMgr* converters = Converters();
  Velmar::cVelmarCalMgr* calMgr = Velmar::g_pVelmarCalMgr;
  cOstrelCalMgr* cal = converters ? converters->GetCalMgr(chip) : nullptr;
  const int32_t routine = calMgr ? calMgr->GetOstrelCalLogIndex() : -1;
  const int32_t input = cal ? InputOf(*converters, cal) : -1;
  const sCalLogEntry* entry = calMgr ? calMgr->GetLogEntry(routine) : nullptr;
  if (!cal || !entry || entry->steps.empty() || input < 0) return false;
  PauseAcquisition();
  // The run's calibration settings are the user's again afterwards: a choice only the internal
  // mode offers (Diagnostics on) kept in the stored settings would be refused, with an error, at
  // the next start without it.
  int32_t kept[std::size(kRunSettings)];
  for (size_t i = 0; i < std::size(kRunSettings); ++i)
    kept[i] = GetControlInt(kGroupCalibration, kRunSettings[i]);
  // The log calibrates the chosen input: the chip's own, or the answer would be another
  // converter's run read from this one's failure flag.
  SetControlValueById(kGroupCalibration, kCalSlot, input);
  SetControlValueById(kGroupCalibration, kCalDiagnostics, 1);
  SetControlValueById(kGroupCalibration, kCalIndivResults, 1);
  SetControlValueById(kGroupCalibration, kCalDiagnostics, 1);
  SetControlValueById(kGroupCalibration, kCalStopOnFailure, 0);
  SetControlValueById(kGroupCalibration, kCalCount, 1);
  SetControlValueById(kGroupCalibration, kCalToLog, routine);
  SetControlValueById(kGroupCalibration, kCalIndivResults, 0);
  UpdateControls(kNoForce, kLastUpdatedGroup);
  PressControlById(kGroupCalibration, kCalStartLog);
  const bool converterPassed = cal->GetFailed() == 0;
  // The channel's vertical steps after the converter's rest on the gain it was calibrated to
  // (the converter's defaults give another): they follow it, or the stored calibration would
  // measure the channel with factors made for the converter as it was.
  const bool channelPassed =
      converterPassed && RunVerticalStepsAfter(*calMgr, entry->steps.back(), input);
  for (size_t i = 0; i < std::size(kRunSettings); ++i)
    SetControlValueById(kGroupCalibration, kRunSettings[i], kept[i]);
  UpdateControls(kNoForce, kLastUpdatedGroup);
  PressControlById(kGroupRunActions, kRunCtlRun);
  *passed = converterPassed && channelPassed;
  if (!converterPassed) cal->SetDefaults(kPairDefaults, kFullDefaults);
  return true;
}
