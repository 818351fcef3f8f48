/*
 * Keeps up to five placed measurements in the active table of g_MeasurementSettings, packed in
 * slots 0 to count-1, and keeps the engine's instances, the readouts, the marker pairs, the
 * selected slot and the bottom bar in step with it. A new measurement comes from the current
 * settings words: a check drops a duplicate and tests the sources, the others shift up one slot,
 * and slot 0 is filled, prepared, labelled and installed. Instances are found by slot number, so
 * moving a measurement takes both a copy of its table entry and a new key for its instances.
 * Hiding a signal removes only instances; the table entry stays and is installed again later.
 */
#include "measure/measurement_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/signal_set.h"
#include "core/source_names.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_parameters.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/readout_table.h"
#include "measure/readout_writers.h"

namespace {

// The implementation handed over through InstallMeasSlotNeighbours; panels, cursor readouts,
// marker tracking and display state are reached through it.
cContract<cMeasSlotNeighbours> g_measurementSlotsNeighbours;

constexpr int32_t kTypeDeltaTime = 43;
constexpr int32_t kTypeNCycleJitter = 145;
constexpr int32_t kLastPhaseType = 144;
// The markerKind of definitions that can carry a marker pair. FillAndInstall tests it on both the
// chosen kind and the resolved type, since either may have it.
constexpr int32_t kMarkerPairUse = 2;
constexpr uint32_t kFlagNumericParam = 0x08;     // one numeric parameter (35/49)
constexpr uint32_t kFlagTwoNumericParams = 0x10;  // two numeric parameters (35/49, 35/50)
// Placing a displayed measurement of such a kind outside a recall switches markersWithMeasurements
// on.
constexpr uint32_t kFlagTracksMarkers = 0x200;
// For these kinds SlotMatchesSettings also compares the second source's slope and the first
// source's auxiliary mode.
constexpr uint32_t kFlagSecondBlockSlope = 0x2000;
constexpr int32_t kStatusSourceOff = 19;
constexpr int32_t kStatusNoValue = 4;
constexpr int32_t kStatusNoMeasurement = 28;
constexpr int32_t kPanelRows = 8;
constexpr int32_t kReducedVisibleRows = 5;
constexpr int32_t kCycleJitterTextSize = 16;

cMeasSlotNeighbours& MeasurementSlotsN() { return g_measurementSlotsNeighbours.Get(); }

// Prepare hooks that types were given (null: the built-in choice).
tSlotPrepareHook g_typeHooks[kMeasTypeCount] = {};
sMeasurementSettings& M() { return g_MeasurementSettings; }
sMeasurementSlotTable& MeasurementSlotsT() { return g_MeasurementSettings.active; }
// While a setup is recalled, the selected slot and the bottom bar slot are not shifted or reset by
// adds and clears.
bool Recall() { return MeasurementSlotsN().IsRecallInProgress(); }
bool Tracking() { return MeasurementSlotsN().MarkerMode() == kMarkerModeTrackMeasurement; }
// The clamp keeps the loops below inside the five slots whatever count the table holds.
int32_t Count() { return std::clamp(MeasurementSlotsT().count, 0, kMeasSlotCount); }

bool TwoSource(int32_t type) { return IsTwoSourceMeasurement(type); }

// Negative ids and ids from kMeasSourceNone up are ignored, so callers can pass a slot's sources
// without testing them.
void MarkChanged(int32_t signal) {
  if (signal >= 0 && signal < kMeasSourceNone) g_AnalysisRequests.changedData.Add(signal);
}

// Takes any key, but the neighbours are told only about keys 0 to 4, the ones that belong to table
// slots.
void ReleaseInstances(int32_t key) {
  RemoveMeasurementOwner(kMeasOwnedBySlot, key, nullptr, 0);
  if (key >= 0 && key < kMeasSlotCount)
    g_measurementSlotsNeighbours.Get().SlotInstancesReleased(key);
}

// Re-keys the instances of slot `from` to `to` with the selected-slot readouts or none.
void MoveSlotInstances(int32_t from, int32_t to, int32_t selectedBase) {
  // With from equal to to only the readout base changes: selecting and deselecting a slot use it
  // this way, and the neighbours then hear of no move.
  RenameSlotKey(from, to, selectedBase);
  if (from != to) g_measurementSlotsNeighbours.Get().SlotInstancesMoved(from, to);
}

// Gives the slot's instances the marker pair (or takes it away).
void SetMarkerLink(int32_t key, bool on, int32_t a, int32_t b) {
  // The link lives on the instances, so this does nothing for a slot whose sources are not
  // displayed. The first instance takes index a and its partner, if it is a separate instance,
  // takes index b.
  sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, key, nullptr);
  if (i == nullptr) return;
  i->markerLink = on ? 1 : 0;
  i->markerIndex = on ? a : 0;
  if (i->params != nullptr && i->params->partner != nullptr && i->params->partner != i) {
    i->params->partner->markerLink = on ? 1 : 0;
    i->params->partner->markerIndex = on ? b : 0;
  }
}

// Must run before the slot's instances are released, because the link is taken off through them.
// Clearing markerLinkOn also returns the slot's indexes to FreeMarkerIndex.
void ReleaseMarkerLink(int32_t k) {
  sMeasurementSlot& s = MeasurementSlotsT().slots[k];
  if (s.markerLinkOn) SetMarkerLink(k, false, 0, 0);
  s.markerLinkOn = 0;
}

// The effective types of the current settings and of a slot.
void ResolveCurrent(int32_t* t1, int32_t* t2) { ResolveSlotType(M().current, M().idealClockMode, t1, t2); }
// A placed slot resolves with its own params1.auxMode, while the current settings resolve with
// idealClockMode; both must give the same types for a duplicate to be found.
void ResolveSlot(const sMeasurementSlot& s, int32_t* t1, int32_t* t2) {
  ResolveSlotType(s.w, s.params1.auxMode, t1, t2);
}

