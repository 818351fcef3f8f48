// Stand-ins for the statistic kernels, the statistics and the readout posting until they are
// built: the kernels give no value yet (status 17), the statistics keep nothing and a posted value
// reaches only the result cell.
#include "measure/meas_leaf_calls.h"

#include "measure/meas_algorithm_hooks.h"

sMeasScratch g_MeasScratch;

int32_t ComputeMeasMinMax(sMeasInstance* i, int32_t* s, double* v, uint32_t n) {
  return ComputeNoValueYet(i, s, v, n);
}
int32_t ComputeVMin(sMeasInstance* i, int32_t* s, double* v, uint32_t n) {
  return ComputeNoValueYet(i, s, v, n);
}
int32_t ComputeVMax(sMeasInstance* i, int32_t* s, double* v, uint32_t n) {
  return ComputeNoValueYet(i, s, v, n);
}
int32_t ComputeVpp(sMeasInstance* i, int32_t* s, double* v, uint32_t n) {
  return ComputeNoValueYet(i, s, v, n);
}
int32_t ComputeTMax(sMeasInstance* i, int32_t* s, double* v, uint32_t n) {
  return ComputeNoValueYet(i, s, v, n);
}
int32_t ComputeTMin(sMeasInstance* i, int32_t* s, double* v, uint32_t n) {
  return ComputeNoValueYet(i, s, v, n);
}

void UpdateMeasurementStatistics(sMeasInstance*, double, int32_t) {}

void UpdateLimitTest(sLimitTest*, int32_t, int32_t, int32_t, uint32_t, int32_t, void*, double,
                     int32_t, int32_t) {}

void PostReadout(int32_t, int32_t, int32_t, int32_t status, int32_t mode, int32_t, double value,
                 sResultCell* cell, const sUnits*, int32_t) {
  if ((mode & 2) == 0 || cell == nullptr) return;
  cell->value = value;
  cell->status = status;
}
