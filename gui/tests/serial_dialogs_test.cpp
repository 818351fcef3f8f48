// The serial dialogs, headless: the decode-word format radio, the display clock source, the four
// search pages (control-symbol rows, the two grid layouts, greying) and the search dialog (what it
// hides, its compact and advanced sizes), over test records of groups 34, 35 and 26.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/serial/decode_standards.h"
#include "analysis/serial/serial_search.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "gui/display_clock_setup_dlg.h"
#include "gui/serial_decode_setup_dlg.h"
#include "gui/serial_search_dlg.h"
#include "gui/serial_search_pages.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_kinds.h"
#include "settings/settings_bracket.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace serial_dialogs_test {

// Runs the serial dialogs against small hand-built record groups, so that a test can choose the
// values and the allowed choices itself. SetUp fills and installs the three groups, then prepares
// the shared 8b/10b table for PCI Express. Tests change records through Set, or controls through
// Click and Choose, and compare the records with what the dialogs show. Set and Click both pump
// messages, so the dialogs have handled a change before it is checked. A change made straight to
// an allowed list needs a later Set before the dialog is checked.
constexpr int32_t kSearch = 34, kMeasure = 35, kFunction1 = 26;
constexpr int32_t kStandardPcie = 0, kStandardSata = 2, kStandardFc = 4;
// A standard without control symbols (a recalled value no standard has).
constexpr int32_t kStandardUnknown = 9;

class SerialDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    std::vector<int32_t> offOn{0, 1};
    // The ids the tests lean on in this group: 0 is the decode standard, 1 the advanced flag, 2
    // searching on or off, 3 the primitive, 4 the current search word, 11 trigger on search and 21
    // disparity errors.
    search_.AddChoice(0, {0, 1, 2, 3, 4, 5, kStandardUnknown},
                      {"PCI Express", "InfiniBand", "SATA", "SAS", "Fibre Channel", "User Defined",
                       "Unknown"});
    search_.AddChoice(1, offOn);
    search_.AddChoice(2, offOn);
    primitive_ = search_.AddChoice(3, {0, 1, 2}, {"None", "ALIGN", "SYNC"});
    search_.AddChoice(4, {0, 1, 2, 3});
    trigger_ = search_.AddChoice(11, offOn);
    search_.AddChoice(12, offOn);
    search_.AddChoice(13, {0}, {"None"});
    for (int32_t id = 14; id <= 19; ++id) search_.AddMomentary(id);
    search_.AddChoice(20, offOn);
    search_.AddChoice(21, offOn);
    // One on/off record per symbol, at 22 plus the symbol's number: symbol 0x10 has record 38.
    for (int32_t v = 0; v < CSerialSearchPage::kSymbols; ++v) search_.AddChoice(22 + v, offOn);
    search_.Install();
    // The value picks the grid layout as well as the text: 1 gives the Dx.y grid, while 0, 2 and 3
    // give the byte grid.
    measure_.AddChoice(141, {0, 1, 2, 3}, {"Hexadeicmal", "10 Bit", "Label", "Decimal"});
    // The values have gaps, so a value and its position differ: 4 is the third choice, at index 2.
    measure_.AddChoice(142, {0, 3, 4}, {"Hexadeicmal", "Decimal", "Binary"});
    measure_.AddChoice(146, {0, 1, 2, 3}, {"Channel 1", "Channel 2", "Channel 3", "Channel 4"});
    measure_.Install();
    function_.AddChoice(1, {0, 1, 2, 3}, {"Channel 1", "Channel 2", "Channel 3", "Channel 4"});
    function_.Install();
    g_8b10bTable.BuildDataCodes();
    // Each test starts from PCI Express, whatever standard an earlier test installed.
    InstallDecodeStandard(kStandardPcie);
  }
  static int32_t V(int32_t group, int32_t id) { return TestGroup::ValueOf(FindControl(group, id)); }
  // Writes the record as the user interface would, then pumps so that open dialogs have reacted
  // before the caller looks at them.
  static void Set(int32_t group, int32_t id, int32_t value) {
    UiSetControlById(group, id, value);
    Pump();
  }
  static void Click(HWND w) {
    ui::SendMessage(w, BM_CLICK, 0, 0);
    Pump();
  }
  // The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
  // value. Callers therefore test the pointer themselves.
  CSerialSearchDlg* OpenSearch() {
    g_pDlgMgr->OpenDialog(kSerialSearchDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CSerialSearchDlg*>(g_pDlgMgr->GetDialog(kSerialSearchDialogId));
    EXPECT_TRUE(dlg && dlg->IsOpen());
    return dlg;
  }
  CSerialSearchPage* Page(CSerialSearchDlg* dlg, int32_t index) {
    return dynamic_cast<CSerialSearchPage*>(dlg->Sheet()->GetPage(index));
  }

  // Declared ahead of the groups, so it is built before them and destroyed after them.
  vantor::testing::TempRoot root_;
  TestGroup search_{kSearch}, measure_{kMeasure}, function_{kFunction1};
  // Kept from SetUp for the tests that narrow the allowed choices of these two records.
  sControl* primitive_ = nullptr;
  sControl* trigger_ = nullptr;
};