// The lowest marker index no slot holds: for a two-source type below 5 (it also takes index + 5);
// -1 when none is free.
int32_t FreeMarkerIndex(bool twoSource) {
  // Slots without a link are skipped even if old indexes remain in markerA and markerB. Example
  // with 0 and 6 held: a one-source type gets 1; a two-source type cannot use 0, nor 1 because 1 +
  // 5 is held, and gets 2, paired with 7.
  bool held[kMarkerIndexCount] = {};
  for (int32_t i = 0; i < Count(); ++i) {
    const sMeasurementSlot& s = MeasurementSlotsT().slots[i];
    if (!s.inUse || !s.markerLinkOn) continue;
    for (int32_t m : {s.markerA, s.markerB})
      if (m >= 0 && m < kMarkerIndexCount) held[m] = true;
  }
  const int32_t limit = twoSource ? kMarkerIndexCount / 2 : kMarkerIndexCount;
  for (int32_t m = 0; m < limit; ++m)
    if (!held[m] && !(twoSource && held[m + kMarkerIndexCount / 2])) return m;
  return -1;
}

// Installs the instances of slot k on its sources (both displayed).
void InstallSlotInstances(int32_t k) {
  // Only the upper and lower limits and word1 go into the limit block; word2 reaches the engine as
  // the policy from SlotLimitPolicy. The last two of the four sources are unused and carry
  // kMeasSourceNone.
  sMeasurementSlot& s = MeasurementSlotsT().slots[k];
  const int32_t sources[4] = {s.w.source1, s.w.source2, kMeasSourceNone, kMeasSourceNone};
  sMeasCallerParams b1, b2;
  BuildParamBlock(s.w.kind, &s.params1, &b1);
  BuildParamBlock(s.w.kind, &s.params2, &b2);
  sLimitSettings limits;
  limits.upper = s.limits.upper;
  limits.lower = s.limits.lower;
  limits.failMode = s.limits.word1;
  const bool selected = Tracking() && k == M().selectedSlot;
  AddMeasurement(sources, 0, s.w.kind, M().statisticsSelect, kMeasOwnedBySlot,
                 SlotLimitPolicy(s.limits), k,
                 selected ? kSelectedReadoutBase : -1, s.w.words[0], s.w.words[1],
                 s.params1.auxMode, nullptr, &b1, &b2, &limits);
  if (k < kMeasSlotCount && Tracking()) {
    MeasurementSlotsN().SetMarkerTracking(TwoSource(s.w.kind) ? 3 : 1, M().selectedSlot);
    MeasurementSlotsN().PostCursorReadouts(kStatusNoValue, kStatusNoValue);
  }
  // Has to follow AddMeasurement, since SetMarkerLink looks up the instance that was just created.
  if (s.markerLinkOn) SetMarkerLink(k, true, s.markerA, s.markerB);
  MarkChanged(s.w.source1);
  MarkChanged(s.w.source2);
}

// The second source counts only for two-source kinds.
bool SourcesDisplayed(const sMeasurementSlot& s) {
  return MeasurementSlotsN().IsSignalDisplayed(s.w.source1) &&
         (!TwoSource(s.w.kind) || MeasurementSlotsN().IsSignalDisplayed(s.w.source2));
}

// Step "Fill and install" of a slot from the current settings.
void FillAndInstall(int32_t k, int32_t rememberedBottom, bool bottomRemembered) {
  // The caller has already made room: slot k holds no instances and no marker link, and count
  // covers it. The limits and marker wish come from the current settings, the rest from the
  // prepare hook.
  sMeasurementSettings& m = M();
  sMeasurementSlot& s = MeasurementSlotsT().slots[k];
  const int32_t type = m.current.kind;
  int32_t t1 = type, t2 = type;
  ResolveCurrent(&t1, &t2);
  s.inUse = 1;
  s.w = m.current;
  s.limits = m.currentLimits;
  s.markerLinkOn = 0;
  const bool two = TwoSource(type);
  // Keeps the rule that one-source slots have source2 equal to source1, which lets later code
  // query or mark both sources without asking for the kind.
  if (!two) s.w.source2 = s.w.source1;
  const bool pairUse = GetMeasDef(type).markerKind == kMarkerPairUse ||
                       GetMeasDef(t1).markerKind == kMarkerPairUse;
  if (m.markerLinkWanted && pairUse) {
    // The search runs while this slot's markerLinkOn is 0, so the slot does not block its own
    // indexes. A one-source slot uses one index for both markers; when none is free the slot is
    // placed without a link.
    const int32_t index = FreeMarkerIndex(two);
    if (index >= 0) {
      s.markerA = index;
      s.markerB = two ? index + kMarkerIndexCount / 2 : index;
      s.markerLinkOn = 1;
    }
  }
  // The hook gets pointers to the slot's sources and edge settings, so these must be filled first.
  // The heading and label come after it because they read params1, for instance auxWord1 in an
  // N-cycle name.
  RunPrepareHook(1, &s);
  const bool selected = Tracking() && k == m.selectedSlot;
  PrintSlotHeading(k, selected, false, false);
  if (selected) PrintSlotHeading(k, true, true, true);
  BuildSlotLabel(k, 0, s.label);
  MeasurementSlotsN().UpdateSerialDecodeEnable();
  // A slot whose sources are not all displayed stays in the table without instances;
  // ReinstallMeasurements adds them once the sources are shown. If it is the selected slot, each
  // cursor readout reports 19 for a hidden source or 4 for a shown one.
  if (SourcesDisplayed(s)) {
    if (!Recall() && (GetMeasDef(type).flags & kFlagTracksMarkers)) m.markersWithMeasurements = 1;
    InstallSlotInstances(k);
  } else if (selected) {
    if (Count() > 1) MeasurementSlotsN().SetMarkerTracking(0, k);
    MeasurementSlotsN().PostCursorReadouts(
        MeasurementSlotsN().IsSignalDisplayed(s.w.source1) ? kStatusNoValue : kStatusSourceOff,
        MeasurementSlotsN().IsSignalDisplayed(s.w.source2) ? kStatusNoValue : kStatusSourceOff);
  }
  // The limits serve one placement only: the next measurement starts from 10 and -10 again unless
  // a deletion or a rebuild sets them first.
  m.currentLimits = sSlotLimits{};
  m.measureAllActive = 0;
  // The caller worked out the new bar position before the slots moved. With the bar on slot 1, an
  // insert at slot 0 gives 2; with the bar on slot 4 of a full table it gives -1, and the tab is
  // reset because its measurement is gone.
  if (bottomRemembered && !Recall()) {
    if (rememberedBottom < 0) {
      m.bottomBarSlot = -1;
      MeasurementSlotsN().ResetBottomBarTab();
    } else {
      m.bottomBarSlot = std::min(rememberedBottom, kMeasSlotCount - 1);
    }
  }
  MeasurementSlotsN().RefreshFunctionDisplays();
}

