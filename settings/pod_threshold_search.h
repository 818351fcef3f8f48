// The threshold search of one digital pod during the hardware-assisted autoscale. Each round
// moves the pod's threshold one step and looks at what the pod's channels did at the level of
// the round before: some toggled, all stayed high, or all stayed low. The search first tries the
// present threshold, then looks in the upper half (0 to +8 V) or the lower half (-8 to 0 V) for
// a level at which the pod toggles, then for the levels above and below it at which the toggling
// stops, and puts the threshold midway between those two bounds.
#pragma once
#include <cstdint>

// States of a pod's search, in the order the system keeps them.
enum : int32_t {
  TRIG_START_STATE = 0,
  TRIG_AT_PRESENT_THRES = 1,
  LEVEL_ABOVE_MIN_UPPER_HALF_THRES = 2,
  LEVEL_BELOW_MAX_LOWER_HALF_THRES = 3,
  INIT_FIRST_TRIG_FIND_UPPER_HALF = 4,
  CHK_RESULT_FIRST_TRIG_FIND_UPPER_HALF = 5,
  CHK_MAX_TRIG_BOUND_UPPER_HALF = 6,
  CHK_RESULT_CENTER_UPPER_HALF = 7,
  CHK_MIN_TRIG_BOUND_UPPER_HALF = 8,
  CHK_RESULT_FIRST_TRIG_FIND_LOWER_HALF = 9,
  CHK_MIN_TRIG_BOUND_LOWER_HALF = 10,
  CHK_MAX_TRIG_BOUND_LOWER_HALF = 11,
  FINAL_STATE = 12,
  NO_SIG_EARLY_OUT = 13,
  SIG_TOO_SMALL = 14
};

// What a pod did during the last reading.
constexpr int32_t kPodToggled = 0;      // some channel toggled
constexpr int32_t kPodStayedHigh = -1;  // no toggling, some channel high
constexpr int32_t kPodStayedLow = 1;    // every channel low

// The threshold span of the pods and the search's widths (volts).
constexpr double kPodSpanLow = -8.0;
constexpr double kPodSpanHigh = 8.0;
constexpr double kPodSpanResolution = 0.016;
constexpr float kPodBisectionStop = 0.2f;
constexpr float kPodBoundStartOffset = 0.2f;
// Bounds closer than this leave the signal too small to place a threshold in.
constexpr float kPodMinimumSwing = 0.5f;
// A computed threshold is kept at least this far from 0 V.
constexpr float kPodMinimumThreshold = 0.25f;
// The two probe levels that tell on which side of 0 V the pod's channels sit.
constexpr float kPodProbeHigh = 0.1f;
constexpr float kPodProbeLow = -0.1f;

struct sThresholdBracket {
  double lo, hi, resolution;
};

// One pod's search (levels in volts).
struct sPodSearch {
  int32_t state = FINAL_STATE;
  // From the last reading.
  int32_t activity = kPodToggled;
  int32_t staticFlag = 0;  // a channel stayed on the side the direction asks for
  int32_t direction = 0;   // 0: look for channels that stay high (+0.1 V); 1: stay low (-0.1 V)
  int32_t upperOpen = 0;   // the upper-half search has not yet seen the pod toggle
  int32_t lowerOpen = 0;
  int32_t inLowerHalf = 0;
  int32_t boundSide = 0;  // 1: the bound search runs above the toggling level, 0 below
  float tested = 0, previous = 0, lastHalf = 0, bound = 0;
  float upperBound = 0, lowerBound = 0;
  float finalThreshold = 0;  // kept between autoscales
  // The threshold the pod had before the search, used when the search never saw it toggle.
  float savedLevel = 0;
  sThresholdBracket half{kPodSpanLow, kPodSpanHigh, kPodSpanResolution};
  sThresholdBracket boundBracket{kPodSpanLow, kPodSpanHigh, kPodSpanResolution};
  sThresholdBracket working{kPodSpanLow, kPodSpanHigh, kPodSpanResolution};
};

// Writes the pod's threshold. `probe` is 1 for the two probe levels, which also switch the pod to
// the user-defined threshold mode; from then on the mode stays user-defined.
using PodLevelWriter = void (*)(int32_t pod, float level, int32_t probe);

// Puts a pod at the start of a search (TRIG_AT_PRESENT_THRES): neither half has yet seen it
// toggle; `savedLevel` is its threshold before the search.
void BeginPodSearch(sPodSearch& s, float savedLevel);
// One step of the search of `pod` (activity and static flag from the last reading).
void StepPod(int32_t pod, sPodSearch& s, PodLevelWriter write);

// The steps of the search, for the state machine and its tests.
void StartHalfSearch(int32_t pod, sPodSearch& s, PodLevelWriter write);
void NextHalfLevel(int32_t pod, sPodSearch& s, PodLevelWriter write);
int32_t BisectHalf(int32_t pod, sPodSearch& s, PodLevelWriter write);  // 1: continue
void StartBoundSearch(int32_t pod, sPodSearch& s, PodLevelWriter write);
void NextBoundLevel(int32_t pod, sPodSearch& s, PodLevelWriter write);
int32_t BisectBound(int32_t pod, sPodSearch& s, PodLevelWriter write);  // 1: continue
void SetCentreLevel(int32_t pod, sPodSearch& s, PodLevelWriter write);
// Places the threshold between the two bounds (FINAL_STATE), or SIG_TOO_SMALL.
void FinishPod(sPodSearch& s);

// The name of a state ("FINAL_STATE"), "" outside 0-14.
const char* PodSearchStateName(int32_t state);
