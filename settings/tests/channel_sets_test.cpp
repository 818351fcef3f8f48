// The channel sets built for each kind of model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_factory.h"
#include "acquisition/front_end.h"
#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "settings/channel_groups.h"
#include "settings/channel_sets.h"
#include "settings/control_groups.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/tests/control_test_kit.h"
#include "signals/constant_sets.h"
#include "signals/signal_analysis_record.h"

namespace channel_sets_test {

// Checks which channels the global sets hold for four model ids, and how switching channels
// changes those sets, the channel records, the display calls and the board bits. Both fixtures
// force a model id, create the front ends and then build the sets. ChannelDisplay also starts the
// settings database and installs a recorder, so that calls going outwards land in g_calls and can
// be compared. All of this is process-wide state, so each TearDown deletes the front ends, sets
// the forced model id back to 0 and forgets the sets.
class ChannelSets : public ::testing::Test {
 protected:
  void TearDown() override {
    DeleteFrontEnds();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    ForgetChannelSets();  // the sets of the last model built would stay the process's
  }
  // Keeps the order select model, create front ends, build sets. It may be called again for
  // another model once the front ends of the previous one are deleted.
  static void Build(int32_t model) {
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SelectModel();
    CreateFrontEnds();
    // A fresh program: the ever-installed set keeps its members across rebuilds.
    g_EverInstalledChannels = sSignalSet(38, 37);
    BuildChannelSets();
  }
};

TEST_F(ChannelSets, ModelsGiveTheirInputsPodsAndSkewSources) {
  struct Case {
    int32_t model;
    bool fourChannel, digital, secondGroup;
  };
  // Model 5 has two analog channels, 9 has four, 13 has two plus the digital ones, and 17 has four
  // plus the digital ones. No row expects the second digital group, so source 20 must stay out of
  // the installed set every time.
  const Case cases[] = {{5, false, false, false}, {9, true, false, false},
                        {13, false, true, false}, {17, true, true, false}};
  for (const Case& c : cases) {
    Build(c.model);
    // Two-channel models: {0, 1, 3}, the fourth input standing in for the external trigger.
    EXPECT_TRUE(g_ModelAnalogInputs.Contains(0) && g_ModelAnalogInputs.Contains(1) &&
                g_ModelAnalogInputs.Contains(3))
        << c.model;
    // Input 2 tells the two kinds of model apart, because 0, 1 and 3 are there on all of them.
    EXPECT_EQ(g_ModelAnalogInputs.Contains(2), c.fourChannel) << c.model;
    EXPECT_EQ(g_ModelAnalogInputsCopy, g_ModelAnalogInputs);
    EXPECT_EQ(g_EverInstalledChannels.Contains(36), c.fourChannel) << c.model;
    // Only the absence is checked: for the four-channel rows nothing is claimed about source 2
    // being installed.
    if (!c.fourChannel) {
      EXPECT_FALSE(g_InstalledChannels.Contains(2)) << c.model;
    }
    // Sources 4 and 19 are the two ends of the first digital group and 20 starts the second, so a
    // range that is one too long or too short shows up here.
    EXPECT_EQ(g_InstalledChannels.Contains(4), c.digital) << c.model;
    EXPECT_EQ(g_InstalledChannels.Contains(19), c.digital) << c.model;
    EXPECT_EQ(g_InstalledChannels.Contains(20), c.secondGroup) << c.model;
    EXPECT_EQ(g_ChannelSetPods.Contains(1), c.digital) << c.model;
    EXPECT_EQ(g_SkewSources.Contains(4), c.digital) << c.model;
    EXPECT_TRUE(g_SkewSources.Contains(3)) << c.model;
    EXPECT_EQ(g_InstalledChannelsCopy.Contains(4), c.digital) << c.model;
    EXPECT_TRUE(g_DisplayedChannels.IsEmpty());
    EXPECT_TRUE(g_NotInstalledScratch.IsEmpty());
    // Whatever is installed is also active and was ever installed.
    for (int32_t s = 0; s < 36; ++s)
      if (g_InstalledChannels.Contains(s)) {
        EXPECT_TRUE(g_ActiveInputs.Contains(s)) << s;
        EXPECT_TRUE(g_EverInstalledChannels.Contains(s)) << s;
      }
    // These front ends must go before Build creates those of the next row. After the last row
    // TearDown calls this once more with none left.
    DeleteFrontEnds();
  }
}

TEST(ChannelSourceClass, Classes) {
  // Sources 0 and 3 are their own class, while 4 to 19 share class 4 and 20 to 35 share class 5.
  // Class 4 alone does not mean a digital channel: source 36 has it too, yet IsDigitalSource(36)
  // is false.
  const int32_t cases[][2] = {{0, 0}, {3, 3}, {4, 4}, {19, 4}, {20, 5}, {35, 5},
                              {36, 4}, {39, 4}, {40, 5}, {54, 4}, {55, 5}};
  for (const auto& c : cases) EXPECT_EQ(SourceClass(c[0]), c[1]) << c[0];
  EXPECT_TRUE(IsDigitalSource(4));
  EXPECT_FALSE(IsDigitalSource(36));
  EXPECT_TRUE(IsAnalogSource(3));
  EXPECT_FALSE(IsAnalogSource(-1));
}

// What the display, the board and the acquisition loop were told.
struct Calls {
  std::vector<std::pair<int32_t, int32_t>> display;  // (signal, on)
  std::vector<std::pair<int32_t, uint32_t>> changeWord;
  // The initialiser gives zeros. The -1 is written by ForgetCalls, so a new Calls has to go
  // through that before a bit is compared with -1.
  int32_t bits[64] = {};                             // board control bits (-1 never touched)
  std::vector<uint32_t> events;
  // DropSignals overwrites this, so it holds the set of the latest call, whereas the vectors grow
  // with each call.
  sSignalSet dropped{128};
  bool textWindow = false;
};
// Kept outside the recorder because the recorder's ownership moves away with the unique_ptr when
// it is installed; the tests read the calls and script the answers here.
Calls g_calls;

// The overrides only note their arguments in g_calls, except TextWindowShown, which returns what
// the test has set.
class RecordingNeighbours : public cChannelSetNeighbours {
 public:
  void DisplaySignal(int32_t s, int32_t on) override { g_calls.display.push_back({s, on}); }
  void MarkChangeWord(int32_t s, uint32_t b) override { g_calls.changeWord.push_back({s, b}); }
  // The bit is used directly as an index, so it must lie in 0 to 63.
  void SetControlBit(int32_t bit, int32_t on) override { g_calls.bits[bit] = on; }
  void DropSignals(const sSignalSet& s) override { g_calls.dropped = s; }
  bool TextWindowShown() override { return g_calls.textWindow; }
  void RaiseSystemEvent(uint32_t bits) override { g_calls.events.push_back(bits); }
};

// SetUp creates no model. A test that needs channels calls Start itself, optionally with another
// model id.
class ChannelDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetCalls();
    InstallChannelSetNeighbours(std::make_unique<RecordingNeighbours>());
    g_AnalysisRequests.changedData.Clear();
  }
  void TearDown() override {
    InstallChannelSetNeighbours(nullptr);
    DeleteFrontEnds();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    ForgetChannelSets();
  }
  // A four-channel mixed-signal model with its database, channel 1 shown.
  static void Start(int32_t model = 17) {
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SelectModel();
    CreateFrontEnds();
    g_EverInstalledChannels = sSignalSet(38, 37);
    g_PresentInputs = sSignalSet(38, 0, 3);
    BuildChannelSets();
    settings_test::StartDatabase();
    // The reset and the update pass bring the records to their starting state, with channel 0
    // shown and the others off, which the switching tests take for granted.
    for (int32_t n = 0; n < kChannelCount; ++n) ResetGroup(ChannelGroup(n), 0);
    UpdateControls(1, 44);
    // Only what the test itself does is looked at.
    const sSignalSet dropped = g_calls.dropped;
    // The start-up itself calls DropSignals, so that set is carried over the clearing for the test
    // that looks at it.
    ForgetCalls();
    g_calls.dropped = dropped;
    g_AnalysisRequests.changedData.Clear();
  }
  // Forgets what the neighbours were told, and the run loop's first-trigger request.
  static void ForgetCalls() {
    g_calls = Calls{};
    // With 0 as the mark, a bit nobody wrote would look the same as one switched off.
    for (int32_t& b : g_calls.bits) b = -1;
    // Taking the request also clears it, so one left by the setup cannot pass for one made by the
    // test.
    TakeFirstTrigAction();
  }
  // Searches the whole record, so it tells that the call was made at some time since ForgetCalls,
  // not that it was the last one for this signal.
  static bool Displayed(int32_t n, int32_t on) {
    for (const auto& d : g_calls.display)
      if (d.first == n && d.second == on) return true;
    return false;
  }
};

