// The measurement slots as the math functions see them: a measurement function ("measurement",
// operand mode 7) plots the per-edge values of the measurement in one of the five slots. These
// queries say which slots such a function may take and which functions take a slot, and build
// the texts of the "measurement" controls' entries. The slots are read from the pending table
// while settings are re-applied, else from the active one.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// One slot as a measurement function takes it.
struct sFunctionSlot {
  int32_t type = 0;
  int32_t source1 = -1;
  int32_t source2 = -1;
  bool twoSources = false;
  bool trend = false;  // the measurement gives one value per edge or cycle
};
// Slot 0-4 when it is in use; false otherwise.
bool FunctionMeasurementSlot(int32_t slot, sFunctionSlot* out);
// Neither source of the slot is the histogram or the colour-grade database, and every source
// that is a function rests directly on channels or memories.
bool MeasurementSlotUsable(int32_t slot);
// The slots a function on operator `kind` may take: none unless the kind is "measurement"; then
// every slot in use that is usable and whose measurement feeds a trend.
void AllowedMeasurementSlots(int32_t kind, sSignalSet* out);
// The slots of the functions in operand mode 7 (current records).
void MeasurementSlotsInUse(sSignalSet* out);
// The functions in operand mode 7 that take `slot`.
void FunctionsUsingSlot(int32_t slot, sSignalSet* out);

// The entry of a "measurement" control for a slot: "name(label)" or "name(label-label)" for a
// two-source measurement, with the display code 35 for two sources and the first source's colour
// otherwise. An empty text for a slot not in use.
struct sMeasurementEntryText {
  char text[40] = {};
  int32_t displayCode = 0;
};
sMeasurementEntryText MeasurementEntryText(int32_t slot);
