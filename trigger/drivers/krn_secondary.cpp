/*
 * Keeps an image of the secondary trigger chip's write registers in regs_ and turns trigger
 * settings into bit fields of it. Most setters change only the image, and the chip sees the result
 * when WriteAllRegisters sends it through the port. Counter loads, event counters, calibration
 * routing and restart write at once, because they depend on a sequence of chip states. Sources
 * reach their register bits through inputMap_, and the logic methods choose the unit that later
 * SetCurrentUnitSource calls act on.
 */
#include "trigger/drivers/krn_secondary.h"

#include <cmath>
#include <cstdio>

#include "platform/os/file.h"

cKrnSecondaryTrigger* g_pKrnSecondary = nullptr;

namespace krn_secondary {

using namespace krn;

// Default image: the bypass bit of all three delay fields of registers 14-27, the qualifiers'
// control and counter words, the calibration routing and the event counter control.
constexpr uint32_t kDefaultControl = 0x60016;
// Bits 20, 10 and 0, the lowest bit of each of the three 10-bit fields in a register.
constexpr uint32_t kDefaultDelayFields = 0x100401;
// Bits 16, 15, 12 and 8: output select 1, counter mode bit 15, and both clock muxes at 2, which
// the dump shows as "ext".
constexpr uint32_t kDefaultQualControl = 0x19100;
// Bit 27 bypasses the path delay; bits 8-9 are the ones SetDelayElement preserves.
constexpr uint32_t kDefaultQualCounters = 0x8000300;
// The routing nibble in bits 16-19 is 0xA, the code for mode 5; bits 24 and 25 are set as well.
constexpr uint32_t kDefaultCalRouting = 0x30A0000;
constexpr uint32_t kDefaultEventControl = 0x100;
constexpr int32_t kRegDelayFieldsLast = 27;

// Times are counted in half nanoseconds above 5 ns (the chip's own clock) or 20 ns.
constexpr double kMinimumTime = 5e-9;
constexpr double kCountStep = 5e-10;
// The offsets are the minimum times in half nanoseconds: 5 ns is 10 counts and 20 ns is 40.
constexpr double kKrnClockOffset = 10, kVexClockOffset = 40, kCounterFrom = 10;
// Holdoff: 10 ns steps above 40 ns.
constexpr double kHoldoffBase = 4e-8, kHoldoffStepsPerSecond = 1e8;

// Delay element codes by coarse 0-11 and fine 0-8.
constexpr uint32_t kCoarseCodes[] = {0, 128, 64, 192, 2, 34, 18, 50, 1, 9, 5, 13};
// The last step has the same code as step 0. No code exceeds 24, so each fits the five bits
// reserved for it.
constexpr uint32_t kFineCodes[] = {0, 16, 8, 24, 1, 5, 3, 7, 0};
constexpr int32_t kCoarseCount = sizeof kCoarseCodes / sizeof kCoarseCodes[0];
constexpr int32_t kFineCount = sizeof kFineCodes / sizeof kFineCodes[0];
// Path delay elements 0 (clock, register 35) and 1 (data, register 31): bits 8-9 stay.
constexpr uint32_t kPathKeep = 0x300u;
// Coarse takes bits 10-17, fine 18-22, ultrafine 23-26 and bypass 27, so the fields adjoin without
// overlapping.
constexpr int32_t kPathCoarseShift = 10, kPathFineShift = 18, kPathUltraShift = 23,
                  kPathBypassBit = 27;
constexpr int32_t kElementFirstInput = 2;

// Calibration routing codes by calibrator output mode 5-8, the rest 8.
constexpr uint32_t kRoutingByMode[] = {0xA, 0x3, 0x7, 0xF};
constexpr int32_t kRoutingFirstMode = 5, kRoutingExternalMode = 8;
constexpr uint32_t kRoutingOther = 0x8;
constexpr int32_t kRoutingShift = 16, kRoutingWidth = 4;

// Event counters: control 1 while the start words are written, 2 while counting.
constexpr uint32_t kEventLoad = 1, kEventCount = 2;
constexpr int32_t kEventControlShift = 8;
constexpr int32_t kEventCountingBit = 9;

// Chip input 37 sits on bit 6 of the high word (bit 5 is never used).
constexpr int32_t kHighInputFirst = 32, kLineInput = 37, kLineBit = 6;
constexpr int32_t kInputs = 38;

constexpr const char* kConstructorDump = "e:\\temp\\KrnTrigConstructor.txt";
constexpr const char* kMuxNames[4] = {"pat", "int", "ext", " 0 "};
constexpr int32_t kDumpRegistersPerLine = 5;
constexpr int32_t kStatusFirst = 124;

// The values the previous dump showed (one table for the whole program).
uint32_t g_previousDump[kKrnRegisterCount] = {};

bool ValidSource(int32_t source) { return source >= 0 && source < kSources; }
bool ValidWriteRegister(int32_t reg) { return reg >= 0 && reg < kKrnWriteRegisterCount; }

// The register of a pattern pair's word (0 outside the tables).
int32_t PairRegister(int32_t unit, int32_t pair, bool high) {
  // The result is -1 outside the tables, because 0 is itself a register number.
  if (unit < 0 || unit >= kUnits || pair < 0 || pair >= kPairs) return -1;
  // The test pair exists once for the chip, so the unit makes no difference to the result.
  if (pair == kTestPair) return high ? kRegTestHigh : kRegTestLow;
  // Within a pair the high word has the lower register number.
  return kRegUnitFirst + kUnitRegisters * unit + 2 * pair + (high ? 0 : 1);
}

}  // namespace krn_secondary


