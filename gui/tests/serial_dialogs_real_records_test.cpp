// The serial dialogs over the instrument's own control database: the records they bind are the
// settings groups' real ones.
#include <gtest/gtest.h>

#include <memory>

#include "analysis/serial/serial_search.h"
#include "gui/display_clock_setup_dlg.h"
#include "gui/serial_decode_setup_dlg.h"
#include "gui/serial_search_dlg.h"
#include "gui/serial_search_pages.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/settings_bracket.h"
#include "gui/tests/dialog_test_kit.h"
#include "settings/function_controls.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace serial_dialogs_real_records_test {

// Each test opens a dialog through g_pDlgMgr, works its controls with a click or Choose, then
// compares the bound record with what the dialog shows. RealRecords starts the database alone,
// while RealSerialRecords installs the serial search group first. Both do so ahead of
// DialogTest::SetUp, so the records exist by the time a test opens a dialog. After a click the
// tests pump messages before they read the result.
constexpr int32_t kSearchGroup = kGroupSerialData;
constexpr int32_t kStandardSata = 2;

class RealRecords : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();  // the dialogs hear the changes
  }
};

TEST_F(RealRecords, TheDisplayClockSourceIsTheFirstSourceOfFunctionOne) {
  g_pDlgMgr->OpenDialog(kDisplayClockSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
  auto* dlg = dynamic_cast<CDisplayClockSetupDlg*>(g_pDlgMgr->GetDialog(kDisplayClockSetupDialogId));
  ASSERT_TRUE(dlg && dlg->IsOpen());
  sControl* source = FindControl(FunctionGroup(0), kFnCtlOperand1);
  ASSERT_EQ(dlg->Source().GetControlRecord(), source);
  // Channels 1 and 2 are there to choose (the function settings allow what the instrument has).
  ASSERT_TRUE(IsOneOfN(source) && source->value->oneofn.allowed);
  // The choices are added to the record's allowed list directly, so UpdateControls must run before
  // ListedValues can be relied on to show them.
  source->value->oneofn.allowed->Add(0).Add(1);
  dlg->UpdateControls();
  const std::vector<int32_t> listed = dlg->Source().ListedValues();
  ASSERT_GE(listed.size(), 2u);
  // Picks a listed value that differs from the current one; choosing the current value again would
  // pass even if nothing were stored.
  const int32_t other = listed[0] == GetOneOfNValue(source) ? listed[1] : listed[0];
  ASSERT_TRUE(dlg->Source().Choose(other));
  EXPECT_EQ(GetOneOfNValue(source), other);
  EXPECT_EQ(dlg->Source().SelectedValue(), other);
}

class RealSerialRecords : public DialogTest {
 protected:
  void SetUp() override {
    InstallSerialSearchGroup();
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  // Gives null when the dialog did not open or is of another type, so callers assert on the result
  // before using it.
  CSerialSearchDlg* OpenSearch() {
    g_pDlgMgr->OpenDialog(kSerialSearchDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    return dynamic_cast<CSerialSearchDlg*>(g_pDlgMgr->GetOpenDialog(kSerialSearchDialogId));
  }
};

TEST_F(RealSerialRecords, TheDecodeWordFormatRadioStoresItsValues) {
  g_pDlgMgr->OpenDialog(kSerialDecodeSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
  auto* dlg = dynamic_cast<CSerialDecodeSetupDlg*>(g_pDlgMgr->GetOpenDialog(kSerialDecodeSetupDialogId));
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(dlg->FormatRadio().GetControlRecord(), FindControl(kGroupMeasureSetup, 142));
  // The stored numbers are not the button positions: Binary stores 4 and Decimal 3. The round ends
  // on 0, which makes the write of 3 below a real change.
  for (const auto& [item, stored] : {std::pair{CSerialDecodeSetupDlg::kBinaryId, 4},
                                     std::pair{CSerialDecodeSetupDlg::kDecimalId, 3},
                                     std::pair{CSerialDecodeSetupDlg::kFormatRadioId, 0}}) {
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), item), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 142), stored) << item;
  }
  UiSetControlById(kGroupMeasureSetup, 142, 3);
  // Selected() counts buttons, not stored values: 3 belongs to the second button, so the index is
  // 1.
  EXPECT_EQ(dlg->FormatRadio().Selected(), 1);
}

TEST_F(RealSerialRecords, PagesEditTheirOwnWordAndCaptionIt) {
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  CScopePropSheet* sheet = dlg->Sheet();
  auto* second = dynamic_cast<CSerialSearchPage*>(sheet->GetPage(1));
  auto* first = dynamic_cast<CSerialSearchPage*>(sheet->GetPage(0));
  // Held as a copy, so that the caption can be compared after word 1 has been edited.
  const std::string firstCaption = first->TabCaption();
  EXPECT_EQ(firstCaption, "Find " + DescribeSearchWord(0));
  ASSERT_TRUE(sheet->ActivatePage(1));
  // Turning to a page also moves the current search word, here to 1.
  EXPECT_EQ(GetControlInt(kSearchGroup, search_id::kWord), 1);
  ui::SendMessage(second->Symbol(0x05).Hwnd(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_TRUE(second->Symbol(0x05).IsChecked());
  EXPECT_EQ(second->TabCaption(), "Then " + DescribeSearchWord(1));
  // Guards the caption checks: if both words read the same, an edit that landed in the wrong word
  // could go unnoticed.
  EXPECT_NE(DescribeSearchWord(1), DescribeSearchWord(0));
  EXPECT_EQ(first->TabCaption(), firstCaption);  // word 0 unchanged
  // The decode standard chosen in the dialog sets the control-symbol rows of every page.
  ASSERT_TRUE(dlg->DecodeStandard().Choose(kStandardSata));
  Pump();
  for (int32_t p = 0; p < CSerialSearchPage::kPageCount; ++p) {
    auto* page = dynamic_cast<CSerialSearchPage*>(sheet->GetPage(p));
    int32_t rows = 0;
    // IsVisible() adds 1 for each label on show, so rows ends as the number of visible
    // control-symbol rows on this page.
    for (int32_t i = 0; i < CSerialSearchPage::kControlSymbols; ++i) rows += page->ControlLabel(i).IsVisible();
    EXPECT_EQ(rows, ControlSymbolCount(kStandardSata)) << p;
  }
}

TEST_F(RealSerialRecords, TheAdvancedButtonTogglesTheRealFlag) {
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  const RECT compact = dlg->GetDialogRect();
  ui::SendMessage(dlg->AdvancedButton().Hwnd(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(GetControlInt(kSearchGroup, search_id::kAdvanced), 1);
  // Only the bottom edge is compared here, as the advanced size adds height.
  EXPECT_GT(dlg->GetDialogRect().bottom, compact.bottom);
  ui::SendMessage(dlg->AdvancedButton().Hwnd(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(GetControlInt(kSearchGroup, search_id::kAdvanced), 0);
  const RECT back = dlg->GetDialogRect();
  // Width and height are compared rather than the corners, so the test does not depend on where
  // the dialog stands.
  EXPECT_EQ(back.bottom - back.top, compact.bottom - compact.top);
  EXPECT_EQ(back.right - back.left, compact.right - compact.left);
}

}  // namespace
}  // namespace dialog_test
