// The digital pod groups: logic-family thresholds, the pair rule of the state controls, the
// defaults of the four pods and the bus members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/analysis_requests.h"
#include "core/signal_set.h"
#include "settings/channel_sets.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"
#include "settings/neighbours.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace digital_pods_test {

using namespace settings_test;

// Reads the live value straight out of the control's record. The cast holds because the threshold
// is a single-precision control, and the record is dereferenced unchecked, so the database must
// have been started first.
float Threshold(int32_t pod) {
  return *static_cast<float*>(
      FindControl(PodGroup(pod), kPodThresholdValue)->value->continuous.current);
}

// Pairs of (pod index, volts) in the order they were written. The list lives outside the recorder
// because the neighbours own that object, and tests read the list after the calls.
std::vector<std::pair<int32_t, float>> g_dac;

// The threshold DACs record what they are set to.
struct RecordingDacs : cPodNeighbours {
  void SetPodThresholdDac(int32_t pod, float v) override { g_dac.push_back({pod, v}); }
};

class DigitalPods : public ::testing::Test {
 protected:
  // The recorder goes in before the database starts, so a write made during start-up would land in
  // g_dac as well. A test that counts writes therefore has to clear the list itself.
  void SetUp() override {
    InstallDigitalNeighbours(nullptr);
    g_dac.clear();
    InstallPodNeighbours(std::make_unique<RecordingDacs>());
    StartDatabase();
    TestSettingsNeighbours().digitalChannels = true;
    UpdateControls(0, 44);
  }
  // The neighbours are shared by the whole test program, so both are taken out again, or a later
  // test would go on calling these recorders.
  void TearDown() override {
    InstallPodNeighbours(nullptr);
    InstallDigitalNeighbours(nullptr);
  }
};

TEST_F(DigitalPods, ThresholdModesSetTheirLogicFamilyLevels) {
  // The order of the cases matters at both ends. A pod starts at 1.4 V, which is also the TTL
  // level, so ECL comes first to make the TTL step a real change. PECL comes last, and its 3.7 V
  // is what the user-defined mode has to keep.
  struct Case {
    int32_t mode;
    float volts;
  } cases[] = {{THRESH_MODE_ECL, -1.3f},   {THRESH_MODE_TTL, 1.4f},  {THRESH_MODE_5_0_CMOS, 2.5f},
               {THRESH_MODE_3_3_CMOS, 1.65f}, {THRESH_MODE_2_5_CMOS, 1.25f},
               {THRESH_MODE_PECL, 3.7f}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetControlIntById(PodGroup(1), kPodThresholdMode, c.mode), kResultChanged);
    EXPECT_FLOAT_EQ(Threshold(1), c.volts) << c.mode;
    // An assertion rather than an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(g_dac.empty());
    EXPECT_EQ(g_dac.back().first, 1);
    EXPECT_FLOAT_EQ(g_dac.back().second, c.volts);
  }
  // The user-defined level keeps the value.
  SetControlIntById(PodGroup(1), kPodThresholdMode, THRESH_MODE_VAR);
  EXPECT_FLOAT_EQ(Threshold(1), 3.7f);
  // Pod indices count from 0 while the names shown to the user count from 1, so index 1 is "Pod
  // 2".
  EXPECT_EQ(ControlName(FindControl(PodGroup(1), kPodThresholdMode)), "Pod 2 Threshold Mode");
  EXPECT_EQ(ControlName(FindControl(PodGroup(1), kPodThresholdValue)), "Pod 2 Threshold Value");
}

TEST_F(DigitalPods, ALogicFamilyWritesTheDacOnceAndTheLimitsComeWithTheThreshold) {
  g_dac.clear();
  SetControlIntById(PodGroup(2), kPodThresholdMode, THRESH_MODE_ECL);
  // Comparing the whole list checks the number of writes too: the mode changes the threshold
  // value, and a second write on that path would add another entry.
  EXPECT_EQ(g_dac, (std::vector<std::pair<int32_t, float>>{{2, -1.3f}}));
  // The bounds -8 and 8 are exact in binary and can be compared with ==. The third entry, 0.01, is
  // not, so it is compared as a float.
  double limits[3];
  GetContinuousLimits(FindControl(PodGroup(2), kPodThresholdValue), limits);
  EXPECT_EQ(limits[0], -8.0);
  EXPECT_EQ(limits[1], 8.0);
  EXPECT_FLOAT_EQ(static_cast<float>(limits[2]), 0.01f);
  // A typed level stays under the user's own mode.
  SetControlIntById(PodGroup(2), kPodThresholdMode, THRESH_MODE_VAR);
  // The threshold takes its value from the float member of the request, so SetControlIntById would
  // not do here.
  sControlRequest r{};
  r.value.f = 2.0f;
  SetControl(FindControl(PodGroup(2), kPodThresholdValue), &r);
  // This asks for the mode that is already in force. Doing so must leave the typed 2.0 V alone.
  SetControlIntById(PodGroup(2), kPodThresholdMode, THRESH_MODE_VAR);
  EXPECT_FLOAT_EQ(Threshold(2), 2.0f);
}

