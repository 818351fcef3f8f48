// The channel sets' hooks on the simulated Velmar board, through the program's own owners: the
// system event a channel-set change raises, the release of a channel's common buffer, the inputs
// the run loop drops, the mark of an input enabled again and the inputs' front-panel keys.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/tests/live_board_app.h"
#include "core/signal_set.h"
#include "core/system_events.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_values.h"
#include "signals/base_signal.h"

namespace channel_set_hooks_test {

constexpr int32_t kChannel1 = 0, kChannel2 = 1;
// The bit that marks a signal dropped (or an input given back) in its change words.
constexpr uint32_t kDroppedBit = 0x80;
// Channel 1's front-panel key, which switches its display.
constexpr uint32_t kChannel1Key = 34;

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

// The inputs that cannot acquire leave the run loop: each loses its points, the others keep
// theirs; an input enabled again is marked in its current
// vertical attribute word; ids outside the signals are ignored.
TEST_F(ChannelSetHooks, ADroppedInputLosesItsRecordAndAnEnabledOneIsMarked) {
  cChannelSetNeighbours& n = ChannelSetNeighbours();
  SetControlIntById(ChannelGroup(kChannel2), kChDisplay, 1);
  UpdateControls(0, 44);
  ASSERT_TRUE(RunRecords(kChannel2, 1));
  ASSERT_TRUE(StopFromThePanel());
  cScopeSignal* one = g_pSignalMgr->Signal(kChannel1);
  cScopeSignal* two = g_pSignalMgr->Signal(kChannel2);
  ASSERT_GT(one->GetAcquiredDataCount(), 0);
  ASSERT_GT(two->GetAcquiredDataCount(), 0);
  // Channel 2 no longer shown (as an input that cannot acquire is not), then dropped.
  SetControlIntById(ChannelGroup(kChannel2), kChDisplay, 0);
  UpdateControls(0, 44);
  ui::testkit::PumpUntilIdle();
  sSignalSet dropped(kSignalCount);
  dropped.Add(kChannel2);
  n.DropSignals(dropped);
  EXPECT_EQ(two->GetAcquiredDataCount(), 0);
  EXPECT_GT(one->GetAcquiredDataCount(), 0) << "channel 1 keeps its record";
  EXPECT_EQ(one->GetVerticalChangeBits(kContextWindow1) & kDroppedBit, 0u);

  one->SetVerticalChangeBits(0, kContextCurrent);
  EnableChannelInput(kChannel1);
  EXPECT_NE(one->GetVerticalChangeBits(kContextCurrent) & kDroppedBit, 0u);
  for (const int32_t id : {-1, kSignalCount, kSignalCount + 1}) n.MarkVerticalAttribute(id, kDroppedBit);
}

// Channel 1's key on the front panel switches its display off and on again.
TEST_F(ChannelSetHooks, AChannelsKeySwitchesItsDisplay) {
  ASSERT_EQ(GetControlInt(ChannelGroup(kChannel1), kChDisplay), 1);
  for (const int32_t shown : {0, 1}) {
    SCOPED_TRACE(shown);
    ASSERT_TRUE(device->InjectKey(kChannel1Key));
    EXPECT_TRUE(PumpUntil([&] { return GetControlInt(ChannelGroup(kChannel1), kChDisplay) == shown; }));
  }
}

}  // namespace channel_set_hooks_test
