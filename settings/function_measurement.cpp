/*
 * Answers, for the math functions, which measurement slots can feed a measurement function and
 * which functions take them. FunctionMeasurementSlot does the slot reading; the usability test,
 * the allowed set and the entry text build on its result. The reverse queries go through
 * MeasurementFunction, which reads the current records even while the slots come from the pending
 * table. No state is kept between calls, so an answer holds only until the slots or records
 * change.
 */
#include "settings/function_measurement.h"

#include <cstdio>

#include "core/signal_categories.h"
#include "core/source_names.h"
#include "display/display_manager.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"

namespace {

constexpr int32_t kTwoSourceDisplayCode = 35;

const sMeasurementSlotTable& Slots() {
  return FunctionSettingsNeighbours().PendingDepth() ? g_MeasurementSettings.pending
                                                     : g_MeasurementSettings.active;
}

// Negative ids and ids from kConstantEntry up pass without a category lookup; only those between
// are tested as signals.
bool UsableSource(int32_t s) {
  if (s < 0 || s >= kConstantEntry) return true;
  const int32_t c = SignalCategoryOfId(s);
  if (c == kCategoryHistogram || c == kCategoryDatabase) return false;
  return c != kCategoryFunction || RestsDirectlyOnChannels(s - kFirstFunction);
}

// Function n's record in operand mode 7, or null.
const sFuncSettings* MeasurementFunction(int32_t n) {
  const sFuncSettings* r = FunctionRecordOf(n, false);
  return r && FunctionOperandMode(*r) == kModeMeasurementSlot ? r : nullptr;
}

}  // namespace

// On false, out keeps what it held, so callers test the result before reading it.
bool FunctionMeasurementSlot(int32_t slot, sFunctionSlot* out) {
  if (slot < 0 || slot >= kMeasSlotCount || out == nullptr) return false;
  const sMeasurementSlot& s = Slots().slots[slot];
  if (s.inUse == 0 || !IsValidMeasType(s.w.kind)) return false;
  out->type = s.w.kind;
  out->source1 = s.w.source1;
  out->source2 = s.w.source2;
  out->twoSources = IsTwoSourceMeasurement(s.w.kind);
  out->trend = IsTrendMeasurement(s.w.kind);
  return true;
}

bool MeasurementSlotUsable(int32_t slot) {
  sFunctionSlot s;
  if (!FunctionMeasurementSlot(slot, &s)) return false;
  // source2 counts only for a two-source measurement; a value left in it otherwise cannot rule the
  // slot out.
  return UsableSource(s.source1) && (!s.twoSources || UsableSource(s.source2));
}

void AllowedMeasurementSlots(int32_t kind, sSignalSet* out) {
  if (out == nullptr) return;
  *out = sSignalSet(kMeasSlotCount);
  if (kind != kKindMeasurement) return;
  for (int32_t slot = 0; slot < kMeasSlotCount; ++slot) {
    sFunctionSlot s;
    if (FunctionMeasurementSlot(slot, &s) && s.trend && MeasurementSlotUsable(slot)) out->Add(slot);
  }
}

void MeasurementSlotsInUse(sSignalSet* out) {
  if (out == nullptr) return;
  *out = sSignalSet(kMeasSlotCount);
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    const sFuncSettings* r = MeasurementFunction(n);
    // Two functions on the same slot give one member; a slot number outside the table is passed
    // over.
    if (r && r->measurementSlot >= 0 && r->measurementSlot < kMeasSlotCount)
      out->Add(r->measurementSlot);
  }
}

void FunctionsUsingSlot(int32_t slot, sSignalSet* out) {
  if (out == nullptr) return;
  *out = sSignalSet(kMathFunctionCount);
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    const sFuncSettings* r = MeasurementFunction(n);
    if (r && r->measurementSlot == slot) out->Add(n);
  }
}

sMeasurementEntryText MeasurementEntryText(int32_t slot) {
  sMeasurementEntryText e;
  sFunctionSlot s;
  if (!FunctionMeasurementSlot(slot, &s)) return e;
  const char* name = GetMeasDef(s.type).name;
  const char* first = GetSourceLabel(s.source1, nullptr, false, false);
  if (s.twoSources) {
    // The 40-byte text holds 39 characters: a name cut to 16 plus the two brackets and the dash
    // leaves 20 for both labels, and snprintf cuts what goes beyond.
    std::snprintf(e.text, sizeof e.text, "%.16s(%s-%s)", name, first,
                  GetSourceLabel(s.source2, nullptr, false, false));
    e.displayCode = kTwoSourceDisplayCode;
  } else {
    std::snprintf(e.text, sizeof e.text, "%.16s(%s)", name, first);
    e.displayCode = GetSignalColorIndex(s.source1);
  }
  return e;
}