TEST_F(SerialDialogs, TheDecodeWordFormatRadioStoresItsValuesAndFollowsRemoteChanges) {
  g_pDlgMgr->OpenDialog(kSerialDecodeSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
  auto* dlg = dynamic_cast<CSerialDecodeSetupDlg*>(g_pDlgMgr->GetDialog(kSerialDecodeSetupDialogId));
  ASSERT_TRUE(dlg && dlg->IsOpen());
  struct Case {
    int32_t item;
    const char* text;
    int32_t stored;
  };
  // Hexadecimal comes last and leaves 0 stored, so the remote change to 4 that follows must move
  // the selection.
  for (const Case c : {Case{CSerialDecodeSetupDlg::kBinaryId, "Binary", 4},
                       Case{CSerialDecodeSetupDlg::kDecimalId, "Decimal", 3},
                       Case{CSerialDecodeSetupDlg::kFormatRadioId, "Hexadeicmal", 0}}) {
    HWND button = ui::GetDlgItem(dlg->Hwnd(), c.item);
    EXPECT_EQ(ui::GetWindowTextString(button), c.text);
    Click(button);
    EXPECT_EQ(V(kMeasure, 142), c.stored) << c.text;
  }
  // A remote session's change moves the selection once the dialog's thread handles it.
  auto remote = ui::testkit::RunOnHelper([] {
    sControlRequest r{};
    r.value.i = 4;
    SetControl(FindControl(kMeasure, 142), &r);
  });
  // Join comes before Pump: the helper has finished its SetControl by then, and its change is
  // there for this thread to handle.
  remote->Join();
  Pump();
  // The value 4 is third among 0, 3 and 4, which makes the selected index 2.
  EXPECT_EQ(dlg->FormatRadio().Selected(), 2);
}

TEST_F(SerialDialogs, TheDisplayClockSourceIsFunctionOnesFirstSource) {
  g_pDlgMgr->OpenDialog(kDisplayClockSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
  auto* dlg = dynamic_cast<CDisplayClockSetupDlg*>(g_pDlgMgr->GetDialog(kDisplayClockSetupDialogId));
  ASSERT_TRUE(dlg && dlg->IsOpen());
  EXPECT_EQ(dlg->Source().GetControlRecord(), FindControl(kFunction1, 1));
  // The binding is tried both ways: a choice in the dialog must reach the record, and the write of
  // 3 further down must reach the dialog.
  ASSERT_TRUE(dlg->Source().Choose(2));
  EXPECT_EQ(V(kFunction1, 1), 2);
  Set(kFunction1, 1, 3);
  EXPECT_EQ(dlg->Source().SelectedValue(), 3);
}

TEST_F(SerialDialogs, PagesShowOneRowPerControlSymbolAndTheButtonsFromTwo) {
  Set(kSearch, 2, 1);  // searching on: the rows are live
  struct Case {
    int32_t standard;
    int32_t rows;
  };
  // The cases surround the limit for the two buttons: none and one row hide them, two rows are the
  // first to show them, and twelve is a long list.
  for (const Case c : {Case{kStandardUnknown, 0}, Case{kStandardFc, 1}, Case{kStandardSata, 2},
                       Case{kStandardPcie, 12}}) {
    // The symbol table and record 0 are both switched before the dialog opens, so the names and
    // the chosen standard agree.
    InstallDecodeStandard(c.standard);
    Set(kSearch, 0, c.standard);
    CSerialSearchDlg* dlg = OpenSearch();
    ASSERT_NE(dlg, nullptr);
    for (int32_t p = 0; p < CSerialSearchPage::kPageCount; ++p) {
      CSerialSearchPage* page = Page(dlg, p);
      int32_t labels = 0, checks = 0;
      for (int32_t i = 0; i < CSerialSearchPage::kControlSymbols; ++i) {
        labels += page->ControlLabel(i).IsVisible();
        // Control symbols are numbered on from the 256 data bytes, so row i has its check box at
        // symbol 256 + i.
        checks += page->Symbol(256 + i).IsVisible();
        // Only rows in use are checked for name and greying; the two counts below show that the
        // remaining rows are hidden.
        if (i < c.rows) {
          EXPECT_EQ(page->ControlLabel(i).GetText(), g_8b10bTable.GetControlCodeName(i));
          EXPECT_TRUE(page->Symbol(256 + i).IsEnabled());
        }
      }
      EXPECT_EQ(labels, c.rows) << c.standard << " page " << p;
      EXPECT_EQ(checks, c.rows) << c.standard << " page " << p;
      for (int32_t id : {CSerialSearchPage::kCheckAllControlId, CSerialSearchPage::kUncheckAllControlId})
        EXPECT_EQ(page->Button(id).IsVisible(), c.rows >= 2) << c.standard << " page " << p;
    }
    // Closed before the next round, so that each standard is tried on a fresh opening.
    g_pDlgMgr->CloseDialog(kSerialSearchDialogId, IDOK);
  }
}

TEST_F(SerialDialogs, TheGridFollowsTheSymbolFormat) {
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  CSerialSearchPage* page = Page(dlg, 0);
  const CSerialSearchPage::sGridMetrics& m = page->Metrics();
  // With a pitch or gap of 0, different cells would have the same expected offset and a wrong
  // layout could pass.
  ASSERT_GT(m.columnPitch, 0);
  ASSERT_GT(m.rowPitch, 0);
  ASSERT_GT(m.columnGap, 0);
  ASSERT_GT(m.rowGap, 0);
  // Measures from the first cell, so the expected offsets hold wherever the grid stands on the
  // page.
  auto at = [&](int32_t v) {
    const RECT r = page->Symbol(v).GetRect();
    return std::pair<LONG, LONG>{r.left - m.firstCell.left, r.top - m.firstCell.top};
  };
  struct Case {
    int32_t format;
    int32_t symbol;
    LONG dx, dy;
  };
  // In the Dx.y grid the low five bits are x and the top three y. The row is x modulo 16, the
  // column is y, plus 8 when x is 16 or more. 0xBC has x = 28 and y = 5: row 12, column 13. In the
  // byte grid the high hex digit is the row and the low one the column. Both add a gap from row 8
  // and from column 8 on, but the byte grid uses rowGap for its columns too.
  const Case cases[] = {
      // Dx.y: 0xBC is D28.5, right half, column 5, row 12.
      {1, 0xBC, 13 * m.columnPitch + m.columnGap, 12 * m.rowPitch + m.rowGap},
      {1, 0x00, 0, 0},
      {1, 0xFF, 15 * m.columnPitch + m.columnGap, 15 * m.rowPitch + m.rowGap},
      {1, 0x25, 1 * m.columnPitch, 5 * m.rowPitch},  // D5.1
      // Bytes: 0xBC is row 11, column 12.
      {0, 0xBC, 12 * m.columnPitch + m.rowGap, 11 * m.rowPitch + m.rowGap},
      {0, 0x00, 0, 0},
      {0, 0xFF, 15 * m.columnPitch + m.rowGap, 15 * m.rowPitch + m.rowGap},
      {3, 0x25, 5 * m.columnPitch, 2 * m.rowPitch},
  };
  for (const Case& c : cases) {
    // The format changes while the dialog is open, so each case also tests that the grid is laid
    // out again.
    Set(kMeasure, 141, c.format);
    EXPECT_EQ(at(c.symbol), (std::pair<LONG, LONG>{c.dx, c.dy}))
        << "format " << c.format << " symbol " << c.symbol;
  }
  // The headers and row labels change with the layout, on every page.
  Set(kMeasure, 141, 1);
  for (int32_t p = 0; p < CSerialSearchPage::kPageCount; ++p) {
    CSerialSearchPage* pg = Page(dlg, p);
    // In the Dx.y grid the columns count 0 to 7 twice, so the ninth header reads 0 again.
    EXPECT_EQ(pg->ColumnLabel(8).GetText(), "0");
    EXPECT_EQ(pg->LeftRowLabel(10).GetText(), "D10.");
    EXPECT_TRUE(pg->RightRowLabel(3).IsVisible());
  }
  // Column 9 lies beyond the middle gap, so its header moves when the gap changes width.
  const LONG dxyHeader = page->ColumnLabel(9).GetRect().left;
  Set(kMeasure, 141, 2);
  EXPECT_EQ(page->ColumnLabel(8).GetText(), "8");
  // Row 10 holds the bytes 0xA0 to 0xAF, hence the hex digit A. The byte grid numbers its rows on
  // the left only.
  EXPECT_EQ(page->LeftRowLabel(10).GetText(), "A_ ");
  EXPECT_FALSE(page->RightRowLabel(3).IsVisible());
  EXPECT_EQ(page->ColumnLabel(9).GetRect().left, dxyHeader - (m.columnGap - m.rowGap));
  // Going back must restore the exact position; a shift added at each change would show up here.
  Set(kMeasure, 141, 1);
  EXPECT_EQ(page->ColumnLabel(9).GetRect().left, dxyHeader);
  EXPECT_TRUE(page->RightRowLabel(3).IsVisible());

  // A change of a page's own record refreshes the caption only: the grid stays as it is.
  page->Symbol(0x10).MoveTo(1, 1);
  // Record 38 belongs to symbol 0x10. Its box was just moved out of place, and a left edge still
  // at 1 shows that no new layout was made.
  Set(kSearch, 22 + 0x10, 1);
  EXPECT_TRUE(page->Symbol(0x10).IsChecked());
  EXPECT_EQ(page->Symbol(0x10).GetRect().left, 1);
  // A change of format does lay out the grid again: 0x10 returns to row 1, column 0.
  Set(kMeasure, 141, 0);
  EXPECT_EQ(at(0x10), (std::pair<LONG, LONG>{0, m.rowPitch}));
}

TEST_F(SerialDialogs, WithSearchingOffEveryPageControlIsGreyed) {
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  // Hidden controls are passed over, as the rows and labels a standard or layout does not use say
  // nothing about greying.
  auto pageStates = [&](bool enabled) {
    for (int32_t p = 0; p < CSerialSearchPage::kPageCount; ++p)
      for (const sDlgCtrlEntry& row : Page(dlg, p)->ControlTable())
        if (row.control->IsVisible())
          EXPECT_EQ(row.control->IsEnabled(), enabled) << "page " << p << " item " << row.id;
  };
  pageStates(false);
  for (CScopeCtrl* c : {static_cast<CScopeCtrl*>(&dlg->TriggerOnSearch()),
                        static_cast<CScopeCtrl*>(&dlg->Source()),
                        static_cast<CScopeCtrl*>(&dlg->FollowLabel()),
                        static_cast<CScopeCtrl*>(&dlg->AdvancedButton())})
    EXPECT_FALSE(c->IsEnabled()) << c->Id();

  Set(kSearch, 2, 1);
  pageStates(true);
  EXPECT_TRUE(dlg->Source().IsEnabled());
  EXPECT_TRUE(dlg->AdvancedButton().IsEnabled());
  EXPECT_TRUE(dlg->TriggerOnSearch().IsEnabled());
  // Trigger on search stays greyed while its on choice is not allowed.
  TestGroup::AllowedOf(trigger_)->Remove(1);
  // The choice was removed from the allowed list behind the dialog's back. Turning searching off
  // and on makes the dialog work out its greying again.
  Set(kSearch, 2, 0);
  Set(kSearch, 2, 1);
  EXPECT_FALSE(dlg->TriggerOnSearch().IsEnabled());
  // Stop on trigger is greyed together with trigger on search.
  EXPECT_FALSE(dlg->StopOnTrigger().IsEnabled());
  // With disparity errors set the pages stay greyed, the dialog's own controls live.
  Set(kSearch, 21, 1);
  pageStates(false);
  EXPECT_TRUE(dlg->Source().IsEnabled());
}

TEST_F(SerialDialogs, DisparityErrorsAndClearAllNeverShow) {
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  // The changes below build on each other: disparity errors stay on while searching, size and
  // standard change, and the text names the step that failed.
  auto hidden = [&](const char* when) {
    EXPECT_FALSE(dlg->DisparityErrors().IsVisible()) << when;
    EXPECT_FALSE(dlg->ClearAll().IsVisible()) << when;
  };
  hidden("opened");
  Set(kSearch, 21, 1);
  hidden("disparity errors on");
  Set(kSearch, 2, 1);
  hidden("searching on");
  Click(dlg->AdvancedButton().Hwnd());
  hidden("advanced");
  Set(kSearch, 0, kStandardSata);
  hidden("standard changed");
  Click(dlg->AdvancedButton().Hwnd());
  hidden("compact");
}

TEST_F(SerialDialogs, ThePrimitiveOrTheControlSymbolPairShows) {
  Set(kSearch, 2, 1);
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  // More than one primitive: the primitive pair in both sizes.
  EXPECT_TRUE(dlg->Primitive().IsVisible());
  EXPECT_FALSE(dlg->ControlSymbol().IsVisible());
  Click(dlg->AdvancedButton().Hwnd());
  EXPECT_TRUE(dlg->Primitive().IsVisible());
  Click(dlg->AdvancedButton().Hwnd());
  // One primitive ("None"): the control-symbol pair, in the compact size only.
  TestGroup::AllowedOf(primitive_)->Remove(1).Remove(2);
  // Only "None" is left in the primitive's allowed list. Writing the standard makes the dialog
  // choose again which pair to show.
  Set(kSearch, 0, kStandardSata);
  EXPECT_FALSE(dlg->Primitive().IsVisible());
  EXPECT_FALSE(dlg->PrimitiveLabel().IsVisible());
  EXPECT_TRUE(dlg->ControlSymbol().IsVisible());
  // The label is live as well as visible because searching was turned on at the start.
  EXPECT_TRUE(dlg->ControlSymbolLabel().IsEnabled());
  Click(dlg->AdvancedButton().Hwnd());
  EXPECT_FALSE(dlg->ControlSymbol().IsVisible());
  EXPECT_FALSE(dlg->ControlSymbolLabel().IsVisible());
}

TEST_F(SerialDialogs, TheAdvancedButtonTogglesTheHeightAndKeepsTheWidth) {
  Set(kSearch, 2, 1);
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  auto size = [&] {
    const RECT r = dlg->GetDialogRect();
    return std::pair<LONG, LONG>{r.right - r.left, r.bottom - r.top};
  };
  const auto compact = size();
  // The compact dialog ends 5 pixels above "Immediately Followed By...".
  RECT label{};
  ui::GetWindowRect(dlg->FollowLabel().Hwnd(), &label);
  // The compact size cuts the dialog off just above this label, so the label and what lies below
  // it are out of view.
  EXPECT_EQ(dlg->GetDialogRect().bottom, label.top - 5);
  // The arrows tell what a click will do: ">>" while compact, "<<" while advanced.
  EXPECT_EQ(dlg->AdvancedButton().GetText(), "Advanced >>");

  Click(dlg->AdvancedButton().Hwnd());
  EXPECT_EQ(V(kSearch, 1), 1);
  const auto advanced = size();
  EXPECT_EQ(advanced.first, compact.first);
  EXPECT_GT(advanced.second, compact.second);
  EXPECT_EQ(dlg->AdvancedButton().GetText(), "Advanced <<");

  Click(dlg->AdvancedButton().Hwnd());
  EXPECT_EQ(V(kSearch, 1), 0);
  // Both sides must match the first measurement exactly, so nothing may be gained or lost over a
  // full round.
  EXPECT_EQ(size(), compact);
  EXPECT_EQ(dlg->AdvancedButton().GetText(), "Advanced >>");

  // The size follows the flag whoever sets it, and survives closing and reopening.
  Set(kSearch, 1, 1);
  // The flag is written without the button here, so the dialog has to resize from the record
  // alone.
  EXPECT_EQ(size(), advanced);
  g_pDlgMgr->CloseDialog(kSerialSearchDialogId, IDOK);
  dlg = OpenSearch();
  // The flag is still 1, and the new opening takes its size from it.
  EXPECT_EQ(size(), advanced);
}

TEST_F(SerialDialogs, TabsCarryTheWordCaptionsAndTheLabelFollowsTheSecondTab) {
  Set(kSearch, 2, 1);
  Set(kSearch, 1, 1);
  CSerialSearchDlg* dlg = OpenSearch();
  ASSERT_NE(dlg, nullptr);
  // Noted before the format changes, to show later that the label follows the tab sideways but
  // keeps its height.
  const LONG labelTop = dlg->FollowLabel().GetRect().top;
  Set(kMeasure, 141, 3);
  EXPECT_EQ(Page(dlg, 0)->TabCaption(), "Find " + DescribeSearchWord(0));
  EXPECT_EQ(Page(dlg, 2)->TabCaption(), "Then " + DescribeSearchWord(2));
  RECT tab{};
  ASSERT_TRUE(Page(dlg, 1)->GetTabRect(&tab));
  POINT corner{tab.left, tab.top};
  // The tab's corner has to be in the dialog's client coordinates before it can be compared with
  // the label's rectangle.
  ui::ScreenToClient(dlg->Hwnd(), &corner);
  const RECT label = dlg->FollowLabel().GetRect();
  EXPECT_EQ(label.left, corner.x + ui::DialogUnitsToPixelsX(4));  // its own left margin
  EXPECT_EQ(label.top, labelTop);
  // Each page made current sets the current search word.
  dlg->Sheet()->ActivatePage(2);
  EXPECT_EQ(V(kSearch, 4), 2);
  Set(kSearch, 4, 1);
  // The link also works the other way: with the word set to 1 in the record, updating the sheet
  // brings page 1 to the front.
  dlg->Sheet()->UpdateControls();
  EXPECT_EQ(dlg->Sheet()->ActivePageIndex(), 1);
}

}  // namespace
}  // namespace dialog_test
