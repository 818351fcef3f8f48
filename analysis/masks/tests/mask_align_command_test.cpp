// The align command and its passes against a scripted instrument (the test decides the
// acquisitions, the measurements and the hits each setting gives), and the automask builder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/masks/automask.h"
#include "analysis/masks/mask_align.h"
#include "analysis/masks/mask_align_acquire.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/tests/mask_test_fixture.h"
#include "core/source_names.h"
#include "math/derived_defs.h"
#include "settings/acquisition_settings.h"
#include "trigger/trig_driver.h"
#include "platform/os/vfs.h"

namespace mask_align_command_test {

using mask_test_kit::MaskTest;

constexpr int32_t kChannel1 = 9, kScaleId = 3;

class cScriptedInstrument : public cMaskAlignInstrument {
 public:
  int32_t Acquire(int32_t tenths) override {
    acquisitions.push_back(tenths);
    if (onAcquire) onAcquire();
    return acquireResult;
  }
  void Update() override {
    ++updates;
    if (commitOnUpdate) UpdateControls(0, 44);
  }
  void Wait(double seconds) override { waits.push_back(seconds); }
  sAlignLevels Levels(int32_t, double, double) override { return levels; }
  sAlignPulse Pulse(int32_t, int32_t type) override {
    pulseTypes.push_back(type);
    return pulse;
  }
  sAlignCrossings Crossings(int32_t) override { return crossings; }
  sAlignValue EyePeriod(int32_t) override { return period; }
  sAlignEyePeak EyePeak(int32_t) override { return {}; }
  sAlignLevels EyeTopBase(int32_t) override { return eyeTopBase; }
  int64_t CountHits(int32_t) override { return hits ? hits() : 0; }
  bool DatabaseShown() override { return databaseShown; }
  void ShowDatabase(bool on) override {
    databaseShown = on;
    databaseSwitches.push_back(on);
  }

