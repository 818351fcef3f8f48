// The secondary trigger chip's register model over a recording chip.
#include "trigger/drivers/krn_secondary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "trigger_fakes.h"

namespace krn_secondary_test {

using trigger_test::RecordingKrn;
using trigger_test::RegWrite;

// A model over a recording chip; source 5 sits on chip input 37, every other source on its own
// number.
struct KrnRig {
  // The port holds the address of the chip, so the chip is declared first; the model comes last
  // and is destroyed before the port and the tables it was built from.
  RecordingKrn chip;
  cKrnRegPort port{&chip};
  sKrnCalConstants constants;
  int32_t sense[krn::kSources];
  int32_t inputs[krn::kSources];
  std::unique_ptr<cKrnSecondaryTrigger> model;
  // The two tables are filled before the model is built from them. Building the model already
  // sends its default image through the port, so tests that look at later writes clear chip.writes
  // first.
  KrnRig() {
    for (int32_t s = 0; s < krn::kSources; ++s) {
      sense[s] = 1;
      inputs[s] = s;
    }
    // Inputs 5 and 37 are swapped, not just overwritten, so that no two sources share a chip
    // input.
    inputs[5] = 37;
    inputs[37] = 5;
    model = std::make_unique<cKrnSecondaryTrigger>(&port, sKrnCalRecord{&constants, nullptr, nullptr},
                                                   sense, inputs);
  }
  // Reads the model's shadow image and not the recording chip; tests of what reached the chip use
  // chip.writes or port.GetCached instead.
  uint32_t Reg(int32_t r) const { return model->GetShadowRegister(r); }
  uint32_t Bits(int32_t r, int32_t shift, int32_t width) const {
    return krn::Field(Reg(r), shift, width);
  }
};

TEST(KrnSecondaryModel, StartsWithTheDefaultImageAndWritesItOnce) {
  KrnRig rig;
  struct Row {
    int32_t first, last;
    uint32_t value;
  };
  // The delay fields of the inputs stay bypassed (the record has no delay sets).
  const Row rows[] = {{0, 0, 0},          {1, 1, 0x60016},      {2, 2, 0},
                      {13, 13, 0},        {14, 26, 0x100401},   {27, 27, 0x100401},
                      {28, 28, 0x19100},  {29, 30, 0},          {31, 31, 0x8000300},
                      {32, 32, 0x19100},  {33, 34, 0},          {35, 35, 0x8000300},
                      {36, 86, 0},        {87, 87, 0x30A0000},  {88, 89, 0},
                      {90, 90, 0x100}};
  // Registers 3 to 12 are in no row, so this loop does not check them. The message r names the
  // register when a value inside a range differs.
  for (const Row& row : rows)
    for (int32_t r = row.first; r <= row.last; ++r) EXPECT_EQ(rig.Reg(r), row.value) << r;
  // "uPinit" first, then the image from register 90 down, register 0 last.
  ASSERT_FALSE(rig.chip.writes.empty());
  // Register 0 is written twice: the 1 that opens the sequence is taken back by the image's own 0,
  // which comes last because the image goes out from register 90 down.
  EXPECT_EQ(rig.chip.writes.front(), (RegWrite{0, 1}));
  EXPECT_EQ(rig.chip.writes.back(), (RegWrite{0, 0}));
  EXPECT_EQ(rig.port.GetCached(90), 0x100u);
}

TEST(KrnSecondaryModel, TimeToCountsInHalfNanosecondsAboveTheClockOffset) {
  struct Row {
    double t;
    int32_t krnClock;
    double coarse;
    int32_t noCounter, fine;
  };
  // With the chip's clock d is t / 0.5 ns - 9.5, without it t / 0.5 ns - 39.5. In these rows a d
  // below 10 needs no counter and its whole part is the fine count. From 10 up, the tens less one
  // are the coarse count and the rest is the fine count: 100 ns gives 200 - 9.5 = 190.5, so 19
  // tens and 0 over, coarse 18 and fine 0.
  const Row rows[] = {
      {1e-9, 1, 0, 1, 0},      // raised to 5 ns: d 0.5
      {5.5e-9, 1, 0, 1, 1},    // d 1.5
      {10.5e-9, 1, 0, 0, 1},   // d 11.5: the counter with coarse 0 and fine 1
      {30e-9, 0, 1, 0, 0},     // d 20.5 above 20 ns
      {100e-9, 1, 18, 0, 0},   // d 190.5
      {12e-9, 0, 0, 1, 0},     // below 20 ns without the chip's clock
  };
  for (const Row& row : rows) {
    const sKrnCounts c = cKrnSecondaryTrigger::TimeToCounts(row.t, row.krnClock);
    EXPECT_EQ(c.coarse, row.coarse) << row.t;
    EXPECT_EQ(c.noCounter, row.noCounter) << row.t;
    EXPECT_EQ(c.fine, row.fine) << row.t;
  }
}

TEST(KrnSecondaryModel, QualifierCountSplitsSixteenthsAndPulsesTheLoadBitWithTwoFullWrites) {
  struct Row {
    int32_t qualifier, part;
    int32_t counterReg, nibbleReg, nibbleShift, controlReg, loadBit;
  };
  // Qualifier 0 uses registers 28 to 31 and qualifier 1 uses 32 to 35. The last row shows that a
  // nonzero number such as 7 is taken as qualifier 1. The part picks the counter register, the
  // nibble within the shared register and the load bit, 1 or 3.
  const Row rows[] = {{0, 0, 29, 31, 4, 28, 1}, {0, 1, 30, 31, 0, 28, 3},
                      {1, 0, 33, 35, 4, 32, 1}, {7, 1, 34, 35, 0, 32, 3}};
  for (const Row& row : rows) {
    KrnRig rig;
    // Drops the writes made while the model was built, which would otherwise add to the counts
    // below.
    rig.chip.writes.clear();
    rig.model->SetQualifierCount(row.qualifier, row.part, 100);
    // 100 is 6 * 16 + 4: the sixteenths, 6, go to the counter register and the remainder, 4, to
    // the nibble.
    EXPECT_EQ(rig.Reg(row.counterReg), 6u);
    EXPECT_EQ(rig.Bits(row.nibbleReg, row.nibbleShift, 4), 4u);
    EXPECT_EQ(rig.Bits(row.controlReg, row.loadBit, 1), 0u);
    // Each full write opens with a 1 to register 0, so counting these writes counts the full
    // writes. The closing 0 lets the next 1 differ from the cached value and reach the chip again.
    const auto inits = std::count(rig.chip.writes.begin(), rig.chip.writes.end(), RegWrite{0, 1});
    EXPECT_EQ(inits, 2);
    std::vector<uint32_t> control;
    for (const RegWrite& w : rig.chip.writes)
      if (w.reg == row.controlReg) control.push_back(w.value);
    // The port drops unchanged values, so the control register shows up twice just because its
    // load bit differs between the two full writes: set in the first, clear in the second.
    ASSERT_EQ(control.size(), 2u);
    EXPECT_TRUE(control[0] & (1u << row.loadBit));
    EXPECT_FALSE(control[1] & (1u << row.loadBit));
  }
}

TEST(KrnSecondaryModel, ASourceOnChipInput37UsesBitSixOfTheHighWord) {
  KrnRig rig;
  // The call takes a source number, not a chip input: source 5 is looked up in the input table and
  // becomes input 37.
  rig.model->SetUnitEnable(1, 5, 1);
  // The second index of GetPatternWord picks enable (0) or polarity (1), the third the low (0) or
  // high (1) word. Input 36 lands on bit 36 - 32 = 4, but input 37 lands on bit 6 and not on bit
  // 5.
  EXPECT_EQ(rig.model->GetPatternWord(1, 0, 1), 1u << 6);
  EXPECT_EQ(rig.model->GetPatternWord(1, 0, 0), 0u);
  rig.model->SetUnitEnable(1, 36, 1);  // input 36: bit 4 of the high word
  EXPECT_EQ(rig.model->GetPatternWord(1, 0, 1), (1u << 6) | (1u << 4));
  rig.model->SetUnitPolarity(1, 31, 1);
  EXPECT_EQ(rig.model->GetPatternWord(1, 1, 0), 1u << 31);
}

TEST(KrnSecondaryModel, UnitSourceValuesSetEnableAndPolarity) {
  struct Row {
    int32_t value;
    uint32_t enable, polarity;
  };
  // Values 0 and 3 enable the source with its polarity bit set, 1 and 4 enable it with the bit
  // clear, and 2 leaves the source out of both words.
  const Row rows[] = {{0, 1, 1}, {1, 1, 0}, {2, 0, 0}, {3, 1, 1}, {4, 1, 0}};
  for (const Row& row : rows) {
    KrnRig rig;
    rig.model->SetUnitSource(3, 8, 0);  // another source, cleared by the next call
    rig.model->SetUnitSource(3, 9, row.value);
    // The comparison takes in the whole word, so bit 8 left over from source 8 would fail it, in
    // the row with value 2 as well.
    EXPECT_EQ(rig.model->GetPatternWord(3, 0, 0), row.enable << 9) << row.value;
    EXPECT_EQ(rig.model->GetPatternWord(3, 1, 0), row.polarity << 9) << row.value;
    // SetUnitSource also makes its unit the current one, which later calls without a unit argument
    // work on.
    EXPECT_EQ(rig.model->CurrentUnit(), 3);
  }
}

TEST(KrnSecondaryModel, UnitCodesCoverTwoUnitsAndPatternModes) {
  KrnRig rig;
  // Code 5 stands for units 2 and 0 together, code 6 for units 3 and 1. A call with such a code
  // changes both units alike and leaves the other two as they were.
  rig.model->SetUnitEnable(5, 1, 1);
  EXPECT_EQ(rig.model->GetPatternWord(2, 0, 0), 2u);
  EXPECT_EQ(rig.model->GetPatternWord(0, 0, 0), 2u);
  EXPECT_EQ(rig.model->GetPatternWord(1, 0, 0), 0u);
  rig.model->SetPatternMode(6, 1);
  // The mode bit of unit u is bit 3 - u of register 36, so the units run against the bit order:
  // unit 0 is bit 3 and unit 3 is bit 0.
  EXPECT_EQ(rig.Bits(36, 0, 4), 0b0101u);  // units 3 and 1: bits 0 and 2
  rig.model->SetPatternMode(7, 1);         // no such code
  EXPECT_EQ(rig.Bits(36, 0, 4), 0b0101u);
}

TEST(KrnSecondaryModel, EdgePatternValuesUseUnitTwoAndClearTheSourceInUnitZero) {
  KrnRig rig;
  rig.model->SetCurrentUnit(0);
  // Value 0 is a level and not an edge, so it goes to the current unit, here unit 0.
  rig.model->SetSourcePatternValue(7, 0);
  EXPECT_EQ(rig.model->GetPatternWord(0, 0, 0), 1u << 7);
  // Source 9 is put into unit 2 so that the edge call has something to clear: the enable word must
  // afterwards hold bit 7 alone.
  rig.model->SetUnitEnable(2, 9, 1);
  rig.model->SetSourcePatternValue(7, 3);  // rising edge
  EXPECT_EQ(rig.model->GetPatternWord(2, 0, 0), 1u << 7);
  EXPECT_EQ(rig.model->GetPatternWord(2, 1, 0), 1u << 7);
  // The source was enabled in unit 0 by the level value above. An edge value takes it out there,
  // so that the same source does not take part in both units.
  EXPECT_EQ(rig.model->GetPatternWord(0, 0, 0), 0u);
  // The edge value wrote to unit 2, yet the current unit stays what the caller chose.
  EXPECT_EQ(rig.model->CurrentUnit(), 0);
  rig.model->SetSourcePatternValue(2, 4);  // an analog source keeps its unit-0 polarity
  EXPECT_EQ(rig.model->GetPatternWord(0, 1, 0) & (1u << 2), 1u << 2);
  const uint32_t before = rig.model->GetPatternWord(2, 0, 0);
  rig.model->SetSourcePatternValue(2, 6);  // no such value
  EXPECT_EQ(rig.model->GetPatternWord(2, 0, 0), before);
}

TEST(KrnSecondaryModel, DelayElementsOfThePathsAndTheInputs) {
  KrnRig rig;
  cKrnSecondaryTrigger& k = *rig.model;
  // Starts from all ones, so that any field the delay element does not write would show up in the
  // next comparison.
  k.SetShadowRegister(35, 0xFFFFFFFF);
  k.SetDelayElement(0, 1, 3, 2, 5);
  // The second argument is the bypass flag and lands in bit 27. The coarse value 3 gives 0x300,
  // and with bypass on the last two arguments leave no trace in the register.
  EXPECT_EQ(rig.Reg(35), 0x300u | (1u << 27));
  // The data path element replaces qualifier 1's counter fractions too.
  k.SetQualifierCount(0, 0, 100);
  k.SetDelayElement(1, 0, 3, 2, 5);
  EXPECT_EQ(rig.Reg(31), 0x300u | (192u << 10) | (8u << 18) | (5u << 23));
  // The 4 is gone, so a caller that needs both must set the delay element first and the qualifier
  // count after it.
  EXPECT_EQ(rig.Bits(31, 4, 4), 0u);
  // Element 3 serves source 1 on chip input 1: coarse byte bits 16-23 of register 3, field bits
  // 10-19 of register 14. The coarse byte is written also with bypass.
  k.SetDelayElement(3, 1, 11, 7, 9);
  // The coarse argument 11 is stored as 13, so the byte must not be read back as the coarse
  // number.
  EXPECT_EQ(rig.Bits(3, 16, 8), 13u);
  // Within the ten-bit field the bypass flag is bit 0, the last argument starts at bit 1 and the
  // one before it at bit 5. Unlike the path elements, an input element stores them with bypass on
  // too.
  EXPECT_EQ(rig.Bits(14, 10, 10), (7u << 5) | (9u << 1) | 1u);
  k.SetDelayBypass(3, 0);
  EXPECT_EQ(rig.Bits(14, 10, 1), 0u);
  k.SetDelayBypass(0, 0);
  EXPECT_EQ(rig.Bits(35, 27, 1), 0u);
}

TEST(KrnSecondaryModel, HoldoffCountsTenNanosecondStepsAboveFortyNanoseconds) {
  struct Row {
    double t;
    uint32_t reg2, low;
  };
  // The steps are (t - 40 ns) / 10 ns, split into sixteenths for register 2 and a remainder for
  // the low four bits of register 1. 200 ns is 16 steps: 1 and 0. 1 us is 96 steps: 6 and 0. Times
  // below 40 ns, such as 1 ns, count as 0 steps.
  const Row rows[] = {{200e-9, 1, 0}, {100e-9, 0, 6}, {40e-9, 0, 0}, {1e-6, 6, 0}, {1e-9, 0, 0}};
  for (const Row& row : rows) {
    KrnRig rig;
    rig.model->SetHoldoffTime(row.t);
    EXPECT_EQ(rig.Reg(2), row.reg2) << row.t;
    EXPECT_EQ(rig.Bits(1, 0, 4), row.low) << row.t;
    // The holdoff shares register 1 with the source selects, so the upper 28 bits must keep their
    // default. The default low nibble is 6, which makes the rows that expect 0 the ones that prove
    // the nibble is rewritten.
    EXPECT_EQ(rig.Bits(1, 4, 28), 0x60016u >> 4) << row.t;
  }
}

TEST(KrnSecondaryModel, CounterModesSetTheirBitsAndQualifierTwoKeepsBit15) {
  struct Row {
    int32_t qualifier, code;
    uint32_t bits;  // 4, 5, 6 and 15 as bits 0-3
  };
  // Codes 3 and 5 give qualifier 1 the same low bits as qualifier 0 plus bit 15. The unknown code
  // 9 clears the mode, which for qualifier 1 still leaves bit 15 set.
  const Row rows[] = {{0, 2, 0b1010}, {0, 3, 0b0101}, {0, 4, 0b0011}, {0, 5, 0b0111},
                      {1, 3, 0b1101}, {1, 5, 0b1111}, {0, 9, 0b0000}, {1, 9, 0b1000}};
  for (const Row& row : rows) {
    KrnRig rig;
    const int32_t reg = row.qualifier ? 32 : 28;
    // Starting from 0 shows that the call itself sets bit 15 in register 32 and does not rely on
    // the default image having it.
    rig.model->SetShadowRegister(reg, 0);
    rig.model->SetCounterMode(row.qualifier, row.code);
    // The shift binds tighter than the or, so bit 15 alone moves to bit 3 and bits 4-6 stay in
    // bits 0-2.
    const uint32_t got = rig.Bits(reg, 4, 3) | rig.Bits(reg, 15, 1) << 3;
    EXPECT_EQ(got, row.bits) << row.qualifier << " " << row.code;
  }
}

TEST(KrnSecondaryModel, LogicWordsOfEachTriggerKind) {
  struct Row {
    const char* what;
    void (*apply)(cKrnSecondaryTrigger&);
    uint32_t sequence, unit0Mode, unit2Mode;
    int32_t counterMode1, counterMode2;  // bits 4-6 and 15 of 28 and 32; -1 unchanged
    uint32_t output1, output2, data;
    // The current unit can be a pair code: 5 means units 2 and 0 together.
    int32_t activeQualifier, currentUnit;
  };
  // Counter mode bits (4, 5, 6, 15 as bits 0-3): code 2 "longer" 0b1010, code 3 0b0101,
  // code 4 0b0011.
  const Row rows[] = {
      {"pattern 0", [](cKrnSecondaryTrigger& k) { k.SetPatternLogicWords(0, 0); }, 0, 1, 0, -1, -1, 1, 1, 2, 0, 2},
      {"pattern 1", [](cKrnSecondaryTrigger& k) { k.SetPatternLogicWords(1, 1); }, 0, 1, 1, -1, -1, 1, 1, 2, 0, 2},
      {"pattern 2 timed", [](cKrnSecondaryTrigger& k) { k.SetPatternLogicWords(2, 1); }, 0, 1, 0, -1, 0b1010, 1, 0, 2, 1, 2},
      {"pattern 2", [](cKrnSecondaryTrigger& k) { k.SetPatternLogicWords(2, 0); }, 0, 0, 1, 0b1010, -1, 0, 1, 0, 0, 5},
      {"pattern 3", [](cKrnSecondaryTrigger& k) { k.SetPatternLogicWords(3, 1); }, 0, 0, 1, 0b0101, -1, 0, 1, 0, 0, 5},
      {"pattern 4", [](cKrnSecondaryTrigger& k) { k.SetPatternLogicWords(4, 0); }, 0, 0, 1, 0b0011, -1, 0, 1, 0, 0, 5},
      {"state NAND", [](cKrnSecondaryTrigger& k) { k.SetStateLogic(0); }, 0, 1, 0, -1, -1, 1, 1, 0, 0, 0},
      {"state AND", [](cKrnSecondaryTrigger& k) { k.SetStateLogic(1); }, 0, 0, 0, -1, -1, 1, 1, 0, 0, 0},
      {"delay by time", [](cKrnSecondaryTrigger& k) { k.SetDelayLogic(0); }, 2, 0, 0, 0b1010, -1, 0, 1, 0, 0, 5},
      {"delay by events", [](cKrnSecondaryTrigger& k) { k.SetDelayLogic(1); }, 0, 0, 0, 0b1010, -1, 0, 1, 0, 0, 5},
      {"tv", [](cKrnSecondaryTrigger& k) { k.SetTvLogic(); }, 0, 0, 0, 0b1010, 0b1010, 0, 0, 0, 1, 5},
      {"edge", [](cKrnSecondaryTrigger& k) { k.SetEdgeLogic(); }, 0, 1, 0, -1, -1, 1, 1, 2, 0, 2},
  };
  for (const Row& row : rows) {
    KrnRig rig;
    cKrnSecondaryTrigger& k = *rig.model;
    // Start from the opposite of every field the row names.
    k.SetShadowRegister(28, 0xC0000000u | (3u << 16) | 0x19100u);
    k.SetShadowRegister(32, 3u << 16 | 0x19100u);
    // Unit 0's mode bit starts as the opposite of the expected value. The other units' bits start
    // equal to it, so a row whose two modes differ also shows that the units are set apart.
    k.SetShadowRegister(36, row.unit0Mode ? 0 : 0xFu);
    // The selects are fields of register 1, the clock source in bits 19-20 and the data source in
    // bits 17-18. Each row must bring the clock select back to 0.
    k.SetClockSourceSelect(3);
    k.SetDataSourceSelect(3);
    // Taken after the set-up and before the call, so that rows with -1 can check that the counter
    // mode was left alone.
    const uint32_t before28 = rig.Reg(28), before32 = rig.Reg(32);
    row.apply(k);
    auto mode = [&rig](int32_t reg) { return rig.Bits(reg, 4, 3) | rig.Bits(reg, 15, 1) << 3; };
    auto beforeMode = [](uint32_t v) { return krn::Field(v, 4, 3) | krn::Field(v, 15, 1) << 3; };
    EXPECT_EQ(rig.Bits(28, 30, 2), row.sequence) << row.what;
    EXPECT_EQ(rig.Bits(36, 3, 1), row.unit0Mode) << row.what;
    EXPECT_EQ(rig.Bits(36, 1, 1), row.unit2Mode) << row.what;
    EXPECT_EQ(mode(28), row.counterMode1 < 0 ? beforeMode(before28) : uint32_t(row.counterMode1))
        << row.what;
    EXPECT_EQ(mode(32), row.counterMode2 < 0 ? beforeMode(before32) : uint32_t(row.counterMode2))
        << row.what;
    EXPECT_EQ(rig.Bits(28, 16, 2), row.output1) << row.what;
    EXPECT_EQ(rig.Bits(32, 16, 2), row.output2) << row.what;
    EXPECT_EQ(rig.Bits(1, 17, 2), row.data) << row.what;
    EXPECT_EQ(rig.Bits(1, 19, 2), 0u) << row.what;
    EXPECT_EQ(k.ActiveQualifier(), row.activeQualifier) << row.what;
    EXPECT_EQ(k.CurrentUnit(), row.currentUnit) << row.what;
  }
}

TEST(KrnSecondaryModel, CalibrationRoutingByCalibratorMode) {
  struct Row {
    int32_t mode;
    uint32_t routing;
  };
  const Row rows[] = {{5, 0xA}, {6, 0x3}, {7, 0x7}, {8, 0xF}, {4, 0x8}, {11, 0x8}};
  for (const Row& row : rows) {
    KrnRig rig;
    // Gives SetCalRouting something to undo: mode 8 must remove the source and the pattern mode
    // from unit 0, the other modes must leave both.
    rig.model->SetUnitEnable(0, 3, 1);
    rig.model->SetPatternMode(0, 1);
    // The default 0x19100 already holds 2 in both clock mux fields, bits 7-8 and 11-12. Moving
    // them to 0 first makes the 2 expected in mode 8 the work of SetCalRouting.
    rig.model->SetQualifierClockMux(0, 2, krn::kMuxPattern);
    rig.chip.writes.clear();
    rig.model->SetCalRouting(row.mode);
    EXPECT_EQ(rig.Bits(87, 16, 4), row.routing) << row.mode;
    EXPECT_EQ(rig.Bits(87, 0, 16), 0u);
    // The routing field reaches the chip cleared first.
    std::vector<uint32_t> written;
    for (const RegWrite& w : rig.chip.writes)
      if (w.reg == 87) written.push_back(krn::Field(w.value, 16, 4));
    // The default routing field is 0xA, the very value of mode 5. Without the cleared write in
    // between, the cache would drop that mode's write and the chip would see nothing.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], 0u);
    const bool external = row.mode == 8;
    EXPECT_EQ(rig.Bits(28, 7, 2), external ? 2u : 0u);
    EXPECT_EQ(rig.Bits(28, 11, 2), external ? 2u : 0u);
    EXPECT_EQ(rig.model->GetPatternWord(0, 0, 0), external ? 0u : 1u << 3);
    EXPECT_EQ(rig.Bits(36, 3, 1), external ? 0u : 1u);
  }
}

TEST(KrnSecondaryModel, EventCountersStartWithAllOnesAndReadBackThirtySixBitCounts) {
  KrnRig rig;
  rig.model->StartEventCounters();
  EXPECT_EQ(rig.port.GetCached(88), 0xFFFFFFFFu);
  EXPECT_EQ(rig.port.GetCached(89), 0xFFFFFFFFu);
  // Register 90 differs from its default 0x100: bit 9 is on while the counters run and goes off
  // again when they are read, which leaves 0xFF.
  EXPECT_EQ(rig.port.GetCached(90), 0x2FFu);
  // The two counts are packed across three registers. The top twelve bits of 127 and the low
  // twelve of 125 belong to neither count; the ones and zeros there show that they are dropped.
  rig.chip.chip[125] = 0xABCDE000u;
  rig.chip.chip[126] = 0x12345678u;
  rig.chip.chip[127] = 0xFFF00003u;
  double first = 0, second = 0;
  rig.model->ReadEventCounters(&first, &second);
  EXPECT_EQ(rig.port.GetCached(90), 0xFFu);
  // The first count is the low 20 bits of register 127 above the high half of 126, the second the
  // low half of 126 above the top 20 bits of 125. Both are 36 bits wide, too many for uint32_t but
  // held exactly by a double.
  EXPECT_EQ(first, 3.0 * 65536 + 0x1234);
  EXPECT_EQ(second, 0x5678 * 1048576.0 + 0xABCDE);
}

TEST(KrnSecondaryModel, FirstDumpMarksEveryNonZeroRegisterAndLaterDumpsOnlyTheChanges) {
  KrnRig rig;
  // The previous dump is kept outside the model and outlives the rig, so without this call a dump
  // made by an earlier test would decide which registers are marked.
  cKrnSecondaryTrigger::ForgetPreviousDump();
  std::string first;
  rig.model->DumpRegs(first);
  EXPECT_NE(first.find("01**00060016   "), std::string::npos) << first;
  EXPECT_NE(first.find("00  00000000   "), std::string::npos);
  EXPECT_NE(first.find("04  00000000\n"), std::string::npos);
  EXPECT_NE(first.find("Qual1 Less    Than :               Clock Mux = ext Load Mux =  0\n"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("Qual1 Greater Than :             Clock Mux = ext Load Mux =  0\n"),
            std::string::npos)
      << first;
  // Register 2 goes from 0 to 9 between the dumps and must get the stars. Register 1 keeps its
  // value and must lose them, showing an underscore instead.
  rig.model->SetShadowRegister(2, 9);
  rig.model->WriteAllRegisters();
  std::string second;
  rig.model->DumpRegs(second);
  EXPECT_NE(second.find("01_00060016"), std::string::npos) << second;
  EXPECT_NE(second.find("02**00000009"), std::string::npos);
}

TEST(KrnSecondaryModel, NumbersOutsideTheirTablesChangeNothing) {
  KrnRig rig;
  cKrnSecondaryTrigger& k = *rig.model;
  uint32_t before[kKrnWriteRegisterCount];
  // Takes the whole shadow image, since a bad index could just as well change a neighbouring
  // register as the one it names.
  for (int32_t r = 0; r < kKrnWriteRegisterCount; ++r) before[r] = rig.Reg(r);
  // The numbers sit at or near the ends of their ranges: registers run from 0 to 90 and sources
  // from 0 to 37, so 91 and 38 are the first ones past the end.
  k.SetShadowRegister(91, 5);
  k.SetShadowRegister(-1, 5);
  k.SetPatternWord(4, 0, 0, 5);
  k.SetPatternWord(0, 7, 1, 5);
  k.SetUnitEnable(0, 38, 1);
  k.SetUnitEnable(0, -1, 1);
  k.SetDelayElement(22, 0, 1, 1, 1);
  k.SetDelayElement(-1, 0, 1, 1, 1);
  // The coarse value 12 is one past the 11 accepted in the delay element test, and in the next
  // call 9 is too large for the fourth argument. One bad argument must stop the whole call,
  // although the element is valid.
  k.SetDelayElement(0, 0, 12, 1, 1);
  k.SetDelayElement(0, 0, 1, 9, 1);
  k.SetDelayBypass(22, 0);
  k.SetLoadSelect(0, 2, 3);
  k.SetQualifierClockMux(0, 3, 3);
  k.SetPatternLogicWords(5, 0);
  for (int32_t r = 0; r < kKrnWriteRegisterCount; ++r) EXPECT_EQ(rig.Reg(r), before[r]) << r;
  // Reads with numbers outside the tables answer 0 and do not touch memory beyond them.
  EXPECT_EQ(k.GetShadowRegister(200), 0u);
  EXPECT_EQ(k.GetPatternWord(0, 9, 0), 0u);
  EXPECT_EQ(k.GetSourceInput(40), 0);
  EXPECT_EQ(k.GetSourceSense(-3), 0);
}

}  // namespace krn_secondary_test
