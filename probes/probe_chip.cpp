/*
 * Drives the probe interface chip over serial data, strobe and clock lines, to identify probes,
 * sense their presence and set their offsets. Register writes and nibble reads go bit by bit
 * through cLatchProbeLines, which hides the board's register width. The DAC channels send their
 * codes down the same serial path and start settle timers. Identification balances the compare DAC
 * against the input's id voltage at chosen id currents. SetDacChannels has to come before
 * CheckChipPresent, whose result gates the event, id and presence calls.
 */
#include "probes/probe_chip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "acquisition/board_clock.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "platform/os/clock.h"
#include "probes/probe.h"
#include "probes/probe_bus.h"
#include "probes/probe_globals.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"

namespace {

// Id lookup tables A-F: thresholds (ascending) and the ids by index.
struct sIdTable {
  // Holds `count` entries; `ids` has one more, for differences above the last threshold.
  const int32_t* thresholds;
  int32_t count;
  const int32_t* ids;
};
constexpr int32_t kThrA[] = {16, 38, 58, 93, 109};
constexpr int32_t kIdsA[] = {15, 3, 19, 17, 4, 37};
constexpr int32_t kThrB[] = {175,  204,  224,  247,  530,  586,  860,  949,  1044, 1148, 1262,
                             1385, 1527, 1681, 1849, 2004, 2242, 2468, 2719, 2989, 3292};
constexpr int32_t kIdsB[] = {17, 4,  37, 38, 18, 5,  16, 6,  39, 40, 7,
                             8,  41, 42, 9,  10, 12, 13, 14, 20, 21, 22};
constexpr int32_t kThrC[] = {1812, 1993, 2195, 2414, 2659, 2925, 3222, 3544, 3905};
constexpr int32_t kIdsC[] = {14, 20, 21, 22, 11, 23, 24, 25, 26, 27};
constexpr int32_t kThrD[] = {1984, 2187, 2405, 2646, 2911, 3199, 3536};
constexpr int32_t kIdsD[] = {25, 26, 27, 28, 29, 30, 31, 32};
constexpr int32_t kThrE[] = {2247, 2721, 3287, 3990};
constexpr int32_t kIdsE[] = {31, 32, 33, 34, 35};
constexpr int32_t kThrF[] = {2348, 2842};
constexpr int32_t kIdsF[] = {34, 35, 36};
constexpr sIdTable kTables[] = {{kThrA, 5, kIdsA}, {kThrB, 21, kIdsB}, {kThrC, 9, kIdsC},
                                {kThrD, 7, kIdsD}, {kThrE, 4, kIdsE},  {kThrF, 2, kIdsF}};
constexpr int32_t kTableA = 0, kTableB = 1, kTableC = 2, kTableD = 3, kTableE = 4, kTableF = 5;

// R1 up to this reading takes table A at the high second current.
constexpr int32_t kTableALimit = 246;
constexpr int32_t kFullIdCurrent = 0xFFFF, kSecondCurrentA = 0x9999, kSecondCurrentB = 0x4000;
// The steps taken when the first reading is over range; the last has no second reading.
struct sIdStep {
  int32_t current, second, table;
};
constexpr sIdStep kIdSteps[] = {{0x8A3D, 0x0A3D, kTableC},
                                {0x4F5C, 0x07AE, kTableD},
                                {0x3333, 0x07AE, kTableE},
                                {0x2148, 0x07AE, kTableF},
                                {0x0CCD, -1, -1}};
constexpr int32_t kLastStepId = 36;

constexpr int32_t kPresenceReads = 25, kPresenceRun = 20;
constexpr double kPresenceGap = 0.01;
// The chip test's settle: the offset comparator is read once it shows the level the DAC was set
// to, or after this long (polled at the gap below).
constexpr double kChipTestSettle = 1.0;
constexpr double kChipTestPoll = 0.01;
constexpr int32_t kChipTestPolls = static_cast<int32_t>(kChipTestSettle / kChipTestPoll);
constexpr int32_t kOffsetMidCode = 0x8000, kOffsetMaxCode = 0xFFFF;
constexpr double kOffsetScale = -32767.0;
// The bus-offset probes: volts to code, the code's limit, the offset devices and the offset
// timer's period.
constexpr double kBusOffsetScale = -75187.96992481203;
constexpr int32_t kBusOffsetLimit = 32700;
constexpr uint32_t kBusOffsetHigh = 0x46, kBusOffsetLow = 0x42;
constexpr double kBusOffsetSettle = 0.1;
// A settle wait never holds the caller longer than its time and this much more.
constexpr uint64_t kSettleSlackMs = 1000;
// A settle wait looks at its timers this often, sleeping in between.
constexpr DWORD kSettlePollMs = 1;

// The DAC channels every family makes.
constexpr int32_t kCompareChannel = 4, kIdCurrentChannel = 5, kFifthChannel = 7;
constexpr double kCompareSettle = 0.004, kIdCurrentSettle = 0.06, kFifthSettle = 0.06;

// The chip's lines over latch bits and a read register of one width.
template <class T>
class cLatchProbeLines final : public cProbeChipLines {
 public:
  cLatchProbeLines(cLatchBits<T>* data, cLatchBits<T>* strobe, cLatchBits<T>* clock,
                   cHwReg<T>* read, uint32_t readMask)
      : data_(data), strobe_(strobe), clock_(clock), read_(read), readMask_(readMask) {}
  void Data(uint32_t bit) override { data_->Write(static_cast<T>(bit)); }
  void Strobe(uint32_t bit) override { strobe_->Write(static_cast<T>(bit)); }
  void Clock(uint32_t bit) override { clock_->Write(static_cast<T>(bit)); }
  bool ReadBit() override { return (read_->Read() & readMask_) != 0; }
  bool CanWrite() const override { return data_ && strobe_ && clock_; }
  // A read clocks its address out first, so it needs the three output lines as well.
  bool CanRead() const override { return CanWrite() && read_; }