cKrnSecondaryTrigger::cKrnSecondaryTrigger(cKrnRegPort* port, const sKrnCalRecord& cal,
                                           const int32_t* sourceSense, const int32_t* inputMap)
    : port_(port), cal_(cal) {
  regs_[krn::kRegControl] = krn_secondary::kDefaultControl;
  for (int32_t r = krn::kRegFieldFirst; r <= krn_secondary::kRegDelayFieldsLast; ++r) regs_[r] = krn_secondary::kDefaultDelayFields;
  regs_[krn::kRegQual1] = regs_[krn::kRegQual2] = krn_secondary::kDefaultQualControl;
  regs_[krn::kRegQual1 + 3] = regs_[krn::kRegQual2 + 3] = krn_secondary::kDefaultQualCounters;
  regs_[krn::kRegCalRouting] = krn_secondary::kDefaultCalRouting;
  regs_[krn::kRegEventControl] = krn_secondary::kDefaultEventControl;
  // The maps have to be filled before ClearAllUnits and SetDelayElement run, since both find their
  // bits through inputMap_. Without tables, each source has sense 1 and uses the input of its own
  // number.
  for (int32_t s = 0; s < krn::kSources; ++s) {
    sense_[s] = sourceSense ? sourceSense[s] : 1;
    inputMap_[s] = inputMap ? inputMap[s] : s;
  }
  ClearAllUnits();
  std::string text;
  // The dump shows the port's cache, so at this point it holds what was there before this object
  // wrote anything.
  DumpRegs(text);
  text += "Number of krn regs: " + std::to_string(kKrnRegisterCount) + "\n";
  // A dump that cannot be written (no such drive) is skipped.
  plat::crt::File file;
  if (file.Open(krn_secondary::kConstructorDump, "w")) {
    file.Puts(text.c_str());
    file.Puts("\n");
    file.Close();
  }
  // The four words are bypass, coarse, fine and ultrafine, in the order SetDelayElement takes
  // them.
  static const uint32_t kBypassed[4] = {1, 0, 0, 0};
  const uint32_t* analog = cal_.analogDelay ? cal_.analogDelay : kBypassed;
  const uint32_t* digital = cal_.digitalDelay ? cal_.digitalDelay : kBypassed;
  // Element e belongs to source e - 2, so elements 2-5 are sources 0-3 and take the analog delay.
  // Elements 0 and 1 are skipped and keep the bypass bit from the default image.
  for (int32_t e = krn_secondary::kElementFirstInput; e < krn::kElements; ++e) {
    const uint32_t* w = e < krn_secondary::kElementFirstInput + 4 ? analog : digital;
    SetDelayElement(e, static_cast<int32_t>(w[0]), w[1], w[2], w[3]);
  }
  WriteAllRegisters();
}

// ---- image and port

uint32_t cKrnSecondaryTrigger::GetShadowRegister(int32_t reg) const {
  return krn_secondary::ValidWriteRegister(reg) ? regs_[reg] : 0;
}

void cKrnSecondaryTrigger::SetShadowRegister(int32_t reg, uint32_t value) {
  if (krn_secondary::ValidWriteRegister(reg)) regs_[reg] = value;
}

void cKrnSecondaryTrigger::Write(int32_t reg, uint32_t value) {
  if (port_) port_->Write(reg, value);
}

void cKrnSecondaryTrigger::WriteAllRegisters() {
  // This 1 goes straight to the port and leaves regs_ unchanged; the image follows it.
  Write(krn::kRegInit, 1);
  if (port_) port_->WriteAll(regs_);
}

