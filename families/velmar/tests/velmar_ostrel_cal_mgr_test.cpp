/*
 * Runs the family's Ostrel calibration manager against a simulated slice model and a fake bus, so
 * that no board is needed. The fixture builds chip 1 with its interface and calibration manager,
 * hands them to the test manager and keeps raw pointers through which the tests steer and inspect
 * them. Calibration values go from the channel's area into the working block, and applying them
 * writes them back to the area and out to the chip. The later tests need no fixture: they check
 * input selection, the phase wait of raw records and the step lists chosen by board.
 */
#include "families/velmar/velmar_ostrel_cal_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/shift_reg.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_cal_steps.h"
#include "families/velmar/velmar_ostrel_if.h"
#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"

namespace velmar_ostrel_cal_mgr_test {
using namespace Velmar;
using ostrel_cal_fixture::cModelIF;

// Chip 1 of the Ostrel manager with the family's calibration manager over the model interface,
// its area in a calibration block of its own.
class VelmarOstrelCal : public cOstrelTestEnv {
 protected:
  VelmarOstrelCal() : log(4000, 120) {}
  // Publishes the fixture's managers and log as the globals the family code works with. The
  // calibration manager takes plain pointers to the interface and the chip, so it has to be built
  // before AddChip receives all three; the raw pointers are likewise taken before the moves empty
  // the locals.
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    calMgr_ = std::make_unique<cVelmarCalMgr>(block_.get(), sVelmarCalHw{});
    saved_ = g_pVelmarCalMgr;
    g_pVelmarCalMgr = calMgr_.get();
    g_pOstrelMgr = &mgr;
    SetCalLogWindow(&log);
    auto chip = std::make_unique<cOstrelChip>(1, &bus.data, &bus.addr, &bus.second);
    auto i = std::make_unique<cModelIF>(1, model);
    modelIf = i.get();
    auto cal = std::make_unique<cVelmarOstrelCalMgr>(i.get(), chip.get());
    ostrelCal = cal.get();
    chip1 = mgr.AddChip(1, std::move(chip), nullptr, nullptr, nullptr, std::move(i),
                        std::move(cal));
    // Each test starts from the default calibration, not from whatever a fresh block holds.
    cVelmarOstrelCalMgr::SetCalDefaults(Area(), true);
  }
  // The globals point at members of the fixture, so they are taken back here, before those members
  // are destroyed and the next test starts.
  void TearDown() override {
    UseCalLogTextWin2();
    g_pOstrelMgr = nullptr;
    g_pVelmarCalMgr = saved_;
    cOstrelTestEnv::TearDown();
  }
  sVelmarVertChanCal& Area() { return block_->vert[1]; }
  // Looks for the text inside single rows, so a message broken over two rows would not be found.
  bool Logged(const std::string& text) const {
    for (int32_t r = 0; r < log.Rows(); ++r)
      if (log.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }

  sTextWin log;
  // The manager is built with the address of the bus, so the bus has to be declared first;
  // destruction in reverse order then also takes the manager down before it.
  cFakeOstrelBus bus;
  cTestOstrelMgr mgr{&bus};
  sim::cOstrelSliceModel model{ostrel_cal_fixture::kBoardSeed, 1};
  cModelIF* modelIf = nullptr;
  cVelmarOstrelCalMgr* ostrelCal = nullptr;
  cOstrelChip* chip1 = nullptr;

 private:
  // Declared before calMgr_, which holds a pointer to it, and therefore destroyed after it.
  std::unique_ptr<sVelmarCalBlock> block_ = std::make_unique<sVelmarCalBlock>();
  std::unique_ptr<cVelmarCalMgr> calMgr_;
  cVelmarCalMgr* saved_ = nullptr;
};

TEST_F(VelmarOstrelCal, TheWorkingBlockIsTheChipsArea) {
  EXPECT_EQ(ostrelCal->Area(), &Area());
  Area().sliceDac[7][1] = 13;
  // The area keeps signed verniers in unsigned words: -5 is stored as 4294967291 and must come out
  // of the working block as -5 again.
  Area().mainTimingVern[3] = static_cast<uint32_t>(-5);
  Area().peakingDac[1] = 77;
  ostrelCal->LoadBlockFromArea();
  EXPECT_EQ(ostrelCal->Block().sliceDac[7][1], 13);
  EXPECT_EQ(ostrelCal->Block().majorVernier[3], -5);
  EXPECT_EQ(ostrelCal->Block().peakingDacB, 77);
  // Now the other way round: a change in the working block reaches the area when it is applied.
  ostrelCal->Block().minorVernier[79] = -32;
  ostrelCal->ApplyCalData(0);
  EXPECT_EQ(static_cast<int32_t>(Area().minorTimingVern[79]), -32);
}

TEST_F(VelmarOstrelCal, SliceDacsBeyondTheChipsFieldsAreWrittenAtTheirTop) {
  struct Case {
    int32_t gain, offset, chipGain, chipOffset;
  };
  // The gain field has 5 bits and the offset field 4. Without the limit, 32 & 0x1F and 16 & 0xF
  // would both leave 0, turning the largest setting into the smallest; 31 and 15 are the last
  // values that fit unchanged.
  for (const Case& c : {Case{32, 16, 31, 15}, Case{31, 15, 31, 15}, Case{0, 0, 0, 0}}) {
    ostrelCal->Block().sliceDac[4][0] = c.gain;
    ostrelCal->Block().sliceDac[4][1] = c.offset;
    ostrelCal->ApplyCalData(0);
    EXPECT_EQ(chip1->GetSliceGainDac(4) & 0x1F, c.chipGain) << c.gain;
    EXPECT_EQ(chip1->GetSliceOffsetDac(4) & 0xF, c.chipOffset) << c.offset;
    EXPECT_EQ(Area().sliceDac[4][0], c.gain);  // the block keeps the step's value
    EXPECT_EQ(Area().sliceDac[4][1], c.offset);
  }
}

// The self test's register test sends a random pattern into each chain and puts only the image
// back; the calibration applied after it must leave the chip holding the image again, although
// the image is what the calibration sent the time before.
TEST_F(VelmarOstrelCal, ApplyingTheCalibrationOverwritesWhatATestShiftedIn) {
  struct Case {
    int32_t chain;
    uint8_t pattern;
  };
  // All ones and all zeros together differ from each bit of the radix image once, so a bit that is
  // not sent again shows up in one of the two cases.
  for (const Case& c : {Case{kOstrelSamplCal, 0xA5}, Case{kOstrelRadixCoefs, 0xFF},
                        Case{kOstrelRadixCoefs, 0x00}}) {
    ostrelCal->ApplyCal(Area());
    cOstrelShiftReg* chain = chip1->GetChain(c.chain);
    ASSERT_NE(chain, nullptr);
    // A copy is needed because PutBits writes into the very buffer that Image returns.
    const std::vector<uint8_t> image(chain->Image(), chain->Image() + chain->ImageBytes());
    std::vector<uint8_t> pattern(image.size(), c.pattern);
    chain->PutBits(0, pattern.data(), chain->Length());
    chain->Send();
    // No Send follows, so the image holds the calibration while the chip still holds the pattern.
    // Code that compared only the images would find nothing to send.
    chain->PutBits(0, image.data(), chain->Length());
    ostrelCal->ApplyCal(Area());
    int32_t wrong = 0;
    // Compares what arrived on the bus with the image, bit by bit over the chain's length.
    for (int32_t k = 0; k < chain->Length(); ++k)
      if (bus.Bit(c.chain, k) != chain->GetBit(k)) ++wrong;
    EXPECT_EQ(wrong, 0) << "chain " << c.chain << " pattern " << int{c.pattern};
  }
}

TEST_F(VelmarOstrelCal, OnlyASliceModeRestartsTheClocks) {
  // The mode doubles as the expected number of restarts: 0 gives none and 1 gives one. The closing
  // 0 shows that going back from the slice mode does not restart the clocks either.
  for (int32_t mode : {0, 1, 0}) {
    const int32_t before = mgr.restarts;
    Area().is12Bit = mode;
    ostrelCal->ApplyCal(Area());
    EXPECT_EQ(mgr.restarts - before, mode) << mode;
    EXPECT_EQ(chip1->Get12BitMode(17) & 1, mode);  // read back signed
  }
}

TEST_F(VelmarOstrelCal, ASequenceStopsAtTheFirstFailingStep) {
  // A centering result of 1 makes the initial step fail; the missing log title of the DAC step
  // proves that the sequence went no further.
  modelIf->centerResult = 1;
  EXPECT_EQ(ostrelCal->RunVertCal(1), 1);
  EXPECT_EQ(ostrelCal->GetFailed(), 1);
  EXPECT_EQ(ostrelCal->GetChannel(), 1);
  EXPECT_TRUE(Logged("*** Ostrel Init Cal 0 ***"));
  EXPECT_FALSE(Logged("*** Ostrel Dac Cal ***"));
  // The failure mark belongs to the latest run: a step that passes clears what the failed sequence
  // left.
  modelIf->centerResult = 0;
  EXPECT_EQ(ostrelCal->RunInitStep(1), 0);
  EXPECT_EQ(ostrelCal->GetFailed(), 0);
  // The family's steps run the sequences on the chip serving their channel.
  modelIf->centerResult = 1;
  EXPECT_EQ(OstrelVertCal().Run(1), kCalFailed);
  EXPECT_EQ(OstrelVertCal().GetChannel(), 1);
  EXPECT_EQ(OstrelTestCal().Run(2), kCalFailed);  // no chip serves channel 2 here
}

TEST(VelmarOstrelIF, MeasurementInputsBySelector) {
  struct Case {
    int32_t selector, input;
  };
  // Selectors 0 to 3 have inputs of their own; 4 and -1 lie outside and fall back to input 1.
  for (const Case& c : {Case{0, 1}, Case{1, 6}, Case{2, 8}, Case{3, 9}, Case{4, 1}, Case{-1, 1}})
    EXPECT_EQ(cVelmarOstrelIF::MeasureInputOf(c.selector), c.input) << c.selector;
}

// Records whose first code counts the acquisitions; the fine count's bit 0 is fixed.
class cCountingIF : public cVelmarOstrelIF {
 public:
  using cVelmarOstrelIF::cVelmarOstrelIF;
  int32_t acquisitions = 0;
  int32_t fineBit = -1;  // never matches

