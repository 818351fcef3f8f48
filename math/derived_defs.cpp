/*
 * Keeps the derived-signal definitions by id, with a sorted row per source signal naming the
 * definitions that depend on it. A request is checked, built in a separate object, put in the slot
 * of its id and then entered in its sources' rows, which the evaluation walks when a source
 * reports. Source usage and measurement references taken during the build are given back by
 * UnlinkDefinition, so that must run while the old source list is still intact. The setters change
 * flags, limits or marks in place, and a later evaluation acts on them.
 */
#include "math/derived_defs.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/analysis_requests.h"
#include "core/signal_categories.h"
#include "core/user_messages.h"
#include "math/derived_eval.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/data_format.h"
#include "signals/derived_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kSystemErrorMessage = 13;
constexpr int32_t kRowCount = kNoSource;  // sources 0-54 have rows

// Definitions by id: a definition keeps its place from DefineDerived to its removal, so row
// entries and callers may hold its address.
struct sDerivedStore {
  // Indexed by id, null where nothing is defined. The store owns the objects, so an address from
  // FindDerived ends with the removal of its id.
  std::array<std::unique_ptr<sDerivedDef>, kDerivedIdCount> defs;
  // Number of non-null slots. It is kept apart because the list capacity of 14 is one less than
  // the 15 ids.
  int32_t count = 0;
  // Dependents rows: definition ids in ascending order.
  std::array<std::array<int32_t, kDependentsRowCapacity>, kRowCount> rows{};
  // Used length of each row. Entries past it are leftovers of earlier removals and must not be
  // read.
  std::array<int32_t, kRowCount> rowCount{};
};
sDerivedStore g_store;

bool ValidId(int32_t id) { return id >= 0 && id < kDerivedIdCount; }
bool ValidSource(int32_t s) { return s >= 0 && s < kNoSource; }

// Inserts id into the row of `signal` (replacing the same id); false when the row is full.
bool LinkRow(int32_t signal, int32_t id) {
  // A signal without a row, such as the placeholder 55, has nothing to fill, so it counts as
  // success and not as a full row.
  if (!ValidSource(signal)) return true;
  auto& row = g_store.rows[signal];
  int32_t& n = g_store.rowCount[signal];
  auto end = row.begin() + n;
  // Binary search for the first entry not below id, which keeps the row ascending: 8 into {4, 6,
  // 9} finds the 9, shifts it by one and gives {4, 6, 8, 9}.
  auto at = std::lower_bound(row.begin(), end, id);
  if (at != end && *at == id) return true;
  // Tested after the duplicate check, so linking an id that a full row already holds still
  // succeeds.
  if (n >= kDependentsRowCapacity) return false;
  // The ranges overlap and move right, so the copy has to run from the back. The slot at end
  // exists because n is below the capacity here.
  std::move_backward(at, end, end + 1);
  *at = id;
  ++n;
  return true;
}

// Removes id from the row of `signal`; false when it was not there.
bool UnlinkRow(int32_t signal, int32_t id) {
  if (!ValidSource(signal)) return false;
  auto& row = g_store.rows[signal];
  int32_t& n = g_store.rowCount[signal];
  auto end = row.begin() + n;
  auto at = std::find(row.begin(), end, id);
  if (at == end) return false;
  // Closes the gap by shifting the tail left, which keeps the ascending order that the binary
  // search in LinkRow depends on.
  std::move(at + 1, end, at);
  --n;
  return true;
}

cScopeSignal* SignalOf(int32_t signal) { return MathSignal(signal); }

int32_t WaveformTypeOf(int32_t kind) {
  switch (kind) {
    case kKindVertHist:
    case kKindMeasHist: return 5;
    case kKindHorzHist: return 6;
    case kKindDatabase: return 7;
    case kKindDigital:
    case kKindBus:
    case kKindDigitalMarkers: return 2;
    default: return 0;
  }
}

