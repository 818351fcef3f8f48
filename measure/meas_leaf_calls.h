// The calls the engine makes into the statistic kernels, the statistics and limit test and the
// readout posting, with the records it shares with them. Only the least the engine uses is
// declared here; the kernels' own headers take its place when they are built.
#pragma once
#include <cstdint>

#include "core/units.h"

struct sMeasInstance;

// The scratch results one signal's evaluation shares between its hidden and user types.
struct sMeasScratch {
  int32_t censusStatus = 4;
  int32_t vMinStatus = 4;
  int32_t vMaxStatus = 4;
  int32_t rawMinCode[2] = {0, 0};
  int32_t rawMaxCode[2] = {0, 0};
  float vMin[2] = {0, 0};
  float vMax[2] = {0, 0};
};
extern sMeasScratch g_MeasScratch;

// Running statistics of an instance.
struct sMeasStatistics {
  int32_t restart = 1;
  int32_t status = 4;
  uint32_t count = 0;
  int32_t overflowState = 0;
  double minimum = 0, maximum = 0, sum = 0, sumOfSquares = 0;
  double lastPostedMinimum = 1.7976931348623157e308;
  double lastPostedMaximum = 1.7976931348623157e308;
  int32_t lastPostedStatus = -3;
};

// The limits of a limit test: fail mode 0 inside, 1 outside, 2 never (default), 3 always.
struct sLimitSettings {
  double upper = 0.0;
  double lower = 0.0;
  int32_t failMode = 2;
};

struct sLimitTest {
  int32_t restart = 1;
  int32_t result = 0;
  int32_t updated = 0;
  int32_t restarted = 0;
  int32_t failuresA = 0, failuresB = 0, missing = 0, tested = 0, failureTotal = 0, total = 0;
  sLimitSettings limits;
};

// A result cell that owners other than a slot read.
struct sResultCell {
  double value = 0;
  sUnits units{};
  int32_t status = 17;
  int32_t format = 0;
  int32_t digits = 0;
  int32_t ready = 0;
  int32_t isDifference = 0;
};

// Compute routines of the statistic kernels.
int32_t ComputeMeasMinMax(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeVMin(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeVMax(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeVpp(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeTMax(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);
int32_t ComputeTMin(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData);

// Adds one result to the instance's statistics and posts them.
void UpdateMeasurementStatistics(sMeasInstance* instance, double value, int32_t status);
// Tests one result against the limits and posts the counts.
void UpdateLimitTest(sLimitTest* block, int32_t type, int32_t otherSource, int32_t source,
                     uint32_t limitOutputs, int32_t readoutBase, void* ownerData, double value,
                     int32_t status, int32_t changed);
// Posts one value: mode bit 0 to readout `readoutId`, bit 1 into `cell`.
void PostReadout(int32_t signal1, int32_t signal2, int32_t type, int32_t status, int32_t mode,
                 int32_t readoutId, double value, sResultCell* cell, const sUnits* units,
                 int32_t digitsAdjust);
