/*
 * Tests the modal question dialog from asking to answer: ShowMessageBox takes text, caption and
 * button choices, shows a box, and returns 1 for OK or 2 for Cancel. Scripted answers let a test
 * ask on its own thread; a box left open needs a helper thread to ask, while the test thread reads
 * the dialog's view and then answers or closes the box. The dialog object and its installed
 * services are global state, so the fixture creates the object before a test and clears both after
 * it.
 */
#include "core/message_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/tests/headless_ui.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"

namespace {

using plat::clock::VirtualClock;
using headless::RunOnHelper;
using BoxScript = headless::BoxAnswers;

class MessageDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateMessageDlg(); }
  void TearDown() override {
    // An installed manager must not carry over into the next test, so the services are cleared
    // before the object is deleted.
    InstallMessageDlgServices(nullptr);
    DeleteMessageDlg();
  }
  // Shortens the call to the arguments the tests vary; the caption stays "Calibration" and owner,
  // mode, position and flags stay 0.
  static int32_t Ask(const char* text, bool showCancel = true, const char* ok = nullptr,
                     const char* cancel = nullptr, bool sayThanks = false) {
    return ShowMessageBox(0, text, "Calibration", showCancel, true, sayThanks, 0, 0, 0, ok,
                          cancel);
  }
};

TEST_F(MessageDialogTest, AnswerIsTheEndCodeOfTheButtonPressed) {
  BoxScript script;
  script.Answer(IDOK);
  script.Answer(IDCANCEL);
  EXPECT_EQ(Ask("Connect Aux Out to Channel 1"), 1);
  EXPECT_EQ(Ask("Connect Aux Out to Channel 2"), 2);
  // No script left: the default button, OK.
  EXPECT_EQ(Ask("Connect Aux Out to Channel 3"), 1);
  const auto shown = script.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Connect Aux Out to Channel 1");
  EXPECT_EQ(shown[0].caption, "Calibration");
  // The mask leaves just the button set; other bits such as MB_HELP share the same word and would
  // spoil a plain comparison.
  EXPECT_EQ(shown[0].type & MB_TYPEMASK, MB_OKCANCEL);
}

TEST_F(MessageDialogTest, NoDialogObjectAnswersCancel) {
  // TearDown deletes again, so DeleteMessageDlg has to accept that the object is already gone.
  DeleteMessageDlg();
  BoxScript script;
  script.Answer(IDOK);
  // The queued IDOK is not used: with no object the answer is 2 and no box is shown.
  EXPECT_EQ(Ask("anything"), 2);
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_EQ(CloseMessageBox(), 1);
}

TEST_F(MessageDialogTest, DefaultsAndTheTextBytesAsGiven) {
  BoxScript script;
  EXPECT_EQ(ShowMessageBox(0, nullptr, nullptr, false, false, false), 1);
  EXPECT_EQ(ShowMessageBox(0, "10 \xBFs \xCD", "Self Test ERROR", false, false, false), 1);
  const auto shown = script.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Instructions");
  EXPECT_EQ(shown[0].text, "");
  EXPECT_EQ(shown[1].text, "10 \xBFs \xCD");
  EXPECT_EQ(shown[1].caption, "Self Test ERROR");
}

