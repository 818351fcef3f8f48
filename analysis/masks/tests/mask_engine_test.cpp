// The mask test engine, its run control and its results.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_navigation.h"
#include "analysis/masks/mask_result_readouts.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/tests/mask_test_fixture.h"
#include "core/number_format.h"
#include "core/system_events.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "measure/meas_instances.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace mask_engine_test {

using mask_test_kit::MaskTest;

constexpr const char* kPreMaskFile = "drives/c/scope/temp/PreMaskEnable.set";
constexpr const char* kRestoreQuestion = "Do you wish to restore the setup prior to mask testing?";

class MaskEngine : public MaskTest {
 protected:
  void LoadTriangle(const std::string& title = "Tri") {
    Load("MASK_FILE_712XX \"" + title + "\" 1 3 0.2 0.6 0.8 0.6 0.5 0.9");
  }
  bool Asked() const {
    for (const std::string& b : rec->boxes)
      if (b == kRestoreQuestion) return true;
    return false;
  }
};

TEST_F(MaskEngine, SwitchingOnFromTheFrontPanelKeepsTheSetupBefore) {
  LoadTriangle();
  Set(kGroupDisplayForMask, kDrawWaveformId, 1);
  g_UiChange = 1;  // as the front panel's setter marks its changes
  Set(kMaskGroup, kMaskTestOnId, 1);
  EXPECT_FALSE(root.ReadFile(kPreMaskFile).empty());
  EXPECT_EQ(GetControlInt(kGroupDisplayForMask, kDrawWaveformId), 0);
  EXPECT_EQ(GetControlInt(kGroupDisplayForMask, kPersistenceId), 5);
  EXPECT_TRUE(MaskEngineState().display);
  EXPECT_TRUE(rec->panelShown);
  // Switched off, the user is asked whether the setup before comes back.
  Set(kMaskGroup, kMaskTestOnId, 0);
  EXPECT_TRUE(Asked());
  EXPECT_FALSE(MaskEngineState().display);
  EXPECT_FALSE(rec->panelShown);
  EXPECT_FALSE(MaskEngineState().preMaskSetup);
  g_UiChange = 0;
}

// A remote on (in remote mode, or from a LAN session that leaves the instrument local) keeps no
// setup, and no off asks: a question box would hold the remote session.
TEST_F(MaskEngine, SwitchingOnRemotelyAsksNothingLater) {
  for (const int32_t remoteMode : {1, 0}) {
    LoadTriangle();
    std::filesystem::remove(root.Host(kPreMaskFile));
    rec->boxes.clear();
    g_RemoteMode = remoteMode;
    Set(kMaskGroup, kMaskTestOnId, 1);
    EXPECT_TRUE(root.ReadFile(kPreMaskFile).empty()) << remoteMode;
    Set(kMaskGroup, kMaskTestOnId, 0);
    EXPECT_FALSE(Asked()) << remoteMode;
    g_RemoteMode = 0;
  }
}

TEST_F(MaskEngine, TheGigabitHoldoffIsPointedOutWhenTestingEnds) {
  struct Case {
    const char* title;
    double holdoff;
    bool message;
  } cases[] = {{"1000BASE-T Tx", 10e-6, true},
               {"1000BASE-T Tx", 1e-6, false},
               {"100BASE-TX", 10e-6, false}};
  for (const Case& c : cases) {
    LoadTriangle(c.title);
    Set(3, 4, c.holdoff);
    UpdateControls(0, 44);
    ASSERT_NEAR(GetControlDouble(3, 4), c.holdoff, c.holdoff * 0.01) << c.title;
    g_RemoteMode = 1;
    Set(kMaskGroup, kMaskTestOnId, 1);
    rec->messages.clear();
    Set(kMaskGroup, kMaskTestOnId, 0);
    g_RemoteMode = 0;
    EXPECT_EQ(Shown(kMsgGigabitHoldoff), c.message) << c.title << " " << c.holdoff;
  }
}

