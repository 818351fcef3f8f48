// The result lists of :MEASure over a measurement setup made of test controls and slots placed
// by hand: the fields of the result list by statistics, limit test and send-valid, the labels in
// plain text, the eighteen-value summary and its headers, and the histogram and eye queries.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "core/phrases.h"
#include "measure/measurement_settings.h"
#include "measure/one_shot.h"
#include "remote/commands/tests/kit_commands_fixture.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace measure_result_commands_test {

constexpr int32_t kGroup = 35;
constexpr int32_t kTypeVpp = 34, kTypeFrequency = 31, kTypeDeltaTime = 43;

struct Press {
  int32_t id, type, querySource;
};
std::vector<Press> g_presses;
int32_t Stored(int32_t group, int32_t id) {
  return *static_cast<int32_t*>(GetControlCells(FindControl(group, id)).current);
}
void RecordPress(sControl* c, uint32_t) {
  g_presses.push_back({c->id, Stored(kGroup, 13), Stored(kGroup, 47)});
}

int Fields(const std::string& reply) {
  return reply.empty() ? 0 : static_cast<int>(std::count(reply.begin(), reply.end(), ',')) + 1;
}

class MeasureResults : public kit_test::KitCommands {
 protected:
  void Declare(settings_test::Kit& kit_) override {
    std::vector<int32_t> signals(56);
    std::iota(signals.begin(), signals.end(), 0);
    for (int32_t id : {6, 7, 8, 9, 46, 47}) kit_.OneOfN(kGroup, id, signals, 3, 3);
    std::vector<int32_t> types(194);
    std::iota(types.begin(), types.end(), 0);
    kit_.OneOfN(kGroup, 13, types, 0, 0);
    kit_.OneOfN(kGroup, 17, {0, 1}, 0, 0, 0, nullptr, {"OFF", "ON"});
    for (int32_t id : {18, 19, 43, 64, 68, 103}) kit_.OneOfN(kGroup, id, {0, 1}, 0, 0);
    kit_.OneOfN(kGroup, 113, {0, 1, 2}, 0, 0);
    kit_.OneOfN(22, 0, {0, 1}, 0, 0);
    for (int32_t id : {1, 3, 48}) kit_.Momentary(kGroup, id, RecordPress);
    saved_ = g_MeasurementSettings.active;
    g_MeasurementSettings.active.count = 0;
    g_presses.clear();
  }
  void TearDown() override {
    g_MeasurementSettings.active = saved_;
    OneShotResult = {};
    KitCommands::TearDown();
  }
  // Slot n measures `type` on channel `channel`, with a value and its statistics.
  static void Place(int32_t n, int32_t type, int32_t channel, double value) {
    sMeasurementSlot& s = g_MeasurementSettings.active.slots[n];
    s.inUse = 1;
    s.w.kind = type;
    s.w.source1 = channel;
    s.w.source2 = channel + 1;
    g_MeasurementSettings.active.count = std::max(g_MeasurementSettings.active.count, n + 1);
    for (int32_t k = 0; k < kOneShotRecords; ++k) {
      sMeasResultCell& cell = OneShotResult.groups[n].records[k];
      cell.value = value + k;
      cell.status = 0;
      cell.digits = -3;
    }
  }
  sMeasurementSlotTable saved_{};
};

TEST_F(MeasureResults, TheListGivesEachMeasurementsFieldsByStatisticsAndLimitTest) {
  Place(0, kTypeVpp, 0, 1.0);
  Place(1, kTypeFrequency, 1, 1000.0);
  Place(2, kTypeVpp, 2, 2.0);
  const std::string plain = Ask(":MEAS:RES?");
  EXPECT_EQ(Fields(plain), 6) << plain;
  ASSERT_FALSE(g_presses.empty());
  EXPECT_EQ(g_presses[0].id, 3);  // the list was measured first
  Internal(":MEAS:STAT ON");
  EXPECT_EQ(Fields(Ask(":MEAS:RES?")), 21);
  Internal(":MEAS:SEND ON");
  EXPECT_EQ(Fields(Ask(":MEAS:RES?")), 24);  // and the value's status
  Internal(":MEAS:SEND OFF");
  SetControlIntById(22, 0, 1);
  FlushControlChanges();
  EXPECT_EQ(Fields(Ask(":MEAS:RES?")), 30);
  EXPECT_EQ(Error(), 0);
  g_MeasurementSettings.active.count = 0;
  EXPECT_EQ(Ask(":MEAS:RES?"), "");
}

