/*
 * Checks small operations of the memory-controller code: the per-channel setters, the mapping of
 * sources under pairing modes and the test for peak types. Where chips are needed, a rig supplies
 * register windows over plain memory and a manager with chips in the listed slots. Results are
 * read back from the register objects or compared with the manager's live chips.
 */
#include <gtest/gtest.h>

#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/tests/quillon_test_rig.h"

namespace quillon_small_ops_test {

using namespace quillon_test;

TEST(QuillonGosSetters, ScalingForARangeStepsByFour) {
  struct Case {
    double x;
    int32_t code;
  };
  // The code counts how many of the limits 4, 16, 64 and 256 the range has reached. A limit itself
  // already belongs to the next code, and 4 is the highest.
  const Case cases[] = {{0.0, 0}, {3.99, 0}, {4.0, 1},   {15.9, 1}, {16.0, 2},
                        {63.9, 2}, {64.0, 3}, {255.9, 3}, {256.0, 4}, {1e9, 4}};
  cRig rig({0});
  cQuillonGosBlock& gos = rig.Chip(0).gos;
  for (const Case& c : cases) {
    gos.SetScaling(0, 2);
    gos.SetScalingForRange(1, c.x);
    EXPECT_EQ(gos.scaling[1]->GetValue(), c.code) << c.x;
    EXPECT_EQ(gos.scaling[0]->GetValue(), 2) << c.x;  // the other channel keeps its code
  }
}

TEST(QuillonGosSetters, EachSetterWritesItsRegisterOfTheChannel) {
  cRig rig({0});
  cQuillonGosBlock& g = rig.Chip(0).gos;
  struct Case {
    const char* name;
    void (cQuillonGosBlock::*set)(int32_t, int32_t);
    cHwRegNoRd<u16>* const* regs;
  };
  const Case cases[] = {
      {"high level", &cQuillonGosBlock::SetHighLevel, g.hiLevel},
      {"low level", &cQuillonGosBlock::SetLowLevel, g.loLevel},
      {"high out", &cQuillonGosBlock::SetHighOut, g.hiOut},
      {"low out", &cQuillonGosBlock::SetLowOut, g.loOut},
      {"gain", &cQuillonGosBlock::SetGain, g.gain},
      {"offset", &cQuillonGosBlock::SetOffset, g.offset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (g.*c.set)(0, 0x1234);
    (g.*c.set)(5, 0x12345);  // any non-zero channel is channel 1; 16 bits are kept
    // Channel 0 is checked after the write to channel 1, so a setter that touched both would fail.
    EXPECT_EQ(c.regs[0]->GetShadow(), 0x1234);
    EXPECT_EQ(c.regs[1]->GetShadow(), 0x2345);
  }
}

TEST(QuillonSourceModes, PairingModesRemapTheAnalogSources) {
  struct Case {
    int32_t source, mode, mapped;
  };
  // Mode 1 takes the even source of a pair and mode 2 the odd one, so source 3 becomes 2 in mode 1
  // and source 0 becomes 1 in mode 2.
  const Case cases[] = {
      {0, 0, 0}, {1, 0, 1}, {3, 0, 3}, {0, 1, 0}, {1, 1, 0}, {2, 1, 2}, {3, 1, 2},
      {0, 2, 1}, {1, 2, 1}, {2, 2, 3}, {3, 2, 3},
      {4, 1, 4}, {5, 2, 5},  // digital sources are their own
      {1, 3, 1}, {-1, 1, -1},  // outside the table
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapSourceForMode(c.source, c.mode), c.mapped) << c.source << " " << c.mode;
}

TEST(QuillonSourceModes, TheChipOfASourceInAMode) {
  // Slot 3 is left empty, yet source 3 in mode 1 finds a chip because it maps to 2.
  cRig rig({0, 1, 2, 4});
  cQuillonMgr& m = *rig.mgr;
  EXPECT_EQ(m.GetChipForSourceMode(1, 1), m.Live(0));
  EXPECT_EQ(m.GetChipForSourceMode(1, 0), m.Live(1));
  EXPECT_EQ(m.GetChipForSourceMode(0, 2), m.Live(1));
  EXPECT_EQ(m.GetChipForSourceMode(4, 1), m.Live(4));
  EXPECT_EQ(m.GetChipForSourceMode(7, 1), nullptr);
  int32_t partner = -1;
  EXPECT_EQ(m.GetChipAndPartnerFlag(3, 1, &partner), m.Live(2));
  EXPECT_EQ(partner, 0);
}

TEST(QuillonDecimationTypes, PeakAndKandorTypes) {
  for (int32_t type = -1; type <= kCompressorTypes; ++type) {
    const bool expected = type == 3 || type == 4 || type == 6 || type == 7;
    EXPECT_EQ(IsPeakOrKandorType(type), expected) << type;
  }
}

}  // namespace quillon_small_ops_test
