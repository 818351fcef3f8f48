/*
 * Checks the in-memory images of a chip's shift-register chains and the bus traffic they cause,
 * with a fake bus standing in for the hardware. Building a chip fixes the chain lengths and field
 * layout, by probing the bus when the chip is present and by defaults when it is absent, so a test
 * must set the model and the bus lengths before it asks the fixture for a chip. Most tests then
 * write a field and compare the chain's bits with an earlier snapshot. The last ones follow data
 * out to the bus and back into the image.
 */
#include "hardware/chips/ostrel/ostrel_chip.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/shift_reg.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"

namespace ostrel_chip_test {

// Builds chips on one shared fake bus and turns chain images into bit vectors, so a test can state
// exactly which positions a write moved.
class OstrelChip : public cOstrelTestEnv {
 protected:
  // A chip whose chains answer on the bus (present), or one the identity reports absent.
  std::unique_ptr<cOstrelChip> Present(int32_t n = 0) {
    // Presence must be set before the constructor runs, because that is where the chain lengths
    // are probed.
    g_InstrumentInfo.SetHwPresent(n);
    return std::make_unique<cOstrelChip>(n, &bus.data, &bus.addr, &bus.second);
  }
  // Leaves the presence setting alone, so the number passed must be one that no test step has
  // marked present; the default of 1 keeps clear of the 0 that Present uses.
  std::unique_ptr<cOstrelChip> Absent(int32_t n = 1) {
    return std::make_unique<cOstrelChip>(n, &bus.data, &bus.addr, &bus.second);
  }
  // The chain bits that differ between two images.
  static std::vector<int32_t> Changed(const std::vector<int>& before, const cShiftReg& after) {
    // The snapshot must come from the same chain, or one at least as long, because it is indexed
    // up to the length of the later image.
    std::vector<int32_t> bits;
    for (int32_t k = 0; k < after.Length(); ++k)
      if (before[k] != after.GetBit(k)) bits.push_back(k);
    return bits;
  }
  static std::vector<int> Bits(const cShiftReg& r) {
    std::vector<int> b;
    for (int32_t k = 0; k < r.Length(); ++k) b.push_back(r.GetBit(k));
    return b;
  }
  // Both ends are included, so Range(920, 924) gives five positions, a whole 5-bit field.
  static std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> r;
    for (int32_t k = first; k <= last; ++k) r.push_back(k);
    return r;
  }

  // Chips keep using the pointers they get into this bus, so it has to outlive them; the tests
  // hold their chips as locals, which are gone before the fixture is.
  cFakeOstrelBus bus;
};

TEST_F(OstrelChip, AbsentChipGetsTheLongestChainsWithoutTouchingTheBus) {
  for (int32_t model : {kVelmarModel, kTolviModel}) {
    UseModel(model);
    bus.log.clear();
    auto chip = Absent();
    EXPECT_TRUE(bus.log.empty());
    EXPECT_TRUE(chip->HasLongVoltTest());
    EXPECT_EQ(chip->GetChain(kOstrelVoltTest)->Length(), 6);
    EXPECT_EQ(chip->GetChain(kOstrelRostelCtl)->Length(), 66);
    // Model and layout are separate matters: an absent Tolvi chip still reports the thermal layout
    // with 66 bits, and only the field lookups below tell it from a Velmar one.
    EXPECT_EQ(chip->GetRostelLayout(), cOstrelChip::kLayoutThermal);
    // Thermal-offset fields except on the Tolvi model, which has no ROSTEL_CTL fields at all.
    const bool velmar = model == kVelmarModel;
    EXPECT_EQ(chip->Field(eOstrelField::kThermOfs0) != nullptr, velmar);
    EXPECT_EQ(chip->Field(eOstrelField::kPeak0) != nullptr, velmar);
  }
}

