#include "math/function_definitions.h"

#include <algorithm>
#include <cstdio>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/signal_categories.h"
#include "core/source_names.h"
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_settings.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

sFunctionDisplayState g_FunctionDisplay;

namespace {

cContract<cFunctionDisplayNeighbours> g_display;

constexpr float kVersusDivisions = 6.0f;
constexpr float kTimeDivisions = 10.0f;
constexpr float kVerticalDivisions = 8.0f;

bool IsFunctionSignal(int32_t s) {
  return s >= kFirstFunction && s < kFirstFunction + kFunctionCount;
}

int32_t DataKindOf(int32_t s) {
  const cScopeSignal* sig = MathSignal(s);
  return sig ? sig->GetOperatorKind(kContextCurrent) : -1;
}

void MarkChanged(int32_t s) { g_AnalysisRequests.changedData.Add(s); }

void ShowRefusal(int32_t message, const sFuncSettings& r, int32_t signal, bool nameOnly) {
  const sOperatorKind* k = OperatorKind(r.operatorKind);
  char text[64];
  if (nameOnly)
    std::snprintf(text, sizeof text, "%s", k ? k->name : "");
  else
    FormatFunctionLabel(k ? k->name : "", text, sizeof text, signal);
  ShowUserMessageWith(message, text, -1);
}

bool OtherMeasurementFunctionDefined(int32_t n, const sFuncSettings& r) {
  if (r.measurementSlot == -1) return true;
  for (int32_t w = 0; w < kMathFunctionCount; ++w) {
    if (w == n) continue;
    const sDerivedDef* d = FindDerived(w);
    if (d && d->operandMode == kModeMeasurementSlot) return true;
  }
  return false;
}

// The acceptance test of function n's record: 0 when its operator, mode and sources go together,
// else the message that refuses it (8 a peak-detect source, 39 a source or mode the operator does
// not take, 51 a second measurement function; -1 a measurement function refused without one).
// pendingSlots: the test before a setup is applied, when the slot condition holds anyway.
int32_t FunctionRefusal(int32_t n, const sFuncSettings& r, bool pendingSlots) {
  const int32_t mode = FunctionOperandMode(r);
  sSignalSet allowed(kSignalCount);
  GetAllowedSources(r.operatorKind, &allowed);
  const int32_t s1 = r.sources[0], s2 = r.sources[1];
  const bool usesSecond = mode == kModeSignalSignal || mode == kModeConstantSignal;
  bool accepted = (r.operand1Kind != kOperandSignal || s1 == -1 || allowed.Contains(s1)) &&
                  (!usesSecond || s2 == -1 || allowed.Contains(s2)) &&
                  KindAllowsMode(r.operatorKind, mode);
  // A measurement slot is taken while no other measurement function is defined and the slot is
  // one the operator offers.
  const bool otherMeasurement =
      mode == kModeMeasurementSlot && OtherMeasurementFunctionDefined(n, r);
  if (mode == kModeMeasurementSlot && r.measurementSlot != -1 && !pendingSlots &&
      (otherMeasurement ||
       !FunctionSettingsNeighbours().MeasurementSlotAllowed(r.operatorKind, r.measurementSlot)))
    accepted = false;
  if (accepted) return 0;
  const bool peak = (r.operand1Kind == kOperandSignal && DataKindOf(s1) == kKindPeakDetect) ||
                    (usesSecond && DataKindOf(s2) == kKindPeakDetect);
  if (peak) return kMsgPeakDetectFunction;
  if (mode != kModeMeasurementSlot) return kMsgFunctionNotPossible;
  return r.measurementSlot != -1 && otherMeasurement ? kMsgOneMeasurementFunction : -1;
}

void ShowRefusalOf(int32_t refusal, const sFuncSettings& r, int32_t signal) {
  if (refusal > 0) ShowRefusal(refusal, r, signal, refusal == kMsgOneMeasurementFunction);
}

// Whether an operand sends a new definition no evaluation: no window shows it (its analysis
// evaluates no dependent), or it holds no record.
bool ReportsNoEvaluation(int32_t s) {
  const cScopeSignal* sig = MathSignal(s);
  return sig == nullptr || sig->GetAcquiredDataCount() == 0 ||
         !FunctionDisplayNeighbours().IsSignalDisplayed(s);
}

// A new definition one of whose signal operands sends it no evaluation (a channel switched off, a
// function without data) would wait for a report that may never come, and no automatic scale
// would reach the function's controls. Its operator runs at once on what its operands hold: it
// chooses the scales from the operands' screens, which need no record, and the function holds no
// data while an operand holds none.
void EvaluateOverSilentOperand(sDerivedDef& d) {
  const int32_t s1 = d.sources[0], s2 = d.sources[1];
  auto signal = [](int32_t s) { return s >= 0 && s < kNoSource; };
  switch (d.operandMode) {
    case kModeSignalSignal:
      if (!signal(s1) || !signal(s2) || (!ReportsNoEvaluation(s1) && !ReportsNoEvaluation(s2)))
        return;
      break;
    case kModeSignalConstant:
    case kModeConstantSignal:
    case kModeOneSignal:
      if (!signal(s1) || !ReportsNoEvaluation(s1)) return;
      break;
    default: return;  // constants are evaluated at their definition; lists and slots wait
  }
  // The operator runs on what the operands hold; the definition's bookkeeping of its operands
  // (their arrivals and change bits) is left as the definition made it, and it stays new: the
  // evaluations on the operands' records to come run as if this one had not been.
  const uint32_t accumulate = d.accumulate;
  ApplyOperator(d, accumulate, 1);
  d.isNew = 1;
  d.accumulate = accumulate;
}

// Makes the definition of function n from its record; false after the refusal message.
bool DefineFunction(int32_t n, sFuncSettings& r, int32_t signal) {
  const int32_t mode = FunctionOperandMode(r);
  // A measurement function measures the sources of its slot.
  bool twoSourceMeasurement = false;
  if (mode == kModeMeasurementSlot && r.measurementSlot != -1) {
    int32_t s1 = -1, s2 = -1;
    if (FunctionSettingsNeighbours().MeasurementSlotSources(r.measurementSlot, &s1, &s2,
                                                            &twoSourceMeasurement)) {
      r.sources[0] = s1;
      r.sources[1] = s2;
    }
  }
  if (const int32_t refusal = FunctionRefusal(n, r, false); refusal != 0) {
    ShowRefusalOf(refusal, r, signal);
    RemoveDerivedDefinition(n);
    return false;
  }
  const sFunctionSection* section = FunctionSettingsNeighbours().PendingDepth()
                                        ? FunctionSettingsNeighbours().Pending()
                                        : FunctionSettingsNeighbours().Current();
  sDerivedRequest q;
  q.scaleFlags = r.scaleFlags;
  const int32_t count = std::min(GetOperatorSourceCount(r.operatorKind, r.measurementSlot), 4);
  int32_t statics[4];
  for (int32_t i = 0; i < 4; ++i) statics[i] = DependsOnlyOnMemories(r.sources[i]) ? 1 : 0;
  q.staticFlags = statics;
  q.extraSources = sSignalSet(128);
  if (mode == kModeNSignals)
    for (int32_t i = 0; i < count; ++i)
      if (r.sources[i] != kConstantEntry && r.sources[i] != -1) q.extraSources.Add(r.sources[i]);
  q.sources = r.sources;
  q.sourceCount = mode == kModeNSignals                                   ? count
                  : mode == kModeMeasurementSlot && !twoSourceMeasurement ? 1
                                                                          : 2;
  q.constant1 = r.constant1;
  q.constant2 = r.constant2;
  const int32_t k = r.operatorKind;
  if (mode == kModeOneSignal && section) {
    if (k == kKindAverage) q.constant1 = section->averages[n];
    if (k == kKindSmoothing) q.constant1 = section->smoothPoints[n];
    if (k == kKindLowPass) q.constant1 = r.riseTime;
    if (k == kKindHighPass) q.constant1 = r.bandwidth;
  }
  if (k == kKindVersus) {
    q.horizontalSpan = r.horizontalScale * kVersusDivisions;
    q.horizontalCentre = r.position;
  } else {
    q.horizontalSpan = r.horizontalScale * kTimeDivisions;
    q.horizontalCentre = r.position - q.horizontalSpan / 2.0;
  }
  q.verticalRange = r.verticalScale * kVerticalDivisions;
  q.verticalCentre = r.offset;
  q.measurementSlot = r.measurementSlot;
  if (DefineDerived(n, k, mode, q) == 0 && !IsDerivedDefined(n)) return false;
  if (cScopeSignal* f = MathSignal(signal)) f->SetVerticalChangeBitsOr(0x6, kContextCurrent);
  if (sDerivedDef* d = FindDerived(n)) EvaluateOverSilentOperand(*d);
  r.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  return true;
}

}  // namespace

