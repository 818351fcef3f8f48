// The digital channel and bus settings: the display switch and its exclusions (message 177),
// the toggle, position levels, the display order, reordering and bus clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/analysis_requests.h"
#include "core/key_bindings.h"
#include "core/startup_state.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"
#include "settings/neighbours.h"
#include "settings/tests/control_test_kit.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"

namespace digital_channels_test {

using namespace settings_test;

int32_t Dig(int32_t id) { return GetControlInt(kGroupDigital, id); }
// Takes a channel number across pods: 9 is place 1 of pod 1.
int32_t ChannelPos(int32_t k) { return GetControlInt(PodGroup(k / 8), kPodFirstPosition + k % 8); }

class DigitalChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDigitalNeighbours(nullptr);
    InstallPodNeighbours(nullptr);
    StartDatabase();
    TestSettingsNeighbours().digitalChannels = true;
    UpdateControls(0, 44);
  }
  // Neighbours outlive a test because they are installed globally, so they are reset here as well
  // as in SetUp; otherwise scripted ones would go on receiving calls.
  void TearDown() override {
    InstallDigitalNeighbours(nullptr);
    InstallPodNeighbours(nullptr);
  }
  // Display on, pod 1 on with channels D0..D(n-1) shown, pod 2 off.
  static void ShowChannels(int32_t n) {
    // The display goes on, with a pass to settle it, before 3 is written to a pod. The states are
    // pairs of bits: 2 is the switch itself and 1 is set while the enclosing level allows it, so 3
    // is on and 1 is off but allowed.
    SetControlIntById(kGroupDigital, kDigState, 1);
    UpdateControls(0, 44);
    SetControlIntById(PodGroup(1), kPodState, 1);
    SetControlIntById(PodGroup(0), kPodState, 3);
    // The whole pod is written, not just the first n channels, so a call with a smaller n also
    // hides what an earlier call showed. For n = 3, D0 to D2 get 3 and D3 to D7 get 1.
    for (int32_t k = 0; k < 8; ++k)
      SetControlIntById(PodGroup(0), kPodFirstChannelState + k, k < n ? 3 : 1);
    UpdateControls(0, 44);
  }
};

TEST_F(DigitalChannels, TheDisplayIsRefusedWithAnExcludingDisplayMode) {
  SetOneOfNById(kGroupDisplayConfig, 3, 1);  // color grade
  SetControlIntById(kGroupDigital, kDigState, 1);
  EXPECT_EQ(Dig(kDigState), 0);
  EXPECT_TRUE(Shown(177));
  // The message from the first refusal is still in the list and has to go, or the quiet request
  // would seem to have reported 177.
  Messages().clear();
  SetControlIntById(kGroupDigital, kDigState, 1, kReqQuiet);
  EXPECT_FALSE(Shown(177));
  SetOneOfNById(kGroupDisplayConfig, 3, 0);
  SetControlIntById(kGroupDigital, kDigState, 1);
  EXPECT_EQ(Dig(kDigState), 1);
}

TEST_F(DigitalChannels, TheToggleTwiceReturnsToTheFirstValue) {
  // No update pass runs between the presses: the toggle writes the display state during the press
  // itself.
  PressControlById(kGroupDigital, kDigToggle);
  EXPECT_EQ(Dig(kDigState), 1);
  PressControlById(kGroupDigital, kDigToggle);
  EXPECT_EQ(Dig(kDigState), 0);
}

TEST_F(DigitalChannels, PositionLevelsAndLanes) {
  // The 19 positions run from 0.4363 down to -0.4363, about 0.0485 apart.
  EXPECT_NEAR(DigitalPositionLevel(0), 0.4363f, 1e-4);
  EXPECT_NEAR(DigitalPositionLevel(18), -0.4363f, 1e-4);
  // Levels beyond the outermost positions are held at the ends: 0.49 gives 0 and -0.49 gives 18.
  EXPECT_EQ(LaneOfPosition(0.49f), 0);
  EXPECT_EQ(LaneOfPosition(-0.49f), 18);
  // A level exactly halfway between two positions goes to the lower number, here 4 rather than 5.
  const float mid = (DigitalPositionLevel(4) + DigitalPositionLevel(5)) / 2;
  EXPECT_EQ(LaneOfPosition(mid), 4);
  EXPECT_EQ(LaneOfPosition(DigitalPositionLevel(9)), 9);
  EXPECT_FLOAT_EQ(DigitalTraceHeight(2), 3.0f / 19);
}

