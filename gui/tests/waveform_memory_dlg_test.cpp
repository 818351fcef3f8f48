// The "Waveform Memory Setup" dialog over the instrument's own memory records: the Setup menu's
// memory choice, the memory buttons and a store choose the memory its controls follow, the loads
// go into that memory, the Setup menu reaches it, and its golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/source_names.h"
#include "gui/app_dialogs.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/view_commands.h"
#include "gui/waveform_mem_load_dlg.h"
#include "gui/waveform_memory_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"
#include "settings/setup_summary.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace waveform_memory_dlg_test {

using Dlg = CWaveformMemoryDlg;
constexpr UINT kWaveformMemoryCommand = 32442;  // Setup > Waveform Memory...
constexpr UINT kFirstMemoryCommand = 32521;     // the Setup menu's Memory 1 to Memory 4

void ClickItem(CDlgInterface* dlg, int32_t item) {
  ui::SendMessage(dlg->Hwnd(), WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                  HwndToLParam(ui::GetDlgItem(dlg->Hwnd(), item)));
  ui::testkit::PumpUntilIdle();
}

class WaveformMemoryDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    g_pDlgMgr->RegisterDialog(std::make_unique<Dlg>());
    g_pDlgMgr->RegisterDialog(std::make_unique<CWaveformMemLoadDlg>());
  }
  // Opens the dialog as the Setup menu's "Memory n" does: the memory first, then the dialog.
  Dlg* OpenOnMemory(int32_t memory) {
    ViewNeighbours().SelectOnDialog(Dlg::kDialogId, memory);
    ViewNeighbours().OpenDialog(Dlg::kDialogId, cDlgMgr::kModeless);
    ui::testkit::PumpUntilIdle();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  static void ExpectBoundTo(Dlg* dlg, int32_t memory) {
    EXPECT_EQ(dlg->SelectedMemory(), memory);
    EXPECT_EQ(dlg->DisplayOn().GetControlRecord(), FindControl(kGroupFiles, kMemCtlDisplay + memory));
    EXPECT_EQ(dlg->VerticalScale().GetControlRecord(),
              FindControl(kGroupFiles, kMemCtlVerticalScale + memory));
    EXPECT_EQ(dlg->Offset().GetControlRecord(),
              FindControl(kGroupFiles, kMemCtlVerticalOffset + memory));
    EXPECT_EQ(dlg->HorizontalScale().GetControlRecord(),
              FindControl(kGroupFiles, kMemCtlHorizontalScale + memory));
    EXPECT_EQ(dlg->Position().GetControlRecord(),
              FindControl(kGroupFiles, kMemCtlHorizontalPosition + memory));
    EXPECT_EQ(dlg->MemoryTitle().GetText(), "Memory " + std::to_string(memory + 1));
    for (int32_t n = 0; n < Dlg::kMemories; ++n)
      EXPECT_EQ(dlg->MemoryButton(n).GetCheck(), n == memory ? 1 : 0) << n;
  }
};

TEST_F(WaveformMemoryDialog, TheMenusChoiceTheButtonsAndAStoreChooseTheMemoryItsControlsFollow) {
  ASSERT_NE(FindControl(kGroupFiles, kMemCtlVerticalScale + 3), nullptr);
  Dlg* dlg = OpenOnMemory(2);
  ASSERT_NE(dlg, nullptr);
  ExpectBoundTo(dlg, 2);
  struct sChoice {
    const char* how;
    int32_t memory;
  };
  const sChoice kChoices[] = {{"button", 0}, {"button", 0}, {"store", 3}, {"menu", 1},
                              {"button", 3}, {"store", 0}};
  for (const sChoice& c : kChoices) {
    const std::string how = c.how;
    if (how == "button") ClickItem(dlg, Dlg::kFirstMemoryButtonId + c.memory);
    if (how == "store") SetControlValueById(kGroupFiles, kMemCtlStoreDestination, c.memory, 0);
    if (how == "menu") ViewNeighbours().SelectOnDialog(Dlg::kDialogId, c.memory);
    ui::testkit::PumpUntilIdle();
    SCOPED_TRACE(how + " " + std::to_string(c.memory));
    ExpectBoundTo(dlg, c.memory);
  }
  g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDOK);
}

TEST_F(WaveformMemoryDialog, LoadFromWaveformLoadsIntoTheMemoryShown) {
  for (const int32_t memory : {3, 1}) {
    Dlg* dlg = OpenOnMemory(memory);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, Dlg::kLoadFromWaveformId);
    auto* load = dynamic_cast<CWaveformMemLoadDlg*>(g_pDlgMgr->GetDialog(kWaveformMemLoadDialogId));
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->IsOpen()) << memory;
    EXPECT_EQ(GetControlRounded(kGroupFiles, kMemCtlLoadDestination), memory);
    EXPECT_EQ(load->GroupTitle(), "Load Memory " + std::to_string(memory + 1));
    g_pDlgMgr->CloseDialog(kWaveformMemLoadDialogId, IDOK);
    g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDOK);
    ui::testkit::PumpUntilIdle();
  }
}

