/*
 * Decodes from the four bank words what the trigger latch watches, and tracks the latch from one
 * look to the next. DecodeLatchPattern yields a pattern, a state test or kNone; DecodeLatchRoute
 * finds the single comparator that the kNone case watches. The latch keeps no bank words: its
 * caller passes the comparator, pattern or clock as it stands at time t to the matching Clear or
 * See method. These methods share latched_ and lastLook_ and detect a change against what the
 * previous look stored, so looks must come in time order.
 */
#include "sim/velmar_trigger_latch.h"

#include "sim/velmar_input_model.h"

namespace sim {
namespace velmar_trigger_latch {

constexpr int32_t kBankOfInput[4] = {1, 1, 0, 0};
constexpr int32_t kSecondInputShift = 8;
constexpr uint32_t kPath0 = 0x4, kPath0Inverted = 0x8, kPath1 = 0x1, kPath1Inverted = 0x2;
constexpr int32_t kAuxBank = 2;
constexpr uint32_t kAuxSelect = 0x800, kAuxFalling = 0x10;

// Pattern words of bank 3 and the pattern inputs of bank 2.
constexpr uint32_t kWordEntered = 0xA090, kWordExited = 0xA050, kWordLonger = 0x8041,
                   kWordLongerTimed = 0x2081, kWordShorter = 0x9041, kWordCountedTimed = 0xE081;
constexpr uint32_t kPatternInputs = 0xF;
// The state words and the clock's bits.
constexpr uint32_t kWordStateOn = 0xA101, kWordStateOff = 0xA102, kWordEveryClock = 0xA110,
                   kWordNoClock = 0xA100;
constexpr uint32_t kClockRising = 0x40, kClockFalling = 0x80;
constexpr int32_t kNoClock = -1;
constexpr uint32_t kPatternInputBit[4] = {0x4, 0x8, 0x1, 0x2};
// The logic trigger's counted pattern qualifier.
constexpr int32_t kRegModeFlag = 49, kRegLogicType = 22, kShorterType = 4;
constexpr int32_t kRegCounterA = 23, kRegCounterACount = 25, kRegCounterB = 28,
                  kRegCounterBCount = 30;
constexpr uint32_t kCodeMask = 0x7F, kByteMask = 0xFF;
constexpr uint32_t kCounterCodes[7] = {4, 4, 9, 33, 65, 101, 118};
constexpr uint32_t kBeyondCode = 102;
constexpr int32_t kBeyondBase = 6;
constexpr double kCountSeconds = 1e-8, kCountLead = 5e-9;

// A code's index in the table is its count: code 9 sits at index 2, so the bound is 3 x 10 ns - 5
// ns = 25 ns. A code that is not in the table leaves n at 0, which gives 5 ns.
double CountedBound(const LogicTriggerRegisters& logic, int32_t codeReg, int32_t countReg) {
  const uint32_t code = logic[static_cast<size_t>(codeReg)] & kCodeMask;
  int64_t n = 0;
  if (code == kBeyondCode) {
    n = kBeyondBase;
    // The lowest register holds the low byte: bytes 0x10, 0x01, 0 add 272 to the base of 6, and n
    // = 278 gives 2785 ns.
    for (int32_t b = 0; b < 3; ++b)
      n += static_cast<int64_t>(logic[static_cast<size_t>(countReg + b)] & kByteMask) << (8 * b);
  } else {
    for (int32_t i = 0; i < 7; ++i)
      if (kCounterCodes[i] == code) {
        n = i;
        break;
      }
  }
  return static_cast<double>(n + 1) * kCountSeconds - kCountLead;
}

// Shifts an input's select bits down to the low byte, so input 1's 0x400 in bank 1 reads as 0x4.
// For inputs 0 and 2 the neighbour's bits stay above bit 7, so callers must mask the result.
uint32_t InputBits(const std::array<uint32_t, 4>& banks, int32_t input) {
  return banks[static_cast<size_t>(kBankOfInput[input])] >> (input % 2 * kSecondInputShift);
}

sLatchPattern DecodeState(const std::array<uint32_t, 4>& banks, uint32_t word) {
  sLatchPattern p;
  bool clocked = false;
  // The first input with a clock bit wins; if it has both bits, the rising edge is taken.
  for (int32_t input = 0; input < 4 && !clocked; ++input) {
    const uint32_t bits = InputBits(banks, input);
    if ((bits & (kClockRising | kClockFalling)) == 0) continue;
    clocked = true;
    p.clock.input = input;
    p.clock.inverted = (bits & kClockRising) == 0;
  }
  p.qualifier = ePatternQualifier::kState;
  if (!clocked || word == kWordNoClock) {
    p.clock.input = kNoClock;  // no edge sets the latch
    return p;
  }
  p.stateOff = word == kWordStateOff;
  // With no members, SeeState still needs holds to be true for a clock edge to set the latch, as
  // stateOff is false here.
  if (word == kWordEveryClock) return p;
  for (int32_t input = 0; input < 4; ++input) {
    // The clock input is never a member of the pattern it samples, even when its pattern bit is
    // set.
    if (input == p.clock.input || (banks[kAuxBank] & kPatternInputBit[input]) == 0) continue;
    const uint32_t bits = InputBits(banks, input);
    sPatternMember m;
    m.input = input;
    if ((bits & (kPath0 | kPath0Inverted)) != 0) {
      m.inverted = (bits & kPath0) == 0;
    } else if ((bits & (kPath1 | kPath1Inverted)) != 0) {
      m.path = 1;
      m.inverted = (bits & kPath1) == 0;
    } else {
      continue;
    }
    p.members.push_back(m);
  }
  return p;
}

}  // namespace velmar_trigger_latch

namespace vtl = velmar_trigger_latch;

// Inputs are tried in index order, so bank 1 goes before bank 0, and path 0 before path 1. Bank 1
// at 0x800 gives input 1, path 0, inverted. The aux input is considered only when no input is
// selected.
sLatchRoute DecodeLatchRoute(const std::array<uint32_t, 4>& banks) {
  sLatchRoute r;
  for (int32_t input = 0; input < 4; ++input) {
    const uint32_t bits = banks[static_cast<size_t>(vtl::kBankOfInput[input])] >>
                          (input % 2 * vtl::kSecondInputShift);
    if ((bits & (vtl::kPath0 | vtl::kPath0Inverted | vtl::kPath1 | vtl::kPath1Inverted)) == 0)
      continue;
    r.routed = true;
    r.input = input;
    r.path = (bits & (vtl::kPath0 | vtl::kPath0Inverted)) != 0 ? 0 : 1;
    // With both select bits of a path set, the as-is one wins.
    r.inverted = (bits & (r.path == 0 ? vtl::kPath0Inverted : vtl::kPath1Inverted)) != 0 &&
                 (bits & (r.path == 0 ? vtl::kPath0 : vtl::kPath1)) == 0;
    return r;
  }
  const uint32_t aux = banks[vtl::kAuxBank];
  if ((aux & vtl::kAuxSelect) != 0) {
    r.routed = r.aux = true;
    r.inverted = (aux & vtl::kAuxFalling) != 0;
  }
  return r;
}

sLatchPattern DecodeLatchPattern(const std::array<uint32_t, 4>& banks,
                                 const LogicTriggerRegisters& logic) {
  sLatchPattern p;
  const uint32_t word = banks[3];
  const bool patternInputs = (banks[vtl::kAuxBank] & vtl::kPatternInputs) != 0;
  // This must be tested before the plain words: 0xA050 with pattern inputs would otherwise decode
  // as kExited and lose its time bound.
  const bool counted = logic[vtl::kRegModeFlag] == 1 &&
                       ((word == vtl::kWordExited && patternInputs) ||
                        word == vtl::kWordCountedTimed);
  if (counted) {
    const bool shorter = logic[vtl::kRegLogicType] == vtl::kShorterType;
    p.qualifier = shorter ? ePatternQualifier::kShorterThan : ePatternQualifier::kLongerThan;
    p.boundSeconds = shorter ? vtl::CountedBound(logic, vtl::kRegCounterA, vtl::kRegCounterACount)
                             : vtl::CountedBound(logic, vtl::kRegCounterB, vtl::kRegCounterBCount);
  } else if (word == vtl::kWordStateOn || word == vtl::kWordStateOff ||
             word == vtl::kWordEveryClock || word == vtl::kWordNoClock) {
    return vtl::DecodeState(banks, word);
  } else if (word == vtl::kWordEntered) {
    p.qualifier = ePatternQualifier::kEntered;
  } else if (word == vtl::kWordExited && patternInputs) {
    p.qualifier = ePatternQualifier::kExited;
  } else if (word == vtl::kWordLonger || word == vtl::kWordLongerTimed) {
    p.qualifier = ePatternQualifier::kLongerThan;
  } else if (word == vtl::kWordShorter) {
    p.qualifier = ePatternQualifier::kShorterThan;
  } else {
    return p;
  }
  for (int32_t input = 0; input < 4; ++input) {
    const uint32_t bits = banks[static_cast<size_t>(vtl::kBankOfInput[input])] >>
                          (input % 2 * vtl::kSecondInputShift);
    sPatternMember m;
    m.input = input;
    if ((bits & (vtl::kPath0 | vtl::kPath0Inverted)) != 0) {
      m.inverted = (bits & vtl::kPath0) == 0;
    } else if ((bits & (vtl::kPath1 | vtl::kPath1Inverted)) != 0) {
      m.path = 1;
      m.inverted = (bits & vtl::kPath1) == 0;
    } else {
      continue;
    }
    // A counted pattern takes its polarity from bank 2; the select bits still decide whether the
    // input takes part and on which path.
    if (counted) m.inverted = (banks[vtl::kAuxBank] & vtl::kPatternInputBit[input]) == 0;
    p.members.push_back(m);
  }
  // A pattern without inputs falls back to the edge route. DecodeState differs: its result stays
  // kState with no members.
  if (p.members.empty()) p.qualifier = ePatternQualifier::kNone;
  return p;
}

void cVelmarTriggerLatch::ClearPattern(bool holds, long double t) {
  latched_ = false;
  // A hold already running keeps its start time across a clear, so a later exit is measured
  // against the whole hold and not just the part since the clear.
  if (holds != patternHeld_) heldSince_ = t;
  patternHeld_ = holds;
  lastLook_ = t;
}

// Only a change since the last look can set the latch. A pattern seen on at 0 ns and off at 30 ns
// has held 30 ns, which passes a longer-than bound of 25 ns. With a bound of 0, any positive hold
// is longer and none is shorter.
bool cVelmarTriggerLatch::SeePattern(const sLatchPattern& p, bool holds, long double t) {
  if (holds != patternHeld_) {
    const long double held = t - heldSince_;
    switch (p.qualifier) {
      case ePatternQualifier::kEntered: latched_ = latched_ || holds; break;
      case ePatternQualifier::kExited: latched_ = latched_ || !holds; break;
      case ePatternQualifier::kLongerThan:
        latched_ = latched_ || (!holds && held > p.boundSeconds);
        break;
      case ePatternQualifier::kShorterThan:
        latched_ = latched_ || (!holds && held < p.boundSeconds);
        break;
      case ePatternQualifier::kNone: break;
    }
    heldSince_ = t;
    patternHeld_ = holds;
  }
  lastLook_ = t;
  return latched_;
}

// Stores the clock's present level, so a clock that is already on does not count as an edge at the
// next look.
void cVelmarTriggerLatch::ClearState(bool clockOn, long double t) {
  latched_ = false;
  clockOn_ = clockOn;
  lastLook_ = t;
}

bool cVelmarTriggerLatch::SeeState(const sLatchPattern& p, bool holds, bool clockOn,
                                   long double t) {
  // The clock arrives after its select, so off to on is the chosen edge for either polarity. The
  // input test keeps kNoClock from ever setting the latch.
  if (p.clock.input >= 0 && clockOn && !clockOn_ && holds != p.stateOff) latched_ = true;
  clockOn_ = clockOn;
  lastLook_ = t;
  return latched_;
}

// Updates the comparator's output without latching, so one that is already on must switch off and
// on again, or report a crossing, to set the latch.
void cVelmarTriggerLatch::Clear(const sLatchComparator& c, long double t) {
  latched_ = false;
  output_ = VelmarComparatorOutput(c.volts, c.centre, c.width, c.falling, output_);
  lastLook_ = t;
}

bool cVelmarTriggerLatch::See(const sLatchComparator& c, long double t) {
  // Catches a signal that crossed the level and went back between two looks, which the volts at t
  // alone would not show.
  if (c.crossing && *c.crossing <= t) latched_ = true;
  const bool output = VelmarComparatorOutput(c.volts, c.centre, c.width, c.falling, output_);
  if (output && !output_) latched_ = true;
  output_ = output;
  lastLook_ = t;
  return latched_;
}

}  // namespace sim