// Pulses the init register without resending the image, and neither value is stored in regs_.
void cKrnSecondaryTrigger::ReStart() {
  Write(krn::kRegInit, 1);
  Write(krn::kRegInit, 0);
}

// Changes the image only. The register number is not checked, so it has to be a valid index into
// regs_.
void cKrnSecondaryTrigger::SetField(int32_t reg, int32_t shift, int32_t width, uint32_t value) {
  regs_[reg] = krn::WithField(regs_[reg], shift, width, value);
}

uint32_t cKrnSecondaryTrigger::GetPatternWord(int32_t unit, int32_t pair, int32_t high) const {
  const int32_t reg = krn_secondary::PairRegister(unit, pair, high != 0);
  return reg < 0 ? 0 : regs_[reg];
}

void cKrnSecondaryTrigger::SetPatternWord(int32_t unit, int32_t pair, int32_t high,
                                          uint32_t value) {
  const int32_t reg = krn_secondary::PairRegister(unit, pair, high != 0);
  if (reg >= 0) regs_[reg] = value;
}

int32_t cKrnSecondaryTrigger::GetSourceInput(int32_t source) const {
  return krn_secondary::ValidSource(source) ? inputMap_[source] : 0;
}

int32_t cKrnSecondaryTrigger::GetSourceSense(int32_t source) const {
  return krn_secondary::ValidSource(source) ? sense_[source] : 0;
}

// ---- pattern units

void cKrnSecondaryTrigger::UnitsOf(int32_t code, int32_t (&units)[2]) {
  // A second entry of -1 means a single unit; callers loop over both entries and skip or reject
  // the negative one.
  units[1] = -1;
  if (code >= 0 && code < krn::kUnits) {
    units[0] = code;
  } else if (code == krn::kUnitsTwoAndZero) {
    units[0] = 2;
    units[1] = 0;
  } else if (code == krn::kUnitsThreeAndOne) {
    units[0] = 3;
    units[1] = 1;
  } else {
    // An unknown code falls back to unit 0.
    units[0] = 0;
  }
}

// Inputs 0-31 are bits of the low word and the rest are bits of the high word, counted from 32.
// Input 34 gives high bit 2, while input 37 gives bit 6 instead of 5. On false the outputs are
// left untouched.
bool cKrnSecondaryTrigger::SourceBit(int32_t source, bool* high, int32_t* bit) const {
  if (!krn_secondary::ValidSource(source)) return false;
  const int32_t input = inputMap_[source];
  if (input < 0 || input >= krn_secondary::kInputs) return false;
  *high = input >= krn_secondary::kHighInputFirst;
  *bit = input == krn_secondary::kLineInput ? krn_secondary::kLineBit : *high ? input - krn_secondary::kHighInputFirst : input;
  return true;
}

// With a combined unit code the same bit is set in both units. A source without a valid chip input
// changes nothing.
void cKrnSecondaryTrigger::SetSourceBit(int32_t unitCode, int32_t pair, int32_t source,
                                        int32_t bit) {
  bool high = false;
  int32_t n = 0;
  if (!SourceBit(source, &high, &n)) return;
  int32_t units[2];
  UnitsOf(unitCode, units);
  for (int32_t u : units) {
    if (u < 0) continue;
    const int32_t reg = krn_secondary::PairRegister(u, pair, high);
    SetField(reg, n, 1, bit ? 1u : 0u);
  }
}

void cKrnSecondaryTrigger::ClearPair(int32_t unitCode, int32_t pair) {
  int32_t units[2];
  UnitsOf(unitCode, units);
  for (int32_t u : units) {
    // A unit or pair outside the chip's tables changes nothing.
    for (bool high : {true, false}) {
      // Both words are zeroed whole, so bits of inputs that no source maps to are cleared too.
      const int32_t reg = krn_secondary::PairRegister(u, pair, high);
      if (reg >= 0) regs_[reg] = 0;
    }
  }
}

void cKrnSecondaryTrigger::ClearUnitEnables(int32_t unit) { ClearPair(unit, 0); }
void cKrnSecondaryTrigger::ClearUnitPolarity(int32_t unit) { ClearPair(unit, 1); }

void cKrnSecondaryTrigger::SetUnitEnable(int32_t unit, int32_t source, int32_t bit) {
  SetSourceBit(unit, 0, source, bit);
}

void cKrnSecondaryTrigger::SetUnitPolarity(int32_t unit, int32_t source, int32_t bit) {
  SetSourceBit(unit, 1, source, bit);
}

