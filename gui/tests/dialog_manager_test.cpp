// The dialog manager's entries: modes, parents and children, the order of closing, the user's
// dialog settings, activation, the end of the manager; the dialog base's open states; the mouse
// answers of a dialog; property sheets and wizards under the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_prop_sheet.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace dialog_test {
namespace dialog_manager_test {

constexpr int32_t kA = 5101, kB = 5102, kC = 5103, kPaneId = 5104, kFile = 5105;

// What happened to the small dialogs, in order (the cancel box's thread writes too).
std::vector<std::string> g_log;
std::mutex g_logLock;
void Log(std::string entry) {
  std::lock_guard<std::mutex> hold(g_logLock);
  g_log.push_back(std::move(entry));
}

// Both buttons sit at y = 40, which leaves the upper part of the dialog free for tests that add a
// knob or click on bare background. Without the Cancel item the close box has to end the dialog
// with OK.
ui::DialogTemplate SmallTemplate(bool withCancel, DWORD exStyle = 0) {
  ui::DialogTemplate t;
  t.cx = 100;
  t.cy = 60;
  t.caption = "Small";
  t.exStyle = exStyle;
  t.items = {{WC_BUTTON, "OK", IDOK, WS_VISIBLE, 0, 5, 40, 40, 14}};
  if (withCancel) t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE, 0, 50, 40, 40, 14});
  return t;
}

// The manager's work is checked through g_log: Close writes its line before the base closes, so
// the order of the lines is the order in which the dialogs were told to close, and the
// destructor's line shows that a dialog was deleted and how often.
class SmallDlg : public CScopeDlg {
 public:
  explicit SmallDlg(int32_t id, bool withCancel = true, DWORD exStyle = 0)
      : CScopeDlg(id, HWND()) {
    SetTemplate(SmallTemplate(withCancel, exStyle));
  }
  ~SmallDlg() override { Log("delete " + std::to_string(DialogId())); }
  void OnControlChanged(CScopeCtrl* changed) override {
    if (!changed) ++fresh;
  }
  int32_t Close(int32_t code) override {
    Log("close " + std::to_string(DialogId()) + " " + std::to_string(code));
    return CScopeDlg::Close(code);
  }
  int32_t fresh = 0;  // OnControlChanged(none)
};

// Answering true makes the manager put the dialog under the main window although another parent is
// asked for, and open it at the default place again.
class FileDlg : public SmallDlg {
 public:
  FileDlg() : SmallDlg(kFile) {}
  bool IsFileDialog() const override { return true; }
};

// Each test starts with four closed dialogs, which the manager owns. The helpers below look them
// up by id rather than keep pointers, since some tests replace or end the manager.
class Manager : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_log.clear();
    for (int32_t id : {kA, kB, kC, kPaneId}) Add(std::make_unique<SmallDlg>(id));
  }
  void TearDown() override {
    // The responders capture locals of a finished test by reference, so the hook is taken out
    // before the base closes anything down.
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
  }
  SmallDlg* Add(std::unique_ptr<SmallDlg> made) {
    SmallDlg* d = made.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(made)));
    return d;
  }
  // Asking by id makes a dialog that was registered by its maker, so a test that counts makes must
  // not use this where it expects none. IsDialogOpen, used by Open, makes nothing.
  static SmallDlg* D(int32_t id) { return dynamic_cast<SmallDlg*>(g_pDlgMgr->GetDialog(id)); }
  static bool Open(int32_t id) { return g_pDlgMgr->IsDialogOpen(id); }
  static int32_t Parent(int32_t id) {
    sDlgMgrEntry e;
    return g_pDlgMgr->GetEntry(id, &e) ? e.parentId : -1;
  }
};

// One table of (dialog mode, parent access, what the parent is, request): which dialogs are open
// afterwards and what the request answered. B is open under A when C is asked for under A.
TEST_F(Manager, OpenRequestsFollowTheDialogModeAndTheParent) {
  struct Case {
    const char* name;
    int32_t dialogMode;
    bool parentModal;  // A runs modal while C is asked for
    int32_t request;
    bool bOpen;        // B still open once C is asked for
    bool cModal;       // C ran modal (its answer is its end code)
  } cases[] = {
      {"semi-modeless closes the sibling", cDlgMgr::kSemiModeless, false, cDlgMgr::kModeless, false, false},
      {"modeless keeps the sibling", cDlgMgr::kAllModeless, false, cDlgMgr::kModeless, true, false},
      {"beside keeps the sibling", cDlgMgr::kSemiModeless, false, cDlgMgr::kBeside, true, false},
      {"modal mode runs modal", cDlgMgr::kAllModal, false, cDlgMgr::kModeless, true, true},
      {"from a modal parent runs modal", cDlgMgr::kSemiModeless, true, cDlgMgr::kModeless, false, true},
      {"beside from a modal parent runs modal", cDlgMgr::kAllModeless, true, cDlgMgr::kBeside, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_pDlgMgr->SetDialogMode(c.dialogMode);
    int32_t answer = -1;
    bool bOpen = false, cOpenModal = false;
    // Called from inside A's modal run, or after A and B are open modeless. B is looked at as soon
    // as the request returns, before the clean-up closes everything.
    auto askForC = [&] {
      answer = g_pDlgMgr->OpenDialog(kC, kA, c.request, 0, 0);
      bOpen = Open(kB);
    };
    // A modal C presses OK at once and notes that it ran modal.
    ui::SetDialogResponder([&](HWND dlg) {
      if (dlg == D(kC)->Hwnd()) {
        // IDOK is 1, the same as the answer to a successful modeless request, so the end code
        // alone cannot tell the two apart; the open state seen during the run can.
        cOpenModal = D(kC)->GetOpenState() == CDlgInterface::kStateModal;
        ui::SendMessage(ui::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
      } else if (dlg == D(kA)->Hwnd()) {
        // C is asked for while A's modal run is going on, so C's whole run is nested in A's when
        // it is modal too. After that A presses its own OK and lets the outer OpenDialog return.
        askForC();
        ui::SendMessage(ui::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
      }
    });
    if (c.parentModal) {
      EXPECT_EQ(g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModal, 0, 0), IDOK);
    } else {
      // In modal mode even a modeless request runs A to its end, and the responder above has by
      // then asked for C. Otherwise A stays open and C is asked for below, with B as its sibling.
      ASSERT_EQ(g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0), c.dialogMode == cDlgMgr::kAllModal ? IDOK : 1);
      if (c.dialogMode != cDlgMgr::kAllModal) {
        ASSERT_EQ(g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 0, 0), 1);
        askForC();
      }
    }
    if (c.dialogMode == cDlgMgr::kAllModal && !c.parentModal) {
      // Everything ran modal inside A's run; B was never open.
      EXPECT_FALSE(Open(kB));
    } else {
      EXPECT_EQ(bOpen, c.bOpen);
      EXPECT_EQ(answer, c.cModal ? IDOK : 1);
      EXPECT_EQ(cOpenModal, c.cModal);
      EXPECT_EQ(Open(kC), !c.cModal);
    }
    g_pDlgMgr->CloseAllDialogs(1);
    g_pDlgMgr->SetDialogMode(cDlgMgr::kSemiModeless);
  }
}

