// The serial trigger's symbols are steps the acquisition window must hold: through the program's
// own owners on the simulated Velmar board, the timebase sees the trigger settings' bit period,
// the symbol the trigger lies after and the symbol count, and widens a short window over them.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/tests/live_board_app.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/timebase.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"

namespace stepped_trigger_window_test {

constexpr int32_t kTriggerGroup = 3;
constexpr int32_t kEdgeMode = 0, kAdvancedMode = 2, kSerialSubMode = 5;
constexpr int32_t kPositive = 1, kNegative = 0;
constexpr double kBitTime = 1e-7;
// A window far shorter than the symbols.
constexpr double kShortSpan = 1e-8, kShortStart = -5e-9;
constexpr double kTimeTolerance = 1e-15;

class SteppedTriggerWindow : public vantor::testing::LiveBoardAppTest {
 protected:
  static void Set(int32_t id, int32_t value) {
    SetControlIntById(kTriggerGroup, id, value);
    UpdateControls(0, kControlGroupCount);
  }
};

TEST_F(SteppedTriggerWindow, TheSerialSymbolsWidenTheWindowAndOtherTriggersLeaveIt) {
  cTimebaseNeighbours& n = TimebaseNeighbours();
  double width = 0, centre = 0;
  EXPECT_FALSE(n.SteppedTrigger(nullptr, nullptr, nullptr));
  EXPECT_FALSE(ComputeWindowTriggerSpan(kShortSpan, kShortStart, &width, &centre));

  SetTrigSerialEnable(1);
  Set(kTrigMode, kAdvancedMode);
  Set(kTrigAdvMode, kSerialSubMode);
  SetControlDoubleById(kTriggerGroup, kTrigSerialBitTime, kBitTime);
  UpdateControls(0, kControlGroupCount);
  // The default pattern " 0 1 0 1 0" of the return-to-zero kind: the trigger lies after the last
  // "1" on the positive polarity, after the last symbol when no "-1" is there on the negative.
  struct Case {
    int32_t count, polarity;
    int32_t position;
  } cases[] = {{5, kPositive, 4}, {2, kPositive, 2}, {5, kNegative, 5}};
  for (const Case& c : cases) {
    Set(kTrigSerialCount, c.count);
    Set(kTrigSerialPolarity, c.polarity);
    double step = 0;
    int32_t index = 0, count = 0;
    ASSERT_TRUE(n.SteppedTrigger(&step, &index, &count)) << c.count;
    EXPECT_DOUBLE_EQ(step, kBitTime) << c.count;
    EXPECT_EQ(index, c.position) << c.count << " " << c.polarity;
    EXPECT_EQ(count, c.count) << c.count;
    // The window reaches from half a symbol before the first one to the end of the last.
    ASSERT_TRUE(ComputeWindowTriggerSpan(kShortSpan, kShortStart, &width, &centre));
    const double low = -(kBitTime * (c.position - 1 + 0.5));
    const double high = kBitTime * c.count + low;
    EXPECT_LE(centre - width / 2, low + kTimeTolerance) << c.count << " " << c.polarity;
    EXPECT_GE(centre + width / 2, high - kTimeTolerance) << c.count << " " << c.polarity;
  }

  Set(kTrigMode, kEdgeMode);
  EXPECT_FALSE(n.SteppedTrigger(nullptr, nullptr, nullptr));
  EXPECT_FALSE(ComputeWindowTriggerSpan(kShortSpan, kShortStart, &width, &centre));
}

}  // namespace stepped_trigger_window_test