TEST_F(DigitalChannels, DisplayOrderPutsHigherPositionsFirstAndEndsWithNone) {
  // Before an order is computed the list is already terminated, so a reader that stops at -1 finds
  // it empty.
  EXPECT_EQ(GetDigitalDisplayOrder()[0], -1);
  ShowChannels(3);
  PressControlById(kGroupDigital, kDigComputeOrder);
  UpdateControls(0, 44);
  const int32_t* order = GetDigitalDisplayOrder();
  // Default positions: D0 16, D1 15, D2 14.
  EXPECT_EQ(std::vector<int32_t>(order, order + 5), (std::vector<int32_t>{4, 5, 6, 55, -1}));
  // Position 18 lifts D2 above D0 at 16 and D1 at 15. The pointer fetched earlier is used again
  // below, so the new order must be written into the same array.
  SetControlValueById(PodGroup(0), kPodFirstPosition + 2, 18);
  PressControlById(kGroupDigital, kDigComputeOrder);
  UpdateControls(0, 44);
  EXPECT_EQ(std::vector<int32_t>(order, order + 5), (std::vector<int32_t>{6, 4, 5, 55, -1}));
}

TEST_F(DigitalChannels, ReorderUpAndDownSpreadTheChannels) {
  // With auto size on, the reorder would choose the large size for three channels and step by 2.
  // Turning it off keeps the medium size and its step of 1.
  SetControlIntById(kGroupDigital, kDigAutoSize, 0);
  ShowChannels(3);
  ASSERT_EQ(Dig(kDigState), 1);
  ASSERT_EQ(GetControlInt(PodGroup(0), kPodState), 3);
  ASSERT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState + 2), 3);
  ASSERT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState + 3), 1);
  // Up starts at 18 and steps down, giving 18, 17, 16. Down starts at 18 - (3 - 1) x 1 = 16 and
  // steps up, so D0 takes the lowest place.
  PressControlById(kGroupDigital, kDigReorderUp);
  UpdateControls(0, 44);
  EXPECT_EQ(ChannelPos(0), 18);
  EXPECT_EQ(ChannelPos(1), 17);
  EXPECT_EQ(ChannelPos(2), 16);
  PressControlById(kGroupDigital, kDigReorderDown);
  UpdateControls(0, 44);
  EXPECT_EQ(ChannelPos(0), 16);
  EXPECT_EQ(ChannelPos(1), 17);
  EXPECT_EQ(ChannelPos(2), 18);
}

TEST_F(DigitalChannels, AutoSizeChoosesTheSizeByTheNumberShown) {
  ShowChannels(8);  // 8 x 0.6 x 3/19 = 0.76: large, step -2
  PressControlById(kGroupDigital, kDigReorderUp);
  UpdateControls(0, 44);
  EXPECT_EQ(Dig(kDigSize), 2);
  EXPECT_EQ(ChannelPos(0), 18);
  EXPECT_EQ(ChannelPos(1), 16);
  // The eighth channel is seven steps below the first: 18 - 7 x 2 = 4.
  EXPECT_EQ(ChannelPos(7), 4);
}

TEST_F(DigitalChannels, ClearingABusEmptiesItsMembers) {
  sSignalSet members;
  ASSERT_EQ(GetBusMembers(0, &members), 1);
  ASSERT_FALSE(members.IsEmpty());
  PressControlById(kGroupDigital, kDigFirstBusClear);
  ASSERT_EQ(GetBusMembers(0, &members), 1);
  EXPECT_TRUE(members.IsEmpty());
  // The bus is not on in this test, so a removed member reads 0. On a shown bus it reads 1, as
  // ClearingAShownBusLeavesItsMembersAtOne checks.
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstBusMember + 3), 0);
}