TEST_F(Manager, AnOpenDialogOnlyTakesTheFocusAndClosesItsChildren) {
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 5, 2);
  ASSERT_TRUE(Open(kB));
  const HWND window = D(kA)->Hwnd();
  // An open dialog answers 0, keeps its window and, without parent access, loses its children:
  // here B goes.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_EQ(D(kA)->Hwnd(), window);
  EXPECT_FALSE(Open(kB));
  // With access to parents allowed the children stay; the time-out restarts.
  g_pDlgMgr->SetParentAccess(true);
  // Changing the parent access closed A, so both dialogs are opened afresh.
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 5, 2);
  EXPECT_TRUE(D(kB)->StopAutoClose());
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_TRUE(D(kB)->IsAutoCloseRunning());
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_TRUE(Open(kB));
}

// The open dialogs a change is broadcast to follow every open, close and new registration.
TEST_F(Manager, TheOpenDialogsFollowOpeningClosingAndRegistration) {
  const auto open = [] {
    std::vector<int32_t> ids;
    for (CDlgInterface* d : g_pDlgMgr->CollectOpenDialogs()) ids.push_back(d->GetDialogId(0));
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  EXPECT_TRUE(open().empty());
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 0, 0);
  EXPECT_EQ(open(), (std::vector<int32_t>{kA, kB}));
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);  // open already: counted once
  g_pDlgMgr->CloseDialog(kB, IDOK);
  EXPECT_EQ(open(), (std::vector<int32_t>{kA}));
  // Registered again while open: the new entry starts closed.
  EXPECT_TRUE(g_pDlgMgr->RegisterDialog(D(kA)));
  EXPECT_TRUE(open().empty());
  g_pDlgMgr->OpenDialog(kC, 0, cDlgMgr::kModeless, 0, 0);
  EXPECT_EQ(open(), (std::vector<int32_t>{kC}));
  g_pDlgMgr->CloseDialog(kC, IDOK);
  EXPECT_TRUE(open().empty());
}

TEST_F(Manager, ClosingRunsTheChildrenFirstExceptThoseBesideAndFocusesTheParent) {
  g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kC, kB, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kPaneId, kB, cDlgMgr::kBeside, 0, 0);
  EXPECT_EQ(Parent(kC), kB);
  g_log.clear();
  // C is B's child and is closed first, with the code B was given: 5103 before 5102, both with 1.
  EXPECT_EQ(g_pDlgMgr->CloseDialog(kB, IDOK), 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"close 5103 1", "close 5102 1"}));
  EXPECT_TRUE(Open(kPaneId));  // beside its siblings: stays, without its parent
  EXPECT_EQ(Parent(kPaneId), cDlgMgr::kNoParent);
  EXPECT_EQ(Parent(kB), cDlgMgr::kNoParent);
  // The focus goes to the parent B was opened under, although B's entry has no parent any more by
  // now, so the parent has to be read before it is cleared.
  EXPECT_EQ(ui::GetFocus(), D(kA)->Hwnd());
  EXPECT_EQ(g_pDlgMgr->CloseDialog(kB, IDOK), 0);  // not open
}

