// The system's file dialog over the drives: the file list follows the chosen type, folders open,
// and what is typed as the name is checked before it becomes the result: names stay inside the
// drives, reserved characters, over-long names and missing folders are refused with a box, and
// saving over a file asks first.
#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace file_dialog_test {

using namespace std::string_literals;

// Pairs of a description and its patterns, each string ended by a NUL and the list by an empty
// string. The s suffix keeps the embedded NULs; a conversion from a plain char pointer would stop
// after the first description.
std::string Filter() { return "Waveform (*.wfm)\0*.wfm\0Text (*.csv;*.txt)\0*.csv;*.txt\0All (*.*)\0*.*\0\0"s; }

class FileDialog : public vantor::testing::TempRootTest {
 protected:
  // The current directory is the drive's root while initialDir is two folders down, so a result
  // under C:\scope\data shows that a bare name is resolved against the dialog's folder.
  void SetUp() override {
    root.WriteFile("drives/c/scope/data/a.wfm", "x");
    root.WriteFile("drives/c/scope/data/b.csv", "x");
    root.WriteFile("drives/c/scope/data/c.txt", "x");
    root.WriteFile("drives/c/scope/data/sub/d.wfm", "x");
    ASSERT_TRUE(plat::vfs::SetCurrentDirectory("C:\\"));
    ofn_.filter = Filter();
    ofn_.initialDir = "C:\\scope\\data";
  }
  // Focus and the active window are state the tests share, so both are cleared and the messages
  // this causes are handled before the next test starts.
  void TearDown() override {
    ui::SetFocus(HWND());
    ui::SetActiveWindow(HWND());
    ui::testkit::PumpUntilIdle();
  }
  // Reads a list box back through its messages, in the order it shows its entries. LB_GETTEXT is
  // given no buffer size, so an entry has to fit into 300 bytes with its NUL. A negative count
  // gives an empty vector.
  static std::vector<std::string> Items(HWND dlg, int id) {
    std::vector<std::string> out;
    HWND list = ui::GetDlgItem(dlg, id);
    const auto n = ui::SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
      char text[300] = "";
      ui::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Types a name and clicks OK, then pumps, so that whatever follows (a folder opened, a box
  // answered, the dialog ended) has happened when this returns.
  static void Name(HWND dlg, const std::string& name) {
    ui::SetDlgItemText(dlg, kFileDlgNameBoxId, name.c_str());
    ui::SendMessage(ui::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    ui::testkit::PumpDialogUntilIdle(dlg);
  }
  // The tests that loop over cases copy this for each case, so one case's result cannot pass for
  // the next one's.
  OPENFILENAME ofn_;
};

TEST_F(FileDialog, TheFileListFollowsTheTypeAndFoldersOpen) {
  std::vector<std::string> wfm, text, inside;
  ui::testkit::DialogScript script;
  // The script runs while GetOpenFileName is showing its dialog, so it is set up before that call.
  // The lists are kept in outer variables and compared once the dialog has closed.
  script.Then([&](HWND dlg) {
    wfm = Items(dlg, kFileDlgFileListId);
    ui::SendDlgItemMessage(dlg, kFileDlgTypeListId, CB_SETCURSEL, 1, 0);
    // Setting the selection by message does not notify the parent, so the test sends the
    // notification a user's choice would cause. Without it the file list would keep the old type.
    ui::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kFileDlgTypeListId, CBN_SELCHANGE),
                    static_cast<LPARAM>(ui::GetDlgItem(dlg, kFileDlgTypeListId).value));
    text = Items(dlg, kFileDlgFileListId);
    Name(dlg, "sub");  // a folder's name opens it
    ui::SendDlgItemMessage(dlg, kFileDlgTypeListId, CB_SETCURSEL, 0, 0);
    ui::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kFileDlgTypeListId, CBN_SELCHANGE),
                    static_cast<LPARAM>(ui::GetDlgItem(dlg, kFileDlgTypeListId).value));
    inside = Items(dlg, kFileDlgFileListId);
    Name(dlg, "d.wfm");
  });
  ofn_.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  EXPECT_TRUE(ui::GetOpenFileName(&ofn_));
  EXPECT_EQ(wfm, (std::vector<std::string>{"a.wfm"}));
  EXPECT_EQ(text, (std::vector<std::string>{"b.csv", "c.txt"}));
  EXPECT_EQ(inside, (std::vector<std::string>{"d.wfm"}));
  // The last name typed was only "d.wfm"; the sub folder in the path comes from the folder opened
  // before it.
  EXPECT_EQ(ofn_.file, "C:\\scope\\data\\sub\\d.wfm");
  // The index counts from 1, while the combo box counts from 0: entry 0 was selected last, hence
  // 1.
  EXPECT_EQ(ofn_.nFilterIndex, 1u);
}

