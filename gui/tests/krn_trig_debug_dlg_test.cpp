// The secondary trigger chip's service dialog over a secondary-chip driver on recording chips.
#include "gui/krn_trig_debug_dlg.h"

#include <gtest/gtest.h>

#include "gui/scope_continuous.h"
#include "gui/tests/dialog_test_kit.h"
#include "settings/control_kinds.h"
#include "settings/tests/control_test_kit.h"
#include "trigger/drivers/tests/trigger_fakes.h"
#include "trigger/model/trig_debug_items.h"

namespace dialog_test {
namespace krn_trig_debug_dlg_test {

// Opens the debug dialog through the dialog manager over a driver whose chips record what is
// written, then compares the shared debug values, the dialog's fields and the chip registers.
// SetUp resets the debug values and points the global driver at the rig before a test calls Open.
// TearDown closes the dialog and pumps while that driver is still in place, and then clears the
// pointer.
class KrnTrigDebugDialog : public DialogTest {
 protected:
  trigger_test::KrnDriverRig rig;
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    ResetTrigDebugValues();
    g_pTrigDriver = rig.driver.get();
  }
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(CKrnTrigDebugDlg::kDialogId, IDCANCEL);
    Pump();
    g_pTrigDriver = nullptr;
    ResetTrigDebugValues();
    DialogTest::TearDown();
  }
  CKrnTrigDebugDlg* Open() {
    g_pDlgMgr->OpenDialog(CKrnTrigDebugDlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CKrnTrigDebugDlg*>(g_pDlgMgr->GetDialog(CKrnTrigDebugDlg::kDialogId));
    // Null when the dialog is of another class or not open, so tests assert on it before use.
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
};

TEST_F(KrnTrigDebugDialog, OpeningPressesRefreshAndLoadsTheChips) {
  const uint32_t banks[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  PrimaryTriggerChip().WriteBanks(banks);
  cKrnSecondaryTrigger& k = rig.driver->GetSecondaryChip();
  // The values go into the chips before the dialog opens. SetUp reset the debug values, so a match
  // afterwards shows that opening read the chips.
  k.SetPatternWord(0, 1, 0, 0xC3u);
  k.SetQualifierOutput(1, 3);
  k.WriteAllRegisters();
  CKrnTrigDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(TrigDebugValue(trig_debug::kBank0 + n), banks[n]);
  EXPECT_EQ(TrigDebugValue(trig_debug::kPatLowFirst + 1), 0xC3u);
  EXPECT_EQ(TrigDebugValue(trig_debug::kQual2Output), 3u);
  EXPECT_EQ(dlg->ControlList().size(), 13u);
}

TEST_F(KrnTrigDebugDialog, RegNumTakesTheValueKeypadAndEveryOtherNumberTheHexadecimalOne) {
  CKrnTrigDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  int32_t fields = 0;
  for (int32_t id = 55032; id <= 55069; ++id) {
    auto* field = dynamic_cast<CScopeContinuous*>(dlg->Item(id));
    // Ids without a numeric field are skipped. The count of 27 at the end keeps the loop from
    // passing with nothing checked.
    if (!field) continue;
    ++fields;
    EXPECT_EQ(field->EntryMode(), id == CKrnTrigDebugDlg::kRegNumId ? CScopeContinuous::kEntryDecimal
                                                                    : CScopeContinuous::kEntryHex)
        << id;
  }
  EXPECT_EQ(fields, 27);
}

TEST_F(KrnTrigDebugDialog, CancelLeavesTheChipsAsEdited) {
  CKrnTrigDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  uint32_t delay = 21;
  SetControlValue(&delay, TrigDebugItem(trig_debug::kQual1Delay));
  // The edit reaches the port's cached register at once, while the dialog is still open; the same
  // field is read again after the cancel.
  ASSERT_EQ(krn::Field(rig.port.GetCached(28), 18, 6), 21u);
  dlg->EndCancel();
  Pump();
  EXPECT_TRUE(dlg->ControlList().empty());
  EXPECT_EQ(krn::Field(rig.port.GetCached(28), 18, 6), 21u);
  EXPECT_EQ(krn::Field(rig.driver->GetSecondaryChip().GetShadowRegister(28), 18, 6), 21u);
}

}  // namespace krn_trig_debug_dlg_test
}  // namespace dialog_test