// The display as the load dialog sees it: the signals in `ids` are shown.
class cShownSignals final : public cSetupSummaryNeighbours {
 public:
  explicit cShownSignals(std::set<int32_t> ids) : ids_(std::move(ids)) {}
  int32_t IsSignalDisplayed(int32_t signal) override { return ids_.count(signal) ? 1 : 0; }

 private:
  std::set<int32_t> ids_;
};

// The load dialog's source list opens on the signals a memory can store (those shown), with the
// chosen one selected, though the source was not set since the display changed.
TEST_F(WaveformMemoryDialog, TheLoadDialogsSourceListOffersTheShownSignalsWithTheChosenOneSelected) {
  SetSourceChannelSets(sSignalSet(kSignalCount, 0, 3), sSignalSet(kSignalCount));
  RebuildSourceLists();
  struct sCase {
    std::set<int32_t> shownAtChoice;
    int32_t chosen;
    std::set<int32_t> shownAtOpen;
    std::vector<int32_t> listed;
  };
  const sCase kCases[] = {
      {{0}, 0, {0, 1, 3}, {0, 1, 3}},
      {{0, 2}, 2, {2}, {2}},
      {{1}, 1, {1, 2}, {1, 2}},
  };
  for (const sCase& c : kCases) {
    InstallSetupSummaryNeighbours(std::make_unique<cShownSignals>(c.shownAtChoice));
    SetControlValueById(kGroupFiles, kMemCtlSaveSource, c.chosen, 0);
    ASSERT_EQ(GetControlInt(kGroupFiles, kMemCtlSaveSource), c.chosen);
    // The display changes after the choice; the list follows the display.
    InstallSetupSummaryNeighbours(std::make_unique<cShownSignals>(c.shownAtOpen));
    Dlg* dlg = OpenOnMemory(0);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, Dlg::kLoadFromWaveformId);
    auto* load = dynamic_cast<CWaveformMemLoadDlg*>(g_pDlgMgr->GetDialog(kWaveformMemLoadDialogId));
    ASSERT_TRUE(load && load->IsOpen());
    EXPECT_EQ(load->Source().ListedValues(), c.listed) << c.chosen;
    EXPECT_EQ(load->Source().SelectedValue(), c.chosen);
    // Each line names its signal.
    for (size_t line = 0; line < c.listed.size(); ++line)
      EXPECT_EQ(load->Source().LineText(static_cast<int32_t>(line)), "Channel " + std::to_string(c.listed[line] + 1));
    g_pDlgMgr->CloseDialog(kWaveformMemLoadDialogId, IDOK);
    g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDOK);
    ui::testkit::PumpUntilIdle();
  }
  InstallSetupSummaryNeighbours(nullptr);
}

// The Setup menu's "Waveform Memory..." and "Memory n" items are live once the application's
// dialogs are registered (without the dialog they are grey).
TEST_F(WaveformMemoryDialog, TheSetupMenuReachesIt) {
  cDlgMgr mgr;
  RegisterAppDialogs(mgr);
  EXPECT_NE(dynamic_cast<Dlg*>(mgr.GetDialog(Dlg::kDialogId)), nullptr);
  for (const UINT id : {kWaveformMemoryCommand, kFirstMemoryCommand, kFirstMemoryCommand + 3}) {
    sCommandState state;
    ASSERT_TRUE(UpdateViewCommand(id, &state)) << id;
    EXPECT_TRUE(state.enabled) << id;
  }
}

TEST_F(WaveformMemoryDialog, ItsPictureIsGolden) {
  Dlg* dlg = OpenOnMemory(1);
  ASSERT_NE(dlg, nullptr);
  const auto [size, crc] = DialogPicture(*dlg, "waveform_memory");
  constexpr size_t kGoldenSize = 4351;
  constexpr uLong kGoldenCrc = 1691438809u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
  g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDOK);
}

// The load dialog's picture: the source list closed one line high over the range buttons, which
// draw as the framework's radio buttons, the chosen range checked.
TEST_F(WaveformMemoryDialog, TheLoadDialogsPictureIsGolden) {
  // Channel 1 shown and chosen, whatever the tests before left.
  SetSourceChannelSets(sSignalSet(kSignalCount, 0, 3), sSignalSet(kSignalCount));
  RebuildSourceLists();
  InstallSetupSummaryNeighbours(std::make_unique<cShownSignals>(std::set<int32_t>{0}));
  SetControlValueById(kGroupFiles, kMemCtlSaveSource, 0, 0);
  Dlg* dlg = OpenOnMemory(1);
  ASSERT_NE(dlg, nullptr);
  ClickItem(dlg, Dlg::kLoadFromWaveformId);
  auto* load = dynamic_cast<CWaveformMemLoadDlg*>(g_pDlgMgr->GetDialog(kWaveformMemLoadDialogId));
  ASSERT_TRUE(load && load->IsOpen());
  const auto [size, crc] = DialogPicture(*load, "waveform_mem_load");
  constexpr size_t kGoldenSize = 2317;
  constexpr uLong kGoldenCrc = 3775089946u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
  g_pDlgMgr->CloseDialog(kWaveformMemLoadDialogId, IDOK);
  g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDOK);
  InstallSetupSummaryNeighbours(nullptr);
}

}  // namespace waveform_memory_dlg_test
}  // namespace dialog_test
