/*
 * Turns integer codes into register writes for several kinds of DAC and starts the settling timers
 * afterwards. A channel's Write first passes TakeNewCode, which drops a repeat of the last code,
 * then does the chip's transfer and calls Settle, so the timing begins once the code is out.
 * cAD5532DacChan delegates the transfer to a cAD5532Dac, which caches the codes of 32 channels and
 * starts no timers itself. Null registers and latches are skipped throughout.
 */
#include "acquisition/dac.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "acquisition/hw_faults.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "core/options.h"

namespace {
// The Fennick serial frame: 16 bits of data field, then 4 address bits.
constexpr int32_t kFennickFieldBits = 16;
constexpr int32_t kFennickAddressBits = 4;

// AD5532 command words.
constexpr uint32_t kAD5532Load = 1u << 29;
constexpr uint32_t kAD5532Write = 1u << 22;
constexpr uint32_t kAD5532Offset = 1u << 20;
constexpr int32_t kAD5532ChipShift = 24;
constexpr int32_t kAD5532ChannelShift = 14;

// The strobed register's load bit and the time it is held.
constexpr uint32_t kStrobeBit = 0x10000;
constexpr double kStrobeSeconds = 10e-9;
}  // namespace

cDac::cDac(const sSignalSet& timers, double settleSeconds, int32_t minCode, int32_t maxCode,
           int32_t defaultCode)
    : timers_(timers),
      settleSeconds_(settleSeconds),
      minCode_(minCode),
      maxCode_(maxCode),
      defaultCode_(defaultCode) {}

cDac::~cDac() = default;

// The code is remembered before the transfer takes place. lastCode_ starts as kNoCode, so the
// first ordinary code after construction or ForgetCode goes through.
bool cDac::TakeNewCode(int32_t code) {
  if (code == lastCode_) return false;
  lastCode_ = code;
  return true;
}

void cDac::Settle(double seconds) { g_ScopeTimerTable.StartSet(timers_, seconds); }

cDacChan::cDacChan(const sSignalSet& timers, double settleSeconds, int32_t minCode, int32_t maxCode,
                   int32_t defaultCode, cLatchBits<unsigned short>* chipSelect,
                   cHwReg<unsigned int>* data, cHwReg<unsigned int>* loadStrobe)
    : cDac(timers, settleSeconds, minCode, maxCode, defaultCode),
      chipSelect_(chipSelect),
      data_(data),
      loadStrobe_(loadStrobe) {}

void cDacChan::Select(bool on) {
  if (chipSelect_) chipSelect_->Write(on ? 1 : 0);
}

cFennickDacChan::cFennickDacChan(const sSignalSet& timers, double settleSeconds, int32_t minCode,
                                 int32_t maxCode, int32_t defaultCode,
                                 cLatchBits<unsigned short>* chipSelect, cHwReg<unsigned int>* data,
                                 cHwReg<unsigned int>* loadStrobe, uint32_t addressBits,
                                 int32_t dataBits)
    : cSerialDac(timers, settleSeconds, minCode, maxCode, defaultCode, chipSelect, data,
                 loadStrobe),
      address_(addressBits & 0xF),
      dataBits_(std::clamp(dataBits, 0, kFennickFieldBits)) {}

void cFennickDacChan::Transfer(int32_t code) {
  Select(true);
  if (data_) {
    // Padding keeps each frame at 20 clocks whatever the data width. With 12 data bits, code 5 and
    // address 2 the port sees four zeros, then 1 0 1 and nine zeros, then 0 1 0 0. Code bits above
    // dataBits_ are dropped.
    for (int32_t i = dataBits_; i < kFennickFieldBits; ++i) data_->Write(0);
    for (int32_t i = 0; i < dataBits_; ++i) data_->Write((static_cast<uint32_t>(code) >> i) & 1u);
    for (int32_t i = 0; i < kFennickAddressBits; ++i) data_->Write((address_ >> i) & 1u);
  }
  if (loadStrobe_) loadStrobe_->Write(1);
  Select(false);
}

