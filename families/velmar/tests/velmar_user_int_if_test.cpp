/*
 * Pins down dialog ids by kind, the panel bits to set and clear for a trigger state, and the
 * control a key reaches once registered. The first two tests compare results with tables and need
 * no object; the third works through key bindings kept outside the test.
 */
#include "families/velmar/velmar_user_int_if.h"

#include <gtest/gtest.h>

#include "core/key_bindings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "trigger/model/trig_group.h"

namespace velmar_user_int_if_test {

TEST(VelmarUserIntIF, DialogIds) {
  using Velmar::cVelmarUserIntIF;
  // Indexed by kind; kinds 3 and 7 give 0, so kind 4 continues at 1503.
  const int32_t expected[] = {1500, 1501, 1502, 0, 1503, 1504, 1505, 0};
  for (int32_t kind = 0; kind < 8; ++kind)
    EXPECT_EQ(cVelmarUserIntIF::GetDialogId(kind), expected[kind]) << kind;
  EXPECT_EQ(cVelmarUserIntIF::GetDialogId(-1), 0);
}

TEST(VelmarUserIntIF, PanelIndicators) {
  using namespace Velmar;
  struct {
    bool roll, anySource;
    int32_t sensitivity;
    uint32_t set, clear;
  } cases[] = {{true, true, 0, 0,
                kIndicatorHighSensitivity | kIndicatorLowSensitivity},  // roll mode: both off
               {true, true, 1, 0, kIndicatorHighSensitivity | kIndicatorLowSensitivity},
               {false, false, 1, 0,
                kIndicatorHighSensitivity | kIndicatorLowSensitivity},  // only sources 36 and 37
               {false, true, 0, kIndicatorLowSensitivity, kIndicatorHighSensitivity},
               {false, true, 2, kIndicatorHighSensitivity, kIndicatorLowSensitivity}};
  for (const auto& c : cases) {
    const sPanelIndicatorBits b = PanelIndicatorsFor(c.roll, c.anySource, c.sensitivity);
    EXPECT_EQ(b.set, c.set);
    // The spare bit is expected in every clear mask, so the rows omit it: sensitivity 2 clears low
    // plus spare.
    EXPECT_EQ(b.clear, c.clear | kIndicatorSpare);
  }
}

TEST(VelmarUserIntIF, TheSensitivityKeyIsBoundToTheTriggersKeySensitivity) {
  settings_test::Kit kit;
  sControl* sensitivity = kit.OneOfN(kGroupTrigger, kTrigKeySensitivity, {0, 1}, 0, 0);
  kit.Install();
  // Starting with no bindings means the one read back comes from RegisterControls.
  ClearKeyBindings();
  Velmar::cVelmarUserIntIF ui;
  ui.RegisterControls();
  const sKeyBinding b = GetKeyBinding(Velmar::cVelmarUserIntIF::kSensitivityKey);
  EXPECT_EQ(b.control, sensitivity);
  EXPECT_EQ(b.mode, Velmar::cVelmarUserIntIF::kSensitivityKeyMode);
  // Leaves no binding to this test's control for later tests.
  ClearKeyBindings();
}

}  // namespace velmar_user_int_if_test
