/*
 * Measures the instances listed for a signal, or one value on request, and passes each outcome on
 * to statistics, limit tests, readouts and markers. MeasureSignal walks the list and gives each
 * instance to MeasureInstance, which either calls the compute hook or takes over the census
 * status, then hands the result to RecordMeasurementResult. EvaluateMeasurement builds temporary
 * instances on the stack, measures their prerequisites first through MeasureTypesOnce and then
 * takes the same path. The census in g_MeasScratch is shared state, so it is reset before a pass.
 * The halves of a two-source measurement find each other through params->partner, and the second
 * half holds the statistics and the limit test for both.
 */
#include "measure/meas_evaluation.h"

#include <cstring>

#include "core/pool_list.h"
#include "core/signal_categories.h"
#include "core/units.h"
#include "measure/code_census.h"
#include "measure/level_compare_neighbours.h"
#include "measure/marker_tracks.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_parameters.h"
#include "measure/meas_result_fields.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_statistics.h"
#include "measure/measurement_markers.h"
#include "measure/result_units.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kResultCellValue = 0;
constexpr int32_t kDigitalMarkersKind = 24;  // operator kind "digital markers"
constexpr int32_t kMeasTypeCursorX = 6;      // the type the digital markers' value posts as
constexpr int32_t kMaxCollected = 64;
// Parameter records that name edges (the edge search places them).
constexpr int32_t kEdgeParamRecord = 3;
constexpr int32_t kEdgesParamRecord = 4;

cScopeSignal* MeasEvaluationSignalOf(int32_t id) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
}

uint32_t StateFlags(const cScopeSignal* s) {
  return s != nullptr ? s->GetSignalFlags(kContextCurrent) : 0u;
}

// Looks at bits 0 and 7 of the signal flags and the two lowest vertical change bits; one set bit
// is enough. A null signal has nothing new. The answer decides whether statistics and limit tests
// restart.
bool HasNewData(const cScopeSignal* s) {
  if (s == nullptr) return false;
  return (StateFlags(s) & 0x81u) != 0 || (s->GetVerticalChangeBits(kContextCurrent) & 3u) != 0;
}

// A signal is switched on while a window shows it, or while it is analysed in window 1 without
// being drawn (a channel a digitize acquired with its display off).
bool IsSwitchedOn(int32_t id) { return IsMeasurableSignal(id); }

bool IsStoredMemory(int32_t source) { return SignalCategoryOfId(source) == kCategoryMemory; }

int32_t ModeOf(const sMeasInstance* i) { return GetMeasDef(i->type).sourceMode; }
bool IsPairHalf(const sMeasInstance* i) { return ModeOf(i) >= 1 && ModeOf(i) <= 3; }
bool IsChainMember(const sMeasInstance* i) { return ModeOf(i) >= 4 && ModeOf(i) <= 8; }
// Null without a parameter record, and the instance itself where a single-source record points
// back at its owner. Callers have to handle both.
sMeasInstance* MeasEvaluationPartnerOf(const sMeasInstance* i) {
  return i->params != nullptr ? i->params->partner : nullptr;
}

// A skipped instance takes the census status; a two-source half or chain member also keeps its
// partners waiting for one another.
void TakeCensusStatus(sMeasInstance* i, int32_t* status) {
  *status = g_MeasScratch.censusStatus;
  g_LastMeasStatus = *status;
  if (i->params == nullptr) return;
  sMeasInstance* partner = MeasEvaluationPartnerOf(i);
  if (IsPairHalf(i) && partner != nullptr && partner != i) {
    // A partner that already waits means this half is the second to arrive, so the wait is over
    // and it stores the census status. Otherwise it is the first, and both are set waiting.
    // Instances on a stored memory are left as they are.
    if (partner->params != nullptr && partner->params->status == kMeasWaitingForPartner) {
      i->params->status = *status;
    } else {
      if (!IsStoredMemory(i->source)) i->params->status = kMeasWaitingForPartner;
      if (partner->params != nullptr && !IsStoredMemory(partner->source))
        partner->params->status = kMeasWaitingForPartner;
    }
  } else if (IsChainMember(i)) {
    // The same rule for a chain: the test covers the other members, not this one, so the first
    // member skipped sets the others waiting and a later one finds them so.
    if (IsAnyChainMemberWaiting(i)) {
      i->params->status = *status;
    } else {
      if (!IsStoredMemory(i->source)) i->params->status = kMeasWaitingForPartner;
      // Follows the partner links until they end or come back to the starting instance, so open
      // and ring-shaped chains both terminate.
      for (sMeasInstance* m = partner; m != nullptr && m != i; m = MeasEvaluationPartnerOf(m))
        if (m->params != nullptr && !IsStoredMemory(m->source))
          m->params->status = kMeasWaitingForPartner;
    }
  }
}