// Clears only the enable bits of mapped inputs; polarities stay as they were.
void cKrnSecondaryTrigger::ClearAllUnits() {
  for (int32_t u = 0; u < krn::kUnits; ++u)
    for (int32_t s = 0; s < krn::kSources; ++s) SetUnitEnable(u, s, 0);
}

// Makes the source the only one in the unit. Value 2 leaves it disabled, 0 and 3 enable it with
// polarity 1, and other values enable it with polarity 0. The unit also becomes the current one.
void cKrnSecondaryTrigger::SetUnitSource(int32_t unit, int32_t source, int32_t value) {
  currentUnit_ = unit;
  ClearUnitEnables(unit);
  ClearUnitPolarity(unit);
  if (value != 2) SetUnitEnable(unit, source, 1);
  SetUnitPolarity(unit, source, value == 0 || value == 3 ? 1 : 0);
}

// Leaves the other sources alone, so repeated calls build up a pattern. Sources 0-3 get polarity 1
// whatever the value: with value 1, source 2 ends with polarity 1 but source 6 with 0.
void cKrnSecondaryTrigger::SetCurrentUnitSource(int32_t source, int32_t value) {
  SetUnitEnable(currentUnit_, source, value != 2 ? 1 : 0);
  const bool analog = source >= 0 && source < 4;
  SetUnitPolarity(currentUnit_, source, value == 0 || value == 3 || analog ? 1 : 0);
}

// Values 0-2 are levels within the current unit's pattern. Values 3-5 move the source to unit 2,
// where it becomes the only enabled one, and take it out of unit 0.
void cKrnSecondaryTrigger::SetSourcePatternValue(int32_t source, int32_t value) {
  if (value < 0 || value > 5) return;
  if (value <= 2) {
    SetCurrentUnitSource(source, value);
    return;
  }
  // SetCurrentUnitSource works on currentUnit_, so it is switched to unit 2 for that call and
  // restored at the end.
  const int32_t remembered = currentUnit_;
  for (int32_t s = 0; s < krn::kSources; ++s) SetUnitEnable(2, s, 0);
  // Pair 1 holds the polarities; both words are cleared so that none remain from an earlier
  // source.
  regs_[krn_secondary::PairRegister(2, 1, true)] = 0;
  regs_[krn_secondary::PairRegister(2, 1, false)] = 0;
  currentUnit_ = 2;
  SetCurrentUnitSource(source, value);
  currentUnit_ = 0;
  // Unit 0 is left as value 2 would leave it: source disabled, polarity 1 for sources 0-3.
  SetUnitEnable(0, source, 0);
  SetUnitPolarity(0, source, source >= 0 && source < 4 ? 1 : 0);
  currentUnit_ = remembered;
}

// The mode bits run backwards: unit 0 is bit 3 and unit 3 is bit 0. Unlike UnitsOf, an unknown
// code is ignored here and does not fall back to unit 0.
void cKrnSecondaryTrigger::SetPatternMode(int32_t unit, int32_t value) {
  if (unit == krn::kUnitsTwoAndZero || unit == krn::kUnitsThreeAndOne) {
    int32_t units[2];
    UnitsOf(unit, units);
    for (int32_t u : units) SetField(krn::kRegPatternMode, 3 - u, 1, value ? 1u : 0u);
  } else if (unit >= 0 && unit < krn::kUnits) {
    SetField(krn::kRegPatternMode, 3 - unit, 1, value ? 1u : 0u);
  }
}

// ---- qualifiers

void cKrnSecondaryTrigger::SetCounterMode(int32_t qualifier, int32_t code) {
  const int32_t reg = krn::QualifierRegister(qualifier);
  constexpr uint32_t kLess = 1u << 4, kGreater = 1u << 5, kMode6 = 1u << 6, kMode15 = 1u << 15;
  uint32_t& r = regs_[reg];
  switch (code) {
    case krn::kCounterLonger: r = (r & ~(kLess | kMode6)) | kGreater | kMode15; break;
    case krn::kCounterShorter: r = (r & ~(kGreater | kMode15)) | kLess | kMode6; break;
    case krn::kCounterInRange: r = (r & ~(kMode6 | kMode15)) | kLess | kGreater; break;
    case krn::kCounterOutOfRange: r = (r & ~kMode15) | kLess | kGreater | kMode6; break;
    default: break;
  }
  // The second qualifier keeps bit 15 set in every mode, so in range gives 0x8030 there.
  if (reg == krn::kRegQual2) r |= kMode15;
}