TEST_F(MessageDialogTest, CustomCaptionsShowWhileUpAndReturnToOkAndCancel) {
  BoxScript script;
  script.LeaveOpen();
  int32_t result = 0;
  auto asker = RunOnHelper([&] { result = Ask("Shut down?", true, "Yes", "No"); });
  // The view is filled by the helper thread, so reading it before the box is reported as shown
  // would be a race.
  ASSERT_EQ(plat::WaitFor(script.ShownEvent(), INFINITE), WAIT_OBJECT_0);
  const sMessageDlgView up = g_pMessageDlg->View();
  EXPECT_TRUE(g_pMessageDlg->IsUp());
  EXPECT_EQ(up.okText, "Yes");
  EXPECT_EQ(up.cancelText, "No");
  EXPECT_TRUE(up.okShown);
  EXPECT_TRUE(up.cancelShown);
  EXPECT_EQ(up.text, "Shut down?");
  EXPECT_EQ(up.title, "Calibration");
  EXPECT_EQ(up.position, (POINT{210, 290}));
  EXPECT_FALSE(up.pictureShown);
  EXPECT_EQ(up.pictureBitmap, 290u);
  EXPECT_FALSE(up.helpShown);
  const auto boxes = ui::OpenMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  ui::AnswerMessageBox(boxes[0].box, IDOK);
  // Join comes first because result is a plain variable written by the helper.
  ASSERT_TRUE(asker->Join());
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(g_pMessageDlg->IsUp());
  EXPECT_EQ(g_pMessageDlg->OkCaption(), "OK");
  EXPECT_EQ(g_pMessageDlg->CancelCaption(), "Cancel");
  // Without captions the buttons read OK and Cancel.
  Ask("again");
  EXPECT_EQ(g_pMessageDlg->View().okText, "OK");
}

TEST_F(MessageDialogTest, WithoutCancelOnlyOkIsShownAndTheAnswerStillCounts) {
  BoxScript script;
  script.LeaveOpen();
  int32_t result = 0;
  auto asker = RunOnHelper([&] { result = Ask("Done.", false, nullptr, "Never"); });
  ASSERT_EQ(plat::WaitFor(script.ShownEvent(), INFINITE), WAIT_OBJECT_0);
  const sMessageDlgView up = g_pMessageDlg->View();
  EXPECT_TRUE(up.okShown);
  EXPECT_FALSE(up.cancelShown);
  EXPECT_EQ(up.cancelText, "Cancel");  // a hidden Cancel keeps the template's caption
  EXPECT_EQ(script.Shown()[0].type & MB_TYPEMASK, MB_OK);
  // Closed from its caption: the Cancel end code.
  ui::AnswerMessageBox(ui::OpenMessageBoxes()[0].box, IDCANCEL);
  ASSERT_TRUE(asker->Join());
  EXPECT_EQ(result, 2);
}

TEST_F(MessageDialogTest, SayThanksShowsThanksAndThePictureForOneSecond) {
  // The virtual clock has to exist before the helper starts, so that the one-second wait runs on
  // test time.
  VirtualClock vc;
  BoxScript script;
  script.Answer(IDOK);
  std::atomic<int32_t> result{0};
  auto asker = RunOnHelper(
      [&] { result = Ask("Press OK when connected", true, nullptr, nullptr, true); });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // the farewell's wait
  const sMessageDlgView bye = g_pMessageDlg->View();
  EXPECT_TRUE(g_pMessageDlg->IsUp());
  EXPECT_EQ(bye.text, "Thanks!");
  EXPECT_TRUE(bye.pictureShown);
  EXPECT_FALSE(bye.okShown);
  EXPECT_FALSE(bye.cancelShown);
  // One millisecond short of the limit the helper must still be blocked and the result still 0;
  // the next millisecond releases it with the answer 1.
  vc.Advance(kThanksMs - 1);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  EXPECT_EQ(result.load(), 0);
  vc.Advance(1);
  ASSERT_TRUE(asker->Join());
  EXPECT_EQ(result.load(), 1);
  EXPECT_FALSE(g_pMessageDlg->IsUp());
  // The next question without the farewell closes at once.
  EXPECT_EQ(Ask("no thanks"), 1);
}

