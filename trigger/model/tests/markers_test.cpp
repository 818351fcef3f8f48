// Level markers, the level knob, the trigger LEDs and the level-control names, over a marker
// contract that records what the trigger model draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/acq_control_record.h"
#include "core/key_bindings.h"
#include "settings/channel_groups.h"
#include "settings/control_script.h"
#include "settings/display_switches.h"
#include "trigger/model/tests/model_fixture.h"
#include "trigger/model/trig_services.h"

using namespace trigger_model_test;

namespace {

// One logged marker call. The meaning of extra depends on op: for "place" it is 1 for a first
// level and 0 for a second, for "handle" it is the handle id while source holds the channel.
struct Drawn {
  std::string op;
  int32_t slot, source, extra;
  float level;
};

// The installed recorder is owned by the model, so it logs into a vector and a counter that belong
// to the fixture, where the tests can read them after handing the recorder over.
class RecordingMarkers : public cTrigMarkerNeighbours {
 public:
  // Not owned: the fixture's members must outlive the recorder, which is why the base TearDown
  // installs null before they are destroyed.
  std::vector<Drawn>* drawn;
  int32_t* timers;
  RecordingMarkers(std::vector<Drawn>* d, int32_t* t) : drawn(d), timers(t) {}
  void PlaceTriggerMarker(int32_t slot, int32_t source, bool first, float level) override {
    drawn->push_back({"place", slot, source, first ? 1 : 0, level});
  }
  void EraseTriggerMarker(int32_t slot) override { drawn->push_back({"erase", slot, 0, 0, 0}); }
  void RegisterMarkerHandle(int32_t slot, int32_t id, int32_t channel, int32_t) override {
    drawn->push_back({"handle", slot, channel, id, 0});
  }
  void StartMarkerTimer(uint32_t ms) override {
    // Every start has to ask for the same 5000 ms, whichever path led to it.
    EXPECT_EQ(ms, 5000u);
    ++*timers;
    // The flag lets the model see its own start through IsMarkerTimerRunning, while the counter
    // tells a restart from a timer left running.
    timerRunning = true;
  }
  // Kept apart from the drawn log, so a test can tell lines moved to their levels from markers
  // placed anew.
  void SetTriggerLevelMarker(int32_t slot, int32_t source, float level) override {
    levelsSet.push_back({"level", slot, source, 0, level});
  }
  void KillMarkerTimer() override { timerRunning = false; }
  bool IsMarkerTimerRunning() override { return timerRunning; }
  // Shared by the fixture: the timer window's one timer.
  static inline bool timerRunning = false;
  // The level lines placed at their levels.
  static inline std::vector<Drawn> levelsSet;
};

class TriggerMarkers : public TriggerModel {
 protected:
  void StartWith(int32_t model) {
    // Installed before Start, so that anything drawn during start-up already reaches the recorder.
    InstallTrigMarkerNeighbours(std::make_unique<RecordingMarkers>(&drawn_, &timers_));
    Start(model);
    g_DisplayedChannels = sSignalSet(36, 0, 3);
    // Models without four channels get the analog inputs 0 and 1 only.
    g_ModelAnalogInputs = sSignalSet(4, 0, g_InstrumentInfo.IsFourChannel() ? 3 : 1);
    // Called for its effect: the first call opens the recording LED device, and later ones find it
    // in place.
    Panel();
  }
  void TearDown() override {
    // The roll mode word is not part of the fixture, so a test that set it would otherwise pass
    // roll mode on to the next one.
    DisplaySwitchWords(0)[kCfgRollMode] = 0;
    TriggerModel::TearDown();
  }
  // The slots come out in ascending order, which the comparisons with literal lists rely on.
  static std::vector<int32_t> OnSlots() {
    std::vector<int32_t> on;
    for (int32_t s = 0; s < kTrigMarkerSlots; ++s)
      if (IsTrigMarkerOn(s)) on.push_back(s);
    return on;
  }
  // Looked up on each call, because the binding changes with the trigger source; a null control
  // means the knob has nothing to turn.
  static sControl* Knob() { return GetKeyBinding(kTrigLevelKnobKey).control; }
  static std::string Name(sControl* c) { return c && c->name ? *c->name : ""; }
  // The mode is set first, then the allowed set is widened by hand to the sub-modes 0 to 5, so
  // that the last Set is not refused for a sub-mode the model does not offer.
  void Advanced(int32_t sub) {
    Set(kTrigMode, 2);
    *TrigControl(kTrigAdvMode)->value->oneofn.allowed = sSignalSet(6, 0, 5);
    Set(kTrigAdvMode, sub);
  }
  std::vector<Drawn> drawn_;
  int32_t timers_ = 0;
};

TEST_F(TriggerMarkers, AcCouplingShowsNoLevelMarker) {
  StartWith(kVelmar);
  // 0.25 is exact in float as well as double, which allows the plain == on the logged level
  // further down.
  SetControlNumber(ChannelGroup(1), kChLevel, 0.25);
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 1);
  Set(kTrigEdgeCoupling, 1);  // AC
  EXPECT_TRUE(OnSlots().empty());
  // Emptied here so that the "place" entry searched for below can come only from the change to DC.
  drawn_.clear();
  Set(kTrigEdgeCoupling, 0);  // DC
  // One level lights two slots: slot 1 for channel index 1 and slot 9, eight above it.
  EXPECT_EQ(OnSlots(), (std::vector<int32_t>{1, 9}));
  EXPECT_FLOAT_EQ(GetTrigMarkerSlot(1)->level, 0.25f);
  EXPECT_TRUE(GetTrigMarkerSlot(1)->firstLevel);
  bool placed = false;
  for (const Drawn& d : drawn_)
    if (d.op == "place" && d.slot == 1 && d.source == 1 && d.level == 0.25f) placed = true;
  EXPECT_TRUE(placed);
  EXPECT_EQ(Knob(), FindControl(ChannelGroup(1), kChLevel));
  EXPECT_EQ(TrigInt(kTrigKnobLevel), 1);
}

