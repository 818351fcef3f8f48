// The trigger's records of a channel's level: only the record of the mode that has the channel as
// its source takes the level the channel settings hand over.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "trigger/model/tests/model_fixture.h"
#include "trigger/model/trig_common.h"
#include "trigger/model/trig_level_records.h"
#include "trigger/model/trig_pattern.h"

using namespace trigger_model_test;

namespace level_records_test {

// The trigger setting written straight into its cell, without the notifies that would move
// other settings: the records read the settings as they stand.
void Poke(int32_t id, int32_t value) { *TrigControl(id)->value->oneofn.current = value; }

// Each test starts on model kVelmar with freshly reset records. The cases then poke the mode and
// source cells, call RecordChannelTriggerLevel once and look at all three records, so a level
// landing in the wrong one is noticed too.
class TrigLevelRecords : public TriggerModel {
 protected:
  // Start comes first because it builds the database whose controls Poke writes through.
  void SetUp() override {
    Start(kVelmar);
    ResetTrigLevelRecords();
  }
};

TEST_F(TrigLevelRecords, OnlyTheRecordOfTheModeUsingTheChannelTakesItsLevel) {
  using namespace trig_detail;
  // A refused NaN shows in the source staying -1; the level itself is compared just for a taken
  // record, so NaN is not compared with anything.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  enum Taken { kNone, kEdgeTaken, kWindowTaken, kClockTaken };
  struct Case {
    const char* what;
    int32_t mode, subMode, source, polarity, clockCode;
    int32_t channel, slope;
    float level;
    Taken taken;
    // Read for clock cases alone. The clock's slope follows the pattern code and not the slope
    // passed in: rising with slope 0 is recorded as 1, falling with slope 1 as 0, either as 2.
    int32_t recordSlope;
    // With polarity 1 the upper limit is the level and the lower its negation, so -0.4 gives -0.4
    // and 0.4; polarity 0 swaps the two.
    float upper, lower;
  } cases[] = {
      {"edge on the channel", kEdge, 0, 1, 0, 0, 1, 0, 0.3f, kEdgeTaken, 0, 0, 0},
      {"edge on another channel", kEdge, 0, 2, 0, 0, 1, 0, 0.3f, kNone, 0, 0, 0},
      {"edge, a level that is no number", kEdge, 0, 1, 0, 0, 1, 1, kNaN, kNone, 0, 0, 0},
      {"edge, not a channel", kEdge, 0, 1, 0, 0, 36, 1, 0.3f, kNone, 0, 0, 0},
      {"serial, polarity 1", kAdvanced, kSerial, 1, 1, 0, 1, 1, -0.4f, kWindowTaken, 0, -0.4f,
       0.4f},
      {"serial, polarity 0", kAdvanced, kSerial, 1, 0, 0, 1, 1, -0.4f, kWindowTaken, 0, 0.4f,
       -0.4f},
      {"serial on another channel", kAdvanced, kSerial, 3, 1, 0, 1, 1, 0.2f, kNone, 0, 0, 0},
      {"state clock rising", kAdvanced, kState, 1, 0, kPatternRising, 1, 0, 0.7f, kClockTaken,
       1, 0, 0},
      {"state clock falling", kAdvanced, kState, 1, 0, kPatternFalling, 1, 1, 0.7f, kClockTaken,
       0, 0, 0},
      {"state clock either", kAdvanced, kState, 1, 0, kPatternEither, 1, 1, 0.7f, kClockTaken, 2,
       0, 0},
      {"state clock on a level code", kAdvanced, kState, 1, 0, kPatternHigh, 1, 1, 0.7f, kNone, 0,
       0, 0},
      {"glitch", kGlitch, 0, 1, 0, 0, 1, 1, 0.7f, kNone, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Without this a record taken in the previous case would still be there and break the kNone
    // rows.
    ResetTrigLevelRecords();
    Poke(kTrigMode, c.mode);
    Poke(kTrigAdvMode, c.subMode);
    // The edge, serial and clock cells get the same source, so the mode and sub-mode alone decide
    // which record may take the level.
    Poke(kTrigEdgeSource, c.source);
    Poke(kTrigSerialSource, c.source);
    Poke(kTrigClockSource, c.source);
    Poke(kTrigSerialPolarity, c.polarity);
    // Each source has its own pattern cell, counted from kTrigFirstPattern; the state clock finds
    // its edge code there.
    Poke(kTrigFirstPattern + c.source, c.clockCode);
    RecordChannelTriggerLevel(c.channel, c.slope, c.level);
    const sTrigEdgeRecord& edge = TrigEdgeRecord();
    const sTrigEdgeRecord& clock = TrigStateClockRecord();
    const sTrigWindowLimits& window = TrigSerialWindowLimits();
    // A source of -1 marks a record that has taken nothing since the reset.
    EXPECT_EQ(edge.source, c.taken == kEdgeTaken ? c.channel : -1) << c.what;
    EXPECT_EQ(clock.source, c.taken == kClockTaken ? c.channel : -1) << c.what;
    if (c.taken == kEdgeTaken) {
      EXPECT_EQ(edge.slope, c.slope) << c.what;
      EXPECT_FLOAT_EQ(edge.level, c.level) << c.what;
    }
    if (c.taken == kClockTaken) {
      EXPECT_EQ(clock.slope, c.recordSlope) << c.what;
      EXPECT_FLOAT_EQ(clock.level, c.level) << c.what;
    }
    // The window limits are checked without a source, so zeros stand for "not taken" and the
    // serial rows need a level other than 0.
    EXPECT_FLOAT_EQ(window.upper, c.taken == kWindowTaken ? c.upper : 0.0f) << c.what;
    EXPECT_FLOAT_EQ(window.lower, c.taken == kWindowTaken ? c.lower : 0.0f) << c.what;
  }
}

}  // namespace level_records_test
