// The "Quillon Debug" dialog: its items bind group 41, the chosen operation and block page decide
// what shows, and the panel's status lines reach its list only while it is open.
#include "gui/quillon_debug_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/run_state.h"
#include "gui/debug_dlg.h"
#include "gui/scope_continuous.h"
#include "gui/scope_ctrl.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace quillon_debug_dlg_test {

// The tests work the dialog mostly through the settings: they open it modeless, write controls of
// this group, let the posted messages run and read back how the bound items show. Set and State
// carry that path, the first ending in a pump so that the second sees the finished reaction.
// Status lines take another way in, through ShowQuillonDebugStatus, and are read from the dialog's
// list and its text field. The dialog must be open before an item is read.
constexpr int32_t kPanel = 41;
// The states the tables expect. Hidden and live are compared directly with what ShowState returns,
// so these numbers have to match its own; State adds -1 for an item that does not exist.
constexpr int32_t kHidden = 0, kReadOnly = 2, kLive = 3;

// Puts the panel's control group in place before the settings database and the dialog manager
// start, and offers the helpers that open the dialog, change a control and read an item's state.
class QuillonDebugDialog : public DialogTest {
 protected:
  void SetUp() override {
    InstallQuillonDebugGroup();
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  void TearDown() override {
    // Also runs after tests that have closed the dialog themselves. The manager is checked for
    // null, and the pump lets the closing finish before the base class takes its surroundings
    // down.
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(CQuillonDebugDlg::kDialogId, IDOK);
    Pump();
    DialogTest::TearDown();
  }
  static CQuillonDebugDlg* Dialog() {
    return dynamic_cast<CQuillonDebugDlg*>(g_pDlgMgr->GetDialog(CQuillonDebugDlg::kDialogId));
  }
  // Gives null both when the dialog was not made and when it exists but is not open, so one
  // ASSERT_NE in a test covers both failures.
  static CQuillonDebugDlg* Open() {
    g_pDlgMgr->OpenDialog(CQuillonDebugDlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    CQuillonDebugDlg* dlg = Dialog();
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  // Without the pump the dialog might not yet have reacted to the new value, and State would read
  // the previous layout.
  static void Set(int32_t id, int32_t value) {
    SetControlValueById(kPanel, id, value);
    Pump();
  }
  // The read-only test has to come before ShowState, which would report such a field by its
  // enabled state and so hide the difference between kReadOnly and kLive.
  static int32_t State(const CQuillonDebugDlg& dlg, int32_t id) {
    const CScopeCtrl* c = dlg.Item(BoundItemId(kPanel, id));
    if (!c) return -1;
    // A read-only value field stays enabled and takes no input.
    const auto* field = dynamic_cast<const CScopeContinuous*>(c);
    return field && field->IsReadOnly() ? kReadOnly : c->ShowState();
  }
  static std::string StatusText(const CQuillonDebugDlg& dlg) {
    return ui::GetDlgItemTextString(dlg.Hwnd(), CQuillonDebugDlg::kStatusId);
  }
};

TEST_F(QuillonDebugDialog, ItemsBindThePanelControls) {
  CQuillonDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (int32_t id : {kQdRefresh, kQdSimulation, kQdSimOperation, kQdSimExecute, kQdCh0Stimulus,
                     kQdCh1Stimulus, kQdStartSimulation, kQdChip, kQdBlock, kQdOperation,
                     kQdExecute, kQdAddress, kQdData, kQdBlockSize, kQdTest, kQdMuxing, kQdPort,
                     kQdZeroPortWord, kQdCmprType, kQdChannelSelect, kQdSegment, kQdPciAddress,
                     kQdRcData, kQdCh1PostTrigDelay, kQdCh1EndAddress, kQdRamValue,
                     kQdFilterThreshold, kQdMinMaxPassThru, kQdInterpRatio, kQdCoefData,
                     kQdShiftScaling, kQdReadActivityStop, kQdErrorRegister, kQdClearStatus,
                     kQdSaveState, kQdRestoreState}) {
    const CScopeCtrl* item = dlg->Item(BoundItemId(kPanel, id));
    ASSERT_NE(item, nullptr) << id;
    // Compares record pointers, so the item must be bound to the very control in the database and
    // not just to one with equal contents.
    EXPECT_EQ(item->GetControlRecord(), FindControl(kPanel, id)) << id;
  }
  // The refresh button keeps the dialog's wording over its control's name.
  PressControlById(kPanel, kQdRefresh);
  Pump();
  EXPECT_EQ(ui::GetDlgItemTextString(dlg->Hwnd(), BoundItemId(kPanel, kQdRefresh)), "Hw Refresh");
}

TEST_F(QuillonDebugDialog, TheOperationAndBlockChooseTheShownFields) {
  CQuillonDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  constexpr int32_t kRamCtrl = 3, kWfmRecon = 8, kActivity = 10;
  // The block page counts only under hardware access: with the same RAM block, the PCI address is
  // hidden for a peek and live for hardware access. Chip 4 swaps the activity fields, so the
  // capture activity appears where the channel maximum was.
  struct Case {
    int32_t op, block, chip, field, state;
  } cases[] = {
      {kQdOpPeek, 0, 0, kQdAddress, kLive},
      {kQdOpPeek, 0, 0, kQdData, kLive},
      {kQdOpPeek, 0, 0, kQdBlockSize, kHidden},
      {kQdOpPeek, kRamCtrl, 0, kQdPciAddress, kHidden},
      {kQdOpBlockPoke, 0, 0, kQdBlockSize, kLive},
      {kQdOpTest, 0, 0, kQdTest, kLive},
      {kQdOpTest, 0, 0, kQdAddress, kHidden},
      {kQdOpHwAccess, 0, 0, kQdBlock, kLive},
      {kQdOpHwAccess, 0, 0, kQdTest, kHidden},
      {kQdOpHwAccess, kRamCtrl, 0, kQdPciAddress, kLive},
      {kQdOpHwAccess, kRamCtrl, 0, kQdWriteRcData, kLive},
      {kQdOpHwAccess, kRamCtrl, 0, kQdInterpRatio, kHidden},
      // a new page hides the previous page's fields
      {kQdOpHwAccess, kWfmRecon, 0, kQdPciAddress, kHidden},
      {kQdOpHwAccess, kWfmRecon, 0, kQdCoefId, kReadOnly},  // pass-thru on
      {kQdOpHwAccess, kActivity, 0, kQdCaptureCh0Max, kReadOnly},
      {kQdOpHwAccess, kActivity, 0, kQdCaptureActivity, kHidden},
      {kQdOpHwAccess, kActivity, 4, kQdCaptureActivity, kReadOnly},
      {kQdOpHwAccess, kActivity, 4, kQdCaptureCh0Max, kHidden},
      {kQdOpHwAccess, kActivity, 4, kQdReadActivityStop, kLive},
      {kQdOpHwAccess, kActivity, 0, kQdReadActivity, -1},  // the remote reading has no item
      {kQdOpHwAccess, 0, 0, kQdChannelSelect, kLive},
      {kQdOpPeek, 0, 0, kQdChannelSelect, kHidden},
      {kQdOpHwAccess, 11, 0, kQdStatusRegister, kReadOnly},
  };
  // One dialog serves all rows, and each row sets chip, block and operation, so its result does
  // not hang on the row before. The order still matters for the row that checks that leaving the
  // RAM page hides its PCI address.
  for (const Case& c : cases) {
    Set(kQdChip, c.chip);
    Set(kQdBlock, c.block);
    Set(kQdOperation, c.op);
    EXPECT_EQ(State(*dlg, c.field), c.state)
        << "op " << c.op << " block " << c.block << " chip " << c.chip << " field " << c.field;
  }
}

TEST_F(QuillonDebugDialog, TheTypesSwitchesAndChipDecideWhatMayBeEdited) {
  CQuillonDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Set once for the whole table, since the rows change only chip, block and switches, and block
  // pages show only under this operation.
  Set(kQdOperation, kQdOpHwAccess);
  constexpr int32_t kFrontEnd = 0, kCompressor = 1, kReducer = 2, kRamCtrl = 3, kTimebase = 4,
                    kLinCor = 5, kWfmRecon = 8, kGos = 9;
  // The type numbers serve both the compressor and the reducer rows; the last one is the chip on
  // which several fields lock.
  constexpr int32_t kSd = 1, kLfd = 2, kAnalogPass = 0, kRunningPd = 11, kDigitalChip = 4;
  struct Case {
    int32_t chip, block;
    std::vector<std::pair<int32_t, int32_t>> settings;
    int32_t field, state;
  } cases[] = {
      {0, kWfmRecon, {{kQdReconPassThru, 0}}, kQdInterpRatio, kLive},
      {0, kWfmRecon, {{kQdReconPassThru, 1}}, kQdInterpRatio, kReadOnly},
      {kDigitalChip, kWfmRecon, {{kQdReconPassThru, 0}}, kQdInterpRatio, kReadOnly},
      {0, kGos, {{kQdGosPassThru, 0}}, kQdGain, kLive},
      {0, kGos, {{kQdGosPassThru, 1}}, kQdGain, kReadOnly},
      {0, kLinCor, {{kQdLinPassThru, 0}}, kQdRamValue, kLive},
      {0, kLinCor, {{kQdLinPassThru, 1}}, kQdRamValue, kReadOnly},
      {0, kFrontEnd, {{kQdGrayPassThru, 1}}, kQdGrayMode, kReadOnly},
      {0, kFrontEnd, {{kQdGrayPassThru, 0}}, kQdGrayMode, kLive},
      {kDigitalChip, kFrontEnd, {}, kQdGrayPassThru, kReadOnly},
      {0, kCompressor, {{kQdCmprType, kLfd}}, kQdChan0Seed, kLive},
      {kDigitalChip, kCompressor, {{kQdCmprType, kLfd}}, kQdChan0Seed, kReadOnly},
      {0, kCompressor, {{kQdCmprType, kSd}}, kQdChan0Seed, kReadOnly},
      {0, kCompressor, {{kQdCmprType, kAnalogPass}}, kQdCmprInterval, kReadOnly},
      {0, kCompressor, {{kQdCmprType, kSd}}, kQdCmprInterval, kLive},
      {0, kCompressor, {{kQdCmprType, kRunningPd}}, kQdChan1Delay, kReadOnly},
      {0, kCompressor, {}, kQdCmprHiResShift, kReadOnly},
      {0, kReducer, {{kQdRdcrType, kLfd}}, kQdRdcrSeed, kLive},
      {0, kReducer, {{kQdRdcrType, kSd}}, kQdRdcrSeed, kReadOnly},
      {0, kReducer, {{kQdRdcrType, kAnalogPass}}, kQdRdcrInterval, kReadOnly},
      {0, kRamCtrl, {}, kQdNumberSegments, kReadOnly},
      {0, kRamCtrl, {}, kQdSegment, kLive},
      {0, kTimebase, {}, kQdCh1PostTrigDelay, kLive},
      {kDigitalChip, kTimebase, {}, kQdCh1PostTrigDelay, kReadOnly},
      {kDigitalChip, kTimebase, {}, kQdCh0PostTrigDelay, kLive},
      {0, kTimebase, {}, kQdMarkAddress, kReadOnly},
  };
  // Settings are not reset between rows. A row with an empty list runs with what earlier rows
  // left: the gray pass-thru row on chip 4 finds the switch at 0, and the high-resolution shift
  // row finds compressor type 11. Moving rows can change what they test.
  for (const Case& c : cases) {
    Set(kQdChip, c.chip);
    Set(kQdBlock, c.block);
    // Applied after chip and block, in the order listed, so the state is read with the row's page
    // already chosen.
    for (auto [id, v] : c.settings) Set(id, v);
    EXPECT_EQ(State(*dlg, c.field), c.state)
        << "chip " << c.chip << " block " << c.block << " field " << c.field;
  }
}

TEST_F(QuillonDebugDialog, APageFillsTheFirstColumnThenTheSecond) {
  CQuillonDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  Set(kQdOperation, kQdOpHwAccess);
  Set(kQdBlock, 4);  // Timebase: ten fields, five to a column
  // Gives window rectangles in screen coordinates, so the checks compare fields only with each
  // other and hold wherever the dialog opens.
  const auto rect = [&](int32_t id) {
    RECT r{};
    ui::GetWindowRect(ui::GetDlgItem(dlg->Hwnd(), BoundItemId(kPanel, id)), &r);
    return r;
  };
  const RECT first = rect(kQdPreTrigDelay), fifth = rect(kQdResidualInterp),
             sixth = rect(kQdIntervalInterp);
  // Fields one to five run down the left column: the fifth shares the first one's left edge and
  // lies below it.
  EXPECT_EQ(fifth.left, first.left);
  EXPECT_GT(fifth.top, first.top);
  // The sixth starts the second column, beyond the right edge of the first field and level with
  // its top.
  EXPECT_GT(sixth.left, first.right);
  EXPECT_EQ(sixth.top, first.top);
}

TEST_F(QuillonDebugDialog, TheSimulationSectionShowsWhileTheSimulationIsStarted) {
  CQuillonDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  constexpr int32_t kStart = 0, kEnd = 1;
  struct Case {
    int32_t choice, state;
  } cases[] = {{kEnd, kHidden}, {kStart, kLive}, {kEnd, kHidden}};
  // Ends, starts and ends again, so the section must go away after having been shown and not just
  // be absent at the start.
  for (const Case& c : cases) {
    Set(kQdStartSimulation, c.choice);
    for (int32_t id : {kQdSimOperation, kQdSimExecute, kQdCh0Stimulus, kQdCh1Stimulus})
      EXPECT_EQ(State(*dlg, id), c.state) << c.choice << " " << id;
    // The choice itself stays live in both states; if it went with its section, the simulation
    // could not be started again from here.
    EXPECT_EQ(State(*dlg, kQdStartSimulation), kLive);
  }
}

TEST_F(QuillonDebugDialog, OpeningSwitchesTheFirstChannelOnUnlessASingleCycleIsSet) {
  constexpr int32_t kFirstChannel = 9, kSecondChannel = 10, kOnOff = 0;
  constexpr int32_t kLastGroup = 44;
  SetControlValueById(kSecondChannel, kOnOff, 1);  // the first may go off
  // The first channel starts switched off in both cases. With single at 0 opening turns it on, and
  // with single at 1 it stays off.
  struct Case {
    int32_t single, on;
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    SetControlValueById(kFirstChannel, kOnOff, 0);
    UpdateControls(0, kLastGroup);
    // Makes sure that switching off took effect; otherwise the first case would pass even if
    // opening did nothing.
    ASSERT_EQ(GetControlInt(kFirstChannel, kOnOff), 0);
    // Has to be set before the opening, because that is when the dialog decides about the channel.
    g_CurrentCycleIsSingle = c.single;
    ASSERT_NE(Open(), nullptr);
    UpdateControls(0, kLastGroup);
    EXPECT_EQ(GetControlInt(kFirstChannel, kOnOff), c.on) << c.single;
    g_pDlgMgr->CloseDialog(CQuillonDebugDlg::kDialogId, IDOK);
    Pump();
  }
  // This global does not belong to the fixture, so it is put back for the tests that follow.
  g_CurrentCycleIsSingle = 0;
}

TEST_F(QuillonDebugDialog, StatusLinesShowOnlyWhileOpenAndStayOverAReopening) {
  ShowQuillonDebugStatus("dropped while closed");
  CQuillonDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ShowQuillonDebugStatus("Peek:  Address 0x10");
  ShowQuillonDebugStatus("Data 0x5A");
  EXPECT_EQ(dlg->StatusLines(), (std::vector<std::string>{"Peek:  Address 0x10", "Data 0x5A"}));
  EXPECT_NE(StatusText(*dlg).find("Data 0x5A"), std::string::npos);
  g_pDlgMgr->CloseDialog(CQuillonDebugDlg::kDialogId, IDOK);
  Pump();
  ShowQuillonDebugStatus("dropped again");
  // Fetched again, since the pointer from before the closing need not be the dialog that is open
  // now.
  dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Exactly the two lines from the first opening: the one sent before it and the one sent between
  // the openings were not saved up.
  EXPECT_EQ(dlg->StatusLines().size(), 2u);
  EXPECT_NE(StatusText(*dlg).find("Peek:  Address 0x10"), std::string::npos);
  EXPECT_EQ(StatusText(*dlg).find("dropped"), std::string::npos);
  // Clicks the real button, so the path from the item through its control to the clearing is
  // tested, for the list as well as the text field.
  ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), BoundItemId(kPanel, kQdClearStatus)), BM_CLICK, 0,
                  0);
  Pump();
  EXPECT_TRUE(dlg->StatusLines().empty());
  EXPECT_EQ(StatusText(*dlg), "");
}