void ShowResultPanels() {
  const int32_t visible = MeasurementSlotsN().ReducedLayout() ? kReducedVisibleRows : kPanelRows;
  MeasurementSlotsN().ShowPanel(kPanelMeasurements, kPanelRows, visible);
  if (Tracking()) MeasurementSlotsN().ShowPanel(kPanelMarkerMeas, kPanelRows, visible);
}

// Writes 15 blanks into rows 0-7 of the slot's column.
void BlankColumn(int32_t k) {
  const sReadoutCell* cell = ReadoutCell(k);
  if (cell == nullptr) return;
  const std::string blanks(static_cast<size_t>(kSlotCellWidth), ' ');
  for (int32_t row = 0; row <= kStatisticRows; ++row)
    MeasurementSlotsN().PrintPanelText(kPanelMeasurements, row, cell->column, blanks.c_str(), -1);
}

void CopySlot(int32_t to, int32_t from) {
  MeasurementSlotsT().slots[to] = MeasurementSlotsT().slots[from];
}

// Tells whether slot i's parameters equal the current settings. It is the last part of the
// duplicate test, so kinds and first source already agree. The order of the cases matters: a
// two-source kind is decided by the first one, and the later ones see only one-source kinds.
bool SameParams(int32_t i) {
  const sMeasurementSettings& m = M();
  const sMeasurementSlot& s = MeasurementSlotsT().slots[i];
  const sMeasEdgeSettings& cur = g_PrepareDefaults.edgeSettings;
  const sMeasDef& d = GetMeasDef(m.current.kind);
  if (TwoSource(m.current.kind)) return s.w.source2 == m.current.source2 && SlotMatchesSettings(i);
  if (d.flags & kFlagNumericParam) return s.params1.auxWord1 == cur.auxWord1;
  if (d.flags & kFlagTwoNumericParams)
    return s.params1.auxWord1 == cur.auxWord1 && s.params1.auxMode == cur.auxMode;
  // A slot or a current setting that has a time key is never a duplicate; only measurements placed
  // by edge number are compared.
  if (d.markerKind == kMarkerPairUse)
    return s.params1.timeKey == kNoEdgeTime && cur.timeKey == kNoEdgeTime &&
           s.params1.edgeNumber == cur.edgeNumber && SlotMatchesSettings(i);
  if (m.current.kind == kTypeNCycleJitter)
    return s.params1.auxWord1 == cur.auxWord1 && s.params1.auxMode == cur.auxMode &&
           SlotMatchesSettings(i);
  // For these kinds the slot keeps the ideal clock mode in params1.auxMode, so it is compared with
  // idealClockMode and not with the edge settings.
  if (m.current.kind == kMeasTypeDataTie || m.current.kind == 153 ||
      m.current.kind == kMeasTypeDataTiePair || m.current.kind == kMeasTypeDataTieSingle)
    return s.w.words[2] == m.current.words[2] && s.params1.auxMode == m.idealClockMode &&
           SlotMatchesSettings(i);
  return SlotMatchesSettings(i);
}

}  // namespace

// Changes the peaks of a placed FFT measurement without placing it again. The values go into both
// edge blocks first, so a slot without instances still succeeds and picks them up when it is
// installed.
bool SetSlotFftPeaks(int32_t k, int32_t peak1, int32_t peak2, double level) {
  if (k < 0 || k >= Count()) return false;
  sMeasurementSlot& s = MeasurementSlotsT().slots[k];
  if (!s.inUse || !IsFftPeakMeasurement(s.w.kind)) return false;
  for (sMeasEdgeSettings* p : {&s.params1, &s.params2}) {
    p->auxWord1 = peak1;
    p->auxMode = peak2;
    p->auxValue1 = level;
  }
  // The instances take the type words the slot's edge settings give them when installed.
  sMeasInstance* first = FindMeasurementInstance(kMeasOwnedBySlot, k, nullptr);
  if (first == nullptr) return true;
  sMeasCallerParams b;
  BuildParamBlock(s.w.kind, &s.params1, &b);
  // The partner is dropped when it is the instance itself, so that each instance is updated once.
  sMeasInstance* partner = first->params != nullptr ? first->params->partner : nullptr;
  if (partner == first) partner = nullptr;
  for (sMeasInstance* i : {first, partner}) {
    if (i == nullptr || i->params == nullptr) continue;
    std::copy(std::begin(b.words), std::end(b.words), std::begin(i->params->words));
    MarkChanged(i->source);
  }
  // The parameters changed under a running measurement, so its instances are marked to start over.
  MarkForRestart(kMeasOwnedBySlot, k, nullptr);
  return true;
}

cMeasSlotNeighbours& MeasSlotNeighbours() { return g_measurementSlotsNeighbours.Get(); }
void InstallMeasSlotNeighbours(std::unique_ptr<cMeasSlotNeighbours> impl) {
  g_measurementSlotsNeighbours.Install(std::move(impl));
}

