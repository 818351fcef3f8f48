// A start without hardware runs as model 21 on the Velmar board family; a fan failure reported by
// the board shows its message and ends Vantor in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_neighbours.h"
#include "acquisition/dac.h"
#include "acquisition/front_end.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "acquisition/meas_adc.h"
#include "acquisition/pll_latch.h"
#include "app/app.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "display/display_mirror.h"
#include "display/monolite_graphics.h"
#include "display/text_panels.h"
#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_top_dlg.h"
#include "gui/scope_view.h"
#include "platform/ui/compositor.h"
#include "platform/ui/window.h"
#include "settings/acquisition_settings.h"
#include "settings/control_values.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "settings/setup_summary.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "families/velmar/velmar_quillon_hw_vars.h"
#include "families/velmar/velmar_quillon_util.h"
#include "families/velmar/velmar_trigger.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "platform/device/mmio.h"
#include "platform/os/config.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "signals/sample_rate_ladder.h"
#include "platform/ui/winuser.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/acquisition_settings.h"
#include "settings/control_values.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/sim_acquisition.h"
#include "sim/velmar_input_model.h"
#include "sim/velmar_trigger_model.h"
#include "testing/sim_device_root.h"
#include "testing/temp_root.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/model/trig_debug_items.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_services.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace velmar_startup_test {

constexpr int64_t kMicrosBetweenKnobWords = 200000;
constexpr uint32_t kReadThroughMemory = 0x400;  // signal flag
constexpr uint32_t kGridPlaneBit = 0x4000;      // the board's grid plane
constexpr int32_t kGridOutlineIndex = 31;
constexpr int32_t kTbScale = 9;

class VelmarStartup : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.telnet.port", "0");
    plat::config::Set("lan.socket.port", "0");
    Velmar::ResetFanWarned();
  }
  void TearDown() override { ui::SetMessageBoxResponder(nullptr); }
};

TEST_F(VelmarStartup, FanFailureShowsTheMessageAndEndsVantorInOrder) {
  auto app = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), cInstrumentInfo::kNoHardwareModelId);
  ASSERT_NE(Velmar::g_pVelmarHwObj, nullptr);
  EXPECT_EQ(Velmar::g_pVelmarHwObj->BuiltObjects().size(), 19u);

  std::vector<std::string> boxes;
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.caption);
    return IDOK;
  });
  const int requests = plat::sysinfo::ShutdownRequests();
  Velmar::g_pVelmarHwObj->FindReg(Velmar::kRegStatus)->Write(Velmar::kStatusFanFailure);
  Velmar::g_pVelmarHwObj->PollStatus();
  EXPECT_EQ(boxes, std::vector<std::string>{Velmar::kFanFailureTitle});
  EXPECT_EQ(plat::sysinfo::ShutdownRequests(), requests + 1);
  // The request closed the main window: the message loop ends by itself, and the shutdown runs.
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_EQ(Velmar::g_pVelmarHwObj, nullptr);
}

// In service mode the calibration clock goes into the display board's NVRAM; the next start reads
// it back into the block. Outside service mode NVRAM keeps the earlier record.
TEST_F(VelmarStartup, TheCalibrationClockRecordSurvivesARestart) {
  struct Step {
    const char* options;
    int32_t store;      // the reference code stored (0: none)
    int32_t atStartUp;  // the block's code right after the start
  };
  const Step steps[] = {{"-noscope -service", 1234, Velmar::cVelmarCalMgr::kDefaultRefClockDac},
                        {"-noscope", 4321, 1234},
                        {"-noscope", 0, 1234}};
  for (const Step& step : steps) {
    auto app = std::make_unique<CScopeApp>(step.options);
    ASSERT_TRUE(app->InitInstance()) << step.options;
    ASSERT_NE(Velmar::g_pVelmarCalMgr, nullptr);
    EXPECT_EQ(Velmar::g_pVelmarCalMgr->Block().clock.refClockDac, step.atStartUp)
        << step.options << " storing " << step.store;
    if (step.store) Velmar::g_pVelmarCalMgr->StoreCalClock(step.store);
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
  }
}

// On the simulated boards the memory-controller chips of the Velmar board come up: the checks and
// the RAM calibration of the chip initialisation pass and no box is shown.
class VelmarSimStartup : public vantor::testing::SimDeviceRootTest {};