sMeasResultCell* OwnerCells(const sMeasInstance* i) {
  return static_cast<sMeasResultCell*>(i->ownerData);
}

// The units a jitter type's result is given in by its own units word (seconds or unit
// intervals), else its partner's; null for the type's own units.
const sUnits* JitterUnitsOf(const sMeasInstance* i, const sMeasInstance* partner) {
  // The instance's own units word wins over the partner's. The partner must not be null; passing
  // the instance itself means there is none to ask.
  if (const sUnits* u = GetJitterUnitOverride(i->type, JitterUnitsWordOf(i->params))) return u;
  return partner != i ? GetJitterUnitOverride(i->type, JitterUnitsWordOf(partner->params)) : nullptr;
}

// Adds a result to the statistics that `keeper` holds for the measurement of `i`.
void AddToStatistics(sMeasInstance* keeper, const sMeasInstance* i, const sMeasInstance* partner,
                     double value, int32_t status) {
  sMeasStatisticsOwner owner;
  owner.type = keeper->type;
  owner.source1 = keeper->source;
  owner.source2 = partner->source;
  // New data on either half counts as a change, so this has to run before the callers clear the
  // newData words.
  owner.changed = (i->newData | partner->newData) != 0 ? 1 : 0;
  owner.allEdges = keeper->allEdgesMode;
  owner.outputs = keeper->statisticsOutputs;
  owner.key = keeper->slotKey;
  owner.key2 = keeper->secondKey;
  owner.cells = OwnerCells(keeper);
  // When the keeper is the partner itself, the other half is `i`, so that one is asked for units
  // instead.
  owner.unitOverride = JitterUnitsOf(keeper, partner != keeper ? partner : i);
  UpdateMeasurementStatistics(keeper->statistics, owner, value, status);
}

}  // namespace

// Returns the OR of the changes its instances report. listStatus becomes kListStop when an
// instance aborts the list, and the remaining instances are then not measured.
int32_t MeasureSignal(int32_t signalId, uint32_t newData, int32_t* listStatus) {
  *listStatus = 0;
  cScopeSignal* s = MeasEvaluationSignalOf(signalId);
  if (s == nullptr) return 0;
  ResetCensusPass();
  const int32_t context = s->GetCurrentContext() == 1 ? 1 : 0;
  const cPoolList* list = InstanceList(signalId, context);
  if (list == nullptr) return 0;
  int32_t changed = 0;
  void* node = list->First();
  while (node != nullptr && *listStatus != kListStop) {
    sMeasInstance* instance = static_cast<sMeasListNode*>(node)->instance;
    if (instance == nullptr) break;
    sMeasInstance* successor = nullptr;
    // The successor is noted before measuring, because the current node may be gone afterwards.
    if (void* next = list->Next(node)) successor = static_cast<sMeasListNode*>(next)->instance;
    int32_t status = kListGoOn;
    changed |= MeasureInstance(signalId, newData, 1, instance, &status);
    if (status == kListGoOn || status == kListStop) *listStatus = status;
    if (successor == nullptr) break;
    // Measuring may remove instances: go on only from a successor that is still listed.
    node = nullptr;
    // Compares pointers only and never reads through the successor, which may have been removed.
    // If it is no longer listed, node stays null and the walk ends.
    for (void* p = list->First(); p != nullptr; p = list->Next(p)) {
      if (static_cast<sMeasListNode*>(p)->instance == successor) {
        node = p;
        break;
      }
    }
  }
  return changed;
}

