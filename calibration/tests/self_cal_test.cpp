// The periodic self-calibration's due flag across drivers.
#include <gtest/gtest.h>

#include "acquisition/scope_timer.h"
#include "calibration/self_cal.h"

namespace self_cal_test {

class tCountingSelfCal : public cSelfCal {
 public:
  int32_t RunReport(char* /*text*/) override { return 1; }
  int32_t RunStep(int32_t /*force*/) override {
    ++steps;
    return 1;
  }
  int32_t steps = 0;
};

// A program that ran its step leaves the flag cleared; the driver the next program of the same
// process makes has its first step due all the same (before, it waited for the repeat timer).
TEST(SelfCalDue, ANewDriverHasItsFirstStepDueAfterAnEarlierDriverRearmed) {
  {
    tCountingSelfCal first;
    EXPECT_TRUE(IsSelfCalDue());
    EXPECT_TRUE(first.Rearm(0));
    EXPECT_EQ(first.steps, 1);
    EXPECT_FALSE(IsSelfCalDue());
  }
  g_ScopeTimerTable.Stop(cSelfCal::kTimerId);
  ASSERT_FALSE(IsSelfCalDue());
  tCountingSelfCal next;
  EXPECT_TRUE(IsSelfCalDue());
  EXPECT_EQ(next.steps, 0);
}

}  // namespace self_cal_test