TEST_F(Manager, CloseAllSparesThePanesAndSettingsCloseTheOthers) {
  g_pDlgMgr->OpenDialog(kPaneId, 0, cDlgMgr::kPane, 0, 0);
  EXPECT_FALSE(D(kPaneId)->IsAutoCloseRunning());
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->CloseAllDialogs(0);
  EXPECT_FALSE(Open(kA));
  EXPECT_TRUE(Open(kPaneId));

  // The cases build on one another: each change starts from the settings the earlier ones left, so
  // "back to semi-modeless" is a change from modal. Going from semi-modeless to modeless is the
  // one change in the table that lets A stay.
  struct Case {
    const char* name;
    void (*change)();
    bool closes;
  } cases[] = {
      {"to modeless", [] { g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless); }, false},
      {"to modal", [] { g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModal); }, true},
      {"back to semi-modeless", [] { g_pDlgMgr->SetDialogMode(cDlgMgr::kSemiModeless); }, true},
      {"parent access", [] { g_pDlgMgr->SetParentAccess(true); }, true},
      {"time-out", [] { g_pDlgMgr->SetTimeoutIndex(1); }, true},
      {"optimise space", [] { g_pDlgMgr->SetOptimizeSpace(true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kBeside, 0, 0);
    c.change();
    EXPECT_EQ(!Open(kA), c.closes);
    EXPECT_TRUE(Open(kPaneId));
    g_pDlgMgr->CloseDialog(kA, IDCANCEL);
  }
  // The time-out case above set index 1, for which the user's time-out is 5. A plain number is
  // passed through: 3 stays 3.
  EXPECT_EQ(g_pDlgMgr->GetDefaultTimeout(cDlgMgr::kUserTimeout), 5);
  EXPECT_EQ(g_pDlgMgr->GetDefaultTimeout(3), 3);
  g_pDlgMgr->CloseAllDialogs(1);
  EXPECT_FALSE(Open(kPaneId));
}

TEST_F(Manager, OptimiseSpaceDecidesWhetherAClosedWindowIsKept) {
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  const HWND kept = D(kA)->Hwnd();
  g_pDlgMgr->CloseDialog(kA, IDOK);
  EXPECT_EQ(D(kA)->GetOpenState(), CDlgInterface::kStateKept);
  EXPECT_TRUE(ui::IsWindow(kept));
  EXPECT_FALSE(ui::IsWindowVisible(kept));
  // Flipping the setting closes the kept window for good.
  g_pDlgMgr->SetOptimizeSpace(true);
  EXPECT_FALSE(D(kA)->GetKeepWindow());
  EXPECT_FALSE(ui::IsWindow(kept));
  EXPECT_EQ(D(kA)->GetOpenState(), CDlgInterface::kStateClosed);
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->CloseDialog(kA, IDOK);
  EXPECT_FALSE(D(kA)->Hwnd());
}

TEST_F(Manager, BadIdsAndParentsThatAreNotOpenOpenNothing) {
  // In turn: an id nobody registered, a negative id, a parent that is registered but closed, a
  // negative parent and an unknown mode. Each is answered with 0 and opens nothing.
  struct Case {
    int32_t id, parent, mode;
  } cases[] = {{999, 0, cDlgMgr::kModeless}, {-5, 0, cDlgMgr::kModal}, {kA, kB, cDlgMgr::kModeless},
               {kA, -1, cDlgMgr::kModeless}, {kA, 0, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(g_pDlgMgr->OpenDialog(c.id, c.parent, c.mode, 0, 0), 0) << c.id << " " << c.parent;
    EXPECT_FALSE(Open(c.id));
  }
  EXPECT_EQ(g_pDlgMgr->GetShowMode(999), cDlgMgr::kNotRegistered);
  EXPECT_EQ(g_pDlgMgr->CloseDialog(999, IDOK), 0);
  EXPECT_EQ(g_pDlgMgr->GetOpenDialog(-5), nullptr);
  // An unknown id is not held back from activation but is refused input, so the two questions have
  // different defaults.
  EXPECT_TRUE(g_pDlgMgr->CanActivate(999, true));
  EXPECT_FALSE(g_pDlgMgr->AcceptsInput(999));
  EXPECT_TRUE(g_pDlgMgr->History().empty());
}

TEST_F(Manager, AFileDialogIsAChildOfTheMainWindowAndReopensAtItsDefault) {
  auto* file = Add(std::make_unique<FileDlg>());
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kFile, kA, cDlgMgr::kBeside, 0, 0), 1);
  EXPECT_EQ(Parent(kFile), cDlgMgr::kMainWindowId);
  file->MoveDialog(200, 150);
  g_pDlgMgr->CloseDialog(kFile, IDOK);
  // Destroys the window kept by the close, so the next opening makes a new one. It comes up at the
  // default place and not at 200, 150, where it was moved.
  g_pDlgMgr->SetOptimizeSpace(true);
  g_pDlgMgr->OpenDialog(kFile, 0, cDlgMgr::kModeless, 0, 0);
  EXPECT_EQ(file->GetDialogRect().left, CDlgInterface::kDefaultX);
  EXPECT_EQ(file->GetDialogRect().top, CDlgInterface::kDefaultY);
}

TEST_F(Manager, AParentWithAnOpenChildRefusesActivationAndRedirectsToTheDeepestFirstChild) {
  g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  EXPECT_TRUE(g_pDlgMgr->CanActivate(kA, true));
  g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kC, kB, cDlgMgr::kModeless, 0, 0);
  // This is A's second child. The redirect takes A's first child B and then B's first child C, so
  // C gets the activation and not this dialog.
  g_pDlgMgr->OpenDialog(kPaneId, kA, cDlgMgr::kModeless, 0, 0);
  ui::SetActiveWindow(D(kA)->Hwnd());
  // With false the question is only answered; with true a refusal also activates the dialog that
  // should have it.
  EXPECT_FALSE(g_pDlgMgr->CanActivate(kA, false));
  EXPECT_NE(ui::GetActiveWindow(), D(kC)->Hwnd());
  EXPECT_FALSE(g_pDlgMgr->CanActivate(kA, true));
  EXPECT_EQ(ui::GetActiveWindow(), D(kC)->Hwnd());
  EXPECT_FALSE(g_pDlgMgr->AcceptsInput(kA));
  // The dialog's own answer to a mouse activation: refused and the click eaten.
  ui::SetActiveWindow(D(kPaneId)->Hwnd());
  EXPECT_EQ(ui::SendMessage(D(kA)->Hwnd(), WM_MOUSEACTIVATE, 0, 0),
            CDlgInterface::kMouseActivateRefused);
  EXPECT_EQ(ui::SendMessage(D(kC)->Hwnd(), WM_MOUSEACTIVATE, 0, 0), 0);
  g_pDlgMgr->SetParentAccess(true);  // closes the others
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kB, kA, cDlgMgr::kModeless, 0, 0);
  EXPECT_TRUE(g_pDlgMgr->CanActivate(kA, true));
  EXPECT_TRUE(g_pDlgMgr->AcceptsInput(kA));
}

