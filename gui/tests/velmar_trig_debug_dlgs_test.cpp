// The Velmar "Trigger" and "Trigger Conditioning" dialogs: the full refresh reloads the trigger
// debug items from the chips, and the conditioning dialog folds its sensitivity part away while
// only the auxiliary or line source triggers.
#include "gui/velmar_trig_debug_dlgs.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/window.h"
#include "settings/tests/control_test_kit.h"
#include "trigger/drivers/tests/trigger_fakes.h"
#include "trigger/model/trig_debug_items.h"
#include "trigger/model/trig_group.h"

namespace dialog_test {
namespace velmar_trig_debug_dlgs_test {

// Both dialogs share this fixture: the dialog class supplies its own kDialogId, so opening,
// closing and measuring are written once. The active trigger sources are global state that the
// tests overwrite, so they are copied in SetUp and put back in TearDown.
template <typename Dlg>
class VelmarTrigDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    held_ = ActiveTrigSources();
  }
  void TearDown() override {
    // The dialog closes and its messages are pumped while the test's sources still stand; only
    // then are the saved sources restored, so no open dialog sees them change.
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDCANCEL);
    Pump();
    ActiveTrigSources() = held_;
    DialogTest::TearDown();
  }
  // A null result covers both failures, no dialog of this class under the id and a dialog that is
  // not open, so callers need one check.
  Dlg* Open() {
    g_pDlgMgr->OpenDialog(Dlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  static int32_t Height(CDlgInterface* dlg) {
    RECT r{};
    ui::GetWindowRect(dlg->Hwnd(), &r);
    return r.bottom - r.top;
  }

 private:
  sSignalSet held_;
};

class VelmarTrigCondDialog : public VelmarTrigDialog<CVelmarTrigCondDlg> {};

TEST_F(VelmarTrigCondDialog, OnlyAChannelSourceUnfoldsTheSensitivityAndOnlyOnce) {
  using Dlg = CVelmarTrigCondDlg;
  // The steps run in order on one open dialog, so each also tests the change from the step before.
  // Channel sources count from 0: source 1 is channel 2.
  const struct {
    const char* what;
    std::vector<int32_t> sources;
    bool folded;
  } steps[] = {
      {"aux and line only", {Dlg::kAuxSource, Dlg::kLineSource}, true},
      {"channel 2 joins", {1, Dlg::kAuxSource}, false},
      {"a second refresh", {1, Dlg::kAuxSource}, false},
      {"line only again", {Dlg::kLineSource}, true},
      {"still line only", {Dlg::kLineSource}, true},
  };
  ActiveTrigSources().Clear();
  for (int32_t s : steps[0].sources) ActiveTrigSources().Add(s);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->Folded());  // it opens folded
  const int32_t foldedHeight = Height(dlg);
  int32_t unfoldedHeight = -1;
  for (const auto& step : steps) {
    ActiveTrigSources().Clear();
    for (int32_t s : step.sources) ActiveTrigSources().Add(s);
    // A null control asks for a full refresh rather than the handling of one changed control.
    dlg->OnControlChanged(nullptr);
    EXPECT_EQ(dlg->Folded(), step.folded) << step.what;
    EXPECT_EQ(dlg->Sensitivity().ShowState(), step.folded ? Dlg::kHidden : Dlg::kShown)
        << step.what;
    EXPECT_EQ(dlg->Range().ShowState(), step.folded ? Dlg::kHidden : Dlg::kShown) << step.what;
    // The first unfolded step records its height and the second must equal it, which fails if each
    // refresh adds the part again. Folded steps must return to the opening height.
    if (step.folded)
      EXPECT_EQ(Height(dlg), foldedHeight) << step.what;
    else if (unfoldedHeight < 0)
      unfoldedHeight = Height(dlg);
    else
      EXPECT_EQ(Height(dlg), unfoldedHeight) << step.what;  // grown once
  }
  EXPECT_GT(unfoldedHeight, foldedHeight);
}

class VelmarTrigDebugDialog : public VelmarTrigDialog<CVelmarTrigDebugDlg> {
 protected:
  trigger_test::KrnDriverRig rig;
  void SetUp() override {
    VelmarTrigDialog::SetUp();
    ResetTrigDebugValues();
    // The global only borrows the rig's driver, so TearDown clears it before the rig is destroyed,
    // but after the dialog has closed.
    g_pTrigDriver = rig.driver.get();
  }
  void TearDown() override {
    VelmarTrigDialog::TearDown();
    g_pTrigDriver = nullptr;
    ResetTrigDebugValues();
  }
};

TEST_F(VelmarTrigDebugDialog, EveryFullRefreshReloadsTheBanksAndASingleChangeDoesNot) {
  using Dlg = CVelmarTrigDebugDlg;
  // The four values differ, so a bank read into the wrong item fails.
  const uint32_t first[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  PrimaryTriggerChip().WriteBanks(first);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(TrigDebugValue(trig_debug::kBank0 + n), first[n]);
  EXPECT_TRUE(dlg->ReadData().IsReadOnly());  // state 2: shown, read-only
  EXPECT_FALSE(dlg->WriteData().IsReadOnly());
  EXPECT_EQ(dlg->Address().EntryMode(), CScopeContinuous::kEntryDecimal);
  for (CScopeContinuous* f : {&dlg->ReadData(), &dlg->WriteData(), &dlg->Bank(0), &dlg->Bank(3)})
    EXPECT_EQ(f->EntryMode(), CScopeContinuous::kEntryHex);

  const uint32_t second[4] = {0x5, 0x6, 0x7, 0x8};
  PrimaryTriggerChip().WriteBanks(second);
  // The chip now holds 0x5, but a change of one control must leave bank 0 at 0x1111 until the full
  // refresh below.
  dlg->OnControlChanged(&dlg->Address());
  EXPECT_EQ(TrigDebugValue(trig_debug::kBank0), first[0]);
  dlg->OnControlChanged(nullptr);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(TrigDebugValue(trig_debug::kBank0 + n), second[n]);
}

}  // namespace velmar_trig_debug_dlgs_test
}  // namespace dialog_test