// A recalled pod section is brought into range; one of zeros (saved before the pods kept their
// settings in setups) gives the pod's defaults.
TEST_F(DigitalPods, RecalledSectionsAreBroughtIntoRange) {
  const sSettingsBlock block = PodSettingsBlock(1);
  // The memcmp below reads sizeof(sPodSettings) bytes from the block's defaults, so the sizes have
  // to agree before it runs.
  ASSERT_EQ(block.size, sizeof(sPodSettings));
  sPodSettings zeros{};
  SanitizePodSettings(1, reinterpret_cast<uint8_t*>(&zeros), sizeof zeros);
  EXPECT_EQ(std::memcmp(&zeros, block.defaults, sizeof zeros), 0);
  // Pod index 1 holds D8 to D15, so label 7 is "D" followed by 8 * 1 + 7.
  EXPECT_STREQ(zeros.label[7], "D15");
  EXPECT_EQ(zeros.position[0], 8);

  // Starting from the repaired defaults means only the fields spoiled below are wrong, and the
  // section is not taken for one of zeros.
  sPodSettings bad = zeros;
  // Two kinds of repair are expected. States, the mode, the NaN threshold and the bus membership
  // fall back to the pod's defaults, while positions are held to the nearest end of their range:
  // 40 becomes 18 and -2 becomes 0.
  bad.state = 7;
  bad.thresholdMode = 9;
  bad.threshold = std::numeric_limits<float>::quiet_NaN();
  bad.bitState[2] = -4;
  bad.position[3] = 40;
  bad.serialPosition[4] = -2;
  bad.busMember[1][5] = 12;
  // Filling the whole array leaves no terminator. The std::string built from it below depends on
  // the repair putting one in, after six characters.
  std::memset(bad.label[6], 'x', sizeof bad.label[6]);
  SanitizePodSettings(1, reinterpret_cast<uint8_t*>(&bad), sizeof bad);
  EXPECT_EQ(bad.state, zeros.state);
  EXPECT_EQ(bad.thresholdMode, zeros.thresholdMode);
  EXPECT_FLOAT_EQ(bad.threshold, zeros.threshold);
  EXPECT_EQ(bad.bitState[2], zeros.bitState[2]);
  EXPECT_EQ(bad.position[3], 18);
  EXPECT_EQ(bad.serialPosition[4], 0);
  EXPECT_EQ(bad.busMember[1][5], zeros.busMember[1][5]);
  EXPECT_EQ(std::string(bad.label[6]), "xxxxxx");
}