TEST_F(QuillonDebugDialog, TheDebugDialogsQuillonButtonIsLive) {
  g_pDlgMgr->OpenDialog(kDebugDialogId, 0, cDlgMgr::kModeless, -1, 0);
  Pump();
  auto* debug = dynamic_cast<CDebugDlg*>(g_pDlgMgr->GetDialog(kDebugDialogId));
  ASSERT_NE(debug, nullptr);
  EXPECT_TRUE(debug->ButtonEnabled(CDebugDlg::kQuillonId));
  // Closed here because the fixture's TearDown closes only the Quillon dialog.
  g_pDlgMgr->CloseDialog(kDebugDialogId, IDOK);
}

TEST_F(QuillonDebugDialog, TheDialogIsGolden) {
  CQuillonDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  Set(kQdOperation, kQdOpHwAccess);
  Set(kQdBlock, 10);
  ShowQuillonDebugStatus("Activity read");
  const auto [size, crc] = DialogPicture(*dlg, "quillon_debug");
  // The picture takes in the operation, the block page and the status line set above, so a change
  // to these or to the layout calls for a new size and checksum.
  constexpr size_t kGoldenSize = 8958;
  constexpr uLong kGoldenCrc = 3363900268u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace quillon_debug_dlg_test
}  // namespace dialog_test