// A hook installed for the type wins over the one in its definition. Load is 1 when a slot is
// filled from the current settings and 0 when RebuildMeasurementSlots presents a saved slot before
// adding it again.
void RunPrepareHook(int32_t load, sMeasurementSlot* s) {
  if (s == nullptr) return;
  const int32_t type = s->w.kind;
  if (!IsValidMeasType(type)) return;
  tSlotPrepareHook hook =
      g_typeHooks[type] != nullptr ? g_typeHooks[type] : GetMeasDef(type).prepare;
  if (hook == nullptr) return;  // the empty routine
  int32_t source3 = -1;
  // The option goes in as five local copies, so nothing a hook writes there reaches the slot.
  int32_t cells[5] = {s->w.option, s->w.option, s->w.option, s->w.option, s->w.option};
  hook(load, &s->w.source1, &cells[0], &s->w.source2, &cells[1], &source3, &cells[2], &cells[3],
       &cells[4], type, &s->params1, &s->params2);
}

// Passing null brings back the hook from the type's definition.
void InstallSlotPrepareHook(int32_t type, tSlotPrepareHook hook) {
  if (type >= 0 && type < kMeasTypeCount) g_typeHooks[type] = hook;
}

// An invalid kind resolves to itself for both types, so the outputs are set in every case.
void ResolveSlotType(const sMeasurementWords& w, int32_t tieMode, int32_t* type1, int32_t* type2) {
  *type1 = *type2 = w.kind;
  if (IsValidMeasType(w.kind))
    ResolveMeasurementType(w.kind, w.source1, w.source2, type1, type2, w.words[0], w.words[1],
                           tieMode);
}

// An index from 0 to 4 replaces that slot in place; any other value, such as -1, inserts at slot 0
// and pushes the rest up. Slot 0 is thus the newest measurement, and a sixth one pushes out slot
// 4.
void AddMeasurementSlot(int32_t index) {
  // A measurement no table holds is never placed (a saved setup keeps only valid slots).
  const sMeasurementWords& cur = M().current;
  const auto valid = [](int32_t s) { return s >= 0 && s < kMeasSourceNone; };
  if (!IsValidMeasType(cur.kind) || !valid(cur.source1) ||
      (TwoSource(cur.kind) && !valid(cur.source2)))
    return;
  MeasurementSlotsN().PauseAcquisition();
  sMeasurementSettings& m = M();
  sMeasurementSlotTable& t = MeasurementSlotsT();
  int32_t remembered = 0;
  bool bottomRemembered = false;
  if (index >= 0 && index < kMeasSlotCount) {
    // Replace in place.
    ReleaseMarkerLink(index);
    t.slots[index].inUse = 1;
    // All readouts are blanked, not just this slot's, and tracking stops before the old instances
    // go. FillAndInstall draws the heading again and installs the new measurement.
    for (int32_t i = 0; i < Count(); ++i) BlankSlotReadouts(i);
    if (Tracking()) MeasurementSlotsN().SetMarkerTracking(0, m.selectedSlot);
    ReleaseInstances(index);
    if (index == m.bottomBarSlot) {
      remembered = index + (Recall() ? 1 : 0);
      bottomRemembered = true;
    }
    MarkForRestart(kMeasOwnedBySlot, index, nullptr);
    FillAndInstall(index, remembered, bottomRemembered);
    return;
  }
  const int32_t n = Count();
  if (n == 0) {
    t.count = 1;
    if (!Recall()) m.selectedSlot = 0;
    ShowResultPanels();
  } else if (n < kMeasSlotCount) {
    for (int32_t i = 0; i < n; ++i) BlankSlotReadouts(i);
    if (Tracking()) MeasurementSlotsN().SetMarkerTracking(0, m.selectedSlot);
    // The selection follows its measurement as it moves up: 1 becomes 2. Selection 0 stays 0 and
    // so passes to the new measurement.
    if (m.selectedSlot > 0 && !Recall()) ++m.selectedSlot;
    // Raised before the shift below, which then has a free top slot to copy into.
    t.count = n + 1;
    if (m.bottomBarSlot != -1) {
      remembered = m.bottomBarSlot + 1;
      bottomRemembered = true;
    }
  } else {
    // Five in use: the measurement of slot 4 is dropped.
    ReleaseMarkerLink(kMeasSlotCount - 1);
    if ((m.selectedSlot == 0 || m.selectedSlot == kMeasSlotCount - 1) && Tracking())
      MeasurementSlotsN().SetMarkerTracking(0, m.selectedSlot);
    // The selection again follows its measurement, 2 becoming 3, but slot 4 is dropped and its
    // selection falls back to 0.
    if (m.selectedSlot > 0 && !Recall())
      m.selectedSlot = m.selectedSlot == kMeasSlotCount - 1 ? 0 : m.selectedSlot + 1;
    for (int32_t i = 0; i < n; ++i) BlankSlotReadouts(i);
    // Must come before the shift: slot 3's instances are about to take key 4.
    ReleaseInstances(kMeasSlotCount - 1);
    if (m.bottomBarSlot != -1) {
      remembered = m.bottomBarSlot == kMeasSlotCount - 1 ? -1 : m.bottomBarSlot + 1;
      bottomRemembered = true;
    }
  }
  // Runs from the top down so that no entry is overwritten before it is copied. Going from two to
  // three measurements, k = 2 copies slot 1 and k = 1 copies slot 0. The first measurement of an
  // empty table skips the loop.
  for (int32_t k = Count() - 1; k >= 1; --k) {
    CopySlot(k, k - 1);
    const bool selected = Tracking() && k == m.selectedSlot;
    MoveSlotInstances(k - 1, k, selected ? kSelectedReadoutBase : -1);
    PrintSlotHeading(k, selected, false, false);
    if (selected) PrintSlotHeading(k, true, true, true);
  }
  ResetMeasurementStatistics(0);
  // Slot 0 still holds the measurement now in slot 1; clearing it keeps that one's edge settings
  // and marker indexes out of the new one.
  t.slots[0] = sMeasurementSlot{};
  FillAndInstall(0, remembered, bottomRemembered);
}