TEST_F(ChannelDisplay, SwitchingASetOfAnalogChannels) {
  Start();
  g_InstalledChannels.Remove(3);  // the fourth input cannot acquire here
  ASSERT_TRUE(g_DisplayedChannels.Contains(0));
  ASSERT_EQ(ChannelCurrentRecord(0).displayed, 1);

  // The set replaces the selection instead of adding to it: channel 0 is not in 1 to 3 and goes
  // off, 1 and 2 come on, and 3 is skipped because it was removed from the installed set.
  SetChannelsDisplayed(sSignalSet(36, 1, 3), 1);
  EXPECT_FALSE(g_DisplayedChannels.Contains(0));
  EXPECT_TRUE(g_DisplayedChannels.Contains(1));
  EXPECT_TRUE(g_DisplayedChannels.Contains(2));
  EXPECT_FALSE(g_DisplayedChannels.Contains(3)) << "an input that is not installed is ignored";
  EXPECT_EQ(ChannelCurrentRecord(0).displayed, 0);
  EXPECT_EQ(ChannelCurrentRecord(1).displayed, 1);
  EXPECT_EQ(ChannelShadowRecord(2).displayed, 1);
  EXPECT_EQ(ChannelCurrentRecord(3).displayed, 0);
  EXPECT_TRUE(Displayed(0, 0));
  EXPECT_TRUE(Displayed(1, 1));
  EXPECT_FALSE(Displayed(3, 1));
  EXPECT_EQ(g_calls.bits[ChannelLedBit(0)], 0);
  EXPECT_EQ(g_calls.bits[ChannelLedBit(2)], 1);
  // The light of channel 3 must not be written at all, not even with off.
  EXPECT_EQ(g_calls.bits[ChannelLedBit(3)], -1);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(0)) << "a channel switched off is analysed";
  EXPECT_EQ(TakeFirstTrigAction(), 1) << "the first trigger is searched again in real time";
  for (int32_t n : {0, 1, 2}) EXPECT_TRUE(g_VerticalChangedChannels.Contains(n)) << n;
  EXPECT_EQ(GetControlInt(ChannelGroup(1), kChDisplay), 1) << "the display control reads the flag";

  // Off keeps the channels selected with their display flag cleared.
  ForgetCalls();
  SetChannelsDisplayed(sSignalSet(36, 1, 2), 0);
  EXPECT_TRUE(g_DisplayedChannels.Contains(1));
  EXPECT_EQ(ChannelCurrentRecord(1).displayed, 0);
  EXPECT_TRUE(Displayed(1, 0) && Displayed(2, 0));
  EXPECT_EQ(g_calls.bits[ChannelLedBit(1)], 0);

  // Nothing to change: no display work and no first-trigger request.
  ForgetCalls();
  SetChannelsDisplayed(sSignalSet(36, 1, 2), 0);
  EXPECT_TRUE(g_calls.display.empty());
  // With no request waiting, TakeFirstTrigAction returns -1.
  EXPECT_EQ(TakeFirstTrigAction(), -1);

  // The installed set itself switches every installed channel.
  SetChannelsDisplayed(g_InstalledChannels, 1);
  // Channel 0, deselected by the first call, comes back as well. Channel 3 is not looked at
  // because it was taken out of the installed set above.
  for (int32_t n : {0, 1, 2}) EXPECT_EQ(ChannelCurrentRecord(n).displayed, 1) << n;
}

