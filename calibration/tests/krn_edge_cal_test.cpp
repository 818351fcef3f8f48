// The secondary trigger chip's edge-timing steps (digital skew, second oscillator, single edge
// delay resolution) over a secondary-chip driver on recording chips, with the edge times given
// by small models of the chip.
#include "calibration/krn_edge_cal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acquisition/dac.h"
#include "calibration/trig_cal_if.h"
#include "trigger/drivers/tests/trigger_fakes.h"

namespace krn_edge_cal_test {

// One measurement's answer: the code MeasureEdgeTime returns, the time, the state and raw value.
struct sEdge {
  int32_t code;
  float seconds;
  int32_t state = 0;
  float raw = 0;
};

// A DAC that keeps every code written.
class cCodeLog : public cDac {
 public:
  cCodeLog() : cDac(sSignalSet(1), 0, 0, 8191, 0) {}
  std::vector<int32_t> codes;
  int32_t Write(int32_t code) override {
    TakeNewCode(code);
    codes.push_back(code);
    return code;
  }
};

class cEdgeScript : public cKrnCalNeighbours {
 public:
  std::vector<std::string> log;
  // The edge answer for each measurement; given the measurement's index.
  std::function<sEdge(int32_t)> edge;
  int32_t measurements = 0;
  bool hasChip = true, mixedSignal = false;
  bool haveProbeSkew = true;
  double probeSkew = 0;
  std::vector<double> probeSkewWrites;
  cCodeLog osc2;
  // The set-ups asked for, by name.
  std::vector<std::string> setups;

  void Log(const std::string& line) override { log.push_back(line); }
  int32_t MeasureEdgeTime(int32_t, float* seconds, int32_t* state, float* raw) override {
    const sEdge e = edge(measurements++);
    if (e.code == 0) *seconds = e.seconds;
    if (e.code == 2) {
      if (state) *state = e.state;
      if (raw) *raw = e.raw;
    }
    return e.code;
  }
  cDac* Osc2Dac() override { return &osc2; }
  void PrepareOsc2Timing(int32_t, double, double, double, double) override {
    setups.push_back("osc2");
  }
  void MoveGreaterTime(double, double position, double greaterTime) override {
    setups.push_back("move");
    movedTo = position;
    greater = greaterTime;
  }
  void PrepareSedResolution(int32_t, double, double, double) override { setups.push_back("sed"); }
  bool HasKrnTrigger() override { return hasChip; }
  bool IsMixedSignal() override { return mixedSignal; }
  void PrepareDigitalSkew(int32_t source, bool, double) override {
    setups.push_back("skew " + std::to_string(source));
  }
  void PrepareSkewStage(int32_t, double range, double, int32_t, bool pattern) override {
    setups.push_back(std::string(range > 100e-9 ? "coarse" : "fine") + (pattern ? " pattern" : ""));
  }
  bool GetDigitalProbeSkew(double* value) override {
    if (haveProbeSkew) *value = probeSkew;
    return haveProbeSkew;
  }
  void SetDigitalProbeSkew(double value) override {
    probeSkewWrites.push_back(value);
    probeSkew = value;
  }
  void UpdatePass() override {}
  double movedTo = 0, greater = 0;
};

class KrnEdgeCal : public ::testing::Test {
 protected:
  trigger_test::KrnDriverRig rig;
  cEdgeScript* script = nullptr;
  void SetUp() override {
    auto s = std::make_unique<cEdgeScript>();
    script = s.get();
    InstallKrnCalNeighbours(std::move(s));
    g_pTrigDriver = rig.driver.get();
    g_pKrnRegPort = &rig.port;
  }
  void TearDown() override {
    g_pKrnRegPort = nullptr;
    g_pTrigDriver = nullptr;
    InstallKrnCalNeighbours(nullptr);
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : script->log)
      if (l == line) return true;
    return false;
  }
  sKrnCalConstants& Block() { return *rig.driver->GetSecondaryChip().GetCalConstants(); }
};

