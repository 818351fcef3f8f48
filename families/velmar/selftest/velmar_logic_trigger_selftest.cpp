#include "families/velmar/selftest/velmar_logic_trigger_selftest.h"

#include <initializer_list>
#include <iterator>

namespace Velmar {

namespace velmar_logic_trigger_selftest {

constexpr uint32_t kByte = 0xFF;
constexpr uint32_t kTestValues[] = {0xAA, 0x55};
// The registers 2-49 take these values at a reset (0 and 1 are not part of it).
constexpr int32_t kFirstReset = 2;
constexpr uint8_t kResetValues[] = {1,  7,  4,  31, 0,  0,  0,  21, 8,  4,  207, 0,  0,  0,  0,  39,
                                    0,  0,  0,  5,  0,  4,  7,  0,  0,  0,  0,   7,  0,  0,  0,  98,
                                    34, 98, 34, 98, 34, 98, 34, 98, 34, 98, 34,  98, 34, 34, 98, 0};
static_assert(std::size(kResetValues) ==
              cVelmarLogicTriggerSelfTest::kTestedRegisters - kFirstReset);

// Status registers and their bits.
constexpr int32_t kStatusFirst = 50, kStatusSecond = 51, kStatusQualifier = 52,
                  kTestCounter = 63;
constexpr uint32_t kOutputTrue = 0x4, kQualifierBit = 0x1;
constexpr uint32_t kFullCount = 0xF8, kCountBits = 0x7;

// A logic clock edge's two words and the term that leaves a pair's inputs as they are.
constexpr uint32_t kHigh = 204, kLow = 140;
constexpr uint32_t kTermHigh = 140, kTermLow = 204;

// The pattern compare: eight outputs, bit 7 of registers 33, 35, ..., 47, the first the most
// significant.
constexpr int32_t kTermFirst = 33, kTermPairs = 7, kTermExtra = 47, kOutputs = 8;
constexpr uint32_t kOutputBit = 0x80;
constexpr int32_t kModeRegister = 9;
struct sCompareRow {
  uint32_t mode;  // 0: left as it is
  uint32_t word;
  uint32_t extra[3];  // registers 47, 48, 49
  uint32_t expected;
};
constexpr sCompareRow kCompareRows[] = {
    {245, 0xCCCC, {0x8C, 0xCC, 0x01}, 0x00}, {229, 0x8CCC, {0x8C, 0x8C, 0x01}, 0xFF},
    {0, 0x80C0, {0x80, 0x80, 0x01}, 0x00},   {0, 0x8C8C, {0x8C, 0x8C, 0x00}, 0x00},
    {0, 0x8080, {0x80, 0x80, 0x00}, 0xFF},   {0, 0x88CC, {0x88, 0x8C, 0x01}, 0x00},
    {0, 0x84CC, {0x84, 0x8C, 0x01}, 0x00},   {0, 0x8CC4, {0x8C, 0x84, 0x01}, 0x00},
    {0, 0x8CC8, {0x8C, 0x88, 0x01}, 0x00},
};

// The counting sub-tests' rows: the edges clocked in each, and the count registers' extra bytes
// of rows 5 and 6.
constexpr int32_t kEdges[cVelmarLogicTriggerSelfTest::kCountRows] = {1, 2, 3, 4, 5, 90, 175};
constexpr int32_t kSecondOutputEdges[cVelmarLogicTriggerSelfTest::kCountRows] = {0, 1, 2, 3,
                                                                                  4, 89, 174};
constexpr int32_t kFirstExtraRow = 5;
constexpr uint32_t kExtraBytes[2] = {85, 170};
constexpr uint32_t kEventCounts[] = {9, 33, 65, 101, 118, 102, 102};
constexpr uint32_t kDurationCounts[] = {137, 161, 193, 229, 246, 230, 230};
constexpr uint32_t kTimeOutCounts[] = {5, 33, 65, 97, 114, 98, 98};
constexpr uint32_t kSecondOutputCounts[] = {9, 33, 65, 97, 114, 98, 98};

constexpr int32_t kTestCounterPulses = 255, kWideCounterPulses = 256;

// One run of a sub-test over the board: the chip's register operations as the sequences name
// them.
struct sChip {
  cVelmarLogicTestBoard& b;

