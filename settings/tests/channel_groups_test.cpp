// The channel control groups: coupling and impedance against the probe, the scale limits the
// probe and the front end give, the level ordering, switching a channel on and off, and the
// reset of the four channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include <string>
#include <vector>

#include "acquisition/acq_loop.h"
#include "acquisition/front_end.h"
#include "app/run_control.h"
#include "core/analysis_requests.h"
#include "measure/marker_state.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"

namespace channel_groups_test {

using namespace settings_test;

// These four values are globals because the install calls take over the scripted objects through a
// unique_ptr, so a test can no longer reach the object itself. The objects read the globals on
// each call, which lets a test change the probe or the range after installation. The fixture's
// SetUp puts back the values given here before each test.
sProbeInputLimits g_probe{};
float g_factor = 1.0f;
float g_probeOffset = 0.0f;
// The first two numbers are the smallest and largest full scale in volts at the input. Full scale
// spans eight divisions, so with a x1 probe the largest scale is 8 / 8 = 1 V per division.
sChannelRangeLimits g_range{0.008f, 8.0f, 0.001f};

// The probe of every input as the test sets it: what it fixes, its factor and its offset (the
// skews stay those of the defaults).
class ScriptedProbe : public cChannelProbeOps {
 public:
  sProbeInputLimits InputLimits(int32_t) override { return g_probe; }
  float Factor(int32_t) override { return g_factor; }
  float Offset(int32_t) override { return g_probeOffset; }
};

// The front end's range limits as the test sets them.
class ScriptedRangeFrontEnd : public cChannelFrontEndOps {
 public:
  sChannelRangeLimits RangeLimits(int32_t) override { return g_range; }
};

// Channels count from 0 and their groups from 9, so Ch(1, id) finds a control of group 10. Tests
// that go by id pass the group number directly instead. FindControl gives null for an id the group
// does not have, and the result is not checked here.
sControl* Ch(int32_t n, int32_t id) { return FindControl(ChannelGroup(n), id); }
// The set call stands in the argument, so it has already run when the update pass starts; the pass
// then carries the change on to dependent values and to the hardware. The result handed back is
// that of the set call, not of the pass.
uint16_t Commit(uint16_t r) {
  UpdateControls(0, 44);
  return r;
}
uint16_t SetFAndCommit(sControl* c, float x) { return Commit(SetF(c, x)); }

class ChannelGroups : public ::testing::Test {
 protected:
  // The scripted values and the probe and front end come before StartDatabase and the resets, so
  // the defaults are worked out against known limits. Signals 0 to 3 are then entered as present
  // and installed, which a channel needs to be switched on. Messages are cleared last, so that a
  // test sees just those its own requests raise.
  void SetUp() override {
    g_probe = {};
    g_factor = 1.0f;
    g_probeOffset = 0.0f;
    g_range = {0.008f, 8.0f, 0.001f};
    InstallChannelProbeOps(std::make_unique<ScriptedProbe>());
    InstallFrontEnd();
    g_PresentInputs = sSignalSet(38, 0, 3);
    g_InstalledChannels = sSignalSet(36, 0, 3);
    StartDatabase();
    for (int32_t n = 0; n < kChannelCount; ++n) ResetGroup(ChannelGroup(n), 0);
    UpdateControls(1, 44);
    Messages().clear();
  }
  // The signal operations are taken out here too, although SetUp does not install them: a single
  // test or a derived fixture may have put in its own.
  void TearDown() override {
    InstallChannelProbeOps(nullptr);
    InstallChannelFrontEndOps(nullptr);
    InstallChannelSignalOps(nullptr);
  }
  // The front end the channels talk to; a fixture that records what it is handed puts its own.
  virtual void InstallFrontEnd() {
    // SetUp reaches this through a virtual call, so an override in a derived fixture is in place
    // before the database starts and the groups are reset. Installing a front end after SetUp
    // would miss those first limits.
    InstallChannelFrontEndOps(std::make_unique<ScriptedRangeFrontEnd>());
  }
};

// The block of a group must point at the live record, not at a copy: a scale set through the
// control has to be visible through the block's pointer after the commit.
TEST_F(ChannelGroups, TheSettingsBlockIsTheChannelRecord) {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    const sSettingsBlock b = GetGroupSettingsBlock(ChannelGroup(n));
    EXPECT_EQ(b.size, sizeof(sChannelSettings));
    EXPECT_EQ(b.current, reinterpret_cast<uint8_t*>(&ChannelCurrentRecord(n)));
  }
  SetFAndCommit(Ch(1, kChScale), 0.5f);
  float scale;
  // The scale lies 40 bytes into the record, and reading it as raw bytes pins that layout. Moving
  // a field in front of it breaks this check even if the controls still work. The memcpy avoids
  // reading a float through a byte pointer.
  std::memcpy(&scale, GetGroupSettingsBlock(ChannelGroup(1)).current + 40, 4);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_NE(GetChannelControlList(9), nullptr);
  EXPECT_EQ(GetChannelControlList(13), nullptr);
}

