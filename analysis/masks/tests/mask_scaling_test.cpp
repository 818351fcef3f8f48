// The mask's scaling settings and their reactions, scale to screen, inversion, the automask
// tolerances' units and the acquisition a communication trigger locks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/tests/mask_test_fixture.h"
#include "settings/acquisition_settings.h"
#include "settings/setup_slots.h"
#include "trigger/model/trig_services.h"

namespace mask_scaling_test {

using mask_test_kit::MaskTest;

constexpr int32_t kTrigGroup = 3;
constexpr int32_t kTrigMode = 2, kTrigEdgeSource = 7, kTrigAdvMode = 115, kTrigBitTime = 130,
                  kTrigSerialEnable = 119;
constexpr int32_t kChannel1 = 9, kSlope = 16, kLevel = 17, kOffset = 4;

class MaskScaling : public MaskTest {
 protected:
  static double Get(int32_t id) { return GetControlDouble(kMaskGroup, id); }
  // A mask with an edge polygon above and one below, kind 4 (invertible).
  void LoadPulseMask() {
    Load("MASK_FILE_712XX \"pulse\" 1 4 0.1 1.2 0.9 1.2 0.9 100 0.1 100 "
         "2 3 0.2 -100 0.8 -100 0.5 -0.2");
    Set(kMaskGroup, kMaskAutoFitId, 4);
  }
  std::vector<float> Ys() const {
    std::vector<float> ys;
    for (int32_t n = 0; n < 2; ++n) {
      const sMaskPolygon& p = *GetMaskPolygon(n);
      for (int32_t i = 0; i < p.count; ++i) ys.push_back(p.vertices[i].y);
    }
    return ys;
  }
};

TEST_F(MaskScaling, X2BelowX1GivesANegativeDelta) {
  Set(kMaskGroup, kMaskX1Id, 2e-9);
  Set(kMaskGroup, kMaskXDeltaId, 1e-9);
  EXPECT_NEAR(Get(kMaskX2Id), 3e-9, 1e-20);
  Set(kMaskGroup, kMaskX2Id, 1.5e-9);
  EXPECT_NEAR(Get(kMaskXDeltaId), -0.5e-9, 1e-20);
  EXPECT_NEAR(MaskScaleCache().x2, 1.5e-9, 1e-20);
}

// Delta X and X2 write each other. Where their rounding steps disagree (X1 moving during an
// alignment's search) the two went back and forth until the stack ran out.
TEST_F(MaskScaling, DeltaXAndX2SettleWhereverX1Lies) {
  Set(kMaskGroup, kMaskXDeltaId, 1e-3);
  for (int32_t i = 0; i <= 400; ++i) {
    const double x1 = 1.5e-4 + i * 2.5e-7;
    Set(kMaskGroup, kMaskX1Id, x1);
    Set(kMaskGroup, kMaskXDeltaId, 1e-3);
    EXPECT_NEAR(Get(kMaskX2Id), Get(kMaskX1Id) + Get(kMaskXDeltaId), 1e-8) << x1;
    Set(kMaskGroup, kMaskX2Id, x1 + 1.1e-3);
    EXPECT_NEAR(Get(kMaskXDeltaId), Get(kMaskX2Id) - Get(kMaskX1Id), 1e-8) << x1;
  }
  Set(kMaskGroup, kMaskX1Id, 1.74535e-4);
  Set(kMaskGroup, kMaskXDeltaId, 1e-3);
  // X2 keeps six digits.
  EXPECT_NEAR(Get(kMaskX2Id), 1.174535e-3, 1e-8);
}

// Before the mask has a width (Delta X 0, as after a reset), X1 moves X2 along onto the same time
// without a message; once it has one, an X2 on X1 is refused. (The automask's first X1 showed
// "not a valid selection", which reached every remote client's error queue.)
TEST_F(MaskScaling, X1MovesAMaskWithoutWidthWithoutAMessage) {
  ASSERT_EQ(Get(kMaskXDeltaId), 0.0);
  settings_test::Messages().clear();
  Set(kMaskGroup, kMaskX1Id, -2.0033334e-6);
  EXPECT_NEAR(Get(kMaskX2Id), Get(kMaskX1Id), 1e-18);
  Set(kMaskGroup, kMaskXDeltaId, 8e-6);
  EXPECT_NEAR(Get(kMaskX2Id), Get(kMaskX1Id) + 8e-6, 1e-12);
  EXPECT_TRUE(settings_test::Messages().empty()) << settings_test::Messages()[0].n;
  EXPECT_NE(Set(kMaskGroup, kMaskX2Id, Get(kMaskX1Id)), kResultChanged);
}

TEST_F(MaskScaling, BoundLevelsMoveTogether) {
  Set(kMaskGroup, kMaskZeroLevelId, 0.0);
  Set(kMaskGroup, kMaskOneLevelId, 1.0);
  Set(kMaskGroup, kMaskBindLevelsId, 1);
  Set(kMaskGroup, kMaskOneLevelId, 1.1);
  EXPECT_NEAR(Get(kMaskZeroLevelId), 0.1, 1e-6);
  Set(kMaskGroup, kMaskZeroLevelId, -0.4);
  EXPECT_NEAR(Get(kMaskOneLevelId), 0.6, 1e-6);
  Set(kMaskGroup, kMaskBindLevelsId, 0);
  Set(kMaskGroup, kMaskOneLevelId, 2.0);
  EXPECT_NEAR(Get(kMaskZeroLevelId), -0.4, 1e-6);
}

TEST_F(MaskScaling, TypedValuesThatBreakTheUnitsAreRefused) {
  Set(kMaskGroup, kMaskX1Id, 1e-9);
  Set(kMaskGroup, kMaskXDeltaId, 2e-9);
  Set(kMaskGroup, kMaskZeroLevelId, -0.5);
  Set(kMaskGroup, kMaskOneLevelId, 0.5);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int32_t id;
    double value;
    double kept;
  };
  const Case cases[] = {
      {kMaskXDeltaId, 0.0, 2e-9},  {kMaskXDeltaId, nan, 2e-9},  {kMaskXDeltaId, inf, 2e-9},
      {kMaskX1Id, nan, 1e-9},      {kMaskX1Id, -inf, 1e-9},     {kMaskX2Id, 1e-9, 3e-9},
      {kMaskX2Id, nan, 3e-9},      {kMaskZeroLevelId, 0.5, -0.5}, {kMaskOneLevelId, -0.5, 0.5},
      {kMaskOneLevelId, nan, 0.5}, {kMaskZeroLevelId, inf, -0.5},
  };
  for (const Case& c : cases) {
    EXPECT_NE(Set(kMaskGroup, c.id, c.value), kResultChanged) << c.id << " " << c.value;
    EXPECT_NEAR(Get(c.id), c.kept, std::fabs(c.kept) * 1e-6) << c.id << " " << c.value;
  }
}

