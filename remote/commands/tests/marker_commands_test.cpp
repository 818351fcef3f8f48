// The MARKer and HISTogram trees over test controls of their groups and markers that answer
// set readouts: the modes and their replies, positions taken over from a tracked measurement, and
// the readouts with and without a signal to put markers on.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "remote/commands/marker_link.h"
#include "remote/commands/tests/kit_commands_fixture.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace marker_commands_test {

constexpr int32_t kMarkers = 20, kHistogram = 21;

int g_updates = 0;
void CountUpdate(sControl*, uint32_t) { ++g_updates; }

struct sMarkerState {
  bool signals = true;
  sMarkerReadout readouts[3];
};
sMarkerState g_markers;

class cSetMarkers : public cMarkerCommandNeighbours {
 public:
  sMarkerReadout Readout(eMarkerReadout r) override { return g_markers.readouts[r]; }
  bool AnyMarkerCapableSignal() override { return g_markers.signals; }
};

class MarkerCommands : public kit_test::KitCommands {
 protected:
  void Declare(settings_test::Kit& kit_) override {
    std::vector<int32_t> signals(56);
    std::iota(signals.begin(), signals.end(), 0);
    kit_.OneOfN(kMarkers, 0, {0, 1, 2, 3}, 1, 1);
    kit_.OneOfN(kMarkers, 22, {0, 1, 2}, 0, 0);
    kit_.OneOfN(kMarkers, 1, {0, 1}, 0, 0);
    for (int32_t id : {2, 3}) kit_.OneOfN(kMarkers, id, signals, 0, 0);
    for (int32_t id : {4, 5, 8}) kit_.Double(kMarkers, id, -1e3, 1e3, 1e-12, 0);
    for (int32_t id : {6, 7, 9}) kit_.Float(kMarkers, id, -1e3f, 1e3f, 1e-6f, 0.25f);
    kit_.Momentary(kMarkers, 16, CountUpdate);
    kit_.OneOfN(kHistogram, 0, {0, 1}, 1, 0);
    kit_.OneOfN(kHistogram, 1, {0, 1}, 1, 1);
    kit_.OneOfN(kHistogram, 4, signals, 0, 0);
    InstallMarkerCommandNeighbours(std::make_unique<cSetMarkers>());
    g_markers = {};
    g_updates = 0;
  }
  void TearDown() override {
    InstallMarkerCommandNeighbours(nullptr);
    KitCommands::TearDown();
  }
  static int32_t Value(int32_t group, int32_t id) {
    FlushControlChanges();
    return GetControlInt(group, id);
  }
};

TEST_F(MarkerCommands, HistogramModeOffAnswersOffInEitherHeaderMode) {
  Internal(":HIST:MODE MEAS");
  EXPECT_EQ(Value(kHistogram, 0), 1);
  EXPECT_EQ(Value(kHistogram, 1), 0);
  EXPECT_EQ(Ask(":HIST:MODE?"), "MEAS");
  Internal(":HIST:MODE OFF");
  EXPECT_EQ(Value(kHistogram, 0), 0);
  EXPECT_EQ(Ask(":HIST:MODE?"), "OFF");
  EXPECT_EQ(Ask(":SYST:HEAD ON;:HIST:MODE?"), ":HIST:MODE OFF");
  Internal(":HIST:WIND:SOUR WMEM2");
  EXPECT_EQ(Value(kHistogram, 4), 41);
  EXPECT_EQ(Error(), 0);
}

TEST_F(MarkerCommands, APositionSetByHandTakesTheMarkersOffTheMeasurement) {
  SetControlIntById(kMarkers, 0, 3);
  Internal(":MARK:X1P 1E-6");
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(Value(kMarkers, 0), 1);
  EXPECT_DOUBLE_EQ(GetControlDouble(kMarkers, 4), 1e-6);
  SetControlIntById(kMarkers, 0, 2);
  Internal(":MARK:VSTO 0.5");
  EXPECT_EQ(Value(kMarkers, 0), 2);  // tracking a waveform stays
  Internal(":MARK:X2Y2 FUNC2");
  EXPECT_EQ(Value(kMarkers, 3), 49);
}