 protected:
  const int16_t* AcquireCodes(int32_t points, int32_t* count, int32_t /*interleaved*/) override {
    // At least one point must be asked for, since the first code is always written. The returned
    // pointer holds until the next acquisition refills the vector.
    codes_.assign(points, 0);
    codes_[0] = static_cast<int16_t>(++acquisitions);
    *count = points;
    return codes_.data();
  }
  int32_t ReadFineBit() override { return fineBit; }

 private:
  std::vector<int16_t> codes_;
};

TEST(VelmarOstrelIF, RawRecordsWaitForTheirPhaseAtMostTwentyTimes) {
  struct Case {
    int32_t fineBit, startFlag, acquisitions;
  };
  // The flag flips before each comparison: from 0 a fine bit of 1 matches at once.
  for (const Case& c : {Case{-1, 0, 20}, Case{1, 0, 1}, Case{0, 0, 2}}) {
    cCountingIF i(0);
    i.fineBit = c.fineBit;
    i.SetPhaseFlag(c.startFlag);
    cOstrelAcqRec rec(1, 160, 0, 0, 80);
    EXPECT_EQ(i.AcquireRaw(rec, 0), 0);
    EXPECT_EQ(i.acquisitions, c.acquisitions) << c.fineBit;
    EXPECT_EQ(rec.Samples(0)->entries[0].code, c.acquisitions);  // the last record
    // Samples lie 5e-11 s apart, so entry 3 is at 1.5e-10 s.
    EXPECT_DOUBLE_EQ(rec.Samples(0)->entries[3].time, 3 * 5e-11);
  }
}

TEST(VelmarOstrelLists, VerticalAndPeakingStepsByBoard) {
  struct Case {
    int32_t revision, boardId;
    bool vert, peaking;
  };
  // Revision 2 lists neither step and revision 3 both. At revision 5 the board id decides about
  // peaking: 24 has it, 25 does not.
  for (const Case& c : {Case{2, 24, false, false}, Case{3, 25, true, true}, Case{5, 24, true, true},
                        Case{5, 25, true, false}}) {
    EXPECT_EQ(ListsOstrelVertCal(c.revision), c.vert) << c.revision;
    EXPECT_EQ(ListsOstrelPeakingCal(c.revision, c.boardId), c.peaking) << c.revision;
  }
}

// The channel list runs the Ostrel steps after the connection test, the vertical and peaking
// steps by board and the full step always, each once per channel and marking the channel's
// vertical calibration.
TEST(VelmarOstrelLists, TheChannelListHoldsTheOstrelStepsByBoard) {
  struct Case {
    int32_t revision, boardId;
    std::vector<std::string> ostrel;  // in the list's order
  };
  const Case cases[] = {
      {2, 0, {"Ostrel"}},
      {3, 0, {"Ostr. Vert", "Peaking", "Ostrel"}},
      {6, 0, {"Ostr. Vert", "Ostrel"}},
      {6, 24, {"Ostr. Vert", "Peaking", "Ostrel"}},
  };
  const std::vector<std::string> ostrelNames = {"Ostr. Vert", "Peaking", "Ostrel"};
  auto block = std::make_unique<sVelmarCalBlock>();
  for (const Case& c : cases) {
    sVelmarCalHw hw;
    hw.boardRevision = c.revision;
    hw.boardId = c.boardId;
    const cVelmarCalMgr m(block.get(), hw);
    std::vector<std::string> names;
    for (const sCalListEntry& e : m.ChannelList()) names.emplace_back(e.step->GetName());
    const auto from = std::find(names.begin(), names.end(), "Test Signal");
    const auto to = std::find(names.begin(), names.end(), "GainLimit");
    // Both marker steps must exist in this order, or the loop from one to the other would run past
    // the end of the names.
    ASSERT_TRUE(from != names.end() && to != names.end() && from < to) << c.revision;
    std::vector<std::string> listed;
    for (auto n = from + 1; n != to; ++n)
      if (std::find(ostrelNames.begin(), ostrelNames.end(), *n) != ostrelNames.end())
        listed.push_back(*n);
    EXPECT_EQ(listed, c.ostrel) << c.revision << " " << c.boardId;
    // Counts over the whole list: if the total equals the number found between the markers, no
    // Ostrel step stands before or after them.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [&](const std::string& n) {
                              return std::find(ostrelNames.begin(), ostrelNames.end(), n) !=
                                     ostrelNames.end();
                            }),
              static_cast<std::ptrdiff_t>(c.ostrel.size()))
        << "nowhere else in the list";
    for (const sCalListEntry& e : m.ChannelList()) {
      const std::string name = e.step->GetName();
      if (std::find(c.ostrel.begin(), c.ostrel.end(), name) == c.ostrel.end()) continue;
      EXPECT_EQ(e.flags, kCalFlagVertical) << name;
      EXPECT_EQ(e.allChannels, 0) << name;
    }
  }
}

}  // namespace velmar_ostrel_cal_mgr_test
