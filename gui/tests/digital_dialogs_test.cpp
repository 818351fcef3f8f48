// The digital setup sheet, the two threshold dialogs and the low speed serial dialog over the
// instrument's own control database, on the models that shape them: four channels with two
// pods, two channels with an external trigger channel and two pods, and the same without pods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "gui/define_thresh_dlg.h"
#include "gui/dig_setup_dlg.h"
#include "gui/label_list.h"
#include "gui/low_speed_serial_dlg.h"
#include "gui/set_thresholds_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"
#include "settings/measure_setup.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace digital_dialogs_test {

// Each test makes the instrument a chosen model, rebuilds the control database for it, opens a
// real dialog through the dialog manager and compares its controls with what that model and the
// current settings call for. UseModel comes before Open, because it replaces both the database and
// the dialog manager. Set and Click make a change and then pump, so the expectations after them
// see the dialog's reaction. Visibility is read from the windows and bindings from the record a
// control holds, so a control can be checked for the right record even while it is hidden.
constexpr int32_t kFourChannelsTwoPods = 17;
constexpr int32_t kTwoChannelsExtTwoPods = 13;
constexpr int32_t kTwoChannelsExtNoPods = 5;
constexpr int32_t kFourChannelsNoPods = 9;
// The same group also holds the measurement threshold records, so both the Measurement Thresholds
// and the serial tests address it by this name.
constexpr int32_t kSerialGroup = kGroupMeasureSetup;
// Any chip-select channel the list offers.
constexpr int32_t kAnyChannel = -2;

class DigitalDialogs : public DialogTest {
 protected:
  // The base TearDown goes first because it deletes the dialog manager while the records its
  // dialogs were opened on are still in place; several tests leave their dialogs open and count on
  // this. The forced settings are then cleared before SelectModel and the final StartDatabase, so
  // the next test starts with neither a forced model nor forced two channels.
  void TearDown() override {
    DialogTest::TearDown();
    ForgetLabelList();
    g_InstrumentInfo.SetForceTwoChannel(0);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    settings_test::StartDatabase();
  }
  // The instrument becomes `model` (two channels forced when asked) with a fresh database.
  void UseModel(int32_t model, bool forceTwoChannels = false) {
    g_InstrumentInfo.SetForcedModelId(model);
    g_InstrumentInfo.SetForceTwoChannel(forceTwoChannels ? 1 : 0);
    // The database is started after both forced settings are in, so it is built under the new
    // model and not the previous one.
    settings_test::StartDatabase();
    ForgetLabelList();
    // The fixture's SetUp has already run once before the test body. Running it again deletes that
    // dialog manager and creates another after the database was rebuilt; a test that loops over
    // models gets a new manager on each pass.
    DialogTest::SetUp();
  }
  // Gives null when the dialog did not open or is of another class than D, so callers assert on
  // the result before using it.
  template <class D>
  D* Open(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    return dynamic_cast<D*>(g_pDlgMgr->GetOpenDialog(id));
  }
  // A control without a window counts as hidden. Tests of controls on a sheet's other pages
  // activate the page first, or read ShowState instead.
  static bool Shown(const CScopeCtrl& c) { return c.Hwnd() && ui::IsWindowVisible(c.Hwnd()); }
  // Stricter than Shown: a greyed control is shown but not live.
  static bool Live(const CScopeCtrl& c) { return Shown(c) && ui::IsWindowEnabled(c.Hwnd()); }
  static int32_t Width(const RECT& r) { return r.right - r.left; }
  static int32_t Height(const RECT& r) { return r.bottom - r.top; }
  static void Set(int32_t group, int32_t id, int32_t value) {
    UiSetControlById(group, id, value);
    Pump();
  }
  // The click is sent, so the button handles it before the call returns; the pump then delivers
  // whatever the handler posted.
  static void Click(const CScopeCtrl& c) {
    ui::SendMessage(c.Hwnd(), BM_CLICK, 0, 0);
    Pump();
  }
  // The label combos keep their list files here.
  vantor::testing::TempRoot root_;
  // Display on, pod 1 on and its channel D0 on, pod 2 off.
  static void ShowPodOne() {
    // PodGroup counts from 0, so PodGroup(1) is pod 2. Pods and channels use 3 for on and 1 for
    // off, while the display switch uses 1 for on and 0 for off.
    Set(kGroupDigital, kDigState, 1);
    Set(PodGroup(1), kPodState, 1);
    Set(PodGroup(0), kPodState, 3);
    Set(PodGroup(0), kPodFirstChannelState, 3);
  }
};