 private:
  cLatchBits<T>* data_;
  cLatchBits<T>* strobe_;
  cLatchBits<T>* clock_;
  cHwReg<T>* read_;
  uint32_t readMask_;
};

}  // namespace

// ---- DAC channel

cProbeBreezelDacChan::cProbeBreezelDacChan(cProbeBreezelIF* chip, int32_t channel, int32_t bits,
                                           int32_t maxCode, int32_t midCode, double settleSeconds,
                                           const sSignalSet& settleTimers)
    : timers_(settleTimers),
      settle_(settleSeconds),
      maxCode_(maxCode),
      midCode_(midCode),
      channel_(channel),
      bits_(bits),
      chip_(chip) {}

// A repeated code is neither sent nor timed again. RefreshDacs calls WriteDac directly to get past
// this check.
int32_t cProbeBreezelDacChan::SetCode(int32_t code) {
  if (code != lastCode_) WriteDac(code);
  return code;
}

// Sends one frame: zero padding, the code, the channel and the DAC register address, with the
// strobe after the last part only. For a 12-bit channel that makes 4 + 12 + 4 + 4 = 24 bits. The
// code is noted before the chip is looked at, so GetLastCode follows even without a chip.
void cProbeBreezelDacChan::WriteDac(int32_t code) {
  lastCode_ = code;
  if (!chip_) return;
  chip_->SetDacMode();
  chip_->WriteSerial(0, 16 - bits_, 0);
  chip_->WriteSerial(static_cast<uint32_t>(code), bits_, 0);
  chip_->WriteSerial(static_cast<uint32_t>(channel_), 4, 0);
  chip_->WriteSerial(cProbeBreezelIF::kRegDacData, 4, 1);
  chip_->ClearDacMode();
  g_ScopeTimerTable.StartSet(timers_, settle_);
}