// Each row starts from an accepted state, then brings in a probe and makes one request. Coupling 1
// is DC and 2 is AC; impedance 0 is 50 ohm and 1 is 1 Mohm. In these rows the input code is the
// coupling, plus 8 at 1 Mohm: AC at 1 Mohm gives 8 + 2 = 10, DC at 50 ohm gives 1.
TEST_F(ChannelGroups, CouplingAndImpedanceAgainstTheProbe) {
  struct Case {
    const char* what;
    // The probe's fields come in pairs: whether it fixes the impedance and to which value, then
    // whether it fixes the coupling and to which value. {true, 0, false, 0} therefore fixes 50 ohm
    // and leaves the coupling open.
    sProbeInputLimits probe;
    int32_t control, value;
    int32_t coupling, impedance, inputCode;
    bool told;
  };
  const Case cases[] = {
      {"AC never stands with 50 ohm", {}, kChCoupling, 2, 2, 1, 10, false},
      {"DC with 50 ohm stays", {}, kChCoupling, 1, 1, 0, 1, false},
      {"a 50 ohm probe forces DC", {true, 0, false, 0}, kChCoupling, 2, 1, 0, 1, true},
      {"a probe fixing the coupling forces it", {false, 0, true, 4}, kChCoupling, 1, 4, 1, 12,
       true},
      {"a probe fixing the impedance forces it", {true, 1, false, 0}, kChImpedance, 0, 1, 1, 9,
       true},
      {"an AC probe forces 1 Mohm", {false, 0, true, 2}, kChImpedance, 0, 1, 1, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The probe of the previous row must go before the starting state is set, or it would bend
    // that state. The impedance starts at the opposite of what an impedance row asks for, so that
    // the request is a real change; coupling rows start at 50 ohm.
    g_probe = {};
    SetOneOfNById(9, kChCoupling, 1);
    SetOneOfNById(9, kChImpedance, c.control == kChImpedance ? 1 : 0);
    UpdateControls(0, 44);
    Messages().clear();
    // The probe appears only after the starting state is committed and the messages are cleared,
    // so a message 209 can come from the request alone.
    g_probe = c.probe;
    Commit(SetControlIntById(9, c.control, c.value));
    const sChannelSettings& rec = ChannelCurrentRecord(0);
    EXPECT_EQ(rec.coupling, c.coupling);
    EXPECT_EQ(rec.impedance, c.impedance);
    EXPECT_EQ(rec.inputCode, c.inputCode);
    EXPECT_EQ(GetChannelInputCode(0), c.inputCode);
    // The user is told when the probe overrides the request. The first row also changes the
    // impedance, from 50 ohm to 1 Mohm, but as a plain consequence of choosing AC, and that stays
    // silent.
    EXPECT_EQ(Shown(209), c.told);
  }
}

// A toggle control acts on being set, whatever the value; 0 is passed throughout. The steps build
// on one another from the reset state of DC, 50 ohm and displayed.
TEST_F(ChannelGroups, TogglesSwitchCouplingImpedanceAndDisplay) {
  Commit(SetControlIntById(9, kChCouplingToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).coupling, 2);
  EXPECT_EQ(ChannelCurrentRecord(0).impedance, 1);  // AC took 1 Mohm
  Commit(SetControlIntById(9, kChCouplingToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).coupling, 1);
  // Going back to DC does not bring back 50 ohm: the impedance is still 1 from the AC step, which
  // is why one toggle lands on 0 here.
  Commit(SetControlIntById(9, kChImpedanceToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).impedance, 0);
  Commit(SetControlIntById(9, kChDisplayToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).displayed, 0);
  Commit(SetControlIntById(9, kChDisplayToggle, 0));
  EXPECT_EQ(ChannelCurrentRecord(0).displayed, 1);
}

// The limits are the front end's full scale times the probe factor, over eight divisions. With a
// x10 probe the largest scale is 8 x 10 / 8 = 10 V and the smallest 0.008 x 10 / 8 = 0.01 V per
// division, so 5 passes and 0.005 is raised to 0.01. Where both ends of the range are equal, the
// scale goes to that one value without a message.
TEST_F(ChannelGroups, ScaleLimitsFollowTheProbeAndTheFrontEnd) {
  struct Case {
    float factor, rangeMin, rangeMax, request, expect;
    bool refused;  // clamped, and the user told
  };
  const Case cases[] = {
      {1, 0.008f, 8, 0.5f, 0.5f, false},
      {1, 0.008f, 8, 5, 1, true},        // above 8 V full scale
      {10, 0.008f, 8, 5, 5, false},      // a x10 probe reaches 10 V per division
      {10, 0.008f, 8, 0.005f, 0.01f, true},
      {1, 8, 8, 0.5f, 1, false},         // one fixed range refuses nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    g_factor = c.factor;
    g_range = {c.rangeMin, c.rangeMax, 0.001f};
    // The reset follows the new factor and range, so the row starts from defaults under its own
    // limits. Messages are cleared after it so that only the scale request can count as refused.
    ResetGroup(9, 1);
    Messages().clear();
    SetFAndCommit(Ch(0, kChScale), c.request);
    EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).scale, c.expect);
    EXPECT_EQ(Shown(22) || Shown(24), c.refused);  // the user is told of a clamped scale
  }
}

// A non-zero g_ReapplyFlag marks a recall of stored settings. The scale is still clamped, here
// from 5 to 1 V per division, but the result is a plain change and no message appears. SetF is
// used without a commit so that the flag covers the set call only; it is a global and has to
// return to 0 before the update pass.
TEST_F(ChannelGroups, ARecalledScaleOutsideTheLimitsIsClampedSilently) {
  g_ReapplyFlag = 1;
  const uint16_t r = SetF(Ch(0, kChScale), 5.0f);
  g_ReapplyFlag = 0;
  UpdateControls(0, 44);
  EXPECT_EQ(r, kResultChanged);
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).scale, 1.0f);
  EXPECT_FALSE(Shown(22) || Shown(24));
}

// The supplemental level starts at -0.2. Setting the level to -1 would put it underneath, so the
// supplemental level gives way downwards; setting the supplemental level to 2 makes the level give
// way upwards. The level being set keeps its value and the other one moves.
TEST_F(ChannelGroups, TheLevelStaysAboveTheSupplementalLevel) {
  SetFAndCommit(Ch(0, kChLevel), 0.5f);
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).triggerLevel, 0.5f);
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).supplTriggerLevel, -0.2f);
  SetFAndCommit(Ch(0, kChLevel), -1.0f);
  EXPECT_LT(ChannelCurrentRecord(0).supplTriggerLevel, ChannelCurrentRecord(0).triggerLevel);
  SetFAndCommit(Ch(0, kChSupplLevel), 2.0f);
  EXPECT_GT(ChannelCurrentRecord(0).triggerLevel, ChannelCurrentRecord(0).supplTriggerLevel);
  // The hardware level follows the level at the probe tip (a x1 probe without offset).
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).hwTriggerLevel, ChannelCurrentRecord(0).triggerLevel);
}

TEST_F(ChannelGroups, AChannelThatCannotAcquireStaysOff) {
  // The channel is taken out of both sets, the inputs present and the channels installed. Group 11
  // is channel 2, so the request to display it is turned down with message 53, while channel 1,
  // still in both sets, can be switched on.
  g_PresentInputs.Remove(2);
  g_InstalledChannels.Remove(2);
  Commit(SetControlIntById(11, kChDisplay, 1));
  EXPECT_EQ(ChannelCurrentRecord(2).displayed, 0);
  EXPECT_TRUE(Shown(53));
  Messages().clear();
  Commit(SetControlIntById(10, kChDisplay, 1));
  EXPECT_EQ(ChannelCurrentRecord(1).displayed, 1);
  EXPECT_TRUE(g_DisplayedChannels.Contains(1));
  EXPECT_FALSE(Shown(53));
}