cFunctionDisplayNeighbours& FunctionDisplayNeighbours() { return g_display.Get(); }
void InstallFunctionDisplayNeighbours(std::unique_ptr<cFunctionDisplayNeighbours> impl) {
  g_display.Install(std::move(impl));
}

const char* FormatFunctionLabel(const char* name, char* buffer, int32_t size, int32_t signal) {
  const char* label = GetSourceLabel(signal, nullptr, false, false);
  if (name && *name)
    std::snprintf(buffer, static_cast<size_t>(size), "%s (%s)", name, label);
  else
    std::snprintf(buffer, static_cast<size_t>(size), "%s", label);
  return buffer;
}

int32_t EnsureFunctionDefinition(int32_t action, int32_t displayedOnly, int32_t s) {
  if (s < 0 || s >= kNoSource) return 0;
  const int32_t category = SignalCategoryOfId(s);
  if (category == kCategoryMemory) {
    if (action != kEnsureRemove) MarkChanged(s);
    return 0;
  }
  if (category == kCategoryHistogram || category == kCategoryDatabase) return 0;
  if (!IsFunctionSignal(s)) {
    const bool shown = FunctionDisplayNeighbours().IsSignalDisplayed(s);
    if (action == kEnsureDefine && (!displayedOnly || shown)) {
      g_FunctionDisplay.sources.Add(s);
      MarkChanged(s);
    } else if (action == kEnsureMark) {
      MarkChanged(s);
    } else if (action == kEnsureCollect && (!displayedOnly || shown)) {
      g_FunctionDisplay.sources.Add(s);
    }
    return 0;
  }
  const int32_t n = s - kFirstFunction;
  sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr) return 0;
  const bool hasOperator = OperatorKind(r->operatorKind) != nullptr;
  const int32_t count =
      hasOperator ? std::min(GetOperatorSourceCount(r->operatorKind, r->measurementSlot), 4) : 0;
  int32_t result = 0;
  if (action == kEnsureDefine && !IsDerivedDefined(n) && hasOperator) {
    if (!DefineFunction(n, *r, s)) {
      result = 1;
      action = kEnsureRemove;
    }
  } else if (action == kEnsureRemove) {
    if (r->display != 0)
      action = kEnsureDefine;
    else
      RemoveDerivedDefinition(n);
  }
  const int32_t mode = FunctionOperandMode(*r);
  auto follow = [&](int32_t src) {
    if (src != -1 && src != s) result |= EnsureFunctionDefinition(action, displayedOnly, src);
  };
  switch (mode) {
    case kModeSignalSignal:
      follow(r->sources[0]);
      follow(r->sources[1]);
      break;
    case kModeSignalConstant:
    case kModeOneSignal: follow(r->sources[0]); break;
    case kModeConstantSignal: follow(r->sources[1]); break;
    case kModeConstantConstant:
    case kModeOneConstant:
      if (action == kEnsureDefine || action == kEnsureMark) MarkChanged(s);
      break;
    case kModeNSignals:
      for (int32_t i = 0; i < count; ++i) follow(r->sources[i]);
      break;
    case kModeMeasurementSlot: {
      // With serial decoding shown, the slot's sources are part of the tree.
      cFunctionSettingsNeighbours& nb = FunctionSettingsNeighbours();
      int32_t s1 = -1, s2 = -1;
      bool two = false;
      if (r->measurementSlot != -1 && nb.SerialDecodeShown() &&
          nb.MeasurementSlotSources(r->measurementSlot, &s1, &s2, &two)) {
        follow(s1);
        if (two) follow(s2);
      }
      break;
    }
    default: break;
  }
  return result;
}

