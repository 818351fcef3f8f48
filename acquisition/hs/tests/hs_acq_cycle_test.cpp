#include <gtest/gtest.h>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_loop.h"
#include "acquisition/hs/hs_acq_cycle.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace hs_acq_cycle_test {

constexpr int32_t kChannel1 = 0, kDigital0 = 4;
constexpr int32_t kWindow1 = 0;
constexpr int32_t kRealTimeAnalog = 0, kExplicitAnalog = 1, kRealTimeDigital = 2,
                  kExplicitDigital = 3;

struct AcquiredKinds : ::testing::Test {
  void SetUp() override { EnsureSignalMgr(sSignalMgrConfig()); }
  void TearDown() override { DeleteSignalMgr(); }
  // The kind each source shows once the acquisition has taken a record of the cycle.
  void TakeRecord(bool realTime, int32_t etAnalogKind) {
    MarkAcquiredSignals(1u << kChannel1 | 1u << kDigital0, kWindow1, realTime, etAnalogKind);
    sAcqRecord record;
    record.sources.Add(kChannel1);
    record.sources.Add(kDigital0);
    MarkAcquiredChannels(&record);
  }
  static int32_t Kind(int32_t id) { return g_pSignalMgr->Signal(id)->GetKind(kContextCurrent); }
};

// The kind a cycle marks is the one the taken record shows, whatever the record before it was:
// an equivalent-time record reads as explicit (its samples keep their time fractions), and a
// real-time record after it as real time again.
TEST_F(AcquiredKinds, TheTakenRecordShowsTheKindItsCycleMarked) {
  const struct {
    bool realTime;
    int32_t etAnalogKind, analog, digital;
  } cases[] = {
      {false, kExplicitAnalog, kExplicitAnalog, kExplicitDigital},
      {true, kExplicitAnalog, kRealTimeAnalog, kRealTimeDigital},
      // A family whose averaged equivalent-time records are not explicit.
      {false, kRealTimeAnalog, kRealTimeAnalog, kExplicitDigital},
      {false, kExplicitAnalog, kExplicitAnalog, kExplicitDigital},
  };
  for (const auto& c : cases) {
    TakeRecord(c.realTime, c.etAnalogKind);
    EXPECT_EQ(Kind(kChannel1), c.analog) << "real time " << c.realTime;
    EXPECT_EQ(Kind(kDigital0), c.digital) << "real time " << c.realTime;
  }
}

}  // namespace hs_acq_cycle_test
