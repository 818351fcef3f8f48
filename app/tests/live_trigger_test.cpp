// The trigger and autoscale of the live instrument on the simulated Velmar board, in the program's
// own process: channel 1 carries its 1 kHz, 1 Vpp sine and channel 2 its 10 MHz, 0.8 Vpp square
// (the simulated world's defaults). An edge-trigger level above the sine gives records that the
// auto sweep forces and, in triggered sweep, the no-trigger notice; autoscale finds both signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_status.h"
#include "acquisition/trigger_search.h"
#include "app/app.h"
#include "core/user_messages.h"
#include "display/screen_coords.h"
#include "gui/scope_view.h"
#include "gui/waveform_wnd.h"
#include "measure/measurement_markers.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/autoscale.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/single_shot.h"
#include "settings/timebase.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "testing/sim_device_root.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_markers.h"
#include "trigger/trig_driver.h"

namespace live_trigger_test {

// Front-panel words: keys, and knob words (the knob's code and a signed four-bit step count).
constexpr uint32_t kStopKey = 49, kRunKey = 48, kAutoscaleKey = 52;
constexpr uint32_t kChannel1ScaleKnob = 128, kHorizontalScaleKnob = 208, kStepDown = 0xF;
constexpr int64_t kMicrosBetweenKnobWords = 200000;
// From the default setup (1 V/div, 100 ns/div): 200 mV/div and 200 us/div, where the records take
// the memory-controller path.
constexpr int kScaleStepsTo200mV = 2, kTimebaseStepsTo200us = 10;

// The sine's crest, and trigger levels on and above it.
constexpr double kSineCrest = 0.5;
constexpr double kLevelOnTheSine = 0.0, kLevelAboveTheSine = 0.8;
// Trigger sweep values (control 3/0).
constexpr int32_t kSweepTriggered = 0, kSweepAuto = 2;
// "Waveform data has been lost to obtain the new acquisition.": no trigger came and the records
// shown had to be given up.
constexpr int32_t kDataLostMessage = 171;

// The simulated world's default signals: channel 2's square.
constexpr double kSineVpp = 1.0, kSquareVpp = 0.8, kSquarePeriod = 100e-9;
// "No signal found" after an autoscale that found nothing.
constexpr int32_t kNothingFoundMessage = 35;

// The main waveform window (its grid and its ground strip).
constexpr int32_t kMainWindow = 0;

// Every wait has a watchdog far beyond what a loaded machine under the sanitizers needs.
constexpr auto kWatchdog = std::chrono::seconds(240);

// The trigger kinds of the passes that completed a record (none yet, real, forced), counted by an
// after-acquisition hook on the acquisition thread, before the next pass clears the kind.
std::array<std::atomic<uint64_t>, 3> g_passKinds;
int32_t CountPassKind() {
  const int32_t kind = g_pAcqStatus ? g_pAcqStatus->GetTriggerKind() : 0;
  if (kind >= 0 && kind < static_cast<int32_t>(g_passKinds.size())) ++g_passKinds[kind];
  return 0;
}

class LiveTrigger : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    vantor::testing::SimDeviceRootTest::SetUp();
    app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    view = GetScopeViewWindow();
    ASSERT_TRUE(view);
    ASSERT_TRUE(StopFromThePanel());
    for (int i = 0; i < kScaleStepsTo200mV; ++i) Word(kChannel1ScaleKnob | kStepDown);
    for (int i = 0; i < kTimebaseStepsTo200us; ++i) Word(kHorizontalScaleKnob | kStepDown);
    for (auto& k : g_passKinds) k = 0;
    kindHook = AddAcqHook(CountPassKind);
    ASSERT_TRUE(kindHook);
  }
  void TearDown() override {
    RemoveAcqHook(kindHook);
    if (app) {
      ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    vantor::testing::SimDeviceRootTest::TearDown();
  }

  // A front-panel word as the board's key queue hands it to the view.
  void Word(uint32_t w) {
    ASSERT_TRUE(ui::PostMessage(view, WM_PANEL_WORD, w, kMicrosBetweenKnobWords));
    ui::testkit::PumpUntilIdle();
  }

  // Records completed and forced on the board; passes that completed a record, triggered and
  // forced, as the acquisition saw them.
  struct sCounts {
    uint64_t completed = 0, forced = 0;
    uint64_t triggeredPasses = 0, forcedPasses = 0;
  };
  sCounts Counts() {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    return {device->Acquisition().Completed(), device->Acquisition().Forced(),
            g_passKinds[cAcqStatus::kTriggerNormal], g_passKinds[cAcqStatus::kTriggerForced]};
  }

  // Pumps the program's messages until `done` holds; false when the watchdog ran out first.
  static bool PumpUntil(const std::function<bool()>& done) {
    return ui::testkit::PumpUntil(done, kWatchdog);
  }

  // Runs until `records` more records have completed on the board, then stops; the counts from
  // the Run key to the last of them.
  bool RunRecords(uint64_t records, sCounts* made) {
    const sCounts before = Counts();
    if (!device->InjectKey(kRunKey)) return false;
    const bool done = PumpUntil([&] { return Counts().completed >= before.completed + records; });
    const sCounts after = Counts();
    made->completed = after.completed - before.completed;
    made->forced = after.forced - before.forced;
    made->triggeredPasses = after.triggeredPasses - before.triggeredPasses;
    made->forcedPasses = after.forcedPasses - before.forcedPasses;
    if (!device->InjectKey(kStopKey)) return false;
    ui::testkit::PumpUntilIdle();
    return done;
  }

  static bool NoticeShown(int32_t n) {
    const std::vector<int32_t> shown = ActiveUserMessages();
    return std::find(shown.begin(), shown.end(), n) != shown.end();
  }

  // Channel 1's edge trigger at `level` in the given sweep, committed as a user's change is
  // (a running acquisition goes on with it).
  static void SetTrigger(double level, int32_t sweep) {
    SetControlNumber(ChannelGroup(0), kChLevel, level);
    SetControlNumber(kGroupTrigger, kTrigSweep, sweep);
    CommitSettingChange(0);
  }

  std::unique_ptr<CScopeApp> app;
  HWND view = nullptr;
  void* kindHook = nullptr;
};

