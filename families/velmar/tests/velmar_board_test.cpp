// The Velmar board without hardware: bring-up and teardown of the object graph, the acquisition
// interface's tables, the memory-controller variables and manager, the status poll and the
// periodic self-calibration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/acq_loop.h"
#include "acquisition/board_timer.h"
#include "acquisition/calibrator.h"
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
#include "platform/os/config.h"
#include "signals/constant_sets.h"
#include "trigger/model/trig_group.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_acq_if.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_family.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_neighbours.h"
#include "families/velmar/velmar_trig_level.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "families/velmar/velmar_quillon_hw_vars.h"
#include "families/velmar/velmar_quillon_util.h"
#include "families/velmar/velmar_self_cal.h"
#include "families/velmar/velmar_trigger.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "hardware/chips/ostrel_access.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace velmar_board_test {

using namespace Velmar;

// A board on plain memory whose overload handling records the channels.
class cRecordingHwObj : public cVelmarHwObj {
 public:
  // The channels in the order the poll handed them over, so a test can check order as well as
  // membership. It grows across polls until a test clears it, and stays empty while
  // recordOverloads is off.
  std::vector<int32_t> overloads;
  // Off: the overloads reach the family's own handling.
  bool recordOverloads = true;
  // The qualified call goes straight to the base class, past the override below and its
  // recordOverloads flag, so a test can drive the family's handling for one channel without a
  // status poll.
  void HandleOverload(int32_t channel) { cVelmarHwObj::HandleChannelOverload(channel); }
  // On plain memory a status register can be written like any other: the value planted here is
  // what the next PollStatus reads. FindReg's result is used without a check, so the registers
  // must be mapped first, which the fixture's SetUp does.
  void SetStatus(uint32_t v) { FindReg(kRegStatus)->Write(v); }
  void SetOverloads(uint32_t v) { FindReg(kRegOverload)->Write(v); }
  uint32_t Control() { return FindReg(kRegControl)->Read(); }

 protected:
  // PollStatus delivers each overloaded channel here. The flag is read at every call, so a fixture
  // may switch to the real handling after bring-up.
  void HandleChannelOverload(int32_t channel) override {
    if (recordOverloads) overloads.push_back(channel);
    else cVelmarHwObj::HandleChannelOverload(channel);
  }
};

// Builds a fresh board for each test. The command switches, the hardware-present marks and the fan
// warning are process-wide, so they are put back to their defaults before bring-up and the first
// two again after teardown; a test that needs hardware or a switch sets it itself.
class VelmarBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CmdSwitches = sCmdSwitches{};
    g_InstrumentInfo.ClearHwPresent();
    ResetFanWarned();
    // Mapping comes before Init, and the resets above come before both, so the object graph is
    // built over mapped registers and under default switches.
    hw_.MapRegisters();
    hw_.Init();
  }
  void TearDown() override {
    // Runs also after tests that have called Exit themselves, so a second Exit on a board already
    // taken down has to do nothing harmful.
    hw_.Exit();
    g_InstrumentInfo.ClearHwPresent();
    g_CmdSwitches = sCmdSwitches{};
    // The hook and the responder are lambdas holding references to locals of the test body, which
    // are gone by now. Dropping them keeps a later test from calling into a dead stack frame.
    plat::sysinfo::SetShutdownHook(nullptr);
    ui::SetMessageBoxResponder(nullptr);
  }
  cRecordingHwObj hw_;
};

