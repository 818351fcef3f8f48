// The load and save dialogs: where each starts, what it keeps in the registry, what OK does with
// the chosen file (the files module's operations stand in a fake that records them), what the
// pick-only and quick-key modes keep, and that Cancel changes nothing.
#include "gui/file_dialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/user_messages.h"
#include "gui/fleetmeas_dlg.h"
#include "gui/screen_image.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/waveform_mem_load_dlg.h"
#include "platform/os/vfs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message.h"
#include "settings/control_values.h"
#include "settings/quick_key_controls.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace file_dialogs_test {

// The operations as a list of what was asked, and the settings as a map.
class cFakeFileNeighbours final : public cFileDlgNeighbours {
 public:
  // Looking up an absent entry creates it with 0, so a control a test did not set reads as 0.
  int32_t Control(int32_t group, int32_t id) override { return controls[{group, id}]; }
  void SetControl(int32_t group, int32_t id, int32_t value) override { controls[{group, id}] = value; }
  int32_t LoadSetup(const std::string& path) override { return Did("load setup " + path); }
  int32_t SaveSetup(const std::string& path) override { return Did("save setup " + path); }
  // The own flag shows only in the wording: "load wfm" for the instrument's format, "import text"
  // for others.
  int32_t LoadWaveform(int32_t memory, const std::string& path, bool own) override {
    return Did((own ? "load wfm " : "import text ") + std::to_string(memory) + " " + path);
  }
  int32_t SaveMemory(int32_t memory) override { return Did("save memory " + std::to_string(memory)); }
  int32_t SaveWaveform(int32_t range, int32_t source, const std::string& path) override {
    return Did("save wfm " + std::to_string(range) + " " + std::to_string(source) + " " + path);
  }
  // The numbers are written in the order of the parameters, so "export 0 5 1 2" means range 0,
  // source 5, header on and format 2.
  int32_t ExportText(int32_t range, int32_t source, bool header, int32_t format, const std::string& path) override {
    return Did("export " + std::to_string(range) + " " + std::to_string(source) + " " + std::to_string(header) +
               " " + std::to_string(format) + " " + path);
  }
  void SelectSaveFormat(int32_t format, int32_t source) override {
    Did("select " + std::to_string(format) + " " + std::to_string(source));
  }
  void MessageBox(const std::string& text) override { Did("box " + text); }
  void PauseAcquisition() override { Did("pause"); }
  void Commit() override { Did("commit"); }

  // Each operation is recorded even when it is made to fail, so a test can check both what was
  // asked and what followed. A result of 0 stands for success; tests set another value to play a
  // failure.
  int32_t Did(const std::string& what) {
    calls.push_back(what);
    return result;
  }
  std::map<std::pair<int32_t, int32_t>, int32_t> controls;
  std::vector<std::string> calls;
  int32_t result = 0;
};

using Calls = std::vector<std::string>;

