// The time scale's calibration on the started instrument over the simulated Velmar board, whose
// 10 MHz reference runs off by a seeded error: the step finds the reference DAC code that puts
// the sample clock right against an accurate 10 MHz source on the first input. The "Time Scale
// Calibration" dialog and the prompts are answered by a script as an operator would.
#include "families/velmar/velmar_clock_cal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/artefact_png.h"
#include "app/tests/velmar_cal_operator.h"
#include "calibration/cal_commands.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_neighbours.h"
#include "gui/velmar_cal_msg_dlg.h"
#include "platform/ui/compositor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "remote/gui_execute.h"
#include "sim/ad5532_ports.h"
#include "sim/aux_out.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/signal_source.h"
#include "sim/velmar_board_regs.h"
#include "testing/sim_device_root.h"

namespace velmar_clock_cal_app_test {

using Velmar::cTimeBaseClockCal;
using SampleSource = sim::cSignalSampleSource;

// The code that puts a clock seeded `ppm` fast right, and how near the search comes: the beat
// of 0.1 Hz a code reads nothing below a cycle in the 2 s window, a few codes about the right one.
int32_t RightCode(double ppm) {
  return SampleSource::kNominalRefClockCode +
         static_cast<int32_t>(std::lround(-ppm / SampleSource::kRefClockPpmPerCode));
}
constexpr int32_t kCodesNear = 8;
// Short records here: 20000 raw points for the centring, the beat at 20 kSa/s (40000 points over
// its 2 s; 10 MSa/s would take 16.4 M).
constexpr int32_t kCentringPoints = 20000;
constexpr double kBeatRate = 2e4;

int32_t Count(const std::string& text, const std::string& what) {
  int32_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class VelmarClockCal : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    SimDeviceRootTest::SetUp();
    ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      std::lock_guard<std::mutex> hold(lock);
      boxes.push_back(r.text);
      if (!cancelled.empty() && r.text.find(cancelled) != std::string::npos) return IDCANCEL;
      vantor::testing::DoAsCalibrationPromptAsks(*device, r.text);
      return IDOK;
    });
    ui::SetDialogResponder([this](HWND dialog) {
      std::lock_guard<std::mutex> hold(lock);
      shown.push_back(ui::GetDlgItemTextString(dialog, CVelmarCalMsg::kExistingError));
      shown.push_back(ui::GetDlgItemTextString(dialog, CVelmarCalMsg::kDefaultError));
      for (int32_t item : {CVelmarCalMsg::kCalibrateText, CVelmarCalMsg::kExistingText,
                           CVelmarCalMsg::kDefaultText})
        paths.push_back(ui::GetDlgItemTextString(dialog, item));
      if (!shot.empty()) TakeScreen(shot);
      shot.clear();
      ui::EndDialog(dialog, choice);
    });
  }
  void TearDown() override {
    ui::SetDialogResponder(nullptr);
    ui::SetMessageBoxResponder(nullptr);
    SimDeviceRootTest::TearDown();
  }
  std::unique_ptr<CScopeApp> Start() {
    Velmar::SetClockCalRecords(kCentringPoints, kBeatRate);
    auto app = std::make_unique<CScopeApp>("");
    if (!app->InitInstance()) return nullptr;
    ui::testkit::PumpUntilIdle();
    PrepareCalLogWindow();
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(":STOP", reply);
    ui::testkit::PumpUntilIdle();
    return app;
  }
  void Close(CScopeApp& app) {
    Velmar::SetClockCalRecords(0, 0);
    ASSERT_TRUE(ui::PostMessage(app.GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app.Run(), 0);
  }
  // The calibrator's cable on the first input, as the reference pass has it when the step comes.
  void CableOnTheFirstInput() { device->VelmarRegisters().auxOut->Connect(1); }
  void SourceOnTheFirstInput(double hz, double vpp) {
    device->VelmarRegisters().auxOut->Connect(0);
    sim::sSignal s;
    s.kind = sim::eSignalKind::kSine;
    s.freq = hz;
    s.vpp = vpp;
    device->Signals().SetSignal(0, s);
  }
  std::string CalLog() {
    CalNeighbours().SaveTextLog("CalLog.txt");
    return root.ReadFile("drives/c/scope/temp/CalLog.txt");
  }
  bool Shown(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& b : boxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
  // The screen with what waits to be painted painted, kept with the build's artefacts.
  static void TakeScreen(const std::string& name) {
    ui::testkit::PumpUntilIdle();
    ui::AwaitRequestedRedraw();
    vantor::testing::KeepPng(name, *ui::ComposeScreen());
  }
  int32_t Dac() const {
    return device->VelmarRegisters().dacs->Code(SampleSource::kRefClockChip,
                                                SampleSource::kRefClockChannel);
  }

  std::mutex lock;
  std::vector<std::string> boxes, shown, paths;
  // The picture of the screen the next dialog is taken into (none when empty).
  std::string shot;
  int32_t choice = Velmar::cVelmarNeighbours::kTimeScaleSkip;
  // The box the operator cancels (none when empty); every other box is answered OK.
  std::string cancelled;
};

// The whole calibration, the source in place: the scale that shows it, its coarse frequency and
// the search put a clock seeded fast or slow right within a few codes; the block keeps the code
// and the DAC holds it. Inside a channel pass and outside one (a single step's run).
TEST_F(VelmarClockCal, TheCalibrationPutsASeededClockRight) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  SourceOnTheFirstInput(10e6, 1.0);
  struct Case {
    double ppm;
    bool inPass;
  };
  for (const Case& c : {Case{4.0, false}, Case{-6.5, true}}) {
    SCOPED_TRACE(c.ppm);
    device->Signals().SetRefClockError(c.ppm);
    if (c.inPass) ASSERT_EQ(Velmar::InitSlotCal().Run(0), kCalPassed);
    cTimeBaseClockCal& step = Velmar::TimeBaseClockCal();
    EXPECT_EQ(step.RunClockCal(0), kCalPassed) << CalLog();
    if (c.inPass) EXPECT_EQ(Velmar::EndSlotCal().Run(0), kCalPassed);
    EXPECT_FALSE(step.BadFrequency());
    EXPECT_NEAR(mgr->Block().clock.refClockDac, RightCode(c.ppm), kCodesNear) << CalLog();
    EXPECT_EQ(Dac(), mgr->Block().clock.refClockDac);
  }
  const std::string log = CalLog();
  for (const char* line : {"Scale = 4; Offset = ", "Course Freq: ", "Cur Dac = 0x", "DAC Code: 0x",
                           "Center Signal Min-Max Results:"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  device->Signals().SetRefClockError(0);
  Close(*app);
}

// Without a 10 MHz source the step does not trim: a source of another frequency sets the
// bad-frequency flag, no signal at all is not found; the DAC keeps the block's code.
TEST_F(VelmarClockCal, AWrongSourceFailsAndKeepsTheCode) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  const int32_t kept = mgr->Block().clock.refClockDac;
  struct Case {
    double hz, vpp;
    bool badFrequency;
    const char* logged;
  };
  const Case cases[] = {{12.5e6, 1.0, true, "Course Freq: "},
                        {10e6, 0.0, false, "Couldn't Find Signal"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    SourceOnTheFirstInput(c.hz, c.vpp);
    cTimeBaseClockCal& step = Velmar::TimeBaseClockCal();
    EXPECT_EQ(step.RunClockCal(0), kCalFailed);
    EXPECT_EQ(step.BadFrequency(), c.badFrequency);
    EXPECT_NE(CalLog().find(c.logged), std::string::npos);
    EXPECT_EQ(mgr->Block().clock.refClockDac, kept);
    EXPECT_EQ(Dac(), kept);
  }
  Close(*app);
}

// The step as the run meets it: the dialog shows the time scale's errors ("10 ppm" for a clock
// never calibrated), and each answer does what it says: Skip and Default leave the code ("Default"
// with no valid clock record in NVRAM says so); Calibrate asks for the source, trims the clock and
// asks for the cable back; a Cancel at the source's box does not calibrate.
TEST_F(VelmarClockCal, TheDialogsAnswerChoosesWhatTheStepDoes) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  constexpr double kSeededPpm = 3.0;
  device->Signals().SetRefClockError(kSeededPpm);
  const int32_t kept = mgr->Block().clock.refClockDac;
  struct Case {
    int32_t choice;
    bool cancelSource, trimmed;
    const char* box;     // a box shown, or null
    const char* logged;  // a log line, or null
  };
  const Case cases[] = {
      {Velmar::cVelmarNeighbours::kTimeScaleSkip, false, false, nullptr,
       "Not Perform Timebase Clock Cal"},
      {Velmar::cVelmarNeighbours::kTimeScaleDefault, false, false,
       "Error Defaulting Timebase Calibration Data", "Not Perform Timebase Clock Cal"},
      {Velmar::cVelmarNeighbours::kTimeScaleCalibrate, true, false,
       "Please connect an accurate 10MHz source to Channel 1", "Not Perform Timebase Clock Cal"},
      {Velmar::cVelmarNeighbours::kTimeScaleCalibrate, false, true,
       "Please connect an accurate 10MHz source to Channel 1", "DAC Code: 0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    SCOPED_TRACE(c.cancelSource);
    CableOnTheFirstInput();
    {
      std::lock_guard<std::mutex> hold(lock);
      boxes.clear();
      shown.clear();
      if (&c == &cases[0]) shot = "time_scale_dialog.png";
      choice = c.choice;
      cancelled = c.cancelSource ? "10MHz source" : "";
    }
    const int32_t loggedBefore = c.logged ? Count(CalLog(), c.logged) : 0;
    // In the reference pass, as the run has it.
    ASSERT_EQ(Velmar::InitSlotCal().Run(0), kCalPassed);
    const int32_t result = Velmar::TimeBaseClockCal().Run(0);
    EXPECT_EQ(Velmar::EndSlotCal().Run(0), kCalPassed);
    {
      std::lock_guard<std::mutex> hold(lock);
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[0], "10 ppm");
      EXPECT_EQ(shown[1], "10 ppm");
      // What each path leaves: the reference's error alone, or with the error shown beside it.
      ASSERT_EQ(paths.size(), 3u);
      EXPECT_EQ(paths[0].rfind("Calibration requires a 10 MHz source", 0), 0u) << paths[0];
      EXPECT_EQ(paths[1].rfind("Use existing calibration factors.", 0), 0u) << paths[1];
      EXPECT_EQ(paths[2].rfind("Load factory default values.", 0), 0u) << paths[2];
      paths.clear();
    }
    EXPECT_EQ(result, kCalPassed) << CalLog();
    if (c.cancelSource) EXPECT_TRUE(Shown("Connect Aux Out to Channel 1")) << "the cable again";
    if (c.box) EXPECT_TRUE(Shown(c.box)) << c.box;
    if (c.logged) EXPECT_GT(Count(CalLog(), c.logged), loggedBefore) << c.logged;
    if (c.trimmed) {
      EXPECT_NEAR(mgr->Block().clock.refClockDac, RightCode(kSeededPpm), kCodesNear) << CalLog();
      EXPECT_EQ(device->VelmarRegisters().auxOut->Connected() & 1u, 1u) << "the cable back";
    } else {
      EXPECT_EQ(mgr->Block().clock.refClockDac, kept);
      EXPECT_EQ(Dac(), kept);
    }
  }
  device->Signals().SetRefClockError(0);
  Close(*app);
}

// "Calibrate" with a source of the wrong frequency on the first input: the coarse frequency sets
// the bad-frequency flag and the step asks to check the source. An operator who then puts the
// 10 MHz source on and answers OK gets the clock trimmed; one who cancels (and confirms) ends the
// step with the cancel, the block and the DAC keeping their code.
TEST_F(VelmarClockCal, AWrongFrequencyAsksToCheckTheSource) {
  constexpr const char* kCheckSource =
      "Please check to make sure that a valid 10MHz source is connected to Channel 1";
  constexpr double kSeededPpm = -2.5;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  device->Signals().SetRefClockError(kSeededPpm);
  const int32_t kept = mgr->Block().clock.refClockDac;
  choice = Velmar::cVelmarNeighbours::kTimeScaleCalibrate;
  const struct {
    bool fixSource;
    int32_t result;
    bool trimmed;
  } cases[] = {{false, kCalAborted, false}, {true, kCalPassed, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixSource ? "source put right" : "cancelled");
    CableOnTheFirstInput();
    int32_t checks = 0;
    const ui::MessageBoxResponder previous =
        ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
          if (r.text.find("Are you sure you want to Cancel") != std::string::npos) return IDYES;
          if (r.text.find(kCheckSource) != std::string::npos) {
            ++checks;
            if (!c.fixSource) return IDCANCEL;
            SourceOnTheFirstInput(10e6, 1.0);
            return IDOK;
          }
          // The source asked for: the operator brings one of 12.5 MHz.
          if (r.text.find("accurate 10MHz source") != std::string::npos) {
            SourceOnTheFirstInput(12.5e6, 1.0);
            return IDOK;
          }
          vantor::testing::DoAsCalibrationPromptAsks(*device, r.text);
          return IDOK;
        });
    ASSERT_EQ(Velmar::InitSlotCal().Run(0), kCalPassed);
    const int32_t result = Velmar::TimeBaseClockCal().Run(0);
    ui::SetMessageBoxResponder(previous);
    EXPECT_EQ(result, c.result) << CalLog();
    // The run's closing step, also after a cancel (the manager's abort step).
    EXPECT_EQ(Velmar::EndSlotCal().Run(0), kCalPassed);
    EXPECT_EQ(checks, 1);
    if (c.trimmed) {
      EXPECT_FALSE(Velmar::TimeBaseClockCal().BadFrequency());
      EXPECT_NEAR(mgr->Block().clock.refClockDac, RightCode(kSeededPpm), kCodesNear) << CalLog();
    } else {
      EXPECT_TRUE(Velmar::TimeBaseClockCal().BadFrequency());
      EXPECT_EQ(mgr->Block().clock.refClockDac, kept);
      EXPECT_EQ(Dac(), kept);
    }
  }
  device->Signals().SetRefClockError(0);
  Close(*app);
}

}  // namespace velmar_clock_cal_app_test