TEST_F(MaskScaling, ScaleToScreenPlacesTheMaskInTheMiddle) {
  LoadPulseMask();
  const std::vector<float> before = Ys();
  sMaskScreen screen;
  screen.left = -5e-9, screen.width = 10e-9, screen.centre = 0.2, screen.height = 8.0;
  ScaleMaskToScreen(screen);
  EXPECT_NEAR(Get(kMaskX1Id), -3e-9, 1e-20);
  EXPECT_NEAR(Get(kMaskXDeltaId), 6e-9, 1e-20);
  EXPECT_NEAR(Get(kMaskX2Id), 3e-9, 1e-20);
  EXPECT_NEAR(Get(kMaskOneLevelId), 3.2, 1e-6);
  EXPECT_NEAR(Get(kMaskZeroLevelId), -2.8, 1e-6);
  EXPECT_NEAR(MaskScaleCache().horizontalReference, -3e-9, 1e-20);
  // The vertices (+/-100 among them) stay as they are: only the scaling moved.
  EXPECT_EQ(Ys(), before);
}

TEST_F(MaskScaling, ScaleToScreenWithASourceNotShownChangesNothing) {
  Set(kMaskGroup, kMaskX1Id, 1e-9);
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskScaleToScreenId, 0);
  EXPECT_TRUE(Shown(kMsgMaskNotOnWaveform));
  EXPECT_NEAR(Get(kMaskX1Id), 1e-9, 1e-20);
}

TEST_F(MaskScaling, RestoreBringsBackTheScaleLastApplied) {
  Set(kMaskGroup, kMaskX1Id, 1e-9);
  Set(kMaskGroup, kMaskXDeltaId, 2e-9);
  Set(kMaskGroup, kMaskZeroLevelId, -1.0);
  Set(kMaskGroup, kMaskOneLevelId, 1.0);
  sMaskScaleCache& cache = MaskScaleCache();
  const sMaskScaleCache saved = cache;
  Set(kMaskGroup, kMaskX1Id, 5e-9);
  Set(kMaskGroup, kMaskOneLevelId, 3.0);
  cache = saved;
  Set(kMaskGroup, kMaskRestoreScalingId, 0);
  EXPECT_NEAR(Get(kMaskX1Id), 1e-9, 1e-20);
  EXPECT_NEAR(Get(kMaskOneLevelId), 1.0, 1e-6);
  EXPECT_NEAR(Get(kMaskZeroLevelId), -1.0, 1e-6);
}