// The first loop makes the state the opposite of the defaults, with channel 0 off, the others on
// and a scale of 0.2, so that a reset that does nothing cannot pass.
TEST_F(ChannelGroups, ResetTurnsChannelOneOnAndTheOthersOff) {
  for (int32_t n = 0; n < kChannelCount; ++n) {
    SetControlIntById(ChannelGroup(n), kChDisplay, n == 0 ? 0 : 1);
    SetFAndCommit(Ch(n, kChScale), 0.2f);
  }
  UpdateControls(0, 44);
  for (int32_t n = 0; n < kChannelCount; ++n) ResetGroup(ChannelGroup(n), 0);
  UpdateControls(1, 44);
  for (int32_t n = 0; n < kChannelCount; ++n) {
    SCOPED_TRACE(n);
    const sChannelSettings& rec = ChannelCurrentRecord(n);
    EXPECT_EQ(rec.displayed, n == 0 ? 1 : 0);
    EXPECT_FLOAT_EQ(rec.scale, 1.0f);
    EXPECT_FLOAT_EQ(rec.magnifyScale, 1.0f);
    EXPECT_FLOAT_EQ(rec.magnifyOffset, 0.0f);
    EXPECT_EQ(rec.inputCode, 1);
    // Labels count from 1 and channels from 0: channel 0 must start with '1' and channel 3 with
    // '4'.
    EXPECT_EQ(rec.labels[n][0], '1' + n);
  }
}

// The effective skew is a channel's own skew less that of the trigger source. With 2 ns on channel
// 0, 5 ns on channel 1 and channel 1 as the source, channel 0 gets 2 - 5 = -3 ns and the source
// itself 0.
TEST_F(ChannelGroups, SkewsAlignToTheTriggerSource) {
  static int32_t trigger = 1;
  struct TriggerOn : cChannelSignalOps {
    int32_t TriggerSource() override { return trigger; }
  };
  InstallChannelSignalOps(std::make_unique<TriggerOn>());
  // The variable is static because a member function of a local class cannot use an automatic
  // variable of the enclosing function. It keeps the 36 set further down, so it is set again here
  // in case the test runs more than once in a process.
  trigger = 1;
  SetFAndCommit(Ch(0, kChSkew), 2e-9f);
  SetFAndCommit(Ch(1, kChSkew), 5e-9f);
  EXPECT_FLOAT_EQ(EffectiveSkew(1), 0.0f);  // the trigger source is the reference
  EXPECT_NEAR(EffectiveSkew(0), -3e-9f, 1e-12);
  trigger = 36;  // the external input: every channel keeps its own skew
  // Changing the variable raises no notification, so the skews have to be worked out again by
  // hand; in the steps before, the commit of a skew did that.
  ApplyChannelSkews();
  EXPECT_NEAR(EffectiveSkew(0), 2e-9f, 1e-12);
  EXPECT_NEAR(EffectiveSkew(1), 5e-9f, 1e-12);
  InstallChannelSignalOps(nullptr);
}

// References are 0 for the top of the screen, 1 for the middle and 2 for the bottom. With a
// position of 0, k is (4 - 0) x 0.5 = 2 V, so an offset of 0.3 given for the middle is 2.3 at the
// top, and one given for the top is 0.3 - 4 = -3.7 at the bottom.
TEST_F(ChannelGroups, ScaleAndOffsetInTheCallersReference) {
  struct Case {
    int32_t channelRef, position, callerRef;
    double offset, expect;  // full scale 4 V: k = (4 - position) x 0.5
  };
  // The top of the screen lies k above the middle and 2k above the bottom.
  const Case cases[] = {
      {1, 0, 1, 0.3, 0.3},   // same reference: unchanged
      {0, 0, 1, 0.3, 2.3},   // middle to top: O + k
      {2, 0, 0, 0.3, -3.7},  // top to bottom: O - 2k
      {0, 4, 2, 0.3, 0.3},   // position 4: no conversion term
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    Commit(SetControlIntById(9, kChOffsetReference, c.channelRef));
    Commit(SetControlIntById(9, kChReferencePosition, c.position));
    // The caller gives the full scale, not the volts per division: 4 V over eight divisions makes
    // the scale 0.5. The offset is converted from the caller's reference into the one the channel
    // is set to, so both channel settings are committed first.
    SetChannelScaleOffset(0, c.callerRef, 4.0, c.offset);
    UpdateControls(0, 44);
    EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).scale, 0.5f);
    EXPECT_NEAR(ChannelCurrentRecord(0).offset, c.expect, 1e-4);
  }
}

// Control 18 of the acquisition group chooses what a scale change keeps. At 1 V offset and 0.5 V
// per division the offset is 2 divisions; going to 0.25 V per division leaves 2 x 0.25 = 0.5 V
// when the divisions are kept, and 1 V when the volts are kept.
TEST_F(ChannelGroups, ExpandingAboutGroundKeepsTheOffsetInDivisions) {
  for (int32_t expand : {0, 1}) {
    SCOPED_TRACE(expand);
    SetOneOfNById(kGroupAcquisition, 18, expand);
    SetFAndCommit(Ch(0, kChScale), 0.5f);
    // The offset is set after the first scale, so whatever that scale change did to the offset
    // left by the previous round is overwritten.
    SetFAndCommit(Ch(0, kChOffset), 1.0f);
    SetFAndCommit(Ch(0, kChScale), 0.25f);
    EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).offset, expand ? 0.5f : 1.0f);
  }
}

// What the front end, the signal, the board and the trigger were handed.
struct Seen {
  std::vector<std::pair<int32_t, double>> vertical;  // applyVertical (channel, span)
  std::vector<double> hardwareCentre;                 // applyVertical's centre at the input
  int32_t samplingMode = -1;
  std::vector<std::pair<int32_t, int32_t>> input, bandwidth;
  std::vector<std::pair<int32_t, double>> signalSpan, signalCentre;
  std::vector<float> triggerLevels;  // hw level, hw suppl level
  // The value -1 stands for nothing handed over yet, here and in the other fields that start with
  // it.
  int32_t triggerChannel = -1;
  std::vector<float> extRange;
  std::string label;
  float impedance = 0;
  // Indexed directly by the LED's bit number, so a bit must be below 64. A fresh Seen holds zeros
  // here, which read as switched off; the hardware fixture fills the array with -1 so that an LED
  // nobody touched can be told from one turned off.
  int32_t bits[64];
  std::vector<std::pair<int32_t, int32_t>> display;
  std::vector<uint32_t> events;
  int32_t levelKnob[2] = {-1, -1};  // channel, supplemental
  std::vector<std::string> applySteps;  // the trigger-level apply's calls in order
  std::vector<int32_t> levelMarkers;    // the level-marker kinds shown
  // The dialog state and the trigger coupling run the other way from the rest: tests set them, and
  // the recording signal returns them as answers to the code under test.
  bool triggerDialogOpen = false;
  int32_t triggerCoupling = -1;
};
// One global record serves the three recorders, since the tests give up ownership of the recorder
// objects when installing them.
Seen g_seen;