// Puts the derived signal of a new definition into its initial state.
void InitDerivedSignal(const sDerivedDef& d, const sDerivedRequest& r) {
  cScopeSignal* f = SignalOf(DerivedSignalId(d.id));
  // Without a signal object the definition still stays in the store; just this set-up is left out.
  if (f == nullptr) return;
  constexpr sContext cur = kContextCurrent;
  f->SetValidFlag(1);
  f->SetVerticalChangeBitsOr(0x87, cur);
  // Either vertical flag makes the request's range and centre irrelevant, and fixed starting
  // values are used instead. With neither flag the caller's values are taken as they are.
  if (r.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    f->SetVerticalRange(20.0, cur);
    f->SetVerticalCentre(0.0, cur);
    f->SetVerticalIncrement(20.0, cur);
    f->SetVerticalOffset(0.0, cur);
  } else {
    f->SetVerticalRange(r.verticalRange, cur);
    f->SetVerticalCentre(r.verticalCentre, cur);
  }
  // A range test, so the histogram kinds must keep consecutive numbers from the vertical to the
  // measurement histogram. They get 32-bit samples, the other kinds 16-bit.
  const bool histogram = d.operatorKind >= kKindVertHist && d.operatorKind <= kKindMeasHist;
  f->SetVerticalFormat(histogram ? kFormatSigned32 : kFormatSigned16);
  f->SetOperatorKind(d.operatorKind, cur);
  f->SetCurrentContext(0);
  // Replaces the low twelve bits with 3 and keeps the higher ones: 0x1ABC becomes 0x1003.
  f->SetHorizontalChangeBits((f->GetHorizontalChangeBits(cur) & ~0xFFFu) | 0x3u, cur);
  const bool autoH = (r.scaleFlags & (kScaleHorizontalRequest | kScaleHorizontalAuto)) != 0;
  // The horizontal scale is kept per window context, so both windows need the same start values.
  for (int32_t w : {kContextWindow1, kContextWindow2}) {
    f->SetHorizontalSpan(autoH ? 20.0 : r.horizontalSpan, w);
    f->SetHorizontalStart(autoH ? 0.0 : r.horizontalCentre, w);
  }
  f->SetKind(WaveformTypeOf(d.operatorKind), cur);
  f->SetSampleInterval(2.0, cur);
  f->SetSampleOrigin(0.0, cur);
  f->SetHorizontalFormat(kFormatSigned16);
  f->SetLastIndex(10, cur);
  f->SetPadCount(0, cur);
  f->SetAveragingCount(1, cur);
  f->SetAcquiredDataCount(0);
  // Clears the low 19 flag bits. Among them is 0x20, which the evaluation reads as run-limited, so
  // a redefined signal does not inherit that state from its predecessor.
  f->SetSignalFlags(f->GetSignalFlags(cur) & ~0x7FFFFu, cur);
  if (cSignalBufferMgr* mgr = f->GetBufferMgr()) mgr->InitStrategy();
}

// The sources whose rows hold the definition.
template <class Fn>
void ForRowSources(const sDerivedDef& d, Fn fn) {
  // Calls fn once per distinct source. DefineDerived links rows with it, and UnlinkDefinition has
  // to cover the same sources, so a change to one needs the matching change in the other.
  switch (d.operandMode) {
    case kModeSignalSignal:
      fn(d.sources[0]);
      if (d.sources[1] != d.sources[0]) fn(d.sources[1]);
      break;
    case kModeSignalConstant:
    case kModeConstantSignal:
    case kModeOneSignal: fn(d.sources[0]); break;
    case kModeMeasurementSlot:
      fn(d.sources[0]);
      // The second source is optional in this mode, so the count decides whether sources[1] means
      // anything.
      if (d.sourceCount >= 2 && d.sources[1] != d.sources[0]) fn(d.sources[1]);
      break;
    case kModeNSignals:
      for (int32_t i = 0; i < d.sourceCount; ++i) {
        const int32_t s = d.sources[i];
        // Passes a source at its first position and skips the placeholder. In {3, 7, 3, 55} the
        // second 3 is found again at index 0, so fn gets 3 and 7.
        if (ValidSource(s) && std::find(d.sources, d.sources + i, s) == d.sources + i) fn(s);
      }
      break;
    // Definitions made of constants have no sources and enter no row.
    default: break;
  }
}