TEST_F(VelmarBoard, BringUpBuildsTheGraphInOrderAndExitDeletesIt) {
  // Copied before Exit, which empties the board's own list. The whole list is compared, so a
  // bring-up step added, removed or moved has to be changed here too.
  const std::vector<std::string> order(hw_.BuiltObjects().begin(), hw_.BuiltObjects().end());
  EXPECT_EQ(
      order,
      (std::vector<std::string>{
          "Velmar: memory-controller utility", "Velmar: board timer", "Velmar: channel DAC blocks",
          "Velmar: calibrator", "Velmar: measurement ADC", "Velmar: probe manager",
          "Velmar: clock synthesizer",
          "Velmar: interpolator", "Velmar: temperature sensors", "Velmar: trigger chip interfaces",
          "Velmar: self-cal", "Velmar: variables", "Velmar: memory-controller manager",
          "Velmar: Ostrel manager", "Velmar: muxing and window template",
          "Velmar: Ostrel acquisition objects", "Velmar: inner loops",
          "Velmar: calibration manager", "Velmar: trigger driver"}));
  // Every input has its own DAC block and chip, while the auxiliary trigger DAC and the
  // interpolator are the same objects for all four.
  for (int32_t n = 0; n < cVelmarHwObj::kChannels; ++n) {
    ASSERT_NE(hw_.ChanDacs(n), nullptr) << n;
    EXPECT_EQ(hw_.ChanDacs(n)->Chip(), hw_.DacChip(n)) << "chip n serves input n";
    const sVelmarChannelHw in = hw_.ChannelHw(n);
    EXPECT_EQ(in.dacs, hw_.ChanDacs(n));
    EXPECT_EQ(in.auxTrigDac, hw_.DacChip(cVelmarHwObj::kAuxTrigDacChip));
    EXPECT_EQ(in.interp, hw_.Interp());
    EXPECT_NE(in.block, nullptr);
  }
  // An index past the last input or below zero gives null instead of reaching outside the arrays;
  // callers can probe with it.
  EXPECT_EQ(hw_.ChanDacs(4), nullptr);
  EXPECT_EQ(hw_.DacChip(-1), nullptr);
  EXPECT_NE(hw_.TimerDac(cVelmarHwObj::kTimerADacChip), nullptr);
  EXPECT_NE(hw_.TimerDac(cVelmarHwObj::kTimerBDacChip), nullptr);
  EXPECT_NE(dynamic_cast<cVelmarTrigDriver*>(g_pTrigDriver), nullptr);
  ASSERT_NE(g_pVelmarCalMgr, nullptr);
  EXPECT_EQ(g_pCalMgr, g_pVelmarCalMgr);
  EXPECT_EQ(g_pVelmarCalMgr->Block().header.status, 2);
  EXPECT_EQ(g_pVelmarHwObj, &hw_);
  ASSERT_NE(hw_.Calibrator(), nullptr);
  EXPECT_EQ(g_pCalibrator, static_cast<cCalibrator*>(hw_.Calibrator()));
  EXPECT_EQ(g_pQuillonUtil, g_pVelmarQuillonUtil);
  EXPECT_NE(g_pQuillonMgr, nullptr);
  EXPECT_EQ(cVelmarSelfCal::LiveCount(), 1);
  EXPECT_EQ(cVelmarQuillonHwVars::LiveCount(), 1);
  EXPECT_EQ(&QuillonHwVars(), g_pVelmarQuillonHwVars);
  // The pointers have different types, and a braced list in a range-for needs one common type,
  // hence the casts to const void*.
  for (const void* raw : {static_cast<const void*>(g_pOstrelAcquireStream),
                          static_cast<const void*>(g_pOstrelAcquire),
                          static_cast<const void*>(g_pOstrelAcquireAvg),
                          static_cast<const void*>(g_pOstrelAcquireAvgAdcSlices),
                          static_cast<const void*>(g_pOstrelDump)})
    EXPECT_NE(raw, nullptr);
  hw_.Exit();
  EXPECT_EQ(g_pOstrelAcquire, nullptr);
  EXPECT_EQ(g_pOstrelDump, nullptr);
  EXPECT_TRUE(hw_.BuiltObjects().empty());
  EXPECT_EQ(g_pTrigDriver, nullptr);
  EXPECT_EQ(g_pCalibrator, nullptr);
  EXPECT_EQ(hw_.ChanDacs(0), nullptr);
  EXPECT_EQ(hw_.DacChip(0), nullptr);
  EXPECT_EQ(hw_.Interp(), nullptr);
  EXPECT_EQ(g_pQuillonMgr, nullptr);
  EXPECT_EQ(g_pSelfCal, nullptr);
  EXPECT_EQ(g_pCalMgr, nullptr);
  EXPECT_EQ(g_pVelmarQuillonHwVars, nullptr);
  // Of the globals checked after Exit this is the one that stays set; the others have gone back to
  // null.
  EXPECT_NE(g_pQuillonUtil, nullptr);
  // The live counts show that the objects were really destroyed, which null pointers alone would
  // not prove.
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
  // The two sensor rows test the ends of a run of select bits: 0x10 shifted left by 4 is 0x100,
  // which fits one bit per sensor in index order.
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
    // The select register is read between Begin and End and once more after End, because a chip
    // left selected would also listen to the next output's traffic on the shared bus.
    out->Begin();
    EXPECT_EQ(select->Read(), c.select) << c.output;
    out->End();
    EXPECT_EQ(select->Read(), 0u) << c.output;
  }
  // The count itself is the first index without an output.
  EXPECT_EQ(hw_.SerialOut(kSerialOutCount), nullptr);
  // A bank frame goes out over the primary trigger output: its clock and data register moved.
  auto* vex = dynamic_cast<cVelmarVexIIIF*>(PrimaryTriggerChip().GetChipIF());
  ASSERT_NE(vex, nullptr);
  // Preloaded with ones, so the 0 read below can only come from the frame. 0x1235 ends in binary
  // 0101: bank bit 1 is 0 while its neighbours, bits 0 and 2, are 1, so stopping one bit early or
  // late would leave a different value.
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
  // The view is the access object the manager hands out. The loop board and the window template
  // must hold this same pointer, so that all of them work on one set of chips.
  cOstrelMgrAccess* view = mgr->Access();
  ASSERT_NE(hw_.Muxing(), nullptr);
  ASSERT_NE(hw_.WindowTemplate(), nullptr);
  EXPECT_EQ(g_pMuxingConfig, hw_.Muxing());
  EXPECT_EQ(g_pWindowTemplate, hw_.WindowTemplate());
  EXPECT_EQ(g_HSLoopBoard.ostrel, view);
  EXPECT_EQ(g_HSLoopBoard.muxing, hw_.Muxing());
  EXPECT_EQ(g_HSLoopBoard.interp, hw_.Interp());
  EXPECT_EQ(hw_.WindowTemplate()->Ostrel(), view);
  EXPECT_EQ(hw_.WindowTemplate()->Muxing(), hw_.Muxing());
  EXPECT_NE(GetFamilyLoop(kLoopImplNorm), nullptr);
  // The mode the settings hold was set: the manager knows it.
  EXPECT_EQ(hw_.Muxing()->GetMode(), 0);
  EXPECT_EQ(mgr->GetMuxingMode(), 0);
  EXPECT_EQ(mgr->IsMuxingOn(), 0);
  // Set through the global configuration and read back from the manager, which shows that the two
  // are connected; setting the mode on the manager itself would prove nothing.
  g_pMuxingConfig->SetMuxingMode(1);
  EXPECT_EQ(mgr->GetMuxingMode(), 1);
  EXPECT_EQ(mgr->IsMuxingOn(), 1);
  EXPECT_EQ(view->GetChip(2), mgr->GetChipAccessForChannel(2));
  // From here on mgr and view are left alone, since they belong to what Exit takes down. The
  // checks below read only globals and the board's own accessors.
  hw_.Exit();
  EXPECT_EQ(g_pOstrelMgr, nullptr);
  EXPECT_EQ(g_pMuxingConfig, nullptr);
  EXPECT_EQ(g_pWindowTemplate, nullptr);
  EXPECT_EQ(g_HSLoopBoard.ostrel, nullptr);
  EXPECT_EQ(g_HSLoopBoard.muxing, nullptr);
  EXPECT_EQ(g_HSLoopBoard.interp, nullptr);
  EXPECT_EQ(GetFamilyLoop(kLoopImplNorm), nullptr);
  EXPECT_EQ(hw_.OstrelChip(0), nullptr);
}

// The inputs' comparator path and the shared main-trigger latch are the 0x150 latches 0x1 and
// 0x100; the inputs' outputs reach the memory controller and the Ostrel chips.
TEST_F(VelmarBoard, TheInputsGetTheirLatchesAndOutputs) {
  // All four inputs are expected to carry the same two latch objects, so a write through one input
  // is seen by the others. The callbacks are only tested for being set here.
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
  // Two latches share one register, and each may change only its own bit: 0x100 and then 0x1 must
  // add up to 0x101. A latch that wrote the whole register would leave 0x1.
  hw_.TrigPathLatch(0x100)->Write(1);
  hw_.TrigPathLatch(0x1)->Write(1);
  EXPECT_EQ(reg->Read(), 0x101u);
  EXPECT_EQ(hw_.TrigPathLatch(0x10), nullptr);
  // No signal manager, no memory-controller chip serving the source: nothing is written.
  const int16_t table[2] = {1, 2};
  // There is no assertion on these calls: the test is that they return normally for source 7,
  // which none of the four inputs is.
  hw_.ChannelHw(0).setCorrectionTable(7, table, 2);
  hw_.ChannelHw(0).setVerticalIncrement(7, 0.5);
}