  int32_t acquireResult = kAlignAcquired;
  bool databaseShown = false;
  std::vector<bool> databaseSwitches;
  std::vector<int32_t> acquisitions;
  int32_t updates = 0;
  sAlignLevels levels, eyeTopBase;
  sAlignPulse pulse;
  std::vector<int32_t> pulseTypes;
  sAlignCrossings crossings;
  sAlignValue period;
  std::function<int64_t()> hits;
  std::function<void()> onAcquire;
  std::vector<double> waits;
  bool commitOnUpdate = false;  // the update pass applies the settings changed before it
};

class MaskAlign : public MaskTest {
 protected:
  void SetUp() override {
    // A model whose setups recall (the failed alignment recalls the one before).
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
    MaskTest::SetUp();
    auto in = std::make_unique<cScriptedInstrument>();
    instrument = in.get();
    InstallMaskAlignInstrument(std::move(in));
    Set(kMaskGroup, kMaskTestOnId, 1);
  }
  void TearDown() override {
    InstallMaskAlignInstrument(nullptr);
    MaskTest::TearDown();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  static double Get(int32_t id) { return GetControlDouble(kMaskGroup, id); }
  // An eye mask: a hexagon in the middle, bands above and below.
  void LoadEye() {
    Load("MASK_FILE_712XX \"eye\" 1 6 0.3 0.5 0.4 0.7 0.6 0.7 0.7 0.5 0.6 0.3 0.4 0.3 "
         "2 4 0.0 1.2 1.0 1.2 1.0 100 0.0 100 3 4 0.0 -0.2 1.0 -0.2 1.0 -100 0.0 -100");
  }
  void Scale(double x1, double dx, double y1, double y2) {
    Set(kMaskGroup, kMaskX1Id, x1);
    Set(kMaskGroup, kMaskXDeltaId, dx);
    Set(kMaskGroup, kMaskZeroLevelId, y1);
    Set(kMaskGroup, kMaskOneLevelId, y2);
  }
  int32_t Count(int32_t message) const {
    int32_t n = 0;
    for (int32_t m : rec->messages) n += m == message ? 1 : 0;
    return n;
  }
  cScriptedInstrument* instrument = nullptr;
};

TEST_F(MaskAlign, AKindZeroEyeKeepsX1AndTakesTheMeasuredBaseAndTop) {
  LoadEye();
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskAutoFitId, 0);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  instrument->eyeTopBase.status = kAlignMeasGood;
  instrument->eyeTopBase.base = -0.3;
  instrument->eyeTopBase.top = 0.35;
  ArmAlignment();
  int32_t repeat = 7;
  EXPECT_EQ(AlignPass(&repeat), 0);
  EXPECT_EQ(repeat, 0);
  EXPECT_EQ(AlignState().resultCode, kAlignOk);
  EXPECT_NEAR(Get(kMaskX1Id), 2e-9, 1e-20);
  EXPECT_NEAR(Get(kMaskZeroLevelId), -0.3, 1e-6);
  EXPECT_NEAR(Get(kMaskOneLevelId), 0.35, 1e-6);
  EXPECT_EQ(instrument->acquisitions, std::vector<int32_t>{50});  // 5 s of search time
}

TEST_F(MaskAlign, FailedAcquisitionsEndThePassWithTheirCode) {
  LoadEye();
  Set(kMaskGroup, kMaskSourceId, 0);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  struct Case {
    int32_t acquisition, code;
  };
  for (const Case& c : {Case{kAlignAcqTimedOut, kAlignTimedOut}, Case{1, kAlignFailed}}) {
    instrument->acquireResult = c.acquisition;
    ArmAlignment();
    int32_t repeat = 0;
    EXPECT_EQ(AlignPass(&repeat), 1);
    EXPECT_EQ(AlignState().resultCode, c.code);
    EXPECT_NEAR(Get(kMaskX1Id), 2e-9, 1e-20);
  }
}

TEST_F(MaskAlign, AMissingMeasurementGivesNoPulseOrNoEye) {
  LoadEye();
  Set(kMaskGroup, kMaskSourceId, 0);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  Set(kMaskGroup, kMaskAutoFitId, 0);
  ArmAlignment();
  int32_t repeat = 0;
  EXPECT_EQ(AlignPass(&repeat), 1);
  EXPECT_EQ(AlignState().resultCode, kAlignNoPulse);
  instrument->eyeTopBase.status = kAlignMeasNoEye;
  ArmAlignment();
  EXPECT_EQ(AlignPass(&repeat), 1);
  EXPECT_EQ(AlignState().resultCode, kAlignNoEye);
}

TEST_F(MaskAlign, ThePulseFamilyMeasuresItsReferenceAndSearchesTheHits) {
  // A pulse mask (kind 4, positive width): one polygon above and one below the pulse.
  Load("MASK_FILE_712XX \"pw\" 1 4 0.0 1.2 1.0 1.2 1.0 100 0.0 100 2 4 0.0 -0.2 1.0 -0.2 1.0 -100 0.0 -100");
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskAutoFitId, 4);
  Scale(0.0, 10e-9, 0.0, 1.0);
  Set(4, 9, 5e-9);  // the timebase: the finest step of the search is a sixtieth of it
  UpdateControls(0, 44);
  instrument->pulse.status = kAlignMeasGood;
  instrument->pulse.first = 10e-9;
  instrument->pulse.second = 20e-9;
  instrument->levels.status = kAlignMeasGood;
  instrument->levels.top = 1.0;
  instrument->levels.base = 0.0;
  // Hits unless X1 lies within 1 ns of 14 ns.
  instrument->hits = [] {
    const double x1 = GetControlDouble(kMaskGroup, kMaskX1Id);
    return std::fabs(x1 - 14e-9) <= 1e-9 ? int64_t{0} : int64_t{10};
  };
  ArmAlignment();
  int32_t repeat = 0;
  EXPECT_EQ(AlignPass(&repeat), 0);
  EXPECT_EQ(instrument->pulseTypes, std::vector<int32_t>{49});  // + width
  EXPECT_EQ(AlignState().resultCode, kAlignOk);
  EXPECT_NEAR(Get(kMaskX1Id), 14e-9, 0.2e-9);
  EXPECT_NEAR(Get(kMaskZeroLevelId), 0.0, 1e-6);
  EXPECT_NEAR(Get(kMaskOneLevelId), 1.0, 1e-6);
  EXPECT_FALSE(MaskEngineState().running);
}