TEST_F(VelmarSimStartup, TheMemoryControllerChipsComeUpWithoutABox) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  // The started instrument acquires: hold it, as a settings change does, to drive the chips here.
  PauseAcquisition();
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), 21);
  ASSERT_NE(Velmar::g_pVelmarQuillonUtil, nullptr);
  ASSERT_NE(g_pQuillonMgr, nullptr);
  for (int32_t chip = 0; chip < 4; ++chip)
    EXPECT_TRUE(g_pQuillonMgr->IsHardwareUsable(chip)) << chip;
  EXPECT_TRUE(Velmar::g_pVelmarQuillonUtil->InitChips());
  // The four Ostrel chips hold the block's calibration: their timing reads back as written and
  // their radix coefficients are in the chips' chains.
  Velmar::cVelmarOstrelMgr* ostrel = Velmar::g_pVelmarHwObj->OstrelMgr();
  ASSERT_NE(ostrel, nullptr);
  ASSERT_NE(Velmar::g_pVelmarCalMgr, nullptr);
  const auto& models = device->VelmarRegisters();
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(ostrel->ApplyCal(n, Velmar::g_pVelmarCalMgr->Block().vert[n])) << n;
    EXPECT_GT(models.ostrel->ChainLength(n, kOstrelRadixCoefs), 0) << n;
    uint32_t any = 0;
    for (int32_t first = 0; first < 256; first += 32)
      any |= models.ostrel->ChainField(n, kOstrelRadixCoefs, first, 32);
    EXPECT_NE(any, 0u) << "chip " << n << " has its coefficients";
  }
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

// Channel 1 at 200 mV/div reaches the first DAC chip of the simulated board with the stage codes
// of the default block; the family's trigger driver and chip interfaces are in place.
TEST_F(VelmarSimStartup, ChannelOneAtTwoHundredMillivoltsPerDivisionReachesItsDacChip) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(Velmar::g_pVelmarHwObj, nullptr);
  auto* fe = dynamic_cast<Velmar::cVelmarFrontEnd*>(GetFrontEnd(0));
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Hw().dacs, Velmar::g_pVelmarHwObj->ChanDacs(0));
  EXPECT_NE(fe->Hw().interp, nullptr);
  EXPECT_NE(dynamic_cast<Velmar::cVelmarTrigDriver*>(g_pTrigDriver), nullptr);
  EXPECT_NE(dynamic_cast<Velmar::cVelmarVexIIIF*>(PrimaryTriggerChip().GetChipIF()), nullptr);
  EXPECT_NE(dynamic_cast<Velmar::cVelmarLogicTrigIF*>(LogicTrigger().GetIF()), nullptr);

  fe->SetScale(1.6, 1);  // 8 divisions of 200 mV
  EXPECT_EQ(fe->GetGainDriver()->GetScale(), 4);
  const auto& dacs = *device->VelmarRegisters().dacs;
  const cAD5532Dac* chip = Velmar::g_pVelmarHwObj->DacChip(0);
  ASSERT_NE(chip, nullptr);
  struct Expected {
    int32_t channel, code;
    const char* what;
  };
  const Expected expected[] = {
      {0, 0x3FFF, "20 dB pad in"},
      {1, 0, "20 dB pad bypass off"},
      {5, 0, "attenuator mode 0"},
      {4, 0x3FFF, "attenuator mode 0"},
      {3, 0, "attenuator mode 0"},
      {2, 0x3FFF, "attenuator mode 0"},
      {9, 12288, "gain DAC from the range curve"},
      {10, 8192, "vernier"},
      {11, chip->VoltsToCode(-3.0), "1 dB stage off"},
      {12, chip->VoltsToCode(-3.0), "4 dB stage off"},
  };
  for (const Expected& e : expected)
    EXPECT_EQ(dacs.Code(0, e.channel), e.code) << e.what << ", channel " << e.channel;
  // The code-correction table of the default linearity went into both tables of the linear
  // corrector of the memory-controller chip that serves channel 1, down to the chip's window.
  cQuillonChip* memctl = g_pQuillonMgr ? g_pQuillonMgr->GetChipForSource(0) : nullptr;
  ASSERT_NE(memctl, nullptr);
  struct Entry {
    uint32_t index;
    int16_t value;
  };
  const Entry entries[] = {{0, -32736}, {255, 30720}, {128, 124 - 1008}};
  for (auto* ram : memctl->linCor.ram) {
    ASSERT_NE(ram, nullptr);
    for (const Entry& e : entries)
      EXPECT_EQ(static_cast<int16_t>(ram->Word(e.index)), e.value) << "entry " << e.index;
  }
  EXPECT_EQ(static_cast<int16_t>(plat::mmio::Load(
                reinterpret_cast<volatile uint16_t*>(memctl->linCor.ram[1]->LastAddress()))),
            30720)
      << "the last entry reached the chip";
  // The signal of channel 1 takes its volts per code; a larger range gives more.
  ASSERT_NE(g_pSignalMgr, nullptr);
  cScopeSignal* signal = g_pSignalMgr->Signal(0);
  ASSERT_NE(signal, nullptr);
  const double increment = signal->GetVerticalIncrement(kContextIncomingCurrent);
  EXPECT_GT(increment, 0.0);
  fe->SetScale(8.0, 1);
  EXPECT_GT(signal->GetVerticalIncrement(kContextIncomingCurrent), increment);
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_EQ(g_pTrigDriver, nullptr);
}

