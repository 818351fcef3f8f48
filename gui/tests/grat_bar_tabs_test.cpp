// The bottom graticule bar's tab rows, context menus, Print button and the trigger source it
// shows, over the instrument's own records and text panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/system_events.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "gui/ctrl_hook.h"
#include "gui/frame_layout.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_top_dlg.h"
#include "gui/help_launcher.h"
#include "gui/main_frame.h"
#include "gui/results_pane.h"
#include "gui/scope_dlg.h"
#include "gui/scope_view.h"
#include "gui/tab_help_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/no_mouse_latch.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace grat_bar_tabs_test {

using Bottom = CGratBottomDlg;

// Bits of the tab mask: the text panels with tabs in their tab order.
constexpr int32_t kMeasurementsBit = 1 << 0;
constexpr int32_t kMarkersBit = 1 << 1;
constexpr int32_t kLogicBit = 1 << 2;
constexpr int32_t kAllPanelBits = (1 << 9) - 1;
// The information windows behind the bits, in bit order.
constexpr const char* kPanelOfBit[] = {"Measurements", "Markers",     "Logic",
                                       "Histogram",    "Mask Test",   "Limit test",
                                       "Color Grade",  "Scales",      "Navigation"};
constexpr int32_t kReadoutContextId = 22;
// The navigation mode: -1 off, 0 mask failures, 1 serial search.
constexpr int32_t kNavigationModeId = 92;

// A small pane dialog standing in for a dialog that comes with a tab.
class CCompanionDlg : public CScopeDlg {
 public:
  explicit CCompanionDlg(int32_t id) : CScopeDlg(id, HWND()) {
    ui::DialogTemplate t;
    t.cx = 40;
    t.cy = 20;
    SetTemplate(t, false);
  }
};