TEST(KrnEdgeCalWithoutChip, EveryStepPassesAndChangesNothing) {
  auto s = std::make_unique<cEdgeScript>();
  cEdgeScript* script = s.get();
  script->edge = [](int32_t) { return sEdge{0, 1e-9f}; };
  InstallKrnCalNeighbours(std::move(s));
  cDigitalSkewCal skew;
  cKrnOsc2TuneCal osc2;
  cKrnSEDResCal sed;
  for (cCal* step : std::initializer_list<cCal*>{&skew, &osc2, &sed})
    EXPECT_EQ(step->Run(0), kCalPassed) << step->GetName();
  EXPECT_TRUE(script->log.empty());
  EXPECT_EQ(script->measurements, 0);
  EXPECT_TRUE(script->probeSkewWrites.empty());
  InstallKrnCalNeighbours(nullptr);
}

// A board that says it has no secondary chip passes the skew step even with a port at hand.
TEST_F(KrnEdgeCal, TheSkewStepAsksTheBoardForTheChip) {
  script->hasChip = false;
  script->edge = [](int32_t) { return sEdge{0, 1e-9f}; };
  cDigitalSkewCal step;
  EXPECT_EQ(step.Run(1), kCalPassed);
  EXPECT_EQ(script->measurements, 0);
}

TEST_F(KrnEdgeCal, DigitalSkewStoresBothPathsOrPutsTheOldWordsBack) {
  struct Row {
    const char* what;
    bool mixedSignal;
    std::vector<sEdge> edges;  // coarse and fine of the KRN path, then of the Vexor path
    double savedProbeSkew;
    int32_t result;
    float krn, vex;  // the words after the run
    const char* line;
    std::vector<double> probeSkewWrites;
  };
  const Row rows[] = {
      {"both paths", false,
       {{0, 1.2e-9f}, {0, 1.25e-9f}, {0, 1.4e-9f}, {0, 1.38e-9f}}, 0, kCalPassed, 1.25e-9f,
       1.38e-9f, "Fine Skew is  1380 ps", {0, 1, 0}},
      {"mixed signal", true,
       {{0, 1.2e-9f}, {0, 1.25e-9f}, {0, 1.4e-9f}, {0, 1.38e-9f}}, 0.3, kCalPassed, 1.25e-9f,
       1.38e-9f, "Coarse Skew is  1200 ps", {0, 0.3}},
      {"coarse acquire fails", false, {{1, 0}}, 0, kCalFailed, 7e-9f, 8e-9f,
       "Failed Coarse Skew Acquire", {0, 1, 0}},
      {"second path's fine measure fails", false,
       {{0, 1.2e-9f}, {0, 1.25e-9f}, {0, 1.4e-9f}, {2, 0, 5, 9.5f}}, 0.3, kCalFailed, 7e-9f,
       8e-9f, "Failed Fine Skew Measure, Meas State = 5, result = 9.500000", {0, 0.3}},
  };
  for (const Row& row : rows) {
    Block().krnDataSkew = 7e-9f;
    Block().vexDataSkew = 8e-9f;
    script->log.clear();
    script->setups.clear();
    script->measurements = 0;
    script->mixedSignal = row.mixedSignal;
    script->probeSkew = row.savedProbeSkew;
    script->probeSkewWrites.clear();
    // The delay element's bypass bit (register 35, bit 27) at each measurement.
    std::vector<uint32_t> bypass;
    const std::vector<sEdge> edges = row.edges;
    script->edge = [&, edges](int32_t k) {
      bypass.push_back(krn::Field(rig.port.GetCached(35), 27, 1));
      return k < static_cast<int32_t>(edges.size()) ? edges[k] : sEdge{1, 0};
    };
    cDigitalSkewCal step;
    EXPECT_EQ(step.Run(1), row.result) << row.what;
    EXPECT_FLOAT_EQ(Block().krnDataSkew, row.krn) << row.what;
    EXPECT_FLOAT_EQ(Block().vexDataSkew, row.vex) << row.what;
    EXPECT_TRUE(Logged(row.line)) << row.what;
    EXPECT_EQ(script->probeSkewWrites, row.probeSkewWrites) << row.what;
    EXPECT_EQ(script->setups.front(), row.mixedSignal ? "skew 4" : "skew 1") << row.what;
    EXPECT_TRUE(rig.driver->PrimaryAlone()) << row.what;
    if (row.result == kCalPassed) {
      // The KRN path measures with the element in use, the Vexor path with it bypassed.
      EXPECT_EQ(bypass, (std::vector<uint32_t>{0, 0, 1, 1})) << row.what;
      // Only a model without digital channels triggers the coarse stage on the pattern.
      EXPECT_EQ(script->setups[1], row.mixedSignal ? "coarse" : "coarse pattern") << row.what;
      EXPECT_EQ(script->setups[2], "fine") << row.what;
    }
  }
}

