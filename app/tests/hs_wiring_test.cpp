// The application's HS wiring: the loops, the window template and the hardware data strategy
// reach the memory controller's live chips through the installed contracts.
#include "app/hs_wiring.h"

#include <gtest/gtest.h>

#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_inner_loop.h"
#include "acquisition/hs/hs_neighbours.h"
#include "core/instrument_info.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "signals/hw_data_chips.h"

namespace hs_wiring_test {

class HSWiring : public ::testing::Test {
 protected:
  void SetUp() override { InstallHSContracts(); }
  void TearDown() override {
    g_pQuillonMgr = nullptr;
    InstallHSChipSet(nullptr);
    InstallHwDataNeighbours(nullptr);
    InstallHSNeighbours(nullptr);
  }
};

TEST_F(HSWiring, WithoutAManagerThereAreNoChips) {
  EXPECT_EQ(g_HSLoopBoard.chips, &HSChipSet());
  EXPECT_EQ(HSChipSet().Chip(0), nullptr);
  EXPECT_EQ(HSChipSet().ChipForSource(0), nullptr);
  EXPECT_EQ(HwDataNeighbours().ChipForSource(0), nullptr);
}

TEST_F(HSWiring, ChipsReachTheManagersLiveChips) {
  cHwQuillonMgr mgr;
  g_pQuillonMgr = &mgr;
  cQuillonChip* live = mgr.CreateChip(0, 0);
  ASSERT_NE(live, nullptr);
  cHSChip* chip = HSChipSet().Chip(0);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Slot(), 0);
  EXPECT_EQ(HSChipSet().Chip(1), nullptr) << "a slot without chips";
  EXPECT_EQ(HSChipSet().ChipForSource(0), chip);

  chip->SetReducer(3, 4);
  EXPECT_EQ(live->reducer.Mode(), 3);
  EXPECT_EQ(live->reducer.GetInterval(), 4u);
  chip->WriteTriggerDelayCounter(0x1234567890ull);
  EXPECT_EQ(live->timerBlock.counter[0]->LastLow(), 0x34567890u);
  EXPECT_EQ(live->timerBlock.counter[0]->LastHigh(), 0x12);
  chip->SetTimeout(1e-6);
  EXPECT_NEAR(live->timerBlock.StoredTimeout(), 1.024e-6, 1e-12);

  // The data strategy's chip is the same slot, with its scaler in the chip's gain/offset block.
  cHwDataChip* data = HwDataNeighbours().ChipForSource(0);
  ASSERT_NE(data, nullptr);
  data->SetScalerBypass(true);
  EXPECT_EQ(live->gos.passThru->GetValue(), 1);
  data->SetScalerBypass(false);
  EXPECT_EQ(live->gos.passThru->GetValue(), 0);

  // Neither simulated nor present: nothing is read.
  int16_t samples[4] = {7, 7, 7, 7};
  EXPECT_FALSE(chip->IsReadable());
  EXPECT_FALSE(chip->ReadSamples(0, 4, samples));
  EXPECT_FALSE(data->Readout(0, 4, samples));
  EXPECT_EQ(samples[0], 7);
}

TEST_F(HSWiring, ApplyingAWindowReachesTheChipsBlocks) {
  cHwQuillonMgr mgr;
  g_pQuillonMgr = &mgr;
  cQuillonChip* live = mgr.CreateChip(0, 0);
  ASSERT_NE(live, nullptr);
  cHSChip* chip = HSChipSet().Chip(0);
  ASSERT_NE(chip, nullptr);
  // The dither amount is the linear corrector's PRBS scaling.
  chip->SetDitherAmount(3);
  EXPECT_EQ(live->linCor.scaling->GetValue(), 3);
  // A reducer refresh writes back the mode and the interval it holds.
  chip->SetReducer(3, 8);
  const uint32_t interval = live->reducer.GetInterval();
  chip->RefreshReducers();
  EXPECT_EQ(live->reducer.Mode(), 3);
  EXPECT_EQ(live->reducer.GetInterval(), interval);
  EXPECT_EQ(live->reducer.GetSampleInterval(), 8u);
}

TEST_F(HSWiring, ALoopsRecordReadTakesTheStoredInputUnscaled) {
  cHwQuillonMgr mgr;
  g_pQuillonMgr = &mgr;
  cQuillonChip* live = mgr.CreateChip(0, 0);
  ASSERT_NE(live, nullptr);
  cHSChip* chip = HSChipSet().Chip(0);
  cHwDataChip* data = HwDataNeighbours().ChipForSource(0);
  ASSERT_NE(chip, nullptr);
  ASSERT_NE(data, nullptr);
  const bool secondInput = live->reducer.IsChannelEnabled(1);
  // What a display read-out leaves: the second input and the scaler in the path.
  for (const bool partner : {false, true}) {
    data->SelectInputs(1);
    data->SetScalerBypass(false);
    chip->SelectStoredReadout(partner);
    EXPECT_EQ(live->gos.passThru->GetValue(), 1) << partner;
    // A chip with one input reads its own input, whatever the source asks for.
    EXPECT_EQ(static_cast<int32_t>(live->reducer.channelSelect->GetValue()),
              partner && secondInput ? 1 : 0)
        << partner;
  }
}

// Variables whose merge order puts slot 1's words first in a pair.
class PairOrder : public cQuillonHwVars {
 public:
  int32_t MergeOrder(int32_t slot) override { return slot == 1 ? 1 : 0; }
};

TEST_F(HSWiring, TheOddChipIsTheOneWhoseWordsComeSecondAsTheLoopsMergeThem) {
  cHwQuillonMgr mgr;
  g_pQuillonMgr = &mgr;
  ASSERT_NE(mgr.CreateChip(0, 0), nullptr);
  ASSERT_NE(mgr.CreateChip(1, 0), nullptr);
  InstallQuillonHwVars(std::make_unique<PairOrder>());
  cHwDataNeighbours& hw = HwDataNeighbours();
  EXPECT_TRUE(hw.IsOddChip(hw.ChipForSource(0))) << "merge order 0: the partner's word first";
  EXPECT_FALSE(hw.IsOddChip(hw.ChipForSource(1)));
  EXPECT_EQ(HSChipSet().MergeOrder(1), 1);
  InstallQuillonHwVars(nullptr);
}

TEST_F(HSWiring, NeighboursAnswerFromTheInstrument) {
  EXPECT_EQ(HSNeighbours().ModelId(), g_InstrumentInfo.GetModelId());
}

}  // namespace hs_wiring_test
