#include "families/velmar/velmar_quillon_util.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "families/velmar/velmar_quillon_hw_vars.h"
#include "hardware/memctl/tests/quillon_test_rig.h"

namespace velmar_quillon_util_test {

using namespace quillon_test;
using Velmar::cVelmarQuillonHwVars;
using Velmar::cVelmarQuillonUtil;

// Chip offsets of the registers the bring-up names.
constexpr uint32_t kSliceControl = 518, kTimeout = 332;

// The Velmar variables' slice delays and clocks with the Velmar utility; flag B is the Ostrel flag.
using InitRig = tFamilyInitRig<cVelmarQuillonHwVars, cVelmarQuillonUtil>;

TEST(VelmarInitChips, TheChipsGetTheBoardsInterleaveClocksAndMasterSettings) {
  InitRig r(0);  // without the Ostrel flag the sequence ends after the interpolator capture
  r.rig.board->SetSharedFlags(kQuillonInitPending);
  EXPECT_FALSE(r.util.InitChips());
  // The master's control block first: 0 into both banks, then its time-out.
  ASSERT_GE(r.masterWrites.size(), 3u);
  EXPECT_EQ(r.masterWrites[0], std::make_pair(kSliceControl, 0u));
  EXPECT_EQ(r.masterWrites[1], std::make_pair(kSliceControl, 0u));
  EXPECT_EQ(r.masterWrites[2].first, kTimeout);
  EXPECT_EQ(r.rig.board->SharedFlags() & kQuillonInitPending, 0u);
  const int32_t portClocks[3] = {7, 2, 4};
  for (int32_t slot = 0; slot < 4; ++slot) {
    cQuillonChip& c = r.rig.Chip(slot);
    SCOPED_TRACE(slot);
    for (int32_t i = 0; i < cVelmarQuillonHwVars::kInterleaveEntries; ++i)
      EXPECT_EQ(c.slice.delay[i]->GetShadow(), r.family.GetInterleaveEntry(i)) << i;
    for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(c.slice.Latch(5 + n)->GetValue(), portClocks[n]);
    EXPECT_EQ(c.slice.Latch(1)->GetValue(), slot == 0 ? 1 : 0);
    EXPECT_EQ(c.acqMem.portTiming2->GetShadow(), 250);
  }
  cQuillonChip& master = r.rig.Chip(0);
  EXPECT_EQ(master.slice.Latch(4)->GetValue(), 7);  // the first clock byte
  EXPECT_EQ(master.slice.Latch(2)->GetValue(), 1);  // started
  EXPECT_FALSE(r.util.Initialised());
  // Not done: the next run goes through it again.
  const size_t writes = r.masterWrites.size();
  r.util.InitChips();
  EXPECT_GT(r.masterWrites.size(), writes);
}

TEST(VelmarInitChips, OnceAChipIsAvailableTheClocksRunAndItIsNotRunAgain) {
  InitRig r(1);
  EXPECT_TRUE(r.util.InitChips());
  EXPECT_TRUE(r.util.Initialised());
  const size_t writes = r.masterWrites.size();
  EXPECT_TRUE(r.util.InitChips());
  EXPECT_EQ(r.masterWrites.size(), writes);
}

TEST(VelmarInitChips, FindingsAreShownOnlyWithChipZeroPresent) {
  struct Case {
    const char* name;
    bool chipZero;
    bool shown;
  };
  const Case cases[] = {{"chip 0 present", true, true}, {"chip 0 absent", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitRig r(1);
    if (!c.chipZero) g_InstrumentInfo.ClearHwPresent();
    r.util.InitChips();
    // The rig's chips read 0 where the checks expect 4 (ACQ_CTL).
    EXPECT_EQ(r.Errors().find("ACQ_CTL Fail: QUILLON_A1") != std::string::npos, c.shown)
        << r.Errors();
    // Without a present chip none is available: nothing is marked done.
    EXPECT_EQ(r.util.Initialised(), c.chipZero);
  }
}

}  // namespace velmar_quillon_util_test
