// Whether a trace stays on one side of a level between two times, over a scripted record (1 us a
// sample, 1 mV a code).
#include "signals/level_side.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "measure/tests/meas_record_fixture.h"
#include "signals/display_lookup.h"

namespace level_side_test {

class LevelSide : public cMeasRecordTest {};

// Time picks the samples and code the voltage: up to 2.5e-6 samples 0 to 2 count, so -50 at index
// 3 (-0.05 V) matters only once the end reaches 3.5e-6. A sample equal to the level sides with
// those below it: 100 codes is 0.1 V and passes at level 0.1, while a later 150 fails.
TEST_F(LevelSide, SidesOfTheLevel) {
  // As a start time this stands for no start at all: {100, 200, -300} is scanned from index 0,
  // giving false once 2.5e-6 takes in -300 and true at 1.5e-6.
  constexpr double kLargest = std::numeric_limits<double>::max();
  struct sCase {
    const char* what;
    std::vector<int16_t> codes;
    double t1, t2, level;
    bool oneSided;
  } cases[] = {
      {"above throughout", {100, 200, 300, -50, 100}, 0.0, 2.5e-6, 0.05, true},
      {"crosses below", {100, 200, 300, -50, 100}, 0.0, 3.5e-6, 0.0, false},
      {"starts below and stays", {-100, -200, -300, 50}, 0.0, 2.5e-6, 0.0, true},
      {"starts below, then above", {-100, -200, -300, 50}, 0.0, 3.5e-6, 0.0, false},
      {"from the largest double: the first sample on", {100, 200, -300}, kLargest, 2.5e-6, 0.0, false},
      {"from the largest double, short of the crossing", {100, 200, -300}, kLargest, 1.5e-6, 0.0, true},
      {"a negative start reads from the first sample", {-100, 100, 100}, -5e-6, 2.5e-6, 0.0, false},
      {"an end past the record stops at its last sample", {100, 100, 100}, 0.5e-6, 1.0, 0.05, true},
      {"on the level: none may lie above", {100, 100, 100}, 0.0, 2.5e-6, 0.1, true},
      {"on the level, then above", {100, 100, 150}, 0.0, 2.5e-6, 0.1, false},
      {"a sample not acquired takes no part", {100, kCodeNotAcquired, -100, 200}, 0.0, 1.5e-6, 0.05,
       true},
  };
  for (const sCase& c : cases) {
    cScopeSignal* s = Record(0, c.codes);
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(IsSignalOneSidedOfLevel(s, c.t1, c.t2, c.level), c.oneSided) << c.what;
  }
  // A null signal answers false.
  EXPECT_FALSE(IsSignalOneSidedOfLevel(nullptr, 0.0, 1.0, 0.0));
}

}  // namespace level_side_test