// The range limits still come from g_range through the base class, so the scale limits are the
// same as in the plain fixture while each call is noted down.
class RecordingFrontEnd : public ScriptedRangeFrontEnd {
 public:
  void ApplyVertical(int32_t n, double span, double centre, int32_t mode) override {
    g_seen.vertical.push_back({n, span});
    g_seen.hardwareCentre.push_back(centre);
    g_seen.samplingMode = mode;
  }
  void ProgramInput(int32_t n, int32_t code) override { g_seen.input.push_back({n, code}); }
  void ProgramBandwidthLimit(int32_t n, int32_t l) override { g_seen.bandwidth.push_back({n, l}); }
  void ApplyTriggerLevels(int32_t n, float a, float b) override {
    g_seen.triggerChannel = n;
    g_seen.triggerLevels = {a, b};
    g_seen.applySteps.push_back("front end");
  }
  void SetExtTrigRange(int32_t, float r) override { g_seen.extRange.push_back(r); }
};

class RecordingSignal : public cChannelSignalOps {
 public:
  void SetVertical(int32_t n, double span, double centre) override {
    g_seen.signalSpan.push_back({n, span});
    g_seen.signalCentre.push_back({n, centre});
  }
  void SetLabel(int32_t, const char* name) override { g_seen.label = name; }
  void SetInputImpedance(int32_t, float ohms) override { g_seen.impedance = ohms; }
  void SelectTriggerLevelKnob(int32_t n, int32_t supplemental) override {
    g_seen.levelKnob[0] = n;
    g_seen.levelKnob[1] = supplemental;
  }
  int32_t TriggerCoupling() override { return g_seen.triggerCoupling; }
  void SetEdgeSlope(int32_t, int32_t) override { g_seen.applySteps.push_back("slope"); }
  void SetLevelMode(int32_t, float, float) override { g_seen.applySteps.push_back("level mode"); }
  void RaiseTriggerChanged() override { g_seen.applySteps.push_back("changed 64"); }
  // Notes the step and still runs the base method, because the test of the apply order also checks
  // where the markers in g_MarkerState end up.
  void MoveTriggerLevelMarkers(int32_t n, float level, float suppl) override {
    g_seen.applySteps.push_back("markers");
    cChannelSignalOps::MoveTriggerLevelMarkers(n, level, suppl);
  }
  void SetTriggerLevelRecord(int32_t, int32_t, float) override {
    g_seen.applySteps.push_back("record");
  }
  void ShowTriggerLevelMarkers(int32_t which) override { g_seen.levelMarkers.push_back(which); }
  bool TriggerDialogOpen() override { return g_seen.triggerDialogOpen; }
};

class RecordingChannelSets : public cChannelSetNeighbours {
 public:
  void SetControlBit(int32_t bit, int32_t on) override { g_seen.bits[bit] = on; }
  void DisplaySignal(int32_t s, int32_t on) override { g_seen.display.push_back({s, on}); }
  // Reports the text window as shown, so that switching a channel has a window to notify; the
  // display test looks for the resulting system event.
  bool TextWindowShown() override { return true; }
  void RaiseSystemEvent(uint32_t b) override { g_seen.events.push_back(b); }
};

class ChannelHardware : public ChannelGroups {
 protected:
  // The recorders go in before the base SetUp, as that one starts the database and resets the
  // groups with them in place. Those resets reach the recorders too, so the vertical and signal
  // entries are dropped afterwards. Other lists, such as input and bandwidth, are not cleared,
  // which is why tests look at their last entry.
  void SetUp() override {
    g_seen = Seen{};
    for (int32_t& b : g_seen.bits) b = -1;
    InstallChannelSignalOps(std::make_unique<RecordingSignal>());
    InstallChannelSetNeighbours(std::make_unique<RecordingChannelSets>());
    InstallRunControlNeighbours(nullptr);
    ChannelGroups::SetUp();
    g_seen.vertical.clear();
    g_seen.signalSpan.clear();
    g_seen.signalCentre.clear();
    TakeFirstTrigAction();  // only the test's own requests count
  }
  void TearDown() override {
    InstallChannelSetNeighbours(nullptr);
    InstallRunControlNeighbours(nullptr);
    ChannelGroups::TearDown();
  }
  void InstallFrontEnd() override {
    InstallChannelFrontEndOps(std::make_unique<RecordingFrontEnd>());
  }
};

// The front end gets the span of the whole screen, not the volts per division: 0.5 x 8 = 4 V. The
// sampling mode passed along must match control 4 of the acquisition group.
TEST_F(ChannelHardware, AScaleOrOffsetChangeReachesTheFrontEndAndTheSignal) {
  SetFAndCommit(Ch(1, kChScale), 0.5f);
  ASSERT_FALSE(g_seen.vertical.empty()) << "the vertical apply follows the scale";
  EXPECT_EQ(g_seen.vertical.back().first, 1);
  EXPECT_DOUBLE_EQ(g_seen.vertical.back().second, 4.0);
  EXPECT_EQ(g_seen.samplingMode, GetControlInt(kGroupAcquisition, 4));
  // The record is emptied so that the offset change has to cause a vertical apply of its own;
  // entries from the scale change would otherwise satisfy the check.
  g_seen = Seen{};
  SetFAndCommit(Ch(1, kChOffset), 1.0f);
  ASSERT_FALSE(g_seen.signalCentre.empty()) << "the vertical apply follows the offset";
  EXPECT_NEAR(g_seen.signalCentre.back().second, 1.0, 1e-6);  // middle reference
  EXPECT_TRUE(g_VerticalChangedChannels.Contains(1));
}