// In auto sweep the records keep coming whatever the level: a level on the sine triggers every
// record, a level above it triggers none, and the software timer forces each of them.
TEST_F(LiveTrigger, AutoSweepForcesTheRecordsOnlyWhileTheLevelIsAboveTheSignal) {
  constexpr uint64_t kRecords = 3;
  struct sCase {
    double level;
    bool forced;
  };
  for (const sCase& c : {sCase{kLevelOnTheSine, false}, sCase{kLevelAboveTheSine, true}}) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " V");
    SetTrigger(c.level, kSweepAuto);
    ASSERT_NEAR(GetControlDouble(ChannelGroup(0), kChLevel), c.level, 1e-3);
    sCounts made;
    ASSERT_TRUE(RunRecords(kRecords, &made));
    ASSERT_GE(made.completed, kRecords);
    // The passes that handed on a record saw the same kind (a record may complete on the board
    // just before the stop, without its pass).
    if (c.forced) {
      EXPECT_EQ(made.forced, made.completed) << "every record forced";
      EXPECT_GT(made.forcedPasses, 0u);
      EXPECT_EQ(made.triggeredPasses, 0u);
    } else {
      EXPECT_EQ(made.forced, 0u) << "the sine triggered every record";
      EXPECT_GT(made.triggeredPasses, 0u);
      EXPECT_EQ(made.forcedPasses, 0u);
    }
  }
}

