// Autoscale over the real control database with scripted signals: the extent searches, the
// vertical passes, the trigger choice, the horizontal search, the arrangement, the whole
// AutoScale action with its undo, the failures and the vertical-only autoscale.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "acquisition/nvram.h"
#include "acquisition/tests/nvram_test_window.h"
#include "core/step_sequences.h"
#include "settings/hw_autoscale.h"
#include "settings/tests/autoscale_fixture.h"

namespace autoscale_test {

using namespace autoscale_test;

class Autoscaling : public ScriptedScope {};

bool IsActive(int32_t message) {
  for (int32_t m : ActiveUserMessages())
    if (m == message) return true;
  return false;
}

// ---- Source sets

TEST_F(Autoscaling, SourceSetsFollowThePreferenceAndForce) {
  Kit prefs;
  sControl* preference = prefs.OneOfN(kGroupPreferences, 36, {0, 1}, 0, 0);
  prefs.Install();
  SetChannelsDisplayed(sSignalSet(36, 0).Add(2), 1);
  UpdateControls(0, 44);
  struct Case {
    int32_t preference, force;
    bool allAnalog;
  };
  for (const Case& c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}}) {
    SCOPED_TRACE(c.preference * 10 + c.force);
    SetI(preference, c.preference);
    UpdateControls(0, 44);
    RefreshAutoscaleSets(c.force);
    EXPECT_TRUE(gAutoscaleDisplayed.Contains(0) && gAutoscaleDisplayed.Contains(2));
    EXPECT_FALSE(gAutoscaleDisplayed.Contains(1));
    EXPECT_TRUE(gAutoscaleAnalog.Contains(0) && gAutoscaleAnalog.Contains(2));
    EXPECT_EQ(gAutoscaleAnalog.Contains(1), c.allAnalog);
    EXPECT_EQ(gAutoscaleKeep.IsEmpty(), c.allAnalog);
    EXPECT_EQ(gAutoscaleKeep.Contains(2), !c.allAnalog);
    EXPECT_TRUE(gAutoscaleSources.Contains(0));
  }
}

// The levels the search tries stay within six divisions of the channel's scale about the
// screen's centre: the level control spans the largest scale's screen, and at a small scale most
// of that lies where the comparators cannot be set (they would answer for a parked level).
TEST_F(Autoscaling, TheSearchedLevelsStayWhereTheComparatorsReach) {
  struct Case {
    double scale, offset, min, max;
  };
  const Case cases[] = {
      {1.0, 0, -6, 6},           // the largest scale: the control's own limits
      {0.01, 0, -0.06, 0.06},    // a small scale
      {0.1, -0.2, -0.8, 0.4},    // about the offset
      {1.0, 2.0, -4, 6},         // cut at the control's limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", offset " << c.offset);
    SetChannel(0, c.scale, c.offset);
    double l[3] = {0, 0, 0};
    TriggerLevelLimits(0, 1, l);
    EXPECT_NEAR(l[0], c.min, 1e-5);
    EXPECT_NEAR(l[1], c.max, 1e-5);
  }
}

TEST_F(Autoscaling, SettlingTimersOfTheSources) {
  struct Case {
    int32_t source;
    int32_t timer;
  };
  const Case cases[] = {{0, 0}, {3, 3}, {4, 31}, {11, 31}, {12, 32}, {19, 32}, {36, 4}};
  for (const Case& c : cases) {
    const sSignalSet timers = AutoscaleTimerSet(sSignalSet(128, c.source));
    EXPECT_TRUE(timers.Contains(c.timer)) << c.source;
    EXPECT_EQ(timers.Count(), 1) << c.source;
  }
  EXPECT_TRUE(AutoscaleTimerSet(sSignalSet(128, 25)).IsEmpty());
}