// ---- Threshold Levels

TEST_F(DigitalDialogs, ThresholdLevelsShrinkToTheModel) {
  struct Case {
    int32_t model;
    bool twoForced;
    std::vector<std::string> channels;  // the shown channel captions
    bool pods;
  };
  // The row with four channels and two pods has to stay first: its dialog gives the full size that
  // later rows are measured against.
  const Case cases[] = {
      {kFourChannelsTwoPods, false, {"Channel 1", "Channel 2", "Channel 3", "Channel 4"}, true},
      {kTwoChannelsExtTwoPods, false, {"Channel 1", "Channel 2", "External"}, true},
      {kTwoChannelsExtNoPods, false, {"Channel 1", "Channel 2", "External"}, false},
      {kFourChannelsNoPods, false, {"Channel 1", "Channel 2", "Channel 3", "Channel 4"}, false},
      {kFourChannelsNoPods, true, {"Channel 1", "Channel 2"}, false},
  };
  RECT full{}, fullClose{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    UseModel(c.model, c.twoForced);
    auto* dlg = Open<CSetThresholdsDlg>(kSetThresholdsDialogId);
    ASSERT_NE(dlg, nullptr);
    std::vector<std::string> shown;
    for (int32_t n = 0; n < CSetThresholdsDlg::kChannels; ++n) {
      // Hidden slots are skipped, so the list holds the visible captions in slot order and a gap
      // between slots does not matter.
      if (!Shown(dlg->ChannelLabel(n))) continue;
      shown.push_back(dlg->ChannelLabel(n).GetText());
      EXPECT_TRUE(Shown(dlg->Level(n)));
      // Slot n is bound to control 17 of group 9 + n; slot 1, for example, reads group 10.
      EXPECT_EQ(dlg->Level(n).GetControlRecord(), FindControl(9 + n, 17)) << n;
      EXPECT_EQ(dlg->Level(n).GetTextColor(), GetSourceColorIndex(n));
    }
    EXPECT_EQ(shown, c.channels);
    // Slots from index 2 on are expected hidden on every model here, since none of them has more
    // than two pods.
    for (int32_t pod = 0; pod < cPodThresholdControls::kPods; ++pod)
      EXPECT_EQ(Shown(dlg->Pods().Family(pod)), c.pods && pod < 2) << pod;
    const RECT rect = dlg->GetDialogRect();
    RECT close{};
    ui::GetWindowRect(dlg->StdButton(IDOK)->Hwnd(), &close);
    RECT group{};
    // The group's rectangle is read even when the pods are hidden, because its size is the unit
    // for the shrink checks below.
    ui::GetWindowRect(dlg->Pods().Group(0).Hwnd(), &group);
    if (c.model == kFourChannelsTwoPods) {
      full = rect;
      fullClose = close;
    } else if (!c.pods) {
      // Without pods the dialog loses two group widths and 8 pixels more. With a group 100 wide,
      // dx is -208: the dialog is 208 narrower, and the OK button's distance from the dialog's
      // left edge falls by the same 208.
      const int32_t dx = -2 * Width(group) - 8;
      EXPECT_EQ(Width(rect), Width(full) + dx);
      EXPECT_EQ(close.left - rect.left, fullClose.left - full.left + dx) << "the buttons move along";
    }
    // Applies to the last row alone, as the models with an external trigger show three captions.
    // With a full height of 300 and a group 60 high, the dialog must be less than 240 high.
    if (c.channels.size() == 2) EXPECT_LT(Height(rect), Height(full) - Height(group));
    g_pDlgMgr->CloseDialog(kSetThresholdsDialogId, IDOK);
    Pump();
  }
}

