// Jitter mode: a per-edge or per-cycle measurement that walks every edge of the source's
// full-record edge list. Besides its values such a walk keeps
//  - the per-edge statistics in the instance's statistics block (the block the engine reads for
//    all-edges instances): sums while the count fits, running means from 4,294,967,294 weights on;
//  - the per-edge result arrays (value, status, sample position of each edge) that the trend,
//    spectrum and histogram functions read, with the shared count g_EdgeValueCount;
//  - the worst-case tracker (largest and smallest value with their time and a span around it)
//    that the view's zoom-to-maximum and zoom-to-minimum commands read.
// The first value whose edges lie inside the displayed range becomes the measurement's result.
//
// Everything here runs on the analyzer thread without locks, except the worst-case snapshot,
// which the GUI thread reads between analyses.
#pragma once
#include <cstdint>

struct sMeasInstance;
struct sMeasStatisticsBlock;

// Statuses of the per-edge routines.
constexpr int32_t kMeasStatusFailed = 4;
constexpr int32_t kMeasStatusNoEdge = 5;
constexpr int32_t kMeasStatusEdgeUnusable = 37;
constexpr int32_t kMeasStatusNeedsJitterMode = 39;
constexpr int32_t kMeasStatusNoneOnScreen = 40;

// ---- the instance's switches ----
bool InJitterMode(const sMeasInstance* i);        // measures every edge
bool WantsPerEdgeArrays(const sMeasInstance* i);  // feeds measurement-histogram functions
bool WantsMarkers(const sMeasInstance* i);        // drives the measurement markers
bool WantsWorstCase(const sMeasInstance* i);      // the markers follow it: the zoom commands use it

// ---- per-edge statistics ----
// Sets the restart flag when either source has new data (source2 < 0: none), then restarts a
// flagged block: extremes at the largest double and its negative, sums and count 0, state 4.
void RestartEdgeStatistics(sMeasStatisticsBlock& block, int32_t source1, int32_t source2);
// One value of weight w. accumulate: the compute routine's update flags are non-zero. A status
// of 4 or more only marks the block (state 1).
void AddEdgeValue(sMeasStatisticsBlock& block, double value, uint32_t weight, bool accumulate,
                  int32_t status);
// n values of mean x with the given extremes, as n single values.
void AddEdgeBatch(sMeasStatisticsBlock& block, double minimum, double maximum, double mean,
                  uint32_t n, bool accumulate, int32_t status);
double EdgeStatisticsMean(const sMeasStatisticsBlock& block);
// The end of a walk: a block that saw a value keeps its restart flag cleared.
void CloseEdgeStatistics(sMeasStatisticsBlock& block);

// ---- per-edge result arrays ----
constexpr int32_t kPerEdgeCapacity = 524288;
struct sPerEdgeResults {
  float value[kPerEdgeCapacity];
  uint8_t status[kPerEdgeCapacity];
  int32_t position[kPerEdgeCapacity];
  int32_t lastPosition;
  int32_t source;
};
// The arrays of the last routine that ran (their count is g_EdgeValueCount).
const sPerEdgeResults& PerEdgeResults();

// A routine's writer of the arrays: the count is 0 while the routine runs and the final count
// after Close. Entries beyond the capacity are dropped.
class cPerEdgeWriter {
 public:
  explicit cPerEdgeWriter(bool on);
  bool on() const { return on_; }
  int32_t count() const { return count_; }
  void Append(double value, int32_t status, int32_t position);
  // Stores the count and the source; the last position only when an entry was written.
  void Close(int32_t source, int32_t lastPosition);

 private:
  bool on_;
  int32_t count_ = 0;
};

// ---- worst-case tracker ----
struct sWorstCase {
  double largest;
  double smallest;
  double largestTime = 0.0;
  double smallestTime = 0.0;
  float largestSpan = 0.0f;
  float smallestSpan = 0.0f;
};
void ResetWorstCase();
void OfferWorstCase(int32_t status, double value, double time, double span);
// The analyzer's tracker, and the copy the GUI thread reads: PublishWorstCase copies the
// tracker when a walk ends.
const sWorstCase& WorstCase();
void PublishWorstCase();
sWorstCase WorstCaseSnapshot();

// ---- the walk ----
// One step of a walk: the value of edge (or cycle) j with its status, the time of its centre and
// a span around it for the tracker, its sample position and the last position for the arrays, and
// whether its edges lie inside the displayed range.
struct sEdgeWalkStep {
  int32_t status = 0;
  double value = 0.0;
  double centre = 0.0;
  double span = 0.0;
  int32_t position = 0;
  int32_t lastPosition = 0;
  bool onScreen = false;
};
struct sEdgeWalkResult {
  bool chosen = false;  // a value inside the displayed range became the result
  bool computed = false;
  int32_t status = kMeasStatusNoEdge;
  double value = 0.0;
};
using tEdgeStepFn = bool (*)(void* context, uint32_t j, sEdgeWalkStep* step);
// Walks j = first .. last: restarts the statistics (on new data) and the tracker, then for each
// step that is not skipped (the step returns false) adds the value to the statistics, offers it
// to the tracker and appends it to the arrays as the instance asks. The first on-screen value
// with a status below 4 is the result; from then on the instance draws no markers (its marker
// switch is restored at the end).
sEdgeWalkResult WalkEdges(sMeasInstance* i, uint32_t newData, uint32_t first, uint32_t last,
                          tEdgeStepFn step, void* context);

// The end of a walk without a result: no markers (when the instance drives them), value 0 and
// status 40 when values were computed, else 5.
void FinishWalk(const sMeasInstance* i, const sEdgeWalkResult& r, int32_t* status, double* value);

// WalkEdges with a callable step(uint32_t j, sEdgeWalkStep* step) -> bool.
template <class F>
sEdgeWalkResult WalkEdgesWith(sMeasInstance* i, uint32_t newData, uint32_t first, uint32_t last,
                              F& step) {
  return WalkEdges(
      i, newData, first, last,
      [](void* c, uint32_t j, sEdgeWalkStep* s) { return (*static_cast<F*>(c))(j, s); }, &step);
}
