// The application's answers for the math functions in the analysis requests: the sources a signal
// rests on are followed through the functions' operands and a measurement function's slot.
#include <gtest/gtest.h>

#include <vector>

#include "app/core_wiring.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "measure/measurement_settings.h"

namespace function_wiring_test {

class FunctionWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCoreContracts();
    InstallFunctionSettingsNeighbours(nullptr);  // a section of defaults of its own
    g_MeasurementSettings = sMeasurementSettings{};
  }
  void TearDown() override {
    g_MeasurementSettings = sMeasurementSettings{};
    InstallFunctionSettingsNeighbours(nullptr);
    InstallAnalysisNeighbours(nullptr);
    InstallUserMessageNeighbours(nullptr);
    InstallInstrumentInfoNeighbours(nullptr);
  }
  static std::vector<int32_t> Resolved(int32_t signal) {
    sSignalSet out(54);
    ResolveSourceSet(out, signal, -1);
    std::vector<int32_t> ids;
    for (int32_t s = 0; s <= 54; ++s)
      if (out.Contains(s)) ids.push_back(s);
    return ids;
  }
};

TEST_F(FunctionWiring, SourcesAreFollowedThroughFunctionsAndSlots) {
  sFuncSettings& f1 = *FunctionRecord(4);
  f1.operatorKind = kKindAdd;  // ch2 + memory 1
  f1.sources[0] = 1;
  f1.sources[1] = 40;
  sFuncSettings& f2 = *FunctionRecord(5);
  f2.operatorKind = kKindAdd;  // Function 1 + ch1
  f2.sources[0] = 48;
  f2.sources[1] = 0;
  sFuncSettings& f3 = *FunctionRecord(6);
  f3.operatorKind = kKindMagnify;  // of channel 4
  f3.sources[0] = 3;
  sFuncSettings& trend = *FunctionRecord(1);  // the trend of slot 0's measurement
  trend.operatorKind = kKindMeasurement;
  trend.operand1Kind = kOperandMeasurement;
  trend.measurementSlot = 0;
  EXPECT_EQ(Resolved(49), (std::vector<int32_t>{0, 1, 40}));
  EXPECT_EQ(Resolved(50), (std::vector<int32_t>{3}));
  // Without a placed measurement the trend rests on nothing; with one, on its source.
  EXPECT_TRUE(Resolved(45).empty());
  g_MeasurementSettings.active.count = 1;
  g_MeasurementSettings.active.slots[0].inUse = 1;
  g_MeasurementSettings.active.slots[0].w.kind = 34;  // V p-p: one source
  g_MeasurementSettings.active.slots[0].w.source1 = 2;
  g_MeasurementSettings.active.slots[0].w.source2 = 2;
  EXPECT_EQ(Resolved(45), (std::vector<int32_t>{2}));
}

}  // namespace function_wiring_test