// The front end takes the screen centre's volts at its input, whatever reference the offset is
// given in, with the probe's factor and offset taken off: the input puts them at mid-scale, so
// the trace moves by offset / scale divisions and the record's volts stay the signal's.
TEST_F(ChannelHardware, TheFrontEndTakesTheScreenCentreAtItsInput) {
  struct Case {
    int32_t reference, position;
    float factor, probeOffset, offset;
    double centre;  // at the input; scale 0.5 V/div
  };
  const Case cases[] = {
      {1, 4, 1.0f, 0.0f, 0.5f, 0.5},   // middle reference: the offset itself
      {1, 4, 1.0f, 0.0f, -0.5f, -0.5},
      {0, 0, 1.0f, 0.0f, 0.5f, -1.5},  // the offset is the top's volts: 4 divisions lower
      {2, 0, 1.0f, 0.0f, 0.5f, 2.5},   // the bottom's: 4 divisions higher
      {1, 4, 10.0f, 1.0f, 3.0f, 0.2},  // a 10:1 probe with 1 V of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reference << " " << c.factor << " " << c.offset);
    g_factor = c.factor;
    g_probeOffset = c.probeOffset;
    g_seen.hardwareCentre.clear();
    Commit(SetControlIntById(ChannelGroup(1), kChOffsetReference, c.reference));
    Commit(SetControlIntById(ChannelGroup(1), kChReferencePosition, c.position));
    // The scale counts at the probe tip, so multiplying by the factor keeps 0.5 V per division at
    // the input in each row. The offset comes last, which makes the final recorded centre the one
    // for the complete settings.
    SetFAndCommit(Ch(1, kChScale), 0.5f * c.factor);
    SetFAndCommit(Ch(1, kChOffset), c.offset);
    ASSERT_FALSE(g_seen.hardwareCentre.empty()) << "the vertical apply follows the settings";
    EXPECT_NEAR(g_seen.hardwareCentre.back(), c.centre, 1e-5);
  }
}

// Only the coupling is requested, yet both the new input code and the 1 Mohm impedance arrive, as
// AC moves the impedance away from 50 ohm. The signal is told the impedance in ohms, not as the
// setting's 0 or 1.
TEST_F(ChannelHardware, InputCodeAndBandwidthLimitReachTheFrontEnd) {
  Commit(SetControlIntById(9, kChCoupling, 2));
  ASSERT_FALSE(g_seen.input.empty());
  EXPECT_EQ(g_seen.input.back(), (std::pair<int32_t, int32_t>{0, 10}));  // AC at 1 Mohm
  EXPECT_FLOAT_EQ(g_seen.impedance, 1e6f);
  Commit(SetControlIntById(9, kChBandwidth, 1));
  ASSERT_FALSE(g_seen.bandwidth.empty());
  EXPECT_EQ(g_seen.bandwidth.back(), (std::pair<int32_t, int32_t>{0, 1}));
}

TEST_F(ChannelHardware, SwitchingAChannelLightsItsKeyAndTellsTheDisplay) {
  Commit(SetControlIntById(10, kChDisplay, 1));
  EXPECT_EQ(g_seen.bits[ChannelLedBit(1)], 1);
  EXPECT_EQ(g_seen.display.back(), (std::pair<int32_t, int32_t>{1, 1}));
  // Taking the action also removes it, and -1 means that none was waiting. SetUp emptied it, so an
  // action found here was requested by switching the channel on.
  EXPECT_NE(TakeFirstTrigAction(), -1);
  EXPECT_FALSE(g_seen.events.empty()) << "the text window hears of the new channel set";
  // The update pass hands the changed data to the analysis.
  static sSignalSet analysed(55);
  // The set is static so that the local recorder class can use it, and it is cleared because it
  // outlives a single run of the test.
  analysed.Clear();
  struct AnalysisRecorder : cAnalysisNeighbours {
    void AnalyzeChanged(const sSignalSet& s) override { analysed.UnionWith(s); }
  };
  // Installed after the channel was switched on, so only the switching off can fill the set. It is
  // taken out again right after the commit, before the checks.
  InstallAnalysisNeighbours(std::make_unique<AnalysisRecorder>());
  Commit(SetControlIntById(10, kChDisplay, 0));
  InstallAnalysisNeighbours(nullptr);
  EXPECT_EQ(g_seen.bits[ChannelLedBit(1)], 0);
  EXPECT_EQ(g_seen.display.back(), (std::pair<int32_t, int32_t>{1, 0}));
  EXPECT_TRUE(analysed.Contains(1)) << "a channel switched off is analysed again";
  EXPECT_FALSE(g_DisplayedChannels.Contains(1));
}

// Slope 0 lights the falling LED, 1 the rising one and 2 both. Mode 0 is the edge trigger; in
// another mode the expected -1 means that the LEDs must not be written at all, which is different
// from being switched off with 0.
TEST_F(ChannelHardware, SlopeLedsShowTheEdgeSourcesSlope) {
  struct Case {
    int32_t mode, source, slope, falling, rising;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0}, {0, 0, 1, 0, 1}, {0, 0, 2, 1, 1},
      {0, 37, 1, 0, 0},   // no channel selected: both off
      {1, 0, 1, -1, -1},  // not the edge trigger: the LEDs are left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slope);
    SetOneOfNById(kGroupTrigger, 2, c.mode);
    SetOneOfNById(9, kChSlope, c.slope);
    UpdateControls(0, 44);
    // The update pass may drive the LEDs itself, so the bits are marked untouched after it; what
    // is checked is then the work of UpdateSlopeLeds alone.
    for (int32_t& b : g_seen.bits) b = -1;
    UpdateSlopeLeds(c.source);
    EXPECT_EQ(g_seen.bits[kLedSlopeFalling], c.falling);
    EXPECT_EQ(g_seen.bits[kLedSlopeRising], c.rising);
  }
}