TEST_F(MessageDialogTest, HelpButtonAndHelpContext) {
  // Help id 0 falls back to 288, the number of the dialog itself, while 4711 is passed on as it
  // is.
  const struct {
    uint32_t helpId;
    uint32_t context;
  } cases[] = {{0, 288}, {4711, 4711}};
  for (const auto& c : cases) {
    BoxScript script;
    script.LeaveOpen();
    auto asker = RunOnHelper([&] {
      ShowMessageBox(0, "help?", nullptr, true, true, false, 0, 0, 0, nullptr, nullptr, true,
                     c.helpId);
    });
    ASSERT_EQ(plat::WaitFor(script.ShownEvent(), INFINITE), WAIT_OBJECT_0);
    const sMessageDlgView up = g_pMessageDlg->View();
    EXPECT_TRUE(up.helpShown);
    EXPECT_EQ(up.helpContext, c.context);
    EXPECT_TRUE(script.Shown()[0].type & MB_HELP);
    // Settings changed while the dialog is up show at once.
    g_pMessageDlg->SetHelp(false, 0);
    // Despite its name this call also decides whether OK is shown: false removes the button from
    // the view.
    g_pMessageDlg->SetCursorOnOk(false);
    EXPECT_FALSE(g_pMessageDlg->View().helpShown);
    EXPECT_FALSE(g_pMessageDlg->View().okShown);
    EXPECT_EQ(CloseMessageBox(), 1);
    // The helper reads c, so it has to finish before the loop moves on.
    ASSERT_TRUE(asker->Join());
  }
}

TEST_F(MessageDialogTest, CloseMessageBoxEndsTheOpenQuestionWithCancel) {
  BoxScript script;
  script.LeaveOpen();
  int32_t result = 0;
  auto asker = RunOnHelper([&] { result = Ask("Waiting for the probe"); });
  ASSERT_EQ(plat::WaitFor(script.ShownEvent(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(CloseMessageBox(), 1);
  ASSERT_TRUE(asker->Join());
  EXPECT_EQ(result, 2);
  // A close with no question open leaves the next question alone.
  EXPECT_EQ(CloseMessageBox(), 1);
  script.Answer(IDOK);
  // If the idle close had been remembered, this would return 2.
  EXPECT_EQ(Ask("next"), 1);
}

// Kept outside the manager, whose ownership passes to InstallMessageDlgServices, so the test can
// still read the slots: id, owner, mode, position and flags, in that order.
int32_t g_opened[5];
// A dialog manager that records what it is asked to open and answers OK.
class RecordingDialogManager : public cMessageDlgServices {
 public:
  int32_t OpenDialog(CMessageDlg&, int32_t id, int32_t owner, int32_t mode, int32_t position,
                     uint32_t flags) override {
    g_opened[0] = id;
    g_opened[1] = owner;
    g_opened[2] = mode;
    g_opened[3] = position;
    g_opened[4] = static_cast<int32_t>(flags);
    return 1;
  }
};
// The same, without a dialog object.
class DialogManagerWithoutDialog : public RecordingDialogManager {
 public:
  // With no dialog to fill, ShowMessageBox answers 2 although the inherited OpenDialog would
  // return 1.
  CMessageDlg* GetDialog() override { return nullptr; }
};

TEST_F(MessageDialogTest, InstalledDialogManagerOpensDialog288) {
  InstallMessageDlgServices(std::make_unique<RecordingDialogManager>());
  BoxScript script;
  EXPECT_EQ(ShowMessageBox(213, "Please connect", "Calibration", true, true, false, 0, 20, 6,
                           "Go", nullptr),
            1);
  // The manager's return value 1 is the answer, and the message box is not shown.
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_EQ(g_opened[0], 288);
  EXPECT_EQ(g_opened[1], 213);
  EXPECT_EQ(g_opened[2], 0);
  EXPECT_EQ(g_opened[3], 20);
  EXPECT_EQ(g_opened[4], 6);
  EXPECT_EQ(g_pMessageDlg->MessageText(), "Please connect");
  EXPECT_EQ(g_pMessageDlg->OkCaption(), "OK");  // reset after the question

  InstallMessageDlgServices(std::make_unique<DialogManagerWithoutDialog>());
  EXPECT_EQ(Ask("gone"), 2);
}

}  // namespace