class GratBarTabs : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    InitTextWins();
    ResetTextWins();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    frame_->SetUiFlags(UI_GRAPHICAL);
    readoutContext_ = GetControlInt(kGroupMarkers, kReadoutContextId);
    Pump();
    // The waveform window opens the bars at its first show and lays them out.
    ASSERT_NE(g_pWaveformWnd, nullptr);
    g_pWaveformWnd->OnFirstShow();
    Pump();
    bar_ = dynamic_cast<Bottom*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
    ASSERT_NE(bar_, nullptr);
    bar_->SetFrontPanelStyle(0);
  }
  void TearDown() override {
    SetControlValueById(kGroupMarkers, kReadoutContextId, readoutContext_);
    frame_.reset();
    ResetTextWins();
    DialogTest::TearDown();
    MSG quit;
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  static int32_t Selected(CScopeTab& row) {
    return static_cast<int32_t>(ui::SendMessage(row.Hwnd(), TCM_GETCURSEL, 0, 0));
  }
  static int32_t Count(CScopeTab& row) {
    return static_cast<int32_t>(ui::SendMessage(row.Hwnd(), TCM_GETITEMCOUNT, 0, 0));
  }
  static std::string Text(CScopeTab& row, int32_t at) {
    TCITEM item;
    item.mask = TCIF_TEXT;
    ui::SendMessage(row.Hwnd(), TCM_GETITEM, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    return item.pszText ? item.pszText : "";
  }
  static LPARAM Data(CScopeTab& row, int32_t at) {
    TCITEM item;
    item.mask = TCIF_PARAM;
    ui::SendMessage(row.Hwnd(), TCM_GETITEM, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    return item.lParam;
  }
  static bool Shown(const char* panel) { return IsTextWinShown(FindTextWin(panel)); }
  // A click on a tab of a row as the control reports it to the bar.
  void ClickTab(CScopeTab& row, int32_t at) {
    ui::SendMessage(row.Hwnd(), TCM_SETCURSEL, static_cast<WPARAM>(at), 0);
    NMHDR hdr{row.Hwnd(), static_cast<UINT_PTR>(ui::GetDlgCtrlID(row.Hwnd())), TCN_SELCHANGE};
    ui::SendMessage(bar_->Hwnd(), WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    Pump();
  }
  // The information windows of the mask's bits shown, one after the other (each keeps the ones
  // before it behind it), the others hidden; the waveform window's layout then hands the bar
  // their flags, as it does whenever the information windows change.
  static void ShowPanels(int32_t mask) {
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (const char* name : kPanelOfBit) HideTextWin(FindTextWin(name));
      HideTextWin(FindTextWin("Marker Meas"));
    }
    for (size_t bit = 0; bit < std::size(kPanelOfBit); ++bit)
      if (mask & (1 << bit)) ShowTextWin(FindTextWin(kPanelOfBit[bit]));
    g_pWaveformWnd->Layout();
    Pump();
  }
  int32_t BarHeight() const {
    const RECT r = bar_->GetDialogRect();
    return r.bottom - r.top;
  }

  vantor::testing::TempRoot root_;
  NoMouseLatch noMouse_;
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
  Bottom* bar_ = nullptr;
  int32_t readoutContext_ = 0;
};

TEST_F(GratBarTabs, TheMaskChoosesTheTabsAndARebuildKeepsTheSelectedOne) {
  struct Case {
    int32_t mask;
    std::vector<std::string> texts;
    int32_t selectFirst;  // a kind selected before the next rebuild, 0 none
    int32_t active;       // after the rebuild (and the selection)
  };
  const Case cases[] = {
      {kMeasurementsBit | kMarkersBit, {"Measurements", "Markers"}, Bottom::kTabMarkers, 2},
      // "Markers" is still there: it stays selected.
      {kMarkersBit | kLogicBit, {"Markers", "Logic"}, 0, Bottom::kTabMarkers},
      // It went: the first tab.
      {kLogicBit, {"Logic"}, 0, Bottom::kTabLogic},
      // Bits beyond the panels add no tab.
      {kLogicBit | (1 << 20) | (1 << 31), {"Logic"}, 0, Bottom::kTabLogic},
      {kAllPanelBits,
       {"Measurements", "Markers", "Logic", "Histogram", "Mask Test", "Limit test", "Color Grade",
        "Scales", "Navigation"},
       0,
       Bottom::kTabLogic},
  };
  for (const Case& c : cases) {
    ShowPanels(c.mask & kAllPanelBits);
    // Bits beyond the panels come only from a caller's own mask.
    if (c.mask & ~kAllPanelBits) bar_->SetTabMask(c.mask);
    Pump();
    ASSERT_EQ(bar_->TabCount(), static_cast<int32_t>(c.texts.size())) << c.mask;
    for (CScopeTab* row : {&bar_->TopTabs(), &bar_->BottomTabs()}) {
      ASSERT_EQ(Count(*row), bar_->TabCount()) << c.mask;
      for (size_t i = 0; i < c.texts.size(); ++i)
        EXPECT_EQ(Text(*row, static_cast<int32_t>(i)), c.texts[i]) << c.mask;
    }
    if (c.selectFirst) EXPECT_EQ(bar_->SelectTabByKey(c.selectFirst), bar_->TabCount());
    EXPECT_EQ(bar_->GetActiveTab(), c.active) << c.mask;
    EXPECT_EQ(Selected(bar_->TopTabs()), Selected(bar_->BottomTabs())) << c.mask;
    EXPECT_EQ(bar_->TabKindAt(Selected(bar_->BottomTabs())), c.active) << c.mask;
  }
  // A kind without a tab selects nothing.
  EXPECT_EQ(bar_->SelectTabByKey(Bottom::kTabNavigation + 5), bar_->TabCount());
  EXPECT_EQ(bar_->GetActiveTab(), Bottom::kTabLogic);
  bar_->ChangeTabMask(kAllPanelBits, kMeasurementsBit);
  EXPECT_EQ(bar_->TabMask(), kMeasurementsBit);
  EXPECT_EQ(bar_->GetActiveTab(), Bottom::kTabMeasurements);
}

TEST_F(GratBarTabs, EachKindShowsItsPanelsAndSetsTheReadoutContext) {
  ShowPanels(kAllPanelBits);
  struct Case {
    int32_t kind;
    const char* panel;
    int32_t context;  // -1: left as it was
  };
  const Case cases[] = {
      {Bottom::kTabMarkers, "Markers", 0},     {Bottom::kTabMaskTest, "Mask Test", 2},
      {Bottom::kTabLogic, "Logic", 0},         {Bottom::kTabMaskTest, "Mask Test", 2},
      {Bottom::kTabHistogram, "Histogram", -1}, {Bottom::kTabLimitTest, "Limit test", -1},
      {Bottom::kTabColorGrade, "Color Grade", -1}, {Bottom::kTabScales, "Scales", -1},
      {Bottom::kTabNavigation, "Navigation", -1}, {Bottom::kTabMeasurements, "Measurements", 0},
  };
  for (const Case& c : cases) {
    const int32_t before = GetControlInt(kGroupMarkers, kReadoutContextId);
    bar_->SelectTabByKey(c.kind);
    Pump();
    EXPECT_EQ(bar_->GetActiveTab(), c.kind);
    EXPECT_TRUE(Shown(c.panel)) << c.panel;
    EXPECT_EQ(GetControlInt(kGroupMarkers, kReadoutContextId), c.context < 0 ? before : c.context)
        << c.panel;
    sTextWin* primary = nullptr;
    bar_->GetTabPanels(&primary, nullptr);
    EXPECT_EQ(primary, FindTextWin(c.panel)) << c.panel;
    // The panels of the other tabs are not shown.
    for (const char* other : {"Markers", "Logic", "Histogram", "Mask Test", "Color Grade",
                              "Scales", "Navigation", "Measurements"})
      if (std::string(other) != c.panel) EXPECT_FALSE(Shown(other)) << c.panel << " " << other;
  }
}

// The tabs rebuilt after the information windows changed re-select a tab on their own: the
// readout context (the markers' histogram or mask override) stays as the markers set it. The
// markers entering the histogram override change the windows, and the rebuild that followed used
// to put the override back to 0, so that the first change of mode was lost. A click still sets it.
TEST_F(GratBarTabs, ARebuildOfTheTabsKeepsTheReadoutContext) {
  ShowPanels(kMeasurementsBit | kMarkersBit);
  bar_->SelectTabByKey(Bottom::kTabMeasurements);
  Pump();
  struct Case {
    const char* what;
    int32_t mask;  // the windows shown for the rebuild
  } cases[] = {
      {"the selected tab kept", kMeasurementsBit | kMarkersBit | kLogicBit},
      {"the selected tab gone, the first one chosen", kMarkersBit | kLogicBit},
  };
  for (const Case& c : cases) {
    ShowPanels(kMeasurementsBit | kMarkersBit);
    bar_->SelectTabByKey(Bottom::kTabMeasurements);
    SetControlValueById(kGroupMarkers, kReadoutContextId, 1);
    ShowPanels(c.mask);
    Pump();
    EXPECT_EQ(bar_->TabMask(), c.mask) << c.what;
    EXPECT_EQ(GetControlInt(kGroupMarkers, kReadoutContextId), 1) << c.what;
  }
  ClickTab(bar_->BottomTabs(), 0);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kReadoutContextId), 0);
}