int32_t cFennickDacChan::Write(int32_t code) {
  // Read before TakeNewCode overwrites lastCode_, because the settling time may depend on the size
  // of the step.
  const int32_t previous = lastCode_;
  if (!TakeNewCode(code)) return code;
  Transfer(code);
  Settle(SettleTimeFor(previous, code));
  return code;
}

double cFennickDacChan::SettleTimeFor(int32_t, int32_t) { return settleSeconds_; }

cFennickIncrDacChan::cFennickIncrDacChan(const sSignalSet& timers, int32_t minCode, int32_t maxCode,
                                         int32_t defaultCode,
                                         cLatchBits<unsigned short>* chipSelect,
                                         cHwReg<unsigned int>* data,
                                         cHwReg<unsigned int>* loadStrobe, uint32_t addressBits,
                                         int32_t dataBits, double slope, double base)
    : cFennickDacChan(timers, 0.0, minCode, maxCode, defaultCode, chipSelect, data, loadStrobe,
                      addressBits, dataBits),
      slope_(slope),
      base_(base) {}

// Write has already dropped equal codes, so the step is at least 1 and the logarithm finite: a
// step of 1 gives just base_, a step of 100 about 4.6 * slope_ + base_. Coming from kNoCode, the
// step counts as nearly 2^31. Subtracting as doubles avoids integer overflow.
double cFennickIncrDacChan::SettleTimeFor(int32_t from, int32_t to) {
  const double step = std::fabs(static_cast<double>(to) - static_cast<double>(from));
  return slope_ * std::log(step) + base_;
}

int32_t cAD7846Dac::Write(int32_t code) {
  if (!TakeNewCode(code)) return code;
  Select(true);
  if (data_) data_->Write(static_cast<uint32_t>(code));
  Select(false);
  Settle(settleSeconds_);
  return code;
}

cAD5532Dac::cAD5532Dac(const sSignalSet& timers, double settleSeconds, cHwReg<unsigned int>* data,
                       uint32_t chipAddress, int32_t defaultCode, cHwReg<unsigned int>* status,
                       uint32_t busyMask, double offset, double slope)
    : timers_(timers),
      data_(data),
      status_(status),
      offset_(offset),
      slope_(slope),
      busyMask_(busyMask),
      chip_(chipAddress & 0xF),
      defaultCode_(defaultCode) {
  for (int32_t i = 0; i < kChannels; ++i) {
    settle_[i] = settleSeconds;
    codes_[i] = 0;
    saved_[i] = 0;
    defaults_[i] = defaultCode;
  }
}

// Sends the word with its load bit set, waits for busy to clear, then repeats the word without the
// load bit to end the command. The second write also follows a timeout, so a stuck chip does not
// leave the load bit set.
int32_t cAD5532Dac::Command(uint32_t word, int32_t code) {
  if (data_) data_->Write(word);
  bool busy = status_ && busyMask_ != 0;
  for (int32_t i = 0; busy && i < kBusyPolls; ++i) busy = (status_->Read() & busyMask_) != 0;
  if (busy) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "DAC chip %u kept its busy bit set after the command 0x%08X; the command is "
                  "closed anyway",
                  chip_, word);
    ReportHwTimeout(eHwTimeout::kDacBusy, text);
  }
  if (data_) data_->Write(word & ~kAD5532Load);
  return code;
}

// Without hardware the cached code stays as it was. The channel is cut to its low five bits to
// stay inside its field and the arrays, so 33 addresses channel 1. Chip 1, channel 3 and code
// 0x2000 give the word 0x2140E000.
int32_t cAD5532Dac::WriteChannel(int32_t channel, int32_t code) {
  if (!g_HwPresent.load()) return 0;
  code = std::clamp(code, 0, kMaxCode);
  const uint32_t c = static_cast<uint32_t>(channel) & 0x1F;
  codes_[c] = code;
  return Command((chip_ << kAD5532ChipShift) | kAD5532Load | kAD5532Write |
                     (c << kAD5532ChannelShift) | static_cast<uint32_t>(code),
                 code);
}