// The board with its four front ends made by the family's factory row over its inputs.
class VelmarBoardWithInputs : public VelmarBoard {
 protected:
  // The order matters: the board must exist before the front ends that work on its chips, and the
  // family row must be installed and the model selected before CreateFrontEnds looks for its
  // maker. The forced id counts only once SelectModel has run.
  void SetUp() override {
    VelmarBoard::SetUp();
    InstallVelmarFamily();
    g_InstrumentInfo.SetForcedModelId(21);
    g_InstrumentInfo.SelectModel();
    CreateFrontEnds();
  }
  // Undoes SetUp in reverse. The front ends go first because they hold pointers into the board,
  // which the base TearDown destroys. The empty makers then clear the family row, and the model is
  // selected again without a forced id, so later tests do not inherit this family.
  void TearDown() override {
    DeleteFrontEnds();
    InstallAcqFamily(kAcqFamilyVelmar, sAcqFamilyMakers());
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    VelmarBoard::TearDown();
  }
  // As a member it is built before SetUp and destroyed after TearDown, so it spans bring-up, the
  // test and Exit.
  velmar_test::HwPresent present_;  // the chips keep their codes
};

// A run start resets the inputs' DAC chips and writes the clock DACs from the block; the trigger
// timer and the auxiliary level get the codes they held back.
TEST_F(VelmarBoardWithInputs, ARunStartResetsTheDacsAndPutsTheHeldCodesBack) {
  cAD5532Dac* chip0 = hw_.DacChip(0);
  cAD5532Dac* chip1 = hw_.DacChip(1);
  cAD5532Dac* chip2 = hw_.DacChip(2);
  // Three codes must survive the reset: chip 1 channel 30, written here through the timer's DAC,
  // and chip 2 channels 30 and 31. Each gets its own value, so that codes put back on the wrong
  // channel would show.
  hw_.TimerDac(cVelmarHwObj::kTimerADacChip)->Write(0x1234);
  chip2->WriteChannel(30, 0x2345);
  chip2->WriteChannel(31, 0x0456);
  // These channels are not held. Channel 9 must fall back to mid-scale, and channel 31 must take
  // its code from the calibration block; 100 and 5 are neither of those results.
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
  EXPECT_EQ(hw_.OstrelChip(3)->GetSliceGainDac(0) & 0x1F, cVelmarOstrelCalMgr::kDefaultSliceGainDac);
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
  // If the programmed gain happened to equal the reset code 8192, the checks below could not tell
  // a reset channel from a reprogrammed one.
  ASSERT_NE(gain, 8192);
  // A wrong code on the clock DAC makes it visible that the restore writes the block's value
  // again.
  chip1->WriteChannel(31, 7);
  cVelmarAcqIF acq;
  acq.RestoreHardwareState();
  EXPECT_EQ(chip0->GetChannelCode(9), 8192);
  EXPECT_EQ(chip1->GetChannelCode(31), cVelmarCalMgr::kDefaultRefClockDac);
  // Exactly the same arguments as before. If the front end still took its scale as set and skipped
  // the write, channel 9 would stay at 8192.
  fe->SetScale(1.6, 1);
  EXPECT_EQ(chip0->GetChannelCode(9), gain) << "the same scale reprogrammed";
}

// The first reset must keep the very same object, so the pointers are compared. After
// DeleteTriggerDriver the old pointer is dead and a new object could even get its address, so the
// second check asks only for a driver of the right type.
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
  // Each doubling of the interval from 50 ps lowers the filter by one, from 3 down to 0 at 400 ps.
  // The 25 ps row shows that shorter intervals stay at 3 and do not go on to 4.
  struct {
    double interval;
    int32_t filter;
  } cases[] = {{50e-12, 3}, {100e-12, 2}, {200e-12, 1}, {400e-12, 0}, {25e-12, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(CorrectionFilterForInterval(kCorrectionOn, c.interval), c.filter) << c.interval;
  // With the correction off the interval no longer matters: 50 ps would give 3 above, and here
  // gives 0.
  EXPECT_EQ(CorrectionFilterForInterval(0, 50e-12), 0);
}

TEST_F(VelmarBoard, PanelCodes) {
  cVelmarAcqIF acq;
  // The codes sit on both sides of the edges: 31 is valid and 32 not, 63 is not and 64 is, 255 is
  // valid and 256 not, 527 is valid and 528 not. Whoever moves a limit has to move its pair here.
  for (uint32_t code : {32u, 63u, 256u, 528u}) EXPECT_FALSE(acq.IsValidPanelCode(code)) << code;
  for (uint32_t code : {0u, 31u, 64u, 255u, 512u, 527u})
    EXPECT_TRUE(acq.IsValidPanelCode(code)) << code;
}

// The routing code is a choice and not a bit mask: 4 switches on the second and third latch
// together, and 3 switches on none, where 1 and 2 combined would have given the first two. Codes
// other than 1, 2, 4 and 7 in the table clear all three.
TEST_F(VelmarBoard, CalSignalRouting) {
  struct {
    int32_t code;
    int a, b, c;
  } cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 1, 1}, {7, 1, 1, 1},
               {0, 0, 0, 0}, {3, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}};
  for (const auto& c : cases) {
    // Code 7 first sets all three latches, so a 0 found afterwards was actively cleared and not
    // just never set.
    hw_.SetCalSignalRouting(7);
    hw_.SetCalSignalRouting(c.code);
    // This latch is on after every code, even those that switch all three routes off.
    EXPECT_EQ(hw_.BoardEnableLatch(0x10)->GetValue(), 1u) << c.code;
    EXPECT_EQ(hw_.BoardEnableLatch(0x20)->GetValue(), static_cast<unsigned>(c.a)) << c.code;
    EXPECT_EQ(hw_.BoardEnableLatch(0x40)->GetValue(), static_cast<unsigned>(c.b)) << c.code;
    EXPECT_EQ(hw_.BoardEnableLatch(0x80)->GetValue(), static_cast<unsigned>(c.c)) << c.code;
  }
  cVelmarAcqIF acq;
  hw_.SetCalSignalRouting(7);
  // The interface's mode is translated before it reaches the board, so mode numbers and routing
  // codes must not be mixed up: mode 3 ends with every route off, mode 1 with the pair of code 4.
  acq.SetCalSignalMode(3);
  for (uint32_t mask : {0x20u, 0x40u, 0x80u}) EXPECT_EQ(hw_.BoardEnableLatch(mask)->GetValue(), 0u);
  acq.SetCalSignalMode(1);  // routing 4
  EXPECT_EQ(hw_.BoardEnableLatch(0x40)->GetValue(), 1u);
  EXPECT_EQ(hw_.BoardEnableLatch(0x80)->GetValue(), 1u);
  // Compared under the mask, so other control bits may have any value, but every bit of the mask
  // must be set.
  acq.EnableAcqInterrupts();
  EXPECT_EQ(hw_.Control() & kControlInterrupts, kControlInterrupts);
}