// The deadline keeps a timer that doesn't expire from hanging the caller: for the compare
// channel's 0.004 s it lies 4 + 1000 = 1004 ms ahead.
void cProbeBreezelDacChan::WaitSettled() const {
  const uint64_t deadline =
      plat::clock::Now() + static_cast<uint64_t>(settle_ * 1000.0) + kSettleSlackMs;
  while (!g_ScopeTimerTable.AreAllExpired(timers_) && plat::clock::Now() < deadline) {
    // Nothing but the DAC's settle watches this time go by.
    BoardClockNeighbours().RunCounterOut();
    plat::Sleep(kSettlePollMs);
  }
}

sProbeDacChannels MakeProbeDacChannels(cProbeBreezelIF* chip, double offsetSettle,
                                       const sSignalSet offsetTimers[kProbeInputs],
                                       int32_t fifthMax, int32_t fifthMid) {
  sProbeDacChannels c;
  // The compare, id current and fifth channels share the timers of input 0's offset, so a write to
  // one of them starts the set that a wait on another watches.
  const sSignalSet& first = offsetTimers[0];
  c.compare = std::make_unique<cProbeBreezelDacChan>(chip, kCompareChannel, 12, 4095, 2048,
                                                     kCompareSettle, first);
  c.idCurrent = std::make_unique<cProbeBreezelDacChan>(chip, kIdCurrentChannel, 16, 0xFFFF,
                                                       0x8000, kIdCurrentSettle, first);
  c.fifth = std::make_unique<cProbeBreezelDacChan>(chip, kFifthChannel, 12, fifthMax, fifthMid,
                                                   kFifthSettle, first);
  for (int32_t n = 0; n < kProbeInputs; ++n)
    c.offsets[n] = std::make_unique<cProbeBreezelDacChan>(chip, n, 16, 0xFFFF, 0x8000,
                                                          offsetSettle, offsetTimers[n]);
  return c;
}

// The chip gets plain pointers; `c` keeps the ownership and must outlive the chip's use of them.
void InstallProbeDacChannels(cProbeBreezelIF& chip, const sProbeDacChannels& c) {
  cProbeBreezelDacChan* offsets[kProbeInputs];
  for (int32_t n = 0; n < kProbeInputs; ++n) offsets[n] = c.offsets[n].get();
  chip.SetDacChannels(c.compare.get(), c.idCurrent.get(), offsets, c.fifth.get());
}

// ---- Chip

cProbeBreezelIF::cProbeBreezelIF(cLatchBits<unsigned int>* data, cLatchBits<unsigned int>* strobe,
                                 cLatchBits<unsigned int>* clock, cHwReg<unsigned int>* read,
                                 uint32_t readMask)
    : board_(std::make_unique<cLatchProbeLines<unsigned int>>(data, strobe, clock, read,
                                                              readMask)) {}

cProbeBreezelIF::cProbeBreezelIF(cLatchBits<unsigned short>* data,
                                 cLatchBits<unsigned short>* strobe,
                                 cLatchBits<unsigned short>* clock, cHwReg<unsigned short>* read,
                                 uint32_t readMask)
    : board_(std::make_unique<cLatchProbeLines<unsigned short>>(data, strobe, clock, read,
                                                                readMask)) {}

cProbeBreezelIF::~cProbeBreezelIF() = default;

// Shifts the value out low bit first, each bit on the line before the clock goes low and high. The
// count is held to 1 to 32. With `strobe` 0 no strobe follows, so several calls can build one
// frame that the last call ends. Returns 0, with no line moved, when a latch is missing.
int32_t cProbeBreezelIF::WriteSerial(uint32_t value, int32_t bits, int32_t strobe) {
  if (!board_->CanWrite()) return 0;
  board_->Clock(1);
  board_->Strobe(1);
  const int32_t n = std::clamp(bits, 1, 32);
  for (int32_t i = 0; i < n; ++i) {
    board_->Data((value >> i) & 1);
    board_->Clock(0);
    board_->Clock(1);
  }
  if (strobe) {
    board_->Strobe(0);
    board_->Strobe(1);
  }
  return 1;
}

