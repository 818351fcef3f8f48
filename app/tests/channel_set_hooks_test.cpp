// The channel sets' hooks on the simulated Velmar board, through the program's own owners: the
// system event a channel-set change raises, and the release of a channel's common buffer.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/tests/live_board_app.h"
#include "core/signal_set.h"
#include "core/system_events.h"
#include "settings/channel_sets.h"

namespace channel_set_hooks_test {

constexpr int32_t kChannel1 = 0;

class ChannelSetHooks : public vantor::testing::LiveBoardAppTest {};

TEST_F(ChannelSetHooks, TheEventAndTheBufferReachTheirOwners) {
  cChannelSetNeighbours& n = ChannelSetNeighbours();
  TakeSystemEvents();
  n.RaiseSystemEvent(kEventChannelSetChanged);
  EXPECT_EQ(PendingSystemEvents() & kEventChannelSetChanged, kEventChannelSetChanged);
  EXPECT_EQ(TakeSystemEvents() & kEventChannelSetChanged, kEventChannelSetChanged);

  // A channel's buffer given back is taken again by its next record; ids outside the signals
  // are ignored.
  ASSERT_TRUE(RunRecords(kChannel1, 1));
  for (const int32_t id : {-1, kChannel1, kSignalCount, kSignalCount + 1}) n.ReleaseBuffers(id);
  ASSERT_TRUE(RunRecords(kChannel1, 1));
  EXPECT_GT(g_pSignalMgr->Signal(kChannel1)->GetAcquiredDataCount(), 0);
}

}  // namespace channel_set_hooks_test
