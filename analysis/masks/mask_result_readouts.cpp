/*
 * Keeps the mask test's result measurements on the database signal in step with the settings. An
 * installer first ends the placed set, then places the entries its tables and the settings call
 * for and notes the kind of set in the engine's state. g_placed remembers which readouts hold a
 * measurement; releasing and measuring go by it, so a new measurement has to go through Place.
 */
#include "analysis/masks/mask_result_readouts.h"

#include <bitset>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_settings_ids.h"
#include "measure/meas_instances.h"
#include "measure/meas_evaluation.h"
#include "measure/readout_writers.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"

namespace mask_result_readouts {

// 5 + 10 + 5 = 20 readouts: index 0 is readout 225 and index 19 is readout 244.
constexpr int32_t kReadouts = kMaskGeneralEntries + kMaskPolygonEntries + kMaskMarginEntries;
constexpr int32_t kAmplitudeType = 39, kBelowType = 123;
constexpr int32_t kFoldedTotalType = 168, kFoldedFailedType = 169;
constexpr int32_t kAutoFitId = 66;
constexpr int32_t kAmplitudeAutoFits[] = {4, 5, 11, 12};

// The readouts (index from 225) whose measurement is placed.
std::bitset<kReadouts> g_placed;

int32_t KeyOf(int32_t index) { return kMaskFirstGeneralReadout + index; }

void Place(int32_t index, int32_t type) {
  const int32_t sources[4] = {kMaskDatabaseSignal, kMeasSourceNone, kMeasSourceNone,
                              kMeasSourceNone};
  // The bit is set only when the call returns 0 or more, so a measurement that could not be placed
  // is neither counted nor removed later.
  if (AddMeasurement(sources, 0, type, 0, kMeasOwnedBySlot, 0, KeyOf(index), -1, 0, 0, 0, nullptr,
                     nullptr, nullptr, nullptr) >= 0)
    g_placed.set(static_cast<size_t>(index));
}

bool AmplitudeChecked() {
  const int32_t kind = GetControlInt(kMaskGroup, kAutoFitId);
  bool fit = false;
  for (int32_t k : kAmplitudeAutoFits) fit = fit || k == kind;
  return fit && GetControlInt(kMaskGroup, kMaskSourceId) >= 0;
}

bool Folding() { return GetControlInt(kMaskGroup, kMaskFoldingId) != 0; }

// Polygons count from 1 in the result tables but from 0 in the lookup, so polygon 8 is fetched as
// 7. A missing polygon counts as not valid.
bool Valid(int32_t polygon) {
  const sMaskPolygon* p = GetMaskPolygon(polygon - 1);
  return p != nullptr && p->state == kPolygonValid;
}

// The general and polygon tables as one run of readouts 225-239.
const sMaskResultEntry& GeneralOrPolygon(int32_t i) {
  return i < kMaskGeneralEntries ? kMaskGeneralResults[i]
                                 : kMaskPolygonResults[i - kMaskGeneralEntries];
}
constexpr int32_t kGeneralAndPolygon = kMaskGeneralEntries + kMaskPolygonEntries;

}  // namespace mask_result_readouts

void ReleaseMaskResults() {
  using namespace mask_result_readouts;
  for (int32_t i = 0; i < kReadouts; ++i)
    if (g_placed.test(static_cast<size_t>(i)))
      RemoveMeasurementOwner(kMeasOwnedBySlot, KeyOf(i), nullptr, 0);
  g_placed.reset();
}

void InstallMaskResults() {
  using namespace mask_result_readouts;
  ReleaseMaskResults();
  for (int32_t i = 0; i < kGeneralAndPolygon; ++i) {
    const sMaskResultEntry& e = GeneralOrPolygon(i);
    if (e.type == 0) continue;
    // With folding on and no amplitude check, entry 0 gets type 168 in place of 39, still at
    // readout 225. With neither, both entries stay empty.
    if (e.type == kAmplitudeType || e.type == kBelowType) {
      if (AmplitudeChecked())
        Place(i, e.type);
      else if (Folding())
        Place(i, e.type == kAmplitudeType ? kFoldedTotalType : kFoldedFailedType);
      continue;
    }
    // General entries carry polygon 0 and so skip the validity test.
    if (e.polygon != 0 && !Valid(e.polygon)) continue;
    Place(i, e.type);
  }
  MaskEngineState().installedResults = kMaskResultsNormal;
}

void InstallMaskMarginResults() {
  using namespace mask_result_readouts;
  ReleaseMaskResults();
  for (int32_t i = 0; i < kGeneralAndPolygon; ++i)
    if (GeneralOrPolygon(i).type != 0) Place(i, GeneralOrPolygon(i).type);
  // Margin entry 0 follows at index 5 + 10 = 15, which is readout 240.
  for (int32_t i = 0; i < kMaskMarginEntries; ++i)
    if (kMaskMarginResults[i].type != 0) Place(kGeneralAndPolygon + i, kMaskMarginResults[i].type);
  MaskEngineState().installedResults = kMaskResultsMargins;
}

void MeasureMaskResults() {
  if (mask_result_readouts::g_placed.none()) return;
  int32_t listStatus = 0;
  MeasureSignal(kMaskDatabaseSignal, 1, &listStatus);
}

void UpdateMaskResults(bool) {
  // The placed results measure once more, whichever set they are.
  MeasureMaskResults();
  // g_placed keeps its bits here, so the next install or release still ends these measurements.
  MaskEngineState().installedResults = kMaskResultsNone;
}

void ClearMaskReadouts() {
  using namespace mask_result_readouts;
  const bool margins = GetControlInt(kMaskGroup, kMaskMarginsId) != 0;
  const int32_t last = margins ? kReadouts : kGeneralAndPolygon;
  for (int32_t i = 0; i < last; ++i) BlankReadout(KeyOf(i));
}

void InstallOrUpdateMaskResults(bool running) {
  const bool margins = GetControlInt(kMaskGroup, kMaskMarginsId) != 0;
  if (!running) {
    UpdateMaskResults(margins);
    return;
  }
  if (margins)
    InstallMaskMarginResults();
  else
    InstallMaskResults();
}