// Whether the request names only sources 0-54 where its mode uses sources.
bool RequestSourcesValid(int32_t mode, const sDerivedRequest& r) {
  int32_t need = 0;
  switch (mode) {
    case kModeSignalSignal: need = 2; break;
    case kModeSignalConstant:
    case kModeOneSignal:
    case kModeMeasurementSlot: need = 1; break;
    case kModeConstantSignal:
      need = 2;  // source 2 is used
      break;
    case kModeNSignals: need = r.sourceCount; break;
    // The remaining modes take no sources, so a null source list is fine for them.
    default: return true;
  }
  // At most 55 sources fit, because N-source definitions put the placeholder behind them in a list
  // of 56 slots.
  if (r.sources == nullptr || r.sourceCount < std::min(need, 2) || need > kNoSource) return false;
  // With a constant as first operand, entry 0 of the list is not used and may hold anything; the
  // signal is entry 1.
  const int32_t first = mode == kModeConstantSignal ? 1 : 0;
  for (int32_t i = first; i < need; ++i)
    if (!ValidSource(r.sources[i])) return false;
  // The loop above covered the one required source; a second one is checked if the caller gave it.
  if (mode == kModeMeasurementSlot && r.sourceCount >= 2 && !ValidSource(r.sources[1]))
    return false;
  return true;
}

// Takes the definition out of its sources' rows and gives back its source usage; false when a
// row lacked an entry it should hold.
bool UnlinkDefinition(const sDerivedDef& def) {
  const sDerivedDef* d = &def;
  const int32_t id = def.id;
  bool missing = false;
  switch (d->operandMode) {
    case kModeSignalSignal:
      // A definition using the same source twice has a single row entry. Unlinking it twice would
      // report a missing entry that was never due.
      if (d->sources[1] != d->sources[0] && !UnlinkRow(d->sources[1], id)) missing = true;
      UpdateSourceUsage(0, d->sources[0], d->sources[1]);
      if (!UnlinkRow(d->sources[0], id)) missing = true;
      break;
    case kModeMeasurementSlot:
      // Gives back the reference taken in DefineDerived under the same condition, a slot other
      // than -1.
      if (d->measurementSlot != -1)
        DerivedEvalNeighbours().RefMeasurementInstance(d->measurementSlot, false);
      if (d->sourceCount >= 2 && d->sources[1] != d->sources[0]) {
        if (!UnlinkRow(d->sources[1], id)) missing = true;
        UpdateSourceUsage(0, d->sources[0], d->sources[1]);
      }
      if (!UnlinkRow(d->sources[0], id)) missing = true;
      break;
    case kModeSignalConstant:
    case kModeConstantSignal:
    case kModeOneSignal:
      if (!UnlinkRow(d->sources[0], id)) missing = true;
      break;
    case kModeNSignals:
      for (int32_t i = 0; i < d->sourceCount; ++i) {
        const int32_t s = d->sources[i];
        if (!ValidSource(s)) continue;
        // Visits each pair of positions once, as DefineDerived did when it counted them: three
        // sources a, b, c give (a, b), (a, c) and (b, c).
        for (int32_t j = i + 1; j < d->sourceCount; ++j)
          if (ValidSource(d->sources[j])) UpdateSourceUsage(0, s, d->sources[j]);
        // A repeated source has already left its row at its first position, so a failed unlink
        // counts as missing at that first position alone.
        if (!UnlinkRow(s, id) && std::find(d->sources, d->sources + i, s) == d->sources + i)
          missing = true;
      }
      break;
    default: break;
  }
  return !missing;
}

}  // namespace

// Maps consecutive id ranges to signal numbers. Id 5 gives 49, the sixth function, and id 12 gives
// 37, the second bus. An unknown id gives -1, which callers have to expect.
int32_t DerivedSignalId(int32_t id) {
  if (id >= 0 && id < kFunctionCount) return kFirstFunction + id;
  if (id == 8) return kHistogramSignal;
  if (id == 9) return kDatabaseSignal;
  if (id == 10) return kDigitalMarkerSignal;
  if (id >= 11 && id < kDerivedIdCount) return kFirstBus + id - 11;
  return -1;
}