TEST_F(Autoscaling, DisplayedChannelsOnlyLeavesTheOthersAlone) {
  Kit prefs;
  prefs.OneOfN(kGroupPreferences, 36, {0, 1}, 1, 0);  // "Displayed Channels Only"
  prefs.Install();
  ASSERT_EQ(GetControlInt(kGroupPreferences, 36), 1);
  SetChannelsDisplayed(sSignalSet(36, 0), 1);
  SetChannel(1, 0.2, 0.3);
  S().ch[0] = Signal{true, -0.5, 0.5, 1e-3};
  S().ch[1] = Signal{true, -1.0, 1.0, 1e-3};
  ASSERT_EQ(Autoscale(), 0);
  EXPECT_TRUE(g_DisplayedChannels.Contains(0));
  EXPECT_FALSE(g_DisplayedChannels.Contains(1));
  EXPECT_EQ(LastAutoscaleWork().ch[1].attempts, 0);  // never searched
  EXPECT_NEAR(Scale(1), 0.2, 1e-6);
  EXPECT_NEAR(Offset(1), 0.3, 1e-6);
}

// ---- Extent searches

TEST_F(Autoscaling, ComparatorExtentSearchCodes) {
  struct Case {
    const char* what;
    double lo, hi;
    int32_t code;
  };
  // The level range of a channel at the largest scale is +-6 V.
  const Case cases[] = {{"a DC level", 1.0, 1.0, kExtentFound},
                        {"a signal inside", -1.0, 2.0, kExtentFound},
                        {"above the top", 2.0, 7.0, kExtentClipTop},
                        {"below the bottom", -7.0, -2.0, kExtentClipBottom},
                        {"both ends", -7.0, 7.0, kExtentClipBoth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S().ch[0] = Signal{true, c.lo, c.hi};
    sAutoscaleWork w;
    w.ch[0].range = 8;
    SearchExtentByTriggerStatus(sSignalSet(36, 0), w);
    EXPECT_EQ(w.ch[0].extentCode, c.code);
    if (c.code != kExtentFound) continue;
    // The extent covers the signal and a quarter division either side, and not much more.
    const double margin = 8.0 / 32;
    EXPECT_LE(w.ch[0].extentMin, c.lo - margin + 1e-6);
    EXPECT_GE(w.ch[0].extentMax, c.hi + margin - 1e-6);
    // The bisection stops within two margins of each end.
    EXPECT_LT(w.ch[0].extentMax - w.ch[0].extentMin, c.hi - c.lo + 6 * margin + 1e-6);
    // The trigger is left as the sweep wants it.
    EXPECT_EQ(GetControlInt(kGroupTrigger, 0), 2);
  }
}

TEST_F(Autoscaling, MeasurementExtentSearchCodesAndFailedAcquisitions) {
  struct Clip {
    int32_t a, b, code;
  };
  const Clip clips[] = {{0, 0, 0},    {2, 0, 21},  {0, 3, 20},  {21, 20, 22}, {2, 3, 22},
                        {1, 0, 22},   {20, 0, 20}, {0, 21, 21}, {20, 2, 20}};
  static Clip current;
  struct ClippingEngine : cMeasureEngineIF {
    void EvaluateMeasurement(int32_t, int32_t, const sMeasureEvalSettings*, sMeasurementResult* r,
                             sMeasurementSideResults* s) override {
      *r = {1, 0};
      *s = sMeasurementSideResults{};
      s->minimum = -1;
      s->maximum = 1;
      s->clipMin = current.a;
      s->clipMax = current.b;
    }
  };
  InstallMeasureEngineIF(std::make_unique<ClippingEngine>());
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.a * 100 + c.b);
    current = c;
    sAutoscaleWork w;
    SearchExtentByMeasurement(sSignalSet(36, 1), w);
    EXPECT_EQ(w.ch[1].extentCode, c.code);
    EXPECT_EQ(w.ch[1].extentMin, -1);
    EXPECT_EQ(w.ch[1].extentMax, 1);
  }
  // An acquisition that does not arrive (1) or cannot start (2) drops every channel searched;
  // the acquisition settings of the measurement do not stay behind.
  for (int32_t failure : {1, 2}) {
    S().digitizeResults = {failure};
    sAutoscaleWork w;
    w.ch[0].extentCode = w.ch[2].extentCode = -1;
    SearchExtentByMeasurement(sSignalSet(36, 0).Add(2), w);
    EXPECT_EQ(w.ch[0].extentCode, failure == 1 ? kExtentAcqTimeout : kExtentAcqNoStart);
    EXPECT_EQ(w.ch[2].extentCode, w.ch[0].extentCode);
    EXPECT_EQ(w.ch[0].extentMax, 0);
    EXPECT_EQ(GetControlInt(kGroupAcquisition, 6), 0);
  }
}