TEST_F(Manager, TheOrderListSkipsWindowsThatAreGone) {
  g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kB, 0, cDlgMgr::kModeless, 0, 0);
  // The list runs from the first opened to the last opened; raising A moves it to the end, giving
  // B, A.
  EXPECT_EQ(g_pDlgMgr->GetFirstInOrder(), D(kA)->Hwnd());
  EXPECT_EQ(g_pDlgMgr->GetLastInOrder(), D(kB)->Hwnd());
  g_pDlgMgr->RaiseInOrder(kA, cDlgMgr::kRaiseIfListed);
  EXPECT_EQ(g_pDlgMgr->GetLastInOrder(), D(kA)->Hwnd());
  // The manager is not told, so its list may still name A; the getters have to test the window and
  // step over it.
  ui::DestroyWindow(D(kA)->Hwnd());  // behind the manager's back
  EXPECT_EQ(g_pDlgMgr->GetLastInOrder(), D(kB)->Hwnd());
  EXPECT_EQ(g_pDlgMgr->GetFirstInOrder(), D(kB)->Hwnd());
}

TEST_F(Manager, DeletingTheManagerEndsEachDialogOnce) {
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->OpenDialog(kPaneId, 0, cDlgMgr::kPane, 0, 0);
  const HWND a = D(kA)->Hwnd(), pane = D(kPaneId)->Hwnd();
  // Cleared so that the counts below cover the end alone. B and C were never opened and must be
  // deleted once all the same.
  g_log.clear();
  EndDlgMgrDialogs();
  ASSERT_NE(g_pDlgMgr, nullptr);  // the emptied manager stays for the threads
  EXPECT_TRUE(g_pDlgMgr->IsShuttingDown());
  EXPECT_EQ(g_pDlgMgr->GetDialog(kA), nullptr);
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_FALSE(ui::IsWindow(a));
  EXPECT_FALSE(ui::IsWindow(pane));
  for (int32_t id : {kA, kB, kC, kPaneId})
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "delete " + std::to_string(id)), 1) << id;
  // The first step emptied the manager but left g_pDlgMgr usable; this one sets the pointer to
  // null, which the second call must accept.
  DeleteDlgMgr();
  EXPECT_EQ(g_pDlgMgr, nullptr);
  DeleteDlgMgr();  // once more: nothing
}

// ---- the dialog base's open states

TEST_F(Manager, DoModalOnAShownDialogRunsAFreshWindowAndClosesAfterEvenWhenKept) {
  SmallDlg* a = D(kA);
  ASSERT_TRUE(a->GetKeepWindow());
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  const HWND shown = a->Hwnd();
  HWND modal;
  ui::SetDialogResponder([&](HWND dlg) {
    modal = dlg;
    ui::SendMessage(ui::GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0);
  });
  // Called on the dialog itself and not through the manager. The modeless window is destroyed, a
  // new one runs modal, and the responder's Cancel becomes the return value.
  EXPECT_EQ(a->DoModal(HWND()), IDCANCEL);
  EXPECT_NE(modal, shown);
  EXPECT_FALSE(ui::IsWindow(shown));
  // Closed and not kept, although the keep setting is on and remains on: a modal run does not
  // leave a hidden window.
  EXPECT_EQ(a->GetOpenState(), CDlgInterface::kStateClosed);
  EXPECT_FALSE(a->Hwnd());
  EXPECT_TRUE(a->GetKeepWindow());
}

TEST_F(Manager, AKeptDialogShowsAgainAsAFreshShow) {
  SmallDlg* a = D(kA);
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  // This place is the one remembered at the close, so the dialog comes back at x = 20 and not 300.
  a->MoveDialog(20, 30);
  const HWND window = a->Hwnd();
  g_pDlgMgr->CloseDialog(kA, IDOK);
  ASSERT_EQ(a->GetOpenState(), CDlgInterface::kStateKept);
  a->MoveDialog(300, 300);  // moved while hidden: the remembered place wins
  // The first show may have counted as well; from zero, exactly one call proves that reusing the
  // window still counts as a new show.
  a->fresh = 0;
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0), 1);
  EXPECT_EQ(a->Hwnd(), window);
  EXPECT_EQ(a->GetOpenState(), CDlgInterface::kStateModeless);
  EXPECT_EQ(a->fresh, 1);
  EXPECT_EQ(a->GetDialogRect().left, 20);
  EXPECT_TRUE(ui::IsWindowVisible(window));
}

