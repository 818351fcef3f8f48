// The "Probe Setup" sheet: what a page shows and hides for the probe of its input, the fields
// that follow their units, the head buttons, the head dialog and the golden picture of a page.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "gui/probe_setup_dlg.h"
#include "gui/scope_wnd.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/probe_sheet_test_kit.h"
#include "platform/ui/window.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_manager.h"
#include "probes/tests/probe_bench.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace probe_setup_dlg_test {

using namespace probe_ctl;

using probe_sheet_kit::kFourChannelModel;
using probe_sheet_kit::kTwoChannelWithExtTrigger;

TEST(ProbePathPictures, ByInputKindAndTheExternalTriggerChannel) {
  struct Case {
    int32_t model, input;
    bool differential;
    sProbePathPictures pictures;
  };
  // Input 3 gets different pictures on the two models, because on the second one it is the
  // external trigger. There the differential kind changes the path pictures while the header stays
  // 2401.
  const Case cases[] = {
      {kFourChannelModel, 0, true, {{2335, 2361, 2361}, 2347}},
      {kFourChannelModel, 1, false, {{2376, 2381, 2381}, 2349}},
      {kFourChannelModel, 3, false, {{2314, 2383, 2383}, 2375}},
      {kTwoChannelWithExtTrigger, 3, false, {{2402, 2399, 2399}, 2401}},
      {kTwoChannelWithExtTrigger, 3, true, {{2400, 2403, 2403}, 2401}},
  };
  for (const Case& c : cases) {
    g_InstrumentInfo.SetForcedModelId(c.model);
    g_InstrumentInfo.SelectModel();
    const sProbePathPictures p = ProbePathPictures(c.input, c.differential);
    EXPECT_EQ(p.path, c.pictures.path) << c.model << " " << c.input;
    EXPECT_EQ(p.header, c.pictures.header) << c.model << " " << c.input;
  }
  // The forced model would otherwise stay in force for the tests that follow.
  g_InstrumentInfo.SetForcedModelId(0);
  g_InstrumentInfo.SelectModel();
}

class ProbeSetupSheet : public probe_sheet_kit::ProbeSheetTest {
 protected:
  CProbeSetupDlg* Open() { return OpenSheet<CProbeSetupDlg>(kProbeSetupDialogId); }
  // The open sheet's page of input 0, updated as a whole.
  CProbeChanSetupDlg* PageZero() {
    CProbeSetupDlg* sheet = Open();
    // Null tells the caller that the sheet did not open, so each test asserts on the page before
    // it uses it.
    if (!sheet) return nullptr;
    CProbeChanSetupDlg* page = sheet->FindChannelPage(0);
    page->OnControlChanged(nullptr);
    return page;
  }
  // A change made on the screen, as the dialog manager brings it to the page.
  static void Change(CProbeChanSetupDlg* page, int32_t id, int32_t value) {
    // The order matters: the value is set and the controls are updated before the page hears of
    // the changed record, so the page does not act on the old value.
    UiSetControlById(ProbeGroup(0), id, value);
    UpdateControls(0, 44);
    page->OnControlRecordChanged(ProbeControl(0, id));
  }
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // A 1:1 probe on input 0 with two heads (single-ended and differential browsers) and
  // `entries` head entries, heads in use.
  void HeadProbe(int32_t entries) {
    bench_->Plug(0, sim::eSimProbe::kOneToOne);
    ASSERT_EQ(bench_->manager->DetectAll(), 1);
    cProbe* p = bench_->manager->GetProbe(0);
    // The list below hands over both heads, with the single-ended one first. The head entries name
    // them by that position, 0 or 1.
    refs_[0] = {1, {{1e9f, 1e-12f, 1e5f}, {1e9f, 1e-12f, 1e5f}}};
    refs_[1] = {4, {{2e9f, 2e-12f, 5e4f}, {3e9f, 2e-12f, 5e4f}}};
    const sProbeAccessoryList list{0, nullptr, 0, 2, refs_, 0, 0};
    p->SetAccessories(&list);
    sProbeSettings& r = ProbeCurrentRecord(0);
    // The test writes the probe's record directly, which tells no page about it. A page that is
    // already open needs OnControlChanged afterwards.
    r.headInUse = 1;
    for (int32_t i = 0; i < kProbeHeadEntries; ++i) {
      // The entries in use take the two heads in turn, and -1 marks a free entry: two entries give
      // the types 0 and 1, then -1 for the rest. The free ones get a label too, so only the type
      // tells them apart.
      r.heads[i].type = i < entries ? i % 2 : -1;
      std::snprintf(r.heads[i].label, sizeof r.heads[i].label, "H%d", i);
    }
    r.selectedHead = 0;
  }

