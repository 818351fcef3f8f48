/*
 * Checks how the slot, source, readiness and clock queries answer with no hardware attached. The
 * answers depend on two process-wide globals, the hardware-present flags and the command switches,
 * so a test sets them before it constructs the object it asks.
 */
#include "families/tolvi/tolvi_quillon_hw_vars.h"

#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "core/options.h"

namespace {

using Tolvi::cTolviQuillonHwVars;

struct TolviQuillonHwVars : ::testing::Test {
  // Runs after a failed assertion too, so neither global leaks into the next test.
  void TearDown() override {
    g_InstrumentInfo.ClearHwPresent();
    g_CmdSwitches.clkKludge = 0;
  }
};

TEST_F(TolviQuillonHwVars, PresentSlotsFollowTheHardwareFlags) {
  for (int32_t slot = 0; slot < 4; ++slot) g_InstrumentInfo.SetHwPresent(slot);
  cTolviQuillonHwVars vars;
  // Slots 0 to 3 are flagged and give their own number; the unflagged ones give 6.
  const int32_t expected[] = {0, 1, 2, 3, 6, 6, 6, 6};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(vars.GetPresentSlot(i), expected[i]) << i;
}

TEST_F(TolviQuillonHwVars, OneChipServesEverySourceAndAnUnknownSourceNone) {
  cTolviQuillonHwVars vars;
  struct sCase {
    int32_t source, flag, count, chip;
  };
  // The flag matters only for sources 1 and 3, which move to the even chip below: 3 becomes 2,
  // while 5 stays 5.
  const sCase cases[] = {{0, 0, 1, 0}, {1, 1, 1, 0}, {1, 0, 1, 1}, {2, 0, 1, 2}, {3, 1, 1, 2},
                         {3, 0, 1, 3}, {4, 0, 1, 4}, {5, 1, 1, 5}, {6, 0, 0, -1}, {-1, 0, 0, -1}};
  for (const auto& c : cases) {
    int32_t out[2] = {-1, -1};
    EXPECT_EQ(vars.GetChipsForSource(c.source, out, c.flag), c.count) << c.source << " " << c.flag;
    EXPECT_EQ(out[0], c.chip) << c.source << " " << c.flag;
    EXPECT_EQ(out[1], -1) << "never a second chip";
  }
}

TEST_F(TolviQuillonHwVars, WithoutHardwareOnlySlotZeroIsReady) {
  cTolviQuillonHwVars vars;
  EXPECT_TRUE(vars.IsChipReady(0));
  EXPECT_FALSE(vars.IsChipReady(1));
  EXPECT_FALSE(vars.IsChipReady(7));
  // Ready does not imply mapped: slot 0 is ready, yet its register base is null.
  EXPECT_EQ(vars.GetChipRegisterBase(0), nullptr);
  EXPECT_FALSE(Tolvi::IsQuillonChipAvailable(0)) << "no manager, no hardware";
}

TEST_F(TolviQuillonHwVars, TheClockKludgeSlowsTheControllers) {
  {
    cTolviQuillonHwVars vars;
    EXPECT_DOUBLE_EQ(vars.ClockTime(0), 8e-09);
    EXPECT_EQ(vars.ClockByte(0), 7);
  }
  g_CmdSwitches.clkKludge = 1;
  cTolviQuillonHwVars vars;
  EXPECT_DOUBLE_EQ(vars.ClockTime(0), 1.6e-08);
  EXPECT_DOUBLE_EQ(vars.ClockTime(1), 1.6e-08);
  EXPECT_EQ(vars.ClockByte(0), 3);
  // Slot 1 keeps byte 7 although its time doubles as well, so the byte cannot be worked out from
  // the time alone.
  EXPECT_EQ(vars.ClockByte(1), 7);
}

}  // namespace
