// The report window of formatted text: the codes to runs, the links and their topics, the
// collected lines and the scroll to the end.
#include "gui/scope_rich_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace scope_rich_text_test {

sRichRun TextRun(const char* text, sRichFormat f = {}) { return sRichRun{text, f}; }
sRichFormat Bold(int32_t colour = -1) { return sRichFormat{true, false, false, colour}; }

TEST(RichTextFormat, CodesBecomeRuns) {
  struct Case {
    const char* text;
    std::vector<sRichRun> runs;
  };
  const sRichFormat italic{false, true, false, -1}, underline{false, false, true, -1};
  const Case cases[] = {
      {"plain", {TextRun("plain")}},
      {"&BProbe&E end", {TextRun("Probe", Bold()), TextRun(" end")}},
      {"&Ia&Ub", {TextRun("a", italic), TextRun("b", sRichFormat{false, true, true, -1})}},
      {"&Uu", {TextRun("u", underline)}},
      {"&C5&&B7&E.", {TextRun("7", Bold(5)), TextRun(".")}},
      {"&C12x", {TextRun("x", sRichFormat{false, false, false, 12})}},        // digits, then a letter that shows
      {"&C25&v", {TextRun("v", sRichFormat{false, false, false, 25})}},        // from 20: the entry's RGB value
      {"&C999&v", {TextRun("v")}},                                             // outside the palette: nothing
      {"&C123456789012&v", {TextRun("2v")}},                                   // eleven digits at most
      {"&Xy", {TextRun("Xy")}},                                                // another letter shows
      {"end&", {TextRun("end")}},                                              // a dangling "&"
      {"&C16&Probe (x1) Gain&E rest", {TextRun("Probe (x1) Gain", sRichFormat{false, false, false, 16}), TextRun(" rest")}},
  };
  for (const Case& c : cases) {
    sRichFormat f;
    EXPECT_EQ(FormatRichText(c.text, &f), c.runs) << c.text;
  }
  // A format stays in force into the next text.
  sRichFormat f;
  FormatRichText("&B", &f);
  EXPECT_EQ(FormatRichText("x", &f), std::vector<sRichRun>{TextRun("x", Bold())});
}

TEST(RichTextFormat, TheFirstLinkOfALineAndItsTopic) {
  int32_t first = 0, end = 0;
  const std::vector<int32_t> two{-1, 16, 16, -1, 16, 16, 16};
  ASSERT_TRUE(FindRichLink(two, &first, &end));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(end, 3);  // the second link of the line is not found
  EXPECT_FALSE(FindRichLink({-1, 15, 17}, &first, &end));
  EXPECT_EQ(ServiceHelpTopic("Probe (x1) Gain"), "Probe__x1__Gain");
  EXPECT_EQ(ServiceHelpTopic(""), "");
}

constexpr int32_t kHostId = 4323;
constexpr int32_t kRichId = 1320;

class RichHost : public CScopeDlg {
 public:
  RichHost() : CScopeDlg(kHostId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 240;
    t.cy = 100;
    t.caption = "Report";
    t.items = {{RICHEDIT_CLASS, "", kRichId, WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 5, 5, 220, 60}};
    SetTemplate(t);
    const sDlgCtrlEntry rows[] = {{&rich, kRichId, 0}, {}};
    SetControlTable(rows);
  }
  CScopeRichTextWindow rich;
};

class cRecordingHelp final : public cServiceHelpNeighbours {
 public:
  std::string HelpFileName(int32_t, int32_t book) override { return book == 1 ? "service.chm" : ""; }
  bool OpenTopic(const std::string& folder, const std::string& file, const std::string& topic) override {
    opened.push_back(folder + "|" + file + "|" + topic);
    return true;
  }
  std::vector<std::string> opened;
};

class ScopeRichText : public DialogTest {
 protected:
  RichHost* Open() {
    auto host = std::make_unique<RichHost>();
    RichHost* h = host.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(host)));
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
    return h;
  }
  void TearDown() override {
    InstallServiceHelpNeighbours(nullptr);
    g_CmdSwitches.internalMode = 0;
    DialogTest::TearDown();
  }
  vantor::testing::TempRoot root_;
};

