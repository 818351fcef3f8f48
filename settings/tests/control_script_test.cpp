// Control scripts: each step reaches its control as a number of the control's own type, in the
// order of the script, and a control that does not exist is passed over.
#include "settings/control_script.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/control_kinds.h"
#include "settings/tests/control_test_kit.h"

namespace control_script_test {

using namespace settings_test;

constexpr int32_t kG = 19;

TEST(ControlScript, StepsReachTheirControlsInOrderAsTheirOwnNumberType) {
  StartDatabase();
  Kit kit;
  sControl* d = kit.Double(kG, 1, -10, 10, 0.001, 0);
  sControl* f = kit.Float(kG, 2, -10, 10, 0.001f, 0);
  sControl* i = kit.Int(kG, 3, -10, 10, 1, 0);
  sControl* o = kit.OneOfN(kG, 4, {0, 1, 2, 3}, 0, 0);
  kit.Install();
  UpdateControls(0, 44);
  Notifies().clear();

  constexpr sControlStep kScript[] = {
      {kG, 4, 2}, {kG, 99, 5}, {kG, 1, 2.5}, {kG, 3, 2.6}, {kG, 2, -1.25}, {kG, 3, -2.5},
  };
  RunControlScript(kScript);
  EXPECT_EQ(D(d), 2.5);
  EXPECT_EQ(*static_cast<float*>(f->value->continuous.current), -1.25f);
  EXPECT_EQ(I(i), -3);  // the nearest whole number, halves away from zero
  EXPECT_EQ(V(o), 2);
  std::vector<int32_t> order;
  for (const NotifyRecord& n : Notifies()) order.push_back(n.id);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 3, 2, 3}));
}

TEST(ControlScript, ASingleNumberTakesTheRequestFlags) {
  StartDatabase();
  Kit kit;
  sControl* i = kit.Int(kG, 3, -10, 10, 1, 4);
  kit.Install();
  UpdateControls(0, 44);
  Notifies().clear();
  SetControlNumber(kG, 3, 4);
  EXPECT_EQ(CountNotifies(kG, 3), 0);  // the same value changes nothing
  SetControlNumber(kG, 3, 4, kReqForce);
  EXPECT_EQ(CountNotifies(kG, 3), 1);
  EXPECT_EQ(I(i), 4);
  SetControlNumber(kG, 99, 1);  // no such control: nothing happens
}

}  // namespace control_script_test