sDerivedDef* FindDerived(int32_t id) { return ValidId(id) ? g_store.defs[id].get() : nullptr; }
bool IsDerivedDefined(int32_t id) { return FindDerived(id) != nullptr; }

// Position counts existing definitions, not ids. With 4 and 6 defined, position 1 passes 4, skips
// the empty 5 and returns 6. A removal therefore shifts the later positions.
sDerivedDef* DerivedAt(int32_t position) {
  for (auto& d : g_store.defs)
    if (d && position-- == 0) return d.get();
  return nullptr;
}

// Copies the row out, so a caller can go on walking its list while evaluations change the row. A
// row longer than capacity is cut, and the count returned is the number copied.
int32_t DependentsOf(int32_t signal, int32_t* ids, int32_t capacity) {
  if (!ValidSource(signal)) return 0;
  const int32_t n = std::min(g_store.rowCount[signal], capacity);
  std::copy_n(g_store.rows[signal].begin(), n, ids);
  return n;
}

// Assigning a fresh store frees the definitions and empties the rows in one step. It does not run
// the kinds' release functions, and addresses obtained before are no longer valid.
void ResetDerivedDefinitions() { g_store = sDerivedStore(); }

void MoveDerivedMeasurementSlot(int32_t from, int32_t to) {
  constexpr int32_t kSlots = 5;
  if (from < 0 || from >= kSlots || to < 0 || to >= kSlots || from == to) return;
  for (int32_t id = 0; id < kDerivedIdCount; ++id) {
    sDerivedDef* d = FindDerived(id);
    // Afterwards the moved definitions cannot be told from those that were already in the target
    // slot, so two such calls in a row do not exchange two slots.
    if (d != nullptr && d->operandMode == kModeMeasurementSlot && d->measurementSlot == from)
      d->measurementSlot = to;
  }
}