TEST_F(MaskEngine, AFailureWithStopOnFailureStopsTheRun) {
  LoadTriangle();
  g_RemoteMode = 1;
  Set(kMaskGroup, kMaskTestOnId, 1);
  Set(kMaskGroup, kMaskStopOnFailureId, 1);
  Set(kMaskGroup, kMaskStartId, 0);
  ASSERT_TRUE(MaskEngineState().running);
  rec->messages.clear();
  MaskFailureStop(true);
  EXPECT_FALSE(MaskEngineState().running);
  EXPECT_EQ(rec->events, std::vector<int32_t>{kMaskFailureEvent});
  EXPECT_TRUE(Shown(kMsgMaskFailureStop));
  ASSERT_FALSE(rec->messageTexts.empty());
  EXPECT_EQ(rec->messageTexts.back(), "12:34:56");
  // The end of a run without a failure is event 313.
  rec->events.clear();
  MaskFailureStop(false);
  EXPECT_EQ(rec->events, std::vector<int32_t>{kMaskRunEndEvent});
  g_RemoteMode = 0;
}

TEST_F(MaskEngine, StartWithMaskTestOffDoesNothing) {
  LoadTriangle();
  StartMaskTest();
  EXPECT_FALSE(MaskEngineState().running);
  EXPECT_FALSE(IsDerivedDefined(kMaskDatabaseDefinition));
}

