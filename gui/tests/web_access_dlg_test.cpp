// The "Web Control" dialog: the password as stars, the connection count text, the address with
// and without a network and from a host-name lookup's result.
#include "gui/web_access_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/alpha_pad.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/config.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "services/web_control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/preference_records.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace web_access_dlg_test {

// Opens the dialog through the global dialog manager and reads back the texts a user would see.
// SetUp registers the dialog if the manager has none, Open shows it modeless and pumps the waiting
// messages, and Text fetches one item's text by its id. The network setting and the stored
// password are put in place before Open, and a test that opens the dialog more than once closes it
// in between. The password-change test also answers the question box and the keypad by script and
// logs the setting's changes in order.
class WebAccess : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (!g_pDlgMgr->GetDialog(kWebAccessDialogId)) g_pDlgMgr->RegisterDialog(std::make_unique<CWebAccessDlg>());
  }
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kWebAccessDialogId, IDOK);
    // Runs after every test of the fixture, so a test that stops early with the network switched
    // off does not hand that state to the next one.
    plat::config::Set("system.network_present", "true");
    DialogTest::TearDown();
  }
  CWebAccessDlg* Open() {
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns a pointer.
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
  // The case without a password has to stay first, because each later case stores one and none
  // removes it again.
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
  // The expected texts are worked out on the running host, so the cases hold whatever name and
  // address it has.
  const std::string address = InstrumentAddressText(bytes, &host);
  const struct {
    // The high word carries the error and the low word the rest: 10050u << 16 has 10050 above and
    // 0 below, while 0x0000FFFF has no error.
    LPARAM result;
    std::string text;
  } cases[] = {
      {0x0000FFFF, "http://" + host},
      {static_cast<LPARAM>(10050u << 16), "Network not Available"},
      {static_cast<LPARAM>(10060u << 16), address == "[Not Available]" ? "http://0.0.0.0" : address},
  };
  for (const auto& c : cases) {
    // Overwrites what the opening or the previous case left, so the text compared below can only
    // come from this message.
    ui::SetDlgItemText(dlg->Hwnd(), CWebAccessDlg::kAddressId, "Unknown address");
    ui::SendMessage(dlg->Hwnd(), CWebAccessDlg::kHostLookupMessage, 0, c.result);
    EXPECT_EQ(Text(dlg, CWebAccessDlg::kAddressId), c.text) << std::hex << c.result;
  }
}

// The web control setting's changes, as its owner sees them.
class cWebControlLog final : public cPreferenceRecords {
 public:
  // The vector is borrowed and must outlive the installed records.
  explicit cWebControlLog(std::vector<int32_t>* values) : values_(values) {}
  void Changed(sControl* c, uint32_t) override {
    // Changes of other preferences are passed over, so the list holds web access values alone, in
    // the order they were made.
    if (c->id == kPrefWebAccess) values_->push_back(GetOneOfNValue(c));
  }

 private:
  std::vector<int32_t>* values_;
};

// A password change: without users nothing is asked and web control is left alone; with users
// the question comes first, Cancel changes nothing, OK turns web control off for the keypad and
// back on after it; the keypad takes eight characters at most.
TEST_F(WebAccess, ThePasswordChangeAsksWhileUsersAreConnected) {
  settings_test::StartDatabase();
  std::vector<int32_t> webControl;
  InstallPreferenceRecords(std::make_unique<cWebControlLog>(&webControl));
  if (sControl* access = FindControl(kGroupPreferences, kPrefWebAccess)) access->value->oneofn.allowed = nullptr;
  // The answer is what the box would return if it came up; with asked false it goes unused. The
  // cases build on each other: the cancelled "second" expects "first", stored by the case before
  // it.
  struct Case {
    int32_t users;
    int answer;
    const char* typed;
    bool asked;
    const char* stored;
    std::vector<int32_t> webControl;
  };
  const Case cases[] = {
      {0, IDOK, "first", false, "first", {}},
      {2, IDCANCEL, "second", true, "first", {}},
      {2, IDOK, "third", true, "third", {0, 1}},
      {0, IDOK, "123456789", false, "12345678", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SetControlValueById(kGroupPreferences, kPrefWebAccess, 1, kReqSkipNotify);
    SetControlValueById(kGroupPreferences, kPrefWebUsers, c.users, kReqSkipNotify);
    // Drops whatever the two settings above may have logged, leaving only the changes the click
    // makes.
    webControl.clear();
    ui::testkit::BoxScript boxes;
    boxes.Answer(c.answer);
    bool keypadShown = false;
    // Stands in for the user at the keypad. It captures locals of this pass by reference, so it is
    // taken out again before they go out of scope.
    ui::SetDialogResponder([&c, &keypadShown](HWND pad) {
      keypadShown = true;
      ui::SetDlgItemText(pad, kAlphaPadEntryId, c.typed);
      ui::SendMessage(ui::GetDlgItem(pad, IDOK), BM_CLICK, 0, 0);
    });
    CWebAccessDlg* dlg = Open();
    ASSERT_TRUE(dlg);
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), CWebAccessDlg::kPasswordId), BM_CLICK, 0, 0);
    Pump();
    ui::SetDialogResponder(nullptr);
    EXPECT_EQ(boxes.Shown().size(), c.asked ? 1u : 0u);
    // Only Cancel in the question keeps the keypad away; without users the answer is IDOK too, and
    // the keypad opens directly.
    EXPECT_EQ(keypadShown, c.answer == IDOK);
    std::string stored = c.stored;
    EXPECT_TRUE(CheckWebControlPassword(stored));
    EXPECT_EQ(GetWebControlPasswordLength(), static_cast<int32_t>(std::string(c.stored).size()));
    // For "third" the list is 0 then 1, so the order is checked as well as the final value; the
    // other cases expect no change at all.
    EXPECT_EQ(webControl, c.webControl);
    EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefWebAccess), 1);
    EXPECT_EQ(GetControlInt(kGroupPreferences, kPrefWebUsers), c.users);
    g_pDlgMgr->CloseDialog(kWebAccessDialogId, IDOK);
  }
  // The log points at the local webControl, so it is removed while that vector still exists.
  InstallPreferenceRecords(nullptr);
}

}  // namespace web_access_dlg_test
}  // namespace dialog_test