// Records forced in auto sweep are on the screen. In triggered sweep no trigger comes: no record
// completes, and the first-trigger search gives its no-trigger notice once its time-out has run
// out, then goes on waiting. The records on the screen fit the channels' settings, so nothing is
// given up: channel 1 keeps its last record and "Waveform data has been lost" (171) is not shown.
// With the level back on the sine the records come again, each triggered.
TEST_F(LiveTrigger, TriggeredSweepWithTheLevelAboveTheSignalWaitsForATrigger) {
  ASSERT_GT(kLevelAboveTheSine, kSineCrest);
  SetTrigger(kLevelAboveTheSine, kSweepAuto);
  const sCounts before = Counts();
  ASSERT_TRUE(device->InjectKey(kRunKey));
  ASSERT_TRUE(PumpUntil([&] { return Counts().forced >= before.forced + 2; }));
  cScopeSignal* channel1 = g_pSignalMgr->Signal(0);
  ASSERT_TRUE(channel1);

  SetTrigger(kLevelAboveTheSine, kSweepTriggered);
  const sCounts triggered = Counts();
  ASSERT_TRUE(PumpUntil([] { return IsNoTriggerNoticeGiven(); }));
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(Counts().completed, triggered.completed) << "a record completed without a trigger";
  EXPECT_EQ(Counts().forcedPasses, triggered.forcedPasses);
  EXPECT_GT(channel1->GetAcquisitionCount(), 0) << "the record on the screen was given up";
  EXPECT_FALSE(NoticeShown(kDataLostMessage));

  SetTrigger(kLevelOnTheSine, kSweepTriggered);
  const sCounts again = Counts();
  ASSERT_TRUE(PumpUntil([&] { return Counts().triggeredPasses >= again.triggeredPasses + 2; }));
  EXPECT_EQ(Counts().forced, again.forced);
  EXPECT_EQ(Counts().forcedPasses, again.forcedPasses);
  ASSERT_TRUE(device->InjectKey(kStopKey));
  ui::testkit::PumpUntilIdle();
}

// Autoscale's level probe: one record with the level at the probe, forced after 20 ms. A level the
// sine crosses triggers the record, whatever the slope; a level outside the sine leaves the record
// forced and the trigger comparator answers on which side of the level the sine lies: set (-1)
// when it lies past the level in the direction of the edge, +1 when not.
TEST_F(LiveTrigger, TheLevelProbeTriggersInsideTheSignalAndReadsTheComparatorOutside) {
  constexpr int32_t kFalling = 0, kRising = 1;
  constexpr double kAutoTriggerAfter = 0.02;
  struct sCase {
    double level;
    int32_t slope;
    int32_t status;
  };
  const sCase cases[] = {{kLevelOnTheSine, kRising, TRIG_STATUS_TRIGGERED},
                         {kLevelOnTheSine, kFalling, TRIG_STATUS_TRIGGERED},
                         {kLevelAboveTheSine, kRising, TRIG_STATUS_LEVEL_GT},
                         {kLevelAboveTheSine, kFalling, TRIG_STATUS_LEVEL_LT},
                         {-kLevelAboveTheSine, kRising, TRIG_STATUS_LEVEL_LT},
                         {-kLevelAboveTheSine, kFalling, TRIG_STATUS_LEVEL_GT}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " V, slope " << c.slope);
    SetEdgeTrigger(0, c.slope, c.level);
    AutoscaleUpdate();
    SetAutoTriggerOverride(2, kAutoTriggerAfter);
    EXPECT_EQ(ProbeTriggerComparator(0, 1), c.status);
  }
}

// The signal fills between 3 and 8 of the 8 divisions at the channel's scale and lies wholly on
// the screen (autoscale stacks the channels it found, each in its own part of the screen).
void ExpectScaleFits(int32_t channel, double vpp) {
  SCOPED_TRACE(testing::Message() << "channel " << channel + 1);
  EXPECT_EQ(GetControlInt(ChannelGroup(channel), kChDisplay), 1) << "shown";
  const double scale = GetControlDouble(ChannelGroup(channel), kChScale);
  ASSERT_GT(scale, 0);
  EXPECT_LE(vpp / scale, 8.0) << "scale " << scale;
  EXPECT_GE(vpp / scale, 3.0) << "scale " << scale;
  const double offset = GetControlDouble(ChannelGroup(channel), kChOffset);
  EXPECT_LE(std::fabs(offset) + vpp / 2, 4 * scale) << "offset " << offset;
}

