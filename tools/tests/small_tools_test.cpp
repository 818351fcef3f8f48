// slewcheck, avgcount and avgswitch: their arithmetic, and the programs against a scripted
// instrument at the GPIB address this computer's socket server stands for.
#include <gtest/gtest.h>

#include "testing/temp_root.h"
#include "tools/smalltools/averaging.h"
#include "tools/smalltools/slew_rate.h"
#include "tools/tests/tool_test_support.h"

namespace small_tools_test {
namespace {

using smalltools::sMeasReply;

// Numbers above four wrap round, so 5 gives channel 1 and 6 gives channel 2. A missing argument,
// text, zero and negative numbers all fall back to channel 1.
TEST(SlewRate, ChannelOfTheArgument) {
  const struct {
    const char* arg;
    int channel;
  } kCases[] = {{nullptr, 1}, {"0", 1}, {"-3", 1}, {"1", 1}, {"4", 4}, {"5", 1}, {"6", 2}, {"x", 1}};
  for (const auto& c : kCases) EXPECT_EQ(smalltools::ChannelOfArgument(c.arg), c.channel) << (c.arg ? c.arg : "none");
}

// A reply is a value, a comma and a result code. Code 4 stands in when either part cannot be used,
// as with "1.0", "1.0,x" or a negative code. Text after the code is ignored, and a larger code
// such as 22 is passed on as it came.
TEST(SlewRate, RepliesThatDoNotReadCleanlyCountAsNoResult) {
  const struct {
    const char* reply;
    int code;
    double value;
  } kCases[] = {
      {"5.0E-10,0", 0, 5e-10},   {"1.0E-1,1", 1, 0.1}, {"0.0E+00,0", 0, 0},
      {"0,0", 4, 0},             {"abc,0", 4, 0},      {"1.0,x", 4, 0},
      {"1.0", 4, 0},             {"9.9E37,22", 22, 0}, {"1.0,-2", 4, 0},
      {"1.0,3 extra", 3, 1.0},   {"", 4, 0},
  };
  for (const auto& c : kCases) {
    const sMeasReply r = smalltools::ParseMeasReply(c.reply);
    EXPECT_EQ(r.code, c.code) << c.reply;
    // Above code 3 the value is not compared, so the zeros in those rows are only fillers.
    if (c.code <= 3) {
      EXPECT_DOUBLE_EQ(r.value, c.value) << c.reply;
    }
  }
}

TEST(SlewRate, TheTextScalesToTheTimePrefix) {
  // The rate is (high - low) / rise: 0.8 V over 5e-10 s is 1.6e9 V/s, shown as 1.60 V/ns. Over
  // 1e-3 s it is 800 V/s, and the nonzero code 1 turns "=" into "?". The smallest case, 1e-13 A/s,
  // becomes 100 A per petasecond.
  const sMeasReply rise{5e-10, 0}, low{0.1, 0}, high{0.9, 0};
  EXPECT_EQ(smalltools::SlewText(1, rise, low, high, "VOLT"), "Slew rate (1) = 1.60 V/ns");
  EXPECT_EQ(smalltools::SlewText(2, {1e-3, 1}, low, high, "V"), "Slew rate (2) ? 800.00 V/s");
  EXPECT_EQ(smalltools::SlewText(3, {1, 0}, {0, 0}, {1e-13, 0}, "A"), "Slew rate (3) = 100.00 A/Ps");
  const std::string bad = smalltools::SlewText(1, {0, 22}, low, high, "V");
  EXPECT_EQ(bad, "Slew rate (1) cannot be calculated.\nPlease verify that the channel is\n"
                 "displayed and scaled correctly.");
  // A rise time of zero would divide by zero, so it gives the same message as a failed measurement
  // even though its code is 0.
  EXPECT_EQ(smalltools::SlewText(1, {0, 0}, low, high, "V"), bad);
}

// The steps run from off to 4, 32, 256 and off again. A count between the steps, such as 16, goes
// on to 256. The count is sent before averaging is switched on.
TEST(Averaging, StepsAndToggles) {
  using V = std::vector<std::string>;
  EXPECT_EQ(smalltools::NextAverageStep("0", ""), (V{"ACQUIRE:AVERAGE:COUNT 4", "ACQUIRE:AVERAGE ON"}));
  EXPECT_EQ(smalltools::NextAverageStep("1", "4"), (V{"ACQUIRE:AVERAGE:COUNT 32", "ACQUIRE:AVERAGE ON"}));
  EXPECT_EQ(smalltools::NextAverageStep("1", "16"), (V{"ACQUIRE:AVERAGE:COUNT 256", "ACQUIRE:AVERAGE ON"}));
  EXPECT_EQ(smalltools::NextAverageStep("1", "256"), (V{"ACQUIRE:AVERAGE OFF"}));
  EXPECT_EQ(smalltools::ToggleAverage("0"), (V{"ACQUIRE:AVERAGE ON"}));
  EXPECT_EQ(smalltools::ToggleAverage("1"), (V{"ACQUIRE:AVERAGE OFF"}));
}

class SmallTools : public vantor::testing::TempRootTest {};

TEST_F(SmallTools, SlewcheckMeasuresTheWrappedChannel) {
  // Only channel 2 has a units reply, so a program that failed to wrap argument 6 would not get
  // its answer. The values are those of the 1.60 V/ns case above.
  tool_test::cScriptedPeer peer([](const std::string& line) -> std::optional<std::string> {
    if (line == "MEASURE:RISETIME?") return std::string("5.0E-10,0\n");
    if (line == "MEASURE:VLOWER?") return std::string("1.0E-01,0\n");
    if (line == "MEASURE:VUPPER?") return std::string("9.0E-01,0\n");
    if (line == "CHAN2:UNITS?") return std::string("VOLT\n");
    return std::nullopt;
  });
  tool_test::PointSocketPortAt(peer.port());
  const tool_test::sRun run = tool_test::RunTool("slewcheck", {"6"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Measure Slew Rate\nSlew rate (2) = 1.60 V/ns"), std::string::npos) << run.output;
  // Kept in one copy, because each call of Lines() returns a new vector and the iterators below
  // must belong to the same one.
  const std::vector<std::string> lines = peer.Lines();
  ASSERT_GE(lines.size(), 6u);
  // Starts at the second line, since the first is the control-port query of the opening
  // connection. The size check above keeps the range inside the vector.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
            (std::vector<std::string>{"*CLS", "SYSTEM:HEADER OFF", "MEASURE:SOURCE CHAN2",
                                      "MEASURE:SENDVALID ON", "STOP"}));
}

TEST_F(SmallTools, AFailureShowsTheBoxAndExitsOne) {
  tool_test::cScriptedPeer peer([](const std::string& line) -> std::optional<std::string> {
    // The peer hangs up instead of answering, so the program's read finds the connection gone, and
    // the error text has to name that read.
    if (line == "ACQUIRE:AVERAGE?") return tool_test::kCloseConnection;
    return std::nullopt;
  });
  tool_test::PointSocketPortAt(peer.port());
  const tool_test::sRun run = tool_test::RunTool("avgswitch", {});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("Error executing "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(The I/O function is: \"viRead\", and the error string is: \n\"The connection for the given session has been lost.\".)"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace small_tools_test
