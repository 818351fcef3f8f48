/*
 * Fills the histogram panel: prints a label for each table entry that applies and adds a
 * measurement that supplies its value. The entry's key ties the parts together, as it names the
 * readout cell, the measurement's owner and the cell to blank. g_placedReadouts remembers which
 * entries got a measurement, so releasing and blanking touch just those. Blanking leaves the
 * measurements in place, while hiding releases them before the panel goes.
 */
#include "settings/histogram_readouts.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/readout_table.h"
#include "measure/readout_writers.h"

namespace {

constexpr int32_t kHistReadoutsSignal = 52;
constexpr int32_t kTitleKey = 205;
constexpr int32_t kTitleValueColumn = 13;
constexpr int32_t kPanelRowsShown = 5;
constexpr int32_t kLinearScaleType = 68, kLogScaleType = 69;
constexpr int32_t kLinearOffsetType = 70, kLogOffsetType = 71;
constexpr int32_t kOwnColour = -1;

// Each entry holds the measurement type, whether it shows in both modes, the row, the label's
// column and the key. Type 0 marks an entry without a measurement: the title (key 205) and four
// that print nothing.
constexpr sHistogramReadout kHistReadouts[kHistogramReadoutCount] = {
    {0, true, 0, 0, 205},      {68, true, 1, 4, 206},    {70, true, 2, 3, 207},
    {148, false, 3, 4, 208},   {149, false, 4, 1, 209},  {74, true, 0, 33, 210},
    {75, true, 1, 30, 211},    {76, true, 2, 33, 212},   {77, true, 3, 33, 213},
    {78, true, 4, 33, 214},    {73, true, 0, 54, 215},   {72, true, 1, 57, 216},
    {166, true, 2, 57, 217},   {167, true, 3, 57, 218},  {0, true, 4, 57, 219},
    {79, true, 0, 77, 220},    {80, true, 1, 77, 221},   {0, true, 4, 77, 222},
    {0, true, 4, 77, 223},     {0, true, 4, 77, 224},
};

// The entries whose measurement is placed (by index).
std::bitset<kHistogramReadoutCount> g_placedReadouts;

// Linear and logarithmic types share a text; the axis letter is X when the count axis runs across,
// else Y.
const char* LabelOf(int32_t type, bool across) {
  switch (type) {
    case kLinearScaleType:
    case kLogScaleType: return across ? "X Scale" : "Y Scale";
    case kLinearOffsetType:
    case kLogOffsetType: return across ? "X Offset" : "Y Offset";
    default: return GetMeasDef(type).name;
  }
}

// A label ends a blank before its value's cell: one that would run into the value ("Hits",
// "Peak", "Median") starts further left.
int32_t LabelColumn(const sHistogramReadout& e, const char* label) {
  const sReadoutCell* cell = ReadoutCell(e.key);
  if (!cell || !label) return e.column;
  // With a value cell at column 40, "Hits" gets 40 - 1 - 4 = 35: it fills 35 to 38 and leaves 39
  // blank. An entry column of 37 moves left to 35, one of 33 stays.
  const int32_t room = cell->column - 1 - static_cast<int32_t>(std::strlen(label));
  return std::max(0, std::min(e.column, room));
}

}  // namespace

const sHistogramReadout* HistogramReadoutTable() { return kHistReadouts; }

int32_t HistogramReadoutType(int32_t type, bool logarithmic) {
  if (!logarithmic) return type;
  if (type == kLinearScaleType) return kLogScaleType;
  if (type == kLinearOffsetType) return kLogOffsetType;
  return type;
}

// Clearing the set at the end makes a second call do nothing.
void ReleaseHistogramReadouts() {
  for (int32_t i = 0; i < kHistogramReadoutCount; ++i) {
    if (!g_placedReadouts.test(static_cast<size_t>(i))) continue;
    RemoveMeasurementOwner(kMeasOwnedBySlot, kHistReadouts[i].key, nullptr, 0);
  }
  g_placedReadouts.reset();
}

void BlankHistogramReadouts() {
  for (int32_t i = 0; i < kHistogramReadoutCount; ++i)
    if (g_placedReadouts.test(static_cast<size_t>(i))) BlankReadout(kHistReadouts[i].key);
}

void HideHistogramReadouts() {
  ReleaseHistogramReadouts();
  MeasSlotNeighbours().HidePanel(kPanelHistogram);
}

void PlaceHistogramReadouts(const sHistogramReadoutLayout& layout) {
  // Entries placed for the previous layout go first; otherwise types 148 and 149 would stay placed
  // after leaving measurement mode, since the loop skips them there.
  ReleaseHistogramReadouts();
  cMeasSlotNeighbours& panel = MeasSlotNeighbours();
  // Shown first: showing sizes the panel afresh, which would lose what was written before.
  panel.ShowPanel(kPanelHistogram, kPanelRowsShown, kPanelRowsShown);
  panel.RefreshPanel(kPanelHistogram);
  for (int32_t i = 0; i < kHistogramReadoutCount; ++i) {
    const sHistogramReadout& e = kHistReadouts[i];
    if (!e.bothModes && !layout.measurementMode) continue;
    if (e.key == kTitleKey) {
      panel.PrintPanelText(kPanelHistogram, e.row, e.column, "Measurement", kOwnColour);
      panel.PrintPanelText(kPanelHistogram, e.row, kTitleValueColumn, layout.feedingName,
                           kOwnColour);
      continue;
    }
    if (e.type == 0) continue;
    // The table lists the linear types; on a logarithmic axis 68 becomes 69 and 70 becomes 71.
    const int32_t type = HistogramReadoutType(e.type, layout.logarithmic);
    const char* label = LabelOf(type, layout.countAxisAcross);
    panel.PrintPanelText(kPanelHistogram, e.row, LabelColumn(e, label), label, kOwnColour);
    const int32_t sources[4] = {kHistReadoutsSignal, kMeasSourceNone, kMeasSourceNone,
                                kMeasSourceNone};
    // A negative result leaves the entry unmarked, so its label stands but a later release does
    // not remove an owner that was never added.
    if (AddMeasurement(sources, 0, type, 0, kMeasOwnedBySlot, 0, e.key, -1, 0, 0, 0, nullptr,
                       nullptr, nullptr, nullptr) >= 0)
      g_placedReadouts.set(static_cast<size_t>(i));
  }
}