// Decides whether an instance is computed, refused or skipped, and records the outcome. Only an
// abort sets listStatus to kListStop.
int32_t MeasureInstance(int32_t signalId, uint32_t newData, int32_t releaseOneShots,
                        sMeasInstance* i, int32_t* listStatus) {
  *listStatus = kListGoOn;
  const sMeasDef& d = GetMeasDef(i->type);
  const cScopeSignal* s = MeasEvaluationSignalOf(signalId);
  bool refused = false;
  // Frequency-domain and frequency-difference types need a horizontal axis in hertz; a missing
  // signal is refused too.
  if (d.flags & (kMeasFlagFrequencyDomain | kMeasFlagFrequencyDifference))
    refused = s == nullptr || s->GetHorizontalUnits(kContextCurrent).firstUnit != kUnitHertz;
  const int32_t kind = s != nullptr ? s->GetOperatorKind(kContextCurrent) : -1;
  int32_t status = 0;
  double value = 0.0;
  int32_t changed = 0;
  if (refused || d.kinds == nullptr || !d.kinds->Contains(kind)) {
    status = kMeasStatusNotAllowed;
    // Where functions use this measurement, the shared edge count is emptied, so edge values of an
    // earlier measurement do not pass for this one's.
    if (i->functionUsers != 0) g_EdgeValueCount = 0;
  } else {
    // Collected with OR and cleared only when a result is recorded. An outcome that is aborted or
    // ignored therefore leaves the flags for the next pass.
    i->newData |= newData;
    // A census status of 4 or more blocks computing, except for types whose first prerequisite is
    // completion or that are flagged to compute anyway. With status 5, for example, an ordinary
    // type is not computed and reports 5.
    if (g_MeasScratch.censusStatus < 4 || d.prerequisites[0] == kMeasTypeCompletion ||
        (d.flags & kMeasFlagAlwaysCompute) != 0) {
      changed = CallMeasCompute(i, &status, &value, newData);
    } else if (i->type == kMeasTypeLevelCompare) {
      status = kMeasStatusLevelCompare;
      LevelCompareNeighbours().ShowOutcome(eLevelCompareOutcome::kNeutral,
                                           g_LevelCompareInputs.neutral.c_str());
    } else {
      TakeCensusStatus(i, &status);
      if (i->functionUsers != 0) g_EdgeValueCount = 0;
    }
  }
  // An abort records nothing and ends the caller's walk. The no-record status below also skips
  // recording, but lets the walk go on.
  if (status == kMeasStatusAbortList) {
    *listStatus = kListStop;
    return changed;
  }
  if (status == kMeasStatusNoRecord) return changed;
  RecordMeasurementResult(i, newData, releaseOneShots, status, value);
  return changed;
}

