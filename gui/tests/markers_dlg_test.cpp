// The Markers Setup dialog over the marker group's own settings records.
#include "gui/markers_dlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/text_win.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/no_mouse_latch.h"
#include "platform/ui/message.h"
#include "testing/temp_root.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace markers_dlg_test {

// Drives an open markers dialog through the marker group's settings and checks which items it
// shows, how tall it is, how its edits are formatted and which bottom-bar tab it brings forward.
// The fixture installs a substitute for the channel queries, then puts mode and sources in a known
// state. Tests write settings through Set, which pumps messages so the dialog can react before the
// expectations run. A second fixture adds a main frame and the bottom bar for the activation test.
int32_t Height(const RECT& r) { return r.bottom - r.top; }
int32_t Width(const RECT& r) { return r.right - r.left; }

// Channels 1-4 listed and shown; channel 2's marker time is a level when asked for.
class cShownChannels : public cMarkerModeNeighbours {
 public:
  bool IsDisplayed(int32_t s) override { return s >= 0 && s < 4; }
  // Ids count from 0, so s == 1 is channel 2. The flag is read on each call, so a test can turn it
  // on after set-up.
  int32_t DisplayKind(int32_t s) override { return s == 1 && levelOnTwo ? 5 : 0; }
  // Writes at most capacity ids and returns how many it wrote: a capacity of 2 gives 0, 1 and
  // returns 2; zero or less writes nothing.
  int32_t SignalList(int32_t* ids, int32_t capacity) override {
    int32_t n = 0;
    for (int32_t s = 0; s < 4 && n < capacity; ++s) ids[n++] = s;
    return n;
  }
  bool levelOnTwo = false;
};

class MarkersDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    auto n = std::make_unique<cShownChannels>();
    // Taken before the move empties n, so tests can still reach levelOnTwo once ownership has
    // passed on.
    shown = n.get();
    InstallMarkerModeNeighbours(std::move(n));
    DialogTest::SetUp();
    Set(kMarkerModeId, kMarkersOff);
    Set(kMarkerSourceAId, 0);
    Set(kMarkerSourceBId, 1);
  }
  void TearDown() override {
    // Closing here rather than in the tests also covers a body that a failed ASSERT left early.
    g_pDlgMgr->CloseDialog(kMarkersDialogId, IDOK);
    Pump();
    Set(kMarkerModeId, kMarkersOff);
    DialogTest::TearDown();
    // Comes last, so the substitute is still installed while the mode is reset and the base
    // fixture shuts down.
    InstallMarkerModeNeighbours(nullptr);
  }
  static void Set(int32_t id, int32_t value) {
    UiSetControlById(kGroupMarkers, id, value);
    Pump();
  }
  // Returns null if the dialog is missing, of another type or not open. The manager keeps the
  // dialog, so callers must not delete the pointer.
  CMarkersDlg* Open() {
    g_pDlgMgr->OpenDialog(kMarkersDialogId, 0, cDlgMgr::kModeless, -1, 0);
    auto* dlg = dynamic_cast<CMarkersDlg*>(g_pDlgMgr->GetDialog(kMarkersDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  cShownChannels* shown = nullptr;
};

TEST_F(MarkersDialog, OpeningInTrackWaveformsTurnsBothTrackedMarkersOn) {
  Set(kMarkerModeId, kMarkersTrackWaveforms);
  Set(kMarkersOnId, 1);
  // Shows that the writes alone leave the value at 1, so the 3 (binary 11) seen later comes from
  // opening the dialog.
  ASSERT_EQ(GetControlInt(kGroupMarkers, kMarkersOnId), 1);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkersOnId), 3);
}

TEST_F(MarkersDialog, EachModeShowsItsItems) {
  using D = CMarkersDlg;
  struct Case {
    int32_t mode;
    bool sources, ax, bx, ay, by, axLevel, bxLevel;
  } cases[] = {
      {kMarkersOff, false, false, false, false, false, false, false},
      {kMarkersManual, true, true, true, true, true, false, false},
      {kMarkersTrackWaveforms, true, true, true, false, false, false, false},
      {kMarkersTrackMeasurements, false, false, false, false, false, false, false},
  };
  // Opened once, before the loop, so each row tests an open dialog reacting to a mode change. The
  // level columns stay false because levelOnTwo is off.
  CMarkersDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Set(kMarkerModeId, c.mode);
    EXPECT_EQ(dlg->GroupShown(D::kSources), c.sources);
    EXPECT_EQ(dlg->GroupShown(D::kAx), c.ax);
    EXPECT_EQ(dlg->GroupShown(D::kBx), c.bx);
    EXPECT_EQ(dlg->GroupShown(D::kAy), c.ay);
    EXPECT_EQ(dlg->GroupShown(D::kBy), c.by);
    EXPECT_EQ(dlg->GroupShown(D::kAxLevel), c.axLevel);
    EXPECT_EQ(dlg->GroupShown(D::kBxLevel), c.bxLevel);
    EXPECT_EQ(dlg->SourceA().IsVisible(), c.sources);
    EXPECT_EQ(dlg->Ax().IsVisible(), c.ax);
  }
}

