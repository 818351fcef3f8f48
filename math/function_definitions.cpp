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

// Makes the definition of function n from its record; false after the refusal message.
bool DefineFunction(int32_t n, sFuncSettings& r, int32_t signal) {
  const int32_t mode = FunctionOperandMode(r);
  sSignalSet allowed(kSignalCount);
  GetAllowedSources(r.operatorKind, &allowed);
  const int32_t s1 = r.sources[0], s2 = r.sources[1];
  const bool usesSecond = mode == kModeSignalSignal || mode == kModeConstantSignal;
  bool accepted = (r.operand1Kind != kOperandSignal || s1 == -1 || allowed.Contains(s1)) &&
                  (!usesSecond || s2 == -1 || allowed.Contains(s2)) &&
                  KindAllowsMode(r.operatorKind, mode);
  // The measurement engine offers no trend slots yet: a slot is accepted while no other
  // measurement function is defined.
  if (mode == kModeMeasurementSlot && r.measurementSlot != -1 &&
      OtherMeasurementFunctionDefined(n, r))
    accepted = false;
  if (!accepted) {
    const bool peak = (r.operand1Kind == kOperandSignal && DataKindOf(s1) == kKindPeakDetect) ||
                      (usesSecond && DataKindOf(s2) == kKindPeakDetect);
    if (peak)
      ShowRefusal(kMsgPeakDetectFunction, r, signal, false);
    else if (mode != kModeMeasurementSlot)
      ShowRefusal(kMsgFunctionNotPossible, r, signal, false);
    else if (r.measurementSlot != -1)
      ShowRefusal(kMsgOneMeasurementFunction, r, signal, true);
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
  q.sourceCount = mode == kModeNSignals ? count : 2;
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
    default: break;
  }
  return result;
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
