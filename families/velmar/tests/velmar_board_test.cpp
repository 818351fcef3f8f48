// The Velmar board without hardware: bring-up and teardown of the object graph, the acquisition
// interface's tables, the memory-controller variables and manager, the status poll and the
// periodic self-calibration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/acq_loop.h"
#include "acquisition/dac.h"
#include "acquisition/front_end.h"
#include "acquisition/hs/hs_inner_loop.h"
#include "acquisition/hs/hs_muxing_config.h"
#include "acquisition/hs/hs_window_template.h"
#include "acquisition/scope_timer.h"
#include "acquisition/serial_out.h"
#include "calibration/self_cal.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_acq_if.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_family.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "families/velmar/velmar_quillon_hw_vars.h"
#include "families/velmar/velmar_quillon_util.h"
#include "families/velmar/velmar_self_cal.h"
#include "families/velmar/velmar_trigger.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel_access.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace {

using namespace Velmar;

// A board on plain memory whose overload handling records the channels.
class cRecordingHwObj : public cVelmarHwObj {
 public:
  std::vector<int32_t> overloads;
  void SetStatus(uint32_t v) { FindReg(kRegStatus)->Write(v); }
  void SetOverloads(uint32_t v) { FindReg(kRegOverload)->Write(v); }
  uint32_t Control() { return FindReg(kRegControl)->Read(); }

 protected:
  void HandleChannelOverload(int32_t channel) override { overloads.push_back(channel); }
};

class VelmarBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CmdSwitches = sCmdSwitches{};
    g_InstrumentInfo.ClearHwPresent();
    ResetFanWarned();
    hw_.MapRegisters();
    hw_.Init();
  }
  void TearDown() override {
    hw_.Exit();
    g_InstrumentInfo.ClearHwPresent();
    g_CmdSwitches = sCmdSwitches{};
    plat::sysinfo::SetShutdownHook(nullptr);
    ui::SetMessageBoxResponder(nullptr);
  }
  cRecordingHwObj hw_;
};

TEST_F(VelmarBoard, BringUpBuildsTheGraphInOrderAndExitDeletesIt) {
  const std::vector<std::string> order(hw_.BuiltObjects().begin(), hw_.BuiltObjects().end());
  EXPECT_EQ(
      order,
      (std::vector<std::string>{
          "Velmar: memory-controller utility", "Velmar: channel DAC blocks",
          "Velmar: measurement ADC", "Velmar: probe manager", "Velmar: clock synthesizer",
          "Velmar: interpolator", "Velmar: temperature sensors", "Velmar: trigger chip interfaces",
          "Velmar: self-cal", "Velmar: variables", "Velmar: memory-controller manager",
          "Velmar: Ostrel manager", "Velmar: muxing and window template", "Velmar: inner loops",
          "Velmar: calibration manager", "Velmar: trigger driver"}));
  for (int32_t n = 0; n < cVelmarHwObj::kChannels; ++n) {
    ASSERT_NE(hw_.ChanDacs(n), nullptr) << n;
    EXPECT_EQ(hw_.ChanDacs(n)->Chip(), hw_.DacChip(n)) << "chip n serves input n";
    const sVelmarChannelHw in = hw_.ChannelHw(n);
    EXPECT_EQ(in.dacs, hw_.ChanDacs(n));
    EXPECT_EQ(in.auxTrigDac, hw_.DacChip(cVelmarHwObj::kAuxTrigDacChip));
    EXPECT_EQ(in.interp, hw_.Interp());
    EXPECT_NE(in.block, nullptr);
  }
  EXPECT_EQ(hw_.ChanDacs(4), nullptr);
  EXPECT_EQ(hw_.DacChip(-1), nullptr);
  EXPECT_NE(hw_.TimerDac(cVelmarHwObj::kTimerADacChip), nullptr);
  EXPECT_NE(hw_.TimerDac(cVelmarHwObj::kTimerBDacChip), nullptr);
  EXPECT_NE(dynamic_cast<cVelmarTrigDriver*>(g_pTrigDriver), nullptr);
  ASSERT_NE(g_pVelmarCalMgr, nullptr);
  EXPECT_EQ(g_pCalMgr, g_pVelmarCalMgr);
  EXPECT_EQ(g_pVelmarCalMgr->Block().header.status, 2);
  EXPECT_EQ(g_pVelmarHwObj, &hw_);
  EXPECT_EQ(g_pQuillonUtil, g_pVelmarQuillonUtil);
  EXPECT_NE(g_pQuillonMgr, nullptr);
  EXPECT_EQ(cVelmarSelfCal::LiveCount(), 1);
  EXPECT_EQ(cVelmarQuillonHwVars::LiveCount(), 1);
  EXPECT_EQ(&QuillonHwVars(), g_pVelmarQuillonHwVars);
  hw_.Exit();
  EXPECT_TRUE(hw_.BuiltObjects().empty());
  EXPECT_EQ(g_pTrigDriver, nullptr);
  EXPECT_EQ(hw_.ChanDacs(0), nullptr);
  EXPECT_EQ(hw_.DacChip(0), nullptr);
  EXPECT_EQ(hw_.Interp(), nullptr);
  EXPECT_EQ(g_pQuillonMgr, nullptr);
  EXPECT_EQ(g_pSelfCal, nullptr);
  EXPECT_EQ(g_pCalMgr, nullptr);
  EXPECT_EQ(g_pVelmarQuillonHwVars, nullptr);
  EXPECT_NE(g_pQuillonUtil, nullptr);
  EXPECT_EQ(cVelmarSelfCal::LiveCount(), 0);
  EXPECT_EQ(cVelmarQuillonHwVars::LiveCount(), 0);
}