// Distributes one outcome. For a pair, the half that comes with a status other than waiting
// delivers the result for both, whichever half it is.
void RecordMeasurementResult(sMeasInstance* i, uint32_t newData, int32_t releaseOneShots,
                             int32_t status, double value) {
  const cScopeSignal* s = MeasEvaluationSignalOf(i->source);
  const bool fresh = HasNewData(s);
  const int32_t mode = ModeOf(i);
  sMeasInstance* partner = MeasEvaluationPartnerOf(i);
  // Standing in as its own partner keeps the pointer valid below; `partner != i` then means a real
  // second half.
  if (partner == nullptr) partner = i;
  i->lastStatus = status;
  i->lastValue = value;
  if (status == kMeasWaitingForPartner) {
    // The waiting half delivers no result and loses its newData here, so fresh data is remembered
    // in the restart flags. The other half picks them up when it records the pair's result.
    if (IsPairHalf(i) && fresh) {
      i->statistics.restart = 1;
      i->limit.restart = 1;
    }
    i->newData = 0;
    return;
  }
  // Returns before newData is cleared, so the flags carry over to the next measurement.
  if (status == kMeasStatusIgnore) return;

  if (i->statisticsOutputs != 0) {
    // Fresh data restarts the statistics unless all edges are measured under a census status below
    // 4.
    if ((i->allEdgesMode == 0 || g_MeasScratch.censusStatus >= 4) && fresh)
      i->statistics.restart = 1;
    if (mode == kMeasSourcePairFirst && partner != i) {
      // The pair's statistics live in the second half, so the first half hands its restart over
      // and then clears its own, or the same restart would be passed on again next time.
      if (i->statistics.restart) partner->statistics.restart = 1;
      AddToStatistics(partner, i, partner, value, status);
      i->statistics.restart = 0;
      partner->newData = 0;
    } else if (mode == kMeasSourcePairSecond && partner != i) {
      if (partner->statistics.restart) i->statistics.restart = 1;
      AddToStatistics(i, i, partner, value, status);
      partner->statistics.restart = 0;
      partner->newData = 0;
    } else {
      AddToStatistics(i, i, partner, value, status);
    }
  }
  i->newData = 0;

  if (i->limitOutputs != 0) {
    // Unlike the statistics, the limit test restarts on fresh data whatever the edge mode.
    if (fresh) i->limit.restart = 1;
    // A second key from 0 to 4 takes precedence over the slot key: secondKey 2 with slotKey 7
    // gives 2, while secondKey -1 gives 7.
    const int32_t base = i->secondKey >= 0 && i->secondKey <= 4 ? i->secondKey : i->slotKey;
    const int32_t other = partner->source;
    // As with the statistics, the second half holds the pair's limit test, but outputs and cells
    // come from the half that delivers the result.
    if (mode == kMeasSourcePairFirst && partner != i) {
      if (i->limit.restart) partner->limit.restart = 1;
      UpdateLimitTest(&partner->limit, i->type, other, i->source, i->limitOutputs, base,
                      OwnerCells(i), value, status, partner->newData != 0);
      i->limit.restart = 0;
      partner->newData = 0;
    } else if (mode == kMeasSourcePairSecond && partner != i) {
      if (partner->limit.restart) i->limit.restart = 1;
      UpdateLimitTest(&i->limit, i->type, other, i->source, i->limitOutputs, base, OwnerCells(i),
                      value, status, partner->newData != 0);
      partner->limit.restart = 0;
      partner->newData = 0;
    } else {
      UpdateLimitTest(&i->limit, i->type, other, i->source, i->limitOutputs, base, OwnerCells(i),
                      value, status, newData != 0);
    }
    i->newData = 0;
  }

  const sMeasDef& d = GetMeasDef(i->type);
  sMeasResultCell* cells = OwnerCells(i);
  sMeasResultCell* valueCell = cells != nullptr ? &cells[kResultCellValue] : nullptr;
  const int32_t sourceKind = s != nullptr ? s->GetOperatorKind(kContextCurrent) : -1;
  if (i->ownerKind != kMeasOwnerNone && sourceKind == kDigitalMarkersKind) {
    // The digital markers' value goes to their own readout (the binary lines are the slot
    // layer's).
    if (status == 0)
      PostReadout(
          i->source, i->source, kMeasTypeCursorX, status, kPostToReadout,
          i->type == kMeasTypeBinaryReadout ? kReadoutDigitalMarkerA : kReadoutDigitalMarkerB,
          value, nullptr, nullptr, d.digitsAdjust);
  } else if (i->ownerKind != kMeasOwnerNone) {
    // Only pair halves name the partner's source as the second one; others repeat their own.
    const int32_t second = IsPairHalf(i) ? partner->source : i->source;
    const sUnits* units = JitterUnitsOf(i, partner);
    // A second key of -1 means there is none. Otherwise the same result is posted twice, under the
    // second key and under the slot key.
    if (i->secondKey != -1)
      PostReadout(i->source, second, i->type, status, i->ownerKind, i->secondKey, value, valueCell,
                  units, d.digitsAdjust);
    PostReadout(i->source, second, i->type, status, i->ownerKind, i->slotKey, value, valueCell,
                units, d.digitsAdjust);
  }
  if (i->ownerKind & kMeasOwnedBySlot)
    ShowMeasurementParameters(i->type, i->slotKey, i->secondKey, status, i);
  // The cell counts as ready once an outcome other than "no result yet" arrives. For a stored
  // memory, on either half of a pair, even that status makes it ready.
  if ((i->ownerKind & kMeasOwnedByOther) && valueCell != nullptr && valueCell->ready == 0 &&
      (status != kMeasNoResultYet || IsStoredMemory(i->source) ||
       (IsPairHalf(i) && IsStoredMemory(partner->source))))
    valueCell->ready = 1;
  if (i->markerTracking & kTrackMarkersFollow) {
    if (status >= 0 && status < kMarkerStatusInvalid) {
      ApplyMarkerRequest();
      TrackMeasurementWithMarkers(i);
    } else {
      ResetTrackedReadouts();
    }
  }
  // With both halves on one source, the first half must not trigger the removal below, since the
  // second is still to deliver; the second half then does it.
  const bool firstHalfOnOneSource =
      mode == kMeasSourcePairFirst && partner != i && partner->source == i->source;
  // Has to stay the last step, because the removal may take this instance with it. Callers with
  // instances on the stack pass releaseOneShots as 0.
  if (releaseOneShots && (i->ownerKind & kMeasOwnedByOther) && valueCell != nullptr &&
      valueCell->ready != 0 && !firstHalfOnOneSource)
    RemoveMeasurementOwner(kMeasOwnedByOther, i->slotKey, i->ownerData, 0);
}