TEST_F(MeasureResults, LabelsAreSentInPlainText) {
  constexpr int kChannel1Label = 870;
  // The table keeps the pointer it is given: the label's own text is put back, not a copy that
  // dies with the test.
  const char* const label = GetPhrase(kChannel1Label);
  SetPhrase("\xA6", kChannel1Label);  // the font's digit 1
  Place(0, kTypeVpp, 0, 1.0);
  Place(1, kTypeDeltaTime, 0, 1e-6);
  const std::string reply = Ask(":MEAS:RES?");
  for (char c : reply) EXPECT_LT(static_cast<unsigned char>(c), 128) << reply;
  EXPECT_EQ(reply.rfind("V p-p(1),", 0), 0u) << reply;
  EXPECT_NE(reply.find(",Time(1-"), std::string::npos) << reply;  // no delta sign
  SetPhrase(label, kChannel1Label);
}

TEST_F(MeasureResults, ASlotAnswersItsMeasurementAndAnEmptySlotNothing) {
  Place(0, kTypeVpp, 1, 1.0);
  const std::string reply = Ask(":MEAS1?");
  EXPECT_NE(reply.find("CHAN2"), std::string::npos) << reply;
  EXPECT_EQ(Ask(":MEAS3?"), "");
  EXPECT_EQ(Error(), 0);
}

TEST_F(MeasureResults, TheSummaryGivesEighteenValuesAndKeepsTheHeadersSetting) {
  Internal(":SYST:HEAD OFF");
  const std::string bare = Ask(":MEAS:ALL?");
  EXPECT_EQ(std::count(bare.begin(), bare.end(), ';'), 18) << bare;
  EXPECT_EQ(bare.back(), ';');
  EXPECT_EQ(bare.find(':'), std::string::npos) << bare;
  // (Each message of the internal session starts with headers off.)
  const std::string named = Ask(":SYST:HEAD ON;:MEAS:ALL?;:SYST:HEAD?");
  EXPECT_EQ(named.rfind(":MEASURE:FREQUENCY 9.99999E+37;:PERIOD ", 0), 0u) << named;
  EXPECT_NE(named.find(";:VDCRMS 9.99999E+37;;:SYST:HEAD 1"), std::string::npos) << named;
  EXPECT_EQ(Error(), 0);
}

TEST_F(MeasureResults, TheSummarysSourceStaysTheQuerySource) {
  Internal(":MEAS:ALL? CHAN2");
  for (const Press& p : g_presses) EXPECT_EQ(p.querySource, 1);
  g_presses.clear();
  Internal(":MEAS:VPP?");
  ASSERT_EQ(g_presses.size(), 1u);
  EXPECT_EQ(g_presses[0].querySource, 1);
  EXPECT_EQ(g_presses[0].type, kTypeVpp);
}

TEST_F(MeasureResults, HistogramAndEyeQueriesMeasureTheirSignals) {
  struct Case {
    const char* query;
    int32_t type, source;
  } cases[] = {
      {":MEAS:HIST:MEAN?", 74, 52},      {":MEAS:HIST:MEAN? WMEM2", 74, 41},
      {":MEAS:HIST:HITS? HIST", 79, 52}, {":MEAS:CGR:EWID?", 99, 53},
      {":MEAS:CGR:JITT? PP", 100, 53},
  };
  for (const Case& c : cases) {
    g_presses.clear();
    EXPECT_EQ(Ask(c.query), "9.99999E+37") << c.query;
    EXPECT_EQ(Error(), 0) << c.query;
    ASSERT_EQ(g_presses.size(), 1u) << c.query;
    EXPECT_EQ(g_presses[0].type, c.type) << c.query;
    EXPECT_EQ(g_presses[0].querySource, c.source) << c.query;
  }
  FlushControlChanges();
  EXPECT_EQ(Stored(kGroup, 68), 1);  // the eye jitter's form stays
  EXPECT_EQ(Stored(kGroup, 47), 3);  // the query source as it was
}

}  // namespace measure_result_commands_test