TEST_F(MarkersDialog, AMarkerWhoseTimeIsALevelShowsTheLevelEdit) {
  shown->levelOnTwo = true;
  Set(kMarkerModeId, kMarkersTrackWaveforms);
  // Source 1 is channel 2, whose kind is now 5, so marker A gets the level edit; B on channel 1
  // keeps its time edit.
  Set(kMarkerSourceAId, 1);
  Set(kMarkerSourceBId, 0);
  ASSERT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), 1);
  CMarkersDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->AxLevel().IsVisible());
  EXPECT_FALSE(dlg->Ax().IsVisible());
  EXPECT_TRUE(dlg->Bx().IsVisible());
  EXPECT_FALSE(dlg->BxLevel().IsVisible());
  EXPECT_EQ(dlg->AxLevel().GetControlRecord(), FindControl(kGroupMarkers, 4));
  // A source chosen in track waveforms lays the items out again.
  ASSERT_TRUE(dlg->SourceA().Choose(0));
  Pump();
  ASSERT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), 0);
  EXPECT_TRUE(dlg->Ax().IsVisible());
  EXPECT_FALSE(dlg->AxLevel().IsVisible());
}

TEST_F(MarkersDialog, TrackMeasurementsShrinksToTheModeGroupAndManualRestoresTheSize) {
  Set(kMarkerModeId, kMarkersManual);
  CMarkersDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const RECT full = dlg->GetDialogRect();
  // With a height of 0 the shrink check below would pass without any shrinking.
  ASSERT_GT(dlg->MarkerRowsHeight(), 0);
  Set(kMarkerModeId, kMarkersTrackMeasurements);
  EXPECT_EQ(Height(dlg->GetDialogRect()), Height(full) - dlg->MarkerRowsHeight());
  EXPECT_EQ(Width(dlg->GetDialogRect()), Width(full));
  EXPECT_FALSE(dlg->MarkerRowsShown());
  Set(kMarkerModeId, kMarkersManual);
  EXPECT_EQ(Height(dlg->GetDialogRect()), Height(full));
  EXPECT_TRUE(dlg->MarkerRowsShown());
}

// The x positions' edits step with arrows either side of a middle button; the others do not.
TEST_F(MarkersDialog, ThePositionEditsHaveTheirFormats) {
  // The mode is still off here, so the formats are checked without the marker items being shown.
  CMarkersDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  struct Case {
    CScopeContinuous* edit;
    int32_t style;
    bool middle;
  } cases[] = {{&dlg->Ax(), 5, true},       {&dlg->Bx(), 5, true},
               {&dlg->AxLevel(), 4, false}, {&dlg->BxLevel(), 4, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.edit->Style(), c.style);
    EXPECT_EQ(c.edit->HasMiddleButton(), c.middle);
  }
}

// With the bottom bar open: a dialog activated otherwise than by a click shows the "Markers"
// tab, or keeps "Logic" when that is the active tab; a click activation leaves the bar alone.
class MarkersDialogWithBar : public MarkersDialog {
 protected:
  void SetUp() override {
    MarkersDialog::SetUp();
    InitTextWins();
    ResetTextWins();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    frame_->SetUiFlags(UI_GRAPHICAL);
    Pump();
    g_pDlgMgr->OpenDialog(kGratBottomDialogId, 0, cDlgMgr::kPane, -1, 0);
    Pump();
    bar_ = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
    ASSERT_NE(bar_, nullptr);
    constexpr int32_t kMeasurementsMarkersLogic = 1 | 2 | 4;
    bar_->SetTabMask(kMeasurementsMarkersLogic);
    Pump();
  }
  void TearDown() override {
    g_pDlgMgr->CloseDialog(kMarkersDialogId, IDOK);
    Pump();
    // The frame was created with a pointer to view_, so it goes while the view still exists.
    frame_.reset();
    ResetTextWins();
    MarkersDialog::TearDown();
    MSG quit;
    // Takes only quit messages, so that none is left to end a later test's message loop.
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  vantor::testing::TempRoot root_;
  NoMouseLatch noMouse_;
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
  CGratBottomDlg* bar_ = nullptr;
};

TEST_F(MarkersDialogWithBar, ActivationShowsTheMarkersOrLogicTab) {
  using Bar = CGratBottomDlg;
  struct Case {
    int32_t active, state, expect;
  } cases[] = {
      {Bar::kTabMeasurements, CMarkersDlg::kActivatedNotByClick, Bar::kTabMarkers},
      {Bar::kTabLogic, CMarkersDlg::kActivatedNotByClick, Bar::kTabLogic},
      {Bar::kTabMeasurements, 2, Bar::kTabMeasurements},
  };
  CMarkersDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (const Case& c : cases) {
    // Reselected for each row, since the previous activation may have switched tabs.
    bar_->SelectTabByKey(c.active);
    Pump();
    ASSERT_EQ(bar_->GetActiveTab(), c.active);
    // Called directly, so the result depends on the state passed in and not on real window focus.
    // State 2 stands for the click, which must leave Measurements active.
    dlg->OnActivated(c.state);
    Pump();
    EXPECT_EQ(bar_->GetActiveTab(), c.expect) << c.active << " " << c.state;
  }
}

}  // namespace markers_dlg_test
}  // namespace dialog_test
