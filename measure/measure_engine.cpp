/*
 * Carries requests from the settings model and the signal analysis to the free measurement
 * routines and the marker drawing. An evaluation runs into a local result cell, and its value,
 * status and side values are then copied out to whichever records the caller supplied. The
 * analysis pass enters through the neighbour class, which measures a signal and picks the drawing
 * routine for its markers. The two functions at the end add and remove measurement instances for
 * averaging and for channels.
 */
#include "measure/measure_engine.h"

#include "core/analysis_requests.h"
#include "core/signal_set.h"
#include "measure/marker_state.h"
#include "measure/marker_tracks.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_definitions.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "measure/measurement_slots.h"
#include "measure/placed_markers.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kAreaWholeDisplay = 1;
constexpr int32_t kDcRms = 1;
constexpr int32_t kTieDefault = 3;

}  // namespace

void cMeasureEngine::EvaluateMeasurement(int32_t definition, int32_t source,
                                         const sMeasureEvalSettings* settings,
                                         sMeasurementResult* result,
                                         sMeasurementSideResults* side) {
  sMeasResultCell cell;
  // Set beforehand, so the cell reads as "no value" unless the evaluation writes a status.
  cell.status = kMeasStatusInvalid;
  // "T Edge" takes its edge from the settings: 2 the first edge of the record, 3 the second.
  sMeasCallerParams edge;
  const bool chosenEdge = definition == kMeasDefTEdge && settings != nullptr;
  if (chosenEdge) {
    // The setting counts from 2 and the parameter from 1: setting 2 asks for edge 1, setting 3 for
    // edge 2. Either slope counts.
    edge.edgeNumber = settings->edge - 1;
    edge.edgeDirection = kEdgeEither;
    edge.time = kMeasNoTime;
  }
  if (IsValidMeasType(definition) && source >= 0 && source < kMeasSourceNone)
    ::EvaluateMeasurement(source, source, 0, definition, kAreaWholeDisplay, kDcRms, kTieDefault,
                          &cell, chosenEdge ? &edge : nullptr);
  else
    cell.status = kMeasStatusNotAllowed;
  if (result != nullptr) {
    result->value = cell.value;
    result->status = cell.status;
  }
  // These values come from globals that evaluations share, so they are copied here, straight after
  // the call, before another evaluation can replace them.
  if (side != nullptr) {
    side->minimum = g_MeasScratch.vMin;
    side->minimum2 = g_MeasScratch.vMinCopy;
    side->maximum = g_MeasScratch.vMax;
    side->maximum2 = g_MeasScratch.vMaxCopy;
    side->clipMin = g_MeasScratch.vMinStatus;
    side->clipMax = g_MeasScratch.vMaxStatus;
    side->edgeTime = g_LastEdgeTime;
  }
}

// Passes no settings, so "T Edge" gets no chosen edge here, and no side record. Value and status
// are written on failure too; the return is 0 only for statuses 0 to 3.
int32_t cMeasureEngine::MeasureOnce(int32_t kind, int32_t source, double* value, int32_t* status) {
  sMeasurementResult r;
  EvaluateMeasurement(kind, source, nullptr, &r, nullptr);
  if (value != nullptr) *value = r.value;
  if (status != nullptr) *status = r.status;
  return IsMeasurementValid(r.status) ? 0 : 1;
}

int32_t cMeasureEngine::UpdateMeasurementResult(int32_t ownerKind, int32_t slot) {
  sMeasInstance* i = FindMeasurementInstance(ownerKind, slot, nullptr);
  if (i == nullptr) return kMeasStatusInvalid;
  // The source's whole list runs, so that the instance's prerequisites measure the record first.
  int32_t listStatus = 0;
  MeasureSignal(i->source, 0, &listStatus);
  // The list status is dropped: the caller gets the status of its own instance, read after the
  // list has run.
  return i->lastStatus;
}

bool cMeasureEngine::IsSlotInUse(int32_t slot) {
  return slot >= 0 && slot < MeasurementSlotCount();
}

void cMeasureEngineNeighbours::TrackMarkers(int32_t id, int32_t window, uint32_t flag) {
  constexpr uint32_t kMarkerPair = 3;  // markers A and B
  constexpr uint32_t kPlacedMarkers = kRedrawAx | kRedrawBx | kRedrawAy | kRedrawBy | kRedrawGeneral;
  // Trigger bits are tested first and end the call, so marker bits in the same flag are not
  // handled.
  if (flag & kTriggerMarkerBits) {
    DrawFlaggedTriggerMarkers(id, window, flag);
    return;
  }
  // A flag equal to kRedrawGeneral takes the placed-marker path in every marker mode; combined
  // with other bits it does so only while markers are placed.
  if (MarkersArePlaced(g_MarkerState.mode) || flag == kRedrawGeneral) {
    if (flag & kPlacedMarkers) DrawPlacedMarkers(id, window);
    return;
  }
  if (flag & kMarkerPair) RunMarkerHooks(id, window, 0);
}

void cMeasureEngineNeighbours::UpdateMarkerReadouts(int32_t id, int32_t /*isMemory*/) {
  const cScopeSignal* s = g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
  if (s == nullptr) return;
  const int32_t window = s->GetCurrentContext();
  // The marker hooks run only when no placed markers were drawn. The trigger-level lines do not
  // depend on that choice and follow separately.
  if (!DrawPlacedMarkers(id, window)) RunMarkerHooks(id, window, 0);
  if (const sSignalAnalysisRecord* r = SignalAnalysisRecord(id))
    DrawFlaggedTriggerMarkers(id, window, r->markerFlags);
}

int32_t cMeasureEngineNeighbours::MeasureSignal(int32_t id, int32_t newData) {
  int32_t listStatus = 0;
  return ::MeasureSignal(id, static_cast<uint32_t>(newData), &listStatus);
}

void SetAveragingInstances(int32_t on) {
  if (on) {
    for (int32_t ch = kFirstAnalogChannel; ch < kFirstAnalogChannel + kAnalogChannelCount; ++ch) {
      AddMeasurementInstance(ch, 0, kMeasTypeEnsemble, 1);
      // Marks the channel as having changed data along with adding its instance.
      g_AnalysisRequests.changedData.Add(ch);
    }
    return;
  }
  // Unowned instances: each reference goes until none is left.
  for (sMeasInstance* i = FindInstanceOfType(kMeasTypeEnsemble); i != nullptr;
       i = FindInstanceOfType(kMeasTypeEnsemble))
    DropInstanceReference(i);
}

void RemoveChannelMeasurements(int32_t channel) {
  for (int32_t context = 0; context < kMeasContexts; ++context)
    RemoveMeasurementInstance(channel, context, kMeasTypeCompletion);
}
