// The "Probe Calibration" sheet: its pages by model, the start buttons and texts each page shows
// for the probe of its input, and the golden picture of a page.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "gui/probe_cal_dlg.h"
#include "gui/scope_wnd.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/probe_sheet_test_kit.h"
#include "platform/ui/window.h"
#include "probes/probe_manager.h"
#include "probes/tests/probe_bench.h"
#include "settings/control_db.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace probe_cal_dlg_test {

using probe_sheet_kit::kFourChannelModel;
using probe_sheet_kit::kTwoChannelWithExtTrigger;

// Inputs count from 0, so {0, 1, 3} stands for inputs one, two and four. The fourth input keeps
// its number 3 and does not move up into the gap.
TEST(ProbeSheetInputs, ATwoChannelModelWhoseExternalTriggerIsAChannelShowsInputsOneTwoAndFour) {
  struct Case {
    int32_t model;
    std::vector<int32_t> inputs;
  };
  const Case cases[] = {{kFourChannelModel, {0, 1, 2, 3}}, {kTwoChannelWithExtTrigger, {0, 1, 3}}};
  for (const Case& c : cases) {
    g_InstrumentInfo.SetForcedModelId(c.model);
    g_InstrumentInfo.SelectModel();
    EXPECT_EQ(ProbeSheetInputs(), c.inputs) << c.model;
    CProbeCalDlg sheet;
    EXPECT_EQ(sheet.PageInputs(), c.inputs) << c.model;
    // FindCalPage takes an input number, not a position among the pages, so it finds nothing for
    // input 2 on the two-channel model although that sheet has three pages.
    EXPECT_EQ(sheet.FindCalPage(2) != nullptr, c.model == kFourChannelModel);
  }
  // The model is global, so it goes back to id 0 before other tests use it.
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
}

TEST(ProbeTextMarkup, TheTabsExpandToEightColumnStops) {
  // The text before the tab is 16 columns wide and already stands on a stop, so the tab adds a
  // full 8 columns. With the 5 spaces after it, 13 spaces separate the two parts.
  EXPECT_EQ(ExpandProbeTextTabs("   Default Atten\t     10.0:1"), "   Default Atten             10.0:1");
  EXPECT_EQ(ExpandProbeTextTabs("\tx"), "        x");
}

class ProbeCalSheet : public probe_sheet_kit::ProbeSheetTest {
 protected:
  CProbeCalDlg* Open() { return OpenSheet<CProbeCalDlg>(kProbeCalDialogId); }
  // Compares whole lines, so the leading spaces and the width of expanded tabs must match too.
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

};

TEST_F(ProbeCalSheet, TheStartButtonsFollowTheSourcesAndAProbeWithoutCalibrationHidesThem) {
  bench_->Plug(0, sim::eSimProbe::kTenToOne);
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  UpdateControls(0, 44);
  CProbeCalDlg* sheet = Open();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->SelectCalPage(0));
  Pump();
  EXPECT_EQ(sheet->GetActiveCalPageInput(), 0);
  CProbeChanCalDlg* page = sheet->FindCalPage(0);
  ASSERT_NE(page, nullptr);
  // Passing null instead of one control brings the whole page up to date with the current
  // settings.
  page->OnControlChanged(nullptr);
  // "Default Atten/Offset": the start button is greyed.
  EXPECT_TRUE(page->StartAtten().IsVisible());
  EXPECT_FALSE(page->StartAtten().IsEnabled());
  EXPECT_TRUE(page->WarmUp().IsVisible());
  // The new source reaches the page in steps: the control is set, the controls are updated, and
  // only then is the page refreshed. The checks below need all three.
  UiSetControlById(ProbeGroup(0), probe_ctl::kAttenSource, kUseCalibrated);
  UpdateControls(0, 44);
  page->OnControlChanged(nullptr);
  EXPECT_TRUE(page->StartAtten().IsEnabled());
  EXPECT_TRUE(Holds(page->StatusLines(), "   Default Atten             10.0:1"));
  // No probe on input 2: nothing to calibrate.
  ASSERT_TRUE(sheet->SelectCalPage(1));
  Pump();
  CProbeChanCalDlg* empty = sheet->FindCalPage(1);
  empty->OnControlChanged(nullptr);
  EXPECT_FALSE(empty->WarmUp().IsVisible());
  EXPECT_FALSE(empty->StartAtten().IsVisible());
  EXPECT_TRUE(Holds(empty->StatusLines(), "Calibration Status"));
  EXPECT_TRUE(Holds(empty->StatusLines(), "   No cal required"));
}

TEST_F(ProbeCalSheet, TheCalibrationPageOfATenToOneProbeIsGolden) {
  bench_->Plug(0, sim::eSimProbe::kTenToOne);
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  UpdateControls(0, 44);
  CProbeCalDlg* sheet = Open();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->ActivePageIndex(), 0);
  // The page is refreshed before its picture is taken, so that the picture shows the probe just
  // detected.
  sheet->FindCalPage(0)->OnControlChanged(nullptr);
  const auto [size, crc] = DialogPicture(*sheet, "probe_cal_page");
  // Size and checksum belong to one exact picture. An intended change to the page's layout, texts
  // or drawing needs both numbers taken again.
  constexpr size_t kGoldenSize = 7845;
  constexpr uLong kGoldenCrc = 284613637u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace probe_cal_dlg_test
}  // namespace dialog_test