// At a new grid layout the shown level lines are placed again at their levels, and nothing else
// happens: no analysis is asked for (group 43 stays clean) and the markers' timer runs on as it
// did. Hidden lines stay hidden.
TEST_F(TriggerMarkers, ANewLayoutPlacesTheShownLinesAgainAndAsksForNothingElse) {
  StartWith(kVelmar);
  SetControlNumber(ChannelGroup(1), kChLevel, 0.25);
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 1);
  Set(kTrigEdgeCoupling, 0);
  ASSERT_EQ(OnSlots(), (std::vector<int32_t>{1, 9}));
  // Clears what the settings above left dirty. If group 43 were dirty already, the checks in the
  // loop could not tell whether the move had asked for an analysis.
  UpdateControls(0, 44);
  ASSERT_FALSE(GetDirtyGroups().Contains(43));
  // Both timer states are needed: a move that killed the timer would show in the first pass, one
  // that started it in the second.
  for (const bool running : {true, false}) {
    // The list is static and outlives the recorder, so it may hold entries from earlier tests.
    RecordingMarkers::levelsSet.clear();
    timers_ = 0;
    RecordingMarkers::timerRunning = running;
    MoveShownTrigMarkers();
    std::vector<int32_t> placed;
    for (const Drawn& d : RecordingMarkers::levelsSet) {
      EXPECT_EQ(d.source, 1) << d.slot;
      EXPECT_FLOAT_EQ(d.level, 0.25f) << d.slot;
      placed.push_back(d.slot);
    }
    // Both slots of the level are moved, once each and in slot order.
    EXPECT_EQ(placed, (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(timers_, 0);
    EXPECT_EQ(RecordingMarkers::timerRunning, running);
    EXPECT_FALSE(GetDirtyGroups().Contains(43));
  }
  // AC coupling hides them: nothing is placed.
  Set(kTrigEdgeCoupling, 1);
  RecordingMarkers::levelsSet.clear();
  MoveShownTrigMarkers();
  EXPECT_TRUE(RecordingMarkers::levelsSet.empty());
}

// A level the current mode shows can be dragged: the markers stay while the drag lasts and go
// after their time once it ends; a running timer is left as it runs.
TEST_F(TriggerMarkers, OnlyAShownLevelIsDraggedAndItsMarkersGoAfterTheDrag) {
  StartWith(kVelmar);
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 1);
  Set(kTrigEdgeCoupling, 0);
  ASSERT_EQ(OnSlots(), (std::vector<int32_t>{1, 9}));
  struct Case {
    // The value BeginTriggerLevelDrag should return: 1 when the drag starts, 0 when it is refused.
    int32_t level, begun;
  };
  // Channel 2's first level only: not its second (5), another channel's, or no level at all.
  const Case cases[] = {{1, 1}, {5, 0}, {0, 0}, {3, 0}, {8, 0}, {-1, 0}, {12, 0}};
  // Index 5 is 1 + 4, the second level of the same channel, which an edge trigger does not show;
  // -1 and 12 belong to no channel level.
  for (const Case& c : cases) EXPECT_EQ(BeginTriggerLevelDrag(c.level), c.begun) << c.level;
  // Set by hand so that the drag has a running timer to stop.
  RecordingMarkers::timerRunning = true;
  ASSERT_EQ(BeginTriggerLevelDrag(1), 1);
  EXPECT_FALSE(RecordingMarkers::timerRunning);
  // The count is compared with its value here, since the settings above may have started the timer
  // as well.
  const int32_t started = timers_;
  EndTriggerLevelDrag();
  EXPECT_EQ(timers_, started + 1);
  EXPECT_TRUE(RecordingMarkers::timerRunning);
  // The timer already runs from the first end, so a second one must not restart it and lengthen
  // the markers' time.
  EndTriggerLevelDrag();
  EXPECT_EQ(timers_, started + 1);
  // In roll mode the markers keep no timer.
  RecordingMarkers::timerRunning = false;
  // The timer was just marked as stopped, so roll mode is the one thing left that can keep the
  // next end from starting it.
  DisplaySwitchWords(0)[kCfgRollMode] = 1;
  EndTriggerLevelDrag();
  EXPECT_EQ(timers_, started + 1);
}

