// The Velmar board's channel check at a trigger search that ends without a trigger: a record a
// new acquisition would lose is a valid real-time analog record whose channel's settings changed
// after it was taken; a record that still fits its settings stays to be shown and measured.
#include <gtest/gtest.h>

#include <cstdint>

#include "acquisition/acq_loop.h"
#include "families/velmar/velmar_acq_if.h"
#include "signals/base_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace Velmar {
namespace velmar_channel_states_test {

constexpr uint32_t kScaleChange = 0x1;
// The naming and display bit: a label change, or the ring set-up's mark of a record sent back to
// wait for a first trigger.
constexpr uint32_t kDisplayMark = 0x2;

class VelmarChannelStates : public ::testing::Test {
 protected:
  void SetUp() override { EnsureSignalMgr(); }
  void TearDown() override { DeleteSignalMgr(); }

  // Channel `id` with a record of the given validity, kinds and pending vertical changes.
  static void Shape(int32_t id, int32_t valid, int32_t windowKind, int32_t currentKind,
                    uint32_t currentChanges, uint32_t incomingChanges) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    ASSERT_NE(s, nullptr);
    s->SetValidFlag(valid);
    s->SetKind(windowKind, kContextWindow1);
    s->SetKind(currentKind, kContextCurrent);
    s->SetVerticalChangeBits(currentChanges, kContextCurrent);
    s->SetVerticalChangeBits(incomingChanges, kContextIncomingCurrent);
  }
};

TEST_F(VelmarChannelStates, OnlyARecordThatNoLongerFitsItsSettingsIsLost) {
  struct Case {
    const char* what;
    int32_t valid, windowKind, currentKind;
    uint32_t currentChanges, incomingChanges;
    int32_t result;  // 0: lost
  };
  const Case cases[] = {
      {"a record that still fits", 1, 0, 0, 0, 0, 1},
      {"a scale change waiting for its record", 1, 0, 0, 0, kScaleChange, 0},
      {"a change in the current word", 1, 0, 0, kScaleChange, 0, 0},
      {"a record sent back to wait for a trigger", 1, 0, 0, 0, kDisplayMark, 1},
      {"a label change in the current word", 1, 0, 0, kDisplayMark, 0, 1},
      {"a scale change beside the display mark", 1, 0, 0, 0, kScaleChange | kDisplayMark, 0},
      {"no valid record", 0, 0, 0, 0, kScaleChange, 1},
      {"not a real-time record", 1, 3, 3, 0, kScaleChange, 1},
      {"not an analog record", 1, 2, 2, 0, kScaleChange, 1},
  };
  cVelmarAcqIF acq;
  for (const Case& c : cases) {
    Shape(1, c.valid, c.windowKind, c.currentKind, c.currentChanges, c.incomingChanges);
    sAcqRecord record;
    record.sources.Add(1);
    EXPECT_EQ(acq.CheckChannelStates(&record), c.result) << c.what;
  }
}

TEST_F(VelmarChannelStates, TheFirstLostRecordAmongTheSourcesDecides) {
  cVelmarAcqIF acq;
  Shape(0, 1, 0, 0, 0, 0);
  Shape(2, 1, 0, 0, 0, kScaleChange);
  sAcqRecord record;
  record.sources.Add(0);
  EXPECT_EQ(acq.CheckChannelStates(&record), 1);
  record.sources.Add(2);
  EXPECT_EQ(acq.CheckChannelStates(&record), 0);
  EXPECT_EQ(acq.CheckChannelStates(nullptr), 1);
}

}  // namespace velmar_channel_states_test
}  // namespace Velmar
