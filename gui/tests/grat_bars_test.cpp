// The bottom and middle graticule bars over the instrument's own records, in the three
// interface layouts.
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_middle_dlg.h"
#include "gui/grat_top_dlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <zlib.h>

#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/no_mouse_latch.h"
#include "gui/tests/text_fit.h"
#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "remote/gui_execute.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace grat_bars_test {

using Bottom = CGratBottomDlg;

// Fixture for the bar tests: a real main frame over a CScopeView, with the delayed sweep off so
// the bottom bar starts on the main timebase. No bar is opened here. A test sets the layout flags,
// opens the bar through g_pDlgMgr, pumps the queue and then reads the controls' rectangles,
// records and texts.
class GratBars : public DialogTest {
 protected:
  // The settings database starts before the base fixture and the frame, since the controls they
  // build look up its records. The channel switches are saved before a test can change them, for
  // TearDown to put back.
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    UiSetControlById(kGroupTimebase, kTbDelayedSweep, 0);
    for (int32_t k = 0; k < 2; ++k) channelOn_[k] = GetControlInt(9 + k, 0);
    Pump();
  }
  // The switches are restored while the frame still exists, so the pump can deliver what the
  // change posts. The last loop removes WM_QUIT messages, because one left in the thread's queue
  // would end a message loop of the next test.
  void TearDown() override {
    for (int32_t k = 0; k < 2; ++k) UiSetControlById(9 + k, 0, channelOn_[k]);
    Pump();
    frame_.reset();
    DialogTest::TearDown();
    MSG quit;
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // Both flags are cleared first so that the column of an earlier case leaves nothing behind. The
  // comparison relies on the order of the column constants: a column at or above
  // kBarColumnGraphical gets UI_GRAPHICAL, and kBarColumnMeasBar also gets UI_MEAS_BAR.
  void Layout(int32_t column) {
    frame_->ClearUiFlags(UI_GRAPHICAL | UI_MEAS_BAR);
    if (column >= kBarColumnGraphical) frame_->SetUiFlags(UI_GRAPHICAL);
    if (column == kBarColumnMeasBar) frame_->SetUiFlags(UI_MEAS_BAR);
    Pump();
  }
  // Gives null when the dialog is not open or is of another class, so callers assert on the result
  // before using it. The pointer is good until the dialog closes; fetch it again after a
  // reopening.
  Bottom* OpenBottom() {
    g_pDlgMgr->OpenDialog(kGratBottomDialogId, 0, cDlgMgr::kPane, -1, 0);
    Pump();
    return dynamic_cast<Bottom*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  }
  static int32_t X(CScopeCtrl& c) { return c.GetRect().left; }
  static int32_t Y(CScopeCtrl& c) { return c.GetRect().top; }
  // Reads the edit style from the window itself, so it tells what the control really does and not
  // what the bar remembers. The control must have its window by then.
  static bool ReadOnly(CScopeCtrl& c) {
    return (ui::GetWindowLongPtr(c.Hwnd(), GWL_STYLE) & ES_READONLY) != 0;
  }

  vantor::testing::TempRoot root_;
  NoMouseLatch noMouse_;
  CScopeView view_;
  // Declared after view_, which the frame is given by pointer, so even without the reset in
  // TearDown the frame would be destroyed first.
  std::unique_ptr<CMainFrame> frame_;
  // The on switch (id 0) of groups 9 and 10, which are channels 1 and 2.
  int32_t channelOn_[2] = {};
};

