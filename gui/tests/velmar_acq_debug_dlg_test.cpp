// The "Velmar" service dialog over test records of the service group: opening chooses the
// channel again (its change routine fills the fields), the number fields take hexadecimal entry,
// and the dialog's picture is golden.
#include "gui/velmar_acq_debug_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_kinds.h"
#include "settings/tests/control_test_kit.h"
#include "settings/timebase.h"

namespace dialog_test {
namespace velmar_acq_debug_dlg_test {

using Dlg = CVelmarAcqDebugDlg;

// The choices of the boxes on the right with the board's entries.
std::vector<std::string> Numbered(const char* prefix, int32_t count) {
  std::vector<std::string> texts;
  for (int32_t n = 0; n < count; ++n) texts.push_back(prefix + std::to_string(n));
  return texts;
}
struct sBoardChoice {
  int32_t id;
  std::vector<std::string> texts;
};
const std::vector<sBoardChoice>& BoardChoices() {
  static const std::vector<sBoardChoice> choices = [] {
    std::vector<std::string> dacChannels = Numbered("Ch ", 32);
    dacChannels.emplace_back("Offset");
    return std::vector<sBoardChoice>{{135, Numbered("Sensor ", 5)},
                                     {138, Numbered("DAC ", 4)},
                                     {139, dacChannels},
                                     {141, Numbered("TP ", 10)}};
  }();
  return choices;
}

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
    for (const sBoardChoice& choice : BoardChoices()) {
      std::vector<int32_t> values;
      std::vector<const char*> names;
      for (size_t n = 0; n < choice.texts.size(); ++n) {
        values.push_back(static_cast<int32_t>(n));
        names.push_back(choice.texts[n].c_str());
      }
      kit.OneOfN(40, choice.id, values, 0, 0, 0, "choice", names);
    }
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

// A control's rectangle in the dialog's client coordinates.
RECT ClientRect(const Dlg& dlg, HWND control) {
  RECT r{};
  ui::GetWindowRect(control, &r);
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  ui::ScreenToClient(dlg.Hwnd(), &topLeft);
  ui::ScreenToClient(dlg.Hwnd(), &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// The choices of the boxes on the right: every entry fits in its
// field beside the drop button, and no two controls of the dialog overlap or leave its client.
TEST_F(VelmarAcqDebugDialog, TheRightColumnsChoicesShowTheirEntriesWhole) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // The sunken edge on both sides and the drop button.
  constexpr int32_t kFieldChrome = 2 * 2 + 16;
  for (const sBoardChoice& choice : BoardChoices()) {
    auto* combo = dynamic_cast<CScopeComboBox*>(dlg->Item(55000 + choice.id));
    ASSERT_NE(combo, nullptr) << choice.id;
    const RECT r = ClientRect(*dlg, combo->Hwnd());
    const int32_t lines = static_cast<int32_t>(combo->ListedValues().size());
    ASSERT_EQ(lines, static_cast<int32_t>(choice.texts.size())) << choice.id;
    for (int32_t line = 0; line < lines; ++line)
      EXPECT_LE(combo->MeasureLine(line).cx, r.right - r.left - kFieldChrome)
          << choice.id << " " << combo->LineText(line);
  }
  RECT client{};
  ui::GetClientRect(dlg->Hwnd(), &client);
  std::vector<std::pair<int32_t, RECT>> placed;
  for (const cDlgOwnedItems::sItem& item : dlg->Items().All()) {
    if (dynamic_cast<CScopeGroupTitle*>(item.control.get())) continue;  // boxes hold controls
    const RECT r = ClientRect(*dlg, item.control->Hwnd());
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << item.id;
    for (const auto& [other, o] : placed)
      EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
          << item.id << " overlaps " << other;
    placed.emplace_back(item.id, r);
  }
}

// "Jitter Free" shows the timebase's switch, which the acquisition follows (on by default).
TEST_F(VelmarAcqDebugDialog, JitterFreeShowsTheTimebasesSwitch) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  CScopeCtrl* box = dlg->Item(Dlg::kJitterFreeId);
  ASSERT_NE(box, nullptr);
  for (int32_t on : {0, 1}) {
    SetControlIntById(kGroupTimebase, kTbJitterFree, on);
    Pump();
    EXPECT_EQ(ui::SendMessage(box->Hwnd(), BM_GETCHECK, 0, 0), on);
    EXPECT_EQ(GetJitterFreeFlag(), on);
  }
}

TEST_F(VelmarAcqDebugDialog, ThePictureIsGolden) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const auto picture = DialogPicture(*dlg, "velmar_acq_debug");
  EXPECT_EQ(picture.first, 12712u);
  EXPECT_EQ(picture.second, 792947973u);
}

}  // namespace velmar_acq_debug_dlg_test
}  // namespace dialog_test