// The cases run in sequence: the external input has its own level control, source 37 leaves the
// knob unbound, and going on to channel index 2 shows that the knob recovers from having no
// control.
TEST_F(TriggerMarkers, TheKnobFollowsSourcesWithoutALevel) {
  StartWith(kKandorFourChannel);
  Set(kTrigMode, 0);
  struct Case {
    // The index is the value of kTrigKnobLevel: a channel's own number for its first level, 12 for
    // source 36 and 13 for source 37.
    int32_t source, index;
    sControl* knob;
  };
  const Case cases[] = {{36, 12, TrigControl(kTrigExtLevel)},
                        {37, 13, nullptr},
                        {2, 2, FindControl(ChannelGroup(2), kChLevel)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Set(kTrigEdgeSource, c.source);
    EXPECT_EQ(TrigInt(kTrigKnobLevel), c.index);
    EXPECT_EQ(Knob(), c.knob);
  }
}

TEST_F(TriggerMarkers, TheKnobStepsTheExternalLevel) {
  StartWith(kKandorFourChannel);
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 36);
  ASSERT_EQ(Knob(), TrigControl(kTrigExtLevel));
  const double before = TrigDouble(kTrigExtLevel);
  sControlRequest step{};
  // With kReqStep the number counts steps instead of giving a value: 3 steps raise the level by
  // 0.003, so one step is 0.001.
  step.value.i = 3;
  step.flags = kReqStep;
  // The request goes straight to SetControl because the Set helper writes values, not steps; the
  // update pass then has to be run by hand.
  SetControl(Knob(), &step);
  UpdateControls(0, 44);
  EXPECT_NEAR(TrigDouble(kTrigExtLevel), before + 0.003, 1e-6);
}