TEST_F(MaskAlign, ZeroSpansEndThePassWithoutChanges) {
  LoadEye();
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskAutoFitId, 0);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  instrument->eyeTopBase.status = kAlignMeasGood;
  instrument->eyeTopBase.top = 0.3;
  // Spans of zero that typed values never give, as an old stored setup may hold them.
  for (int32_t id : {kMaskXDeltaId, kMaskOneLevelId}) {
    Scale(2e-9, 1e-9, -0.4, 0.4);
    sControl* c = FindControl(kMaskGroup, id);
    if (id == kMaskXDeltaId) *static_cast<double*>(c->value->continuous.current) = 0.0;
    else *static_cast<float*>(c->value->continuous.current) = -0.4f;
    ArmAlignment();
    int32_t repeat = 0;
    EXPECT_EQ(AlignPass(&repeat), 1) << id;
    EXPECT_EQ(AlignState().resultCode, kAlignFailed) << id;
    EXPECT_NEAR(Get(kMaskX1Id), 2e-9, 1e-20) << id;
    EXPECT_NEAR(Get(kMaskZeroLevelId), -0.4, 1e-6) << id;
  }
}

TEST_F(MaskAlign, ASourceThatIsNoChannelShowsTheBox) {
  LoadEye();
  Set(kMaskGroup, kMaskSourceId, 20);  // a digital channel
  if (GetControlInt(kMaskGroup, kMaskSourceId) != 20) {
    // The source control refuses it: the command then sees no valid source either.
    sControl* c = FindControl(kMaskGroup, kMaskSourceId);
    *c->value->oneofn.current = 20;
  }
  Set(kMaskGroup, kMaskAlignId, 0);
  ASSERT_EQ(rec->boxes.size(), 1u);
  EXPECT_EQ(rec->boxes[0], kAlignNeedsChannel);
  EXPECT_FALSE(Shown(kMsgAlignRunning));
  EXPECT_TRUE(instrument->acquisitions.empty());
}

TEST_F(MaskAlign, AnAutomaskIsRefusedAndTheSetupStays) {
  Load("MASK_FILE_712XX \"Automask\" 1 3 0.2 0.6 0.8 0.6 0.5 0.9");
  Set(kMaskGroup, kMaskSourceId, 0);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  Set(kMaskGroup, kMaskAlignId, 0);
  EXPECT_TRUE(Shown(kMsgMaskStandardOnly));
  EXPECT_TRUE(instrument->acquisitions.empty());
  EXPECT_NEAR(Get(kMaskX1Id), 2e-9, 1e-20);
  EXPECT_NEAR(Get(kMaskOneLevelId), 0.4, 1e-6);
}

TEST_F(MaskAlign, AFailedAlignmentRecallsTheSetupBefore) {
  LoadEye();
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskAutoFitId, 1);
  Set(kMaskGroup, kMaskUseFileSetupId, 1);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  Set(kChannel1, kScaleId, 0.5);
  UpdateControls(0, 44);
  const double scale = GetControlDouble(kChannel1, kScaleId);
  // Clipped on every acquisition: each pass widens the scale and asks for another.
  instrument->levels.status = kAlignMeasGood;
  instrument->levels.clipVerdict = kClipBoth;
  Set(kMaskGroup, kMaskAlignId, 0);
  EXPECT_EQ(instrument->acquisitions.size(), 4u);
  EXPECT_EQ(AlignState().resultCode, kAlignClipped);
  EXPECT_TRUE(Shown(167));
  UpdateControls(0, 44);
  EXPECT_NEAR(GetControlDouble(kChannel1, kScaleId), scale, scale * 1e-6);
  EXPECT_NEAR(Get(kMaskX1Id), 2e-9, 1e-20);
  // Message 144 was shown while aligning and is removed after.
  EXPECT_GE(Count(kMsgAlignRunning), 1);
  EXPECT_EQ(Count(-kMsgAlignRunning), Count(kMsgAlignRunning));
  EXPECT_EQ(rec->events.back(), kAlignFailedEvent);
}

