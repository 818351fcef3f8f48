/*
 * Gives the time measurements their common steps from signal lookup to marker output. A routine
 * finds its signal by id, runs the crossing search for its instance, and turns the resulting
 * position and raw level into a time and a y value in the signal's current context. The
 * conversions accept a null signal, so a failed lookup need not be caught first. Slope resolution
 * reads the first edge's slope from the shared pass state, which must be filled before it is
 * called.
 */
#include "measure/time_meas_support.h"

#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/meas_instances.h"
#include "measure/statistic_kernels.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"

namespace {
constexpr int32_t kDigitalKindA = 2;
constexpr int32_t kDigitalKindB = 3;
constexpr int32_t kTableGroupZero = 1;
}  // namespace

cScopeSignal* MeasSignal(int32_t id) {
  return g_pSignalMgr != nullptr && id >= 0 ? g_pSignalMgr->Signal(id) : nullptr;
}

bool IsDigitalSource(const cScopeSignal* s) {
  const int32_t kind = s != nullptr ? s->GetKind(kContextCurrent) : 0;
  return kind == kDigitalKindA || kind == kDigitalKindB;
}

double PositionTime(const cScopeSignal* s, double position) {
  return s != nullptr ? s->IndexToX(position, kContextCurrent) : 0.0;
}

double RawLevel(const cScopeSignal* s, double raw, bool keepDigital) {
  if (s == nullptr) return raw;
  if (keepDigital && IsDigitalSource(s)) return raw;
  if (s->GetKind(kContextCurrent) == kDatabaseSourceKind) {
    const cDatabaseSignal* db = g_pSignalMgr != nullptr ? g_pSignalMgr->Database() : nullptr;
    const double rows = db != nullptr ? db->Rows() : 0.0;
    // Centres the row before scaling: with 200 rows, row 150 becomes 50. Without a database the
    // shift is 0.
    raw -= rows / 2.0;
  }
  return s->RawToY(raw, kContextCurrent);
}

int32_t InstanceCrossing(const sMeasInstance* i, uint32_t newData, int32_t edgeNumber,
                         int32_t level, int32_t slope, double timeKey, bool fromReference,
                         bool refine, double* position, double* raw) {
  *position = 0.0;
  *raw = 0.0;
  // The outputs are already zeroed here, so a caller that ignores the status reads 0. A time key
  // makes the edge number irrelevant to this check.
  if (timeKey == kNoTimeKey && edgeNumber < 1) return kNoEdgeStatus;
  const auto* desc = i->params != nullptr
                         ? static_cast<const sSignalDataDesc*>(i->params->dataDescriptor)
                         : nullptr;
  // Preset so that a search that leaves the status untouched reads as no edge.
  int32_t status = kNoEdgeStatus;
  FindCrossing(i->source, i->type, static_cast<int32_t>(newData), static_cast<uint32_t>(edgeNumber),
               level, slope, timeKey, fromReference, kTableGroupZero, refine, &status, position,
               raw, desc);
  return status;
}

void SetMarkerPair(double x1, double x2, double y1, double y2) {
  g_MarkerRequest.time1 = x1;
  g_MarkerRequest.time2 = x2;
  g_MarkerRequest.level1 = static_cast<float>(y1);
  g_MarkerRequest.level2 = static_cast<float>(y2);
  g_MarkerRequest.xStatus = 0;
  g_MarkerRequest.yStatus = 0;
  g_MarkerRequest.request = kMarkerTimesValid | kMarkerLevelsValid;
}

int32_t ResolvedSlope(uint32_t number, int32_t slope) {
  // A single direction passes through unchanged; the edge index that the lookup also yields is not
  // needed here.
  if (slope != kSlopeBoth) return slope;
  int32_t resolved = kSlopeNone;
  uint32_t index = 0;
  BothToSlopeIndex(number, g_MeasPassState.firstEdgeSlope, &resolved, &index);
  return resolved;
}
