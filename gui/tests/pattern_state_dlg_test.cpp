// The Pattern/State Trigger Setup dialog over the instrument's own trigger group: its buttons by
// model, its hexadecimal fields' keypad and the images of the pattern values.
#include "gui/pattern_state_dlg.h"

#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "core/phrases.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/window.h"
#include "settings/channel_sets.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace pattern_state_dlg_test {

// Checks the trigger setup dialog's buttons, labels, width and keypad prompt against the
// instrument model in force. Each fixture test starts on a four-channel model; UseModel forces a
// model, restarts the control database and sets the dialog fixture up again, and Open then shows
// the dialog for that model. The trigger source and input sets are globals shared with other
// tests, so the fixture saves them first and puts them back at the end. The digit, prompt and
// image tables are static functions, tested without a dialog.
constexpr int32_t kFourChannelModel = 9, kMixedSignalModel = 17, kTwoChannelModel = 5;

// The dialog with the keypad answered by the test.
class cScriptedPatnStateDlg : public CPatnStateDlg {
 public:
  std::string prompt;
  int32_t maxLength = 0;
  int32_t calls = 0;
  int32_t answer = 0;

 protected:
  // Records the request and returns at once, leaving the text buffer unwritten, so a click can be
  // checked without a real keypad waiting for input.
  int32_t EditOnKeypad(char*, const char* p, int32_t length, const char*) override {
    ++calls;
    prompt = p;
    maxLength = length;
    return answer;
  }
};