// Each serial output of the board bus selects its own chip (its bit of 0x1200) while it sends and
// releases it after; the trigger chip interfaces send over theirs. Exit deletes the outputs.
TEST_F(VelmarBoard, EachSerialOutputSelectsItsChip) {
  struct Case {
    int32_t output;
    uint32_t select;
  };
  const Case cases[] = {{kSerialMeasAdc, 0x200},
                        {kSerialSynthesizer, 0x1000},
                        {kSerialLogicTrigger, 0x400},
                        {kSerialPrimaryTrigger, 0x800},
                        {kSerialFirstTempSensor + 0, 0x10},
                        {kSerialFirstTempSensor + 4, 0x100}};
  cHwReg<unsigned int>* select = hw_.FindReg(kRegSerialSelect);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->Read(), 0u);
  for (const Case& c : cases) {
    cHSSerialOut* out = hw_.SerialOut(c.output);
    ASSERT_NE(out, nullptr) << c.output;
    out->Begin();
    EXPECT_EQ(select->Read(), c.select) << c.output;
    out->End();
    EXPECT_EQ(select->Read(), 0u) << c.output;
  }
  EXPECT_EQ(hw_.SerialOut(kSerialOutCount), nullptr);
  // A bank frame goes out over the primary trigger output: its clock and data register moved.
  auto* vex = dynamic_cast<cVelmarVexIIIF*>(PrimaryTriggerChip().GetChipIF());
  ASSERT_NE(vex, nullptr);
  hw_.FindReg(kRegSerialOut)->Write(0xFFu);
  vex->WriteBank(1, 0x1235);
  EXPECT_EQ(hw_.FindReg(kRegSerialOut)->Read(), 0u) << "the last data bit (bank bit 1) went out";
  hw_.Exit();
  EXPECT_EQ(hw_.SerialOut(kSerialMeasAdc), nullptr);
}

