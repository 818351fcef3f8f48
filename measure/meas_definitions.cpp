/*
 * Answers questions about measurement types from the definition table and turns a requested type
 * into the types that run on its sources. ResolveMeasurementType repeats the chain in ResolveOne,
 * where each helper swaps the type only when its own condition holds and otherwise passes it
 * through. Alias types keep their targets in the prerequisites array, so an entry's meaning
 * depends on the type's flags. Results also depend on global flags, settings and signal state, and
 * can differ between calls.
 */
#include "measure/meas_definitions.h"

#include "core/signal_categories.h"
#include "core/units.h"
#include "measure/measurement_settings.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace {

bool IsPairSourceMode(int32_t mode) { return mode >= 1 && mode <= 3; }

// Steps 2-7 of the resolution for one source.
int32_t ResolveOne(int32_t t, int32_t source, int32_t area, int32_t dcFlag, int32_t tieMode) {
  t = MapRmsType(t, dcFlag);
  if (source != -1) t = MapThresholdType(t, source);
  t = ResolveAliasByArea(t, area);
  t = ResolveAliasByJitterMode(t);
  // Done before the class step, so that step tests the flags of 170 or 171 rather than those of
  // 154.
  if (t == kMeasTypeDataTie) t = tieMode == 2 ? kMeasTypeDataTiePair : kMeasTypeDataTieSingle;
  if (source != -1) t = ResolveAliasByClass(t, source);
  return t;
}

}  // namespace

bool IsTwoSourceMeasurement(int32_t type) { return IsPairSourceMode(GetMeasDef(type).sourceMode); }

void GetMeasurementBaseTypes(int32_t type, int32_t* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return;
  out[0] = 0;
  if (!IsValidMeasType(type)) return;
  int32_t count = 0;
  // The list itself is the queue: each type's prerequisites are appended after it.
  auto add = [&](int32_t t) {
    // One slot stays reserved for the closing 0, so a capacity of 4 holds three types. Unused
    // prerequisite entries are 0 and drop out here, as does the requested type itself.
    if (t <= 0 || t == type || count >= capacity - 1) return;
    // Refusing duplicates also ends the walk if prerequisites form a loop.
    for (int32_t k = 0; k < count; ++k)
      if (out[k] == t) return;
    out[count++] = t;
    out[count] = 0;
  };
  for (int32_t p : GetMeasDef(type).prerequisites) add(p);
  // count grows while this runs: if A needs B and B needs C, visiting B appends C, which is
  // visited next.
  for (int32_t k = 0; k < count; ++k)
    for (int32_t p : GetMeasDef(out[k]).prerequisites) add(p);
}

bool IsTrendMeasurement(int32_t type) { return (GetMeasDef(type).flags & kMeasFlagTrend) != 0; }

bool IsChainMeasurement(int32_t type) {
  const int32_t m = GetMeasDef(type).sourceMode;
  return m >= 4 && m <= 8;
}

int32_t GetSourceMode(int32_t type, int32_t tieMode) {
  if (type == kMeasTypeDataTie) type = tieMode == 2 ? kMeasTypeDataTiePair : kMeasTypeDataTieSingle;
  return GetMeasDef(type).sourceMode;
}

int32_t MapRmsType(int32_t type, int32_t dcFlag) {
  return type == kMeasTypeRms && dcFlag == 0 ? kMeasTypeAcRms : type;
}

int32_t MapThresholdType(int32_t type, int32_t source) {
  if (type != kMeasTypeThreshold) return type;
  // A source outside the settings array counts as percent.
  const bool absolute =
      source >= 0 && source < kMeasSignalEntries && g_MeasurementSettings.absolute[source] != 0;
  return absolute ? kMeasTypeThresholdAbsolute : kMeasTypeThresholdPercent;
}

int32_t ResolveAliasByArea(int32_t type, int32_t area) {
  const sMeasDef& d = GetMeasDef(type);
  // The range test keeps area within the four array entries; a value outside it leaves the alias
  // unresolved.
  if ((d.flags & kMeasFlagAliasByArea) == 0 || area < 0 || area > 3) return type;
  return d.prerequisites[area];
}

int32_t ResolveAliasByJitterMode(int32_t type) {
  const sMeasDef& d = GetMeasDef(type);
  if ((d.flags & kMeasFlagAliasByJitterMode) == 0) return type;
  return d.prerequisites[g_MeasAnalysisFlags.databaseMode != 0 ? 1 : 0];
}

int32_t ResolveAliasByClass(int32_t type, int32_t source) {
  const sMeasDef& d = GetMeasDef(type);
  if ((d.flags & kMeasFlagAliasByClass) == 0) return type;
  const int32_t cls = SignalCategoryOfId(source);
  if (cls == kCategoryDigital) return d.prerequisites[2];
  if (cls == kCategoryHistogram || cls == kCategoryDatabase) return d.prerequisites[1];
  return d.prerequisites[0];
}