TEST_F(DigitalPods, Defaults) {
  for (int32_t pod = 0; pod < kPodCount; ++pod) {
    // States come in pairs: 0 and 1 are off, 2 and 3 are on, and the odd value of each pair
    // belongs to a digital display that is on. The display starts off, so pods 1 and 2 start at 2
    // and the others at 0.
    const int32_t on = pod < 2 ? 2 : 0;
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodState), on) << pod;
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodFirstChannelState + 5), on) << pod;
    // Positions count down through a pair of pods: D0 is at 16, D7 at 9, D8 at 8 and D15 at 1.
    // Pods 3 and 4 repeat the same places.
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodFirstPosition), pod % 2 == 0 ? 16 : 8);
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodFirstPosition + 7), pod % 2 == 0 ? 9 : 1);
    EXPECT_FLOAT_EQ(Threshold(pod), 1.4f);
    EXPECT_NE(FindControl(PodGroup(pod), kPodFirstLabel + 7), nullptr);
    EXPECT_EQ(FindControl(PodGroup(pod), kPodFirstGeometry) != nullptr, pod < 2);
    EXPECT_EQ(std::string(FindControl(PodGroup(pod), kPodFirstLabel + 3)->value->text.buffer),
              "D" + std::to_string(8 * pod + 3));
    // Bus member controls are numbered 8 * bus + bit within each pod. With the bus index equal to
    // the pod index, this checks that pods 1 and 2 start as the members of buses 1 and 2.
    const int32_t inBus = pod < 2 ? 2 : 0;
    EXPECT_EQ(GetControlInt(PodGroup(pod), kPodFirstBusMember + 8 * pod + 4), inBus) << pod;
  }
  // Position names carry the channel number over all pods, so bit 0 of pod 2 is D8. The bus
  // membership names below carry the bit within the pod: bit 7 of pod 3 is "D7", not D23.
  EXPECT_EQ(ControlName(FindControl(PodGroup(1), kPodFirstPosition)), "D8 Position");
  EXPECT_EQ(ControlName(FindControl(PodGroup(0), kPodFirstChannelState + 3)), "Pod 1 D3 State");
  EXPECT_EQ(ControlName(FindControl(PodGroup(2), kPodFirstBusMember + 8 * 3 + 7)),
            "Pod 3 D7 In Bus 4 State");
  // Digital signals start at id 4, so 4 + 8 * 3 + 2 = 30 is bit 2 of the fourth pod.
  EXPECT_EQ(FindSignalLabelControl(4 + 8 * 3 + 2), FindControl(PodGroup(3), kPodFirstLabel + 2));
}

// Each control hands its change on to the controls that follow it (AnalyzeSet drains the
// changed channels in the same pass).
TEST_F(DigitalPods, ChangesReachTheirFollowers) {
  // Collects (group, id) of the linked controls. The list ends with a null pointer and may itself
  // be null. A control that is not found gives an empty result, so a case that expects a follower
  // fails instead of crashing.
  const auto followers = [](int32_t pod, int32_t id) {
    std::vector<std::pair<int32_t, int32_t>> out;
    const sControl* c = FindControl(PodGroup(pod), id);
    for (sControl* const* l = c ? c->linked : nullptr; l && *l; ++l)
      out.push_back({(*l)->group, (*l)->id});
    return out;
  };
  const auto follows = [&](int32_t pod, int32_t id, std::pair<int32_t, int32_t> target) {
    const auto f = followers(pod, id);
    return std::find(f.begin(), f.end(), target) != f.end();
  };
  const std::pair<int32_t, int32_t> analyzeSet{43, 9}, computeOrder{13, 28};
  // The two false cases matter as much as the others: pod 3 has no geometry controls for its
  // positions to drive, and a new threshold does not call for the analysis control.
  struct Case {
    int32_t pod, id;
    std::pair<int32_t, int32_t> follower;
    bool follows;
  } cases[] = {
      {0, kPodState, {PodGroup(0), kPodFirstChannelState + 7}, true},
      {0, kPodFirstChannelState + 2, analyzeSet, true},
      {2, kPodFirstBusMember + 9, analyzeSet, true},
      {0, kPodFirstPosition + 3, computeOrder, true},
      {1, kPodFirstSerialPosition + 3, {PodGroup(1), kPodFirstGeometry + 3}, true},
      {2, kPodFirstPosition + 3, {PodGroup(2), kPodFirstGeometry + 3}, false},
      {0, kPodFirstGeometry + 1, analyzeSet, true},
      {0, kPodThresholdValue, analyzeSet, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(follows(c.pod, c.id, c.follower), c.follows) << c.pod << "/" << c.id;
  // Pods 3 and 4 have no bit-position presses.
  int32_t count[kPodCount] = {};
  for (int32_t pod = 0; pod < kPodCount; ++pod)
    for (sControl* const* l = GetPodControlList(pod); *l; ++l) ++count[pod];
  // 67 is the state, the threshold mode and the threshold value, eight each of channel states,
  // labels, positions and serial positions, and 4 * 8 bus memberships. Pods 1 and 2 add eight
  // geometry presses, which makes 75.
  EXPECT_EQ(count[0], 75);
  EXPECT_EQ(count[3], 67);
  EXPECT_EQ(GetPodControlList(0)[1]->id, kPodThresholdValue) << "in the order of the records";
}

// A channel's state has to lie in the same display half as its pod's. Here the pod is at 2, so a
// stored 3 becomes 2, which is still "on" but in the half for a display that is off.
TEST_F(DigitalPods, ARecalledStateOfTheWrongHalfMovesToItsPartner) {
  sControl* c = FindControl(PodGroup(0), kPodFirstChannelState + 1);
  *c->value->oneofn.shadow = 3;  // recalled "on, pod was on" while the pod is not at 3
  sControlRequest r{};
  // With this flag the value is taken from the stored word written above, and r.value stays
  // unused.
  r.flags = kReqUseStored;
  SetControl(c, &r);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState + 1), 2);
  // A plain request for the wrong half is refused to the default.
  SetControlIntById(PodGroup(0), kPodFirstChannelState + 1, 1);
  UpdateControls(0, 44);
  EXPECT_NE(GetControlInt(PodGroup(0), kPodFirstChannelState + 1), 1);
}

