// The Velmar trigger driver: the holdoff split, the analog timers over the calibrated tables (and
// the table index kept inside the table), the bank and logic-register frames, where levels go,
// and the comparator read's refusal of sources past the analog inputs.
#include "families/velmar/velmar_trigger.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/dac.h"
#include "acquisition/front_end.h"
#include "acquisition/hw_reg.h"
#include "acquisition/serial_out.h"
#include "core/instrument_info.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_front_end.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_driver_base.h"
#include "trigger/trig_driver.h"

namespace velmar_trigger_test {

using Velmar::cVelmarTrigDriver;

// Stands in for the serial line: written bits are kept in the order sent and reads are served from
// readWord, lowest bit first. Bits read are counted apart, so `bits` holds outgoing traffic only,
// and `begins` tells how many frames were started.
struct SerialRecorder : cHWSerialOut {
  void Begin() override { ++begins; }
  void WriteBit(int32_t bit) override { bits.push_back(bit); }
  void End() override { ++ends; }
  int32_t ReadBit() override { return (readWord >> readBits++) & 1; }
  std::vector<int32_t> bits;
  int begins = 0, ends = 0, readBits = 0;
  uint32_t readWord = 0;
};

// Expands the low n bits of a word, lowest first, into the form SerialRecorder stores. Bits(1, 2)
// gives 1, 0.
std::vector<int32_t> Bits(uint32_t word, int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back((word >> i) & 1);
  return out;
}

// A timer DAC that accepts codes up to 0x3FFF and logs each Write, repeats included. TakeNewCode
// passes the code to the base class, so its record of the present code follows the write.
struct Timer : cDac {
  Timer() : cDac(sSignalSet(), 0, 0, 0x3FFF, 8192) {}
  int32_t Write(int32_t code) override {
    TakeNewCode(code);
    writes.push_back(code);
    return code;
  }
  std::vector<int32_t> writes;
};

// Builds a driver over two recorded timers and straight-line tables, so that expected codes can be
// worked out by hand. The driver gets raw pointers to the block and timers. The destructor body
// deletes it before those members go.
class VelmarTrigger : public ::testing::Test {
 protected:
  VelmarTrigger() {
    block = std::make_unique<Velmar::sVelmarCalBlock>();
    // Entries lie 0.5 ns apart, so a time t in ns falls at position 2t. In the data table 3.3 ns
    // is position 6.6, which gives 8500 + 150 * 6.6 = 9490.
    for (int i = 0; i < Velmar::kVelmarTimerTableSize; ++i) {
      block->clockDelayDac[i] = 9000.0f + 100.0f * i;
      block->dataDelayDac[i] = 8500.0f + 150.0f * i;
    }
    Velmar::sVelmarTrigHw hw;
    hw.block = block.get();
    hw.timerA = &timerA;
    hw.timerB = &timerB;
    // The driver is a single global one, so any left installed is removed before this fixture's
    // own is created.
    DeleteTriggerDriver();
    driver = Velmar::CreateVelmarTrigDriver(hw);
  }
  ~VelmarTrigger() override { DeleteTriggerDriver(); }
  std::unique_ptr<Velmar::sVelmarCalBlock> block;
  Timer timerA, timerB;
  cVelmarTrigDriver* driver = nullptr;
};

TEST_F(VelmarTrigger, HoldoffUpToTwentyNanosecondsEnabledUsesTimerB) {
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(g_pTrigDriver, driver);
  // The limit is inclusive: exactly 20 ns still runs on the analog timer, while 20.001 ns goes to
  // the counter.
  driver->SetQualifierTime(0, 1, 2e-8);
  EXPECT_FALSE(driver->Counted());
  EXPECT_FLOAT_EQ(driver->DataDelayTime(), 2e-8f);
  ASSERT_FALSE(timerB.writes.empty());
  driver->SetQualifierTime(0, 1, 2.0001e-8);
  EXPECT_TRUE(driver->Counted());
  driver->SetQualifierTime(0, 0, 1e-8);
  EXPECT_TRUE(driver->Counted()) << "disabled: the counter";
}

TEST_F(VelmarTrigger, TimerBStretchesReferenceThreeAndLimitsItBeforeOffsetB) {
  block->trigThreshDelay = 1e-10f;
  // Reference 3 stretches the time by 1.2 and then adds trigThreshDelay: 5 ns becomes 6 ns, then
  // 6.1 ns.
  driver->SetAnalogTimerB(5e-9, 3);
  EXPECT_FLOAT_EQ(driver->DataDelayTime(), static_cast<float>(5e-9 * 1.2f + 1e-10f));
  // 19 ns stretches to 22.8 ns and is cut to 20 ns. The offset is added after the cut, so the
  // result, 20.1 ns, may exceed the limit.
  driver->SetAnalogTimerB(1.9e-8, 3);
  EXPECT_FLOAT_EQ(driver->DataDelayTime(), static_cast<float>(2e-8 + 1e-10f));
  // Reference 0 gets neither the stretch nor the offset. With trigThreshDelay added, 3.4 ns would
  // give 9520 instead of 9490.
  driver->SetAnalogTimerB(3.3e-9, 0);
  EXPECT_EQ(driver->DataDelayCode(), 9490);
  block->trigPropDelay = 1e-9f;
  // Timer A at reference 1 adds trigPropDelay: 3.2 + 1 = 4.2 ns, position 8.4, so 9000 + 840 =
  // 9840.
  driver->SetAnalogTimerA(3.2e-9, 1);
  EXPECT_EQ(driver->ClockDelayCode(), 9840);
}

TEST_F(VelmarTrigger, ShortTimesKeepThePresentCode) {
  // Sets a code well away from what 1 ns would give. The table holds 9200 there, so a recomputed
  // code would show up as a change for any of the references.
  driver->SetAnalogTimerA(5e-9, 0);
  const int32_t code = driver->ClockDelayCode();
  for (int32_t reference : {0, 1, 2, 3}) {
    driver->SetAnalogTimerA(1e-9, reference);
    EXPECT_EQ(driver->ClockDelayCode(), code) << reference;
  }
}

TEST_F(VelmarTrigger, TableCodesFlatOutsideAndPastTheTable) {
  float flat[Velmar::kVelmarTimerTableSize];
  for (float& x : flat) x = 9000.0f;
  // The nearest float to this value is about 0.001 above 9000. At 5.2 ns the position is 10.4,
  // between entries 10 and 11, and a slope this small counts as flat: the result is 8200, not an
  // interpolated 9000.
  flat[11] = 9000.0005f;
  EXPECT_EQ(cVelmarTrigDriver::TimeToDacCode(flat, 5.2e-9), 8200);
  // Times past 22 ns (an offset may carry them there) stay on the last interval of the table.
  const float* table = block->dataDelayDac;
  EXPECT_EQ(cVelmarTrigDriver::TimeToDacCode(table, 22e-9),
            static_cast<int32_t>(8500 + 150 * 44 + 0.5));
  EXPECT_EQ(cVelmarTrigDriver::TimeToDacCode(table, 30e-9),
            static_cast<int32_t>(8500 + 150 * 60 + 0.5));
  // Times below zero extend the first interval downwards: -1 ns is position -2, giving 8200 here
  // by way of the slope.
  EXPECT_EQ(cVelmarTrigDriver::TimeToDacCode(table, -1e-9),
            static_cast<int32_t>(8500 - 150 * 2 + 0.5));
  // A code outside the timer's range takes 0x2000.
  driver->SetAnalogTimerB(30e-9, 0);
  // TimeToDacCode itself does not limit its result: 30 ns gives 17500, above the timer's top code
  // of 16383, and the replacement happens when the timer is set.
  EXPECT_EQ(driver->DataDelayCode(), 0x2000);
}

TEST_F(VelmarTrigger, LevelsOfTheAuxAndOtherSourcesReachTheFirstFrontEnd) {
  // Notes which front end each level setting is sent to. It writes through a pointer to the test's
  // local vector, so it has to be uninstalled before that vector goes out of scope.
  struct Levels : cTrigDriverNeighbours {
    explicit Levels(std::vector<int32_t>* seen) : seen(seen) {}
    void SetTrigLevels(int32_t fe, int32_t, float, int32_t, float, int32_t) override {
      seen->push_back(fe);
    }
    std::vector<int32_t>* seen;
  };
  std::vector<int32_t> seen;
  InstallTrigDriverNeighbours(std::make_unique<Levels>(&seen));
  for (int32_t source : {36, 39, 2, 37}) driver->SetLevels(source, 0.1f, 0.0f, 0);
  InstallTrigDriverNeighbours(nullptr);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 2, 0}));
}