// Drives the real file dialogs over a temporary root and a fake of the operations behind them. Run
// scripts one modal session from the opening name to the closing button. Checks then look at the
// recorded calls, the fake's controls and the stored paths, which last from one Run to the next
// within a test.
class FileDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitUserMessages();
    // The folders the tests name must exist before a dialog can start or save there.
    for (const char* folder : {"C:\\scope\\data", "C:\\scope\\setups", "C:\\scope\\util"})
      plat::vfs::CreateDirectories(folder);
    auto n = std::make_unique<cFakeFileNeighbours>();
    // Kept before the move, so tests can script the fake and read its calls while it is installed.
    n_ = n.get();
    InstallFileDlgNeighbours(std::move(n));
    CScopeFileDlg::SetPickOnlyMode(false);
    g_pDlgMgr->RegisterDialog(std::make_unique<CLoadExeDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CLoadSetupDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CLoadWaveformDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CSaveScreenDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CSaveSetupDlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CSaveWaveformDlg>());
  }
  void TearDown() override {
    // Both modes are global and would carry over into the next test if an assertion left one
    // switched on.
    CScopeFileDlg::SetPickOnlyMode(false);
    SetFileDialogQuickKeyMode(false);
    InstallFileDlgNeighbours(nullptr);
    DialogTest::TearDown();
  }
  // Pumping after the click lets the dialog finish its reaction before the script takes its next
  // step.
  static void Press(HWND dlg, int32_t id) {
    ui::SendMessage(ui::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    ui::testkit::PumpDialogUntilIdle(dlg);
  }
  // Runs dialog `id`, types the name (when given), chooses the type (when not 0) and ends with
  // `end`; the name shown at the start goes to *shown.
  int32_t Run(int32_t id, const std::string& name, int type, int32_t end, std::string* shown = nullptr) {
    ui::testkit::DialogScript script;
    // Capturing by reference is sound here because the modal OpenDialog below returns only when
    // the dialog has ended, while these locals are still alive.
    script.Then([&](HWND dlg) {
      // The opening name is read before the script changes the type or the text.
      if (shown) *shown = ui::GetDlgItemTextString(dlg, kFileNameBoxId);
      if (type > 0) {
        // Types are counted from 1 as in the tests and list entries from 0, so type 5 selects
        // index 4. Type 0 leaves the list alone.
        ui::SendDlgItemMessage(dlg, kFileDlgTypeListId, CB_SETCURSEL, static_cast<WPARAM>(type - 1), 0);
        // Setting the selection by message does not notify the parent, so the change notification
        // is sent by hand; without it the dialog would not learn of the new type.
        ui::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kFileDlgTypeListId, CBN_SELCHANGE),
                        static_cast<LPARAM>(ui::GetDlgItem(dlg, kFileDlgTypeListId).value));
        ui::testkit::PumpDialogUntilIdle(dlg);
      }
      // The name goes in after the type, so a reaction to the type change cannot overwrite it. An
      // empty name leaves the proposed one.
      if (!name.empty()) ui::SetDlgItemText(dlg, kFileNameBoxId, name.c_str());
      Press(dlg, end);
    });
    return g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModal, -1, 0);
  }
  // Joins the texts of the messages now showing, one to a line, so a test can search them without
  // knowing their order.
  static std::string TimedMessageText() {
    std::string all;
    for (const sActiveMessage& m : ActiveMessageElements()) all += std::string(m.text) + "\n";
    return all;
  }

  vantor::testing::TempRoot root_;
  cFakeFileNeighbours* n_ = nullptr;
};