// Raises and drops the load bit, with a full write for each edge. The count registers are numbered
// above the qualifier's control register and WriteAll runs downwards, so the new count is in the
// chip before the load bit rises.
void cKrnSecondaryTrigger::PulseLoad(int32_t qualifierReg, int32_t part) {
  const int32_t bit = part == 0 ? 1 : 3;
  SetField(qualifierReg, bit, 1, 1);
  WriteAllRegisters();
  SetField(qualifierReg, bit, 1, 0);
  WriteAllRegisters();
}

// Part 0 is the less-than counter and part 1 the greater-than one. The count's upper 32 bits have
// a register per part, while the two low nibbles share the register at offset 3.
void cKrnSecondaryTrigger::SetQualifierLoad(int32_t qualifier, int32_t part, uint32_t count,
                                            uint32_t nibble) {
  if (part != 0 && part != 1) return;
  const int32_t reg = krn::QualifierRegister(qualifier);
  regs_[reg + 1 + part] = count;
  SetField(reg + 3, part == 0 ? 4 : 0, 4, nibble);
  PulseLoad(reg, part);
}

void cKrnSecondaryTrigger::SetQualifierCount(int32_t qualifier, int32_t part, double count) {
  // Negative counts, NaN and counts whose sixteenths would not fit 32 bits become 0.
  if (!(count >= 0) || count > 4294967295.0 * 16) count = 0;
  // A count of 100 splits into 6 sixteenths and a nibble of 4.
  const double sixteenths = std::trunc(count / 16);
  SetQualifierLoad(qualifier, part, static_cast<uint32_t>(sixteenths),
                   static_cast<uint32_t>(std::trunc(count - 16 * sixteenths)));
}

// The numbering is opposite to that of part: which 1 is the less-than counter in bits 7-8, which 0
// the greater-than counter in bits 11-12, and 2 sets both.
void cKrnSecondaryTrigger::SetQualifierClockMux(int32_t qualifier, int32_t which, int32_t value) {
  const int32_t reg = krn::QualifierRegister(qualifier);
  const uint32_t v = static_cast<uint32_t>(value);
  if (which == 1 || which == 2) SetField(reg, 7, 2, v);
  if (which == 0 || which == 2) SetField(reg, 11, 2, v);
}

// Here part 0 is again the less-than counter, in bits 9-10, and part 1 uses bits 13-14.
void cKrnSecondaryTrigger::SetLoadSelect(int32_t qualifier, int32_t part, int32_t value) {
  if (part != 0 && part != 1) return;
  SetField(krn::QualifierRegister(qualifier), part == 0 ? 9 : 13, 2, static_cast<uint32_t>(value));
}

void cKrnSecondaryTrigger::SetQualifierOutput(int32_t qualifier, int32_t value) {
  SetField(krn::QualifierRegister(qualifier), 16, 2, static_cast<uint32_t>(value));
}

void cKrnSecondaryTrigger::SetSingleEdgeDelay(int32_t qualifier, int32_t value) {
  SetField(krn::QualifierRegister(qualifier), 18, 6, static_cast<uint32_t>(value));
}

void cKrnSecondaryTrigger::SetDataSourceSelect(int32_t value) {
  SetField(krn::kRegControl, 17, 2, static_cast<uint32_t>(value));
}

void cKrnSecondaryTrigger::SetClockSourceSelect(int32_t value) {
  SetField(krn::kRegControl, 19, 2, static_cast<uint32_t>(value));
}

// Rounds to the nearest 10 ns step and splits the number over two registers. For 1.05 us there are
// 101 steps: 6 go to the holdoff register and 5 to the low nibble of the control register. Only
// the image changes.
void cKrnSecondaryTrigger::SetHoldoffTime(double seconds) {
  double steps = std::trunc((seconds - krn_secondary::kHoldoffBase) * krn_secondary::kHoldoffStepsPerSecond + 0.5);
  // Holdoffs below 40 ns (or not numbers) take the shortest one.
  if (!(steps >= 0)) steps = 0;
  // Converting a larger double to uint32_t would be undefined, so the limit comes first.
  if (steps > 4294967295.0) steps = 4294967295.0;
  const uint32_t n = static_cast<uint32_t>(steps);
  regs_[krn::kRegHoldoff] = n / 16;
  SetField(krn::kRegControl, 0, 4, n % 16);
}

