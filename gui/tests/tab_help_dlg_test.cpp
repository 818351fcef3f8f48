// The tab help button without a bottom bar, the help language dialog over (18, 19) and the
// dialogs' Help button, with the help viewers recorded.
#include "gui/tab_help_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/help_launcher.h"
#include "gui/main_frame.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/uxtend_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace tab_help_dlg_test {

// Stands in for the help viewers and writes one line for a call, as file, command and data. The
// log belongs to the fixture and must outlive this object, which holds a bare pointer to it.
class cRecordingViewers final : public cHelpViewers {
 public:
  explicit cRecordingViewers(std::vector<std::string>* log) : log_(log) {}
  int32_t WinHelp(HWND, const std::string& file, UINT command, DWORD data) override {
    log_->push_back(file + " " + std::to_string(command) + " " + std::to_string(data));
    // WinHelp reports success by a nonzero value, so the caller sees a viewer that started.
    return 1;
  }

 private:
  std::vector<std::string>* log_;
};

// Records help requests that go through the main frame. Its lines begin with "help" instead of a
// file name, so a shared log shows which of the two routes a button took.
class cHelpRecorder final : public cFrameNeighbours {
 public:
  explicit cHelpRecorder(std::vector<std::string>* log) : log_(log) {}
  // The data comes before the command here, the reverse of the viewers' lines; expected strings
  // must keep to the order of their route.
  void WinHelp(DWORD data, UINT command) override {
    log_->push_back("help " + std::to_string(data) + " " + std::to_string(command));
  }

 private:
  std::vector<std::string>* log_;
};

// Both recorders write to seen_, so comparing the whole vector also proves that the other route
// was not used and that help was asked for once.
class TabHelp : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    InstallHelpViewers(std::make_unique<cRecordingViewers>(&seen_));
    InstallFrameNeighbours(std::make_unique<cHelpRecorder>(&seen_));
  }
  // The recorders are replaced by null while seen_ still exists, since they write through a
  // pointer to it.
  void TearDown() override {
    InstallHelpViewers(nullptr);
    InstallFrameNeighbours(nullptr);
    DialogTest::TearDown();
  }
  // Registers a dialog, opens it modeless and returns the manager's pointer to it. A failed open
  // is noted but does not stop here, because gtest's ASSERT macros need a void function; callers
  // therefore check the result for null.
  CDlgInterface* Open(std::unique_ptr<CDlgInterface> dialog) {
    // Read before the move, which leaves the unique_ptr null.
    const int32_t id = dialog->DialogId();
    g_pDlgMgr->RegisterDialog(std::move(dialog));
    EXPECT_EQ(g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, 0, 0), 1);
    Pump();
    return g_pDlgMgr->GetOpenDialog(id);
  }
  // Presses the button by message and then runs the queue, so that help requested through a posted
  // message is in the log before the caller compares it.
  void Click(CDlgInterface* dialog, int32_t item) {
    ui::SendMessage(ui::GetDlgItem(dialog->Hwnd(), item), BM_CLICK, 0, 0);
    Pump();
  }
  vantor::testing::TempRoot root_;
  std::vector<std::string> seen_;
};

// The array is indexed by the tab's number. The topics are not in one sequence: tab 3 gives 110
// between 104 and 105, and tab 9 gives 869. Tab 0 and numbers outside 1 to 9, here 10 and -1, give
// 0.
TEST_F(TabHelp, TheTopicsOfTheTabs) {
  const int32_t topics[] = {0, 103, 104, 110, 105, 106, 107, 108, 109, 869, 0};
  for (int32_t tab = 0; tab <= 10; ++tab) EXPECT_EQ(TabHelpTopic(tab), topics[tab]) << tab;
  EXPECT_EQ(TabHelpTopic(-1), 0);
}

