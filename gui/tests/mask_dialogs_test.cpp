// The mask test's dialogs over group 23's own records: Mask Test Setup with its start/stop bar,
// Mask Scaling and Automask.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "gui/automask_dlg.h"
#include "gui/mask_scale_dlg.h"
#include "gui/mask_test_dlg.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/scope_wnd.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "analysis/masks/mask_run_control.h"
#include "core/run_state.h"
#include "display/text_win.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/main_frame.h"
#include "gui/real_time_eye_dlg.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_view.h"
#include "gui/tests/no_mouse_latch.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"
#include "platform/ui/message.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace mask_dialogs_test {

constexpr int32_t kPulseKind = 4;     // invertible, its levels fitted apart
constexpr int32_t kNrzKind = 1;       // not invertible, its levels fitted apart
constexpr int32_t kPeriodKind = 6;    // neither invertible nor fitted apart
constexpr int32_t kForever = 1, kWaveforms = 2, kMinutes = 0x20;
constexpr int32_t kChannel1 = 0;
constexpr int32_t kNoMaskSource = 54;  // none: neither a channel nor a function

class MaskDialogs : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    ResetMaskTest();
    MaskEngineState() = sMaskEngineState{};
  }
  void TearDown() override {
    // The group's settings as a fresh database has them, for the tests that follow.
    for (const auto& [id, value] : {std::pair<int32_t, int32_t>{kMaskTestOnId, 0}, {kMaskFoldingId, 0},
                                    {kMaskRunUntilId, kForever}, {kMaskAutoFitId, 0},
                                    {kMaskSourceId, kChannel1}, {kMaskInvertId, 0},
                                    {kMaskBindLevelsId, 0}, {kMaskAutoUnitsId, 0}})
      Set(id, value);
    ResetMaskTest();
    MaskEngineState() = sMaskEngineState{};
    DialogTest::TearDown();
  }
  static void Set(int32_t id, int32_t value) {
    UiSetControlById(kMaskGroup, id, value);
    Pump();
  }
  // Writes a value the lists do not offer (a stored setup may hold it).
  static void Store(int32_t id, int32_t value) { *FindControl(kMaskGroup, id)->value->oneofn.current = value; }
  static void LoadMask(const char* title) {
    SetMaskName(title);
    SetMaskLoaded();
  }
  // Opened as the application opens it: the setup dialog and the bar on their own, the others from
  // the setup dialog.
  template <typename T>
  static T* Open(int32_t id) {
    const bool own = id == kMaskTestDialogId || id == kMaskStartDialogId;
    g_pDlgMgr->OpenDialog(id, own ? 0 : kMaskTestDialogId, id == kMaskStartDialogId ? cDlgMgr::kBeside : cDlgMgr::kModeless, -1, 0);
    auto* dlg = dynamic_cast<T*>(g_pDlgMgr->GetDialog(id));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
};

// The states of the setup dialog's controls over the switch, a mask or none, the kind, the run
// limit and the real-time eye.
TEST_F(MaskDialogs, TheSetupDialogShowsWhatTheTestAllows) {
  struct Case {
    bool on, loaded;
    int32_t kind, runUntil;
    bool eye;
    int32_t runButtons, align, invert, eyeButton, limit;
    uint32_t startImage;
  };
  const Case cases[] = {
      // on, mask, kind, until, eye -> start/stop/clear/scaling, align, invert, eye, limit, image
      {true, true, kPulseKind, kWaveforms, false, kShowLive, kShowLive, kShowLive, kShowGreyed, kShowLive, 671},
      {true, true, kNrzKind, kMinutes, false, kShowLive, kShowLive, kShowGreyed, kShowGreyed, kShowLive, 671},
      {true, true, 0, kForever, false, kShowLive, kShowGreyed, kShowGreyed, kShowGreyed, kShowHidden, 671},
      {true, true, kPulseKind, kWaveforms, true, kShowLive, kShowGreyed, kShowLive, kShowLive, kShowLive, 671},
      {true, false, kPulseKind, kWaveforms, false, kShowGreyed, kShowGreyed, kShowGreyed, kShowGreyed, kShowLive, 707},
      {false, true, kPulseKind, kWaveforms, true, kShowGreyed, kShowGreyed, kShowGreyed, kShowGreyed, kShowGreyed, 707},
      {false, true, kPulseKind, kForever, false, kShowGreyed, kShowGreyed, kShowGreyed, kShowGreyed, kShowHidden, 707},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.on << ", mask " << c.loaded << ", kind " << c.kind
                                    << ", until " << c.runUntil << ", eye " << c.eye);
    ResetMaskTest();
    if (c.loaded) LoadMask("pulse");
    Set(kMaskAutoFitId, c.kind);
    Set(kMaskRunUntilId, c.runUntil);
    Set(kMaskFoldingId, c.eye ? 1 : 0);
    Set(kMaskTestOnId, c.on ? 1 : 0);
    CMaskDlg* dlg = Open<CMaskDlg>(kMaskTestDialogId);
    ASSERT_NE(dlg, nullptr);
    dlg->OnControlChanged(nullptr);
    for (CScopeCtrl* b : {static_cast<CScopeCtrl*>(&dlg->Start()), static_cast<CScopeCtrl*>(&dlg->Stop()),
                          static_cast<CScopeCtrl*>(&dlg->Clear()), static_cast<CScopeCtrl*>(&dlg->Scaling())})
      EXPECT_EQ(b->ShowState(), c.runButtons);
    EXPECT_EQ(dlg->Align().ShowState(), c.align);
    EXPECT_EQ(dlg->Invert().ShowState(), c.invert);
    EXPECT_EQ(dlg->RealTimeEye().ShowState(), c.eyeButton);
    EXPECT_EQ(dlg->Limit().ShowState(), c.limit);
    EXPECT_EQ(dlg->StartImage(), c.startImage);
    EXPECT_EQ(dlg->StopImage(), c.startImage == 671 ? 670u : 708u);
    EXPECT_EQ(dlg->Enable().ShowState(), kShowLive);
    EXPECT_EQ(dlg->Source().ShowState(), kShowLive);
    EXPECT_EQ(dlg->MaskTitle().GetText(), c.loaded ? "pulse" : "No Mask Loaded");
    g_pDlgMgr->CloseDialog(kMaskTestDialogId, 2);
  }
}