// A channel acquired with its display flag off (a digitize's) is analysed without being drawn, so
// that it can be measured and sent; shown again, or switched off, it is analysed as its windows
// say.
TEST_F(ChannelDisplay, ChannelsAcquiredWithTheirDisplayOffAreAnalysedUnshown) {
  Start();
  // Looks at the one bit only; the other bits of the mask may have any value.
  const auto unshown = [](int32_t n) {
    return (SignalAnalysisRecord(n)->windowMask & kAnalysedUnshown) != 0u;
  };
  SetChannelsDisplayed(sSignalSet(36, 0, 1), 0);
  EXPECT_TRUE(unshown(0));
  EXPECT_TRUE(unshown(1));
  EXPECT_TRUE(IsMeasurableSignal(1));
  EXPECT_FALSE(unshown(2));
  // The bit has to clear in two different ways here: channel 0 drops out of the selection, while
  // channel 1 stays in it and becomes shown.
  SetChannelsDisplayed(sSignalSet(36, 1, 2), 1);
  EXPECT_FALSE(unshown(0)) << "no longer acquired";
  EXPECT_FALSE(unshown(1)) << "shown";
  SetChannelsDisplayed(sSignalSet(36, 2, 2), 0);
  EXPECT_TRUE(unshown(2));
  // This goes through the control and an update pass instead of SetChannelsDisplayed, so that path
  // has to clear the bit too.
  SetControlIntById(ChannelGroup(2), kChDisplay, 1);
  UpdateControls(0, 44);
  EXPECT_FALSE(unshown(2)) << "switched on by its display control";
  // TearDown has no step of its own for the analysis records, so the bit is cleared here for the
  // tests that follow.
  for (int32_t n = 0; n < kChannelCount; ++n) SetAnalysedUnshown(n, false);
}