TEST_F(FileDialogs, EachStartsAtItsDefaultAndKeepsItsFolderAndFileAfterOk) {
  // One row holds a dialog's opening name, the path typed, the registry values it writes and the
  // path they should hold. The setup save is typed as "bench" and kept as "bench.set", so the
  // missing extension is added before the path is stored.
  struct sCase {
    int32_t id;
    const char* shownAtFirst;
    const char* typed;
    const char* lastValue;
    const char* pickValue;  // null: the dialog keeps only its last path
    const char* kept;
  } cases[] = {
      {kLoadExeDialogId, "Brevic.exe", "C:\\scope\\util\\tool.exe", "LoadExeLastPath", "LoadExeQmFilePath",
       "C:\\scope\\util\\tool.exe"},
      {kLoadSetupDialogId, "Setup.set", "C:\\scope\\setups\\mine.set", "LoadSetupLastPath", "LoadSetupQmFilePath",
       "C:\\scope\\setups\\mine.set"},
      {kSaveSetupDialogId, "Setup.set", "C:\\scope\\setups\\bench", "SaveSetupLastPath", nullptr,
       "C:\\scope\\setups\\bench.set"},
      {kSaveScreenDialogId, "Screen.bmp", "C:\\scope\\data\\shot.bmp", "SaveScreenLastPath", "SaveScreenQmFilePath",
       "C:\\scope\\data\\shot.bmp"},
      {kSaveWaveformDialogId, "Waveform.wfm", "C:\\scope\\data\\run.wfm", "SaveWfmLastPath", "SaveWfmQmFilePath",
       "C:\\scope\\data\\run.wfm"},
  };
  // The two load rows need files that are there; the save rows name files that need not exist.
  root_.WriteFile("drives/c/scope/util/tool.exe", "x");
  root_.WriteFile("drives/c/scope/setups/mine.set", "x");
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::string shown;
    // Cancel keeps nothing.
    EXPECT_EQ(Run(c.id, c.typed, 0, IDCANCEL, &shown), IDCANCEL);
    EXPECT_EQ(shown, c.shownAtFirst);
    // This also shows that the value was empty to begin with, so the path found after OK comes
    // from that run.
    EXPECT_EQ(StoredFileDlgPath(c.lastValue), "");
    EXPECT_EQ(Run(c.id, c.typed, 0, IDOK), IDOK);
    EXPECT_EQ(StoredFileDlgPath(c.lastValue), c.kept);
    if (c.pickValue) EXPECT_EQ(StoredFileDlgPath(c.pickValue), c.kept);
    // The next run starts at the kept file.
    EXPECT_EQ(Run(c.id, "", 0, IDCANCEL, &shown), IDCANCEL);
    EXPECT_EQ(shown, std::string(c.kept).substr(std::string(c.kept).rfind('\\') + 1));
  }
  EXPECT_EQ(SaveScreenPath(), "C:\\scope\\data\\shot.bmp");
}

TEST_F(FileDialogs, TheWaveformSaveGoesByTheNamesExtensionAndRefusesDigitalSourcesAsItsOwnFile) {
  // The rows pair a typed name and a source with the exact calls expected. Letter case in the
  // extension makes no difference: "Trace.CSV" exports as format 2, just as "digital.csv" does.
  struct sCase {
    const char* name;
    int32_t source;
    Calls calls;
    int32_t format;  // (35, 97) afterwards; -1 untouched
  } cases[] = {
      {"digital.wfm", 5, {"box File format not allowed on a digital source."}, -1},
      {"digital.csv", 5, {"export 0 5 1 2 C:\\scope\\data\\digital.csv", "commit"}, 2},
      {"Trace.CSV", 0, {"export 0 0 1 2 C:\\scope\\data\\Trace.CSV", "commit"}, 2},
      {"trace.tsv", 0, {"export 0 0 1 3 C:\\scope\\data\\trace.tsv", "commit"}, 3},
      {"trace.txt", 0, {"export 0 0 1 1 C:\\scope\\data\\trace.txt", "commit"}, 1},
      {"trace.wfm", 0, {"save wfm 0 0 C:\\scope\\data\\trace.wfm", "commit"}, 0},
      {"trace.dat", 0, {"box Unknown file format"}, -1},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    n_->calls.clear();
    n_->controls.clear();
    // -1 is a value no row stores, so an untouched format can be told from 0, the format of a
    // ".wfm" save.
    n_->controls[{35, 97}] = -1;
    // With this control at 1, the exports are expected with header 1.
    n_->controls[{35, 99}] = 1;
    n_->controls[{25, 23}] = c.source;
    // "All Files" keeps the name as it is typed.
    ASSERT_EQ(Run(kSaveWaveformDialogId, c.name, 5, IDOK), IDOK);
    // The whole list is compared, so a refused row also proves that nothing was saved or committed
    // after the box.
    EXPECT_EQ(n_->calls, c.calls);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((n_->controls[{35, 97}]), c.format);
  }
  // A save names the source and the file.
  EXPECT_NE(TimedMessageText().find("Lumetra has saved channel 1 to file C:\\scope\\data\\trace.wfm."),
            std::string::npos)
      << TimedMessageText();
  // A failed save shows nothing of its own and commits nothing.
  n_->calls.clear();
  // Any result other than 0 makes the fake's operations fail, while the calls are still recorded.
  n_->result = 104;
  ASSERT_EQ(Run(kSaveWaveformDialogId, "again.wfm", 5, IDOK), IDOK);
  EXPECT_EQ(n_->calls, (Calls{"save wfm 0 0 C:\\scope\\data\\again.wfm"}));
}

