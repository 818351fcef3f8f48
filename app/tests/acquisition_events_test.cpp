// The acquisition's events with the application's wiring: what the acquisition loop notifies
// reaches the sessions' status registers, and the once-only events wait for the query that
// re-arms them.
#include <gtest/gtest.h>

#include <memory>

#include "acquisition/acq_neighbours.h"
#include "app/acquisition_wiring.h"
#include "remote/remote_support.h"
#include "remote/tests/remote_test_support.h"

namespace acquisition_events_test {

constexpr int32_t kAutoTrigger = 295, kTrigger = 296, kArmed = 298, kAcquisitionDone = 327;

class AcquisitionEvents : public remote_test::RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    InstallAcquisitionContracts();
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
  }
  void TearDown() override {
    InstallAcqLoopNeighbours(nullptr);
    RemoteTest::TearDown();
  }
  // What the acquisition loop does with an event it may report once.
  static void Once(int32_t code) {
    cAcqLoopNeighbours& n = AcqLoopNeighbours();
    if (n.TakeRemoteRequest(code)) n.NotifyRemoteEvent(code);
  }
};

TEST_F(AcquisitionEvents, EachEventReachesItsRegister) {
  struct Case {
    int32_t code;
    const char* query;
    const char* set;  // the integer registers answer signed, :ATER? a flag
    const char* clear;
  } cases[] = {
      {kTrigger, ":TER?", "+1\n", "+0\n"},
      {kArmed, ":AER?", "+1\n", "+0\n"},
      {kAutoTrigger, ":ATER?", "1\n", "0\n"},
  };
  for (const Case& c : cases) {
    Once(c.code);
    EXPECT_EQ(Internal(c.query), c.set) << c.query;
    // Read and cleared; the query re-arms the next report.
    EXPECT_EQ(Internal(c.query), c.clear) << c.query;
    Once(c.code);
    EXPECT_EQ(Internal(c.query), c.set) << c.query << " after the re-arm";
  }
  AcqLoopNeighbours().NotifyRemoteEvent(kAcquisitionDone);
  EXPECT_EQ(Internal(":ADER?"), "+1\n");
  EXPECT_EQ(Internal(":ADER?"), "+0\n");
}

TEST_F(AcquisitionEvents, AOnceOnlyEventIsReportedOnceUntilItsQuery) {
  Once(kTrigger);
  Once(kTrigger);
  EXPECT_FALSE(AcqLoopNeighbours().TakeRemoteRequest(kTrigger));
  EXPECT_EQ(Internal(":TER?"), "+1\n");
  EXPECT_TRUE(AcqLoopNeighbours().TakeRemoteRequest(kTrigger));
}

}  // namespace acquisition_events_test