TEST_F(TriggerMarkers, RuntOnChannelTwoUsesBothThresholds) {
  StartWith(kVelmar);
  Advanced(3);
  // The runt type 0 is refused when set in the ordinary way, so an allowed type is chosen first
  // and the cell is overwritten afterwards.
  Set(kTrigViolType, 2);
  *TrigControl(kTrigViolType)->value->oneofn.current = 0;  // runt: set, never chosen
  Set(kTrigViolSource, 1);
  // Writing the cell sends no notify, so the markers are rebuilt explicitly for the runt type.
  RebuildTrigMarkers();
  // Slot 5 is 1 + 4, the second threshold of channel index 1; 9 and 13 are the same two slots plus
  // 8 and carry the handle ids 12 and 13.
  EXPECT_EQ(OnSlots(), (std::vector<int32_t>{1, 5, 9, 13}));
  EXPECT_TRUE(GetTrigMarkerSlot(1)->firstLevel);
  EXPECT_FALSE(GetTrigMarkerSlot(5)->firstLevel);
  EXPECT_EQ(GetTrigMarkerSlot(9)->handleId, 12);
  EXPECT_EQ(GetTrigMarkerSlot(13)->handleId, 13);
  // The names of the two-level trigger.
  AssignTrigLevelNames();
  EXPECT_EQ(Name(FindControl(ChannelGroup(1), kChLevel)), "high threshold");
  EXPECT_EQ(Name(FindControl(ChannelGroup(1), kChSupplLevel)), "low threshold");
  // A channel that is not the source keeps the ordinary name, so the renaming must not spread to
  // all channels.
  EXPECT_EQ(Name(FindControl(ChannelGroup(0), kChLevel)), "trigger level");
  EXPECT_EQ(Name(TrigControl(kTrigSetupTime)), "> time");
}

TEST_F(TriggerMarkers, TimeNamesByMode) {
  StartWith(kVelmar);
  struct Case {
    int32_t mode, type;
    int32_t id;
    const char* name;
  };
  // The first row is glitch mode with advanced sub-mode 3 and type 0 still in the cells: "< width"
  // shows that the mode is looked at before the type.
  const Case cases[] = {{1, 0, kTrigWidth, "< width"},         {2, 1, kTrigSetupTime, "setup time"},
                        {2, 1, kTrigHoldTime, "hold time"},    {2, 2, kTrigSetupTime, "time"},
                        {2, 3, kTrigWidth, "width"},           {2, 0, kTrigHoldTime, "> time"}};
  // The cells are written directly, since type 0 cannot be set, and AssignTrigLevelNames is then
  // called by hand. No restart lies between the rows, so each must replace names left by the one
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *TrigControl(kTrigMode)->value->oneofn.current = c.mode;
    *TrigControl(kTrigAdvMode)->value->oneofn.current = 3;
    *TrigControl(kTrigViolType)->value->oneofn.current = c.type;
    AssignTrigLevelNames();
    EXPECT_EQ(Name(TrigControl(c.id)), c.name);
  }
}

TEST_F(TriggerMarkers, SourceLedsByModel) {
  struct Case {
    int32_t model, source, led;
  };
  // The lamps depend on the model: source 0 lights bit 33 with two channels but bit 31 with four.
  const Case cases[] = {{kKandorTwoChannel, 0, 33}, {kKandorTwoChannel, 1, 34},
                        {kKandorFourChannel, 0, 31}, {kKandorFourChannel, 3, 34},
                        {kKandorFourChannel, 36, 35}, {kKandorFourChannel, 37, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model << "/" << c.source);
    // The panel is kept across these restarts, so lamp 33 from the first case has to be dark once
    // the second has lit 34.
    StartWith(c.model);
    ShowSourceLeds(c.source);
    EXPECT_TRUE(Panel().On(c.led));
    for (int32_t l = 33; l <= 36; ++l)
      if (l != c.led) {
        EXPECT_FALSE(Panel().On(l)) << l;
      }
  }
}

