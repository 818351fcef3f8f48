/*
 * Builds the 50 register values of the counter and pattern chip in memory and carries them to the
 * chip. The setters of sLogicImage change only its regs array; WriteAll then sends an array
 * through the attached interface, which caches each accepted value. The run-control, aux and probe
 * methods skip that step and write registers at once. Init has to come first, since it supplies
 * the defaults, the input map and the access object. Several setters write the same registers, so
 * the later call decides.
 */
#include "trigger/drivers/logic_trig.h"

#include <cmath>
#include <cstdio>

namespace {

// Init copies this table whole, so a register that no setter touches reaches the chip with the
// value given here.
constexpr int32_t kDefaults[kLogicRegCount] = {
    0,  10, 1,  7,  4,  31, 0,  0,  0,  21,  // 0-9
    8,  4,  207, 0, 0,  0,  0,  39, 0,  0,   // 10-19
    0,  5,  0,  4,  7,  0,  0,  0,  0,  7,   // 20-29
    0,  0,  0,  98, 34, 98, 34, 98, 34, 98,  // 30-39
    34, 98, 34, 98, 34, 98, 34, 34, 98, 0};  // 40-49

// Counter codes by count (index 7: a count above 6).
constexpr int32_t kDelayCodes[8] = {4, 4, 9, 33, 65, 97, 114, 98};
constexpr int32_t kCounterCodes[8] = {4, 4, 9, 33, 65, 101, 118, 102};

// Words 20-27 hold two test selects per source, and word 28 is the offset from which
// ProbeComparator finds a slot's sense word. Slots 0 and 3 have their codes in bits 0-1 and a mask
// that keeps bits 4-5; slots 1 and 2 are the reverse, which lets two slots share one register.
constexpr int32_t kKandorMap[kLogicInputMapWords] = {
    0, 1, 2, 3,                            // input slot of sources 0-3
    0x30, 0, 1, 2,                         // slot 0: mask, codes for 0, 1, 2
    3, 0x10, 0, 0x20,                      // slot 1
    3, 0, 0x10, 0x20,                      // slot 2
    0x30, 1, 0, 2,                         // slot 3
    0x20, 0x22, 2, 0x22, 0x22, 2, 0x22, 0x20,  // comparator test selects
    1};

// Register roles.
constexpr int32_t kRegRun = 0, kRegMode = 1, kRegPairFirst = 2, kRegPairSecond = 3,
                  kRegHoldoffCode = 4, kRegHoldoffClock = 5, kRegHoldoffCount = 6,
                  kRegModeField = 9, kRegDelayControl = 10, kRegDelayGate = 12,
                  kRegDelayCode = 16, kRegDelayGate2 = 17, kRegDelayCount = 18, kRegAux = 21,
                  kRegLogicType = 22, kRegCounterA = 23, kRegCounterACount = 25,
                  kRegCounterB = 28, kRegCounterBCount = 30, kRegInputs1 = 33, kRegInputs2 = 34,
                  kRegTerm2First = 35, kRegTerm2Second = 36, kRegTerm1First = 39,
                  kRegTerm1Second = 40, kRegFrameFirst = 41, kRegFrameSecond = 42,
                  kRegDirect1 = 43, kRegDirect2 = 44, kRegInputs1Copy = 47,
                  kRegInputs2Copy = 48, kRegModeFlag = 49;
constexpr int32_t kTermEnabled = 64;
constexpr int32_t kSingleBound = 0x80;
constexpr int32_t kComparatorBit = 0x80;

// A count in its code register and three count registers.
void SetCounter(int32_t* regs, int32_t codeReg, int32_t countReg, const int32_t* codes,
                int32_t n) {
  if (n < 0) n = 0;  // below the counter's range: the smallest count
  // Counts 0-6 are expressed by the code alone; the count registers keep whatever they held.
  if (n <= 6) {
    regs[codeReg] = codes[n];
    return;
  }
  regs[codeReg] = codes[7];
  // The excess over 6 is stored unmasked, followed by its shifts by 8 and 16: n = 70000 gives
  // 69994, 273 and 1.
  const int32_t beyond = n - 6;
  regs[countReg] = beyond;
  regs[countReg + 1] = beyond >> 8;
  regs[countReg + 2] = beyond >> 16;
}

}  // namespace

// ---- access