// Places a measurement from the given type and sources, with the other current words as they
// stand. On success the current settings keep the new type and sources; on refusal by the check
// they are put back.
int32_t PlaceMeasurementSlot(int32_t type, int32_t source1, int32_t source2) {
  if (!IsValidMeasType(type) || source1 < 0 || source1 >= kMeasSourceNone) return kSlotSettingsRefused;
  const bool two = TwoSource(type);
  if (two && (source2 < 0 || source2 >= kMeasSourceNone)) return kSlotSettingsRefused;
  MeasurementSlotsN().PauseAcquisition();
  sMeasurementWords& w = M().current;
  const sMeasurementWords saved = w;
  w.kind = type;
  w.source1 = source1;
  w.source2 = two ? source2 : source1;
  // The argument 1 deletes an equal measurement first, so placing it again moves it to slot 0. If
  // other slots exist, DeleteMeasurementSlot leaves the old limits in currentLimits and the new
  // slot inherits them.
  if (CheckSlotSettings(1) != 0) {
    w = saved;
    return kSlotSettingsRefused;
  }
  AddMeasurementSlot(-1);
  return 0;
}

void DeleteMeasurementSlot(int32_t k) {
  MeasurementSlotsN().PauseAcquisition();
  sMeasurementSettings& m = M();
  sMeasurementSlotTable& t = MeasurementSlotsT();
  // Keys outside the table have no slot to close up, so only their instances are released.
  if (k >= kMeasSlotCount || k < 0) {
    ReleaseInstances(k);
    return;
  }
  if (Count() <= 1) {
    ClearAllMeasurements(1);
    return;
  }
  if (k >= Count()) return;
  bool selectionMoved = false;
  // Losing the selected measurement moves the selection to slot 0. Tracking is switched off while
  // its instances still exist and on again at the end for the new selection.
  if (k == m.selectedSlot) {
    if (Tracking()) MeasurementSlotsN().SetMarkerTracking(0, k);
    m.selectedSlot = 0;
    selectionMoved = true;
  }
  ReleaseMarkerLink(k);
  BlankColumn(k);
  // Hands the limits to the next placement, so a measurement that is deleted as a duplicate and
  // placed again keeps them.
  m.currentLimits = t.slots[k].limits;
  BlankSlotReadouts(k);
  ReleaseInstances(k);
  // Keeps the selection on its measurement: with slot 3 selected, deleting slot 1 makes it 2.
  if (k + 1 < Count() && m.selectedSlot > k) --m.selectedSlot;
  // Closes the gap from the bottom up while count still has its old value. With four slots,
  // deleting slot 1 copies 2 to 1 and then 3 to 2. The instances of slot k must be gone by now,
  // since those of k + 1 take its key.
  for (int32_t i = k; i + 2 <= Count(); ++i) {
    CopySlot(i, i + 1);
    const bool selected = Tracking() && i == m.selectedSlot;
    PrintSlotHeading(i, selected, false, false);
    if (selected) PrintSlotHeading(i, true, true, true);
    BlankColumn(i + 1);
    BlankSlotReadouts(i + 1);
    MoveSlotInstances(i + 1, i, selected ? kSelectedReadoutBase : -1);
  }
  // The loop starts at k, so slot 0, newly selected after deleting a higher slot, would otherwise
  // keep its heading without the highlight.
  if (selectionMoved && Tracking()) {
    PrintSlotHeading(m.selectedSlot, true, false, false);
    PrintSlotHeading(m.selectedSlot, true, true, true);
  }
  ResetMeasurementStatistics(1);
  // Lowered only after the shift, which depends on the old count; the freed top entry is then
  // cleared.
  t.count = Count() - 1;
  t.slots[t.count] = sMeasurementSlot{};
  if (Tracking()) {
    MeasurementSlotsN().SetMarkerTracking(TwoSource(t.slots[m.selectedSlot].w.kind) ? 3 : 1,
                                          m.selectedSlot);
    MeasurementSlotsN().PostCursorReadouts(kStatusNoValue, kStatusNoValue);
  }
  MeasurementSlotsN().RefreshFunctionDisplays();
  MeasurementSlotsN().UpdateSerialDecodeEnable();
  // The bar follows its measurement down, 3 becoming 2 when slot 1 is deleted, and is reset when
  // its own measurement is the one deleted.
  if (m.bottomBarSlot != -1 && k <= m.bottomBarSlot) {
    if (m.bottomBarSlot == k) {
      m.bottomBarSlot = -1;
      MeasurementSlotsN().ResetBottomBarTab();
    } else {
      --m.bottomBarSlot;
    }
  }
}