// Adds the types that `type` depends on to a zero-terminated list, deepest first and without
// duplicates. If A needs B and B needs C, the list becomes C, B; A itself is not added. The array
// must be terminated on entry.
void CollectPrerequisites(int32_t type, int32_t source, int32_t area, int32_t dcFlag,
                          int32_t tieMode, int32_t types[], int32_t capacity) {
  int32_t n = 0;
  while (n < capacity - 1 && types[n] != 0) ++n;
  const sMeasDef& d = GetMeasDef(type);
  for (int32_t k = 0; k < 4 && d.prerequisites[k] != 0; ++k) {
    int32_t t = d.prerequisites[k], unused = t;
    ResolveMeasurementType(t, source, source, &t, &unused, area, dcFlag, tieMode);
    // Recursing before adding `t` puts its own prerequisites ahead of it. There is no check for
    // cycles, so the definitions must not depend on each other in a circle.
    CollectPrerequisites(t, source, area, dcFlag, tieMode, types, capacity);
    n = 0;
    bool present = false;
    while (n < capacity - 1 && types[n] != 0) present |= types[n++] == t;
    // The last element is kept for the terminating zero, so a capacity of 64 holds 63 types;
    // further ones are dropped silently.
    if (!present && n < capacity - 1) {
      types[n] = t;
      types[n + 1] = 0;
    }
  }
}

// Measures each type of a zero-terminated list in order through a temporary instance, with the
// definition's setup and release hooks around it.
int32_t MeasureTypesOnce(int32_t source, int32_t context, const int32_t types[]) {
  int32_t changed = 0;
  for (int32_t k = 0; types[k] != 0; ++k) {
    const sMeasDef& d = GetMeasDef(types[k]);
    sMeasInstance temp;
    sMeasParams params;
    temp.type = types[k];
    temp.source = source;
    temp.context = context;
    temp.newData = 1;
    temp.references = 1;
    temp.allEdgesMode = d.allEdges == 2 ? 1 : 0;
    if (d.paramRecord != 0) {
      // The instance is its own partner, so code that follows partner links ends at once.
      params.partner = &temp;
      temp.params = &params;
    }
    if (d.setup != nullptr) d.setup(&temp);
    int32_t status = 0;
    changed |= MeasureInstance(source, 0, 0, &temp, &status);
    if (d.release != nullptr) d.release(&temp);
  }
  return changed;
}