TEST_F(OstrelChip, ProbedLengthsGiveTheLayout) {
  struct sCase {
    int32_t voltBits, rostelBits;
    bool longVolt;
    int32_t layout, chainBits;
  } cases[] = {
      {5, 54, false, cOstrelChip::kLayoutShort, 54},
      {6, 66, true, cOstrelChip::kLayoutThermal, 66},
      {7, 66, true, cOstrelChip::kLayoutThermal, 66},
      {5, 40, false, cOstrelChip::kLayoutUnknown, 54},
      // No VOLT_TEST length answers: the short chain stays.
      {9, 54, false, cOstrelChip::kLayoutShort, 54},
  };
  // Each row needs a new chip, since a length changed on the bus later does not alter a chip
  // already built. The 7-bit row shows that the image need not match the probed length: it counts
  // as long but keeps 6 bits. A control chain of 40 bits matches neither known layout and falls
  // back to 54.
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.voltBits << " " << c.rostelBits);
    bus.SetLength(kOstrelVoltTest, c.voltBits);
    bus.SetLength(kOstrelRostelCtl, c.rostelBits);
    auto chip = Present();
    EXPECT_EQ(chip->HasLongVoltTest(), c.longVolt);
    EXPECT_EQ(chip->GetChain(kOstrelVoltTest)->Length(), c.longVolt ? 6 : 5);
    EXPECT_EQ(chip->GetRostelLayout(), c.layout);
    EXPECT_EQ(chip->GetChain(kOstrelRostelCtl)->Length(), c.chainBits);
  }
}

TEST_F(OstrelChip, TolviChipKeepsA54BitControlChainWithoutFields) {
  UseModel(kTolviModel);
  auto chip = Present();
  EXPECT_EQ(chip->GetRostelLayout(), cOstrelChip::kLayoutUnknown);
  EXPECT_EQ(chip->GetChain(kOstrelRostelCtl)->Length(), 54);
  const std::vector<int> before = Bits(*chip->GetChain(kOstrelRostelCtl));
  // Callers learn of the missing fields only from these return values, because the refusal counter
  // checked at the end stays at zero.
  EXPECT_FALSE(chip->SetRostelMode(1));
  EXPECT_EQ(chip->SetThermalOffset(0, 5), 0);
  EXPECT_TRUE(Changed(before, *chip->GetChain(kOstrelRostelCtl)).empty());
  EXPECT_EQ(chip->RefusedWrites(), 0u);  // fields that do not exist are no fault
}

// A chip marked layout 2 keeps 54 bits: the long layout's fields past bit 53 refuse their writes.
TEST_F(OstrelChip, FieldsOutsideTheControlChainRefuseWrites) {
  // A length of 40 is neither 54 nor 66, which is what forces the unknown layout.
  bus.SetLength(kOstrelRostelCtl, 40);
  auto chip = Present();
  ASSERT_EQ(chip->GetRostelLayout(), cOstrelChip::kLayoutUnknown);
  const std::vector<int> before = Bits(*chip->GetChain(kOstrelRostelCtl));
  EXPECT_TRUE(chip->SetTermAdj(1, 5));      // bits 12-19
  EXPECT_TRUE(chip->SetThermalTail(0, 3));  // bits 37-45
  EXPECT_TRUE(chip->SetRostelMode(1));      // bits 46-47
  EXPECT_FALSE(chip->SetPeak(1, 1));        // bits 48-56
  EXPECT_FALSE(chip->SetPeak(0, 1));        // bits 57-65
  EXPECT_EQ(chip->RefusedWrites(), 2u);
  EXPECT_EQ(chip->GetPeak(0), 0);
  // Peak 1 would start at bit 48, inside the 54-bit chain, but end at bit 56. The write is refused
  // as a whole, so bits 48 to 53 must stay untouched as well.
  const std::vector<int32_t> changed = Changed(before, *chip->GetChain(kOstrelRostelCtl));
  for (int32_t k : changed) EXPECT_LT(k, 48);
  // The complete programming reports the refusals and goes on with the other chains.
  chip->ProgramAll();
  // The counter accumulates: two refusals from the direct calls above and two more from the
  // complete programming.
  EXPECT_EQ(chip->RefusedWrites(), 4u);
  EXPECT_EQ(chip->GetField(eOstrelField::kDllInterp), 16u);
}

TEST_F(OstrelChip, ThermalOffsetsAreSignMagnitude) {
  auto chip = Absent();
  // Bit 5 holds the sign and bits 0 to 4 the magnitude, so -3 is stored as 0x20 + 3 = 0x23. The
  // magnitude is masked, not clamped: 40 is 0x28, and its low five bits leave 8. The getter
  // returns this stored form, not the signed value.
  const struct {
    int32_t value;
    uint32_t stored;
  } cases[] = {{-3, 0x23}, {40, 8}, {0, 0}, {31, 31}, {-31, 0x3F}};
  for (auto c : cases) {
    EXPECT_EQ(chip->SetThermalOffset(1, c.value), 1);
    EXPECT_EQ(chip->GetThermalOffset(1), c.stored) << c.value;
  }
  EXPECT_EQ(chip->GetChain(kOstrelRostelCtl)->GetBit(5), 1);  // Therm. Ofs 1 holds bits 0-5
}