// Bring-up programs the clock synthesizer once (function, R counter, N counter latches); the
// board temperature is sensor 4's reading and the measurement ADC reads the board's voltages.
TEST_F(VelmarSimStartup, TheSynthesizerSensorsAndMeasurementAdcWorkOnTheBoardBus) {
  ui::testkit::BoxScript boxes;
  auto& serial = *device->VelmarRegisters().serial;
  serial.SetTemperature(4, 41.0);
  serial.SetTemperature(0, 20.0);
  // Input 4 of the multiplexer (read as half the ADC's volts): inputs 1 and 6 carry the
  // converters' test points.
  serial.SetMeasAdcVolts(cHSMeasAdc::SelectCode(4, 0), 2.0);
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(Velmar::g_pVelmarHwObj, nullptr);
  EXPECT_EQ(serial.SynthesizerLoads(), 3);
  EXPECT_EQ(serial.SynthesizerWord(3), (cPllLatches::kVelmarFunctionWord << 2) | 3u);
  EXPECT_EQ(serial.SynthesizerWord(0), cPllLatches::kBringUpR << 2);
  EXPECT_EQ(serial.SynthesizerWord(1),
            1u | cPllLatches::kBringUpA << 2 | cPllLatches::kBringUpB << 7 | 1u << 20);
  EXPECT_DOUBLE_EQ(Velmar::g_pVelmarHwObj->ReadTemperature(), 41.0);
  ASSERT_NE(Velmar::g_pVelmarHwObj->MeasAdc(), nullptr);
  EXPECT_NEAR(Velmar::g_pVelmarHwObj->MeasAdc()->MeasureAvg(4, 0), 1.0, 1e-3);
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// The trigger sensitivity lights its front-panel lamp (board control bit 4 low, 3 high) while a
// channel is the trigger source; with the auxiliary input as the source both stay dark, and the
// two spare lamps always do.
TEST_F(VelmarSimStartup, TheSensitivityLampsFollowTheTrigger) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  struct Case {
    int32_t source, sensitivity;
    bool low, high;
  };
  constexpr int32_t kRising = 1, kAutoSweep = 2;
  const Case cases[] = {
      {0, 0, true, false}, {0, 3, false, true}, {36, 3, false, false}, {1, 0, true, false}};
  for (const Case& c : cases) {
    SetEdgeTrigger(c.source, kRising, 0.0f, kAutoSweep, c.sensitivity);
    UpdateControls(0, 44);
    EXPECT_EQ(device->LedLit(4), c.low) << c.source << "/" << c.sensitivity;
    EXPECT_EQ(device->LedLit(3), c.high) << c.source << "/" << c.sensitivity;
    EXPECT_FALSE(device->LedLit(5));
    EXPECT_FALSE(device->LedLit(6));
  }
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// Channel 1's scale set through the settings reaches its front end (the gain stages on the DAC
// chip) and the channel signal's vertical span: 200 mV/div is 1.6 V over the 8 divisions.
TEST_F(VelmarSimStartup, ChannelOneScaleFromTheSettingsReachesItsFrontEndAndSignal) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  auto* fe = dynamic_cast<Velmar::cVelmarFrontEnd*>(GetFrontEnd(0));
  ASSERT_NE(fe, nullptr);
  sControl* scale = FindControl(kGroupFirstChannel, kChScale);
  ASSERT_NE(scale, nullptr);
  PauseAcquisition();
  SetControlNumber(kGroupFirstChannel, kChScale, 0.2);
  CommitSettingChange(0);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupFirstChannel, kChScale)), 0.2f);
  EXPECT_EQ(fe->GetGainDriver()->GetScale(), 4);
  const auto& dacs = *device->VelmarRegisters().dacs;
  EXPECT_EQ(dacs.Code(0, 9), 12288) << "gain DAC";
  ASSERT_NE(g_pSignalMgr, nullptr);
  EXPECT_NEAR(g_pSignalMgr->Signal(0)->GetVerticalRange(kContextCurrent), 1.6, 1e-6);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
}

