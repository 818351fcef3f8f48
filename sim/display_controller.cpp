/*
 * Acts as the display side of a handshake through bytes in a shared page. Poll does one pass when
 * the frame number has changed, while `lock_` guards the frame counters and the mode; the page
 * bytes rely on atomics instead.
 */
#include "sim/display_controller.h"

#include <atomic>

#include "platform/os/clock.h"

namespace sim {
namespace {

// The page is shared with the instrument's threads: byte accesses are atomic.
uint8_t LoadByte(std::span<std::byte> page, uint32_t offset) {
  return static_cast<uint8_t>(
      std::atomic_ref<std::byte>(page[offset]).load(std::memory_order_acquire));
}
void StoreByte(std::span<std::byte> page, uint32_t offset, uint8_t v) {
  std::atomic_ref<std::byte>(page[offset]).store(std::byte{v}, std::memory_order_release);
}

}  // namespace

cDisplayController::cDisplayController(std::span<std::byte> sharedPage)
    : page_(sharedPage), lastFrame_(plat::clock::NowNs() / kFramePeriodNs) {}

void cDisplayController::Poll() {
  std::lock_guard<std::mutex> hold(lock_);
  const uint64_t frame = plat::clock::NowNs() / kFramePeriodNs;
  // Several elapsed frames collapse into one pass, and `frames_` rises by one.
  if (frame == lastFrame_) return;
  lastFrame_ = frame;
  ++frames_;
  StoreByte(page_, kAcknowledged, LoadByte(page_, kGeneration));
  StoreByte(page_, kBusy, 0);
  if (singlePlane_ || LoadByte(page_, kUpdatePending) != 0) {
    const uint8_t flags = LoadByte(page_, kPlaneFlags);
    const uint8_t shown = LoadByte(page_, kGeneration) & kGenerationBits;
    // Flags 0xA5 with generation 3 become 0xA0 | 3 = 0xA3. The pending byte is cleared afterwards,
    // so a thread that reads that 0 also sees the new flags.
    StoreByte(page_, kPlaneFlags, static_cast<uint8_t>((flags & ~kGenerationBits) | shown));
    StoreByte(page_, kUpdatePending, 0);
  }
}

void cDisplayController::SetSinglePlane(bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  singlePlane_ = on;
}

uint64_t cDisplayController::NextFrameNs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return (lastFrame_ + 1) * kFramePeriodNs;
}

uint64_t cDisplayController::Frames() const {
  std::lock_guard<std::mutex> hold(lock_);
  return frames_;
}

}  // namespace sim