// The front end takes the level at its own input: (5.5 - 0.5) / 10 = 0.5 V for a x10 probe with an
// offset of 0.5 V. The same value is kept in the record as the hardware level.
TEST_F(ChannelHardware, TriggerLevelsReachATriggerSourcesFrontEnd) {
  g_TriggerCapableSources = sSignalSet(38, 0, 3);
  g_factor = 10.0f;
  g_probeOffset = 0.5f;
  ResetGroup(9, 1);
  SetFAndCommit(Ch(0, kChLevel), 5.5f);
  EXPECT_EQ(g_seen.triggerChannel, 0);
  ASSERT_EQ(g_seen.triggerLevels.size(), 2u);
  EXPECT_NEAR(g_seen.triggerLevels[0], 0.5f, 1e-5) << "(level - probe offset) / factor";
  EXPECT_NEAR(ChannelCurrentRecord(0).hwTriggerLevel, 0.5f, 1e-5);
  g_probeOffset = 0.0f;

  // A channel that cannot be the trigger source hands nothing over.
  g_TriggerCapableSources.Remove(1);
  // Put back to -1 because it still holds channel 0 from the first half; a level set on channel 1
  // must leave it untouched.
  g_seen.triggerChannel = -1;
  SetFAndCommit(Ch(1, kChLevel), 0.3f);
  EXPECT_EQ(g_seen.triggerChannel, -1);
}

// The apply of a trigger source's levels: pause, the edge slope in edge mode only, the level
// mode, the front end, the trigger-changed bit, the level markers on the channel and one trigger
// record, in that order; the markers of the channel move to their level.
TEST_F(ChannelHardware, TheTriggerLevelApplyCallsItsStepsInOrder) {
  g_TriggerCapableSources = sSignalSet(38, 0, 3);
  struct Case {
    // The rows use different levels so that the second commit is again a real change. In mode 1,
    // which is not the edge trigger, the slope step is missing and the rest keeps its order.
    int32_t triggerMode;
    float level;
    std::vector<std::string> steps;
  } cases[] = {
      {0, 0.5f, {"slope", "level mode", "front end", "changed 64", "markers", "record"}},
      {1, 0.6f, {"level mode", "front end", "changed 64", "markers", "record"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triggerMode);
    SetOneOfNById(kGroupTrigger, 2, c.triggerMode);
    UpdateControls(0, 44);
    g_MarkerState = sMarkerState{};
    // Entries 3 and 5 are the level and the supplemental level of channel 0, and entry 6 belongs
    // to channel 1. They start at 9, a value no row sets, so a marker that moved can be told from
    // one left alone.
    g_MarkerState.triggerLevels[3] = {0, 9.0f, 0};
    g_MarkerState.triggerLevels[5] = {0, 9.0f, 1};
    g_MarkerState.triggerLevels[6] = {1, 9.0f, 0};
    g_seen.applySteps.clear();
    SetFAndCommit(Ch(0, kChLevel), c.level);
    // Must stop the test when too few steps were recorded: the copy below counts back from the end
    // and would otherwise start before the first element.
    ASSERT_GE(g_seen.applySteps.size(), c.steps.size());
    // Only the last apply of the commit counts (the ordering may run it twice).
    std::vector<std::string> last(g_seen.applySteps.end() - static_cast<std::ptrdiff_t>(c.steps.size()),
                                  g_seen.applySteps.end());
    EXPECT_EQ(last, c.steps);
    EXPECT_FLOAT_EQ(g_MarkerState.triggerLevels[3].level, c.level);
    EXPECT_FLOAT_EQ(g_MarkerState.triggerLevels[5].level, ChannelCurrentRecord(0).supplTriggerLevel);
    EXPECT_FLOAT_EQ(g_MarkerState.triggerLevels[6].level, 9.0f);
  }
  // The marker state is a global that the fixture does not reset, so it is emptied here for the
  // tests that follow.
  g_MarkerState = sMarkerState{};
}

// A level changed by the user shows the trigger's level markers of its choice (modulo four)
// unless the trigger dialog is open; a stored or quiet change does not.
TEST_F(ChannelHardware, AUserLevelChangeShowsTheTriggerLevelMarkers) {
  g_TriggerCapableSources = sSignalSet(38, 0, 3);
  if (!FindControl(kGroupTrigger, 113)) GTEST_SKIP() << "no level-marker choice in this database";
  struct Case {
    bool dialogOpen;
    uint16_t flags;
    bool shown;
  } cases[] = {{false, 0, true}, {true, 0, false}, {false, kReqQuiet, false}};
  for (const Case& c : cases) {
    g_seen.levelMarkers.clear();
    g_seen.triggerDialogOpen = c.dialogOpen;
    sControlRequest r{};
    r.value.f = 0.25f;
    r.flags = c.flags;
    // Bringing the level back to 0 makes the 0.25 of each row a real change. That preparation is
    // itself a user change and may show markers, so the list is cleared once more before the
    // request under test.
    SetFAndCommit(Ch(0, kChLevel), 0.0f);
    g_seen.levelMarkers.clear();
    Commit(SetControl(Ch(0, kChLevel), &r));
    const int32_t choice = GetControlInt(kGroupTrigger, 113);
    // Markers are expected only for a choice below 12. The kind shown is the choice modulo four,
    // so a choice of 6 shows kind 2.
    EXPECT_EQ(!g_seen.levelMarkers.empty(), c.shown && choice < 12) << c.dialogOpen << c.flags;
    if (!g_seen.levelMarkers.empty()) {
      EXPECT_EQ(g_seen.levelMarkers.back(), choice % 4);
    }
  }
}

// Any change to one of the two levels binds the knob to that channel and level, but the reminder,
// message 67, needs a step request as well as trigger coupling 2. The first change sets a value
// and stays silent, the step on the level brings the message, and the same step at coupling 0 does
// not.
TEST_F(ChannelHardware, ALevelKnobTurnBindsTheKnobAndRemindsOfHfReject) {
  g_TriggerCapableSources = sSignalSet(38, 0, 3);
  const int32_t* knob = g_seen.levelKnob;
  int32_t& coupling = g_seen.triggerCoupling;
  coupling = 2;
  SetOneOfNById(kGroupTrigger, 2, 0);  // edge trigger
  UpdateControls(0, 44);
  Messages().clear();
  SetFAndCommit(Ch(0, kChSupplLevel), -0.5f);
  EXPECT_EQ(knob[0], 0);
  EXPECT_EQ(knob[1], 1) << "the supplemental level";
  EXPECT_FALSE(Shown(67)) << "only a knob step is reminded";
  sControlRequest step{};
  step.value.i = 1;
  step.flags = kReqStep;
  Commit(SetControl(Ch(0, kChLevel), &step));
  EXPECT_EQ(knob[1], 0);
  EXPECT_TRUE(Shown(67));
  Messages().clear();
  coupling = 0;
  Commit(SetControl(Ch(0, kChLevel), &step));
  EXPECT_FALSE(Shown(67));
}

TEST_F(ChannelHardware, TheNameBecomesTheSignalsLabel) {
  // A name that fills its field without a terminator is still handed over terminated.
  std::memset(ChannelCurrentRecord(2).name, 'x', sizeof(ChannelCurrentRecord(2).name));
  // The name was written straight into the record, so setting control 2 of the group is what gets
  // it passed on. The expected label is exactly as long as the field, which shows that nothing
  // beyond the field was read.
  Commit(SetControlIntById(11, 2, 0));
  EXPECT_EQ(g_seen.label, std::string(sizeof(ChannelCurrentRecord(2).name), 'x'));
}

TEST_F(ChannelHardware, SetChannelInputSetsCouplingImpedanceAndSkew) {
  // Entry 0 is the coupling, 1 the impedance and 4 the skew in seconds. They share one array of
  // doubles, so the two codes are given as 2.0 and 1.0 and end up as the integers in the record.
  const double values[5] = {2, 1, 0, 0, 3e-9};
  SetChannelInput(1, values);
  UpdateControls(0, 44);
  EXPECT_EQ(ChannelCurrentRecord(1).coupling, 2);
  EXPECT_EQ(ChannelCurrentRecord(1).impedance, 1);
  EXPECT_NEAR(ChannelCurrentRecord(1).skew, 3e-9f, 1e-12);
  SetChannelInput(7, values);  // no such channel: nothing happens
}

// With 1 us per division a step is 0.02 x 1 us = 20 ns, so three steps from 0 give 60 ns.
TEST_F(ChannelGroups, ASkewStepIsAFiftiethOfAHorizontalDivision) {
  sControl* tb = FindControl(kGroupTimebase, 9);
  ASSERT_NE(tb, nullptr);
  sControlRequest t{};
  t.value.d = 1e-6;
  SetControl(tb, &t);
  UpdateControls(0, 44);
  // The expected skew is built from the value read back, because the model may settle on another
  // time per division than the one requested. The tolerance is scaled by it for the same reason.
  const double perDivision = GetControlDouble(kGroupTimebase, 9);  // as the model allows
  ASSERT_GT(perDivision, 0);
  SetFAndCommit(Ch(0, kChSkew), 0.0f);
  sControlRequest step{};
  step.value.i = 3;
  step.flags = kReqStep;
  Commit(SetControl(Ch(0, kChSkew), &step));
  EXPECT_NEAR(ChannelCurrentRecord(0).skew, 3 * 0.02 * perDivision, 1e-3 * perDivision);
}

// A front end with limits of its own: the levels, the hardware levels and offset, the skews.
class LimitsFrontEnd : public ScriptedRangeFrontEnd {
 public:
  void TriggerLevelLimits(int32_t, const sLevelLimitsContext&, sOffsetLimits* out) override {
    *out = {-2, 2, 0.01, 0.01};
  }
  void InputTriggerLevelLimits(int32_t, const sLevelLimitsContext&, sOffsetLimits* out) override {
    *out = {-0.2, 0.2, 0.001, 0.001};
  }
  void InputOffsetLimits(int32_t, const sLevelLimitsContext&, sOffsetLimits* out) override {
    *out = {-1, 1, 0.001, 0.001};
  }
  void SkewLimits(sOffsetLimits* out) override { *out = {-5e-9, 5e-9, 1e-12, 1e-12}; }
};

class ChannelLevelLimits : public ChannelGroups {
 protected:
  void InstallFrontEnd() override {
    InstallChannelFrontEndOps(std::make_unique<LimitsFrontEnd>());
  }
};

// The supplemental level's range is that of the level moved down by one step, which leaves room
// for it below the level at both ends. With -2 to 2 and a step of 0.01 that is -2.01 to 1.99; at
// the input, with a step of 0.001, it is -0.201 to 0.199.
TEST_F(ChannelLevelLimits, TheFrontEndGivesTheLimitsAndTheSupplementalLevelsReachOneStepLower) {
  struct Case {
    int32_t control;
    double minimum, maximum;
  } cases[] = {
      {kChLevel, -2, 2},         {kChSupplLevel, -2.01, 1.99},   {kChHwLevel, -0.2, 0.2},
      {kChHwSupplLevel, -0.201, 0.199}, {kChHwOffset, -1, 1}, {kChSkew, -5e-9, 5e-9},
  };
  SetFAndCommit(Ch(0, kChLevel), 0.1f);  // refreshes the limits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    double l[3];
    GetContinuousLimits(Ch(0, c.control), l);
    // The tolerance is relative because the limits run from 2 V down to 5e-9 s; a fixed one fit
    // for volts would accept any skew limit.
    EXPECT_NEAR(l[0], c.minimum, 1e-6 * std::abs(c.minimum));
    EXPECT_NEAR(l[1], c.maximum, 1e-6 * std::abs(c.maximum));
  }
  SetFAndCommit(Ch(0, kChLevel), 5.0f);
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(0).triggerLevel, 2.0f);
}