// With the file's setup used the mask is read again from Align.msk, its SETUP block run, before
// the passes; without it the mask in force is aligned as it stands.
TEST_F(MaskAlign, UsingTheFileSetupReadsTheMaskAgainFirst) {
  for (int32_t use : {0, 1}) {
    LoadEye();
    Set(kMaskGroup, kMaskSourceId, 0);
    Set(kMaskGroup, kMaskAutoFitId, 0);
    Set(kMaskGroup, kMaskUseFileSetupId, use);
    Scale(2e-9, 1e-9, -0.4, 0.4);
    ASSERT_TRUE(plat::vfs::Exists("C:\\scope\\temp\\Align.msk"));
    SetMaskName("renamed");
    rec->commands.clear();
    instrument->eyeTopBase.status = kAlignMeasGood;
    instrument->eyeTopBase.base = -0.25;
    instrument->eyeTopBase.top = 0.25;
    Set(kMaskGroup, kMaskAlignId, 0);
    EXPECT_EQ(AlignState().reloaded, use != 0) << use;
    EXPECT_STREQ(GetMaskName(), use ? "eye" : "renamed") << use;
    EXPECT_EQ(AlignState().resultCode, kAlignOk) << use;
  }
}

TEST_F(MaskAlign, ASuccessfulAlignmentReportsCompletion) {
  LoadEye();
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskAutoFitId, 0);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  instrument->eyeTopBase.status = kAlignMeasGood;
  instrument->eyeTopBase.base = -0.25;
  instrument->eyeTopBase.top = 0.25;
  Set(kMaskGroup, kMaskAlignId, 0);
  EXPECT_EQ(AlignState().resultCode, kAlignOk);
  EXPECT_TRUE(Shown(3));
  EXPECT_EQ(rec->events.back(), kAlignCompletedEvent);
  EXPECT_NEAR(Get(kMaskOneLevelId), 0.25, 1e-6);
  EXPECT_NEAR(Get(kMaskZeroLevelId), -0.25, 1e-6);
}

TEST_F(MaskAlign, NoMaskPolygonsEndWithAFailureAndNothingChanged) {
  Set(kMaskGroup, kMaskSourceId, 0);
  Scale(2e-9, 1e-9, -0.4, 0.4);
  Set(kMaskGroup, kMaskAlignId, 0);
  EXPECT_EQ(AlignState().resultCode, kAlignFailed);
  EXPECT_TRUE(instrument->acquisitions.empty());
  EXPECT_NEAR(Get(kMaskX1Id), 2e-9, 1e-20);
}

