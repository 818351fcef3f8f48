/*
 * Models the command and status ports of a set of DAC chips, along with the overload detectors
 * whose thresholds those DACs set. Write decodes commands into codes_ and offsets_; Poll compares
 * signal extremes from a callback with the thresholds, latches overloads and mirrors them into the
 * board status word. A latch holds until the reset channel is written high enough or, with
 * ackOnRead_ set, until the status is read. Callbacks are copied as shared pointers under the lock
 * and called after its release, so they can query the codes.
 */
#include "sim/ad5532_ports.h"

#include <algorithm>

#include "platform/os/clock.h"

namespace sim {
namespace {
constexpr uint32_t kLoad = 1u << 29;
constexpr uint32_t kWrite = 1u << 22;
constexpr uint32_t kOffset = 1u << 20;
constexpr int32_t kSelectShift = 24;
constexpr int32_t kChannelShift = 14;
constexpr uint32_t kChannelMask = 0x1F;
constexpr uint32_t kAd5532PortsCodeMask = 0x3FFF;

bool IsChip(int32_t chip) { return chip >= 0 && chip < cAd5532Ports::kChips; }
// The overload detector's channels, its enables in the board control register and the status bits
// its latches show as.
constexpr int32_t kNegThreshold = 25, kPosThreshold = 26, kLatchReset = 27;
constexpr int32_t kTolviNegThreshold = 24, kTolviPosThreshold = 25, kTolviLatchReset = 26;
constexpr uint32_t kRegBoardControl = 0x0, kRegBoardStatus = 0x8;
constexpr uint32_t kFirstEnable = 0x10, kFirstStatus = 0x10;
constexpr uint32_t kEnables = 0xF0;
constexpr uint32_t kStatusOverloads = 0xF0;
constexpr double kResetAboveVolts = 5.0;
// The chips' transfer as the instrument programs it uncalibrated.
constexpr double kChipOffsetVolts = -10.0, kChipVoltsPerCode = 0.0012816;
// Code 0 is -10 V, 7803 about 0 V and the top code 0x3FFF about 11 V.
double ChipVolts(int32_t code) { return kChipOffsetVolts + kChipVoltsPerCode * code; }
// The detector's span: 2.5 full-scale ranges, held to 1 .. 5 V.
constexpr double kDetectorRanges = 2.5, kDetectorLeast = 1.0, kDetectorMost = 5.0;
// The Tolvi detector: its thresholds' volts and where they lie, in full-scale ranges.
constexpr double kTolviThresholdVolts = 8.0, kTolviTripRanges = 1.375;
}  // namespace

// The clamp gives small ranges more gain and large ones less: full scale 0.1 gives 1 / 0.1 = 10, 1
// gives 2.5, and 10 gives 5 / 10 = 0.5. The negated test also sends NaN to the fallback of 1.
double OverloadDetectorGain(double fullScale) {
  if (!(fullScale > 0)) return 1.0;
  return std::clamp(fullScale * kDetectorRanges, kDetectorLeast, kDetectorMost) / fullScale;
}

// Scales a signal at 1.375 times full scale to 8 V: full scale 2 gives a gain of about 2.91, and
// 2.75 times that is 8.
double TolviOverloadDetectorGain(double fullScale) {
  if (!(fullScale > 0)) return 1.0;
  return kTolviThresholdVolts / (kTolviTripRanges * fullScale);
}

// Switches which channels are consulted and how latches clear; codes already written and latches
// already set are kept.
void cAd5532Ports::SetTolviDetectors(bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  posThreshold_ = on ? kTolviPosThreshold : kPosThreshold;
  negThreshold_ = on ? kTolviNegThreshold : kNegThreshold;
  latchReset_ = on ? kTolviLatchReset : kLatchReset;
  ackOnRead_ = on;
}

cAd5532Ports::cAd5532Ports()
    : posThreshold_(kPosThreshold), negThreshold_(kNegThreshold), latchReset_(kLatchReset) {
  // An unwritten threshold keeps its detector quiet, because Poll skips a chip where either one is
  // kNoCode.
  for (auto& chip : codes_) chip.fill(kNoCode);
  offsets_.fill(kNoCode);
}

uint32_t cAd5532Ports::Read(uint32_t offset, uint32_t stored, cBoardAccess&) {
  if (offset != kRegStatus) return stored;
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t word = (plat::clock::NowNs() < busyUntilNs_ ? kBusy : 0) | overloads_;
  // Cleared after the word is built, so this read still reports the latches. The bits in the board
  // status word follow at the next Poll.
  if (ackOnRead_) overloads_ = 0;
  return word;
}

void cAd5532Ports::Poll(cBoardAccess& board) {
  const uint32_t enables = board.Word(kRegBoardControl) & kEnables;
  std::shared_ptr<const sDetectorInputs> inputs;
  uint32_t now = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Announced inputs are asked again only when this key changes; others are asked at each poll
    // while any enable is set.
    const sDetectorKey key{enables, commands_, inputsVersion_.load(std::memory_order_relaxed)};
    if (enables != 0 && inputs_ && inputs_->extremes && (!inputs_->announced || !(key == lastKey_)))
      inputs = inputs_;
    lastKey_ = key;
    now = overloads_;
  }
  uint32_t rose = 0;
  std::shared_ptr<const StatusRaise> raise;
  if (inputs) {
    // Asked outside the lock: the extremes read the DAC codes.
    std::array<double, kChips> low{}, high{};
    std::array<bool, kChips> known{};
    for (int32_t n = 0; n < kChips; ++n)
      if (enables & (kFirstEnable << n)) known[n] = inputs->extremes(n, &low[n], &high[n]);
    std::lock_guard<std::mutex> hold(lock_);
    for (int32_t n = 0; n < kChips; ++n) {
      const int32_t pos = codes_[n][posThreshold_], neg = codes_[n][negThreshold_];
      if (!known[n] || pos == kNoCode || neg == kNoCode) continue;
      // Reaching a threshold exactly does not trip it. Only a latch that was clear counts as
      // risen, so a lasting overload raises one event.
      if (high[n] > ChipVolts(pos) || low[n] < ChipVolts(neg)) {
        if (!(overloads_ & (1u << n))) rose |= kFirstStatus << n;
        overloads_ |= 1u << n;
      }
    }
    now = overloads_;
    raise = raise_;
  }
  // The status bits follow the latches; a latch that sets raises the board event.
  uint32_t status = board.Word(kRegBoardStatus) & ~kStatusOverloads;
  // Latches on chips 0 and 2 (0x5) show as status 0x50.
  for (int32_t n = 0; n < kChips; ++n)
    if (now & (1u << n)) status |= kFirstStatus << n;
  board.SetWord(kRegBoardStatus, status);
  // Comes after the status word is written, so the bits are there when the event is raised. The
  // board polls its handlers under its own lock, so this callback must not call that board's
  // locking methods.
  if (rose && raise && *raise) (*raise)(rose);
}