TEST_F(DigitalChannels, BusStatePairRuleAndTheRecord) {
  sControl* bus = FindControl(kGroupDigital, kDigFirstBusState);
  *bus->value->oneofn.shadow = 3;  // recalled "on" while the display is off
  sControlRequest r{};
  // kReqUseStored makes SetControl take the value from the shadow, not from the request. With the
  // display off the low bit is dropped, so the stored 3 becomes 2: the bus remains switched on but
  // is not shown.
  r.flags = kReqUseStored;
  SetControl(bus, &r);
  EXPECT_EQ(Dig(kDigFirstBusState), 2);
  EXPECT_FALSE(IsDigitalBusMode3(0));
  const sSettingsBlock b = GetGroupSettingsBlock(kGroupDigital);
  // The size and the offset are part of the record's layout: the state of the first bus is the
  // word at byte 8, and it must hold the corrected 2, not the recalled 3. A field added or moved
  // in the record shows up here.
  ASSERT_EQ(b.size, 152);
  int32_t word;
  std::memcpy(&word, b.current + 8, 4);
  EXPECT_EQ(word, 2);
  EXPECT_EQ(GetBusClockSource(0), -1);
  // Buses count from 0 in the control ids and from 1 in the names, so an offset of 3 is "Bus4".
  EXPECT_EQ(ControlName(FindControl(kGroupDigital, kDigFirstBusClockSlope + 3)),
            "Digital Bus4 Clock Slope");
  EXPECT_EQ(ControlName(FindControl(kGroupDigital, kDigAutoSize)), "Digital Reorder Auto Size");
}


TEST_F(DigitalChannels, PanelKeys) {
  // The toggle's key number, 39, is also the number of the control bit that the display switch
  // sets to light it.
  EXPECT_EQ(GetKeyBinding(39).control, FindControl(kGroupDigital, kDigToggle));
  EXPECT_EQ(GetKeyBinding(62).control, FindControl(kGroupDigital, kDigSize));
  EXPECT_EQ(GetKeyBinding(240).control, FindControl(kGroupDigital, kDigSelect));
}

TEST_F(DigitalChannels, AtStartUpTheStoredProbeSkewCountsAsAChange) {
  // Looks for the slot of control 23 and reports whether work is waiting there, as a refresh or as
  // pending. A group without that control gives false.
  auto skewApplyMarked = [] {
    int32_t count = 0;
    const sControlSlot* slots = GetGroupSlots(kGroupDigital, &count);
    for (int32_t i = 0; i < count; ++i)
      if (slots[i].control->id == 23) return slots[i].refresh != 0 || slots[i].pending != 0;
    return false;
  };
  // Shadow and record get the same value, so comparing the two finds no change. What marks the
  // apply is the start-up flag alone, which is raised just around the reapply.
  g_DigitalShadow.probeSkew = 5e-9f;
  g_DigitalRecord.probeSkew = 5e-9f;
  g_StartupInProgress = 1;
  GetGroupHandlers(kGroupDigital).reapply(kGroupDigital, 0);
  g_StartupInProgress = 0;
  EXPECT_FLOAT_EQ(g_DigitalRecord.probeSkew, 5e-9f);
  EXPECT_TRUE(skewApplyMarked()) << "the skew's notify ran and marked its apply";
  // This pass uses up the mark left by the start-up reapply; without it the last check would see
  // the old mark.
  UpdateControls(0, 44);
  // After start-up an unchanged skew stays quiet.
  GetGroupHandlers(kGroupDigital).reapply(kGroupDigital, 0);
  EXPECT_FALSE(skewApplyMarked());
}

// ---- Buses, selection, indicators and trigger, against scripted neighbours

struct Calls {
  std::vector<std::pair<int32_t, int32_t>> display, colours, bits, slopes, added;
  std::vector<int32_t> selected, labels, removedDefinitions, members;
  // -1 stands for "nothing defined", a number that no derived signal has.
  int32_t defined = -1, definedKind = -1, definedMode = -1;
  bool refuse = false;
  int leds = 0;
};
// The installed neighbours are handed over as a unique_ptr, so the tests keep no object to ask.
// The calls are recorded in this global instead, and SetUp clears it.
Calls g_calls;
sSignalSet g_analyzed(128);
class AnalysisRecorder : public cAnalysisNeighbours {
 public:
  // Sets are united, not replaced, because several update passes may each hand over a part of the
  // changes before a test looks.
  void AnalyzeChanged(const sSignalSet& s) override { g_analyzed.UnionWith(s); }
};
// In the changed-data set, or already handed to the analysis by the update pass.
bool DataChanged(int32_t id) {
  return g_AnalysisRequests.changedData.Contains(id) || g_analyzed.Contains(id);
}

