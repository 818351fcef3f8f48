/*
 * Finds a pod's threshold by bisecting over test levels. StepPod is a state machine: a call judges
 * the activity the caller stored for the level written last, then writes the next level or ends
 * the search. A first bisection looks for a level at which the pod toggles, above or below 0 V;
 * further ones find the edges of the toggling range, and FinishPod takes their midpoint.
 * BeginPodSearch must run first, and a fresh activity must be stored before each step.
 */
#include "settings/pod_threshold_search.h"

#include <cmath>

namespace {

double Mid(const sThresholdBracket& b) { return b.lo + (b.hi - b.lo) / 2.0; }

void Write(int32_t pod, float level, PodLevelWriter write) {
  if (write) write(pod, level, 0);
}

}  // namespace

// Cuts the full span at 0 V and marks the chosen half as open, meaning that no toggling level has
// been found in it yet.
void StartHalfSearch(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  s.half = {kPodSpanLow, kPodSpanHigh, kPodSpanResolution};
  if (s.inLowerHalf) {
    s.half.hi = 0.0;
    s.lowerOpen = 1;
  } else {
    s.half.lo = 0.0;
    s.upperOpen = 1;
  }
  s.working = s.half;
  s.previous = static_cast<float>(Mid(s.working));
  Write(pod, s.previous, write);
  NextHalfLevel(pod, s, write);
}

void NextHalfLevel(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  s.tested = static_cast<float>(Mid(s.working));
  Write(pod, s.tested, write);
}

// Returns 1 while another level is out for measurement and 0 when the half is done, because the
// pod toggled or the bracket shrank to the stop width. A bracket of 0 to 4 tests 2: all high makes
// it 2 to 4 and tests 3, all low makes it 0 to 2 and tests 1.
int32_t BisectHalf(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  int32_t& open = s.inLowerHalf ? s.lowerOpen : s.upperOpen;
  // Channels that all stayed high sit above the tested level, channels that all stayed low below
  // it: the bracket closes in from that side whichever way the last step moved.
  if (s.activity == kPodToggled)
    open = 0;
  else if (s.activity == kPodStayedHigh)
    s.working.lo = s.tested;
  else
    s.working.hi = s.tested;
  s.previous = s.tested;
  if (open && s.working.hi - s.working.lo > kPodBisectionStop) {
    NextHalfLevel(pod, s, write);
    return 1;
  }
  s.lastHalf = s.tested;
  return 0;
}

// The bracket runs from the level that toggled to the upper end of working for side 1, to its
// lower end otherwise. The bound searches leave tested and working alone, so a second edge can be
// sought from the same toggling level.
void StartBoundSearch(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  if (s.boundSide == 1) {
    s.boundBracket = {s.tested, s.working.hi, s.working.resolution};
    s.previous = static_cast<float>(s.working.hi);
  } else {
    s.boundBracket = {s.working.lo, s.tested, s.working.resolution};
    s.previous = static_cast<float>(s.working.lo);
  }
  NextBoundLevel(pod, s, write);
}

void NextBoundLevel(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  s.bound = static_cast<float>(Mid(s.boundBracket));
  Write(pod, s.bound, write);
}

// A toggling level moves the inner end outwards, a quiet one moves the outer end inwards. For side
// 1 and a bracket of 2 to 4, level 3 toggling leaves 3 to 4 and tests 3.5. On return 0, previous
// holds the last level tested, which is one end of the final bracket.
int32_t BisectBound(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  const bool toggled = s.activity == kPodToggled;
  if ((!toggled && s.boundSide != 1) || (toggled && s.boundSide == 1))
    s.boundBracket.lo = s.bound;
  else
    s.boundBracket.hi = s.bound;
  s.previous = s.bound;
  if (s.boundBracket.hi - s.boundBracket.lo > kPodBisectionStop) {
    NextBoundLevel(pod, s, write);
    return 1;
  }
  return 0;
}

// Uses bound and leaves tested alone, since StartBoundSearch may still need the toggling level of
// the upper half.
void SetCentreLevel(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  s.bound = static_cast<float>((kPodBoundStartOffset + kPodSpanHigh + kPodSpanLow) / 2.0);
  Write(pod, s.bound, write);
}