TEST_F(OstrelChip, SignedCalibrationFieldsReadBackSignExtended) {
  auto chip = Absent();
  // The top bit of the field's own width decides the sign: 0x1F fills five bits and reads as -1,
  // while 8 is the top bit of a 4-bit field and reads as -8. A one-bit field follows the same
  // rule, so a mode that is set reads as -1 and must not be compared with 1.
  EXPECT_TRUE(chip->SetSliceGainDac(12, 0x1F));
  EXPECT_EQ(chip->GetSliceGainDac(12), -1);
  EXPECT_TRUE(chip->SetSliceOffsetDac(12, 8));
  EXPECT_EQ(chip->GetSliceOffsetDac(12), -8);
  EXPECT_TRUE(chip->Set12BitMode(3, 1));
  EXPECT_EQ(chip->Get12BitMode(3), -1);
  EXPECT_TRUE(chip->SetRadixCoef(3, 2, 5, 0x7FF));
  EXPECT_EQ(chip->GetRadixCoef(3, 2, 5), 0x7FFu);  // ECC reads unsigned
}

TEST_F(OstrelChip, PerSliceFieldsSitInChainOrder) {
  auto chip = Absent();
  // Positions follow chain order, not slice number. Slice 79 comes first in the gain block at bit
  // 920, and slice 0 is in position 79, at 920 + 79 * 5 = 1315. Major times run backwards in steps
  // of six bits, which puts number 0 at 19 * 6 = 114.
  struct sCase {
    const char* what;
    int32_t chain;
    bool (*set)(cOstrelChip&);
    int32_t first, last;
  } cases[] = {
      {"Gain Dac 79", kOstrelSamplCal, [](cOstrelChip& c) { return c.SetSliceGainDac(79, 0x1F); },
       920, 924},
      {"Gain Dac 0", kOstrelSamplCal, [](cOstrelChip& c) { return c.SetSliceGainDac(0, 0x1F); },
       1315, 1319},
      {"Global Gain Dac 3", kOstrelSamplCal,
       [](cOstrelChip& c) { return c.SetGlobalGainDac(3, 0x1F); }, 1320, 1324},
      {"Major Time 19", kOstrelSamplCal, [](cOstrelChip& c) { return c.SetMajorTime(19, 0x3F); }, 0,
       5},
      {"Major Time 0", kOstrelSamplCal, [](cOstrelChip& c) { return c.SetMajorTime(0, 0x3F); }, 114,
       119},
      {"ECC 79 0 1", kOstrelRadixCoefs,
       [](cOstrelChip& c) { return c.SetRadixCoef(79, 0, 1, 0x3F); }, 1, 6},
      {"ECC 79 0 0", kOstrelRadixCoefs,
       [](cOstrelChip& c) { return c.SetRadixCoef(79, 0, 0, 0x3F); }, 7, 12},
      {"Test pattern 1 7", kOstrelTestMode,
       [](cOstrelChip& c) { return c.SetTestPattern(1, 7, 3); }, 59, 60},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes all ones over bits that are still zero, so the differing positions show the
    // field's full width. The chip is shared by the cases, which works because no two of them
    // touch the same bits.
    const std::vector<int> before = Bits(*chip->GetChain(c.chain));
    EXPECT_TRUE(c.set(*chip));
    EXPECT_EQ(Changed(before, *chip->GetChain(c.chain)), Range(c.first, c.last));
  }
}

TEST_F(OstrelChip, MemoryBistFieldsByChainGroup) {
  auto chip = Absent();
  // Each chain group takes 36 bits: two done bits, then 17 bits for bank 0 and 17 for bank 1.
  // Group 7 therefore starts at 252 and its first bank at 254. The calls below take the chain
  // group, which counts in the opposite direction to the memory group.
  cOstrelShiftReg& bist = *chip->GetChain(kOstrelMemBist);
  // Memory group 0 is chain group 7: banks at 254-270 and 271-287.
  bist.SetBit(254, 1);
  bist.SetBit(287, 1);
  EXPECT_EQ(chip->GetBadBits(7, 0), 1);
  EXPECT_EQ(chip->GetBadBits(7, 1), -65536);  // the 17-bit value's top bit, sign-extended
  // Memory group 7's done bits are bits 0 (ptestDone) and 1 (bistDone).
  bist.SetBit(0, 1);
  // With only bit 0 set, kind 1 counts as done while kinds 0 and 2 do not; kind 2 is met once bit
  // 1 is set too.
  EXPECT_TRUE(chip->IsBistDone(0, 1));
  EXPECT_FALSE(chip->IsBistDone(0, 0));
  EXPECT_FALSE(chip->IsBistDone(0, 2));
  bist.SetBit(1, 1);
  EXPECT_TRUE(chip->IsBistDone(0, 2));
}