TEST_F(Manager, TheCloseBoxEndsWithCancelOrWithOkWithoutACancelItem) {
  auto* noCancel = Add(std::make_unique<SmallDlg>(kFile, false));
  // 5101 has a Cancel item and ends with IDCANCEL, 2; 5105 was made without one and ends with
  // IDOK, 1.
  struct Case {
    int32_t id;
    const char* closed;
  } cases[] = {{kA, "close 5101 2"}, {kFile, "close 5105 1"}};
  for (const Case& c : cases) {
    g_pDlgMgr->OpenDialog(c.id, 0, cDlgMgr::kModeless, 0, 0);
    g_log.clear();
    ui::SendMessage(g_pDlgMgr->GetDialog(c.id)->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(g_log, std::vector<std::string>{c.closed});
    EXPECT_FALSE(Open(c.id));
  }
  (void)noCancel;
}

TEST_F(Manager, TheContextHelpButtonsRectangleLiesInTheCaption) {
  auto* help = Add(std::make_unique<SmallDlg>(kFile, true, WS_EX_CONTEXTHELP));
  g_pDlgMgr->OpenDialog(kFile, 0, cDlgMgr::kModeless, 0, 0);
  const RECT w = help->GetDialogRect();
  const RECT r = g_pDlgMgr->GetElementRect(kFile, kContextHelpButtonId, 0, 0);
  // Measured from the window's upper right corner: with right = 300 and top = 100 the button spans
  // 260 to 276 across and 105 to 119 down, so it is 16 wide and 14 high.
  EXPECT_EQ(r.left, w.right - 40);
  EXPECT_EQ(r.right, w.right - 24);
  EXPECT_EQ(r.top, w.top + 5);
  EXPECT_EQ(r.bottom, w.top + 19);
  // The OK item's window; nothing for a dialog without the style or one that is not open.
  RECT ok{};
  ui::GetWindowRect(ui::GetDlgItem(help->Hwnd(), IDOK), &ok);
  const RECT got = g_pDlgMgr->GetElementRect(kFile, IDOK, 0, 0);
  EXPECT_EQ(got.left, ok.left);
  EXPECT_EQ(got.bottom, ok.bottom);
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kBeside, 0, 0);
  const RECT none = g_pDlgMgr->GetElementRect(kA, kContextHelpButtonId, 0, 0);
  EXPECT_EQ(none.right - none.left, 0);
  const RECT closed = g_pDlgMgr->GetElementRect(kB, IDOK, 0, 0);
  EXPECT_EQ(closed.right - closed.left, 0);
}

TEST_F(Manager, ALeftClickOnASeeThroughDialogReachesTheWaveformPane) {
  ui::testkit::Recorder rec;
  CScopeView view;
  ASSERT_TRUE(view.Create(rec.Create("frame", WS_POPUP)));
  CScopeWnd* wave = view.GetPane(2);
  ASSERT_NE(wave, nullptr);
  std::vector<WPARAM> clicks;
  g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
  SmallDlg* a = D(kA);
  // Watch the pane's clicks through a subclass of its window.
  static std::vector<WPARAM>* s_clicks;
  static WNDPROC s_base;
  // A window procedure cannot capture, so the lambda reaches the test's vector and the former
  // procedure through statics. They are set again on each run because the vector is a new local
  // each time.
  s_clicks = &clicks;
  s_base = ui::SubclassWindow(wave->GetSafeHwnd(), [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_LBUTTONDOWN) s_clicks->push_back(w);
    return ui::CallWindowProc(s_base, h, m, w, l);
  });
  struct Case {
    int32_t look;
    bool passes;
  } cases[] = {{CDlgInterface::kOpaque, false}, {CDlgInterface::kTranslucent, true},
               {CDlgInterface::kTransparent, true}};
  for (const Case& c : cases) {
    clicks.clear();
    a->ApplyTransparency(c.look, true);
    // The point lies above the buttons, over bare background, so only the look decides whether the
    // click goes through.
    ui::SendMessage(a->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 5));
    ASSERT_EQ(clicks.size(), c.passes ? 1u : 0u) << c.look;
    // The pane gets the button state with 0x100 added: MK_LBUTTON is 1, so 0x101 arrives.
    if (c.passes) EXPECT_EQ(clicks[0], static_cast<WPARAM>(MK_LBUTTON | 0x100));
  }
  // Not over a disabled control.
  const HWND ok = ui::GetDlgItem(a->Hwnd(), IDOK);
  // The dialog still has the transparent look from the last case, so a blocked click is due to the
  // disabled OK button under it.
  ui::EnableWindow(ok, FALSE);
  RECT r{};
  ui::GetWindowRect(ok, &r);
  POINT p{r.left + 2, r.top + 2};
  ui::ScreenToClient(a->Hwnd(), &p);
  clicks.clear();
  ui::SendMessage(a->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  EXPECT_TRUE(clicks.empty());
  g_pDlgMgr->CloseAllDialogs(1);
}

TEST_F(Manager, APaneClosedFromItsCaptionClosesTheApplication) {
  CScopeView view;
  auto frame = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame->Create(&view, false));
  const HWND main = frame->GetSafeHwnd();
  Pump();
  g_pDlgMgr->OpenDialog(kPaneId, 0, cDlgMgr::kPane, 0, 0);
  ui::SendMessage(D(kPaneId)->Hwnd(), WM_CLOSE, 0, 0);
  bool posted = false;
  // The queue is read without being pumped: running the messages would let the frame act on the
  // close before the pane is checked.
  for (const MSG& m : ui::testkit::Queued())
    posted = posted || (m.hwnd == main && m.message == WM_CLOSE);
  EXPECT_TRUE(posted);
  EXPECT_TRUE(Open(kPaneId));  // the pane itself stays until the application ends
  frame.reset();  // the close waiting for the frame goes with it
  Pump();
  MSG quit;
  // A quit request left by the frame would end the message loop of a later test, so it is taken
  // out here.
  while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

