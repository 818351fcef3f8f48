#include "measure/meas_algorithm_hooks.h"

#include "measure/meas_instances.h"

int32_t CallMeasCompute(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData) {
  const sMeasDef& def = GetMeasDef(instance->type);
  int32_t changed = 0;
  if (def.compute != nullptr) changed = def.compute(instance, status, value, newData);
  if (*status >= 4 || *status == kMeasWaitingForPartner) *value = 0.0;
  g_LastMeasStatus = *status;
  g_LastMeasValue = *value;
  return changed;
}

int32_t ComputeNoValueYet(sMeasInstance*, int32_t* status, double* value, uint32_t) {
  *status = kMeasNoResultYet;
  *value = 0.0;
  return 0;
}

void PrepareThresholds(int32_t, int32_t, int32_t*, int32_t*) {}
void PrepareSpecific(int32_t, int32_t, int32_t*, int32_t*) {}
void SetupAlgorithmState(sMeasInstance*) {}
void ReleaseAlgorithmState(sMeasInstance*) {}
