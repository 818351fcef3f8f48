// The threshold search of one pod against a model of its eight channels: each channel either
// swings between a low and a high voltage or sits at one level, and at a threshold it reads as
// toggling, staying high or staying low, as the pod's comparators would.
#include "settings/pod_threshold_search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pod_threshold_search_test {

struct Channel {
  float low, high;  // equal for a channel that sits at one level
};

struct PodModel {
  PodModel(std::vector<Channel> c, float t) : channels(std::move(c)), threshold(t) {}
  std::vector<Channel> channels;
  float threshold;
  std::vector<float> writes;
  int probes = 0;
};

PodModel* g_model = nullptr;

void Write(int32_t, float level, int32_t probe) {
  g_model->threshold = level;
  g_model->writes.push_back(level);
  if (probe) ++g_model->probes;
}

// What a reading at the model's threshold reports, as the autoscale derives it from the state
// word.
void Read(const PodModel& m, sPodSearch& s) {
  bool toggle = false, high = false, low = false;
  for (const Channel& c : m.channels) {
    if (c.low < m.threshold && m.threshold < c.high)
      toggle = true;
    else if (m.threshold <= c.low)
      high = true;
    else
      low = true;
  }
  s.activity = toggle ? kPodToggled : high ? kPodStayedHigh : kPodStayedLow;
  s.staticFlag = (s.direction == 0 && high && !toggle) || (s.direction == 1 && low && !toggle) ? 1 : 0;
}

// Runs the search until the pod leaves it (at most `limit` steps); returns the steps taken.
int RunSearch(PodModel& m, sPodSearch& s, int limit = 200) {
  g_model = &m;
  BeginPodSearch(s, m.threshold);
  int steps = 0;
  while (steps < limit && s.state != FINAL_STATE && s.state != NO_SIG_EARLY_OUT &&
         s.state != SIG_TOO_SMALL) {
    Read(m, s);
    StepPod(0, s, Write);
    ++steps;
  }
  return steps;
}

TEST(PodThresholdSearch, PresentThresholdThatTogglesEndsAtOnceWithoutWriting) {
  PodModel m{{{0.0f, 3.3f}}, 1.4f};
  sPodSearch s;
  EXPECT_EQ(RunSearch(m, s), 1);
  EXPECT_EQ(s.state, FINAL_STATE);
  EXPECT_TRUE(m.writes.empty());
}

TEST(PodThresholdSearch, NothingConnectedEndsEarlyAfterBothProbeLevels) {
  PodModel m{std::vector<Channel>(8, Channel{0.0f, 0.0f}), 1.4f};
  sPodSearch s;
  RunSearch(m, s);
  EXPECT_EQ(s.state, NO_SIG_EARLY_OUT);
  EXPECT_EQ(m.writes, (std::vector<float>{kPodProbeHigh, kPodProbeLow}));
  EXPECT_EQ(m.probes, 2);
}

// Signals whose toggling window lies in either half, found from a threshold outside it.
struct Case {
  const char* name;
  float low, high;   // the channel's swing: it toggles for thresholds between them
  float start;       // the threshold before the search
  int32_t state;     // the outcome
  float threshold;   // the threshold placed (FINAL_STATE)
};

class PodSearchCases : public ::testing::TestWithParam<Case> {};

TEST_P(PodSearchCases, FindsTheMiddleOfTheTogglingWindow) {
  const Case& c = GetParam();
  PodModel m{{{c.low, c.high}, {0.0f, 0.0f}}, c.start};
  sPodSearch s;
  const int steps = RunSearch(m, s);
  EXPECT_LT(steps, 60);
  ASSERT_EQ(s.state, c.state) << PodSearchStateName(s.state);
  if (c.state == FINAL_STATE) {
    EXPECT_NEAR(s.finalThreshold, c.threshold, 0.2f);
    // The search brackets the window within its stop width.
    EXPECT_NEAR(s.upperBound, c.high, 0.25f);
    EXPECT_NEAR(s.lowerBound, c.low, 0.25f);
  }
  // Every level written lies inside the pod's threshold span.
  for (float w : m.writes) {
    EXPECT_GE(w, kPodSpanLow);
    EXPECT_LE(w, kPodSpanHigh);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PodSearchCases,
    ::testing::Values(Case{"LogicAboveTheThreshold", 0.4f, 3.0f, 5.0f, FINAL_STATE, 1.7f},
                      Case{"CmosFromBelow", 2.2f, 3.0f, 1.4f, FINAL_STATE, 2.6f},
                      Case{"EclInTheLowerHalf", -1.8f, -0.8f, 1.4f, FINAL_STATE, -1.3f},
                      Case{"TogglingAboutZero", -0.05f, 0.8f, 5.0f, FINAL_STATE, 0.375f},
                      Case{"TooSmallASwing", 0.9f, 1.2f, 5.0f, SIG_TOO_SMALL, 0.0f}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(PodThresholdSearch, ChannelsAtFixedLevelsKeepTheLevelBeforeTheSearch) {
  // A line that sits at 3.3 V toggles at no threshold: the pod ends in FINAL_STATE with the
  // threshold it had, not one left over from an earlier search.
  PodModel m{{{3.3f, 3.3f}}, 5.0f};
  sPodSearch s;
  s.finalThreshold = -4.0f;
  RunSearch(m, s);
  EXPECT_EQ(s.state, FINAL_STATE);
  EXPECT_FLOAT_EQ(s.finalThreshold, 5.0f);
}

TEST(PodThresholdSearch, FinishPlacesTheThresholdBetweenTheBounds) {
  struct {
    float upper, lower;
    int32_t state;
    float threshold;
  } cases[] = {
      {3.0f, 0.4f, FINAL_STATE, 1.7f},      // 2.6 V apart
      {0.4f, -0.2f, FINAL_STATE, 0.25f},    // +0.1 V is raised to +0.25 V
      {0.2f, -0.4f, FINAL_STATE, -0.25f},   // -0.1 V keeps its sign
      {0.3f, -0.3f, FINAL_STATE, 0.25f},    // 0 V counts as positive
      {1.2f, 0.9f, SIG_TOO_SMALL, 0.0f},    // 0.3 V apart
      {0.9f, 1.2f, SIG_TOO_SMALL, 0.0f},
  };
  for (const auto& c : cases) {
    sPodSearch s;
    s.upperBound = c.upper;
    s.lowerBound = c.lower;
    FinishPod(s);
    EXPECT_EQ(s.state, c.state) << c.upper << " " << c.lower;
    if (c.state == FINAL_STATE) {
      EXPECT_FLOAT_EQ(s.finalThreshold, c.threshold);
    }
  }
}

TEST(PodThresholdSearch, FinalStatesTakeNoFurtherStep) {
  for (int32_t state : {FINAL_STATE, NO_SIG_EARLY_OUT, SIG_TOO_SMALL}) {
    PodModel m{{{0.0f, 3.0f}}, 1.4f};
    g_model = &m;
    sPodSearch s;
    s.state = state;
    s.activity = kPodStayedLow;
    StepPod(0, s, Write);
    EXPECT_EQ(s.state, state);
    EXPECT_TRUE(m.writes.empty());
  }
  EXPECT_STREQ(PodSearchStateName(NO_SIG_EARLY_OUT), "NO_SIG_EARLY_OUT");
  EXPECT_STREQ(PodSearchStateName(15), "");
}

}  // namespace pod_threshold_search_test