// Once the address is strobed in, bit 0 is read before the first clock pulse and each pulse brings
// the next bit. A board that can't be read gives 0, the same as a nibble of zeros.
int32_t cProbeBreezelIF::ReadNibble(int32_t address) {
  if (!board_->CanRead()) return 0;
  board_->Clock(1);
  board_->Strobe(1);
  WriteSerial(static_cast<uint32_t>(address), 4, 1);
  int32_t nibble = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (board_->ReadBit()) nibble |= 1 << i;
    board_->Clock(0);
    board_->Clock(1);
  }
  return nibble;
}

// The register is written whole from its shadow, so the other inputs keep their bits: input 2
// changes only the mask 1 << 2 = 4. A register or input out of range is ignored.
void cProbeBreezelIF::ChangeLine(int32_t reg, int32_t input, bool on) {
  if (reg < kRegClockDrive || reg > 7 || input < 0 || input >= kProbeInputs) return;
  uint32_t& shadow = lines_[reg - kRegClockDrive];
  if (on)
    shadow |= 1u << input;
  else
    shadow &= ~(1u << input);
  WriteRegister(shadow);
}

void cProbeBreezelIF::ChangeControl(uint32_t bits, bool on) {
  if (on)
    control_ |= bits;
  else
    control_ &= ~bits;
  WriteRegister(control_);
}

int32_t cProbeBreezelIF::ReadClockLine(int32_t input) {
  return (ReadNibble(kReadClockLines) >> input) & 1;
}
int32_t cProbeBreezelIF::ReadDataLine(int32_t input) {
  return (ReadNibble(kReadDataLines) >> input) & 1;
}

int32_t cProbeBreezelIF::EnableProbeEvents() {
  if (!present_) return 0;
  // The rearm bit is written low, then high together with the event bit, so it rises even if it
  // was already set. The board's events come on after the chip's.
  ChangeControl(kControlRearm, false);
  control_ |= kControlRearm | kControlEvents;
  WriteRegister(control_);
  EnableBoardEvents(true);
  return 1;
}

int32_t cProbeBreezelIF::DisableProbeEvents() {
  if (!present_) return 0;
  ChangeControl(kControlEvents, false);
  EnableBoardEvents(false);
  return 1;
}

// The presence bit is low for an input above the compare level, hence the inversion.
int32_t cProbeBreezelIF::IsAboveCompare(int32_t input) {
  return ((ReadNibble(kReadPresence) >> input) & 1) == 0 ? 1 : 0;
}

cProbeBreezelDacChan* cProbeBreezelIF::OffsetDac(int32_t input) {
  return input >= 0 && input < kProbeInputs ? offsets_[input] : nullptr;
}

void cProbeBreezelIF::SetDacChannels(cProbeBreezelDacChan* compare, cProbeBreezelDacChan* idCurrent,
                                     cProbeBreezelDacChan* const offsets[kProbeInputs],
                                     cProbeBreezelDacChan* fifth) {
  compare_ = compare;
  idCurrent_ = idCurrent;
  for (int32_t n = 0; n < kProbeInputs; ++n) offsets_[n] = offsets ? offsets[n] : nullptr;
  fifth_ = fifth;
  if (fifth_) fifth_->SetCode(0xFFFF);
  SetCompare(kIdleCompareCode);
  SetIdCurrent(kIdleIdCurrent);
}

void cProbeBreezelIF::RestoreIdleDacs() {
  SetCompare(kIdleCompareCode);
  SetIdCurrent(kIdleIdCurrent);
}

void cProbeBreezelIF::SetCompare(int32_t code) {
  if (!compare_) return;
  compare_->SetCode(code);
  compare_->WaitSettled();
}

void cProbeBreezelIF::SetIdCurrent(int32_t code) {
  if (!idCurrent_) return;
  idCurrent_->SetCode(code);
  idCurrent_->WaitSettled();
}

// Uses WriteDac because SetCode would drop an unchanged code. Channels without a written code are
// skipped, and the settle times are started but not waited for.
void cProbeBreezelIF::RefreshDacs() {
  auto rewrite = [](cProbeBreezelDacChan* d) {
    if (d && d->GetLastCode() != cProbeBreezelDacChan::kNeverWritten) d->WriteDac(d->GetLastCode());
  };
  rewrite(fifth_);
  for (cProbeBreezelDacChan* d : offsets_) rewrite(d);
  rewrite(compare_);
  rewrite(idCurrent_);
}

