/*
 * Drives the acquisition debug page as a user would and checks what reaches the board. Each test
 * runs on a hardware object brought up over plain memory; Change puts a value in a control's cell
 * and runs its change routine. The effects are then read from the DAC chips, latches and
 * registers, or from the page's own fields through AcqDebugValue. Several tests also go the other
 * way, writing the hardware directly and checking that the page shows it after a channel, address
 * or read control is used.
 */
#include "families/velmar/velmar_acq_debug.h"

#include <gtest/gtest.h>

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_state.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_hw_obj.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/service_debug_controls.h"
#include "settings/tests/control_test_kit.h"

namespace velmar_acq_debug_test {

using namespace Velmar;

// The list ends with a null pointer; an unknown id gives null.
sControl* Control(int32_t id) {
  for (sControl* const* c = AcqDebugControls(); *c; ++c)
    if ((*c)->id == id) return *c;
  return nullptr;
}

// The user changes a control: its cells take the value, then its change routine runs.
void Change(int32_t id, double value) {
  sControl* c = Control(id);
  // A fatal assertion leaves only this helper, so the calling test goes on after an unknown id.
  ASSERT_NE(c, nullptr) << id;
  if (c->kind == kControlOneOfN) {
    *c->value->oneofn.current = static_cast<int32_t>(value);
  } else if (c->kind == kControlContinuous) {
    // The cell must be written in its own type. Cells that are not doubles are written as unsigned
    // 32-bit values, which lets an address such as 4294967292 through unchanged. A control of any
    // other kind has no cell written and only runs its routine.
    if (c->value->continuous.subtype == kSubtypeDouble)
      *static_cast<double*>(c->value->continuous.current) = value;
    else
      *static_cast<uint32_t*>(c->value->continuous.current) = static_cast<uint32_t>(value);
  }
  if (c->notify) c->notify(c, 0);
}

// The board brought up on plain memory, its DAC chips keeping their codes.
class VelmarAcqDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CmdSwitches = sCmdSwitches{};
    g_InstrumentInfo.ClearHwPresent();
    hw_.MapRegisters();
    hw_.Init();
    // Gives every test the same selection to start from, channel 0 and trigger path 0.
    Change(kAdChannel, 0);
    Change(kAdTrigPath, 0);
  }
  void TearDown() override {
    // Polling is stopped before the board goes down, so a test may end with it still running.
    StopAcqDebugPolling();
    hw_.Exit();
    g_InstrumentInfo.ClearHwPresent();
  }
  // Declared before hw_, so it is constructed first and destroyed last.
  velmar_test::HwPresent present_;
  cVelmarHwObj hw_;
};

TEST_F(VelmarAcqDebug, ChoosingAChannelFillsEveryFieldWithThePlaceholdersUntilRead) {
  hw_.ChanDacs(2)->Set4dBGain(1);
  hw_.ChanDacs(2)->SetUserOffset(0x1111);
  // This threshold belongs to trigger path 1 while path 0 is selected, so the field must show 0
  // until the path is changed below.
  hw_.ChanDacs(2)->SetThresholdNeg(1, 0x0222);
  hw_.DacChip(kAdCalDacChip)->WriteChannel(kAdCalSwingChannel, 0x0333);
  // A typed value that choosing the channel must overwrite: the field is expected to go back to
  // 4.2.
  Change(kAdTempValue, 77);
  Change(kAdChannel, 2);
  const struct {
    int32_t id;
    double value;
  } fields[] = {{kAd4dB, 1},           {kAdUserOffset, 0x1111}, {kAd20dB, 0},
                {kAdTempValue, 4.2},   {kAdDacValue, 241},      {kAdAdcValue, 3.14159},
                {kAdNvramValue, 2},    {kAdMemValue, 1},        {kAdDebugRegValue, 1},
                {kAdCalSwing, 0x0333}, {kAdPosOverload, 0},     {kAdThreshNeg, 0}};
  for (const auto& f : fields) EXPECT_DOUBLE_EQ(AcqDebugValue(f.id), f.value) << f.id;
  // The trigger path's fields follow "Trig Sel".
  Change(kAdTrigPath, 1);
  EXPECT_EQ(AcqDebugValue(kAdThreshNeg), 0x0222);
}