TEST_F(DigitalDialogs, APodThresholdIsEditableOnlyForTheUserDefinedFamily) {
  UseModel(kFourChannelsTwoPods);
  // Takes the pod controls as a parameter so that the threshold dialog and the setup sheet go
  // through the same sequence.
  const auto check = [](cPodThresholdControls& pods) {
    // The user-defined family comes first and last, so the run also proves that the edit field
    // comes back to life after a fixed family.
    for (const auto& [mode, editable] : {std::pair{THRESH_MODE_VAR, true}, {THRESH_MODE_TTL, false},
                                         {THRESH_MODE_ECL, false}, {THRESH_MODE_VAR, true}}) {
      Set(PodGroup(1), kPodThresholdMode, mode);
      EXPECT_EQ(Live(pods.Threshold(1)), editable) << mode;
      // For a fixed family the threshold is greyed, not hidden.
      EXPECT_TRUE(Shown(pods.Threshold(1)));
    }
  };
  auto* levels = Open<CSetThresholdsDlg>(kSetThresholdsDialogId);
  ASSERT_NE(levels, nullptr);
  check(levels->Pods());
  g_pDlgMgr->CloseDialog(kSetThresholdsDialogId, IDOK);
  auto* sheet = Open<CDigDlg>(kDigitalSetupDialogId);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->ActivatePage(1));
  Pump();
  check(sheet->ThresholdPage().Pods());
}

TEST_F(DigitalDialogs, ShownPodsAreColouredOnlyWhileTheDigitalDisplayIsOn) {
  UseModel(kFourChannelsTwoPods);
  auto* levels = Open<CSetThresholdsDlg>(kSetThresholdsDialogId);
  ASSERT_NE(levels, nullptr);
  // Taken before the pod is switched on, so it is the uncoloured state that the later checks
  // compare with.
  const int32_t plain = levels->Pods().Family(0).GetTextColor();
  ShowPodOne();
  ASSERT_TRUE(IsDigitalPodMode3(0));
  EXPECT_TRUE(AnyDigitalMode3());
  EXPECT_EQ(levels->Pods().Family(0).GetTextColor(), kDigitalTitleText);
  EXPECT_EQ(levels->Pods().Threshold(0).GetBkColor(), kDigitalTitleBack);
  // Pod 2 keeps the plain colour because ShowPodOne turned it off.
  EXPECT_EQ(levels->Pods().Family(1).GetTextColor(), plain);
  // The test switches off just the display and does not touch the pod's own state, yet the pod
  // must stop counting as shown and lose its colour.
  Set(kGroupDigital, kDigState, 0);
  EXPECT_FALSE(IsDigitalPodMode3(0));
  EXPECT_FALSE(AnyDigitalMode3());
  EXPECT_EQ(levels->Pods().Family(0).GetTextColor(), plain);
}

// ---- Digital Setup

TEST_F(DigitalDialogs, TwoPodsCaptionTheOrderButtonsAndTitles) {
  UseModel(kFourChannelsTwoPods);
  auto* sheet = Open<CDigDlg>(kDigitalSetupDialogId);
  ASSERT_NE(sheet, nullptr);
  CDigPlaceDlg& enable = sheet->EnablePage();
  EXPECT_EQ(enable.OrderUp().GetText(), "D0\n|\nD15");
  EXPECT_EQ(enable.OrderDown().GetText(), "D15\n|\nD0");
  EXPECT_EQ(enable.PodGroup(0).GetText(), "D7-D0");
  EXPECT_EQ(enable.PodGroup(1).GetText(), "D15-D8");
  EXPECT_EQ(enable.PodGroup(1).GetTextColor(), kDigitalTitleText);
  // Channel indexes run on across the pods: 9 is the second channel of the second pod.
  EXPECT_EQ(enable.Channel(9).GetText(), "D9");
  EXPECT_EQ(enable.Label(3).GetControlRecord(), FindControl(PodGroup(0), kPodFirstLabel + 3));
  // The threshold page has not been activated here, so the test asks for each control's show state
  // and not for its window's visibility.
  for (int32_t pod = 0; pod < cPodThresholdControls::kPods; ++pod)
    EXPECT_EQ(sheet->ThresholdPage().Pods().Group(pod).ShowState() != kShowHidden, pod < 2) << pod;
}