// The display, the math, the trigger and the board as the tests script them: every call is
// recorded in g_calls; the display refuses to switch on while `refuse` is set and a signal is
// shown as its last switch left it; the math holds the one definition `defined`.
class ScriptedNeighbours : public cDigitalNeighbours {
 public:
  bool DisplaySignal(int32_t s, int32_t on) override {
    g_calls.display.push_back({s, on});
    // Switching off succeeds even while `refuse` is set. The request is recorded in either case.
    return !(on && g_calls.refuse);
  }
  bool SignalShown(int32_t s) override {
    // Searches from the newest call back, so the latest switch of the signal decides; a signal
    // that was never switched counts as hidden.
    for (auto it = g_calls.display.rbegin(); it != g_calls.display.rend(); ++it)
      if (it->first == s) return it->second == 1;
    return false;
  }
  void TraceColour(int32_t s, int32_t sel) override { g_calls.colours.push_back({s, sel}); }
  void SelectDigitalSignal(int32_t s) override { g_calls.selected.push_back(s); }
  void SetSignalLabelsShown(int32_t f) override { g_calls.labels.push_back(f); }
  bool IsDerivedDefined(int32_t d) override { return d == g_calls.defined; }
  void DefineDerived(int32_t d, int32_t kind, int32_t mode, const int32_t* m, const int32_t*,
                     int32_t count) override {
    g_calls.defined = d;
    g_calls.definedKind = kind;
    g_calls.definedMode = mode;
    // The members are copied because the array belongs to the caller and the tests read the list
    // after the call has returned.
    g_calls.members.assign(m, m + count);
  }
  void AddDerivedSource(int32_t d, int32_t s) override { g_calls.added.push_back({d, s}); }
  // Only notes the removal. `defined` keeps its number, so IsDerivedDefined goes on answering true
  // for it.
  void RemoveDerivedDefinition(int32_t d) override { g_calls.removedDefinitions.push_back(d); }
  void SetControlBit(int32_t bit, int32_t on) override { g_calls.bits.push_back({bit, on}); }
  void SetSourceSlope(int32_t src, int32_t slope) override { g_calls.slopes.push_back({src, slope}); }
  void UpdateSlopeLeds(sControl*) override { ++g_calls.leds; }
};

class DigitalBuses : public DigitalChannels {
 protected:
  void SetUp() override {
    // The base set-up has to come first: it installs null neighbours, which would remove the
    // scripted ones. Clearing the records after it also keeps start-up traffic out of them.
    DigitalChannels::SetUp();
    g_calls = {};
    g_analyzed = sSignalSet(128);
    InstallAnalysisNeighbours(std::make_unique<AnalysisRecorder>());
    InstallDigitalNeighbours(std::make_unique<ScriptedNeighbours>());
  }
  void TearDown() override {
    InstallAnalysisNeighbours(nullptr);
    DigitalChannels::TearDown();
  }
  static void DisplayOn() {
    SetControlIntById(kGroupDigital, kDigState, 1);
    UpdateControls(0, 44);
    UpdateControls(0, 44);
  }
  // Gives the latest value written to the bit, or -1 if it was not written, so that an indicator
  // left untouched is not mistaken for one switched off.
  static int32_t Bit(int32_t bit) {
    for (auto it = g_calls.bits.rbegin(); it != g_calls.bits.rend(); ++it)
      if (it->first == bit) return it->second;
    return -1;
  }
};

TEST_F(DigitalBuses, TheDisplaySwitchLightsItsKeyAndHidesTheLabels) {
  SetControlIntById(kGroupDigital, kDigState, 1);
  EXPECT_EQ(Bit(39), 1);
  EXPECT_EQ(g_calls.labels, (std::vector<int32_t>{0}));
  SetControlIntById(kGroupDigital, kDigState, 0);
  EXPECT_EQ(Bit(39), 0);
}

TEST_F(DigitalBuses, TheSizeLightsOneOfThreeIndicators) {
  SetOneOfNById(kGroupDisplay, 2, 1);  // the layout that offers the small size
  struct Case {
    int32_t size, lit;
  } cases[] = {{0, 42}, {2, 40}, {1, 41}};
  // The size starts at 1, so the order 0, 2, 1 makes each round a real change. The lit indicator
  // is 42 minus the size, and the other two must be written 0.
  for (const Case& c : cases) {
    g_calls.bits.clear();
    SetControlIntById(kGroupDigital, kDigSize, c.size);
    UpdateControls(0, 44);
    ASSERT_EQ(Dig(kDigSize), c.size);
    for (int32_t bit : {40, 41, 42}) EXPECT_EQ(Bit(bit), bit == c.lit ? 1 : 0) << c.size << bit;
  }
}