// With no bottom bar there is no tab to take a topic from, so the request carries topic 0. The
// data is then 0x20000 + 0 = 131072, with 8 as the command, and it goes straight to the viewer.
TEST_F(TabHelp, WithoutABottomBarTheButtonAsksForTopicZero) {
  CDlgInterface* help = Open(std::make_unique<CTabHelpDlg>());
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(help->GetFollowTransparency());
  EXPECT_EQ(help->DefaultPosition(), (POINT{617, 416}));
  EXPECT_EQ(help->ToolTipText(CTabHelpDlg::kButtonId), "Tab Help");
  Click(help, CTabHelpDlg::kButtonId);
  EXPECT_EQ(seen_, std::vector<std::string>{"c:\\scope\\bin\\corvane7123x.hlp 8 131072"});
}

TEST_F(TabHelp, TheLanguageListIsTheHelpLanguageSetting) {
  CDlgInterface* dialog = Open(std::make_unique<CHelpLanguageDlg>());
  ASSERT_NE(dialog, nullptr);
  const HWND list = ui::GetDlgItem(dialog->Hwnd(), CHelpLanguageDlg::kLanguageId);
  ASSERT_TRUE(list);
  EXPECT_EQ(ui::SendMessage(list, CB_GETCOUNT, 0, 0), 10);
  char text[64] = {};
  // Entries count from 0, so this is the third. CB_GETLBTEXT takes no buffer size; the array has
  // to be large enough for the entry and its terminator.
  ui::SendMessage(list, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "German");
  // Help shows the help of the dialog's template.
  Click(dialog, kHelpButtonId);
  EXPECT_EQ(seen_, std::vector<std::string>{"help " + std::to_string(0x20000 + 827) + " 1"});
}

// The data follows from the dialog's own template id, 0x20000 plus that id, with command 1. A
// second, unrelated dialog shows that the common Help button does this and not code of the
// language dialog.
TEST_F(TabHelp, EveryDialogsHelpButtonShowsItsTemplatesHelp) {
  CDlgInterface* dialog = Open(std::make_unique<cUxtendDlg>());
  ASSERT_NE(dialog, nullptr);
  Click(dialog, kHelpButtonId);
  EXPECT_EQ(seen_, std::vector<std::string>{"help " + std::to_string(0x20000 + kUxtendDialogId) + " 1"});
}

// The result panels' text over recorded panels and controls.
class cFakePanels final : public cTabPanelTextNeighbours {
 public:
  uint32_t ShownPanels() override { return shown; }
  // Gives fixed titles and lines. The marker measurements end in a space because they are put
  // directly before the logic lines when markers and logic are both shown: "m1 " and "L1" become
  // "m1 L1". There are three of them for two logic lines, and the expected text leaves the third
  // out.
  sTabTextPanel Panel(eTabTextPanel panel) override {
    switch (panel) {
      case eTabTextPanel::kMarkers: return {"markers", {"Ax 1 ms", "Bx 2 ms"}};
      case eTabTextPanel::kLogic: return {"Logic", {"L1", "L2"}};
      case eTabTextPanel::kMarkerMeas: return {"Marker Meas", {"m1 ", "m2 ", "m3 "}};
      case eTabTextPanel::kResults: return {"Measurements", {"Vpp 1 V"}};
      case eTabTextPanel::kHistogram: return {"histogram", {"Hits 10"}};
      case eTabTextPanel::kMaskTest: return {"Mask Test", {"Failures 0"}};
    }
    return {};
  }
  // Answers with "group/id", so the expected text shows which control was read at which place. The
  // mask source is a real phrase instead, because the output uses it without its leading "Mask
  // test", as "Source channel 1".
  std::string ControlText(int32_t group, int32_t id) override {
    if (group == 23 && id == 1) return "Mask test source channel 1";
    return std::to_string(group) + "/" + std::to_string(id);
  }
  // Just the mask source (23/1) and the histogram mode (21/1) can be set by a test; other controls
  // read as 0.
  int32_t ControlValue(int32_t group, int32_t id) override {
    if (group == 23 && id == 1) return maskSource;
    return group == 21 && id == 1 ? histogramMode : 0;
  }
  // The channel asked for is ignored, so the tests check the impedance's wording but not which
  // channel's probe was read.
  int32_t ProbeImpedance(int32_t) override { return impedance; }
  uint32_t shown = 0;
  int32_t maskSource = 0, histogramMode = 0, impedance = 0;
};

