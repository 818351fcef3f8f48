/*
 * Copies finished results and slot descriptions out of the measurement engine's shared data, so
 * that the remote commands see plain values and strings. Nothing here starts a measurement: a
 * caller that wants a fresh measure-now value must run one first and then read it. Both result
 * readers build their answer through the same cell conversion.
 */
#include "remote/commands/meas_engine_link.h"

#include <cstring>

#include "measure/eff_bits.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "measure/one_shot.h"
#include "settings/measure_setup.h"

namespace {
// The record of the measure-now result: group 0, record 0; its digits word is the decade of
// the result's resolution, shown with up to 15 significant digits.
constexpr int kShownDigits = 15;
constexpr uint32_t kMarkerDefinitionFlag = 0x200;
constexpr int32_t kFirstPhaseType = 142, kLastPhaseType = 144;
// The statistics display mode that shows every figure.
constexpr int32_t kStatisticsInFull = 4;
constexpr size_t kLabelSize = 32;

sLastMeasResult FromCell(const sMeasResultCell& cell) {
  sLastMeasResult r;
  r.value = cell.value;
  r.status = cell.status;
  r.digits = kShownDigits;
  r.resolutionExponent = cell.digits;
  return r;
}
}  // namespace

sLastMeasResult LastMeasurementResult() {
  // The effective-bits fit hands its largest residual out beside the value.
  sLastMeasResult r = FromCell(OneShotResult.groups[0].records[0]);
  r.second = g_EffBitsLargestResidual;
  return r;
}

int32_t MeasurementCount() { return MeasurementSlotCount(); }

sLastMeasResult SlotResult(int32_t slot, int32_t record) {
  // Outside the table the default result comes back, and its status 4 already means no value, so
  // callers need no separate range check.
  if (slot < 0 || slot >= kOneShotGroups || record < 0 || record >= kOneShotRecords) return {};
  return FromCell(OneShotResult.groups[slot].records[record]);
}

bool SlotLabel(int32_t slot, std::string* label) {
  if (!GetMeasurementSlot(slot)) return false;
  // Clearing the buffer first keeps the text terminated, and so an empty label, if nothing is
  // written into it.
  char text[kLabelSize] = {};
  BuildSlotLabel(slot, 0, text);
  *label = text;
  return true;
}

bool SlotMeasurement(int32_t slot, int32_t* type, int32_t* source1, int32_t* source2) {
  const sMeasurementSlot* s = GetMeasurementSlot(slot);
  // The three outputs stay untouched for an empty slot, so the caller may read them only after
  // true.
  if (!s) return false;
  *type = s->w.kind;
  *source1 = s->w.source1;
  *source2 = s->w.source2;
  return true;
}

std::string MeasurementTypeName(int32_t type) {
  const sMeasDef& def = GetMeasDef(type);
  // The bounded length copes with a name that fills its whole array and has no terminator.
  return std::string(def.name, strnlen(def.name, sizeof def.name));
}

bool IsTwoSourceType(int32_t type) { return IsTwoSourceMeasurement(type); }

bool StatisticsShownInFull() { return GetMeasurementMode() == kStatisticsInFull; }

void ResetMeasurementCommandArgs() { MeasureSetupNeighbours().ResetMeasCmdArgs(); }

bool TypeUsesMarkers(int32_t type) {
  const sMeasDef& def = GetMeasDef(type);
  // Any one of the three grounds is enough: type 143 lies within 142 to 144 and so answers true
  // whatever the settings are.
  return (g_MeasurementSettings.markersWithMeasurements && def.markerKind != 0) ||
         (def.flags & kMarkerDefinitionFlag) || (type >= kFirstPhaseType && type <= kLastPhaseType);
}