TEST_F(GratBars, BottomBarItemsSitWhereTheLayoutPutsThem) {
  struct Case {
    int32_t column;
    int32_t run, setupH, setupT, scale, position, level, runPic2, trigPic;
  };
  // A left edge of -50 puts an item outside the bar: the front panel parks the buttons there and
  // the graphical layouts park the pictures. Against the graphical column, the measurement-bar
  // column moves the horizontal items left by 25 (scale 199 to 174) and the trigger items by 50
  // (level 497 to 447).
  for (const Case c : {Case{kBarColumnFrontPanel, -50, -50, -50, 229, 316, 517, 62, 502},
                       Case{kBarColumnGraphical, 44, 179, 477, 199, 316, 497, -50, -50},
                       Case{kBarColumnMeasBar, 44, 154, 427, 174, 291, 447, -50, -50}}) {
    Layout(c.column);
    Bottom* bar = OpenBottom();
    ASSERT_NE(bar, nullptr);
    bar->PlaceForMode();
    EXPECT_EQ(X(bar->Run()), c.run) << c.column;
    EXPECT_EQ(X(bar->Button(Bottom::kSetupHorizontalId)), c.setupH) << c.column;
    EXPECT_EQ(X(bar->SetupTrigger()), c.setupT) << c.column;
    EXPECT_EQ(X(bar->Scale()), c.scale) << c.column;
    EXPECT_EQ(X(bar->Position()), c.position) << c.column;
    EXPECT_EQ(X(bar->Level()), c.level) << c.column;
    EXPECT_EQ(X(bar->Picture(Bottom::kRunPicture2Id)), c.runPic2) << c.column;
    EXPECT_EQ(X(bar->Picture(Bottom::kTriggerPictureId)), c.trigPic) << c.column;
    // Without tabs: buttons at 3, fields at 2, the trigger picture at 5.
    EXPECT_EQ(Y(bar->Run()), 3);
    EXPECT_EQ(Y(bar->Scale()), 2);
    EXPECT_EQ(Y(bar->Picture(Bottom::kTriggerPictureId)), 5);
    // Closed so that the next column starts from a bar opened under its own flags.
    g_pDlgMgr->CloseDialog(kGratBottomDialogId, 2);
  }
}

TEST_F(GratBars, WithoutTabsTheBarIsOneTabRowShorter) {
  Bottom* bar = OpenBottom();
  ASSERT_NE(bar, nullptr);
  const RECT full = bar->BarRect();
  const RECT shown = bar->GetDialogRect();
  // The bar loses its height at the top: the bottom edges agree, so a full bar 40 high would show
  // as 23 high with its top 17 lower.
  EXPECT_EQ(shown.bottom - shown.top, full.bottom - full.top - 17);
  EXPECT_EQ(shown.bottom, full.bottom);
}

TEST_F(GratBars, RunAndStopShowTheRunStateAndNothingHappensWhileTheBarIsClosed) {
  ShowRunStopState(0);  // closed: only the number
  EXPECT_EQ(GetShownRunStopState(), 0);
  Bottom* bar = OpenBottom();
  ASSERT_NE(bar, nullptr);
  bar->SetFrontPanelStyle(1);
  struct Case {
    int32_t running;
  };
  // The state before the loop is 0, so each of the three steps is a real change, and both
  // directions are covered.
  for (const Case c : {Case{1}, Case{0}, Case{1}}) {
    ShowRunStopState(c.running);
    EXPECT_EQ(bar->Run().GetCheck(), c.running);
    EXPECT_EQ(bar->Stop().GetCheck(), 1 - c.running);
    // Each state shows one picture of the run pair and one of the stop pair: 1 gives
    // kRunPicture2Id with kStopPictureId, and 0 gives kRunPictureId with kStopPicture2Id.
    EXPECT_EQ(bar->Picture(Bottom::kRunPicture2Id).IsVisible(), c.running == 1);
    EXPECT_EQ(bar->Picture(Bottom::kStopPictureId).IsVisible(), c.running == 1);
    EXPECT_EQ(bar->Picture(Bottom::kStopPicture2Id).IsVisible(), c.running == 0);
    EXPECT_EQ(bar->Picture(Bottom::kRunPictureId).IsVisible(), c.running == 0);
  }
  // Graphical: the buttons show, the pictures do not.
  bar->SetFrontPanelStyle(0);
  EXPECT_TRUE(bar->Run().IsVisible());
  EXPECT_FALSE(bar->Picture(Bottom::kRunPicture2Id).IsVisible());
  // From another thread the view passes the state on.
  ui::testkit::RunOnHelper([] { ShowRunStopState(0); })->Join();
  // Join proves just that the helper has ended. Its state still waits as a message for this
  // thread, so without the pump Stop would keep its old check.
  Pump();
  EXPECT_EQ(bar->Stop().GetCheck(), 1);
}

