// "V top", "V base", "V amptd" and the threshold readings of channel 1 through the analyzer's
// pass: the engine measures the signal's instances, prerequisites first (census, minimum and
// maximum, top and base, thresholds), and each reading keeps its value.
#include <gtest/gtest.h>

#include <vector>

#include "measure/analysis_tables.h"
#include "measure/edge_lists.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/measure_engine.h"
#include "measure/measurement_settings.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"

namespace top_base_analyzer_test {

class TopBaseThroughTheAnalyzer : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasurementSettings.lower[0] = 0.1f;
    g_MeasurementSettings.middle[0] = 0.5f;
    g_MeasurementSettings.upper[0] = 0.9f;
    InitAnalysis();
  }
  void TearDown() override {
    FreeAnalysisEngineTables();
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasPassState = sMeasPassState{};
    cMeasRecordTest::TearDown();
  }
};

TEST_F(TopBaseThroughTheAnalyzer, LevelsOfASquareOnChannelOne) {
  std::vector<int16_t> v;
  for (int32_t c = 0; c < 4; ++c) {
    v.insert(v.end(), 25, -1000);
    v.push_back(-1200);  // an undershoot spike
    v.insert(v.end(), 25, 1000);
    v.push_back(1200);  // an overshoot spike
  }
  ASSERT_NE(Record(0, v), nullptr);
  struct sCase {
    int32_t type;
    double volts;
  } cases[] = {{37, 1.0}, {38, -1.0}, {39, 2.0}, {60, 0.8}, {61, 0.0}, {62, -0.8}};
  std::vector<sMeasInstance*> instances;
  for (const sCase& c : cases) {
    instances.push_back(AddMeasurementInstance(0, 0, c.type, 1));
    ASSERT_NE(instances.back(), nullptr) << c.type;
  }
  cMeasureEngineNeighbours analyzer;
  analyzer.MeasureSignal(0, 1);
  // The census counts codes in bins of 2^shift codes; top and base are whole bins.
  const double bin = (1 << Window(g_pSignalMgr->Signal(0)).X().codeShift) * 1e-3;
  for (size_t i = 0; i < instances.size(); ++i) {
    EXPECT_LT(instances[i]->lastStatus, 4) << cases[i].type;
    EXPECT_GE(instances[i]->lastStatus, 0) << cases[i].type;
    EXPECT_NEAR(instances[i]->lastValue, cases[i].volts, 2 * bin + 1e-6) << cases[i].type;
  }
  EXPECT_GT(instances[0]->lastValue, 0.9);  // the flat top, not the 1.2 V spike
  EXPECT_LT(instances[1]->lastValue, -0.9);
}

TEST_F(TopBaseThroughTheAnalyzer, EdgeFindingGetsTheWholeRecordForTheCallOnly) {
  std::vector<int16_t> v;
  for (int32_t c = 0; c < 5; ++c) {
    v.insert(v.end(), 10, -1000);
    v.insert(v.end(), 10, 1000);
  }
  v.insert(v.end(), 10, -1000);
  cScopeSignal* s = Record(0, v);
  ASSERT_NE(s, nullptr);
  SetFlags(s, kSignalCensusDone);
  sMeasInstance* edges = AddMeasurementInstance(0, 0, kMeasTypeFindEdges, 1);
  ASSERT_NE(edges, nullptr);
  g_MeasPassState.codes = {-500, -500, 0, 0, 500, 500};
  g_MeasPassState.thresholdStatus = 0;
  g_MeasAnalysisFlags.measureAllEdges = 1;
  int32_t status = 0;
  double value = 12.5;
  CallMeasCompute(edges, &status, &value, 1);
  g_MeasAnalysisFlags.measureAllEdges = 0;
  EXPECT_EQ(status, kMeasWaitingForPartner);
  EXPECT_EQ(value, 0.0);  // no value of its own
  EXPECT_EQ(g_LastMeasStatus, kMeasWaitingForPartner);
  EXPECT_EQ(g_LastMeasValue, 0.0);
  EXPECT_EQ(ActiveEdgeList()->risingCount, 5);
  EXPECT_EQ(ActiveEdgeList()->fallingCount, 5);
  if (edges->params != nullptr) {
    EXPECT_EQ(edges->params->dataDescriptor, nullptr);
  }
}

}  // namespace