// What an alignment acquisition runs under, per family: the pulse averages eight records, the eye
// takes completed records and holds its database to the count it needs; both auto-trigger after
// one second and wait out a holdoff other than the plain one; a shown database display is off
// while the eye's acquisition fills it. The command gives the acquisition
// settings back and holds the trigger driver's re-arm while it runs.
TEST_F(MaskAlign, TheAlignmentAcquisitionRunsUnderItsOwnSettingsAndGivesThemBack) {
  cTrigDriver driver;
  cTrigDriver* const before = g_pTrigDriver;
  g_pTrigDriver = &driver;
  instrument->commitOnUpdate = true;
  struct Case {
    int32_t kind;
    int32_t averaging, ensemble;
    uint32_t databaseFlags;
    bool eyeAligning;
    bool databaseShown;                // the database display before the command
    std::vector<bool> databaseSwitches;  // what the command did to it
  };
  const Case cases[] = {{4, 1, 8, 0u, false, true, {}},
                        {0, 0, -1, kRunLimitAccumulateOnly, true, true, {false, true}},
                        {0, 0, -1, kRunLimitAccumulateOnly, true, false, {}}};
  for (const Case& c : cases) {
    instrument->databaseShown = c.databaseShown;
    instrument->databaseSwitches.clear();
    LoadEye();
    Set(kMaskGroup, kMaskSourceId, 0);
    Set(kMaskGroup, kMaskAutoFitId, c.kind);
    Scale(2e-9, 1e-9, -0.4, 0.4);
    Set(2, kAcqAveraging, 1 - c.averaging);  // the acquisition's own setting differs
    Set(2, kAcqCompletionSwitch, 0);
    Set(3, 4, 1e-6);  // a holdoff of 1 us
    UpdateControls(0, 44);
    const sAlignAcqSettings settingsBefore = SaveAlignAcquisition();
    const int32_t source = 0;
    sDerivedRequest request;
    request.sources = &source;
    request.sourceCount = 1;
    request.runLimitFlags = kRunLimitWaveforms;
    request.runLimits.waveforms = 77;
    ASSERT_NE(DefineDerived(kMaskDatabaseDefinition, 4, 6, request), 0);
    AutoTriggerOverrideState() = {};
    // The eye aligns (nothing is recalled after it); the pulse finds no pulse (the setup before
    // the command is recalled).
    instrument->eyeTopBase.status = kAlignMeasGood;
    instrument->eyeTopBase.base = -0.25;
    instrument->eyeTopBase.top = 0.25;
    AlignState().eyeAligning = false;
    instrument->waits.clear();
    instrument->acquisitions.clear();
    bool seen = false;
    instrument->onAcquire = [&] {
      seen = true;
      EXPECT_EQ(AutoTriggerOverrideState().type, 1) << c.kind;
      EXPECT_DOUBLE_EQ(AutoTriggerOverrideState().seconds, 1.0) << c.kind;
      EXPECT_TRUE(AlignState().aligning) << c.kind;
      EXPECT_EQ(AlignState().eyeAligning, c.eyeAligning) << c.kind;
      EXPECT_FALSE(driver.IsReArmEnabled()) << c.kind;
      EXPECT_EQ(GetControlInt(2, kAcqAveraging), c.averaging) << c.kind;
      if (c.ensemble > 0) {
        EXPECT_EQ(GetControlInt(2, kAcqEnsembleCount), c.ensemble) << c.kind;
      }
      EXPECT_EQ(GetControlInt(2, kAcqCompletionSwitch), 1) << c.kind;
      EXPECT_EQ(instrument->databaseShown, c.databaseShown && !c.eyeAligning) << c.kind;
      const sDerivedDef* db = FindDerived(kMaskDatabaseDefinition);
      ASSERT_NE(db, nullptr);
      if (c.databaseFlags != 0) {
        EXPECT_EQ(db->runLimitFlags, c.databaseFlags) << c.kind;
      } else {
        EXPECT_EQ(db->runLimitFlags, kRunLimitWaveforms) << c.kind;
      }
    };
    Set(kMaskGroup, kMaskAlignId, 0);
    EXPECT_TRUE(seen) << c.kind;
    ASSERT_FALSE(instrument->waits.empty()) << c.kind;
    EXPECT_DOUBLE_EQ(instrument->waits[0], 1e-6) << c.kind;
    EXPECT_FALSE(AlignState().aligning) << c.kind;
    EXPECT_EQ(instrument->databaseShown, c.databaseShown) << c.kind;
    EXPECT_EQ(instrument->databaseSwitches, c.databaseSwitches) << c.kind;
    EXPECT_TRUE(driver.IsReArmEnabled()) << c.kind;
    EXPECT_EQ(AlignState().resultCode, c.kind == 0 ? kAlignOk : kAlignNoPulse) << c.kind;
    EXPECT_EQ(GetControlInt(2, kAcqAveraging), settingsBefore.averaging) << c.kind;
    EXPECT_EQ(GetControlInt(2, kAcqCompletionSwitch), 0) << c.kind;
    // The database has its run limits back after the eye's acquisition.
    if (const sDerivedDef* db = FindDerived(kMaskDatabaseDefinition)) {
      EXPECT_EQ(db->runLimitFlags, kRunLimitWaveforms) << c.kind;
      EXPECT_EQ(db->runLimits.waveforms, 77) << c.kind;
    }
    RemoveDerivedDefinition(kMaskDatabaseDefinition);
    instrument->onAcquire = nullptr;
  }
  g_pTrigDriver = before;
}

// ---- automask

