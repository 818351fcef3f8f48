// A probe calibration through the whole instrument on the simulated Velmar board: the probe's tip
// on the calibrator's output, the attenuation/offset calibration pressed, its questions on the
// instrument's question box and the instrument out of the calibration state afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_status.h"
#include "app/app.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "platform/ui/controls.h"
#include "settings/marker_modes.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "probes/probe.h"
#include "probes/probe_controls.h"
#include "probes/probe_hw_if.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "remote/gui_execute.h"
#include "settings/acquisition_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/channel_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "sim/acquisition_board.h"
#include "sim/aux_out.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/velmar_board_regs.h"
#include "testing/sim_device_root.h"

namespace probe_calibration_test {

class ProbeCalibrationOnTheBoard : public vantor::testing::SimDeviceRootTest {
 protected:
  static constexpr double kSeededAttenuation = 10.3, kGainTolerance = 0.05;
  // A DC level at the probe's tip and how near a calibrated probe reads it: 0.5 %.
  static constexpr double kTipLevel = 1.0, kLevelShare = 0.005;
  sim::cVelmarBoardRegs& Board() { return *device->VelmarRegisters().board; }
  // A 10:1 probe on input 1 whose true attenuation is 10.3:1, its tip on Aux Out.
  void PlugSeededProbe() {
    Board().Probes().Plug(0, {sim::eSimProbe::kTenToOne, 0});
    sim::sSignal seeded = device->Signals().Signal(0);
    seeded.probe = kSeededAttenuation;
    device->Signals().SetSignal(0, seeded);
    device->VelmarRegisters().auxOut->Connect(0x1);
  }
  // What channel 1 reads at 500 mV/div of a DC level of `volts` at the probe's tip (Aux Out off
  // the cable while it reads; the tip goes back on it afterwards).
  double ReadTipLevel(double volts) {
    device->VelmarRegisters().auxOut->Connect(0);
    const sim::sSignal kept = device->Signals().Signal(0);
    sim::sSignal dc;
    dc.offset = volts;
    dc.probe = kept.probe;
    device->Signals().SetSignal(0, dc);
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(":CHAN1:SCAL 0.5;:CHAN1:OFFS 0", reply);
    ui::testkit::PumpUntilIdle();
    std::memset(reply, 0, sizeof reply);
    ExecuteInternalCommand(":MEAS:VAV? DISP,CHAN1", reply);
    ui::testkit::PumpUntilIdle();
    device->Signals().SetSignal(0, kept);
    device->VelmarRegisters().auxOut->Connect(0x1);
    return std::atof(reply);
  }
};

TEST_F(ProbeCalibrationOnTheBoard, ACalibrationAsksAndEndsWithItsResult) {
  ui::testkit::BoxScript boxes;
  Board().Probes().Plug(0, {sim::eSimProbe::kTenToOne, 0});
  device->VelmarRegisters().auxOut->Connect(0x1);
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_ProbeManager, nullptr);
  ASSERT_EQ(g_ProbeManager->GetProbe(0)->GetType(), 6);
  EXPECT_TRUE(CanCalibrateAtten(0));

  PressControlById(ProbeGroup(0), probe_ctl::kCalibrateAtten);
  UpdateControls(0, 44);
  // The run asks for the connection on the instrument's question box and ends with its result
  // message; the instrument leaves the calibration state whatever the result.
  const std::vector<ui::MessageBoxRequest> shown = boxes.Shown();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front().caption, "Calibration");
  EXPECT_EQ(shown.front().text.rfind("Please connect Channel 1 probe tip", 0), 0u);
  EXPECT_EQ(shown.back().caption, "Probe Calibration Done");
  EXPECT_FALSE(g_ProbeCalRunning);
  EXPECT_EQ(ProbeCalNesting(), 0);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// Every run gives the user's instrument back however it ends: the setup saved in slot 11 before