// With hidePanels 0 the panels are refreshed but stay open and the bottom bar slot is kept, which
// RebuildMeasurementSlots uses when it is about to fill the table again.
void ClearAllMeasurements(int32_t hidePanels) {
  MeasurementSlotsN().PauseAcquisition();
  sMeasurementSettings& m = M();
  sMeasurementSlotTable& t = MeasurementSlotsT();
  for (const char* panel : {kPanelMeasurements, kPanelMarkerMeas, kPanelLimitTest}) {
    if (hidePanels)
      MeasurementSlotsN().HidePanel(panel);
    else
      MeasurementSlotsN().RefreshPanel(panel);
  }
  // Runs before count is set to 0, because tracking is switched off only if a measurement existed.
  // The cursor readouts get status 28, no measurement.
  if (Tracking()) {
    if (Count() > 0) MeasurementSlotsN().SetMarkerTracking(0, m.selectedSlot);
    MeasurementSlotsN().PostCursorReadouts(kStatusNoMeasurement, kStatusNoMeasurement);
  }
  // Goes by inUse over all five slots rather than by count. In each slot the marker link is
  // removed before the instances that carry it.
  for (int32_t i = 0; i < kMeasSlotCount; ++i) {
    sMeasurementSlot& s = t.slots[i];
    if (!s.inUse) continue;
    ReleaseMarkerLink(i);
    ReleaseInstances(i);
    std::snprintf(s.label, sizeof s.label, "no meas");
    const int32_t word2 = s.limits.word2;
    s.limits = sSlotLimits{};
    s.limits.word2 = word2;
    s.inUse = 0;
  }
  MeasurementSlotsN().UpdateSerialDecodeEnable();
  t.count = 0;
  if (!Recall()) m.selectedSlot = 0;
  m.measureAllActive = 0;
  if (!Recall() && hidePanels && m.bottomBarSlot != -1) {
    MeasurementSlotsN().ResetBottomBarTab();
    m.bottomBarSlot = -1;
  }
  MeasurementSlotsN().RefreshFunctionDisplays();
}

// The selection is stored even when tracking is off or the slot is empty; the rest applies only
// while markers track. The previous slot gives up the selected-slot readouts before the new one
// takes them, so two slots never hold them at once.
void SelectMeasurementSlot(int32_t slot) {
  sMeasurementSettings& m = M();
  if (slot < 0 || slot >= kMeasSlotCount) return;
  const int32_t previous = m.selectedSlot;
  m.selectedSlot = slot;
  if (!Tracking()) return;
  MeasurementSlotsN().PauseAcquisition();
  if (previous >= 0 && previous < Count()) {
    PrintSlotHeading(previous, false, false, false);
    MeasurementSlotsN().SetMarkerTracking(0, previous);
    MarkChanged(MeasurementSlotsT().slots[previous].w.source1);
    MarkChanged(MeasurementSlotsT().slots[previous].w.source2);
    MoveSlotInstances(previous, previous, -1);
  }
  if (slot < Count()) {
    PrintSlotHeading(slot, true, false, false);
    PrintSlotHeading(slot, true, true, true);
    MeasurementSlotsN().SetMarkerTracking(TwoSource(MeasurementSlotsT().slots[slot].w.kind) ? 3 : 1,
                                          slot);
    MarkChanged(MeasurementSlotsT().slots[slot].w.source1);
    MarkChanged(MeasurementSlotsT().slots[slot].w.source2);
    MoveSlotInstances(slot, slot, kSelectedReadoutBase);
  }
  ResetMeasurementStatistics(1);
}

// Attaches the markers to the selected slot: headings in both panels, a starting status for the
// cursor readouts, then the selected-slot readouts for its instances. Without any measurement it
// posts only status 28. Tracking mode 3 is for two-source kinds, 1 for the others.
void StartSlotMarkerTracking() {
  constexpr int32_t kStatusNoMeasurement = 28;
  if (!AnyMeasurementActive()) {
    MeasurementSlotsN().PostCursorReadouts(kStatusNoMeasurement, kStatusNoMeasurement);
    return;
  }
  const int32_t slot = M().selectedSlot;
  if (slot < 0 || slot >= Count()) return;
  const sMeasurementSlot& s = MeasurementSlotsT().slots[slot];
  PrintSlotHeading(slot, true, false, false);
  PrintSlotHeading(slot, true, true, true);
  MeasurementSlotsN().PostCursorReadouts(
      MeasurementSlotsN().IsSignalDisplayed(s.w.source1) ? kStatusNoValue : kStatusSourceOff,
      MeasurementSlotsN().IsSignalDisplayed(s.w.source2) ? kStatusNoValue : kStatusSourceOff);
  MeasurementSlotsN().SetMarkerTracking(TwoSource(s.w.kind) ? 3 : 1, slot);
  MoveSlotInstances(slot, slot, kSelectedReadoutBase);
  ResetMeasurementStatistics(1);
  MarkChanged(s.w.source1);
  MarkChanged(s.w.source2);
}

// Undoes the attachment for the selected slot: plain heading, tracking off, and its instances lose
// the selected-slot readouts but keep running.
void StopSlotMarkerTracking() {
  if (!AnyMeasurementActive()) return;
  const int32_t slot = M().selectedSlot;
  if (slot < 0 || slot >= Count()) return;
  PrintSlotHeading(slot, false, false, false);
  MeasurementSlotsN().SetMarkerTracking(0, slot);
  MoveSlotInstances(slot, slot, -1);
}

// Returns 0 when the type may be measured on the current sources. With replaceDuplicate set it
// also deletes the first slot that holds the same measurement.
int32_t CheckSlotSettings(int32_t replaceDuplicate) {
  sMeasurementSettings& m = M();
  const int32_t type = m.current.kind;
  if (!IsValidMeasType(type)) return kSlotSettingsRefused;
  const bool two = TwoSource(type);
  if (replaceDuplicate) {
    int32_t c1 = type, c2 = type;
    // Resolved types are compared rather than kinds, so one kind whose mode words select different
    // types counts as different measurements.
    ResolveCurrent(&c1, &c2);
    for (int32_t i = 0; i < Count(); ++i) {
      const sMeasurementSlot& s = MeasurementSlotsT().slots[i];
      int32_t s1 = s.w.kind, s2 = s.w.kind;
      ResolveSlot(s, &s1, &s2);
      if (s.inUse && s1 == c1 && s2 == c2 && s.w.source1 == m.current.source1 && SameParams(i)) {
        DeleteMeasurementSlot(i);
        // The deletion shifted the later slots down and changed the count, so the loop must not go
        // on.
        break;
      }
    }
  }
  sSignalSet allowed(kMeasSourceNone);
  GetTypeAllowedSources(type, &allowed);
  const bool ok = allowed.Contains(m.current.source1) && (!two || allowed.Contains(m.current.source2));
  return ok ? 0 : kSlotSettingsRefused;
}

