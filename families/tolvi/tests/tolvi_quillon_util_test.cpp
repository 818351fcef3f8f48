#include "families/tolvi/tolvi_quillon_util.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/options.h"
#include "families/tolvi/tolvi_quillon_hw_vars.h"
#include "hardware/memctl/tests/quillon_test_rig.h"

namespace tolvi_quillon_util_test {

using namespace quillon_test;
using Tolvi::cTolviQuillonHwVars;
using Tolvi::cTolviQuillonUtil;

// Chip offsets of the master's control block and its time-out.
constexpr uint32_t kSliceControl = 518, kTimeout = 332;
// The controllers' memory timing, their three port dividers and the master's first divider
// (with the "clkkludge" option its slower one); latch 2 starts the master.
constexpr int32_t kMemoryTiming = 250, kPortDividers[3] = {7, 2, 4};
constexpr int32_t kFirstDividerLatch = 4, kStartLatch = 2, kFirstPortLatch = 5;

// The Tolvi variables with the Tolvi utility.
using InitRig = tFamilyInitRig<cTolviQuillonHwVars, cTolviQuillonUtil>;
// The family flag B, set as the acquisition interface's Init sets it.
constexpr int32_t kFamilyFlagB = 1;

// The master's acquisition block is reset first, then every chip gets its memory timing and
// port dividers, the master its first divider and its start; the RAM calibration that follows
// marks the chips initialised, and the next run leaves them alone.
TEST(TolviInitChips, TheMasterFirstThenEveryChipOncePerRun) {
  struct sCase {
    int32_t clkKludge;
    int32_t firstDivider;
  };
  for (const sCase c : {sCase{0, 7}, sCase{1, 3}}) {
    SCOPED_TRACE(c.clkKludge);
    g_CmdSwitches.clkKludge = c.clkKludge;
    InitRig r(kFamilyFlagB);
    EXPECT_TRUE(r.util.InitChips());
    ASSERT_GE(r.masterWrites.size(), 3u);
    EXPECT_EQ(r.masterWrites[0], std::make_pair(kSliceControl, 0u));
    EXPECT_EQ(r.masterWrites[1], std::make_pair(kSliceControl, 0u));
    EXPECT_EQ(r.masterWrites[2].first, kTimeout);
    for (int32_t slot = 0; slot < 4; ++slot) {
      cQuillonChip& chip = r.rig.Chip(slot);
      EXPECT_EQ(chip.acqMem.portTiming2->GetShadow(), kMemoryTiming) << slot;
      for (int32_t n = 0; n < 3; ++n)
        EXPECT_EQ(chip.slice.Latch(kFirstPortLatch + n)->GetValue(), kPortDividers[n]) << slot;
    }
    cQuillonChip& master = r.rig.Chip(0);
    EXPECT_EQ(master.slice.Latch(kFirstDividerLatch)->GetValue(), c.firstDivider);
    EXPECT_EQ(master.slice.Latch(kStartLatch)->GetValue(), 1);
    EXPECT_TRUE(r.util.Initialised());
    const size_t writes = r.masterWrites.size();
    EXPECT_TRUE(r.util.InitChips());
    EXPECT_EQ(r.masterWrites.size(), writes) << "once per run";
  }
  g_CmdSwitches.clkKludge = 0;
}

}  // namespace tolvi_quillon_util_test