TEST_F(ChannelDisplay, SwitchingASetOfDigitalChannels) {
  Start();
  const int32_t wanted[] = {4, 5, 12};
  SetDigitalChannelsDisplayed(sSignalSet(36, wanted, 3), 1);
  // Digital channels start at source 4 with eight to a pod: source 5 is pod 0, channel 1, and
  // source 12 is pod 1, channel 0, since 12 - 4 = 8. A cell reads 3 for a channel that is on and 1
  // for one that is off.
  EXPECT_EQ(*PodValueCell(0, kPodFirstChannelState + 0), 3);
  EXPECT_EQ(*PodValueCell(0, kPodFirstChannelState + 1), 3);
  EXPECT_EQ(*PodValueCell(1, kPodFirstChannelState + 0), 3);
  EXPECT_TRUE(g_DisplayedChannels.Contains(12));
  EXPECT_TRUE(Displayed(5, 1));
  EXPECT_NE(TakeFirstTrigAction(), -1);

  ForgetCalls();
  SetDigitalChannelsDisplayed(sSignalSet(36, 5, 5), 1);
  EXPECT_FALSE(g_DisplayedChannels.Contains(4));
  EXPECT_EQ(*PodValueCell(0, kPodFirstChannelState + 0), 1);
  EXPECT_EQ(*PodValueCell(0, kPodFirstChannelState + 1), 3);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(4));
  EXPECT_TRUE(Displayed(4, 0) && Displayed(12, 0));
  EXPECT_FALSE(Displayed(5, 0) || Displayed(5, 1)) << "an unchanged channel is left alone";
  // Analog channels are not touched by the digital switch.
  EXPECT_TRUE(g_DisplayedChannels.Contains(0));
}

TEST_F(ChannelDisplay, DigitalChannelsOfAModelWithoutPodsAreIgnored) {
  Start(9);
  // Model 9 has analog channels only, so the whole range has to be filtered out before a display
  // call is made.
  SetDigitalChannelsDisplayed(sSignalSet(36, 4, 35), 1);
  for (int32_t s = 4; s <= 35; ++s) EXPECT_FALSE(g_DisplayedChannels.Contains(s)) << s;
  EXPECT_TRUE(g_calls.display.empty());
}