bool cLogicTrigIF::WriteReg(int32_t reg, uint32_t value) {
  if (reg < 0 || reg >= kLogicRegCount) return false;
  // Marks every register unknown before the first write, so that registers not yet written are not
  // reported as 0.
  if (!cacheInit_) InvalidateCache();
  cache_[reg] = value;
  WriteRegister(reg, value);
  return true;
}

uint32_t cLogicTrigIF::ReadReg(int32_t reg) {
  if (reg < 0 || reg >= kLogicRegCount) return 0;
  return ReadRegister(reg);
}

uint32_t cLogicTrigIF::GetCached(int32_t reg) const {
  if (reg < 0 || reg >= kLogicRegCount || !cacheInit_) return kUnknown;
  return cache_[reg];
}

void cLogicTrigIF::InvalidateCache() {
  for (uint32_t& v : cache_) v = kUnknown;
  cacheInit_ = true;
}

void cLogicTrig::WriteAll(const int32_t regs[kLogicRegCount]) {
  cLogicTrigIF* chip = GetIF();
  // Register 0, the run control, goes last, when the other 49 values have been sent.
  for (int32_t reg = kLogicRegCount - 1; reg >= 0; --reg)
    chip->WriteReg(reg, static_cast<uint32_t>(regs[reg]));
}

cLogicTrig& LogicTrigger() {
  static cLogicTrig logic;
  return logic;
}

const int32_t* KandorLogicInputMap() { return kKandorMap; }

// ---- image

void sLogicImage::Init(cLogicTrig* logic, const int32_t* const calibrationWords[6],
                       const int32_t* map) {
  trigger = logic;
  inputMap = map ? map : kKandorMap;
  // The pointers are kept, not the values, so Calibration reads each word as it stands when
  // called.
  for (int32_t i = 0; i < 6; ++i) calibration[i] = calibrationWords ? calibrationWords[i] : nullptr;
  // previousDump is left alone, so the next Dump still compares with the one before this Init.
  for (int32_t i = 0; i < kLogicRegCount; ++i) regs[i] = kDefaults[i];
}

int32_t sLogicImage::Calibration(int32_t i) const {
  return i >= 0 && i < 6 && calibration[i] ? *calibration[i] : 0;
}

int32_t sLogicImage::Map(int32_t i) const {
  return i >= 0 && i < kLogicInputMapWords && inputMap ? inputMap[i] : 0;
}

// Leaves regs unchanged: a value sent this way is replaced by the image's own at the next
// WriteAll.
void sLogicImage::WriteNow(int32_t reg, int32_t value) {
  if (trigger) trigger->GetIF()->WriteReg(reg, static_cast<uint32_t>(value));
}

void sLogicImage::SetDelayCount(int32_t n) {
  // Zero changes the control register only. A negative count takes the other path and is raised to
  // 0 by SetCounter.
  if (n == 0) {
    regs[kRegDelayControl] = 8;
    return;
  }
  regs[kRegDelayControl] = 14;
  SetCounter(regs, kRegDelayCode, kRegDelayCount, kDelayCodes, n);
}

// Two counts come off the rounded time: 50 ns gives 5 - 2 = 3, code 33; 100 ns gives 8, code 98
// with 2 beyond. Register 10 is left to the other setters.
void sLogicImage::SetDelayTime(double t) {
  // A 10 ns clock, to the nearest count.
  const int32_t n = static_cast<int32_t>((t + 5e-9) * 1e8) - 2;
  SetCounter(regs, kRegDelayCode, kRegDelayCount, kDelayCodes, n);
}

void sLogicImage::SetHoldoffCount(int32_t n) {
  regs[kRegHoldoffClock] = 1;
  SetCounter(regs, kRegHoldoffCode, kRegHoldoffCount, kCounterCodes, n);
}

// 100 ns gives trunc(5 + 1.5) = 6, code 118. The code and count registers are shared with
// SetHoldoffCount, so both methods also set register 5.
void sLogicImage::SetHoldoffTime(double t) {
  regs[kRegHoldoffClock] = 23;
  // A 20 ns clock.
  const int32_t n = static_cast<int32_t>(t * 5e7 + 1.5);
  SetCounter(regs, kRegHoldoffCode, kRegHoldoffCount, kCounterCodes, n);
}

