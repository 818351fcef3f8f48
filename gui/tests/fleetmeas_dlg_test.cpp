// "Customize Fleetmeas+" over the instrument's own records: each mode's items, height and help,
// the file name the key will use, the program's arguments and the keypad that edits them; and
// "Internal Meas", whose start button places the measurement of its settings.
#include <gtest/gtest.h>

#include <string>

#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/fleetmeas_dlg.h"
#include "gui/meas_internal_dlg.h"
#include "gui/print_pages.h"
#include "gui/scope_ctrl.h"
#include "gui/tests/dialog_test_kit.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "platform/os/config.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/quick_key_controls.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace fleetmeas_dlg_test {

using Dlg = CFleetmeasDlg;

// Keeps one modeless dialog open for the whole test and switches it between quick key modes
// through the stored control. Answer prepares the reply to the next keypad or file dialog and
// Browse triggers it, so Answer has to come first. The quick key settings outlast a dialog, and
// are therefore reset before and after each test.
class Fleetmeas : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    ResetQuickKeyControls();
    // A failed assertion in SetUp skips the test body, so tests use dlg_ without checking it
    // again.
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kFleetmeasDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    Pump();
    dlg_ = dynamic_cast<Dlg*>(g_pDlgMgr->GetOpenDialog(kFleetmeasDialogId));
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    // The responder points to this fixture and must not outlive it.
    ui::SetDialogResponder(nullptr);
    ResetQuickKeyControls();
    DialogTest::TearDown();
  }
  // Stores the mode and then calls the dialog's handler directly, with no particular control
  // named. Tests also use it to refresh the dialog after changing another setting, by giving the
  // mode again.
  void Mode(int32_t mode) {
    SetControlIntById(kGroupMeasureSetup, kQuickKeyModeId, mode);
    dlg_->OnControlChanged(nullptr);
    Pump();
  }
  int32_t Height() const {
    RECT r{};
    ui::GetWindowRect(dlg_->Hwnd(), &r);
    return r.bottom - r.top;
  }
  bool Shown(int32_t id) { return dlg_->Item(id).IsVisible(); }
  // The keypad's (or the file dialog's) answer: `typed`, then OK; the prompt it showed is kept.
  void Answer(std::string typed) {
    ui::SetDialogResponder([this, typed](HWND pad) {
      prompt_ = ui::GetWindowTextString(pad);
      // The same answer serves both windows: if the file name box is found this is a file dialog,
      // otherwise the text goes into the keypad's entry.
      const bool fileDialog = ui::GetDlgItem(pad, kFileDlgNameBoxId) != HWND();
      ui::SetDlgItemText(pad, fileDialog ? kFileDlgNameBoxId : kAlphaPadEntryId, typed.c_str());
      ui::SendMessage(ui::GetDlgItem(pad, IDOK), BM_CLICK, 0, 0);
    });
  }
  void Browse() {
    auto* browse = dynamic_cast<CScopeButton*>(&dlg_->Item(Dlg::kBrowseId));
    ASSERT_NE(browse, nullptr);
    // The handler is called directly and not through a click, so the button's enabled state plays
    // no part.
    dlg_->OnStdButton(browse, Dlg::kBrowseId);
    Pump();
  }
  static std::string Arguments() {
    return GetTextBuffer(FindControl(kGroupMeasureSetup, kQuickKeyArgumentsId));
  }

  vantor::testing::TempRoot root_;
  Dlg* dlg_ = nullptr;
  std::string prompt_;
};

