// The e-mail dialogs over the utility group's records: the keypad entry of the texts with their
// histories, the Send button that waits for a complete set-up, and Send handing the mail to the
// view, whose timer delivers it.
#include "gui/email_dlgs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/system_action.h"
#include "core/user_messages.h"
#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/config.h"
#include "platform/os/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "services/email_service.h"
#include "services/gif_writer.h"
#include "services/smtp_connection.h"
#include "services/tests/mail_test_support.h"
#include "services/utility_group_owner.h"
#include "settings/control_db.h"
#include "settings/utility_controls.h"
#include "settings/utility_group.h"
#include "testing/temp_root.h"

namespace email_dlgs_test {

// The view's neighbours of a test: a small screen picture, and the From history of the open
// e-mail dialog refreshed as the application does.
class cTestMailNeighbours final : public cEmailNeighbours {
 public:
  // Tests switch the network on and off through the public flag, which starts as true.
  bool HasNetwork() override { return network; }
  bool SaveScreenImage(const std::string& path) override {
    // Four by two pixels at three bytes each make 24 bytes, all the same grey.
    const std::vector<uint8_t> px(4 * 2 * 3, 0x80);
    return WriteGifFile(path, 4, 2, px);
  }
  void FromChanged() override { RefreshEMailFromHistory(); }
  bool network = true;
};

// Reads a history straight from the registry, apart from what the dialog shows. Entries are values
// named "0", "1" and so on, and reading stops at the first number missing. A key that cannot be
// opened gives an empty list, the same as a history without entries.
std::vector<std::string> History(const char* key) {
  std::vector<std::string> texts;
  plat::reg::Key k;
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, key, KEY_READ, &k) != ERROR_SUCCESS)
    return texts;
  for (int i = 0;; ++i) {
    std::string t;
    if (k.GetString(std::to_string(i), &t) != ERROR_SUCCESS) break;
    texts.push_back(t);
  }
  return texts;
}

// Builds the control groups over test neighbours and answers the keypad by a responder. Answer
// must come before the click that opens the keypad, since the keypad is up and answered within
// that click. The tests then compare three places: the stored setting, the registry history and
// the text on the dialog.
class EMailDialogs : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitUserMessages();
    auto n = std::make_unique<cTestMailNeighbours>();
    // The raw pointer is taken before ownership moves to the installed neighbours; it is good only
    // while they stay installed.
    mail = n.get();
    InstallEmailNeighbours(std::move(n));
    // Both sets of neighbours are in place before the groups are built and reapplied, so anything
    // the records call meets them.
    InstallUtilityGroupNeighbours(MakeUtilityGroupOwner());
    InitControlDescriptors();
    BuildAllControlGroups();
    ReapplyGroup(kGroupUtilities, 1, 0);
  }
  void TearDown() override {
    // The responder holds a pointer to this fixture, so it is removed before the fixture goes
    // away.
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
    // The neighbours leave after the dialogs are down, in the reverse of the order they were
    // installed.
    InstallUtilityGroupNeighbours(nullptr);
    InstallEmailNeighbours(nullptr);
  }
  template <class Dlg>
  Dlg* Open(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, 0, 0);
    Pump();
    return dynamic_cast<Dlg*>(g_pDlgMgr->GetOpenDialog(id));
  }
  // The keypad's answer: `typed`, then the button; the prompt it showed is kept.
  void Answer(std::string typed, int button) {
    // Text and button are copied into the lambda because it runs after Answer has returned. It
    // stays installed for later dialogs until another answer replaces it.
    ui::SetDialogResponder([this, typed, button](HWND dlg) {
      prompt = ui::GetWindowTextString(dlg);
      // The entry is filled before the button is pressed, as the press ends the keypad.
      ui::SetDlgItemText(dlg, kAlphaPadEntryId, typed.c_str());
      ui::SendMessage(ui::GetDlgItem(dlg, button), BM_CLICK, 0, 0);
    });
  }
  static bool SendEnabled(CSendEMailDlg* d) { return d->StdButton(IDOK)->IsEnabled(); }

  vantor::testing::TempRoot root;
  cTestMailNeighbours* mail = nullptr;
  std::string prompt;
};