// Bring-up makes the four Ostrel chips on their buses and hands the HS layer its muxing
// configuration, window template and the Ostrel manager's view; a new muxing mode reaches the
// manager. Exit takes all of it back.
TEST_F(VelmarBoard, TheHSLayerGetsTheOstrelViewAndItsModels) {
  cVelmarOstrelMgr* mgr = hw_.OstrelMgr();
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(g_pOstrelMgr, mgr);
  for (int32_t n = 0; n < cVelmarHwObj::kChannels; ++n) {
    ASSERT_NE(hw_.OstrelChip(n), nullptr) << n;
    EXPECT_EQ(mgr->GetChipForChannel(n), hw_.OstrelChip(n)) << "chip n serves channel n";
  }
  EXPECT_EQ(hw_.OstrelChip(4), nullptr);
  cOstrelMgrAccess* view = mgr->Access();
  ASSERT_NE(hw_.Muxing(), nullptr);
  ASSERT_NE(hw_.WindowTemplate(), nullptr);
  EXPECT_EQ(g_pMuxingConfig, hw_.Muxing());
  EXPECT_EQ(g_pWindowTemplate, hw_.WindowTemplate());
  EXPECT_EQ(g_HSLoopBoard.ostrel, view);
  EXPECT_EQ(g_HSLoopBoard.muxing, hw_.Muxing());
  EXPECT_NE(g_HSLoopBoard.readFineTime, nullptr);
  EXPECT_EQ(hw_.WindowTemplate()->Ostrel(), view);
  EXPECT_EQ(hw_.WindowTemplate()->Muxing(), hw_.Muxing());
  EXPECT_NE(GetFamilyLoop(kLoopImplNorm), nullptr);
  // The mode the settings hold was set: the manager knows it.
  EXPECT_EQ(hw_.Muxing()->GetMode(), 0);
  EXPECT_EQ(mgr->GetMuxingMode(), 0);
  EXPECT_EQ(mgr->IsMuxingOn(), 0);
  g_pMuxingConfig->SetMuxingMode(1);
  EXPECT_EQ(mgr->GetMuxingMode(), 1);
  EXPECT_EQ(mgr->IsMuxingOn(), 1);
  EXPECT_EQ(view->GetChip(2), mgr->GetChipAccessForChannel(2));
  hw_.Exit();
  EXPECT_EQ(g_pOstrelMgr, nullptr);
  EXPECT_EQ(g_pMuxingConfig, nullptr);
  EXPECT_EQ(g_pWindowTemplate, nullptr);
  EXPECT_EQ(g_HSLoopBoard.ostrel, nullptr);
  EXPECT_EQ(g_HSLoopBoard.muxing, nullptr);
  EXPECT_EQ(g_HSLoopBoard.readFineTime, nullptr);
  EXPECT_EQ(GetFamilyLoop(kLoopImplNorm), nullptr);
  EXPECT_EQ(hw_.OstrelChip(0), nullptr);
}

// The inputs' comparator path and the shared main-trigger latch are the 0x150 latches 0x1 and
// 0x100; the inputs' outputs reach the memory controller and the Ostrel chips.
TEST_F(VelmarBoard, TheInputsGetTheirLatchesAndOutputs) {
  for (int32_t n = 0; n < cVelmarHwObj::kChannels; ++n) {
    const sVelmarChannelHw in = hw_.ChannelHw(n);
    EXPECT_EQ(in.pathLatch, hw_.TrigPathLatch(0x1)) << n;
    EXPECT_EQ(in.mainTrigLatch, hw_.TrigPathLatch(0x100)) << n;
    EXPECT_TRUE(in.setCorrectionTable) << n;
    EXPECT_TRUE(in.setVerticalIncrement) << n;
    EXPECT_TRUE(in.applyOstrelCal) << n;
  }
  cHwReg<unsigned int>* reg = hw_.FindReg(kRegTrigPath);
  ASSERT_NE(reg, nullptr);
  hw_.TrigPathLatch(0x100)->Write(1);
  hw_.TrigPathLatch(0x1)->Write(1);
  EXPECT_EQ(reg->Read(), 0x101u);
  EXPECT_EQ(hw_.TrigPathLatch(0x10), nullptr);
  // No signal manager, no memory-controller chip serving the source: nothing is written.
  const int16_t table[2] = {1, 2};
  hw_.ChannelHw(0).setCorrectionTable(7, table, 2);
  hw_.ChannelHw(0).setVerticalIncrement(7, 0.5);
}

