/*
 * Runs the skew calibration and the averaged measurement without a board, by overriding the calls
 * that would reach the hardware. ScriptedSkew answers from queues and records what it was asked,
 * while ModelledSkew computes each edge from delays and the skew applied so far. The calibration
 * talks to the rest of the program through the input's probe record, a timebase control and the
 * running flag, so the tests check those as well as the returned skew. The fixture clears the
 * records on both sides of each test because they are shared state.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "probes/probe_hw_if.h"
#include "probes/probe_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace probe_hw_if_test {

struct LogLines : cProbeCalLog {
  void WriteLine(const char* text) override { lines.emplace_back(text); }
  // Compares the beginning of a line only, so a test can look for a heading without fixing the
  // digits printed after it.
  bool Has(const std::string& head) const {
    for (const std::string& l : lines)
      if (l.compare(0, head.size(), head) == 0) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// The skew calibration with its acquisitions and one-shot measurements scripted.
class ScriptedSkew : public cProbeSkewHwIF {
 public:
  // A measurement can fail in two ways: a nonzero result or a nonzero status. The failing cases
  // below use both.
  struct Measurement {
    int32_t result;
    int32_t status;
    double value;
  };
  std::deque<int32_t> acquisitions;  // results; empty: 0
  std::deque<Measurement> measurements;
  std::vector<int32_t> types;
  std::vector<bool> routing;
  double reference = 0;
  // Tells the calibration whether the two temperatures can be used. When it is false, no
  // temperature correction is logged.
  bool temperatures = false;
  double current = 0, nominal = 0;
  float skewSeen[3] = {};
  int32_t reapplied = 0;

 protected:
  // An empty queue means success, so a script lists acquisitions only up to the one that should
  // fail.
  int32_t RunAcquisition() override {
    if (acquisitions.empty()) return 0;
    const int32_t r = acquisitions.front();
    acquisitions.pop_front();
    return r;
  }
  int32_t MeasureOnce(const sProbeMeasRequest& request, double* value, int32_t* status) override {
    // The type is noted before the queue is looked at, so a request that gets no scripted answer
    // still appears in types.
    types.push_back(request.type);
    // Unlike the acquisitions, measurements fail once the queue is empty. A calibration that
    // measures more often than scripted is therefore noticed.
    if (measurements.empty()) return 1;
    const Measurement m = measurements.front();
    measurements.pop_front();
    *value = m.value;
    *status = m.status;
    return m.result;
  }
  void SetDeskewRouting(bool on) override { routing.push_back(on); }
  double ReferenceDelay(int32_t) override { return reference; }
  bool Temperatures(double* t, double* tn) override {
    *t = current;
    *tn = nominal;
    return temperatures;
  }
  void ReapplySkews() override {
    // Reads the record of input 1 whatever input is being calibrated, so skewSeen means something
    // only in a test that calibrates input 1. The limit keeps a fourth call from writing past the
    // array.
    if (reapplied < 3) skewSeen[reapplied] = ProbeCurrentRecord(1).calSkew;
    ++reapplied;
  }
};

class ProbeSkew : public ::testing::Test {
 protected:
  // The timebase group has to exist because the calibration changes one of its settings and puts
  // it back.
  void SetUp() override {
    ClearProbeRecords();
    InitControlDescriptors();
    BuildControlGroup(kGroupTimebase);
  }
  void TearDown() override { ClearProbeRecords(); }
};

TEST_F(ProbeSkew, ThreePassesAddUpTheRemainders) {
  ScriptedSkew s;
  s.reference = 1e-9;
  // The first, third and fourth values are edge times and the second is the middle level. The sum
  // is 4e-9 + 2e-10 + 3e-11 - 1e-9 = 3.23e-9 s.
  s.measurements = {{0, 0, 4e-9}, {0, 0, 0.1}, {0, 0, 2e-10}, {0, 0, 3e-11}};
  LogLines log;
  float skew = 0;
  ASSERT_EQ(s.CalibrateSkew(1, &skew, &log), 0);
  const double expected = 3e-11 + 4e-9 + 2e-10 - 1e-9;
  EXPECT_NEAR(skew, expected, 1e-15);
  // The middle level is measured once, after the first edge, and is not measured again in the
  // later passes.
  EXPECT_EQ(s.types, (std::vector<int32_t>{kMeasTVolt, kMeasVMiddle, kMeasTVolt, kMeasTVolt}));
  // Each pass applies the estimate so far as the input's skew.
  EXPECT_FLOAT_EQ(s.skewSeen[0], 0.0f);
  // The reference is already taken off after the first pass, so the second starts from 3e-9 s and
  // the third from 3.2e-9 s.
  EXPECT_NEAR(s.skewSeen[1], 4e-9 - 1e-9, 1e-15);
  EXPECT_NEAR(s.skewSeen[2], 4e-9 + 2e-10 - 1e-9, 1e-15);
  EXPECT_TRUE(log.Has("\nSkew without TC: "));
  EXPECT_FALSE(log.Has("Skew TC"));
  ASSERT_FALSE(s.routing.empty());
  EXPECT_FALSE(s.routing.back());
  EXPECT_FALSE(g_SkewCalRunning);
}

// The input's edge as the board shows it: the probe's delay and the input's own path delay, less
// the path skew the channel's calibration applies and the probe skew applied so far.
class ModelledSkew : public ScriptedSkew {
 public:
  double probeDelay = 0, pathDelay = 0, appliedPathSkew = 0;

 protected:
  // Closes the loop: the skew the calibration writes into the record moves the next edge, so later
  // passes measure only what remains. The record is that of the request's source.
  int32_t MeasureOnce(const sProbeMeasRequest& request, double* value, int32_t* status) override {
    *status = 0;
    *value = request.type == kMeasTVolt ? probeDelay + pathDelay - appliedPathSkew -
                                              ProbeCurrentRecord(request.source).calSkew
                                        : 0.1;
    return 0;
  }
};

// A calibrated path skew is the reference delay the passes take off, and the channel applies it
// too: the passes still end at the probe's own delay, the path counted once. An uncalibrated path
// stays in the probe's skew.
TEST_F(ProbeSkew, TheReferenceDelayIsCountedOnce) {
  constexpr double kProbeDelay = 480e-12;
  const struct {
    const char* what;
    double path, calibrated;
    double skew;
  } cases[] = {
      {"no path delay", 0, 0, kProbeDelay},
      {"a calibrated path", 100e-12, 100e-12, kProbeDelay},
      {"a calibrated negative path", -60e-12, -60e-12, kProbeDelay},
      {"an uncalibrated path", 100e-12, 0, kProbeDelay + 100e-12},
  };
  for (const auto& c : cases) {
    ModelledSkew s;
    s.probeDelay = kProbeDelay;
    s.pathDelay = c.path;
    // Both sides get the same calibrated value. With a 100 ps path the first edge is 480 ps and
    // 380 ps is applied. The second pass then measures the remaining 100 ps, and the third finds 0
    // at 480 ps.
    s.appliedPathSkew = s.reference = c.calibrated;
    float skew = 0;
    ASSERT_EQ(s.CalibrateSkew(1, &skew, nullptr), 0) << c.what;
    EXPECT_NEAR(skew, c.skew, 1e-15) << c.what;
  }
}

TEST_F(ProbeSkew, AtTheNominalTemperatureTheCorrectionChangesNothing) {
  ScriptedSkew s;
  s.temperatures = true;
  s.current = s.nominal = 41.5;
  // The reference stays 0 here, so the uncorrected skew is the plain sum, 4.23e-9 s.
  s.measurements = {{0, 0, 4e-9}, {0, 0, 0.1}, {0, 0, 2e-10}, {0, 0, 3e-11}};
  LogLines log;
  float skew = 0;
  ASSERT_EQ(s.CalibrateSkew(0, &skew, &log), 0);
  EXPECT_NEAR(skew, 3e-11 + 4e-9 + 2e-10, 1e-15);
  EXPECT_TRUE(log.Has("Skew TC: 1.1e-11"));
  EXPECT_TRUE(log.Has("Current Temp: 41.5   Nominal Temp: 41.5"));
  EXPECT_TRUE(log.Has("Skew with TC: "));
  // Two degrees above: 2.2e-11 s more.
  ScriptedSkew warm;
  // A second object is used because the first has spent its measurements. The correction is
  // 1.1e-11 s per degree above nominal, which brings the sum to 4.252e-9 s.
  warm.temperatures = true;
  warm.current = 43.5;
  warm.nominal = 41.5;
  warm.measurements = {{0, 0, 4e-9}, {0, 0, 0.1}, {0, 0, 2e-10}, {0, 0, 3e-11}};
  ASSERT_EQ(warm.CalibrateSkew(0, &skew, nullptr), 0);
  EXPECT_NEAR(skew, 3e-11 + 4e-9 + 2e-10 + 2.2e-11, 1e-15);
}

TEST_F(ProbeSkew, AnyFailingStepRestoresTheHeldSettingAndTheRouting) {
  // Without this control the comparison of the held setting would prove nothing, so the test stops
  // here if it is absent.
  ASSERT_NE(FindControl(kGroupTimebase, 19), nullptr);
  struct Case {
    const char* what;
    std::deque<int32_t> acquisitions;
    std::deque<ScriptedSkew::Measurement> measurements;
  };
  const Case cases[] = {
      {"first acquisition", {1}, {}},
      {"first edge time", {}, {{1, 0, 0}}},
      {"middle level status", {}, {{0, 0, 4e-9}, {0, 4, 0}}},
      {"second pass acquisition", {0, 0, 2}, {{0, 0, 4e-9}, {0, 0, 0.1}}},
      {"third edge time", {}, {{0, 0, 4e-9}, {0, 0, 0.1}, {0, 0, 2e-10}, {1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SetControlIntById(kGroupTimebase, 19, 1);
    // Read back rather than taken to be 1, so the check compares what the control really held
    // before the calibration.
    const int32_t held = GetControlInt(kGroupTimebase, 19);
    ScriptedSkew s;
    s.acquisitions = c.acquisitions;
    s.measurements = c.measurements;
    float skew = 0;
    EXPECT_NE(s.CalibrateSkew(2, &skew, nullptr), 0) << c.what;
    EXPECT_EQ(GetControlInt(kGroupTimebase, 19), held) << c.what;
    // The list must not be empty before its last element is read. It also shows that the routing
    // is switched back even when the very first acquisition fails.
    ASSERT_FALSE(s.routing.empty()) << c.what;
    EXPECT_FALSE(s.routing.back()) << c.what;
    EXPECT_FALSE(g_SkewCalRunning) << c.what;
  }
}

TEST_F(ProbeSkew, AveragedMeasurementsAndTheFamilyWithoutSkewCalibration) {
  ScriptedSkew s;
  s.measurements = {{0, 0, 1.0}, {0, 0, 1.0}, {0, 0, 1.0}, {0, 0, 1.0}};
  LogLines log;
  float average = 0;
  // The return value is the reverse of CalibrateSkew's: 1 means success here and 0 failure. Each
  // of the four measurements writes its own log line.
  ASSERT_EQ(s.MeasureAverage(kMeasVAvg, 0, 4, &average, &log), 1);
  EXPECT_FLOAT_EQ(average, 1.0f);
  EXPECT_EQ(log.lines, std::vector<std::string>(4, "Meas Result: 1"));
  // A failed measurement or acquisition fails the average; no count gives nothing.
  s.measurements = {{0, 0, 1.0}, {0, 3, 1.0}};
  EXPECT_EQ(s.MeasureAverage(kMeasVAvg, 0, 4, &average, nullptr), 0);
  s.acquisitions = {1};
  EXPECT_EQ(s.MeasureAverage(kMeasVAvg, 0, 4, &average, nullptr), 0);
  EXPECT_EQ(s.MeasureAverage(kMeasVAvg, 0, 0, &average, nullptr), 0);

  cProbeHwIF base;
  // The starting value of 5 shows that the base class returns 1 and leaves the caller's skew
  // alone.
  float skew = 5;
  EXPECT_EQ(base.CalibrateSkew(0, &skew, nullptr), 1);
  EXPECT_FLOAT_EQ(skew, 5.0f);
  const sProbeRange r = base.GetCalibratorRange();
  EXPECT_FLOAT_EQ(r.max, 2.4f);
}

}  // namespace probe_hw_if_test
