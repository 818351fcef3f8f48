/*
 * Models a logic trigger chip from its register values and comparators: Written and Changed take
 * the registers after a change, and Status works out the status registers from them. Counting
 * needs edges, so Changed compares the clock bits and the second term with the levels it kept from
 * the call before; a change it is not called for is not counted. The outputs combine the counts,
 * the latched event and the live terms, and the qualifier term can invert either of them.
 */
#include "sim/logic_trigger_logic.h"

#include <iterator>
#include <limits>

namespace sim {
namespace logic_trigger_logic {

constexpr int32_t kBitsPerByte = 8;

// Registers and their bits.
constexpr int32_t kRunRegister = 0, kQualClockRegister = 2, kModeRegister = 9,
                  kOutputRegister = 10, kSecondControl = 12, kDelayControl = 17,
                  kCompareRegister = 49;
constexpr uint8_t kRun = 0x1, kQualClock = 0x1, kDirect = 0x2, kCompareOff = 0x10,
                  kCounting = 0x80, kCompareLevel = 0x1;
constexpr int32_t kFirstPair = 33, kLastPair = 47;
constexpr int32_t kFirstTerm = 33, kSecondTerm = 35, kSecondClock = 37, kDelayClock = 39,
                  kEventClock = 41, kEdgeClock = 43, kQualifierTerm = 47;
constexpr uint8_t kTestDrive = 0x80, kClockLine = 0x40;
constexpr uint8_t kOutputTrue = 0x4, kQualifierTrue = 0x1;

// Slot m's field: in the pair's first (0) or second (1) register, its lowest bit, and the test bit
// that stands for its input in test drive.
struct sSlotField {
  int32_t second;
  int32_t shift;
  uint8_t testBit;
};
constexpr sSlotField kSlotFields[cLogicTriggerLogic::kSlots] = {
    {0, 0, 0x4}, {0, 4, 0x8}, {1, 4, 0x8}, {1, 0, 0x4}};
constexpr uint32_t kFieldMask = 3, kAsItIs = 0, kInverted = 1;

// The first output's sources (register 10).
constexpr uint8_t kOutputMask = 0xF;
constexpr uint8_t kEdgeOutput = 0, kQualifierOutput = 4, kEventOutput = 8, kDelayOutput = 14;

// The counters: code register and first count byte.
struct sCounter {
  int32_t code, bytes;
};
constexpr sCounter kEvent{4, 6}, kDelay{16, 18}, kSecond{11, 13}, kQualA{23, 25}, kQualB{28, 30};
constexpr uint8_t kCodeMask = 0x7F, kSingleBound = 0x80;
constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kCountedBase = 6;

// Gives the count at which a counter is done. The mask drops bit 0x80, which Qualified reads from
// counter A's code for itself. Codes 98 and 102 add a 24-bit count, low byte first: bytes 1, 2, 0
// give 6 + 513 = 519.
uint32_t Target(const cLogicTriggerLogic::Registers& r, sCounter c) {
  switch (r[static_cast<size_t>(c.code)] & kCodeMask) {
    case 4: return 1;
    case 5:
    case 9: return 2;
    case 33: return 3;
    case 65: return 4;
    case 97:
    case 101: return 5;
    case 114:
    case 118: return 6;
    case 98:
    case 102: {
      uint32_t n = 0;
      for (int32_t b = 2; b >= 0; --b) n = n << kBitsPerByte | r[static_cast<size_t>(c.bytes + b)];
      return kCountedBase + n;
    }
    // A code not listed never completes. Reached tests for this value because a count that has
    // stopped at the top would otherwise equal it.
    default: return kNever;
  }
}

bool Reached(uint32_t count, uint32_t target) { return target != kNever && count >= target; }

bool Bit(const cLogicTriggerLogic::Registers& r, int32_t index, uint8_t bit) {
  return (r[static_cast<size_t>(index)] & bit) != 0;
}

bool ClockLine(const cLogicTriggerLogic::Registers& r, int32_t pair) {
  return Bit(r, pair, kClockLine);
}

// Turning a counter off clears it, so it starts from 0 when it is turned on again. A full count
// stays at the top value instead of wrapping to 0.
void Count(bool fell, bool enabled, uint32_t* count) {
  if (!enabled) {
    *count = 0;
  } else if (fell && *count != kNever) {
    ++*count;
  }
}

}  // namespace logic_trigger_logic

bool cLogicTriggerLogic::IsStatus(int32_t index) {
  using namespace logic_trigger_logic;
  return (index >= kFirstOutput && index <= kQualifierStatus) || index == kTestCounter;
}

bool cLogicTriggerLogic::IsPairFirst(int32_t index) {
  using namespace logic_trigger_logic;
  return index >= kFirstPair && index <= kLastPair && (index - kFirstPair) % 2 == 0;
}

bool cLogicTriggerLogic::Term(const Registers& r, int32_t first) const {
  using namespace logic_trigger_logic;
  const bool drive = Bit(r, first + 1, kTestDrive);
  bool any = false, term = true;
  for (int32_t m = 0; m < kSlots; ++m) {
    const sSlotField& f = kSlotFields[m];
    const uint8_t reg = r[static_cast<size_t>(first + f.second)];
    const uint32_t field = (reg >> f.shift) & kFieldMask;
    // Field values 2 and 3 leave the slot out of the term.
    if (field != kAsItIs && field != kInverted) continue;
    // Outside test drive, an input reads low when no comparators are set, so an inverted slot is
    // then true.
    const bool high =
        drive ? (reg & f.testBit) != 0 : comparators_ && comparators_(kSlotInput[m]);
    term = term && (field == kAsItIs ? high : !high);
    any = true;
  }
  // With all slots left out, term still has its starting value of true; any makes such a term read
  // false.
  return any && term;
}

bool cLogicTriggerLogic::Readout(const Registers& r, int32_t first) const {
  using namespace logic_trigger_logic;
  if (!IsPairFirst(first)) return false;
  const bool term = Term(r, first);
  if (!Bit(r, first + 1, kTestDrive)) return term;
  return !Bit(r, kModeRegister, kCompareOff) && term == Bit(r, kCompareRegister, kCompareLevel);
}

void cLogicTriggerLogic::Written(const Registers& r, int32_t index) {
  using namespace logic_trigger_logic;
  if (index == kRunRegister && r[kRunRegister] == 0) testPulses_ = 0;  // stopped
  Changed(r);
}

void cLogicTriggerLogic::Changed(const Registers& r) {
  using namespace logic_trigger_logic;
  const bool run = Bit(r, kRunRegister, kRun);
  const bool clock37 = ClockLine(r, kSecondClock), clock39 = ClockLine(r, kDelayClock),
             clock41 = ClockLine(r, kEventClock), qualClock = Bit(r, kQualClockRegister, kQualClock);
  // The event looks for the second term's entry only while the chip runs.
  const bool secondTerm = run && Term(r, kSecondTerm);
  // The first call has no earlier levels to compare with, so it only records them and counts no
  // edge.
  if (!seen_) {
    seen_ = true;
  } else {
    if (!run) eventSet_ = false;
    Count(clock41_ && !clock41, run, &event_);
    Count(clock39_ && !clock39, Bit(r, kDelayControl, kCounting), &delay_);
    Count(clock37_ && !clock37, Bit(r, kSecondControl, kCounting), &second_);
    // Counters A and B take the same tick; they differ only in the target Qualified holds each
    // against.
    const bool tick = run && qualClock_ && !qualClock && Term(r, kFirstTerm);
    Count(tick, run, &qualA_);
    Count(tick, run, &qualB_);
    // event_ is counted above, so a clock fall seen in this same call can complete the count. Once
    // set, the event stays until the chip stops.
    if (run && secondTerm && !secondTerm_ && Reached(event_, Target(r, kEvent))) eventSet_ = true;
  }
  run_ = run;
  clock37_ = clock37;
  clock39_ = clock39;
  clock41_ = clock41;
  qualClock_ = qualClock;
  secondTerm_ = secondTerm;
}

bool cLogicTriggerLogic::Qualifier(const Registers& r) const {
  using namespace logic_trigger_logic;
  return Bit(r, kCompareRegister, kCompareLevel) && Term(r, kQualifierTerm);
}

bool cLogicTriggerLogic::Qualified(const Registers& r) const {
  using namespace logic_trigger_logic;
  const uint8_t a = r[static_cast<size_t>(kQualA.code)];
  const bool lessThan = !Reached(qualA_, Target(r, kQualA));
  const bool greaterThan = Reached(qualB_, Target(r, kQualB));
  if (a == 0) return greaterThan;  // counter A off
  if ((a & kSingleBound) != 0) return lessThan;
  // A gives the upper bound and B the lower: codes 65 and 5 stand for targets 4 and 2, so counts
  // of 2 and 3 qualify.
  return lessThan && greaterThan;
}

bool cLogicTriggerLogic::FirstOutput(const Registers& r) const {
  using namespace logic_trigger_logic;
  bool stage = false, needsRun = false;
  switch (r[kOutputRegister] & kOutputMask) {
    case kEdgeOutput: stage = !ClockLine(r, kEdgeClock); break;
    case kQualifierOutput:
      stage = Qualified(r);
      needsRun = true;
      break;
    case kEventOutput:
      stage = Bit(r, kModeRegister, kDirect) ? Term(r, kFirstTerm) : eventSet_;
      needsRun = true;
      break;
    case kDelayOutput: stage = Reached(delay_, Target(r, kDelay)); break;
    default: break;
  }
  // run_ is the run bit as the last Changed saw it. While it is clear, the sources that need it
  // give a low output whatever the qualifier says; the others can still be inverted.
  return (!needsRun || run_) && stage != Qualifier(r);
}

bool cLogicTriggerLogic::SecondOutput(const Registers& r) const {
  using namespace logic_trigger_logic;
  const uint32_t target = Target(r, kSecond);
  // True one count ahead of the target: with a target of 3 it holds from a count of 2.
  const bool early = Bit(r, kSecondControl, kCounting) && target != kNever && second_ + 1 >= target;
  return early != Qualifier(r);
}

uint8_t cLogicTriggerLogic::TestCounter(const Registers& r) const {
  using namespace logic_trigger_logic;
  struct sTestCounter {
    int32_t control, low;
  };
  // The order sets the status bits: the first counter reports at 0x8, the last at 0x80.
  constexpr sTestCounter kCounters[] = {{5, 7}, {29, 31}, {24, 26}, {12, 14}, {17, 19}};
  constexpr uint8_t kWide = 0x4, kFirstFullBit = 0x8;
  uint8_t status = 0;
  for (size_t k = 0; k < std::size(kCounters); ++k) {
    const sTestCounter& c = kCounters[k];
    const bool wide = (r[static_cast<size_t>(c.control)] & kWide) != 0;
    uint32_t start = r[static_cast<size_t>(c.low)];
    if (wide) start |= uint32_t{r[static_cast<size_t>(c.low + 1)]} << kBitsPerByte;
    const uint32_t modulus = wide ? 0x10000u : 0x100u;
    // Each counter runs down from its start value and wraps; the added modulus keeps the
    // subtraction from going below 0. A one-byte start of 5 is at zero after 5 pulses and again
    // after 261.
    if ((start + modulus - testPulses_ % modulus) % modulus == 0)
      status = static_cast<uint8_t>(status | (kFirstFullBit << k));
  }
  return status;
}

uint8_t cLogicTriggerLogic::Status(const Registers& r, int32_t index) const {
  using namespace logic_trigger_logic;
  switch (index) {
    case kFirstOutput: return FirstOutput(r) ? kOutputTrue : 0;
    case kSecondOutput: return SecondOutput(r) ? kOutputTrue : 0;
    case kQualifierStatus: return Qualifier(r) ? kQualifierTrue : 0;
    case kTestCounter: return TestCounter(r);
    default: return 0;
  }
}

}  // namespace sim