// The board with its four front ends made by the family's factory row over its inputs.
class VelmarBoardWithInputs : public VelmarBoard {
 protected:
  void SetUp() override {
    VelmarBoard::SetUp();
    InstallVelmarFamily();
    g_InstrumentInfo.SetForcedModelId(21);
    g_InstrumentInfo.SelectModel();
    CreateFrontEnds();
  }
  void TearDown() override {
    DeleteFrontEnds();
    InstallAcqFamily(kAcqFamilyVelmar, sAcqFamilyMakers());
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    VelmarBoard::TearDown();
  }
  velmar_test::HwPresent present_;  // the chips keep their codes
};

// A run start resets the inputs' DAC chips and writes the clock DACs from the block; the trigger
// timer and the auxiliary level get the codes they held back.
TEST_F(VelmarBoardWithInputs, ARunStartResetsTheDacsAndPutsTheHeldCodesBack) {
  cAD5532Dac* chip0 = hw_.DacChip(0);
  cAD5532Dac* chip1 = hw_.DacChip(1);
  cAD5532Dac* chip2 = hw_.DacChip(2);
  hw_.TimerDac(cVelmarHwObj::kTimerADacChip)->Write(0x1234);
  chip2->WriteChannel(30, 0x2345);
  chip2->WriteChannel(31, 0x0456);
  chip0->WriteChannel(9, 100);
  chip0->WriteChannel(31, 5);
  hw_.NamedDac(1, 31)->Write(6);  // the named channel holds 6: the reset must still write
  hw_.ResetBeforeAcquisition();
  EXPECT_EQ(chip0->GetChannelCode(9), 8192) << "reset to mid-scale";
  EXPECT_EQ(chip1->GetChannelCode(30), 0x1234);
  EXPECT_EQ(chip2->GetChannelCode(30), 0x2345);
  EXPECT_EQ(chip2->GetChannelCode(31), 0x0456);
  ASSERT_NE(g_pVelmarCalMgr, nullptr);
  EXPECT_EQ(chip0->GetChannelCode(31), g_pVelmarCalMgr->Block().ltOscTune);
  EXPECT_EQ(chip1->GetChannelCode(31), g_pVelmarCalMgr->Block().clock.refClockDac);
  EXPECT_EQ(chip1->GetChannelCode(31), cVelmarCalMgr::kDefaultRefClockDac);
  // The Ostrel chips took the block's data.
  EXPECT_EQ(hw_.OstrelChip(3)->GetSliceGainDac(0) & 0x1F, cVelmarOstrelMgr::kDefaultSliceGainDac);
}

// After a calibration the board goes back to the block's state, and the next scale setting
// reprograms the input even though the scale did not change.
TEST_F(VelmarBoardWithInputs, RestoringTheHardwareStateResetsTheDacsAndReprogramsTheInputs) {
  auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(0));
  ASSERT_NE(fe, nullptr);
  cAD5532Dac* chip0 = hw_.DacChip(0);
  cAD5532Dac* chip1 = hw_.DacChip(1);
  fe->SetScale(1.6, 1);
  const int32_t gain = chip0->GetChannelCode(9);
  ASSERT_NE(gain, 8192);
  chip1->WriteChannel(31, 7);
  cVelmarAcqIF acq;
  acq.RestoreHardwareState();
  EXPECT_EQ(chip0->GetChannelCode(9), 8192);
  EXPECT_EQ(chip1->GetChannelCode(31), cVelmarCalMgr::kDefaultRefClockDac);
  fe->SetScale(1.6, 1);
  EXPECT_EQ(chip0->GetChannelCode(9), gain) << "the same scale reprogrammed";
}