// ---- The vertical search

TEST_F(Autoscaling, VerticalSearchSettlesOrGivesUp) {
  struct Case {
    const char* what;
    Signal signal;
    int32_t result;
  };
  const Case cases[] = {
      {"a square wave settles", Signal{true, -0.5, 0.5, 1e-3}, kAsSettled},
      {"a DC level away from 0 is found but not settled", Signal{true, 1.0, 1.0}, kAsNotSettled},
      {"a signal larger than the largest range is given up", Signal{true, -7, 7, 1e-3}, kAsNoSignal},
      {"no signal", Signal{}, kAsNoSignal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S().ch[0] = c.signal;
    sAutoscaleWork& w = LastAutoscaleWork();
    w = sAutoscaleWork{};
    PrepareAutoscale(w);
    const sSignalSet found = SearchAnalogChannels(w);
    EXPECT_EQ(w.ch[0].result, c.result);
    EXPECT_EQ(found.Contains(0), c.result != kAsNoSignal);
    EXPECT_LE(w.ch[0].attempts, kAutoscaleMaxPasses);
    if (c.result == kAsNoSignal && c.signal.present) {
      // Clipped at both ends at the largest range: done after the first pass.
      EXPECT_EQ(w.ch[0].extentCode, kExtentClipBoth);
      EXPECT_EQ(w.ch[0].attempts, 1);
    }
    if (c.result == kAsSettled) {
      // The signal fills 6.5 of the 8 divisions: the range is 1.2307693 times its extent.
      const double extent = w.ch[0].extentMax - w.ch[0].extentMin;
      EXPECT_NEAR(w.ch[0].range, 1.2307693 * extent, 1e-4);
      EXPECT_GE(extent, 1.0);
      EXPECT_LE(extent, 1.0 + w.ch[0].savedRange / 4);
      EXPECT_NEAR(w.ch[0].offset, 0.0, w.ch[0].savedRange / 16);
      EXPECT_NEAR(8 * Scale(0), w.ch[0].range, 0.01 * w.ch[0].range);  // at the scale's resolution
      // Channel 1 may become the trigger: both levels were written, the first at the centre.
      EXPECT_EQ(w.ch[0].levelSet, 1);
      EXPECT_NEAR(Level(0), 0.0, w.ch[0].savedRange / 16);
    }
  }
}

TEST_F(Autoscaling, AChannelThatNeverSettlesIsDroppedAfterTwentyPasses) {
  Start(9);  // a model that measures its extents
  S().ch[1] = Signal{true, -1, 1, 1e-3};
  S().restless = 1;
  sAutoscaleWork& w = LastAutoscaleWork();
  w = sAutoscaleWork{};
  PrepareAutoscale(w);
  const sSignalSet found = SearchAnalogChannels(w);
  EXPECT_FALSE(found.Contains(1));
  EXPECT_EQ(w.ch[1].result, kAsNoSignal);
  EXPECT_EQ(w.ch[1].attempts, kAutoscaleMaxPasses);
  EXPECT_EQ(S().vppEvaluations[1], kAutoscaleMaxPasses);
}

// ---- The whole autoscale

TEST_F(Autoscaling, SquareWaveShowsAboutTwoPeriods) {
  S().ch[0] = Signal{true, -0.5, 0.5, 1e-3};
  g_MeasurementSettings.rangeMode = 2;
  ASSERT_EQ(Autoscale(), 0);
  const sAutoscaleWork& w = LastAutoscaleWork();
  EXPECT_EQ(w.ch[0].periodCode, kPeriodFound);
  EXPECT_FLOAT_EQ(w.ch[0].timeSpan, 1e-3f);
  // Screen = 10 x the 1-2-5 value nearest 0.2 x period: two periods.
  EXPECT_NEAR(10 * TimeScale(), 2e-3, 1e-9);
  EXPECT_NEAR(TimePosition(), 0, 1e-12);
  // Channel 1 triggers at the centre of its signal and is shown; its scale is the 1-2-5 value
  // that holds 6.5 divisions of the signal.
  EXPECT_EQ(GetControlInt(kGroupTrigger, 7), 0);
  EXPECT_NEAR(Level(0), 0.0, 0.01);
  EXPECT_TRUE(g_DisplayedChannels.Contains(0));
  EXPECT_NEAR(Scale(0), SnapTo125(1.2307693 * 1.0 / 8, 3), 1e-6);
  EXPECT_EQ(g_MeasurementSettings.rangeMode, 2);  // whole-record measurements only while searching
}

TEST_F(Autoscaling, SinglePulseSpansTwoAndAHalfTimesItsWidth) {
  for (int32_t status : {-2, -1}) {
    SCOPED_TRACE(status);
    Start(cInstrumentInfo::kNoHardwareModelId);
    Signal pulse{true, 0, 2};
    pulse.width = 2e-6;
    pulse.pulseStatus = status;
    pulse.edgeTime = 1e-7;
    S().ch[0] = pulse;
    ASSERT_EQ(Autoscale(), 0);
    const sAutoscaleChannel& c = LastAutoscaleWork().ch[0];
    EXPECT_EQ(c.periodCode, status == -2 ? kPeriodEdgeB : kPeriodEdgeA);
    EXPECT_FLOAT_EQ(c.timeSpan, 2.5f * 2e-6f);
    // The edges found by "T Edge" centre the pulse: half the time between them.
    EXPECT_NEAR(c.position, 1e-6, 1e-12);
    EXPECT_NEAR(10 * TimeScale(), 10 * SnapTo125(0.2 * 5e-6, 2), 1e-12);
  }
}

TEST_F(Autoscaling, ChannelFourIsPreferredAsTrigger) {
  S().ch[0] = Signal{true, -0.5, 0.5, 1e-3};
  S().ch[3] = Signal{true, 0.5, 1.5, 1e-3};
  ASSERT_EQ(Autoscale(), 0);
  EXPECT_EQ(GetControlInt(kGroupTrigger, 7), 3);
  EXPECT_NEAR(Level(3), 1.0, 0.01);
  EXPECT_TRUE(g_DisplayedChannels.Contains(0));
  EXPECT_TRUE(g_DisplayedChannels.Contains(3));
  // Two channels share the grid: the first above the second, each in half the screen.
  const double centre0 = -Offset(0) / Scale(0), centre3 = (1.0 - Offset(3)) / Scale(3);
  EXPECT_GT(centre0, centre3);
}

TEST_F(Autoscaling, AnExternalSignalBecomesTheTrigger) {
  S().ext = Signal{true, 0.0, 3.0, 1e-3};
  S().ch[1] = Signal{true, -0.5, 0.5, 1e-3};
  ASSERT_EQ(Autoscale(), 0);
  EXPECT_EQ(LastAutoscaleWork().extFound, 1);
  EXPECT_EQ(GetControlInt(kGroupTrigger, 7), kExternalTriggerSource);
  EXPECT_NEAR(GetControlDouble(kGroupTrigger, 104), 1.5, 0.1);
  EXPECT_GT(latch.clears, 0);
  // The channel does not want the trigger, so its levels were not written by the search.
  EXPECT_EQ(LastAutoscaleWork().ch[1].wantsTrigger, 0);
}

// With all hardware present and the secondary trigger chip fitted the hardware-assisted search
// runs instead of the comparator search; the autoscale still ends as a whole: the channels it did
// not find get their settings back and the object's active mark is cleared.
TEST_F(Autoscaling, TheHardwareAssistedPathReplacesTheComparatorSearch) {
  Start(cInstrumentInfo::kTolviModelId);
  g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
  ASSERT_EQ(IsHardwareAutoscaleAvailable(), 1);
  static int probes;
  probes = 0;
  struct CountingComparator : ScriptedSingleShot {
    bool ComparatorSet(int32_t, int32_t) override {
      ++probes;
      return false;
    }
  };
  InstallSingleShotNeighbours(std::make_unique<CountingComparator>());
  SetChannel(2, 0.2, 0.3);
  double scale[4], offset[4];
  for (int32_t n = 0; n < 4; ++n) {
    scale[n] = Scale(n);
    offset[n] = Offset(n);
  }
  const int32_t result = Autoscale();
  g_InstrumentInfo.ClearHwPresent();
  EXPECT_EQ(probes, 0);
  EXPECT_EQ(g_pDigitalAutoscale->IsActive(), 0);
  EXPECT_EQ(result, gHwAnalogFound.IsEmpty() && gHwPodsDone.IsEmpty() ? 1 : 0);
  for (int32_t n = 0; n < 4; ++n) {
    if (gHwAnalogFound.Contains(n) || gHwAnalogDc.Contains(n)) continue;
    EXPECT_NEAR(Scale(n), scale[n], 1e-6) << n;
    EXPECT_NEAR(Offset(n), offset[n], 1e-6) << n;
  }
}

// ---- The AutoScale action: undo, failures, the start-up marker

class AutoscaleAction : public ScriptedScope {
 protected:
  static void PressAutoscale() {
    PressControlById(kGroupRunActions, kRunCtlAutoScale);
    UpdateControls(0, 44);
  }
};

TEST_F(AutoscaleAction, NoSignalRestoresTheSetupAndSaysSo) {
  SetChannel(0, 0.2, 0.3);
  const double scale = Scale(0), offset = Offset(0), time = TimeScale();
  PressAutoscale();
  EXPECT_TRUE(IsActive(35));
  EXPECT_FALSE(IsActive(34));
  EXPECT_EQ(g_AutoscaleSucceeded, 0);
  EXPECT_DOUBLE_EQ(Scale(0), scale);
  EXPECT_DOUBLE_EQ(Offset(0), offset);
  EXPECT_DOUBLE_EQ(TimeScale(), time);
}

TEST_F(AutoscaleAction, UndoPutsTheSetupBack) {
  SetChannel(0, 0.2, 0.3);
  const double scale = Scale(0), offset = Offset(0), time = TimeScale();
  S().ch[0] = Signal{true, -0.5, 0.5, 1e-5};
  PressAutoscale();
  EXPECT_EQ(g_AutoscaleSucceeded, 1);
  EXPECT_NEAR(TimeScale(), 2e-6, 1e-12);
  EXPECT_FALSE(IsActive(35));
  ASSERT_NE(TimeScale(), time);
  PressControlById(kGroupRunActions, kRunCtlUndoAutoScale);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(Scale(0), scale);
  EXPECT_DOUBLE_EQ(Offset(0), offset);
  EXPECT_DOUBLE_EQ(TimeScale(), time);
}

TEST_F(AutoscaleAction, FailedAcquisitionsDropTheChannelsAndRestoreTheHorizontal) {
  // The first acquisition of the horizontal search fails: the period search ends, no reference
  // channel remains and the horizontal goes back to what it was.
  const double time = TimeScale(), position = TimePosition();
  S().ch[0] = Signal{true, -0.5, 0.5, 1e-3};
  S().digitizeResults = {1};
  ASSERT_EQ(Autoscale(), 0);
  EXPECT_EQ(LastAutoscaleWork().ch[0].periodCode, kPeriodNone);
  EXPECT_DOUBLE_EQ(TimeScale(), time);
  EXPECT_DOUBLE_EQ(TimePosition(), position);

  // On a model that measures its extents, failed acquisitions drop the channel (26, 27): nothing
  // is found and the setup is restored.
  for (int32_t failure : {1, 2}) {
    SCOPED_TRACE(failure);
    Start(9);
    SetChannel(0, 0.2, 0.3);
    const double scale = Scale(0), t = TimeScale();
    S().ch[0] = Signal{true, -0.5, 0.5, 1e-3};
    S().digitizeResults = std::vector<int32_t>(30, failure);
    PressAutoscale();
    EXPECT_EQ(LastAutoscaleWork().ch[0].extentCode, failure == 1 ? 26 : 27);
    EXPECT_EQ(LastAutoscaleWork().ch[0].result, kAsNoSignal);
    EXPECT_TRUE(IsActive(35));
    EXPECT_DOUBLE_EQ(Scale(0), scale);
    EXPECT_DOUBLE_EQ(TimeScale(), t);
  }
}

TEST_F(AutoscaleAction, FailedMeasurementsDropTheChannel) {
  // The period is found, but the amplitude never measures: the range doubles up to the largest,
  // then the channel is dropped with its settings and the horizontal as they were.
  SetChannelsDisplayed(sSignalSet(36, 2), 1);
  SetChannel(2, 0.2, 0.3);
  const double time = TimeScale();
  S().ch[2] = Signal{true, -0.5, 0.5, 1e-3};
  S().ch[2].vppFails = true;
  EXPECT_EQ(Autoscale(), 1);
  EXPECT_EQ(LastAutoscaleWork().ch[2].result, kAsNoSignal);
  EXPECT_EQ(LastAutoscaleWork().ch[2].periodCode, kPeriodNone);
  EXPECT_NEAR(Scale(2), 0.2, 1e-6);
  EXPECT_NEAR(Offset(2), 0.3, 1e-6);
  EXPECT_DOUBLE_EQ(TimeScale(), time);
}

// The measurements in use are brought up to date before the search (owner kind 1), and the
// measurement list's two state words come back after it.
TEST_F(AutoscaleAction, MeasurementSlotsAndListWordsAroundTheSearch) {
  static std::vector<std::pair<int32_t, int32_t>> updates;
  updates.clear();
  struct TrackedSlots : ScriptedMeasureEngine {
    bool IsSlotInUse(int32_t slot) override { return slot == 2 || slot == 4; }
    int32_t UpdateMeasurementResult(int32_t owner, int32_t slot) override {
      updates.push_back({owner, slot});
      return 0;
    }
  };
  InstallMeasureEngineIF(std::make_unique<TrackedSlots>());
  const int32_t words[2] = {3, 7};
  SetMeasureListWords(words);
  struct MeasuringSearch : cRunControlNeighbours {
    int32_t AutoscaleSearch() override {
      const int32_t other[2] = {0, 0};
      SetMeasureListWords(other);  // the search's measurements move them
      return Autoscale();
    }
  };
  InstallRunControlNeighbours(std::make_unique<MeasuringSearch>());
  S().ch[0] = Signal{true, -0.5, 0.5, 1e-3};
  PressAutoscale();
  EXPECT_EQ(g_AutoscaleSucceeded, 1);
  EXPECT_EQ(updates, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {1, 4}}));
  int32_t back[2] = {0, 0};
  GetMeasureListWords(back);
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[1], 7);
}