TEST(MaskRunLimits, Table) {
  struct Case {
    const char* what;
    uint32_t bits;
    double minutes;
    std::vector<int32_t> record;
  } cases[] = {
      {"forever", 1, 1.5, {0, 0, 0, 0, 0, 0}},
      {"100 waveforms", 2, 1.5, {100, 0, 0, 0, 0, 0}},
      {"samples", 4, 1.5, {0, 0, 0, 7, 0, 0}},
      {"failures (24)", 8, 1.5, {0, 0, 3, 0, 0, 0}},
      {"failures (25)", 0x10, 1.5, {0, 5, 0, 0, 0, 0}},
      {"1.5 minutes", 0x20, 1.5, {0, 0, 0, 0, 0, 90}},
      {"minutes beyond 32 bits of seconds", 0x20, 1e12, {0, 0, 0, 0, 0, INT_MAX}},
      {"negative minutes", 0x20, -1e12, {0, 0, 0, 0, 0, INT_MIN}},
      {"a limit passed as 0", 0x40, 1.5, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const sRunLimits l = MaskRunLimits(c.bits, 3, 5, 100, 7, c.minutes);
    EXPECT_EQ((std::vector<int32_t>{l.waveforms, l.secondFailures, l.failures, l.samples, l.hits,
                                    l.seconds}),
              c.record)
        << c.what;
  }
}

TEST(MaskSources, Eligibility) {
  // Signals 0-3 channels (channel 2 hidden), 36 a bus, 40 of kind 2; functions 44-51 in operand
  // modes 0-7 over channels 0 and 1, function 47 over channel 2, function 52 over the bus.
  std::map<int32_t, sMaskSourceInfo> signals;
  for (int32_t c = 0; c < 4; ++c) signals[c].shown = c != 2;
  signals[36] = {true, true, 0, false, 0, {-1, -1}, false};
  signals[40] = {true, false, 2, false, 0, {-1, -1}, false};
  for (int32_t mode = 0; mode < 8; ++mode) signals[44 + mode] = {true, false, 0, true, mode, {0, 1}, false};
  sSignalSet set(kSignalCount);
  for (int32_t id : {0, 1, 2, 3, 36, 40, 44, 45, 46, 47, 48, 49, 50, 51}) set.Add(id);
  const MaskSourceLookup lookup = [&](int32_t id) { return signals[id]; };
  struct Case {
    const char* what;
    int32_t id;
    bool forced;
    bool eligible;
  } cases[] = {
      {"shown channel", 0, false, true},
      {"hidden channel", 2, false, false},
      {"hidden channel, forced", 2, true, true},
      {"channel outside the set", 4, true, false},
      {"bus", 36, true, false},
      {"kind 2", 40, true, false},
      {"mode 0: both operands", 44, false, true},
      {"mode 1: first operand", 45, false, true},
      {"mode 2: second operand", 46, false, true},
      {"mode 3", 47, false, true},
      {"mode 4: first operand", 48, false, true},
      {"mode 5", 49, false, true},
      {"mode 6 never", 50, false, false},
      {"mode 7 never", 51, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsMaskSourceEligible(set, c.id, c.forced, lookup), c.eligible) << c.what;
  // An operand outside the set, or a bus, makes the function ineligible by its mode.
  signals[44].operands[1] = 36;
  signals[45].operands[0] = 36;
  signals[46].operands[1] = 4;
  EXPECT_FALSE(IsMaskSourceEligible(set, 44, false, lookup));
  EXPECT_FALSE(IsMaskSourceEligible(set, 45, false, lookup));
  EXPECT_FALSE(IsMaskSourceEligible(set, 46, false, lookup));
  // ...unless the function's kind takes any source.
  signals[44].noSourceCheck = true;
  EXPECT_TRUE(IsMaskSourceEligible(set, 44, false, lookup));
  // A function over itself ends.
  signals[48].operands[0] = 48;
  EXPECT_FALSE(IsMaskSourceEligible(set, 48, false, lookup));
}

class MaskResults : public MaskEngine {
 protected:
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (const auto& c : rec->panel) out.push_back(c.text);
    return out;
  }
  bool At(int32_t row, int32_t column, const std::string& prefix) const {
    for (const auto& c : rec->panel)
      if (c.row == row && c.column == column && c.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(MaskResults, PanelTable) {
  struct Case {
    const char* what;
    std::string polygons;
    bool margins;
    bool twoColumns;
    bool polygon5;
    size_t margin;
  } cases[] = {
      {"polygons 1-4: one column", " 1 3 0 0 1 0 0.5 1 4 3 0 0 1 0 0.5 1", false, false, false, 0},
      {"polygon 5: the second column", " 1 3 0 0 1 0 0.5 1 5 3 0 0 1 0 0.5 1", false, true, true, 0},
      {"margins: four and four labels", " 1 3 0 0 1 0 0.5 1", true, false, false, 4},
  };
  for (const Case& c : cases) {
    Load("MASK_FILE_712XX \"R\"" + c.polygons);
    g_RemoteMode = 1;
    Set(kMaskGroup, kMaskTestOnId, 1);
    if (c.margins) Set(kMaskGroup, kMaskMarginsId, 1);
    rec->panel.clear();
    DrawMaskResultsPanel();
    if (!c.margins) {
      EXPECT_TRUE(At(0, 0, c.twoColumns ? "                           polygon violations"
                                         : "                                 Region  Violations"))
          << c.what;
      EXPECT_EQ(At(1, 61, " 5 "), c.polygon5) << c.what;
      EXPECT_TRUE(At(1, 35, " 1 ")) << c.what;
    } else {
      size_t general = 0, margin = 0;
      for (const auto& cell : rec->panel) {
        for (const sMaskResultEntry& e : kMaskGeneralResults)
          if (e.label && cell.text == e.label && cell.row == e.row) ++general;
        for (const sMaskResultEntry& e : kMaskMarginResults)
          if (e.label && cell.text == e.label && cell.row == e.row) ++margin;
      }
      EXPECT_EQ(general, 4u) << c.what;
      EXPECT_EQ(margin, c.margin) << c.what;
    }
    EXPECT_TRUE(At(0, 1, "R")) << c.what;
    Set(kMaskGroup, kMaskMarginsId, 0);
    Set(kMaskGroup, kMaskTestOnId, 0);
    g_RemoteMode = 0;
  }
}

TEST_F(MaskResults, WithMaskTestOffEveryResultIsUnknown) {
  LoadTriangle();
  std::string summary;
  WriteMaskResultLines(&summary, true);
  EXPECT_NE(summary.find("                 Total Waveforms  unknown"), std::string::npos) << summary;
  EXPECT_NE(summary.find("                       polygon 1  unknown"), std::string::npos) << summary;
  EXPECT_NE(summary.find("                       polygon 2  not used"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("  0 "), std::string::npos) << summary;
  for (int32_t type : {kMaskResultWaveforms, kMaskResultFailed, kMaskResultFirstPolygon})
    EXPECT_EQ(FormatMaskResult(type), kUnavailableText) << type;
  // On, the counters read 0 until a run counts.
  g_RemoteMode = 1;
  Set(kMaskGroup, kMaskTestOnId, 1);
  EXPECT_EQ(FormatMaskResult(kMaskResultWaveforms), "0.00000E+00");
  EXPECT_EQ(FormatMaskResult(kMaskResultFirstPolygon + 1), kUnavailableText);  // polygon 2 unused
  Set(kMaskGroup, kMaskTestOnId, 0);
  g_RemoteMode = 0;
}

}  // namespace mask_engine_test

namespace mask_engine_test {

// The mask's settings take the values they are given (a control whose step is 0 would keep
// none).
TEST_F(MaskEngine, TheSettingsTakeTheirValues) {
  struct Case {
    int32_t id;
    double value;
  } cases[] = {{kMaskX1Id, 1.5e-9},       {kMaskXDeltaId, 2e-3},   {kMaskZeroLevelId, -0.25},
               {kMaskOneLevelId, 0.75},   {kMaskMarginPercentId, 12.5}, {kMaskMinutesId, 1.5},
               {kMaskWaveformsId, 100},   {kMaskSamplesId, 5000}, {kMaskFailuresAId, 3}};
  for (const Case& c : cases) {
    Set(kMaskGroup, c.id, c.value);
    UpdateControls(0, 44);
    EXPECT_NEAR(GetControlDouble(kMaskGroup, c.id), c.value, std::fabs(c.value) * 1e-6) << c.id;
  }
}

}  // namespace mask_engine_test

namespace mask_engine_test {

// The result measurements: what a start places on the database signal for each readout, for the
// loaded polygons and the margins; the results stay placed after a stop and go with mask test.
TEST_F(MaskResults, ReadoutsFollowThePolygonsAndTheMargins) {
  EnsureSignalMgr();
  auto typeAt = [](int32_t key) {
    const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, key, nullptr);
    return i != nullptr ? i->type : -1;
  };
  struct sCase {
    const char* what;
    std::string polygons;
    bool margins;
    std::vector<std::pair<int32_t, int32_t>> readouts;  // (readout, type or -1)
  } cases[] = {
      {"polygons 1 and 5",
       " 1 3 0 0 1 0 0.5 1 5 3 0 0 1 0 0.5 1",
       false,
       {{225, -1}, {226, -1}, {227, 81}, {228, 82}, {229, -1}, {230, 85}, {231, -1}, {235, 89},
        {236, -1}, {240, -1}}},
      {"margins",
       " 1 3 0 0 1 0 0.5 1",
       true,
       {{225, 39}, {226, 123}, {227, 81}, {231, 86}, {238, 92}, {240, 101}, {241, 102},
        {242, 103}, {243, 104}, {244, -1}}},
  };
  for (const sCase& c : cases) {
    Load("MASK_FILE_712XX \"R\"" + c.polygons);
    g_RemoteMode = 1;
    Set(kMaskGroup, kMaskTestOnId, 1);
    if (c.margins) Set(kMaskGroup, kMaskMarginsId, 1);
    Set(kMaskGroup, kMaskStartId, 1);
    ASSERT_TRUE(MaskEngineState().running) << c.what;
    EXPECT_EQ(MaskEngineState().installedResults, c.margins ? kMaskResultsMargins : kMaskResultsNormal)
        << c.what;
    for (auto [readout, type] : c.readouts) EXPECT_EQ(typeAt(readout), type) << c.what << " " << readout;
    Set(kMaskGroup, kMaskStopId, 1);
    EXPECT_EQ(MaskEngineState().installedResults, kMaskResultsNone) << c.what;
    EXPECT_EQ(typeAt(227), 81) << c.what << ": the last counts stay in the panel";
    Set(kMaskGroup, kMaskMarginsId, 0);
    Set(kMaskGroup, kMaskTestOnId, 0);
    EXPECT_EQ(typeAt(227), -1) << c.what;
    g_RemoteMode = 0;
  }
}

// Switching margins while a run goes on places the other set.
TEST_F(MaskResults, MarginsDuringARunPlaceTheOtherSet) {
  EnsureSignalMgr();
  Load("MASK_FILE_712XX \"R\" 1 3 0 0 1 0 0.5 1");
  g_RemoteMode = 1;
  Set(kMaskGroup, kMaskTestOnId, 1);
  Set(kMaskGroup, kMaskStartId, 1);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 240, nullptr), nullptr);
  Set(kMaskGroup, kMaskMarginsId, 1);
  EXPECT_EQ(MaskEngineState().installedResults, kMaskResultsMargins);
  EXPECT_NE(FindMeasurementInstance(kMeasOwnedBySlot, 240, nullptr), nullptr);
  Set(kMaskGroup, kMaskMarginsId, 0);
  EXPECT_EQ(MaskEngineState().installedResults, kMaskResultsNormal);
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 240, nullptr), nullptr);
  Set(kMaskGroup, kMaskStopId, 1);
  Set(kMaskGroup, kMaskTestOnId, 0);
  g_RemoteMode = 0;
}

