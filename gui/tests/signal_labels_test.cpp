// Signal labels: which signals have labels, the text they show from the start, where they stand
// when the labels are on and off, the selection colour, and editing by a double click.
#include "gui/signal_labels.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/startup_state.h"
#include "gui/frame_layout.h"
#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/no_mouse_latch.h"
#include "platform/ui/input.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace signal_labels_test {

using ui::testkit::PumpUntilIdle;

// One grid region over the screen; every signal spans it, its reference level where the test
// puts it.
const RECT kSigRegion{10, 40, 510, 200};
constexpr int32_t kSigExtentBottom = 160;

class SignalLabelWorld final : public cSignalLabelNeighbours {
 public:
  int32_t SignalColour(int32_t id) override { return 21 + id % 4; }
  bool SignalExtent(int32_t, int32_t, int32_t* top, int32_t* bottom) override {
    *top = 0;
    *bottom = kSigExtentBottom;
    return true;
  }
  int32_t ReferenceY(int32_t id, int32_t) override {
    const auto it = reference.find(id);
    return it == reference.end() ? kSigExtentBottom / 2 : it->second;
  }
  std::string LabelText(int32_t id) override {
    const auto it = labels.find(id);
    return it == labels.end() ? std::string() : it->second;
  }
  void WriteLabelText(int32_t id, const std::string& text) override { written.emplace_back(id, text); }
  std::map<int32_t, int32_t> reference;
  std::map<int32_t, std::string> labels;
  std::vector<std::pair<int32_t, std::string>> written;
};

sSignalSet SigChannelsAnd(int32_t lastDigital) {
  sSignalSet s(kSignalLabelIds);
  for (int32_t id = 0; id < 4; ++id) s.Add(id);
  for (int32_t id = 4; id <= lastDigital; ++id) s.Add(id);
  return s;
}

class SignalLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    startup_ = g_StartupInProgress.exchange(0);
    auto world = std::make_unique<SignalLabelWorld>();
    world_ = world.get();
    InstallSignalLabelNeighbours(std::move(world));
    ResetSignalLabelState();
    SetLabelRegions(1, &kSigRegion);
  }
  void TearDown() override {
    ResetSignalLabelState();
    SetLabelRegions(0, nullptr);
    InstallSignalLabelNeighbours(nullptr);
    frame_.reset();
    PumpUntilIdle();
    MSG quit;
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    g_StartupInProgress = startup_;
  }
  // The labels of the channels shown and attached in grid 0.
  void ShowChannelLabels() {
    InitSignalLabels(SigChannelsAnd(3));
    ShowSignalLabels(true);
    for (int32_t id = 0; id < 4; ++id) SetSignalLabelPending(id, 0, 1);
    ApplyPendingSignalLabels();
    PumpUntilIdle();
  }
  static RECT Rect(int32_t id, int32_t grid = 0) { return GetSignalLabel(id, grid)->WindowRect(); }

  vantor::testing::TempRoot root_;
  SignalLabelWorld* world_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  int32_t startup_ = 1;
};

// A label made at start shows its signal's label setting, not the window's placeholder.
TEST_F(SignalLabels, ALabelShowsItsSignalsLabelSettingFromTheStart) {
  world_->labels = {{0, "CLK"}, {1, "DATA"}};
  InitSignalLabels(SigChannelsAnd(3));
  EXPECT_EQ(GetSignalLabel(0, 0)->Text(), "CLK");
  EXPECT_EQ(GetSignalLabel(0, 1)->Text(), "CLK");
  EXPECT_EQ(GetSignalLabel(1, 0)->Text(), "DATA");
  // A later change of the setting reaches both labels.
  SetSignalLabelText(0, "SCK");
  EXPECT_EQ(GetSignalLabel(0, 0)->Text(), "SCK");
  EXPECT_EQ(GetSignalLabel(0, 1)->Text(), "SCK");
}

// The labels are made before the settings exist: once they do (and after every recall) each
// label takes its signal's setting; a signal without one keeps its text.
TEST_F(SignalLabels, TheLabelsTakeTheSettingsOnceTheyExist) {
  InitSignalLabels(SigChannelsAnd(3));
  const std::string before = GetSignalLabel(1, 0)->Text();
  world_->labels = {{0, "CLK"}, {2, "EN"}};
  RefreshSignalLabelTexts();
  for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
    EXPECT_EQ(GetSignalLabel(0, g)->Text(), "CLK");
    EXPECT_EQ(GetSignalLabel(2, g)->Text(), "EN");
    EXPECT_EQ(GetSignalLabel(1, g)->Text(), before);
  }
}

