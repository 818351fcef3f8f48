// The display manager's answers about signals: shown or not, their colours, labels.
#include "display/display_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/instrument_info.h"
#include "signals/acq_allowed_check.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"

namespace display_manager_test {

class DisplayManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
    g_InstrumentInfo.SetForceTwoChannel(0);
  }
};

TEST_F(DisplayManagerTest, DisplayedFollowsTheFlagsAndRefusesBadIds) {
  EXPECT_EQ(IsSignalDisplayed(-1), 0);
  EXPECT_EQ(IsSignalDisplayed(56), 0);
  EXPECT_EQ(IsSignalDisplayed(0), 0);
  EXPECT_EQ(DisplaySignalOn(0), 1);
  EXPECT_EQ(IsSignalDisplayed(0), 1);
  EXPECT_TRUE(IsShownInMainWindow(0));
  EXPECT_EQ(SignalAnalysisRecord(0)->windowMask, 1u) << "the zoom window is off";
  DisplaySignalOff(0, 0);
  EXPECT_EQ(IsSignalDisplayed(0), 0);
  EXPECT_EQ(SignalAnalysisRecord(0)->windowMask, 0u);
  EXPECT_EQ(IsSignalDisplayed(54), 0);  // the digital marker follows its panel
  EXPECT_EQ(DisplaySignalOn(-3), 0);
}

// A signal switched on is analysed and drawn in the zoom window only while it is in the zoom;
// switched off, in neither; the zoom flag outlives the switching.
TEST_F(DisplayManagerTest, TheZoomWindowTakesASignalOnlyWhileItIsInTheZoom) {
  struct Step {
    const char* what;
    void (*apply)();
    uint32_t mask;
    bool inZoom;
  } steps[] = {
      {"on, zoom off", [] { DisplaySignalOn(1); }, 1u, false},
      {"into the zoom", [] { SetSignalInZoom(1, 1); }, 3u, true},
      {"off in the zoom", [] { DisplaySignalOff(1, 0); }, 0u, true},
      {"on again in the zoom", [] { DisplaySignalOn(1); }, 3u, true},
      {"out of the zoom", [] { SetSignalInZoom(1, 0); }, 1u, false},
  };
  for (const Step& step : steps) {
    step.apply();
    EXPECT_EQ(SignalAnalysisRecord(1)->windowMask, step.mask) << step.what;
    EXPECT_EQ((DisplayFlags(1, 0) & kZoomFlag) != 0, step.inZoom) << step.what;
  }
  SetSignalInZoom(-1, 1);
  SetSignalInZoom(kSignalCount, 1);
}

TEST_F(DisplayManagerTest, PaletteColoursOfSignalsAndSources) {
  struct Case {
    int32_t id, colour;
  } cases[] = {{0, 21},  {3, 24},  {4, 25},  {35, 25}, {36, 27}, {40, 28}, {44, 21},
               {47, 24}, {48, 21}, {51, 24}, {52, 34}, {55, 34}, {-1, 34}};
  for (const Case& c : cases) EXPECT_EQ(GetSignalColorIndex(c.id), c.colour) << c.id;
  EXPECT_EQ(GetSourceColorIndex(3), 24);
  EXPECT_EQ(GetSourceColorIndex(4), 25);
  EXPECT_EQ(GetSourceColorIndex(40), 55);
  g_InstrumentInfo.SetForceTwoChannel(1);
  EXPECT_EQ(GetSourceColorIndex(3), 55);
  EXPECT_EQ(GetSourceColorIndex(1), 22);
}

TEST_F(DisplayManagerTest, ColourEntriesGiveChannelOneItsPlanes) {
  EXPECT_EQ(SignalColourEntry(0), 1);
  EXPECT_EQ(SignalColourEntry(44), 1);  // a function of channel 1
  EXPECT_EQ(SignalColourEntry(4), 5);
  EXPECT_EQ(SignalColourEntry(36), 6);
  EXPECT_EQ(SignalColourEntry(41), 9);
}