TEST_F(DigitalBuses, ABusSwitchedOnDefinesItsSignalFromItsMembersThenAddsToIt) {
  DisplayOn();
  SetControlIntById(kGroupDigital, kDigFirstBusState, 3);
  UpdateControls(0, 44);
  // Bus n has signal 36 + n, so the first bus selects 36. Its derived signal is number 11, and its
  // default members are D0 to D7, signals 4 to 11.
  EXPECT_EQ(Dig(kDigSelector), 36);
  EXPECT_EQ(g_calls.defined, 11);
  EXPECT_EQ(g_calls.definedKind, 3);
  EXPECT_EQ(g_calls.definedMode, 6);
  EXPECT_EQ(g_calls.members, (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(DataChanged(36));
  EXPECT_TRUE(DataChanged(4));
  EXPECT_TRUE(IsDigitalBusMode3(0));
  // Once defined, switching the bus on again adds the members.
  SetControlIntById(kGroupDigital, kDigFirstBusState, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(g_calls.removedDefinitions, (std::vector<int32_t>{11}));
  g_calls.defined = 11;  // the math keeps the definition
  SetControlIntById(kGroupDigital, kDigFirstBusState, 3);
  UpdateControls(0, 44);
  // As the definition exists, the eight members come as single additions to signal 11 rather than
  // as a new definition.
  EXPECT_EQ(g_calls.added.size(), 8u);
  EXPECT_EQ(g_calls.added.front(), (std::pair<int32_t, int32_t>{11, 4}));
}

TEST_F(DigitalBuses, ABusTheDisplayRefusesReportsMessage39) {
  DisplayOn();
  // The refusal starts after the display is on, so it is the bus request that gets turned down.
  g_calls.refuse = true;
  Messages().clear();
  SetControlIntById(kGroupDigital, kDigFirstBusState + 1, 3);
  UpdateControls(0, 44);
  EXPECT_EQ(Messages().back(), (Message{39, "digital bus"}));
  EXPECT_EQ(g_calls.defined, -1) << "the definition is left as it was";
  EXPECT_TRUE(DataChanged(37));
}

TEST_F(DigitalBuses, ClearingAShownBusLeavesItsMembersAtOne) {
  DisplayOn();
  SetControlIntById(kGroupDigital, kDigFirstBusState, 3);
  UpdateControls(0, 44);
  ASSERT_TRUE(IsDigitalBusMode3(0));
  PressControlById(kGroupDigital, kDigFirstBusClear);
  // The members read 1 and not 0: the membership bit is gone while the bit for the allowing bus
  // remains. With no members left the bus is no longer shown.
  for (int32_t n = 0; n < 8; ++n)
    EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstBusMember + n), 1) << n;
  EXPECT_FALSE(IsDigitalBusMode3(0));
}

TEST_F(DigitalBuses, SelectionColoursTheTraceAndBindsTheKnob) {
  ShowChannels(3);
  PressControlById(kGroupDigital, kDigComputeOrder);
  UpdateControls(0, 44);
  // Selecting 4 first gives the next selection something to undo: moving to 5 must take the colour
  // from 4 before giving it to 5.
  SetControlIntById(kGroupDigital, kDigSelector, 4);
  g_calls.colours.clear();
  SetControlIntById(kGroupDigital, kDigSelector, 5);
  EXPECT_EQ(g_calls.colours, (std::vector<std::pair<int32_t, int32_t>>{{4, 0}, {5, 1}}));
  UpdateControls(0, 44);
  EXPECT_EQ(g_calls.selected.back(), 5);
  EXPECT_EQ(Dig(kDigSelect), 1);  // D1 is second in the order
  EXPECT_EQ(GetKeyBinding(512).control, FindControl(PodGroup(0), kPodFirstPosition + 1));
  // 55 is the "none" entry at the end of the order. It reaches the display as -1, and the knob
  // loses its binding instead of keeping the last channel's position.
  SetControlIntById(kGroupDigital, kDigSelector, 55);
  EXPECT_EQ(g_calls.selected.back(), -1);
  EXPECT_EQ(g_calls.colours.back(), (std::pair<int32_t, int32_t>{5, 0}));
  EXPECT_EQ(GetKeyBinding(512).control, nullptr);
}

TEST_F(DigitalBuses, HighlightControls) {
  EXPECT_EQ(FindDigitalHighlightControl(4), FindControl(PodGroup(0), 59));
  // Signal 19 is D15, place 7 of pod 1, hence id 59 + 7 = 66. Bus signal 38 is the third bus, two
  // ids after the first bus's.
  EXPECT_EQ(FindDigitalHighlightControl(19), FindControl(PodGroup(1), 66));
  EXPECT_EQ(FindDigitalHighlightControl(38), FindControl(kGroupDigital, 32));
  EXPECT_EQ(FindDigitalHighlightControl(2), nullptr);
  EXPECT_EQ(FindDigitalHighlightControl(55), nullptr);
}

TEST_F(DigitalBuses, ReorderPutsBusesOnTopThenTheChannels) {
  SetControlIntById(kGroupDigital, kDigAutoSize, 0);
  ShowChannels(3);
  SetControlIntById(PodGroup(1), kPodFirstBusMember + 16, 2);  // D8 into bus 3
  SetControlIntById(kGroupDigital, kDigFirstBusState, 3);
  SetControlIntById(kGroupDigital, kDigFirstBusState + 2, 3);
  UpdateControls(0, 44);
  UpdateControls(0, 44);
  ASSERT_TRUE(IsDigitalBusMode3(0));
  ASSERT_TRUE(IsDigitalBusMode3(2));
  ASSERT_FALSE(IsDigitalBusMode3(1));
  ASSERT_EQ(Dig(kDigSize), 1);
  PressControlById(kGroupDigital, kDigReorderUp);
  UpdateControls(0, 44);
  // The higher bus comes first, so bus 3 takes 18 and bus 1 takes 17; the channels go on from 16
  // in steps of 1.
  EXPECT_EQ(Dig(kDigFirstBusPos + 2), 18);
  EXPECT_EQ(Dig(kDigFirstBusPos), 17);
  EXPECT_EQ(std::vector<int32_t>({ChannelPos(0), ChannelPos(1), ChannelPos(2)}),
            (std::vector<int32_t>{16, 15, 14}));
  PressControlById(kGroupDigital, kDigReorderDown);
  UpdateControls(0, 44);
  EXPECT_EQ(std::vector<int32_t>({ChannelPos(0), ChannelPos(1), ChannelPos(2)}),
            (std::vector<int32_t>{14, 15, 16}));
}

// The estimate is the number of signals x 0.6 x 3/19: nine give 0.85 and stay large with a step of
// 2, ten give 0.95 and fall back to medium with a step of 1.
TEST_F(DigitalBuses, AutoSizeTurnsAtTenSignals) {
  struct Case {
    int32_t channels, size, secondPosition;
  } cases[] = {{9, 2, 16}, {10, 1, 17}};
  for (const Case& c : cases) {
    ShowChannels(8);
    // ShowChannels leaves pod 1 off, so it is switched on here before its channels: one of them
    // for nine signals, two for ten.
    SetControlIntById(PodGroup(1), kPodState, 3);
    for (int32_t k = 0; k < 8; ++k)
      SetControlIntById(PodGroup(1), kPodFirstChannelState + k, k < c.channels - 8 ? 3 : 1);
    UpdateControls(0, 44);
    PressControlById(kGroupDigital, kDigReorderUp);
    UpdateControls(0, 44);
    EXPECT_EQ(Dig(kDigSize), c.size) << c.channels;
    EXPECT_EQ(ChannelPos(0), 18) << c.channels;
    EXPECT_EQ(ChannelPos(1), c.secondPosition) << c.channels;
  }
}

TEST_F(DigitalBuses, LargeStepsWrapWhenTheLevelsRunOut) {
  SetControlIntById(kGroupDigital, kDigAutoSize, 0);
  SetControlIntById(kGroupDigital, kDigSize, 2);
  ShowChannels(8);
  SetControlIntById(PodGroup(1), kPodState, 3);
  for (int32_t k = 0; k < 8; ++k) SetControlIntById(PodGroup(1), kPodFirstChannelState + k, 3);
  UpdateControls(0, 44);
  PressControlById(kGroupDigital, kDigReorderUp);
  UpdateControls(0, 44);
  // D9 is nine steps of 2 below 18, which is exactly 0. The next step would give -2, so D10 starts
  // again at 18.
  EXPECT_EQ(ChannelPos(9), 0);
  EXPECT_EQ(ChannelPos(10), 18);  // wrapped
  EXPECT_EQ(ChannelPos(11), 16);
  PressControlById(kGroupDigital, kDigReorderDown);
  UpdateControls(0, 44);
  EXPECT_EQ(ChannelPos(0), 0);  // 18 - 15 x 2 raised to 0
  // Upwards from 0, D9 reaches 0 + 9 x 2 = 18; D10 would need 20, beyond the last position.
  EXPECT_EQ(ChannelPos(9), 18);
  EXPECT_EQ(ChannelPos(10), 0);  // back to the start
}

TEST_F(DigitalBuses, TheOrderPutsBusesFirstOnEqualPositions) {
  DisplayOn();
  SetControlIntById(PodGroup(1), kPodState, 1);
  SetControlIntById(PodGroup(0), kPodFirstBusMember + 24, 2);  // D0 into bus 4
  SetControlIntById(kGroupDigital, kDigFirstBusState, 3);
  SetControlIntById(kGroupDigital, kDigFirstBusState + 3, 3);
  UpdateControls(0, 44);
  UpdateControls(0, 44);
  for (int32_t k = 0; k < 8; ++k) {
    SetControlIntById(PodGroup(0), kPodFirstChannelState + k, k < 2 ? 3 : 1);
    // Equal positions leave the order to the tie rule: bus 4 before bus 1, then the channels with
    // the lower number first.
    SetControlIntById(PodGroup(0), kPodFirstPosition + k, 10);
  }
  SetControlIntById(kGroupDigital, kDigFirstBusPos, 10);
  SetControlIntById(kGroupDigital, kDigFirstBusPos + 3, 10);
  PressControlById(kGroupDigital, kDigComputeOrder);
  UpdateControls(0, 44);
  const int32_t* order = GetDigitalDisplayOrder();
  EXPECT_EQ(std::vector<int32_t>(order, order + 6), (std::vector<int32_t>{39, 36, 4, 5, 55, -1}));
  // With the display off the list holds only the terminator and the select goes to 0.
  SetControlIntById(kGroupDigital, kDigState, 0);
  PressControlById(kGroupDigital, kDigComputeOrder);
  UpdateControls(0, 44);
  EXPECT_EQ(order[0], -1);
  EXPECT_EQ(Dig(kDigSelect), 0);
}

TEST_F(DigitalBuses, BusClocksAndSlopesReachTheBusSignal) {
  // The bus signals belong to the global signal manager, so it must exist before the clock
  // controls are written and is deleted at the end for the sake of later tests.
  EnsureSignalMgr(sSignalMgrConfig());
  SetControlIntById(kGroupDigital, kDigFirstBusClock + 1, 5);
  EXPECT_EQ(g_pSignalMgr->Bus(1)->clockSource_, 5);
  EXPECT_EQ(GetBusClockSource(1), 5);
  EXPECT_TRUE(g_pSignalMgr->Bus(1)->TestVerticalChangeBits(4, kContextCurrent));
  // 55 means no clock, which the bus signal holds as -1.
  SetControlIntById(kGroupDigital, kDigFirstBusClock + 1, 55);
  EXPECT_EQ(g_pSignalMgr->Bus(1)->clockSource_, -1);
  SetControlIntById(kGroupDigital, kDigFirstBusClockSlope + 3, 2);
  EXPECT_EQ(g_pSignalMgr->Bus(3)->clockSlope_, 2);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(39));
  // The analog channels cannot clock a bus.
  SetControlIntById(kGroupDigital, kDigFirstBusClock, 2);
  EXPECT_EQ(GetBusClockSource(0), -1);
  SetControlIntById(kGroupDigital, kDigFirstBusMode + 2, 3);
  EXPECT_EQ(GetBusDisplayModeWord(2), 3);
  DeleteSignalMgr();
}

