// The board checks of the "Misc Scope Test Group": the fans and the five temperature sensors.
#pragma once
#include <cstdint>

namespace Velmar {

class cVelmarMiscSelfTest {
 public:
  static constexpr int32_t kFanReads = 5;
  static constexpr int32_t kSensors = 5;
  static constexpr double kLowestTemp = 0.0, kHighestTemp = 65.0;  // both exclusive
  // 1 every fan turns, 2 (a warning) one has stopped, 0 two or more have.
  static int32_t FanTest();
  // 1 when every sensor reads inside its limits; all five are read.
  static int32_t TempSensorTest();
  static const char* SensorName(int32_t sensor);
};

}  // namespace Velmar