TEST_F(DigitalDialogs, WithoutPodsTheSheetKeepsItsTemplateAndHidesThePodThresholds) {
  UseModel(kFourChannelsNoPods);
  auto* sheet = Open<CDigDlg>(kDigitalSetupDialogId);
  ASSERT_NE(sheet, nullptr);
  CDigPlaceDlg& enable = sheet->EnablePage();
  EXPECT_EQ(enable.OrderUp().GetText(), "D0\n  |\nDN");
  EXPECT_EQ(enable.PodGroup(0).GetText(), "D7-0");
  EXPECT_NE(enable.PodGroup(0).GetTextColor(), kDigitalTitleText);
  // The page is activated first, or the controls would count as hidden merely because their page
  // is not in front.
  ASSERT_TRUE(sheet->ActivatePage(1));
  Pump();
  for (int32_t pod = 0; pod < cPodThresholdControls::kPods; ++pod) {
    cPodThresholdControls& pods = sheet->ThresholdPage().Pods();
    // The casts to the common base let controls of different classes share one list.
    for (const CScopeCtrl* c : {static_cast<const CScopeCtrl*>(&pods.Group(pod)),
                                static_cast<const CScopeCtrl*>(&pods.FamilyLabel(pod)),
                                static_cast<const CScopeCtrl*>(&pods.ThresholdLabel(pod)),
                                static_cast<const CScopeCtrl*>(&pods.Family(pod)),
                                static_cast<const CScopeCtrl*>(&pods.Threshold(pod))})
      EXPECT_FALSE(Shown(*c)) << pod;
  }
}

TEST_F(DigitalDialogs, ABusChannelAndItsBitOrderBoxAreOneSetting) {
  UseModel(kFourChannelsTwoPods);
  auto* sheet = Open<CDigDlg>(kDigitalSetupDialogId);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->ActivatePage(2));
  Pump();
  CDigBusDlg& bus = sheet->Bus1Page();
  Set(kGroupDigital, kDigState, 1);
  Set(kGroupDigital, kDigFirstBusState, 3);
  // One channel from each pod: 3 is member 3 of pod index 0, and 12 is member 12 % 8 = 4 of pod
  // index 12 / 8 = 1.
  for (const int32_t channel : {3, 12}) {
    SCOPED_TRACE(channel);
    sControl* member = FindControl(PodGroup(channel / 8), kPodFirstBusMember + channel % 8);
    ASSERT_EQ(bus.OrderBox(channel).GetControlRecord(), member);
    ASSERT_EQ(bus.Channel(channel).GetControlRecord(), member);
    // The starting state is read, not assumed. The first click must flip both boxes and the
    // second, made on the other box, must bring both back.
    const bool before = bus.Channel(channel).IsChecked();
    Click(bus.Channel(channel));
    EXPECT_NE(bus.Channel(channel).IsChecked(), before);
    EXPECT_EQ(bus.OrderBox(channel).IsChecked(), bus.Channel(channel).IsChecked());
    Click(bus.OrderBox(channel));
    EXPECT_EQ(bus.Channel(channel).IsChecked(), before);
    EXPECT_EQ(bus.OrderBox(channel).IsChecked(), before);
  }
  // Bus 2's boxes are its own.
  EXPECT_EQ(sheet->Bus2Page().OrderBox(3).GetControlRecord(),
            FindControl(PodGroup(0), kPodFirstBusMember + 8 + 3));
}

TEST_F(DigitalDialogs, TheClockEdgeShowsOnlyWithAStateClock) {
  UseModel(kFourChannelsTwoPods);
  auto* sheet = Open<CDigDlg>(kDigitalSetupDialogId);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->ActivatePage(2));
  Pump();
  CDigBusDlg& bus = sheet->Bus1Page();
  EXPECT_FALSE(Shown(bus.ReadOut()));
  const std::vector<int32_t> clocks = bus.Clock().ListedValues();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(clocks.empty());
  for (const int32_t clock : clocks) {
    ASSERT_TRUE(bus.Clock().Choose(clock));
    Pump();
    // The expectation comes from the setting itself: a negative source means no state clock, so -1
    // hides the edge control and 0 shows it.
    EXPECT_EQ(Shown(bus.ClockEdge()), GetBusClockSource(0) >= 0) << clock;
  }
  EXPECT_TRUE(bus.Clock().Choose(clocks.front()));
}

// ---- Measurement Thresholds