// The knob is placed at y = 5, clear of the buttons at 40. An open child blocks the wheel for a
// modeless dialog, but not with parent access and not for a pane.
TEST_F(Manager, AWheelOverADialogWithAnOpenChildDoesNothingUnlessAllowed) {  class WheelDlg : public SmallDlg {
   public:
    explicit WheelDlg(int32_t id) : SmallDlg(id) {
      ui::DialogTemplate t = SmallTemplate(true);
      t.items.push_back({WC_STATIC, "", 1001, WS_VISIBLE, 0, 5, 5, 40, 20});
      SetTemplate(t);
      const sDlgCtrlEntry rows[] = {{&knob, 1001, 0}, {}};
      SetControlTable(rows);
    }
    KnobTitle knob;
  };
  auto* wheel = dynamic_cast<WheelDlg*>(Add(std::make_unique<WheelDlg>(kFile)));
  struct Case {
    const char* name;
    bool parentAccess;
    int32_t mode;  // of the dialog under the wheel
    bool child;
    bool used;
  } cases[] = {{"no child", false, cDlgMgr::kModeless, false, true},
               {"an open child", false, cDlgMgr::kModeless, true, false},
               {"access to parents", true, cDlgMgr::kModeless, true, true},
               {"a pane", false, cDlgMgr::kPane, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before anything is opened, since changing it closes open dialogs.
    g_pDlgMgr->SetParentAccess(c.parentAccess);
    g_pDlgMgr->OpenDialog(kFile, 0, c.mode, 0, 0);
    if (c.child) ASSERT_EQ(g_pDlgMgr->OpenDialog(kB, kFile, cDlgMgr::kModeless, 0, 0), 1);
    RECT r{};
    ui::GetWindowRect(wheel->knob.Hwnd(), &r);
    wheel->knob.turned = 0;
    EXPECT_EQ(wheel->OnWheel(0, 120, r.left + 2, r.top + 2), c.used);
    EXPECT_EQ(wheel->knob.turned, c.used ? 120 : 0);
    g_pDlgMgr->CloseAllDialogs(1);
  }
}

TEST_F(Manager, TooltipsComeFromTheTableAndHearTheMouse) {
  class TipDlg : public SmallDlg {
   public:
    TipDlg() : SmallDlg(kFile) {
      // The empty second row ends the table, so Cancel has no text of its own.
      sDlgTabEntry rows[2] = {{IDOK, {}}, {}};
      std::snprintf(rows[0].text, sizeof rows[0].text, "%s", "Closes the dialog");
      SetToolTipTable(rows);
    }
  };
  Add(std::make_unique<TipDlg>());
  g_pDlgMgr->OpenDialog(kFile, 0, cDlgMgr::kModeless, 0, 0);
  const HWND dlg = D(kFile)->Hwnd();
  const HWND ok = ui::GetDlgItem(dlg, IDOK);
  const HWND cancel = ui::GetDlgItem(dlg, IDCANCEL);
  // The text request: the table's text, an empty one for an item without a row.
  NMTTDISPINFO info;
  info.hdr.code = TTN_NEEDTEXTA;
  // The tool is named by its window handle and not by the item id, so the dialog has to get from
  // the window to the row for IDOK.
  info.hdr.idFrom = ok.value;
  ui::SendMessage(dlg, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_STREQ(info.lpszText, "Closes the dialog");
  NMTTDISPINFO none;
  none.hdr.code = TTN_NEEDTEXTA;
  none.hdr.idFrom = cancel.value;
  // Old text is put in beforehand to show that an item without a row is answered with an empty
  // text and not with what was there.
  std::snprintf(none.szText, sizeof none.szText, "%s", "stale");
  ui::SendMessage(dlg, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&none));
  EXPECT_STREQ(none.lpszText, "");

  // A mouse move over the OK button, relayed as the message loop does, shows the tip.
  plat::clock::VirtualClock clock;
  RECT r{};
  ui::GetWindowRect(ok, &r);
  MSG move{};
  move.hwnd = ok;
  move.message = WM_MOUSEMOVE;
  move.lParam = MAKELPARAM(2, 2);
  EXPECT_FALSE(CDlgInterface::RelayToolTipMessage(move));
  // The virtual clock is moved 10 ms past the tip's initial delay, so the test does not wait in
  // real time.
  ui::testkit::AdvanceAndPump(clock, kToolTipInitialMs + 10);
  HWND tip;
  // The tip is a window of its own under the desktop, not a child of the dialog, so the top-level
  // windows are searched for a visible one with the text.
  for (HWND w = ui::GetWindow(ui::GetDesktopWindow(), GW_CHILD); w; w = ui::GetWindow(w, GW_HWNDNEXT))
    if (ui::IsWindowVisible(w) && ui::GetWindowTextString(w) == "Closes the dialog") tip = w;
  EXPECT_TRUE(tip);
  // Keys are never taken: Tab, Enter and Escape reach the focused control.
  for (WPARAM key : {WPARAM(VK_TAB), WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
    MSG down{};
    down.hwnd = ok;
    down.message = WM_KEYDOWN;
    down.wParam = key;
    EXPECT_FALSE(CDlgInterface::RelayToolTipMessage(down));
  }
}

// The timer thread shows and hides the cancel box (at its default place) while the GUI thread
// opens and closes dialogs.
TEST_F(Manager, TheCancelBoxShowsFromTheTimerThreadWhileTheGuiThreadWorks) {
  // The application's cancel box, or a stand-in where the manager has none.
  if (!g_pDlgMgr->GetDialog(cDlgMgr::kCancelBoxId)) Add(std::make_unique<SmallDlg>(cDlgMgr::kCancelBoxId));
  std::atomic<bool> stop{false};
  std::atomic<int> shows{0};
  // Written by the helper in its first round and read here after Join, so it needs no lock.
  RECT box{};
  auto helper = ui::testkit::RunOnHelper([&stop, &shows, &box] {
    for (int i = 0; i < 200 && !stop.load(); ++i) {
      g_pDlgMgr->ShowCancelBox(-1, -1);
      if (i == 0) box = g_pDlgMgr->GetDialog(cDlgMgr::kCancelBoxId)->GetDialogRect();
      ui::testkit::PumpUntilIdle();
      g_pDlgMgr->HideCancelBox(HWND());
      ui::testkit::PumpUntilIdle();
      ++shows;
    }
  });
  // The GUI thread works at least until the timer thread has shown the box a few times: on a
  // loaded machine the helper may start only after 200 rounds here.
  constexpr int kRounds = 200;
  constexpr int kShowsWhileWorking = 3;
  const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Both conditions must be met: with 200 rounds done and one show counted the loop goes on until
  // the count is 3, and with 3 shows after 50 rounds it still runs to 200.
  for (int i = 0; i < kRounds || shows.load() < kShowsWhileWorking; ++i) {
    g_pDlgMgr->OpenDialog(kA, 0, cDlgMgr::kModeless, 0, 0);
    g_pDlgMgr->RaiseInOrder(kA, cDlgMgr::kRaiseIfListed);
    (void)g_pDlgMgr->CollectOpenDialogs();
    g_pDlgMgr->CloseDialog(kA, IDOK);
    Pump();
    // Breaks out instead of returning, so the helper is still stopped and joined before the locals
    // it refers to disappear.
    if (std::chrono::steady_clock::now() > watchdog) {
      ADD_FAILURE() << "the timer thread showed the box " << shows.load() << " times";
      break;
    }
  }
  // Lets the helper leave early instead of finishing its 200 rounds. A round that has begun still
  // hides the box, which is why the box is closed after Join.
  stop = true;
  helper->Join();
  EXPECT_FALSE(Open(cDlgMgr::kCancelBoxId));
  EXPECT_EQ(box.left, cDlgMgr::kCancelBoxDefaultX);
  EXPECT_EQ(box.top, cDlgMgr::kCancelBoxDefaultY);
}

// Dialogs registered by their makers: made once, when first asked for by id, never by a walk
// over every dialog.
constexpr int32_t kMadeLater = 5110, kMadeWrong = 5111, kMadeAtEnd = 5112;
// Outlives the tests, so each one that counts sets it to zero first. Where a maker runs on a
// helper, the count is read after that thread has been joined.
int g_makes = 0;
std::unique_ptr<CDlgInterface> MakeLater() {
  ++g_makes;
  return std::make_unique<SmallDlg>(kMadeLater);
}
// Returns a dialog with id 5203 although it is registered under another id, so the manager meets a
// mismatch.
std::unique_ptr<CDlgInterface> MakeWrongId() {
  ++g_makes;
  return std::make_unique<SmallDlg>(kC + 100);
}
std::unique_ptr<CDlgInterface> MakeAtEnd() {
  ++g_makes;
  return std::make_unique<SmallDlg>(kMadeAtEnd);
}

TEST_F(Manager, ADialogRegisteredByItsMakerIsMadeOnceWhenFirstAskedFor) {
  g_makes = 0;
  ASSERT_TRUE(g_pDlgMgr->RegisterDialogMaker(kMadeLater, MakeLater));
  // The id is held from the start.
  EXPECT_FALSE(g_pDlgMgr->RegisterDialogMaker(kMadeLater, MakeLater));
  // A ready dialog cannot take over an id held by a maker, nor can a maker take the id of a ready
  // dialog.
  EXPECT_FALSE(g_pDlgMgr->RegisterDialog(std::make_unique<SmallDlg>(kMadeLater)));
  EXPECT_FALSE(g_pDlgMgr->RegisterDialogMaker(kA, MakeLater));
  struct Walk {
    const char* name;
    void (*run)();
  };
  // These steps go over the dialogs in bulk or ask about this one id, and none of them may have
  // the dialog made. The state queries answer for it as for a closed dialog.
  const Walk walks[] = {
      {"transparency", [] { g_pDlgMgr->ApplyTransparencyToAll(1); }},
      {"refresh", [] { g_pDlgMgr->RefreshAllDialogs(); }},
      {"placements", [] { g_pDlgMgr->ResetAllPlacements(); }},
      {"optimise space", [] {
         g_pDlgMgr->SetOptimizeSpace(true);
         g_pDlgMgr->SetOptimizeSpace(false);
       }},
      {"close all", [] { g_pDlgMgr->CloseAllDialogs(1); }},
      {"close timed", [] { g_pDlgMgr->CloseTimedDialogs(1); }},
      {"close it", [] { EXPECT_EQ(g_pDlgMgr->CloseDialog(kMadeLater, IDOK), 0); }},
      {"states", [] {
         EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kMadeLater));
         EXPECT_EQ(g_pDlgMgr->GetOpenState(kMadeLater), 0);
         EXPECT_EQ(g_pDlgMgr->GetShowMode(kMadeLater), cDlgMgr::kModal);
         EXPECT_EQ(g_pDlgMgr->GetOpenDialog(kMadeLater), nullptr);
         EXPECT_TRUE(g_pDlgMgr->CollectOpenDialogs().empty());
       }},
      {"raise", [] { g_pDlgMgr->RaiseInOrder(kMadeLater, cDlgMgr::kRaiseOrInsert); }},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    w.run();
    EXPECT_EQ(g_makes, 0);
    EXPECT_FALSE(g_pDlgMgr->IsDialogMade(kMadeLater));
  }
  // Raising an id that was never opened put nothing in the list, even with kRaiseOrInsert.
  EXPECT_EQ(g_pDlgMgr->GetLastInOrder(), HWND());

  g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  // This is the first request that needs the dialog itself: the maker runs inside this call, and
  // the new dialog is opened by it as well.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kMadeLater, 0, cDlgMgr::kModeless, 0, 0), 1);
  EXPECT_EQ(g_makes, 1);
  SmallDlg* made = D(kMadeLater);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(Open(kMadeLater));
  EXPECT_EQ(made->Manager(), g_pDlgMgr);
  // Asked for again, open or closed and reopened: the same dialog, made once.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kMadeLater, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_EQ(g_pDlgMgr->CloseDialog(kMadeLater, IDOK), 1);
  EXPECT_FALSE(Open(kMadeLater));
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kMadeLater, 0, cDlgMgr::kModeless, 0, 0), 1);
  EXPECT_EQ(D(kMadeLater), made);
  EXPECT_EQ(g_makes, 1);
  // Made, it is one of the dialogs the walks reach.
  g_pDlgMgr->CloseAllDialogs(1);
  EXPECT_FALSE(Open(kMadeLater));
  EXPECT_EQ(g_log.back(), "close " + std::to_string(kMadeLater) + " 2");
}