// The long qualifier's edge moves 1 ps a code; the search must land on the code where it falls
// at the time the short qualifier's edge predicts.
TEST_F(KrnEdgeCal, OscillatorTwoFindsTheCodeWhoseLongEdgeFallsWhereExpected) {
  struct Row {
    const char* what;
    int32_t firstCode;       // the short qualifier's measurement
    int32_t trueCode;        // the code at which the long edge is on time
    int32_t failAtAttempt;   // a search measurement that fails (0: none)
    int32_t result;
    uint32_t word;
    const char* line;
  };
  const Row rows[] = {
      {"tuned", 0, 3001, 0, kCalPassed, 3001, nullptr},
      {"first edge not acquired", 1, 3001, 0, kCalFailed, 1280, "Failed Acquire for    10 ns Edge"},
      {"a search measurement fails", 0, 3001, 2, kCalFailed, 1280,
       "Meas OSC2 failed, attempt 2, hw val is 4095"},
      {"out of the DAC's range", 0, 100, 0, kCalFailed, 1280, "Dac search Failed"},
  };
  const float shortEdge = 40e-9f;
  const double expected = shortEdge - (1.01e-6 - 10e-9);
  for (const Row& row : rows) {
    Block().osc2Tune = 1280;
    script->log.clear();
    script->measurements = 0;
    script->osc2.codes.clear();
    script->edge = [&](int32_t k) {
      if (k == 0) return sEdge{row.firstCode, shortEdge};
      if (k == row.failAtAttempt) return sEdge{1, 0};
      const int32_t code = script->osc2.codes.empty() ? 0 : script->osc2.codes.back();
      return sEdge{0, static_cast<float>(expected + (code - row.trueCode) * 1e-12)};
    };
    cKrnOsc2TuneCal step;
    EXPECT_EQ(step.Run(0), row.result) << row.what;
    if (row.result == kCalPassed) {
      // The halving search's truncated steps land within a few codes of the true one; the DAC
      // is left at the code stored.
      EXPECT_NEAR(Block().osc2Tune, row.word, 4) << row.what;
      EXPECT_EQ(static_cast<int32_t>(Block().osc2Tune), script->osc2.codes.back()) << row.what;
      EXPECT_TRUE(Logged("Osc2 Tune Cal Factor = " + std::to_string(Block().osc2Tune)));
    } else {
      EXPECT_EQ(Block().osc2Tune, row.word) << row.what;
      EXPECT_TRUE(Logged(row.line)) << row.what;
    }
    EXPECT_TRUE(rig.driver->PrimaryAlone()) << row.what;
    if (row.firstCode == 0) {
      EXPECT_NEAR(script->movedTo, expected, 1e-15) << row.what;
      EXPECT_DOUBLE_EQ(script->greater, 1.01e-6) << row.what;
    }
  }
  EXPECT_TRUE(Logged("KRN Osc2 Tune Cal"));
  // The attempt count starts again with each run.
  script->log.clear();
  script->edge = [](int32_t k) { return k == 0 ? sEdge{0, 40e-9f} : sEdge{1, 0}; };
  script->measurements = 0;
  cKrnOsc2TuneCal again;
  EXPECT_EQ(again.Run(0), kCalFailed);
  EXPECT_TRUE(Logged("Meas OSC2 failed, attempt 1, hw val is 256"));
}