class TabPanelTextTest : public ::testing::Test {
 protected:
  // The call starts on a text that already holds something, since it has to append. The 7
  // characters of "before\n" are cut off again; substr would throw if the result were shorter than
  // that.
  static std::string Text() {
    std::string text = "before\n";
    AppendTabPanelText(text);
    return text.substr(7);
  }
  void SetUp() override {
    auto panels = std::make_unique<cFakePanels>();
    // The pointer is taken before ownership moves on. Tests change the fake through it after it is
    // installed, and it must not be used once TearDown has installed null.
    panels_ = panels.get();
    InstallTabPanelTextNeighbours(std::move(panels));
  }
  void TearDown() override { InstallTabPanelTextNeighbours(nullptr); }
  cFakePanels* panels_ = nullptr;
};

// A block is the title, "&" and the panel's lines. The markers and logic blocks end with two empty
// lines, the results and histogram blocks with one. Logic lines get the marker measurements in
// front only when the markers are shown too, and histogram mode 1 puts eight control texts, two to
// a line, before the hits.
TEST_F(TabPanelTextTest, EachShownPanelGivesItsBlock) {
  struct Case {
    uint32_t shown;
    int32_t histogramMode;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, ""},
      {kTabTextMarkers, 0, " \nMarkers&Ax 1 ms\nBx 2 ms\n\n\n"},
      {kTabTextLogic, 0, " \nLogic&L1\nL2\n\n\n"},
      {kTabTextMarkers | kTabTextLogic, 0,
       " \nMarkers&Ax 1 ms\nBx 2 ms\n\n\n \nLogic&m1 L1\nm2 L2\n\n\n"},
      {kTabTextResults, 0, "\n \nMeasurements&Vpp 1 V\n\n"},
      {kTabTextHistogram, 0, " \nHistogram&Hits 10\n\n"},
      {kTabTextHistogram, 1, " \nHistogram&21/2 21/4\n21/5 21/6\n21/7 21/8\n21/9 21/27\nHits 10\n\n"},
  };
  for (const Case& c : cases) {
    panels_->shown = c.shown;
    panels_->histogramMode = c.histogramMode;
    EXPECT_EQ(Text(), c.text) << c.shown << " " << c.histogramMode;
  }
}

// Impedance codes 1 to 4 give 75, 100, 110 and 120 Ohms, and code 0 leaves just the line's end.
// Source 5 has a name but no impedance part or line end, and -1 gives "none ". The name reads
// "channel 1" even for sources 2 and 3 because the fake returns one fixed text for control 23/1.
TEST_F(TabPanelTextTest, TheMaskTestNamesItsSourceAndAChannelProbesImpedance) {
  panels_->shown = kTabTextMaskTest;
  // This part is the same in every row: control texts of group 23 in pairs, the last one paired
  // with 35/53 from another group, then the panel's own line.
  const std::string rest = "23/2 23/3\n23/4 23/5\n23/23 23/48\n23/72 35/53\n\n \nFailures 0\n\n\n";
  struct Case {
    int32_t source, impedance;
    std::string controls;
  };
  const Case cases[] = {
      {0, 1, "Source channel 1  Mask Test Probe Impedance 75 Ohms\n"},
      {0, 2, "Source channel 1  Mask Test Probe Impedance 100 Ohms\n"},
      {2, 3, "Source channel 1  Mask Test Probe Impedance 110 Ohms\n"},
      {3, 4, "Source channel 1  Mask Test Probe Impedance 120 Ohms\n"},
      {1, 0, "Source channel 1  \n"},
      {5, 2, "Source channel 1  "},  // not a channel: no impedance line
      {-1, 2, "none "},
  };
  for (const Case& c : cases) {
    panels_->maskSource = c.source;
    panels_->impedance = c.impedance;
    EXPECT_EQ(Text(), "\nMask Test&" + c.controls + rest) << c.source << " " << c.impedance;
  }
}

}  // namespace tab_help_dlg_test
}  // namespace dialog_test
