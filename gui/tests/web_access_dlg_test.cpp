// The "Web Control" dialog: the password as stars, the connection count text, the address with
// and without a network and from a host-name lookup's result.
#include "gui/web_access_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/tests/dialog_test_kit.h"
#include "platform/os/config.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "services/web_control.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace web_access_dlg_test {

class WebAccess : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (!g_pDlgMgr->GetDialog(kWebAccessDialogId)) g_pDlgMgr->RegisterDialog(std::make_unique<CWebAccessDlg>());
  }
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kWebAccessDialogId, IDOK);
    plat::config::Set("system.network_present", "true");
    DialogTest::TearDown();
  }
  CWebAccessDlg* Open() {
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kWebAccessDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    Pump();
    return dynamic_cast<CWebAccessDlg*>(g_pDlgMgr->GetDialog(kWebAccessDialogId));
  }
  static std::string Text(const CWebAccessDlg* dlg, int32_t id) {
    return ui::GetWindowTextString(ui::GetDlgItem(dlg->Hwnd(), id));
  }
  vantor::testing::TempRoot root_;
};

TEST_F(WebAccess, ThePasswordShowsOneStarPerStoredCharacter) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{nullptr, ""}, {"abc", "***"}, {"12345678", "********"}};
  for (const auto& c : cases) {
    if (c.stored) {
      std::string clear = c.stored;
      ASSERT_TRUE(StoreWebControlPassword(clear));
    }
    CWebAccessDlg* dlg = Open();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(Text(dlg, CWebAccessDlg::kPasswordId), c.shown) << (c.stored ? c.stored : "none");
    // The clear text is nowhere on the dialog.
    if (c.stored) EXPECT_EQ(Text(dlg, CWebAccessDlg::kPasswordId).find(c.stored), std::string::npos);
    g_pDlgMgr->CloseDialog(kWebAccessDialogId, IDOK);
  }
}

TEST_F(WebAccess, TheAddressAndTheConnectionCount) {
  plat::config::Set("system.network_present", "false");
  CWebAccessDlg* dlg = Open();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(Text(dlg, CWebAccessDlg::kAddressId), "[Not Available]");
  dlg->ShowConnectionCount(3);
  EXPECT_EQ(Text(dlg, CWebAccessDlg::kConnectionsId), "Number of Web Connections:  3");
  g_pDlgMgr->CloseDialog(kWebAccessDialogId, IDOK);
  plat::config::Set("system.network_present", "true");
  dlg = Open();
  const std::string address = Text(dlg, CWebAccessDlg::kAddressId);
  // With a network: the first address of this host, or no address when the host has none.
  EXPECT_TRUE(address.rfind("http://", 0) == 0 || address == "[Not Available]") << address;
}

TEST_F(WebAccess, AHostLookupResultSaysWhatWasFound) {
  CWebAccessDlg* dlg = Open();
  ASSERT_TRUE(dlg);
  std::string host;
  uint8_t bytes[4] = {};
  const std::string address = InstrumentAddressText(bytes, &host);
  const struct {
    LPARAM result;
    std::string text;
  } cases[] = {
      {0x0000FFFF, "http://" + host},
      {static_cast<LPARAM>(10050u << 16), "Network not Available"},
      {static_cast<LPARAM>(10060u << 16), address == "[Not Available]" ? "http://0.0.0.0" : address},
  };
  for (const auto& c : cases) {
    ui::SetDlgItemText(dlg->Hwnd(), CWebAccessDlg::kAddressId, "Unknown address");
    ui::SendMessage(dlg->Hwnd(), CWebAccessDlg::kHostLookupMessage, 0, c.result);
    EXPECT_EQ(Text(dlg, CWebAccessDlg::kAddressId), c.text) << std::hex << c.result;
  }
}

}  // namespace web_access_dlg_test
}  // namespace dialog_test