TEST_F(DigitalPods, BusMembers) {
  sSignalSet set;
  // The result is 1 when the set was filled and 0 when the bus was refused, so the set is looked
  // at only after a 1.
  ASSERT_EQ(GetBusMembers(0, &set), 1);
  for (int32_t id = 4; id < 12; ++id) EXPECT_TRUE(set.Contains(id)) << id;
  EXPECT_EQ(set.Count(), 8);
  ASSERT_EQ(GetBusMembers(1, &set), 1);
  EXPECT_TRUE(set.Contains(12));
  // The same set object is passed again. A count of 8 and not 16 shows that its old contents are
  // replaced.
  EXPECT_EQ(set.Count(), 8);
  // A bus without members still succeeds, with an empty set. That differs from index 4 below,
  // which is past the last bus and gives 0.
  ASSERT_EQ(GetBusMembers(2, &set), 1);
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_EQ(GetBusMembers(4, &set), 0);
  *PodValueCell(3, kPodFirstBusMember + 8 * 3 + 1) = 7;
  // The 7 was written directly into the cell, past the control's own checks. One impossible
  // membership state is enough to refuse the whole bus.
  EXPECT_EQ(GetBusMembers(3, &set), 0);
}

// This test does not use the fixture, so it starts the database itself. It leaves the digital
// channel flag false, and DigitalPods::SetUp sets it to true again for its own tests.
TEST(DigitalPodsModel, WithoutDigitalChannelsNothingChanges) {
  StartDatabase();
  TestSettingsNeighbours().digitalChannels = false;
  EXPECT_EQ(SetControlIntById(PodGroup(0), kPodThresholdMode, THRESH_MODE_ECL), kResultConflict);
  EXPECT_FLOAT_EQ(Threshold(0), 1.4f);
}

// ---- Display, bus membership and geometry notifies, on the signal model

struct Calls {
  std::vector<std::pair<int32_t, int32_t>> display;  // (signal, on)
  std::vector<std::pair<int32_t, int32_t>> added, removed;  // (definition, signal)
  std::vector<int32_t> labels, refreshes;
  int posts = 0;
};
Calls g_calls;

// The display and the math record every call in g_calls.
class RecordingNeighbours : public cDigitalNeighbours {
 public:
  bool DisplaySignal(int32_t s, int32_t on) override {
    g_calls.display.push_back({s, on});
    return true;
  }
  void AddDerivedSource(int32_t d, int32_t s) override { g_calls.added.push_back({d, s}); }
  void RemoveDerivedSource(int32_t d, int32_t s) override { g_calls.removed.push_back({d, s}); }
  void SetSignalLabelsShown(int32_t f) override { g_calls.labels.push_back(f); }
  void RefreshFunctionDisplays(int32_t m) override { g_calls.refreshes.push_back(m); }
  void PostChannelSetChanged() override { ++g_calls.posts; }
};

class DigitalPodSignals : public DigitalPods {
 protected:
  // The base goes first because it takes the digital neighbours out, and would remove this
  // recorder if it ran later. The call lists are emptied after it so that nothing from start-up is
  // counted.
  void SetUp() override {
    DigitalPods::SetUp();
    g_calls = {};
    InstallDigitalNeighbours(std::make_unique<RecordingNeighbours>());
    EnsureSignalMgr(sSignalMgrConfig());
    g_AnalysisRequests.changedData.Clear();
  }
  void TearDown() override {
    DeleteSignalMgr();
    DigitalPods::TearDown();
  }
  // Runs a single pass. Tests that read states or displayed channels afterwards run another one,
  // so that the change has reached them.
  static void DisplayOn() {
    SetControlIntById(kGroupDigital, kDigState, 1);
    UpdateControls(0, 44);
  }
};

