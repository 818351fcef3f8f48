// The application's HS wiring: the loops, the window template and the hardware data strategy
// reach the memory controller's live chips through the installed contracts.
#include "app/hs_wiring.h"

#include <gtest/gtest.h>

#include <functional>

#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_inner_loop.h"
#include "acquisition/hs/hs_neighbours.h"
#include "core/instrument_info.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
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
    InstallQuillonHwVars(nullptr);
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

// Variables whose analog chips are two-channel chips, as the HS boards' are.
class TwoChannelChips : public cQuillonHwVars {
 public:
  int32_t ChipKind(int32_t slot) override { return slot >= 4 ? 3 : kQuillonTwoChannel; }
};

// The chip set-up's calls land in the compressor: the input select is the compressor's
// second-set latch (register 36, bit 0), never the reducer's read-out channel (register 280,
// bit 5), which a chip serving one channel refuses as "Invalid Readout Channel".
TEST_F(HSWiring, TheSetUpsCallsWriteTheCompressorAndLeaveTheReadoutChannel) {
  InstallQuillonHwVars(std::make_unique<TwoChannelChips>());
  cHwQuillonMgr mgr;
  g_pQuillonMgr = &mgr;
  cQuillonChip* live = mgr.CreateChip(0, 0);
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(live->kind, kQuillonTwoChannel);
  cHSChip* chip = HSChipSet().Chip(0);
  ASSERT_NE(chip, nullptr);
  cQuillonHwObjs& regs = *live->regs;
  const auto field8 = [&](uint32_t offset, uint8_t mask) -> uint32_t {
    return regs.Latch8(offset, mask)->GetValue();
  };
  const auto word32 = [&](uint32_t offset) -> uint32_t { return regs.NoRd32(offset)->GetShadow(); };
  constexpr uint32_t kSecondSet = 36, kInterval = 8;
  constexpr uint32_t kReadoutChannel = 280;
  struct sCase {
    const char* call;
    std::function<void()> run;
    std::function<uint32_t()> read;
    uint32_t written;
  };
  const sCase cases[] = {
      {"SetInputSelect(1)", [&] { chip->SetInputSelect(1); }, [&] { return field8(kSecondSet, 0x01); }, 1},
      {"SetInputSelect(0)", [&] { chip->SetInputSelect(0); }, [&] { return field8(kSecondSet, 0x01); }, 0},
      {"SetInputSelect(2)", [&] { chip->SetInputSelect(2); }, [&] { return field8(kSecondSet, 0x01); }, 1},
      {"SetDecimationInterval(8)", [&] { chip->SetDecimationInterval(8); }, [&] { return word32(kInterval); }, 8},
      {"SetDecimationInterval(0)", [&] { chip->SetDecimationInterval(0); }, [&] { return word32(kInterval); }, 1},
      {"SetFineDelay(0, 5)", [&] { chip->SetFineDelay(0, 5); }, [&] { return live->compressor.GetDelay(0); }, 5},
      {"SetFineDelay(1, 9)", [&] { chip->SetFineDelay(1, 9); }, [&] { return live->compressor.GetDelay(1); }, 9},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.call);
    c.run();
    EXPECT_EQ(c.read(), c.written);
    EXPECT_EQ(field8(kReadoutChannel, 0x20), 0u) << "the read-out channel is not the set-up's";
  }
}

// The converter path's set-up, as the window template runs it at start-up, leaves a chip whose
// configuration check passes; the memory-controller path's likewise.
TEST_F(HSWiring, AChipSetUpForEitherPathPassesItsConfigurationCheck) {
  struct sPath {
    const char* name;
    int32_t portMode;
    int32_t input;
    int32_t mode;
  };
  for (const sPath& p : {sPath{"converter path", 2, 1, 1}, sPath{"memory-controller path", 0, 0, 0}}) {
    SCOPED_TRACE(p.name);
    InstallQuillonHwVars(std::make_unique<TwoChannelChips>());
    cHwQuillonMgr mgr;
    g_pQuillonMgr = &mgr;
    cQuillonChip* live = mgr.CreateChip(0, 0);
    ASSERT_NE(live, nullptr);
    live->ResetBlocks();  // as the bring-up leaves it
    cHSChip* chip = HSChipSet().Chip(0);
    ASSERT_NE(chip, nullptr);
    if (chip->PortMode() != p.portMode) {
      chip->SetPortMode(0);
      chip->SetPortMode(p.portMode);
    }
    chip->SetInputSelect(p.input);
    chip->SetMode(p.mode);
    chip->SetDecimationInterval(1);
    EXPECT_EQ(chip->PortMode(), p.portMode);
    char text[kQuillonTextSize] = {};
    EXPECT_TRUE(live->ValidateConfig(text)) << text;
    EXPECT_STREQ(text, "");
    g_pQuillonMgr = nullptr;
  }
}

TEST_F(HSWiring, NeighboursAnswerFromTheInstrument) {
  EXPECT_EQ(HSNeighbours().ModelId(), g_InstrumentInfo.GetModelId());
}

}  // namespace hs_wiring_test
