#include "families/tolvi/tolvi_ostrel_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/shift_reg.h"
#include "families/tolvi/tolvi_acq_if.h"
#include "families/tolvi/tolvi_ostrel_cal_data.h"
#include "families/tolvi/tolvi_ostrel_init_step.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"

namespace {

class TolviOstrelMgr : public cOstrelTestEnv {};

TEST_F(TolviOstrelMgr, HoldsItsInputHooksAndGivesTheChipsNoScanOutput) {
  UseModel(kTolviModel);
  Tolvi::cTolviOstrelMgr mgr;
  cFakeOstrelBus bus, scan;
  cOstrelChip* chip = mgr.CreateChip(1, 0, &bus.data, &bus.addr, &scan.second, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(mgr.GetChipForChannel(1), chip);
  scan.log.clear();
  chip->GetChain(kOstrelRsScan)->Send();
  EXPECT_TRUE(scan.log.empty());
  EXPECT_FALSE(chip->SetRostelMode(1));  // the Tolvi chip has no front-end fields
  mgr.SetInputMode(2);
  mgr.SetInputFlag(1);
  EXPECT_EQ(mgr.GetInputMode(), 2);
  EXPECT_EQ(mgr.GetInputFlag(), 1);
}

// The memory controllers' input registers by mode and Pellow revisions (0 keeps the chip's codes,
// 255 inverts them): in mode 0 each chip by its own channel's Pellow chip (the even chips keep,
// the odd ones invert, below revision 2); in modes 1-4 the even chip of each pair by the channel
// interleaved on it, the odd chips always 255.
TEST(TolviOstrelRouting, EachModeRoutesByTheInterleavedChannelsPellowRevision) {
  struct {
    int32_t mode;
    int32_t revisions[4];
    uint8_t values[4];
  } const cases[] = {
      {0, {0, 0, 0, 0}, {0, 255, 0, 255}},     {0, {2, 0, 3, 1}, {255, 255, 255, 255}},
      {0, {0, 2, 0, 2}, {0, 255, 0, 255}},     {1, {2, 0, 0, 0}, {255, 255, 0, 255}},
      {2, {0, 0, 0, 2}, {0, 255, 255, 255}},   {3, {2, 0, 2, 0}, {0, 255, 255, 255}},
      {4, {0, 2, 0, 2}, {255, 255, 255, 255}}, {4, {2, 0, 2, 0}, {0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    uint8_t out[4] = {1, 1, 1, 1};
    Tolvi::cTolviOstrelMgr::Routing(c.mode, c.revisions, out);
    for (int32_t chip = 0; chip < 4; ++chip)
      EXPECT_EQ(out[chip], c.values[chip]) << "mode " << c.mode << " chip " << chip;
  }
}

class TolviOstrelModes : public ::testing::Test {
 protected:
  void SetUp() override {
    hw.pellowRevision = [this](int32_t c) { return revisions[c]; };
    hw.writeInputRegisters = [this](int32_t chip, uint8_t v) { registers[chip] = v; };
    hw.forceFrontEnds = [this] { ++forced; };
    hw.applyCalData = [this](int32_t c, int32_t is40) { applied.push_back(c * 10 + is40); };
  }
  Tolvi::sTolviOstrelHw hw;
  int32_t revisions[4] = {2, 2, 0, 0};
  int32_t registers[4] = {-1, -1, -1, -1};
  int32_t forced = 0;
  std::vector<int32_t> applied;
};

// Mode 0 gives every channel its 20 GSa/s data; modes 1-4 the 40 GSa/s data of the interleaved
// channels (1 and 3, 1 and 4, 2 and 3, 2 and 4).
TEST_F(TolviOstrelModes, AModeAppliesItsChannelsDataAndOnlyANewModeReprograms) {
  Tolvi::cTolviOstrelMgr mgr(hw);
  const std::vector<int32_t> byMode[5] = {{0, 10, 20, 30}, {1, 21}, {1, 31}, {11, 21}, {11, 31}};
  for (int32_t mode : {1, 2, 3, 4, 0}) {
    applied.clear();
    mgr.SetInputMode(mode);
    EXPECT_EQ(applied, byMode[mode]) << mode;
  }
  EXPECT_EQ(forced, 5);
  mgr.SetInputMode(0);
  EXPECT_EQ(forced, 5) << "the same mode forces nothing";
  EXPECT_EQ(registers[0], 255);
  EXPECT_EQ(registers[2], 0);
}

// A run's muxing sets the converters: the pair's mode with its 40 GSa/s data while the window
// reads a channel from both chips of its pair (whatever the muxing-on flag of the top rate),
// each channel on its own converter again when it stops; a calibration's own mode stands until
// the muxing changes (before, the muxing reached no converter and a paired run read channel 2's
// chip with channel 2's data for channel 1's odd samples).
TEST_F(TolviOstrelModes, TheConvertersFollowTheRunsMuxing) {
  Tolvi::cTolviOstrelMgr mgr(hw);
  struct sStep {
    int32_t mode, on, inputMode;
    std::vector<int32_t> applied;
  };
  const sStep steps[] = {
      {1, 0, 1, {1, 21}},          // a pair below the top rate: channels 1 and 3 on their pairs
      {1, 1, 1, {}},               // the top rate: nothing new
      {3, 1, 3, {11, 21}},         // channels 2 and 3
      {0, 1, 0, {0, 10, 20, 30}},  // no muxing: each on its own converter
  };
  for (const sStep& s : steps) {
    applied.clear();
    mgr.SetMuxingMode(s.mode);
    mgr.SetMuxingOn(s.on);
    EXPECT_EQ(mgr.GetInputMode(), s.inputMode) << s.mode << "/" << s.on;
    EXPECT_EQ(applied, s.applied) << s.mode << "/" << s.on;
  }
  mgr.SetInputMode(4);  // a calibration's pair
  mgr.SetMuxingOn(0);
  mgr.SetMuxingMode(0);
  EXPECT_EQ(mgr.GetInputMode(), 4) << "the muxing still asks for mode 0";
}

TEST_F(TolviOstrelModes, PerChipApplyRecordsModeFiveAndProgramsNothing) {
  Tolvi::cTolviOstrelMgr mgr(hw);
  mgr.SetPerChipApply(1);
  EXPECT_EQ(applied, (std::vector<int32_t>{1, 11, 21, 31}));
  applied.clear();
  mgr.SetInputMode(2);
  EXPECT_EQ(mgr.GetInputMode(), 5);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(registers[0], -1);
  EXPECT_EQ(forced, 0);
}

TEST_F(TolviOstrelModes, TheCaptureFlagOpensEveryInputAndTheRoutingAloneAppliesNoData) {
  Tolvi::cTolviOstrelMgr mgr(hw);
  mgr.SetCaptureFlag(1);
  for (int32_t r : registers) EXPECT_EQ(r, 255);
  mgr.SetCaptureFlag(0);
  EXPECT_EQ(registers[2], 0);
  applied.clear();
  revisions[1] = 0;
  mgr.SetInterleaveRouting(3);
  EXPECT_EQ(mgr.GetInputMode(), 3);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(registers[0], 0) << "channel 2's Pellow chip below revision 2";
  revisions[1] = 2;
  mgr.SetInterleaveRouting(3);
  EXPECT_EQ(registers[0], 255);
  mgr.SetInterleaveRouting(0);
  mgr.SetInterleaveRouting(5);
  EXPECT_EQ(mgr.GetInputMode(), 3) << "only modes 1-4 route";
}

TEST(TolviOstrelOutputs, ModesOneToFourEnableTheirChannelsOutputs) {
  const char* const patterns[6] = {"0000", "1010", "1001", "0110", "0101", "0000"};
  for (int32_t mode = 0; mode <= 5; ++mode) {
    std::string got;
    for (int32_t c = 0; c < 4; ++c)
      got += Tolvi::cTolviAcqIF::OutputEnabledInMode(mode, c) ? '1' : '0';
    EXPECT_EQ(got, patterns[mode]) << mode;
  }
}

}  // namespace

namespace tolvi_ostrel_init_step_test {

// A pair read through a Pellow chip below revision 2: channel 1's own reading counts negated,
// channel 2's partner's; upright chips simply average.
TEST(TolviOstrelInitStep, APairCombinesBothChipsByThePellowPolarity) {
  using Tolvi::cTolviOstrelInitCalStep;
  struct {
    int32_t chip;
    bool opposite;
    double own, partner, reading;
  } const cases[] = {
      {0, true, 0.3, 0.1, -0.1},  {2, true, 0.3, 0.1, -0.1}, {1, true, 0.3, 0.1, 0.1},
      {3, true, 0.3, -0.1, 0.2},  {0, false, 0.3, 0.1, 0.2}, {1, false, -0.2, 0.1, -0.05},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(cTolviOstrelInitCalStep::CombinePair(c.chip, c.opposite, c.own, c.partner),
                     c.reading)
        << c.chip << " " << c.opposite;
}

}  // namespace tolvi_ostrel_init_step_test

namespace tolvi_ostrel_cal_data_test {

TEST(TolviOstrelCalData, TheDefaultsOfBothRatesAndTheirResults) {
  auto cal = std::make_unique<Tolvi::sTolviChannelCal>();
  EXPECT_EQ(Tolvi::SetTolviAdcDefaults(*cal, 0, 1, 0), 0);
  EXPECT_EQ(cal->globalGainDacSingle, 24);
  EXPECT_EQ(cal->sliceDac[79][0], 24);
  EXPECT_EQ(cal->sliceDac[79][1], 8);
  EXPECT_FLOAT_EQ(cal->sliceWeights[5].weight[11], 767.987f);
  EXPECT_FLOAT_EQ(cal->sliceWeights[5].offset, 1027.86206f);
  EXPECT_EQ(cal->termAdj[1], 96);
  EXPECT_EQ(cal->thermalTail[0], -100);
  cal->termAdj[1] = 5;
  Tolvi::SetTolviAdcDefaults(*cal, 0, 1, 1);
  EXPECT_EQ(cal->termAdj[1], 5) << "a loaded block keeps the inputs' front-end values";
  EXPECT_EQ(Tolvi::SetTolviAdcDefaults(*cal, 1, 1, 0), 127);
  EXPECT_EQ(cal->sliceDac40[159][0], 24);
  EXPECT_EQ(cal->absTimeDelay[1], 127);
  EXPECT_EQ(cal->absTimeDelay20[0], 127);
}

TEST(TolviOstrelCalData, ATimeDelaySplitsIntoItsTwoFields) {
  struct {
    int32_t d;
    bool ok;
    int32_t early, late;
  } const cases[] = {{0, true, 127, 0},  {127, true, 0, 0},  {128, true, 0, 1},
                     {130, true, 0, 3},  {254, true, 0, 127}, {255, false, -1, -1},
                     {-1, false, -1, -1}};
  for (const auto& c : cases) {
    int32_t early = -1, late = -1;
    EXPECT_EQ(Tolvi::SplitTimeDelay(c.d, &early, &late), c.ok) << c.d;
    EXPECT_EQ(early, c.early) << c.d;
    EXPECT_EQ(late, c.late) << c.d;
  }
}

}  // namespace tolvi_ostrel_cal_data_test
