// The trigger-level calibrations' searches against a comparator model: the stimulus moves from one
// voltage to another, and the comparator trips where its level code and hysteresis code put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calibration/cal_step.h"
#include "display/text_win.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_trig_level.h"

namespace velmar_trig_level_cal_test {

using Velmar::cVelmarTrigLvlDriver;

constexpr double kVoltsPerLevelCode = -1.0 / 3340;  // rising level code, falling volts
constexpr double kHystVoltsPerCode = 2e-5;          // less hysteresis with a higher code
constexpr int32_t kHystFullCode = 0x4000;
constexpr double kOffsetStep = 0.0005;
// Each edge is found within a step of the stimulus: the width within two, in hysteresis codes.
constexpr double kWidthResolutionCodes = 2 * kOffsetStep / kHystVoltsPerCode;

// The selected comparator: its centre follows the level code, its hysteresis the hysteresis code (plus a
// seeded offset); a rising edge trips at centre + width / 2, a falling one at centre - width / 2.
class ModelDriver : public cVelmarTrigLvlDriver {
 public:
  explicit ModelDriver(const Velmar::sVelmarChannelHw& hw) : cVelmarTrigLvlDriver(0, hw, nullptr) {}

  double Centre() const {
    const int32_t code = GetComparator(selected_).levelCode;
    if (code == strayCode) return strayTrip;
    return (code - 8192) * voltsPerLevelCode + centreError;
  }
  double Width() const {
    const Velmar::sVelmarComparator& c = GetComparator(selected_);
    return c.hystBit ? (kHystFullCode - c.hystCode) * kHystVoltsPerCode : 0.0;
  }

  void PrepareStimulus() override { volts_ = 0; }
  void SetStimulus(double volts, bool) override {
    const int32_t code = GetComparator(selected_).levelCode;
    if (firstCode < 0) firstCode = code;
    lowestCode = std::min(lowestCode, code);
    if (firstVolts == 0) firstVolts = volts;
    const bool rising = GetComparator(selected_).slopeBit == 0;
    const double trip = rising ? Centre() + Width() / 2 : Centre() - Width() / 2;
    if (rising ? (volts_ < trip && volts >= trip) : (volts_ > trip && volts <= trip)) seen_ = true;
    volts_ = volts;
  }
  double GetOffsetStep() const override { return offsetStep; }
  double SetCalRange(int32_t scale) override {
    ranges.push_back(scale);
    return Velmar::cVelmarFtEndDriver::GetNominalRange(scale);
  }
  double CalibratorStep() const override { return kOffsetStep; }
  int32_t TriggerSeen() override {
    if (!scriptedVotes.empty()) {
      const bool v = scriptedVotes.front();
      scriptedVotes.erase(scriptedVotes.begin());
      return v;
    }
    return seen_ && !dead;
  }
  void ResetTrigger() override { seen_ = false; }
  void SelectComparator(int32_t comparator) override { selected_ = comparator; }

  double centreError = 0;
  double voltsPerLevelCode = kVoltsPerLevelCode;
  // One level code whose comparator trips at `strayTrip` instead, off the others' line.
  int32_t strayCode = -1;
  double strayTrip = 0;
  double offsetStep = kOffsetStep;
  bool dead = false;
  std::vector<bool> scriptedVotes;
  std::vector<int32_t> ranges;
  int32_t firstCode = -1, lowestCode = 1 << 30;
  double firstVolts = 0;