TEST_F(ChannelDisplay, TheFourthInputSwitchedToTheExternalTriggerAndBack) {
  Start();
  ASSERT_TRUE(g_InstalledChannels.Contains(3));
  SetChannelsDisplayed(sSignalSet(36, 0, 3), 1);
  // 0.5 differs from the default scale of 1.0, so a fall back to the defaults would show below.
  // The scale is read back after the pass, so the test does not depend on it being exactly 0.5.
  settings_test::SetF(FindControl(ChannelGroup(3), kChScale), 0.5f);
  UpdateControls(0, 44);
  const float scale = ChannelCurrentRecord(3).scale;
  // Gives the disable a knob binding to remove.
  BindFrontPanelKey(ChannelScaleKnobCode(3), FindControl(ChannelGroup(3), kChScale), kBindKnob);

  DisableChannelInput(3);
  for (const sSignalSet* s : {&g_InstalledChannels, &g_EverInstalledChannels, &g_ActiveInputs,
                              &g_DisplayedChannels, &g_ChannelsInUse, &g_TriggerOnlyInputs})
    EXPECT_FALSE(s->Contains(3));
  EXPECT_TRUE(Displayed(3, 0));
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(3));
  EXPECT_EQ(GetKeyBinding(ChannelScaleKnobCode(3)).control, nullptr);
  EXPECT_EQ(GetFrontEnd(3)->GetInputKind(), 2);
  EXPECT_FLOAT_EQ(ChannelShadowRecord(3).scale, scale) << "the settings wait for the next enable";

  EnableChannelInput(3);
  EXPECT_EQ(GetFrontEnd(3)->GetInputKind(), 0);
  EXPECT_TRUE(g_InstalledChannels.Contains(3));
  EXPECT_TRUE(g_ActiveInputs.Contains(3));
  // The shadow record kept the scale through the disable, and the current record must show it
  // again without a new request.
  EXPECT_FLOAT_EQ(ChannelCurrentRecord(3).scale, scale);
}

TEST_F(ChannelDisplay, TheChannelSetEventOnlyWhileTheTextWindowIsShown) {
  PostChannelSetChanged();
  EXPECT_TRUE(g_calls.events.empty());
  g_calls.textWindow = true;
  PostChannelSetChanged();
  ASSERT_EQ(g_calls.events.size(), 1u);
  EXPECT_EQ(g_calls.events[0], kEventChannelSetChanged);
}

TEST_F(ChannelDisplay, TheStartUpDropsWhatCannotAcquire) {
  Start(5);
  EXPECT_TRUE(g_calls.dropped.Contains(2)) << "a two-channel model's third input";
  EXPECT_FALSE(g_calls.dropped.Contains(0));
  EXPECT_TRUE(g_NotInstalledScratch.IsEmpty());
}

TEST_F(ChannelDisplay, SummaryEntries) {
  Start();
  g_TriggerCapableSources = sSignalSet(38, 0, 3);
  char text[256];
  char* end = FormatChannelSummary(0, text, sizeof text);
  const std::string s(text, end);
  // Searching backwards from position 0 can match at the very start only, so this is a test for
  // the prefix.
  EXPECT_EQ(s.rfind("Channel 1:\n", 0), 0u) << s;
  EXPECT_NE(s.find("scale "), std::string::npos) << s;
  EXPECT_EQ(s.back(), '\n');
  // A channel that is off and cannot trigger writes nothing.
  g_TriggerCapableSources.Remove(1);
  // The returned end equals the start when nothing is written, and the buffer is emptied so that
  // the text of channel 0 does not remain in it.
  EXPECT_EQ(FormatChannelSummary(1, text, sizeof text), text);
  EXPECT_EQ(text[0], 0);
  // A tiny buffer stays terminated.
  char small[4];
  FormatChannelSummary(0, small, sizeof small);
  // Four bytes hold three characters and the terminator, so a length of 3 shows that the text was
  // cut and still ended properly.
  EXPECT_EQ(std::strlen(small), 3u);
  EXPECT_EQ(GetChannelSummaryEntry(2).item, kChannelSummaryFirstItem + 2);
  EXPECT_EQ(GetChannelSummaryEntry(2).controls[1].group, ChannelGroup(2));
  EXPECT_EQ(GetChannelSummaryEntry(2).controls[6].group, 255);
}

}  // namespace channel_sets_test