TEST_F(VelmarAcqDebug, FrontEndFieldsWriteTheChosenChannelsDacs) {
  // The 6 dB stage is switched on with the code from the channel's calibration, so a distinctive
  // 0x2345 tells it from full scale. It must be in place before the control changes.
  ActiveVelmarCalBlock().vert[1].maxDac6dB = 0x2345;
  Change(kAdChannel, 1);
  cAD5532Dac* chip = hw_.DacChip(1);
  const struct {
    int32_t id;
    double value;
    int32_t dacChannel, code;
  } cases[] = {
      {kAd20dB, 1, cVelmarChanDacs::kPadOn, 0x3FFF},
      {kAd20dB, 1, cVelmarChanDacs::kPadOff, 0},
      {kAd6dB, 1, cVelmarChanDacs::kGain6dB, 0x2345},
      {kAd6dB, 0, cVelmarChanDacs::kGain6dB, 0},
      {kAdUserOffset, 0x1234, cVelmarChanDacs::kUserOffset, 0x1234},
      {kAdVernier3dB, 0x0456, cVelmarChanDacs::kVernier3dB, 0x0456},
  };
  // One change of the 20 dB pad drives two DAC channels in opposite directions, 0x3FFF on one and
  // 0 on the other, so it has two rows.
  for (const auto& c : cases) {
    Change(c.id, c.value);
    EXPECT_EQ(chip->GetChannelCode(c.dacChannel), c.code) << c.id << " " << c.value;
  }
  EXPECT_EQ(hw_.ChanDacs(0)->State().pad20, 0);  // channel 1 untouched
}

TEST_F(VelmarAcqDebug, DacSelectionThirtyTwoIsTheChipsOffset) {
  Change(kAdDacSelect, 2);
  Change(kAdDacChannel, kAdDacOffsetSelection);
  Change(kAdDacValue, 0x1357);
  EXPECT_EQ(hw_.DacChip(2)->GetOffsetCode(), 0x1357);
  Change(kAdDacChannel, 5);
  Change(kAdDacValue, 0x0246);
  EXPECT_EQ(hw_.DacChip(2)->GetChannelCode(5), 0x0246);
  // Writing channel 5 must leave the offset register as it was.
  EXPECT_EQ(hw_.DacChip(2)->GetOffsetCode(), 0x1357);
  // Going back to a selection must show the code the chip holds for it, not the value last typed.
  Change(kAdDacChannel, kAdDacOffsetSelection);
  EXPECT_EQ(AcqDebugValue(kAdDacValue), 0x1357);
  Change(kAdDacChannel, 5);
  EXPECT_EQ(AcqDebugValue(kAdDacValue), 0x0246);
}

TEST_F(VelmarAcqDebug, BoardMemoryRefusesAddressesOffTheWordGridOrOutsideTheWindow) {
  Change(kAdMemAddress, 0x40);
  EXPECT_EQ(AcqDebugValue(kAdMemValue), kAdNewAddressValue);
  // 65, 66 and 67 are not multiples of four. 4294967292 is 0xFFFFFFFC, which is a multiple of
  // four, so it can be refused only for lying outside the window.
  for (double address : {65.0, 66.0, 67.0, 4294967292.0}) {
    Change(kAdMemAddress, address);
    Change(kAdMemValue, 0x55);  // refused: nothing written
    Change(kAdMemRead, 0);      // refused: the value stays
    // The 0x55 was put in the cell by Change itself; a read that was carried out would have
    // replaced it.
    EXPECT_EQ(AcqDebugValue(kAdMemValue), 0x55) << address;
  }
  Change(kAdDebugRegRead, 0);
  EXPECT_EQ(AcqDebugValue(kAdDebugRegValue), kAdDebugRegReadValue);
}