// A second start during a run begins a new run: the failure counts restart with the recorded
// failure times, so the counter and the failures the navigation steps through agree. Kept counts
// beside cleared times showed 398 failures on the counter and 283 in the navigation panel.
TEST_F(MaskEngine, AStartDuringARunRestartsTheCountsWithTheFailureTimes) {
  constexpr int32_t kRecords = 0, kFailed = 2;
  LoadTriangle();
  g_RemoteMode = 1;
  Set(kMaskGroup, kMaskTestOnId, 1);
  Set(kMaskGroup, kMaskStartId, 0);
  ASSERT_TRUE(MaskEngineState().running);
  sDerivedDef* d = FindDerived(kMaskDatabaseDefinition);
  ASSERT_NE(d, nullptr);
  // The run so far: 500 records, 398 of them failed, each failure with its time.
  d->isNew = 0;
  d->runCounters[kRecords] = 500;
  d->runCounters[kFailed] = 398;
  for (int32_t i = 0; i < 398; ++i) RecordMaskFailureTime(i * 1e-3);
  ASSERT_EQ(ReadMaskRunCounts().failed, 398u);
  ASSERT_EQ(MaskNavigationCount(), 398);

  Set(kMaskGroup, kMaskStartId, 0);
  EXPECT_TRUE(MaskEngineState().running);
  EXPECT_EQ(ReadMaskRunCounts().waveforms, 0u);
  EXPECT_EQ(ReadMaskRunCounts().failed, 0u);
  EXPECT_TRUE(MaskFailureTimes().empty());
  // The database's accumulation restarts with its next evaluation.
  EXPECT_NE(d->isNew, 0);
  // The new run's failures are counted and timed together.
  d->runCounters[kFailed] = 2;
  RecordMaskFailureTime(0.5);
  RecordMaskFailureTime(0.7);
  EXPECT_EQ(MaskNavigationCount(), 2);
  Set(kMaskGroup, kMaskTestOnId, 0);
  g_RemoteMode = 0;
}