TEST_F(SignalLabels, BusLabelsExistOnlyWithDigitalChannels) {
  struct Case {
    int32_t lastDigital;  // 3: none
    bool digital;
    bool buses;
  };
  for (const Case c : {Case{3, false, false}, Case{19, true, true}}) {
    ResetSignalLabelState();
    InitSignalLabels(SigChannelsAnd(c.lastDigital));
    EXPECT_TRUE(IsLabelledSignal(0)) << c.lastDigital;
    EXPECT_EQ(IsLabelledSignal(4), c.digital) << c.lastDigital;
    EXPECT_EQ(IsLabelledSignal(36), c.buses) << c.lastDigital;
    EXPECT_EQ(IsLabelledSignal(37), c.buses) << c.lastDigital;
    EXPECT_FALSE(IsLabelledSignal(38)) << c.lastDigital;
    EXPECT_EQ(GetSignalLabel(36, 0)->Hwnd() && ui::IsWindowEnabled(GetSignalLabel(36, 0)->Hwnd()),
              c.buses);
  }
}

// On: an attached label stands at the region's right edge, centred on its reference level and
// kept within its signal's extent. Off: every label waits at its park point.
TEST_F(SignalLabels, OnTheyStandAtTheReferenceLevelOffTheyAreParked) {
  world_->reference = {{0, 80}, {1, -50}, {2, 500}};
  ShowChannelLabels();
  struct Case {
    int32_t id;
    const char* where;
  };
  for (const Case c : {Case{0, "middle"}, Case{1, "above"}, Case{2, "below"}}) {
    const RECT r = Rect(c.id);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(r.left, kSigRegion.right - w) << c.where;
    int32_t y = kSigRegion.top + world_->reference[c.id] - h / 2;
    if (y < kSigRegion.top) y = kSigRegion.top;
    if (y + h > kSigRegion.top + kSigExtentBottom - 1) y = kSigRegion.top + kSigExtentBottom - 1 - h;
    EXPECT_EQ(r.top, y) << c.where;
  }
  ShowSignalLabels(false);
  for (int32_t id = 0; id < 4; ++id) {
    const POINT park = SignalLabelParkPoint(id);
    EXPECT_EQ(Rect(id).left, park.x) << id;
    EXPECT_EQ(Rect(id).top, park.y) << id;
  }
  // On again: the attached ones come back, a label never attached stays parked.
  ShowSignalLabels(true);
  EXPECT_EQ(Rect(0).right, kSigRegion.right);
  EXPECT_EQ(Rect(0, 1).left, SignalLabelParkPoint(0).x);
}

// New grids (another interface, another number of grids) move the attached labels with them at
// the next pane repaint; a parked label stays parked.
TEST_F(SignalLabels, NewGridsTakeTheAttachedLabelsAlong) {
  ShowChannelLabels();
  const RECT before = Rect(0);
  const RECT moved{kSigRegion.left + 6, kSigRegion.top - 20, kSigRegion.right + 6, kSigRegion.bottom - 20};
  SetLabelRegions(1, &moved);
  ApplyPendingSignalLabels();
  PumpUntilIdle();
  EXPECT_EQ(Rect(0).right, moved.right);
  EXPECT_EQ(Rect(0).top, before.top - 20);
  EXPECT_EQ(Rect(0, 1).left, SignalLabelParkPoint(0).x) << "never attached in grid 1";
  // With the labels off a new grid leaves every label parked.
  ShowSignalLabels(false);
  SetLabelRegions(1, &kSigRegion);
  ApplyPendingSignalLabels();
  EXPECT_EQ(Rect(0).left, SignalLabelParkPoint(0).x);
}

TEST_F(SignalLabels, TheSelectedSignalsLabelsTakeTheSelectionColour) {
  ShowChannelLabels();
  struct Case {
    int32_t select;
    int32_t colour0, colour1;
  };
  const Case cases[] = {
      {1, 21, kSignalLabelSelectedColour},
      {1, 21, kSignalLabelSelectedColour},  // twice: the same
      {0, kSignalLabelSelectedColour, 22},
      {-1, 21, 22},  // none: every colour back
  };
  for (const Case& c : cases) {
    SelectSignalLabel(c.select);
    for (int32_t g = 0; g < kSignalLabelGrids; ++g) {
      EXPECT_EQ(GetSignalLabel(0, g)->textColour_, c.colour0) << c.select;
      EXPECT_EQ(GetSignalLabel(1, g)->textColour_, c.colour1) << c.select;
    }
  }
}