TEST_F(DigitalDialogs, MeasurementThresholdsFollowTheModeAndTheSource) {
  UseModel(kFourChannelsNoPods);
  auto* dlg = Open<CDefineThreshDlg>(kDefineThreshDialogId);
  ASSERT_NE(dlg, nullptr);
  struct Case {
    int32_t mode;
    int32_t lower, middle, upper;
    bool custom, lowerShown, hysteresis;
    const char* upperLabel;
    const char* middleLabel;
  };
  // The percent modes use records 29 to 31 and the absolute ones 32 to 34. Hysteresis shares the
  // absolute records, and the standard mode stays bound to the percent records although its custom
  // controls are hidden.
  const Case cases[] = {
      {kThresholdCustomPercent, 30, 29, 31, true, true, false, "Upper Level", "Middle Level"},
      {kThresholdAbsolute, 33, 32, 34, true, true, false, "Upper Level", "Middle Level"},
      {kThresholdHysteresis, 33, 32, 34, true, false, true, "Hysteresis", "Threshold Level"},
      {kThresholdStandard, 30, 29, 31, false, false, false, "Upper Level", "Middle Level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(dlg->Mode().Choose(c.mode));
    Pump();
    EXPECT_EQ(dlg->Lower().GetControlRecord(), FindControl(kSerialGroup, c.lower));
    EXPECT_EQ(dlg->Middle().GetControlRecord(), FindControl(kSerialGroup, c.middle));
    EXPECT_EQ(dlg->Upper().GetControlRecord(), FindControl(kSerialGroup, c.upper));
    EXPECT_EQ(Shown(dlg->CustomGroup()), c.custom);
    EXPECT_EQ(Shown(dlg->Middle()), c.custom);
    EXPECT_EQ(Shown(dlg->Lower()), c.lowerShown);
    EXPECT_EQ(Shown(dlg->Hysteresis()), c.hysteresis);
    // In hysteresis mode the Hysteresis control takes the place of the upper level, so the two are
    // not shown together.
    EXPECT_EQ(Shown(dlg->Upper()), c.custom && !c.hysteresis);
    EXPECT_EQ(Shown(dlg->TopBaseGroup()), c.mode != kThresholdAbsolute && !c.hysteresis);
    EXPECT_EQ(dlg->UpperLabel().GetText(), c.upperLabel);
    EXPECT_EQ(dlg->MiddleLabel().GetText(), c.middleLabel);
    EXPECT_FALSE(Shown(dlg->HalfSwing())) << "all waveforms";
  }
  // Individual waveforms: the source list, its colour, and in mode 4 the half-swing button.
  ASSERT_TRUE(dlg->Mode().Choose(kThresholdHysteresis));
  // Control 85 switches to individual waveforms and control 84 holds the source. Hysteresis was
  // chosen just before, because the half-swing button needs both conditions; the loop above saw it
  // hidden in this mode with all waveforms.
  Set(kSerialGroup, 85, 1);
  EXPECT_TRUE(Shown(dlg->Source()));
  EXPECT_TRUE(Shown(dlg->HalfSwing()));
  const int32_t source = GetControlInt(kSerialGroup, 84);
  EXPECT_EQ(dlg->Middle().GetTextColor(), GetSignalColorIndex(source));
  EXPECT_EQ(dlg->Mode().GetTextColor(), GetSignalColorIndex(source));
  Set(kSerialGroup, 85, 0);
  EXPECT_FALSE(Shown(dlg->Source()));
  EXPECT_EQ(dlg->Middle().GetBkColor(), 19);
}

// ---- Low Speed Serial Data

TEST_F(DigitalDialogs, LowSpeedSerialShowsWhatTheStandardAndChipSelectUse) {
  UseModel(kFourChannelsNoPods);
  // The serial records the dialog reads, every choice allowed.
  TestGroup serial(kSerialGroup);
  // The first value of each choice is the current one, so the group starts as SPI with no chip
  // select and decode 0.
  serial.AddChoice(serial_id::kStandard, {kLowSpeedSpi, kLowSpeedI2c});
  serial.AddChoice(serial_id::kChipSelect, {kNoChipSelect, 0, 1});
  serial.AddChoice(serial_id::kLowSpeedDecode, {0, 1});
  // Comes after UseModel, which starts a new database, and before Open, so that the dialog finds
  // these records. They stand in for the whole group until `serial` goes.
  serial.Install();
  auto* dlg = Open<CLowSpeedSerialDlg>(kLowSpeedSerialDialogId);
  ASSERT_NE(dlg, nullptr);
  struct Case {
    int32_t standard, chipSelect;
    bool select, selectState, timeout, edge, wordSize, stop;
    const char* start;
  };
  // The doubled ampersand is the window text's escape for a single visible one, and GetText
  // returns it still doubled.
  const char* const frame = "Setup Trigger\n&& Thresholds\nStart Of Frame";
  const char* const condition = "Setup Trigger\n&& Thresholds\nStart Condition";
  const Case cases[] = {
      {kLowSpeedSpi, kNoChipSelect, true, false, true, true, true, false, frame},
      {kLowSpeedSpi, kAnyChannel, true, true, false, true, true, true, frame},
      {kLowSpeedI2c, kAnyChannel, false, false, false, false, false, true, condition},
  };
  for (const Case& c : cases) {
    // Folds the row's two keys into one number for the failure message.
    SCOPED_TRACE(c.standard * 100 + c.chipSelect);
    Set(kSerialGroup, serial_id::kStandard, c.standard);
    // The I2C row skips this step, so its chip select value serves just the trace.
    if (c.standard == kLowSpeedSpi) {
      int32_t select = c.chipSelect;
      // Replaces the placeholder with the first listed channel. With the choices none, 0 and 1,
      // select becomes 0 and the later 1 no longer matches the condition. If no channel is listed,
      // the placeholder stays and the assertion below stops the test.
      for (const int32_t listed : dlg->ChipSelect().ListedValues())
        if (select == kAnyChannel && listed != kNoChipSelect) select = listed;
      ASSERT_NE(select, kAnyChannel);
      ASSERT_TRUE(dlg->ChipSelect().Choose(select)) << "chip select choices";
      Pump();
    }
    EXPECT_EQ(Shown(dlg->ChipSelect()), c.select);
    EXPECT_EQ(Shown(dlg->SelectState()), c.selectState);
    // Timeout and idle level belong to SPI without a chip select, where no select line can mark
    // the start of a frame.
    EXPECT_EQ(Shown(dlg->Timeout()), c.timeout);
    EXPECT_EQ(Shown(dlg->Idle()), c.timeout);
    EXPECT_EQ(Shown(dlg->ClockEdge()), c.edge);
    EXPECT_EQ(Shown(dlg->WordSize()), c.wordSize);
    EXPECT_EQ(Shown(dlg->StopButton()), c.stop);
    EXPECT_FALSE(Shown(dlg->Rate()));
    EXPECT_EQ(dlg->StartButton().GetText(), c.start);
  }
  // The loop ends on the I2C row, so this is the caption for that standard.
  EXPECT_EQ(dlg->StopButton().GetText(), "Setup Trigger\n&& Thresholds\nStop Condition");
}

TEST_F(DigitalDialogs, DisplayDecodeIsGreyedWhileOnlyOffIsAllowed) {
  UseModel(kFourChannelsNoPods);
  auto* dlg = Open<CLowSpeedSerialDlg>(kLowSpeedSerialDialogId);
  ASSERT_NE(dlg, nullptr);
  sControl* decode = FindControl(kSerialGroup, serial_id::kLowSpeedDecode);
  ASSERT_TRUE(decode && decode->value->oneofn.allowed);
  sSignalSet& allowed = *decode->value->oneofn.allowed;
  // This test edits the database's own record in place, not a test record, so it keeps a copy of
  // the allowed set to put back.
  const sSignalSet kept = allowed;
  allowed.Add(0).Remove(1);
  // The test calls the update itself after each edit and checks the state it returns: {0} gives
  // greyed, and adding 1 gives live.
  EXPECT_EQ(dlg->UpdateDecodeCheckState(), kShowGreyed);
  allowed.Add(1);
  EXPECT_EQ(dlg->UpdateDecodeCheckState(), kShowLive);
  // The checks above are EXPECTs, which let the test run on after a failure, so the set is
  // restored either way.
  allowed = kept;
}

TEST_F(DigitalDialogs, TheThresholdsButtonOpensMeasurementThresholdsModeless) {
  UseModel(kFourChannelsNoPods);
  auto* dlg = Open<CLowSpeedSerialDlg>(kLowSpeedSerialDialogId);
  ASSERT_NE(dlg, nullptr);
  Click(dlg->ThresholdsButton());
  // Both dialogs must be open: a modeless one comes up beside the dialog that opened it and does
  // not replace it.
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kDefineThreshDialogId));
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kLowSpeedSerialDialogId));
}

}  // namespace digital_dialogs_test
}  // namespace dialog_test