TEST_F(OstrelChip, BistVerdictToleratesOneBadBitPerBank) {
  auto chip = Absent();
  cOstrelShiftReg& bist = *chip->GetChain(kOstrelMemBist);
  EXPECT_TRUE(chip->HasBistFailed());  // nothing done
  // The two bad bits are neighbours, offsets 18 and 19, on either side of the bank border. A
  // border off by one would count both in one bank and turn the verdict to failed.
  for (int32_t g = 0; g < 8; ++g) {
    bist.SetBit(36 * g, 1);
    bist.SetBit(36 * g + 1, 1);
    bist.SetBit(36 * g + 2 + 16, 1);  // one bad bit in bank 0
    bist.SetBit(36 * g + 19, 1);      // and one in bank 1
  }
  EXPECT_FALSE(chip->HasBistFailed());
  bist.SetBit(36 * 3 + 20, 1);  // a second bad bit in chain group 3's bank 1
  EXPECT_TRUE(chip->HasBistFailed());
  // Clearing the extra bad bit first leaves the missing done bit as the only possible cause of the
  // next failure.
  bist.SetBit(36 * 3 + 20, 0);
  bist.SetBit(36 * 5 + 1, 0);  // a group without bistDone
  EXPECT_TRUE(chip->HasBistFailed());
}

TEST_F(OstrelChip, SliceAndCoefficientOrders) {
  // Positions step down by 20 slices four times, then start again two lower: 79, 59, 39, 19, then
  // 77.
  const int32_t slices[] = {79, 59, 39, 19, 77};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(cOstrelChip::SliceAtChainPosition(i), slices[i]);
  EXPECT_EQ(cOstrelChip::SliceAtChainPosition(79), 0);
  // Eighty positions that mark eighty different slices prove the order is a permutation, so no two
  // slices share a place in the chain.
  std::vector<bool> seen(80, false);
  for (int32_t i = 0; i < 80; ++i) seen[cOstrelChip::SliceAtChainPosition(i)] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 80);
  EXPECT_EQ(cOstrelChip::SliceAtChainPosition(80), -1);
  // Coefficient 1 comes before coefficient 0, which is why the ECC cases above find them at bits
  // 1-6 and 7-12.
  const int32_t weights[] = {1, 0, 3, 2, 6, 4, 7, 5};
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(cOstrelChip::CoefIndexAtPosition(k), weights[k]);
}

TEST_F(OstrelChip, IndexesOutsideTheChainsAreRefused) {
  auto chip = Absent();
  const std::vector<int> before = Bits(*chip->GetChain(kOstrelSamplCal));
  EXPECT_FALSE(chip->SetSliceGainDac(80, 1));
  EXPECT_FALSE(chip->SetSliceOffsetDac(-1, 1));
  EXPECT_FALSE(chip->SetMinorTime(1000, 1));
  EXPECT_FALSE(chip->SetMajorTime(20, 1));
  EXPECT_FALSE(chip->SetGlobalGainDac(4, 1));
  EXPECT_FALSE(chip->SetRadixCoef(0, 4, 0, 1));
  EXPECT_FALSE(chip->SetRadixCoef(0, 0, 8, 1));
  EXPECT_FALSE(chip->Set12BitMode(80, 1));
  EXPECT_FALSE(chip->SetTestPattern(2, 0, 1));
  EXPECT_FALSE(chip->SetTestPattern(0, -1, 1));
  // Each of the ten calls above counts once, whether its index is negative or too large. The reads
  // below give 0 or a null pointer instead.
  EXPECT_EQ(chip->RefusedWrites(), 10u);
  EXPECT_TRUE(Changed(before, *chip->GetChain(kOstrelSamplCal)).empty());
  EXPECT_EQ(chip->GetSliceGainDac(80), 0);
  EXPECT_EQ(chip->GetBadBits(8, 0), 0);
  EXPECT_EQ(chip->GetChain(-1), nullptr);
  EXPECT_EQ(chip->GetChain(32), nullptr);
}

