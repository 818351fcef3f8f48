/*
 * Checks the cooling fans and the temperature sensors through the board that VelmarSelfTestBoard()
 * returns, and turns the readings into self-test results. Both tests advance the progress as they
 * read and send text to the current log, and both still run and judge when there is no manager or
 * log. The fan test shows text only when a fan has stopped, while the temperature test logs every
 * reading.
 */
#include "families/velmar/selftest/velmar_misc_selftest.h"

#include <cstdio>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_tree.h"
#include "families/velmar/selftest/velmar_selftest_board.h"

namespace Velmar {

namespace velmar_misc_selftest {

const char* const kSensorNames[cVelmarMiscSelfTest::kSensors] = {"Ostrel", "Center", "Preamp",
                                                                 "Timebase", "Main"};
const char* const kOneFanLines[] = {
    "Service Alert: One cooling fan not turning. If a second fan fails",
    "               the scope will shutdown."};
const char* const kTwoFanLines[] = {
    "Warning: Two or more cooling fans are not turning.  Operating the",
    "         scope in this condition could damage critical components."};

void Step() {
  if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
}

void Show(const char* const (&lines)[2]) {
  if (cSelfTestLog* log = CurrentSelfTestLog())
    for (const char* l : lines) log->DisplayLine(l);
}

}  // namespace velmar_misc_selftest

const char* cVelmarMiscSelfTest::SensorName(int32_t sensor) {
  return sensor >= 0 && sensor < kSensors ? velmar_misc_selftest::kSensorNames[sensor] : "";
}

int32_t cVelmarMiscSelfTest::FanTest() {
  using namespace velmar_misc_selftest;
  cVelmarSelfTestBoard& board = VelmarSelfTestBoard();
  int32_t stopped = 0;
  for (int32_t k = 0; k < kFanReads; ++k) {
    // Read k looks at bit k alone, and a set bit counts as a stopped fan: a register that stays at
    // 0x04 gives stopped == 1, the warning.
    if (board.ReadFanRegister() >> k & 1u) ++stopped;
    Step();
  }
  if (stopped == 1) {
    Show(kOneFanLines);
    return kSelfTestWarning;
  }
  if (stopped > 1) {
    Show(kTwoFanLines);
    return kSelfTestFailed;
  }
  return kSelfTestPassed;
}

int32_t cVelmarMiscSelfTest::TempSensorTest() {
  using namespace velmar_misc_selftest;
  cVelmarSelfTestBoard& board = VelmarSelfTestBoard();
  Step();
  int32_t result = kSelfTestPassed;
  for (int32_t s = 0; s < kSensors; ++s) {
    const double t = board.ReadTemperature(s);
    char line[96];
    std::snprintf(line, sizeof line, "%s Temp Sensor reading: %4.1f Degrees C", SensorName(s), t);
    if (cSelfTestLog* log = CurrentSelfTestLog()) log->WriteLine(line);
    // The negated range makes a NaN reading fail as well; 65.0 fails and 64.9 passes. The loop
    // goes on after a failure so that later sensors are still logged.
    if (!(t > kLowestTemp && t < kHighestTemp)) result = kSelfTestFailed;
    Step();
  }
  return result;
}

}  // namespace Velmar