TEST_F(GratBars, TheFieldsFollowTheDelayedSweepAndTheMiddleBarComesWithIt) {
  Bottom* bar = OpenBottom();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Scale().GetControlRecord(), FindControl(kGroupTimebase, kTbScale));
  EXPECT_EQ(bar->Position().GetControlRecord(), FindControl(kGroupTimebase, kTbPosition));
  EXPECT_FALSE(ui::GetWindowTextString(bar->Scale().Hwnd()).empty());
  // The bars have no caption.
  EXPECT_EQ(ui::GetWindowLongPtr(bar->Hwnd(), GWL_STYLE) & WS_CAPTION, 0);
  // The call queues the change and returns 0 for accepted; the records move during the pump. The
  // bottom bar then takes the delayed scale and position, and the middle bar opens to keep the
  // main scale on the screen.
  EXPECT_EQ(QueueDelayedSweep(1), 0);
  Pump();
  EXPECT_EQ(bar->Scale().GetControlRecord(), FindControl(kGroupTimebase, kTbDelayedScale));
  EXPECT_EQ(bar->Position().GetControlRecord(), FindControl(kGroupTimebase, kTbDelayedPosition));
  auto* middle = dynamic_cast<CGratMiddleDlg*>(g_pDlgMgr->GetOpenDialog(kGratMiddleDialogId));
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->Scale().GetControlRecord(), FindControl(kGroupTimebase, kTbScale));
  EXPECT_EQ(QueueDelayedSweep(0), 0);
  Pump();
  EXPECT_EQ(bar->Scale().GetControlRecord(), FindControl(kGroupTimebase, kTbScale));
  // The middle bar goes with the sweep, so the pointer fetched above must not be used from here
  // on.
  EXPECT_EQ(g_pDlgMgr->GetOpenDialog(kGratMiddleDialogId), nullptr);
  // The value 5 is answered with 4, where the two switch values 0 and 1 are answered with 0.
  EXPECT_EQ(QueueDelayedSweep(5), 4);
  // Front-panel style: read-only fields without arrows.
  bar->SetFrontPanelStyle(1);
  EXPECT_TRUE(ReadOnly(bar->Scale()));
  EXPECT_TRUE(bar->Scale().IsVisible());
  bar->SetFrontPanelStyle(0);
  EXPECT_FALSE(ReadOnly(bar->Scale()));
}