// Finds the id voltage as a compare code by halving the range: the input counts as above `lo` and
// not above `hi` until the two are adjacent, and the last code tried is returned. An input above
// even the idle code gives kIdOverRange. SetCompare waits for the DAC at each step; without that
// the comparator could answer for the previous code.
int32_t cProbeBreezelIF::MeasureIdVoltage(int32_t input) {
  SetCompare(kIdleCompareCode);
  if (IsAboveCompare(input)) return kIdOverRange;
  int32_t lo = 0, hi = kIdleCompareCode, mid = 0;
  do {
    mid = (lo + hi) / 2;
    SetCompare(mid);
    if (IsAboveCompare(input))
      lo = mid;
    else
      hi = mid;
  } while (hi - lo > 1);
  return mid;
}

// Takes the id at the first threshold not below the difference: in table A, 40 passes 16 and 38
// and stops at 58, giving id 19, while 38 itself gives 3. Above 109 the extra last id, 37,
// applies. An unknown table gives 0.
int32_t cProbeBreezelIF::LookUpId(int32_t table, int32_t difference) {
  if (table < 0 || table >= static_cast<int32_t>(std::size(kTables))) return 0;
  const sIdTable& t = kTables[table];
  for (int32_t i = 0; i < t.count; ++i)
    if (t.thresholds[i] >= difference) return t.ids[i];
  return t.ids[t.count];
}

int32_t cProbeBreezelIF::SecondReading(int32_t input, int32_t r1, int32_t second) {
  SetIdCurrent(second);
  return r1 - MeasureIdVoltage(input);
}

// An input already over range at the idle current gets id 0. At full current a reading in range
// picks table A or B; otherwise the steps lower the current until one reads in range. For example,
// over range at 0x8A3D, in range at 0x4F5C and 2500 lower at the second current selects table D,
// threshold 2646, id 28. Over range at every step leaves 0.
int32_t cProbeBreezelIF::ReadProbeId(int32_t input) {
  if (!present_ || input < 0 || input >= kProbeInputs) return 0;
  if (MeasureIdVoltage(input) == kIdOverRange) {
    RestoreIdleDacs();
    return 0;
  }
  SetIdCurrent(kFullIdCurrent);
  int32_t r1 = MeasureIdVoltage(input);
  int32_t id = 0;
  if (r1 < kIdOverRange) {
    const bool a = r1 <= kTableALimit;
    id = LookUpId(a ? kTableA : kTableB,
                  SecondReading(input, r1, a ? kSecondCurrentA : kSecondCurrentB));
  } else {
    for (const sIdStep& step : kIdSteps) {
      SetIdCurrent(step.current);
      r1 = MeasureIdVoltage(input);
      if (r1 >= kIdOverRange) continue;
      id = step.table < 0 ? kLastStepId
                          : LookUpId(step.table, SecondReading(input, r1, step.second));
      break;
    }
  }
  // The next call takes its first measurement at whatever id current is set, so that has to be
  // idle again.
  RestoreIdleDacs();
  return id;
}

// Returns the nibble once 20 rereads in a row match, 0.2 s if nothing changes. A change restarts
// the run: after one in the first five rereads 20 more still fit, after a later one the 25 run out
// and kPresenceUnstable is added to the last reading.
int32_t cProbeBreezelIF::ReadPresence() {
  if (!present_) return 0;
  int32_t last = ReadNibble(kReadPresence);
  int32_t run = 0;
  for (int32_t i = 0; i < kPresenceReads; ++i) {
    g_ScopeTimerTable.SettleDelay(kPresenceGap);
    const int32_t v = ReadNibble(kReadPresence);
    run = v == last ? run + 1 : 0;
    last = v;
    if (run >= kPresenceRun) return v;
  }
  return last + kPresenceUnstable;
}

