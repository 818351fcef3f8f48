// The mask test's settings: the automask's tolerances and the align amplitudes keep the values
// they are given (without a step of their own every value rounded to 0) and show them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace mask_group_test {

using namespace settings_test;

constexpr int32_t kMaskGroup = 23;

TEST(MaskGroup, TolerancesAndAlignAmplitudesKeepTheirValues) {
  StartDatabase();
  struct sCase {
    int32_t id;
    double value;
  } cases[] = {
      {18, 0.2},   // relative X, divisions
      {19, 1.0},   // relative Y, divisions
      {20, 1e-8},  // absolute X, seconds
      {21, 0.05},  // absolute Y, volts
      {74, -0.3},  // the align's low amplitude
      {75, 0.7},   // and high one
  };
  for (const sCase& c : cases) {
    sControl* control = FindControl(kMaskGroup, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    sControlRequest r{};
    if (control->value->continuous.subtype == kSubtypeDouble)
      r.value.d = c.value;
    else
      r.value.f = static_cast<float>(c.value);
    SetControl(control, &r);
    EXPECT_NEAR(GetControlDouble(kMaskGroup, c.id), c.value, 1e-6 * std::abs(c.value)) << c.id;
    char text[32] = {};
    FormatControlValue(control, text, sizeof text, 1, 1);
    EXPECT_NEAR(std::strtod(text, nullptr), c.value, 1e-3 * std::abs(c.value))
        << c.id << ": " << text;
  }
}

}  // namespace mask_group_test