TEST_F(Fleetmeas, EachModeShowsItsItemsAtItsHeight) {
  // One row describes a mode completely: its height, its help id and which groups of items are
  // visible. Mode 0 has no help id of its own and must follow a row that has one, which is why
  // mode 1 comes first.
  struct Case {
    int32_t mode;
    int32_t height;
    int32_t helpId;  // 0: the help id the mode leaves as it was
    bool measurements, fileName, number, waveform, program, viewFile;
    int32_t browseState;
  } cases[] = {
      {1, 166, 56918, false, false, false, false, false, false, kShowLive},
      {0, 320, 0, true, false, false, false, false, false, kShowHidden},
      {2, 216, 56921, false, true, true, true, false, false, kShowLive},
      {3, 216, 56922, false, true, true, false, false, false, kShowLive},
      {4, 216, 56920, false, true, false, false, false, false, kShowLive},
      {5, 320, 56924, false, true, true, false, true, false, kShowLive},
      {6, 216, 56923, false, true, false, false, false, true, kShowGreyed},
  };
  // Carries the last help id from row to row; mode 0 is thus expected to show still the one of
  // mode 1.
  int32_t help = 0;
  for (const Case& c : cases) {
    Mode(c.mode);
    EXPECT_EQ(dlg_->DescriptionText(), Dlg::ModeDescription(c.mode)) << c.mode;
    EXPECT_EQ(Height(), c.height) << c.mode;
    // The dialog's own width is compared with that of its real window.
    EXPECT_EQ(dlg_->Width(), [&] {
      RECT r{};
      ui::GetWindowRect(dlg_->Hwnd(), &r);
      return static_cast<int32_t>(r.right - r.left);
    }()) << c.mode;
    if (c.helpId != 0) help = MakeHelpId(c.helpId);
    EXPECT_EQ(dlg_->BrowseHelpId(), help) << c.mode;
    for (int32_t k = 0; k < kQuickKeyMeasurementCount; ++k) {
      // Measurement lists have consecutive ids, so list k is the first id plus k; the titles do
      // not follow that rule and come from a table.
      EXPECT_EQ(Shown(Dlg::kFirstMeasId + k), c.measurements) << c.mode << " " << k;
      EXPECT_EQ(Shown(Dlg::kMeasTitleIds[k]), c.measurements) << c.mode << " " << k;
    }
    EXPECT_EQ(Shown(Dlg::kFileNameId), c.fileName) << c.mode;
    EXPECT_EQ(Shown(Dlg::kFileLabelId), c.fileName) << c.mode;
    EXPECT_EQ(Shown(Dlg::kNumberId), c.number) << c.mode;
    EXPECT_EQ(Shown(Dlg::kWaveformId), c.waveform) << c.mode;
    for (int32_t id : {Dlg::kArgumentsId, Dlg::kArgumentsTitleId, Dlg::kMultiRunId, Dlg::kNoteId,
                       Dlg::kFrameId})
      EXPECT_EQ(Shown(id), c.program) << c.mode << " " << id;
    EXPECT_EQ(Shown(Dlg::kViewFileId), c.viewFile) << c.mode;
    const int32_t state = dlg_->Item(Dlg::kBrowseId).ShowState();
    // Reduces the state to three classes: 0 for hidden, 3 for live and 1 for anything else. A
    // greyed button thus matches whatever exact state value stands for it.
    EXPECT_EQ(state == kShowHidden ? 0 : state == kShowLive ? 3 : 1,
              c.browseState == kShowHidden ? 0 : c.browseState == kShowLive ? 3 : 1)
        << c.mode;
  }
  EXPECT_EQ(Dlg::ArgumentsPrompt(), "Enter arguments (259 characters max)");
}

// A list is its selection field alone (its list drops below it when opened): it never covers
// the row under it.
TEST_F(Fleetmeas, EachListStaysAboveTheRowUnderIt) {
  Mode(0);
  const auto top = [&](int32_t id) { return dlg_->Item(id).GetRect().top; };
  const auto bottom = [&](int32_t id) { return dlg_->Item(id).GetRect().bottom; };
  EXPECT_LE(bottom(Dlg::kModeId), top(Dlg::kDescriptionId));
  // Each list is compared with the next one, so the loop ends one short of the count.
  for (int32_t k = 0; k + 1 < kQuickKeyMeasurementCount; ++k)
    EXPECT_LE(bottom(Dlg::kFirstMeasId + k), top(Dlg::kFirstMeasId + k + 1)) << k;
}