TEST_F(FileDialog, TypedNamesAreCheckedBeforeTheyAreTaken) {
  // In the first case the start folder is two levels deep and the name climbs four: the two
  // surplus steps stop at the root, which leaves C:\x.wfm.
  struct Case {
    const char* name;
    bool save;
    int boxAnswer;         // the answer to a box (0: no box expected)
    const char* boxStart;  // how the box's text begins
    const char* result;    // null: the dialog stays open
  } cases[] = {
      {"..\\..\\..\\..\\x.wfm", true, 0, nullptr, "C:\\x.wfm"},  // stays on the drive
      {"new.wfm", true, 0, nullptr, "C:\\scope\\data\\new.wfm"},
      {"a<b.wfm", true, IDOK, "The file name is not valid", nullptr},
      {"a|b.wfm", true, IDOK, "The file name is not valid", nullptr},
      {"x:y.wfm", true, IDOK, "The file name is not valid", nullptr},
      {"nofolder\\x.wfm", true, IDOK, "The folder does not exist", nullptr},
      {"missing.wfm", false, IDOK, "The file does not exist", nullptr},
      {"a.wfm", true, IDNO, "C:\\scope\\data\\a.wfm already exists", nullptr},
      {"a.wfm", true, IDYES, "C:\\scope\\data\\a.wfm already exists", "C:\\scope\\data\\a.wfm"},
      {"a.wfm", false, 0, nullptr, "C:\\scope\\data\\a.wfm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testkit::BoxScript boxes;
    if (c.boxAnswer) boxes.Answer(c.boxAnswer);
    OPENFILENAME ofn = ofn_;
    ui::testkit::DialogScript script;
    script.Then([&](HWND dlg) {
      Name(dlg, c.name);
      // The file stays empty until a name is accepted. After a refusal the script must end the
      // dialog itself, or the modal call would not return.
      if (ofn.file.empty()) ui::EndDialog(dlg, IDCANCEL);  // refused: still open
    });
    // The overwrite prompt is set for opening too, and the last case, which opens the existing
    // a.wfm, expects no box: only saving asks.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | (c.save ? 0 : OFN_FILEMUSTEXIST);
    const BOOL chosen = c.save ? ui::GetSaveFileName(&ofn) : ui::GetOpenFileName(&ofn);
    EXPECT_EQ(chosen != FALSE, c.result != nullptr);
    if (c.result) {
      EXPECT_EQ(ofn.file, c.result);
    }
    // Checks for unexpected boxes as well as missing ones, and guards the access to the first
    // entry below.
    ASSERT_EQ(boxes.Shown().size(), c.boxAnswer ? 1u : 0u);
    if (c.boxAnswer) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(boxes.Shown()[0].text.rfind(c.boxStart, 0), 0u) << boxes.Shown()[0].text;
    }
  }
}

TEST_F(FileDialog, ANameWithoutExtensionGetsTheDefaultOne) {
  // With "wfm" as the default, "a" becomes a.wfm, which exists. With an empty default it stays
  // "a", which does not exist, so the name is refused with a box.
  struct Case {
    const char* defaultExt;
    std::vector<std::string> names;  // typed one after another
    const char* result;              // null: the name is refused (the file does not exist)
  } cases[] = {
      {"wfm", {"a"}, "C:\\scope\\data\\a.wfm"},
      {"wfm", {"sub\\d"}, "C:\\scope\\data\\sub\\d.wfm"},
      {"wfm", {"sub", "d"}, "C:\\scope\\data\\sub\\d.wfm"},  // a folder's name still opens it
      {"wfm", {"c.txt"}, "C:\\scope\\data\\c.txt"},          // an extension of its own stays
      {"wfm", {"sub.x\\d"}, "C:\\scope\\data\\sub.x\\d.wfm"},  // a dot in a folder is no extension
      {"", {"a"}, nullptr},
  };
  // Only this test needs a folder with a dot in its name; the other files come from SetUp.
  root.WriteFile("drives/c/scope/data/sub.x/d.wfm", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.back());
    ui::testkit::BoxScript boxes;
    if (!c.result) boxes.Answer(IDOK);
    OPENFILENAME ofn = ofn_;
    ofn.defaultExt = c.defaultExt;
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ui::testkit::DialogScript script;
    script.Then([&](HWND dlg) {
      // All names go to the same dialog: after "sub" it is still open, now inside that folder, so
      // "d" is looked up there.
      for (const std::string& name : c.names) Name(dlg, name);
      if (ofn.file.empty()) ui::EndDialog(dlg, IDCANCEL);
    });
    EXPECT_EQ(ui::GetOpenFileName(&ofn) != FALSE, c.result != nullptr);
    if (c.result) {
      EXPECT_EQ(ofn.file, c.result);
    }
  }
}

TEST_F(FileDialog, AnOverLongNameIsRefused) {
  ui::testkit::BoxScript boxes;
  boxes.Answer(IDOK);
  ui::testkit::DialogScript script;
  script.Then([&](HWND dlg) {
    // 304 characters in all, with no reserved ones, so length is the only thing wrong with the
    // name.
    Name(dlg, std::string(300, 'n') + ".wfm");
    ui::EndDialog(dlg, IDCANCEL);
  });
  ofn_.Flags = OFN_PATHMUSTEXIST;
  EXPECT_FALSE(ui::GetSaveFileName(&ofn_));
  // The dialog ended through the script's cancel, not because the name was accepted.
  EXPECT_EQ(ofn_.endCode, IDCANCEL);
  ASSERT_EQ(boxes.Shown().size(), 1u);
}

// Indexes count from 1. With three pairs, 0 and 4 both lie outside the list and give an empty
// pattern instead of failing.
TEST_F(FileDialog, FilterPatternsComeInPairs) {
  struct Case {
    std::string filter;
    DWORD index;
    const char* pattern;
  } cases[] = {
      {Filter(), 1, "*.wfm"},
      {Filter(), 2, "*.csv;*.txt"},
      {Filter(), 4, ""},
      {Filter(), 0, ""},
      {"Waveform\0\0"s, 1, ""},  // a description without its pattern
      {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::FilterPatternAt(c.filter, c.index), c.pattern) << c.index;
  EXPECT_EQ(ui::FilterCount(Filter()), 3u);
  // A description followed at once by the closing empty string is not a full pair, so it does not
  // count.
  EXPECT_EQ(ui::FilterCount("Waveform\0\0"s), 0u);
}

}  // namespace file_dialog_test
