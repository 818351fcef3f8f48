// The bottom bar's navigation panes over test records of the mask test's and the serial search's
// groups: the arrows' states from the source's first, last and current numbers, the source list
// and the pane's width by the sources that have results, the arrows' settings and tips by the
// source chosen, and the launcher's button and place.
#include "gui/navigation_dlgs.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run_state.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_bitmap.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace navigation_dlgs_test {

using Nav = CNavigationDlg;
using Launch = CNavLaunchDlg;

// Checks the arrows' rule first as a plain function, from a table, and then the real panes opened
// in the dialog manager. The fixture builds the mask test and serial search groups by hand and
// keeps pointers to three of their controls. Allow and SetLimits write straight into those
// controls and g_AcqRunning is a plain global, so after such a change the tests call
// OnControlChanged(nullptr) to make a pane look again. Choose takes the interface's way and pumps.
TEST(NavigationArrows, TheStatesFollowTheSourcesNumbers) {
  constexpr int32_t G = kShowGreyed, L = kShowLive;
  const struct {
    bool running;
    int32_t first, last, current;
    // The states are given as first, previous, next, last. At the start of 1..5 the back pair is
    // grey, at its end the forward pair. A single failure, 1..1, is at both ends and yet has all
    // four live, so it is a case of its own.
    sNavigationArrowStates want;
  } cases[] = {
      {false, 0, 0, 0, {G, G, G, G}},  // nothing stored
      {true, 1, 5, 3, {G, G, G, G}},   // stored, but the run goes on
      {false, 1, 1, 1, {L, L, L, L}},  // one failure
      {false, 1, 5, 1, {G, G, L, L}},
      {false, 1, 5, 5, {L, L, G, G}},
      {false, 1, 5, 3, {L, L, L, L}},
  };
  for (const auto& c : cases) {
    const sNavigationArrowStates s = NavigationArrowStates(c.running, c.first, c.last, c.current);
    // Names the case in a failure message: stopped, 1 to 5, at 3 reads "0 1..5 at 3".
    const std::string at = std::to_string(c.running) + " " + std::to_string(c.first) + ".." +
                           std::to_string(c.last) + " at " + std::to_string(c.current);
    EXPECT_EQ(s.first, c.want.first) << at;
    EXPECT_EQ(s.previous, c.want.previous) << at;
    EXPECT_EQ(s.next, c.want.next) << at;
    EXPECT_EQ(s.last, c.want.last) << at;
  }
}

