#include "sim/ad5532_ports.h"

#include "platform/os/clock.h"

namespace sim {
namespace {
constexpr uint32_t kLoad = 1u << 29;
constexpr uint32_t kWrite = 1u << 22;
constexpr uint32_t kOffset = 1u << 20;
constexpr int32_t kSelectShift = 24;
constexpr int32_t kChannelShift = 14;
constexpr uint32_t kChannelMask = 0x1F;
constexpr uint32_t kCodeMask = 0x3FFF;

bool IsChip(int32_t chip) { return chip >= 0 && chip < cAd5532Ports::kChips; }
}  // namespace

cAd5532Ports::cAd5532Ports() {
  for (auto& chip : codes_) chip.fill(kNoCode);
  offsets_.fill(kNoCode);
}

uint32_t cAd5532Ports::Read(uint32_t offset, uint32_t stored, cBoardAccess&) {
  if (offset != kRegStatus) return stored;
  std::lock_guard<std::mutex> hold(lock_);
  return plat::clock::NowNs() < busyUntilNs_ ? kBusy : 0;
}

void cAd5532Ports::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  if (offset == kRegStatus) {
    board.SetWord(offset, old);  // read only
    return;
  }
  if ((value & kLoad) == 0) return;  // the closing write of a command
  std::lock_guard<std::mutex> hold(lock_);
  ++commands_;
  busyUntilNs_ = plat::clock::NowNs() + kBusyNs;
  if ((value & kWrite) == 0) return;
  const int32_t code = static_cast<int32_t>(value & kCodeMask);
  const uint32_t channel = (value >> kChannelShift) & kChannelMask;
  for (int32_t n = 0; n < kChips; ++n) {
    if ((value & (1u << (kSelectShift + n))) != 0) continue;
    if ((value & kOffset) != 0) {
      offsets_[n] = code;
    } else {
      codes_[n][channel] = code;
    }
  }
}

int32_t cAd5532Ports::Code(int32_t chip, int32_t channel) const {
  std::lock_guard<std::mutex> hold(lock_);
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