// type2 is an input too: when no pass sets a second type, its incoming value is returned, so the
// caller must initialise it.
void ResolveMeasurementType(int32_t type, int32_t source1, int32_t source2, int32_t* type1,
                            int32_t* type2, int32_t area, int32_t dcFlag, int32_t tieMode) {
  // Each pass starts from the type the previous one produced; a resolved type resolves to itself,
  // so a few passes always settle (the bound only guards against a table that loops).
  int32_t t1 = *type1, t2 = *type2;
  int32_t current = type;
  for (int32_t pass = 0; pass < 8; ++pass) {
    if (!IsValidMeasType(current)) current = kMeasTypeUndefined;
    const sMeasDef& d = GetMeasDef(current);
    int32_t n1 = d.sourceMode == kMeasSourcePairParent ? d.prerequisites[0] : current;
    n1 = ResolveOne(n1, source1, area, dcFlag, tieMode);
    // Keeps the second type a pair parent set in an earlier pass. The next pass runs on the first
    // child, and unless that is a parent or single-source type, the second must survive.
    int32_t n2 = t2;
    if (d.sourceMode == kMeasSourcePairParent)
      n2 = ResolveOne(d.prerequisites[1], source2, area, dcFlag, tieMode);
    else if (d.sourceMode == kMeasSourceOne)
      n2 = n1;
    const bool same = n1 == t1 && n2 == t2;
    t1 = n1;
    t2 = n2;
    if (same) break;
    current = n1;
  }
  *type1 = t1;
  *type2 = t2;
}

void ApplyEdgeNumberFloor(int32_t type, int32_t* edgeNumber) {
  const sMeasDef& d = GetMeasDef(type);
  // Leaves the sum of edge number and anchor at 1 or more, or at exactly -1. With anchor 1, edge
  // numbers -1 and -5 both become -2.
  if (d.alternateAnchorDirection != 0 && *edgeNumber + d.anchor < 1) *edgeNumber = -1 - d.anchor;
}

void GetFurtherEdge(int32_t type, int32_t index, int32_t anchorDirection, int32_t* edgeOffset,
                    int32_t* edgeKind) {
  if (index < 0 || index > 2) {
    *edgeOffset = 0;
    *edgeKind = 0;
    return;
  }
  const sFurtherEdge& e = GetMeasDef(type).furtherEdges[index];
  *edgeOffset = e.offset;
  *edgeKind = e.kind;
  if (e.kind != kFurtherEdgeAlternating) return;
  // Without a definite anchor direction the entry stays alternating, with its offset not halved.
  if (anchorDirection != kEdgeRising && anchorDirection != kEdgeFalling) return;
  // An alternating offset counts edges of both directions, so half of it counts edges of one. From
  // a rising anchor, offset 2 becomes 1 rising and offset 3 becomes 1 falling; -3 becomes -1
  // falling, as division truncates toward zero.
  const int32_t opposite = anchorDirection == kEdgeRising ? kEdgeFalling : kEdgeRising;
  *edgeOffset = e.offset / 2;
  *edgeKind = e.offset % 2 == 0 ? anchorDirection : opposite;
}

void GetTypeAllowedSources(int32_t type, sSignalSet* out) {
  *out = sSignalSet(kSignalCount);
  // An invalid type or a missing signal manager leaves the set just assigned to out, with no
  // signal added.
  if (!IsValidMeasType(type) || g_pSignalMgr == nullptr) return;
  const sMeasDef& d = GetMeasDef(type);
  for (int32_t id = 0; id < kSignalCount; ++id) {
    const sSignalAnalysisRecord* rec = SignalAnalysisRecord(id);
    const cScopeSignal* s = g_pSignalMgr->Signal(id);
    if (s == nullptr || rec == nullptr || !IsMeasurableSignal(id)) continue;
    // Frequency types need a horizontal axis in hertz, but this is waived while a pending
    // measurement is being edited.
    if ((d.flags & (kMeasFlagFrequencyDomain | kMeasFlagFrequencyDifference)) != 0 &&
        g_MeasAnalysisFlags.editingPending == 0 &&
        s->GetHorizontalUnits(kContextCurrent).firstUnit != kUnitHertz)
      continue;
    const int32_t kind = s->GetOperatorKind(kContextCurrent);
    // A definition without a kinds set allows no signal.
    const bool inSet = d.kinds != nullptr && d.kinds->Contains(kind);
    bool allowed = false;
    switch (SignalCategoryOfId(id)) {
      case kCategoryAnalog:
      case kCategoryDigital: {
        const int32_t dataKind = s->GetKind(kContextCurrent);
        // In alternate edge mode, a type that can measure all edges is refused on data kinds 2 and
        // 3; this applies to analog and digital signals only.
        allowed = inSet && !(g_MeasAnalysisFlags.alternateEdgeMode != 0 && d.allEdges != 0 &&
                             (dataKind == 2 || dataKind == 3));
        break;
      }
      case kCategoryMemory:
      case kCategoryBus:
      case kCategoryHistogram:
      case kCategoryDatabase:
      case kCategoryFunction:  // a function's operator kind is its definition's
        allowed = inSet;
        break;
      default: break;
    }
    if (allowed) out->Add(id);
  }
}
