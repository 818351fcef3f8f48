// The timebase interpolator's calibration steps.
#include <algorithm>
#include <cmath>

#include "acquisition/acq_cycles.h"
#include "acquisition/calibrator.h"
#include "calibration/cal_step.h"
#include "core/busy_notice.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "settings/autoscale.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/measure_setup.h"

namespace Velmar {

namespace velmar_interp_cals {

constexpr int32_t kHesitationCodes = 256;
constexpr int32_t kCoarseCaptures = 20;
constexpr int32_t kFinePasses = 8;
constexpr int32_t kFineReach = 15;
constexpr int32_t kFineCaptures = 200;
// A fine pass that finds no negative mean answers this code.
constexpr int32_t kNoFineCode = 4095;
// The hesitation set-up: the auxiliary trigger input, rising, at 0 V; the calibrator's pulse.
constexpr int32_t kAuxTriggerInput = 36;
constexpr int32_t kRisingSlope = 0;
constexpr int32_t kHesitationCalibratorMode = 10;
constexpr int32_t kAllGroups = 44;
constexpr int32_t kAcquisitionCalPress = 43;

// The code of the most negative mean of `captures` fine counts over [first, last]; false when a
// capture failed. `*best` keeps `none` when no mean is negative.
bool MostNegativeMean(const std::function<bool(int32_t, int32_t*)>& acquire, int32_t first,
                      int32_t last, int32_t captures, int32_t none, int32_t* best) {
  double lowest = 0.0;
  *best = none;
  for (int32_t code = first; code <= last; ++code) {
    double sum = 0.0;
    for (int32_t i = 0; i < captures; ++i) {
      int32_t fine = 0;
      if (!acquire(code, &fine)) return false;
      sum += fine;
    }
    const double mean = sum / captures;
    if (mean < lowest) {
      lowest = mean;
      *best = code;
    }
  }
  return true;
}

cVelmarInterp* Interp() { return g_pVelmarHwObj ? g_pVelmarHwObj->Interp() : nullptr; }

// Every setting back to its default after the scan but the preferences, the display and the
// calibration's own controls; the analyzer starts afresh.
void ResetSettingsAfterScan() {
  ClearAnalysisSetup(0);
  PressControlById(kGroupAcquisition, kAcquisitionCalPress);
  {
    sBusyNotice busy;
    for (int32_t g = 0; g < kAllGroups; ++g)
      if (g != kGroupPreferences && g != kGroupDisplay && g != kGroupCalibration)
        ResetGroupDefaults(g, 0);
  }
  UpdateControls(0, kAllGroups);
  ResetAnalyzer(true);
}

}  // namespace velmar_interp_cals


int32_t ScanHesitation(const std::function<bool(int32_t code, int32_t* fine)>& acquire,
                       int32_t* code) {
  int32_t coarse = -1;
  if (!velmar_interp_cals::MostNegativeMean(acquire, 0, velmar_interp_cals::kHesitationCodes - 1, velmar_interp_cals::kCoarseCaptures, -1, &coarse)) {
    CalLogPrintf("Couldn't do a single acquisition");
    return kCalFailed;
  }
  if (coarse < 0) {
    CalLogPrintf("Didn't find a good Acq Point");
    return kCalFailed;
  }
  int32_t sum = 0;
  for (int32_t pass = 0; pass < velmar_interp_cals::kFinePasses; ++pass) {
    int32_t best = velmar_interp_cals::kNoFineCode;
    // The register takes codes 0-255 only.
    if (!velmar_interp_cals::MostNegativeMean(acquire, std::max(coarse - velmar_interp_cals::kFineReach, 0),
                          std::min(coarse + velmar_interp_cals::kFineReach, velmar_interp_cals::kHesitationCodes - 1), velmar_interp_cals::kFineCaptures,
                          velmar_interp_cals::kNoFineCode, &best)) {
      CalLogPrintf("Couldn't do a single acquisition");
      return kCalFailed;
    }
    sum += best;
  }
  *code = static_cast<int32_t>(std::lround(static_cast<double>(sum) / velmar_interp_cals::kFinePasses));
  CalLogPrintf("Hesitation Value : %d", *code);
  return kCalPassed;
}

int32_t cTimeBaseHesitationCal::Run(int32_t /*channel*/) {
  cVelmarInterp* interp = velmar_interp_cals::Interp();
  if (!interp) return kCalFailed;
  SetEdgeTrigger(velmar_interp_cals::kAuxTriggerInput, velmar_interp_cals::kRisingSlope, 0.0);
  UpdateControls(0, velmar_interp_cals::kAllGroups);
  if (g_pCalibrator) g_pCalibrator->SetMode(velmar_interp_cals::kHesitationCalibratorMode);
  interp->SetAuxRoute(0);
  int32_t code = 0;
  const int32_t result = ScanHesitation(
      [interp](int32_t c, int32_t* fine) {
        if (interp->GetHesitation() != c) interp->SetHesitation(c);
        return interp->CaptureFineCount(fine);
      },
      &code);
  if (result == kCalPassed) {
    if (sVelmarCalBlock* block = interp->Block()) block->hesitation = code;
    interp->SetHesitation(code);
  } else {
    interp->ApplyHesitation();  // the stored code again
  }
  interp->SetAuxRoute(1);
  interp->ClearCaptureBits();
  if (result == kCalPassed) velmar_interp_cals::ResetSettingsAfterScan();
  return result;
}

void cTimeBaseHesitationCal::SetDefaults(int32_t /*channel*/) {
  if (cVelmarInterp* interp = velmar_interp_cals::Interp(); interp && interp->Block())
    interp->Block()->hesitation = cVelmarInterp::kDefaultHesitation;
}

void cTimeBaseHesitationCal::RecordValues(int32_t first) {
  if (cVelmarInterp* interp = velmar_interp_cals::Interp(); interp && interp->Block())
    RecordValue(first, interp->Block()->hesitation);
}

cTimeBaseHesitationCal& TimeBaseHesitationCal() {
  static cTimeBaseHesitationCal step;
  return step;
}

}  // namespace Velmar