TEST_F(VelmarBoard, InitMarksChipsZeroToThreeWithTheBoard) {
  // Without the board nothing is claimed.
  cVelmarAcqIF acq;
  // Init must succeed without a board too: the spare flag is set either way, while the present
  // mark stays off.
  acq.Init();
  EXPECT_FALSE(g_InstrumentInfo.IsHwPresent(0));
  EXPECT_EQ(g_InstrumentInfo.GetSpareFlagB(), 1);
  g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
  acq.Init();
  // Made after the second Init, so it is built with the hardware already marked. Numbers 0 to 3
  // give their own chip; those tested from 4 up, including 9 past the loop's range, all give 6.
  cVelmarQuillonHwVars vars;
  const int32_t expected[] = {0, 1, 2, 3, 6, 6};
  for (int32_t n = 0; n < 6; ++n) EXPECT_EQ(vars.GetModelChip(n), expected[n]) << n;
  EXPECT_EQ(vars.GetModelChip(3), 3);
  EXPECT_EQ(vars.GetModelChip(4), 6);
  EXPECT_EQ(vars.GetModelChip(9), 6);
}

TEST_F(VelmarBoard, ChipsForSource) {
  cVelmarQuillonHwVars vars;
  // In mode 2 a source takes a pair of chips, source 1 taking 2 and 3, and the flag cuts that to
  // the first of the pair. In mode 0 a source takes the chip of its own number, and the flag moves
  // an odd source to the chip below, 3 to 2. Source 9 still returns a count of 1 with chip -1, so
  // callers cannot rely on the count alone.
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
    // The second entry means something only when two chips are returned, so the -1 in the
    // single-chip rows is not compared.
    if (c.count == 2) {
      EXPECT_EQ(out[1], c.b) << c.source;
    }
  }
  vars.SetMuxingMode(2);
  // In mode 2 the odd sources are the partners.
  EXPECT_TRUE(vars.IsPartnerSource(1));
  EXPECT_TRUE(vars.IsPartnerSource(3));
  EXPECT_FALSE(vars.IsPartnerSource(0));
}

TEST_F(VelmarBoard, VertDitherAndInterleave) {
  cVelmarQuillonHwVars vars;
  EXPECT_EQ(vars.GetVertDither(), 16);
  // The object already exists, so the answer changing from 16 to 0 shows that the switch is read
  // at each call and not stored at construction.
  g_CmdSwitches.noVertDither = 1;
  EXPECT_EQ(vars.GetVertDither(), 0);
  EXPECT_EQ(vars.DitherBiasBase(), 0);
  EXPECT_EQ(vars.GetInterleaveEntry(0), 6);
  EXPECT_EQ(vars.GetInterleaveEntry(12), 5);
  EXPECT_EQ(vars.ClockTime(0), 8e-09);
  g_CmdSwitches.clkKludge = 1;
  // A second object is made after the switch is set, so the test holds whether the clock tables
  // are chosen at construction or at each call.
  cVelmarQuillonHwVars kludged;
  EXPECT_EQ(kludged.ClockTime(1), 1.6e-08);
  EXPECT_EQ(kludged.ClockByte(0), 3);
  EXPECT_EQ(kludged.ClockByte(1), 7);
}

// With mode 2 only slots 0 and 1 get chips, with mode 0 slots 0 to 3; slots 4 and 5 stay empty in
// both. The numbers hold for a four-channel instrument, hence the assertion first.
TEST_F(VelmarBoard, ManagerChipsByMuxingMode) {
  ASSERT_TRUE(g_InstrumentInfo.IsFourChannel());
  cVelmarQuillonHwVars vars;
  vars.SetMuxingMode(2);
  auto paired = CreateVelmarQuillonMgr(vars);
  ASSERT_NE(paired, nullptr);
  for (int32_t slot = 0; slot < 6; ++slot)
    EXPECT_EQ(paired->Live(slot) != nullptr, slot < 2) << slot;
  // The first manager gives up its chips before the mode changes and the second is made, so the
  // two never hold chips at the same time.
  paired->DeleteChips();
  vars.SetMuxingMode(0);
  auto unpaired = CreateVelmarQuillonMgr(vars);
  for (int32_t slot = 0; slot < 6; ++slot)
    EXPECT_EQ(unpaired->Live(slot) != nullptr, slot < 4) << slot;
  unpaired->DeleteChips();
}

TEST_F(VelmarBoard, NoQuillonInitSkipsTheChipInitialisation) {
  // The argument is an index to mark as present and not an on/off value: this claims item 0, so
  // the switch is tried on a board that counts as there.
  g_InstrumentInfo.SetHwPresent(0);
  g_CmdSwitches.noQuillonInit = 1;
  hw_.ResetBeforeAcquisition();
  EXPECT_FALSE(g_pVelmarQuillonUtil->Initialised());
  // Only the chip initialisation is skipped; the rest of the reset still runs and sets this latch.
  EXPECT_EQ(hw_.BoardEnableLatch(0x200)->GetValue(), 1u);
  EXPECT_EQ(hw_.BoardEnableLatch(0x1)->GetValue(), 0u);  // "clkkludge" off
  // No new bring-up follows, so the latch changing from 0 to 1 shows that every reset reads the
  // switch afresh.
  g_CmdSwitches.clkKludge = 1;
  hw_.ResetBeforeAcquisition();
  EXPECT_EQ(hw_.BoardEnableLatch(0x1)->GetValue(), 1u);
}