int32_t cAD5532Dac::WriteOffset(int32_t code) {
  if (!g_HwPresent.load()) return 0;
  code = std::clamp(code, 0, kMaxCode);
  offsetCode_ = code;
  return Command((chip_ << kAD5532ChipShift) | kAD5532Load | kAD5532Write | kAD5532Offset |
                     static_cast<uint32_t>(code),
                 code);
}

int32_t cAD5532Dac::GetChannelCode(int32_t channel) const {
  return IsChannel(channel) ? codes_[channel] : kUnknownCode;
}

void cAD5532Dac::SetSettleTime(int32_t channel, double seconds) {
  if (IsChannel(channel)) settle_[channel] = seconds;
}

double cAD5532Dac::GetChannelSettleTime(int32_t channel) const {
  return IsChannel(channel) ? settle_[channel] : 0.0;
}

void cAD5532Dac::SetDefaultCode(int32_t channel, int32_t code) {
  if (IsChannel(channel)) defaults_[channel] = code;
}

int32_t cAD5532Dac::GetDefaultCode(int32_t channel) const {
  return IsChannel(channel) ? defaults_[channel] : defaultCode_;
}

void cAD5532Dac::SaveCodes() { std::copy(codes_, codes_ + kChannels, saved_); }

// Writes all 32 channels even where the code is unchanged, and starts no settling timers; before
// any SaveCodes the saved codes are 0.
void cAD5532Dac::RestoreCodes() {
  for (int32_t i = 0; i < kChannels; ++i) WriteChannel(i, saved_[i]);
}

void cAD5532Dac::ResetCodeCache() { std::fill(codes_, codes_ + kChannels, kUnknownCode); }

// Truncates toward zero: with offset_ -1 and slope_ 0.25, 0.6 V gives 6.4 and so code 6, which
// CodeToVolts turns back into 0.5 V. The result is not held to 0..0x3FFF; WriteChannel does that.
int32_t cAD5532Dac::VoltsToCode(double volts) const {
  const double code = std::trunc((volts - offset_) / slope_);
  // A chip without a transfer slope, or volts that give no number, have no code.
  if (!std::isfinite(code)) return 0;
  return static_cast<int32_t>(std::clamp(code, -2147483648.0, 2147483647.0));
}

double cAD5532Dac::CodeToVolts(int32_t code) const {
  return offset_ + slope_ * static_cast<uint32_t>(code);
}

cAD5532DacChan::cAD5532DacChan(cAD5532Dac* chip, int32_t channel, double settleSeconds)
    : cDac(chip ? chip->Timers() : sSignalSet(), settleSeconds, 0, cAD5532Dac::kMaxCode,
           kDefaultCode),
      chip_(chip),
      channel_(channel) {}

// lastCode_ follows only this object's writes, so after the chip has been written directly,
// ForgetCode is needed before the same code is sent again.
int32_t cAD5532DacChan::Write(int32_t code) {
  if (!TakeNewCode(code)) return code;
  if (chip_) chip_->WriteChannel(channel_, code);
  Settle(settleSeconds_);
  return code;
}

// 0x1234 goes out as 0x11234, then as 0x1234. The value must fit in 16 bits: with its own bit 16
// set, the second write would not drop the strobe.
uint32_t cStrobedDacReg::Write(uint32_t value) {
  last_ = static_cast<uint16_t>(value & 0xFFFF);
  if (reg_) {
    reg_->Write(value | kStrobeBit);
    g_ScopeTimerTable.Delay(kStrobeSeconds);
    reg_->Write(value);
  }
  return value;
}