TEST_F(DigitalPodSignals, TheDisplaySwitchCarriesThePodAndItsChannelsToTheOnHalf) {
  // Defaults: pod 1 and its channels at 2 (on, display was off).
  g_InstalledChannels.Add(4).Add(5);
  DisplayOn();
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodState), 3);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState), 3);
  EXPECT_EQ(GetControlInt(PodGroup(2), kPodState), 1);  // off stays off
  EXPECT_TRUE(g_DisplayedChannels.Contains(4));
  EXPECT_TRUE(g_DisplayedChannels.Contains(5));
  EXPECT_FALSE(g_DisplayedChannels.Contains(6)) << "not installed";
  EXPECT_NE(std::find(g_calls.labels.begin(), g_calls.labels.end(), 0), g_calls.labels.end());
  // Back off: the states return to the off-display half and the channels leave the display.
  SetControlIntById(kGroupDigital, kDigState, 0);
  UpdateControls(0, 44);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodState), 2);
  EXPECT_EQ(GetControlInt(PodGroup(0), kPodFirstChannelState), 2);
  EXPECT_FALSE(g_DisplayedChannels.Contains(4));
}

TEST_F(DigitalPodSignals, AChannelShownOrHidden) {
  // Signal 9 is D5 of pod 1 (4 + 5).
  g_InstalledChannels.Add(9);
  DisplayOn();
  UpdateControls(0, 44);
  // Switching the display on produces calls of its own. They are dropped here so that the counts
  // below belong to this channel alone.
  g_calls = {};
  g_VerticalChangedChannels.Clear();
  cScopeSignal* d5 = g_pSignalMgr->Signal(9);
  d5->SetVerticalChangeBits(0, kContextIncomingCurrent);
  // Off is written as 1 and not 0 because the display is on, and a channel has to stay in its
  // pod's half.
  SetControlIntById(PodGroup(0), kPodFirstChannelState + 5, 1);  // off: applied in the pass
  UpdateControls(0, 44);
  EXPECT_EQ(g_calls.display.back(), (std::pair<int32_t, int32_t>{9, 0}));
  EXPECT_FALSE(g_DisplayedChannels.Contains(9));
  EXPECT_TRUE(g_VerticalChangedChannels.Contains(9));
  EXPECT_TRUE(d5->TestVerticalChangeBits(4, kContextIncomingCurrent));
  EXPECT_EQ(g_calls.posts, 1);
  SetControlIntById(PodGroup(0), kPodFirstChannelState + 5, 3);  // on
  UpdateControls(0, 44);
  EXPECT_EQ(g_calls.display.back(), (std::pair<int32_t, int32_t>{9, 1}));
  EXPECT_TRUE(g_DisplayedChannels.Contains(9));
  // Showing a channel also selects it. The selector holds the signal id, not the channel number.
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigSelector), 9);
  EXPECT_EQ(g_calls.posts, 2);
}