void sLogicImage::SetQualCounter(int32_t upper, int32_t single, double t) {
  const int32_t n = static_cast<int32_t>((t + 5e-9) * 1e8 - 1);
  if (upper == 1) {
    SetCounter(regs, kRegCounterA, kRegCounterACount, kCounterCodes, n);
    // SetCounter has just replaced the whole code register, so the bit must be added after it.
    if (single) regs[kRegCounterA] |= kSingleBound;
  } else {
    SetCounter(regs, kRegCounterB, kRegCounterBCount, kCounterCodes, n);
    // A lower bound alone clears counter A's code, so an earlier upper bound does not remain.
    if (single) regs[kRegCounterA] = 0;
  }
}

// Replaces the field of the source's slot and keeps the neighbouring slot's through the mask. From
// the defaults, source 0 with sel 0 turns register 33 from 0x62 into 0x20 | 0 | 12 = 0x2C.
void sLogicImage::SetInput(int32_t source, int32_t sel) {
  if (source < 0 || source > 3 || sel < 0 || sel > 2) return;
  const int32_t t = Map(source) & 3;
  const int32_t mask = Map(4 + 4 * t);
  const int32_t code = Map(5 + 4 * t + sel);
  if (t <= 1) {
    regs[kRegInputs1] = (regs[kRegInputs1] & mask) | code | 12;
    regs[kRegInputs1Copy] = (regs[kRegInputs1Copy] & mask) | code | 12;
    regs[kRegInputs2] |= 76;
    // Bit 6 is set in register 34 but cleared in its copy, so the two are not interchangeable.
    regs[kRegInputs2Copy] = (regs[kRegInputs2Copy] & ~64) | 12;
  } else {
    regs[kRegInputs2] = (regs[kRegInputs2] & mask) | code | 76;
    regs[kRegInputs2Copy] = (regs[kRegInputs2Copy] & mask & ~64) | code | 12;
  }
}

// Rewrites all four slots, so nothing of an earlier source survives. Slots other than the source's
// get selection 2, as do all four when the source or value is out of range.
void sLogicImage::SetTermInputs(int32_t first, int32_t second, int32_t source, int32_t value) {
  const int32_t slot = source >= 0 && source <= 3 ? Map(source) : -1;
  for (int32_t m = 0; m < 4; ++m) {
    const int32_t sel = m == slot && value >= 0 && value <= 2 ? value : 2;
    const int32_t reg = m <= 1 ? first : second;
    regs[reg] = (regs[reg] & Map(4 + 4 * m)) | Map(5 + 4 * m + sel);
  }
}

void sLogicImage::SetTerm1(int32_t source, int32_t value) {
  SetTermInputs(kRegTerm1First, kRegTerm1Second, source, value);
  // Has to follow SetTermInputs, because the Kandor masks do not keep bit 6.
  regs[kRegTerm1Second] |= kTermEnabled;
}

void sLogicImage::SetTerm2(int32_t source, int32_t value) {
  SetTermInputs(kRegTerm2First, kRegTerm2Second, source, value);
  regs[kRegTerm2Second] &= ~kTermEnabled;
}

void sLogicImage::SetFrameQual(int32_t source, int32_t value) {
  SetTermInputs(kRegFrameFirst, kRegFrameSecond, source, value);
  regs[kRegFrameSecond] |= kTermEnabled;
}

void sLogicImage::SetEdgeRegs() {
  regs[kRegDelayControl] = 0;
  regs[kRegDirect1] = 34;
  regs[kRegDirect2] = 98;
  regs[kRegModeFlag] = 0;
}

// Types 2 and 3 overwrite the code of counter B, and type 2 also that of counter A, so qualifier
// bounds have to be set after the type.
void sLogicImage::SetLogicType(int32_t type) {
  switch (type) {
    case 0:
    case 1: SetEdgeRegs(); break;
    case 2:
      regs[kRegDelayControl] = 4;
      regs[kRegModeField] = 17;
      regs[kRegModeFlag] = 1;
      regs[kRegLogicType] = 0;
      regs[kRegCounterB] = 0;
      regs[kRegCounterA] = 0;
      break;
    case 3:
      regs[kRegDelayControl] = 4;
      regs[kRegModeField] = 17;
      regs[kRegModeFlag] = 1;
      regs[kRegLogicType] = 4;
      regs[kRegCounterB] = 4;
      regs[kRegCounterA] |= kSingleBound;
      break;
    case 4:
      regs[kRegModeField] = 17;
      regs[kRegDelayControl] = 4;
      regs[kRegModeFlag] = 1;
      regs[kRegLogicType] = 2;
      break;
    default: break;
  }
}