  void W(int32_t reg, uint32_t value) { b.WriteReg(reg, value & kByte); }
  void Or(int32_t reg, uint32_t bits) { W(reg, b.Cached(reg) | bits); }
  void And(int32_t reg, uint32_t bits) { W(reg, b.Cached(reg) & bits); }
  uint32_t R(int32_t reg) { return b.ReadReg(reg); }
  bool S50() { return (R(kStatusFirst) & kOutputTrue) != 0; }
  bool S51() { return (R(kStatusSecond) & kOutputTrue) != 0; }

  void Reset() {
    W(0, 0);
    for (int32_t r = kFirstReset; r < cVelmarLogicTriggerSelfTest::kTestedRegisters; ++r)
      W(r, kResetValues[r - kFirstReset]);
  }
  void SetupA() {
    W(9, 17);
    W(10, 4);
    W(22, 0);
    W(23, 0);
    W(28, 4);
  }
  void SetupB() {
    W(9, 17);
    W(10, 4);
    W(22, 4);
    W(23, 132);
    W(28, 4);
  }
  void Arm() {
    Or(0, 2);
    Or(0, 1);
  }
  // One edge on the logic clock of pair k.
  void Clock(int32_t k) {
    W(k, kHigh);
    W(k + 1, kHigh);
    W(k, kLow);
    W(k + 1, kHigh);
  }
  // The first term left open (registers 33 and 34).
  void OpenTerm() {
    W(33, kTermHigh);
    W(34, kTermLow);
  }
  // The three bytes of registers 47-49 that the qualifier and counter tests set.
  void Qualify() {
    W(47, kTermHigh);
    W(48, kTermHigh);
    W(49, 1);
  }
  void Extras(int32_t row, int32_t first) {
    if (row < kFirstExtraRow) return;
    W(first, kExtraBytes[row - kFirstExtraRow]);
    W(first + 1, 0);
    W(first + 2, 0);
  }
};

sChip Chip() { return sChip{VelmarLogicTestBoard()}; }

// The shape of the counting sub-tests: per row a reset, the set-up with the row's count, the
// extra bytes, the edges, then a read that must be false and one that must be true.
struct sCountTest {
  void (*setup)(sChip&, int32_t row);
  int32_t extraFirst;
  void (*prelude)(sChip&);
  void (*edge)(sChip&);
  const int32_t* edges;
  // Both reads: false first, then true, unless trueFirst.
  bool (*falseRead)(sChip&);
  bool (*trueRead)(sChip&);
  bool trueFirst;
};

bool RunCountTest(const sCountTest& t) {
  sChip c = Chip();
  for (int32_t row = 0; row < cVelmarLogicTriggerSelfTest::kCountRows; ++row) {
    c.Reset();
    t.setup(c, row);
    c.Extras(row, t.extraFirst);
    if (t.prelude) t.prelude(c);
    for (int32_t e = 0; e < t.edges[row]; ++e) t.edge(c);
    bool wrongTrue = false, rightTrue = false;
    if (t.trueFirst) {
      rightTrue = t.trueRead(c);
      wrongTrue = t.falseRead(c);
    } else {
      wrongTrue = t.falseRead(c);
      rightTrue = t.trueRead(c);
    }
    if (wrongTrue || !rightTrue) return false;
  }
  return true;
}

// B2's read: the output with the clock pair 41 low (false) and high (true), after the second
// term passed through a state and back.
bool EventRead(sChip& c, uint32_t clock) {
  c.W(41, clock);
  c.W(42, kHigh);
  c.W(35, 128);
  c.W(36, 192);
  c.W(35, kTermHigh);
  c.W(36, kTermLow);
  return c.S50();
}

// C1 and C2's edge on the duration input: register 2's bit 0 up and down.
void DurationEdge(sChip& c) {
  c.Or(2, 1);
  c.And(2, 0xFE);
}
bool AfterRise(sChip& c) {
  c.Or(2, 1);
  return c.S50();
}
bool AfterFall(sChip& c) {
  c.And(2, 0xFE);
  return c.S50();
}
void DurationPrelude(sChip& c) {
  c.Or(0, 1);
  c.OpenTerm();
}

// C1 and C2's check before their rows.
bool TimerPreCheck(bool duration) {
  sChip c = Chip();
  c.Reset();
  if (duration) {
    c.SetupB();
    c.W(23, 132);
  } else {
    c.SetupA();
    c.W(28, 4);
  }
  c.Or(48, 0x40);
  c.And(47, 0xBF);
  c.Or(0, 1);
  const bool x = c.S50();
  c.OpenTerm();
  const bool y = AfterRise(c);
  const bool z = AfterFall(c);
  return duration ? (x && y && !z) : (!x && !y && z);
}

// C1 (duration, counter A: register 23, its count bytes from 25) and C2 (delay, counter B:
// register 28, from 30): the pre-check, then the rows, the output true after the duration input
// rose (C1) or fell (C2) once the count is reached.
bool TimerCountTest(bool duration) {
  if (!TimerPreCheck(duration)) return false;
  sCountTest t{nullptr,       duration ? 25 : 30, DurationPrelude, DurationEdge, kEdges,
               AfterRise,     AfterFall,          false};
  if (duration) {
    t.setup = [](sChip& c, int32_t row) {
      c.SetupB();
      c.Or(48, 0x40);
      c.W(23, kDurationCounts[row]);
      c.And(47, 0xBF);
    };
    t.falseRead = AfterFall;
    t.trueRead = AfterRise;
    t.trueFirst = true;
  } else {
    t.setup = [](sChip& c, int32_t row) {
      c.SetupA();
      c.Or(48, 0x40);
      c.W(28, kEventCounts[row]);
      c.And(47, 0xBF);
    };
  }
  return RunCountTest(t);
}

// C3 (the time-out count, register 16, its count bytes from 18, clocked on pair 39, the first
// output) and C4 (the second output's count, register 11, from 13, on pair 37): the output false
// with the pair's clock high, true with it low.
template <bool kSecond>
bool ClockedOutput(sChip& c, uint32_t clock) {
  constexpr int32_t kPair = kSecond ? 37 : 39;
  c.W(kPair, clock);
  c.W(kPair + 1, kHigh);
  return kSecond ? c.S51() : c.S50();
}

template <bool kSecond>
bool ClockedCountTest() {
  constexpr int32_t kPair = kSecond ? 37 : 39;
  const sCountTest t{[](sChip& c, int32_t row) {
                       c.W(10, kSecond ? 2 : 14);
                       if (kSecond) {
                         c.W(11, kSecondOutputCounts[row]);
                         c.W(12, 71);
                         c.W(12, 199);
                       } else {
                         c.W(17, 39);
                         c.W(16, kTimeOutCounts[row]);
                         c.W(17, 167);
                       }
                     },
                     kSecond ? 13 : 18,
                     nullptr,
                     [](sChip& c) { c.Clock(kPair); },
                     kSecond ? kSecondOutputEdges : kEdges,
                     [](sChip& c) { return ClockedOutput<kSecond>(c, kHigh); },
                     [](sChip& c) { return ClockedOutput<kSecond>(c, kLow); },
                     false};
  return RunCountTest(t);
}

}  // namespace velmar_logic_trigger_selftest

namespace vlt = velmar_logic_trigger_selftest;

const uint8_t cVelmarLogicTriggerSelfTest::kMasks[kTestedRegisters] = {
    7,   31,  1,   7,   127, 63,  255, 255, 255, 31,  15,  127, 239, 255, 255, 255, 127,
    255, 255, 255, 255, 15,  30,  255, 7,   255, 255, 255, 127, 7,   255, 255, 255, 127,
    255, 63,  255, 127, 255, 127, 255, 127, 255, 127, 255, 127, 255, 127, 255, 3};

bool cVelmarLogicTriggerSelfTest::RegisterTest() {
  vlt::sChip c = vlt::Chip();
  bool passed = true;
  for (int32_t r = 0; r < kTestedRegisters; ++r)
    for (const uint32_t v : vlt::kTestValues) {
      c.W(r, v);
      if ((c.R(r) & kMasks[r]) != (v & kMasks[r])) passed = false;
    }
  return passed;
}

bool cVelmarLogicTriggerSelfTest::PatternCompareTest() {
  vlt::sChip c = vlt::Chip();
  c.Or(0, 1);
  for (const vlt::sCompareRow& row : vlt::kCompareRows) {
    if (row.mode != 0) c.W(vlt::kModeRegister, row.mode);
    for (int32_t j = 0; j < vlt::kTermPairs; ++j) {
      c.W(vlt::kTermFirst + 2 * j, row.word >> 8);
      c.W(vlt::kTermFirst + 2 * j + 1, row.word);
    }
    for (int32_t j = 0; j < 3; ++j) c.W(vlt::kTermExtra + j, row.extra[j]);
    // The outputs settle on the first reading; the second is the one compared.
    for (int32_t j = 0; j < vlt::kOutputs; ++j) c.R(vlt::kTermFirst + 2 * j);
    uint32_t outputs = 0;
    for (int32_t j = 0; j < vlt::kOutputs; ++j)
      outputs = outputs << 1 | ((c.R(vlt::kTermFirst + 2 * j) & vlt::kOutputBit) ? 1u : 0u);
    if (outputs != row.expected) return false;
  }
  return true;
}

bool cVelmarLogicTriggerSelfTest::CounterTriggerTest() {
  vlt::sChip c = vlt::Chip();
  c.Reset();
  c.W(10, 0);
  c.W(43, vlt::kHigh);
  c.W(44, vlt::kHigh);
  const bool a = c.S50();
  c.W(43, vlt::kLow);
  c.W(44, vlt::kHigh);
  const bool cc = c.S50();
  c.Reset();
  c.SetupA();
  c.OpenTerm();
  c.W(47, vlt::kTermHigh);
  c.W(48, vlt::kTermHigh);
  c.W(49, 1);
  const bool m = c.S50();
  c.Or(0, 1);
  const bool u = c.S50();
  c.Reset();
  c.W(10, 8);
  c.W(9, 4);
  c.W(5, 7);
  c.W(4, 4);
  c.W(1, 30);
  c.OpenTerm();
  c.Arm();
  c.Clock(41);
  const bool mm = c.S50();
  c.W(35, 128);
  c.W(36, 192);
  c.R(35);
  const uint32_t rr = c.R(35);
  c.W(35, vlt::kTermHigh);
  c.W(36, vlt::kTermLow);
  const bool w = c.S50();
  c.Reset();
  c.W(10, 14);
  c.W(16, 4);
  c.W(17, 39);
  const bool b = c.S50();
  c.W(17, 167);
  c.Clock(39);
  const bool last = c.S50();
  return last && cc && u && w && !a && !m && !mm && !b && (rr & vlt::kCountBits) == 0;
}

bool cVelmarLogicTriggerSelfTest::DelayTest() {
  vlt::sChip c = vlt::Chip();
  auto prepare = [&](uint32_t d) {
    c.Reset();
    c.W(5, d);
    c.W(4, 4);
    c.W(1, 30);
    c.W(9, 5);
    c.W(10, 8);
    c.OpenTerm();
    c.Arm();
  };
  prepare(23);
  const bool d1 = c.S50();
  c.Or(9, 2);
  const bool g = c.S50();
  prepare(15);
  c.Or(0, 4);
  c.W(43, vlt::kTermHigh);
  c.W(44, vlt::kTermLow);
  c.Clock(41);
  const bool d2 = c.S50();
  c.Or(9, 2);
  const bool last = c.S50();
  return last && g && !d1 && !d2;
}

bool cVelmarLogicTriggerSelfTest::EventCountTest() {
  const vlt::sCountTest t{
      [](vlt::sChip& c, int32_t row) {
        c.W(5, 7);
        c.W(1, 30);
        c.W(9, 4);
        c.W(10, 8);
        c.W(4, vlt::kEventCounts[row]);
      },
      6,
      [](vlt::sChip& c) {
        c.OpenTerm();
        c.Arm();
      },
      [](vlt::sChip& c) { c.Clock(41); },
      vlt::kEdges,
      [](vlt::sChip& c) { return vlt::EventRead(c, vlt::kHigh); },
      [](vlt::sChip& c) { return vlt::EventRead(c, vlt::kLow); },
      false};
  return vlt::RunCountTest(t);
}

bool cVelmarLogicTriggerSelfTest::DurationCountTest() { return vlt::TimerCountTest(true); }

bool cVelmarLogicTriggerSelfTest::DelayCountTest() { return vlt::TimerCountTest(false); }

bool cVelmarLogicTriggerSelfTest::TimeOutCountTest() { return vlt::ClockedCountTest<false>(); }

bool cVelmarLogicTriggerSelfTest::SecondOutputTest() { return vlt::ClockedCountTest<true>(); }

bool cVelmarLogicTriggerSelfTest::TestCounterTest() {
  vlt::sChip c = vlt::Chip();
  auto base = [&] {
    c.W(0, 0);
    c.W(12, 120);
    c.W(17, 56);
    c.W(5, 0);
    c.W(17, 184);
    c.W(12, 248);
    c.W(29, 0);
    c.W(24, 0);
  };
  // The five counters' count bytes, low byte first.
  constexpr int32_t kCountBytes[] = {7, 8, 31, 32, 26, 27, 14, 15, 19, 20};
  constexpr int32_t kHighBytes[] = {8, 32, 27, 15, 20};
  auto load = [&](uint32_t b) {
    for (const int32_t r : kCountBytes) c.W(r, b);
  };
  auto run = [&] {
    c.Or(0, 1);
    c.Or(0, 2);
    c.W(41, vlt::kHigh);
    c.W(42, vlt::kHigh);
    c.W(41, vlt::kLow);
    c.W(42, vlt::kHigh);
    c.Or(2, 1);
    c.And(2, 0xFE);
  };
  auto count = [&] { return c.R(vlt::kTestCounter); };
  auto pulses = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) c.b.SetTestFlag();
  };
  auto full = [](uint32_t q) { return (q & vlt::kFullCount) == vlt::kFullCount; };
  auto clear = [](uint32_t q) { return q < 8; };

  c.Reset();
  c.W(1, 31);
  c.W(2, 0);
  c.W(9, 0);
  c.W(22, 2);
  c.W(10, 14);
  c.OpenTerm();
  base();
  for (const int32_t r : {4, 11, 16, 23, 28}) c.W(r, 24);
  run();
  const uint32_t q1 = count();
  base();
  load(1);
  run();
  const uint32_t q2 = count();
  pulses(1);
  const uint32_t q3 = count();
  pulses(1);
  const uint32_t q4 = count();
  base();
  load(255);
  run();
  const uint32_t q5 = count();
  pulses(vlt::kTestCounterPulses);
  const uint32_t q6 = count();
  pulses(1);
  const uint32_t q7 = count();
  // The counters sixteen bits wide.
  c.W(0, 0);
  c.W(12, 124);
  c.W(17, 60);
  c.W(5, 4);
  c.W(12, 252);
  c.W(17, 188);
  c.W(29, 4);
  c.W(24, 4);
  load(0);
  for (const int32_t r : kHighBytes) c.W(r, 1);
  run();
  const uint32_t q8 = count();
  pulses(vlt::kWideCounterPulses);
  const uint32_t q9 = count();
  pulses(1);
  const uint32_t q10 = count();
  return full(q1) && full(q3) && full(q6) && full(q9) && clear(q2) && clear(q4) && clear(q5) &&
         clear(q7) && clear(q8) && clear(q10);
}