TEST_F(FileDialogs, ChoosingAWaveformTypeSelectsTheSaveFormat) {
  n_->controls[{25, 23}] = 2;
  // The format is selected as soon as the type changes, so the call is there although the dialog
  // is cancelled. It names format 2 and then source 2.
  ASSERT_EQ(Run(kSaveWaveformDialogId, "", 2, IDCANCEL), IDCANCEL);
  EXPECT_EQ(n_->calls, (Calls{"select 2 2"}));
}

TEST_F(FileDialogs, ALoadedWaveformGoesIntoTheChosenMemoryAndItsMemoryFile) {
  root_.WriteFile("drives/c/scope/data/pairs.csv", "0,1\n");
  root_.WriteFile("drives/c/scope/data/own.wfm", "x");
  // Memories are numbered from 0 inside and from 1 in messages, so 2 here is "memory 3" in the
  // text below.
  n_->controls[{25, 22}] = 2;
  ASSERT_EQ(Run(kLoadWaveformDialogId, "pairs.csv", 5, IDOK), IDOK);
  // The order matters: acquisition pauses before the memory is overwritten, and the memory file is
  // written only once the new waveform is in.
  EXPECT_EQ(n_->calls, (Calls{"pause", "import text 2 C:\\scope\\data\\pairs.csv", "save memory 2", "commit"}));
  EXPECT_NE(TimedMessageText().find("Your waveform has been loaded into Lumetra's memory 3."), std::string::npos)
      << TimedMessageText();
  EXPECT_EQ(StoredFileDlgPath("LoadWfmLastPath"), "C:\\scope\\data\\pairs.csv");
  // The instrument's own file; a failed load keeps the memory file as it was.
  n_->calls.clear();
  n_->result = 104;
  n_->controls[{25, 22}] = 0;
  ASSERT_EQ(Run(kLoadWaveformDialogId, "own.wfm", 5, IDOK), IDOK);
  // After the failed load "save memory" is absent, but the commit still follows.
  EXPECT_EQ(n_->calls, (Calls{"pause", "load wfm 0 C:\\scope\\data\\own.wfm", "commit"}));
}

TEST_F(FileDialogs, TheSaveScreenTypeBecomesTheImageFormat) {
  // In these rows the image format is the type less one, so type 3 gives format 2.
  struct sCase {
    int type;
    const char* name;
    int32_t format;
  } cases[] = {{3, "gif", 2}, {5, "jpg", 4}, {1, "bmp", 0}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(kSaveScreenDialogId, std::string("shot.") + c.name, c.type, IDOK), IDOK);
    EXPECT_EQ((n_->controls[{35, 95}]), c.format);
  }
  // "All Files": the extension tells the format.
  ASSERT_EQ(Run(kSaveScreenDialogId, "shot.tif", 6, IDOK), IDOK);
  // Type 6 less one would be 5; the 3 found here comes from ".tif" instead.
  EXPECT_EQ((n_->controls[{35, 95}]), 3);
}