// The limit field shows the setting of the chosen run-until mode.
TEST_F(MaskDialogs, TheLimitFieldFollowsTheRunUntilMode) {
  const struct {
    int32_t mode, id;
  } rows[] = {{2, 26}, {4, 27}, {8, 24}, {0x10, 25}, {0x20, 71}};
  Set(kMaskTestOnId, 1);
  CMaskDlg* dlg = Open<CMaskDlg>(kMaskTestDialogId);
  ASSERT_NE(dlg, nullptr);
  for (const auto& r : rows) {
    Store(kMaskRunUntilId, r.mode);
    dlg->OnControlChanged(&dlg->RunUntil());
    ASSERT_NE(dlg->Limit().GetControlRecord(), nullptr) << r.mode;
    EXPECT_EQ(dlg->Limit().GetControlRecord(), FindControl(kMaskGroup, r.id)) << r.mode;
    EXPECT_EQ(dlg->Limit().ShowState(), kShowLive) << r.mode;
    // The value reads against the field's ground.
    EXPECT_NE(PaletteColorRef(dlg->Limit().GetTextColor()), PaletteColorRef(dlg->Limit().GetBkColor()))
        << r.mode;
  }
  Set(kMaskRunUntilId, kForever);
  EXPECT_EQ(dlg->Limit().ShowState(), kShowHidden);
  Set(kMaskSourceId, kChannel1);
}

// A kind that cannot be inverted clears a checked Invert Mask when the dialog refreshes; the
// source reads by its name, or "None".
TEST_F(MaskDialogs, AKindThatCannotBeInvertedClearsTheInversionAndTheSourceIsNamed) {
  LoadMask("nrz");
  Set(kMaskTestOnId, 1);
  Set(kMaskAutoFitId, kNrzKind);
  SetOneOfNById(kMaskGroup, kMaskInvertId, 1);
  Set(kMaskSourceId, kChannel1);
  CMaskDlg* dlg = Open<CMaskDlg>(kMaskTestDialogId);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskInvertId), 0);
  EXPECT_EQ(dlg->SourceText().GetText(), "Source: Channel 1");
  Store(kMaskSourceId, kNoMaskSource);
  dlg->OnControlChanged(&dlg->Source());
  EXPECT_EQ(dlg->SourceText().GetText(), "Source: None");
}

// Without a mask the scaling dialog closes; with the test off the setup dialog's children close.
TEST_F(MaskDialogs, TheScalingDialogClosesWhenTheMaskGoes) {
  LoadMask("pulse");
  Set(kMaskTestOnId, 1);
  ASSERT_NE(Open<CMaskDlg>(kMaskTestDialogId), nullptr);
  ASSERT_NE(Open<CMaskScaleDlg>(kMaskScaleDialogId), nullptr);
  ResetMaskTest();
  g_pDlgMgr->GetDialog(kMaskTestDialogId)->OnControlChanged(nullptr);
  Pump();
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kMaskScaleDialogId));
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kMaskTestDialogId));
}

