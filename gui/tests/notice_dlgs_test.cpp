// The credits dialog and the new-hardware and new-software notices: their texts and captions.
#include "gui/notice_dlgs.h"

#include <gtest/gtest.h>

#include <string>

#include "core/instrument_info.h"
#include "gui/dlg_mgr.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace dialog_test {
namespace notice_dlgs_test {

// Opens the notices and the credits in the dialog manager and compares the text of their windows.
// The software version and the date of the last check are global strings that the tests set before
// opening the notices that quote them. TearDown therefore closes all three dialogs, whichever the
// test used, and then empties both strings before the base class finishes.
class NoticeDialogs : public DialogTest {
 protected:
  void TearDown() override {
    for (int32_t id : {kCreditsDialogId, kNewHardwareDialogId, kNewSoftwareDialogId})
      if (g_pDlgMgr) g_pDlgMgr->CloseDialog(id, IDOK);
    SetNewSoftwareVersion("");
    SetLastHardwareCheck("");
    DialogTest::TearDown();
  }
  HWND Open(int32_t id) {
    EXPECT_EQ(g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, 0, 0), 1);
    return g_pDlgMgr->GetDialog(id)->Hwnd();
  }
};

TEST_F(NoticeDialogs, TheNoticesNameTheNewVersionAndTheLastCheck) {
  SetNewSoftwareVersion("A.04.10");
  SetLastHardwareCheck("12 DEC 2026");
  // Modeless opening returns at once, so both notices can stand open together while their texts
  // are read.
  const HWND software = Open(kNewSoftwareDialogId);
  EXPECT_EQ(ui::GetDlgItemTextString(software, CNewSoftwareDlg::kTextId),
            std::string("Version A.04.10 software is available for your Lumetra. Currently you are "
                        "running version ") +
                GetSoftwareRevision() + ".");
  const HWND hardware = Open(kNewHardwareDialogId);
  EXPECT_EQ(ui::GetDlgItemTextString(hardware, CNewHardwareDlg::kTextId),
            "Since the last check on 12 DEC 2026, there is new hardware available for your Lumetra.");
  EXPECT_EQ(ui::GetWindowTextString(software), "New Software Available");
  EXPECT_EQ(ui::GetWindowTextString(hardware), "New Hardware Available");
}

TEST_F(NoticeDialogs, TheCreditsHaveFourColumnsAndNoButtons) {
  const HWND credits = Open(kCreditsDialogId);
  EXPECT_EQ(ui::GetWindowTextString(credits), "Lumetra Credits");
  EXPECT_EQ(ui::GetDlgItemTextString(credits, CCreditsDlg::kTitleId), "Velmar Lumetra Design Team");
  const char* headings[] = {"HARDWARE", "SOFTWARE", "MANUFACTURING", "SPECIAL THANKS"};
  // Each column is one string: heading, empty line, then the rest. Cutting at the first line break
  // gives the heading, and the two characters from there must both be line breaks. A column with
  // no break at all makes the second substr throw, which also fails the test.
  for (int32_t k = 0; k < CCreditsDlg::kColumns; ++k) {
    const std::string column = ui::GetDlgItemTextString(credits, CCreditsDlg::kFirstColumnId + k);
    EXPECT_EQ(column.substr(0, column.find('\n')), headings[k]);
    EXPECT_EQ(column.substr(column.find('\n'), 2), "\n\n");
  }
  // A null window for IDOK shows that the dialog has no such button.
  EXPECT_FALSE(ui::GetDlgItem(credits, IDOK));
}

}  // namespace notice_dlgs_test
}  // namespace dialog_test