// Channel 1's offset set through the settings reaches its offset DAC: the simulated input puts
// the offset at the converter's mid-scale (the trace moves by offset / scale divisions), and the
// signal's code-to-volts conversion gives back the volts at the input (its centre is the
// offset). An edge trigger level stays where it is at the input whatever the offset.
TEST_F(VelmarSimStartup, ChannelOneOffsetMovesTheInputAndKeepsItsVoltsAndTriggerLevel) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  constexpr int32_t kChannelOne = 0, kRising = 1, kAutoSweep = 2, kNormalSensitivity = 0;
  constexpr double kScale = 0.2, kLevel = 0.1;
  // One step of the offset DAC at 200 mV/div (3000 codes a volt), and of the level DAC (5344
  // codes over the 1.6 V of the grid).
  constexpr double kOffsetStep = 1.0 / 3000, kLevelStep = 8 * kScale / 5344;
  PauseAcquisition();
  SetEdgeTrigger(kChannelOne, kRising, static_cast<float>(kLevel), kAutoSweep,
                 kNormalSensitivity);
  SetControlNumber(kGroupFirstChannel, kChScale, kScale);
  CommitSettingChange(0);
  cScopeSignal* signal = g_pSignalMgr ? g_pSignalMgr->Signal(kChannelOne) : nullptr;
  ASSERT_NE(signal, nullptr);
  for (const double offset : {0.5, -0.5, 0.25, 0.0}) {
    SCOPED_TRACE(offset);
    PauseAcquisition();
    SetControlNumber(kGroupFirstChannel, kChOffset, offset);
    CommitSettingChange(0);
    ASSERT_NEAR(GetControlDouble(kGroupFirstChannel, kChOffset), offset, 1e-6);
    const sim::sVelmarInput in = device->Signals().Input(kChannelOne);
    ASSERT_TRUE(in.programmed) << in.why;
    EXPECT_NEAR(in.offset, offset, kOffsetStep) << "the input's volts at mid-scale";
    const double increment = signal->GetVerticalIncrement(kContextIncomingCurrent);
    EXPECT_NEAR(signal->GetVerticalCentre(kContextIncomingCurrent), offset, 1e-6);
    // Less the bias the memory controllers' vertical dither adds to every sample.
    const int32_t dither =
        Velmar::g_pVelmarQuillonHwVars ? Velmar::g_pVelmarQuillonHwVars->GetVertDither() : 0;
    EXPECT_NEAR(signal->GetVerticalOffset(kContextIncomingCurrent),
                offset + Velmar::cVelmarFtEndDriver::kCorrectionBias * increment -
                    Velmar::kDitherBiasPerStep * increment * dither,
                1e-6)
        << "mid-scale reads the offset";
    const sim::sVelmarTrigger trigger = device->Signals().Trigger();
    ASSERT_TRUE(trigger.decoded) << trigger.why;
    EXPECT_EQ(trigger.source, kChannelOne);
    EXPECT_NEAR(trigger.level, kLevel, kLevelStep + kOffsetStep) << "the comparator's level";
  }
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// The trigger reaches the chips on the simulated board through the board's serial outputs: an edge
// trigger on channel 1 rising at 0 V loads the four banks of the primary trigger chip.
TEST_F(VelmarSimStartup, AnEdgeTriggerOnChannelOneLoadsThePrimaryTriggerChip) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(Velmar::g_pVelmarHwObj, nullptr);
  for (int32_t n = 0; n < Velmar::kSerialOutCount; ++n)
    EXPECT_NE(Velmar::g_pVelmarHwObj->SerialOut(n), nullptr) << n;
  const auto& serial = *device->VelmarRegisters().serial;

  constexpr int32_t kChannelOne = 0, kRising = 1, kAutoSweep = 2, kNormalSensitivity = 0;
  SetEdgeTrigger(kChannelOne, kRising, 0.0f, kAutoSweep, kNormalSensitivity);
  UpdateControls(0, 44);
  SetControlIntById(kGroupTrigger, kTrigApply, 1);
  UpdateControls(0, 44);

  struct Bank {
    int32_t bank;
    uint32_t word;
  };
  for (const Bank& b : {Bank{3, 0xA050}, Bank{2, 0}, Bank{1, 0x4}, Bank{0, 0}})
    EXPECT_EQ(serial.PrimaryTriggerBank(b.bank), b.word) << "bank " << b.bank;
  // The logic trigger took its run-control start over its own output.
  EXPECT_EQ(serial.LogicTriggerRegister(0), 2u);
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_EQ(Velmar::g_pVelmarHwObj, nullptr);
}