// Switching the test off closes Load Mask and Save Mask with end code 2, also when they were not
// opened from the setup dialog.
TEST_F(MaskDialogs, SwitchingTheTestOffClosesTheMaskFileDialogs) {
  LoadMask("pulse");
  for (const int32_t id : {kLoadMaskDialogId, kSaveMaskDialogId}) {
    Set(kMaskTestOnId, 1);
    ASSERT_NE(Open<CMaskDlg>(kMaskTestDialogId), nullptr) << id;
    bool stayedOpen = false;
    ui::testkit::DialogScript script;
    script.Then([&](HWND dlg) {
      Set(kMaskTestOnId, 0);
      g_pDlgMgr->GetDialog(kMaskTestDialogId)->OnControlChanged(nullptr);
      Pump();
      // Left open, the dialog is cancelled here so that the test ends.
      stayedOpen = g_pDlgMgr->IsDialogOpen(id);
      if (stayedOpen) {
        ui::SendMessage(ui::GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0);
        ui::testkit::PumpDialogUntilIdle(dlg);
      }
    });
    EXPECT_EQ(g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModal, -1, 0), IDCANCEL) << id;
    EXPECT_FALSE(stayedOpen) << id;
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(id)) << id;
    g_pDlgMgr->CloseDialog(kMaskTestDialogId, IDCANCEL);
  }
}

// The start/stop bar and the setup dialog check Start while the test runs, Stop otherwise.
TEST_F(MaskDialogs, TheRunButtonsFollowTheRunFlag) {
  LoadMask("pulse");
  Set(kMaskTestOnId, 1);
  CMaskDlg* dlg = Open<CMaskDlg>(kMaskTestDialogId);
  CMaskStartDlg* bar = Open<CMaskStartDlg>(kMaskStartDialogId);
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Stop().GetCheck(), 1);
  MaskEngineState().running = true;
  bar->OnControlChanged(nullptr);
  EXPECT_EQ(bar->Start().GetCheck(), 1);
  EXPECT_EQ(bar->Stop().GetCheck(), 0);
  EXPECT_EQ(dlg->Start().GetCheck(), 1) << "the setup dialog hears the bar";
  MaskEngineState().running = false;
  dlg->OnControlChanged(nullptr);
  EXPECT_EQ(bar->Stop().GetCheck(), 1) << "and the bar the setup dialog";
}

// The scaling dialog's labels, its binding by kind and the level rows of an inverted mask.
TEST_F(MaskDialogs, TheScalingDialogNamesItsRowsAndSwapsThemForAnInvertedMask) {
  LoadMask("pulse");
  Set(kMaskAutoFitId, kPeriodKind);
  SetOneOfNById(kMaskGroup, kMaskBindLevelsId, 0);
  Store(kMaskSourceId, kNoMaskSource);
  ASSERT_NE(Open<CMaskDlg>(kMaskTestDialogId), nullptr);
  CMaskScaleDlg* dlg = Open<CMaskScaleDlg>(kMaskScaleDialogId);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->X1Title().GetText(), "T\xA5 (Ax)");
  EXPECT_EQ(dlg->DeltaXTitle().GetText(), "\xB4T");
  EXPECT_EQ(dlg->SourceText().GetText(), "No Source Channel");
  EXPECT_EQ(dlg->Source().ShowState(), kShowHidden);
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskBindLevelsId), 1) << "a kind that keeps its levels bound";
  EXPECT_EQ(dlg->Bind().ShowState(), kShowGreyed);
  EXPECT_TRUE(dlg->DeltaX().IsReadOnly());

  Set(kMaskAutoFitId, kPulseKind);
  const RECT one = dlg->OneLevel().GetRect(), zero = dlg->ZeroLevel().GetRect();
  EXPECT_LT(one.top, zero.top) << "the 1 level above";
  SetOneOfNById(kMaskGroup, kMaskInvertId, 1);
  dlg->OnControlChanged(nullptr);
  EXPECT_EQ(dlg->OneLevel().GetRect().top, zero.top);
  EXPECT_EQ(dlg->ZeroLevel().GetRect().top, one.top);
  EXPECT_EQ(dlg->OneTitle().GetText(), "-1 Level (By)");
  EXPECT_EQ(dlg->Bind().GetText(), "Bind -1 && 0 Levels");
  SetOneOfNById(kMaskGroup, kMaskInvertId, 0);
  dlg->OnControlChanged(nullptr);
  EXPECT_EQ(dlg->OneLevel().GetRect().top, one.top);
  EXPECT_EQ(dlg->OneTitle().GetText(), "1 Level (By)");
}

