// The "GPIB Setup" dialog's LAN address text and its way to "Debug"; the I2C debug dialog's
// buffer in its three formats, held to the buffer whatever is typed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/debug_dlg.h"
#include "gui/i2c_debug_dlg.h"
#include "gui/kvib_setup_dlg.h"
#include "gui/scope_ctrl.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace kvib_i2c_dlg_test {

// Checks the LAN address text and the I2C buffer by themselves, then the two dialogs that show
// them. The buffer table runs on one buffer, so its rows depend on their order. The dialog tests
// open through the manager, send button clicks to the dialog, pump the messages and read the
// window texts back.
TEST(KvibAddressText, ShowsTheAddressOrWhyThereIsNone) {
  const uint8_t address[4] = {10, 1, 2, 3};
  struct Case {
    int32_t error;
    // Null stands for no address. An error takes precedence over the bytes: 10050 gives the same
    // text with and without an address.
    const uint8_t* bytes;
    const char* text;
  } cases[] = {
      {0, address, "lan[10.1.2.3]:kvib7,7"},
      {0, nullptr, "[Not Available]"},
      {10050, nullptr, "Network not Available"},
      {10050, address, "Network not Available"},
  };
  for (const Case& c : cases) EXPECT_EQ(KvibAddressText(c.error, c.bytes), c.text) << c.text;
}

TEST(I2cDebugBuffer, ReadsAndWritesInEachFormat) {
  struct Case {
    int32_t writeFormat;
    const char* written;
    // A refused write has to leave the buffer as the row before left it: "0x1G" and the nine-digit
    // text both still read back as "a5".
    bool accepted;
    // The count is in bytes: "12345678" read with 2 gives "1234". Hex stops at 4 bytes and ASCII
    // at the end of the text, and a negative count gives an empty text. The float format ignores
    // the count, as the rows with 0 show, and an unknown format such as 7 reads as empty.
    int32_t readFormat, count;
    const char* shown;
  } cases[] = {
      {cI2cDebugBuffer::kHex, "12345678", true, cI2cDebugBuffer::kHex, 4, "12345678"},
      {cI2cDebugBuffer::kHex, "12345678", true, cI2cDebugBuffer::kHex, 2, "1234"},  // big-endian
      {cI2cDebugBuffer::kHex, "12345678", true, cI2cDebugBuffer::kHex, 9, "12345678"},  // 4 at most
      {cI2cDebugBuffer::kHex, "A5", true, cI2cDebugBuffer::kHex, 1, "a5"},
      {cI2cDebugBuffer::kHex, "0x1G", false, cI2cDebugBuffer::kHex, 1, "a5"},
      {cI2cDebugBuffer::kHex, "123456789", false, cI2cDebugBuffer::kHex, 1, "a5"},
      {cI2cDebugBuffer::kFloat, "1.5", true, cI2cDebugBuffer::kHex, 4, "3fc00000"},
      {cI2cDebugBuffer::kFloat, "1.5", true, cI2cDebugBuffer::kFloat, 0, "1.5"},
      {cI2cDebugBuffer::kFloat, "1.5x", false, cI2cDebugBuffer::kFloat, 0, "1.5"},
      {cI2cDebugBuffer::kFloat, "1e99", false, cI2cDebugBuffer::kFloat, 0, "1.5"},
      {cI2cDebugBuffer::kAscii, "PROBE", true, cI2cDebugBuffer::kAscii, 3, "PRO"},
      {cI2cDebugBuffer::kAscii, "PROBE", true, cI2cDebugBuffer::kAscii, 99, "PROBE"},
      {cI2cDebugBuffer::kAscii, "PROBE", true, cI2cDebugBuffer::kAscii, -4, ""},
      {cI2cDebugBuffer::kAscii, "PROBE", true, 7, 4, ""},
  };
  // One buffer serves all rows, so that a refused write can be checked against the content before
  // it. Keep the order of the rows when adding to them.
  cI2cDebugBuffer buffer;
  for (const Case& c : cases) {
    EXPECT_EQ(buffer.Write(c.writeFormat, c.written), c.accepted) << c.written;
    EXPECT_EQ(buffer.Read(c.readFormat, c.count), c.shown) << c.written << " " << c.count;
  }
}

TEST(I2cDebugBuffer, TextLongerThanTheBufferIsCutAndTerminated) {
  cI2cDebugBuffer buffer;
  const std::string typed(100, 'x');
  ASSERT_TRUE(buffer.Write(cI2cDebugBuffer::kAscii, typed));
  // The count of 1000 is past the buffer, so the length that comes back is set by the terminating
  // zero in the last byte.
  const std::string shown = buffer.Read(cI2cDebugBuffer::kAscii, 1000);
  EXPECT_EQ(shown, std::string(cI2cDebugBuffer::kBytes - 1, 'x'));
  EXPECT_EQ(buffer.Bytes()[cI2cDebugBuffer::kBytes - 1], 0);
}