// Autoscale from the front panel's key finds channel 1's 1 kHz sine and channel 2's 10 MHz square
// and shows both: each channel's scale fits its signal, and the timebase shows at least one and a
// half periods of channel 2, the highest channel with a signal, on which it triggers.
TEST_F(LiveTrigger, AutoscaleFindsTheSineAndTheSquareAndShowsBoth) {
  // Autoscale starts at the shortest horizontal range, where its level search needs records that
  // tell a trigger from a forced record: with the level above the sine none may trigger.
  SetTimebaseState(1, 10 * GetContinuousMin(FindControl(kGroupTimebase, kTbScale)), 0);
  SetEdgeTrigger(0, 1, kLevelAboveTheSine);
  AutoscaleUpdate();
  SetAutoTriggerOverride(2, 0.02);
  ASSERT_NE(ProbeTriggerComparator(0, 1), TRIG_STATUS_TRIGGERED)
      << "a record at the shortest horizontal range reports a trigger with the level above the "
         "signal";

  Word(kAutoscaleKey);
  ui::testkit::PumpUntilIdle();
  const std::vector<int32_t> shown = ActiveUserMessages();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kNothingFoundMessage), 0);
  ExpectScaleFits(0, kSineVpp);
  ExpectScaleFits(1, kSquareVpp);
  const double screen = 10 * GetControlDouble(kGroupTimebase, kTbScale);
  EXPECT_GE(screen, 1.5 * kSquarePeriod);
  EXPECT_LE(screen, 10 * kSquarePeriod);
  EXPECT_EQ(GetControlInt(kGroupTrigger, kTrigEdgeSource), 1) << "triggered on channel 2";
  // Channels 3 and 4 carry 0 V: each pass narrows the range about the level, and the channel is
  // given up once the range can narrow no more, long before the passes run out.
  for (int32_t n : {2, 3}) {
    EXPECT_EQ(LastAutoscaleWork().ch[n].result, kAsNoSignal) << "channel " << n + 1;
    EXPECT_LT(LastAutoscaleWork().ch[n].attempts, kAutoscaleMaxPasses / 2) << "channel " << n + 1;
  }
}

// The trigger's front-panel keys on the live instrument: the mode key steps edge, glitch and
// advanced and the sweep key auto, triggered and single, each lighting its lamp on the board.
TEST_F(LiveTrigger, TheModeAndSweepKeysLightTheirLamps) {
  constexpr uint32_t kModeKey = 41, kSweepKey = 44;
  SetControlNumber(kGroupTrigger, kTrigMode, 0);
  SetControlNumber(kGroupTrigger, kTrigSweep, kSweepAuto);
  CommitSettingChange(0);
  struct sStep {
    int32_t value;
    int32_t lamp;
  };
  // The mode lamps: advanced 28, glitch 29, edge 30.
  for (const sStep& s : {sStep{1, 29}, sStep{2, 28}, sStep{0, 30}}) {
    Word(kModeKey);
    ASSERT_TRUE(PumpUntil([&] { return GetControlInt(kGroupTrigger, kTrigMode) == s.value; }));
    for (int32_t lamp : {28, 29, 30}) EXPECT_EQ(device->LedLit(lamp), lamp == s.lamp) << lamp;
  }
  // The sweep lamps: single 0, triggered 1, auto 2.
  for (const sStep& s : {sStep{kSweepTriggered, 1}, sStep{1, 0}, sStep{kSweepAuto, 2}}) {
    Word(kSweepKey);
    ASSERT_TRUE(PumpUntil([&] { return GetControlInt(kGroupTrigger, kTrigSweep) == s.value; }));
    for (int32_t lamp : {0, 1, 2}) EXPECT_EQ(device->LedLit(lamp), lamp == s.lamp) << lamp;
  }
}