// The AutoScale action marks the start-up unfinished while it searches. A crash in that time
// makes the next start fall back to the default setup, which is a plain default setup and never
// a factory default: the stored waveforms stay. A finished autoscale marks the start-up
// finished again.
TEST_F(AutoscaleAction, ACrashDuringTheSearchCostsNoUserData) {
  cNvRamTestWindow nvram;
  g_pNvStartupMarker->Write(0x5A);
  // The slots count the deletions of the stored memories instead of deleting them.
  struct CountingClears : settings_test::cSlotsWithRunControls {
    void ClearStoredMemories() override { ++cleared; }
    int cleared = 0;
  };
  auto counting = std::make_unique<CountingClears>();
  const int& cleared = counting->cleared;
  InstallSetupSlotNeighbours(std::move(counting));
  static int markerDuringSearch;
  markerDuringSearch = -1;
  struct MarkerWatchingSearch : cRunControlNeighbours {
    int32_t AutoscaleSearch() override {
      markerDuringSearch = g_pNvStartupMarker->Read();
      return Autoscale();
    }
  };
  InstallRunControlNeighbours(std::make_unique<MarkerWatchingSearch>());
  S().ch[0] = Signal{true, -0.5, 0.5, 1e-3};
  PressAutoscale();
  EXPECT_EQ(markerDuringSearch, 0);
  EXPECT_EQ(g_pNvStartupMarker->Read(), 0x5A);

  // The process dies during the search: the marker stays 0. The next start falls back to the
  // default setup, recalled as the start-up does for a fallback (not counted).
  g_pNvStartupMarker->Write(0);
  EXPECT_EQ(ChooseStartupSetup(), kDefaultSetupSlot);
  EXPECT_EQ(RecallSetupFromUi(kDefaultSetupSlot, 1, 0), 1);
  EXPECT_EQ(cleared, 0);
  EXPECT_FALSE(IsRecallInProgress());
  EXPECT_TRUE(IsActive(kMsgDefaultSetupInstalled));
  EXPECT_FALSE(IsActive(kMsgFactoryDefaultsInstalled));
}

