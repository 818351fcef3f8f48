// The Trigger Setup dialog over the instrument's own trigger group: its pages follow the settings
// from any origin, its level fields follow the chosen sources, its illustration the condition.
#include "gui/trigger_dlg.h"

#include <gtest/gtest.h>

#include "core/options.h"
#include "core/instrument_info.h"
#include "gui/scope_controls.h"
#include "gui/scope_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/palette.h"
#include "settings/channel_sets.h"
#include "display/display_manager.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "trigger/model/trig_group.h"

namespace dialog_test {
namespace trigger_dlg_test {

using Dlg = CTriggerDlg;

// Opens the Trigger Setup dialog over a real settings database and checks how it follows changes
// made from outside it. A test writes trigger settings with Set or Force, which pump messages so
// that an open dialog has caught up, and then reads the controls' places, states, texts and
// bindings. Controls of pages not in use stay at their home places beyond the visible area, and a
// page is shown by moving its controls in. The chosen model decides which values are accepted, so
// tests read a setting back where a refusal would mislead them.
int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A model with a few facts the dialog asks about.
constexpr int32_t kFourChannelModel = 9;     // four channels, no digital channels
constexpr int32_t kTwoChannelModel = 5;      // two channels
constexpr int32_t kMixedSignalModel = 17;    // four channels and two digital pods

// Starts a test on the four-channel model and puts the global model, switch and channel sets back
// afterwards. A test that needs another model calls UseModel itself before opening the dialog.
class TriggerDialog : public DialogTest {
 protected:
  // The base set-up is reached through UseModel. The channel sets are saved before that call
  // because it rebuilds them.
  void SetUp() override {
    savedSources_ = g_TriggerCapableSources;
    savedInputs_ = g_ActiveInputs;
    UseModel(kFourChannelModel);
  }
  // The dialog is closed while its model and database are still the ones it was opened with. The
  // saved sets go back after BuildChannelSets, which would otherwise overwrite them.
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kTriggerSetupDialogId, IDCANCEL);
    g_CmdSwitches.krn = 0;
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    BuildChannelSets();  // the other sets of the default model again
    g_TriggerCapableSources = savedSources_;
    g_ActiveInputs = savedInputs_;
    DialogTest::TearDown();
  }
  // The database and the dialogs are made afresh for the model.
  void UseModel(int32_t model) {
    // The order matters: the model is selected first, the channel sets are built for it, then the
    // database starts, and the dialogs come last. Changes a test makes to the channel sets must
    // follow this call, or the rebuild loses them.
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SelectModel();
    BuildChannelSets();
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  // Takes the ordinary settings route, so the model may refuse the value. Callers that depend on
  // it compare TrigInt or the dialog's page afterwards.
  static void Set(int32_t id, int32_t value) {
    UiSetControlById(kGroupTrigger, id, value);
    Pump();
  }
  // A value the instrument's trigger model does not offer on these models (the runt violation
  // comes with the secondary trigger chip's families): written as their settings would, then
  // announced to the open dialogs.
  static void Force(int32_t id, int32_t value) {
    sControl* c = TrigControl(id);
    // A fatal assertion leaves only this helper, not the calling test; it is here to keep the
    // write below off a null record.
    ASSERT_NE(c, nullptr);
    *c->value->oneofn.current = value;
    // The direct write tells nobody, so an open dialog would keep its old page without this
    // broadcast.
    if (g_pDlgMgr) g_pDlgMgr->BroadcastRecordChanged(c);
    Pump();
  }
  sSignalSet savedSources_, savedInputs_;
  // Gives null when the dialog is missing, of another class or did not open, so callers assert on
  // the result before using it. It opens modeless, which lets the test go on changing settings
  // while it is up.
  Dlg* Open() {
    g_pDlgMgr->OpenDialog(kTriggerSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(kTriggerSetupDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  // The place the control has now. A missing control gives an empty rectangle, as in HomeOf.
  static RECT RectOf(Dlg* dlg, int32_t id) {
    CScopeCtrl* c = dlg->Item(id);
    return c ? c->GetRect() : RECT{};
  }
  // The place the control returns to when its page is left, whether or not it is there now.
  static RECT HomeOf(Dlg* dlg, int32_t id) {
    CScopeCtrl* c = dlg->Item(id);
    return c ? c->GetHomeRect() : RECT{};
  }
  // Compares the top left corner only, so a control that was resized in place still counts as at
  // home.
  static bool AtHome(Dlg* dlg, int32_t id) {
    CScopeCtrl* c = dlg->Item(id);
    if (!c) return false;
    const RECT now = c->GetRect(0), home = c->GetHomeRect();
    return now.left == home.left && now.top == home.top;
  }
  // A missing control answers -1, which Greyed does not take for a disabled one.
  static int32_t State(Dlg* dlg, int32_t id) {
    CScopeCtrl* c = dlg->Item(id);
    return c ? c->ShowState() : -1;
  }
  static bool Hidden(Dlg* dlg, int32_t id) { return State(dlg, id) == kShowHidden; }
  static bool Greyed(Dlg* dlg, int32_t id) {
    const int32_t s = State(dlg, id);
    return s == 1 || s == 2;
  }
  static bool Live(Dlg* dlg, int32_t id) { return State(dlg, id) == kShowLive; }
  static std::string Text(Dlg* dlg, int32_t id) {
    CScopeCtrl* c = dlg->Item(id);
    return c ? c->GetText() : std::string();
  }
  static SIZE ClientSize(Dlg* dlg) {
    RECT r{};
    ui::GetClientRect(dlg->Hwnd(), &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  // The mode goes first, as the sub-mode selects a page only within mode 2. The sub-modes used
  // here are 0 pattern, 1 state, 2 delay, 3 violation, 4 TV and 5 serial.
  static void Advanced(int32_t subMode) {
    Set(kTrigMode, 2);
    Set(kTrigAdvSelect, subMode);
  }
};

TEST_F(TriggerDialog, TheEdgePageStandsUnderTheModeFrameAndTheDialogFitsIt) {
  Set(kTrigMode, 0);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->FirstPage(), 0);
  const RECT mode = RectOf(dlg, Dlg::kModeFrameId);
  const RECT box = RectOf(dlg, Dlg::kEdgeBoxId);
  EXPECT_EQ(box.top, mode.bottom + 2);
  EXPECT_EQ(box.left, mode.left);
  // The right and bottom edges of this control set the size of the dialog for the page.
  const RECT size = RectOf(dlg, Dlg::kEdgeSizeId);
  const SIZE client = ClientSize(dlg);
  EXPECT_EQ(client.cy, size.bottom + Dlg::kBottomMargin);
  EXPECT_EQ(client.cx, std::max<int32_t>(size.right, Dlg::kMinimumWidth));
  // Every other page stays out of sight.
  for (int32_t id : {Dlg::kGlitchSourceId, Dlg::kDelayFrameId, Dlg::kViolationFrameId, Dlg::kTvFrameId})
    EXPECT_TRUE(AtHome(dlg, id)) << id;
  // The glitch page is parked below the visible area, so being at home is the same as being out of
  // sight.
  EXPECT_GT(HomeOf(dlg, Dlg::kGlitchSourceId).top, client.cy);
}

TEST_F(TriggerDialog, FromGlitchToEdgeTheGlitchSourceGoesHomeAndTheEdgeSourceTakesItsPlace) {
  Set(kTrigMode, 1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Both places are taken while the glitch page is up: the home to see it return there, the shown
  // one to compare with the edge source later.
  const RECT glitchHome = HomeOf(dlg, Dlg::kGlitchSourceId);
  const RECT glitchShown = RectOf(dlg, Dlg::kGlitchSourceId);
  // The page's controls are moved in by a fixed distance, here 318 to the left of home.
  EXPECT_EQ(glitchShown.left, glitchHome.left - 318);
  EXPECT_FALSE(AtHome(dlg, Dlg::kWidthId));
  Set(kTrigMode, 0);
  EXPECT_EQ(dlg->FirstPage(), 0);
  EXPECT_TRUE(AtHome(dlg, Dlg::kGlitchSourceId));
  EXPECT_TRUE(AtHome(dlg, Dlg::kGlitchLevelId));
  EXPECT_TRUE(AtHome(dlg, Dlg::kWidthId));
  EXPECT_TRUE(AtHome(dlg, Dlg::kHelpLineId));
  const RECT edge = RectOf(dlg, Dlg::kEdgeSourceId);
  EXPECT_EQ(edge.left, glitchShown.left);
  EXPECT_EQ(edge.top, glitchShown.top);
}

TEST_F(TriggerDialog, TheEdgeSourceDecidesWhatTheEdgeBoxShows) {
  // Source 4 is a digital channel, which the four-channel model lacks.
  UseModel(kMixedSignalModel);
  g_TriggerCapableSources.Add(4);  // D0 on, as the digital setup would make it
  struct Case {
    int32_t source;
    bool level, slope;
    bool narrow;  // the box takes the Mode frame's width
  };
  // Source 37 has neither level nor slope and narrows the box; source 4 keeps the slope and the
  // full width but has no level. The last case returns to an analog channel, so hidden controls
  // and the width must come back.
  const Case cases[] = {{0, true, true, false}, {37, false, false, true}, {4, false, true, false},
                        {2, true, true, false}};
  Set(kTrigMode, 0);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const int32_t modeWidth = Width(RectOf(dlg, Dlg::kModeFrameId));
  // Taken from the home rectangle, because the current one may already be narrowed.
  const int32_t fullWidth = Width(HomeOf(dlg, Dlg::kEdgeBoxId));
  for (const Case& c : cases) {
    Set(kTrigEdgeSource, c.source);
    // A refused source would leave the previous one in force and make the checks below test the
    // wrong case.
    ASSERT_EQ(TrigInt(kTrigEdgeSource), c.source);
    EXPECT_EQ(Live(dlg, Dlg::kEdgeLevelId), c.level) << c.source;
    EXPECT_EQ(Live(dlg, Dlg::kLevelCaptionId), c.level) << c.source;
    EXPECT_EQ(Live(dlg, Dlg::kEdgeSlopeId), c.slope) << c.source;
    EXPECT_EQ(Width(RectOf(dlg, Dlg::kEdgeBoxId)), c.narrow ? modeWidth : fullWidth) << c.source;
  }
}

// A value field no source colours (the width, the times) shows its value light on the fields'
// dark ground, not in the ground's own colour.
TEST_F(TriggerDialog, TheWidthFieldShowsItsValueOnTheFieldsGround) {
  Set(kTrigMode, 1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // The edge level field belongs to a page that is not up, so the ground colour must hold for
  // parked fields as well.
  for (int32_t id : {Dlg::kWidthId, Dlg::kEdgeLevelId, Dlg::kGlitchLevelId}) {
    CScopeCtrl* field = dlg->Item(id);
    ASSERT_NE(field, nullptr) << id;
    EXPECT_EQ(field->GetBkColor(), Dlg::kFieldBkColour) << id;
    // The level fields may take their source's colour, so they are only required to differ from
    // the ground; the exact text colour is checked for the width alone.
    EXPECT_NE(field->GetTextColor(), field->GetBkColor()) << id;
  }
  EXPECT_EQ(dlg->Item(Dlg::kWidthId)->GetTextColor(), Dlg::kFieldTextColour);
  EXPECT_FALSE(dlg->Item(Dlg::kWidthId)->GetText().empty());
}

TEST_F(TriggerDialog, TheLevelFieldAndSlopeButtonsFollowTheEdgeSource) {
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // A channel's level and slope live in that channel's own group, 9 above the source number:
  // source 1 gives group 10, source 3 gives group 12. Record 17 is the level and 16 the slope.
  EXPECT_EQ(dlg->Item(Dlg::kEdgeLevelId)->GetControlRecord(), FindControl(10, 17));
  EXPECT_EQ(dlg->Item(Dlg::kEdgeSlopeId)->GetControlRecord(), FindControl(10, 16));
  Set(kTrigEdgeSource, 3);
  EXPECT_EQ(dlg->Item(Dlg::kEdgeLevelId)->GetControlRecord(), FindControl(12, 17));
  Set(kTrigEdgeSource, 36);
  // Checked only if the model accepted source 36, whose level and slope are records of the trigger
  // group itself.
  if (TrigInt(kTrigEdgeSource) == 36) {
    EXPECT_EQ(dlg->Item(Dlg::kEdgeLevelId)->GetControlRecord(), FindControl(kGroupTrigger, kTrigExtLevel));
    EXPECT_EQ(dlg->Item(Dlg::kEdgeSlopeId)->GetControlRecord(), FindControl(kGroupTrigger, kTrigExtSlope));
  }
  // The source without a level leaves the bindings where they were.
  const sControl* before = dlg->Item(Dlg::kEdgeLevelId)->GetControlRecord();
  Set(kTrigEdgeSource, 37);
  EXPECT_EQ(dlg->Item(Dlg::kEdgeLevelId)->GetControlRecord(), before);
}

TEST_F(TriggerDialog, TheSameArmAndTriggerChannelLeavesTheTriggerLevelShownButDisabled) {
  Advanced(2);
  // Arm and trigger start on different channels, so the trigger level is live before the test
  // makes them equal.
  Set(kTrigArmSource, 0);
  Set(kTrigDelaySource, 1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(dlg->SecondPage(), 2);
  EXPECT_TRUE(Live(dlg, Dlg::kDelayLevelId));
  Set(kTrigDelaySource, 0);
  ASSERT_EQ(TrigInt(kTrigDelaySource), 0);
  // Disabled, not hidden: the field stays in its place while both sources are channel 0, and the
  // arm level remains the one to edit.
  EXPECT_TRUE(Greyed(dlg, Dlg::kDelayLevelId));
  EXPECT_TRUE(Live(dlg, Dlg::kArmLevelId));
  Set(kTrigDelaySource, 2);
  EXPECT_TRUE(Live(dlg, Dlg::kDelayLevelId));
}

TEST_F(TriggerDialog, DelayByEventWidensTheDialogOnceAndTimeNarrowsItAgain) {
  Advanced(2);
  Set(kTrigDelayBy, 0);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Both measures are taken in the by-time state, and the later figures are compared with them.
  // They are copies, so the moves do not change them.
  const int32_t narrow = Width(dlg->GetDialogRect());
  const RECT close = dlg->StdButton(IDOK)->GetRect();
  Set(kTrigDelayBy, 1);
  EXPECT_EQ(Width(dlg->GetDialogRect()), narrow + 42);
  EXPECT_EQ(dlg->StdButton(IDOK)->GetRect().left, close.left + 42);
  EXPECT_TRUE(dlg->ButtonsShifted());
  // The event source's own change runs no second widening.
  Set(kTrigEventSource, 2);
  // Writing the same value again must not add another 42; a widening that accumulated would give
  // narrow + 84.
  Set(kTrigDelayBy, 1);
  EXPECT_EQ(Width(dlg->GetDialogRect()), narrow + 42);
  Set(kTrigDelayBy, 0);
  EXPECT_EQ(Width(dlg->GetDialogRect()), narrow);
  EXPECT_EQ(dlg->StdButton(IDOK)->GetRect().left, close.left);
  // Leaving the delay mode from the event page narrows it too.
  Set(kTrigDelayBy, 1);
  // The way out that skips the return to by-time: the widening has to be undone by the page change
  // itself.
  Set(kTrigMode, 0);
  EXPECT_FALSE(dlg->ButtonsShifted());
  EXPECT_EQ(dlg->StdButton(IDOK)->GetRect().left, close.left);
}

TEST_F(TriggerDialog, PulseWidthNarrowsTheDataBoxAndRenamesItsThreshold) {
  Advanced(3);
  Set(kTrigViolType, 1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(dlg->SecondPage(), 3);
  struct Case {
    int32_t type;
    int32_t width;
    const char* caption;
  };
  // The types alternate, so the widths must run 248, 300, 248, 300. A box narrowed relative to its
  // current width would drift by the third case.
  for (const Case& c : {Case{3, 248, "Level"}, Case{2, 300, "High Threshold"}, Case{3, 248, "Level"},
                        Case{0, 300, "High Threshold"}}) {
    // Type 0 is not offered on this model, so it is written past the model; the others go the
    // ordinary way.
    if (c.type == 0) Force(kTrigViolType, c.type);
    else Set(kTrigViolType, c.type);
    ASSERT_EQ(dlg->ThirdPage(), c.type);
    const RECT box = RectOf(dlg, Dlg::kDataBoxId);
    EXPECT_EQ(Width(box), c.width) << c.type;
    // The height stays 59 throughout, so only the width depends on the type.
    EXPECT_EQ(Height(box), 59) << c.type;
    EXPECT_EQ(Text(dlg, Dlg::kHighThresholdCaptionId), c.caption) << c.type;
  }
}

// The pulse-width polarity images stand inside the narrowed Data box, right of the level field.
TEST_F(TriggerDialog, ThePulseWidthPolarityImagesStandInsideTheDataBox) {
  Advanced(3);
  Set(kTrigViolType, 3);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const RECT box = RectOf(dlg, Dlg::kDataBoxId);
  const RECT images = RectOf(dlg, Dlg::kWidthPolarityId);
  const RECT level = RectOf(dlg, Dlg::kHighThresholdId);
  EXPECT_GE(images.left, level.right);
  EXPECT_LE(images.right, box.right);
  EXPECT_GE(images.top, box.top);
  EXPECT_LE(images.bottom, box.bottom);
}

// The time field stands inside the "Trigger On" box, a frame of the transition page, which paints
// its inside: the field lies above the frame among the dialog's windows.
TEST_F(TriggerDialog, TheTransitionTimeFieldShowsItsValueAboveTheTriggerOnBox) {
  Advanced(3);
  Set(kTrigViolType, 2);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const RECT box = RectOf(dlg, Dlg::kTransitionBoxId);
  const RECT field = RectOf(dlg, Dlg::kSetupTimeId);
  EXPECT_TRUE(Live(dlg, Dlg::kSetupTimeId));
  EXPECT_FALSE(Text(dlg, Dlg::kSetupTimeId).empty());
  EXPECT_GE(field.left, box.left);
  EXPECT_LE(field.right, box.right);
  EXPECT_GE(field.top, box.top);
  EXPECT_LE(field.bottom, box.bottom);
  // Siblings run from the top of the stack down.
  int32_t fieldAt = -1, boxAt = -1, at = 0;
  // GetTopWindow gives the uppermost child and GW_HWNDNEXT the one beneath it, so a smaller count
  // means nearer the top.
  for (HWND w = ui::GetTopWindow(dlg->Hwnd()); w; w = ui::GetWindow(w, GW_HWNDNEXT), ++at) {
    if (w == dlg->Item(Dlg::kSetupTimeId)->Hwnd()) fieldAt = at;
    if (w == dlg->Item(Dlg::kTransitionBoxId)->Hwnd()) boxAt = at;
  }
  // Only the field needs this check. If the box were not found, its -1 would make the comparison
  // below fail anyway.
  ASSERT_GE(fieldAt, 0);
  EXPECT_LT(fieldAt, boxAt);
}

// Every page leaves the whole dialog on the 640 x 480 screen, the right-hand buttons inside it.
TEST_F(TriggerDialog, EveryPageKeepsTheDialogOnTheScreenAndItsButtonsInside) {
  // A subMode or third of -1 leaves that setting alone; thirdId names the setting that picks the
  // page within the sub-mode.
  struct Case {
    const char* page;
    int32_t mode, subMode, third, thirdId;
  } cases[] = {
      {"edge", 0, -1, -1, 0},           {"glitch", 1, -1, -1, 0},
      {"pattern", 2, 0, -1, 0},         {"state", 2, 1, -1, 0},
      {"delay by time", 2, 2, 0, kTrigDelayBy}, {"delay by event", 2, 2, 1, kTrigDelayBy},
      {"setup and hold", 2, 3, 1, kTrigViolType}, {"transition", 2, 3, 2, kTrigViolType},
      {"pulse width", 2, 3, 3, kTrigViolType},    {"TV", 2, 4, -1, 0},
  };
  Set(kTrigMode, 0);
  // One dialog goes through the whole table, so a shift left over from an earlier page shows up as
  // well, such as the wider delay-by-event page before setup and hold.
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (const Case& c : cases) {
    Set(kTrigMode, c.mode);
    if (c.subMode >= 0) Set(kTrigAdvSelect, c.subMode);
    if (c.third >= 0) Set(c.thirdId, c.third);
    const RECT r = dlg->GetDialogRect();
    EXPECT_GE(r.left, 0) << c.page;
    EXPECT_GE(r.top, 0) << c.page;
    EXPECT_LE(r.right, ui::kScreenWidth) << c.page;
    EXPECT_LE(r.bottom, ui::kScreenHeight) << c.page;
    const SIZE client = ClientSize(dlg);
    // Button places are relative to the client area, so they are held against its width, not
    // against the screen.
    EXPECT_LE(dlg->StdButton(IDOK)->GetRect().right, client.cx) << c.page;
    EXPECT_LE(RectOf(dlg, Dlg::kTriggerActionId).right, client.cx) << c.page;
  }
}

TEST_F(TriggerDialog, RuntPolarityEitherHidesTheTimeQualification) {
  Advanced(3);
  // The runt type is forced before the dialog opens, so the dialog finds it in the record when it
  // chooses its first pages.
  Force(kTrigViolType, 0);
  Set(kTrigRuntPolarity, 1);
  Set(kTrigRuntTimeQual, 1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(dlg->ThirdPage(), 0);
  ASSERT_EQ(dlg->FourthPage(), 1);
  Set(kTrigRuntPolarity, 2);
  ASSERT_EQ(TrigInt(kTrigRuntPolarity), 2);
  // "Either" takes the time qualification off: the caption and the field go out of sight.
  for (int32_t id : {Dlg::kRuntTimeQualId, Dlg::kRuntTimeCaptionId, Dlg::kSetupTimeId})
    EXPECT_TRUE(Hidden(dlg, id) || AtHome(dlg, id)) << id;
  // The loop accepts hidden or parked for the three controls; the qualification itself must really
  // be hidden.
  EXPECT_TRUE(Hidden(dlg, Dlg::kRuntTimeQualId));
  Set(kTrigRuntPolarity, 1);
  // Written again so that the check does not depend on whether "Either" left the qualification as
  // it was.
  Set(kTrigRuntTimeQual, 1);
  for (int32_t id : {Dlg::kRuntTimeQualId, Dlg::kRuntTimeCaptionId, Dlg::kSetupTimeId}) {
    EXPECT_TRUE(Live(dlg, id)) << id;
    EXPECT_FALSE(AtHome(dlg, id)) << id;
  }
  // Leaving the runt page shows the time field again for the other types.
  Set(kTrigRuntPolarity, 2);
  Set(kTrigViolType, 2);
  EXPECT_TRUE(Live(dlg, Dlg::kSetupTimeId));
  EXPECT_FALSE(AtHome(dlg, Dlg::kSetupTimeId));
}

TEST_F(TriggerDialog, TheUserDefinedTvPageWithTheSecondaryChip) {
  struct Shown {
    int32_t height;
    std::string caption;
  };
  // Opens the user-defined page with one value of krn and returns what is compared between the two
  // runs. Checks in here are non-fatal because a fatal one cannot be used in a function that
  // returns a value, hence the separate test for null.
  auto openUserTv = [&](int32_t krn) {
    // Set before the dialog opens, so the page is laid out with this value from the start.
    g_CmdSwitches.krn = krn;
    Advanced(4);
    Set(kTrigTvStandard, 3);
    Dlg* dlg = Open();
    EXPECT_NE(dlg, nullptr);
    if (!dlg) return Shown{};
    EXPECT_EQ(dlg->ThirdPage(), 3);
    EXPECT_EQ(Hidden(dlg, Dlg::kTvMaxTimeId), krn != 0);
    EXPECT_EQ(Hidden(dlg, Dlg::kTvTriggerOnId), krn != 0);
    EXPECT_EQ(Hidden(dlg, Dlg::kTvUserEdgeId), krn != 0);
    if (krn) {
      // "Edge Number" stands where "time <" would.
      EXPECT_EQ(RectOf(dlg, Dlg::kTvEdgeCaptionId).left, RectOf(dlg, Dlg::kTvMaxCaptionId).left);
    }
    Shown s{ClientSize(dlg).cy, Text(dlg, Dlg::kTvRangeBoxId)};
    dlg->SetKeepWindow(false);
    // Closed at the end of each run, so the second opening does not find the dialog still up from
    // the first.
    g_pDlgMgr->CloseDialog(kTriggerSetupDialogId, IDCANCEL);
    Pump();
    return s;
  };
  const Shown without = openUserTv(0);
  const Shown with = openUserTv(1);
  EXPECT_EQ(without.caption, "Range");
  EXPECT_EQ(with.caption, "Specification");
  // With krn set, three controls are hidden and the client area is 52 shorter.
  EXPECT_EQ(with.height, without.height - 52);
}

TEST_F(TriggerDialog, TheSerialPatternCaption) {
  // Serial triggering is enabled before sub-mode 5 is chosen; the assertion on the second page
  // confirms that the choice took.
  Set(kTrigSerialEnable, 1);
  Advanced(5);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(dlg->SecondPage(), 5);
  struct Case {
    std::vector<int32_t> symbols;
    int32_t count;
    const char* caption;
  };
  // Symbol 0 reads "1", symbol 1 reads "0" and symbol 2 reads "-1", so 0, 1, 2 give "10-1". The
  // count limits what is shown: with 2 the third symbol is left out and 1, 1, 0 give "00"; with 0
  // the caption is empty.
  const Case cases[] = {{{0, 1, 2}, 3, "10-1"}, {{0, 1, 2}, 0, ""}, {{1, 1, 0}, 2, "00"}};
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.symbols.size(); ++i)
      Set(kTrigSerialSymbol1 + static_cast<int32_t>(i), c.symbols[i]);
    // The count follows the symbols, so the caption read below reflects the complete pattern.
    Set(kTrigSerialCount, c.count);
    if (TrigInt(kTrigSerialCount) != c.count) continue;  // the model's limits refused it
    EXPECT_EQ(Text(dlg, Dlg::kSerialPatternTextId), c.caption) << c.count;
  }
}

// A dialog opened from the setup dialog, as the pattern dialog is.
class cChildDlg : public CScopeDlg {
 public:
  // Takes the pattern dialog's own id, so the manager finds it where the setup dialog's child
  // would be. The template only has to be enough to open a small window.
  cChildDlg() : CScopeDlg(kPatternStateDialogId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 60;
    t.cy = 30;
    t.caption = "Child";
    SetTemplate(t);
  }
};

TEST_F(TriggerDialog, AModeChangeFromOutsideSwitchesThePageAndClosesItsChildren) {
  // Registered only if the id is still free. The manager receives the dialog through a unique_ptr,
  // so the test does not delete it.
  if (!g_pDlgMgr->GetDialog(kPatternStateDialogId))
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<cChildDlg>()));
  Advanced(0);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // The second argument makes the setup dialog the parent; Open passes 0 there because the setup
  // dialog has none.
  g_pDlgMgr->OpenDialog(kPatternStateDialogId, kTriggerSetupDialogId, cDlgMgr::kModeless, -1, 0);
  Pump();
  // Without a child known to be open, the last check would pass for a dialog that had never
  // opened.
  ASSERT_TRUE(g_pDlgMgr->IsDialogOpen(kPatternStateDialogId));
  // The change comes through the settings, not through a button of the dialog, which must still
  // switch its page and close the child.
  Set(kTrigMode, 1);
  EXPECT_EQ(dlg->FirstPage(), 1);
  EXPECT_FALSE(AtHome(dlg, Dlg::kGlitchSourceId));
  EXPECT_TRUE(AtHome(dlg, Dlg::kPatternFrameId));
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kPatternStateDialogId));
}

// ---- illustrations

TEST_F(TriggerDialog, TheIllustrationFollowsTheSettings) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> settings;  // trigger group (id, value), in order
    int32_t bitmap;
  };
  const Case cases[] = {
      {"transition fall longer", {{kTrigMode, 2}, {kTrigAdvSelect, 3}, {kTrigViolType, 2}, {kTrigTransitionEdge, 1}, {kTrigTransitionQual, 1}}, 281},
      {"transition rise shorter", {{kTrigMode, 2}, {kTrigAdvSelect, 3}, {kTrigViolType, 2}, {kTrigTransitionEdge, 0}, {kTrigTransitionQual, 0}}, 280},
      {"setup and hold, rising clock", {{kTrigMode, 2}, {kTrigAdvSelect, 3}, {kTrigViolType, 1}, {kTrigSetupHoldMode, 2}, {kTrigClockSlopeSH, 1}}, 285},
      {"setup and hold, falling clock", {{kTrigMode, 2}, {kTrigAdvSelect, 3}, {kTrigViolType, 1}, {kTrigSetupHoldMode, 2}, {kTrigClockSlopeSH, 0}}, 584},
      {"positive glitch", {{kTrigMode, 1}, {kTrigGlitchPolarity, 1}}, 161},
      {"line edge", {{kTrigMode, 0}, {kTrigEdgeSource, 37}}, 160},
  };
  // Opened before the table is run, so each picture has to come from a live change, not from the
  // opening.
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (const Case& c : cases) {
    bool taken = true;
    for (const auto& [id, value] : c.settings) {
      Set(id, value);
      // Each value is read back right after it is set, and one refusal marks the whole case.
      taken = taken && TrigInt(id) == value;
    }
    if (!taken) {
      // A refusal counts as a failure here, because a case skipped in silence would leave its
      // picture unchecked.
      ADD_FAILURE() << c.what << ": the model refused a setting";
      continue;
    }
    EXPECT_EQ(dlg->IllustrationBitmap(), c.bitmap) << c.what;
    auto* picture = dynamic_cast<CScopePicture*>(dlg->Item(Dlg::kIllustrationId));
    ASSERT_NE(picture, nullptr);
    // The dialog's number and the picture control's own must agree, which shows that the choice
    // reached the control.
    EXPECT_EQ(picture->GetBitmapId(), c.bitmap) << c.what;
  }
}

TEST_F(TriggerDialog, ATimedPositiveRuntShowsTheRuntWithItsTimeMarker) {
  Advanced(3);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Forced while the dialog is open, so it is the broadcast in Force that brings up the runt page.
  Force(kTrigViolType, 0);
  Set(kTrigRuntPolarity, 1);
  Set(kTrigRuntTimeQual, 1);
  EXPECT_EQ(dlg->IllustrationBitmap(), 274);
  // Only the time qualification changes, so the two numbers differ by the time marker alone: 274
  // with it, 273 without.
  Set(kTrigRuntTimeQual, 0);
  EXPECT_EQ(dlg->IllustrationBitmap(), 273);
}

TEST_F(TriggerDialog, PatternAndStateInputsOnAFourChannelModel) {
  Advanced(0);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(dlg->IllustrationBitmap(), 236);
  // n = 4: step 17, first input at y 9.
  const std::vector<POINT> pattern = dlg->OverlayPositions();
  ASSERT_EQ(pattern.size(), 4u);
  for (size_t i = 0; i < pattern.size(); ++i) {
    EXPECT_EQ(pattern[i].x, 0);
    // The inputs stand at y 9, 26, 43 and 60.
    EXPECT_EQ(pattern[i].y, 9 + 17 * static_cast<int32_t>(i));
  }
  // Channel 0 becomes the clock, which leaves three channels as inputs of the state gate.
  Set(kTrigClockSource, 0);
  Set(kTrigFirstPattern, 3);  // the clock's rising edge
  Advanced(1);
  // n = 3: step 16, inputs from y 28, the clock symbol first at (46, 6).
  const std::vector<POINT> state = dlg->OverlayPositions();
  // Still four entries: the clock symbol and three inputs, these at y 28, 44 and 60.
  ASSERT_EQ(state.size(), 4u);
  EXPECT_EQ(state[0].x, 46);
  EXPECT_EQ(state[0].y, 6);
  for (size_t i = 1; i < state.size(); ++i) EXPECT_EQ(state[i].y, 28 + 16 * static_cast<int32_t>(i - 1));
}

TEST_F(TriggerDialog, AClockOfNoneLeavesThePlainGate) {
  Set(kTrigMode, 2);
  Set(kTrigClockSource, 36);
  // The advanced mode is written directly before the dialog opens, so the dialog reads it from the
  // record.
  Force(kTrigAdvMode, 1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->OverlayPositions().empty());
  const int32_t gate = dlg->IllustrationBitmap();
  // Either gate picture is accepted; what matters is that no symbol is laid over it.
  EXPECT_TRUE(gate == 237 || gate == 589) << gate;
}

TEST_F(TriggerDialog, AnEdgeSourceChangeRecoloursTheFirstSlotWithoutAnotherBitmap) {
  Set(kTrigMode, 0);
  Set(kTrigEdgeSource, 0);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Kept to show that the source change below leaves the bitmap alone and works through the
  // palette.
  const int32_t bitmap = dlg->IllustrationBitmap();
  // Palette entry 45 holds the colour of the current source, so a picture drawn with that entry
  // changes colour when the entry is rewritten.
  EXPECT_EQ(g_ScopePalette.GetColor(45), g_ScopePalette.GetColor(GetSourceColorIndex(0)));
  Set(kTrigEdgeSource, 1);
  EXPECT_EQ(g_ScopePalette.GetColor(45), g_ScopePalette.GetColor(GetSourceColorIndex(1)));
  EXPECT_EQ(dlg->IllustrationBitmap(), bitmap);
}

}  // namespace trigger_dlg_test
}  // namespace dialog_test