TEST_F(DigitalPodSignals, BusMembershipReachesTheBusDefinitionOnlyForABusSignal) {
  cScopeSignal* bus = g_pSignalMgr->Signal(37);  // bus 2
  bus->SetOperatorKind(0, kContextCurrent);
  // 8 + 3 is bus index 1, bit 3. The value is 2, on with the display off.
  SetControlIntById(PodGroup(0), kPodFirstBusMember + 8 + 3, 2);  // D3 into bus 2
  EXPECT_TRUE(g_calls.added.empty()) << "not a bus signal: nothing more";
  EXPECT_EQ(GetBusMemberMask(1), 0u);

  bus->SetOperatorKind(3, kContextCurrent);
  SetControlIntById(PodGroup(0), kPodFirstBusMember + 8 + 4, 2);  // D4 into bus 2
  ASSERT_EQ(g_calls.added.size(), 1u);
  EXPECT_EQ(g_calls.added[0], (std::pair<int32_t, int32_t>{12, 8}));
  // Only bit 4 is set. D3 was switched in while signal 37 was not yet a bus, and it is not added
  // afterwards.
  EXPECT_EQ(GetBusMemberMask(1), 1u << 4);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(8));
  // The bus is not shown (display off): switched off, the used set emptied, displays refreshed.
  EXPECT_EQ(g_calls.display.back(), (std::pair<int32_t, int32_t>{37, 0}));
  EXPECT_TRUE(BusDigitalChannelSet().IsEmpty());
  EXPECT_EQ(g_calls.refreshes, (std::vector<int32_t>{3}));
  EXPECT_TRUE(bus->TestVerticalChangeBits(4, kContextCurrent));

  // Shown bus: display on, bus 2 at 3, members present.
  DisplayOn();
  SetControlIntById(kGroupDigital, kDigFirstBusState + 1, 3);
  UpdateControls(0, 44);
  UpdateControls(0, 44);
  g_calls = {};
  // Bit 7 of pod 2 is D15, signal 4 + 15 = 19. With the display on, leaving the bus is written as
  // 1.
  SetControlIntById(PodGroup(1), kPodFirstBusMember + 8 + 7, 1);  // D15 leaves bus 2
  ASSERT_EQ(g_calls.removed.size(), 1u);
  EXPECT_EQ(g_calls.removed[0], (std::pair<int32_t, int32_t>{12, 19}));
  // The bus still has members, so it is displayed again instead of being switched off as in the
  // case above.
  EXPECT_EQ(g_calls.display.back(), (std::pair<int32_t, int32_t>{37, 1}));
  EXPECT_EQ(GetControlInt(kGroupDigital, kDigSelector), 37);
}

TEST_F(DigitalPodSignals, GeometryFollowsSizePositionAndSerialPosition) {
  SetControlIntById(PodGroup(1), kPodFirstPosition + 2, 5);
  SetControlIntById(PodGroup(1), kPodFirstSerialPosition + 2, 12);
  // Position and serial position are only settings. The press on the matching geometry control is
  // what carries them to the signal.
  PressControlById(PodGroup(1), kPodFirstGeometry + 2);
  UpdateControls(0, 44);
  cScopeSignal* d10 = g_pSignalMgr->Signal(14);
  for (int32_t ctx : {kContextIncomingCurrent, kContextCurrent}) {
    // The display has 19 places, 0 to 18. Medium size gives 0.6 * 1.5 / 19, about 0.047, and size
    // 2 below doubles it to about 0.095.
    EXPECT_NEAR(d10->GetVerticalRange(ctx), 0.6 * 1.5 / 19, 1e-6) << ctx;  // medium size
    EXPECT_FLOAT_EQ(d10->GetVerticalCentre(ctx), DigitalPositionLevel(5));
    EXPECT_FLOAT_EQ(d10->GetReferenceLevel(ctx), DigitalPositionLevel(12));
    EXPECT_TRUE(d10->TestVerticalChangeBits(1, ctx));
  }
  // A new digital size reaches the channels of pods 1 and 2 and buses 1 and 2.
  SetControlIntById(kGroupDigital, kDigSize, 2);
  UpdateControls(0, 44);
  UpdateControls(0, 44);
  EXPECT_NEAR(d10->GetVerticalRange(kContextCurrent), 0.6 * 3 / 19, 1e-6);
  EXPECT_NEAR(g_pSignalMgr->Signal(37)->GetVerticalRange(kContextCurrent), 0.6 * 3 / 19, 1e-6);
  EXPECT_FLOAT_EQ(g_pSignalMgr->Signal(37)->GetVerticalCentre(kContextCurrent),
                  DigitalPositionLevel(18));  // bus 2's default position
}

TEST_F(DigitalPodSignals, BoardFamilyCallbacks) {
  const sPodGroupCallbacks& cb = PodGroupCallbacks();
  sControl* state = FindControl(PodGroup(2), kPodState);
  EXPECT_EQ(state->notify, cb.podState);
  EXPECT_EQ(FindControl(PodGroup(2), kPodThresholdMode)->notify, cb.thresholdMode);
  EXPECT_EQ(FindControl(PodGroup(2), kPodThresholdValue)->notify, cb.thresholdValue);
  // The callback is called directly, without a request or a pass, so the one label entry can only
  // come from it.
  cb.podState(state, 0);
  EXPECT_EQ(g_calls.labels, (std::vector<int32_t>{0}));
  g_dac.clear();
  cb.spare(state, 0);
  EXPECT_TRUE(g_dac.empty());
}

}  // namespace digital_pods_test
