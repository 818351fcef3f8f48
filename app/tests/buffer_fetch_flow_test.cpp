// End to end without hardware: channel 1's record filled through the simulated-data path, the
// analyzer's pass over it, and the display fetch that follows.
#include <gtest/gtest.h>

#include <cstring>

#include "app/system_threads.h"
#include "signals/analyzer.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace buffer_fetch_flow_test {

TEST(SimulatedDataFlow, ChannelOneRecordReachesTheDisplayFetch) {
  sSignalMgrConfig config;
  config.memoryCapacity = 65536;
  config.fixedDigitalDepth = 4096;
  EnsureSignalMgr(config);
  ASSERT_NE(g_pSignalMgr, nullptr);
  EnableSimulatedData();

  cScopeSignal* ch1 = g_pSignalMgr->Signal(0);
  ASSERT_NE(ch1, nullptr);
  cSignalBufferMgr* mgr = ch1->GetBufferMgr();
  ASSERT_NE(mgr, nullptr);
  mgr->InitStrategy();
  ASSERT_EQ(mgr->SourceIsRecord(), 0);  // the simulated strategy works on the hardware layout

  // The acquisition's part: a known record of 4001 samples and its geometry.
  constexpr int32_t kSamples = 4001;
  ASSERT_GE(mgr->GetTypedCapacity(kMainRecord), kSamples * 2);
  auto* record = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  for (int32_t i = 0; i < kSamples; ++i) record[i] = static_cast<int16_t>((i * 37) % 30001 - 15000);
  for (sContext c : {sContext{kContextCurrent}, sContext{kContextStored}}) {
    ch1->SetLastIndex(kSamples - 1, c);
    ch1->SetSampleInterval(2e-9, c);
    ch1->SetSampleOrigin(-4e-6, c);
    ch1->SetHorizontalSpan(kSamples * 2e-9, c);
  }
  ch1->SetAcquiredDataCount(1);
  mgr->ReleaseBuffers();

  InitThreadControl();
  cAnalyzer analyzer;
  g_pAnalyzer = &analyzer;
  ASSERT_TRUE(StartAnalyzerThread());
  // Stopped however the test ends: an assertion that returns early would otherwise destroy the
  // analyzer under its waiting thread, and the process hung there.
  struct sStopAtExit {
    cAnalyzer& analyzer;
    ~sStopAtExit() {
      analyzer.Stop();
      g_pAnalyzer = nullptr;
      g_BufferMgrSettings.simulatedData = 0;
      DeleteSignalMgr();
    }
  } stopAtExit{analyzer};
  analyzer.MarkNewData(sSignalSet(128, 0));
  analyzer.RequestAnalysis(sSignalSet(128, 0));
  analyzer.Run();
  analyzer.WaitIdle();
  EXPECT_NE(analyzer.GetResult(0), -1);  // the channel was analysed

  const sSignalDataDesc* d = mgr->FetchType8(0, kSamples - 1, kCountReduced, 1);
  ASSERT_EQ(d->count, kSamples);
  EXPECT_DOUBLE_EQ(d->xIncrement, 2e-9);
  EXPECT_DOUBLE_EQ(d->xFirst, -4e-6);
  const auto* samples = static_cast<const int16_t*>(d->data);
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(std::memcmp(samples, record, kSamples * 2), 0);
}

}  // namespace buffer_fetch_flow_test
