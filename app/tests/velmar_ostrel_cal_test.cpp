// The converters' calibration on the started instrument over the simulated Velmar board, whose
// channel 2 Ostrel chip carries seeded slice errors (gain, offset, pipeline weights and sampling
// instants): the peaking and full "Ostrel" steps of that channel run through the board's raw
// records and pass, and the user calibration's channel pass runs the Ostrel steps of its list on
// every channel and passes. The records take minutes under the sanitizers (see app/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "calibration/cal_commands.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "families/velmar/velmar_ostrel_cal_steps.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "settings/cal_controls.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "sim/aux_out.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "app/tests/velmar_cal_operator.h"
#include "testing/sim_device_root.h"

namespace velmar_ostrel_cal_test {

constexpr int32_t kSeededChannel = 1;  // channel 2
// The seeded slices spread a DC level's slice means over about 12 codes; calibrated, they agree
// within a code (their noise and the codes' rounding leave about 0.7).
constexpr double kSeededSpread = 5.0, kCalibratedSpread = 1.0;
constexpr double kLeastBitsGained = 1.0;
// The slices' sampling instants agree within a picosecond (half their range).
constexpr double kSliceTimesSpread = 1e-12;
constexpr int32_t kTimingRecordsAveraged = 4;
constexpr int32_t kSlices = 80;
constexpr double kDcLevel = 0.1;  // volts at the converter's input
constexpr double kTimingFrequency = 456.35e6;

class VelmarOstrelOnTheBoard : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    root.WriteFile("platform.conf", std::string(kSimConf) + "sim.ch2.ostrel_errors = 1\n");
    plat::config::Reload();
    std::string error;
    device = sim::RegisterScopeDevice(error);
    ASSERT_TRUE(device) << error;
  }
  std::string CalLog() {
    CalNeighbours().SaveTextLog("CalLog.txt");
    return root.ReadFile("drives/c/scope/temp/CalLog.txt");
  }
  // The spread (largest less smallest) of the 80 slice means of a DC level.
  static double SliceMeansSpread(int32_t channel) {
    cOstrelIF* i = g_pOstrelMgr ? g_pOstrelMgr->GetInterface(channel) : nullptr;
    if (!i) return -1;
    i->SelectInput(cOstrelIF::kInputDc);
    cOstrelAcqRec rec(1, 0, 0, 1, kSlices);
    if (i->AcquireSliceSweep(rec, kDcLevel, 0.0, 0) != 0) return -1;
    double lo = 1e9, hi = -1e9;
    for (int32_t s = 0; s < kSlices; ++s) {
      lo = std::min(lo, rec.Pair(0, s)->meanCode);
      hi = std::max(hi, rec.Pair(0, s)->meanCode);
    }
    return hi - lo;
  }
  // The family's calibration manager of the channel's chip.
  static Velmar::cVelmarOstrelCalMgr* CalMgr(int32_t channel) {
    return g_pOstrelMgr ? static_cast<Velmar::cVelmarOstrelCalMgr*>(
                              g_pOstrelMgr->GetCalMgrForChannel(channel))
                        : nullptr;
  }
  // The chip's interface with the timing signal at its input.
  static cOstrelIF* TimingInput(int32_t channel) {
    cOstrelIF* i = g_pOstrelMgr ? g_pOstrelMgr->GetInterface(channel) : nullptr;
    if (i) i->SelectInput(cOstrelIF::kInputTiming);
    return i;
  }
  // Half the range of the slices' sampling instants, as the timing step measures them, averaged
  // over several records: one record's instants carry a few tenths of a picosecond of noise each,
  // and the half range of 80 of them alone comes near the limit.
  static double SliceTimesSpread(int32_t channel) {
    Velmar::cVelmarOstrelCalMgr* mgr = CalMgr(channel);
    cOstrelIF* i = TimingInput(channel);
    if (!mgr || !i) return -1;
    mgr->LoadBlockFromArea();
    sOstrelStepSetup setup;
    setup.block = &mgr->Block();
    setup.chip = channel;
    cOstrelTimingCalStep step(setup);
    step.Prepare();
    const int32_t measurements = g_OstrelTimingSettings.measurements;
    g_OstrelTimingSettings.measurements = kTimingRecordsAveraged;
    const int32_t r = step.MeasureSliceTimes(nullptr);
    g_OstrelTimingSettings.measurements = measurements;
    if (r != 0) return -1;
    const double* times = step.GetSliceTimes();
    const auto [lo, hi] = std::minmax_element(times, times + kSlices);
    return (*hi - *lo) / 2.0;
  }
  // The effective bits of the timing signal's record.
  static double EffectiveBits(int32_t channel) {
    Velmar::cVelmarOstrelCalMgr* mgr = CalMgr(channel);
    if (!mgr || !TimingInput(channel)) return -1;
    float enob = 0, noise = 0;
    if (!mgr->MeasureAt(kTimingFrequency, &enob, &noise)) return -1;
    return enob;
  }
};

