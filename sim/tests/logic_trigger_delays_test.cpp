// The logic trigger's delay line: which qualifier its registers set up, the delay a clock and a
// swapped delay select give, and when a pulse's qualified trigger comes.
#include "sim/logic_trigger_delays.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace logic_trigger_delays_test {

using sim::eLogicQualifier;
using sim::sLogicDelayLine;

std::array<uint8_t, 64> Registers(uint8_t run, uint8_t modeField, uint8_t modeFlag) {
  std::array<uint8_t, 64> r{};
  r[0] = run;
  r[9] = modeField;
  r[49] = modeFlag;
  return r;
}

TEST(LogicDelayLine, TheRegistersChooseTheQualifier) {
  const struct {
    const char* what;
    uint8_t run, modeField, modeFlag;
    eLogicQualifier want;
  } cases[] = {
      {"delay mode running", 3, 12, 2, eLogicQualifier::kDelay},
      {"counted pattern running", 3, 17, 1, eLogicQualifier::kDuration},
      {"loaded, not yet started", 1, 12, 2, eLogicQualifier::kNone},
      {"stopped", 0, 17, 1, eLogicQualifier::kNone},
      {"pattern not counted", 3, 17, 0, eLogicQualifier::kNone},
      {"edge mode", 3, 21, 0, eLogicQualifier::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sLogicDelayLine::QualifierOf(Registers(c.run, c.modeField, c.modeFlag)), c.want)
        << c.what;
}

// Register 3 holds the select with its halves swapped: physical 8 is logical 1, physical 1 is
// logical 8; clock select 1 takes 5 ns off; the seeded error adds to every delay.
TEST(LogicDelayLine, TheDelayFollowsTheLogicalSelect) {
  const struct {
    uint8_t clock, physical;
    double error, wantNs;
  } cases[] = {
      {0, 0, 0, 10},     {0, 8, 0, 11.5}, {0, 1, 0, 22}, {1, 1, 0, 17},
      {0, 63, 0, 104.5}, {0, 8, 2.5, 14}, {1, 0, -3, 2}, {0, 64 + 8, 0, 11.5},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(sLogicDelayLine::DelayNs(c.clock, c.physical, c.error), c.wantNs)
        << int{c.clock} << " " << int{c.physical} << " " << c.error;
}

// The delay trigger always comes, after its path and the line; a duration qualifier only for a
// pulse whose low phase outlasts its path and the line.
TEST(LogicDelayLine, AQualifiedTriggerComesAfterTheFall) {
  const struct {
    eLogicQualifier q;
    double lineNs, lowNs;
    bool triggers;
    double afterNs;
  } cases[] = {
      {eLogicQualifier::kDelay, 20, 100, true, sLogicDelayLine::kDelayPathNs + 20},
      {eLogicQualifier::kDelay, 20, 1, true, sLogicDelayLine::kDelayPathNs + 20},
      {eLogicQualifier::kDuration, 39, 100, true, sLogicDelayLine::kQualifierPathNs + 39},
      {eLogicQualifier::kDuration, 40, 100, false, 0},
      {eLogicQualifier::kDuration, 10, 50, false, 0},
      {eLogicQualifier::kNone, 10, 100, false, 0},
  };
  for (const auto& c : cases) {
    const auto after = sLogicDelayLine::TriggerAfterFallNs(c.q, c.lineNs, c.lowNs);
    ASSERT_EQ(after.has_value(), c.triggers) << c.lineNs << " " << c.lowNs;
    if (after) EXPECT_DOUBLE_EQ(*after, c.afterNs);
  }
}

}  // namespace logic_trigger_delays_test