TEST_F(TriggerMarkers, ModeAndSweepLeds) {
  StartWith(kKandorFourChannel);
  // Passing through mode 2 makes the next line a real change of mode, whatever mode the defaults
  // gave.
  Set(kTrigMode, 2);
  Set(kTrigMode, 0);
  EXPECT_TRUE(Panel().On(30));
  EXPECT_FALSE(Panel().On(29));
  struct Case {
    int32_t polarity, lit, dark;
  };
  for (const Case& c : {Case{1, 38, 37}, Case{0, 37, 38}}) {
    // Polarity is set while still in edge mode, so its lamp has to be switched on entry to glitch
    // mode; the return to mode 0 below lets the second pass enter again.
    Set(kTrigGlitchPolarity, c.polarity);
    Set(kTrigMode, 1);
    EXPECT_TRUE(Panel().On(29));
    EXPECT_FALSE(Panel().On(30));
    EXPECT_TRUE(Panel().On(c.lit));
    EXPECT_FALSE(Panel().On(c.dark));
    Set(kTrigMode, 0);
  }
  // Lit by hand so that finding them dark afterwards proves that entering mode 2 switched them
  // off.
  for (int32_t l : {3, 4, 5, 6, 37, 38}) Panel().lit.insert(l);
  Set(kTrigMode, 2);
  EXPECT_TRUE(Panel().On(28));
  for (int32_t l : {29, 30, 37, 38, 6, 4, 5, 3}) EXPECT_FALSE(Panel().On(l)) << l;

  struct Sweep {
    int32_t sweep, led;
  };
  for (const Sweep& s : {Sweep{2, 2}, Sweep{0, 1}, Sweep{1, 0}}) {
    Set(kTrigSweep, s.sweep);
    // Exactly one of the three sweep lamps may be lit: sweep 2 lights bit 2, sweep 0 bit 1 and
    // sweep 1 bit 0.
    for (int32_t l = 0; l <= 2; ++l) EXPECT_EQ(Panel().On(l), l == s.led) << s.sweep << " " << l;
  }
}

TEST_F(TriggerMarkers, LeavingTheAdvancedModeClearsTheSerialTrigger) {
  StartWith(kVelmar);
  Set(kTrigSerialEnable, 1);
  Advanced(5);
  // If the sub-mode had been refused, the checks on serialTrigger would say nothing about leaving
  // it.
  ASSERT_EQ(TrigInt(kTrigAdvMode), 5);
  EXPECT_EQ(AcqControlRecord().serialTrigger, 1);
  Set(kTrigMode, 0);
  EXPECT_EQ(AcqControlRecord().serialTrigger, 0);
  EXPECT_EQ(AcqControlRecord().triggerMode, 0);
}

TEST_F(TriggerMarkers, RollModeNeverStartsTheMarkerTimer) {
  StartWith(kVelmar);
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 0);
  timers_ = 0;
  StartMarkerTimer();
  // Outside roll mode the same call does start the timer, so the zero at the end is due to roll
  // mode and not to a recorder that misses calls.
  EXPECT_EQ(timers_, 1);
  DisplaySwitchWords(0)[kCfgRollMode] = 1;
  timers_ = 0;
  StartMarkerTimer();
  RebuildTrigMarkers();
  RefreshMarkerRows();
  // The paths that could start the timer are called one after another, and a single count at the
  // end covers them together.
  SetLevelKnob(1, 1, 0);
  EXPECT_EQ(timers_, 0);
}