// Rereads up to 1.0 / 0.01 = 100 times and returns the last bit seen, which need not be the
// expected one.
int32_t cProbeBreezelIF::SettledOffsetCompare(int32_t expected) {
  int32_t bit = ReadNibble(kReadOffsetCompare) & 1;
  for (int32_t i = 0; i < kChipTestPolls && bit != expected; ++i) {
    g_ScopeTimerTable.SettleDelay(kChipTestPoll);
    bit = ReadNibble(kReadOffsetCompare) & 1;
  }
  return bit;
}

int32_t cProbeBreezelIF::CheckChipPresent() {
  cProbeBreezelDacChan* d = offsets_[0];
  if (!d) return present_ = 0;
  // The comparator shows 1 above the mid code once the DAC has settled; a chip that never shows
  // the level (absent, or the other way round) is read after the whole settle time.
  d->SetCode(kOffsetMaxCode);
  const int32_t a = SettledOffsetCompare(1);
  d->SetCode(0);
  const int32_t b = SettledOffsetCompare(0);
  // Lines that don't follow the DAC read the same at both ends of its range, which counts as
  // absent.
  present_ = a != b ? 1 : 0;
  d->SetCode(kOffsetMidCode);
  return present_;
}

void cProbeBreezelIF::WriteOffsetDac(int32_t input, uint32_t code) {
  if (cProbeBreezelDacChan* d = OffsetDac(input))
    d->SetCode(static_cast<int32_t>(std::min<uint32_t>(code, kOffsetMaxCode)));
}

// Probes of the I2C offset model get their offset over the probe bus, the others through the
// input's offset DAC. An offset that isn't finite counts as 0.
void cProbeBreezelIF::SetProbeOffset(int32_t input, float offset) {
  if (input < 0 || input >= kProbeInputs) return;
  cProbe* probe = g_ProbeManager ? g_ProbeManager->GetProbe(input) : nullptr;
  // Offsets beyond the full range are held at it, so they never wrap into the opposite code.
  double value = std::isfinite(offset) ? std::clamp(static_cast<double>(offset), -1.0, 1.0) : 0.0;
  if (probe && probe->IsI2COffsetModel()) {
    const float kind0 = GetProbeKind0SettingsGain(input);
    const double volts = kind0 != 0.0f ? offset / kind0 : offset;
    const double scaled = std::isfinite(volts) ? std::trunc(volts * kBusOffsetScale) : 0.0;
    // The XOR turns the signed code into one centred on 0x8000: 0.1 V scales to -7518, and 32768 -
    // 7518 = 25250 = 0x62A2, sent as the bytes 0x62 and 0xA2.
    const int32_t code =
        (static_cast<int32_t>(std::clamp(scaled, -1.0 * kBusOffsetLimit, 1.0 * kBusOffsetLimit)) ^
         0x8000) & 0xFFFF;
    if (g_pProbeI2CBus) {
      g_pProbeI2CBus->WriteValue(input, kBusOffsetHigh, 1, static_cast<uint32_t>(code >> 8));
      g_pProbeI2CBus->WriteValue(input, kBusOffsetLow, 1, 1);
      g_pProbeI2CBus->WriteValue(input, kBusOffsetLow, 1, 0);
      g_pProbeI2CBus->WriteValue(input, kBusOffsetHigh, 1, static_cast<uint32_t>(code & 0xFF));
    }
    // Starts the input's settle timer without waiting for it, even when there is no bus to write
    // to.
    g_ScopeTimerTable.Start(input, kBusOffsetSettle, nullptr);
    return;
  }
  if (probe && probe->GetInvertOffset()) value = -value;
  // The range -1 to 1 maps to codes 1 to 65535: 0.5 gives trunc(-16383.5) = -16383, so 32768 +
  // 16383 = 49151, or 16385 for a probe that inverts.
  const int32_t code = kOffsetMidCode - static_cast<int32_t>(std::trunc(value * kOffsetScale));
  WriteOffsetDac(input, static_cast<uint32_t>(code));
}