TEST_F(GratBarTabs, AClickOnEitherRowSelectsOnBoth) {
  ShowPanels(kMeasurementsBit | kMarkersBit | kLogicBit);
  struct Case {
    bool top;
    int32_t at;
    int32_t kind;
  };
  for (const Case c : {Case{false, 1, Bottom::kTabMarkers}, Case{true, 2, Bottom::kTabLogic},
                       Case{false, 0, Bottom::kTabMeasurements}}) {
    CScopeTab& row = c.top ? bar_->TopTabs() : bar_->BottomTabs();
    CScopeTab& other = c.top ? bar_->BottomTabs() : bar_->TopTabs();
    ClickTab(row, c.at);
    EXPECT_EQ(bar_->GetActiveTab(), c.kind) << c.at;
    EXPECT_EQ(Selected(other), c.at) << c.at;
  }
}

TEST_F(GratBarTabs, TheTabOfTheMarkerModeIsMarked) {
  const int32_t mode = GetControlInt(kGroupMarkers, kMarkerModeId);
  UiSetControlById(kGroupMarkers, kMarkerModeId, kMarkersManual);
  ShowPanels(kMeasurementsBit | kMarkersBit);
  for (CScopeTab* row : {&bar_->TopTabs(), &bar_->BottomTabs()}) {
    EXPECT_EQ(Data(*row, 0), 0);
    EXPECT_EQ(Data(*row, 1), CScopeTab::kMarkedTab);
  }
  bar_->MarkTab(Bottom::kTabMeasurements);
  EXPECT_EQ(Data(bar_->BottomTabs(), 0), CScopeTab::kMarkedTab);
  EXPECT_EQ(Data(bar_->BottomTabs(), 1), 0);
  UiSetControlById(kGroupMarkers, kMarkerModeId, mode);
}