sKrnCounts cKrnSecondaryTrigger::TimeToCounts(double seconds, int32_t krnClock) {
  const double t = seconds < krn_secondary::kMinimumTime || !(seconds == seconds) ? krn_secondary::kMinimumTime : seconds;
  // The added half step makes the later truncation round to the nearest count.
  const double d = (t + krn_secondary::kCountStep / 2) / krn_secondary::kCountStep - (krnClock ? krn_secondary::kKrnClockOffset : krn_secondary::kVexClockOffset);
  sKrnCounts c;
  if (d > krn_secondary::kCounterFrom) {
    c.noCounter = 0;
    c.coarse = std::floor((d - krn_secondary::kCounterFrom) * 0.1);
    c.fine = static_cast<int32_t>((d - krn_secondary::kCounterFrom) - 10 * c.coarse);
  } else {
    c.noCounter = 1;
    c.coarse = 0;
    // With the 20 ns offset d can be negative for short times, which gives fine 0.
    c.fine = d > 1 ? static_cast<int32_t>(d) : 0;
  }
  return c;
}

// ---- logic words

void cKrnSecondaryTrigger::SetLogicCommon(int32_t unit, int32_t qualifier) {
  SetClockSourceSelect(0);
  currentUnit_ = unit;
  activeQualifier_ = qualifier;
}

// Types 0 and 1, and type 2 when time qualified, take the first branch; the rest let qualifier 0
// time the pattern. In all the logic methods, a qualifier whose counter mode is set gets output 0
// and one without gets 1.
void cKrnSecondaryTrigger::SetPatternLogicWords(int32_t logicType, int32_t timeQualified) {
  if (logicType < 0 || logicType > 4) return;
  // SetDelayLogic can leave a 2 in these bits, so the other logic methods clear them.
  SetField(krn::kRegQual1, 30, 2, 0);
  if (logicType == 0 || logicType == 1 || (logicType == 2 && timeQualified)) {
    SetPatternMode(0, 1);
    SetPatternMode(2, logicType == 1 ? 1 : 0);
    const bool timed = logicType == 2;
    // Here the first qualifier is not timing anything; the second one does it and becomes the
    // active one.
    if (timed) SetCounterMode(1, krn::kCounterLonger);
    SetQualifierOutput(0, 1);
    SetQualifierOutput(1, timed ? 0 : 1);
    SetDataSourceSelect(2);
    SetLogicCommon(2, timed ? 1 : 0);
    return;
  }
  SetPatternMode(0, 0);
  SetPatternMode(2, 1);
  // The logic type itself serves as the counter code.
  SetCounterMode(0, logicType);
  SetQualifierOutput(0, 0);
  SetQualifierOutput(1, 1);
  SetDataSourceSelect(0);
  SetLogicCommon(krn::kUnitsTwoAndZero, 0);
}

// Neither qualifier times anything, and sources go to unit 0 alone. Only logic 0 turns on that
// unit's pattern mode.
void cKrnSecondaryTrigger::SetStateLogic(int32_t logic) {
  SetField(krn::kRegQual1, 30, 2, 0);
  SetPatternMode(0, logic == 0 ? 1 : 0);
  SetPatternMode(2, 0);
  SetQualifierOutput(0, 1);
  SetQualifierOutput(1, 1);
  SetDataSourceSelect(0);
  SetLogicCommon(0, 0);
}

// Variant 0 differs from the others only in the 2 written to bits 30-31.
void cKrnSecondaryTrigger::SetDelayLogic(int32_t variant) {
  SetField(krn::kRegQual1, 30, 2, variant == 0 ? 2u : 0u);
  SetPatternMode(0, 0);
  SetPatternMode(2, 0);
  SetCounterMode(0, krn::kCounterLonger);
  SetQualifierOutput(0, 0);
  SetQualifierOutput(1, 1);
  SetDataSourceSelect(0);
  SetLogicCommon(krn::kUnitsTwoAndZero, 0);
}

// Both qualifiers count here, so both outputs are 0, and the second is the active one.
void cKrnSecondaryTrigger::SetTvLogic() {
  SetField(krn::kRegQual1, 30, 2, 0);
  SetPatternMode(0, 0);
  SetPatternMode(2, 0);
  SetCounterMode(0, krn::kCounterLonger);
  SetCounterMode(1, krn::kCounterLonger);
  SetQualifierOutput(0, 0);
  SetQualifierOutput(1, 0);
  SetDataSourceSelect(0);
  SetLogicCommon(krn::kUnitsTwoAndZero, 1);
}