int32_t DefineDerived(int32_t id, int32_t kind, int32_t mode, const sDerivedRequest& r) {
  // Kinds 0-2 are data kinds only; nothing is defined with them.
  if (!ValidId(id) || kind <= kKindDigital || !KindAllowsMode(kind, mode) ||
      !RequestSourcesValid(mode, r))
    return 0;
  const int32_t* src = r.sources;
  // A missing source becomes 55, which is still a legal index into the 56-entry arrays of the
  // definition.
  const int32_t s1 = src && r.sourceCount > 0 ? src[0] : kNoSource;
  const int32_t s2 = src && r.sourceCount > 1 ? src[1] : kNoSource;
  auto flag = [&](int32_t i) { return r.staticFlags ? r.staticFlags[i] : 0; };

  auto d = std::make_unique<sDerivedDef>();
  // Zero is a real signal number, so the zero-initialised list would name source 0 in its unused
  // slots.
  std::fill(std::begin(d->sources), std::end(d->sources), kNoSource);
  d->extraSources = sSignalSet(128);
  switch (mode) {
    case kModeSignalSignal:
      d->sources[0] = s1;
      d->sources[1] = s2;
      // The per-source arrays are indexed by signal number, not by position in the source list. If
      // both operands are the same signal, the second flag stands.
      d->isStatic[s1] = flag(0);
      d->isStatic[s2] = flag(1);
      d->accumulate = 2;
      d->sourceCount = 2;
      UpdateSourceUsage(1, s1, s2);
      break;
    case kModeSignalConstant:
      d->sources[0] = s1;
      // The single constant goes into constant1 whichever side it is on, and the mode tells the
      // operator the order. A request with constant2 = 3.0 is stored here as constant1 = 3.0.
      d->constant1 = r.constant2;
      d->accumulate = 2;
      d->sourceCount = 1;
      break;
    case kModeConstantSignal:
      // The signal is the request's second source but is stored first, because the one-source
      // evaluation reads sources[0].
      d->sources[0] = s2;
      d->constant1 = r.constant1;
      d->accumulate = 2;
      d->sourceCount = 1;
      break;
    case kModeConstantConstant:
      d->constant1 = r.constant1;
      d->constant2 = r.constant2;
      break;
    case kModeOneConstant:
      d->constant1 = r.constant1;
      break;
    case kModeOneSignal:
      d->sources[0] = s1;
      d->accumulate = 2;
      d->sourceCount = 1;
      if (kind == kKindAverage || kind == kKindSmoothing || kind == kKindLowPass ||
          kind == kKindHighPass) {
        d->constant1 = r.constant1;
      } else if (kind == kKindClockRecovery) {
        d->constant1 = r.constant1;
        d->constant2 = r.constant2;
      }
      break;
    case kModeNSignals:
      for (int32_t i = 0; i < r.sourceCount; ++i) {
        d->sources[i] = src[i];
        d->isStatic[src[i]] = flag(i);
        // A static source starts as arrived, so the first complete set does not have to wait for a
        // report from it.
        d->arrival[src[i]] = flag(i) != 0 ? kArrived : kNotArrived;
        for (int32_t j = i + 1; j < r.sourceCount; ++j) UpdateSourceUsage(1, src[i], src[j]);
      }
      // The placeholder takes a slot and is counted: three sources give a sourceCount of 4. Being
      // static and always arrived, it does not hold up the evaluation that loops over the whole
      // list.
      d->sources[r.sourceCount] = kNoSource;
      d->arrival[kNoSource] = kAlwaysArrived;
      d->isStatic[kNoSource] = 1;
      d->sourceCount = r.sourceCount + 1;
      d->accumulate = 2;
      d->extraSources = r.extraSources;
      break;
    case kModeMeasurementSlot:
      d->sources[0] = s1;
      d->isStatic[s1] = flag(0);
      d->arrival[s1] = flag(0) != 0 ? kArrived : kNotArrived;
      d->measurementSlot = r.measurementSlot;
      d->sourceCount = 1;
      // The same source named twice is stored as one, and the count of 1 sends the definition
      // through the one-source evaluation.
      if (r.sourceCount >= 2 && s2 != s1) {
        d->sources[1] = s2;
        d->isStatic[s2] = flag(1);
        d->arrival[s2] = flag(1) != 0 ? kArrived : kNotArrived;
        d->sourceCount = 2;
        UpdateSourceUsage(1, s1, s2);
      }
      d->accumulate = 2;
      // The slot's measurement stays alive, with its per-edge values, while the function is.
      if (d->measurementSlot != -1)
        DerivedEvalNeighbours().RefMeasurementInstance(d->measurementSlot, true);
      break;
    default: break;
  }
  d->runLimitFlags = r.runLimitFlags;
  if (kind == kKindDivide && mode == kModeSignalConstant && d->constant1 == 0.0)
    d->arith.zeroB = 3;  // the constant waveform's fill selector
  d->runLimits = r.runLimits;
  d->restartTime = 1;
  d->updateInterval = r.updateInterval;
  d->newDataOnly = r.newDataOnly;
  d->id = id;
  d->operatorKind = kind;
  d->operandMode = mode;
  d->isNew = 1;
  d->scaleFlags = r.scaleFlags;

  // Into the list, in place of a definition with the same id.
  sDerivedDef* placed = g_store.defs[id].get();
  // A new id needs room in the list, while a replacement leaves the count alone. The replacement
  // is copied into the existing object so that its address stays valid, after the old sources have
  // been unlinked.
  if (placed == nullptr) {
    if (g_store.count >= kDerivedListCapacity) {
      ShowUserMessage(kSystemErrorMessage);
      return 0;
    }
    g_store.defs[id] = std::move(d);
    ++g_store.count;
    placed = g_store.defs[id].get();
  } else {
    // The old sources no longer report to it.
    if (!UnlinkDefinition(*placed)) ShowUserMessage(kSystemErrorMessage);
    *placed = *d;
  }
  // Has to come before the evaluation at the end, which fills the signal that is reset here.
  InitDerivedSignal(*placed, r);

  bool full = false;
  ForRowSources(*placed, [&](int32_t s) {
    if (!full && !LinkRow(s, id)) full = true;
  });
  // A row holds an id once and at most 14 definitions exist, so 14 entries suffice as long as
  // removed ids leave their rows.
  if (full) {
    ShowUserMessage(kSystemErrorMessage);
    return 0;
  }
  // No source report will trigger these modes, so their single evaluation takes place now, forced
  // and with the data counted as new.
  if (mode == kModeConstantConstant || mode == kModeOneConstant)
    return EvaluateDerived(*placed, kNoSource, 0, 1, 1);
  return 1;
}