  // The accessory list passed to SetAccessories points at this array. As a member it lasts as long
  // as the test, where a local of HeadProbe would be gone on return.
  sProbeHeadRef refs_[2];
};

TEST_F(ProbeSetupSheet, AUserDefinedProbeShowsItsAttenuationRowBoundToItsUnits) {
  // The result is 1 here although nothing is plugged in, so it reports that the detection went
  // well and is not a count of probes.
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  // Input 0 has no probe, so the toggle is what puts the user-defined one there. The controls are
  // updated after it, before the page is opened.
  bench_->manager->ToggleUserProbe(0);
  UpdateControls(0, 44);
  CProbeChanSetupDlg* page = PageZero();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->HeaderLines(), std::vector<std::string>{"User Defined Probe"});
  EXPECT_TRUE(page->AttenTitle().IsVisible());
  EXPECT_EQ(page->AttenField().GetControlRecord(), ProbeControl(0, kAttenRatio));
  for (int32_t g = 0; g < kMaxProbeCtrlGrps; ++g) EXPECT_FALSE(page->SettingsGroup(g).IsVisible()) << g;
  // The header frame holds the header, the probe system text and the attenuation row.
  const auto height = [](size_t lines) {
    // Each block of lines is rounded up by itself, so the sum below can exceed the rounded total.
    // If a line were 12.5 high, two blocks of one line would take 13 + 13 = 26, not 25.
    return static_cast<int32_t>(std::ceil(CProbeChanSetupDlg::kLineHeight * static_cast<double>(lines)));
  };
  EXPECT_EQ(page->HeaderFrameHeight(), height(page->HeaderLines().size()) +
                                           height(page->SystemLines().size()) +
                                           CProbeChanSetupDlg::kAttenRowHeight +
                                           CProbeChanSetupDlg::kFrameMargin);
  // The same field stays on the page and only the record behind it changes, from the ratio to the
  // decibel value. The system text follows: 0.0 dB is a ratio of 1:1.
  Change(page, kAttenUnits, kUnitsDecibel);
  EXPECT_EQ(page->AttenField().GetControlRecord(), ProbeControl(0, kAttenDb));
  EXPECT_TRUE(Holds(page->SystemLines(), "&C0&Attenuation: 0.0 dB"));
}

TEST_F(ProbeSetupSheet, ExternalScalingShowsItsBlockAndTheGainFollowsItsUnits) {
  bench_->Plug(0, sim::eSimProbe::kTenToOne);
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  UpdateControls(0, 44);
  CProbeChanSetupDlg* page = PageZero();
  ASSERT_NE(page, nullptr);
  // External scaling starts out off, so its block must be hidden before the first change.
  // Otherwise the checks after it would prove nothing.
  EXPECT_FALSE(page->GainField().IsVisible());
  EXPECT_FALSE(page->AttenTitle().IsVisible());
  Change(page, kExtScaling, 1);
  EXPECT_TRUE(page->GainField().IsVisible());
  EXPECT_TRUE(page->ScalingTitle().IsVisible());
  EXPECT_EQ(page->GainField().GetControlRecord(), ProbeControl(0, kExtRatio));
  // The external units swap the record behind the gain field, just as the attenuation units do for
  // a user-defined probe.
  Change(page, kExtAttenUnits, kUnitsDecibel);
  EXPECT_EQ(page->GainField().GetControlRecord(), ProbeControl(0, kExtDb));
  Change(page, kExtScaling, 0);
  EXPECT_FALSE(page->GainField().IsVisible());
}

