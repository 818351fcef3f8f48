// The busy notice of a long edge search: shown once while edge finding runs, gone after it.
#include "app/measure_wiring.h"

#include <gtest/gtest.h>

#include <vector>

#include "measure/edge_lists.h"
#include "measure/meas_definitions.h"
#include "measure/meas_iterators.h"
#include "measure/meas_kernel_table.h"
#include "measure/top_base.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "core/busy_notice.h"

namespace measure_wiring_test {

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

}  // namespace measure_wiring_test