TEST_F(OstrelChip, ChainTableNamesEveryChainByAddress) {
  auto chip = Absent();
  const std::pair<int32_t, const char*> names[] = {
      {1, "ROSTEL_CTL"}, {2, "SAMPL_CAL"}, {4, "RADIX_COEFS"}, {5, "DEC_CTL"},    {6, "MEM_CTL"},
      {7, "ACQ_CTL"},    {8, "READOUT"},   {12, "PWR_CTL"},    {17, "TEST_MODE"}, {18, "VOLT_TEST"},
      {19, "DAC_TEST"},  {20, "CLK_TEST"}, {21, "MEM_BIST"},   {29, "RS_SCAN"}};
  // Counting over all 32 addresses catches a chain that the name list does not mention.
  int32_t chains = 0;
  for (int32_t a = 0; a < 32; ++a)
    if (chip->GetChain(a)) ++chains;
  EXPECT_EQ(chains, 14);
  for (auto [a, name] : names) EXPECT_STREQ(chip->GetChainEntry(a).name, name);
  EXPECT_EQ(chip->GetChain(kOstrelRadixCoefs)->Length(), 23760);
}

TEST_F(OstrelChip, SendsGoAfterTheAddressAndRepeatedChainsGoEightTimes) {
  auto chip = Present();
  // Building a present chip already causes bus traffic, which has to go before the log can be
  // compared exactly.
  bus.log.clear();
  chip->WriteAcqCtl();
  chip->WriteSamplCal();
  std::vector<std::string> expected = {"A7"};
  // The address goes out once, ahead of all eight repeats, and SAMPL_CAL is sent a single time.
  for (int i = 0; i < 8; ++i) expected.push_back("D7");
  expected.insert(expected.end(), {"A2", "D2"});
  EXPECT_EQ(bus.log, expected);
  // The second output carries the scan chain.
  cFakeOstrelBus other;
  cOstrelChip scan(0, &bus.data, &bus.addr, &other.second);
  // The address is written to the first bus only, so the second one must be told by hand which
  // chain is selected.
  other.current = kOstrelRsScan;
  bus.log.clear();
  scan.GetChain(kOstrelRsScan)->Send();
  EXPECT_EQ(bus.log, std::vector<std::string>{"A29"});
  EXPECT_EQ(other.log, std::vector<std::string>{"D29"});
}

TEST_F(OstrelChip, ReadBackOverwritesTheImage) {
  auto chip = Present();
  chip->SetVoltageTest(0x15);
  EXPECT_EQ(bus.Bit(kOstrelVoltTest, 0), 1);
  EXPECT_EQ(bus.Bit(kOstrelVoltTest, 1), 0);
  chip->SetField(eOstrelField::kVoltageTest, 0);  // image only
  // The chip still holds 0x15 because SetField sent nothing. The read brings it back over the zero
  // in the image: 21 - 32 = -11.
  EXPECT_EQ(chip->ReadVoltageTest(), -11);        // 0x15 sign-extended from 5 bits
  chip->SetDacTest(0x1B);
  EXPECT_EQ(chip->GetDacTest(), 0x1B);
}

TEST_F(OstrelChip, LoopBackLeavesImageAndChipAsBefore) {
  auto chip = Present();
  cOstrelShiftReg& volt = *chip->GetChain(kOstrelVoltTest);
  chip->SetVoltageTest(0x0B);
  const std::vector<int> image = Bits(volt);
  // The test shifts its own patterns through the chain, so both the image and the chip's bits must
  // be put back afterwards.
  EXPECT_TRUE(chip->TestChain(volt));
  EXPECT_EQ(Bits(volt), image);
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(bus.Bit(kOstrelVoltTest, k), image[k]);
  // A chain the chip holds one bit longer fails on the first alternating pattern.
  bus.SetLength(kOstrelVoltTest, 6);
  bus.log.clear();
  EXPECT_FALSE(chip->TestChain(volt));
  // The image has to be restored on the failing path too, or a failed test would leave a pattern
  // behind as the setting.
  EXPECT_EQ(Bits(volt), image);
  EXPECT_FALSE(chip->LoopBackTest(volt, 6, 0x00));  // longer than the chain
}

}  // namespace