TEST_F(VelmarBoard, OneFanWarnsOnce) {
  InitUserMessages();
  const int shutdowns = plat::sysinfo::ShutdownRequests();  // the count is the process's
  // A message's slot is its number less one. Counting the matches, instead of looking for one,
  // lets the test notice a duplicate.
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
  // The status bit is still set and the interrupt is switched on again by hand. The second poll
  // must neither repeat the message nor switch the interrupt off, because the warning has already
  // been given.
  hw_.SetControlBits(kControlOneFanInterrupt, true);
  hw_.PollStatus();
  EXPECT_EQ(count62(), 1);
  EXPECT_EQ(hw_.Control() & kControlOneFanInterrupt, kControlOneFanInterrupt);
  EXPECT_EQ(plat::sysinfo::ShutdownRequests(), shutdowns);
}

TEST_F(VelmarBoard, FanFailureShowsTheMessageAndAsksVantorToShutDown) {
  std::vector<std::string> boxes;
  // Answers the box at once, so the poll can go on without a user, and keeps caption and text for
  // the comparison.
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.caption + "|" + r.text);
    return IDOK;
  });
  int hooks = 0;
  plat::sysinfo::SetShutdownHook([&](bool reboot) {
    EXPECT_FALSE(reboot);
    ++hooks;
  });
  // The counter belongs to the whole process and may already be above zero, so only the difference
  // is checked.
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

// The board's interrupt path switches the event interrupt off with each event: every poll
// switches it on again (a second overload or probe event must reach the instrument), while the
// one-fan interrupt the poll switched off stays off.
TEST_F(VelmarBoard, EveryPollSwitchesTheEventInterruptOnAgain) {
  InitUserMessages();
  struct Case {
    const char* what;
    uint32_t status;
    uint32_t controlAfter;
  };
  // In the first two rows the poll brings the event bit back and leaves the one-fan bit on; in the
  // last it brings the event bit back but switches the one-fan bit off, so only the event bit
  // remains. That last row needs the fan warning not yet given, hence the reset before the loop.
  const Case cases[] = {
      {"no event", 0, kControlInterrupts},
      {"an overload", 0x20, kControlInterrupts},
      {"one fan", kStatusOneFanFailed, kControlEventInterrupt},
  };
  ResetFanWarned();
  for (const Case& c : cases) {
    hw_.SetControlBits(kControlInterrupts, true);
    hw_.SetControlBits(kControlEventInterrupt, false);  // as the interrupt path leaves it
    hw_.SetStatus(c.status);
    hw_.PollStatus();
    EXPECT_EQ(hw_.Control() & kControlInterrupts, c.controlAfter) << c.what;
  }
  ResetFanWarned();
}

TEST_F(VelmarBoard, OverloadsAreHandledInChannelOrder) {
  // 0xA is binary 1010, bits 1 and 3. The status word below carries only channel 1's bit, yet
  // channel 3 is expected as well: status says that there is an overload, and the overload
  // register says where.
  hw_.SetOverloads(0xA);  // channels 1 and 3
  hw_.SetStatus(0x20);
  hw_.PollStatus();
  EXPECT_EQ(hw_.overloads, (std::vector<int32_t>{1, 3}));
  hw_.overloads.clear();
  // The overload register still holds 0xA. With no overload bit in the status, the poll must not
  // act on it.
  hw_.SetStatus(0);
  hw_.PollStatus();
  EXPECT_TRUE(hw_.overloads.empty());
}

TEST_F(VelmarBoard, SelfCalWithoutHardwareSucceedsAndLeavesTheTimerOff) {
  cVelmarAcqIF acq;
  // Stopped first, so finding the timer off afterwards shows that the run did not start it.
  g_ScopeTimerTable.Stop(cSelfCal::kTimerId);
  SetSelfCalDue(true);
  EXPECT_EQ(acq.RunPeriodicSelfCal(0), 1);
  EXPECT_FALSE(g_ScopeTimerTable.IsEnabled(cSelfCal::kTimerId));
  // The run reports success but did no calibration, so the due mark has to stay for when there is
  // a board.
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
  // Starts as a non-empty string, so the empty text below shows that RunReport wrote to the
  // buffer.
  char text[8] = "x";
  EXPECT_EQ(g_pSelfCal->RunReport(text), 1);
  EXPECT_STREQ(text, "");
  // The timer table is global and outlives this board, so the rearmed timer is stopped by hand;
  // otherwise it would still be running in the next test.
  g_ScopeTimerTable.Stop(cSelfCal::kTimerId);
}

}  // namespace velmar_board_test

namespace velmar_board_test {

// What the family told the instrument around it.
struct sTold {
  // Frequency in hertz and length in milliseconds, in call order.
  std::vector<std::pair<int32_t, int32_t>> beeps;
  // Channel indices counted from 0, unlike the channel numbers in the messages, which count from
  // 1.
  std::vector<int32_t> events;
};
class cRecordingNeighbours : public cVelmarNeighbours {
 public:
  explicit cRecordingNeighbours(sTold& told) : told_(told) {}
  void Beep(int32_t hz, int32_t ms) override { told_.beeps.emplace_back(hz, ms); }
  void ReportAcquisitionEvent(int32_t channel) override { told_.events.push_back(channel); }

