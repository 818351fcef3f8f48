// The "High Speed Serial Data" dialog over the instrument's own control database: what shows for
// each clock recovery method, the 8B/10B rule by model and allowed values, the recovered clock's
// colours and the Data TIE button.
#include "gui/clock_recovery_dlg.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/instrument_info.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/serial_dialog_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace clock_recovery_dlg_test {

// Opens the clock recovery dialog over the control database, writes settings with Set and compares
// how the dialog's controls look afterwards. A control's look is reduced to hidden, greyed or
// live. Set reaches the open dialog by itself, but edits to a record's allowed set do not, so
// those tests call OnControlChanged. The button tests click through window messages and pump
// before they read the result.
constexpr int32_t kSerial = kGroupMeasureSetup;

class ClockRecoveryDialog : public SerialDialogTest {
 protected:
  CClockRecoveryDlg* Open() { return OpenDialog<CClockRecoveryDlg>(kClockRecoveryDialogId); }
  // A control that has no window counts as hidden.
  static bool Shown(const CScopeCtrl& c) { return c.Hwnd() && ui::IsWindowVisible(c.Hwnd()); }
  static bool Live(const CScopeCtrl& c) { return Shown(c) && ui::IsWindowEnabled(c.Hwnd()); }
  // Single letters keep the table of cases readable as a grid: hidden, shown but disabled, shown
  // and enabled.
  enum { H, D, S };
  // Live implies Shown, so the stronger condition is tested first.
  static int State(const CScopeCtrl& c) { return Live(c) ? S : Shown(c) ? D : H; }
};

TEST_F(ClockRecoveryDialog, TheMethodDecidesWhatShows) {
  // The two rows for the constant method differ only in the automatic box: ticking it greys the
  // rate but leaves it in sight, while the box itself stays live.
  struct sCase {
    int32_t method, automatic;
    int bandwidth, damping, rate, automaticBox, fcRate, explicitClock, decodeSetup, eyeSetup;
  } cases[] = {
      {kMethodFirstOrderPll, 0, S, H, S, H, H, H, S, H},
      {kMethodPciExpress, 0, H, H, H, H, H, H, S, S},
      {kMethodConstant, 0, H, H, S, S, H, H, S, H},
      {kMethodConstant, 1, H, H, D, S, H, H, S, H},
      {kMethodFibreChannel, 0, H, H, H, H, S, H, S, H},
      {kMethodSecondOrderPll, 0, S, S, S, H, H, H, S, H},
      {kMethodExplicitClock, 0, H, H, H, H, H, S, H, H},
  };
  CClockRecoveryDlg* d = Open();
  ASSERT_NE(d, nullptr);
  for (const sCase& c : cases) {
    // Makes the two rows of one method distinct in a failure message: the last digit is the
    // automatic flag.
    SCOPED_TRACE(c.method * 10 + c.automatic);
    Set(kSerial, serial_id::kMethod, c.method);
    // Stops here if the database did not take the method, since the looks below would then belong
    // to another one.
    ASSERT_EQ(GetControlInt(kSerial, serial_id::kMethod), c.method);
    Set(kSerial, serial_id::kFixedClock, c.automatic);
    EXPECT_EQ(State(d->Bandwidth()), c.bandwidth);
    EXPECT_EQ(State(d->Damping()), c.damping);
    EXPECT_EQ(State(d->Rate()), c.rate);
    EXPECT_EQ(State(d->RateLabel()), c.rate);
    EXPECT_EQ(State(d->Automatic()), c.automaticBox);
    EXPECT_EQ(State(d->FcRate()), c.fcRate);
    // The list type is spelled out because the controls have different classes, and a plain braced
    // list could not deduce a common pointer type.
    for (const CScopeCtrl* ctrl : std::initializer_list<const CScopeCtrl*>{
             &d->Source(), &d->SourceLabel(), &d->Edge(), &d->Multiplier()})
      EXPECT_EQ(State(*ctrl), c.explicitClock);
    EXPECT_EQ(State(d->DecodeSetup()), c.decodeSetup);
    EXPECT_EQ(State(d->EyeSetup()), c.eyeSetup);
    // Always there: the method, the displays and the buttons to other dialogs.
    for (const CScopeCtrl* ctrl : std::initializer_list<const CScopeCtrl*>{
             &d->Method(), &d->DisplayClock(), &d->Eye(), &d->Wizard(), &d->AddTie()})
      EXPECT_EQ(State(*ctrl), S);
    EXPECT_FALSE(Shown(d->FirstOrder()));
  }
}

