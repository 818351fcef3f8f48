// The logic trigger test on a chip of the test's own: a register file whose reads the cases bend,
// a pattern compare that sets its outputs for the programmed terms the cases name, and five test
// counters that count the test line's pulses down to their full count.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include "families/velmar/selftest/velmar_logic_trigger_selftest.h"

namespace velmar_logic_trigger_selftest_test {

using Velmar::cVelmarLogicTriggerSelfTest;
using Logic = cVelmarLogicTriggerSelfTest;

class cFakeLogicChip final : public Velmar::cVelmarLogicTestBoard {
 public:
  static constexpr int32_t kRegisters = 64;
  std::array<uint32_t, kRegisters> regs{};
  // Replaces the plain read-back of what was written when set.
  std::function<uint32_t(int32_t reg)> read;
  std::function<void()> pulse;
  std::function<void(int32_t reg, uint32_t value)> written;
  int32_t writes = 0, progress = 0, pulses = 0;
  bool stopped = false;

  void WriteReg(int32_t reg, uint32_t value) override {
    regs[static_cast<size_t>(reg)] = value;
    ++writes;
    if (written) written(reg, value);
  }
  uint32_t ReadReg(int32_t reg) override {
    return read ? read(reg) : regs[static_cast<size_t>(reg)];
  }
  uint32_t Cached(int32_t reg) override { return regs[static_cast<size_t>(reg)]; }
  void SetTestFlag() override {
    ++pulses;
    if (pulse) pulse();
  }
  void StepProgress() override { ++progress; }
  bool Stopped() override { return stopped; }
};

class LogicTriggerSelfTest : public ::testing::Test {
 protected:
  void SetUp() override { Velmar::SetVelmarLogicTestBoard(&chip); }
  void TearDown() override { Velmar::SetVelmarLogicTestBoard(nullptr); }
  uint32_t R(int32_t reg) const { return chip.regs[static_cast<size_t>(reg)]; }
  cFakeLogicChip chip;
};

// Only the bits of a register's mask must read back: bits outside it may read anything.
TEST_F(LogicTriggerSelfTest, TheRegisterTestComparesEachRegisterWithinItsMask) {
  struct sCase {
    int32_t reg;
    uint32_t flipped;  // bits read inverted
    bool passes;
  };
  const sCase cases[] = {
      {1, 0x00, true},  {1, 0xE0, true},   {1, 0x10, false}, {1, 0x01, false},
      {12, 0x10, true}, {12, 0x20, false}, {22, 0x01, true}, {22, 0x02, false},
      {49, 0xFC, true}, {49, 0x02, false}, {0, 0xF8, true},  {0, 0x04, false},
  };
  for (const sCase& c : cases) {
    chip.read = [&](int32_t reg) { return R(reg) ^ (reg == c.reg ? c.flipped : 0u); };
    EXPECT_EQ(Logic::RegisterTest(), c.passes) << c.reg << " " << c.flipped;
  }
}

// The pattern compare's eight outputs (bit 7 of registers 33, 35, ..., 47) for the terms the
// test programs: a chip whose outputs all come on for two of its nine terms.
TEST_F(LogicTriggerSelfTest, ThePatternCompareWantsAllOutputsForRowsOneAndFourOnly) {
  using Term = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;  // 33, 34, 47-49
  const Term row1{0x8C, 0xCC, 0x8C, 0x8C, 0x01}, row4{0x80, 0x80, 0x80, 0x80, 0x00},
      row0{0xCC, 0xCC, 0x8C, 0xCC, 0x01};
  struct sCase {
    const char* what;
    std::map<Term, uint32_t> outputs;  // the outputs by term; none for the others
    bool settles;                      // the first reading after a change is already right
    bool passes;
  };
  const sCase cases[] = {
      {"a sound chip", {{row1, 0xFF}, {row4, 0xFF}}, true, true},
      {"outputs that settle by the second reading", {{row1, 0xFF}, {row4, 0xFF}}, false, true},
      {"no output ever", {}, true, false},
      {"row 4 without output 4", {{row1, 0xFF}, {row4, 0xF7}}, true, false},
      {"row 1 without output 1", {{row1, 0x7F}, {row4, 0xFF}}, true, false},
      {"an output on for row 0", {{row0, 0x01}, {row1, 0xFF}, {row4, 0xFF}}, true, false},
  };
  for (const sCase& c : cases) {
    chip.regs = {};
    bool fresh = true;  // nothing read since the last write
    const int32_t writesBefore = chip.writes;
    int32_t seenWrites = writesBefore;
    chip.read = [&](int32_t reg) -> uint32_t {
      if (chip.writes != seenWrites) fresh = true;
      seenWrites = chip.writes;
      const bool first = fresh;
      if (reg == 47) fresh = false;
      const int32_t j = (reg - 33) / 2;
      if (reg < 33 || reg > 47 || (reg - 33) % 2 != 0) return R(reg);
      if (first && !c.settles) return R(reg) & 0x7F;
      const auto it = c.outputs.find(Term{R(33), R(34), R(47), R(48), R(49)});
      const uint32_t outputs = it == c.outputs.end() ? 0 : it->second;
      return (R(reg) & 0x7F) | (((outputs >> (7 - j)) & 1u) << 7);
    };
    EXPECT_EQ(Logic::PatternCompareTest(), c.passes) << c.what;
  }
}

// Five counters count the test line's pulses down from the bytes loaded into them (the high byte
// only when register 5 makes them sixteen bits wide); each one's full count (at 0) sets its bit
// of 0xF8 in register 63.
struct sCounters {
  static constexpr int32_t kLow[5] = {7, 31, 26, 14, 19};
  int32_t narrowCounter = -1;  // a counter whose high byte never counts
  bool earlyFull = false;      // the full count comes one pulse early
  bool lineDead = false;       // the pulses never arrive
  int32_t pulsesSinceStop = 0;