 private:
  double volts_ = 0;
  bool seen_ = false;
  int32_t selected_ = 0;
};

struct Rig {
  Rig() { SetCalLogWindow(&log); }
  ~Rig() { SetCalLogWindow(nullptr); }
  bool Logged(const std::string& text) const {
    for (int32_t r = 0; r < log.Rows(); ++r)
      if (log.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }
  velmar_test::Input input;
  ModelDriver driver{input.hw};
  sTextWin log{400, 80};
};

TEST(VelmarTrigLvlCal, AVoteNeedsThreeTripsOfFive) {
  const struct {
    std::vector<bool> trials;
    bool vote;
  } cases[] = {{{true, true, true, false, false}, true},
               {{false, true, false, true, false}, false},
               {{true, true, true, true, true}, true},
               {{false, false, false, false, false}, false}};
  for (const auto& c : cases) {
    Rig rig;
    rig.driver.scriptedVotes = c.trials;
    EXPECT_EQ(rig.driver.TriggerVote(-1, 1, true), c.vote);
    EXPECT_TRUE(rig.driver.scriptedVotes.empty()) << "five trials";
  }
}

// Both edges are found within the search's stop size, with and without hysteresis; a comparator
// that never trips fails; a zero offset step still ends the bisection.
TEST(VelmarTrigLvlCal, TheTripSearchFindsWhereTheComparatorTrips) {
  const struct {
    const char* name;
    double v1, v2;
    int32_t hystBit, hystCode;
    double offsetStep;
  } cases[] = {{"rising", -1.6, 1.6, 0, 0x2000, kOffsetStep},
               {"falling", 1.6, -1.6, 0, 0x2000, kOffsetStep},
               {"rising with hysteresis", -1.6, 1.6, 1, 0x2000, kOffsetStep},
               {"falling with hysteresis", 1.6, -1.6, 1, 0x2000, kOffsetStep},
               {"no offset gain", -1.6, 1.6, 0, 0x2000, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.driver.centreError = 0.123;
    rig.driver.offsetStep = c.offsetStep;
    cVelmarTrigLvlDriver::sTripSearch search;
    search.record.on = 1;
    search.record.levelCode = 8192 - 200;
    search.record.hystBit = c.hystBit;
    search.record.hystCode = c.hystCode;
    search.v1 = c.v1;
    search.v2 = c.v2;
    double trip = 0;
    ASSERT_EQ(rig.driver.FindTripLevel(&trip, search, true), kCalPassed);
    const double half = (kHystFullCode - c.hystCode) * kHystVoltsPerCode / 2 * c.hystBit;
    const double expected = rig.driver.Centre() + (c.v2 > c.v1 ? half : -half);
    EXPECT_NEAR(trip, expected, std::max(c.offsetStep, 1e-9));
  }
  Rig rig;
  rig.driver.dead = true;
  cVelmarTrigLvlDriver::sTripSearch search;
  search.record.on = 1;
  search.v1 = -1.6;
  search.v2 = 1.6;
  double trip = 7;
  EXPECT_EQ(rig.driver.FindTripLevel(&trip, search, true), kCalFailed);
  EXPECT_EQ(trip, 7);
}

// The hysteresis search finds the code whose width is the target; a target out of reach keeps
// the closest code and says it could not bracket it.
TEST(VelmarTrigLvlCal, TheHysteresisSearchFindsTheCodeOfTheTargetWidth) {
  {
    Rig rig;
    constexpr double kTarget = 0.03;  // 1500 codes below full
    int32_t code = 0;
    ASSERT_EQ(rig.driver.FindHystDac(0, kTarget, &code), kCalPassed);
    EXPECT_NEAR(code, kHystFullCode - kTarget / kHystVoltsPerCode, kWidthResolutionCodes);
    EXPECT_FALSE(rig.Logged("Couldn't Bracket Hyst. Setting Using closest value"));
    EXPECT_TRUE(rig.Logged("Best DAC = 0x"));
    EXPECT_EQ(rig.driver.ranges, std::vector<int32_t>{4});
  }
  {
    Rig rig;
    int32_t code = 0;
    ASSERT_EQ(rig.driver.FindHystDac(0, 1.0, &code), kCalPassed);  // wider than any code gives
    EXPECT_TRUE(rig.Logged("Couldn't Bracket Hyst. Setting Using closest value"));
    EXPECT_LE(code, kWidthResolutionCodes) << "the widest hysteresis is the closest";
  }
  {
    Rig rig;
    rig.driver.dead = true;
    int32_t code = 1234;
    EXPECT_EQ(rig.driver.FindHystDac(0, 0.03, &code), kCalFailed);
    EXPECT_TRUE(rig.Logged("Find Trig Point Failed"));
    EXPECT_EQ(code, 1234);
  }
}

// A sweep fits the comparator's code-to-volts curve: at the fitted code the comparator trips at
// the asked level. Without at least four points the earlier cubic stays.
TEST(VelmarTrigLvlCal, TheLevelSweepFitsTheComparatorsCurve) {
  Rig rig;
  rig.driver.centreError = 0.05;
  cVelmarTrigLvlDriver::sTripSearch search;
  search.record.on = 1;
  search.record.hystCode = cVelmarTrigLvlDriver::kNoHystCode;
  search.v1 = -1.6;
  search.v2 = 1.6;
  search.division = 0.2;
  sPackedF64 cubic[4];
  for (auto& c : cubic) c = 0.0;
  ASSERT_EQ(rig.driver.SweepLevelDac(search, cubic, 0x1500, 0x2C00), kCalPassed);
  for (const double level : {-0.5, 0.0, 0.4}) {
    const double code = Velmar::Cubic(cubic, level);
    const double trip = (code - 8192) * kVoltsPerLevelCode + rig.driver.centreError;
    EXPECT_NEAR(trip, level, 2 * kOffsetStep) << level;
  }
  // A comparator that trips nowhere, and one so steep (30 codes a volt) that only two of its
  // trips lie within the four divisions a point may lie off 0 V: neither determines a cubic.
  const struct {
    const char* name;
    bool dead;
    double voltsPerLevelCode;
  } sparse[] = {{"no trips", true, kVoltsPerLevelCode}, {"two points", false, -1.0 / 30}};
  for (const auto& c : sparse) {
    SCOPED_TRACE(c.name);
    rig.driver.dead = c.dead;
    rig.driver.voltsPerLevelCode = c.voltsPerLevelCode;
    sPackedF64 kept[4];
    for (int32_t k = 0; k < 4; ++k) kept[k] = 1.0 + k;
    ASSERT_EQ(rig.driver.SweepLevelDac(search, kept, 0x1500, 0x2C00), kCalPassed);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(static_cast<double>(kept[k]), 1.0 + k);
  }
}

// A trip at 4 divisions or beyond stays out of the fit, one just inside goes in: a stray trip of
// one code far off the comparator's line bends the cubic only when it lies inside. The codes
// beside it stay in the fit. The stimulus (+-2 V, 0.25 V a division) and a bisection run to the
// end (no offset step) find the stray trip exactly at -1 V, 4 divisions.
TEST(VelmarTrigLvlCal, ATripOfFourDivisionsStaysOutOfTheFit) {
  constexpr double kDivision = 0.25, kStimulus = 2.0;
  constexpr int32_t kFirst = 0x1500, kLast = 0x2C00;
  constexpr int32_t kStep = (kLast - kFirst) / 20;  // the coarse sweep's step
  constexpr int32_t kStray = kFirst + 5 * kStep;
  constexpr double kExact = 1e-6;
  const struct {
    const char* name;
    double strayTrip;
    bool bent;
  } cases[] = {{"exactly 4 divisions", -4 * kDivision, false},
               {"just inside", -4 * kDivision + 0x1p-20, true},
               {"beyond", -5 * kDivision, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.driver.centreError = 0.05;
    rig.driver.offsetStep = 0;
    rig.driver.strayCode = kStray;
    rig.driver.strayTrip = c.strayTrip;
    cVelmarTrigLvlDriver::sTripSearch search;
    search.record.on = 1;
    search.record.hystCode = cVelmarTrigLvlDriver::kNoHystCode;
    search.v1 = -kStimulus;
    search.v2 = kStimulus;
    search.division = kDivision;
    sPackedF64 cubic[4];
    for (auto& k : cubic) k = 0.0;
    ASSERT_EQ(rig.driver.SweepLevelDac(search, cubic, kFirst, kLast), kCalPassed);
    // The fit at the codes beside the stray one, and at levels across the sweep.
    double worst = 0;
    for (const int32_t code : {kStray - kStep, kStray + kStep}) {
      const double trip = (code - 8192) * kVoltsPerLevelCode + rig.driver.centreError;
      worst = std::max(worst, std::fabs(Velmar::Cubic(cubic, trip) - code) * -kVoltsPerLevelCode);
    }
    for (const double level : {-0.5, 0.0, 0.4}) {
      const double code = Velmar::Cubic(cubic, level);
      worst = std::max(worst, std::fabs((code - 8192) * kVoltsPerLevelCode +
                                        rig.driver.centreError - level));
    }
    if (c.bent)
      EXPECT_GT(worst, 100 * kExact);
    else
      EXPECT_LT(worst, kExact);
  }
}

// Each scale sweeps its own codes from a stimulus of its full scale, at most 2.4 V, and both
// hysteresis modes and slopes of the scale get their cubic.
TEST(VelmarTrigLvlCal, EachScaleSweepsItsCodesWithItsStimulus) {
  const struct {
    int32_t scale;
    int32_t firstCode;
    double stimulus;
  } cases[] = {{6, 0x1C00, 2.4}, {4, 0x1500, 1.6}, {0, 0x1500, 0.08}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Rig rig;
    auto& eq = rig.input.block->trigLvl[0].thresholdEq[1][c.scale];
    for (auto& mode : eq)
      for (auto& slope : mode) slope[3] = 99.0;  // a mark no fit leaves
    ASSERT_EQ(rig.driver.CalLevelRange(1, c.scale), kCalPassed);
    EXPECT_EQ(rig.driver.ranges, std::vector<int32_t>{c.scale});
    EXPECT_EQ(rig.driver.firstCode, c.firstCode);
    EXPECT_DOUBLE_EQ(rig.driver.firstVolts, c.stimulus) << "slope 0 starts from +s";
    EXPECT_EQ(rig.driver.lowestCode, c.firstCode) << "the sweep starts at the range's first code";
    for (int32_t mode = 0; mode < 2; ++mode)
      for (int32_t slope = 0; slope < 2; ++slope)
        EXPECT_NE(static_cast<double>(eq[mode][slope][3]), 99.0) << mode << " " << slope;
  }
}

// The aux trigger's lines: fitted from the calibrator volts where it trips at each level code;
// with fewer than three trips the step fails and the lines stay.
TEST(VelmarTrigLvlCal, TheAuxTriggerNeedsThreePoints) {
  Rig rig;
  rig.driver.dead = true;
  Velmar::sVelmarCalBlock& b = *rig.input.block;
  b.auxTrigLvlPos[0] = 1.0;
  b.auxTrigLvlNeg[1] = 2.0;
  EXPECT_EQ(rig.driver.CalAuxTrigger(), kCalFailed);
  EXPECT_TRUE(rig.Logged("Couldn't Acquire Enough Pts"));
  EXPECT_EQ(static_cast<double>(b.auxTrigLvlPos[0]), 1.0);
  EXPECT_EQ(static_cast<double>(b.auxTrigLvlNeg[1]), 2.0);
}

}  // namespace velmar_trig_level_cal_test