TEST_F(ClockRecoveryDialog, TheSymbolDisplayFollowsTheModelAndItsAllowedValues) {
  CClockRecoveryDlg* d = Open();
  ASSERT_NE(d, nullptr);
  sControl* decode = FindControl(kSerial, serial_id::kHighSpeedDecode);
  ASSERT_TRUE(decode && decode->value->oneofn.allowed);
  sSignalSet& allowed = *decode->value->oneofn.allowed;
  // The reference edits the database's own set, so a copy is kept for putting it back.
  const sSignalSet kept = allowed;
  allowed.Add(0).Add(1);
  Set(kSerial, serial_id::kHighSpeedDecode, 0);
  // Adding values to the set directly raises no notification, so the dialog is told to look at its
  // settings again, with no particular control named.
  d->OnControlChanged(nullptr);
  EXPECT_EQ(State(d->Decode()), S);
  EXPECT_EQ(State(d->SerialSetup()), D);  // greyed while the symbols are off
  Set(kSerial, serial_id::kHighSpeedDecode, 1);
  d->OnControlChanged(nullptr);
  EXPECT_EQ(State(d->SerialSetup()), S);
  // Fewer than two values allowed: both greyed.
  allowed.Remove(0);
  d->OnControlChanged(nullptr);
  // The value is still 1, which alone would keep the setup button live; the count of allowed
  // values takes precedence.
  EXPECT_EQ(State(d->Decode()), D);
  EXPECT_EQ(State(d->SerialSetup()), D);
  allowed = kept;
  Set(kSerial, serial_id::kHighSpeedDecode, 0);

  // The second part runs in a newly opened dialog under the other model, and d is replaced by the
  // new pointer.
  g_pDlgMgr->CloseDialog(kClockRecoveryDialogId, 0);
  UseModel(kKandorModel);
  d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(State(d->Decode()), H);
  EXPECT_EQ(State(d->SerialSetup()), H);
}

TEST_F(ClockRecoveryDialog, TheRecoveredClockShowsInItsColours) {
  CClockRecoveryDlg* d = Open();
  ASSERT_NE(d, nullptr);
  Set(kSerial, serial_id::kDisplayClock, 1);
  EXPECT_EQ(d->DisplayClock().GetTextColor(), CClockRecoveryDlg::kClockOnText);
  EXPECT_EQ(d->DisplayClock().GetBkColor(), CClockRecoveryDlg::kClockOnBack);
  Set(kSerial, serial_id::kDisplayClock, 0);
  EXPECT_EQ(d->DisplayClock().GetTextColor(), kDefaultTextColour);
}

TEST_F(ClockRecoveryDialog, AddTieDataMeasChoosesDataTieAgainstAVariableClock) {
  CClockRecoveryDlg* d = Open();
  ASSERT_NE(d, nullptr);
  // Both settings start at 0, so the values checked below can only come from the click.
  Set(kSerial, 13, 0);
  Set(kSerial, serial_id::kIdealClockMode, 0);
  ui::SendMessage(d->AddTie().Hwnd(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(GetControlInt(kSerial, 13), kTypeDataTie);
  EXPECT_EQ(GetControlInt(kSerial, serial_id::kIdealClockMode), 2);
}

TEST_F(ClockRecoveryDialog, TheWizardButtonOpensTheSerialDataWizard) {
  CClockRecoveryDlg* d = Open();
  ASSERT_NE(d, nullptr);
  ui::SendMessage(d->Wizard().Hwnd(), BM_CLICK, 0, 0);
  Pump();
  // The wizard is a separate dialog, so the manager is asked about it.
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(CClockRecoveryDlg::kWizardDialog));
}

TEST_F(ClockRecoveryDialog, LooksAsDrawn) {
  // Set before opening, so the dialog is laid out for this method from the start.
  Set(kSerial, serial_id::kMethod, kMethodFirstOrderPll);
  CClockRecoveryDlg* d = Open();
  ASSERT_NE(d, nullptr);
  // The method with its rate and loop bandwidth, the displays with 8B/10B greyed (a fresh
  // database allows it only off) and the buttons down the right.
  const auto [size, crc] = DialogPicture(*d, "high_speed_serial_data");
  EXPECT_EQ(size, 6143u);
  EXPECT_EQ(crc, 287717197u);
}

}  // namespace clock_recovery_dlg_test
}  // namespace dialog_test