// Places the whole table again through the normal add path, so that each slot is prepared,
// labelled and installed anew under the present conditions.
void RebuildMeasurementSlots() {
  MeasurementSlotsN().PauseAcquisition();
  sMeasurementSettings& m = M();
  const sMeasurementWords savedCurrent = m.current;
  const sMeasEdgeSettings savedEdges = g_PrepareDefaults.edgeSettings;
  const int32_t savedLink = m.markerLinkWanted;
  const int32_t savedSelected = m.selectedSlot;
  const int32_t savedBottom = m.bottomBarSlot;
  const int32_t n = Count();
  // A full copy is needed because clearing overwrites the entries' labels and limits, and each add
  // then shifts the table.
  const sMeasurementSlotTable scratch = MeasurementSlotsT();
  ClearAllMeasurements(n == 0 ? 1 : 0);
  // Each add inserts at slot 0, so going backwards restores the order: of three slots, 2 is added
  // first, then 1, then 0.
  for (int32_t i = n - 1; i >= 0; --i) {
    sMeasurementSlot s = scratch.slots[i];
    m.current = s.w;
    m.currentLimits = s.limits;
    m.markerLinkWanted = s.markerLinkOn;
    // Works on a copy of the saved slot, and the edge settings in g_PrepareDefaults are restored
    // after the loop.
    RunPrepareHook(0, &s);
    AddMeasurementSlot(-1);
  }
  m.current.kind = savedCurrent.kind;
  std::memcpy(m.current.words, savedCurrent.words, sizeof m.current.words);
  g_PrepareDefaults.edgeSettings = savedEdges;
  m.markerLinkWanted = savedLink;
  // No saved slot could be placed, so the panels that were left open are hidden after all.
  if (n > 0 && Count() == 0) ClearAllMeasurements(1);
  // Set after the loop because each add may move both the bar and the selection; the saved numbers
  // fit again now that the order is back.
  m.bottomBarSlot = savedBottom;
  SelectMeasurementSlot(std::clamp(savedSelected, 0, kMeasSlotCount - 1));
}

// Takes the measurements of one signal, or of all with kAllSignals, out of the engine but leaves
// their slots in the table. The result shows status 19 and the statistics status 4 until
// ReinstallMeasurements.
void UninstallMeasurements(int32_t signal) {
  MeasurementSlotsN().PauseAcquisition();
  const sMeasurementSettings& m = M();
  for (int32_t s = 0; s < Count(); ++s) {
    const sMeasurementSlot& slot = MeasurementSlotsT().slots[s];
    if (!slot.inUse) continue;
    const bool uses = signal == kAllSignals || slot.w.source1 == signal ||
                      (TwoSource(slot.w.kind) && slot.w.source2 == signal);
    if (!uses) continue;
    SetReadoutText(s, MeasStatusText(kStatusSourceOff), kStatusSourceOff, slot.w.kind);
    for (int32_t row = 1; row < kStatisticRows; ++row)
      SetReadoutText(SlotStatisticId(s, row), MeasStatusText(kStatusNoValue), kStatusNoValue, 0);
    if (s == m.selectedSlot && Tracking()) {
      SetReadoutText(kSelectedReadoutBase, MeasStatusText(kStatusSourceOff), kStatusSourceOff, 0);
      MeasurementSlotsN().SetMarkerTracking(0, s);
    }
    PrintLimitState(kReadoutLimitState + s, false, true);
    // The marker pair stays the slot's: the reinstall links it again.
    if (slot.markerLinkOn) SetMarkerLink(s, false, 0, 0);
    ReleaseInstances(s);
  }
  MeasurementSlotsN().RefreshFunctionDisplays();
}

void ReinstallMeasurements(int32_t signal) {
  MeasurementSlotsN().PauseAcquisition();
  for (int32_t s = 0; s < Count(); ++s) {
    const sMeasurementSlot& slot = MeasurementSlotsT().slots[s];
    if (!slot.inUse) continue;
    const bool uses = signal == kAllSignals || slot.w.source1 == signal ||
                      (TwoSource(slot.w.kind) && slot.w.source2 == signal);
    // Slots that still have instances are skipped, so repeated calls do not install twice. A
    // two-source slot also waits until both its sources are displayed.
    if (!uses || FindMeasurementInstance(kMeasOwnedBySlot, s, nullptr) != nullptr) continue;
    if (SourcesDisplayed(slot)) InstallSlotInstances(s);
  }
  MeasurementSlotsN().RefreshFunctionDisplays();
}

bool AnyMeasurementActive() { return Count() > 0; }
int32_t MeasurementSlotCount() { return Count(); }

// Points into the live table, so a later add or delete can put another measurement behind the same
// pointer. Null for a slot not in use.
const sMeasurementSlot* GetMeasurementSlot(int32_t slot) {
  return slot >= 0 && slot < Count() ? &MeasurementSlotsT().slots[slot] : nullptr;
}

// Both sources read -1 when the selected slot holds no measurement; either pointer may be null.
void GetSelectedSlotSources(int32_t* source1, int32_t* source2) {
  const sMeasurementSlot* s = GetMeasurementSlot(M().selectedSlot);
  if (source1) *source1 = s ? s->w.source1 : -1;
  if (source2) *source2 = s ? s->w.source2 : -1;
}

// Compares a slot's slopes with those of the current settings. The first slope always counts; the
// second only for two-source kinds and those flagged kFlagSecondBlockSlope, which also compare the
// auxiliary mode.
bool SlotMatchesSettings(int32_t slot) {
  if (slot < 0 || slot >= kMeasSlotCount) return false;
  const sMeasurementSlot& s = MeasurementSlotsT().slots[slot];
  const sMeasEdgeSettings& cur = g_PrepareDefaults.edgeSettings;
  const sMeasurementSettings& m = M();
  if (s.params1.slope != cur.slope) return false;
  const int32_t type = s.w.kind;
  if (GetMeasDef(type).flags & kFlagSecondBlockSlope)
    return s.params2.slope == m.secondSlope && s.params1.auxMode == m.firstAuxMode;
  if (TwoSource(type)) return s.params2.slope == m.secondSlope;
  return true;
}