TEST_F(GratBarTabs, TheRowsFollowTheMaskTheInterfaceAndTheMeasurementArea) {
  ShowPanels(0);
  const int32_t shortBar = BarHeight();
  struct Case {
    int32_t mask;
    bool graphical, noMeasArea;
    bool top, bottom;
    int32_t runY, extraHeight;
  };
  const Case cases[] = {
      {kMarkersBit, true, false, false, true, 3, 17},
      {kMarkersBit, true, true, true, false, 21, 17},
      {0, true, true, false, false, 3, 0},
      {kMarkersBit, false, false, false, false, 3, 0},
  };
  for (const Case& c : cases) {
    frame_->ClearUiFlags(UI_GRAPHICAL | UI_NO_MEAS_AREA);
    if (c.graphical) frame_->SetUiFlags(UI_GRAPHICAL);
    if (c.noMeasArea) frame_->SetUiFlags(UI_NO_MEAS_AREA);
    ShowPanels(c.mask);
    bar_->SetFrontPanelStyle(c.graphical ? 0 : 1);
    bar_->Reposition();
    Pump();
    const std::string at = std::to_string(c.mask) + (c.graphical ? " g" : " fp") +
                           (c.noMeasArea ? " no-area" : "");
    EXPECT_EQ(bar_->TopTabs().IsVisible(), c.top) << at;
    EXPECT_EQ(bar_->BottomTabs().IsVisible(), c.bottom) << at;
    EXPECT_EQ(bar_->Button(Bottom::kSetupHorizontalId).GetRect().top, c.runY) << at;
    EXPECT_EQ(bar_->Scale().GetRect().top, c.runY - 1) << at;
    EXPECT_EQ(BarHeight(), shortBar + c.extraHeight) << at;
    EXPECT_EQ(bar_->TabLayout(), c.top ? Bottom::kTabsOnTop : Bottom::kTabsBelow) << at;
  }
}

TEST_F(GratBarTabs, TheTabHelpComesWithATabBelowInTheGraphicalInterfaceOnTheScreen) {
  g_pDlgMgr->RegisterDialog(std::make_unique<CCompanionDlg>(Bottom::kTabHelpDialog));
  struct Case {
    int32_t mask;
    int32_t frontPanel;
    bool noMeasArea;
    bool open;
  };
  for (const Case c : {Case{kMarkersBit, 0, false, true}, Case{kMarkersBit, 1, false, false},
                       Case{kMarkersBit, 0, true, false}, Case{0, 0, false, false},
                       Case{kMarkersBit, 0, false, true}}) {
    frame_->ClearUiFlags(UI_NO_MEAS_AREA);
    if (c.noMeasArea) frame_->SetUiFlags(UI_NO_MEAS_AREA);
    ShowPanels(c.mask);
    bar_->Reposition();
    bar_->SetFrontPanelStyle(c.frontPanel);
    Pump();
    CDlgInterface* help = g_pDlgMgr->GetOpenDialog(Bottom::kTabHelpDialog);
    EXPECT_EQ(help != nullptr, c.open) << c.mask << c.frontPanel << c.noMeasArea;
    if (!help) continue;
    // On the screen at the right end of the row below the tabs, wherever the bar sits (taken
    // from the bar's corner it lay below the screen's last line).
    const RECT r = help->GetDialogRect();
    EXPECT_EQ(r.left, 623);
    EXPECT_EQ(r.top, 418);
    EXPECT_LE(r.bottom, ui::kScreenHeight);
  }
}