class PatternStateDialog : public DialogTest {
 protected:
  // The sets are saved before UseModel, so they hold what was there before any model was forced.
  void SetUp() override {
    savedSources_ = g_TriggerCapableSources;
    savedInputs_ = g_ActiveInputs;
    UseModel(kFourChannelModel);
  }
  // The dialog is closed while its model is still in force. The saved sets go back after
  // SelectModel, so nothing the model selection does to them outlasts the test.
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(CPatnStateDlg::kDialogId, IDCANCEL);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    g_TriggerCapableSources = savedSources_;
    g_ActiveInputs = savedInputs_;
    DialogTest::TearDown();
  }
  // The model must be forced before the database starts and the dialog fixture is set up, as both
  // then run under it. A test may call this again after SetUp, but must do so before the Open that
  // is to see the new model.
  void UseModel(int32_t model) {
    g_InstrumentInfo.SetForcedModelId(model);
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  // Returns null when the dialog is missing, of another type or not open, so callers assert on the
  // result before using it.
  CPatnStateDlg* Open() {
    g_pDlgMgr->OpenDialog(CPatnStateDlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CPatnStateDlg*>(g_pDlgMgr->GetDialog(CPatnStateDlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  sSignalSet savedSources_, savedInputs_;
};

TEST(PatternStateDigits, DigitsAndPromptByTheNumberOfSources) {
  struct Case {
    int32_t count, digits;
    const char* prompt;
  };
  // One hex digit covers four sources, rounded up: 4 sources need 1 digit, 5 need 2 and 20 need 5.
  // The prompt says "digit" only for 1.
  const Case cases[] = {{1, 1, "hex pattern (1 digit)"},  {4, 1, "hex pattern (1 digit)"},
                        {5, 2, "hex pattern (2 digits)"}, {16, 4, "hex pattern (4 digits)"},
                        {20, 5, "hex pattern (5 digits)"}};
  for (const Case& c : cases) {
    EXPECT_EQ(CPatnStateDlg::HexDigits(c.count), c.digits) << c.count;
    EXPECT_EQ(CPatnStateDlg::HexPrompt(c.digits), c.prompt) << c.count;
  }
  EXPECT_EQ(CPatnStateDlg::HexDigits(0), 0);
}

TEST_F(PatternStateDialog, TheFieldsClickOpensTheKeypadWithThePromptOfItsSources) {
  g_TriggerCapableSources = sSignalSet(38);
  for (int32_t s = 0; s < 5; ++s) g_TriggerCapableSources.Add(s);
  auto owned = std::make_unique<cScriptedPatnStateDlg>();
  // The manager takes ownership at registration, so this plain pointer is kept to read the
  // recorded calls afterwards.
  cScriptedPatnStateDlg* dlg = owned.get();
  delete g_pDlgMgr;
  // Cleared before the new manager is built, so the global does not point at the deleted one while
  // the constructor runs.
  g_pDlgMgr = nullptr;
  g_pDlgMgr = new cDlgMgr();
  ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(owned)));
  ASSERT_NE(Open(), nullptr);
  dlg->OnControlClicked(dlg->Item(CPatnStateDlg::kHexId));
  EXPECT_EQ(dlg->calls, 1);
  EXPECT_EQ(dlg->prompt, "hex pattern (2 digits)");
  // Five sources give two digits, and the length passed to the keypad is one more, 3.
  EXPECT_EQ(dlg->maxLength, 3);
  // Another control opens nothing; an empty source set neither.
  dlg->OnControlClicked(dlg->PatternButton(0));
  // Emptied while the dialog is open: the count staying at 1 shows that the click goes by the
  // sources of that moment, not those at opening.
  g_TriggerCapableSources = sSignalSet(38);
  dlg->OnControlClicked(dlg->Item(CPatnStateDlg::kHexId));
  EXPECT_EQ(dlg->calls, 1);
}

TEST_F(PatternStateDialog, WithoutDigitalChannelsTheDialogIs250PixelsNarrower) {
  auto width = [](CPatnStateDlg* d) {
    const RECT r = d->GetDialogRect();
    return r.right - r.left;
  };
  CPatnStateDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const int32_t narrow = width(dlg);
  // Buttons 0 to 3 are the analog inputs and the digital ones start at 4, so 3 and 4 test both
  // sides of the border.
  EXPECT_FALSE(dlg->PatternButton(4)->IsVisible());
  EXPECT_FALSE(dlg->Item(CPatnStateDlg::kHexId)->IsVisible());
  EXPECT_TRUE(dlg->PatternButton(3)->IsVisible());
  dlg->SetKeepWindow(false);
  g_pDlgMgr->CloseDialog(CPatnStateDlg::kDialogId, IDCANCEL);
  Pump();
  UseModel(kMixedSignalModel);
  dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(width(dlg), narrow + 250);
  EXPECT_TRUE(dlg->PatternButton(19)->IsVisible());
  EXPECT_TRUE(dlg->Item(CPatnStateDlg::kHexId)->IsVisible());
}

TEST_F(PatternStateDialog, ATwoChannelModelShowsTheExternalInputAsE) {
  UseModel(kTwoChannelModel);
  CPatnStateDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Index 2 stays hidden while index 3 serves the external input, so the visible buttons are not
  // contiguous on this model.
  EXPECT_FALSE(dlg->PatternButton(2)->IsVisible());
  if (g_InstrumentInfo.HasExtTriggerChannel()) {
    EXPECT_TRUE(dlg->PatternButton(3)->IsVisible());
    EXPECT_EQ(dlg->Label(3)->GetText(), "E");
    EXPECT_EQ(CPatnStateDlg::PatternImage(3, 0), 2282u);
  } else {
    EXPECT_FALSE(dlg->PatternButton(3)->IsVisible());
  }
}

TEST_F(PatternStateDialog, TheDigitalLabelsShowTheUsersLabels) {
  UseModel(kMixedSignalModel);
  constexpr int32_t kFirstLabelPhrase = 870;
  // The table keeps the pointers it is given: the labels' own texts are put back afterwards.
  const char* const d0 = GetPhrase(kFirstLabelPhrase + 4);
  const char* const d9 = GetPhrase(kFirstLabelPhrase + 13);
  SetPhrase("CLK", kFirstLabelPhrase + 4);
  SetPhrase("nCS", kFirstLabelPhrase + 13);
  CPatnStateDlg* dlg = Open();
  // The texts are copied and the phrases restored before the first ASSERT, because a fatal failure
  // leaves the test at once and would keep "CLK" and "nCS" in the table for later tests. Hence
  // also the null checks here. Phrase offsets equal label indexes: 870 + 13 belongs to Label(13).
  const std::string shown0 = dlg ? dlg->Label(4)->GetText() : "", shown9 = dlg ? dlg->Label(13)->GetText() : "";
  const std::string shown1 = dlg ? dlg->Label(5)->GetText() : "";
  SetPhrase(d0, kFirstLabelPhrase + 4);
  SetPhrase(d9, kFirstLabelPhrase + 13);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(shown0, "CLK");
  EXPECT_EQ(shown9, "nCS");
  EXPECT_EQ(shown1, GetPhrase(kFirstLabelPhrase + 5));
}

TEST(PatternStateImages, TheImageOfEachValueBySource) {
  struct Case {
    int32_t source, value;
    uint32_t image;
  };
  // Values 0 to 5 each appear once with a source that has an image; source 36, value 6 and source
  // -1 lie outside and must give 0.
  const Case cases[] = {{0, 0, 775}, {1, 1, 783}, {2, 2, 789}, {3, 3, 766}, {4, 4, 773},
                        {35, 5, 2418}, {36, 0, 0}, {0, 6, 0}, {-1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(CPatnStateDlg::PatternImage(c.source, c.value), c.image) << c.source;
}

}  // namespace pattern_state_dlg_test
}  // namespace dialog_test