TEST_F(VelmarTrigger, ComparatorReadsPastTheAnalogInputsGiveZero) {
  for (int32_t source : {5, 36, 39}) EXPECT_EQ(driver->ReadComparator(source, 1), 0) << source;
  EXPECT_FALSE(driver->ProbeComparator(36, 1));
}

// The driver over the four front ends of a model 21 made by the factory.
velmar_test::Input* g_inputs[4];

// Finds the board for an input through g_inputs, which must therefore be filled before
// CreateFrontEnds runs.
cFrontEnd* MakeVelmarFrontEnd(int32_t input, int32_t group) {
  return new Velmar::cVelmarFrontEnd(input, group, g_inputs[input]->hw);
}

class VelmarTriggerOnInputs : public VelmarTrigger {
 protected:
  VelmarTriggerOnInputs() {
    // Each board gets its path latch before the front ends are made, because the maker hands them
    // the board's hw.
    for (int32_t i = 0; i < 4; ++i) {
      inputs[i] = std::make_unique<velmar_test::Input>(i);
      inputs[i]->hw.pathLatch = &paths[i];
      g_inputs[i] = inputs[i].get();
    }
    sAcqFamilyMakers makers;
    makers.makeFrontEnd = MakeVelmarFrontEnd;
    InstallAcqFamily(kAcqFamilyVelmar, makers);
    g_InstrumentInfo.SetForcedModelId(21);
    g_InstrumentInfo.SelectModel();
    CreateFrontEnds();
  }
  ~VelmarTriggerOnInputs() override {
    // The front ends go first, while the boards they were built on still exist. The makers and the
    // forced model are global and are cleared so that later tests do not inherit them.
    DeleteFrontEnds();
    InstallAcqFamily(kAcqFamilyVelmar, sAcqFamilyMakers());
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  // Gives null when the front end is absent or of another type, which is why
  // MainModeReachesEveryInput checks all four before using them.
  Velmar::cVelmarFrontEnd* Fe(int32_t n) {
    return dynamic_cast<Velmar::cVelmarFrontEnd*>(GetFrontEnd(n));
  }
  // Each board saves and replaces g_HwPresent. Array elements are destroyed last to first, so the
  // saved values unwind in order and the first board puts back the original.
  std::unique_ptr<velmar_test::Input> inputs[4];
  alignas(4) unsigned int words[4] = {}, shadows[4] = {};
  cLatchBits<unsigned int> paths[4] = {{&words[0], &shadows[0], 1, 0},
                                       {&words[1], &shadows[1], 1, 0},
                                       {&words[2], &shadows[2], 1, 0},
                                       {&words[3], &shadows[3], 1, 0}};
};

TEST_F(VelmarTriggerOnInputs, MainModeReachesEveryInput) {
  for (int32_t n = 0; n < 4; ++n) ASSERT_NE(Fe(n), nullptr) << n;
  driver->ComputeMainMode(2, 0);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(Fe(n)->GetTrigLvlDriver()->GetMainTrigger(), 1) << n;
  driver->ComputeMainMode(0, 0);
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(Fe(n)->GetTrigLvlDriver()->GetMainTrigger(), 0) << n;
}

TEST_F(VelmarTriggerOnInputs, AComparatorReadRestoresThePathAndTheRoute) {
  // Starts from a known state, bypass and path latch both 0. The route's code on DAC channel 24 is
  // noted here because the read must leave it as it was.
  inputs[2]->dacs.SetTrigBypass(0, 0);
  paths[2].Write(0);
  const int32_t route = inputs[2]->chip.Code(24);
  driver->ReadComparator(2, 1);
  EXPECT_EQ(inputs[2]->chip.Code(24), route);
  EXPECT_EQ(inputs[2]->dacs.State().path[0].trigBypass, 0);
  EXPECT_EQ(paths[2].GetValue(), 0u);
}

TEST(VelmarTrigInit, TheChipTableInWordOrder) {
  std::vector<uint32_t> want;
  const uint32_t selectA[12] = {4, 8, 0, 0x40, 0x80, 4, 0x400, 0x800, 0, 0x4000, 0x8000, 0x400};
  const uint32_t selectB[12] = {4, 4, 0, 0x80, 0x40, 4, 0x400, 0x400, 0, 0x8000, 0x4000, 0x400};
  for (const uint32_t* words : {selectA, selectA, selectB, selectB})
    want.insert(want.end(), words, words + 12);
  // Each 2-bit field counts 0 to 3 in the low byte and then in the high byte, and that group
  // appears twice. Field 3 gives 0, 0x40, 0x80, 0xC0, then 0, 0x4000, 0x8000, 0xC000. With the 48
  // words before it the table comes to 112.
  for (int field = 0; field < 4; ++field)
    for (int copy = 0; copy < 2; ++copy) {
      for (uint32_t v = 0; v < 4; ++v) want.push_back(v << (2 * field));
      for (uint32_t v = 0; v < 4; ++v) want.push_back(v << (2 * field + 8));
    }
  const uint32_t* table = Velmar::VelmarTrigInitTable();
  EXPECT_EQ(std::vector<uint32_t>(table, table + kVexBitTableWords), want);
}

TEST(VelmarVexIIIF, OneFramePerNewValueAndBankNumbersModuloFour) {
  SerialRecorder serial;
  alignas(4) unsigned int reg = 0, shadow = 0;
  cLatchBits<unsigned int> load(&reg, &shadow, 1, 0);
  Velmar::cVelmarVexIIIF chip(&serial, &load, nullptr, nullptr);
  // Bank 5 is bank 1, so the second write finds its value already sent and starts no frame.
  chip.WriteBank(5, 0xA5C3);
  chip.WriteBank(1, 0xA5C3);
  EXPECT_EQ(serial.begins, 1);
  // A frame is 16 data bits and then 2 bank bits, lowest first in both parts.
  std::vector<int32_t> want = Bits(0xA5C3, 16);
  for (int32_t b : Bits(1, 2)) want.push_back(b);
  EXPECT_EQ(serial.bits, want);
  EXPECT_EQ(load.GetValue(), 1u);
  // The same value is sent again for bank 2, since the last value is remembered per bank.
  chip.WriteBank(2, 0xA5C3);
  EXPECT_EQ(serial.begins, 2);
}

TEST(VelmarVexIIIF, TriggerStateIsBit18OfTheStatus) {
  struct Status : cHwReg<unsigned int> {
    Status() : cHwReg<unsigned int>(&word, 0) {}
    unsigned int Read() override { return word; }
    alignas(4) unsigned int word = 0;
  } status;
  Velmar::cVelmarVexIIIF chip(nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(chip.IsTriggerLatched(), 0);
  status.word = 1u << 18;
  EXPECT_EQ(chip.IsTriggerLatched(), 1);
}

TEST(VelmarLogicTrigIF, WriteAndReadFrames) {
  SerialRecorder serial;
  alignas(4) unsigned int reg = 0, shadow = 0;
  cLatchBits<unsigned int> select(&reg, &shadow, 1, 0), strobe(&reg, &shadow, 2, 0);
  Velmar::cVelmarLogicTrigIF logic(&serial, &select, &strobe);
  logic.WriteLogicReg(3, 0x1AB);  // the value is taken modulo 256
  // The value fills the low byte. The high byte is the register index with bit 7 set for a write,
  // 0x80 | 3 = 0x83.
  EXPECT_EQ(serial.bits, Bits(0xAB | (0x83u << 8), 16));
  logic.WriteLogicReg(67, 0xAB);  // index 67 is index 3: the cached value, nothing sent
  EXPECT_EQ(serial.begins, 1);
  serial.bits.clear();
  serial.readWord = 0x5A;
  EXPECT_EQ(logic.ReadLogicReg(7), 0x5A);
  // A read sends one byte, the index with bit 6 set, so register 7 goes out as 0x47.
  EXPECT_EQ(serial.bits, Bits(7 | 0x40, 8));
  EXPECT_EQ(select.GetValue(), 1u);
}

// A register's first value goes to the chip even when it is 0: the chip's contents at power-on
// are not known.
TEST(VelmarLogicTrigIF, TheFirstWriteOfARegisterIsSentEvenWhenZero) {
  SerialRecorder serial;
  alignas(4) unsigned int reg = 0, shadow = 0;
  cLatchBits<unsigned int> select(&reg, &shadow, 1, 0), strobe(&reg, &shadow, 2, 0);
  Velmar::cVelmarLogicTrigIF logic(&serial, &select, &strobe);
  logic.WriteLogicReg(5, 0);
  EXPECT_EQ(serial.begins, 1);
  // Only the address byte, 0x80 | 5, has bits set. The cache has to tell "never written" from 0,
  // or this frame would be skipped.
  EXPECT_EQ(serial.bits, Bits(0x85u << 8, 16));
  logic.WriteLogicReg(5, 0);  // now known: nothing sent
  EXPECT_EQ(serial.begins, 1);
}

// The service debug write: the control register framing the select and the pattern, whose two
// 3-bit halves trade places (bits above the sixth are dropped).
TEST(VelmarLogicTrigDebugWrite, WritesSelectAndSwappedPatternBetweenControlWrites) {
  // Overrides the write itself, so that the order and the repeated writes to register 0 are all
  // seen.
  struct Recorder : cLogicTrigIF {
    void WriteRegister(int32_t reg, uint32_t value) override { writes.push_back({reg, value}); }
    std::vector<std::pair<int32_t, uint32_t>> writes;
  };
  // 0x0A is 001 010 and becomes 010 001, 0x11. 0x47 loses bit 6, leaving 000 111, which becomes
  // 111 000, 0x38.
  struct Case {
    int32_t select, pattern;
    uint32_t written;
  } cases[] = {{0, 63, 63}, {1, 0, 0}, {0, 0x0A, 0x11}, {0, 0x47, 0x38}};
  for (const Case& c : cases) {
    Recorder chip;
    Velmar::LogicTrigDebugWrite(&chip, c.select, c.pattern);
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {0, 0}, {2, static_cast<uint32_t>(c.select)}, {3, c.written}, {0, 1}, {0, 3}};
    EXPECT_EQ(chip.writes, expected) << c.pattern;
  }
  Velmar::LogicTrigDebugWrite(nullptr, 0, 63);  // no chip: nothing to write
}

}  // namespace velmar_trigger_test