// A first lookup on another thread (a remote session's, the acquisition's) has the main frame's
// thread make the dialog, whose controls and pictures belong to it; the asking thread gets the
// dialog made there. Without a main frame the asking thread makes it.
constexpr int32_t kMadeElsewhere = 5113;
std::atomic<uint64_t> g_makerThread{0};
std::unique_ptr<CDlgInterface> MakeElsewhere() {
  ++g_makes;
  g_makerThread = plat::CurrentThreadId();
  return std::make_unique<SmallDlg>(kMadeElsewhere);
}

TEST_F(Manager, AFirstLookupOnAnotherThreadHasTheFramesThreadMakeTheDialog) {
  struct Case {
    const char* name;
    bool frame;
  };
  for (const Case c : {Case{"with a main frame", true}, Case{"without one", false}}) {
    SCOPED_TRACE(c.name);
    // Each round gets a new manager, since the old one still holds the maker's id after the first
    // round and would refuse a second registration.
    delete g_pDlgMgr;
    g_pDlgMgr = nullptr;
    CreateDlgMgr();
    g_makes = 0;
    g_makerThread = 0;
    CScopeView view;
    CMainFrame frame;
    // In the second round the frame object exists but is never created, so it has no window to
    // send a request to.
    if (c.frame) ASSERT_TRUE(frame.Create(&view, false));
    ASSERT_TRUE(g_pDlgMgr->RegisterDialogMaker(kMadeElsewhere, MakeElsewhere));
    std::atomic<CDlgInterface*> found{nullptr};
    std::atomic<uint64_t> asker{0};
    auto helper = ui::testkit::RunOnHelper([&found, &asker] {
      asker = plat::CurrentThreadId();
      found = g_pDlgMgr->GetDialog(kMadeElsewhere);
    });
    constexpr DWORD kWatchdogMs = 60000;
    // This thread has to go on handling messages while it waits: with a main frame the helper's
    // lookup needs it to make the dialog, and a plain Join here would leave both waiting for each
    // other.
    ASSERT_TRUE(ui::testkit::PumpUntilSignalled(helper, kWatchdogMs));
    helper->Join();
    EXPECT_EQ(g_makes, 1);
    ASSERT_NE(found.load(), nullptr);
    EXPECT_EQ(found.load(), g_pDlgMgr->GetDialog(kMadeElsewhere));
    EXPECT_EQ(g_makerThread.load(), c.frame ? plat::CurrentThreadId() : asker.load());
    EXPECT_EQ(g_makes, 1);
    // The frame's own lookups make nothing twice.
    if (c.frame) EXPECT_EQ(ui::SendMessage(frame.GetSafeHwnd(), MakeDialogMessage(), kMadeElsewhere, 0), 1);
    EXPECT_EQ(g_makes, 1);
    g_pDlgMgr->EndAllDialogs();
  }
  // The destroyed frame posted the quit request: it must not end the later tests' pumps.
  MSG quit;
  while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

TEST_F(Manager, AMakerOfAnotherIdsDialogLeavesTheIdAnsweringNone) {
  g_makes = 0;
  ASSERT_TRUE(g_pDlgMgr->RegisterDialogMaker(kMadeWrong, MakeWrongId));
  EXPECT_EQ(g_pDlgMgr->GetDialog(kMadeWrong), nullptr);
  // The maker is not tried a second time: the count is still 1 after this request and the lookups
  // around it. The dialog it returned is not taken in under its own id 5203 either.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kMadeWrong, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_EQ(g_pDlgMgr->GetDialog(kC + 100), nullptr);
  EXPECT_EQ(g_makes, 1);
  EXPECT_FALSE(g_pDlgMgr->IsDialogMade(kMadeWrong));
}

TEST_F(Manager, NothingIsMadeOnceTheManagerEndsItsDialogs) {
  g_makes = 0;
  ASSERT_TRUE(g_pDlgMgr->RegisterDialogMaker(kMadeAtEnd, MakeAtEnd));
  g_pDlgMgr->EndAllDialogs();
  EXPECT_EQ(g_pDlgMgr->GetDialog(kMadeAtEnd), nullptr);
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kMadeAtEnd, 0, cDlgMgr::kModeless, 0, 0), 0);
  // A fresh id shows that the refusal comes from the ending and not from an id already in use.
  EXPECT_FALSE(g_pDlgMgr->RegisterDialogMaker(kMadeAtEnd + 1, MakeAtEnd));
  EXPECT_EQ(g_makes, 0);
}

}  // namespace
}  // namespace dialog_test