TEST_F(VelmarBoard, ARunRemakesADeletedTriggerDriverAndKeepsAnExistingOne) {
  cTrigDriver* made = g_pTrigDriver;
  ASSERT_NE(made, nullptr);
  hw_.ResetBeforeAcquisition();
  EXPECT_EQ(g_pTrigDriver, made);
  DeleteTriggerDriver();
  hw_.ResetBeforeAcquisition();
  EXPECT_NE(dynamic_cast<cVelmarTrigDriver*>(g_pTrigDriver), nullptr);
  hw_.Exit();
  EXPECT_EQ(g_pTrigDriver, nullptr) << "the remade driver goes with the board";
}

TEST_F(VelmarBoard, CorrectionFilterByInterval) {
  struct {
    double interval;
    int32_t filter;
  } cases[] = {{50e-12, 3}, {100e-12, 2}, {200e-12, 1}, {400e-12, 0}, {25e-12, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(CorrectionFilterForInterval(kCorrectionOn, c.interval), c.filter) << c.interval;
  EXPECT_EQ(CorrectionFilterForInterval(0, 50e-12), 0);
}

TEST_F(VelmarBoard, PanelCodes) {
  cVelmarAcqIF acq;
  for (uint32_t code : {32u, 63u, 256u, 528u}) EXPECT_FALSE(acq.IsValidPanelCode(code)) << code;
  for (uint32_t code : {0u, 31u, 64u, 255u, 512u, 527u})
    EXPECT_TRUE(acq.IsValidPanelCode(code)) << code;
}

TEST_F(VelmarBoard, CalSignalRouting) {
  struct {
    int32_t code;
    int a, b, c;
  } cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 1, 1}, {7, 1, 1, 1},
               {0, 0, 0, 0}, {3, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}};
  for (const auto& c : cases) {
    hw_.SetCalSignalRouting(7);
    hw_.SetCalSignalRouting(c.code);
    EXPECT_EQ(hw_.BoardEnableLatch(0x10)->GetValue(), 1u) << c.code;
    EXPECT_EQ(hw_.BoardEnableLatch(0x20)->GetValue(), static_cast<unsigned>(c.a)) << c.code;
    EXPECT_EQ(hw_.BoardEnableLatch(0x40)->GetValue(), static_cast<unsigned>(c.b)) << c.code;
    EXPECT_EQ(hw_.BoardEnableLatch(0x80)->GetValue(), static_cast<unsigned>(c.c)) << c.code;
  }
  cVelmarAcqIF acq;
  hw_.SetCalSignalRouting(7);
  acq.SetCalSignalMode(3);
  for (uint32_t mask : {0x20u, 0x40u, 0x80u}) EXPECT_EQ(hw_.BoardEnableLatch(mask)->GetValue(), 0u);
  acq.SetCalSignalMode(1);  // routing 4
  EXPECT_EQ(hw_.BoardEnableLatch(0x40)->GetValue(), 1u);
  EXPECT_EQ(hw_.BoardEnableLatch(0x80)->GetValue(), 1u);
  acq.EnableAcqInterrupts();
  EXPECT_EQ(hw_.Control() & kControlInterrupts, kControlInterrupts);
}

TEST_F(VelmarBoard, InitMarksChipsZeroToThreeWithTheBoard) {
  // Without the board nothing is claimed.
  cVelmarAcqIF acq;
  acq.Init();
  EXPECT_FALSE(g_InstrumentInfo.IsHwPresent(0));
  EXPECT_EQ(g_InstrumentInfo.GetSpareFlagB(), 1);
  g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
  acq.Init();
  cVelmarQuillonHwVars vars;
  const int32_t expected[] = {0, 1, 2, 3, 6, 6};
  for (int32_t n = 0; n < 6; ++n) EXPECT_EQ(vars.GetModelChip(n), expected[n]) << n;
  EXPECT_EQ(vars.GetModelChip(3), 3);
  EXPECT_EQ(vars.GetModelChip(4), 6);
  EXPECT_EQ(vars.GetModelChip(9), 6);
}

