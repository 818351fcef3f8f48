// The HS layer's trigger refinement reads the edge trigger through the program's own owners on
// the simulated Velmar board: the level in the source's record codes and the slope.
#include <gtest/gtest.h>

#include <cstdint>

#include "acquisition/hs/hs_neighbours.h"
#include "app/tests/live_board_app.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/base_signal.h"

namespace hs_trigger_hooks_test {

constexpr int32_t kChannel1 = 0;
constexpr int32_t kFalling = 0, kRising = 1, kEither = 2;

class HSTriggerHooks : public vantor::testing::LiveBoardAppTest {};

TEST_F(HSTriggerHooks, TheLevelInRecordCodesAndTheSlopeFollowTheTriggerSettings) {
  ASSERT_TRUE(RunRecords(kChannel1, 1));
  cHSNeighbours& n = HSNeighbours();
  const cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
  struct sCase {
    double level;
    int32_t slope;
    bool rising;
  };
  // The levels cover a positive, a negative and a zero value. Only the falling slope expects
  // false: an either-edge trigger counts as rising here.
  for (const sCase& c : {sCase{0.25, kFalling, false}, sCase{-0.1, kRising, true},
                         sCase{0.0, kEither, true}}) {
    SCOPED_TRACE(c.level);
    SetControlNumber(ChannelGroup(kChannel1), kChLevel, c.level);
    SetControlIntById(ChannelGroup(kChannel1), kChSlope, c.slope);
    CommitSettingChange(0);
    const double increment = s->GetVerticalIncrement(kContextIncomingCurrent);
    // With a zero increment the code would drop out of the conversion below and the tolerance
    // would shrink to nothing.
    ASSERT_GT(increment, 0);
    // Turns the record code back into volts: with an increment of 0.001 V and no offset, code 250
    // gives 0.25 V.
    const double volts =
        n.TriggerLevelCode() * increment + s->GetVerticalOffset(kContextIncomingCurrent);
    // Half an increment allows for rounding to the nearest code, not for being one code off. The
    // level is read back from the control, so the comparison uses the value it holds rather than
    // the one requested.
    EXPECT_NEAR(volts, GetControlDouble(ChannelGroup(kChannel1), kChLevel), increment / 2);
    EXPECT_EQ(n.TriggerRising(), c.rising);
  }
}

}  // namespace hs_trigger_hooks_test