TEST_F(FileDialogs, PickOnlyAndQuickKeyModesOnlyKeepTheChoice) {
  root_.WriteFile("drives/c/scope/setups/other.set", "x");
  // In this mode OK stores the path under the "Qm" value and loads nothing; the last path stays
  // empty, so the dialog's normal starting point is not disturbed.
  CScopeFileDlg::SetPickOnlyMode(true);
  ASSERT_EQ(Run(kLoadSetupDialogId, "C:\\scope\\setups\\other.set", 0, IDOK), IDOK);
  CScopeFileDlg::SetPickOnlyMode(false);
  EXPECT_TRUE(n_->calls.empty());
  EXPECT_EQ(StoredFileDlgPath("LoadSetupQmFilePath"), "C:\\scope\\setups\\other.set");
  EXPECT_EQ(StoredFileDlgPath("LoadSetupLastPath"), "");

  // The quick key's mode starts at the key's file name and keeps the choice as it.
  SetFileDialogQuickKeyMode(true);
  std::string shown;
  ASSERT_EQ(Run(kSaveScreenDialogId, "C:\\scope\\data\\quick.bmp", 0, IDOK, &shown), IDOK);
  SetFileDialogQuickKeyMode(false);
  // The quick key has its own file name, so this choice appears there and not in the dialog's last
  // path.
  EXPECT_EQ(QuickKeyFileName(kQuickScreen), "C:\\scope\\data\\quick.bmp");
  EXPECT_EQ(QuickKeyScreenPath(), "C:\\scope\\data\\quick.bmp");
  EXPECT_EQ(StoredFileDlgPath("SaveScreenLastPath"), "");
  EXPECT_TRUE(n_->calls.empty());
}

TEST_F(FileDialogs, NamesOutsideTheDrivesAreRefusedWithABox) {
  // Collects the message boxes raised while it lives, so a refusal does not wait for someone to
  // answer it.
  ui::testkit::BoxScript boxes;
  // The 300 letters make the name too long, though its folder and extension are fine.
  const std::string tooLong = "C:\\scope\\data\\" + std::string(300, 'a') + ".wfm";
  for (const std::string& name : {std::string("..\\..\\..\\..\\etc\\passwd.wfm"), std::string("a<b>.wfm"), tooLong}) {
    SCOPED_TRACE(name.substr(0, 40));
    n_->calls.clear();
    ui::testkit::DialogScript script;
    script.Then([&](HWND dlg) {
      ui::SetDlgItemText(dlg, kFileNameBoxId, name.c_str());
      Press(dlg, IDOK);
      // Refused, the dialog is still there; leave it.
      Press(dlg, IDCANCEL);
    });
    const int32_t end = g_pDlgMgr->OpenDialog(kSaveWaveformDialogId, 0, cDlgMgr::kModal, -1, 0);
    // Either outcome is accepted for a name: it is taken as a path on drive C, or it is refused
    // and no operation runs.
    if (end == IDOK) {
      // Taken: then it lies inside the drives.
      auto* dlg = dynamic_cast<CScopeFileDlg*>(g_pDlgMgr->GetDialog(kSaveWaveformDialogId));
      // Searching backwards from position 0 can match only at the start, which makes this a test
      // for the prefix.
      EXPECT_EQ(dlg->GetPathName().rfind("C:\\", 0), 0u) << dlg->GetPathName();
    } else {
      EXPECT_TRUE(n_->calls.empty());
    }
  }
  // The boxes are counted over all the names together, so one refusal is enough here.
  EXPECT_FALSE(boxes.Shown().empty());
}

// The memory the store went into, seen by the store's press.
int32_t g_storedInto = -1;
// Reads the destination at the moment of the press, so the test sees whether it was set before the
// store ran and not merely afterwards.
void NoteStore(sControl*, uint32_t) { g_storedInto = GetControlRounded(25, 50); }