// ---- Vertical-only autoscale

TEST_F(Autoscaling, AutoscaleVerticalChangesOnlyTheChosenChannels) {
  SetChannelsDisplayed(sSignalSet(36, 0).Add(1), 1);
  SetChannel(0, 0.5, 0.2);
  SetChannel(1, 0.5, 0.2);
  UpdateControls(0, 44);
  S().ch[0] = Signal{true, 1.0, 2.0, 1e-3};
  S().ch[1] = Signal{true, -2.0, -1.0, 1e-3};
  const double time = TimeScale(), position = TimePosition();
  const double level0 = Level(0);
  AutoscaleVertical(sSignalSet(36, 0), sSignalSet(36), sSignalSet(36));
  // Channel 1: its signal fills about 6.5 divisions, centred.
  EXPECT_NEAR(Offset(0), 1.5, 0.05);
  EXPECT_NEAR(8 * Scale(0), 1.05 * 1.2307693, 0.1);
  // Channel 2, the horizontal and the trigger level are as before.
  EXPECT_DOUBLE_EQ(Scale(1), 0.5);
  EXPECT_NEAR(Offset(1), 0.2, 1e-6);
  EXPECT_DOUBLE_EQ(TimeScale(), time);
  EXPECT_DOUBLE_EQ(TimePosition(), position);
  EXPECT_DOUBLE_EQ(Level(0), level0);
  EXPECT_TRUE(g_DisplayedChannels.Contains(0) && g_DisplayedChannels.Contains(1));
}