class Automask : public MaskTest {
 protected:
  static std::vector<sAutomaskColumn> Flat(int32_t n, double value) {
    std::vector<sAutomaskColumn> cols(n);
    for (int32_t c = 0; c < n; ++c) {
      cols[c].time = c * 1e-9;
      cols[c].high = cols[c].low = value;
      cols[c].highState = cols[c].lowState = eEnvelope::kValue;
    }
    return cols;
  }
  // The screen's middle as the automask scales it: levels 2 divisions either side of 0 with 1 V
  // a division, the vertical tolerance one division.
  static sAutomaskFrame Frame() {
    sAutomaskFrame f;
    f.x1 = 0.0, f.xDelta = 100e-9, f.zeroLevel = -2.0, f.oneLevel = 2.0, f.verticalTolerance = 1.0;
    return f;
  }
};

TEST_F(Automask, AFlatLineGivesTheBandsAQuarterFromEitherLevel) {
  BuildAutomaskPolygons(Flat(10, 0.0), Frame());
  const sMaskPolygon& upper = *GetMaskPolygon(0);
  const sMaskPolygon& lower = *GetMaskPolygon(1);
  ASSERT_EQ(upper.count, 13);
  ASSERT_EQ(lower.count, 13);
  EXPECT_EQ(upper.state, kPolygonValid);
  EXPECT_EQ(upper.vertices[0].y, kMaskEdgeHigh);
  EXPECT_EQ(lower.vertices[0].y, kMaskEdgeLow);
  for (int32_t c = 1; c <= 10; ++c) {
    EXPECT_FLOAT_EQ(upper.vertices[c].y, 0.75f);
    EXPECT_FLOAT_EQ(lower.vertices[c].y, 0.25f);
    EXPECT_FLOAT_EQ(upper.vertices[c].x, static_cast<float>((c - 1) * 0.01));
  }
  // Closed along the screen's edge back to the first column.
  EXPECT_EQ(upper.vertices[11].y, kMaskEdgeHigh);
  EXPECT_FLOAT_EQ(upper.vertices[11].x, 0.09f);
  EXPECT_EQ(upper.vertices[12].y, kMaskEdgeHigh);
  EXPECT_FLOAT_EQ(upper.vertices[12].x, 0.0f);
  EXPECT_TRUE(IsMaskPolygonDefined(0));
  EXPECT_TRUE(IsMaskPolygonDefined(1));
}

TEST_F(Automask, ClippedAndMissingColumns) {
  std::vector<sAutomaskColumn> cols = Flat(5, 0.0);
  cols[1].highState = eEnvelope::kClippedHigh;
  cols[2].highState = eEnvelope::kMissing;  // takes the previous column's y
  cols[3].lowState = eEnvelope::kClippedLow;
  cols[0].lowState = eEnvelope::kMissing;   // the first column without a value: the edge
  BuildAutomaskPolygons(cols, Frame());
  const sMaskPoint* up = GetMaskPolygon(0)->vertices;
  const sMaskPoint* lo = GetMaskPolygon(1)->vertices;
  EXPECT_FLOAT_EQ(up[1].y, 0.75f);
  EXPECT_EQ(up[2].y, kMaskEdgeHigh);
  EXPECT_EQ(up[3].y, kMaskEdgeHigh);
  EXPECT_EQ(lo[1].y, kMaskEdgeLow);
  EXPECT_EQ(lo[4].y, kMaskEdgeLow);
  EXPECT_FLOAT_EQ(lo[5].y, 0.25f);
}

TEST_F(Automask, MoreThan639ColumnsAreCut) {
  BuildAutomaskPolygons(Flat(700, 0.0), Frame());
  EXPECT_EQ(GetMaskPolygon(0)->count, kAutomaskMaxColumns + 3);
  EXPECT_EQ(GetMaskPolygon(1)->count, kAutomaskMaxColumns + 3);
}

TEST_F(Automask, ASourceWithoutDataIsNamed) {
  Set(kMaskGroup, kMaskAutoSourceId, 1);
  Load("MASK_FILE_712XX \"kept\" 1 3 0.2 0.6 0.8 0.6 0.5 0.9");
  rec->messages.clear();
  Set(kMaskGroup, kMaskAutoCreateId, 0);
  ASSERT_TRUE(Shown(kMsgAutomaskNoData));
  EXPECT_EQ(rec->messageTexts.back(), GetSourceNameById(1));
  EXPECT_STREQ(GetMaskName(), "kept");
  EXPECT_EQ(GetMaskPolygon(0)->count, 4);
}

}  // namespace mask_align_command_test
