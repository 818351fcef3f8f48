/*
 * Drives one converter chip through its sample modes, decimation, delays, read-out window, timing
 * and power settings, and checks the register fields and the chain transfers that result. Each
 * test gets a fresh chip 0 on a fake bus that logs address selects ("A5") and data sends ("D5").
 * The test manager is installed as the global one and writes its clock restarts into the same log
 * as "clk", so a comparison with a list built from SendOf, Join and kClk also pins where the
 * restart falls among the transfers. Tests clear the log after their preparation, so that just the
 * call under test is compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"

namespace ostrel_modes_test {

using Log = std::vector<std::string>;

// The log of one chain send: its address, then the image `repeat` times.
Log SendOf(int32_t address, int repeat = 1) {
  // SendOf(6, 8) gives "A6" followed by eight "D6": the address goes out once however often the
  // image is repeated.
  Log l{"A" + std::to_string(address)};
  for (int i = 0; i < repeat; ++i) l.push_back("D" + std::to_string(address));
  return l;
}
Log Join(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const Log kClk{"clk"};

class OstrelModes : public cOstrelTestEnv {
 protected:
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    g_InstrumentInfo.SetHwPresent(0);
    chip = std::make_unique<cOstrelChip>(0, &bus.data, &bus.addr, &bus.second);
    // The chip's clock restarts reach mgr through this global, where they are counted and logged
    // as "clk".
    g_pOstrelMgr = &mgr;
    bus.log.clear();
  }
  void TearDown() override {
    // The global is cleared while mgr is still alive; the fixture's members are destroyed after
    // TearDown.
    g_pOstrelMgr = nullptr;
    cOstrelTestEnv::TearDown();
  }
  // The slices 0 to 79 whose shift-up bit is set, in ascending order, so that tests can compare
  // them with a plain list. In mode 0, which keeps every slice, the list is empty.
  std::vector<int32_t> ShiftUpBits() const {
    std::vector<int32_t> bits;
    for (int32_t d = 0; d < 80; ++d)
      if (chip->GetShiftUpBit(d)) bits.push_back(d);
    return bits;
  }

  cFakeOstrelBus bus;
  cTestOstrelMgr mgr{&bus};
  std::unique_ptr<cOstrelChip> chip;
};

// A fresh chip is already in mode 0, sub-mode 0, single channel, so the call succeeds without a
// transfer or a clock restart.
TEST_F(OstrelModes, UnchangedSampleModeSendsNothing) {
  EXPECT_TRUE(chip->SetSampleMode(0, 0, 0));
  EXPECT_TRUE(bus.log.empty());
  EXPECT_EQ(mgr.restarts, 0);
}

TEST_F(OstrelModes, SubModeChangeReprogramsDecimatorMemoryAndReadoutWithOneRestart) {
  // Mode 4 is set first so that the next call differs in the sub-mode alone.
  ASSERT_TRUE(chip->SetSampleMode(4, 0, 0));
  bus.log.clear();
  EXPECT_TRUE(chip->SetSampleMode(4, 3, 0));
  // The restart has to come after the eight sends of chain 6 and before those of chain 8;
  // comparing the whole log checks this order as well as the counts.
  EXPECT_EQ(bus.log, Join({SendOf(5), SendOf(6, 8), kClk, SendOf(8, 8)}));
  // A new two-channel flag also writes the decimator phases first.
  bus.log.clear();
  EXPECT_TRUE(chip->SetTwoChannel(1));
  // Chain 5 appears twice: once for the phases and once for the decimator settings of the mode
  // change.
  EXPECT_EQ(bus.log, Join({SendOf(5), SendOf(5), SendOf(6, 8), kClk, SendOf(8, 8)}));
  EXPECT_EQ(chip->GetField(eOstrelField::kTwoChannels), 3u);
}

// The control chains again: sent (with the clock restart) only while one of them differs from
// what the chip holds.
TEST_F(OstrelModes, ControlChainChangesGoOutOnlyWhenTheChipLacksThem) {
  const Log all = Join({SendOf(5), SendOf(6, 8), kClk, SendOf(8, 8)});
  struct Step {
    const char* what;
    std::function<void()> before;
    Log sent;
  } steps[] = {
      {"never sent", [] {}, all},
      {"just sent", [] {}, {}},
      {"a new sample mode sent them", [&] { chip->SetSampleMode(2, 0, 0); }, {}},
      {"a field of theirs changed in the image", [&] { chip->SetNXsync(3); }, all},
      // A read-back sends the image back in: the chip still holds it.
      {"the memory-control chain read back", [&] { chip->ReadMemCtl(); }, {}},
      {"the acquisition chain sent", [&] { chip->WriteAcqCtl(); }, {}},
  };
  // The steps share one chip and depend on their order: "just sent" expects silence because the
  // step before it sent the chains.
  for (const Step& s : steps) {
    s.before();
    // Cleared after the preparation, which may send chains itself (SetSampleMode does), so that
    // the log and the restart count cover WriteControlChainChanges alone.
    bus.log.clear();
    mgr.restarts = 0;
    chip->WriteControlChainChanges();
    EXPECT_EQ(bus.log, s.sent) << s.what;
    EXPECT_EQ(mgr.restarts, s.sent.empty() ? 0 : 1) << s.what;
  }
}

TEST_F(OstrelModes, ModeSetsDecimatorCodesAndFactor) {
  const struct {
    int32_t mode, ndec;
    uint32_t code;
  } cases[] = {{1, 2, 192}, {3, 5, 168}, {6, 16, 140}, {9, 80, 149}, {0, 1, 0}};
  // Mode 0 comes last so that it is reached by a real change from mode 9. On a fresh chip it would
  // already be set and the codes would not be exercised.
  for (auto c : cases) {
    ASSERT_TRUE(chip->SetSampleMode(c.mode, 0, 0));
    EXPECT_EQ(chip->GetField(eOstrelField::kNdec), static_cast<uint32_t>(c.ndec));
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(chip->GetNdecCode(k), c.code) << c.mode;
  }
}

TEST_F(OstrelModes, ImpossibleModesAreRefused) {
  EXPECT_FALSE(chip->SetSampleMode(10, 0, 0));
  EXPECT_FALSE(chip->SetSampleMode(-1, 0, 0));
  EXPECT_FALSE(chip->SetSampleMode(1, 2, 0));  // sub-mode beyond Ndec 2
  EXPECT_FALSE(chip->SetSampleMode(2, -1, 0));
  // A refused mode leaves no trace: nothing is sent and the chip stays in mode 0.
  EXPECT_TRUE(bus.log.empty());
  EXPECT_EQ(chip->GetSampleMode(), 0);
}

TEST_F(OstrelModes, Mode0ReadsOutInBlockOrder) {
  // Setting mode 0 on a fresh chip sends nothing, so the test asks for the order itself.
  chip->ComputeReadoutOrder();
  EXPECT_TRUE(ShiftUpBits().empty());
  // The codes show a slice number as its two decimal digits, so 0x16 is slice 16. Entries run from
  // 79 down in blocks of eight: 0-7, 16-23, 32-39, 48-55 and 64-71 fill entries 79 to 40, then
  // 8-15 starts at entry 39 and 72-79 ends at entry 0.
  const uint32_t expected[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x16, 0x17};
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(chip->GetReadoutOrder(79 - i), expected[i]) << i;
  EXPECT_EQ(chip->GetReadoutOrder(0), 0x79u);   // the last block a[72..79]
  EXPECT_EQ(chip->GetReadoutOrder(39), 0x08u);  // a[8..15] follows a[64..71]
}

TEST_F(OstrelModes, KeptSlicesOfMode1FollowTheSubMode) {
  ASSERT_TRUE(chip->SetSampleMode(1, 0, 0));
  std::vector<int32_t> even, odd;
  for (int32_t d = 0; d < 80; d += 2) {
    even.push_back(d);
    odd.push_back(d + 1);
  }
  EXPECT_EQ(ShiftUpBits(), even);
  ASSERT_TRUE(chip->SetSampleMode(1, 1, 0));
  EXPECT_EQ(ShiftUpBits(), odd);
}

TEST_F(OstrelModes, TwoChannelOrderPairsTheSlices) {
  ASSERT_TRUE(chip->SetSampleMode(0, 0, 1));
  // Twice the 50 ps of single-channel operation.
  EXPECT_DOUBLE_EQ(chip->GetSamplePeriod(), 1e-10);
  EXPECT_TRUE(ShiftUpBits().empty());
  // a = 0x00, 0x01, 0x02, 0x03, ...: the even codes into [79] and down, the odd into [39] and down.
  EXPECT_EQ(chip->GetReadoutOrder(79), 0x00u);
  EXPECT_EQ(chip->GetReadoutOrder(78), 0x02u);
  // Entry 74 is the sixth from the top, so it holds the sixth even slice: 0, 2, 4, 6, 8, 10.
  EXPECT_EQ(chip->GetReadoutOrder(74), 0x10u);
  EXPECT_EQ(chip->GetReadoutOrder(39), 0x01u);
  EXPECT_EQ(chip->GetReadoutOrder(0), 0x79u);
  // Mode 1 in two-channel mode keeps one pair in two: the odd slice's bit goes to its even twin.
  ASSERT_TRUE(chip->SetSampleMode(1, 0, 1));
  std::vector<int32_t> kept;
  // Steps of four give 0, 1, 4, 5 and so on up to 76, 77: 40 of the 80 slices, as many as mode 1
  // keeps with a single channel.
  for (int32_t d = 0; d < 80; d += 4) kept.insert(kept.end(), {d, d + 1});
  EXPECT_EQ(ShiftUpBits(), kept);
}

TEST_F(OstrelModes, DecimationFactorAndIntervalSelectTheMode) {
  // A factor that no mode offers, such as 3, 81 or -4, falls back to mode 0 and the call still
  // succeeds.
  const struct {
    int32_t factor, mode;
  } cases[] = {{3, 0}, {1, 0}, {2, 1}, {5, 3}, {40, 8}, {80, 9}, {81, 0}, {-4, 0}};
  for (auto c : cases) {
    ASSERT_TRUE(chip->SetDecimation(c.factor, 0, 0));
    EXPECT_EQ(chip->GetSampleMode(), c.mode) << c.factor;
  }
  EXPECT_TRUE(chip->SetSampleInterval(2.1e-10, 0));  // 4.2 of 50 ps
  EXPECT_EQ(chip->GetSampleMode(), 2);
  // The chip is in mode 2 at this point, so ending in mode 0 shows that the huge value took the
  // fallback and did not leave the old mode standing.
  EXPECT_TRUE(chip->SetDecimation(1e300, 0));  // no factor that large
  EXPECT_EQ(chip->GetSampleMode(), 0);
}

TEST_F(OstrelModes, DecimationPhases) {
  chip->SetDecimationPhase(3, 7);
  EXPECT_EQ(chip->GetField(eOstrelField::kEvenDec), 9u);
  EXPECT_EQ(chip->GetField(eOstrelField::kOddDec), 9u);  // single channel: odd follows even
  EXPECT_EQ(bus.log, SendOf(5));
  bus.log.clear();
  // With a single channel the second argument has no effect on the fields, so a call that changes
  // it alone finds nothing to send.
  chip->SetDecimationPhase(3, 2);  // only the odd phase differs: nothing to do
  EXPECT_TRUE(bus.log.empty());
  ASSERT_TRUE(chip->SetTwoChannel(1));
  bus.log.clear();
  // In two-channel mode both arguments count: the same even phase 3 now gives field value 3 where
  // it gave 9 before, and the odd phase gets a value of its own.
  chip->SetDecimationPhase(3, 5);
  EXPECT_EQ(chip->GetField(eOstrelField::kEvenDec), 3u);
  EXPECT_EQ(chip->GetField(eOstrelField::kOddDec), 8u);
  EXPECT_EQ(bus.log, SendOf(5));
}

TEST_F(OstrelModes, CounterCodes) {
  // Each byte is coded on its own. From the lowest byte up, 0 gives 0x01, 1 gives 0x00, 2 gives
  // 0x80 and 8 gives 0xE2.
  EXPECT_EQ(cOstrelChip::LfsrCode32(0x08020100), 0xE2800001u);
  EXPECT_EQ(cOstrelChip::LfsrCode32(0xFF) & 0xFF, 0x02u);
}

TEST_F(OstrelModes, PostTriggerDelay) {
  chip->SetPostTriggerDelay(-1.0);
  EXPECT_EQ(chip->GetPostTriggerDelayCount(), 0u);
  EXPECT_EQ(chip->GetField(eOstrelField::kPostTrigDelay), 0x01010101u);  // c(0) in every byte
  chip->SetPostTriggerDelay(0);  // mode 0: ceil(4.05 ns / 4 ns) = 2
  EXPECT_EQ(chip->GetPostTriggerDelayCount(), 2u);
  // Two counts of 4 ns less the fixed 4.05 ns leave 3.95 ns.
  EXPECT_NEAR(chip->GetTriggerTime(), 3.95e-9, 1e-15);
  ASSERT_TRUE(chip->SetSampleMode(1, 0, 0));
  chip->SetPostTriggerDelay(0);  // ceil(2 x 4.05 ns / 16 ns) x 4
  EXPECT_EQ(chip->GetPostTriggerDelayCount(), 4u);
  EXPECT_EQ(chip->GetField(eOstrelField::kPostTrigDelay), cOstrelChip::LfsrCode32(4));
  EXPECT_DOUBLE_EQ(chip->GetPostTriggerDelayStep(), 16e-9);
  // A delay past 40 bits of 4 ns takes the longest count, high byte included.
  chip->SetPostTriggerDelay(1e6);
  EXPECT_EQ(chip->GetPostTriggerDelayCount(), 0xFFFFFFFFFFull);
  EXPECT_EQ(chip->GetField(eOstrelField::kPostTrigDelayMsb), cOstrelChip::LfsrCode32(0xFF) & 0xFF);
}

TEST_F(OstrelModes, ReadoutWindow) {
  chip->SetPostTriggerDelay(0);
  chip->SetReadoutSamples(100);
  // Read-outs come in blocks of 80 samples, so 100 samples are rounded up to two blocks, or 160
  // samples.
  EXPECT_EQ(chip->GetReadoutNum(), 2u);
  EXPECT_EQ(chip->GetReadoutSamples(), 160u);
  EXPECT_NEAR(chip->GetReadoutDuration(), 640e-9, 1e-15);
  chip->SetReadoutStartFromSamples(800);
  // 800 / 80 + 1 = 11; reading back undoes it as (11 - 1) x 80 = 800.
  EXPECT_EQ(chip->GetReadoutStart(), 11u);
  EXPECT_EQ(chip->GetReadoutStartSamples(), 800);
  chip->SetReadoutStartTime(-1.001e-6);  // (3.95 ns + 1001 ns) / 4 ns + 0.0125
  // 1004.95 / 4 + 0.0125 = 251.25, cut to 251.
  EXPECT_EQ(chip->GetReadoutStart(), 251u);
  chip->SetReadoutEndTime(-501e-9);  // first sample at -1004 ns: 503 ns / 4 ns + 1
  // 503 / 4 + 1 = 126.75, cut to 126.
  EXPECT_EQ(chip->GetReadoutNum(), 126u);
  chip->SetReadoutEndTime(1.0);  // no more than start + 1 words
  EXPECT_EQ(chip->GetReadoutNum(), 252u);
}

TEST_F(OstrelModes, ReadoutStartCaps) {
  chip->SetPostTriggerDelay(0);
  // The largest start is 6557 words, or 13117 with kNoPingPong set. A time of 1 s after the
  // trigger takes the cap just as one far before it does. For 2 ns the result is (3.95 - 2) / 4 +
  // 0.0125 = 0.5, cut to 0.
  const struct {
    uint32_t noPingPong;
    double t;
    uint32_t start;
  } cases[] = {{0, -1.0, 6557}, {1, -1.0, 13117}, {0, 1.0, 6557},
               {1, 1.0, 13117}, {0, 2e-9, 0},     {0, -1e300, 6557}};
  for (auto c : cases) {
    chip->SetField(eOstrelField::kNoPingPong, c.noPingPong);
    chip->SetReadoutStartTime(c.t);
    EXPECT_EQ(chip->GetReadoutStart(), c.start) << c.noPingPong << " " << c.t;
  }
}

// A window from the trigger position (its start) to its end time: the chip stops at or just after
// the end (within one post-trigger step; at once for a window that ends before the trigger), and a read-out of one word more than readoutStart
// reaches back from the stop to before the start, by less than two words.
TEST_F(OstrelModes, TheReadOutReachesFromTheWindowsStartToItsEnd) {
  const struct {
    int32_t mode;
    double start, end;
  } cases[] = {{0, -500e-9, 500e-9}, {0, -10e-6, -2e-6}, {0, 1e-6, 3e-6}, {4, -5e-6, 5e-6},
               {9, -100e-6, 20e-6}};
  for (auto c : cases) {
    ASSERT_TRUE(chip->SetSampleMode(c.mode, 0, 0));
    chip->SetTriggerPosition(c.start);
    chip->SetEndTime(c.end);
    // Field 38 is the number of words to read and field 39 the start. The number is written after
    // both times are set, because it is derived from the start they produce.
    ASSERT_TRUE(chip->WriteField(38, chip->ReadField(39) + 1));
    const double stop = chip->GetTriggerTime();
    // The time one word of 80 samples spans: 4 ns in mode 0, and 80 times that, 320 ns, in mode 9.
    const double word = 80 * chip->GetSamplePeriod() * chip->GetNdec();
    EXPECT_GE(stop, c.end) << c.mode << " " << c.start;
    // The trigger itself is the earliest reference for the stop: for a window ending at -2 us the
    // stop must lie less than one step after time 0, not after -2 us.
    EXPECT_LT(stop, std::max(c.end, 0.0) + chip->GetPostTriggerDelayStep())
        << c.mode << " " << c.start;
    const double first = stop - chip->ReadField(38) * word;
    EXPECT_LE(first, c.start) << c.mode << " " << c.start;
    EXPECT_GT(first, c.start - 2 * word) << c.mode << " " << c.start;
  }
}

TEST_F(OstrelModes, TimingVernier) {
  // The three fields share 127 steps, and the position is mid + 2 x late: for 200 that is 54 + 2 x
  // 73. From 0 to 127 steps move from early to mid, from there to 254 from mid to late. The values
  // outside that range, 255 and -1, both end at 254.
  const struct {
    int32_t t;
    uint32_t early, mid, late;
    int32_t readBack;
  } cases[] = {{127, 0, 127, 0, 127}, {200, 0, 54, 73, 200}, {0, 127, 0, 0, 0},
               {254, 0, 0, 127, 254}, {255, 0, 0, 127, 254}, {-1, 0, 0, 127, 254}};
  for (auto c : cases) {
    chip->SetAbsTime(c.t);
    EXPECT_EQ(chip->GetField(eOstrelField::kAbsTimeEarly), c.early) << c.t;
    EXPECT_EQ(chip->GetField(eOstrelField::kAbsTimeMid), c.mid) << c.t;
    EXPECT_EQ(chip->GetField(eOstrelField::kAbsTimeLate), c.late) << c.t;
    EXPECT_EQ(chip->GetAbsTime(), c.readBack) << c.t;
  }
  bus.log.clear();
  chip->SetAbsTimeSeconds(50e-12);  // 63.5 + 0.5 steps
  EXPECT_EQ(chip->GetAbsTime(), 64);
  EXPECT_EQ(bus.log, Join({SendOf(20), kClk}));
}

TEST_F(OstrelModes, PowerModes) {
  chip->SetPowerMode(2);
  EXPECT_EQ(chip->GetField(eOstrelField::kDepowVi), 0xFFFE0u);
  EXPECT_EQ(chip->GetField(eOstrelField::kDepowShck), 0xFFC00u);
  EXPECT_EQ(chip->GetField(eOstrelField::kDepowAdc), 0xFFFE0u);
  bus.log.clear();
  chip->SetPowerMode(7);
  EXPECT_EQ(chip->GetPowerMode(), 7);
  // Mode 7 is stored as the mode number, but the field keeps what mode 2 put there; the chain is
  // sent all the same.
  EXPECT_EQ(chip->GetField(eOstrelField::kDepowVi), 0xFFFE0u);
  EXPECT_EQ(bus.log, SendOf(12));
}

TEST_F(OstrelModes, ProgramAllBringsEveryControlChainIntoItsDefinedState) {
  for (int32_t model : {kVelmarModel, kTolviModel}) {
    SCOPED_TRACE(model);
    UseModel(model);
    // The chip is built after UseModel, so a new one is made for each model.
    auto c = std::make_unique<cOstrelChip>(0, &bus.data, &bus.addr, &bus.second);
    // The power mode and the vernier are moved off their defaults so that the 0 and 127 checked
    // below must come from ProgramAll.
    c->SetPowerMode(3);
    c->SetAbsTime(10);
    bus.log.clear();
    c->ProgramAll();
    const bool tolvi = model == kTolviModel;
    // Two restarts belong to the sequence: one after the memory-control chain 6 and one after the
    // timing chain 20.
    Log expected = Join({SendOf(5), SendOf(6, 8), kClk, SendOf(8, 8), SendOf(7, 8), SendOf(12),
                         SendOf(17), SendOf(20), kClk, SendOf(18), SendOf(19)});
    if (!tolvi) expected = Join({SendOf(1), expected});
    EXPECT_EQ(bus.log, expected);
    EXPECT_EQ(c->GetAbsTime(), 127);
    EXPECT_EQ(c->GetField(eOstrelField::kDepowAdc), 0u);
    EXPECT_EQ(c->GetReadoutNum(), 1u);
    EXPECT_EQ(c->GetField(eOstrelField::kNXsync), 16u);
    EXPECT_EQ(c->GetField(eOstrelField::kNXdelay), 8u);
    EXPECT_EQ(c->GetField(eOstrelField::kDllInterp), 16u);
    // The models differ in more than chain 1: the termination field stays 0 on one and is set to 7
    // on the other.
    EXPECT_EQ(c->GetField(eOstrelField::kRterm), tolvi ? 0u : 7u);
    if (!tolvi) {
      EXPECT_EQ(c->GetRostelMode(), 1);
      EXPECT_EQ(c->GetThermalTail(0), -128);  // 384 in 9 bits
      EXPECT_EQ(c->GetTermAdj(1), 64);
    }
  }
}

TEST_F(OstrelModes, ControlFieldsByNumber) {
  chip->SetPostTriggerDelay(0);
  // Field 35 is kNoPingPong. It has to be set before the trigger position, because it raises the
  // cap on the start from 6557 to the 13117 expected below.
  EXPECT_TRUE(chip->WriteField(35, 1));
  EXPECT_TRUE(chip->GetFieldBool(eOstrelField::kNoPingPong));
  chip->SetTriggerPosition(-1.0);
  chip->SetEndTime(-1.0);
  EXPECT_EQ(chip->ReadField(39), 13117u);
  EXPECT_TRUE(chip->WriteField(38, chip->ReadField(39) + 1));
  EXPECT_EQ(chip->GetReadoutNum(), 13118u);
  EXPECT_TRUE(chip->WriteField(33, 1));
  EXPECT_TRUE(chip->GetFieldBool(eOstrelField::kNoAcq));
  EXPECT_TRUE(chip->WriteField(37, 1));
  EXPECT_TRUE(chip->GetFieldBool(eOstrelField::kStreamOnly));
  // A number that is no writable field is refused with false.
  EXPECT_FALSE(chip->WriteField(40, 1));
  EXPECT_EQ(chip->ReadField(32), 0u);
  bus.log.clear();
  chip->WriteReadoutChain();
  EXPECT_EQ(bus.log, SendOf(7, 8));
}

}  // namespace
