#include "measure/meas_algorithm_hooks.h"

#include <memory>
#include <unordered_map>

#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "signals/data_desc.h"

namespace {

constexpr int32_t kMeasTypeFindEdgesDigital = 126;

// The instances' algorithm states (analyzer thread, or a caller that paused the analysis).
std::unordered_map<const sMeasInstance*, std::unique_ptr<sMeasAlgorithmState>>& States() {
  static std::unordered_map<const sMeasInstance*, std::unique_ptr<sMeasAlgorithmState>> states;
  return states;
}

// Whether the routine must see the whole record: an all-edges instance, or edge finding on a
// source that keeps full-record edge lists.
bool NeedsWholeRecord(const sMeasInstance* instance) {
  if (instance->allEdgesMode != 0) return true;
  if (instance->type != kMeasTypeFindEdges && instance->type != kMeasTypeFindEdgesDigital)
    return false;
  return g_MeasAnalysisFlags.measureAllEdges != 0 ||
         AllEdgesRequestCount(instance->source, instance->context) > 0;
}

}  // namespace

int32_t CallMeasCompute(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData) {
  const sMeasDef& def = GetMeasDef(instance->type);
  // The whole record's descriptor, copied here for the call only.
  sSignalDataDesc whole;
  whole.Init();
  if (instance->params != nullptr) {
    const sSignalDataDesc* d =
        NeedsWholeRecord(instance) ? GetFullRecordDescriptor(instance->source) : nullptr;
    if (d != nullptr) whole = *d;
    instance->params->dataDescriptor = d != nullptr ? &whole : nullptr;
  }
  int32_t changed = 0;
  if (def.compute != nullptr) changed = def.compute(instance, status, value, newData);
  if (*status >= 4 || *status == kMeasWaitingForPartner) *value = 0.0;
  g_LastMeasStatus = *status;
  g_LastMeasValue = *value;
  if (instance->params != nullptr) instance->params->dataDescriptor = nullptr;
  return changed;
}

int32_t ComputeNoValueYet(sMeasInstance*, int32_t* status, double* value, uint32_t) {
  *status = kMeasNoResultYet;
  *value = 0.0;
  return 0;
}

void SetupAlgorithmState(sMeasInstance* instance) {
  if (instance == nullptr) return;
  ReleaseAlgorithmState(instance);
  auto state = std::make_unique<sMeasAlgorithmState>();
  // The setup sees the instance's type word and mode (Data TIE keeps an edge list only in the
  // recovered-clock mode).
  if (instance->params != nullptr) {
    state->auxWord1 = instance->params->words[2];
    state->auxMode = instance->params->words[3];
  }
  if (!SetupAlgorithmStateFor(instance->type, *state) ||
      !ReserveSerialStore(instance))
    return;  // no buffers: no state
  States()[instance] = std::move(state);
}

void ReleaseAlgorithmState(sMeasInstance* instance) {
  auto it = States().find(instance);
  if (it == States().end()) return;
  ReleaseAlgorithmStateFor(instance->type, *it->second);
  States().erase(it);
}

sMeasAlgorithmState* AlgorithmStateOf(const sMeasInstance* instance) {
  auto it = States().find(instance);
  return it != States().end() ? it->second.get() : nullptr;
}
