/*
 * Drives the trigger hardware from times, levels and modes: delays become timer DAC codes through
 * calibrated tables, and register writes become serial frames to the primary chip or the logic
 * trigger. The driver reaches the timer DACs through the primary chip model and sends longer
 * holdoffs to the logic trigger's counter instead. Both serial classes remember the last value
 * written and skip repeats, so a register changed by another route would not be noticed. Creation
 * ties the driver to a calibration block that must outlive it, and refuses a second driver while
 * one is set.
 */
#include "families/velmar/velmar_trigger.h"

#include <algorithm>
#include <cmath>

#include "acquisition/dac.h"
#include "acquisition/front_end.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "acquisition/serial_out.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_latch.h"
#include "families/velmar/velmar_trig_level.h"

namespace Velmar {

namespace {

constexpr uint32_t kTriggeredBit = 1u << 18;
constexpr int32_t kBankValueBits = 16, kBankNumberBits = 2;
constexpr int32_t kLogicWriteBits = 16, kLogicReadBits = 8;
// The top two bits of the command byte tell a write from a read and the low six carry the register
// index, so an index must be masked before it is combined with them.
constexpr uint32_t kLogicWrite = 0x80, kLogicRead = 0x40, kLogicIndexMask = 0x3F;
// Times at or below this one keep the timer DAC's present code.
constexpr double kShortestTime = 1e-9;
constexpr float kTableStepsPerSecond = 2e9f;
// The last entry that still has a successor: interpolation reads entries i and i + 1, so with 45
// entries i may reach 43 at most.
constexpr int32_t kLastTableIndex = kVelmarTimerTableSize - 2;
constexpr double kFlatTable = 0.001;
// Reference 3 stretches timer B's time: factor by upper bound (the last from 9.95 ns on).
constexpr float kStretchBounds[3] = {4.95e-9f, 8.95e-9f, 9.95e-9f};
constexpr float kStretchFactors[4] = {1.15f, 1.2f, 1.25f, 1.3f};
constexpr double kLongestStretched = 2e-8;
constexpr double kComparatorSettle = 50e-6;
constexpr int32_t kLastComparatorSource = 4;

// Shifts out the low bits of the word, least significant first. The caller brackets it with Begin
// and End, which lets several fields share one frame.
void SendBits(cHWSerialOut* serial, uint32_t word, int32_t bits) {
  for (int32_t i = 0; i < bits; ++i) serial->WriteBit(static_cast<int32_t>((word >> i) & 1));
}

// The family's analog input map of the logic trigger: the slot of each input, each slot's mask
// and selection codes, each input's comparator test selects (its slot's field 0, every other
// slot left out) and the sense offset (the slot masks: never inverted).
constexpr int32_t kInputMap[kLogicInputMapWords] = {
    2,    3,    0,    1,                             // slot of inputs 1-4
    0x30, 1,    0,    2,                             // slot 0
    3,    0x10, 0,    0x20,                          // slot 1
    3,    0x10, 0,    0x20,                          // slot 2
    0x30, 0,    1,    2,                             // slot 3
    0x22, 0x02, 0x22, 0x20, 0x20, 0x22, 0x02, 0x22,  // comparator test selects of inputs 1-4
    0};

// Gives null when the front end is absent or of another family, so callers test the result before
// use.
cVelmarFrontEnd* VelmarFrontEnd(int32_t n) {
  return dynamic_cast<cVelmarFrontEnd*>(GetFrontEnd(n));
}

}  // namespace

const uint32_t* VelmarTrigInitTable() { return VexBitTable(eVexFamily::kVelmar); }

// ---- primary chip model

cVelmarVexIIPrimaryTrigger::cVelmarVexIIPrimaryTrigger(cVexIITrig* banks, cDac* timerA,
                                                       cDac* timerB, const sVexCalRecord& cal,
                                                       const uint32_t* initTable,
                                                       cLatchBits<unsigned int>* sourceSelect)
    : cVexIIPrimaryTrigger(banks, timerA, timerB, cal, initTable), sourceSelect_(sourceSelect) {}

void cVelmarVexIIPrimaryTrigger::SourceHook(int32_t flag) {
  WriteLatch(sourceSelect_, flag ? 1 : 0);
}

// A DAC that has not been given a code reports its default code instead, and a missing DAC reports
// 0.
static int32_t PresentCode(const cDac* dac) {
  if (!dac) return 0;
  const int32_t code = dac->GetLastCode();
  return code == cDac::kNoCode ? dac->GetDefaultCode() : code;
}

int32_t cVelmarVexIIPrimaryTrigger::TimerACode() const { return PresentCode(clockDac_); }
int32_t cVelmarVexIIPrimaryTrigger::TimerBCode() const { return PresentCode(dataDac_); }

// ---- bank access

cVelmarVexIIIF::cVelmarVexIIIF(cHWSerialOut* serial, cLatchBits<unsigned int>* load,
                               cLatchBits<unsigned int>* reset, cHwReg<unsigned int>* status)
    : serial_(serial), load_(load), reset_(reset), status_(status) {}

int32_t cVelmarVexIIIF::WriteBank(int32_t bank, uint32_t value) {
  const uint32_t b = static_cast<uint32_t>(bank) & 3;
  const uint16_t v = static_cast<uint16_t>(value);
  // Only the low 16 bits are compared and kept. The copy is updated before the serial output is
  // tested, so it follows the requested value even with no output attached.
  if (banks_[b] == v) return v;
  banks_[b] = v;
  if (!serial_) return 1;
  serial_->Begin();
  WriteLatch(load_, 1);
  // Bank 2 with value 5 goes out as 1, 0, 1, thirteen zeros, then 0, 1. The load line pulses low
  // only after all 18 bits, so the pulse never meets a partial frame.
  SendBits(serial_, v, kBankValueBits);
  SendBits(serial_, b, kBankNumberBits);
  WriteLatch(load_, 0);
  WriteLatch(load_, 1);
  serial_->End();
  return 1;
}

int32_t cVelmarVexIIIF::IsTriggerLatched() {
  // Without a status register the trigger reads as not latched.
  return status_ && (status_->Read() & kTriggeredBit) ? 1 : 0;
}

void cVelmarVexIIIF::ClearTriggerLatch() {
  WriteLatch(reset_, 1);
  WriteLatch(reset_, 0);
}

// ---- logic trigger access

cVelmarLogicTrigIF::cVelmarLogicTrigIF(cHWSerialOut* serial, cLatchBits<unsigned int>* chipSelect,
                                       cLatchBits<unsigned int>* strobe,
                                       cLatchBits<unsigned int>* testLine)
    : serial_(serial), chipSelect_(chipSelect), strobe_(strobe), testLine_(testLine) {
  std::fill(std::begin(cache_), std::end(cache_), kNotSent);
}

// Leaves chip select at 0. The caller raises it again: a write at once, a read only after the
// answer has been shifted in.
void cVelmarLogicTrigIF::Strobe() {
  WriteLatch(chipSelect_, 0);
  WriteLatch(strobe_, 0);
  WriteLatch(strobe_, 1);
}

int32_t cVelmarLogicTrigIF::WriteLogicReg(int32_t index, uint32_t value) {
  const uint32_t i = static_cast<uint32_t>(index) & kLogicIndexMask;
  const uint8_t v = static_cast<uint8_t>(value);
  // The cache entries are 16 bits wide, so the not-sent mark can equal no byte value and the first
  // write of a register passes this test.
  if (cache_[i] == v) return static_cast<int32_t>(i);
  cache_[i] = v;
  if (!serial_) return 1;
  serial_->Begin();
  // Value 0x15 for register 3 makes the word 0x8315. Sent from the low end, the data byte goes
  // first and the write flag last.
  SendBits(serial_, v | ((i | kLogicWrite) << 8), kLogicWriteBits);
  Strobe();
  WriteLatch(chipSelect_, 1);
  serial_->End();
  return 1;
}

// Goes to the chip each time and leaves the write cache alone, so a value read back does not
// affect which later writes are skipped. Without a serial output it returns 0.
int32_t cVelmarLogicTrigIF::ReadLogicReg(int32_t index) {
  if (!serial_) return 0;
  const uint32_t i = static_cast<uint32_t>(index) & kLogicIndexMask;
  serial_->Begin();
  SendBits(serial_, i | kLogicRead, kLogicReadBits);
  Strobe();
  serial_->End();
  serial_->BeginRead();
  int32_t byte = 0;
  // The answer also arrives least significant bit first, while chip select is still held at 0 by
  // the strobe.
  for (int32_t b = 0; b < kLogicReadBits; ++b) byte |= (serial_->ReadBit() & 1) << b;
  WriteLatch(chipSelect_, 1);
  serial_->EndRead();
  return byte;
}

void cVelmarLogicTrigIF::SetTestFlag() {
  WriteLatch(testLine_, 1);
  WriteLatch(testLine_, 0);
}

namespace {
constexpr int32_t kLogicControlReg = 0, kLogicSelectReg = 2, kLogicPatternReg = 3;
constexpr uint32_t kLogicControlIdle = 0, kLogicControlLoad = 1, kLogicControlClose = 3;
constexpr int32_t kPatternHalfBits = 3;
constexpr uint32_t kPatternHalfMask = 7, kPatternMask = 0x3F;
}  // namespace

void LogicTrigDebugWrite(cLogicTrigIF* chip, int32_t select, int32_t pattern) {
  if (!chip) return;
  const auto p = static_cast<uint32_t>(pattern);
  chip->WriteReg(kLogicControlReg, kLogicControlIdle);
  chip->WriteReg(kLogicSelectReg, static_cast<uint32_t>(select));
  // Pattern 0x0A (001 010) is written as 0x11 (010 001); pattern bits above the sixth are dropped.
  chip->WriteReg(kLogicPatternReg, ((p << kPatternHalfBits) & kPatternMask) |
                                       ((p >> kPatternHalfBits) & kPatternHalfMask));
  chip->WriteReg(kLogicControlReg, kLogicControlLoad);
  chip->WriteReg(kLogicControlReg, kLogicControlClose);
}

// ---- driver

cVelmarTrigDriver::cVelmarTrigDriver(std::unique_ptr<cVelmarVexIIPrimaryTrigger> primary,
                                     const int32_t* const calibrationWords[6],
                                     const int32_t* inputMap, sVelmarCalBlock* block,
                                     cLatchBits<unsigned int>* comparatorReadEnable)
    : cVexLTTrigger(std::move(primary), calibrationWords, inputMap),
      block_(block),
      comparatorReadEnable_(comparatorReadEnable) {}

// Interpolates linearly between two table entries and rounds by adding a half. For 3.2 ns the
// position is 6.4, so entries of 9000 and 9100 at 6 and 7 give 9000 + 40 + 0.5, cut to 9040. Times
// past the table extend the slope of the last interval.
int32_t cVelmarTrigDriver::TimeToDacCode(const float* table, double seconds) {
  const float steps = static_cast<float>(seconds) * kTableStepsPerSecond;
  // Times past the table (an offset may carry them there) use its last interval.
  const int32_t i = std::isfinite(steps)
                        ? static_cast<int32_t>(std::clamp(steps, 0.0f, float{kLastTableIndex}))
                        : 0;
  const double d = double{table[i + 1]} - table[i];
  // An interval without slope carries no calibration, so a fixed code is used; 8200 lies within
  // the timer's code range and passes the later limit unchanged.
  if (std::fabs(d) < kFlatTable) return kFlatTableCode;
  const double code = table[i] + d * (seconds * kTableStepsPerSecond - i) + 0.5;
  // Converting an out-of-range double to an integer is undefined, so the range is tested first.
  // NaN fails both comparisons and also gives 0, which the limit then turns into the minimum code.
  return code > -2147483648.0 && code < 2147483648.0 ? static_cast<int32_t>(code) : 0;
}

// A code beyond either end becomes the minimum, not the nearest end: 0x4000 gives 0x2000.
int32_t cVelmarTrigDriver::LimitTimerCode(int32_t code) {
  return code < kTimerMinCode || code > kTimerMaxCode ? kTimerMinCode : code;
}

void cVelmarTrigDriver::SetLevels(int32_t source, float level1, float level2, int32_t dual) {
  const int32_t setting = primary_->GetSourceValue(source);
  // Sources other than 0 to 3 have no front end of their own here and go through front end 0, with
  // the real source number passed beside it.
  const int32_t frontEnd = source >= 0 && source <= 3 ? source : 0;
  TrigDriverNeighbours().SetTrigLevels(frontEnd, source, level1, setting, level2, dual);
}

void cVelmarTrigDriver::SetQualifierTime(int32_t upper, int32_t single, double seconds) {
  // Exactly 20 ns still uses the analog timer. In both branches the counted flag changes first,
  // then the stored mode is applied again, and the time is programmed last.
  if (seconds > kLongestAnalogHoldoff || single == 0) {
    counted_ = 1;
    SetMode(mode_, subMode_, modeArg_);
    logic_.SetQualCounter(upper, single, seconds);
  } else {
    counted_ = 0;
    SetMode(mode_, subMode_, modeArg_);
    SetAnalogTimerB(seconds, 0);
  }
}

void cVelmarTrigDriver::SetAnalogTimerA(double seconds, int32_t reference) {
  // The test uses the requested time, before any offset. The present code is written back, so the
  // timer setting stays as it was.
  if (seconds <= kShortestTime) {
    clockDelayCode_ = Chip().TimerACode();
    primary_->WriteClockDac(clockDelayCode_);
    return;
  }
  // With an offset A of 0.5 ns, a request of 5 ns becomes 5.5 ns for reference 1 and 4.5 ns for
  // reference 2. Other values outside 1 to 3 leave the time unshifted.
  double t = seconds;
  if (reference == 1) t += primary_->GetDelayOffsetA();
  if (reference == 2) t -= primary_->GetDelayOffsetA();
  if (reference == 3) t += primary_->GetDelayOffsetB();
  const int32_t code =
      block_ ? LimitTimerCode(TimeToDacCode(block_->clockDelayDac, t)) : kTimerMinCode;
  primary_->WriteClockDac(code);
  clockDelayTime_ = static_cast<float>(t);
  clockDelayCode_ = code;
}

void cVelmarTrigDriver::SetAnalogTimerB(double seconds, int32_t reference) {
  int32_t code;
  if (seconds <= kShortestTime) {
    code = Chip().TimerBCode();
    dataDelayTime_ = static_cast<float>(seconds);
  } else {
    double t = seconds;
    if (reference == 1) t += primary_->GetDelayOffsetA();
    if (reference == 2) t -= primary_->GetDelayOffsetA();
    if (reference == 3) {
      int32_t k = 0;
      while (k < 3 && !(t < kStretchBounds[k])) ++k;
      // A time of 6 ns takes factor 1.2 and becomes 7.2 ns; 18 ns would become 23.4 ns and is held
      // to 20 ns. Offset B is added after the cap, so the sum may exceed it.
      t = std::min(t * kStretchFactors[k], kLongestStretched) + primary_->GetDelayOffsetB();
    }
    dataDelayTime_ = static_cast<float>(t);
    code = block_ ? LimitTimerCode(TimeToDacCode(block_->dataDelayDac, t)) : kTimerMinCode;
  }
  primary_->WriteDataDac(code);
  dataDelayCode_ = code;
}

// Borrows the channel's trigger path for one comparator reading: it saves the path latch and
// bypass route, switches both, probes, and puts them back. Sources above 4 return 0 before any
// hardware is touched.
int32_t cVelmarTrigDriver::ReadComparator(int32_t source, int32_t expected) {
  if (source > kLastComparatorSource) return 0;
  WriteLatch(comparatorReadEnable_, 0);
  cVelmarFrontEnd* fe = VelmarFrontEnd(source);
  cLatchBits<unsigned int>* path = fe ? fe->Hw().pathLatch : nullptr;
  cVelmarChanDacs* dacs = fe ? fe->Hw().dacs : nullptr;
  const unsigned int heldPath = path ? path->GetValue() : 0;
  WriteLatch(path, 1);
  const int32_t heldRoute = dacs ? dacs->State().path[0].trigBypass : 0;
  if (dacs) dacs->SetTrigBypass(0, 1);
  // The wait must stay between switching the path and probing, or the comparator would be read
  // before the new route has settled.
  g_ScopeTimerTable.Delay(kComparatorSettle);
  const int32_t result = logic_.ProbeComparator(source, expected) ? 1 : 0;
  // The route is restored in the reverse order of switching, bypass first and path latch second.
  if (dacs) dacs->SetTrigBypass(0, heldRoute);
  WriteLatch(path, heldPath);
  return result;
}

void cVelmarTrigDriver::ComputeMainMode(int32_t mode, int32_t subMode) {
  // Each Velmar front end learns whether a main mode is active before the base class computes the
  // mode; any nonzero mode counts as 1, and other channels are skipped.
  for (int32_t c = 0; c < kVelmarChannels; ++c)
    if (cVelmarFrontEnd* fe = VelmarFrontEnd(c)) fe->SetMainTrigger(mode != 0 ? 1 : 0);
  cVexLTTrigger::ComputeMainMode(mode, subMode);
}

cVelmarTrigDriver* CreateVelmarTrigDriver(const sVelmarTrigHw& hw) {
  if (g_pTrigDriver) return nullptr;
  // Stands in when no block is given. It is static because the driver keeps a pointer to the block
  // and the calibration pointers lead into it after this function returns.
  static sVelmarCalBlock none{};
  sVelmarCalBlock& b = hw.block ? *hw.block : none;
  const sVexCalRecord cal{nullptr, nullptr, &b.trigPropDelay, &b.trigThreshDelay};
  const int32_t* const pairs[6] = {&b.ltPatDurClkSel,        &b.ltPatDurDlySel,
                                   &b.ltTimeoutPatDurClkSel, &b.ltTimeoutPatDurDlySel,
                                   &b.ltTimDlyClkSel,        &b.ltTimDlyDlySel};
  PrimaryTriggerChip().InvalidateBanks();
  LogicTrigger().InvalidateCache();
  auto chip = std::make_unique<cVelmarVexIIPrimaryTrigger>(
      &PrimaryTriggerChip(), hw.timerA, hw.timerB, cal, VelmarTrigInitTable(), hw.sourceSelect);
  auto* driver =
      new cVelmarTrigDriver(std::move(chip), pairs, kInputMap, &b, hw.comparatorReadEnable);
  g_pTrigDriver = driver;
  return driver;
}

}  // namespace Velmar