TEST_F(VelmarBoard, ChipsForSource) {
  cVelmarQuillonHwVars vars;
  struct {
    int32_t mode, source, flag, count, a, b;
  } cases[] = {{2, 0, 0, 2, 0, 1},  {2, 0, 1, 1, 0, -1}, {0, 0, 0, 1, 0, -1}, {2, 1, 0, 2, 2, 3},
               {2, 1, 1, 1, 2, -1}, {0, 1, 0, 1, 1, -1}, {0, 1, 1, 1, 0, -1}, {0, 2, 0, 1, 2, -1},
               {0, 3, 0, 1, 3, -1}, {0, 3, 1, 1, 2, -1}, {0, 4, 0, 1, 4, -1}, {0, 5, 0, 1, 5, -1},
               {0, 9, 0, 1, -1, -1}};
  for (const auto& c : cases) {
    vars.SetMuxingMode(c.mode);
    int32_t out[2] = {-1, -1};
    EXPECT_EQ(vars.GetChipsForSource(c.source, out, c.flag), c.count) << c.source;
    EXPECT_EQ(out[0], c.a) << c.mode << " " << c.source << " " << c.flag;
    if (c.count == 2) {
      EXPECT_EQ(out[1], c.b) << c.source;
    }
  }
  vars.SetMuxingMode(2);
  EXPECT_TRUE(vars.IsPartnerSource(1));
  EXPECT_TRUE(vars.IsPartnerSource(3));
  EXPECT_FALSE(vars.IsPartnerSource(0));
}

TEST_F(VelmarBoard, VertDitherAndInterleave) {
  cVelmarQuillonHwVars vars;
  EXPECT_EQ(vars.GetVertDither(), 16);
  g_CmdSwitches.noVertDither = 1;
  EXPECT_EQ(vars.GetVertDither(), 0);
  EXPECT_EQ(vars.DitherBiasBase(), 0);
  EXPECT_EQ(vars.GetInterleaveEntry(0), 6);
  EXPECT_EQ(vars.GetInterleaveEntry(12), 5);
  EXPECT_EQ(vars.ClockTime(0), 8e-09);
  g_CmdSwitches.clkKludge = 1;
  cVelmarQuillonHwVars kludged;
  EXPECT_EQ(kludged.ClockTime(1), 1.6e-08);
  EXPECT_EQ(kludged.ClockByte(0), 3);
  EXPECT_EQ(kludged.ClockByte(1), 7);
}

TEST_F(VelmarBoard, ManagerChipsByMuxingMode) {
  ASSERT_TRUE(g_InstrumentInfo.IsFourChannel());
  cVelmarQuillonHwVars vars;
  vars.SetMuxingMode(2);
  auto paired = CreateVelmarQuillonMgr(vars);
  ASSERT_NE(paired, nullptr);
  for (int32_t slot = 0; slot < 6; ++slot)
    EXPECT_EQ(paired->Live(slot) != nullptr, slot < 2) << slot;
  paired->DeleteChips();
  vars.SetMuxingMode(0);
  auto unpaired = CreateVelmarQuillonMgr(vars);
  for (int32_t slot = 0; slot < 6; ++slot)
    EXPECT_EQ(unpaired->Live(slot) != nullptr, slot < 4) << slot;
  unpaired->DeleteChips();
}

TEST_F(VelmarBoard, NoQuillonInitSkipsTheChipInitialisation) {
  g_InstrumentInfo.SetHwPresent(0);
  g_CmdSwitches.noQuillonInit = 1;
  hw_.ResetBeforeAcquisition();
  EXPECT_FALSE(g_pVelmarQuillonUtil->Initialised());
  EXPECT_EQ(hw_.BoardEnableLatch(0x200)->GetValue(), 1u);
  EXPECT_EQ(hw_.BoardEnableLatch(0x1)->GetValue(), 0u);  // "clkkludge" off
  g_CmdSwitches.clkKludge = 1;
  hw_.ResetBeforeAcquisition();
  EXPECT_EQ(hw_.BoardEnableLatch(0x1)->GetValue(), 1u);
}