class NavigationPanes : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    source = mask.AddChoice(Nav::kSourceCtl, {Nav::kMaskFailures, Nav::kSerialSearch, -1});
    failure = mask.AddContinuous(Nav::kFailureIndexCtl, 1, 5, 1, 0);
    // The four arrow controls have consecutive ids in the order next, previous, first, last, in
    // this group and in the search group. The rebinding test counts on that order.
    for (int32_t id = Nav::kMaskNextCtl; id < Nav::kMaskNextCtl + 4; ++id) mask.AddMomentary(id);
    mask.AddMomentary(87);
    match = search.AddContinuous(Nav::kSearchIndexCtl, 0, 0, 0, 0);
    for (int32_t id = Nav::kSearchNextCtl; id < Nav::kSearchNextCtl + 4; ++id) search.AddMomentary(id);
    // The groups are installed once all their controls have been added.
    mask.Install();
    search.Install();
    g_AcqRunning = 0;
  }
  void TearDown() override {
    // The run state is global and would carry over into later tests, so it is reset here as well
    // as in SetUp.
    g_AcqRunning = 0;
    DialogTest::TearDown();
  }
  template <typename Dlg>
  Dlg* Open() {
    g_pDlgMgr->OpenDialog(Dlg::kDialogId, 0, cDlgMgr::kPane, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    // The result of OpenDialog is not used; null comes back if the dialog is missing, of another
    // class or not open, and callers assert on that.
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  void Allow(std::initializer_list<int32_t> sources) {
    // Edits the control's own set of allowed values in place, replacing what was there.
    sSignalSet* allowed = TestGroup::AllowedOf(source);
    allowed->Clear();
    for (int32_t s : sources) allowed->Add(s);
  }
  // Writes the range and the current value directly, so nothing checks that current lies within
  // first and last. The control must be one with integer limits, because of the casts.
  static void SetLimits(sControl* index, int32_t first, int32_t last, int32_t current) {
    auto* l = static_cast<sLimitsInt*>(index->value->continuous.limits);
    l->min = first;
    l->max = last;
    *static_cast<int32_t*>(index->value->continuous.current) = current;
  }
  static int32_t Width(const CDlgInterface* dlg) {
    const RECT r = dlg->GetDialogRect();
    return r.right - r.left;
  }
  void Choose(int32_t value) {
    // The source choice lives in the mask test group, even when the value chosen is the serial
    // search.
    UiSetControlById(kGroupMaskTest, Nav::kSourceCtl, value);
    Pump();
  }

  TestGroup mask{kGroupMaskTest}, search{kGroupSerialData};
  // These point at controls made by the two groups above. Each test gets a fresh fixture, and so
  // its own groups.
  sControl *source = nullptr, *failure = nullptr, *match = nullptr;
};

TEST_F(NavigationPanes, TheArrowsGreyWithTheirDisabledImagesWithoutFailuresAndWhileRunning) {
  Allow({Nav::kMaskFailures});
  SetLimits(failure, 0, 0, 0);
  Nav* nav = Open<Nav>();
  ASSERT_NE(nav, nullptr);
  const struct {
    // A reference, so the later loops read the button's state at that moment, not a copy from
    // before the change.
    CScopeButton& arrow;
    uint32_t disabledImage;
  } arrows[] = {{nav->First(), Nav::kFirstDisabledImage},
                {nav->Previous(), Nav::kPreviousDisabledImage},
                {nav->Next(), Nav::kNextDisabledImage},
                {nav->Last(), Nav::kLastDisabledImage}};
  // A pane without a caption; every arrow has both its pictures.
  EXPECT_EQ(ui::GetWindowLongPtr(nav->Hwnd(), GWL_STYLE) & WS_CAPTION, 0);
  for (const auto& a : arrows) {
    EXPECT_EQ(a.arrow.ShowState(), kShowGreyed);
    EXPECT_FALSE(ui::IsWindowEnabled(a.arrow.Hwnd()));
    EXPECT_EQ(a.arrow.DisabledImageId(), a.disabledImage);
    CScopeBitmap live, disabled;
    // Loads both images from the resources, so an id without a picture behind it fails here and
    // not as a blank button.
    EXPECT_TRUE(live.LoadResource(a.arrow.ImageId())) << a.arrow.ImageId();
    EXPECT_TRUE(disabled.LoadResource(a.disabledImage)) << a.disabledImage;
  }
  // Stored failures while the acquisition runs: still grey; stopped, the arrows come alive.
  SetLimits(failure, 1, 5, 3);
  g_AcqRunning = 1;
  // Setting the global tells nobody, so the pane is asked to look again by hand.
  nav->OnControlChanged(nullptr);
  for (const auto& a : arrows) EXPECT_EQ(a.arrow.ShowState(), kShowGreyed);
  g_AcqRunning = 0;
  nav->OnControlChanged(nullptr);
  for (const auto& a : arrows) EXPECT_EQ(a.arrow.ShowState(), kShowLive);
  EXPECT_EQ(nav->Next().GetControlRecord(), FindControl(kGroupMaskTest, Nav::kMaskNextCtl));
  EXPECT_EQ(nav->ToolTipText(Nav::kNextId), "Move to next failure");
}

TEST_F(NavigationPanes, TwoSourcesWidenThePaneWithTheListAndOneNarrowsItWithout) {
  const struct {
    // Wide, narrow and wide again: the pane has to recover its list and width after losing them.
    std::initializer_list<int32_t> sources;
    bool list;
    int32_t width;
  } cases[] = {
      {{Nav::kMaskFailures, Nav::kSerialSearch}, true, Nav::kWideWidth},
      {{Nav::kMaskFailures}, false, Nav::kNarrowWidth},
      {{Nav::kMaskFailures, Nav::kSerialSearch}, true, Nav::kWideWidth},
  };
  // Whichever the sources when the pane first shows, it opens laid out for them.
  for (const bool reopen : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + (reopen ? " reopened" : ""));
      Allow(c.sources);
      // In the first round the pane stays open and is resized in place; in the second it is closed
      // and opened anew for each case.
      if (reopen) g_pDlgMgr->CloseDialog(Nav::kDialogId, IDCANCEL);
      Pump();
      Nav* nav = reopen ? Open<Nav>() : dynamic_cast<Nav*>(g_pDlgMgr->GetOpenDialog(Nav::kDialogId));
      // In the very first case no pane is open yet, so the lookup gives null and the pane is
      // opened here.
      if (!nav) nav = Open<Nav>();
      ASSERT_NE(nav, nullptr);
      nav->OnControlChanged(nullptr);
      EXPECT_EQ(nav->ListShown(), c.list);
      // The pane's own answer and the list window's real visibility must agree.
      EXPECT_EQ(ui::IsWindowVisible(nav->Source().Hwnd()), c.list);
      EXPECT_EQ(Width(nav), c.width);
    }
  }
}