// the run is recalled (the user's averaging, which the attenuation run's measurements switch off,
// comes back) and the board's keys, off while the run asks and measures, are on again. The last
// run pulls the probe at the prompt.
TEST_F(ProbeCalibrationOnTheBoard, EveryRunEndsWithTheUsersSetupAndTheKeysBack) {
  constexpr int32_t kUsersAverages = 4;
  PlugSeededProbe();
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  const auto keysOn = [&] { return device->AcquisitionBoard().KeyInterrupt(); };
  ASSERT_TRUE(keysOn());
  struct Case {
    const char* what;
    int32_t control;
    int answer;  // to the prompt to connect the probe
    bool pull;   // the probe is pulled at that prompt
    const char* result;
  };
  const Case cases[] = {
      {"attenuation passed", probe_ctl::kCalibrateAtten, IDOK, false,
       "Probe calibration successful."},
      {"attenuation cancelled", probe_ctl::kCalibrateAtten, IDCANCEL, false,
       "Probe calibration canceled."},
      {"skew cancelled", probe_ctl::kCalibrateSkew, IDCANCEL, false, "Probe calibration canceled."},
      {"attenuation failed", probe_ctl::kCalibrateAtten, IDOK, true, "Probe calibration failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetControlIntById(kGroupAcquisition, kAcqAverageCount, kUsersAverages);
    SetControlIntById(kGroupAcquisition, kAcqAveraging, 1);
    UpdateControls(0, 44);
    std::vector<std::string> shown;
    int keysAtPrompt = -1;
    const ui::MessageBoxResponder previous =
        ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
          shown.push_back(r.text);
          if (r.text.rfind("Please connect Channel 1 probe", 0) != 0) return IDOK;
          keysAtPrompt = keysOn() ? 1 : 0;
          if (c.pull) {
            Board().Probes().Plug(0, {sim::eSimProbe::kNone, 0});
            device->VelmarRegisters().auxOut->Connect(0);
          }
          return c.answer;
        });
    PressControlById(ProbeGroup(0), c.control);
    UpdateControls(0, 44);
    ui::SetMessageBoxResponder(previous);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().rfind(c.result, 0), 0u) << shown.back();
    EXPECT_EQ(keysAtPrompt, 0);
    EXPECT_TRUE(keysOn());
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqAveraging), 1);
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqAverageCount), kUsersAverages);
    EXPECT_FALSE(g_ProbeCalRunning);
  }
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// A 10:1 probe whose true attenuation is 10.3:1, its tip on Aux Out: the attenuation/offset
// calibration passes, the calibrated gain is the probe's own, a 1 V level at the tip that read
// 3 % low reads within 0.5 %, and a restart of the instrument finds the gain again in the probe's
// files.
TEST_F(ProbeCalibrationOnTheBoard, ATenToOneProbeSeededAtTenPointThreeCalibratesToItsTrueGain) {
  ui::testkit::BoxScript boxes;
  PlugSeededProbe();
  {
    auto app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    UiSetControlById(ProbeGroup(0), probe_ctl::kAttenSource, kUseCalibrated);
    UpdateControls(0, 44);
    // Taken at its nominal 10:1 the probe reads a level 3 % low.
    EXPECT_NEAR(ReadTipLevel(kTipLevel), kTipLevel * 10.0 / kSeededAttenuation,
                kLevelShare * kTipLevel);
    PressControlById(ProbeGroup(0), probe_ctl::kCalibrateAtten);
    UpdateControls(0, 44);
    const std::vector<ui::MessageBoxRequest> shown = boxes.Shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back().text, "Probe calibration successful.");
    const sProbeSettings& r = ProbeCurrentRecord(0);
    EXPECT_EQ(r.attenStatus, kCalStatusDone);
    EXPECT_EQ(r.attenInUse, kUseCalibrated);
    EXPECT_NEAR(GetProbeGain(0), kSeededAttenuation, kGainTolerance);
    EXPECT_NEAR(ReadTipLevel(kTipLevel), kTipLevel, kLevelShare * kTipLevel);
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
  }
  auto again = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(again->InitInstance());
  const sProbeSettings& r = ProbeCurrentRecord(0);
  EXPECT_EQ(r.attenStatus, kCalStatusDone);
  EXPECT_EQ(r.attenInUse, kUseCalibrated);
  EXPECT_NEAR(GetProbeGain(0), kSeededAttenuation, kGainTolerance);
  ASSERT_TRUE(ui::PostMessage(again->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(again->Run(), 0);
}

// The probe is pulled from its input once the tip is connected: the run fails, says so, and the
// user's channel setup comes back.
TEST_F(ProbeCalibrationOnTheBoard, AProbePulledDuringTheRunFailsItAndGivesTheSetupBack) {
  std::vector<ui::MessageBoxRequest> shown;
  PlugSeededProbe();
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  const double scale = GetControlDouble(ChannelGroup(0), kChScale);
  const ui::MessageBoxResponder previous =
      ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        shown.push_back(r);
        if (r.text.rfind("Please connect Channel 1 probe tip", 0) == 0) {
          Board().Probes().Plug(0, {sim::eSimProbe::kNone, 0});
          device->VelmarRegisters().auxOut->Connect(0);
        }
        return IDOK;
      });
  PressControlById(ProbeGroup(0), probe_ctl::kCalibrateAtten);
  UpdateControls(0, 44);
  ui::SetMessageBoxResponder(previous);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back().text.rfind("Probe calibration failed.", 0), 0u) << shown.back().text;
  EXPECT_FALSE(g_ProbeCalRunning);
  EXPECT_EQ(ProbeCalNesting(), 0);
  EXPECT_DOUBLE_EQ(GetControlDouble(ChannelGroup(0), kChScale), scale);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// A 10:1 probe whose propagation time is 480 ps, its tip on Aux Out: the skew calibration runs