TEST_F(MaskScaling, InvertingMirrorsTheOneLevelAboutTheZeroLevel) {
  LoadPulseMask();
  Set(kMaskGroup, kMaskZeroLevelId, 0.0);
  Set(kMaskGroup, kMaskOneLevelId, 0.5);
  Set(kMaskGroup, kMaskInvertId, 1);
  EXPECT_NEAR(Get(kMaskOneLevelId), -0.5, 1e-6);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskAutoFitId), 5);
  EXPECT_EQ(GetMaskPolygon(0)->vertices[2].y, kMaskEdgeLow);
  EXPECT_EQ(GetMaskPolygon(1)->vertices[0].y, kMaskEdgeHigh);
}

TEST_F(MaskScaling, InvertingTwiceRestoresMaskLevelsKindAndTrigger) {
  LoadPulseMask();
  Set(kMaskGroup, kMaskSourceId, 0);
  Set(kMaskGroup, kMaskZeroLevelId, 0.1);
  Set(kMaskGroup, kMaskOneLevelId, 0.7);
  Set(kTrigGroup, kTrigMode, 0);
  Set(kTrigGroup, kTrigEdgeSource, 0);
  Set(kChannel1, kSlope, 1);
  EXPECT_EQ(Set(kChannel1, kLevel, 0.25), kResultChanged);
  EXPECT_EQ(Set(kChannel1, kOffset, 0.125), kResultChanged);
  UpdateControls(0, 44);  // the channel's settings apply with the update pass
  const std::vector<float> ys = Ys();
  Set(kMaskGroup, kMaskInvertId, 1);
  EXPECT_EQ(GetControlInt(kChannel1, kSlope), 0);
  EXPECT_NEAR(GetControlDouble(kChannel1, kLevel), -0.25, 1e-6);
  EXPECT_NEAR(GetControlDouble(kChannel1, kOffset), -0.125, 1e-6);
  EXPECT_NE(Ys(), ys);
  Set(kMaskGroup, kMaskInvertId, 0);
  EXPECT_EQ(Ys(), ys);
  EXPECT_NEAR(Get(kMaskZeroLevelId), 0.1, 1e-6);
  EXPECT_NEAR(Get(kMaskOneLevelId), 0.7, 1e-6);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskAutoFitId), 4);
  EXPECT_EQ(GetControlInt(kChannel1, kSlope), 1);
  EXPECT_NEAR(GetControlDouble(kChannel1, kLevel), 0.25, 1e-6);
  EXPECT_NEAR(GetControlDouble(kChannel1, kOffset), 0.125, 1e-6);
}

// A re-apply of the group (a recall, a forced update pass) repeats the switch's value: the mask
// stays as it is.
TEST_F(MaskScaling, RepeatingTheSwitchFlipsNothing) {
  LoadPulseMask();
  Set(kMaskGroup, kMaskZeroLevelId, 0.0);
  Set(kMaskGroup, kMaskOneLevelId, 0.5);
  Set(kMaskGroup, kMaskInvertId, 1);
  const std::vector<float> ys = Ys();
  ReapplyGroup(kMaskGroup, 0, 1);
  UpdateControls(1, 44);
  EXPECT_EQ(SetControlNumber(kMaskGroup, kMaskInvertId, 1, kReqForce), kResultChanged);
  EXPECT_EQ(Ys(), ys);
}

// The mask test's part of a recall: a recall that wrote the polygons back hands them on.
class RelinkingSetupSlots : public cSetupSlotNeighbours {
 public:
  void ReloadMaskFile() override { RelinkUserMask(true); }
  void StartRun() override {}
  void StopRun() override {}
};