// A family whose second oscillator's DAC runs downwards: the search starts from the high code
// with a negative step and finds the code all the same.
TEST_F(KrnEdgeCal, ADownwardDacRangeIsSearchedTheSameWay) {
  struct cDownward : cTrigCalIF {
    int32_t Osc2DacLow() override { return 7936; }
    int32_t Osc2DacHigh() override { return 0; }
  };
  InstallTrigCalIF(std::make_unique<cDownward>(), nullptr);
  const float shortEdge = 40e-9f;
  const double expected = shortEdge - (1.01e-6 - 10e-9);
  const int32_t trueCode = 5000;
  script->edge = [&](int32_t k) {
    if (k == 0) return sEdge{0, shortEdge};
    const int32_t code = script->osc2.codes.back();
    return sEdge{0, static_cast<float>(expected + (trueCode - code) * 1e-12)};
  };
  cKrnOsc2TuneCal step;
  EXPECT_EQ(step.Run(0), kCalPassed);
  EXPECT_EQ(script->osc2.codes.front(), 7936);
  EXPECT_NEAR(Block().osc2Tune, trueCode, 4);
  InstallTrigCalIF(nullptr, nullptr);
}

TEST_F(KrnEdgeCal, TheDelayResolutionIsTheEdgesShiftOverSixtyThreeSteps) {
  struct Row {
    const char* what;
    sEdge atZero, atMax;
    int32_t result;
    double resolution;
    const char* line;
  };
  const Row rows[] = {
      {"measured", {0, 30e-9f}, {0, 30e-9f - 63 * 250e-12f}, kCalPassed, 250e-12,
       "Single Edge Delay Res =   250 ps"},
      {"no record at 0", {1, 0}, {0, 0}, kCalFailed, 2.3e-10, "Failed Acquire - SED=0"},
      {"invalid at the largest delay", {0, 30e-9f}, {2, 0, 3, 1.5f}, kCalFailed, 2.3e-10,
       "Failed TEdge Measure, Meas State = 3, result = 1.500000 - SED=Max"},
  };
  for (const Row& row : rows) {
    Block().sedResolution = 2.3e-10;
    script->log.clear();
    script->measurements = 0;
    std::vector<uint32_t> delays;
    script->edge = [&](int32_t k) {
      // Unit 1's single edge delay: register 32, bits 18-23.
      delays.push_back(krn::Field(rig.port.GetCached(32), 18, 6));
      return k == 0 ? row.atZero : row.atMax;
    };
    cKrnSEDResCal step;
    EXPECT_EQ(step.Run(2), row.result) << row.what;
    EXPECT_NEAR(Block().sedResolution, row.resolution, 1e-15) << row.what;
    EXPECT_TRUE(Logged(row.line)) << row.what;
    EXPECT_TRUE(rig.driver->PrimaryAlone()) << row.what;
    if (row.result == kCalPassed) {
      EXPECT_EQ(delays, (std::vector<uint32_t>{0, 63})) << row.what;
    }
  }
}

TEST_F(KrnEdgeCal, DefaultsAndNamesOfTheBlocksWords) {
  Block().krnDataSkew = 1e-9f;
  Block().osc2Tune = 17;
  Block().sedResolution = 1e-10;
  cDigitalSkewCal skew;
  cKrnOsc2TuneCal osc2;
  cKrnSEDResCal sed;
  skew.NameValues(0);
  osc2.NameValues(0);
  sed.NameValues(0);
  EXPECT_STREQ(skew.GetValueName(1), "DigSkew-Vex Data Path");
  EXPECT_STREQ(osc2.GetValueName(0), "KrnOsc2TuneCal");
  EXPECT_STREQ(sed.GetValueName(0), "KrnSEDRes");
  for (cCal* step : std::initializer_list<cCal*>{&skew, &osc2, &sed}) step->SetDefaults(0);
  EXPECT_EQ(Block().krnDataSkew, 0.0f);
  EXPECT_EQ(Block().osc2Tune, 1280u);
  EXPECT_EQ(Block().sedResolution, 2.3e-10);
}

}  // namespace krn_edge_cal_test
