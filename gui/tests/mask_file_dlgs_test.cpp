// "Load Mask" and "Save Mask": a load needs a mask test source and reads the mask through the mask
// test with averaging off, each dialog keeps its own folder, the floppy's masks are installed, the
// trigger source shows for a function source, and the mask name takes at most 23 characters.
#include "gui/mask_file_dlgs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_settings_ids.h"
#include "gui/mask_test_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/vfs.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/mask_polygons.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace mask_file_dlgs_test {

constexpr int32_t kNoSource = -1, kChannel1 = 0, kFunction1 = 44;
// The quoted title inside the file, not the file name, is what GetMaskName gives after a load:
// eye.msk loads as "Eye Test".
constexpr const char* kEyeMask = "MASK_FILE_712XX \"Eye Test\" 1 3 0.2 0.5 0.5 0.8 0.8 0.5";

// Stands in for the scope around the dialogs. Control values live in a map that tests both preset
// and read back, so a SetControl made by the code under test shows up there. Boxes, pauses and
// commits go into one log, with box texts prefixed by "box ".
class cRecordingFiles final : public cFileDlgNeighbours {
 public:
  // Indexing the map makes a control that no test has set read as 0, which is a real channel
  // number for the mask source; a test that needs no source must therefore store -1 itself.
  int32_t Control(int32_t group, int32_t id) override { return controls[{group, id}]; }
  void SetControl(int32_t group, int32_t id, int32_t value) override { controls[{group, id}] = value; }
  void MessageBox(const std::string& text) override { calls.push_back("box " + text); }
  void PauseAcquisition() override { calls.push_back("pause"); }
  void Commit() override { calls.push_back("commit"); }
  std::map<std::pair<int32_t, int32_t>, int32_t> controls;
  std::vector<std::string> calls;
};

class MaskFileDialogs : public DialogTest {
 protected:
  // The raw pointer is taken before the unique_ptr is moved away, because the tests still need to
  // reach the recorder once it is installed. The mask source starts as channel 1, so a load is
  // accepted unless a test changes it, and averaging starts at 1 so that switching it off can be
  // seen.
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    for (const char* folder : {"C:\\scope\\masks", "C:\\scope\\temp", "C:\\scope\\masks\\mine"})
      plat::vfs::CreateDirectories(folder);
    ResetMaskTest();
    auto n = std::make_unique<cRecordingFiles>();
    n_ = n.get();
    n_->controls[{kMaskGroup, kMaskSourceId}] = kChannel1;
    n_->controls[{2, 5}] = 1;  // averaging on
    InstallFileDlgNeighbours(std::move(n));
    g_pDlgMgr->RegisterDialog(std::make_unique<CLoadMaskDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CSaveMaskDlg>());
  }
  // Replacing the recorder with null ends its use, so n_ must not be followed after this point.
  void TearDown() override {
    InstallFileDlgNeighbours(nullptr);
    ResetMaskTest();
    DialogTest::TearDown();
  }
  // Clicks the button through its window message, then pumps the dialog until idle so that the
  // effects of the click are in place when the script goes on.
  static void Press(HWND dlg, int32_t id) {
    ui::SendMessage(ui::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    ui::testkit::PumpDialogUntilIdle(dlg);
  }
  // One run of a dialog per step: the name typed (when given) and the button pressed; the name
  // shown at the start of each run goes to `shown`.
  struct Step {
    std::string name;
    int32_t end;
  };
  // The shown name is recorded before any typing, so it is the dialog's own proposal. An empty
  // step name leaves that proposal in the box. Each step is captured by value, and a refused OK
  // needs a further step, since the dialog opens again.
  int32_t Run(int32_t id, const std::vector<Step>& steps, std::vector<std::string>* shown = nullptr) {
    ui::testkit::DialogScript script;
    for (const Step& s : steps)
      script.Then([s, shown](HWND dlg) {
        if (shown) shown->push_back(ui::GetDlgItemTextString(dlg, kFileNameBoxId));
        if (!s.name.empty()) ui::SetDlgItemText(dlg, kFileNameBoxId, s.name.c_str());
        Press(dlg, s.end);
      });
    return g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModal, -1, 0);
  }
  // Matches a whole log entry, so box texts need their prefix and any trailing newline. It tells
  // that a call happened, not when or how often.
  bool Called(const std::string& what) const {
    for (const std::string& c : n_->calls)
      if (c == what) return true;
    return false;
  }

  vantor::testing::TempRoot root_;
  // Not owned: the recorder was handed over in SetUp and is reached through this pointer to preset
  // controls and read the log.
  cRecordingFiles* n_ = nullptr;
};