void AddDerivedSource(int32_t id, int32_t signal) {
  sDerivedDef* d = FindDerived(id);
  if (d == nullptr || d->operandMode != kModeNSignals || !ValidSource(signal)) return;
  // A source already in the list needs no second entry. Adding it again cancels a removal that was
  // marked but not yet carried out.
  for (int32_t i = 0; i < d->sourceCount; ++i) {
    if (d->sources[i] == signal) {
      d->removeMark[signal] = 0;
      return;
    }
  }
  if (d->sourceCount >= kSourceSlots) return;
  const int32_t flag = DefinitionRestsOnlyOnMemories(signal) ? 1 : 0;
  // Appended behind the placeholder, which need not be last: {1, 2, 55} becomes {1, 2, 55, 5}.
  // Code walking the list has to skip 55 wherever it stands.
  d->sources[d->sourceCount] = signal;
  d->isStatic[signal] = flag;
  d->removeMark[signal] = 0;
  d->arrival[signal] = flag != 0 ? kArrived : kNotArrived;
  // Runs before the count grows, so the new source is paired with the earlier ones and not with
  // itself.
  for (int32_t i = 0; i < d->sourceCount; ++i)
    if (ValidSource(d->sources[i])) UpdateSourceUsage(1, d->sources[i], signal);
  ++d->sourceCount;
  d->isNew = 1;
  d->extraSources.Add(signal);
  if (!LinkRow(signal, id)) ShowUserMessage(kSystemErrorMessage);
}

void RemoveDerivedDefinition(int32_t id) {
  if (!ValidId(id)) return;
  if (sDerivedDef* d = g_store.defs[id].get()) {
    // The kind's release gets the definition while it is complete. Unlinking follows because it
    // reads the sources, and the object is freed last.
    if (const sOperatorKind* k = OperatorKind(d->operatorKind)) k->release(*d);
    if (!UnlinkDefinition(*d)) ShowUserMessage(kSystemErrorMessage);
    g_store.defs[id].reset();
    --g_store.count;
    // Called after the slot is empty, so a lookup of this id from inside the call finds no
    // definition.
    if (g_pSignalMgr && id < kFunctionCount) g_pSignalMgr->SyncDerived(id);
  }
  // Done for a valid id even when nothing was defined under it, so the signal ends up empty either
  // way.
  if (cScopeSignal* f = SignalOf(DerivedSignalId(id))) {
    f->SetAcquiredDataCount(0);
    f->SetVerticalChangeBitsOr(0x80, kContextCurrent);
  }
}

bool UnlinkDerivedSource(int32_t id, int32_t signal) { return UnlinkRow(signal, id); }

// Marks the definition as new, which makes the next evaluation set bit 1 of its accumulate word.
sDerivedDef* TouchDerivedDefinition(int32_t id) {
  sDerivedDef* d = FindDerived(id);
  if (d) d->isNew = 1;
  return d;
}

void SetDerivedScaleFlags(int32_t id, uint32_t flags) {
  // Keeps the two request bits and replaces the rest: flags 0x6 with a new value of 0x8 give 0xA.
  if (sDerivedDef* d = FindDerived(id)) d->scaleFlags = (d->scaleFlags & 3u) | flags;
}
void AddDerivedScaleFlags(int32_t id, uint32_t flags) {
  if (sDerivedDef* d = FindDerived(id)) d->scaleFlags |= flags;
}
void ClearDerivedScaleFlags(int32_t id, uint32_t flags) {
  if (sDerivedDef* d = FindDerived(id)) d->scaleFlags &= ~flags;
}

