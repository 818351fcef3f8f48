// The "Velmar" service dialog over test records of the service group: opening chooses the
// channel again (its change routine fills the fields), the number fields take hexadecimal entry,
// and the dialog's picture is golden.
#include "gui/velmar_acq_debug_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/window.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace velmar_acq_debug_dlg_test {

using Dlg = CVelmarAcqDebugDlg;

class VelmarAcqDebugDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();  // the instrument's own records, as any test left them
    channel = kit.OneOfN(40, 71, {0, 1, 2, 3}, 2, 0, 0, "Select Channel",
                         {"Channel 1", "Channel 2", "Channel 3", "Channel 4"});
    channel->notify = settings_test::RecordNotify;
    kit.OneOfN(40, 73, {0, 1}, 1, 1);
    dacValue = kit.Int(40, 140, 0, 0x3FFF, 1, 241);
    kit.Double(40, 136, -1000, 1000, 0.01, 4.2);
    kit.Install();
    settings_test::Notifies().clear();
    DialogTest::SetUp();
  }
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDCANCEL);
    Pump();
    DialogTest::TearDown();
  }
  Dlg* Open() {
    g_pDlgMgr->OpenDialog(Dlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  settings_test::Kit kit;
  sControl* channel = nullptr;
  sControl* dacValue = nullptr;
};

// A channel routine that fills the DAC field's record without telling anyone, as the board's
// routine does while the dialog is still opening.
sControl* g_filledField = nullptr;
constexpr int32_t kFilledCode = 0x1C;
void FillSilently(sControl* c, uint32_t flags) {
  settings_test::RecordNotify(c, flags);
  *static_cast<int32_t*>(g_filledField->value->continuous.current) = kFilledCode;
}

TEST_F(VelmarAcqDebugDialog, OpeningChoosesTheChannelAgainAndSetsHexEntry) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(settings_test::CountNotifies(40, 71), 1);
  EXPECT_EQ(*channel->value->oneofn.current, 2);  // the same channel, its routine run once
  int32_t fields = 0;
  for (const cDlgOwnedItems::sItem& item : dlg->Items().All())
    if (auto* field = dynamic_cast<CScopeContinuous*>(item.control.get())) {
      ++fields;
      const bool measured = item.id == Dlg::kMeasuredIds[0] || item.id == Dlg::kMeasuredIds[1];
      EXPECT_EQ(field->EntryMode(),
                measured ? CScopeContinuous::kEntryDecimal : CScopeContinuous::kEntryHex)
          << item.id;
    }
  EXPECT_EQ(fields, 23);
  dlg->SetNumberEntryMode(CScopeContinuous::kEntryHex);
  for (int32_t measured : Dlg::kMeasuredIds)  // the measured values stay decimal
    EXPECT_EQ(dynamic_cast<CScopeContinuous*>(dlg->Item(measured))->EntryMode(),
              CScopeContinuous::kEntryDecimal)
        << measured;
  dlg->SetNumberEntryMode(CScopeContinuous::kEntryDecimal);
  EXPECT_EQ(dynamic_cast<CScopeContinuous*>(dlg->Item(55140))->EntryMode(),
            CScopeContinuous::kEntryDecimal);
}

// What the channel's routine fills in while the dialog opens shows once it is open.
TEST_F(VelmarAcqDebugDialog, OpeningShowsWhatTheChannelsRoutineFilledIn) {
  g_filledField = dacValue;
  channel->notify = FillSilently;
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  char text[32] = {};
  ui::GetWindowText(dlg->Item(55140)->Hwnd(), text, sizeof text);
  EXPECT_NE(std::string(text).find("1C"), std::string::npos) << text;
}

// The client height of the dialog's window.
int32_t ClientHeight(const Dlg& dlg) {
  RECT r{};
  ui::GetClientRect(dlg.Hwnd(), &r);
  return r.bottom - r.top;
}

// Opening measures the top row and holds every row; hiding everything leaves the operation choice
// and "&Hex" in a dialog of the top row's height.
TEST_F(VelmarAcqDebugDialog, HidingEverythingLeavesTheTopRowsOperationAndHex) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_GT(dlg->TopRowHeight(), 0);
  EXPECT_GT(dlg->ColumnStep(), 0);
  const int32_t full = ClientHeight(*dlg);
  int32_t lowest = 0;
  for (const cDlgOwnedItems::sItem& item : dlg->Items().All()) {
    RECT r{};
    ui::GetWindowRect(item.control->Hwnd(), &r);
    POINT bottom{r.right, r.bottom};
    ui::ScreenToClient(dlg->Hwnd(), &bottom);
    lowest = std::max<int32_t>(lowest, bottom.y);
  }
  EXPECT_EQ(full, lowest + Dlg::kTopRowMargin);
  dlg->HideAllControls();
  Pump();
  EXPECT_EQ(ClientHeight(*dlg), dlg->TopRowHeight());
  for (const cDlgOwnedItems::sItem& item : dlg->Items().All()) {
    const bool kept = item.id == Dlg::kOperationId || item.id == Dlg::kHexId;
    EXPECT_EQ(item.control->IsVisible(), kept) << item.id;
  }
}

TEST_F(VelmarAcqDebugDialog, ThePictureIsGolden) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const auto picture = DialogPicture(*dlg, "velmar_acq_debug");
  EXPECT_EQ(picture.first, 12394u);
  EXPECT_EQ(picture.second, 1326086567u);
}

}  // namespace velmar_acq_debug_dlg_test
}  // namespace dialog_test