// The trigger register debug screen's items in the Velmar service group reach the board's chips:
// "Refresh" loads the four banks the primary chip holds, a bank item writes its bank, and the
// logic trigger's "Write Data" and "Read Data" write and read its register.
TEST_F(VelmarSimStartup, TheTriggerDebugItemsReachThePrimaryChipAndTheLogicTrigger) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  const auto& serial = *device->VelmarRegisters().serial;
  SetEdgeTrigger(0, 1, 0.0f, 2, 0);
  UpdateControls(0, 44);
  SetControlIntById(kGroupTrigger, kTrigApply, 1);
  UpdateControls(0, 44);
  const auto item = [](int32_t id) {
    sControl* c = FindControl(trig_debug::kGroup, id);
    EXPECT_NE(c, nullptr) << id;
    return c;
  };
  const auto value = [](int32_t id) { return TrigDebugValue(id); };
  const auto put = [&](int32_t id, uint32_t v) {
    if (sControl* c = item(id)) SetControlValue(&v, c);
  };
  const auto press = [&](int32_t id) {
    if (sControl* c = item(id)) SetControlValue(nullptr, c);
  };
  press(trig_debug::kRefresh);
  for (int32_t bank = 0; bank < 4; ++bank)
    EXPECT_EQ(value(trig_debug::kBank0 + bank), serial.PrimaryTriggerBank(bank)) << "bank " << bank;
  EXPECT_EQ(value(trig_debug::kBank0 + 3), 0xA050u);

  put(trig_debug::kBank0, 0x5);
  EXPECT_EQ(serial.PrimaryTriggerBank(0), 0x5u);

  constexpr int32_t kRegister = 7;
  constexpr uint32_t kWord = 0x2A;
  put(trig_debug::kLtAddr, kRegister);
  put(trig_debug::kLtData, kWord);
  press(trig_debug::kLtWriteData);
  EXPECT_EQ(serial.LogicTriggerRegister(kRegister), kWord);
  put(trig_debug::kLtReadBack, 0);
  press(trig_debug::kLtReadData);
  EXPECT_EQ(value(trig_debug::kLtReadBack), kWord);
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// The records of the Velmar family take their inner loops from the HS layer's real-time loops.
TEST_F(VelmarSimStartup, TheRecordsHaveTheRealTimeLoopsOfTheHSLayer) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  for (int32_t kind : {kLoopImplNorm, kLoopImplAvg, kLoopImplRoll, kLoopImplTrigQual})
    EXPECT_NE(GetFamilyLoop(kind), nullptr) << kind;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

// The Run key through the board's key queue starts the acquisition on the simulated board, and
// records complete there one after the other (waited for with a watchdog on the board's count).
TEST_F(VelmarSimStartup, TheRunKeyFromTheKeyQueueMakesRecordsComplete) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  constexpr uint32_t kRunKey = 48;
  constexpr uint64_t kRecords = 10;
  constexpr auto kWatchdog = std::chrono::seconds(240);
  auto completed = [&] {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    return device->Acquisition().Completed();
  };
  ASSERT_TRUE(StopFromThePanel());
  ASSERT_TRUE(device->InjectKey(kRunKey));
  const uint64_t before = completed();
  ui::testkit::PumpUntil([&] { return completed() >= before + kRecords; }, kWatchdog);
  EXPECT_GE(completed(), before + kRecords);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
}