// The list's order on the seeded chip: the peaking step balances the two peaking DACs (which the
// full step's timing fit needs: with one half of the slices showing no 11th harmonic, its phases
// are noise), then the full step passes; the slices' means of a DC level agree and the timing
// signal's effective bits rise; the slices sample at their nominal instants.
TEST_F(VelmarOstrelOnTheBoard, ThePeakingAndFullStepsPassOnASeededConverter) {
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(StopFromThePanel());
  device->VelmarRegisters().auxOut->Connect(1u << kSeededChannel);

  const double spreadBefore = SliceMeansSpread(kSeededChannel);
  const double bitsBefore = EffectiveBits(kSeededChannel);
  EXPECT_GT(spreadBefore, kSeededSpread);
  EXPECT_EQ(Velmar::OstrelPeakingCal().Run(kSeededChannel), kCalPassed) << CalLog();
  EXPECT_EQ(Velmar::OstrelCal().Run(kSeededChannel), kCalPassed) << CalLog();
  EXPECT_LT(SliceMeansSpread(kSeededChannel), kCalibratedSpread);
  const double times = SliceTimesSpread(kSeededChannel);
  EXPECT_GE(times, 0);
  EXPECT_LT(times, kSliceTimesSpread);
  EXPECT_GE(EffectiveBits(kSeededChannel), bitsBefore + kLeastBitsGained);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// The calibrate control's run with the channel list up to the Ostrel steps and the end of each
// channel (the steps after them are passed over here): every channel passes its Ostrel entries.
TEST_F(VelmarOstrelOnTheBoard, TheChannelPassRunsItsOstrelStepsOnEveryChannel) {
  ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
    vantor::testing::DoAsCalibrationPromptAsks(*device, r.text);
    return IDOK;
  });
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  const std::vector<std::string> ostrel = {"Ostr. Vert", "Peaking", "Ostrel"};
  const std::vector<std::string> before = {"Init Slot Cal", "Connect Signal",
                                           "Calibrator (Ref Slot)", "Test Signal", "End Slot Cal"};
  std::vector<std::string> listed;
  for (const sCalListEntry& e : mgr->ChannelList()) {
    const std::string name = e.step->GetName();
    if (std::find(ostrel.begin(), ostrel.end(), name) != ostrel.end()) {
      listed.push_back(name);
      continue;
    }
    if (std::find(before.begin(), before.end(), name) == before.end())
      mgr->SetChannelStepSkipped(e.step, true);
  }
  EXPECT_EQ(listed, ostrel) << "the simulated board lists all three";
  SetControlValueById(kGroupCalibration, kCalMemProtect, 0);
  PressControlById(kGroupCalibration, kCalCalibrate);
  EXPECT_EQ(LastCalibrationResult(), kCalPassed) << LastCalibrationMessage() << CalLog();
  for (const sCalListEntry& e : mgr->ChannelList()) {
    if (std::find(ostrel.begin(), ostrel.end(), std::string(e.step->GetName())) == ostrel.end())
      continue;
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_EQ(e.step->GetChannelStatus(c), kCalPassed) << e.step->GetName() << " channel " << c + 1;
  }
  ui::SetMessageBoxResponder(nullptr);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace velmar_ostrel_cal_test
