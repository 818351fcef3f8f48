// The engine behind the settings' evaluations and the signals' analysis pass, and its entries in
// the averaging and channel settings.
#include "measure/measure_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/analysis_requests.h"
#include "measure/analysis_tables.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/measurement_settings.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace measure_engine_test {

class InstalledEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MeasurementSettings = sMeasurementSettings{};
    EnsureSignalMgr(sSignalMgrConfig());
    InitAnalysis();
  }
  void TearDown() override {
    FreeAnalysisEngineTables();
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    ResetAnalysisRequests();
  }
};

TEST_F(InstalledEngine, EvaluationsWithoutDataFail) {
  cMeasureEngine engine;
  sMeasurementResult r;
  sMeasurementSideResults side;
  engine.EvaluateMeasurement(kMeasDefVpp, 0, nullptr, &r, &side);
  EXPECT_FALSE(IsMeasurementValid(r.status));
  EXPECT_EQ(r.value, 0.0);
  double value = -1;
  int32_t status = -1;
  EXPECT_NE(engine.MeasureOnce(kMeasKindVmax, 0, &value, &status), 0);
  EXPECT_FALSE(IsMeasurementValid(status));
  // Bad requests are refused, not measured.
  for (int32_t bad : {-1, 55, 90}) {
    engine.EvaluateMeasurement(kMeasDefVpp, bad, nullptr, &r, nullptr);
    EXPECT_EQ(r.status, 18) << bad;
  }
  engine.EvaluateMeasurement(200, 0, nullptr, &r, nullptr);
  EXPECT_EQ(r.status, 18);
}

TEST_F(InstalledEngine, TheAnalysisPassMeasuresTheSignalsInstances) {
  cMeasureEngineNeighbours neighbours;
  sMeasInstance* vmax = AddMeasurementInstance(0, 0, 33, 1);
  ASSERT_NE(vmax, nullptr);
  neighbours.MeasureSignal(0, 1);
  EXPECT_GE(vmax->lastStatus, 4);  // no record: the census status
  // A signal id outside the manager measures nothing.
  EXPECT_EQ(neighbours.MeasureSignal(77, 1), 0);
}

TEST_F(InstalledEngine, AveragingInstancesOnTheChannels) {
  SetAveragingInstances(1);
  SetAveragingInstances(1);
  for (int32_t ch = 0; ch < 4; ++ch) {
    ASSERT_TRUE(IsTypeOnSignal(ch, 0, 20)) << ch;
    EXPECT_EQ(FindInstanceOnSignal(ch, 0, 20)->references, 1);
    EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(ch));
  }
  EXPECT_FALSE(IsTypeOnSignal(4, 0, 20));
  SetAveragingInstances(0);
  EXPECT_EQ(FindInstanceOfType(20), nullptr);
}

TEST_F(InstalledEngine, TheSourcesATypeMayBeMeasuredOn) {
  for (int32_t id : {0, 1, 4, 53}) SignalAnalysisRecord(id)->displayWord[0] = 1;  // switched on
  g_pSignalMgr->Signal(53)->SetOperatorKind(4, kContextCurrent);                  // a database
  struct Case {
    int32_t type;
    std::vector<int32_t> sources;
  } cases[] = {
      {34, {0, 1, 53}},  // V p-p: analog channels and the database, not a digital channel
      {28, {0, 1}},      // Rise time: the analog set only
      {125, {4}},        // digital Period
      {64, {}},          // an FFT peak needs a source in Hertz
      {5, {}},           // a readout identity is never measured
  };
  for (const Case& c : cases) {
    sSignalSet allowed;
    GetTypeAllowedSources(c.type, &allowed);
    std::vector<int32_t> got;
    for (int32_t id = 0; id < 56; ++id)
      if (allowed.Contains(id)) got.push_back(id);
    EXPECT_EQ(got, c.sources) << c.type;
  }
}

TEST_F(InstalledEngine, RemovingAChannelsMeasurementsKeepsThePermanentOnes) {
  RemoveChannelMeasurements(2);
  EXPECT_TRUE(IsTypeOnSignal(2, 0, 19));
  EXPECT_TRUE(IsTypeOnSignal(2, 1, 19));
}

}  // namespace