namespace {

// The operand signals function n's record takes by its mode (-1 for none), at most four.
int32_t OperandSignals(const sFuncSettings& r, int32_t out[4]) {
  const int32_t mode = FunctionOperandMode(r);
  int32_t count = 0;
  switch (mode) {
    case kModeSignalSignal:
      out[count++] = r.sources[0];
      out[count++] = r.sources[1];
      break;
    case kModeSignalConstant:
    case kModeOneSignal: out[count++] = r.sources[0]; break;
    case kModeConstantSignal: out[count++] = r.sources[1]; break;
    case kModeNSignals: {
      const int32_t n = OperatorKind(r.operatorKind)
                            ? std::min(GetOperatorSourceCount(r.operatorKind, r.measurementSlot), 4)
                            : 0;
      for (int32_t i = 0; i < n; ++i) out[count++] = r.sources[i];
      break;
    }
    default: break;
  }
  return count;
}

// The tree test of CheckFunctionTree; `visited` keeps a function that (through others) feeds
// itself from being walked twice.
int32_t CheckTree(int32_t s, bool show, sSignalSet& visited) {
  if (!IsFunctionSignal(s) || visited.Contains(s)) return 0;
  visited.Add(s);
  const int32_t n = s - kFirstFunction;
  const sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr) return 0;
  int32_t result = 0;
  if (OperatorKind(r->operatorKind) != nullptr) {
    const bool pending = FunctionSettingsNeighbours().PendingDepth();
    if (const int32_t refusal = FunctionRefusal(n, *r, pending); refusal != 0) {
      if (show) ShowRefusalOf(refusal, *r, s);
      result = 1;
    }
  }
  int32_t sources[4];
  const int32_t count = OperandSignals(*r, sources);
  for (int32_t i = 0; i < count; ++i) result |= CheckTree(sources[i], show, visited);
  return result;
}