// Bounds of 1 and 3 give a midpoint of 2. A midpoint too close to 0 is moved out to the minimum
// threshold with its sign kept, and exactly 0 goes to the positive side. A swing equal to the
// minimum counts as too small and leaves finalThreshold unchanged.
void FinishPod(sPodSearch& s) {
  if (std::fabs(s.upperBound - s.lowerBound) > kPodMinimumSwing) {
    float t = (s.upperBound + s.lowerBound) / 2.0f;
    if (std::fabs(t) < kPodMinimumThreshold) t = t < 0 ? -kPodMinimumThreshold : kPodMinimumThreshold;
    s.finalThreshold = t;
    s.state = FINAL_STATE;
  } else {
    s.state = SIG_TOO_SMALL;
  }
}

// Activity starts as toggled, so a StepPod call before a real measurement would end the search at
// the present level.
void BeginPodSearch(sPodSearch& s, float savedLevel) {
  s.state = TRIG_AT_PRESENT_THRES;
  s.activity = kPodToggled;
  s.staticFlag = 0;
  s.direction = 0;
  s.upperOpen = 1;
  s.lowerOpen = 1;
  s.inLowerHalf = 0;
  s.savedLevel = savedLevel;
}

void StepPod(int32_t pod, sPodSearch& s, PodLevelWriter write) {
  switch (s.state) {
    case TRIG_START_STATE:
      s.state = TRIG_AT_PRESENT_THRES;
      break;
    case TRIG_AT_PRESENT_THRES:
      if (s.activity != kPodToggled) {
        s.direction = 0;
        if (write) write(pod, kPodProbeHigh, 1);
        s.state = LEVEL_ABOVE_MIN_UPPER_HALF_THRES;
      } else {
        s.state = FINAL_STATE;  // the present threshold works: keep it and its mode
      }
      break;
    case LEVEL_ABOVE_MIN_UPPER_HALF_THRES:
      // A pod that toggles at the probe level itself has its signal about 0 V: search the upper
      // half for it as for channels that stay high.
      if (s.staticFlag == 1 || s.activity == kPodToggled) {
        s.inLowerHalf = 0;
        StartHalfSearch(pod, s, write);
        s.state = CHK_RESULT_FIRST_TRIG_FIND_UPPER_HALF;
      } else {
        s.direction = 1;
        if (write) write(pod, kPodProbeLow, 1);
        s.state = LEVEL_BELOW_MAX_LOWER_HALF_THRES;
      }
      break;
    case LEVEL_BELOW_MAX_LOWER_HALF_THRES:
      if (s.staticFlag == 1) {
        s.inLowerHalf = 1;
        StartHalfSearch(pod, s, write);
        s.state = CHK_RESULT_FIRST_TRIG_FIND_LOWER_HALF;
      } else {
        s.state = NO_SIG_EARLY_OUT;
      }
      break;
    case INIT_FIRST_TRIG_FIND_UPPER_HALF:
      s.inLowerHalf = 0;
      StartHalfSearch(pod, s, write);
      s.state = CHK_RESULT_FIRST_TRIG_FIND_UPPER_HALF;
      break;
    case CHK_RESULT_FIRST_TRIG_FIND_UPPER_HALF:
      // While BisectHalf returns 1 the state stays, so the next call judges the level just
      // written.
      if (BisectHalf(pod, s, write)) break;
      if (s.upperOpen) {
        s.inLowerHalf = 1;
        StartHalfSearch(pod, s, write);
        s.state = CHK_RESULT_FIRST_TRIG_FIND_LOWER_HALF;
      } else {
        s.boundSide = 1;
        StartBoundSearch(pod, s, write);
        s.state = CHK_MAX_TRIG_BOUND_UPPER_HALF;
      }
      break;
    case CHK_MAX_TRIG_BOUND_UPPER_HALF:
      if (BisectBound(pod, s, write)) break;
      s.upperBound = s.previous;
      SetCentreLevel(pod, s, write);
      s.state = CHK_RESULT_CENTER_UPPER_HALF;
      break;
    case CHK_RESULT_CENTER_UPPER_HALF:
      // A quiet centre means the toggling range ends above it, so its lower edge is sought in the
      // upper half; a toggling centre means the range may reach further down.
      if (s.activity != kPodToggled) {
        s.boundSide = 0;
        StartBoundSearch(pod, s, write);
        s.state = CHK_MIN_TRIG_BOUND_UPPER_HALF;
      } else {
        s.inLowerHalf = 1;
        StartHalfSearch(pod, s, write);
        s.state = CHK_RESULT_FIRST_TRIG_FIND_LOWER_HALF;
      }
      break;
    case CHK_MIN_TRIG_BOUND_UPPER_HALF:
      if (BisectBound(pod, s, write)) break;
      s.lowerOpen = 0;
      s.lowerBound = s.previous;
      FinishPod(s);
      break;
    case CHK_RESULT_FIRST_TRIG_FIND_LOWER_HALF:
      if (BisectHalf(pod, s, write)) break;
      if (s.lowerOpen) {
        if (!s.upperOpen) {
          // The pod toggled in the upper half and at the centre level but nowhere below 0 V:
          // the toggling stops just below the centre, where the lower half search ended.
          s.lowerBound = s.lastHalf;
          FinishPod(s);
        } else {
          // Neither half made the pod toggle (its channels sit at fixed levels): it keeps the
          // level it had before the search rather than one left from an earlier search.
          s.finalThreshold = s.savedLevel;
          s.state = FINAL_STATE;
        }
      } else {
        s.boundSide = 0;
        StartBoundSearch(pod, s, write);
        s.state = CHK_MIN_TRIG_BOUND_LOWER_HALF;
      }
      break;
    case CHK_MIN_TRIG_BOUND_LOWER_HALF:
      if (BisectBound(pod, s, write)) break;
      s.lowerBound = s.previous;
      // lowerOpen was already cleared on the way here, so upperOpen decides: 0 means the upper
      // half has supplied upperBound, 1 means the top of the range is still to be found in the
      // lower half.
      if (!s.upperOpen && !s.lowerOpen) {
        FinishPod(s);
      } else {
        s.boundSide = 1;
        StartBoundSearch(pod, s, write);
        s.state = CHK_MAX_TRIG_BOUND_LOWER_HALF;
      }
      break;
    case CHK_MAX_TRIG_BOUND_LOWER_HALF:
      if (BisectBound(pod, s, write)) break;
      s.upperOpen = 0;
      s.upperBound = s.previous;
      FinishPod(s);
      break;
    default:
      break;  // FINAL_STATE, NO_SIG_EARLY_OUT, SIG_TOO_SMALL: the pod is out of the search
  }
}