// The mask file exists and its name is valid, so the missing source is the one reason for the
// refusal. Averaging still being 1 shows that the refusal comes before the load changes any
// setting.
TEST_F(MaskFileDialogs, WithoutASourceTheLoadSaysSoAndLoadsNothing) {
  root_.WriteFile("drives/c/scope/masks/eye.msk", kEyeMask);
  n_->controls[{kMaskGroup, kMaskSourceId}] = kNoSource;
  // OK is refused and the dialog opens again; then Cancel.
  EXPECT_EQ(Run(kLoadMaskDialogId, {{"eye.msk", IDOK}, {"", IDCANCEL}}), IDCANCEL);
  EXPECT_TRUE(Called("box Please Enable and Select a Valid Mask Scaling Source\n"));
  EXPECT_FALSE(IsMaskLoaded());
  EXPECT_EQ((n_->controls[{2, 5}]), 1) << "averaging stays";
}

// Typing the bare name eye.msk stores the full path, so the name was resolved against the dialog's
// folder, C:\scope\masks.
TEST_F(MaskFileDialogs, TheChosenMaskLoadsWithAveragingOff) {
  root_.WriteFile("drives/c/scope/masks/eye.msk", kEyeMask);
  EXPECT_EQ(Run(kLoadMaskDialogId, {{"eye.msk", IDOK}}), IDOK);
  EXPECT_TRUE(IsMaskLoaded());
  EXPECT_STREQ(GetMaskName(), "Eye Test");
  EXPECT_EQ((n_->controls[{2, 5}]), 0);
  EXPECT_TRUE(Called("pause"));
  EXPECT_TRUE(Called("commit"));
  EXPECT_EQ(StoredFileDlgPath("LoadMaskLastPath"), "C:\\scope\\masks\\eye.msk");
}

// The extension is added on both sides: "eye" finds eye.msk, and "mine\saved" is written as
// saved.msk in the mine subfolder, which SetUp created.
TEST_F(MaskFileDialogs, ANameTypedWithoutExtensionIsAMaskFile) {
  root_.WriteFile("drives/c/scope/masks/eye.msk", kEyeMask);
  EXPECT_EQ(Run(kLoadMaskDialogId, {{"eye", IDOK}}), IDOK);
  EXPECT_TRUE(IsMaskLoaded());
  EXPECT_EQ(StoredFileDlgPath("LoadMaskLastPath"), "C:\\scope\\masks\\eye.msk");
  EXPECT_EQ(Run(kSaveMaskDialogId, {{"mine\\saved", IDOK}}), IDOK);
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\masks\\mine\\saved.msk"));
}

// Loads and saves are interleaved so that a shared path would show: the save dialog is opened
// after a load from mine, and the load dialog after a save to masks. Both cancelled runs append to
// the same list, hence index 0 is the save dialog and 1 the load dialog.
TEST_F(MaskFileDialogs, EachDialogKeepsItsOwnFolder) {
  root_.WriteFile("drives/c/scope/masks/mine/pulse.msk", kEyeMask);
  ASSERT_EQ(Run(kLoadMaskDialogId, {{"C:\\scope\\masks\\mine\\pulse.msk", IDOK}}), IDOK);
  ASSERT_TRUE(IsMaskLoaded());
  std::vector<std::string> shown;
  ASSERT_EQ(Run(kSaveMaskDialogId, {{"", IDCANCEL}}, &shown), IDCANCEL);
  ASSERT_EQ(Run(kSaveMaskDialogId, {{"C:\\scope\\masks\\copy", IDOK}}), IDOK);
  ASSERT_EQ(Run(kLoadMaskDialogId, {{"", IDCANCEL}}, &shown), IDCANCEL);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Mask.msk") << "the save dialog starts at its own default";
  EXPECT_EQ(shown[1], "pulse.msk") << "the load dialog at the file it loaded";
  EXPECT_EQ(StoredFileDlgPath("SaveMaskLastPath"), "C:\\scope\\masks\\copy.msk");
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\masks\\copy.msk"));
  EXPECT_EQ(StoredFileDlgPath("LoadMaskLastPath"), "C:\\scope\\masks\\mine\\pulse.msk");
}