TEST_F(VelmarBoard, OneFanWarnsOnce) {
  InitUserMessages();
  const int shutdowns = plat::sysinfo::ShutdownRequests();  // the count is the process's
  auto count62 = [] {
    int n = 0;
    for (const auto& m : ActiveMessageElements()) n += m.slot == kOneFanMessage - 1;
    return n;
  };
  hw_.SetControlBits(kControlInterrupts, true);
  hw_.SetStatus(kStatusOneFanFailed);
  hw_.PollStatus();
  EXPECT_EQ(count62(), 1);
  EXPECT_EQ(hw_.Control() & kControlOneFanInterrupt, 0u);
  hw_.SetControlBits(kControlOneFanInterrupt, true);
  hw_.PollStatus();
  EXPECT_EQ(count62(), 1);
  EXPECT_EQ(hw_.Control() & kControlOneFanInterrupt, kControlOneFanInterrupt);
  EXPECT_EQ(plat::sysinfo::ShutdownRequests(), shutdowns);
}

TEST_F(VelmarBoard, FanFailureShowsTheMessageAndAsksVantorToShutDown) {
  std::vector<std::string> boxes;
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.caption + "|" + r.text);
    return IDOK;
  });
  int hooks = 0;
  plat::sysinfo::SetShutdownHook([&](bool reboot) {
    EXPECT_FALSE(reboot);
    ++hooks;
  });
  const int before = plat::sysinfo::ShutdownRequests();
  // With the one-fan bit too, only the shutdown runs.
  hw_.SetStatus(kStatusFanFailure | kStatusOneFanFailed);
  hw_.PollStatus();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string(kFanFailureTitle) + "|" + kFanFailureText);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(plat::sysinfo::ShutdownRequests(), before + 1);
  EXPECT_TRUE(FanWarned());
}

TEST_F(VelmarBoard, OverloadsAreHandledInChannelOrder) {
  hw_.SetOverloads(0xA);  // channels 1 and 3
  hw_.SetStatus(0x20);
  hw_.PollStatus();
  EXPECT_EQ(hw_.overloads, (std::vector<int32_t>{1, 3}));
  hw_.overloads.clear();
  hw_.SetStatus(0);
  hw_.PollStatus();
  EXPECT_TRUE(hw_.overloads.empty());
}

TEST_F(VelmarBoard, SelfCalWithoutHardwareSucceedsAndLeavesTheTimerOff) {
  cVelmarAcqIF acq;
  g_ScopeTimerTable.Stop(cSelfCal::kTimerId);
  SetSelfCalDue(true);
  EXPECT_EQ(acq.RunPeriodicSelfCal(0), 1);
  EXPECT_FALSE(g_ScopeTimerTable.IsEnabled(cSelfCal::kTimerId));
  EXPECT_TRUE(IsSelfCalDue());
}

TEST_F(VelmarBoard, SelfCalWithTheBoardRestartsTheClocksAndRearms) {
  g_InstrumentInfo.SetHwPresent(0);
  cVelmarAcqIF acq;
  SetSelfCalDue(true);
  EXPECT_EQ(acq.RunPeriodicSelfCal(0), 1);
  EXPECT_FALSE(IsSelfCalDue());
  EXPECT_TRUE(g_ScopeTimerTable.IsEnabled(cSelfCal::kTimerId));
  EXPECT_EQ(g_pSelfCal->RepeatPeriod(), 300.0);
  char text[8] = "x";
  EXPECT_EQ(g_pSelfCal->RunReport(text), 1);
  EXPECT_STREQ(text, "");
  g_ScopeTimerTable.Stop(cSelfCal::kTimerId);
}

}  // namespace