 private:
  // A reference and not a copy: the fixture reads what is recorded here, so its object must live
  // as long as this one is installed. Assigning a fresh value to that object between cases keeps
  // the reference good.
  sTold& told_;
};

// Lets overloads run through the family's real handling, from the registers through the poll to
// the beeps, events and messages. Every input starts at scale 3 with its protection armed, because
// an unarmed input is ignored.
class VelmarOverload : public VelmarBoardWithInputs {
 protected:
  void SetUp() override {
    VelmarBoardWithInputs::SetUp();
    InstallVelmarNeighbours(std::make_unique<cRecordingNeighbours>(told));
    InitUserMessages();
    hw_.recordOverloads = false;
    for (int32_t n = 0; n < cVelmarHwObj::kChannels; ++n) {
      Fe(n)->SetScale(0.8, 1);  // scale 3
      Gain(n)->EnableOverload();
    }
  }
  void TearDown() override {
    // The recorder is removed before the board goes down and before the fixture's own record,
    // which it refers to, is destroyed.
    InstallVelmarNeighbours(nullptr);
    VelmarBoardWithInputs::TearDown();
  }
  static cVelmarFrontEnd* Fe(int32_t n) { return dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(n)); }
  static cVelmarFtEndDriver* Gain(int32_t n) { return Fe(n)->GetGainDriver(); }
  // Puts the channel in both places the poll looks: for channel 1 that is bit 0x2 of the overload
  // register and 0x20 of the status. Any overload of another channel is overwritten.
  void Overload(int32_t channel) {
    hw_.SetOverloads(1u << channel);
    hw_.SetStatus(0x10u << channel);
    hw_.PollStatus();
  }
  // The shown messages whose text holds `part`.
  static int Shown(const char* part) {
    int n = 0;
    for (const auto& m : ActiveMessageElements()) n += std::string(m.text).find(part) != std::string::npos;
    return n;
  }
  sTold told;
};

// A 50 ohm input: the user is told once (a second overload while the box is open shows nothing),
// the remote sessions hear of channel n, the latch is pulsed back to 0 V and the detector armed
// again; the scale stays.
TEST_F(VelmarOverload, AFiftyOhmInputIsResetAndRearmedWithItsSettingsKept) {
  plat::config::Set("system.mouse_present", "1");
  ASSERT_TRUE(g_InstrumentInfo.IsMousePresent());
  Gain(1)->SetInputMode(cVelmarFtEndDriver::kInputMode50Ohm);
  // Disarmed in the control register only, so the bit found set at the end shows that the handling
  // armed the detector again.
  hw_.SetControlBits(kControlOverloadEnable0 << 1, false);
  std::vector<std::string> boxes;
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    // This reaches the handler a second time while the first call is still waiting in the box. If
    // that opened another box, this lambda would call itself without end. The nested call still
    // beeps and reports, hence two of each below and one box.
    Overload(1);  // the poll runs again from the box's own loop
    return IDOK;
  });
  // A code away from 0 V, so that the reset pulse on this channel leaves a visible trace.
  hw_.DacChip(1)->WriteChannel(27, 0x1234);
  Overload(1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "An overload was detected on channel 2! Please remove all inputs from channel 2.");
  EXPECT_EQ(told.events, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(told.beeps, (std::vector<std::pair<int32_t, int32_t>>{{500, 1000}, {500, 1000}}));
  EXPECT_EQ(hw_.DacChip(1)->GetChannelCode(27), hw_.DacChip(1)->VoltsToCode(0.0))
      << "the latch reset ends at 0 V";
  EXPECT_EQ(hw_.Control() & (kControlOverloadEnable0 << 1), kControlOverloadEnable0 << 1);
  EXPECT_EQ(Gain(1)->GetScale(), 3) << "the settings stay";
}

// A lasting overload latches again at every poll: its box shows once, and again only after a
// poll found the input free.
TEST_F(VelmarOverload, TheBoxShowsOncePerOverload) {
  plat::config::Set("system.mouse_present", "1");
  ASSERT_TRUE(g_InstrumentInfo.IsMousePresent());
  Gain(1)->SetInputMode(cVelmarFtEndDriver::kInputMode50Ohm);
  int boxes = 0;
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest&) {
    ++boxes;
    return IDOK;
  });
  struct Step {
    bool overloaded;
    int boxes;
  };
  // The fourth step is the free poll. It adds no box but ends the overload, so the fifth step
  // shows the second box and the sixth adds none. Five of the six steps are overloaded, which
  // gives the five events counted at the end.
  const Step steps[] = {{true, 1}, {true, 1}, {true, 1}, {false, 1}, {true, 2}, {true, 2}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].overloaded) {
      Overload(1);
    } else {
      hw_.SetOverloads(0);
      hw_.SetStatus(0);
      hw_.PollStatus();
    }
    EXPECT_EQ(boxes, steps[i].boxes) << i;
  }
  EXPECT_EQ(told.events.size(), 5u) << "every overload still reaches the remote sessions";
}

// Without a mouse the overload is message 61 with the channel's name.
TEST_F(VelmarOverload, WithoutAMouseAFiftyOhmOverloadIsMessage61) {
  plat::config::Set("system.mouse_present", "0");
  if (g_InstrumentInfo.IsMousePresent()) GTEST_SKIP() << "a mouse was seen before in this process";
  Gain(2)->SetInputMode(cVelmarFtEndDriver::kInputMode50Ohm);
  Overload(2);
  EXPECT_EQ(Shown("Please remove all inputs."), 1);
  EXPECT_EQ(told.events, (std::vector<int32_t>{2}));
}

TEST_F(VelmarOverload, AnInputWhoseProtectionIsNotArmedIsIgnored) {
  // The two modes are handled differently once an overload is accepted, so each is tried to show
  // that the armed check comes before that choice.
  for (const int32_t mode : {cVelmarFtEndDriver::kInputMode50Ohm, cVelmarFtEndDriver::kInputModeHighZ}) {
    Gain(0)->SetInputMode(mode);
    Gain(0)->DisableOverload();
    // The latch reset would move this channel to 0 V; finding the same code afterwards shows that
    // the reset was not run.
    hw_.DacChip(0)->WriteChannel(27, 0x1234);
    Overload(0);
    EXPECT_TRUE(told.beeps.empty());
    EXPECT_TRUE(told.events.empty());
    EXPECT_EQ(hw_.DacChip(0)->GetChannelCode(27), 0x1234);
    EXPECT_EQ(Gain(0)->GetScale(), 3);
  }
}