TEST_F(EMailDialogs, SendStaysDisabledUntilToServerAndANetworkArePresent) {
  auto* d = Open<CSendEMailDlg>(kSendEMailDialogId);
  ASSERT_NE(d, nullptr);
  // Each row but the last lacks one condition or more. The fourth has a server of blanks only,
  // which counts as none, and the fifth is complete except for the network.
  const struct {
    const char *to, *server;
    bool network, enabled;
  } cases[] = {{"", "", true, false},
               {"a@x", "", true, false},
               {"", "mail.example", true, false},
               {"a@x", "   ", true, false},
               {"a@x", "mail.example", false, false},
               {"a@x", "mail.example", true, true}};
  for (const auto& c : cases) {
    StoreUtilityText(kUtilMailTo, c.to);
    StoreUtilityText(kUtilMailServer, c.server);
    mail->network = c.network;
    // The values were changed behind the dialog's back, so it is told to refresh before the button
    // is read.
    d->Update(true);
    EXPECT_EQ(SendEnabled(d), c.enabled) << c.to << "|" << c.server << "|" << c.network;
  }
  // The argument of Update also picks the caption: true gives "Close" and false gives "Cancel".
  EXPECT_EQ(d->StdButton(IDCANCEL)->GetText(), "Close");
  d->Update(false);
  EXPECT_EQ(d->StdButton(IDCANCEL)->GetText(), "Cancel");
}

// The To and From histories are closed drop lists: each is its field alone and covers nothing
// below it.
TEST_F(EMailDialogs, TheHistoriesAreDrawnClosed) {
  auto* d = Open<CSendEMailDlg>(kSendEMailDialogId);
  ASSERT_NE(d, nullptr);
  // Both rectangles come from the same call and share one origin, so their edges can be compared
  // directly.
  auto rectOf = [d](int32_t id) {
    RECT r{};
    ui::GetWindowRect(ui::GetDlgItem(d->Hwnd(), id), &r);
    return r;
  };
  using Dlg = CSendEMailDlg;
  // Vertical positions grow downwards, so a bottom no greater than the next top means no overlap;
  // touching edges are allowed.
  EXPECT_LE(rectOf(Dlg::kToId).bottom, rectOf(Dlg::kFromId).top);
  EXPECT_LE(rectOf(Dlg::kFromId).bottom, rectOf(Dlg::kServerId).top);
}

TEST_F(EMailDialogs, ACancelledKeypadChangesNothing) {
  StoreUtilityText(kUtilMailTo, "a@x");
  auto* d = Open<CEMailSetupDlg>(kEMailSetupDialogId);
  ASSERT_NE(d, nullptr);
  // A new address is typed before Cancel, so a dialog that took the entry regardless would show
  // "b@y" below.
  Answer("b@y", IDCANCEL);
  d->OnControlClicked(&d->To());
  EXPECT_EQ(prompt, "Enter To e-mail address (199 characters max)");
  EXPECT_EQ(UtilityText(kUtilMailTo), "a@x");
  EXPECT_TRUE(History(kEmailToHistoryKey).empty());
  EXPECT_TRUE(d->To().Texts().empty());
}

TEST_F(EMailDialogs, AnEnteredToFillsFromAndBothHistoriesShowIt) {
  auto* d = Open<CSendEMailDlg>(kSendEMailDialogId);
  ASSERT_NE(d, nullptr);
  Answer("first@x.example", IDOK);
  // Only the To address is entered here; From takes the same text, and both drop lists are
  // refreshed at once.
  d->OnControlClicked(&d->To());
  EXPECT_EQ(UtilityText(kUtilMailTo), "first@x.example");
  EXPECT_EQ(UtilityText(kUtilMailFrom), "first@x.example");
  EXPECT_EQ(d->To().Texts(), std::vector<std::string>{"first@x.example"});
  EXPECT_EQ(d->From().Texts(), std::vector<std::string>{"first@x.example"});
  // A text the setting refuses goes nowhere.
  Answer("<evil@x>", IDOK);
  d->OnControlClicked(&d->To());
  EXPECT_EQ(UtilityText(kUtilMailTo), "first@x.example");
  // The refused text is missing from the history as well as from the setting, so the first address
  // is still its only entry.
  EXPECT_EQ(History(kEmailToHistoryKey), std::vector<std::string>{"first@x.example"});
  // The subject and the server take their own prompts and limits.
  Answer("Bench run", IDOK);
  d->OnControlClicked(&d->Subject());
  EXPECT_EQ(prompt, "Enter e-mail subject (255 characters max)");
  EXPECT_EQ(UtilityText(kUtilMailSubject), "Bench run");
  EXPECT_EQ(d->Subject().GetText(), "Bench run");
}