TEST_F(DigitalBuses, DigitalSkewMovesItsGroupOfChannels) {
  EnsureSignalMgr(sSignalMgrConfig());
  g_DisplayableSources.Add(4).Add(20);
  cScopeSignal* d0 = g_pSignalMgr->Acquired(4);
  cScopeSignal* d16 = g_pSignalMgr->Acquired(20);
  // The origin is set in all five contexts because the shift must reach each of them: 1e-6 - 2e-7
  // = 8e-7. D16, signal 20, is in the other skew group and must keep its value exactly.
  for (int32_t ctx = 0; ctx <= 4; ++ctx) d0->SetSampleOrigin(1e-6, ctx);
  d16->SetSampleOrigin(1e-6, 0);
  ShiftDigitalGroupTime(4, 2e-7f);
  for (int32_t ctx = 0; ctx <= 4; ++ctx) EXPECT_NEAR(d0->GetSampleOrigin(ctx), 8e-7, 1e-12) << ctx;
  EXPECT_TRUE(d0->GetHorizontalChangeBits(kContextIncoming1) & 1);
  EXPECT_DOUBLE_EQ(d16->GetSampleOrigin(0), 1e-6);
  DeleteSignalMgr();
}

// The channel code reaches the digital groups through its defaults: skew sources 4 and 5 take the
// digital probe skew and move their own channels; a digital source's slope is the digital slope.
TEST_F(DigitalBuses, TheChannelSkewAndSlopeHooksReachTheDigitalSettings) {
  // Installing null puts the default hooks back, and those defaults are what this test examines.
  InstallChannelProbeOps(nullptr);
  InstallChannelSignalOps(nullptr);
  g_DigitalRecord.probeSkew = 3e-9f;
  for (int32_t s : {4, 5}) EXPECT_FLOAT_EQ(ChannelProbeOps().Skew(s), 3e-9f) << s;
  for (int32_t s : {0, 3}) EXPECT_EQ(ChannelProbeOps().Skew(s), 0.0f) << s;

  EnsureSignalMgr(sSignalMgrConfig());
  g_DisplayableSources.Add(4).Add(20);
  cScopeSignal* d0 = g_pSignalMgr->Acquired(4);
  cScopeSignal* d16 = g_pSignalMgr->Acquired(20);
  d0->SetSampleOrigin(1e-6, 0);
  d16->SetSampleOrigin(1e-6, 0);
  ChannelSignalOps().ShiftSignalTime(5, 2e-7f);
  // Source 1 is an analog channel, so this call must leave both digital signals alone: D16 ends at
  // 8e-7, moved once by the call before.
  ChannelSignalOps().ShiftSignalTime(1, 2e-7f);
  EXPECT_DOUBLE_EQ(d0->GetSampleOrigin(0), 1e-6);
  EXPECT_NEAR(d16->GetSampleOrigin(0), 8e-7, 1e-12);
  DeleteSignalMgr();

  SetControlIntById(kGroupDigital, kDigSlope, 1);
  EXPECT_EQ(ChannelSignalOps().SourceSlopeCode(10), 1);
  EXPECT_EQ(ChannelSignalOps().SourceSlopeCode(36), -1);
}

