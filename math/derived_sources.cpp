// Which signals may feed an operator, and whether a signal rests only on stored waveforms.
#include <initializer_list>

#include "core/signal_categories.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_settings.h"
#include "math/histogram_window.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

cScopeSignal* DerivedSourcesSig(int32_t id) { return MathSignal(id); }

// Walks the definitions recursively, one level deeper for each function, histogram or database it
// passes through. An empty source slot (kNoSource and up, or negative) answers true, so it cannot
// spoil the answer for the sources beside it.
bool RestsOnMemories(int32_t signal, int32_t depth) {
  if (signal >= kNoSource || signal < 0) return true;
  // Definitions cannot loop (a function is defined only over existing signals), but a bound
  // keeps a damaged chain from recursing without end.
  if (depth > kDerivedIdCount) return false;
  const int32_t category = SignalCategoryOfId(signal);
  if (category == kCategoryMemory) return true;
  if (category == kCategoryFunction) {
    const sDerivedDef* d = FindDerived(signal - kFirstFunction);
    // A function without a definition reads no live signal, so it does not count against whatever
    // uses it.
    if (d == nullptr) return true;
    switch (d->operandMode) {
      case kModeSignalConstant:
      case kModeConstantSignal:
      case kModeOneSignal: return RestsOnMemories(d->sources[0], depth + 1);
      // Both sources have to rest on memories; the second is looked at only when sourceCount says
      // there is one.
      case kModeSignalSignal:
      case kModeMeasurementSlot:
        return RestsOnMemories(d->sources[0], depth + 1) &&
               (d->sourceCount < 2 || RestsOnMemories(d->sources[1], depth + 1));
      default: return true;
    }
  }
  if (category == kCategoryHistogram || category == kCategoryDatabase) {
    // A defined histogram or database rests on the sources of its definition.
    const sDerivedDef* d =
        FindDerived(category == kCategoryHistogram ? kHistogramDefinition : kDatabaseDefinitionId);
    if (d != nullptr) {
      for (int32_t k = 0; k < d->sourceCount && k < kSourceSlots; ++k)
        if (!RestsOnMemories(d->sources[k], depth + 1)) return false;
      return true;
    }
    // Without a definition the displayed signals that may feed the database decide: one live
    // signal among them gives false, and none displayed gives true. A histogram without a
    // definition is answered from the same list.
    sSignalSet feeds(kSignalCount);
    GetAllowedSources(kKindDatabase, &feeds);
    for (int32_t s = 0; s < kNoSource; ++s)
      if (feeds.Contains(s) && DerivedEvalNeighbours().IsSignalDisplayed(s) &&
          !RestsOnMemories(s, depth + 1))
        return false;
    return true;
  }
  // Channels and buses end here: they count as live.
  return false;
}

}  // namespace

bool DefinitionRestsOnlyOnMemories(int32_t signal) { return RestsOnMemories(signal, 0); }

// Empties the caller's set but keeps its highest, so a set made for kSignalCount signals still has
// that bound afterwards. A measurement kind or an unknown kind leaves the set empty.
void GetAllowedSources(int32_t kind, sSignalSet* out) {
  const uint32_t highest = out->highest;
  *out = sSignalSet();
  out->highest = highest;
  if (kind == kKindMeasurement || OperatorKind(kind) == nullptr) return;
  const bool averaging = KindHasFlag(kind, kKindFlagAveraging);
  for (int32_t id = 0; id < kNoSource; ++id) {
    const cScopeSignal* s = DerivedSourcesSig(id);
    if (s == nullptr) continue;
    int32_t dataKind;
    switch (SignalCategoryOfId(id)) {
      case kCategoryAnalog:
      case kCategoryDigital:
        if (s->GetValidFlag() == 0) continue;
        // Channels are judged by the operator kind of the incoming context, the other signals by
        // the current one.
        dataKind = s->GetOperatorKind(kContextIncomingCurrent);
        break;
      case kCategoryMemory:
        if (s->GetValidFlag() == 0 || averaging) continue;
        dataKind = s->GetOperatorKind(kContextCurrent);
        break;
      case kCategoryFunction: {
        // A function feeds by the operator of its settings, defined yet or not.
        const sFunctionSection* section = FunctionSettingsNeighbours().Current();
        const int32_t op = section ? section->functions[id - kFirstFunction].operatorKind : -1;
        // A function set to no operator feeds nothing. For an averaging kind the function is
        // followed down to its sources, so a chain ending in memories is refused just as a memory
        // is.
        if (op == kNoOperator || (averaging && DependsOnlyOnMemories(id))) continue;
        dataKind = op;
        break;
      }
      case kCategoryBus:
      case kCategoryHistogram:
      case kCategoryDatabase:
        if (s->GetValidFlag() == 0) continue;
        dataKind = s->GetOperatorKind(kContextCurrent);
        break;
      default: continue;
    }
    if (KindAcceptsSource(kind, dataKind)) out->Add(id);
  }
}