TEST_F(Autoscaling, AutoscaleVerticalKeepsTriggerLevelsOrThresholdsOnly) {
  SetChannel(0, 0.5, 0.2);
  S().ch[0] = Signal{true, 1.0, 2.0, 1e-3};
  AutoscaleVertical(sSignalSet(36), sSignalSet(36, 0), sSignalSet(36, 0));
  EXPECT_DOUBLE_EQ(Scale(0), 0.5);
  EXPECT_NEAR(Offset(0), 0.2, 1e-6);
  EXPECT_NEAR(Level(0), 1.5, 0.01);
  // Thresholds per source, channel 1 selected, hysteresis about the signal's centre.
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 85), 1);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 84), 0);
  EXPECT_NEAR(GetControlDouble(kGroupMeasureSetup, 32), 1.5, 0.01);
  EXPECT_NEAR(GetControlDouble(kGroupMeasureSetup, 109), 0.1 * 1.2307693, 0.01);
}

TEST_F(Autoscaling, TheAutoscaleVerticalKeysChooseTheirChannels) {
  SetChannelsDisplayed(sSignalSet(36, 0).Add(1), 1);
  UpdateControls(0, 44);
  for (int32_t n : {0, 1}) {
    SetChannel(n, 0.5, 0.2);
    S().ch[n] = Signal{true, 1.0, 2.0, 1e-3};
  }
  // 43/28 is channel 2's key.
  PressControlById(kGroupRunActions, 28);
  UpdateControls(0, 44);
  EXPECT_DOUBLE_EQ(Scale(0), 0.5);
  EXPECT_NEAR(Offset(1), 1.5, 0.05);
  // 43/26 takes every displayed channel.
  PressControlById(kGroupRunActions, 26);
  UpdateControls(0, 44);
  EXPECT_NEAR(Offset(0), 1.5, 0.05);
}

