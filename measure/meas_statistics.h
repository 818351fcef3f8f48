// Measurement statistics and the limit test. Every measurement instance keeps running statistics
// of its results (count, mean, minimum, maximum, range, sample standard deviation) and a limit
// test (each result against an upper and a lower limit, with pass and fail counts). Both take one
// result at a time and post their figures to the readouts of the owning measurement slot, or into
// the result cells of another owner. The run-until check stops acquisition when the limit tests
// of the five slots have seen enough waveforms or failures.
//
// The count is an unsigned 32-bit number that never wraps: from 4,294,967,294 results on the
// statistics keep a running mean (and mean of squares) instead of sums.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>

#include "core/units.h"

struct sMeasResultCell;

constexpr uint32_t kStatCountOverflowAt = 4294967294u;
constexpr uint32_t kStatCountLimit = 4294967295u;
// A status that carries a value for the statistics like a good one.
constexpr int32_t kMeasStatusCountsAsGood = 40;

// The statistics block of an instance.
struct sMeasStatisticsBlock {
  int32_t restart = 1;  // the next result restarts the statistics
  int32_t status = 4;   // 0 all good, 1 some result carried a warning or failed, 4 no result
  uint32_t count = 0;
  int32_t overflow = 0;  // 0 normal, 1 the count reached 4,294,967,294, 2 running-mean mode
  double minimum = 0.0;
  double maximum = 0.0;
  double sum = 0.0;              // running-mean mode: the mean
  double sumSquares = 0.0;       // running-mean mode: the mean of the squares
  double lastMinimum = DBL_MAX;  // the last posted figures
  double lastMaximum = DBL_MAX;
  int32_t lastStatus = -3;
};

// Limit-test results.
constexpr int32_t kLimitPass = 0;
constexpr int32_t kLimitFailAbove = 1;
constexpr int32_t kLimitFailBelow = 2;
constexpr int32_t kLimitFailInside = 3;
constexpr int32_t kLimitFailed = 4;
// Fail modes.
constexpr int32_t kFailInside = 0;
constexpr int32_t kFailOutside = 1;
constexpr int32_t kFailNever = 2;
constexpr int32_t kFailAlways = 3;

// The limit-test block of an instance.
struct sMeasLimitBlock {
  int32_t restart = 1;
  int32_t result = kLimitPass;
  int32_t updated = 0;    // set by each tested result; read and cleared by the run-until check
  int32_t restarted = 0;  // set by the result that restarted the test
  int32_t failuresA = 0;  // below the limit, inside the limits, or forced
  int32_t failuresB = 0;  // above the upper limit
  int32_t missing = 0;    // results without a value
  int32_t tested = 0;     // results with a value
  int32_t failureTotal = 0;
  int32_t total = 0;
  double upper = 0.0;
  double lower = 0.0;
  int32_t failMode = kFailNever;
};

// Statistics output bits of an owner.
constexpr uint32_t kStatsToSlotReadouts = 0x03;
constexpr uint32_t kStatsMeanToCells = 0x04;
constexpr uint32_t kStatsMinMaxToCells = 0x08;

// Cells of an owner's result block.
enum : int32_t {
  kCellValue = 0,
  kCellMinimum,
  kCellMaximum,
  kCellMean,
  kCellDeviation,
  kCellCount,
  kCellFailuresA,
  kCellFailuresB,
  kCellFailureTotal,
  kCellTotal,
  kCellLimitState,
  kResultCellCount,
};

// What the statistics read of the instance that keeps them (the second half of a pair).
struct sMeasStatisticsOwner {
  int32_t type = 0;
  int32_t source1 = 0;                   // the first and second signal of the readouts
  int32_t source2 = 0;                   // the partner's source for a pair, else the instance's own
  const sUnits* unitOverride = nullptr;  // GetJitterUnitOverride, or null
  int32_t changed = 0;                   // new data (for a pair: on either half)
  int32_t allEdges = 0;              // the compute routine adds every edge into the block itself
  uint32_t outputs = 0;              // statistics output bits
  int32_t key = 0;                   // the slot key k
  int32_t key2 = -1;                 // the second key, -1 none
  sMeasResultCell* cells = nullptr;  // the owner's kResultCellCount result cells, or null
};

// Adds one result and posts the statistics.
void UpdateMeasurementStatistics(sMeasStatisticsBlock& block, const sMeasStatisticsOwner& owner,
                                 double value, int32_t status);
// Mean and standard deviation from the block's sums without adding a value.
void ComputeEdgeStatistics(const sMeasStatisticsBlock* block, double* mean,
                           double* standardDeviation);

// Limit-test output bits: the slot owner's policy in bits 0..2 (policy 1..3), the other owner's
// in bits 3..5. Policy 1: a missing value fails and counts; 2: it is ignored; 3: it counts in the
// total but does not fail.
constexpr int32_t kLimitPolicyCount = 3;

// Tests one result and posts the counts. readoutBase: the slot whose readouts show them;
// cells: the other owner's result cells, or null.
void UpdateLimitTest(sMeasLimitBlock* block, int32_t type, int32_t otherSource, int32_t source,
                     uint32_t limitOutputs, int32_t readoutBase, sMeasResultCell* cells,
                     double value, int32_t status, int32_t changed);
// Posts a limit result: mode bit 0 as the readout's state text, bit 1 into the cell.
void PostLimitState(int32_t status, int32_t mode, int32_t readoutId, sMeasResultCell* cell,
                    int32_t result);

// The limit-test words the settings model writes.
constexpr int32_t kRunUntilWaveforms = 0x02;
constexpr int32_t kRunUntilFailures = 0x08;
struct sLimitTestSettings {
  int32_t running = 0;
  int32_t runUntilFlags = 0;
  int32_t failureTarget = 0;
  int32_t waveformTarget = 0;
};
inline sLimitTestSettings g_LimitTestSettings{};

// The run-until state words.
struct sRunUntilState {
  int32_t largestTotal = 0;
  int32_t failureSum = 0;
  int32_t unfinished = 0;
  int32_t failed = 0;
  int32_t showCounts = 0;
  int32_t allRestarted = 0;
};
inline sRunUntilState g_RunUntilState{};

// What the run-until check needs of the slots, the acquisition and the screen.
class cRunUntilNeighbours {
 public:
  virtual ~cRunUntilNeighbours() = default;
  // The limit block of slot 0..4 (the second half of a pair keeps it), or null for a slot
  // without an instance.
  virtual sMeasLimitBlock* SlotLimitBlock(int32_t slot);
  // True while the acquisition interface's digitize cycle is the current cycle.
  virtual bool IsDigitizeCycle() { return false; }
  // Stops a digitize: the acquisition stops, the results display is refreshed and acquisition is
  // marked as not running.
  virtual void StopDigitize() {}
  // Asks the GUI thread to stop acquisition (action 413).
  virtual void PostStopAction();
  // Writes the count text into the "Run until" window.
  virtual void ShowRunUntilCount(const char* /*text*/) {}
};
cRunUntilNeighbours& RunUntilNeighbours();                                  // never null
void InstallRunUntilNeighbours(std::unique_ptr<cRunUntilNeighbours> impl);  // null: defaults

// Returns 2 to go on or 9 to stop.
constexpr int32_t kRunUntilGoOn = 2;
constexpr int32_t kRunUntilStop = 9;
int32_t CheckRunUntil();
