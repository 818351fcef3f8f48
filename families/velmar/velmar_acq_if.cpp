#include "families/velmar/velmar_acq_if.h"

#include "calibration/self_cal.h"
#include "core/instrument_info.h"
#include "families/velmar/velmar_acq_hw_vars.h"
#include "families/velmar/velmar_hw_obj.h"

namespace Velmar {

namespace {
// The memory-controller chips of every Velmar board.
constexpr int32_t kBoardChips = 4;
// The sample interval in units of 50 ps, and the limits of the filter choice.
constexpr double kUnitsPerSecond = 2e10;
constexpr double kLimit1 = 4.001, kLimit2 = 2.001, kLimit3 = 1.001;
constexpr int32_t kCalRouteFor[3] = {1, 4, 2};
}  // namespace

int32_t CorrectionFilterForInterval(uint32_t modeAttribute, double interval) {
  if (!(modeAttribute & kCorrectionOn)) return 0;
  const double x = interval * kUnitsPerSecond;
  if (x > kLimit1) return 0;
  if (x > kLimit2) return 1;
  if (x > kLimit3) return 2;
  return 3;
}

void cVelmarAcqIF::Init() {
  // Without the board no chip is claimed: the no-hardware start must not reach for chips.
  if (g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent))
    for (int32_t chip = 0; chip < kBoardChips; ++chip) g_InstrumentInfo.SetHwPresent(chip);
  g_InstrumentInfo.SetSpareFlagB(1);
}

int32_t cVelmarAcqIF::GetMaxMemoryDepth() {
  cVelmarAcqHwVars vars;
  return vars.GetMaxDepth(0, 0, 1);
}

void cVelmarAcqIF::GetMemoryDepthTable(const int32_t** table, int32_t* count) {
  if (table) *table = cVelmarAcqHwVars::DepthTable();
  if (count) *count = cVelmarAcqHwVars::kDepthCount;
}

int32_t cVelmarAcqIF::GetFixedDigitalDepth() { return cVelmarAcqHwVars::kDigitalDepth; }

bool cVelmarAcqIF::IsValidPanelCode(uint32_t code) {
  return code <= 31 || (code >= 64 && code <= 255) || (code >= 512 && code <= 527);
}

void cVelmarAcqIF::EnableAcqInterrupts() {
  cAcqIF::EnableAcqInterrupts();
  if (g_pVelmarHwObj) g_pVelmarHwObj->SetControlBits(kControlInterrupts, true);
}

int32_t cVelmarAcqIF::RunPeriodicSelfCal(int32_t force) {
  // Without the board there is nothing to calibrate: success, and the timer stays off.
  if (!g_InstrumentInfo.IsHwPresent(0) || !g_pSelfCal) return 1;
  return g_pSelfCal->Rearm(force) ? 1 : 0;
}

void cVelmarAcqIF::SetCalSignalMode(int32_t mode) {
  const int32_t code = mode >= 0 && mode < 3 ? kCalRouteFor[mode] : 0;
  if (g_pVelmarHwObj) g_pVelmarHwObj->SetCalSignalRouting(code);
}

void cVelmarAcqIF::CalSignalOff() {
  if (g_pVelmarHwObj) g_pVelmarHwObj->SetCalSignalRouting(kCalRouteOff);
}

void cVelmarAcqIF::RestoreHardwareState() {
  if (g_pVelmarHwObj) g_pVelmarHwObj->RestoreHwState();
}

}  // namespace Velmar
