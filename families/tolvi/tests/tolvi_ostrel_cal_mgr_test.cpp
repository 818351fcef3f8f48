// The Tolvi converters' calibration manager: the channel record's data into one chip or split
// over the pair, each chip's share under the per-chip apply, and the sequences' input modes and
// capture flags stage by stage (fake stages record what the board's manager held).
#include "families/tolvi/tolvi_ostrel_cal_mgr.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_ostrel_cal_data.h"
#include "families/tolvi/tolvi_ostrel_cal_steps.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"

namespace {

using Tolvi::cTolviOstrelCalMgr;
using Tolvi::cTolviOstrelMgr;

class TolviOstrelCalMgr : public cOstrelTestEnv {
 protected:
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    UseModel(kTolviModel);
    saved_ = g_pOstrelMgr;
    for (Tolvi::sTolviChannelCal& c : Tolvi::g_TolviCalBlock.chan) {
      Tolvi::SetTolviAdcDefaults(c, 0, 1, 0);
      Tolvi::SetTolviAdcDefaults(c, 1, 1, 0);
    }
  }
  void TearDown() override {
    g_pOstrelMgr = saved_;
    cOstrelTestEnv::TearDown();
  }
  // A board manager with its four chips, installed as the board's.
  void Make(const Tolvi::sTolviOstrelHw& hw = {}) {
    mgr = std::make_unique<cTolviOstrelMgr>(hw);
    for (int32_t n = 0; n < 4; ++n)
      ASSERT_NE(mgr->CreateChip(n, 0, &buses[n].data, &buses[n].addr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
                nullptr);
    g_pOstrelMgr = mgr.get();
  }
  cOstrelChip& Chip(int32_t n) { return *mgr->GetChip(n); }
  cTolviOstrelCalMgr& Cal(int32_t n) { return *mgr->TolviCalMgr(n); }

  std::array<cFakeOstrelBus, 4> buses;
  std::unique_ptr<cTolviOstrelMgr> mgr;
  cOstrelMgr* saved_ = nullptr;
};

// 40 GSa/s data of channel 3 (index 2): entry j goes to chip 2 + (j & 1) at j >> 1, each chip's
// main gain DAC its own, the time delays by the timing set ("Abs TimeDelay" with the flag set,
// "Abs TimeDelay 20GSa" without); the 20 GSa/s data go to the channel's chip alone.
TEST_F(TolviOstrelCalMgr, PairDataSplitOverTheTwoChipsAndOneRatesDataStayOnItsChip) {
  Make();
  Tolvi::sTolviChannelCal& rec = Tolvi::g_TolviCalBlock.chan[2];
  for (int32_t j = 0; j < Tolvi::kTolviSlices40; ++j) rec.sliceDac40[j][0] = j % 15;  // the chip's 5-bit field reads back signed
  for (int32_t j = 0; j < 8; ++j) rec.globalGainDac40[j] = j + 1;
  rec.globalGainDac40A = 10;
  rec.globalGainDac40B = 11;
  rec.absTimeDelay[0] = 100;  // early 27
  rec.absTimeDelay[1] = 200;  // late 73
  rec.absTimeDelay20[0] = 127;
  rec.absTimeDelay20[1] = 127;
  Tolvi::g_TolviCalBlock.chan[3].sliceDac[5][0] = 7;
  for (const int32_t timingSet : {1, 0}) {
    mgr->SetTimingSet(timingSet);
    Cal(2).LoadBlocks();
    EXPECT_EQ(Cal(2).ApplyAdcCalData(1), 1);
    for (int32_t half = 0; half < 2; ++half) {
      cOstrelChip& chip = Chip(2 + half);
      for (int32_t k : {0, 1, 39, 79})
        EXPECT_EQ(chip.GetSliceGainDac(k), (2 * k + half) % 15) << half << " " << k;
      EXPECT_EQ(chip.GetGlobalGainDac(3), 2 * 3 + half + 1);
      EXPECT_EQ(chip.GetGainDacRep(), 10 + half);
    }
    const uint32_t early = Chip(2).GetField(eOstrelField::kAbsTimeEarly);
    const uint32_t late = Chip(3).GetField(eOstrelField::kAbsTimeLate);
    EXPECT_EQ(early, timingSet ? 27u : 0u);
    EXPECT_EQ(late, timingSet ? 73u : 0u);
  }
  Cal(3).LoadBlocks();
  Cal(3).ApplyAdcCalData(0);
  EXPECT_EQ(Chip(3).GetSliceGainDac(5), 7);
}

// The per-chip apply gives each chip its share of its own channel's 40 GSa/s data: chip 1 the
// odd entries of channel 2's record.
TEST_F(TolviOstrelCalMgr, PerChipApplyGivesEachChipItsShareOfItsChannelsPairData) {
  Make();
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t j = 0; j < Tolvi::kTolviSlices40; ++j)
      Tolvi::g_TolviCalBlock.chan[c].sliceDac40[j][1] = (10 * c + j) % 7;  // a 4-bit field, read back signed
  for (int32_t n = 0; n < 4; ++n) Cal(n).LoadBlocks();
  mgr->SetPerChipApply(1);
  EXPECT_EQ(mgr->GetInputMode(), 0);
  for (int32_t n = 0; n < 4; ++n)
    for (int32_t k : {0, 3, 79})
      EXPECT_EQ(Chip(n).GetSliceOffsetDac(k), (10 * n + 2 * k + (n & 1)) % 7) << n << " " << k;
}