TEST_F(Autoscaling, ExternalInputOfATwoChannelModelIsSearchedByAcquisitions) {
  Start(5);  // the fourth input is the external trigger input
  S().ch[3] = Signal{true, -1.0, 3.0, 1e-3};
  sAutoscaleWork w;
  SearchExternalTrigger(3, w);
  EXPECT_EQ(w.extFound, 1);
  EXPECT_NEAR(w.extLevel, 1.0, 0.05);
  EXPECT_NEAR(w.extSecondLevel, -0.6, 0.05);
  EXPECT_NEAR(Level(3), 1.0, 0.05);
  // A DC level is no trigger signal.
  Start(5);
  S().ch[3] = Signal{true, 1.0, 1.0};
  sAutoscaleWork dc;
  SearchExternalTrigger(3, dc);
  EXPECT_EQ(dc.extFound, 0);
}

TEST_F(Autoscaling, ExternalTriggerDelayFoldsTheEdgeIntoOnePeriod) {
  static double edge, period;
  static int32_t periodStatus;
  struct EdgeAndPeriod : cMeasureEngineIF {
    void EvaluateMeasurement(int32_t definition, int32_t, const sMeasureEvalSettings*,
                             sMeasurementResult* r, sMeasurementSideResults*) override {
      if (definition == kMeasDefTEdge) *r = {edge, 0};
      if (definition == kMeasDefPeriodWide) *r = {period, periodStatus};
    }
  };
  InstallMeasureEngineIF(std::make_unique<EdgeAndPeriod>());
  struct Case {
    double edge, period;
    int32_t status;
    double shift;
  };
  const Case cases[] = {{2.5e-3, 1e-3, 0, 0.5e-3},   {0.8e-3, 1e-3, 0, -0.2e-3},
                        {-0.3e-3, 1e-3, 0, -0.3e-3}, {-0.9e-3, 1e-3, 0, 0.1e-3},
                        {-2.7e-3, 1e-3, 0, 0.3e-3},  {2.5e-3, 1e-3, 4, 2.5e-3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    edge = c.edge;
    period = c.period;
    periodStatus = c.status;
    double position = 1e-3;
    EXPECT_EQ(MeasureExtTriggerDelay(0, 3, &position), 1);
    EXPECT_NEAR(position, 1e-3 + c.shift, 1e-12);
  }
  // No edge at any range: nothing measured.
  struct NoEdge : cMeasureEngineIF {
    void EvaluateMeasurement(int32_t, int32_t, const sMeasureEvalSettings*, sMeasurementResult* r,
                             sMeasurementSideResults*) override {
      *r = sMeasurementResult{};
    }
  };
  InstallMeasureEngineIF(std::make_unique<NoEdge>());
  double position = 1e-3;
  EXPECT_EQ(MeasureExtTriggerDelay(0, 3, &position), 0);
  EXPECT_EQ(position, 1e-3);
}

// ---- Arrangement

TEST_F(Autoscaling, ChannelsSharingTheGridAreStacked) {
  RefreshAutoscaleSets(0);
  sAutoscaleWork w;
  for (int32_t n : {0, 2}) {
    w.ch[n].result = kAsSettled;
    w.ch[n].range = 1;
    w.ch[n].offset = 0;
  }
  ArrangeChannelsVertically(sSignalSet(36), w, 0);
  // Each gets half the screen: twice the range, centred a quarter screen up and down.
  EXPECT_FLOAT_EQ(w.ch[0].range, 2);
  EXPECT_FLOAT_EQ(w.ch[2].range, 2);
  EXPECT_FLOAT_EQ(w.ch[0].offset, -0.5f);  // the first sits above
  EXPECT_FLOAT_EQ(w.ch[2].offset, 0.5f);
  EXPECT_NEAR(8 * Scale(0), 2, 1e-6);
  EXPECT_NEAR(Offset(2), 0.5, 1e-6);

  // A single channel keeps its centre and takes the next 1-2-5 range; with the doubled flag it
  // keeps the upper half of the grid.
  sAutoscaleWork one;
  one.ch[1].result = kAsSettled;
  one.ch[1].range = 1.2f;
  one.ch[1].offset = 0.1f;
  ArrangeChannelsVertically(sSignalSet(36), one, 0);
  EXPECT_FLOAT_EQ(one.ch[1].range, 1.6f);
  EXPECT_FLOAT_EQ(one.ch[1].offset, 0.1f);
  one.ch[1].range = 1;
  one.ch[1].offset = 0;
  ArrangeChannelsVertically(sSignalSet(36), one, 1);
  EXPECT_FLOAT_EQ(one.ch[1].range, 2);
  EXPECT_FLOAT_EQ(one.ch[1].offset, -0.5f);
}

}  // namespace autoscale_test
