// The display board's controller as the instrument's graphics layer waits on it through the
// shared page: once per frame (60 Hz on the platform clock) it acknowledges the generation byte,
// keeps the busy byte 0 and, when an update is pending, shows the generation the byte names
// (the generation bits in use of the plane flags become that generation's) and clears the
// update-pending flag. Nothing decays. In the single-plane minimum persistence the driver is told
// in roll mode (persistence command 5) it shows the generation the byte names at every frame,
// pending or not: the instrument draws the rolling record far more often than the frames come,
// and clears the update-pending flag as each drawing begins, so a frame that waited for the flag
// would rarely come and the plane drawn meanwhile would gather every drawing.
//
//   shared page 0x00 generation (written by the instrument), 0x04 acknowledged copy,
//               0x08 update pending, 0x0C plane flags (low bits: generations in use), 0x18 busy
#pragma once
#include <cstdint>
#include <mutex>
#include <span>

namespace sim {

class cDisplayController {
 public:
  static constexpr uint32_t kGeneration = 0x00;
  static constexpr uint32_t kAcknowledged = 0x04;
  static constexpr uint32_t kUpdatePending = 0x08;
  static constexpr uint32_t kPlaneFlags = 0x0C;
  static constexpr uint8_t kGenerationBits = 7;
  static constexpr uint32_t kBusy = 0x18;
  static constexpr uint64_t kFramePeriodNs = 16'666'667;

  explicit cDisplayController(std::span<std::byte> sharedPage);
  // Runs the frames that have begun on the platform clock since the last call.
  void Poll();
  // The single-plane minimum persistence (see above) on or off.
  void SetSinglePlane(bool on);
  // When the next frame begins (ns on the platform clock): the board's clock looks then, so that
  // a frame is shown at its start, not at the next of its own ticks.
  uint64_t NextFrameNs() const;
  uint64_t Frames() const;

 private:
  std::span<std::byte> page_;
  mutable std::mutex lock_;
  uint64_t lastFrame_;
  uint64_t frames_ = 0;
  bool singlePlane_ = false;
};

}  // namespace sim
