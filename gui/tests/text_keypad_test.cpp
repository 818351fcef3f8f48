// The text keypad: its keys typed into the field with Caps Lock and Shift, the field's limit,
// the characters a single-line text refuses with a box, the multi-line layout, and the hidden
// phrases that switch the "Credits..." command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/credits_menu.h"
#include "core/message_dialog.h"
#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace dialog_test {
namespace text_keypad_test {

// Drives the text keypad through AlphaPadEdit while a scripted action presses keys in the open
// window. The action notes what can be seen only while the keypad is up; the answer and the filled
// buffer are compared once the call returns. Caps Lock and the credits flag outlive a single run,
// so the fixture clears them before and after a test. An action ends by pressing OK, which closes
// the keypad and lets AlphaPadEdit return. Letter keys have consecutive ids, so kLetterA + 2 is C.
constexpr int32_t kLetterA = 56798;
constexpr int32_t kDollarKey = 56847;
// The phrases differ beyond their first word, "Vaults Zipsy" against "Vault Zip", so swapping Open
// for Shut does not turn one into the other.
constexpr const char* kOnPhrase = "Open Sesame Quokka Vaults Zipsy";
constexpr const char* kOffPhrase = "Shut Sesame Quokka Vault Zip";

class TextKeypad : public DialogTest {
 protected:
  // The base set-up runs first because the keypad is then looked up in the dialog manager.
  void SetUp() override {
    DialogTest::SetUp();
    ui::ResetKeyState();
    SetCreditsMenuShown(false);
    // The cast gives null both for a missing dialog and for one of another class, so the assertion
    // below covers both and keeps the test body from running.
    pad_ = dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId));
    ASSERT_NE(pad_, nullptr);
  }
  // Runs even after a failed test, so a Caps Lock left on or a shown credits command does not leak
  // into the next one.
  void TearDown() override {
    ui::ResetKeyState();
    SetCreditsMenuShown(false);
    DialogTest::TearDown();
  }
  // The click is sent, not posted, and the pump then handles whatever it queued, so the next step
  // sees the finished result.
  static void Press(HWND keypad, int32_t id) {
    ui::SendMessage(ui::GetDlgItem(keypad, id), BM_CLICK, 0, 0);
    ui::testkit::PumpDialogUntilIdle(keypad);
  }
  static void Type(HWND keypad, char c) {
    ui::input::Key(static_cast<UINT>(std::toupper(static_cast<unsigned char>(c))), true, static_cast<uint8_t>(c));
    ui::input::Key(static_cast<UINT>(std::toupper(static_cast<unsigned char>(c))), false);
    ui::testkit::PumpDialogUntilIdle(keypad);
  }
  // Runs the keypad with `act` and answers AlphaPadEdit's result.
  int32_t Edit(char* text, int32_t maxLength, const char* initial, int32_t multiLine,
               const std::function<void(HWND)>& act) {
    // The script must exist before AlphaPadEdit is called: the action runs inside that call, which
    // returns only when the keypad is done.
    ui::testkit::DialogScript script;
    script.Then(act);
    return AlphaPadEdit(text, nullptr, maxLength, initial, multiLine, 0, kAlphaPadDialogId);
  }
  static std::string Field(HWND keypad, int32_t id = kAlphaPadEntryId) {
    return ui::GetDlgItemTextString(keypad, id);
  }
  // Set in SetUp and still queried after Edit has returned, for the Caps Lock picture and the
  // height difference.
  CAlphaPad* pad_ = nullptr;
};