namespace velmar_trigger_test {

// The selects the logic trigger's steps found: a pattern held longer than a time, a pattern timed
// out and a delay by time each put theirs in registers 2 and 3 when the user picks that trigger.
TEST_F(VelmarTrigger, TheCalibratedSelectsReachTheLogicTrigger) {
  using vex_trig::kAdvanced;
  using vex_trig::kDelay;
  using vex_trig::kPattern;
  ASSERT_NE(driver, nullptr);
  cLogicTrigIF chip;
  LogicTrigger().SetIF(&chip);
  Velmar::sVelmarCalBlock& b = *block;
  b.ltPatDurClkSel = 1;
  b.ltPatDurDlySel = 41;
  b.ltTimeoutPatDurClkSel = 0;
  b.ltTimeoutPatDurDlySel = 52;
  b.ltTimDlyClkSel = 1;
  b.ltTimDlyDlySel = 27;
  constexpr int32_t kCountedPatternLogic = 2, kQualifierUpper = 0, kSingleBound = 1;
  // 40 ns lies above the 20 ns limit of the analog timer, so the time is counted.
  constexpr double kCountedTime = 4e-8;
  const struct {
    const char* what;
    int32_t subMode, timedOut;
    uint32_t clockSel, delaySel;
  } cases[] = {
      {"pattern duration", kPattern, 0, 1, 41},
      {"pattern time-out", kPattern, 1, 0, 52},
      {"delay by time", kDelay, 0, 1, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a select left by the previous case could satisfy the checks; two of the cases
    // expect the same clock select.
    chip.InvalidateCache();
    driver->SetQualifierTime(kQualifierUpper, kSingleBound, kCountedTime);
    driver->SetPatternLogic(kCountedPatternLogic);
    driver->SetPatternTimeQual(c.timedOut);
    driver->SetMode(kAdvanced, c.subMode, 0);
    driver->Apply(kAdvanced, c.subMode);
    EXPECT_EQ(chip.GetCached(2), c.clockSel);
    EXPECT_EQ(chip.GetCached(3), c.delaySel);
  }
  // A select the steps find later is what the next trigger set-up writes.
  b.ltPatDurDlySel = 44;
  driver->SetPatternTimeQual(0);
  driver->SetMode(kAdvanced, kPattern, 0);
  driver->Apply(kAdvanced, kPattern);
  EXPECT_EQ(chip.GetCached(3), 44u);
  // The chip is a local variable, so the global logic trigger must let go of it before the test
  // returns.
  LogicTrigger().SetIF(nullptr);
}

}  // namespace velmar_trigger_test