TEST_F(Fleetmeas, TheNumberFieldEditsTheModesNumber) {
  // One number field serves three modes, and each mode binds it to a different record. Comparing
  // the records shows that editing it changes the current mode's number.
  struct Case {
    int32_t mode, control;
  } cases[] = {{2, kQuickKeyWaveformSuffixId}, {3, kQuickKeyScreenSuffixId},
               {5, kQuickKeyIncrementId}};
  for (const Case& c : cases) {
    Mode(c.mode);
    EXPECT_EQ(dlg_->Item(Dlg::kNumberId).GetControlRecord(),
              FindControl(kGroupMeasureSetup, c.control))
        << c.mode;
  }
}

TEST_F(Fleetmeas, TheFileNameTheKeyWillUse) {
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickScreen, "C:\\scope\\data\\scr.bmp"));
  // The number goes in before the extension and is padded to three digits: 12 becomes
  // "scr012.bmp". A longer one is kept whole, as 1234 gives "scr1234.bmp".
  struct Case {
    int32_t suffix;
    const char* shown;
  } cases[] = {{12, "C:\\scope\\data\\scr012.bmp"}, {1234, "C:\\scope\\data\\scr1234.bmp"}};
  for (const Case& c : cases) {
    // The suffix is stored before Mode refreshes the dialog, since the name is read straight
    // after.
    SetControlIntById(kGroupMeasureSetup, kQuickKeyScreenSuffixId, c.suffix);
    Mode(kQuickScreen);
    EXPECT_EQ(dlg_->FileNameText(), c.shown);
  }
  Mode(kQuickMacro);
  // No macro name was stored here; the mode shows this one by itself, with the browse button
  // greyed but still visible.
  EXPECT_EQ(dlg_->FileNameText(), "C:\\scope\\data\\Fleetmacro.mcr");
  EXPECT_FALSE(dlg_->Item(Dlg::kBrowseId).IsEnabled());
  EXPECT_TRUE(dlg_->Item(Dlg::kBrowseId).IsVisible());
  // The mode names the file: a base name without "." gets the number at its end.
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickWaveform, "C:\\scope\\data\\trace"));
  SetControlIntById(kGroupMeasureSetup, kQuickKeyWaveformSuffixId, 4);
  Mode(kQuickWaveform);
  EXPECT_EQ(dlg_->FileNameText(), "C:\\scope\\data\\trace004");
}

TEST_F(Fleetmeas, ChoosingTheProgramSetsItsArguments) {
  Mode(kQuickRun);
  // The rows build on each other, as the program chosen in one is still stored when the next
  // begins. The third path differs from the second only in letter case, and the arguments stay.
  struct Case {
    const char* program;
    const char* arguments;  // null: unchanged
  } cases[] = {
      {"C:\\scope\\util\\other.exe", ""},
      {"C:\\scope\\util\\Brevic.exe", "C:\\scope\\util\\gpib.gpb DVALUE=%d"},
      {"C:\\scope\\util\\brevic.EXE", nullptr},
  };
  // The program is chosen in the Select Executable dialog, which takes files that exist.
  for (const char* program :
       {"drives/c/scope/util/other.exe", "drives/c/scope/util/Brevic.exe", "drives/c/scope/util/brevic.EXE"})
    root_.WriteFile(program, "x");
  for (const Case& c : cases) {
    sControlRequest request{};
    // Starting each row from "kept" separates the three outcomes: emptied, replaced by the GPIB
    // arguments, or left alone.
    request.value.text = "kept";
    SetControl(FindControl(kGroupMeasureSetup, kQuickKeyArgumentsId), &request);
    const std::string before = Arguments();
    // Browse runs the file dialog to its end, so the answer must be waiting before it is called.
    Answer(c.program);
    Browse();
    EXPECT_EQ(QuickKeyFileName(kQuickRun), c.program);
    EXPECT_EQ(Arguments(), c.arguments ? c.arguments : before) << c.program;
    EXPECT_EQ(dlg_->FileNameText(), c.program);
  }
}