TEST_F(ScopeRichText, LinesAreCollectedFlushedAndScrolledToTheEnd) {
  RichHost* host = Open();
  CScopeRichTextWindow& rich = host->rich;
  ASSERT_TRUE(rich.Hwnd());
  EXPECT_GT(rich.VisibleLines(), 0);
  rich.AddLine("&BOne&E");
  rich.AddLine("two");
  EXPECT_EQ(ui::GetWindowTextString(rich.Hwnd()), "");
  EXPECT_EQ(rich.Pending(), "&BOne&E\r\ntwo\r\n");
  // A line that does not fit beside what is collected flushes that first.
  const std::string wide(CScopeRichTextWindow::kPendingSize - 10, 'w');
  rich.AddLine(wide);
  EXPECT_EQ(ui::GetWindowTextString(rich.Hwnd()), "One\r\ntwo\r\n");
  EXPECT_EQ(rich.Pending(), wide + "\r\n");
  rich.Flush();
  EXPECT_TRUE(rich.Pending().empty());
  // A line too long for the buffer on its own is formatted by itself.
  const std::string huge(5000, 'h');
  rich.AddLine(huge);
  EXPECT_TRUE(rich.Pending().empty());
  EXPECT_EQ(ui::GetWindowTextString(rich.Hwnd()), "One\r\ntwo\r\n" + wide + "\r\n" + huge + "\r\n");
  EXPECT_EQ(rich.CharColours().size(), ui::GetWindowTextString(rich.Hwnd()).size());
  // Scrolled to the end: the last line is in view.
  rich.Clear();
  for (int k = 0; k < 30; ++k) rich.SetText("line " + std::to_string(k));
  const auto lines = static_cast<int32_t>(ui::SendMessage(rich.Hwnd(), EM_GETLINECOUNT, 0, 0));
  const auto first = static_cast<int32_t>(ui::SendMessage(rich.Hwnd(), EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GE(first + rich.VisibleLines(), lines - 1);
  EXPECT_GT(first, 0);
}

TEST_F(ScopeRichText, TheLinkUnderThePointerOpensItsTopicOrTheBoxWithoutTheHelp) {
  RichHost* host = Open();
  CScopeRichTextWindow& rich = host->rich;
  auto help = std::make_unique<cRecordingHelp>();
  cRecordingHelp* recorded = help.get();
  InstallServiceHelpNeighbours(std::move(help));
  rich.linksEnabled = 1;
  rich.helpBook = 1;
  rich.SetText("Status: &C16&Probe (x1) Gain&E and &C16&Other&E");
  const HWND h = rich.Hwnd();
  POINT at{};
  ui::SendMessage(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 9);  // inside "Probe"
  const POINT onLink{at.x + 1, at.y + 2};
  // Over the text before the link: no link shown.
  ui::SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(2, onLink.y));
  EXPECT_FALSE(rich.LinkShown());
  EXPECT_GT(rich.LinkRect().right, rich.LinkRect().left);
  // A click outside the link does nothing.
  ui::SendMessage(h, WM_LBUTTONDOWN, 0, MAKELPARAM(2, onLink.y));
  EXPECT_TRUE(recorded->opened.empty());
  ui::SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(onLink.x, onLink.y));
  EXPECT_TRUE(rich.LinkShown());
  // The help is neither on the service CD nor, outside internal mode, in the program folder.
  root_.WriteFile("drives/c/scope/bin/service.chm", "help");
  ui::SendMessage(h, WM_LBUTTONDOWN, 0, MAKELPARAM(onLink.x, onLink.y));
  EXPECT_TRUE(recorded->opened.empty());
  EXPECT_EQ(rich.LinkText(), "Probe (x1) Gain");
  // In internal mode the program folder's help opens at the link's topic.
  g_CmdSwitches.internalMode = 1;
  ui::SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(onLink.x, onLink.y));
  ui::SendMessage(h, WM_LBUTTONDOWN, 0, MAKELPARAM(onLink.x, onLink.y));
  EXPECT_EQ(recorded->opened, std::vector<std::string>{std::string(kProgramFolder) + "|service.chm|Probe__x1__Gain"});
  // Links off: a click on the link does nothing.
  rich.linksEnabled = 0;
  ui::SendMessage(h, WM_LBUTTONDOWN, 0, MAKELPARAM(onLink.x, onLink.y));
  EXPECT_EQ(recorded->opened.size(), 1u);
}

}  // namespace scope_rich_text_test
}  // namespace dialog_test