// Setting one level onto or past the other moves the other one knob step away from it, the
// supplemental level down and the level up; a recall stores both as they come.
TEST_F(ChannelLevelLimits, TheOtherLevelMovesOneStepAwayOutsideARecall) {
  // One step is 0.01 here. Equal levels already count as a conflict: a level set to -0.2 on top of
  // the supplemental one pushes that to -0.21. In the recall row the level ends at -1 below the
  // supplemental -0.2, so stored values survive whichever is set first.
  struct Case {
    const char* what;
    int32_t control;
    float value;
    bool recall;
    float level, suppl;
  } cases[] = {
      {"level onto the supplemental", kChLevel, -0.2f, false, -0.2f, -0.21f},
      {"level below it", kChLevel, -1.0f, false, -1.0f, -1.01f},
      {"supplemental onto the level", kChSupplLevel, 0.0f, false, 0.01f, 0.0f},
      {"supplemental above it", kChSupplLevel, 0.5f, false, 0.51f, 0.5f},
      {"level above: nothing moves", kChLevel, 0.5f, false, 0.5f, -0.2f},
      {"inside a recall", kChLevel, -1.0f, true, -1.0f, -0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The level is first lifted to 1 so that the supplemental level can take -0.2 beneath it
    // without pushing anything; only then does the level come down to 0. This gives the same start
    // whatever order the previous row left behind.
    SetFAndCommit(Ch(0, kChLevel), 1.0f);
    SetFAndCommit(Ch(0, kChSupplLevel), -0.2f);
    SetFAndCommit(Ch(0, kChLevel), 0.0f);
    ASSERT_FLOAT_EQ(ChannelCurrentRecord(0).triggerLevel, 0.0f);
    ASSERT_FLOAT_EQ(ChannelCurrentRecord(0).supplTriggerLevel, -0.2f);
    // Here the flag spans the commit as well, so the update pass must not reorder the levels
    // either. It is counted up and down rather than set, and returns to its former value before
    // the checks.
    if (c.recall) ++g_ReapplyFlag;
    SetFAndCommit(Ch(0, c.control), c.value);
    if (c.recall) --g_ReapplyFlag;
    EXPECT_NEAR(ChannelCurrentRecord(0).triggerLevel, c.level, 1e-5);
    EXPECT_NEAR(ChannelCurrentRecord(0).supplTriggerLevel, c.suppl, 1e-5);
  }
}

// A skew step is a fiftieth of a horizontal division, but never finer than the skew resolution.
TEST_F(ChannelLevelLimits, TheSkewStepIsNeverBelowTheResolution) {
  class CoarseSkew : public LimitsFrontEnd {
   public:
    void SkewLimits(sOffsetLimits* out) override { *out = {-1e-3, 1e-3, 1e-6, 1e-6}; }
  };
  // Replaces the front end that SetUp installed. The commits that follow run with the coarse
  // limits in place before the step is made.
  InstallChannelFrontEndOps(std::make_unique<CoarseSkew>());
  sControlRequest t{};
  t.value.d = 1e-6;
  SetControl(FindControl(kGroupTimebase, 9), &t);
  UpdateControls(0, 44);
  SetFAndCommit(Ch(0, kChSkew), 0.0f);
  sControlRequest step{};
  step.value.i = 2;
  step.flags = kReqStep;
  Commit(SetControl(Ch(0, kChSkew), &step));
  EXPECT_NEAR(ChannelCurrentRecord(0).skew, 2e-6, 1e-9);
}

// The 200 characters are cut so that the message shown, which carries number 209, holds 87 in all.
TEST_F(ChannelGroups, TheCustomStatusMessageKeepsItsTextShort) {
  const std::string longText(200, 'a');
  ShowCustomStatusMessage(longText.c_str(), 0);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().n, 209);
  EXPECT_EQ(Messages().back().text.size(), 87u);
}