TEST_F(MarkerCommands, ModeRepliesAndTheYPositionByMode) {
  struct Case {
    int32_t mode, override;
    const char* reply;
  } cases[] = {{0, 0, "OFF"}, {1, 0, "MAN"}, {2, 0, "WAV"}, {3, 0, "MEAS"},
               {1, 1, "HIST"}, {1, 2, ""}};
  for (const Case& c : cases) {
    SetControlIntById(kMarkers, 0, c.mode);
    SetControlIntById(kMarkers, 22, c.override);
    EXPECT_EQ(Ask(":MARK:MODE?"), c.reply) << c.mode << " " << c.override;
  }
  SetControlIntById(kMarkers, 22, 0);
  SetControlIntById(kMarkers, 0, 1);
  EXPECT_NEAR(std::stod(Ask(":MARK:Y1P?")), 0.25, 1e-6);
  SetControlIntById(kMarkers, 0, 2);
  EXPECT_EQ(Ask(":MARK:Y1P?"), "9.99999E+37");  // nothing tracked
  EXPECT_EQ(g_updates, 1);
  g_markers.readouts[kReadoutMarker2] = {0, "1.0E-06", 0.5, 3, -3};
  EXPECT_EQ(Ask(":MARK:Y2P?"), "5.00E-01");
  SetControlIntById(kMarkers, 22, 1);
  EXPECT_EQ(Ask(":MARK:Y1P?"), "");
}

// The histogram mode is the override control's: HISTogram turns it on and leaves the mode
// control as it was; any other mode is stored in the mode control and ends the override.
TEST_F(MarkerCommands, TheHistogramModeIsTheOverrideAndAnotherModeEndsIt) {
  struct Case {
    const char* command;
    int32_t mode, override;
    const char* reply;
  } cases[] = {
      {":MARK:MODE MAN", 1, 0, "MAN"},   {":MARK:MODE HIST", 1, 1, "HIST"},
      {":MARK:STAT HIST", 1, 1, "HIST"}, {":MARK:MODE WAV", 2, 0, "WAV"},
      {":MARK:MODE HIST", 2, 1, "HIST"}, {":MARK:MODE OFF", 0, 0, "OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Internal(c.command);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(Value(kMarkers, 0), c.mode);
    EXPECT_EQ(Value(kMarkers, 22), c.override);
    EXPECT_EQ(Ask(":MARK?"), c.reply);
  }
  Internal(":MARK:MODE 7");
  EXPECT_NE(Error(), 0);
  EXPECT_EQ(Value(kMarkers, 0), 0);
}

TEST_F(MarkerCommands, TheCursorReadsTheReadoutsOrConflictsWithoutASignal) {
  g_markers.readouts[kReadoutDelta] = {0, "2.00E-06", 0.125, 3, -3};
  g_markers.readouts[kReadoutMarker1] = {4, "", 0, 0, 0};
  EXPECT_EQ(Ask(":MARK:CURS? DELT"), "2.00E-06,1.25E-01");
  EXPECT_EQ(Ask(":MARK:CURS? STAR"), "9.99999E+37,9.99999E+37");
  EXPECT_EQ(Error(), 0);
  g_markers.signals = false;
  g_updates = 0;
  EXPECT_EQ(Ask(":MARK:CURS? DELT"), "9.99999E+37,9.99999E+37");
  EXPECT_EQ(Error(), -221);
  EXPECT_EQ(g_updates, 0);
}

// The setup reply can be sent back as it stands: every part of it names a header of the tree,
// the measurement readout switch among them.
TEST_F(MarkerCommands, TheSetupReplyEndsWithTheReadoutSwitchAndLeavesNoError) {
  Internal(":MARK:MEAS:READ ON");
  const std::string reply = Ask(":MARK:SET?");
  EXPECT_EQ(Error(), 0) << reply;
  const std::string tail = ":MARK:MEAS:READ 1";
  ASSERT_GE(reply.size(), tail.size()) << reply;
  EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail) << reply;
}

}  // namespace marker_commands_test