// The table is indexed by the state's value, so its order must follow the enumeration; a value
// outside it gives an empty string.
const char* PodSearchStateName(int32_t state) {
  static const char* const kNames[] = {"TRIG_START_STATE",
                                       "TRIG_AT_PRESENT_THRES",
                                       "LEVEL_ABOVE_MIN_UPPER_HALF_THRES",
                                       "LEVEL_BELOW_MAX_LOWER_HALF_THRES",
                                       "INIT_FIRST_TRIG_FIND_UPPER_HALF",
                                       "CHK_RESULT_FIRST_TRIG_FIND_UPPER_HALF",
                                       "CHK_MAX_TRIG_BOUND_UPPER_HALF",
                                       "CHK_RESULT_CENTER_UPPER_HALF",
                                       "CHK_MIN_TRIG_BOUND_UPPER_HALF",
                                       "CHK_RESULT_FIRST_TRIG_FIND_LOWER_HALF",
                                       "CHK_MIN_TRIG_BOUND_LOWER_HALF",
                                       "CHK_MAX_TRIG_BOUND_LOWER_HALF",
                                       "FINAL_STATE",
                                       "NO_SIG_EARLY_OUT",
                                       "SIG_TOO_SMALL"};
  return state >= 0 && state <= SIG_TOO_SMALL ? kNames[state] : "";
}
