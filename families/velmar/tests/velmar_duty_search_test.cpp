// The duty-cycle search: where it ends on a pulse whose duty rises with the code, and how it
// fails when it cannot bracket 50 % or its readings keep failing.
#include "families/velmar/velmar_duty_search.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmar_duty_search_test {

using Velmar::cVelmarDutySearch;
using Velmar::eDutySearch;
using Velmar::sDutyReading;

// A pulse whose duty is 50 % at `center` and moves 0.01 % per code.
sDutyReading Linear(int32_t code, int32_t center) { return {0, 50.0 + (code - center) * 0.01}; }

TEST(VelmarDutySearch, OutcomesByPulse) {
  const struct {
    const char* what;
    int32_t center;     // 50 % point of the pulse, or
    double fixedDuty;   // a duty that does not move (when center is 0)
    eDutySearch outcome;
  } cases[] = {
      {"50 % above the start code", 8000, 0, eDutySearch::kFound},
      {"50 % below the start code", 6000, 0, eDutySearch::kFound},
      {"50 % at the start code", cVelmarDutySearch::kStartCode, 0, eDutySearch::kFound},
      {"always below 50 %", 0, 30.0, eDutySearch::kNotBracketed},
      {"always above 50 %", 0, 70.0, eDutySearch::kNotBracketed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = cVelmarDutySearch::Run([&](int32_t code) {
      return c.center ? Linear(code, c.center) : sDutyReading{0, c.fixedDuty};
    });
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome == eDutySearch::kFound) {
      EXPECT_LE(std::abs(r.code - c.center), 1);
    }
  }
}

TEST(VelmarDutySearch, AFailedFirstPointFailsAtOnce) {
  int32_t calls = 0;
  const auto r = cVelmarDutySearch::Run([&](int32_t) {
    ++calls;
    return sDutyReading{5, 0.0};
  });
  EXPECT_EQ(r.outcome, eDutySearch::kFirstPointFailed);
  EXPECT_EQ(calls, 1);
}

// Readings that fail from the last step on: the code no longer moves, and the search gives up
// after twelve failures in a row instead of measuring the same code for ever.
TEST(VelmarDutySearch, ReadingsThatKeepFailingEndTheSearch) {
  constexpr int32_t kGoodReadings = 12;  // the last one leaves the step at 0
  constexpr int32_t kWatchdogCalls = 1000;
  int32_t calls = 0;
  const auto r = cVelmarDutySearch::Run([&](int32_t code) {
    ++calls;
    if (calls > kWatchdogCalls) return sDutyReading{0, 70.0};  // lets a looping search out
    if (calls > kGoodReadings) return sDutyReading{7, 0.0};
    return Linear(code, 8000);
  });
  EXPECT_EQ(r.outcome, eDutySearch::kNotBracketed);
  EXPECT_EQ(calls, kGoodReadings + cVelmarDutySearch::kMaxFailuresInARow);
}

}  // namespace velmar_duty_search_test