TEST_F(NavigationPanes, TheSerialSearchRebindsTheArrowsAndTurnsTheLauncherIntoSetupSearch) {
  Allow({Nav::kMaskFailures, Nav::kSerialSearch});
  // The failures stand at their first entry and the matches at their last, 4 of 1..4. The two
  // sources thus give opposite arrow states, and a pane still reading the wrong source is caught.
  SetLimits(failure, 1, 5, 1);
  SetLimits(match, 1, 4, 4);
  Nav* nav = Open<Nav>();
  Launch* launch = Open<Launch>();
  ASSERT_NE(nav, nullptr);
  ASSERT_NE(launch, nullptr);
  const struct {
    int32_t source, group, firstCtl;
    const char* tip;
    int32_t back, ahead;
    bool search;
    int32_t x, width;
  } cases[] = {
      {Nav::kSerialSearch, kGroupSerialData, Nav::kSearchNextCtl, "Move to next search pattern", kShowLive,
       kShowGreyed, true, 549, Launch::kSearchWidth},
      {Nav::kMaskFailures, kGroupMaskTest, Nav::kMaskNextCtl, "Move to next failure", kShowGreyed, kShowLive,
       false, 518, Launch::kRestoreWidth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Choose(c.source);
    nav->OnControlChanged(nullptr);
    launch->OnControlChanged(nullptr);
    // Listed in the order of the control ids, so that arrows[k] must be bound to firstCtl + k.
    CScopeButton* arrows[] = {&nav->Next(), &nav->Previous(), &nav->First(), &nav->Last()};
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(arrows[k]->GetControlRecord(), FindControl(c.group, c.firstCtl + k)) << k;
    EXPECT_EQ(nav->ToolTipText(Nav::kNextId), c.tip);
    // First stands for the back pair of arrows and Last for the forward pair.
    EXPECT_EQ(nav->First().ShowState(), c.back);
    EXPECT_EQ(nav->Last().ShowState(), c.ahead);
    // Just one of the launcher's two buttons shows at a time; the other must be hidden, not
    // greyed.
    EXPECT_EQ(launch->SetupSearch().ShowState(), c.search ? kShowLive : kShowHidden);
    EXPECT_EQ(launch->RestoreMask().ShowState(), c.search ? kShowHidden : kShowLive);
    const RECT r = launch->GetDialogRect();
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, Launch::kTop);
    EXPECT_EQ(r.right - r.left, c.width);
  }
}

}  // namespace navigation_dlgs_test
}  // namespace dialog_test