TEST_F(Fleetmeas, TheArgumentsAreTypedOnTheKeypad) {
  Mode(kQuickRun);
  Answer("C:\\scope\\util\\x.gpb N=%d");
  dlg_->OnControlClicked(&dlg_->Item(Dlg::kArgumentsId));
  Pump();
  // A search is used, so the title may hold more than the prompt.
  EXPECT_NE(prompt_.find("Enter arguments (259 characters max)"), std::string::npos) << prompt_;
  EXPECT_EQ(Arguments(), "C:\\scope\\util\\x.gpb N=%d");
  // Any other item's click opens nothing.
  prompt_.clear();
  dlg_->OnControlClicked(&dlg_->Item(Dlg::kNumberId));
  EXPECT_EQ(prompt_, "");
}

TEST_F(Fleetmeas, TheWaveformSavesTakeTheKeysFileType) {
  // The two ways of reaching a format are both covered: types 2 and 1 by a mode refresh, types 3
  // and 0 through the Save Waveform dialog.
  struct Case {
    int32_t type;
    bool browse;  // after "Browse..." (which keeps the source) rather than a refresh
  } cases[] = {{2, false}, {1, false}, {3, true}, {0, true}};
  // The Save Waveform dialog takes names in a folder that exists.
  root_.WriteFile("drives/c/scope/data/readme.txt", "x");
  for (const Case& c : cases) {
    SetControlIntById(kGroupMeasureSetup, kQuickKeyWaveformTypeId, c.type);
    // Confirms that the control accepted the type, so a mismatch later points to the dialog.
    ASSERT_EQ(GetControlInt(kGroupMeasureSetup, kQuickKeyWaveformTypeId), c.type);
    if (c.browse) {
      Answer("C:\\scope\\data\\trace.wfm");
      Mode(kQuickWaveform);
      SelectSaveSource(c.type == 0 ? 1 : 0, -1);  // undo the refresh's: the browse must set it
      Browse();
    } else {
      Mode(kQuickWaveform);
    }
    EXPECT_EQ(CurrentWaveformFileFormat(), c.type) << c.type;
  }
}

TEST_F(Fleetmeas, ConfigurePrinterSaysWhenThereIsNoPrinter) {
  std::vector<std::string> boxes;
  // Answers message boxes with OK and keeps their texts. It refers to a local list, so it is taken
  // out again before the test ends.
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return IDOK;
  });
  Mode(kQuickPrint);
  EXPECT_EQ(dlg_->Item(Dlg::kBrowseId).GetText(), "Configure Printer...");
  plat::config::Set("print.printer", "");
  Browse();
  plat::config::Set("print.printer", "PDF");
  ui::SetMessageBoxResponder(nullptr);
  // Checked with an assertion because the next line reads the first entry.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("There are no printers installed."), std::string::npos) << boxes[0];
  EXPECT_EQ(GetQuickKeyPrint(), 0);
  // With a printer the Print dialog opens for the key's printer only (no job while it is up),
  // and no box, keypad or file name.
  boxes.clear();
  std::string opened;
  // -1 is neither flag value, so it would remain if the Print dialog never opened.
  int32_t flagWhileOpen = -1;
  ui::SetDialogResponder([&](HWND dialog) {
    opened = ui::GetWindowTextString(dialog);
    // The flag is sampled while the dialog is up, as it is back to 0 once Browse returns.
    flagWhileOpen = GetQuickKeyPrint();
    // Cancel ends the dialog without printing, and the flag must be cleared on this way out too.
    ui::SendMessage(ui::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  });
  Browse();
  ui::SetDialogResponder(nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(opened, "Print");
  EXPECT_EQ(flagWhileOpen, 1);
  EXPECT_EQ(GetQuickKeyPrint(), 0);
}

}  // namespace fleetmeas_dlg_test
}  // namespace dialog_test