// The real-time eye's bits to show (23, 82), chosen in a dialog while mask test is on: the mask
// display takes each value, the shown signals (and only they) are drawn again, event 0x2000 is
// raised, and mask test is applied again without a question and without saving the setup before
// testing over again (a dialog's change would otherwise count as the user switching it on).
class cOneShownChannel final : public cDerivedEvalNeighbours {
 public:
  static constexpr int32_t kShown = 1, kHidden = 2;
  bool IsSignalDisplayed(int32_t id) override { return id == kShown; }
};

TEST_F(MaskEngine, TheEyeBitsReachTheMaskDisplayQuietly) {
  constexpr uint32_t kRedraw = 0x27;
  EnsureSignalMgr();
  InstallDerivedEvalNeighbours(std::make_unique<cOneShownChannel>());
  LoadTriangle();
  g_UiChange = 1;
  Set(kMaskGroup, kMaskTestOnId, 1);
  ASSERT_TRUE(MaskEngineState().preMaskSetup);
  cScopeSignal* shown = g_pSignalMgr->Signal(cOneShownChannel::kShown);
  cScopeSignal* hidden = g_pSignalMgr->Signal(cOneShownChannel::kHidden);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(hidden, nullptr);
  for (const int32_t bits : {kEyeBitsDeemphasis, kEyeBitsTransition, kEyeBitsBoth}) {
    std::filesystem::remove(root.Host(kPreMaskFile));
    for (cScopeSignal* s : {shown, hidden}) s->SetVerticalChangeBits(0, kContextCurrent);
    rec->boxes.clear();
    rec->messages.clear();
    TakeSystemEvents();
    Set(kMaskGroup, kMaskEyeBitsId, bits);
    EXPECT_EQ(MaskEngineState().eyeBits, bits);
    EXPECT_NE(PendingSystemEvents() & kMaskDisplayEvent, 0u) << bits;
    EXPECT_EQ(shown->GetVerticalChangeBits(kContextCurrent) & kRedraw, kRedraw) << bits;
    EXPECT_EQ(hidden->GetVerticalChangeBits(kContextCurrent), 0u) << bits;
    EXPECT_TRUE(MaskEngineState().display) << bits;
    EXPECT_TRUE(root.ReadFile(kPreMaskFile).empty()) << bits << ": the setup before was saved again";
    EXPECT_TRUE(rec->boxes.empty()) << bits;
    EXPECT_TRUE(rec->messages.empty()) << bits;
  }
  EXPECT_TRUE(MaskEngineState().preMaskSetup) << "the first setup before testing is kept";
  g_UiChange = 0;
  InstallDerivedEvalNeighbours(nullptr);
}

}  // namespace mask_engine_test