void CollectLeaves(int32_t s, sSignalSet& set, sSignalSet& visited, int32_t& last) {
  if (s < 0 || s >= kNoSource) return;
  const int32_t category = SignalCategoryOfId(s);
  if (category == kCategoryMemory || category == kCategoryHistogram ||
      category == kCategoryDatabase) {
    last = category - 2;
    return;
  }
  if (!IsFunctionSignal(s)) {
    set.Add(s);
    return;
  }
  if (visited.Contains(s)) return;
  visited.Add(s);
  const sFuncSettings& r = FunctionSettingsNeighbours().Current()->functions[s - kFirstFunction];
  last = FunctionOperandMode(r);
  if (last == kModeNSignals) return;  // modes 3, 5, 6 and 7 end the walk
  int32_t sources[4];
  const int32_t count = OperandSignals(r, sources);
  for (int32_t i = 0; i < count; ++i) CollectLeaves(sources[i], set, visited, last);
}

}  // namespace

int32_t CheckFunctionTree(int32_t signal) {
  sSignalSet visited(kNoSource);
  return CheckTree(signal, true, visited);
}

bool FunctionTreeAcceptable(int32_t signal) {
  sSignalSet visited(kNoSource);
  return CheckTree(signal, false, visited) == 0;
}

int32_t CollectLeafSources(int32_t signal, sSignalSet* set) {
  sSignalSet visited(kNoSource);
  int32_t last = -1;
  if (set) CollectLeaves(signal, *set, visited, last);
  return last;
}

sSignalSet FunctionSourceChannels() {
  sSignalSet channels(kAcquiredSignalCount);
  sSignalSetIter it(g_FunctionDisplay.sources);
  for (int32_t id = 0; it.Next(id) && id < kAcquiredSignalCount;) channels.Add(id);
  return channels;
}

