#include "families/velmar/velmar_acq_debug.h"

#include <gtest/gtest.h>

#include "acquisition/dac.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_hw_obj.h"
#include "settings/control.h"

namespace velmar_acq_debug_test {

using namespace Velmar;

sControl* Control(int32_t id) {
  for (sControl* const* c = AcqDebugControls(); *c; ++c)
    if ((*c)->id == id) return *c;
  return nullptr;
}

// The user changes a control: its cells take the value, then its change routine runs.
void Change(int32_t id, double value) {
  sControl* c = Control(id);
  ASSERT_NE(c, nullptr) << id;
  if (c->kind == kControlOneOfN) {
    *c->value->oneofn.current = static_cast<int32_t>(value);
  } else if (c->kind == kControlContinuous) {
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
    Change(kAdChannel, 0);
    Change(kAdTrigPath, 0);
  }
  void TearDown() override {
    StopAcqDebugPolling();
    hw_.Exit();
    g_InstrumentInfo.ClearHwPresent();
  }
  velmar_test::HwPresent present_;
  cVelmarHwObj hw_;
};

TEST_F(VelmarAcqDebug, ChoosingAChannelFillsEveryFieldWithThePlaceholdersUntilRead) {
  hw_.ChanDacs(2)->Set4dBGain(1);
  hw_.ChanDacs(2)->SetUserOffset(0x1111);
  hw_.ChanDacs(2)->SetThresholdNeg(1, 0x0222);
  hw_.DacChip(kAdCalDacChip)->WriteChannel(kAdCalSwingChannel, 0x0333);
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
  EXPECT_EQ(hw_.DacChip(2)->GetOffsetCode(), 0x1357);
  Change(kAdDacChannel, kAdDacOffsetSelection);
  EXPECT_EQ(AcqDebugValue(kAdDacValue), 0x1357);
  Change(kAdDacChannel, 5);
  EXPECT_EQ(AcqDebugValue(kAdDacValue), 0x0246);
}

TEST_F(VelmarAcqDebug, BoardMemoryRefusesAddressesOffTheWordGridOrOutsideTheWindow) {
  Change(kAdMemAddress, 0x40);
  EXPECT_EQ(AcqDebugValue(kAdMemValue), kAdNewAddressValue);
  for (double address : {65.0, 66.0, 67.0, 4294967292.0}) {
    Change(kAdMemAddress, address);
    Change(kAdMemValue, 0x55);  // refused: nothing written
    Change(kAdMemRead, 0);      // refused: the value stays
    EXPECT_EQ(AcqDebugValue(kAdMemValue), 0x55) << address;
  }
  Change(kAdDebugRegRead, 0);
  EXPECT_EQ(AcqDebugValue(kAdDebugRegValue), kAdDebugRegReadValue);
}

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

}  // namespace velmar_acq_debug_test