  uint32_t Read(const cFakeLogicChip& chip) const {
    const bool wide = (chip.regs[5] & 0x4) != 0;
    uint32_t status = 0;
    for (int32_t k = 0; k < 5; ++k) {
      uint32_t start = chip.regs[static_cast<size_t>(kLow[k])];
      if (wide && k != narrowCounter) start |= chip.regs[static_cast<size_t>(kLow[k] + 1)] << 8;
      const uint32_t modulus = wide ? 0x10000u : 0x100u;
      const uint32_t left =
          (start + modulus - static_cast<uint32_t>(pulsesSinceStop) % modulus) % modulus;
      if (left == (earlyFull ? 1u : 0u)) status |= 0x8u << k;
    }
    return status;
  }
};

TEST_F(LogicTriggerSelfTest, TheTestCounterMustBeFullAfter255PulsesFrom255And256From0) {
  struct sCase {
    const char* what;
    sCounters counters;
    bool passes;
  };
  sCase cases[] = {
      {"sound counters", {}, true},
      {"counter 3 eight bits wide", {.narrowCounter = 2}, false},
      {"the full count one pulse early", {.earlyFull = true}, false},
      {"no pulses on the test line", {.lineDead = true}, false},
  };
  for (sCase& c : cases) {
    chip.regs = {};
    sCounters& k = c.counters;
    // Writing 0 to register 0 stops the counters: they take the loaded bytes afresh.
    chip.written = [&](int32_t reg, uint32_t value) {
      if (reg == 0 && value == 0) k.pulsesSinceStop = 0;
    };
    chip.read = [&](int32_t reg) { return reg == 63 ? k.Read(chip) : R(reg); };
    chip.pulse = [&] {
      if (!k.lineDead) ++k.pulsesSinceStop;
    };
    const int32_t pulsesBefore = chip.pulses;
    EXPECT_EQ(Logic::TestCounterTest(), c.passes) << c.what;
    EXPECT_EQ(chip.pulses - pulsesBefore, 1 + 1 + 255 + 1 + 256 + 1) << c.what;
  }
}

// A chip whose outputs never come on fails, each group stopping at its first failing sub-test
// (the test counter, last of its group, never pulses); a cancel ends the test, passed, after
// the register test.
TEST_F(LogicTriggerSelfTest, GroupsStopAtTheirFirstFailureAndACancelEndsTheTest) {
  EXPECT_EQ(Logic::LogicTriggerTest(), 0);
  EXPECT_EQ(chip.progress, 5);
  EXPECT_EQ(chip.pulses, 0);

  cFakeLogicChip cancelled;
  cancelled.stopped = true;
  Velmar::SetVelmarLogicTestBoard(&cancelled);
  EXPECT_EQ(Logic::LogicTriggerTest(), 1);
  EXPECT_EQ(cancelled.progress, 1);
  EXPECT_EQ(cancelled.writes, 2 * Logic::kTestedRegisters);
}

}  // namespace velmar_logic_trigger_selftest_test
