// The routines of the "Vertical Test Group": the front-end test DAC's linearity and range, and
// the preamp's gain steps and vernier, measured through the front-end DAC calibration's node
// reading and the gain driver's mean code.
#pragma once
#include <cstdint>

namespace Velmar {

class cVelmarVerticalSelfTestUtils {
 public:
  static constexpr int32_t kLinearityPoints = 11;
  static constexpr double kLeastRSquared = 0.98, kMostDacError = 0.1;
  static constexpr double kLowestDacVolts = -10.0, kHighestDacVolts = 9.5;
  static constexpr int32_t kSeekTarget = 230, kLeastReference = 200;

  static int32_t DacLinearityTest();
  static int32_t DacMaxMinTest();
  static int32_t PreampGainTest();

  // The eleven test DAC codes of the linearity test.
  static const int32_t* LinearityCodes();
  static int32_t TestDacLinearity(int32_t channel);
  // The binary search of the user offset for a mean code of 230: the last mean, 0 when an
  // acquisition failed.
  static double SeekUserOffset(int32_t channel);
};

}  // namespace Velmar