TEST_F(TextKeypad, KeysTypeTheirCharactersAndCapsLockTurnsLettersUpper) {
  char text[32] = "";
  std::vector<std::string> seen;
  uint32_t capsImage = 0;
  EXPECT_EQ(Edit(text, 32, "start", 0, [&](HWND k) {
    Press(k, kLetterA + 1);  // replaces the selected start
    Press(k, kDollarKey);
    Press(k, kAlphaPadSpaceId);
    seen.push_back(Field(k));
    Press(k, kAlphaPadBackId);
    seen.push_back(Field(k));
    Press(k, kAlphaPadCapsId);
    Press(k, kLetterA + 2);
    // Read here because the next press turns Caps Lock off again; the off picture is checked after
    // the keypad has closed.
    capsImage = pad_->Key(kAlphaPadCapsId)->ImageId();
    Press(k, kAlphaPadCapsId);
    Press(k, kLetterA + 3);
    seen.push_back(Field(k));
    Press(k, IDOK);
  }), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"b$ ", "b$", "b$Cd"}));
  EXPECT_EQ(capsImage, kCapsOnImage);
  EXPECT_EQ(pad_->Key(kAlphaPadCapsId)->ImageId(), kCapsOffImage);
  EXPECT_STREQ(text, "b$Cd");
}