// The tab help button pops up the help of the bar's active tab: the logic tab (3) is topic 110.
TEST_F(GratBarTabs, TheTabHelpPopsUpTheActiveTabsHelp) {
  class cRecordingViewers final : public cHelpViewers {
   public:
    int32_t WinHelp(HWND, const std::string& file, UINT command, DWORD data) override {
      asked.push_back(file + " " + std::to_string(command) + " " + std::to_string(data));
      return 1;
    }
    std::vector<std::string> asked;
  };
  auto owned = std::make_unique<cRecordingViewers>();
  cRecordingViewers* viewers = owned.get();
  InstallHelpViewers(std::move(owned));
  g_pDlgMgr->RegisterDialog(std::make_unique<CTabHelpDlg>());
  ShowPanels(kMeasurementsBit | kMarkersBit | kLogicBit);
  bar_->Reposition();
  ASSERT_GT(bar_->SelectTabByKey(Bottom::kTabLogic), 0);
  Pump();
  CDlgInterface* help = g_pDlgMgr->GetOpenDialog(Bottom::kTabHelpDialog);
  ASSERT_NE(help, nullptr);
  ui::SendMessage(ui::GetDlgItem(help->Hwnd(), CTabHelpDlg::kButtonId), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(viewers->asked, std::vector<std::string>{"c:\\scope\\bin\\corvane7123x.hlp 8 " +
                                                     std::to_string(0x2006E)});
  InstallHelpViewers(nullptr);
}

TEST_F(GratBarTabs, ARightClickOffersTheMenuOfTheFieldsBesideIt) {
  bar_->SetTriggerIcon(0, 0);
  const int32_t scale = bar_->Scale().GetRect().left;
  const int32_t level = bar_->Level().GetRect().left;
  struct Case {
    int32_t x;
    int32_t source;
    int32_t menu;
  };
  for (const Case c : {Case{scale - 1, 0, Bottom::kControlMenu}, Case{2, 0, Bottom::kControlMenu},
                       Case{scale, 0, Bottom::kHorizontalMenu},
                       Case{level - 1, 0, Bottom::kHorizontalMenu},
                       Case{level, 0, Bottom::kTriggerMenu}, Case{level + 40, 36, Bottom::kTriggerMenu},
                       Case{level, -1, 0}, Case{scale - 1, -1, Bottom::kControlMenu}}) {
    bar_->SetTriggerIcon(c.source, 0);
    EXPECT_EQ(bar_->ContextMenuAt(POINT{c.x, 1}), c.menu) << c.x << " " << c.source;
  }
}

TEST_F(GratBarTabs, PrintSendsTheViewsPrintCommandAndLiftsThePointer) {
  std::vector<UINT> commands;
  cCtrlHook spy;
  ASSERT_TRUE(spy.Hook(view_.GetSafeHwnd(), [&](UINT msg, WPARAM w, LPARAM, LRESULT* r) {
    if (msg != WM_COMMAND) return false;
    commands.push_back(LOWORD(w));
    *r = 0;
    return true;
  }));
  bar_->PlaceForMode();
  Pump();
  CScopeButton& print = bar_->Button(Bottom::kPrintId);
  ASSERT_TRUE(print.IsVisible());
  RECT r = print.GetRect();
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ui::ClientToScreen(bar_->Hwnd(), &at);
  ui::input::MouseMove(at);
  Pump();
  ui::SendMessage(print.Hwnd(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(commands, std::vector<UINT>{Bottom::kPrintCommand});
  POINT now{};
  ui::GetCursorPos(&now);
  EXPECT_EQ(now.x, at.x);
  EXPECT_EQ(now.y, at.y - BarHeight() - 2);
}

TEST_F(GratBarTabs, TheTriggerSourceShownOnTheBarFollowsTheTrigger) {
  const int32_t source = GetShownTriggerSource(), variant = GetShownTriggerVariant();
  UiSetControlById(9, 0, 1);
  struct Case {
    int32_t source, variant;
    uint32_t icon;
    bool button;
  };
  for (const Case c : {Case{0, 0, 205, true}, Case{0, 2, 628, true}, Case{36, 0, 150, true},
                       Case{-1, 0, 150, false}, Case{4, 0, 2296, true}}) {
    ShowTriggerSource(c.source, c.variant);
    EXPECT_EQ(bar_->TriggerSource(), c.source);
    EXPECT_EQ(bar_->SetupTrigger().ImageId(), c.icon) << c.source;
    EXPECT_EQ(bar_->SetupTrigger().IsVisible(), c.button) << c.source;
  }
  // From another thread it comes through the view; a bar opened later shows the newest.
  ui::testkit::RunOnHelper([] { ShowTriggerSource(0, 1); })->Join();
  Pump();
  EXPECT_EQ(bar_->SetupTrigger().ImageId(), 632u);
  g_pDlgMgr->CloseDialog(kGratBottomDialogId, 2);
  ShowTriggerSource(36, 0);
  g_pDlgMgr->OpenDialog(kGratBottomDialogId, 0, cDlgMgr::kPane, -1, 0);
  Pump();
  bar_ = dynamic_cast<Bottom*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  ASSERT_NE(bar_, nullptr);
  EXPECT_EQ(bar_->TriggerSource(), 36);
  EXPECT_EQ(bar_->Level().GetControlRecord(), FindControl(3, 104));
  ShowTriggerSource(source, variant);
}

TEST_F(GratBarTabs, AStaleRunStateMessageDoesNotOverrideANewerState) {
  // Stopped from another thread (the message waits in the queue), then running on this one.
  ui::testkit::RunOnHelper([] { ShowRunStopState(0); })->Join();
  ShowRunStopState(1);
  Pump();
  EXPECT_EQ(bar_->Run().GetCheck(), 1);
  EXPECT_EQ(bar_->Stop().GetCheck(), 0);
  // A bar opened while stopped shows Stop.
  g_pDlgMgr->CloseDialog(kGratBottomDialogId, 2);
  ShowRunStopState(0);
  g_pDlgMgr->OpenDialog(kGratBottomDialogId, 0, cDlgMgr::kPane, -1, 0);
  Pump();
  bar_ = dynamic_cast<Bottom*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  ASSERT_NE(bar_, nullptr);
  EXPECT_EQ(bar_->Stop().GetCheck(), 1);
  EXPECT_EQ(bar_->Run().GetCheck(), 0);
  ShowRunStopState(1);
}

TEST_F(GratBarTabs, TheBarsTipsFollowTheModel) {
  EXPECT_EQ(bar_->ToolTipText(Bottom::kRunId), "Run");
  EXPECT_EQ(bar_->ToolTipText(Bottom::kRightRefId), "Right Reference");
  struct Case {
    int32_t twoChannel;
    int32_t id;
    const char* tip;
  };
  const Case cases[] = {
      {0, CGratTopDlg::kFirstKeyId + 2, "Setup Channel 3"},
      {0, CGratTopDlg::kFirstKeyId + 3, "Setup Channel 4"},
      {0, CGratTopDlg::kFirstCheckId + 3, "Channel 4 On/Off"},
      {0, CGratTopDlg::kDigitalCheckId, "Digital Channels On/Off"},
      {1, CGratTopDlg::kFirstKeyId + 1, "Setup Channel 2"},
      {1, CGratTopDlg::kFirstKeyId + 2, ""},
      {1, CGratTopDlg::kFirstKeyId + 3, "Setup External Trigger"},
      {1, CGratTopDlg::kFirstCheckId + 3, ""},
      {1, CGratTopDlg::kDigitalKeyId, "Setup Digital Channels"},
  };
  for (const Case& c : cases) {
    g_InstrumentInfo.SetForceTwoChannel(c.twoChannel);
    CGratTopDlg top;
    ASSERT_TRUE(top.ShowModeless(frame_->GetSafeHwnd()));
    EXPECT_EQ(top.ToolTipText(c.id), c.tip) << c.twoChannel << " " << c.id;
    ui::DestroyWindow(top.Hwnd());
  }
  g_InstrumentInfo.SetForceTwoChannel(0);
}

TEST_F(GratBarTabs, AWheelNotchOverTheTimeFieldStepsTheTimebase) {
  bar_->PlaceForMode();
  const std::string before = ui::GetWindowTextString(bar_->Scale().Hwnd());
  RECT r{};
  ui::GetWindowRect(bar_->Scale().Hwnd(), &r);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  EXPECT_TRUE(bar_->OnWheel(0, 120, x, y));
  Pump();
  const std::string after = ui::GetWindowTextString(bar_->Scale().Hwnd());
  EXPECT_NE(after, before);
  // Left of the fields it goes past the bar's controls (to the results pane).
  bar_->OnWheel(0, 120, r.left - 60, y);
  EXPECT_EQ(ui::GetWindowTextString(bar_->Scale().Hwnd()), after);
  EXPECT_TRUE(bar_->OnWheel(0, -120, x, y));
  Pump();
  EXPECT_EQ(ui::GetWindowTextString(bar_->Scale().Hwnd()), before);
}


// The navigation launcher comes with the navigation tab only while the navigation mode is 0 (mask
// failures) or 1 (serial search); the navigation dialog itself in every mode.
TEST_F(GratBarTabs, TheNavigationLauncherNeedsANavigationMode) {
  g_pDlgMgr->RegisterDialog(std::make_unique<CCompanionDlg>(Bottom::kNavigationDialog));
  g_pDlgMgr->RegisterDialog(std::make_unique<CCompanionDlg>(Bottom::kNavLaunchDialog));
  TestGroup navigation(kGroupMaskTest);
  // The mode's "off" (-1) is no choice a user makes: the test writes it as the mask test does.
  sControl* mode = navigation.AddChoice(kNavigationModeId, {0, 1});
  navigation.Install();
  SetMaskLoaded();
  ShowPanels(kAllPanelBits);
  bar_->SelectTabByKey(Bottom::kTabNavigation);
  struct Case {
    int32_t mode;
    bool launcher;
  };
  for (const Case c : {Case{-1, false}, Case{0, true}, Case{-1, false}, Case{1, true}}) {
    *mode->value->oneofn.current = c.mode;
    bar_->UpdateCompanionDialogs();
    Pump();
    EXPECT_NE(g_pDlgMgr->GetOpenDialog(Bottom::kNavigationDialog), nullptr) << c.mode;
    EXPECT_EQ(g_pDlgMgr->GetOpenDialog(Bottom::kNavLaunchDialog) != nullptr, c.launcher) << c.mode;
  }
  ResetMaskTest();
}

// The results pane's scroll bar: shown over the tab's panel when it holds more rows than it
// shows, in the graphical interface with tabs; its range the rows beyond the shown ones.
TEST_F(GratBarTabs, TheResultsScrollBarComesWithAPanelTallerThanItShows) {
  auto* pane = dynamic_cast<CResultsPane*>(view_.GetPane(kPaneMeasurement));
  ASSERT_NE(pane, nullptr);
  sTextWin* markers = FindTextWin("Markers");
  ASSERT_NE(markers, nullptr);
  const int32_t rows = GetTextWinRows(markers);
  ASSERT_GT(rows, 2);
  struct Case {
    int32_t mask;
    int32_t frontPanel;
    int32_t visible;
    bool shown;
  };
  for (const Case c : {Case{kMarkersBit, 0, 2, true}, Case{kMarkersBit, 1, 2, false},
                       Case{kMarkersBit, 0, rows, false}, Case{0, 0, 2, false},
                       Case{kMarkersBit, 0, 2, true}}) {
    SetTextWinVisibleRows(markers, c.visible);
    ShowPanels(c.mask);
    bar_->SelectTabByKey(Bottom::kTabMarkers);
    bar_->SetFrontPanelStyle(c.frontPanel);
    Pump();
    EXPECT_EQ(pane->IsScrollBarShown(), c.shown) << c.mask << c.frontPanel << c.visible;
    EXPECT_EQ(bar_->ScrollBarShown(), c.shown) << c.mask << c.frontPanel << c.visible;
    if (!c.shown) continue;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    ASSERT_TRUE(ui::GetScrollInfo(pane->GetScrollBar(), SB_CTL, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, rows - 2);
    EXPECT_EQ(info.nPage, 1u);
  }
  // A first shown row beyond the range is pulled back to its end.
  SetTextWinScroll(markers, rows);
  bar_->UpdateScrollBar();
  EXPECT_EQ(GetTextWinScrollRow(markers), rows - 2);
  EXPECT_EQ(ui::GetScrollPos(pane->GetScrollBar(), SB_CTL), rows - 2);
}

TEST_F(GratBarTabs, TheResultsScrollBarAndTheWheelMoveTheShownRows) {
  auto* pane = dynamic_cast<CResultsPane*>(view_.GetPane(kPaneMeasurement));
  ASSERT_NE(pane, nullptr);
  sTextWin* markers = FindTextWin("Markers");
  const int32_t rows = GetTextWinRows(markers);
  ASSERT_GT(rows, 3);
  SetTextWinVisibleRows(markers, 2);
  ShowPanels(kMarkersBit);
  bar_->SelectTabByKey(Bottom::kTabMarkers);
  SetTextWinScroll(markers, 0);
  bar_->UpdateScrollBar();
  ASSERT_TRUE(pane->IsScrollBarShown());
  const int32_t last = rows - 2;
  struct Case {
    WORD code;
    int32_t thumb;
    int32_t row;
  };
  const Case cases[] = {
      {SB_LINEUP, 0, 0},      {SB_LINEDOWN, 0, 1},         {SB_PAGEDOWN, 0, std::min(3, last)},
      {SB_BOTTOM, 0, last},   {SB_LINEDOWN, 0, last},      {SB_PAGEUP, 0, last - 2},
      {SB_TOP, 0, 0},         {SB_THUMBTRACK, 1, 1},       {SB_THUMBPOSITION, last + 5, last},
  };
  for (const Case& c : cases) {
    ui::SendMessage(pane->GetSafeHwnd(), WM_VSCROLL, MAKEWPARAM(c.code, c.thumb),
                    HwndToLParam(pane->GetScrollBar()));
    EXPECT_EQ(GetTextWinScrollRow(markers), c.row) << c.code;
    EXPECT_EQ(ui::GetScrollPos(pane->GetScrollBar(), SB_CTL), c.row) << c.code;
  }
  // Wheel notches: back is a line down, forward a line up; half notches add up.
  SetTextWinScroll(markers, 0);
  ui::SetScrollPos(pane->GetScrollBar(), SB_CTL, 0, TRUE);
  EXPECT_TRUE(pane->OnPaneWheel(0, -WHEEL_DELTA, 0, 0));
  EXPECT_EQ(GetTextWinScrollRow(markers), 1);
  EXPECT_TRUE(pane->OnPaneWheel(0, WHEEL_DELTA / 2, 0, 0));
  EXPECT_EQ(GetTextWinScrollRow(markers), 1);
  EXPECT_TRUE(pane->OnPaneWheel(0, WHEEL_DELTA / 2, 0, 0));
  EXPECT_EQ(GetTextWinScrollRow(markers), 0);
  // Without the bar the wheel is not the pane's.
  bar_->SetFrontPanelStyle(1);
  EXPECT_FALSE(pane->OnPaneWheel(0, -WHEEL_DELTA, 0, 0));
}

// The colour-grade tab collects the sources of the database's operator kind and raises the
// layer flag and the system event the colour-grade view waits for.
class CollectingTabNeighbours final : public cGratBottomNeighbours {
 public:
  void AllowedSources(int32_t kind, sSignalSet* out) override {
    kinds.push_back(kind);
    out->Add(0).Add(2);
  }
  std::vector<int32_t> kinds;
};

TEST_F(GratBarTabs, TheColourGradeTabCollectsItsSourcesAndRaisesItsFlags) {
  auto neighbours = std::make_unique<CollectingTabNeighbours>();
  CollectingTabNeighbours* seen = neighbours.get();
  InstallGratBottomNeighbours(std::move(neighbours));
  ShowPanels(kAllPanelBits);
  bar_->SelectTabByKey(Bottom::kTabMeasurements);
  SetColourGradeLayerFlags(0);
  TakeSystemEvents();
  EXPECT_TRUE(seen->kinds.empty());
  bar_->SelectTabByKey(Bottom::kTabColorGrade);
  EXPECT_EQ(seen->kinds, std::vector<int32_t>{4});
  EXPECT_TRUE(bar_->ColourGradeSources().Contains(0));
  EXPECT_TRUE(bar_->ColourGradeSources().Contains(2));
  EXPECT_FALSE(bar_->ColourGradeSources().Contains(1));
  EXPECT_EQ(ColourGradeLayerFlags(), kColourGradeLayerShown);
  EXPECT_EQ(TakeSystemEvents() & kEventColourGradeShown, kEventColourGradeShown);
  InstallGratBottomNeighbours(nullptr);
  SetColourGradeLayerFlags(0);
}

}  // namespace
}  // namespace dialog_test
