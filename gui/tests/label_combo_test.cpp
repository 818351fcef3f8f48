// The label combo on the digital setup's Enable page: the recent labels as its list, the
// setting's unlisted text as an extra first item, a choice stored as the newest label, and the
// keypad entry with its refusal of blank labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "gui/alpha_pad.h"
#include "gui/dig_setup_dlg.h"
#include "gui/label_list.h"
#include "gui/scope_label_combo.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/digital_pods.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace label_combo_test {

// Drives the label combo of channel D1 on an open digital setup sheet, with a three-label list
// file in a temporary root. A test changes the label through the setting, a list line or the
// keypad, then compares the combo, the setting and the file's last line, where the newest label
// stands. The list, the label options, the forced model and the message box responder are
// process-wide, so TearDown puts each of them back.
constexpr int32_t kMixedSignalModel = 17;
constexpr const char* kListHost = "drives/c/scope/config/LabelList.txt";

class LabelCombo : public DialogTest {
 protected:
  void SetUp() override {
    // The list is loaded once per process. Without this call a list loaded by an earlier test
    // would hide the file written next.
    ForgetLabelList();
    root_.WriteFile(kListHost, "CLK\r\nD0\r\nDATA\r\n");
    // The model is set before the database starts and the sheet opens. TearDown repeats the pair
    // with 0, so later tests get a database without the forced model.
    g_InstrumentInfo.SetForcedModelId(kMixedSignalModel);
    settings_test::StartDatabase();
    DialogTest::SetUp();
    // Every box is answered with OK and its text kept, so none waits for a user and tests can
    // count them.
    ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      boxes_.push_back(r.text);
      return IDOK;
    });
    g_pDlgMgr->OpenDialog(kDigitalSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    sheet_ = dynamic_cast<CDigDlg*>(g_pDlgMgr->GetOpenDialog(kDigitalSetupDialogId));
    // A fatal failure here makes the test framework skip the test body, so the tests use the sheet
    // without checking it.
    ASSERT_NE(sheet_, nullptr);
  }
  void TearDown() override {
    ui::SetMessageBoxResponder(nullptr);
    LabelOptions() = {};
    DialogTest::TearDown();
    ForgetLabelList();
    g_InstrumentInfo.SetForcedModelId(0);
    settings_test::StartDatabase();
  }
  // The combo of channel D1 and its setting.
  CScopeLabelCombo& Combo() { return sheet_->EnablePage().Label(1); }
  static sControl* Record() { return FindControl(PodGroup(0), kPodFirstLabel + 1); }
  static std::string Text() { return Record()->value->text.buffer; }
  // Takes the path of a change made in the user interface, then pumps so that the combo has caught
  // up before the test looks at it.
  static void SetText(const char* text) {
    sControlRequest r{};
    r.value.text = text;
    SetControlFromUi(Record(), &r);
    Pump();
  }
  // A press on the combo's text; the keypad gets `typed` and OK.
  void EnterOnKeypad(const char* typed) {
    ui::testkit::DialogScript script;
    // The step is queued before the press because the press is what opens the keypad. If another
    // dialog turns up, an empty prompt is stored and the comparison of prompts fails.
    script.Then([this, typed](HWND keypad) {
      auto* pad = dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId));
      prompts_.push_back(pad ? pad->GetPrompt() : "");
      ui::SetDlgItemText(keypad, kAlphaPadEntryId, typed);
      ui::SendMessage(ui::GetDlgItem(keypad, IDOK), BM_CLICK, 0, 0);
    });
    ui::SendMessage(Combo().Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
    Pump();
  }
  std::string LastFileLine() const {
    std::string bytes = root_.ReadFile(kListHost);
    // Drops the final CR LF, then returns what follows the last line feed. "CLK\r\nD0\r\n" becomes
    // "CLK\r\nD0" and gives "D0"; a file of one line is returned whole.
    if (bytes.size() >= 2) bytes.resize(bytes.size() - 2);
    return bytes.substr(bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1);
  }

  vantor::testing::TempRoot root_;
  CDigDlg* sheet_ = nullptr;
  std::vector<std::string> boxes_;
  std::vector<std::string> prompts_;
};

TEST_F(LabelCombo, AListedLabelIsSelectedWithoutAnExtraItem) {
  SetText("DATA");
  EXPECT_EQ(Combo().ListedTexts(), (std::vector<std::string>{"CLK", "D0", "DATA"}));
  EXPECT_EQ(Combo().SelectedText(), "DATA");
  EXPECT_FALSE(Combo().HasExtraItem());
}

TEST_F(LabelCombo, AnUnlistedLabelIsAnExtraFirstItemThatChangesNothing) {
  SetText("ZQ");
  EXPECT_EQ(Combo().ListedTexts(), (std::vector<std::string>{"ZQ", "CLK", "D0", "DATA"}));
  EXPECT_TRUE(Combo().HasExtraItem());
  // Choosing the extra item must not turn the unlisted text into a listed label, so the whole file
  // is compared with this copy.
  const std::string file = root_.ReadFile(kListHost);
  ASSERT_TRUE(Combo().ChooseLine(0));
  Pump();
  EXPECT_EQ(Text(), "ZQ");
  EXPECT_EQ(root_.ReadFile(kListHost), file);
}

TEST_F(LabelCombo, AChoiceSetsTheLabelAndEndsTheFile) {
  SetText("ZQ");
  ASSERT_TRUE(Combo().ChooseLine(1));  // CLK, after the extra item
  Pump();
  EXPECT_EQ(Text(), "CLK");
  // CLK began as the first line, the oldest; the choice moves it to the end. As the setting now
  // holds a listed label, the extra item goes too.
  EXPECT_EQ(LastFileLine(), "CLK");
  EXPECT_EQ(Combo().SelectedText(), "CLK");
  EXPECT_FALSE(Combo().HasExtraItem());
}

TEST_F(LabelCombo, TheKeypadEntersANewLabel) {
  EnterOnKeypad("rx");
  ASSERT_EQ(prompts_, (std::vector<std::string>{"Enter Label Text (6 characters max)"}));
  EXPECT_EQ(Text(), "rx");
  // No listed label shares the family of "rx", so it enters the list as a new label and becomes
  // the newest.
  EXPECT_EQ(LastFileLine(), "rx");
  EXPECT_EQ(Combo().SelectedText(), "rx");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(LabelCombo, BlankLabelsAreRefusedUnlessAllowed) {
  SetText("DATA");
  EnterOnKeypad("   ");
  EXPECT_EQ(boxes_, (std::vector<std::string>{kBlankLabelMessage}));
  EXPECT_EQ(Text(), "DATA");
  LabelOptions().allowBlank = true;
  EnterOnKeypad("   ");
  // Still the one box from the first attempt: the second entry raised none. The three spaces are
  // stored as an empty label, not as typed.
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(Text(), "");
}

}  // namespace label_combo_test
}  // namespace dialog_test
