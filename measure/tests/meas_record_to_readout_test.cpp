// A scripted record through the analysis pass to its result: the census, the minimum and maximum
// and "V p-p" of channel 1 with its statistics, and the clipped and off-screen records.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "measure/analysis_tables.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/meas_statistics.h"
#include "measure/measure_engine.h"
#include "measure/measurement_settings.h"
#include "measure/result_units.h"
#include "measure/statistic_kernels.h"
#include "measure/tests/readout_recorder.h"
#include "signals/buffer_mgr.h"
#include "signals/measurement_neighbours.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "testing/shown_record.h"

namespace meas_record_to_readout_test {

constexpr int32_t kPoints = 1000;
constexpr int32_t kChannel1 = 0;

// A triangle between -a and +a codes (1 mV a code).
int32_t g_amplitude = 1000;
int16_t Triangle(int32_t i) {
  const int32_t up = i < 500 ? i : 999 - i;  // 0 .. 499
  return static_cast<int16_t>(-g_amplitude + up * 2 * g_amplitude / 499);
}
int16_t ClippedTop(int32_t i) { return i % 50 == 0 ? 0x7E00 : static_cast<int16_t>(i); }
int16_t BelowScreen(int32_t i) { return static_cast<int16_t>(-6000 - i); }
int16_t TwoPeaks(int32_t i) { return static_cast<int16_t>(i == 100 || i == 700 ? 2500 : i % 200); }

class RecordToResult : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MeasurementSettings = sMeasurementSettings{};
    EnsureSignalMgr(sSignalMgrConfig());
    EnableSimulatedData();
    InitAnalysis();
    InstallMeasurementNeighbours(std::make_unique<cMeasureEngineNeighbours>());
  }
  void TearDown() override {
    InstallMeasReadoutNeighbours(nullptr);
    InstallMeasurementNeighbours(nullptr);
    FreeAnalysisEngineTables();
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
  }
  // Channel 1 holding the record, shown in the main window, after one acquisition.
  cScopeSignal* Acquire(int16_t (*sample)(int32_t)) {
    cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
    EXPECT_NE(vantor::testing::ShowRecord(*s, kPoints, sample), nullptr);
    s->SetAcquisitionCount(1);
    SignalAnalysisRecord(kChannel1)->windowMask = 1;
    s->RefreshWindows();
    // A new acquisition of the same setup: nothing cached is current, no setup change is pending.
    s->GetBufferMgr()->ReleaseBuffers();
    s->SetVerticalChangeBits(0, kContextCurrent);
    s->ClearSignalFlagBits(0x81, kContextCurrent);
    return s;
  }
  // A one-shot measurement of the type into the result cells.
  sMeasInstance* AddOneShot(int32_t type) {
    const sMeasCallerParams block{};
    return AddOwnedInstance(0, kChannel1, 0, type, &block, kMeasOwnedByOther, 0, 6, -1, cells,
                            nullptr);
  }
  sMeasResultCell cells[kResultCellCount];
};

TEST_F(RecordToResult, VppOfChannel1AfterEachRecord) {
  cReadoutRecorder* readouts = InstallReadoutRecorder();
  // "V p-p" in measurement slot 2 with statistics.
  const sMeasCallerParams block{};
  constexpr int32_t kSlot = 2;
  ASSERT_NE(AddOwnedInstance(1, kChannel1, 0, 34, &block, kMeasOwnedBySlot, 0, kSlot, -1, nullptr,
                             nullptr),
            nullptr);
  // Records of 2, 4 and 6 V peak to peak: mean 4, sample deviation 2, count 3.
  for (int32_t amplitude : {1000, 2000, 3000}) {
    g_amplitude = amplitude;
    cScopeSignal* s = Acquire(Triangle);
    s->Measure(1);  // the analysis pass of the signal
    ASSERT_TRUE(readouts->Posted(kSlot)) << amplitude;
    EXPECT_EQ(readouts->last[kSlot].status, 0) << amplitude;
    EXPECT_NEAR(readouts->last[kSlot].value, 2 * amplitude * 1e-3, 1e-6) << amplitude;
    // V p-p keeps the units of its source.
    EXPECT_EQ(readouts->last[kSlot].units.firstUnit,
              s->GetVerticalUnits(kContextCurrent).firstUnit);
  }
  EXPECT_NEAR(readouts->last[kSlot + 5].value, 4.0, 1e-6);   // mean
  EXPECT_NEAR(readouts->last[kSlot + 25].value, 2.0, 1e-6);  // deviation
  EXPECT_EQ(readouts->last[kSlot + 30].value, 3.0);          // count
  EXPECT_NEAR(readouts->last[kSlot + 10].value, 2.0, 1e-6);  // minimum
  EXPECT_NEAR(readouts->last[kSlot + 15].value, 6.0, 1e-6);  // maximum
  EXPECT_NEAR(readouts->last[kSlot + 20].value, 4.0, 1e-6);  // range
}