void RefreshFunctionDisplays(int32_t action) {
  g_FunctionDisplay.sources = sSignalSet(55);
  cFunctionSettingsNeighbours& nb = FunctionSettingsNeighbours();
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    const sFuncSettings& r = nb.Current()->functions[n];
    if (r.display != 0)
      EnsureFunctionDefinition(action, FunctionOperandMode(r) == kModeMeasurementSlot,
                               kFirstFunction + n);
  }
}

bool AnyFunctionEnabled() {
  const sFunctionSection* s = FunctionSettingsNeighbours().Current();
  for (const sFuncSettings& r : s->functions)
    if (r.display != 0) return true;
  return false;
}

bool SetFunctionDisplayed(int32_t n, bool on) {
  sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr || n < kFirstUserFunction) return false;
  const int32_t signal = kFirstFunction + n;
  cFunctionDisplayNeighbours& display = FunctionDisplayNeighbours();
  if (!on) {
    r->display = 0;
    display.DisplaySignalOff(signal, 1);
    g_FunctionDisplay.displayed.Remove(n);
    EnsureFunctionDefinition(kEnsureRemove, 0, signal);
    RefreshFunctionDisplays(kEnsureCollect);
    MarkChanged(signal);
    return true;
  }
  r->display = 1;
  bool ok = display.DisplaySignalOn(signal);
  if (!ok) {
    char text[64];
    const sOperatorKind* k = OperatorKind(r->operatorKind);
    ShowUserMessageWith(kMsgFunctionNotPossible,
                        FormatFunctionLabel(k ? k->name : "", text, sizeof text, signal), -1);
  }
  if (ok) {
    g_FunctionDisplay.displayed.Add(n);
    ok = EnsureFunctionDefinition(kEnsureDefine, FunctionOperandMode(*r) == kModeMeasurementSlot,
                                  signal) == 0;
  }
  if (!ok) {
    r->display = 0;
    display.DisplaySignalOff(signal, 1);
    g_FunctionDisplay.displayed.Remove(n);
    EnsureFunctionDefinition(kEnsureRemove, 0, signal);
  }
  MarkChanged(signal);
  return ok;
}

void RedefineFunctionsAfterChange(int32_t n) {
  sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr) return;
  // Every function resting on n, and n itself, loses its definition; the displayed ones are
  // made again from their settings, lowest first, so sources exist before their users.
  sSignalSet cascade(8);
  cascade.Add(n);
  for (bool grew = true; grew;) {
    grew = false;
    for (int32_t w = 0; w < kMathFunctionCount; ++w) {
      if (cascade.Contains(w)) continue;
      const sFuncSettings* rw = FunctionRecord(w);
      if (rw == nullptr || OperatorKind(rw->operatorKind) == nullptr) continue;
      for (int32_t f = 0; f < kMathFunctionCount; ++f) {
        if (!cascade.Contains(f)) continue;
        const int32_t fs = kFirstFunction + f;
        const bool usesFirst = rw->operand1Kind == kOperandSignal && rw->sources[0] == fs;
        const bool twoOperand = GetOperatorSourceCount(rw->operatorKind, rw->measurementSlot) == 2;
        const bool usesSecond =
            twoOperand && rw->operand2Kind == kOperandSignal && rw->sources[1] == fs;
        if (usesFirst || usesSecond) {
          cascade.Add(w);
          grew = true;
          break;
        }
      }
    }
  }
  for (int32_t w = 0; w < kMathFunctionCount; ++w)
    if (cascade.Contains(w)) RemoveDerivedDefinition(w);
  for (int32_t w = 0; w < kMathFunctionCount; ++w) {
    sFuncSettings* rw = FunctionRecord(w);
    if (!cascade.Contains(w) || rw == nullptr || rw->display == 0) continue;
    if (EnsureFunctionDefinition(kEnsureDefine, FunctionOperandMode(*rw) == kModeMeasurementSlot,
                                 kFirstFunction + w) != 0) {
      rw->display = 0;
      FunctionDisplayNeighbours().DisplaySignalOff(kFirstFunction + w, 1);
      g_FunctionDisplay.displayed.Remove(w);
    }
    MarkChanged(kFirstFunction + w);
  }
  RefreshFunctionDisplays(kEnsureCollect);
}