// Each change flips the polling: 1 starts it, a second 1 stops it, and 0 starts it again.
TEST_F(VelmarAcqDebug, ContForceTrigStartsAndStopsThePollingWhateverItsValue) {
  EXPECT_FALSE(AcqDebugPolling());
  Change(kAdContForceTrig, 1);
  EXPECT_TRUE(AcqDebugPolling());
  Change(kAdContForceTrig, 1);
  EXPECT_FALSE(AcqDebugPolling());
  Change(kAdContForceTrig, 0);
  EXPECT_TRUE(AcqDebugPolling());
  // The board's teardown ends it (TearDown's Exit runs with the thread going).
}

// Each latch control drives its own board latch (the calibration signal on the auxiliary trigger
// by clearing the route), and choosing a channel shows what the latches hold.
TEST_F(VelmarAcqDebug, TheLatchControlsDriveTheirLatchesAndTheRefreshReadsThemBack) {
  cLatchBits<unsigned int>* hold = hw_.SwitchLatch(kSwitchInterpHold);
  cLatchBits<unsigned int>* start = hw_.SwitchLatch(kSwitchInterpStart);
  cLatchBits<unsigned int>* route = hw_.SwitchLatch(kSwitchAuxTrigRoute);
  cLatchBits<unsigned int>* clock = hw_.BoardEnableLatch(kBoardEnableClock);
  ASSERT_TRUE(hold && start && route && clock);
  const struct {
    int32_t id;
    int32_t value;
    cLatchBits<unsigned int>* latch;
    unsigned int expected;
  } cases[] = {
      {kAdVexDebug, 1, hold, 1},      {kAdVexDebug, 0, hold, 0},
      {kAdContTrigger, 1, hold, 1},   {kAdContTrigger, 0, hold, 0},
      {kAdVexTrigArm, 1, start, 1},   {kAdVexTrigArm, 0, start, 0},
      {kAdTrigOnCalSig, 1, route, 0}, {kAdTrigOnCalSig, 0, route, 1},
      {kAdExtClock, 1, clock, 1},     {kAdExtClock, 0, clock, 0},
  };
  // The first two controls share the hold latch, and the calibration signal control works
  // inverted: 1 clears the route, 0 sets it.
  for (const auto& c : cases) {
    Change(c.id, c.value);
    EXPECT_EQ(c.latch->GetValue(), c.expected) << c.id << " " << c.value;
  }
  // The latches are written behind the page's back, three of them to the opposite of what the
  // controls last set, so the fields can be right only if the refresh reads the latches.
  hold->Write(1);
  start->Write(0);
  route->Write(0);
  clock->Write(1);
  // The run control is set to 1 first to show that the refresh puts it back to 0. Choosing channel
  // 0 again still refreshes, though the channel does not change.
  Change(kAdDiRun, 1);
  Change(kAdChannel, 0);
  const struct {
    int32_t id;
    double shown;
  } shown[] = {{kAdVexDebug, 1}, {kAdVexTrigArm, 0}, {kAdTrigOnCalSig, 1}, {kAdExtClock, 1},
               {kAdDiRun, 0}};
  for (const auto& f : shown) EXPECT_EQ(AcqDebugValue(f.id), f.shown) << f.id;
}

// "DIRun" switches the master memory controller's DI run register.
TEST_F(VelmarAcqDebug, DiRunWritesTheMasterControllersRunRegister) {
  ASSERT_NE(g_pQuillonMgr, nullptr);
  cQuillonChip* chip = g_pQuillonMgr->Live(g_pQuillonMgr->Master());
  ASSERT_TRUE(chip && chip->regs);
  const uint32_t offset = QuillonRegRow(kQuillonRowDiRun)->offset;
  // The second 1 shows that the register can be set again after being cleared.
  for (int32_t value : {1, 0, 1}) {
    Change(kAdDiRun, value);
    // Starts at a value that is neither 0 nor 1, so a read that left the byte untouched could not
    // pass.
    uint8_t run = 0xEE;
    ASSERT_TRUE(chip->regs->ReadBytes(offset, &run, 1));
    EXPECT_EQ(run, value);
  }
}