// A new layout of the waveform area draws every signal again: the current window's display
// change bits of every signal, and the zoom window's too of the channels and digital channels
// (the others' zoom context is their one context).
TEST_F(DisplayManagerTest, ANewLayoutRedisplaysEverySignal) {
  EnsureSignalMgr(sSignalMgrConfig());
  constexpr uint32_t kRedisplayBits = 0x01 | kDisplayChanged;
  constexpr int32_t kMainContext = 0, kZoomContext = 1;
  struct Case {
    int32_t id;
    bool zoomToo;
  };
  const Case cases[] = {{0, true}, {3, true}, {35, true}, {kFirstBus, false}, {44, false}};
  for (const Case& c : cases) {
    cScopeSignal* s = g_pSignalMgr->Signal(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    s->SetVerticalChangeBits(0, kMainContext);
    s->SetVerticalChangeBits(0, kZoomContext);
  }
  RedisplayAllSignals();
  for (const Case& c : cases) {
    cScopeSignal* s = g_pSignalMgr->Signal(c.id);
    EXPECT_EQ(s->GetVerticalChangeBits(kMainContext) & kRedisplayBits, kRedisplayBits) << c.id;
    if (c.zoomToo)
      EXPECT_EQ(s->GetVerticalChangeBits(kZoomContext) & kRedisplayBits, kRedisplayBits) << c.id;
  }
  DeleteSignalMgr();
}

TEST_F(DisplayManagerTest, ConnectDotsReachesBothWindowsOfEverySignal) {
  DisplaySignalOn(2);
  ApplyConnectDots(1);
  EXPECT_EQ(ConnectDots(), 1);
  EXPECT_EQ(DisplayFlags(2, 0), kShownInWindow | kVectorsFlag);
  EXPECT_EQ(DisplayFlags(2, 1), kShownInWindow | kVectorsFlag);
  EXPECT_EQ(DisplayFlags(40, 1), kVectorsFlag);
  ApplyConnectDots(0);
  EXPECT_EQ(DisplayFlags(2, 0), kShownInWindow);
  EXPECT_EQ(DisplayFlags(40, 1), 0u);
}

TEST_F(DisplayManagerTest, LabelsAsTypedOrTrimmed) {
  EXPECT_EQ(ValidateLabelText("   ", "old", false, false), "?");
  EXPECT_EQ(ValidateLabelText("  \t", "old", true, false), "old");
  EXPECT_EQ(ValidateLabelText("ch1  ", "old", false, false), "ch1");
  EXPECT_EQ(ValidateLabelText("  ", "old", false, true), "  ");
}

TEST_F(DisplayManagerTest, RoutingGroupsAndGatheredBits) {
  EXPECT_EQ(RoutingGroup(0), 0);
  EXPECT_EQ(RoutingGroup(48), 0);  // function 5 is computed from channel 1
  EXPECT_EQ(RoutingGroup(45), 1);
  EXPECT_EQ(RoutingGroup(40), kRoutingMemories);
  EXPECT_TRUE(RoutingGroupSignals(0).Test(44));
  EXPECT_EQ(GatherBits(0b1010, 0b1000), 0b10);
  EXPECT_EQ(GatherBits(0x10001, 0x10000), 0b10);
}

}  // namespace display_manager_test

namespace display_manager_test {

class CountingFrameActions : public cDisplayManagerNeighbours {
 public:
  explicit CountingFrameActions(int* runs) : runs_(runs) {}
  void RunFrameActions() override { ++*runs_; }

 private:
  int* runs_;
};

// Every frame the acquisition ends runs the flagged actions (a run cycle that goes on for ever
// still mails on each trigger), except while the family is asked before every loop.
TEST(DisplayFrame, EachFrameRunsTheFlaggedActionsUnlessAskedEveryLoop) {
  int runs = 0;
  InstallDisplayManagerNeighbours(std::make_unique<CountingFrameActions>(&runs));
  for (int frame = 0; frame < 3; ++frame) {
    BeginDisplayFrame();
    EndDisplayFrame();
  }
  EXPECT_EQ(runs, 3);
  SetAcqAllowedCheck(true);
  BeginDisplayFrame();
  EndDisplayFrame();
  SetAcqAllowedCheck(false);
  EXPECT_EQ(runs, 3);
  InstallDisplayManagerNeighbours(nullptr);
}

}  // namespace display_manager_test