class KvibI2cDialogs : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  void TearDown() override {
    // Debug is closed as well, since the setup dialog's test opens it from there. The manager is
    // checked for each id because it may not exist if the set-up failed.
    for (int32_t id : {CKVIBDlg::kDialogId, CI2CDbDlg::kDialogId, kDebugDialogId})
      if (g_pDlgMgr) g_pDlgMgr->CloseDialog(id, IDCANCEL);
    Pump();
    DialogTest::TearDown();
  }
  // Gives null when the id holds another dialog class or the dialog did not open.
  template <typename Dlg>
  Dlg* Open(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(id));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  // Sends the dialog the message a button sends its parent: the id and BN_CLICKED in wParam, the
  // button's handle in lParam. No mouse input is needed, and the pump handles what the click
  // posted.
  static void Click(HWND dialog, int32_t id) {
    ui::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    HwndToLParam(ui::GetDlgItem(dialog, id)));
    Pump();
  }
};

TEST_F(KvibI2cDialogs, GpibSetupBindsTheAddressShowsTheLanTextAndOpensDebug) {
  auto* dlg = Open<CKVIBDlg>(CKVIBDlg::kDialogId);
  ASSERT_NE(dlg, nullptr);
  constexpr int32_t kUtilityGroup = 37, kGpibAddress = 0;
  ASSERT_NE(dlg->Item(CKVIBDlg::kGpibAddressId), nullptr);
  // The pointers are compared, so the field has to be bound to the database's own record and not
  // to one with equal content.
  EXPECT_EQ(dlg->Item(CKVIBDlg::kGpibAddressId)->GetControlRecord(),
            FindControl(kUtilityGroup, kGpibAddress));
  const std::string lan = ui::GetWindowTextString(ui::GetDlgItem(dlg->Hwnd(), CKVIBDlg::kLanAddressId));
  // The text depends on the network of the machine that runs the test, so each of the three forms
  // is accepted. rfind with position 0 tests for a prefix.
  EXPECT_TRUE(lan == "[Not Available]" || lan == "Network not Available" ||
              (lan.rfind("lan[", 0) == 0 && lan.find("]:kvib7,7") != std::string::npos))
      << lan;
  Click(dlg->Hwnd(), CKVIBDlg::kDebugId);
  EXPECT_NE(g_pDlgMgr->GetOpenDialog(kDebugDialogId), nullptr);
}

TEST_F(KvibI2cDialogs, I2cWriteThenReadShowsTheBufferInTheChosenFormat) {
  auto* dlg = Open<CI2CDbDlg>(CI2CDbDlg::kDialogId);
  ASSERT_NE(dlg, nullptr);
  const HWND h = dlg->Hwnd();
  ui::SetWindowText(ui::GetDlgItem(h, CI2CDbDlg::kDataId), "BEEF");
  Click(h, CI2CDbDlg::kWriteId);
  // The field is emptied between write and read, so "beef" can come only from the buffer. The
  // lower case also tells it from the typed text.
  ui::SetWindowText(ui::GetDlgItem(h, CI2CDbDlg::kDataId), "");
  ui::SetWindowText(ui::GetDlgItem(h, CI2CDbDlg::kCountId), "2");
  Click(h, CI2CDbDlg::kReadId);
  EXPECT_EQ(ui::GetWindowTextString(ui::GetDlgItem(h, CI2CDbDlg::kDataId)), "beef");
  // A count far past the buffer reads the buffer, no more.
  Click(h, CI2CDbDlg::kAsciiId);
  EXPECT_EQ(dlg->Format(), cI2cDebugBuffer::kAscii);
  // This number does not fit in 32 bits, so the conversion of the typed count is covered along
  // with the limit on it.
  ui::SetWindowText(ui::GetDlgItem(h, CI2CDbDlg::kCountId), "99999999999");
  Click(h, CI2CDbDlg::kReadId);
  EXPECT_EQ(ui::GetWindowTextString(ui::GetDlgItem(h, CI2CDbDlg::kDataId)), "\xBE\xEF");
  // The channel buttons have consecutive ids and channels count from 0, so the first id plus 2
  // selects channel 2.
  Click(h, CI2CDbDlg::kChannel1Id + 2);
  EXPECT_EQ(dlg->Channel(), 2);
  Click(h, CI2CDbDlg::kResetProbeId);
  // Neither the change of channel nor the probe reset may disturb the two bytes written earlier.
  EXPECT_EQ(std::memcmp(dlg->Buffer().Bytes(), "\xBE\xEF", 2), 0);
}

}  // namespace kvib_i2c_dlg_test
}  // namespace dialog_test