TEST_F(GratBars, TheTriggerSourceCodeChoosesIconAndLevel) {
  Bottom* bar = OpenBottom();
  ASSERT_NE(bar, nullptr);
  bar->SetFrontPanelStyle(0);
  // An off channel gets icon 150, the same as the codes without a channel, so the channel must be
  // on for 205, 628 and 632 to show that the code was understood.
  UiSetControlById(9, 0, 1);  // channel 1 on
  Pump();
  struct Case {
    int32_t code;
    int32_t source;
    uint32_t icon;
    sControl* level;
    bool digitalText;
  };
  // Codes 0, 4 and 8 share source 0 and differ in icon, and 4 also takes another level record (id
  // 20 instead of 17). Code 13 has a source but no level field. The unknown code 99 ends like -1,
  // with no source and the trigger button hidden.
  const Case cases[] = {
      {0, 0, 205, FindControl(9, 17), false},   {4, 0, 628, FindControl(9, 20), false},
      {8, 0, 632, FindControl(9, 17), false},   {12, 36, 150, FindControl(3, 104), false},
      {13, 37, 150, nullptr, false},            {14, 6, 2296, nullptr, true},
      {-1, -1, 150, nullptr, false},            {99, -1, 150, nullptr, false},
  };
  for (const Case& c : cases) {
    // The second argument matters for code 14, where it becomes the source: 6 goes in and
    // TriggerSource() gives 6. With code 0 the same 6 leaves the source at 0.
    bar->SetTriggerSourceCode(c.code, 6);
    EXPECT_EQ(bar->TriggerSource(), c.source) << c.code;
    EXPECT_EQ(bar->SetupTrigger().ImageId(), c.icon) << c.code;
    EXPECT_EQ(bar->SetupTrigger().IsVisible(), c.source != -1) << c.code;
    EXPECT_EQ(bar->Level().IsVisible(), c.level != nullptr) << c.code;
    // Where no level is expected the field is hidden, and the record it may still hold is left
    // unchecked.
    if (c.level) EXPECT_EQ(bar->Level().GetControlRecord(), c.level) << c.code;
    EXPECT_EQ(bar->DigitalText().IsVisible(), c.digitalText) << c.code;
  }
  // A channel that is off takes the "not present" icon.
  EXPECT_EQ(Bottom::TriggerIconFor(1, 0, false), 150u);
  // The icon moves with the source within a variant: source 0 gives 632 in the table above, source
  // 1 gives 633.
  EXPECT_EQ(Bottom::TriggerIconFor(1, 1, true), 633u);
  EXPECT_EQ(Bottom::TriggerIconFor(-1, 2, false), 636u);
}

TEST_F(GratBars, TheMiddleBarPlacesItsFieldsForTheLayout) {
  struct Case {
    int32_t column, scale, position;
  };
  // The fields sit two pixels left of the bottom bar's in every layout, for example scale 227
  // against 229 and position 289 against 291. A change to one bar's places probably needs the
  // other's looked at too.
  for (const Case c : {Case{kBarColumnFrontPanel, 227, 314}, Case{kBarColumnGraphical, 197, 314},
                       Case{kBarColumnMeasBar, 172, 289}}) {
    Layout(c.column);
    g_pDlgMgr->OpenDialog(kGratMiddleDialogId, 0, cDlgMgr::kPane, -1, 0);
    auto* middle = dynamic_cast<CGratMiddleDlg*>(g_pDlgMgr->GetOpenDialog(kGratMiddleDialogId));
    ASSERT_NE(middle, nullptr);
    middle->PlaceForMode();
    EXPECT_EQ(X(middle->Scale()), c.scale) << c.column;
    EXPECT_EQ(X(middle->Position()), c.position) << c.column;
    // The style is separate from the layout flags: the flags decide where the fields sit, the
    // style decides whether they can be edited. The test therefore sets both to match.
    middle->SetFrontPanelStyle(c.column == kBarColumnFrontPanel ? 1 : 0);
    EXPECT_EQ(ReadOnly(middle->Scale()), c.column == kBarColumnFrontPanel);
    g_pDlgMgr->CloseDialog(kGratMiddleDialogId, 2);
  }
}