// The acquisition start and stop reach the memory-controller chips of the simulated board: the
// start gives every chip of the board its run code, the stop its stop code.
TEST_F(VelmarSimStartup, TheAcquisitionStartsAndStopsTheMemoryControllerChips) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  // The started instrument acquires: hold it, as a settings change does, to drive the chips here.
  PauseAcquisition();
  ASSERT_NE(g_pQuillonMgr, nullptr);
  // The held acquisition may have left a record armed on the board: a run code then starts it,
  // and once it completes (on a loaded machine before the chips are read) it stops every chip.
  // The board's acquisition is aborted first, so that the codes meet an idle board and they
  // alone decide what the chips do.
  {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    device->Acquisition().WriteControl(sim::cSimAcquisition::kAbort);
  }
  constexpr uint8_t kRunCode = 1, kStopCode = 4;
  struct Step {
    void (cAcqLoopNeighbours::*call)();
    uint8_t code;
    bool running;
  } steps[] = {{&cAcqLoopNeighbours::StartChips, kRunCode, true},
               {&cAcqLoopNeighbours::StopChips, kStopCode, false}};
  for (const Step& step : steps) {
    {
      std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
      for (int32_t chip = 0; chip < sim::cSimAcquisition::kChips; ++chip)
        device->Acquisition().Chip(chip).acqCtl = 0;
    }
    (AcqLoopNeighbours().*step.call)();
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    for (int32_t chip = 0; chip < sim::cSimAcquisition::kChips; ++chip) {
      if (!device->Acquisition().Chip(chip).present) continue;
      EXPECT_EQ(device->Acquisition().Chip(chip).acqCtl, step.code) << "chip " << chip;
      EXPECT_EQ(device->Acquisition().Chip(chip).running, step.running) << "chip " << chip;
    }
  }
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
}


