// The calls the engine makes into the statistic kernels, the statistics and limit test and the
// readout posting, with the records it shares with them. Only the least the engine uses is
// declared here, under the names the kernels' own headers give them; those headers take its place
// when the kernels are built.
#pragma once
#include <cfloat>
#include <cstdint>

#include "core/units.h"

// ---- statistic kernels ----
struct sMeasKernelInstance {
  int32_t source = 0;
  int32_t markersLinked = 0;
  void* owner = nullptr;
};

struct sMeasScratch {
  int32_t censusStatus = 4;
  int32_t vMinStatus = 4;
  int32_t vMaxStatus = 4;
  int32_t rawMinCode = 0;
  int32_t rawMinCodeCopy = 0;
  int32_t rawMaxCode = 0;
  int32_t rawMaxCodeCopy = 0;
  float vMin = 0.0f;
  float vMinCopy = 0.0f;
  float vMax = 0.0f;
  float vMaxCopy = 0.0f;
  int32_t* census = nullptr;
};
extern sMeasScratch g_MeasScratch;

int32_t ComputeMeasMinMax(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeVMin(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeVMax(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeVpp(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeTMax(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeTMin(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeVAvg(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeVAvgCycle(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeArea(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeAreaCycle(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeACVrms(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeACVrmsCycle(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeDCVrms(const sMeasKernelInstance&, int32_t*, double*, int32_t);
int32_t ComputeDCVrmsCycle(const sMeasKernelInstance&, int32_t*, double*, int32_t);

// ---- result cells and readout posting ----
struct sMeasResultCell {
  double value = 0.0;
  sUnits units = kUnknownUnits;
  int32_t status = 4;
  int32_t format = 0;
  int32_t digits = 0;
  int32_t ready = 0;
  int32_t isDifference = 0;
};
constexpr int32_t kResultCellCount = 11;  // value, minimum, maximum, mean, ... limit state

// mode bit 0: readout `readoutId`; bit 1: `cell`.
void PostReadout(int32_t signal1, int32_t signal2, int32_t type, int32_t status, int32_t mode,
                 int32_t readoutId, double value, sMeasResultCell* cell, const sUnits* units,
                 int32_t digitsAdjust);

// ---- statistics and limit test ----
struct sMeasStatisticsBlock {
  int32_t restart = 1;
  int32_t status = 4;
  uint32_t count = 0;
  int32_t overflow = 0;
  double minimum = 0.0;
  double maximum = 0.0;
  double sum = 0.0;
  double sumSquares = 0.0;
  double lastMinimum = DBL_MAX;
  double lastMaximum = DBL_MAX;
  int32_t lastStatus = -3;
};

struct sMeasLimitBlock {
  int32_t restart = 1;
  int32_t result = 0;
  int32_t updated = 0;
  int32_t restarted = 0;
  int32_t failuresA = 0;
  int32_t failuresB = 0;
  int32_t missing = 0;
  int32_t tested = 0;
  int32_t failureTotal = 0;
  int32_t total = 0;
  double upper = 0.0;
  double lower = 0.0;
  int32_t failMode = 2;
};

struct sMeasStatisticsOwner {
  int32_t type = 0;
  int32_t source1 = 0;
  int32_t source2 = 0;
  const sUnits* unitOverride = nullptr;
  int32_t changed = 0;
  int32_t allEdges = 0;
  uint32_t outputs = 0;
  int32_t key = 0;
  int32_t key2 = -1;
  sMeasResultCell* cells = nullptr;
};

void UpdateMeasurementStatistics(sMeasStatisticsBlock& block, const sMeasStatisticsOwner& owner,
                                 double value, int32_t status);
void UpdateLimitTest(sMeasLimitBlock* block, int32_t type, int32_t otherSource, int32_t source,
                     uint32_t limitOutputs, int32_t readoutBase, sMeasResultCell* cells,
                     double value, int32_t status, int32_t changed);