// its three passes on the calibrator's pulses, triggered by the calibrator itself, and stores the
// probe's delay within 5 ps; the instrument is out of the calibration state afterwards. Each pass
// measures what the skew so far leaves (before, the skew reached only the record shown, not the
// next ones: the second pass measured the whole delay again and the sum counted it twice). The
// fine pass averages 16 records here, not 128 (see SetSkewCalAverages). A restart finds the skew
// in the probe's files.
TEST_F(ProbeCalibrationOnTheBoard, TheSkewCalibrationStoresTheProbesDelay) {
  constexpr double kSeededDelay = 480e-12, kSkewTolerance = 5e-12;
  constexpr int32_t kTestAverages = 16;
  ui::testkit::BoxScript boxes;
  cProbeSkewHwIF::SetSkewCalAverages(kTestAverages, kTestAverages);
  PlugSeededProbe();
  sim::sSignal seeded = device->Signals().Signal(0);
  seeded.probeDelay = kSeededDelay;
  device->Signals().SetSignal(0, seeded);
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(CanCalibrateSkew(0));
  PressControlById(ProbeGroup(0), probe_ctl::kCalibrateSkew);
  UpdateControls(0, 44);
  const std::vector<ui::MessageBoxRequest> shown = boxes.Shown();
  ASSERT_GE(shown.size(), 1u);
  EXPECT_EQ(shown.back().text, "Probe calibration successful.");
  const sProbeSettings& r = ProbeCurrentRecord(0);
  EXPECT_EQ(r.skewStatus, kCalStatusDone);
  EXPECT_NEAR(r.calSkew, kSeededDelay, kSkewTolerance);
  EXPECT_FALSE(g_ProbeCalRunning);
  cProbeSkewHwIF::SetSkewCalAverages(0, 0);
  const float stored = r.calSkew;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  // The probe's files keep the skew for the next start.
  auto again = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(again->InitInstance());
  const sProbeSettings& restarted = ProbeCurrentRecord(0);
  EXPECT_EQ(restarted.skewStatus, kCalStatusDone);
  EXPECT_EQ(restarted.calSkew, stored);
  ASSERT_TRUE(ui::PostMessage(again->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(again->Run(), 0);
}

// After a run the calibration's control bit of the acquisition status is clear, whatever the run's
// raw acquisitions left, and the bottom bar shows its active tab again (its row selects it even
// where something else was selected meanwhile).
TEST_F(ProbeCalibrationOnTheBoard, ARunClearsItsStatusBitAndSelectsTheBottomBarsTabAgain) {
  ui::testkit::BoxScript boxes;
  PlugSeededProbe();
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  UiSetControlById(kGroupMarkers, kMarkerModeId, kMarkersManual);
  ui::testkit::PumpUntilIdle();
  auto* bar = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  ASSERT_NE(bar, nullptr);
  ASSERT_GE(bar->TabCount(), 2);
  const HWND row = bar->BottomTabs().Hwnd();
  ASSERT_TRUE(row);
  const auto selected = [&] { return static_cast<int32_t>(ui::SendMessage(row, TCM_GETCURSEL, 0, 0)); };
  const int32_t active = selected();
  ASSERT_GE(active, 0);
  const int32_t other = active == 0 ? 1 : 0;
  ui::SendMessage(row, TCM_SETCURSEL, static_cast<WPARAM>(other), 0);
  ASSERT_NE(g_pAcqStatus, nullptr);
  g_pAcqStatus->SetControlBit20(1);
  ASSERT_NE(g_pAcqStatus->ReadStatus() & cHSAcqStatus::kControlBit20, 0u);

  PressControlById(ProbeGroup(0), probe_ctl::kCalibrateAtten);
  UpdateControls(0, 44);
  ui::testkit::PumpUntilIdle();

  EXPECT_EQ(g_pAcqStatus->ReadStatus() & cHSAcqStatus::kControlBit20, 0u);
  EXPECT_EQ(selected(), active);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace probe_calibration_test
