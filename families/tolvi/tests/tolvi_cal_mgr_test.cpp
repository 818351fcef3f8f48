#include "families/tolvi/tolvi_cal_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calibration/cal_step.h"
#include "core/options.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/velmar/cal_clock_record.h"
#include "testing/nvram_fake.h"

namespace {

using namespace Tolvi;

class TolviCalMgr : public ::testing::Test {
 protected:
  TolviCalMgr() : block(std::make_unique<sTolviCalBlock>()), termCells(128) {
    hw.clockNvram = &clockCells;
    hw.clockCheck = &clockCheck;
    hw.termNvram = &termCells;
    hw.termCheck = &termCheck;
    hw.setJitterFree = [this](int32_t on) { jitterFree.push_back(on); };
    mgr = std::make_unique<cTolviCalMgr>(block.get(), hw);
  }
  ~TolviCalMgr() override { g_CmdSwitches.serviceMode = 0; }
  std::unique_ptr<sTolviCalBlock> block;
  fake::NvCells clockCells, termCells;
  fake::NvCell clockCheck, termCheck;
  std::vector<int32_t> jitterFree;
  sTolviCalHw hw;
  std::unique_ptr<cTolviCalMgr> mgr;
};

TEST_F(TolviCalMgr, TakesOnlyABlockOfItsSizeAndRevision) {
  struct sCase {
    size_t length;
    uint8_t rev;
    int32_t accepted;
  };
  const sCase cases[] = {{kTolviCalBlockBytes, 2, 1},     {kTolviCalBlockBytes - 1, 2, 0},
                         {kTolviCalBlockBytes + 1, 2, 0}, {kTolviCalBlockBytes, 1, 0},
                         {kTolviCalBlockBytes, 3, 0}};
  for (const sCase& c : cases) {
    std::vector<uint8_t> stored(c.length, 0x5A);
    stored[offsetof(sFrameCalHeader, rev)] = c.rev;
    block->hesitation = 0;
    EXPECT_EQ(mgr->Validate(stored.data(), static_cast<int32_t>(stored.size())), c.accepted)
        << c.length << " rev " << int(c.rev);
    EXPECT_EQ(block->hesitation != 0, c.accepted == 1) << "taken whole or not at all";
  }
}

TEST_F(TolviCalMgr, HeaderAndSecondaryTriggerDefaults) {
  mgr->SetCalDefaults();
  const sFrameCalHeader& h = block->header;
  EXPECT_EQ(h.nBytes, 191384);
  EXPECT_EQ(h.rev, 2);
  EXPECT_EQ(int32_t(h.status), 2);
  EXPECT_STREQ(h.swRev, "A.03.60");
  EXPECT_FLOAT_EQ(h.temperature, 30.0f);
  EXPECT_EQ(std::memcmp(&h.date, &kNeverCalibratedDate, sizeof h.date), 0);
  EXPECT_EQ(h.mainCalTime, 50);
  EXPECT_EQ(h.slotRefTime[3], 290);
  EXPECT_EQ(h.slotCalTime[0], 190);
  EXPECT_EQ(h.secondaryCalTime, 10);
  const sKrnCal& k = block->krn;
  EXPECT_EQ(k.osc1Tune, 8192);
  EXPECT_EQ(k.osc2Tune, 8192);
  EXPECT_DOUBLE_EQ(k.singleEdgeDelayRes, 2.3e-10);
  EXPECT_EQ(k.durationSubOscFactor[1][0], 30);
  EXPECT_EQ(k.clockAlignmentDelayFactor[1][0], 6);
}

TEST_F(TolviCalMgr, CheckByteAndTheClockRecord) {
  EXPECT_EQ(Velmar::NvRecordCheckByte(70), 249);
  // Nothing stored yet: the never-calibrated date and temperature.
  sTimeStamp date{};
  mgr->GetNvCalDate(&date);
  EXPECT_EQ(std::memcmp(&date, &kNeverCalibratedDate, sizeof date), 0);
  EXPECT_FLOAT_EQ(mgr->GetNvCalTemperature(), 30.0f);
  // Outside service mode the record stays in the block.
  mgr->SaveClockRecord(9500);
  EXPECT_EQ(block->clock.refClockDac, 9500);
  EXPECT_EQ(clockCheck.value, 0);
  EXPECT_EQ(mgr->RestoreClockRecord(), 0);
  g_CmdSwitches.serviceMode = 1;
  mgr->SaveClockRecord(9600);
  block->clock.refClockDac = 0;
  EXPECT_EQ(mgr->RestoreClockRecord(), 1);
  EXPECT_EQ(block->clock.refClockDac, 9600);
  clockCells.cells[12] ^= 1;
  EXPECT_EQ(mgr->RestoreClockRecord(), 0) << "a record whose check byte does not match";
}

TEST_F(TolviCalMgr, TerminationsComeBackWhenTheirCheckByteMatches) {
  for (int32_t c = 0; c < kTolviChannels; ++c)
    for (int32_t a = 0; a < kTolviAttenSteps; ++a) block->chan[c].vert.attenTermAdj[a] = c * 10 + a;
  mgr->SaveTermAdjust();
  for (auto& c : block->chan) std::memset(c.vert.attenTermAdj, 0, sizeof c.vert.attenTermAdj);
  EXPECT_EQ(mgr->RestoreTermAdjust(), 1);
  EXPECT_EQ(block->chan[3].vert.attenTermAdj[7], 37);
  termCheck.value ^= 0xFF;
  block->chan[3].vert.attenTermAdj[7] = 0;
  EXPECT_EQ(mgr->RestoreTermAdjust(), 0);
  EXPECT_EQ(block->chan[3].vert.attenTermAdj[7], 0);
}

TEST_F(TolviCalMgr, IdentityLineHesitationAndTheCalibrationBracket) {
  hw.boardStatus = []() { return 0xAB12u; };
  hw.boardRevision = 3;
  hw.pellowRevision = [](int32_t c) { return c == 2 ? 1 : 2; };
  cTolviInterp interp(nullptr, nullptr, nullptr, nullptr);
  hw.interp = &interp;
  cTolviCalMgr m(block.get(), hw);
  m.WriteCalIdLine();
  EXPECT_STREQ(block->header.label, "AB12 : Fr 3 : 2 : 2 : 1 : 2");
  block->hesitation = 77;
  m.Apply();
  EXPECT_EQ(interp.GetHesitation(), 77);
  m.BeginCal();
  m.EndCal();
  EXPECT_EQ(jitterFree, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(m.GetJitterFreeRestore(), 1);
}

}  // namespace

namespace {

std::vector<std::string> StepNames(const std::vector<sCalListEntry>& list) {
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.step->GetName());
  return names;
}

// The lists hold the family's steps in run order; the secondary trigger chip's steps and their
// group come with the chip.
TEST_F(TolviCalMgr, TheListsAndGroupsHoldTheStepsThatExistInRunOrder) {
  const std::vector<std::string> krn = {"KrnOsc1TuneCal", "KrnOsc2TuneCal", "ClkAlignCal",
                                        "DigitalSkewCal", "KrnSEDResCal",   "IntOscDurVex",
                                        "ExtOscDurVex",   "IntOscDurKrn",   "ExtOscDurKrn"};
  // The family's own channel steps; the calibrator's run for all channels at the reference pass,
  // the converters' per channel.
  const std::vector<std::string> own = {"Calibrator (Ref Slot)", "OstrVert20", "OstrVert40",
                                        "Cal DutyCycle",         "Ostr20",     "Ostr40",
                                        "Cal Risetime"};
  const std::vector<int32_t> ownAllChannels = {1, 0, 0, 1, 0, 0, 1};
  for (const int32_t chip : {0, 1}) {
    SCOPED_TRACE(chip);
    g_CmdSwitches.krn = chip;
    mgr = std::make_unique<cTolviCalMgr>(block.get(), hw);
    EXPECT_EQ(StepNames(mgr->MainList()),
              (std::vector<std::string>{"FrntEnd DAC", "Calibrator (Main)"}));
    EXPECT_EQ(mgr->MainList()[0].flags, kCalFlagMain | kCalFlagVertical | kCalFlagTrigger);
    std::vector<std::string> channel = own;
    if (chip) channel.insert(channel.end(), krn.begin(), krn.end());
    EXPECT_EQ(StepNames(mgr->ChannelList()), channel);
    for (size_t i = 0; i < mgr->ChannelList().size(); ++i) {
      EXPECT_EQ(mgr->ChannelList()[i].flags, i < own.size() ? kCalFlagVertical : kCalFlagTrigger);
      EXPECT_EQ(mgr->ChannelList()[i].allChannels, i < own.size() ? ownAllChannels[i] : 1);
    }
    std::vector<std::string> groups, groupSteps;
    for (int32_t i = 0; i < mgr->GetLogEntryCount(); ++i) {
      const sCalLogEntry* e = mgr->GetLogEntry(i);
      if (e->steps.size() < 2) continue;
      groups.push_back(e->name);
      for (const cCal* s : e->steps) groupSteps.push_back(s->GetName());
    }
    EXPECT_EQ(groups, chip ? std::vector<std::string>{"KRN ALL"} : std::vector<std::string>{});
    EXPECT_EQ(groupSteps, chip ? krn : std::vector<std::string>{});
  }
  g_CmdSwitches.krn = 0;
}

}  // namespace
