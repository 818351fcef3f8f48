// The probe configuration menu of the "Probe Setup" sheet: its commands act on the input of the
// sheet's page, connect and take off the probe's adapters, switch the head list, user scaling and
// the user-defined probe, and give the items their marks and texts.
#include <gtest/gtest.h>

#include <string>

#include "gui/main_frame.h"
#include "gui/probe_setup_dlg.h"
#include "gui/tests/probe_sheet_test_kit.h"
#include "gui/view_commands.h"
#include "probes/probe_blocks.h"
#include "probes/probe_controls.h"
#include "probes/probe_manager.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace dialog_test {
namespace view_probe_commands_test {

using namespace probe_ctl;

constexpr UINT kUserProbe = 2330, kHeadList = 2328, kUserScaling = 2324;
// Adapter table entries: none, a 10:1 and a 100:1 attenuator, the AC coupler, a 10:1 probe.
constexpr int32_t kNoAdapter = 0, kTenToOneAtten = 2, kHundredToOneAtten = 3, kAcCoupler = 1,
                  kTenToOneProbe = 9;

class ProbeMenuCommands : public probe_sheet_kit::ProbeSheetTest {
 protected:
  // A 10:1 probe on input 0 with the four adapters above, its setup sheet open on input 0.
  void OpenWithAdapters() {
    bench_->Plug(0, sim::eSimProbe::kTenToOne);
    ASSERT_EQ(bench_->manager->DetectAll(), 1);
    const sProbeAccessoryList list{kAdapterCount, adapters_, 0, 0, nullptr, 0, 0};
    bench_->manager->GetProbe(0)->SetAccessories(&list);
    UpdateControls(0, 44);
    ASSERT_NE(OpenSheet<CProbeSetupDlg>(kProbeSetupDialogId), nullptr);
  }
  static int32_t Slot(int32_t slot) { return GetControlRounded(ProbeGroup(0), kFirstAdapterSlot + slot); }
  static bool Checked(UINT id) {
    sCommandState state;
    EXPECT_TRUE(UpdateViewCommand(id, &state)) << id;
    return state.checked;
  }
  static void Run(UINT id) {
    ASSERT_TRUE(RunViewCommand(id)) << id;
    UpdateControls(0, 44);
  }

  static constexpr int32_t kAdapterCount = 5;
  const int32_t adapters_[kAdapterCount] = {kNoAdapter, kTenToOneAtten, kHundredToOneAtten, kAcCoupler,
                                            kTenToOneProbe};
};

TEST_F(ProbeMenuCommands, TheAdapterItemsNameTheProbesAdapters) {
  OpenWithAdapters();
  cFrameNeighbours neighbours;
  const sProbeMenuFacts facts = neighbours.ProbeMenuFacts();
  EXPECT_EQ(facts.adapters, kAdapterCount);
  EXPECT_FALSE(facts.autoZero);
  EXPECT_EQ(facts.connectTexts[0], "Connect 10:1 Atten Adapter");
  EXPECT_EQ(facts.connectTexts[1], "Connect 100:1 Atten Adapter");
  EXPECT_EQ(facts.connectTexts[2], "Connect AC Coupler Adapter");
  EXPECT_EQ(facts.connectTexts[3], "Connect 10:1 Probe");  // a probe extension names itself
  EXPECT_EQ(facts.connectTexts[4], "");                    // no fifth adapter
}

TEST_F(ProbeMenuCommands, ConnectingAnAdapterTakesOffTheOtherOfItsKindAndASecondClickTakesItOff) {
  OpenWithAdapters();
  Run(kConnectAdapterCommands[0]);
  EXPECT_EQ(Slot(0), 1);
  EXPECT_TRUE(Checked(kConnectAdapterCommands[0]));
  // The AC coupler stands beside an attenuator.
  Run(kConnectAdapterCommands[2]);
  EXPECT_EQ(Slot(2), 3);
  EXPECT_EQ(Slot(0), 1);
  // A second attenuator replaces the first.
  Run(kConnectAdapterCommands[1]);
  EXPECT_EQ(Slot(1), 2);
  EXPECT_EQ(Slot(0), 0);
  EXPECT_FALSE(Checked(kConnectAdapterCommands[0]));
  EXPECT_TRUE(Checked(kConnectAdapterCommands[1]));
  // Connected: the command takes it off.
  Run(kConnectAdapterCommands[2]);
  EXPECT_EQ(Slot(2), 0);
  EXPECT_FALSE(Checked(kConnectAdapterCommands[2]));
}

TEST_F(ProbeMenuCommands, TheUserScalingItemSwitchesUserScalingAndShowsIt) {
  OpenWithAdapters();
  const auto scaling = [] { return GetControlRounded(ProbeGroup(0), kExtScaling) != 0; };
  ASSERT_FALSE(scaling());
  EXPECT_FALSE(Checked(kUserScaling));
  Run(kUserScaling);
  EXPECT_TRUE(scaling());
  EXPECT_TRUE(Checked(kUserScaling));
  Run(kUserScaling);
  EXPECT_FALSE(scaling());
}

TEST_F(ProbeMenuCommands, TheUserDefinedProbeItemTogglesTheProbeOfThePagesInput) {
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  CProbeSetupDlg* sheet = OpenSheet<CProbeSetupDlg>(kProbeSetupDialogId);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->SelectSetupPage(1));
  Pump();
  EXPECT_FALSE(Checked(kUserProbe));
  Run(kUserProbe);
  EXPECT_EQ(bench_->manager->GetProbe(1)->GetType(), kProbeUser);
  EXPECT_EQ(bench_->manager->GetProbe(0)->GetType(), kProbeNone);
  EXPECT_TRUE(Checked(kUserProbe));
  Run(kUserProbe);
  EXPECT_EQ(bench_->manager->GetProbe(1)->GetType(), kProbeNone);
}

TEST_F(ProbeMenuCommands, WithoutTheSheetTheCommandsChangeNothing) {
  ASSERT_EQ(bench_->manager->DetectAll(), 1);
  Run(kUserProbe);
  Run(kHeadList);
  EXPECT_EQ(bench_->manager->GetProbe(0)->GetType(), kProbeNone);
  EXPECT_EQ(GetControlRounded(ProbeGroup(0), kHeadInUse), 0);
  EXPECT_FALSE(Checked(kUserProbe));
  cFrameNeighbours neighbours;
  EXPECT_EQ(neighbours.ProbeMenuFacts().adapters, 0);
}

}  // namespace view_probe_commands_test
}  // namespace dialog_test
