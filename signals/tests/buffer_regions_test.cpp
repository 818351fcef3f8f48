// Other signals' data packed into the shared regions of the digital channels' manager.
#include <gtest/gtest.h>

#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace buffer_regions_test {

TEST(BufferRegions, FourthSourceFindsAllRegionsBusyAndStartsAgain) {
  sSignalMgrConfig config;
  config.memoryCapacity = 65536;
  config.fixedDigitalDepth = 4096;
  EnsureSignalMgr(config);
  ASSERT_NE(g_pSignalMgr, nullptr);
  cScopeSignal* d0 = g_pSignalMgr->Signal(4);
  ASSERT_NE(d0, nullptr);
  cSignalBufferMgr* m = d0->GetBufferMgr();
  ASSERT_NE(m, nullptr);
  if (m->Region(0).size == 0) GTEST_SKIP() << "the digital channels' kind has no shared regions";
  for (int32_t id = 4; id < 8; ++id) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    // Last index 99 gives each source 100 samples, the count expected below; with an acquired
    // count of 0 a fetch would answer no points.
    s->SetLastIndex(99, kContextCurrent);
    s->SetAcquiredDataCount(1);
  }
  // Each new source takes the next region that is not busy, so id - 4 is the region's index:
  // source 4 lands in region 0, source 6 in region 2.
  for (int32_t id = 4; id < 7; ++id) {
    const sSignalDataDesc* d = m->FetchOtherSignal(id, 0, 99, kCountAllPoints);
    EXPECT_EQ(d->count, 100) << id;
    EXPECT_EQ(m->Region(id - 4).owner, id);
    EXPECT_EQ(m->Region(id - 4).busy, 1);
  }
  // With regions 0 to 2 busy, source 7 finds none free: all the busy marks are dropped and it
  // takes region 0 from source 4, leaving 1 and 2 free for reuse.
  m->FetchOtherSignal(7, 0, 99, kCountAllPoints);
  EXPECT_EQ(m->Region(0).owner, 7);
  EXPECT_EQ(m->Region(0).busy, 1);
  EXPECT_EQ(m->Region(1).busy, 0);
  EXPECT_EQ(m->Region(2).busy, 0);
  // A source that owns a region gets it again.
  m->FetchOtherSignal(5, 0, 99, kCountAllPoints);
  EXPECT_EQ(m->Region(1).owner, 5);
  DeleteSignalMgr();
}

}  // namespace buffer_regions_test