// The trigger group's mode (2) and source (7) as the digital slope controls read them.
class DigitalTrigger : public DigitalBuses {
 protected:
  void SetUp() override {
    DigitalBuses::SetUp();
    std::vector<int32_t> sources;
    // The list runs up to 55 so that the cases can select analog, digital and bus sources.
    for (int32_t v = 0; v <= 55; ++v) sources.push_back(v);
    mode_ = kit_.OneOfN(kGroupTrigger, 2, {0, 1, 2}, 0, 0);
    source_ = kit_.OneOfN(kGroupTrigger, 7, sources, 0, 0);
    kit_.Install();
  }
  // The kit is a member because the two controls it creates are used throughout the test.
  Kit kit_;
  sControl* mode_ = nullptr;
  sControl* source_ = nullptr;
};

TEST_F(DigitalTrigger, TheDigitalSlopeGoesToTheTriggerChipForADigitalSource) {
  struct Case {
    int32_t mode, source;
    bool programmed;
  } cases[] = {{0, 6, true}, {0, 38, true}, {0, 36, false}, {0, 2, false}, {1, 6, false}};
  for (const Case& c : cases) {
    SetI(mode_, c.mode);
    SetI(source_, c.source);
    g_calls.slopes.clear();
    g_calls.leds = 0;
    // Flips between 0 and 1, so each round changes the value. The expected slope is read back from
    // the control for the same reason.
    SetControlIntById(kGroupDigital, kDigSlope, Dig(kDigSlope) == 1 ? 0 : 1);
    EXPECT_EQ(!g_calls.slopes.empty(), c.programmed) << c.mode << " " << c.source;
    if (c.programmed) {
      EXPECT_EQ(g_calls.slopes.back(), (std::pair<int32_t, int32_t>{c.source, Dig(kDigSlope)}));
      EXPECT_EQ(g_calls.leds, 1);
    }
  }
}

TEST_F(DigitalTrigger, ATriggerCapableDigitalSourceTakesTheDigitalSlope) {
  SetI(source_, 7);
  PressControlById(kGroupDigital, kDigTriggerSource);
  UpdateControls(0, 44);
  // The first press must record nothing, so the list needs no clearing: the single entry expected
  // later comes from the second press, with the default slope of 1.
  EXPECT_TRUE(g_calls.slopes.empty()) << "not trigger-capable";
  g_TriggerCapableSources.Add(7);
  PressControlById(kGroupDigital, kDigTriggerSource);
  UpdateControls(0, 44);
  EXPECT_EQ(g_calls.slopes, (std::vector<std::pair<int32_t, int32_t>>{{7, 1}}));
}

}  // namespace digital_channels_test