// Two-channel models: the external trigger input stands in for channel 4.
class ExternalTriggerList : public ChannelHardware {
 protected:
  // The model has to be chosen before the base SetUp starts the database, as the controls of group
  // 12 depend on it. TearDown goes the other way round: it finishes with the model still forced,
  // then sets the id back to 0 and selects again for later tests.
  void SetUp() override {
    g_InstrumentInfo.SetForcedModelId(5);
    g_InstrumentInfo.SelectModel();
    ChannelHardware::SetUp();
  }
  void TearDown() override {
    ChannelHardware::TearDown();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
};

TEST_F(ExternalTriggerList, GroupTwelveTakesTheExternalTriggerList) {
  ASSERT_TRUE(g_InstrumentInfo.HasExtTriggerChannel());
  sControl* const* list = GetChannelControlList(12);
  ASSERT_NE(list, nullptr);
  // Both positions start at -1 so that a missing control fails the check: with neither found, at47
  // would be -1 while at13 + 1 is 0. The list ends with a null entry.
  int32_t at13 = -1, at47 = -1;
  for (int32_t i = 0; list[i]; ++i) {
    if (list[i]->id == kChInput) at13 = i;
    if (list[i]->id == kChExtTrigRange) at47 = i;
  }
  EXPECT_EQ(at47, at13 + 1) << "the range follows the input code";
  sControl* hw = FindControl(12, 18);
  ASSERT_NE(hw, nullptr);
  EXPECT_STREQ(*hw->name, "Ext Trig Set HW Level");
  // The range belongs to the external input alone; channel 2's group must not offer it.
  EXPECT_EQ(FindControl(11, kChExtTrigRange), nullptr);
  EXPECT_EQ(FindControl(12, kChDisplayToggle)->notify, nullptr);
}

// The order of this list is a contract of its own, so each position is compared, not just the
// presence of the ids. All entries belong to group 12, and a null closes the list right after the
// last id.
TEST_F(ExternalTriggerList, ItsFrontEndWalksTheInputsControlsInItsOwnOrder) {
  const int32_t order[] = {34, 9,  0,  14, 15, 13, 47, 3,  35, 4,  49, 5,  6,  17, 18, 19, 20, 21, 22,
                           7,  8,  1,  12, 26, 27, 28, 16, 29, 30, 31, 32, 2,  44, 45, 46, 36, 48};
  sControl* const* list = GetExtTrigControlList();
  for (size_t i = 0; i < std::size(order); ++i) {
    // Stops at a list that ends early, before the null entry is read through.
    ASSERT_NE(list[i], nullptr) << i;
    EXPECT_EQ(list[i]->group, 12);
    EXPECT_EQ(list[i]->id, order[i]) << i;
  }
  EXPECT_EQ(list[std::size(order)], nullptr);
  EXPECT_STREQ(*list[11]->name, "Ext Trig Set HW Offset");
}

// A step moves to the next range rather than adding to the value: from 1 to 5 to 25.
TEST_F(ExternalTriggerList, TheRangeStepsThroughTheThreeRanges) {
  sControl* range = FindControl(12, kChExtTrigRange);
  ASSERT_NE(range, nullptr);
  EXPECT_FLOAT_EQ(F(range), 1.0f);
  const float expect[] = {5.0f, 25.0f};
  for (float e : expect) {
    sControlRequest r{};
    r.value.i = 1;
    r.flags = kReqStep;
    Commit(SetControl(range, &r));
    EXPECT_FLOAT_EQ(F(range), e);
  }
  sControlRequest r{};
  r.value.i = 1;
  r.flags = kReqStep;
  // A step beyond the last range is answered with kResultSetToMax and leaves 25 in place, and 25
  // is also the last range the front end received.
  EXPECT_EQ(SetControl(range, &r), kResultSetToMax);
  EXPECT_FLOAT_EQ(F(range), 25.0f);
  ASSERT_FALSE(g_seen.extRange.empty()) << "the front end takes the range";
  EXPECT_FLOAT_EQ(g_seen.extRange.back(), 25.0f);
}

}  // namespace channel_groups_test