// The level knob turns the level of the trigger's source: channel 1's first level in edge mode,
// the external input's level once that is the source.
TEST_F(LiveTrigger, TheLevelKnobTurnsTheSourcesLevel) {
  constexpr uint32_t kLevelKnob = 224, kSevenRight = 7;
  SetControlNumber(kGroupTrigger, kTrigMode, 1);
  SetControlNumber(kGroupTrigger, kTrigEdgeSource, 0);
  CommitSettingChange(0);
  SetControlNumber(kGroupTrigger, kTrigMode, 0);
  CommitSettingChange(0);
  const double level = GetControlDouble(ChannelGroup(0), kChLevel);
  Word(kLevelKnob | kSevenRight);
  EXPECT_GT(GetControlDouble(ChannelGroup(0), kChLevel), level);

  SetControlNumber(kGroupTrigger, kTrigEdgeSource, 36);
  CommitSettingChange(0);
  const double channelLevel = GetControlDouble(ChannelGroup(0), kChLevel);
  ASSERT_EQ(GetControlInt(kGroupTrigger, kTrigEdgeSource), 36);
  ASSERT_EQ(GetControlInt(kGroupTrigger, kTrigKnobLevel), 12);
  const double external = GetControlDouble(kGroupTrigger, kTrigExtLevel);
  Word(kLevelKnob | kSevenRight);
  EXPECT_GT(GetControlDouble(kGroupTrigger, kTrigExtLevel), external);
  EXPECT_EQ(GetControlDouble(ChannelGroup(0), kChLevel), channelLevel);
}

// A level turn shows channel 1's level line and its glyph in the main window's ground strip at the
// line's row; five seconds after the last turn the marker timer's expiry presses the level-markers
// key, which takes the line and its glyph away.
TEST_F(LiveTrigger, TheLevelLineGoesFiveSecondsAfterTheLastTurn) {
  constexpr uint32_t kLevelKnob = 224, kOneRight = 1;
  SetControlNumber(kGroupTrigger, kTrigMode, 1);
  CommitSettingChange(0);
  SetControlNumber(kGroupTrigger, kTrigMode, 0);
  SetControlNumber(kGroupTrigger, kTrigEdgeSource, 0);
  SetControlNumber(kGroupTrigger, kTrigEdgeCoupling, 0);
  CommitSettingChange(0);
  // Taken before the turn: the marker timer starts inside it, so a loaded machine that returns
  // late from the turn must not shorten the measured wait.
  const auto turned = std::chrono::steady_clock::now();
  Word(kLevelKnob | kOneRight);
  ASSERT_TRUE(IsTrigMarkerOn(0)) << "the line of channel 1's first level";
  // Slot 0 of the strip: channel 1's first level, in the main window (rows from its grid's top).
  const auto glyph = [] { return g_pWaveformWnd->EdgeIndicator(0, kMainWindow); };
  ASSERT_NE(g_pWaveformWnd, nullptr);
  const double level = GetControlDouble(ChannelGroup(0), kChLevel);
  const int32_t row = LevelMarkerRow(0, kMainWindow, level) - ActiveGrid(kMainWindow).top;
  EXPECT_TRUE(PumpUntil([&] { return glyph().shown && glyph().y == row; }))
      << "glyph " << glyph().shown << " at " << glyph().y << ", the line at " << row;
  ASSERT_TRUE(PumpUntil([] { return !IsTrigMarkerOn(0); }));
  EXPECT_GE(std::chrono::steady_clock::now() - turned,
            std::chrono::milliseconds(kTrigMarkerTimeoutMs) - std::chrono::milliseconds(100));
  EXPECT_TRUE(PumpUntil([&] { return !glyph().shown; })) << "the glyph stays";
}

}  // namespace live_trigger_test