// A double click on a label in the graphical interface edits it and writes the label setting;
// in the front-panel interface it does nothing.
TEST_F(SignalLabels, ADoubleClickEditsTheLabelInTheGraphicalInterface) {
  dialog_test::NoMouseLatch noMouse;
  frame_ = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame_->Create(nullptr, false));
  world_->labels = {{2, "EN"}};
  world_->reference = {{0, 20}, {1, 50}, {2, 80}, {3, 110}};  // apart, one above the other
  ShowChannelLabels();
  const HWND label = GetSignalLabel(2, 0)->Hwnd();
  ui::SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const RECT r = Rect(2);
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_EQ(ui::WindowFromPoint(at), label);
  struct Case {
    bool graphical;
    size_t writes;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    frame_->ClearUiFlags(UI_GRAPHICAL);
    if (c.graphical) frame_->SetUiFlags(UI_GRAPHICAL);
    PumpUntilIdle();
    world_->written.clear();
    for (int32_t click = 0; click < 2; ++click) {
      ui::input::MouseButton(at, ui::input::Button::kLeft, true);
      ui::input::MouseButton(at, ui::input::Button::kLeft, false);
      PumpUntilIdle();
    }
    ASSERT_EQ(world_->written.size(), c.writes) << c.graphical;
    if (c.writes) EXPECT_EQ(world_->written[0], std::make_pair(2, std::string("EN")));
    // Far apart in place, two presses are no double click.
    world_->written.clear();
    ui::input::MouseButton(at, ui::input::Button::kLeft, true);
    ui::input::MouseButton(at, ui::input::Button::kLeft, false);
    ui::input::MouseButton(POINT{at.x - 10, at.y}, ui::input::Button::kLeft, true);
    ui::input::MouseButton(POINT{at.x - 10, at.y}, ui::input::Button::kLeft, false);
    PumpUntilIdle();
    EXPECT_TRUE(world_->written.empty()) << c.graphical;
  }
}

// The text keypad's "a" key; the letters follow it.
constexpr int32_t kSigLblKeyA = 56798;

// The label's menu (2299) edits the text on the text keypad, which takes at most six characters;
// the label and the signal's label setting get what was entered.
TEST_F(SignalLabels, TheLabelMenuEditsTheTextOnTheKeypadCutToSixCharacters) {
  dialog_test::NoMouseLatch noMouse;
  InstallSettingsNeighbours(std::make_unique<dialog_test::cDialogSettingsNeighbours>());
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
  CreateDlgMgr();
  frame_ = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame_->Create(nullptr, false));
  frame_->SetUiFlags(UI_GRAPHICAL);
  world_->labels = {{1, "DATA"}};
  ShowChannelLabels();
  CSignalLabel* label = GetSignalLabel(1, 0);
  std::string menuItem;
  ui::SetMenuTrackingHook([&](HWND popup) {
    // The menu's only item, clicked.
    RECT r{};
    ui::GetWindowRect(popup, &r);
    const POINT item{r.left + 20, r.top + 10};
    ui::input::MouseMove(item);
    ui::input::MouseButton(item, ui::input::Button::kLeft, true);
    ui::input::MouseButton(item, ui::input::Button::kLeft, false);
  });
  std::string typed;
  ui::testkit::DialogScript keypad;
  keypad.Then([&](HWND k) {
    ui::SetDlgItemText(k, kAlphaPadEntryId, "");
    for (const char c : std::string("abcdefg")) {
      ui::SendMessage(ui::GetDlgItem(k, kSigLblKeyA + (c - 'a')), BM_CLICK, 0, 0);
      ui::testkit::PumpDialogUntilIdle(k);
    }
    typed = ui::GetDlgItemTextString(k, kAlphaPadEntryId);
    ui::SendMessage(ui::GetDlgItem(k, IDOK), BM_CLICK, 0, 0);
  });
  const RECT r = Rect(1);
  ui::SendMessage(label->Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2));
  ui::SetMenuTrackingHook(nullptr);
  PumpUntilIdle();
  EXPECT_EQ(keypad.Shown().size(), 1U) << "the menu's item opened the keypad";
  EXPECT_EQ(typed, "abcdef");
  EXPECT_EQ(label->Text(), "abcdef");
  ASSERT_EQ(world_->written.size(), 1U);
  EXPECT_EQ(world_->written[0], std::make_pair(1, std::string("abcdef")));
  frame_.reset();
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
  PumpUntilIdle();
  InstallSettingsNeighbours(nullptr);
}

}  // namespace