void cAd5532Ports::SetInputExtremes(InputExtremes extremes, bool announced) {
  auto inputs =
      std::make_shared<const sDetectorInputs>(sDetectorInputs{std::move(extremes), announced});
  // A Poll under way holds its own reference to the previous source and may still call it after
  // this returns.
  std::lock_guard<std::mutex> hold(lock_);
  inputs_ = std::move(inputs);
  lastKey_ = sDetectorKey{};
}

void cAd5532Ports::SetStatusRaise(StatusRaise raise) {
  auto shared = std::make_shared<const StatusRaise>(std::move(raise));
  std::lock_guard<std::mutex> hold(lock_);
  raise_ = std::move(shared);
}

uint32_t cAd5532Ports::Overloads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return overloads_;
}

void cAd5532Ports::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  if (offset == kRegStatus) {
    // The board stores the written word before it calls the handler, so the old one is put back.
    board.SetWord(offset, old);  // read only
    return;
  }
  if ((value & kLoad) == 0) return;  // the closing write of a command
  std::shared_ptr<const CommandSeen> seen;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Commands without the write bit count too and make the chips busy, but change no code and are
    // not reported to seen_.
    ++commands_;
    busyUntilNs_ = plat::clock::NowNs() + kBusyNs;
    if ((value & kWrite) == 0) return;
    const int32_t code = static_cast<int32_t>(value & kAd5532PortsCodeMask);
    const uint32_t channel = (value >> kChannelShift) & kChannelMask;
    for (int32_t n = 0; n < kChips; ++n) {
      // Select bits are active low, and one command can reach several chips. 0x2E40D000 has bit 24
      // clear, so chip 0 takes code 0x1000 on channel 3.
      if ((value & (1u << (kSelectShift + n))) != 0) continue;
      if ((value & kOffset) != 0) {
        offsets_[n] = code;
      } else {
        codes_[n][channel] = code;
        // With ackOnRead_ the limit is one code step lower: code 11704, about 4.99985 V, resets
        // the latch there, while the other detector needs 11705.
        const bool reset = ackOnRead_ ? ChipVolts(code) >= kResetAboveVolts - kChipVoltsPerCode
                                      : ChipVolts(code) > kResetAboveVolts;
        if (static_cast<int32_t>(channel) == latchReset_ && reset) overloads_ &= ~(1u << n);
      }
    }
    seen = seen_;
  }
  if (seen && *seen) (*seen)();
}

void cAd5532Ports::SetCommandSeen(CommandSeen seen) {
  auto shared = std::make_shared<const CommandSeen>(std::move(seen));
  std::lock_guard<std::mutex> hold(lock_);
  seen_ = std::move(shared);
}

int32_t cAd5532Ports::Code(int32_t chip, int32_t channel) const {
  std::lock_guard<std::mutex> hold(lock_);
  // A chip or channel out of range reads as kNoCode, the same as one never written.
  return IsChip(chip) && channel >= 0 && channel < kChannels ? codes_[chip][channel] : kNoCode;
}

int32_t cAd5532Ports::OffsetCode(int32_t chip) const {
  std::lock_guard<std::mutex> hold(lock_);
  return IsChip(chip) ? offsets_[chip] : kNoCode;
}

int32_t cAd5532Ports::Commands() const {
  std::lock_guard<std::mutex> hold(lock_);
  return commands_;
}

}  // namespace sim
