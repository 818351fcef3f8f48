#include "remote/commands/meas_engine_link.h"

#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"
#include "measure/one_shot.h"
#include "settings/measure_setup.h"

namespace {
// The record of the measure-now result: group 0, record 0; its digits word is the decade of
// the result's resolution, shown with up to 15 significant digits.
constexpr int kShownDigits = 15;
constexpr uint32_t kMarkerDefinitionFlag = 0x200;
constexpr int32_t kFirstPhaseType = 142, kLastPhaseType = 144;
}  // namespace

sLastMeasResult LastMeasurementResult() {
  const sMeasResultCell& cell = OneShotResult.groups[0].records[0];
  sLastMeasResult r;
  r.value = cell.value;
  r.status = cell.status;
  r.digits = kShownDigits;
  r.resolutionExponent = cell.digits;
  // The effective-bits computation does not hand its second output out yet: it reads 0.
  return r;
}

void ResetMeasurementCommandArgs() { MeasureSetupNeighbours().ResetMeasCmdArgs(); }

bool TypeUsesMarkers(int32_t type) {
  const sMeasDef& def = GetMeasDef(type);
  return (g_MeasurementSettings.markersWithMeasurements && def.markerKind != 0) ||
         (def.flags & kMarkerDefinitionFlag) || (type >= kFirstPhaseType && type <= kLastPhaseType);
}