TEST_F(ProbeSetupSheet, TheHeadButtonsFollowTheNumberOfHeads) {
  struct Case {
    int32_t entries;
    bool addEnabled, deleteEnabled;
  };
  // The last head left cannot be deleted and a full table takes no more, so one entry greys Delete
  // and kProbeHeadEntries greys Add. Delete All follows the same rule as Delete.
  const Case cases[] = {{1, true, false}, {2, true, true}, {kProbeHeadEntries, false, true}};
  CProbeChanSetupDlg* page = nullptr;
  for (const Case& c : cases) {
    HeadProbe(c.entries);
    // The sheet is opened once, after the first probe is in place. The later rows change the probe
    // under the open page, which also tests that the buttons are brought up to date.
    if (!page) page = PageZero();
    ASSERT_NE(page, nullptr);
    page->OnControlChanged(nullptr);
    EXPECT_TRUE(page->HeadEntries().IsVisible()) << c.entries;
    EXPECT_FALSE(page->AttachedHead().IsVisible()) << c.entries;
    EXPECT_EQ(page->AddHead().IsEnabled(), c.addEnabled) << c.entries;
    EXPECT_EQ(page->DeleteHead().IsEnabled(), c.deleteEnabled) << c.entries;
    EXPECT_EQ(page->DeleteAll().IsEnabled(), c.deleteEnabled) << c.entries;
    EXPECT_EQ(page->HeadBlockHeight(), CProbeChanSetupDlg::kHeadBlockInUse) << c.entries;
    // HeadProbe selects entry 0 each time, so the label H0 and the single-ended head appear
    // whatever the number of entries.
    EXPECT_EQ(page->ModelLines(), (std::vector<std::string>{"&BH0", "&BModel:  SE Browser", "&BSE Brwsr"}));
  }
  // Without heads in use the attached head's combo takes the entries' place.
  ProbeCurrentRecord(0).headInUse = 0;
  page->OnControlChanged(nullptr);
  EXPECT_FALSE(page->HeadEntries().IsVisible());
  EXPECT_FALSE(page->AddHead().IsVisible());
  EXPECT_TRUE(page->AttachedHead().IsVisible());
  EXPECT_EQ(page->HeadBlockHeight(), CProbeChanSetupDlg::kHeadBlockPlain);
}

TEST_F(ProbeSetupSheet, ASmartProbesSettingsGroupsReplaceTheInternalGroups) {
  bench_->Plug(0, sim::eSimProbe::kSmart);
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  UpdateControls(0, 44);
  CProbeChanSetupDlg* page = PageZero();
  ASSERT_NE(page, nullptr);
  cProbe* p = bench_->manager->GetProbe(0);
  // Without this, a probe with no groups would pass the loop below with each group merely hidden.
  ASSERT_GT(p->GetCtrlGrpCount(), 0);
  // Runs over every slot the page has, not just the probe's groups, so that the slots without a
  // group are checked to be hidden.
  for (int32_t g = 0; g < kMaxProbeCtrlGrps; ++g) {
    const cProbeCtrlGrp* grp = p->GetCtrlGrp(g);
    EXPECT_EQ(page->SettingsGroup(g).IsVisible(), grp != nullptr) << g;
    if (!grp) continue;
    char title[64] = {};
    // Reads the title from the window itself, so it compares what is on the screen with the name
    // the probe gives.
    ui::GetWindowText(page->SettingsGroupTitle(g).Hwnd(), title, sizeof title);
    EXPECT_STREQ(title, grp->GetName()) << g;
  }
  EXPECT_FALSE(page->AttenTitle().IsVisible());
  EXPECT_EQ(page->PageTitle(), p->GetModelName());
  EXPECT_TRUE(Holds(page->SystemLines(), "&C0&           &B&UProbe System"));
}

TEST_F(ProbeSetupSheet, TheProbeDialogInterfaceRefreshesTheOpenPage) {
  // The page is opened while input 0 is still empty, so it first shows that no probe was detected
  // and has something to change.
  CProbeChanSetupDlg* page = PageZero();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->HeaderLines(), std::vector<std::string>{"&BNo Probe Detected&E"});
  bench_->Plug(0, sim::eSimProbe::kTenToOne);
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  // The test makes no OnControlChanged call after plugging in the probe. The refresh is asked for
  // through the interface, by input number.
  cProbeDlgV01IF().RefreshSetupPage(0);
  EXPECT_NE(page->HeaderLines(), std::vector<std::string>{"&BNo Probe Detected&E"});
}