// A stage that notes the board manager's input mode and capture flag when it runs.
struct sSeen {
  eOstrelStage stage;
  int32_t mode, capture, interleaved;
};

class cStagedCalMgr : public cTolviOstrelCalMgr {
 public:
  using cTolviOstrelCalMgr::cTolviOstrelCalMgr;
  std::vector<sSeen> seen;
  int32_t failAt = -1;

 protected:
  cOstrelCalStep* MakeStage(eOstrelStage stage, const sOstrelStepSetup& setup) override {
    struct cStage : cOstrelCalStep {
      cStage(const sOstrelStepSetup& s, cStagedCalMgr& m, eOstrelStage st)
          : cOstrelCalStep(s), mgr(m), stage(st) {}
      int32_t Run() override {
        auto* board = static_cast<cTolviOstrelMgr*>(g_pOstrelMgr);
        mgr.seen.push_back({stage, board->GetInputMode(), board->GetCaptureFlag(), Interleaved()});
        return static_cast<int32_t>(mgr.seen.size()) - 1 == mgr.failAt ? kOstrelStepFailed
                                                                        : kOstrelStepPassed;
      }
      cStagedCalMgr& mgr;
      eOstrelStage stage;
    };
    return new cStage(setup, *this, stage);
  }
};

TEST_F(TolviOstrelCalMgr, EachSequenceSetsItsModeAndTheCaptureFlagStageByStage) {
  using S = eOstrelStage;
  Make();
  cFakeOstrelBus bus;
  cOstrelChip chip(1, &bus.data, &bus.addr, nullptr);
  struct {
    bool full;
    int32_t channel, is40, failAt;
    std::vector<sSeen> stages;
    int32_t result, failed;
  } const cases[] = {
      {true, 1, 0, -1,
       {{S::kInit, 0, 0, 0}, {S::kDac, 0, 1, 0}, {S::kPipeline, 0, 1, 0}, {S::kTiming, 0, 0, 0},
        {S::kPipeline, 0, 1, 0}}, 0, 0},
      {true, 0, 1, -1,
       {{S::kInit, 1, 0, 1}, {S::kDac, 1, 0, 1}, {S::kPipeline, 1, 1, 1}, {S::kTiming, 1, 0, 1},
        {S::kPipeline, 1, 1, 1}}, 0, 0},
      {true, 3, 1, 1, {{S::kInit, 4, 0, 1}, {S::kDac, 4, 0, 1}}, 1, 1},
      {false, 1, 0, -1, {{S::kInit, 0, 1, 0}, {S::kDac, 0, 1, 0}, {S::kPipeline, 0, 1, 0}}, 0, 0},
      {false, 2, 1, -1, {{S::kInit, 1, 1, 1}, {S::kDac, 1, 0, 1}, {S::kPipeline, 1, 1, 1}}, 0, 0},
      {false, 1, 1, 2, {{S::kInit, 4, 1, 1}, {S::kDac, 4, 0, 1}, {S::kPipeline, 4, 1, 1}}, 1, 1},
  };
  for (const auto& c : cases) {
    cStagedCalMgr cal(nullptr, &chip);
    cal.failAt = c.failAt;
    const int32_t result = c.full ? cal.RunFullCal(c.channel, c.is40)
                                  : cal.RunVertCal(c.channel, c.is40);
    const std::string what = std::string(c.full ? "full" : "vert") + " channel " +
                             std::to_string(c.channel) + " is40 " + std::to_string(c.is40);
    EXPECT_EQ(result, c.result) << what;
    EXPECT_EQ(cal.GetFailed(), c.failed) << what;
    EXPECT_EQ(mgr->GetCaptureFlag(), 0) << what;
    ASSERT_EQ(cal.seen.size(), c.stages.size()) << what;
    for (size_t i = 0; i < c.stages.size(); ++i) {
      EXPECT_EQ(cal.seen[i].stage, c.stages[i].stage) << what << " stage " << i;
      EXPECT_EQ(cal.seen[i].mode, c.stages[i].mode) << what << " stage " << i;
      EXPECT_EQ(cal.seen[i].capture, c.stages[i].capture) << what << " stage " << i;
      EXPECT_EQ(cal.seen[i].interleaved, c.stages[i].interleaved) << what << " stage " << i;
    }
  }
}

// Without a calibration manager of the family on the channel the steps fail; "Ostr20" and
// "Ostr40" put every channel's data of their rate to the defaults.
TEST_F(TolviOstrelCalMgr, TheStepsFailWithoutTheirManagerAndSetTheirRatesDefaults) {
  g_pOstrelMgr = nullptr;
  EXPECT_EQ(Tolvi::Ostrel20Cal().Run(0), kCalFailed);
  EXPECT_EQ(Tolvi::OstrelTestCal().Run(0), kCalFailed);
  Make();
  Tolvi::g_TolviCalBlock.chan[3].sliceDac40[100][0] = 3;
  Tolvi::g_TolviCalBlock.chan[3].sliceDac[10][0] = 3;
  Tolvi::Ostrel40Cal().SetDefaults(0);
  EXPECT_EQ(Tolvi::g_TolviCalBlock.chan[3].sliceDac40[100][0], 24);
  EXPECT_EQ(Tolvi::g_TolviCalBlock.chan[3].sliceDac[10][0], 3);
  Tolvi::Ostrel20Cal().SetDefaults(0);
  EXPECT_EQ(Tolvi::g_TolviCalBlock.chan[3].sliceDac[10][0], 24);
  EXPECT_STREQ(Tolvi::Ostrel40VertCal().GetName(), "OstrVert40");
}

}  // namespace