class MaskScalingRecall : public MaskScaling {
 protected:
  void SetUp() override {
    // A model whose setups recall.
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
    MaskScaling::SetUp();
    ResetSetupSlots();
    InstallSetupSlotNeighbours(std::make_unique<RelinkingSetupSlots>());
  }
  void TearDown() override {
    InstallSetupSlotNeighbours(nullptr);
    MaskScaling::TearDown();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
};

// A setup saved with the mask upright or inverted, with or without its polygons, comes back as it
// was after the switch was toggled and the levels bound and moved: the polygons, both levels, the
// kind and the switch; and the next toggle flips the mask again.
TEST_F(MaskScalingRecall, ARecallAfterTheSwitchWasToggledBringsTheMaskBackAsSaved) {
  struct Case {
    bool savedInverted;
    int32_t withPolygons;
  };
  const Case cases[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "saved inverted " << c.savedInverted << ", polygons "
                                    << c.withPolygons);
    Set(kMaskGroup, kMaskInvertId, 0);
    LoadPulseMask();
    Set(kMaskGroup, kMaskZeroLevelId, 0.2);
    Set(kMaskGroup, kMaskOneLevelId, 0.7);
    Set(kMaskGroup, kMaskInvertId, c.savedInverted ? 1 : 0);
    UpdateControls(0, 44);
    const std::vector<float> ys = Ys();
    const double zero = Get(kMaskZeroLevelId), one = Get(kMaskOneLevelId);
    const int32_t kind = GetControlInt(kMaskGroup, kMaskAutoFitId);
    ASSERT_EQ(SaveSetup(3, c.withPolygons), 1);

    Set(kMaskGroup, kMaskInvertId, c.savedInverted ? 0 : 1);
    // Levels bound now: the recall puts both back without one dragging the other.
    Set(kMaskGroup, kMaskBindLevelsId, 1);
    Set(kMaskGroup, kMaskZeroLevelId, zero + 0.05);
    ASSERT_NE(Ys(), ys);
    ASSERT_EQ(LoadSetupFile("C:\\scope\\setups\\setup3.set", 1, 1), 0);
    EXPECT_EQ(GetControlInt(kMaskGroup, kMaskInvertId), c.savedInverted ? 1 : 0);
    EXPECT_EQ(Ys(), ys);
    EXPECT_NEAR(Get(kMaskZeroLevelId), zero, 1e-6);
    EXPECT_NEAR(Get(kMaskOneLevelId), one, 1e-6);
    EXPECT_EQ(GetControlInt(kMaskGroup, kMaskAutoFitId), kind);

    Set(kMaskGroup, kMaskInvertId, c.savedInverted ? 0 : 1);
    EXPECT_NE(Ys(), ys) << "the next toggle flips the mask";
    EXPECT_NEAR(Get(kMaskOneLevelId), 2.0 * zero - one, 1e-6);
  }
}

TEST_F(MaskScaling, AKindThatCannotBeInvertedTurnsTheSwitchBackOff) {
  LoadPulseMask();
  Set(kMaskGroup, kMaskAutoFitId, 1);
  Set(kMaskGroup, kMaskOneLevelId, 0.5);
  const std::vector<float> ys = Ys();
  Set(kMaskGroup, kMaskInvertId, 1);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskInvertId), 0);
  EXPECT_EQ(Ys(), ys);
  EXPECT_NEAR(Get(kMaskOneLevelId), 0.5, 1e-6);
}

TEST_F(MaskScaling, TheXStepFollowsX1) {
  Set(kMaskGroup, kMaskX1Id, 3.0);
  EXPECT_NEAR(MaskXStep(), 3e-6, 1e-18);
  Set(kMaskGroup, kMaskX1Id, -4.0);
  EXPECT_NEAR(MaskXStep(), 4e-6, 1e-18);
  Set(kMaskGroup, kMaskX1Id, 1e-9);
  EXPECT_NEAR(MaskXStep(), 1e-10, 1e-22);
}

TEST_F(MaskScaling, ToleranceUnitsConvertByTheDivisions) {
  sMaskScreen screen;
  screen.left = 0.0, screen.width = 1e-6, screen.centre = 0.0, screen.height = 4.0;
  Set(kMaskGroup, kMaskAutoRelXId, 0.2);
  Set(kMaskGroup, kMaskAutoRelYId, 0.5);
  Set(kMaskGroup, kMaskAutoUnitsId, kMaskUnitsAbsolute);
  ConvertAutomaskTolerances(screen);
  EXPECT_NEAR(Get(kMaskAutoAbsXId), 0.2 * 1e-7, 1e-14);
  EXPECT_NEAR(Get(kMaskAutoAbsYId), 0.5 * 0.5, 1e-6);
  Set(kMaskGroup, kMaskAutoAbsXId, 3e-7);
  Set(kMaskGroup, kMaskAutoUnitsId, 0);
  ConvertAutomaskTolerances(screen);
  EXPECT_NEAR(Get(kMaskAutoRelXId), 3.0, 1e-5);
  EXPECT_NEAR(Get(kMaskAutoRelYId), 0.5, 1e-5);
}