// Save and Clear wait for a mask; OK refreshes the setup dialog, whose title names the new mask.
TEST_F(MaskDialogs, TheAutomaskDialogWaitsForAMaskAndRefreshesTheSetupDialog) {
  Set(kMaskTestOnId, 1);
  CMaskDlg* setup = Open<CMaskDlg>(kMaskTestDialogId);
  CAutoMaskDlg* dlg = Open<CAutoMaskDlg>(kAutomaskDialogId);
  ASSERT_NE(setup, nullptr);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->Save().ShowState(), kShowGreyed);
  EXPECT_EQ(dlg->ClearMask().ShowState(), kShowGreyed);
  LoadMask("Automask");
  dlg->UpdateMaskButtons();
  EXPECT_EQ(dlg->Save().ShowState(), kShowLive);
  EXPECT_EQ(dlg->ClearMask().ShowState(), kShowLive);
  EXPECT_EQ(setup->MaskTitle().GetText(), "No Mask Loaded");
  g_pDlgMgr->CloseDialog(kAutomaskDialogId, 1);
  EXPECT_EQ(setup->MaskTitle().GetText(), "Automask");
}

// The tolerance fields show the relative or the absolute tolerances by the units.
TEST_F(MaskDialogs, TheToleranceFieldsFollowTheUnits) {
  ASSERT_NE(Open<CMaskDlg>(kMaskTestDialogId), nullptr);
  CAutoMaskDlg* dlg = Open<CAutoMaskDlg>(kAutomaskDialogId);
  ASSERT_NE(dlg, nullptr);
  Set(kMaskAutoUnitsId, 0);
  EXPECT_EQ(dlg->Horizontal().GetControlRecord(), FindControl(kMaskGroup, kMaskAutoRelXId));
  EXPECT_EQ(dlg->Vertical().GetControlRecord(), FindControl(kMaskGroup, kMaskAutoRelYId));
  Set(kMaskAutoUnitsId, kMaskUnitsAbsolute);
  EXPECT_EQ(dlg->Horizontal().GetControlRecord(), FindControl(kMaskGroup, kMaskAutoAbsXId));
  EXPECT_EQ(dlg->Vertical().GetControlRecord(), FindControl(kMaskGroup, kMaskAutoAbsYId));
}

// The setup dialog and the scaling dialog as they look with a pulse mask loaded and the test on.
class MaskDialogPictures : public MaskDialogs {
 protected:
  void SetUp() override {
    MaskDialogs::SetUp();
    // The scope fonts the titles are drawn in come with the first pane.
    host_ = ui::CreateWindowEx(0, WC_STATIC, "", WS_POPUP, 0, 0, 8, 8, HWND(), HMENU(), nullptr,
                               nullptr);
    ASSERT_TRUE(pane_.Create(host_, RECT{0, 0, 8, 8}, 5));
  }
  void TearDown() override {
    ui::DestroyWindow(host_);
    MaskDialogs::TearDown();
  }
  HWND host_;
  CScopeWnd pane_;
};

TEST_F(MaskDialogPictures, SetupAndScalingWithAPulseMask) {
  LoadMask("pulse");
  Set(kMaskAutoFitId, kPulseKind);
  Set(kMaskSourceId, kChannel1);
  Set(kMaskRunUntilId, kWaveforms);
  Set(kMaskTestOnId, 1);
  CMaskDlg* setup = Open<CMaskDlg>(kMaskTestDialogId);
  ASSERT_NE(setup, nullptr);
  const auto [setupSize, setupCrc] = DialogPicture(*setup, "mask_test_setup");
  // The start and stop pictures, the source and run limit (its value readable on the field's
  // ground), the mask's title and its actions.
  EXPECT_EQ(setupSize, 6539u);
  EXPECT_EQ(setupCrc, 446179167u);
  CMaskScaleDlg* scale = Open<CMaskScaleDlg>(kMaskScaleDialogId);
  ASSERT_NE(scale, nullptr);
  const auto [scaleSize, scaleCrc] = DialogPicture(*scale, "mask_scaling");
  // The time origin and unit (its delta drawn as such), the two levels with the binding greyed,
  // the source's name.
  EXPECT_EQ(scaleSize, 3756u);
  EXPECT_EQ(scaleCrc, 2083289579u);
}