// The live channel on the simulated board: without a start-up dialog left over the screen, with
// channel 1 turned to 200 mV/div and the timebase to 200 us/div on the front panel, the records
// reach channel 1's signal (its count, the record's geometry and the settings' vertical span,
// through the hardware data path the record's flags call for), the summary line shows the new
// scale, the board's grid plane holds the grids and the screen outlines them in the grid colour.
TEST_F(VelmarSimStartup, TheLiveChannelTakesEachRecordOnTheGridWithItsScales) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  // The graticule bars lie over the main window as windows of their own; nothing else shows on
  // the screen (the signal labels wait parked far outside it while the labels are off).
  static std::vector<HWND> shownWindows;
  static RECT mainRect;
  ui::GetWindowRect(app->GetMainWindow(), &mainRect);
  shownWindows = {app->GetMainWindow()};
  for (const int32_t bar : {kGratTopDialogId, kGratBottomDialogId})
    if (CDlgInterface* d = g_pDlgMgr->GetOpenDialog(bar)) shownWindows.push_back(d->Hwnd());
  static int32_t others;
  others = 0;
  ui::EnumWindows(
      [](HWND h, LPARAM) -> BOOL {
        RECT r{};
        ui::GetWindowRect(h, &r);
        const bool onScreen = r.left < mainRect.right && r.right > mainRect.left &&
                              r.top < mainRect.bottom && r.bottom > mainRect.top;
        if (std::find(shownWindows.begin(), shownWindows.end(), h) == shownWindows.end() &&
            ui::IsWindowVisible(h) && onScreen)
          ++others;
        return TRUE;
      },
      0);
  EXPECT_EQ(others, 0) << "the start-up dialog closed once the view had the focus";

  constexpr uint32_t kStopKey = 49, kRunKey = 48;
  constexpr uint32_t kChannel1ScaleKnob = 128, kHorizontalScaleKnob = 208, kStepDown = 0xF;
  const HWND view = GetScopeViewWindow();
  ASSERT_TRUE(view);
  auto word = [&](uint32_t w) {
    ASSERT_TRUE(ui::PostMessage(view, WM_PANEL_WORD, w, kMicrosBetweenKnobWords));
    ui::testkit::PumpUntilIdle();
  };
  ASSERT_TRUE(StopFromThePanel());
  for (int i = 0; i < 2; ++i) word(kChannel1ScaleKnob | kStepDown);  // 1 V, 500 mV, 200 mV
  for (int i = 0; i < 10; ++i) word(kHorizontalScaleKnob | kStepDown);  // 100 ns ... 200 us
  ASSERT_FLOAT_EQ(GetControlDouble(ChannelGroup(0), kChScale), 0.2f);
  ASSERT_FLOAT_EQ(GetControlDouble(kGroupTimebase, kTbScale), 200e-6f);
  // The rate control offers the rates the family reaches, the window template's own ladder.
  EXPECT_DOUBLE_EQ(GetContinuousMax(FindControl(kGroupAcquisition, kAcqSampleRate)),
                   RateLadderAt(PickMaxRateCode(0, g_DoubleRateFlag)));
  auto completed = [&] {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    return device->Acquisition().Completed();
  };
  cScopeSignal* s = g_pSignalMgr->Signal(0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(device->InjectKey(kRunKey));
  const uint64_t before = completed();
  // The board completes a record before the channel has taken it: wait for both.
  ui::testkit::PumpUntil(
      [&] { return completed() >= before + 10 && s->GetAcquisitionCount() >= 10; },
      std::chrono::seconds(240));
  ASSERT_GE(completed(), before + 10);
  ASSERT_TRUE(device->InjectKey(kStopKey));
  ui::testkit::PumpUntilIdle();
  EXPECT_GE(s->GetAcquisitionCount(), 10);
  EXPECT_TRUE(s->TestSignalFlags(kReadThroughMemory, kContextWindow1));
  EXPECT_FLOAT_EQ(s->GetVerticalRange(kContextWindow1), 8 * 0.2f);
  // The readouts' vertical resolution: the decade of one code step (well below a volt).
  EXPECT_EQ(s->GetVerticalExponent1(kContextWindow1),
            GetDecadeExponent(s->GetVerticalIncrement(kContextWindow1)));
  EXPECT_LT(s->GetVerticalExponent1(kContextWindow1), -2);
  EXPECT_NEAR(s->GetHorizontalSpan(kContextWindow1), 10 * 200e-6, 1e-9);
  EXPECT_GT(s->GetSampleInterval(kContextWindow1), 0.0);
  EXPECT_GT(s->GetLastIndex(kContextWindow1), 0);
  // The summary line of channel 1 took the new scale.
  const int32_t line = GetSetupSummaryLine(0);
  ASSERT_GT(line, 0);
  const std::string text = GetTextWinText(GetTextPanel(kSetupSummaryPanel), line, 0);
  EXPECT_NE(text.find("200 m"), std::string::npos) << text;
  // The grids on the board's grid plane, and their outline on the screen.
  const RECT area = g_pMonoliteGraphics->GetWaveArea();
  int32_t gridPixels = 0;
  for (int32_t y = 0; y <= area.bottom - area.top; ++y)
    for (int32_t x = 0; x <= area.right - area.left; ++x)
      gridPixels += (device->DisplayBoard().Pixel(x, y) & kGridPlaneBit) != 0;
  EXPECT_GT(gridPixels, area.right - area.left) << "the grid plane holds the grids";
  g_pDisplayMirror->RequestFullRedraw();
  g_pOffscreen->Update();
  const auto screen = ui::ComposeScreen();
  ASSERT_TRUE(screen);
  const RgbColour outline = g_ScopePalette.GetColor(kGridOutlineIndex);
  const COLORREF outlineColour = RGB(RgbRed(outline), RgbGreen(outline), RgbBlue(outline));
  EXPECT_EQ(screen->GetPixel(area.left, area.top + 50), outlineColour);
  EXPECT_EQ(screen->GetPixel(area.right, area.top + 50), outlineColour);
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
}


// The automatic rate and depth last over a restart: the start-up's recall re-applies the stored
// values without taking them for values asked for by hand, and its update passes end by themselves.
TEST_F(VelmarSimStartup, TheAutomaticRateAndDepthLastOverARestart) {
  ui::testkit::BoxScript boxes;
  for (const char* start : {"fresh profile", "restart"}) {
    auto app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance()) << start;
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqRateMode), 1) << start;
    EXPECT_EQ(GetControlInt(kGroupAcquisition, kAcqDepthMode), 1) << start;
    EXPECT_EQ(LastUpdateCycle(), "") << start;
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
  }
}

}  // namespace velmar_startup_test