void sLogicImage::SetCountedRegs(int32_t a, int32_t b, int32_t compare) {
  regs[kRegModeField] = 17;
  regs[kRegDelayControl] = 4;
  regs[kRegModeFlag] = 1;
  regs[kRegCounterB] = 4;
  regs[kRegPairSecond] = b;
  regs[kRegLogicType] = compare ? 0 : 4;
  regs[kRegCounterA] |= kSingleBound;
  regs[kRegPairFirst] = a;
}

void sLogicImage::SetDelayRegs(int32_t a, int32_t b, int32_t variant) {
  // Runs first because it zeroes registers 10 and 49, which the variants below then set as needed;
  // variant 1 keeps the 0 in register 10.
  SetEdgeRegs();
  regs[kRegInputs1] = 34;
  regs[kRegInputs1Copy] = 34;
  regs[kRegInputs2Copy] = 34;
  regs[kRegInputs2] = 98;
  regs[kRegModeField] = 12;
  regs[kRegDelayGate] = 71;
  if (variant == 0) {
    regs[kRegDelayControl] = 14;
    regs[kRegModeFlag] = 2;
    regs[kRegPairFirst] = a;
    regs[kRegPairSecond] = b;
    regs[kRegDelayGate2] = 79;
  } else if (variant == 1) {
    regs[kRegModeFlag] = 1;
    regs[kRegDelayGate2] = 71;
  }
}

void sLogicImage::SetTvRegs(int32_t a, int32_t b) {
  regs[kRegPairFirst] = a;
  regs[kRegPairSecond] = b;
  regs[kRegModeField] = 10;
  regs[kRegDelayControl] = 14;
  regs[kRegDelayGate] = 71;
  regs[kRegDelayGate2] = 71;
  regs[kRegModeFlag] = 1;
  regs[kRegLogicType] = 2;
}

void sLogicImage::SetAuxControl(int32_t value) {
  regs[kRegAux] = value;
  // Image and chip get the same value, so a later WriteAll does not undo it.
  WriteNow(kRegAux, value);
}

void sLogicImage::StartCounting() {
  WriteNow(kRegRun, 1);
  WriteNow(kRegRun, 3);
}

void sLogicImage::StartDirect() { WriteNow(kRegRun, 2); }

void sLogicImage::ReStartCounting() {
  WriteNow(kRegRun, 0);
  WriteNow(kRegRun, 1);
  WriteNow(kRegRun, 3);
}

// Borrows the frame qualifier's registers on the chip only; the image keeps its own values for the
// next WriteAll. An invalid source gives false whatever was expected.
bool sLogicImage::ProbeComparator(int32_t source, int32_t expected) {
  if (source < 0 || source > 3 || !trigger) return false;
  WriteNow(kRegFrameFirst, Map(20 + 2 * source));
  WriteNow(kRegFrameSecond, Map(21 + 2 * source));
  int32_t output = (trigger->GetIF()->ReadReg(kRegFrameFirst) & kComparatorBit) ? 1 : 0;
  const int32_t t = Map(source);
  // With word 28 equal to 1 this is the slot's code for selection 0. It is 0 for Kandor slots 0
  // and 2, whose output is therefore inverted.
  if (Map(Map(28) + 4 * t + 4) == 0) output ^= 1;
  return output == expected;
}

std::string sLogicImage::Dump() {
  std::string text = "Ad Data   Ad Data   Ad Data   Ad Data\n";
  char buf[16];
  for (int32_t i = 0; i < kLogicRegCount; ++i) {
    const bool same = regs[i] == previousDump[i];
    // The image can hold values wider than two hex digits; eight digits with number and marks take
    // 14 characters and still fit buf.
    std::snprintf(buf, sizeof buf, "%02d%s%02x%s", i, same ? ": " : "**",
                  static_cast<unsigned>(regs[i]), same ? "  " : "**");
    text += buf;
    text += (i % 4 == 3) ? '\n' : '\t';
    previousDump[i] = regs[i];
  }
  text += '\n';
  return text;
}