// The NVRAM fields run the board NVRAM's read and write cycles at the typed cell; a read shows
// the low byte of the data register.
TEST_F(VelmarAcqDebug, TheNvramFieldsRunReadAndWriteCyclesAtTheCell) {
  cHwReg<unsigned int>* access = hw_.FindReg(kRegNvramAccess);
  cHwReg<unsigned int>* data = hw_.FindReg(kRegNvramData);
  ASSERT_TRUE(access && data);
  constexpr uint32_t kReadStrobe = 0x10000;
  // Only the low byte may show: 0x3A5 must read as 0xA5.
  data->Write(0x3A5);
  // Typing an address runs a read cycle by itself; the read control below repeats it at the same
  // cell.
  Change(kAdNvramAddress, 0x123);
  EXPECT_EQ(AcqDebugValue(kAdNvramValue), 0xA5);
  EXPECT_EQ(access->Read(), 0x123u | kReadStrobe);  // the cycle ended
  data->Write(0x17);
  Change(kAdNvramRead, 0);
  EXPECT_EQ(AcqDebugValue(kAdNvramValue), 0x17);
  Change(kAdNvramValue, 0x5A);
  // The data byte goes in the top eight bits above the cell address, giving 0x5A000123, with the
  // read strobe bit clear.
  EXPECT_EQ(access->Read(), 0x5Au << 24 | 0x123u);
}

// The group's handlers: reset puts the first values back (and the group's other controls to
// their defaults); both press "Extd Features" first while the instrument starts, and only then.
TEST_F(VelmarAcqDebug, TheGroupHandlersPressExtdFeaturesOnlyWhileStarting) {
  settings_test::Kit kit;
  kit.Momentary(kAcqDebugGroup, kExtdFeaturesControl);
  // The last argument, 5, is the default that the reset must bring back after the test overwrites
  // the shadow with 9.
  sControl* other = kit.Int(kAcqDebugGroup, 13, 0, 100, 1, 5);
  kit.Install();
  // The flag is global, so its value is kept here and put back at the end for the tests that
  // follow.
  const int32_t starting = g_StartupInProgress.exchange(0);
  for (int32_t start : {0, 1}) {
    g_StartupInProgress = start;
    settings_test::Notifies().clear();
    // These fields are moved off their first values, so that the reset has something to undo.
    Change(kAdHexDisplay, 0);
    Change(kAdHysteresisOn, 0);
    Change(kAdCalDcLevel, 0x123);
    *static_cast<int32_t*>(other->value->continuous.shadow) = 9;
    AcqDebugGroupReset(kAcqDebugGroup);
    // The expected count is the flag itself: no press when it is 0, exactly one when it is 1.
    EXPECT_EQ(settings_test::CountNotifies(kAcqDebugGroup, kExtdFeaturesControl), start);
    const struct {
      int32_t id;
      double value;
    } first[] = {{kAdHexDisplay, 1}, {kAdHysteresisOn, 1}, {kAdCalDcLevel, 0}, {kAdChannel, 0}};
    for (const auto& f : first) EXPECT_EQ(AcqDebugValue(f.id), f.value) << f.id;
    EXPECT_EQ(*static_cast<int32_t*>(other->value->continuous.shadow), 5);
    // A latch whose box the reset cleared is cleared with it.
    Change(kAdTrigOnCalSig, 1);
    // After these two changes the route latch is 0 and the hold latch 1. The reset must turn both
    // round, which shows that it reaches the board and not only the fields.
    Change(kAdVexDebug, 1);
    AcqDebugGroupReset(kAcqDebugGroup);
    EXPECT_EQ(hw_.SwitchLatch(kSwitchAuxTrigRoute)->GetValue(), 1u);
    EXPECT_EQ(hw_.SwitchLatch(kSwitchInterpHold)->GetValue(), 0u);
    // Forgets the presses made by the resets, so that the count below belongs to the reapply
    // alone.
    settings_test::Notifies().clear();
    AcqDebugGroupReapply(kAcqDebugGroup, 0);
    EXPECT_EQ(settings_test::CountNotifies(kAcqDebugGroup, kExtdFeaturesControl), start);
  }
  g_StartupInProgress = starting;
}

}  // namespace velmar_acq_debug_test