TEST_F(RecordToResult, ClippedAtTheTopTheMaximumIsTheScreenEdge) {
  cScopeSignal* s = Acquire(ClippedTop);
  AddOneShot(33);
  s->Measure(1);
  EXPECT_EQ(cells[kCellValue].status, 3);
  // Pv + Sv / 2: centred on 0 V, 8 V over the screen.
  EXPECT_NEAR(cells[kCellValue].value, 4.0, 1e-6);
}

TEST_F(RecordToResult, WhollyBelowTheScreen) {
  cScopeSignal* s = Acquire(BelowScreen);
  AddOneShot(34);
  s->Measure(1);
  EXPECT_EQ(cells[kCellValue].status, 21);
  // The one-shot owner is gone after its result.
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedByOther, 6, cells), nullptr);
}

TEST_F(RecordToResult, TMaxTakesTheFirstOfTwoEqualMaxima) {
  cScopeSignal* s = Acquire(TwoPeaks);
  AddOneShot(35);
  s->Measure(1);
  EXPECT_EQ(cells[kCellValue].status, 0);
  EXPECT_NEAR(cells[kCellValue].value, 100e-6, 1e-12);  // 1 us a sample
}

TEST_F(RecordToResult, DigitalMarkerValuesGoToTheirOwnReadouts) {
  cReadoutRecorder* readouts = InstallReadoutRecorder();
  g_pSignalMgr->Signal(kDigitalMarkerSignal)->SetOperatorKind(24, kContextCurrent);
  const sMeasCallerParams block{};
  struct Case {
    int32_t type, readout;
  } cases[] = {{164, kReadoutDigitalMarkerA}, {165, kReadoutDigitalMarkerB}};
  for (const Case& c : cases) {
    sMeasInstance* i = AddOwnedInstance(0, kDigitalMarkerSignal, 0, c.type, &block,
                                        kMeasOwnedBySlot, 0, 1, -1, nullptr, nullptr);
    ASSERT_NE(i, nullptr);
    RecordMeasurementResult(i, 1, 1, 0, 12.0);
    ASSERT_TRUE(readouts->Posted(c.readout)) << c.type;
    EXPECT_EQ(readouts->last[c.readout].value, 12.0);
    EXPECT_FALSE(readouts->Posted(1));  // not the slot's readout
  }
  // Without a value nothing is posted.
  readouts->last.clear();
  RecordMeasurementResult(FindInstanceOnSignal(kDigitalMarkerSignal, 0, 164), 1, 1, 17, 0.0);
  EXPECT_TRUE(readouts->last.empty());
}

// A jitter result in unit intervals reads "UI" on the screen, its value and its statistics alike;
// in seconds it keeps the seconds.
TEST_F(RecordToResult, AJitterResultTakesTheUnitsOfItsUnitsWord) {
  cReadoutRecorder* readouts = InstallReadoutRecorder();
  constexpr int32_t kClockTie = 153, kSlot = 1;
  const sMeasCallerParams block{};
  sMeasInstance* i = AddOwnedInstance(0, kChannel1, 0, kClockTie, &block, kMeasOwnedBySlot, 0,
                                      kSlot, -1, nullptr, nullptr);
  ASSERT_NE(i, nullptr);
  ASSERT_NE(i->params, nullptr);
  struct Case {
    int32_t word, unit;
  } cases[] = {{31, kUnitUnitInterval}, {11, kUnitSecond}};
  for (const Case& c : cases) {
    i->params->words[meas_fields::kJitterUnitsWord] = c.word;
    i->statisticsOutputs = kStatsToSlotReadouts;
    RecordMeasurementResult(i, 1, 1, 0, 0.25);
    ASSERT_TRUE(readouts->Posted(kSlot)) << c.word;
    EXPECT_EQ(readouts->last[kSlot].units.firstUnit, c.unit) << c.word;
    ASSERT_TRUE(readouts->Posted(kSlot + kReadoutMean)) << c.word;
    EXPECT_EQ(readouts->last[kSlot + kReadoutMean].units.firstUnit, c.unit) << c.word;
  }
}

}  // namespace
