// Stand-ins for the statistic kernels, the statistics and the readout posting until they are
// built: the kernels give no value yet (status 17), the statistics keep nothing and a posted value
// reaches only the result cell.
#include "measure/meas_leaf_calls.h"

sMeasScratch g_MeasScratch;

namespace {
int32_t NoValueYet(int32_t* status, double* value) {
  *status = 17;
  *value = 0.0;
  return 0;
}
}  // namespace

#define VANTOR_NO_VALUE_YET(name) \
  int32_t name(const sMeasKernelInstance&, int32_t* s, double* v, int32_t) { return NoValueYet(s, v); }
VANTOR_NO_VALUE_YET(ComputeMeasMinMax)
VANTOR_NO_VALUE_YET(ComputeVMin)
VANTOR_NO_VALUE_YET(ComputeVMax)
VANTOR_NO_VALUE_YET(ComputeVpp)
VANTOR_NO_VALUE_YET(ComputeTMax)
VANTOR_NO_VALUE_YET(ComputeTMin)
VANTOR_NO_VALUE_YET(ComputeVAvg)
VANTOR_NO_VALUE_YET(ComputeVAvgCycle)
VANTOR_NO_VALUE_YET(ComputeArea)
VANTOR_NO_VALUE_YET(ComputeAreaCycle)
VANTOR_NO_VALUE_YET(ComputeACVrms)
VANTOR_NO_VALUE_YET(ComputeACVrmsCycle)
VANTOR_NO_VALUE_YET(ComputeDCVrms)
VANTOR_NO_VALUE_YET(ComputeDCVrmsCycle)
#undef VANTOR_NO_VALUE_YET

void PostReadout(int32_t, int32_t, int32_t, int32_t status, int32_t mode, int32_t, double value,
                 sMeasResultCell* cell, const sUnits*, int32_t) {
  if ((mode & 2) == 0 || cell == nullptr) return;
  cell->value = value;
  cell->status = status;
}

void UpdateMeasurementStatistics(sMeasStatisticsBlock&, const sMeasStatisticsOwner&, double,
                                 int32_t) {}

void UpdateLimitTest(sMeasLimitBlock*, int32_t, int32_t, int32_t, uint32_t, int32_t,
                     sMeasResultCell*, double, int32_t, int32_t) {}