TEST_F(ProbeSetupSheet, TheHeadDialogEditsTheLabelAndTypeOfTheActivePagesInput) {
  HeadProbe(2);
  CProbeSetupDlg* sheet = Open();
  ASSERT_NE(sheet, nullptr);
  // The probe sits on input 0 but the page of input 1 is chosen, so a dialog that simply used the
  // first input or the one with the probe would fail the checks below.
  ASSERT_TRUE(sheet->SelectSetupPage(1));
  Pump();
  g_pDlgMgr->OpenDialog(kProbeHeadDialogId, kProbeSetupDialogId, cDlgMgr::kModeless, -1, 0);
  Pump();
  // The cast gives null both when no such dialog is open and when the open one is of another
  // class, so the assert covers both.
  auto* head = dynamic_cast<CProbeHeadAddEditDlg*>(g_pDlgMgr->GetOpenDialog(kProbeHeadDialogId));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Input(), 1);
  EXPECT_EQ(head->Label().GetControlRecord(), ProbeControl(1, kHeadLabel));
  EXPECT_EQ(head->Type().GetControlRecord(), ProbeControl(1, kEditHeadType));
}

// The rows stand in a layout tree built from the shown rows alone: each shown settings group one
// row below the one before it, and the attached head's combo where the head entries' stood.
TEST_F(ProbeSetupSheet, ShownRowsFollowEachOtherAndHiddenRowsCloseUp) {
  bench_->Plug(0, sim::eSimProbe::kSmart);
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  UpdateControls(0, 44);
  CProbeChanSetupDlg* page = PageZero();
  ASSERT_NE(page, nullptr);
  int32_t shown = 0, previousTop = 0;
  for (int32_t g = 0; g < kMaxProbeCtrlGrps; ++g) {
    // Skipping hidden groups without touching previousTop makes the next shown group measure its
    // distance from the last shown one. A gap left by a hidden row then fails the check.
    if (!page->SettingsGroup(g).IsVisible()) continue;
    const int32_t top = page->SettingsGroupTitle(g).GetRect().top;
    // The count is tested before it goes up, so the first shown group, which has none above it, is
    // not compared.
    if (shown++) EXPECT_EQ(top - previousTop, CProbeChanSetupDlg::kGroupRowHeight) << g;
    EXPECT_GT(page->SettingsGroup(g).GetRect().top, top) << g;
    previousTop = top;
  }
  // Makes sure that the loop compared real rows and did not pass because each group was hidden.
  EXPECT_GT(shown, 0);

  // Swaps the smart probe for one with heads while the page stays open, so the layout has to be
  // built anew from different rows.
  HeadProbe(2);
  page->OnControlChanged(nullptr);
  ASSERT_TRUE(page->HeadEntries().IsVisible());
  // The place is copied while the entries are still shown. Once heads are out of use they are
  // hidden, and the attached head's combo is measured against this copy.
  const RECT entries = page->HeadEntries().GetRect();
  EXPECT_GT(page->AddHead().GetRect().top, entries.top);
  ProbeCurrentRecord(0).headInUse = 0;
  page->OnControlChanged(nullptr);
  ASSERT_TRUE(page->AttachedHead().IsVisible());
  EXPECT_EQ(page->AttachedHead().GetRect().top, entries.top);
  EXPECT_EQ(page->AttachedHead().GetRect().left, entries.left);
}

TEST_F(ProbeSetupSheet, TheSetupPageOfATenToOneProbeIsGolden) {
  bench_->Plug(0, sim::eSimProbe::kTenToOne);
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  UpdateControls(0, 44);
  CProbeSetupDlg* sheet = Open();
  ASSERT_NE(sheet, nullptr);
  // The golden numbers belong to the page of input 0, so it has to be the active one when the
  // picture is taken.
  ASSERT_EQ(sheet->ActivePageIndex(), 0);
  sheet->FindChannelPage(0)->OnControlChanged(nullptr);
  const auto [size, crc] = DialogPicture(*sheet, "probe_setup_page");
  // The probe's texts, the shown rows and their places all go into this picture. A deliberate
  // change to one of them calls for a new size and checksum together.
  constexpr size_t kGoldenSize = 5030;
  constexpr uLong kGoldenCrc = 1812684286u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace probe_setup_dlg_test
}  // namespace dialog_test
