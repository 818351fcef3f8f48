// "About Lumetra": the page's texts (disk space with its binary steps, memory, temperature,
// system, self-test state) and the serial number entered on the keypad.
#include "gui/about_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "core/instrument_info.h"
#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace about_dlg_test {

// The expected texts mix two scales: the count is divided by 1024 while it is above 1024, and the
// result is then written with decimal prefixes. 3000000000 takes three steps, to 2929687.5,
// 2861.02 and 2.794, hence GB; 1048576 stops at 1024 kB, which reads as 1.024 MB.
TEST(AboutTexts, ByteCountsTakeTheirBinaryStepsAsDecimalPrefixes) {
  struct Case {
    double bytes;
    const char* text;
  } cases[] = {
      {2097152, "2.000 MB"},     // 2048 KiB, then 2 MiB: two steps
      {1048576, "1.024 MB"},     // a quotient of exactly 1024 is not divided again
      {1000, "1.000 kB"},        // no step at all
      {3000000000.0, "2.794 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(about_text::DiskSpace(c.bytes), c.text) << c.bytes;
  // Memory takes no binary steps: 536870912 is divided by a million and shown with one decimal.
  EXPECT_EQ(about_text::Memory(536870912), "536.9 MB");
}

TEST(AboutTexts, SystemTemperatureAndSelfTestWords) {
  EXPECT_EQ(about_text::OperatingSystem(6), "Microsoft Windows\xED XP");
  EXPECT_EQ(about_text::OperatingSystem(5), "Microsoft Windows\xED 2000");
  EXPECT_EQ(about_text::OperatingSystem(7), "Microsoft Windows\xED Unknown");
  EXPECT_EQ(about_text::OperatingSystem(0), "Microsoft Windows\xED Unknown");
  // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
  // the escape. The fraction of 41.25 is dropped from the text.
  EXPECT_EQ(about_text::Temperature(41.25), "41 \x99" "C");
  // The index is the status code. Codes 4 and 6 share one text, so the repeated entry is needed to
  // keep the positions right.
  const char* words[] = {"Failed", "Passed", "Warning", "Canceled", "No SelfTest Data",
                         "Executing", "No SelfTest Data"};
  for (int32_t code = 0; code < 7; ++code)
    EXPECT_STREQ(about_text::SelfTestStatus(code), words[code]) << code;
}

class AboutDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Fixes the disk figures so that the texts do not depend on the machine. Free and total
    // differ, so showing the total by mistake would fail the test, and refusing other drives leads
    // to "No disk present".
    plat::vfs::testhooks::SetFreeSpace([](char drive, plat::vfs::FreeSpace& out) {
      if (drive != 'C' && drive != 'c') return false;  // no floppy disk
      out.freeToCaller = out.totalFree = 2097152;
      out.total = 4194304;
      return true;
    });
    plat::vfs::CreateDirectories("C:\\scope\\data");
    // Saved before any dialog opens, since the fields are filled on opening. If saving fails, the
    // test body is skipped but TearDown still runs.
    ASSERT_TRUE(g_InstrumentInfo.SaveSerialNumber("US12345678"));
  }
  // The dialog is closed while the hook and the base fixture are still in place. The hook is then
  // removed so that later tests do not see the made-up disk.
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kAboutDialogId, IDOK);
    plat::vfs::testhooks::SetFreeSpace(nullptr);
    DialogTest::TearDown();
  }
  // Reuses a dialog that is already open. EXPECT is used because the fatal ASSERT macros cannot
  // stand in a function that returns a value.
  CAboutDlg& Open() {
    if (!g_pDlgMgr->IsDialogOpen(kAboutDialogId))
      EXPECT_EQ(g_pDlgMgr->OpenDialog(kAboutDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    return *dynamic_cast<CAboutDlg*>(g_pDlgMgr->GetDialog(kAboutDialogId));
  }
  // As a fixture member it exists before SetUp and goes after TearDown, so the files written in
  // between stay within its lifetime.
  vantor::testing::TempRoot root_;
};

TEST_F(AboutDialog, EveryFieldIsFilledAsTheDialogOpens) {
  CAboutDlg& about = Open();
  EXPECT_EQ(about.FieldText(CAboutDlg::kSerialId), "US12345678");
  EXPECT_EQ(about.FieldText(CAboutDlg::kModelId), g_InstrumentInfo.GetModelName(false));
  EXPECT_EQ(about.FieldText(CAboutDlg::kSoftwareId), GetSoftwareRevision());
  EXPECT_EQ(about.FieldText(CAboutDlg::kFirmwareId).substr(0, 2), "0x");
  // "0x" and eight more characters; the digits themselves are left open.
  EXPECT_EQ(about.FieldText(CAboutDlg::kFirmwareId).size(), 10u);
  EXPECT_EQ(about.FieldText(CAboutDlg::kHardDiskId), "2.000 MB");
  EXPECT_EQ(about.FieldText(CAboutDlg::kFloppyId), "No disk present");
  EXPECT_EQ(about.FieldText(CAboutDlg::kCalStatusId), "Not Calibrated");
  // No self-test log in this process.
  EXPECT_EQ(about.FieldText(CAboutDlg::kSelfTestStatusId), "Not run");
  EXPECT_EQ(about.FieldText(CAboutDlg::kSelfTestDateId), "Invalid date/time");
  // Memory and clock vary from run to run, so these checks just require that the field no longer
  // holds its label text.
  EXPECT_NE(about.FieldText(CAboutDlg::kMemoryId), "Phys Memory");
  EXPECT_NE(about.FieldText(CAboutDlg::kDateTimeId), "Date Time");
  EXPECT_EQ(ui::GetWindowTextString(about.Hwnd()),
            IsReleaseRevision() ? "About Lumetra" : "About Lumetra (UNRELEASED SOFTWARE)");
}

TEST_F(AboutDialog, TheKeypadChangesTheSerialNumberUnlessCancelled) {
  CAboutDlg& about = Open();
  // Declared ahead of the script because its first step writes to them by reference when the
  // keypad appears.
  std::string caption, start;
  ui::testkit::DialogScript script;
  script.Then([&](HWND keypad) {
    caption = ui::GetWindowTextString(keypad);
    start = ui::GetDlgItemTextString(keypad, kAlphaPadEntryId);
    ui::SetDlgItemText(keypad, kAlphaPadEntryId, "MY98765432");
    ui::SendMessage(ui::GetDlgItem(keypad, IDOK), BM_CLICK, 0, 0);
  });
  // The answer to the second keypad. Both steps are queued before the first click, so each keypad
  // finds its answer waiting; this one types a number and then cancels.
  script.Then([&](HWND keypad) {
    ui::SetDlgItemText(keypad, kAlphaPadEntryId, "IGNORED");
    ui::SendMessage(ui::GetDlgItem(keypad, IDCANCEL), BM_CLICK, 0, 0);
  });
  const HWND button = ui::GetDlgItem(about.Hwnd(), CAboutDlg::kChangeSerialId);
  ui::SendMessage(button, BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(caption, "Enter new serial number (10 characters max)");
  // The keypad starts with the number currently stored.
  EXPECT_EQ(start, "US12345678");
  EXPECT_STREQ(g_InstrumentInfo.GetSerialNumber(), "MY98765432");
  EXPECT_EQ(about.FieldText(CAboutDlg::kSerialId), "MY98765432");
  ui::SendMessage(button, BM_CLICK, 0, 0);
  Pump();
  // "IGNORED" must reach neither the stored number nor the dialog's field.
  EXPECT_STREQ(g_InstrumentInfo.GetSerialNumber(), "MY98765432");
  EXPECT_EQ(about.FieldText(CAboutDlg::kSerialId), "MY98765432");
  // Kept in its file: read back as a fresh start would.
  g_InstrumentInfo.LoadSerialNumber();
  EXPECT_STREQ(g_InstrumentInfo.GetSerialNumber(), "MY98765432");
}

}  // namespace about_dlg_test
}  // namespace dialog_test