void MarkDerivedSourceForRemoval(int32_t id, int32_t signal) {
  sDerivedDef* d = FindDerived(id);
  if (d == nullptr || !ValidSource(signal)) return;
  // Just a mark. The N-source evaluation stops waiting for a marked source and takes it out of the
  // list and the row after applying the operator.
  if (std::find(d->sources, d->sources + d->sourceCount, signal) != d->sources + d->sourceCount)
    d->removeMark[signal] = 1;
}

void SetDerivedUpdateInterval(int32_t id, int32_t seconds) {
  // Whole seconds between analyses; with 0 the output is analysed at each evaluation that gets
  // that far.
  if (sDerivedDef* d = FindDerived(id)) d->updateInterval = seconds;
}

void SetDerivedRunLimits(int32_t id, uint32_t flags, const sRunLimits& limits) {
  if (sDerivedDef* d = FindDerived(id)) {
    d->runLimitFlags = flags;
    d->runLimits = limits;
    if (flags & kRunLimitTime) d->restartTime = 1;
  }
}

void MergeRunLimits(uint32_t flagsA, uint32_t flagsB, uint32_t* outFlags, const sRunLimits& a,
                    const sRunLimits& b, sRunLimits* out) {
  *outFlags = flagsA | flagsB;
  // With a limit active on both sides the lower one wins, since it is reached first; otherwise the
  // active side's value is taken. Flags 0x02 with 100 waveforms and 0x22 with 50 waveforms and 30
  // seconds give 0x22, 50 and 30.
  auto pick = [&](uint32_t bit, int32_t va, int32_t vb, bool isUnsigned) {
    const bool inA = (flagsA & bit) != 0, inB = (flagsB & bit) != 0;
    if (inA && inB)
      return isUnsigned ? static_cast<int32_t>(
                              std::min(static_cast<uint32_t>(va), static_cast<uint32_t>(vb)))
                        : std::min(va, vb);
    return inA ? va : vb;
  };
  // Collected in a local, so out may point to a or b without spoiling values still to be read.
  sRunLimits r;
  r.waveforms = pick(kRunLimitWaveforms, a.waveforms, b.waveforms, false);
  r.secondFailures = pick(kRunLimitSecondFailures, a.secondFailures, b.secondFailures, false);
  r.failures = pick(kRunLimitFailures, a.failures, b.failures, false);
  r.samples = pick(kRunLimitSamples, a.samples, b.samples, false);
  r.hits = pick(kRunLimitHits, a.hits, b.hits, false);
  r.seconds = pick(kRunLimitTime, a.seconds, b.seconds, true);
  *out = r;
}

bool HasMagnifyDependent(int32_t signal) {
  if (!ValidSource(signal)) return false;
  for (int32_t i = 0; i < g_store.rowCount[signal]; ++i) {
    const sDerivedDef* d = FindDerived(g_store.rows[signal][i]);
    if (d && d->operatorKind == kKindMagnify) return true;
  }
  return false;
}

void SetDerivedFftWindow(int32_t function, int32_t value) {
  if (function < 0 || function >= kFunctionCount) return;
  SignalAnalysisRecord(kFirstFunction + function)->fftWindow = value;
}

void SetDerivedFftScale(int32_t function, int32_t value) {
  if (function < 0 || function >= kFunctionCount) return;
  SignalAnalysisRecord(kFirstFunction + function)->fftScale = value;
}

int32_t GetOperatorSourceCount(int32_t kind, int32_t slot) {
  if (KindAllowsMode(kind, kModeNSignals)) return kNoSource;
  // Relies on the two-operand modes having consecutive numbers between these two. The N-source
  // test comes first because its answer takes precedence.
  for (int32_t m = kModeSignalSignal; m <= kModeConstantConstant; ++m)
    if (KindAllowsMode(kind, m)) return 2;
  if (!KindAllowsMode(kind, kModeMeasurementSlot)) return 1;
  return slot == -1 ? 0 : 1;
}