TEST_F(TextKeypad, CapsLockOnAtTheOpeningShowsItsPictureAndShiftsTheKeys) {
  // Caps Lock pressed on a window of this thread.
  HWND window = ui::CreateWindowEx(0, WC_EDIT, "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, HWND(), HMENU(), nullptr, nullptr);
  ui::SetFocus(window);
  ui::input::Key(VK_CAPITAL, true);
  ui::input::Key(VK_CAPITAL, false);
  // GetKeyState follows the key messages this thread has taken from its queue, so the toggle shows
  // only after pumping.
  Pump();
  ui::DestroyWindow(window);
  // The low bit is the toggle state, the high bit would be the key held down. Without the toggle
  // the rest of the test would prove nothing.
  ASSERT_TRUE(ui::GetKeyState(VK_CAPITAL) & 1);
  char text[8] = "";
  uint32_t image = 0;
  int32_t shift = -1;
  Edit(text, 8, "", 0, [&](HWND k) {
    image = pad_->Key(kAlphaPadCapsId)->ImageId();
    shift = pad_->ShiftState();
    Press(k, kLetterA);
    Press(k, IDOK);
  });
  EXPECT_EQ(image, kCapsOnImage);
  EXPECT_EQ(shift, 1);
  EXPECT_STREQ(text, "A");
}

TEST_F(TextKeypad, AMaximumOfZeroOrLessMeans260) {
  for (int32_t maxLength : {0, -5}) {
    // The buffer is larger than 260 and the initial text longer, so the cut comes from the
    // keypad's limit: 300 characters in, 259 and the terminator out.
    std::vector<char> text(400, '\0');
    LRESULT limit = 0;
    Edit(text.data(), maxLength, std::string(300, 'x').c_str(), 0, [&](HWND k) {
      limit = ui::SendDlgItemMessage(k, kAlphaPadEntryId, EM_GETLIMITTEXT, 0, 0);
      Press(k, IDOK);
    });
    EXPECT_EQ(limit, 259);
    EXPECT_EQ(std::strlen(text.data()), 259u);
  }
}

TEST_F(TextKeypad, GraveAndTildeAreRefusedOnOneLineOnly) {
  CreateMessageDlg();
  struct Case {
    int32_t multiLine;
    char typed;
    const char* result;
    bool box;
  } cases[] = {{0, '`', "ab", true}, {0, '~', "ab", true}, {1, '`', "ab`", false}, {1, '~', "ab~", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new script for each case, so Shown() counts this case's boxes only. In the multi-line
    // cases the prepared answer stays unused.
    ui::testkit::BoxScript boxes;
    boxes.Answer(IDCANCEL);
    char text[16] = "";
    Edit(text, 16, "ab", c.multiLine, [&](HWND k) {
      HWND field = ui::GetDlgItem(k, c.multiLine ? kAlphaPadMultiLineEntryId : kAlphaPadEntryId);
      // The initial text opens selected, so without moving the caret behind "ab" the typed
      // character would replace it.
      ui::SendMessage(field, EM_SETSEL, 2, 2);
      ui::SendMessage(field, WM_CHAR, static_cast<WPARAM>(c.typed), 1);
      ui::testkit::PumpDialogUntilIdle(k);
      Press(k, IDOK);
    });
    EXPECT_STREQ(text, c.result);
    // Fatal on a wrong count, because the lines below index the first box.
    ASSERT_EQ(boxes.Shown().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.Shown()[0].caption, "Text Entry Error");
      EXPECT_EQ(boxes.Shown()[0].text,
                std::string("Illegal Character: ") + c.typed + "\n\nThis character is not permitted here.");
    }
  }
  DeleteMessageDlg();
}

TEST_F(TextKeypad, MultiLineShowsReturnAndGrowsTheKeypad) {
  struct Seen {
    bool returnKey = false, single = false, multi = false;
    LONG height = 0, okTop = 0;
  };
  Seen seen[2];
  for (int32_t multiLine : {0, 1}) {
    char text[64] = "";
    Edit(text, 64, "one", multiLine, [&](HWND k) {
      Seen& s = seen[multiLine];
      s.returnKey = ui::IsWindowVisible(ui::GetDlgItem(k, kAlphaPadReturnId)) != FALSE;
      s.single = ui::IsWindowVisible(ui::GetDlgItem(k, kAlphaPadEntryId)) != FALSE;
      s.multi = ui::IsWindowVisible(ui::GetDlgItem(k, kAlphaPadMultiLineEntryId)) != FALSE;
      RECT r{}, ok{};
      ui::GetWindowRect(k, &r);
      ui::GetWindowRect(ui::GetDlgItem(k, IDOK), &ok);
      s.height = r.bottom - r.top;
      // Measured from the keypad's own top, so a keypad placed elsewhere on the screen does not
      // change the figure.
      s.okTop = ok.top - r.top;
      if (multiLine) {
        Press(k, kAlphaPadReturnId);
        Press(k, kLetterA);
      }
      Press(k, IDOK);
    });
    // Return replaced the selected start.
    if (multiLine) {
      EXPECT_EQ(std::string(text), "\r\na");
    }
  }
  EXPECT_FALSE(seen[0].returnKey);
  EXPECT_TRUE(seen[0].single);
  EXPECT_FALSE(seen[0].multi);
  EXPECT_TRUE(seen[1].returnKey);
  EXPECT_FALSE(seen[1].single);
  EXPECT_TRUE(seen[1].multi);
  // Rules out a difference of zero, with which the two equalities below would hold for a keypad
  // that never grew.
  EXPECT_GT(pad_->HeightDifference(), 0);
  EXPECT_EQ(seen[1].height - seen[0].height, pad_->HeightDifference());
  EXPECT_EQ(seen[1].okTop - seen[0].okTop, pad_->HeightDifference());
}

TEST_F(TextKeypad, TwoPhrasesSwitchTheCreditsCommand) {
  // The steps share the credits flag and depend on their order. Answer 0 marks a phrase that
  // switched the command, 1 an ordinary text; the buffer receives the typed text either way.
  struct Step {
    const char* typed;
    int32_t answer;
    bool shown;
  } steps[] = {
      {"open sesame quokka vaults zipsy", 1, false},  // case matters
      {kOffPhrase, 1, false},                         // an ordinary text while hidden
      {kOnPhrase, 0, true},
      {kOnPhrase, 1, true},                           // an ordinary text while shown
      {kOffPhrase, 0, false},
      {kOnPhrase, 0, true},
  };
  // Made once before the steps, so it has to report each later change of the flag, not the state
  // at its construction.
  cFrameNeighbours frame;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    char text[64] = "";
    EXPECT_EQ(Edit(text, 64, "", 0, [&](HWND k) {
      ui::SetDlgItemText(k, kAlphaPadEntryId, s.typed);
      Press(k, IDOK);
    }), s.answer);
    EXPECT_STREQ(text, s.typed);
    EXPECT_EQ(CreditsMenuShown(), s.shown);
    EXPECT_EQ(frame.CreditsUnlocked(), s.shown);
  }
}

}  // namespace
}  // namespace dialog_test