// A high-impedance input backs off to its least sensitive setting; an overload that is gone by
// then leaves no message, one that stays gives message 60, the short beep and the event.
TEST_F(VelmarOverload, AHighImpedanceInputBacksOffItsScale) {
  struct Case {
    const char* what;
    bool stays;
  };
  for (const Case c : {Case{"cleared in time", false}, Case{"still overloaded", true}}) {
    SCOPED_TRACE(c.what);
    told = {};
    InitUserMessages();
    Gain(3)->SetInputMode(cVelmarFtEndDriver::kInputModeHighZ);
    // The previous case left the input at its top scale, so it is brought back to 0.8 for the
    // back-off to have something to change.
    Fe(3)->SetScale(0.8, 1);
    // HandleOverload is called directly, so this register does not start the handling: it is what
    // a later look finds once the scale has been changed. 0x8 is the bit of channel 3.
    hw_.SetOverloads(c.stays ? 0x8 : 0);
    hw_.HandleOverload(3);
    EXPECT_EQ(Gain(3)->GetScale(), cVelmarFtEndDriver::kTopScale) << "8 V at factor 1";
    EXPECT_EQ(Shown("changed the vertical scale."), c.stays ? 1 : 0);
    if (c.stays) {
      EXPECT_EQ(told.beeps, (std::vector<std::pair<int32_t, int32_t>>{{500, 500}}));
      EXPECT_EQ(told.events, (std::vector<int32_t>{3}));
    } else {
      EXPECT_TRUE(told.beeps.empty());
      EXPECT_TRUE(told.events.empty());
    }
  }
}

// Channels that are not trigger sources get both comparators off (the parked level on path 1);
// a source whose setting word is 5 sets the both-comparators flag.
TEST_F(VelmarBoardWithInputs, ChannelsOutsideTheTriggerSourcesStopTriggering) {
  auto* fe0 = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(0));
  auto* fe2 = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(2));
  ASSERT_TRUE(fe0 && fe2);
  // The trigger sources are global state shared with other tests; they are saved here and put back
  // at the end.
  const sSignalSet held = ActiveTrigSources();
  ActiveTrigSources().Clear();
  ActiveTrigSources().Add(2);
  fe2->SetScale(0.8, 1);
  fe2->SetTrigLevels(2, 0.1f, 2, 0.0f, 0);
  // The comparator has to be on first, or finding it off below would prove nothing.
  ASSERT_EQ(fe2->GetTrigLvlDriver()->GetComparator(0).on, 1);
  ActiveTrigSources().Clear();
  ActiveTrigSources().Add(0);
  g_BothComparators.store(1);
  // Setting levels on input 0 is what switches input 2 off: a source's level change also deals
  // with the inputs that are not sources.
  fe0->SetTrigLevels(0, 0.2f, 2, 0.0f, 0);
  for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(fe2->GetTrigLvlDriver()->GetComparator(c).on, 0) << c;
  // Positive thresholds of comparators 0 and 1 (channels 19 and 13) at the parked level.
  for (const int32_t ch : {19, 13})
    EXPECT_EQ(hw_.DacChip(2)->GetChannelCode(ch), cVelmarTrigLvlDriver::kParkedLevelCode) << ch;
  EXPECT_EQ(fe0->GetTrigLvlDriver()->GetComparator(0).on, 1) << "the source itself triggers";
  // The call is made on the non-source itself this time, and its own request must not override the
  // source set.
  fe2->SetTrigLevels(2, 0.1f, 2, 0.0f, 0);
  EXPECT_EQ(fe2->GetTrigLvlDriver()->GetComparator(0).on, 0)
      << "its own levels do not switch a non-source back on";
  EXPECT_EQ(g_BothComparators.load(), 0) << "no source's setting word is 5";
  g_TrigSetupModes.secondMode.store(1);
  fe0->SetTrigLevels(0, 0.2f, 5, 0.0f, 0);
  EXPECT_EQ(g_TrigSetupModes.secondMode.load(), 0) << "kind 5 clears the second flag";
  fe0->SetMainTrigger(1);
  fe0->SetTrigLevels(0, 0.2f, 2, 0.0f, 0);
  EXPECT_EQ(fe0->GetTrigLvlDriver()->GetComparator(0).mainBit, 1) << "path 0 under the main trigger";
  fe0->SetMainTrigger(0);
  ActiveTrigSources() = held;
}

// An input that is no trigger source is parked once: the sources' later level changes leave its
// DACs alone (each change would otherwise write and settle both its comparators again), until its
// DACs are reset under it.
TEST_F(VelmarBoardWithInputs, AParkedInputIsNotParkedAgainUntilItsDacsAreReset) {
  auto* fe0 = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(0));
  auto* fe2 = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(2));
  ASSERT_TRUE(fe0 && fe2);
  const sSignalSet held = ActiveTrigSources();
  ActiveTrigSources().Clear();
  ActiveTrigSources().Add(0);
  fe0->SetTrigLevels(0, 0.2f, 2, 0.0f, 0);
  constexpr int32_t kThreshold = 19, kMarker = 1234;
  ASSERT_EQ(hw_.DacChip(2)->GetChannelCode(kThreshold), cVelmarTrigLvlDriver::kParkedLevelCode);
  // Written straight to the chip, behind the driver's back. The marker surviving the next level
  // change shows that nothing was written to the channel, and its loss after the reset shows that
  // it was parked anew.
  hw_.DacChip(2)->WriteChannel(kThreshold, kMarker);
  // A different level from the first call, so this is a real change on the source and not a repeat
  // that might be skipped.
  fe0->SetTrigLevels(0, 0.3f, 2, 0.0f, 0);
  EXPECT_EQ(hw_.DacChip(2)->GetChannelCode(kThreshold), kMarker) << "parked already";
  // The reset overwrites the parked codes, so the input must also forget that it is parked;
  // otherwise its comparators would stay at reset codes.
  fe2->ResetChannelDacs();
  fe0->SetTrigLevels(0, 0.2f, 2, 0.0f, 0);
  EXPECT_EQ(hw_.DacChip(2)->GetChannelCode(kThreshold), cVelmarTrigLvlDriver::kParkedLevelCode)
      << "parked again after the reset";
  ActiveTrigSources() = held;
}

TEST_F(VelmarBoardWithInputs, CommittedScaleAndTheRecords) {
  cVelmarAcqIF acq;
  auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(1));
  fe->SetScale(1.6, 1);
  // Setting a scale does not commit it: the old answer holds until UpdateFrontEnd takes over the
  // input's settings. Channel 7 has no input and gets a value of its own, so it cannot be mistaken
  // for scale 0.
  EXPECT_EQ(acq.GetCommittedScale(1), 0) << "nothing committed yet";
  acq.UpdateFrontEnd(1);
  EXPECT_EQ(acq.GetCommittedScale(1), 4);
  EXPECT_EQ(acq.GetCommittedScale(7), cVelmarAcqIF::kNoCommittedScale);
  EXPECT_EQ(acq.GetSkewRange().least, -200.0);
  EXPECT_EQ(acq.GetSkewRange().greatest, 200.0);
  EXPECT_EQ(acq.GetSkewRange().unit, 1e-12);
  // The f suffixes are needed for exact equality: a value such as -5e-05 rounded to float differs
  // from the same literal as a double.
  EXPECT_EQ(acq.GetDelayRecord().least, -5e-05f);
  EXPECT_EQ(acq.GetDelayRecord().greatest, 0.00015f);
  EXPECT_EQ(acq.GetDelayRecord().resolution, 1e-13f);
  EXPECT_EQ(acq.GetDelayRecord().unit, 1e-12f);
}