// Sets the same words as untimed pattern logic type 0.
void cKrnSecondaryTrigger::SetEdgeLogic() {
  SetField(krn::kRegQual1, 30, 2, 0);
  SetPatternMode(0, 1);
  SetPatternMode(2, 0);
  SetQualifierOutput(0, 1);
  SetQualifierOutput(1, 1);
  SetDataSourceSelect(2);
  SetLogicCommon(2, 0);
}

// ---- delay elements

void cKrnSecondaryTrigger::SetDelayElement(int32_t element, int32_t bypass, uint32_t coarse,
                                           uint32_t fine, uint32_t ultrafine) {
  if (element < 0 || element >= krn::kElements) return;
  // An out-of-range step is refused before any bit changes, so the element keeps its previous
  // delay.
  if (coarse >= static_cast<uint32_t>(krn_secondary::kCoarseCount) || fine >= static_cast<uint32_t>(krn_secondary::kFineCount))
    return;
  const uint32_t coarseCode = krn_secondary::kCoarseCodes[coarse], fineCode = krn_secondary::kFineCodes[fine];
  if (element < krn_secondary::kElementFirstInput) {
    uint32_t& r = regs_[element == 0 ? krn::kRegQual2 + 3 : krn::kRegQual1 + 3];
    // This also clears bits 0-7, where SetQualifierLoad keeps its count nibbles, so counts have to
    // be loaded after the path delay is set.
    r &= krn_secondary::kPathKeep;
    if (bypass) {
      // A bypassed path element keeps no delay codes, whereas a source element stores them beside
      // its bypass bit.
      r |= 1u << krn_secondary::kPathBypassBit;
    } else {
      r |= coarseCode << krn_secondary::kPathCoarseShift | fineCode << krn_secondary::kPathFineShift |
           (ultrafine & 0xFu) << krn_secondary::kPathUltraShift;
    }
    return;
  }
  const int32_t input = inputMap_[element - krn_secondary::kElementFirstInput];
  if (input < 0 || input >= krn_secondary::kInputs) return;
  // Four coarse codes share a register, lowest input in the top byte. Input 6 is in the second
  // register at bit 8.
  SetField(krn::kRegCoarseFirst + input / 4, 8 * (3 - input % 4), 8, coarseCode);
  // Fine code in bits 5-9, ultrafine in 1-4, bypass in 0.
  const uint32_t field = fineCode << 5 | (ultrafine & 0xFu) << 1 | (bypass ? 1u : 0u);
  // Three fields share a register, again lowest input on top. Input 7 is in the third register at
  // bit 10.
  SetField(krn::kRegFieldFirst + input / 3, 10 * (2 - input % 3), 10, field);
}

// Changes the bypass bit alone, so delay codes already in the image take effect again when bypass
// is switched off.
void cKrnSecondaryTrigger::SetDelayBypass(int32_t element, int32_t bypass) {
  if (element < 0 || element >= krn::kElements) return;
  const uint32_t bit = bypass ? 1u : 0u;
  if (element < krn_secondary::kElementFirstInput) {
    SetField(element == 0 ? krn::kRegQual2 + 3 : krn::kRegQual1 + 3, krn_secondary::kPathBypassBit, 1, bit);
    return;
  }
  const int32_t input = inputMap_[element - krn_secondary::kElementFirstInput];
  if (input < 0 || input >= krn_secondary::kInputs) return;
  SetField(krn::kRegFieldFirst + input / 3, 10 * (2 - input % 3), 1, bit);
}

// ---- event counters and calibration routing

void cKrnSecondaryTrigger::StartEventCounters() {
  SetField(krn::kRegEventControl, krn_secondary::kEventControlShift, 4, krn_secondary::kEventLoad);
  // The start words are all ones and are sent while the control field is still 1.
  regs_[krn::kRegEventStart1] = regs_[krn::kRegEventStart2] = 0xFFFFFFFFu;
  SetField(krn::kRegEventControl, 0, 8, 0xFF);
  WriteAllRegisters();
  SetField(krn::kRegEventControl, krn_secondary::kEventControlShift, 2, krn_secondary::kEventCount);
  // Counting begins with this separate write, after the start words have reached the port.
  Write(krn::kRegEventControl, regs_[krn::kRegEventControl]);
}