TEST_F(FileDialogs, TheMemoryLoadDialogsGroupNamesTheDestinationAndLoadStoresIntoIt) {
  // A small stand-alone group replaces the instrument's controls: 22 is the chosen memory, 50 the
  // destination of the store, and 0 the press that reports to NoteStore.
  TestGroup files(25);
  files.AddChoice(22, {0, 1, 2, 3});
  files.AddChoice(50, {0, 1, 2, 3});
  files.AddMomentary(0, &NoteStore);
  files.Install();
  g_pDlgMgr->RegisterDialog(std::make_unique<CWaveformMemLoadDlg>());
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kWaveformMemLoadDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
  const HWND dlg = g_pDlgMgr->GetDialog(kWaveformMemLoadDialogId)->Hwnd();
  // Neighbouring values differ, so each round is a real change; memory 2 must be titled "Load
  // Memory 3".
  for (const int32_t memory : {2, 0, 3}) {
    SetControlValueById(25, 22, memory, 0);
    Pump();
    EXPECT_EQ(ui::GetDlgItemTextString(dlg, CWaveformMemLoadDlg::kGroupId), "Load Memory " + std::to_string(memory + 1));
    // Cleared each time, so a press that stores nothing cannot pass on the last round's value.
    g_storedInto = -1;
    Press(dlg, CWaveformMemLoadDlg::kLoadId);
    EXPECT_EQ(g_storedInto, memory);
  }
  g_pDlgMgr->CloseDialog(kWaveformMemLoadDialogId, IDOK);
}

TEST_F(FileDialogs, TheMemoryLoadDialogsSourceListStandsClosedClearOfTheOtherControls) {
  g_pDlgMgr->RegisterDialog(std::make_unique<CWaveformMemLoadDlg>());
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kWaveformMemLoadDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
  const HWND dlg = g_pDlgMgr->GetDialog(kWaveformMemLoadDialogId)->Hwnd();
  RECT list{};
  ASSERT_TRUE(ui::GetWindowRect(ui::GetDlgItem(dlg, CWaveformMemLoadDlg::kSourceId), &list));
  const int32_t others[] = {CWaveformMemLoadDlg::kAllDataId, CWaveformMemLoadDlg::kOnScreenId,
                            CWaveformMemLoadDlg::kLoadId, IDOK, CWaveformMemLoadDlg::kHelpId};
  for (const int32_t id : others) {
    RECT r{};
    ASSERT_TRUE(ui::GetWindowRect(ui::GetDlgItem(dlg, id), &r)) << id;
    // Two rectangles are apart when one ends at or before the other's start in either direction.
    // Right and bottom edges lie just outside a rectangle, so touching ones count as apart.
    const bool apart = r.top >= list.bottom || r.bottom <= list.top || r.left >= list.right || r.right <= list.left;
    EXPECT_TRUE(apart) << "control " << id << " lies under the closed source list";
  }
  g_pDlgMgr->CloseDialog(kWaveformMemLoadDialogId, IDOK);
}

TEST_F(FileDialogs, TheSaveScreenCheckBoxesSetTheImageOptions) {
  // The boxes stand on the dialog's own panel inside the system dialog.
  const int32_t boxes[] = {CSaveScreenDlg::kWaveformsOnlyId, CSaveScreenDlg::kInvertId,
                           CSaveScreenDlg::kSetupInfoId, CSaveScreenDlg::kCompressedId};
  TestGroup options(35);
  // A box's control id is its item id less 53000, and each control takes the values 0 and 1.
  for (int32_t id : boxes) options.AddChoice(id - 53000, {0, 1});
  options.Install();
  ui::testkit::DialogScript script;
  script.Then([&](HWND dlg) {
    // The check boxes belong to this panel window, whereas the name box and OK belong to the outer
    // dialog handed to the script, so the two handles are not interchangeable.
    HWND panel = g_pDlgMgr->GetDialog(kSaveScreenDialogId)->Hwnd();
    for (int32_t id : boxes) {
      ASSERT_TRUE(ui::GetDlgItem(panel, id)) << id;
      Press(panel, id);
    }
    ui::SetDlgItemText(dlg, kFileNameBoxId, "shot.bmp");
    Press(dlg, IDOK);
  });
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kSaveScreenDialogId, 0, cDlgMgr::kModal, -1, 0), IDOK);
  // The values are read back from the controls, which shows that the clicks reached the settings
  // and not only the boxes.
  for (int32_t id : boxes) EXPECT_EQ(GetControlRounded(35, id - 53000), 1) << id;
}

}  // namespace file_dialogs_test
}  // namespace dialog_test