// Each floppy file holds its own name as content, so reading "one.msk" back proves that the old
// text was overwritten. TWO.MSK counts as a mask, so the extension is matched whatever its case,
// while a folder with a mask's extension is passed over.
TEST_F(MaskFileDialogs, InstallFromTheFloppyCopiesItsPlainMaskFiles) {
  plat::vfs::CreateDirectories("A:\\");
  EXPECT_EQ(InstallMasksFromFloppy(), 0);
  EXPECT_EQ(MasksCopiedText(0), "0 files were copied.");
  root_.WriteFile("drives/c/scope/masks/one.msk", "old");
  // Besides the two masks: a file of another kind and a name with a control character.
  for (const char* name : {"one.msk", "TWO.MSK", "notes.txt", "ctl\x01.msk"})
    root_.WriteFile(std::string("drives/a/") + name, name);
  plat::vfs::CreateDirectories("A:\\folder.msk");
  EXPECT_EQ(InstallMasksFromFloppy(), 2);
  EXPECT_EQ(MasksCopiedText(2), "2 files were copied.");
  EXPECT_EQ(root_.ReadFile("drives/c/scope/masks/one.msk"), "one.msk") << "an old mask is replaced";
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\masks\\TWO.MSK"));
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\masks\\notes.txt"));
  // This name is looked up on the host file system directly, so the answer does not depend on how
  // the virtual one treats control characters.
  EXPECT_FALSE(std::filesystem::exists(root_.Host("drives/c/scope/masks/ctl\x01.msk")));
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\masks\\folder.msk"));
  // From the dialog: the box tells the count.
  ASSERT_EQ(Run(kLoadMaskDialogId, {{"", IDCANCEL}}), IDCANCEL);
  ui::testkit::DialogScript script;
  // The install button belongs to the registered dialog's own window, while Cancel belongs to the
  // file dialog around it, hence the two handles. Both masks are already in the folder by now and
  // are counted again, which gives 2.
  script.Then([&](HWND dlg) {
    HWND panel = g_pDlgMgr->GetDialog(kLoadMaskDialogId)->Hwnd();
    Press(panel, CLoadMaskDlg::kInstallId);
    Press(dlg, IDCANCEL);
  });
  g_pDlgMgr->OpenDialog(kLoadMaskDialogId, 0, cDlgMgr::kModal, -1, 0);
  EXPECT_TRUE(Called("box 2 files were copied."));
}

TEST_F(MaskFileDialogs, TheTriggerSourceShowsForAFunctionSource) {
  struct Case {
    int32_t source;
    bool shown;
  } cases[] = {{kChannel1, false}, {kFunction1, true}, {3, false}};
  for (const Case& c : cases) {
    n_->controls[{kMaskGroup, kMaskSourceId}] = c.source;
    // Both flags start as the opposite of the expected value, so a script that never runs fails
    // the test instead of passing by chance.
    bool titleShown = !c.shown, comboShown = !c.shown;
    ui::testkit::DialogScript script;
    script.Then([&](HWND dlg) {
      HWND panel = g_pDlgMgr->GetDialog(kLoadMaskDialogId)->Hwnd();
      // Writing the source into the map notifies nobody, so the dialog is told of a change by hand
      // before visibility is read.
      g_pDlgMgr->GetDialog(kLoadMaskDialogId)->OnControlChanged(nullptr);
      titleShown = ui::IsWindowVisible(ui::GetDlgItem(panel, CLoadMaskDlg::kTriggerTitleId));
      comboShown = ui::IsWindowVisible(ui::GetDlgItem(panel, CLoadMaskDlg::kTriggerId));
      Press(dlg, IDCANCEL);
    });
    g_pDlgMgr->OpenDialog(kLoadMaskDialogId, 0, cDlgMgr::kModal, -1, 0);
    EXPECT_EQ(titleShown, c.shown) << c.source;
    EXPECT_EQ(comboShown, c.shown) << c.source;
  }
}

// The long title has 28 characters and is cut after "thirty ", whose trailing space is the 23rd
// and is kept. The shorter name that follows must replace it entirely, with no tail of the old one
// left. TakeName is called without opening the dialog.
TEST_F(MaskFileDialogs, TheMaskNameTakesAtMost23Characters) {
  auto* save = dynamic_cast<CSaveMaskDlg*>(g_pDlgMgr->GetDialog(kSaveMaskDialogId));
  ASSERT_NE(save, nullptr);
  save->TakeName("A mask title of thirty chars");
  EXPECT_STREQ(GetMaskName(), "A mask title of thirty ");
  save->TakeName("Short");
  EXPECT_STREQ(GetMaskName(), "Short");
}

}  // namespace mask_file_dlgs_test
}  // namespace dialog_test
