/*
 * Runs the interpolator self-calibration on scripted readings instead of hardware, so the gain it
 * should find is known beforehand. Each test hands a reader to a cKandorSelfCal, calls one of its
 * entry points and checks the result, the text and the constants. Messages shown to the user are
 * collected in g_shown through a neighbour object that the fixture installs before each test. The
 * reader also counts its readings, which tells whether a step measured at all.
 */
#include "families/kandor/kandor_self_cal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "calibration/cal_prompts.h"
#include "core/user_messages.h"

namespace {

using Kandor::cKandorSelfCal;

// Readings that give a chosen gain: x equal in both modes, y differing by -gain^2, so that
// f = 0 and the gain is sqrt(-d).
struct sScriptedReader : Kandor::cInterpReader {
  int16_t x0 = 91;
  double gain = std::sqrt(2000.0);
  int32_t failAt = -1;      // the reading that does not complete (-1: none)
  int32_t negativeAt = -1;  // the mode-0 reading whose discriminant is negative
  int32_t reads = 0;
  bool Read(int32_t mode, int16_t* x, int16_t* y, char* text) override {
    // The count runs over both modes together, so failAt and negativeAt are positions in the whole
    // sequence of readings. negativeAt has an effect only if that position falls on a mode-0
    // reading.
    const int32_t n = reads++;
    if (n == failAt) {
      std::strcpy(text, "Timeout - interpolator cal did not complete");
      return false;
    }
    *x = x0;
    // With the default gain d is 2000, so y is -1000 in mode 1 and 1000 in mode 0, a difference of
    // -2000.
    const int32_t d = static_cast<int32_t>(std::lround(gain * gain));
    *y = mode == 1 ? static_cast<int16_t>(1000 - d) : 1000;
    // For the default gain this makes y -3000 against -1000 in mode 1, so the difference turns to
    // +2000 and no square root exists.
    if (mode == 0 && n == negativeAt) *y = static_cast<int16_t>(-1000 - d);  // d > 0
    return true;
  }
};

// Global because the recording object is handed over to the message module, so the tests have no
// other way to reach what it saw.
std::vector<int32_t> g_shown;
struct sShownMessages : cUserMessageNeighbours {
  void ReportShownMessage(int32_t n) override { g_shown.push_back(n); }
};

bool MessageShown(int32_t n) { return std::find(g_shown.begin(), g_shown.end(), n) != g_shown.end(); }

class KandorSelfCalTest : public ::testing::Test {
 protected:
  // Messages 255 and 256 are the calibration's prompts.
  void SetUp() override {
    RegisterCalPrompts();
    g_shown.clear();
    InstallUserMessageNeighbours(std::make_unique<sShownMessages>());
  }
  // The recorder is removed first, so the last message call is not recorded.
  void TearDown() override {
    InstallUserMessageNeighbours(nullptr);
    ShowUserMessage(0);
  }
};

TEST_F(KandorSelfCalTest, GainLimitsAreInclusive) {
  // f = 0 and d = -g^2: the gain is sqrt(-d). 1620 and 2420 are (0.9 sqrt 2000)^2 and
  // (1.1 sqrt 2000)^2.
  struct {
    int32_t minusD;
    int32_t result;
  } cases[] = {{1620, 1}, {2420, 1}, {1619, 0}, {2421, 0}, {2000, 1}};
  for (const auto& c : cases) {
    sScriptedReader r;
    // The reader squares and rounds this gain, which restores the exact integer, so a case on the
    // limit is not pushed across it by the square root.
    r.gain = std::sqrt(static_cast<double>(c.minusD));
    cKandorSelfCal cal(&r);
    char text[cKandorSelfCal::kTextBytes] = {};
    EXPECT_EQ(cal.ComputeInterpCal(4, text), c.result) << c.minusD;
    if (!c.result) EXPECT_STREQ(text, "Error, time interp gain outside limits.");
  }
}

TEST_F(KandorSelfCalTest, ComputationGivesGainOffsetAndSlope) {
  sScriptedReader r;
  cKandorSelfCal cal(&r);
  ASSERT_EQ(cal.ComputeInterpCal(64, nullptr), 1);
  const auto c = cal.Constants();
  EXPECT_DOUBLE_EQ(c.gain, std::sqrt(2000.0));
  EXPECT_DOUBLE_EQ(c.slope, 8e-9 / 2000.0);
  EXPECT_DOUBLE_EQ(c.offset, 8e-9 * (91.0 / 2000.0 - 91.0 / std::sqrt(2000.0)));
}

// A report only checks: the measured gain of 1.05 x 44.72 = 46.96 is within the limits, yet the
// constants set before stay. They differ from the measured ones, so an overwrite would show.
TEST_F(KandorSelfCalTest, PassingCheckReportsAndKeepsTheConstants) {
  sScriptedReader r;
  r.gain = 1.05 * std::sqrt(2000.0);
  cKandorSelfCal cal(&r);
  const Kandor::sInterpConstants before{40.0, -1e-8, 3e-12};
  cal.SetConstants(before);
  char text[cKandorSelfCal::kTextBytes] = {};
  ASSERT_EQ(cal.RunReport(text), 1);
  EXPECT_EQ(std::strncmp(text, "Passed: Gain = 46.9", 19), 0) << text;
  EXPECT_NE(std::strstr(text, " nS"), nullptr);
  EXPECT_EQ(cal.Constants().gain, before.gain);
  EXPECT_EQ(cal.Constants().offset, before.offset);
  EXPECT_EQ(cal.Constants().slope, before.slope);
}

// A failure may come from a single bad reading or from the final gain, here 89.4 against an upper
// limit of about 49.2. In each case the old constants must survive whole, and without a text the
// reason is shown as a message.
TEST_F(KandorSelfCalTest, FailuresKeepThePreviousConstants) {
  struct {
    const char* what;
    int32_t failAt, negativeAt;
    double gain;
    int32_t message;
  } cases[] = {
      {"negative discriminant", -1, 7, std::sqrt(2000.0), Kandor::kMsgInterpHandshake},
      {"no completion", 4, -1, std::sqrt(2000.0), Kandor::kMsgInterpHandshake},
      {"gain out of limits", -1, -1, 2 * std::sqrt(2000.0), Kandor::kMsgInterpGain},
  };
  for (const auto& c : cases) {
    g_shown.clear();
    sScriptedReader r;
    r.failAt = c.failAt;
    r.negativeAt = c.negativeAt;
    r.gain = c.gain;
    cKandorSelfCal cal(&r);
    const Kandor::sInterpConstants before{45.0, -1.5e-8, 4.1e-12};
    cal.SetConstants(before);
    EXPECT_EQ(cal.RunStep(0), 0) << c.what;
    EXPECT_EQ(cal.Constants().gain, before.gain) << c.what;
    EXPECT_EQ(cal.Constants().offset, before.offset) << c.what;
    EXPECT_EQ(cal.Constants().slope, before.slope) << c.what;
    EXPECT_TRUE(MessageShown(c.message)) << c.what;
    // With a text the reason goes there and a failed check keeps the constants too.
    r.reads = 0;
    // The reading count was set back to zero so that the scripted failure strikes again during
    // this second run.
    char text[cKandorSelfCal::kTextBytes] = {};
    EXPECT_EQ(cal.RunReport(text), 0);
    EXPECT_NE(text[0], '\0') << c.what;
    EXPECT_EQ(cal.Constants().gain, before.gain) << c.what;
  }
}

// The reader's count rises only on calls that measure, so comparing it around each call finds
// calls 0, 10 and 20. The calls between still return 1.
TEST_F(KandorSelfCalTest, PeriodicStepMeasuresFirstAndThenEveryTenthCall) {
  sScriptedReader r;
  cKandorSelfCal cal(&r);
  std::vector<int32_t> measured;
  for (int32_t call = 0; call < 21; ++call) {
    const int32_t before = r.reads;
    EXPECT_EQ(cal.RunStep(0), 1);
    if (r.reads != before) measured.push_back(call);
  }
  EXPECT_EQ(measured, (std::vector<int32_t>{0, 10, 20}));
  // A forced step measures at once.
  const int32_t before = r.reads;
  // The last measurement was at call 20, so an unforced step would not measure here. The forced
  // one takes kPeriodicReadings readings twice over.
  cal.RunStep(1);
  EXPECT_EQ(r.reads - before, 2 * cKandorSelfCal::kPeriodicReadings);
  EXPECT_DOUBLE_EQ(cal.RepeatPeriod(), 4.0);
}

}  // namespace