TEST_F(GratBars, TheTopBarShowsTheFieldsOfTheChannelsThatAreOn) {
  g_pDlgMgr->OpenDialog(kGratTopDialogId, 0, cDlgMgr::kPane, -1, 0);
  Pump();
  auto* top = dynamic_cast<CGratTopDlg*>(g_pDlgMgr->GetOpenDialog(kGratTopDialogId));
  ASSERT_NE(top, nullptr);
  // Field and check number k belong to group 9 + k, with id 3 for the scale and id 0 for the on
  // switch. Index 1 is thus channel 2 in group 10.
  EXPECT_EQ(top->Field(0).GetControlRecord(), FindControl(9, 3));
  EXPECT_EQ(top->Check(1).GetControlRecord(), FindControl(10, 0));
  struct Case {
    int32_t frontPanel, on;
    bool key, field, readOnly, badge;
  };
  // The graphical bar keeps the key of a channel that is off and drops just its field. The
  // front-panel bar has no key, shows a badge with a read-only field while the channel is on, and
  // nothing of it when off.
  for (const Case c : {Case{0, 1, true, true, false, false}, Case{0, 0, true, false, false, false},
                       Case{1, 1, false, true, true, true}, Case{1, 0, false, false, false, false}}) {
    top->SetFrontPanelStyle(c.frontPanel);
    UiSetControlById(9, 0, c.on);
    Pump();
    // The refresh is called directly with null in place of a changed record, so the bar has to
    // accept null here.
    top->OnControlChanged(nullptr);
    EXPECT_EQ(top->Key(0).IsVisible(), c.key) << c.frontPanel << c.on;
    EXPECT_EQ(top->Field(0).IsVisible(), c.field) << c.frontPanel << c.on;
    if (c.field) EXPECT_EQ(ReadOnly(top->Field(0)), c.readOnly) << c.frontPanel << c.on;
    EXPECT_EQ(top->Badge(0).IsVisible(), c.badge) << c.frontPanel << c.on;
  }
  // Clearing the box switches the channel off.
  top->SetFrontPanelStyle(0);
  // Switched on first because the click toggles the box: starting from off, it would turn the
  // channel on instead.
  UiSetControlById(10, 0, 1);
  Pump();
  ui::SendMessage(top->Check(1).Hwnd(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(GetControlInt(10, 0), 0);
  EXPECT_FALSE(top->Field(1).IsVisible());
}

// A remote command sets its controls on the GUI thread through the hand-over to the view, without
// the screen's setters, and the view commits after it: the bars then show what it set as they
// show the same change made on the screen, and a channel it switches on gets its field.
struct sRemoteSetting {
  int32_t group, id;
  // Held as a double whatever the control's own type; the setter below converts it.
  double value;
};
// The callback for RunOnGuiThread. SetControlValue reads the value through a pointer, so the
// variable behind it must have the control's own type: float, double or a 32-bit integer. The
// float kind is asked for first so that such a control cannot fall into the double branch. The
// context must stay alive until the call is done, and its group and id must name an existing
// record.
pxl_status SetLikeARemoteCommand(void* context) {
  const auto* s = static_cast<const sRemoteSetting*>(context);
  sControl* c = FindControl(s->group, s->id);
  const float single = static_cast<float>(s->value);
  const int32_t word = static_cast<int32_t>(s->value);
  if (IsContinuousFloat(c)) SetControlValue(&single, c);
  else if (IsContinuous(c)) SetControlValue(&s->value, c);
  else SetControlValue(&word, c);
  return 0;
}
// The same value set on the screen.
void SetOnScreen(int32_t group, int32_t id, double value) {
  // The counterpart through the screen's setters. These take the value itself, so choosing between
  // float and double is enough, and switches and choices go in as doubles.
  sControl* c = FindControl(group, id);
  if (IsContinuousFloat(c)) UiSetControlWordAlt(c, static_cast<float>(value));
  else UiSetControlDouble(c, value);
}

TEST_F(GratBars, WhatARemoteCommandSetsShowsOnTheBars) {
  Bottom* bottom = OpenBottom();
  ASSERT_NE(bottom, nullptr);
  g_pDlgMgr->OpenDialog(kGratTopDialogId, 0, cDlgMgr::kPane, -1, 0);
  Pump();
  auto* top = dynamic_cast<CGratTopDlg*>(g_pDlgMgr->GetOpenDialog(kGratTopDialogId));
  ASSERT_NE(top, nullptr);
  top->SetFrontPanelStyle(0);
  UiSetControlById(9, 0, 1);
  UiSetControlById(10, 0, 0);
  Pump();
  // Sends one setting from a helper thread and waits for it. The status starts at -1, so a command
  // that did not run cannot pass for success. The helper uses s and status by reference, which is
  // sound because Join comes before the lambda returns. The last pump lets the view's commit reach
  // the bars.
  const auto remotely = [](sRemoteSetting s) {
    pxl_status status = -1;
    auto helper = ui::testkit::RunOnHelper([&] { status = RunOnGuiThread(SetLikeARemoteCommand, &s); });
    constexpr DWORD kWatchdogMs = 20000;
    // This thread has to keep handling messages while it waits, because the helper's command runs
    // here. Waiting in Join alone would leave both threads waiting for each other. The limit is 20
    // seconds.
    EXPECT_TRUE(ui::testkit::PumpUntilSignalled(helper, kWatchdogMs));
    helper->Join();
    EXPECT_EQ(status, 0);
    Pump();
  };
  struct Case {
    const char* what;
    int32_t group, id;
    double value, startValue;
    CScopeCtrl* field;
  };
  const Case cases[] = {
      {"timebase scale", kGroupTimebase, kTbScale, 2e-4, 1e-7, &bottom->Scale()},
      {"channel 1 scale", 9, 3, 0.2, 1.0, &top->Field(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The texts the screen's own changes show.
    SetOnScreen(c.group, c.id, c.startValue);
    Pump();
    // The expected texts are taken from the field itself after changes made on the screen, so the
    // test does not depend on how a value is formatted.
    const std::string shownAtStart = ui::GetWindowTextString(c.field->Hwnd());
    SetOnScreen(c.group, c.id, c.value);
    Pump();
    const std::string shownForValue = ui::GetWindowTextString(c.field->Hwnd());
    // If both values gave the same text, the comparison after the remote command would prove
    // nothing.
    ASSERT_NE(shownForValue, shownAtStart);
    SetOnScreen(c.group, c.id, c.startValue);
    Pump();
    // The field must be back at the start text before the remote command, or the check after it
    // could pass on the text left by the screen's change.
    ASSERT_EQ(ui::GetWindowTextString(c.field->Hwnd()), shownAtStart);

    remotely({c.group, c.id, c.value});
    EXPECT_EQ(ui::GetWindowTextString(c.field->Hwnd()), shownForValue);
    SetOnScreen(c.group, c.id, c.startValue);
    Pump();
  }
  // Channel 2 switched on remotely: its field shows, ticked.
  EXPECT_FALSE(top->Field(1).IsVisible());
  // Group 10 was switched off at the start of the test, so the field can appear through this
  // command alone.
  remotely({10, 0, 1});
  EXPECT_TRUE(top->Field(1).IsVisible());
  EXPECT_EQ(ui::SendMessage(top->Check(1).Hwnd(), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// A click on the trigger level's arrows moves the level by its step for channel 1's scale (the
// 1-2-5 value below a two-thousandth of the sixteen divisions the level spans, so a hundredth of
// a division at most), and the field shows the level with its unit, whole.
TEST_F(GratBars, TheLevelArrowsStepForTheScaleAndTheFieldShowsTheLevelWhole) {
  Layout(kBarColumnGraphical);
  Bottom* bar = OpenBottom();
  ASSERT_NE(bar, nullptr);
  bar->SetFrontPanelStyle(0);
  bar->PlaceForMode();
  UiSetControlById(9, 0, 1);
  // Code 0 ties the level field to record 17 of group 9, the one the loop zeroes and reads.
  // Without it the arrows could be stepping another level.
  bar->SetTriggerSourceCode(0, 6);
  Pump();
  const double startScale = GetControlDouble(9, 3);
  CScopeCustomSpin* arrows = bar->Level().ArrowPair();
  ASSERT_NE(arrows, nullptr);
  RECT r{};
  ui::GetWindowRect(arrows->Hwnd(), &r);
  // The middle of the arrow pair in screen coordinates, as the mouse input expects them.
  const POINT leader{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  struct Case {
    double scale, step;
    const char* unit;
  };
  // For scale 1.0 the sixteen divisions span 16 V; a two-thousandth is 0.008, and the 1-2-5 value
  // below it is 0.005. The unit is looked for as a substring, so "V" also accepts "mV", while "mV"
  // for the last case is strict.
  const Case cases[] = {{0.01, 5e-5, "V"}, {0.1, 5e-4, "V"}, {1.0, 5e-3, "mV"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    SetOnScreen(9, 3, c.scale);
    // Starting from zero makes the level after the click equal to one step.
    SetOnScreen(9, 17, 0.0);
    Pump();
    ui::input::MouseMove(leader);
    ui::input::MouseButton(leader, ui::input::Button::kLeft, true);
    ui::input::MouseButton(leader, ui::input::Button::kLeft, false);
    Pump();
    const double level = GetControlDouble(9, 17);
    // The click may land on either arrow, so the sign is ignored. The margin of a thousandth of
    // the step leaves room for rounding but not for a neighbouring step.
    EXPECT_NEAR(std::abs(level), c.step, c.step * 1e-3);
    const std::string text = ui::GetWindowTextString(bar->Level().Hwnd());
    EXPECT_NE(text.find(c.unit), std::string::npos) << text;
    RECT client{};
    ui::GetClientRect(bar->Level().Hwnd(), &client);
    // A client rectangle starts at 0, so its right side is the width the text has to fit into.
    EXPECT_LE(TextWidth(ui::detail::ControlFont(bar->Level().Hwnd()), text), client.right) << text;
  }
  SetOnScreen(9, 17, 0.0);
  // TearDown restores just the channel switches, so the scale is put back here.
  SetOnScreen(9, 3, startScale);
  Pump();
}

// A bar's picture as the screen shows it: its window cut out of the composed screen, as a PNG
// with its check sum; VANTOR_DUMP_BARS=<prefix> writes it to <prefix><name>.png for a look.
struct sBarPicture {
  size_t size = 0;
  uLong crc = 0;
  // Null when no picture could be taken; size and crc are then 0.
  std::unique_ptr<gfx::Surface> pixels;
};
// The rectangle is in screen coordinates with right and bottom exclusive: {0, 100, 628, 123} gives
// a picture of 628 by 23. Without a composed screen, or with an empty rectangle, the result has no
// pixels, which the caller must check.
sBarPicture BarPicture(const char* name, const RECT& window) {
  sBarPicture picture;
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  const int w = window.right - window.left, h = window.bottom - window.top;
  if (!screen || w <= 0 || h <= 0) return picture;
  picture.pixels = gfx::Surface::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.pixels->SetPixel(x, y, screen->GetPixel(window.left + x, window.top + y));
  const std::vector<uint8_t> png = gfx::EncodePng(*picture.pixels);
  if (const char* dump = std::getenv("VANTOR_DUMP_BARS")) {
    // The prefix and name are joined as they are, so a directory needs its trailing separator in
    // the variable. A file that cannot be opened is skipped and the test goes on.
    if (FILE* f = std::fopen((std::string(dump) + name + ".png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  picture.size = png.size();
  // The sum covers the encoded PNG, not the raw pixels, so a change in the encoder or its
  // compression alters size and crc even when the picture is the same.
  picture.crc = crc32(0, png.data(), static_cast<uInt>(png.size()));
  return picture;
}

// Each bar in each interface: its frame (light left and top edges, dark right and bottom ones)
// and its whole picture, golden. The run state is "running", channel 1 on and channel 2 off, the
// timebase and channel 1's scale at their defaults.
TEST_F(GratBars, EachBarsPictureAndFrameAreGolden) {
  struct Golden {
    int32_t column;
    const char* name;
    int32_t dialog;
    size_t size;
    uLong crc;
  };
  const Golden cases[] = {
      {kBarColumnFrontPanel, "top-front-panel", kGratTopDialogId, 568, 1113484745},
      {kBarColumnFrontPanel, "bottom-front-panel", kGratBottomDialogId, 692, 1604042872},
      {kBarColumnFrontPanel, "middle-front-panel", kGratMiddleDialogId, 412, 1097385347},
      {kBarColumnGraphical, "top-graphical", kGratTopDialogId, 1175, 2186482742},
      {kBarColumnGraphical, "bottom-graphical", kGratBottomDialogId, 1170, 270380502},
      {kBarColumnGraphical, "middle-graphical", kGratMiddleDialogId, 548, 2728894382},
  };
  constexpr int kPictureTop = 100;
  constexpr int kPaneWidth = 628;
  const COLORREF light = ui::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF dark = ui::GetSysColor(COLOR_3DDKSHADOW);
  // Settings that show in the pictures are fixed before any bar opens, since another channel or
  // run state would change the sums.
  UiSetControlById(9, 0, 1);
  UiSetControlById(10, 0, 0);
  ShowRunStopState(1);
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.name);
    Layout(c.column);
    ASSERT_EQ(g_pDlgMgr->OpenDialog(c.dialog, 0, cDlgMgr::kPane, -1, 0), 1);
    Pump();
    CDlgInterface* bar = g_pDlgMgr->GetOpenDialog(c.dialog);
    ASSERT_NE(bar, nullptr);
    const int32_t frontPanel = c.column == kBarColumnFrontPanel ? 1 : 0;
    // The interface pointer is cast to each bar class in turn and one cast succeeds. The middle
    // and bottom bars also need their fields placed for the layout, and the bottom bar its height
    // adjusted.
    if (auto* top = dynamic_cast<CGratTopDlg*>(bar)) top->SetFrontPanelStyle(frontPanel);
    if (auto* middle = dynamic_cast<CGratMiddleDlg*>(bar)) {
      middle->SetFrontPanelStyle(frontPanel);
      middle->PlaceForMode();
    }
    if (auto* bottom = dynamic_cast<Bottom*>(bar)) {
      bottom->SetFrontPanelStyle(frontPanel);
      bottom->PlaceForMode();
      bottom->Reposition();
    }
    // On the screen, over everything (its default place lies below the screen's bottom), the
    // bottom bar as wide as the waveform pane makes it.
    ui::SetWindowPos(bar->Hwnd(), HWND_TOP, 0, kPictureTop, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (auto* bottom = dynamic_cast<Bottom*>(bar)) {
      const RECT r = bottom->GetDialogRect();
      // The height is kept from the bar's present rectangle, already without the tab row, and just
      // the width is forced to 628.
      bottom->SetBarRect(RECT{0, kPictureTop, kPaneWidth, kPictureTop + (r.bottom - r.top)});
    }
    ui::InvalidateRect(bar->Hwnd(), nullptr, TRUE);
    Pump();
    // Read after the pump, so it is the final place and size that gets cut out of the screen.
    const RECT window = bar->GetDialogRect();
    const sBarPicture picture = BarPicture(c.name, window);
    ASSERT_TRUE(picture.pixels);
    const int w = window.right - window.left, h = window.bottom - window.top;
    // The frame is sampled before the sums are compared, so a failure shows whether the edges or
    // something inside changed.
    EXPECT_EQ(picture.pixels->GetPixel(0, h / 2), light);
    // Beyond the last control: the top and bottom lines.
    EXPECT_EQ(picture.pixels->GetPixel(w - 6, 0), light);
    EXPECT_EQ(picture.pixels->GetPixel(w - 1, h / 2), dark);
    EXPECT_EQ(picture.pixels->GetPixel(w - 6, h - 1), dark);
    // The bottom line changes colour near the right corner: in a bar 628 wide, x = 622 is dark and
    // x = 625 is light.
    EXPECT_EQ(picture.pixels->GetPixel(w - 3, h - 1), light);
    EXPECT_EQ(picture.size, c.size);
    EXPECT_EQ(picture.crc, c.crc);
    g_pDlgMgr->CloseDialog(c.dialog, 2);
    Pump();
  }
}

}  // namespace
}  // namespace dialog_test
