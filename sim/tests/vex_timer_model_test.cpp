// The primary trigger chip's timers: the words that take a trigger through them, and boards'
// curves within what a calibration of the chip can measure.
#include "sim/vex_timer_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace vex_timer_model_test {

using sim::eVexTimingWord;
using sim::sVexTimers;

TEST(VexTimerModel, BankThreeChoosesTheTimingTest) {
  const struct {
    uint32_t word;
    eVexTimingWord timing;
  } cases[] = {{0xA050, eVexTimingWord::kNone},      {0x0050, eVexTimingWord::kClockDelay},
               {0x6050, eVexTimingWord::kThreshold}, {0x0081, eVexTimingWord::kTimerRace},
               {0x0000, eVexTimingWord::kNone},      {0x1050, eVexTimingWord::kNone}};
  for (const auto& c : cases) EXPECT_EQ(sim::VexTimingWord(c.word), c.timing) << c.word;
}

// Whatever code a timing test's banks select a source with, it becomes that source's rising
// edge word; the aux trigger input is left out.
TEST(VexTimerModel, TheTestsTakeTheSelectedSourcesRisingEdge) {
  const struct {
    std::array<uint32_t, 4> banks;
    std::array<uint32_t, 4> edge;
  } cases[] = {
      {{0, 0x8, 0x800, 0x6050}, {0, 0x4, 0, 0xA050}},
      {{0, 0x80, 0, 0x81}, {0, 0x4, 0, 0xA050}},
      {{0x4000, 0, 0, 0x50}, {0x400, 0, 0, 0xA050}},
      {{0, 0x404, 0, 0x50}, {0, 0x404, 0, 0xA050}},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::VexTimingTestBanks(c.banks), c.edge);
}

// Every board's clock timer passes 23 ns between the 35th and the last code of the calibration's
// list, by less than 2 ns (the 60 ns screen shows it); its data timer delays less than the list's
// fifth code and more than that first code past 23 ns within the codes the data search reaches
// (from 6 codes above the DAC's 0 V code, about 7800 to 8200 on the board, to 12994); both
// curves fall with the code; the threshold skew lies within 2 ns.
TEST(VexTimerModel, EveryBoardsCurvesSuitTheCalibration) {
  constexpr int32_t kCodes[] = {13400, 12900, 12400, 11900, 10600};
  constexpr int32_t kListed[] = {8810, 8802, 8794, 8786, 8780, 8776, 8770, 8760,
                                 8750, 8740, 8730, 8720, 8710, 8700, 8690, 8680};
  for (uint64_t seed = 0; seed < 200; ++seed) {
    const sVexTimers t = sVexTimers::Seeded(seed * 0x9E3779B97F4A7C15ull);
    EXPECT_LT(t.ClockDelayNs(kListed[0]), 23.0) << seed;
    int32_t past = 0;
    while (past < 15 && !(t.ClockDelayNs(kListed[past]) > 23.0)) ++past;
    const double stop = t.ClockDelayNs(kListed[past]);
    EXPECT_GT(stop, 23.0) << seed;
    EXPECT_LT(stop, 25.0) << seed;
    EXPECT_LT(t.DataDelayNs(12994), t.ClockDelayNs(kCodes[4])) << seed;
    EXPECT_GT(t.DataDelayNs(12994), t.ClockDelayNs(kCodes[3])) << seed;
    EXPECT_GT(t.DataDelayNs(8199), stop) << seed;
    EXPECT_GT(t.thresholdSkewNs, 0.0) << seed;
    EXPECT_LT(t.thresholdSkewNs, 2.0) << seed;
    for (int32_t code = 8200; code < 14000; code += 50) {
      if (code >= 8680) EXPECT_GT(t.ClockDelayNs(code), t.ClockDelayNs(code + 50)) << seed;
      EXPECT_GT(t.DataDelayNs(code), t.DataDelayNs(code + 50)) << seed << " " << code;
    }
    for (double ns : {2.0, 10.0, 20.0}) {
      EXPECT_NEAR(t.ClockDelayNs(static_cast<int32_t>(std::lround(t.ClockCodeFor(ns)))), ns, 0.1);
      EXPECT_NEAR(t.DataDelayNs(static_cast<int32_t>(std::lround(t.DataCodeFor(ns)))), ns, 0.05);
    }
  }
}

}  // namespace vex_timer_model_test
