#include "app/converter_service.h"

#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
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
  cOstrelCalMgr* cal = converters ? converters->GetCalMgr(chip) : nullptr;
  const int32_t routine =
      Velmar::g_pVelmarCalMgr ? Velmar::g_pVelmarCalMgr->GetOstrelCalLogIndex() : -1;
  const int32_t input = cal ? InputOf(*converters, cal) : -1;
  if (!cal || routine < 0 || input < 0) return false;
  PauseAcquisition();
  // The log calibrates the chosen input: the chip's own, or the answer would be another
  // converter's run read from this one's failure flag.
  const int32_t chosenInput = GetControlInt(kGroupCalibration, kCalSlot);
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
  SetControlValueById(kGroupCalibration, kCalSlot, chosenInput);
  UpdateControls(kNoForce, kLastUpdatedGroup);
  PressControlById(kGroupRunActions, kRunCtlRun);
  *passed = cal->GetFailed() == 0;
  if (!*passed) cal->SetDefaults(kPairDefaults, kFullDefaults);
  return true;
}
