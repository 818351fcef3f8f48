// The "Velmar" service dialog over test records of the service group: opening chooses the
// channel again (its change routine fills the fields), the number fields take hexadecimal entry,
// and the dialog's picture is golden.
#include "gui/velmar_acq_debug_dlg.h"

#include <gtest/gtest.h>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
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
    kit.Int(40, 140, 0, 0x3FFF, 1, 241);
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
};

TEST_F(VelmarAcqDebugDialog, OpeningChoosesTheChannelAgainAndSetsHexEntry) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(settings_test::CountNotifies(40, 71), 1);
  EXPECT_EQ(*channel->value->oneofn.current, 2);  // the same channel, its routine run once
  int32_t fields = 0;
  for (const cDlgOwnedItems::sItem& item : dlg->Items().All())
    if (auto* field = dynamic_cast<CScopeContinuous*>(item.control.get())) {
      ++fields;
      EXPECT_EQ(field->EntryMode(), CScopeContinuous::kEntryHex) << item.id;
    }
  EXPECT_EQ(fields, 23);
  dlg->SetNumberEntryMode(CScopeContinuous::kEntryDecimal);
  EXPECT_EQ(dynamic_cast<CScopeContinuous*>(dlg->Item(55140))->EntryMode(),
            CScopeContinuous::kEntryDecimal);
}

TEST_F(VelmarAcqDebugDialog, ThePictureIsGolden) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const auto picture = DialogPicture(*dlg, "velmar_acq_debug");
  EXPECT_EQ(picture.first, 12418u);
  EXPECT_EQ(picture.second, 1955436402u);
}

}  // namespace velmar_acq_debug_dlg_test
}  // namespace dialog_test
