// The busy notice of a long edge search: shown once while edge finding runs, gone after it; the
// edges of the clock recovered on a source as the clock display and the eye folding read them.
#include "app/measure_wiring.h"
#include "app/serial_data_wiring.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_events.h"
#include "measure/edge_lists.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/meas_kernel_table.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/serial_results.h"
#include "measure/top_base.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "core/busy_notice.h"
#include "core/run_state.h"
#include "platform/os/sync.h"
#include "settings/settings_bracket.h"

namespace measure_wiring_test {

// A one-shot measurement only reads the records: its pause, through the application's slot
// wiring, asks a rolling acquisition to keep its record; a plain pause (a setting changing) and a
// pause of a loop already paused do not, and the plain one takes back an earlier ask.
TEST(MeasureWiring, AOneShotMeasurementsPauseAsksTheRollToKeepItsRecord) {
  InstallMeasureSlotContracts();
  InitSettingsBracket();
  const struct {
    bool toRead;
    int32_t running, before, after;
  } cases[] = {{true, 1, 0, 1}, {false, 1, 1, 0}, {true, 0, 0, 0}};
  for (const auto& c : cases) {
    g_RollHoldRequest.store(c.before);
    g_AnalyzerRunning.store(0);
    g_AcqRunning.store(c.running);
    g_AcqIdleEvent->Set();  // the loop answers the stop at once
    if (c.toRead)
      MeasSlotNeighbours().PauseAcquisitionToRead();
    else
      MeasSlotNeighbours().PauseAcquisition();
    EXPECT_EQ(g_AcqRunning.load(), 0) << c.toRead << c.running;
    EXPECT_EQ(g_RollHoldRequest.load(), c.after) << c.toRead << c.running;
  }
  g_AcqIdleEvent->Reset();
  g_RollHoldRequest.store(0);
  InstallMeasSlotNeighbours(nullptr);
}

TEST(MeasureWiring, ALongEdgeSearchShowsTheBusyNoticeUntilEdgeFindingEnds) {
  EnsureSignalMgr(sSignalMgrConfig());
  InstallIterFactoryTable();
  InstallMeasureAlgorithmContracts();
  cScopeSignal* s = g_pSignalMgr->Signal(0);
  ASSERT_NE(s, nullptr);
  // A square with more edge pairs than the busy limit, 3 samples a level.
  const int32_t cycles = kBusyEdgePairs + 1000, points = cycles * 6;
  cSignalBufferMgr* mgr = s->GetBufferMgr();
  mgr->InitStrategy();
  ASSERT_TRUE(mgr->AllocTypedBuffer(2, points * 2));
  mgr->AliasTypedBuffer(2, kMainRecord);
  auto* d = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  for (int32_t i = 0; i < points; ++i) d[i] = (i / 3) % 2 ? 1000 : -1000;
  for (int32_t w = 0; w < 2; ++w) {
    s->SetKind(0, w);
    s->SetSampleInterval(1e-6, w);
    s->SetSampleOrigin(0.0, w);
    s->SetLastIndex(points - 1, w);
    s->SetDisplayedLastIndex(points - 1, w);
    s->SetVerticalIncrement(1e-3, w);
    s->SetSignalFlags(kSignalCensusDone, w);
  }
  s->SetValidFlag(1);
  s->SetAcquiredDataCount(1);
  s->SetCurrentContext(0);
  s->SetVerticalFormat(kFormatSigned16);
  mgr->ReleaseBuffers();
  g_MeasPassState = sMeasPassState{};
  g_MeasPassState.codes = {-500, -500, 0, 0, 500, 500};
  g_MeasPassState.thresholdStatus = 0;
  g_MeasAnalysisFlags.measureAllEdges = 1;

  const int32_t before = sBusyNotice::Holders();
  sMeasKernelInstance in;
  in.source = 0;
  int32_t status = 0;
  // The search itself leaves one notice shown ...
  FindEdgesIn(in, nullptr, true, &status);
  EXPECT_EQ(ActiveEdgeList()->risingCount, cycles);
  EXPECT_EQ(sBusyNotice::Holders(), before + 1);
  // ... and edge finding as a whole removes it when it is done.
  double value = 0;
  FindEdges(in, &status, &value, 1);
  EXPECT_EQ(sBusyNotice::Holders(), before);

  g_MeasAnalysisFlags.measureAllEdges = 0;
  InstallEdgeFindingNeighbours(nullptr);
  g_MeasPassState = sMeasPassState{};
  DeleteSignalMgr();
}

// The clock display and the database's eye folding draw the clock recovered on their source:
// the times of its clock recovery, and whether they changed since the last read.
// The signal manager made here must not outlive the test: a program started later in the same
// process would take it over with this test's configuration.
class SerialDataWiring : public ::testing::Test {
 protected:
  void SetUp() override { EnsureSignalMgr(sSignalMgrConfig()); }
  void TearDown() override { DeleteSignalMgr(); }
};

TEST_F(SerialDataWiring, TheRecoveredClockEdgesOfASourceAndWhetherTheyChanged) {
  constexpr int32_t kSource = 1, kClockRecovery = 193;
  const double* times = nullptr;
  int32_t count = -1;
  bool changed = false;
  EXPECT_FALSE(RecoveredClockEdgesOf(kSource, &times, &count, &changed));  // no recovery
  const int32_t context = g_pSignalMgr->Signal(kSource)->GetCurrentContext();
  sMeasInstance* recovery = AddMeasurementInstance(kSource, context, kClockRecovery, 0);
  ASSERT_NE(recovery, nullptr);
  struct sStep {
    const char* name;
    std::vector<double> edges;
    bool changed;
  };
  const sStep steps[] = {
      {"the first read", {1e-9, 2e-9, 3e-9}, true},
      {"the same edges", {1e-9, 2e-9, 3e-9}, false},
      {"one more edge", {1e-9, 2e-9, 3e-9, 4e-9}, true},
      {"the same count, moved", {2e-9, 3e-9, 4e-9, 5e-9}, true},
      {"none recovered", {}, true},
  };
  for (const sStep& step : steps) {
    SCOPED_TRACE(step.name);
    WritableSerialResults(recovery)->edges = step.edges;
    ASSERT_TRUE(RecoveredClockEdgesOf(kSource, &times, &count, &changed));
    EXPECT_EQ(changed, step.changed);
    ASSERT_EQ(count, static_cast<int32_t>(step.edges.size()));
    for (int32_t k = 0; k < count; ++k) EXPECT_EQ(times[k], step.edges[static_cast<size_t>(k)]);
  }
  RemoveMeasurementInstance(kSource, context, kClockRecovery);
  EXPECT_FALSE(RecoveredClockEdgesOf(kSource, &times, &count, &changed));
}

}  // namespace measure_wiring_test