TEST_F(EMailDialogs, EachHistoryKeepsFiveEntries) {
  auto* d = Open<CEMailSetupDlg>(kEMailSetupDialogId);
  ASSERT_NE(d, nullptr);
  // Six addresses go in and five stay. The newest comes first, so "f@x" leads and the oldest,
  // "a@x", has dropped out.
  for (const char* a : {"a@x", "b@x", "c@x", "d@x", "e@x", "f@x"}) {
    Answer(a, IDOK);
    d->OnControlClicked(&d->From());
  }
  const std::vector<std::string> kept{"f@x", "e@x", "d@x", "c@x", "b@x"};
  EXPECT_EQ(History(kEmailFromHistoryKey), kept);
  EXPECT_EQ(d->From().Texts(), kept);
}

// The view of the test: its window hands every message to the view's handler.
CScopeView* g_view = nullptr;
// Only commands and timer messages go to the view; all others get the default handling, so g_view
// matters for those two alone.
LRESULT ViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND || msg == WM_TIMER) return CScopeView::Dispatch(g_view, h, msg, w, l);
  return ui::DefWindowProc(h, msg, w, l);
}

// Follows a mail from the Send button through the view's command and timer to a local mail sink.
TEST_F(EMailDialogs, SendPostsTheViewCommandWhoseTimerDeliversTheMail) {
  mail_test::MailSink sink(root.path());
  // A port of zero would mean the sink is not listening, and the mail could not arrive.
  ASSERT_NE(sink.port(), 0);
  plat::config::Set(kMailPortKey, std::to_string(sink.port()));
  // Receiver and server are set before the dialog opens, so Send is already enabled when it
  // appears.
  ASSERT_TRUE(EmailService().SetTo("a@x.example"));
  ASSERT_TRUE(EmailService().SetServer("127.0.0.1"));
  CScopeView view;
  g_view = &view;
  WNDCLASS wc{};
  wc.lpfnWndProc = ViewProc;
  wc.lpszClassName = "EMailTestView";
  ui::RegisterClass(wc);
  const HWND window = ui::CreateWindowEx(0, "EMailTestView", "", WS_POPUP, 0, 0, 10, 10, HWND(),
                                         nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  // Send posts its command to this window, so it must be registered before the button is pressed.
  SetSystemActionWindow(window);

  auto* d = Open<CSendEMailDlg>(kSendEMailDialogId);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(SendEnabled(d));
  ui::SendMessage(ui::GetDlgItem(d->Hwnd(), IDOK), BM_CLICK, 0, 0);
  // The pump delivers the posted command to ViewProc, which passes it to the view.
  Pump();
  EXPECT_FALSE(d->IsOpen());
  // The view armed its timer; its turn sends the mail.
  CScopeView::Dispatch(&view, window, WM_TIMER, CScopeView::kSendEmailTimer, 0);
  // The mail is waited for, because it reaches the sink through a connection and not as a direct
  // call.
  EXPECT_EQ(sink.WaitFor("MAIL "), "MAIL 1");
  // No subject was entered, so the default one is expected in the mail.
  EXPECT_EQ(sink.Summary(1).find("subject")->second, kDefaultEmailSubject);
  // The window is unregistered before it is destroyed, so no later action is posted to a dead
  // handle. g_view is cleared last, as destroying the window still sends it messages.
  SetSystemActionWindow(HWND());
  ui::DestroyWindow(window);
  g_view = nullptr;
}

}  // namespace