bool cVelmarLogicTriggerSelfTest::QualifierTest() {
  vlt::sChip c = vlt::Chip();
  c.Reset();
  c.W(10, 2);
  c.W(11, 114);
  c.W(12, 79);
  c.W(12, 207);
  const bool a = c.S51();
  c.R(vlt::kStatusQualifier);
  const uint32_t qualifier = c.R(vlt::kStatusQualifier);
  c.Or(0, 1);
  c.Qualify();
  const bool l = c.S51();
  c.Reset();
  c.W(10, 14);
  c.W(16, 97);
  c.W(17, 47);
  c.W(17, 175);
  const bool w = c.S50();
  c.Or(0, 1);
  c.Qualify();
  const bool f = c.S50();
  // The output with the first term open, before and after the qualifier's bytes, on set-up B
  // (a duration) or A (a delay).
  auto opened = [&](bool setupB, bool* before, bool* after) {
    c.Reset();
    if (setupB) c.SetupB();
    if (!setupB) c.SetupA();
    c.Or(0, 1);
    c.OpenTerm();
    *before = c.S50();
    c.Qualify();
    *after = c.S50();
  };
  bool k = false, p = false, v = false, last = false;
  opened(true, &k, &p);
  opened(false, &v, &last);
  return last && l && f && k && !a && !w && !p && !v && (qualifier & vlt::kQualifierBit) == 0;
}

int32_t cVelmarLogicTriggerSelfTest::LogicTriggerTest() {
  cVelmarLogicTestBoard& board = VelmarLogicTestBoard();
  using Step = bool (*)();
  // Each group's sub-tests in order; a failing one skips the rest of its group.
  auto group = [](std::initializer_list<Step> steps) {
    for (const Step s : steps)
      if (!s()) return false;
    return true;
  };
  const bool registers = RegisterTest();
  board.StepProgress();
  if (board.Stopped()) return 1;
  bool passed = group({PatternCompareTest, CounterTriggerTest}) && registers;
  const std::initializer_list<Step> groups[] = {
      {DelayTest, EventCountTest},
      {DurationCountTest, DelayCountTest, TimeOutCountTest, SecondOutputTest, TestCounterTest},
      {QualifierTest}};
  board.StepProgress();
  for (const std::initializer_list<Step>& g : groups) {
    if (board.Stopped()) return 1;
    passed = group(g) && passed;
    board.StepProgress();
  }
  return passed ? 1 : 0;
}

}  // namespace Velmar
