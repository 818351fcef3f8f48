// The math function and result-list commands on the simulated instrument, over its socket server:
// a function defined remotely is shown and measured, and the result list and the eighteen-value
// summary read the 1 kHz, 1 Vpp sine of channel 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/tests/live_sine_screen.h"
#include "app/tests/vantor_process.h"

namespace live_analysis_commands_test {

using vantor::testing::IsMeasuredNumber;
using vantor::testing::SplitFields;
using vantor::testing::LanClient;
using vantor::testing::SimControl;
using vantor::testing::Vantor;

constexpr double kFrequency = 1e3, kAmplitude = 1.0;
constexpr double kFrequencyTolerance = 0.01;  // 1 %
// Two converter codes at 1 V/div.
constexpr double kAmplitudeTolerance = 0.07;
constexpr int kReadings = 3;

class LiveAnalysisCommandsTest : public vantor::testing::LiveSineScreenTest {
 protected:
  // The mean of a few readings of a measurement (NAN when one is not a value).
  static double Measured(LanClient& c, const std::string& query) {
    return LiveSineScreenTest::Measured(c, query, kReadings);
  }
  // The command errors queued (the instrument's own messages, such as the calibration reminder,
  // are passed over).
  static std::vector<std::string> CommandErrors(LanClient& c) {
    std::vector<std::string> errors;
    constexpr int kQueueDepth = 30;
    for (int i = 0; i < kQueueDepth; ++i) {
      const std::string e = Ask(c, ":SYST:ERR? STR");
      if (e.empty() || e[0] == '0') break;
      if (e[0] == '-') errors.push_back(e);
    }
    return errors;
  }
  // The value after `label` in a result list (NAN without the label or a value).
  static double ValueOf(const std::vector<std::string>& fields, const std::string& label) {
    for (size_t i = 0; i + 1 < fields.size(); ++i)
      if (fields[i] == label)
        return IsMeasuredNumber(fields[i + 1]) ? std::stod(fields[i + 1]) : NAN;
    return NAN;
  }
};

TEST_F(LiveAnalysisCommandsTest, FunctionsAndResultListsReadTheSine) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_EQ(Ask(c, ":TIM:SCAL 2E-4;:RUN;*OPC?"), "1");

  // The sum of channel 1 with itself is shown and spans twice the sine.
  ASSERT_EQ(Ask(c, ":FUNC1:ADD CHAN1,CHAN1;:FUNC1:DISP ON;*OPC?"), "1");
  EXPECT_EQ(Ask(c, ":FUNC1?;:FUNC1:DISP?"), "CHAN1,CHAN1;1");
  EXPECT_NEAR(Measured(c, ":MEAS:VPP? FUNC1"), 2 * kAmplitude, 2 * kAmplitudeTolerance);
  EXPECT_TRUE(CommandErrors(c).empty());

  // Each placed measurement by its label, with its value.
  const std::vector<std::string> results =
      SplitFields(Ask(c, ":MEAS:VPP CHAN1;:MEAS:FREQ CHAN1;:MEAS:RES?"), ',');
  EXPECT_NEAR(ValueOf(results, "Frequency(1)"), kFrequency, kFrequencyTolerance * kFrequency);
  EXPECT_NEAR(ValueOf(results, "V p-p(1)"), kAmplitude, kAmplitudeTolerance);

  // The summary's first value is the frequency, its eighth the peak-to-peak voltage.
  const std::vector<std::string> all = SplitFields(Ask(c, ":MEAS:ALL? CHAN1"), ';');
  ASSERT_EQ(all.size(), 18u);
  ASSERT_TRUE(IsMeasuredNumber(all[0])) << all[0];
  EXPECT_NEAR(std::stod(all[0]), kFrequency, kFrequencyTolerance * kFrequency);
  ASSERT_TRUE(IsMeasuredNumber(all[7])) << all[7];
  EXPECT_NEAR(std::stod(all[7]), kAmplitude, kAmplitudeTolerance);
  EXPECT_TRUE(CommandErrors(c).empty());
}

}  // namespace live_analysis_commands_test