// ---- the acquisition a communication trigger locks

// The acquisition settings learn the trigger's sub-mode and rate as the application tells them.
class cTriggerAwareAcqSettings : public cAcqSettingsNeighbours {
 public:
  bool AdvancedTrigMode5() override { return IsAdvancedTrigMode(5); }
  float TriggerModeRate() override { return GetSerialSampleRate(); }
};

class LockedAcquisition : public MaskScaling {
 protected:
  void SetUp() override {
    MaskScaling::SetUp();
    InstallAcqSettingsNeighbours(std::make_unique<cTriggerAwareAcqSettings>());
  }
  void TearDown() override {
    InstallAcqSettingsNeighbours(nullptr);
    MaskScaling::TearDown();
  }
  void Communication(double bitTime) {
    Set(kTrigGroup, kTrigSerialEnable, 1);
    Set(kTrigGroup, kTrigMode, 2);
    Set(kTrigGroup, kTrigAdvMode, 5);
    Set(kTrigGroup, kTrigBitTime, bitTime);
  }
};

TEST_F(LockedAcquisition, TheRateIsTheNextAllowedAboveTwoHundredSamplesABit) {
  struct Case {
    double bitTime, rate;
  };
  const Case cases[] = {
      {2.5e-6, 1e8},    // 8e7 Sa/s asked: the next allowed rate
      {1e-6, 2.5e8},    // 2e8 Sa/s is allowed itself: the one above
      {1e-7, 1e9},      // 2e9 Sa/s is above every allowed rate: the highest
  };
  for (const Case& c : cases) {
    Communication(c.bitTime);
    ApplyTriggerLockedAcquisition();
    UpdateControls(0, 44);  // the acquisition's settings apply with the update pass
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqRateMode), 2) << c.bitTime;
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqDepthMode), 2) << c.bitTime;
    EXPECT_NEAR(GetControlDouble(kGroupAcquisition, kAcqSampleRate), c.rate, c.rate * 1e-6) << c.bitTime;
  }
}

TEST_F(LockedAcquisition, OtherTriggersOrTheStateOffChangeNothing) {
  const auto expectUnchanged = [](const char* what) {
    Set(kGroupAcquisition, kAcqRateMode, 1);
    Set(kGroupAcquisition, kAcqDepthMode, 1);
    UpdateControls(0, 44);
    const double rate = GetControlDouble(kGroupAcquisition, kAcqSampleRate);
    ApplyTriggerLockedAcquisition();
    UpdateControls(0, 44);
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqRateMode), 1) << what;
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqDepthMode), 1) << what;
    EXPECT_EQ(GetControlDouble(kGroupAcquisition, kAcqSampleRate), rate) << what;
  };
  // Advanced sub-mode 5 with the locked state off.
  Communication(1e-6);
  UpdateControls(0, 44);
  SetCommunicationMode(0);
  expectUnchanged("state off");
  // An edge trigger (the mode change turns the state off).
  Set(kTrigGroup, kTrigMode, 0);
  UpdateControls(0, 44);
  expectUnchanged("edge trigger");
}

TEST_F(LockedAcquisition, TheTriggerModeSetsTheLockedState) {
  Set(kTrigGroup, kTrigSerialEnable, 1);
  Set(kTrigGroup, kTrigMode, 2);
  Set(kTrigGroup, kTrigAdvMode, 5);
  UpdateControls(0, 44);  // the trigger's settings apply with the update pass
  EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqCommunication), 1);
  Set(kTrigGroup, kTrigMode, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqCommunication), 0);
}

TEST_F(MaskScaling, FoldingOnTakesTheViewOffAndTheRecordToTheTrigger) {
  constexpr int32_t kTimebase = 4, kView = 2, kPosition = 10;
  Set(kTimebase, kView, 1);
  Set(kTimebase, kPosition, 5e-9);
  UpdateControls(0, 44);
  const double position = GetControlDouble(kTimebase, kPosition);
  Set(kMaskGroup, kMaskFoldingId, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlInt(kTimebase, kView), 0);
  EXPECT_EQ(GetControlDouble(kTimebase, kPosition), 0.0);
  // Switched off, nothing moves back.
  Set(kTimebase, kPosition, position);
  UpdateControls(0, 44);
  Set(kMaskGroup, kMaskFoldingId, 0);
  UpdateControls(0, 44);
  EXPECT_EQ(GetControlDouble(kTimebase, kPosition), position);
}

}  // namespace mask_scaling_test
