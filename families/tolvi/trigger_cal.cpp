/*
 * Holds the trigger-calibration pointer and clears it after the delete, so a repeated call deletes
 * null, which is harmless.
 */
#include "families/tolvi/trigger_cal.h"

#include "core/startup_trace.h"

namespace Tolvi {

TolviTriggerCalibration* g_pTriggerCalibration = nullptr;

void DeleteTriggerCalibration() {
  TraceStartupCall("Tolvi::DeleteTriggerCalibration");
  delete g_pTriggerCalibration;
  g_pTriggerCalibration = nullptr;
}

}  // namespace Tolvi
