// The "Peek/Poke Debug" dialog over group 40's peek/poke controls, clicked headless.
#include "gui/peek_poke_dlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/peek_poke.h"
#include "gui/scope_ctrl.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/peek_poke_controls.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace peek_poke_dlg_test {

// Drives the debug dialog through the control database and button clicks, then reads back what its
// windows show. A test sets controls of the service group, clicks or pumps messages so the dialog
// can react, and compares window text or visibility. The memory space control and the tool's host
// buffer outlive a single dialog, so SetUp resets both and TearDown resets the memory space again.
constexpr int32_t kServiceGroup = 40;

class PeekPokeDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    SetControlIntById(kServiceGroup, kMemorySpaceControl, 0);
    std::memset(PeekPokeTool().HostBuffer(), 0, cPeekPoke::kHostBufferBytes);
  }
  // The pump lets messages left by the close be handled before the base fixture is torn down.
  void TearDown() override {
    SetControlIntById(kServiceGroup, kMemorySpaceControl, 0);
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(CPeekPokeDebugDlg::kDialogId, IDCANCEL);
    Pump();
    DialogTest::TearDown();
  }
  CPeekPokeDebugDlg* Open() {
    g_pDlgMgr->OpenDialog(CPeekPokeDebugDlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CPeekPokeDebugDlg*>(g_pDlgMgr->GetDialog(CPeekPokeDebugDlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  HWND ItemWindow(CPeekPokeDebugDlg* dlg, int32_t id) { return ui::GetDlgItem(dlg->Hwnd(), id); }
  // Reads the window's own text rather than the control's value, so a test sees what the dialog
  // displays.
  std::string Text(CPeekPokeDebugDlg* dlg, int32_t id) {
    return ui::GetWindowTextString(ItemWindow(dlg, id));
  }
};

TEST_F(PeekPokeDialog, ItemsBindTheControlsOfGroupForty) {
  CPeekPokeDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (int32_t id : {2, 3, 4, 5, 6, 7, 8, 9, 10, 21}) {
    CScopeCtrl* control = dlg->Item(BoundItemId(kServiceGroup, id));
    ASSERT_NE(control, nullptr) << id;
    // Asserted first, because two null records would compare equal below and pass for a binding.
    ASSERT_NE(FindControl(kServiceGroup, id), nullptr) << id;
    EXPECT_EQ(control->GetControlRecord(), FindControl(kServiceGroup, id)) << id;
  }
}

TEST_F(PeekPokeDialog, ExecutePokesThenPeeksTheHostBufferAndShowsTheDigitsOfTheWidth) {
  CPeekPokeDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  struct Case {
    // Width codes 0, 1 and 2 go with 2, 4 and 8 hex digits, that is 1, 2 and 4 bytes.
    int32_t width;
    const char* data;
    const char* shown;
  } cases[] = {{0, "5A", "5A"}, {1, "1234", "1234"}, {2, "CAFEF00D", "CAFEF00D"}};
  for (const Case& c : cases) {
    SetControlIntById(kServiceGroup, kAccessWidthControl, c.width);
    SetControlIntById(kServiceGroup, kHostOffsetControl, 8);
    // Operation 1 pokes and 0 peeks. For width 1, "1234" is written at offset 8, the data control
    // is overwritten with "00", and the second click must bring "1234" back from the buffer.
    SetControlIntById(kServiceGroup, kHostOperationControl, 1);
    SetControlPointerById(kServiceGroup, kHostDataControl, c.data);
    ui::SendMessage(ItemWindow(dlg, BoundItemId(kServiceGroup, kExecutePeekPokeControl)), BM_CLICK,
                    0, 0);
    Pump();
    SetControlIntById(kServiceGroup, kHostOperationControl, 0);
    // Without this the data control would still hold the poked text, and the check would pass even
    // if the peek did nothing.
    SetControlPointerById(kServiceGroup, kHostDataControl, "00");
    ui::SendMessage(ItemWindow(dlg, BoundItemId(kServiceGroup, kExecutePeekPokeControl)), BM_CLICK,
                    0, 0);
    Pump();
    EXPECT_EQ(Text(dlg, BoundItemId(kServiceGroup, kHostDataControl)), c.shown);
  }
}

TEST_F(PeekPokeDialog, TheMemorySpaceShowsOnePanelAtTheOthersPlace) {
  CPeekPokeDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Both handles are taken once and used after the switch too: the panels exist together and only
  // their visibility changes.
  const HWND host = ItemWindow(dlg, CPeekPokeDebugDlg::kHostPanelId);
  const HWND hardware = ItemWindow(dlg, CPeekPokeDebugDlg::kHardwarePanelId);
  EXPECT_FALSE(dlg->ShowsHardware());
  EXPECT_TRUE(ui::IsWindowVisible(host));
  EXPECT_FALSE(ui::IsWindowVisible(hardware));
  // No button is clicked here; changing the control alone must make the dialog swap its panels
  // once messages are pumped.
  SetControlIntById(kServiceGroup, kMemorySpaceControl, 1);
  Pump();
  EXPECT_TRUE(dlg->ShowsHardware());
  EXPECT_FALSE(ui::IsWindowVisible(host));
  EXPECT_TRUE(ui::IsWindowVisible(hardware));
}

}  // namespace peek_poke_dlg_test
}  // namespace dialog_test