// A mask loaded or cleared elsewhere (a remote command, the engine) reaches the open dialogs when
// the mask test asks for their refresh.
TEST_F(MaskDialogs, OpenDialogsShowAMaskLoadedElsewhereWhenRefreshed) {
  Set(kMaskTestOnId, 1);
  CMaskDlg* setup = Open<CMaskDlg>(kMaskTestDialogId);
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(setup->MaskTitle().GetText(), "No Mask Loaded");
  LoadMask("pulse");
  EXPECT_EQ(setup->MaskTitle().GetText(), "No Mask Loaded") << "nothing told the dialog yet";
  EXPECT_EQ(setup->Start().ShowState(), kShowGreyed);
  RefreshMaskTestDialogs();
  EXPECT_EQ(setup->MaskTitle().GetText(), "pulse");
  EXPECT_EQ(setup->Start().ShowState(), kShowLive);
  ResetMaskTest();
  RefreshMaskTestDialogs();
  EXPECT_EQ(setup->MaskTitle().GetText(), "No Mask Loaded");
  g_pDlgMgr->CloseDialog(kMaskTestDialogId, 2);
}

// The real-time eye dialog: the failed unit intervals, and its position button live only while
// the acquisition rests with a failure to go to.
TEST_F(MaskDialogs, TheRealTimeEyeButtonWaitsForARestingRunWithFailures) {
  constexpr int32_t kDatabaseKind = 4, kFailedCounter = 2;
  int32_t source = kChannel1;
  sDerivedRequest r;
  r.sources = &source;
  r.sourceCount = 1;
  DefineDerived(kMaskDatabaseDefinition, kDatabaseKind, kModeNSignals, r);
  ASSERT_NE(FindDerived(kMaskDatabaseDefinition), nullptr);
  MaskEngineState().running = true;
  g_pDlgMgr->OpenDialog(kRealTimeEyeDialogId, 0, cDlgMgr::kModeless, -1, 0);
  auto* dlg = dynamic_cast<CRealTimeEyeDlg*>(g_pDlgMgr->GetOpenDialog(kRealTimeEyeDialogId));
  ASSERT_NE(dlg, nullptr);
  const struct {
    int32_t acquiring, failed, state;
  } cases[] = {{1, 2, kShowGreyed}, {0, 0, kShowGreyed}, {0, 2, kShowLive}, {1, 0, kShowGreyed}};
  for (const auto& c : cases) {
    g_AcqRunning = c.acquiring;
    FindDerived(kMaskDatabaseDefinition)->runCounters[kFailedCounter] = c.failed;
    dlg->OnControlChanged(nullptr);
    EXPECT_EQ(dlg->Count().GetText(), "Number of failed UI: " + std::to_string(c.failed));
    EXPECT_EQ(dlg->Position().ShowState(), c.state) << c.acquiring << " " << c.failed;
    EXPECT_EQ(dlg->Hint().ShowState(), c.state) << c.acquiring << " " << c.failed;
  }
  g_AcqRunning = 0;
  g_pDlgMgr->CloseDialog(kRealTimeEyeDialogId, 2);
  MaskEngineState().running = false;
  RemoveDerivedDefinition(kMaskDatabaseDefinition);
}

// With the bottom bar open the setup dialog, activated otherwise than by a click, brings the
// mask test's tab forward.
class MaskDialogWithBar : public MaskDialogs {
 protected:
  void SetUp() override {
    MaskDialogs::SetUp();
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
    constexpr int32_t kMeasurementsAndMaskTest = 1 | 16;
    bar_->SetTabMask(kMeasurementsAndMaskTest);
    Pump();
  }
  void TearDown() override {
    g_pDlgMgr->CloseDialog(kMaskTestDialogId, IDOK);
    Pump();
    frame_.reset();
    ResetTextWins();
    MaskDialogs::TearDown();
    MSG quit;
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  vantor::testing::TempRoot root_;
  NoMouseLatch noMouse_;
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
  CGratBottomDlg* bar_ = nullptr;
};

TEST_F(MaskDialogWithBar, ActivationShowsTheMaskTestTab) {
  using Bar = CGratBottomDlg;
  constexpr int32_t kNotByClick = 1, kByClick = 2;
  CMaskDlg* dlg = Open<CMaskDlg>(kMaskTestDialogId);
  ASSERT_NE(dlg, nullptr);
  const struct {
    int32_t state, expect;
  } cases[] = {{kNotByClick, Bar::kTabMaskTest}, {kByClick, Bar::kTabMeasurements}};
  for (const auto& c : cases) {
    bar_->SelectTabByKey(Bar::kTabMeasurements);
    Pump();
    ASSERT_EQ(bar_->GetActiveTab(), Bar::kTabMeasurements);
    dlg->OnActivated(c.state);
    Pump();
    EXPECT_EQ(bar_->GetActiveTab(), c.expect) << c.state;
  }
}

}  // namespace mask_dialogs_test
}  // namespace dialog_test