// Measures one type for a caller and leaves the outcome in `cell`. An invalid type or a chain
// measurement returns with the cell untouched; a missing or switched-off source sets "not allowed"
// and 0.0.
void EvaluateMeasurement(int32_t source1, int32_t source2, int32_t context, int32_t type,
                         int32_t area, int32_t dcFlag, int32_t tieMode, sMeasResultCell* cell,
                         const sMeasCallerParams* block1, const sMeasCallerParams* block2) {
  if (cell == nullptr || !IsValidMeasType(type)) return;
  ResetCensusPass();
  int32_t t1 = type, t2 = type;
  ResolveMeasurementType(type, source1, source2, &t1, &t2, area, dcFlag, tieMode);
  if (IsChainMeasurement(t1) || GetSourceMode(type, tieMode) >= kMeasSourceChainHead) return;
  const bool pair = GetSourceMode(type, tieMode) == kMeasSourcePairParent;
  cScopeSignal* s1 = MeasEvaluationSignalOf(source1);
  cScopeSignal* s2 = pair ? MeasEvaluationSignalOf(source2) : s1;
  if (s1 == nullptr || s2 == nullptr || !IsSwitchedOn(source1) ||
      (pair && !IsSwitchedOn(source2))) {
    cell->status = kMeasStatusNotAllowed;
    cell->value = 0.0;
    return;
  }
  // Fixed arrays, because the instances and parameter records point at each other and must not
  // move until both are released.
  sMeasInstance temps[2];
  sMeasParams params[2];
  const int32_t types[2] = {t1, t2};
  const int32_t sources[2] = {source1, pair ? source2 : source1};
  const int32_t n = pair ? 2 : 1;
  for (int32_t k = 0; k < n; ++k) {
    sMeasInstance& t = temps[k];
    const sMeasDef& d = GetMeasDef(types[k]);
    t.type = types[k];
    t.source = sources[k];
    t.context = context;
    t.ownerKind = kMeasOwnedByOther;
    t.slotKey = 5;
    // Both halves of a pair share the caller's one cell.
    t.ownerData = cell;
    t.newData = 1;
    t.oneShot = 1;
    // Every edge when the type always measures them, or can and "measure all edges" is on.
    t.allEdgesMode =
        d.allEdges == 2 || (g_MeasAnalysisFlags.measureAllEdges != 0 && d.allEdges != 0) ? 1 : 0;
    if (d.paramRecord != 0) {
      t.params = &params[k];
      // In a pair, half 0 points at half 1 and the reverse; a single instance points at itself.
      t.params->partner = &temps[pair ? 1 - k : k];
      // The definition's default edge, or the caller's block.
      const sMeasCallerParams* block = k == 0 ? block1 : block2;
      if (block != nullptr) {
        t.params->edgeNumber = block->edgeNumber;
        // A direction of 0 or less in the caller's block selects the type's own.
        t.params->edgeDirection =
            block->edgeDirection > 0 ? block->edgeDirection : OwnEdgeDirection(d);
        t.params->level = block->level;
        t.params->time = block->time;
        t.params->allEdges = block->allEdges;
        std::memcpy(t.params->words, block->words, sizeof t.params->words);
      } else if (d.paramRecord == kEdgeParamRecord || d.paramRecord == kEdgesParamRecord) {
        t.params->edgeNumber = d.anchor > 0 ? d.anchor : 1;
        t.params->edgeDirection = OwnEdgeDirection(d);
      }
      // The edge search places only the edges registered for the source.
      RegisterEdgesOf(&t, 1);
    }
    if (d.setup != nullptr) d.setup(&t);
  }
  // Cleared before measuring, so a cell that is ready afterwards holds an outcome of this call.
  cell->ready = 0;
  for (int32_t k = 0; k < n; ++k) {
    int32_t prereq[kMaxCollected] = {0};
    CollectPrerequisites(types[k], sources[k], area, dcFlag, tieMode, prereq, kMaxCollected);
    // A second source needs its own census and prerequisites. On one shared source, the pass made
    // for the first half stays in force for the second.
    if (k == 0 || sources[1] != sources[0]) {
      ResetCensusPass();
      MeasureTypesOnce(sources[k], context, prereq);
    }
    int32_t status = 0;
    MeasureInstance(sources[k], 0, 0, &temps[k], &status);
  }
  // Released in a loop of its own, because the second half still reaches the first through its
  // partner link while it is measured.
  for (int32_t k = 0; k < n; ++k) {
    const sMeasDef& d = GetMeasDef(types[k]);
    if (d.release != nullptr) d.release(&temps[k]);
    RegisterEdgesOf(&temps[k], 0);
  }
}

// Sets the reSetup mark on each instance listed for the signal in that context; ClearReSetupAll
// takes it back. Nodes without an instance are passed over, and a missing list is no error.
void SetReSetupAll(int32_t signalId, int32_t context) {
  const cPoolList* list = InstanceList(signalId, context);
  if (list == nullptr) return;
  for (void* p = list->First(); p != nullptr; p = list->Next(p))
    if (sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance) i->reSetup = 1;
}

void ClearReSetupAll(int32_t signalId, int32_t context) {
  const cPoolList* list = InstanceList(signalId, context);
  if (list == nullptr) return;
  for (void* p = list->First(); p != nullptr; p = list->Next(p))
    if (sMeasInstance* i = static_cast<sMeasListNode*>(p)->instance) i->reSetup = 0;
}

// Tests the other members only, so the status of the instance passed in does not count. Without a
// parameter record, or as its own partner, the answer is false.
bool IsAnyChainMemberWaiting(const sMeasInstance* instance) {
  for (const sMeasInstance* m = MeasEvaluationPartnerOf(instance); m != nullptr && m != instance;
       m = MeasEvaluationPartnerOf(m))
    if (m->params != nullptr && m->params->status == kMeasWaitingForPartner) return true;
  return false;
}

void EdgeSearchProgressBegin() {}
int32_t EdgeSearchProgress(float, int32_t) { return 0; }
void EdgeSearchProgressEnd() {}