TEST(VelmarAcqIF, ExtraSourceChoicesAndChannelMasks) {
  sSignalSet allowed(13, 0, 2);
  // Switching the extra choices on and then off must end at the very set it began with, so the
  // call may be repeated without drift.
  SetVelmarExtraChoices(allowed, true);
  EXPECT_EQ(allowed, sSignalSet(13, 0, 10));
  SetVelmarExtraChoices(allowed, false);
  EXPECT_EQ(allowed, sSignalSet(13, 0, 2));
  struct Case {
    bool hardware, four;
    uint32_t word0;
  };
  // Only real hardware without four channels narrows the set to the first two, 0x3. Without
  // hardware all four are offered, although the four-channel flag is off.
  for (const Case c : {Case{false, false, 0xF}, Case{true, true, 0xF}, Case{true, false, 0x3}}) {
    sSignalSet available(36, 0, 1);
    // Member 20 is only in the available set and 5 only in the acquisition set, so the comparison
    // below needs one to be added and the other removed: merging the two sets would not pass.
    // Member 37 lies beyond the available set's 36 and must be left alone.
    available.Add(20);
    sSignalSet acquisition(38, 37);
    acquisition.Add(5);
    BuildVelmarChannelMasks(available, acquisition, c.hardware, c.four);
    EXPECT_EQ(available.words[0] & 0xF, c.word0);
    for (int32_t id = 0; id < 36; ++id) EXPECT_EQ(acquisition.Test(id), available.Test(id)) << id;
    EXPECT_TRUE(acquisition.Test(37)) << "members beyond the available set stay";
  }
}

// An analog-path skew of the block moves the channel's time offset by it.
TEST_F(VelmarBoardWithInputs, AnAnalogPathSkewMovesTheChannelTimeOffset) {
  cVelmarAcqIF acq;
  auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(2));
  fe->SetScale(0.8, 1);  // scale 3
  hw_.Interp()->SetTriggerChannel(0);
  const double before = acq.GetChannelTimeOffset(2);
  // Indexed by channel and then by scale, so the 3 has to match the scale set above; another entry
  // would leave the offset unmoved. It is a reference into the live block, and the change counts
  // without any further call.
  auto& skew = g_pVelmarCalMgr->Block().analogPathSkew[2][3];
  skew = static_cast<double>(skew) + 5e-11;
  EXPECT_NEAR(acq.GetChannelTimeOffset(2) - before, 5e-11, 1e-15);
  // 37 is none of the inputs and gets a plain zero.
  EXPECT_EQ(acq.GetChannelTimeOffset(37), 0.0);
}

TEST_F(VelmarBoard, TheBoardTimerIsStoppedLoadedWithTheLongestCountAndStarted) {
  ASSERT_NE(hw_.BoardTimer(), nullptr);
  // -1 stored in 32 bits is all ones. The run bit is checked through its mask, so the other bits
  // of that register do not matter.
  EXPECT_EQ(hw_.FindReg(kRegTimerA)->Read(), 0xFFFFFFFFu) << "count -1";
  EXPECT_EQ(hw_.FindReg(kRegTimerC)->Read() & cHSTimerIF::kRun, cHSTimerIF::kRun) << "started";
  hw_.Exit();
  EXPECT_EQ(hw_.BoardTimer(), nullptr);
}

TEST(VelmarSignalOffset, TheVerticalOffsetCarriesTheDitherBias) {
  // With dither 16 the last term is 7.74609375 x 0.001 x 16 = 0.1239375, so the offset is
  // 1.1340625; the shortened 0.123937 is well within the tolerance of 1e-6. With dither 0 the term
  // drops out and 1.258 remains.
  struct Case {
    int32_t dither;
    double expected;
  };
  // o2 + 1008 i - 7.74609375 i c with o2 = 0.25 and i = 0.001.
  for (const Case c : {Case{16, 0.25 + 1.008 - 0.123937}, Case{0, 0.25 + 1.008}})
    EXPECT_NEAR(VerticalOffsetOf(0.25, 0.001, c.dither), c.expected, 1e-6) << c.dither;
}

}  // namespace velmar_board_test

namespace velmar_board_test {

// A channel step records the constants of the input it ran for, not those of the first input.
TEST_F(VelmarBoardWithInputs, ChannelStepsRecordTheConstantsOfTheInputTheyRan) {
  for (int32_t c = 0; c < 4; ++c) {
    auto* fe = dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(c));
    ASSERT_TRUE(fe && fe->Hw().block);
    // Every input gets constants that name it, 15000 to 15003 and 0.5 to 3.5, so a recorded value
    // tells whose entry it was read from.
    fe->Hw().block->vert[c].maxDac6dB = 15000 + c;
    fe->Hw().block->vert[c].scale[0].linearity[3] = 0.5 + c;
  }
  cVelmarGainLimitsCal limits;
  cVelmarLinearityCal linearity;
  limits.NameValues(0);
  linearity.NameValues(0);
  // Input 0 is left out because its values would look right even for a step that reads the first
  // input every time. The order 2, 3, 1 also shows that each run replaces the channel remembered
  // from the one before.
  for (int32_t channel : {2, 3, 1}) {
    SCOPED_TRACE(channel);
    limits.Run(channel);  // without a converter the step fails and keeps the constants
    limits.RecordValues(0);
    EXPECT_EQ(limits.GetValue(3), 15000 + channel);
    linearity.Run(channel);
    linearity.RecordValues(0);
    // For inputs 2, 3 and 1 this gives 2.5, 3.5 and 1.5, the fourth linearity entry of the first
    // scale as filled in above.
    EXPECT_EQ(linearity.GetValue(0), 0.5 + channel) << "LinEq Range: 0 : B3";
  }
}

}  // namespace velmar_board_test