// The text uses the resolved type's name, unlike the heading, which uses the slot's own kind. A
// bad slot gives an empty string.
void BuildSlotLabel(int32_t slot, int32_t plainText, char* out) {
  if (out == nullptr) return;
  out[0] = '\0';
  if (slot < 0 || slot >= kMeasSlotCount) return;
  const sMeasurementSlot& s = MeasurementSlotsT().slots[slot];
  int32_t t1 = s.w.kind, t2 = s.w.kind;
  ResolveSlot(s, &t1, &t2);
  std::string text;
  if (t1 == kTypeNCycleJitter) {
    char name[kCycleJitterTextSize];
    // The fixed part is 10 characters, so the 16-byte buffer takes a number of up to five digits;
    // snprintf cuts anything longer.
    std::snprintf(name, sizeof name, "%dCycle jitr", s.params1.auxWord1);
    text = name;
  } else if (s.w.kind == kTypeDeltaTime && plainText) {
    text = "Delta time";
  } else {
    text = GetMeasDef(t1).name;
  }
  if (s.w.source1 != -1) {
    const bool grouped = plainText == 0;
    text += '(';
    text += GetSourceLabel(s.w.source1, nullptr, grouped, false);
    if (TwoSource(s.w.kind) && s.w.source2 != -1) {
      text += '-';
      text += GetSourceLabel(s.w.source2, nullptr, grouped, false);
    }
    text += ')';
  }
  // A long name with long source names is cut to the field.
  std::snprintf(out, kSlotLabelSize, "%s", text.c_str());
}

// Besides drawing the heading it sets the slot's readouts: status 19 and 4 when a source is
// hidden, otherwise the sources are marked as changed. The cell is the slot's own or, for the
// marker panel, that of the selected readout.
void PrintSlotHeading(int32_t slot, bool highlight, bool withMarkers, bool inMarkerMeasPanel) {
  if (slot < 0 || slot >= kMeasSlotCount) return;
  const sMeasurementSlot& s = MeasurementSlotsT().slots[slot];
  const sReadoutCell* cell = ReadoutCell(inMarkerMeasPanel ? kSelectedReadoutBase : slot);
  if (cell == nullptr) return;
  const std::string blanks(static_cast<size_t>(kSlotCellWidth), ' ');
  MeasurementSlotsN().PrintPanelText(cell->panel, 0, cell->column, blanks.c_str(), -1);
  std::string name;
  if (s.w.kind == kTypeNCycleJitter) {
    char text[kCycleJitterTextSize];
    std::snprintf(text, sizeof text, "%dCycle jitr", s.params1.auxWord1);
    name = text;
  } else {
    name = GetMeasDef(s.w.kind).name;
  }
  std::string sources = "(";
  sources += GetSourceLabel(s.w.source1, nullptr, true, false);
  // Marker indexes print as letters: 2 gives C, and its partner 7 gives H.
  if (withMarkers && s.markerLinkOn) sources += static_cast<char>('A' + s.markerA);
  if (TwoSource(s.w.kind)) {
    sources += '-';
    sources += GetSourceLabel(s.w.source2, nullptr, true, false);
    if (withMarkers && s.markerLinkOn) sources += static_cast<char>('A' + s.markerB);
  }
  sources += ')';
  // The name is cut, never the sources.
  const size_t room = static_cast<size_t>(kSlotCellWidth);
  // In a 15-character cell, a name of 9 and sources of 8 make 17, so the name is cut to 7. Sources
  // that fill the cell leave no name, and substr below bounds them if they are longer still.
  if (name.size() + sources.size() > room)
    name.resize(sources.size() < room ? room - sources.size() : 0);
  const std::string heading = name + sources;
  // Centres the heading: 10 characters in a cell of 15 start 2 columns in.
  const int32_t column =
      cell->column + static_cast<int32_t>((room - std::min(room, heading.size())) / 2);
  MeasurementSlotsN().PrintPanelText(cell->panel, 0, column, heading.substr(0, room).c_str(),
                                     highlight ? 29 : -1);
  if (!SourcesDisplayed(s)) {
    SetReadoutText(slot, MeasStatusText(kStatusSourceOff), kStatusSourceOff, s.w.kind);
    for (int32_t row = 1; row < kStatisticRows; ++row)
      SetReadoutText(SlotStatisticId(slot, row), MeasStatusText(kStatusNoValue), kStatusNoValue,
                     0);
  } else {
    MarkChanged(s.w.source1);
    MarkChanged(s.w.source2);
  }
}

void BlankSlotReadouts(int32_t slot) {
  if (slot < 0 || slot >= kMeasSlotCount) return;
  for (int32_t row = 0; row < kStatisticRows; ++row) BlankReadout(SlotStatisticId(slot, row));
  // Stops before id 150, the first cursor readout, so the cursor readouts are not blanked.
  for (int32_t row = 0; SlotSettingsId(slot, row) < 150; ++row)
    BlankReadout(SlotSettingsId(slot, row));
  BlankReadout(kReadoutLimitFailures + slot);
  BlankReadout(kReadoutLimitTotal + slot);
  BlankReadout(kReadoutLimitState + slot);
}

// Policy 0 applies while no limit test runs. In a running test, a slot set to never fail gets the
// pass policy and any other slot its own word2.
int32_t SlotLimitPolicy(const sSlotLimits& limits) {
  if (g_LimitTestSettings.running == 0) return 0;
  return limits.word1 == kFailNever ? kLimitPolicyPass : limits.word2;
}