TEST_F(TriggerMarkers, RollModeDarkensTheTriggerLampsUntilItEnds) {
  StartWith(kKandorFourChannel);
  // Going through glitch mode makes edge mode a change, which lights its lamp 30.
  Set(kTrigMode, 1);
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 1);
  ASSERT_TRUE(Panel().On(30));
  ASSERT_TRUE(Panel().On(32));
  ResumeTrigUi();  // not suspended: nothing to give back
  SuspendTrigUi();
  // Bits 28 to 38 take in the lamps for mode, source and glitch polarity.
  for (int32_t l = 28; l <= 38; ++l) EXPECT_FALSE(Panel().On(l)) << l;
  ResumeTrigUi();
  EXPECT_TRUE(Panel().On(30));
}

TEST_F(TriggerMarkers, ThePatternKnobFallsBackToChannelOne) {
  StartWith(kVelmar);
  Advanced(0);
  // Pattern value 2 is "X", a source that takes no part. With all 36 at "X" no source has a level
  // to turn, and any index falls back to 0.
  for (int32_t s = 0; s < 36; ++s) *TrigControl(kTrigFirstPattern + s)->value->oneofn.current = 2;
  for (int32_t i : {0, 3, 9, 12, 14}) EXPECT_EQ(ResolveKnobLevelIndex(i), 0) << i;
  *TrigControl(kTrigFirstPattern + 2)->value->oneofn.current = 0;
  // Index 0 is still "X", so the search moves on to source 2, the one source that now has a level;
  // asking for 2 itself leaves it as it is.
  EXPECT_EQ(ResolveKnobLevelIndex(0), 2) << "the first source with a level";
  EXPECT_EQ(ResolveKnobLevelIndex(2), 2);
}

TEST_F(TriggerMarkers, SlotsAndIndexesFromCallersAreChecked) {
  StartWith(kVelmar);
  drawn_.clear();
  for (int32_t slot : {-1, 16, 1000}) {
    // Removing a slot that does not exist reports true, as there is no marker left to remove.
    EXPECT_TRUE(RemoveTrigLevelMarker(slot, false));
    PlaceTrigLevelMarker(0, slot, true, 0, 12, true);
    RefreshMarkerRow(slot);
    SwitchOffTrigLevelMarker(slot);
    EXPECT_EQ(GetTrigMarkerSlot(slot), nullptr);
    EXPECT_FALSE(IsTrigMarkerOn(slot));
  }
  // The bad slots must be turned away before anything reaches the marker contract.
  EXPECT_TRUE(drawn_.empty());
  // An index outside the level indexes comes back unchanged instead of being mapped to a channel.
  for (int32_t index : {-1, 15, 99}) EXPECT_EQ(ResolveKnobLevelIndex(index), index);
}

TEST_F(TriggerMarkers, TheLevelsKeyRemovesTheLinesAndRetriesWhileTheAnalyzerDraws) {
  struct Busy : RecordingMarkers {
    using RecordingMarkers::RecordingMarkers;
    bool busy = true;
    bool IsAnalyzerBusy() override { return busy; }
  };
  auto busy = std::make_unique<Busy>(&drawn_, &timers_);
  // The raw pointer is taken before the move and stays usable while the model holds the recorder,
  // letting the test change busy later.
  Busy* b = busy.get();
  StartWith(kVelmar);
  // StartWith installs a plain recorder of its own, so the busy one has to follow it or it would
  // be replaced.
  InstallTrigMarkerNeighbours(std::move(busy));
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 1);
  Set(kTrigEdgeCoupling, 2);
  ASSERT_TRUE(IsTrigMarkerOn(1));
  timers_ = 0;
  // The lines cannot be removed while the analyzer is busy, so the press leaves them and starts
  // the timer for another try.
  SetI(TrigControl(kTrigKeyLevels), 1);
  EXPECT_TRUE(IsTrigMarkerOn(1)) << "not under the analyzer";
  EXPECT_EQ(timers_, 1) << "tried again when the timer runs out";
  b->busy = false;
  SetI(TrigControl(kTrigKeyLevels), 1);
  EXPECT_FALSE(IsTrigMarkerOn(1));
}

}  // namespace