// Stops the counters first so that the three reads belong to one state. Each count has 36 bits,
// and both share the middle word. With r127 = 1, r126 = 0x00020003 and r125 = 0x5000, the first is
// 65536 + 2 = 65538 and the second 3 * 1048576 + 5 = 3145733. Without a port both are 0.
void cKrnSecondaryTrigger::ReadEventCounters(double* first, double* second) {
  SetField(krn::kRegEventControl, krn_secondary::kEventCountingBit, 1, 0);
  Write(krn::kRegEventControl, regs_[krn::kRegEventControl]);
  const uint32_t r125 = port_ ? port_->Read(krn::kRegEventRead0) : 0;
  const uint32_t r126 = port_ ? port_->Read(krn::kRegEventRead1) : 0;
  const uint32_t r127 = port_ ? port_->Read(krn::kRegEventRead2) : 0;
  if (first) *first = static_cast<double>(r127 & 0xFFFFFu) * 65536.0 + (r126 >> 16);
  if (second) *second = static_cast<double>(r126 & 0xFFFFu) * 1048576.0 + (r125 >> 12);
}

void cKrnSecondaryTrigger::SetCalRouting(int32_t mode) {
  SetField(krn::kRegCalRouting, krn_secondary::kRoutingShift, krn_secondary::kRoutingWidth, 0);
  // The cleared routing is sent on its own, so the chip passes through code 0 between two routes.
  WriteAllRegisters();
  const bool tabled = mode >= krn_secondary::kRoutingFirstMode && mode <= krn_secondary::kRoutingExternalMode;
  SetField(krn::kRegCalRouting, krn_secondary::kRoutingShift, krn_secondary::kRoutingWidth,
           tabled ? krn_secondary::kRoutingByMode[mode - krn_secondary::kRoutingFirstMode] : krn_secondary::kRoutingOther);
  // The external mode also needs both clock muxes of the first qualifier on external, and unit 0
  // without enabled sources or pattern mode.
  if (mode == krn_secondary::kRoutingExternalMode) {
    SetQualifierClockMux(0, 2, krn::kMuxExternal);
    for (int32_t s = 0; s < krn::kSources; ++s) SetUnitEnable(0, s, 0);
    SetPatternMode(0, 0);
  }
  WriteAllRegisters();
}

// ---- dump

void cKrnSecondaryTrigger::ForgetPreviousDump() {
  // After this, the next dump marks each nonzero register as changed.
  for (uint32_t& v : krn_secondary::g_previousDump) v = 0;
}

// Although const, it updates the table shared by all objects, so a second dump straight after
// shows no changes. Values come from the port's cache, not from regs_ or the chip, and an invalid
// entry prints as 7FFFFFFF.
void cKrnSecondaryTrigger::DumpRegs(std::string& out) const {
  char buffer[128];
  auto show = [&](int32_t reg, bool lineEnd) {
    const uint32_t value = port_ ? port_->GetCached(reg) : kKrnCacheInvalid;
    // Two stars mark a changed value, an underscore an unchanged nonzero one, and blanks an
    // unchanged zero.
    const char* mark = value != krn_secondary::g_previousDump[reg] ? "**" : value != 0 ? "_" : "  ";
    krn_secondary::g_previousDump[reg] = value;
    std::snprintf(buffer, sizeof buffer, "%02d%s%08X%s", reg, mark, value, lineEnd ? "\n" : "   ");
    out += buffer;
  };
  for (int32_t reg = 0; reg < kKrnWriteRegisterCount; ++reg)
    show(reg, reg % krn_secondary::kDumpRegistersPerLine == krn_secondary::kDumpRegistersPerLine - 1);
  // Register 90 starts a new line, and these four complete it.
  for (int32_t reg = krn_secondary::kStatusFirst; reg < kKrnRegisterCount; ++reg)
    show(reg, reg == kKrnRegisterCount - 1);
  // Decodes the load, enable, clock mux and load select bits that the qualifier setters write,
  // again from the cache.
  for (int32_t q = 0; q < 2; ++q) {
    const uint32_t r = port_ ? port_->GetCached(krn::QualifierRegister(q)) : 0;
    std::snprintf(buffer, sizeof buffer, "Qual%d Less    Than : %s%sClock Mux = %s Load Mux = %2u\n",
                  q + 1, krn::Field(r, 1, 1) ? "load, " : "      ",
                  krn::Field(r, 4, 1) ? "enable, " : "        ", krn_secondary::kMuxNames[krn::Field(r, 7, 2)],
                  krn::Field(r, 9, 2));
    out += buffer;
    std::snprintf(buffer, sizeof buffer, "Qual%d Greater Than : %s%sClock Mux = %s Load Mux = %2u\n",
                  q + 1, krn::Field(r, 3, 1) ? "load " : "     ",
                  krn::Field(r, 5, 1) ? "enable " : "       ", krn_secondary::kMuxNames[krn::Field(r, 11, 2)],
                  krn::Field(r, 13, 2));
    out += buffer;
  }
  out += "\n";
}
